#pragma once
// What the SMS composer shows while the user types: the part and character
// counters, whether the text is in excess, and what the text allows of the
// subdivision settings. Pure: the message record measures and counts, the
// codec splits a concatenated long message; no window is involved.
//
// The text is measured as the record measures it (7-bit septets with the
// extension characters and the euro taking two, or UCS-2 bytes; a known
// insertion field "[name]" as its widest value). Above the per-SMS limit
// (160, or 140 bytes for UCS-2) with concatenation allowed and the
// standardised mode (0), the text becomes one concatenated long message
// whose parts the codec gives; otherwise the record counts the parts of the
// standard subdivision (99 when even 99 do not hold it) or a single SMS,
// whose excess is what does not fit.
//
// A text that needs UCS-2 cannot take the standardised mode here: with
// concatenation allowed the mode switches to standard subdivision (1).
#include <string>
#include <string_view>

namespace dravinsel {

class CMessageRecord;

struct ComposerSubdivision {
  bool concatenationAllowed = true;
  int mode = 0;  // 0 standardised (one concatenated message), 1 standard (separate SMS with texts)
  // The texts of standard subdivision ("&t" title, "&p" part, "&n" parts).
  std::string first = "#BEGINNING: &t";
  std::string next = "#[&p/&n] &t";
  std::string last = "#END: &t";
};

struct ComposerCounts {
  bool unicode = false;
  bool standardisedEnabled = true;  // radio "Standardised subdivision" enabled
  bool modeSwitched = false;        // the text moved the mode from 0 to 1
  bool storeEnabled = true;         // check box "Store in the phone" enabled
  bool concatenated = false;        // sent as one concatenated long SMS
  bool multiPart = false;           // standard subdivision into more than one SMS
  bool excess = false;              // the text does not fit
  bool titleVisible = false;
  int measured = 0;                 // n: the text's length in SMS units
  int parts = 0;
  std::string partText;             // the part counter
  std::string charText;             // the character counter
};

// Recounts `editText` (CR LF line ends as the edit gives them) into the
// message: its kind, 16-bit flag, subdivision and, outside the concatenated
// mode, its text. The subdivision's mode may be switched (see above). The
// record is subdivided only for standard subdivision: a subdivided record
// is what the phone sends as separate messages with their texts, while a
// concatenated one (kind 2) goes whole to the codec.
ComposerCounts RecountComposerText(CMessageRecord& message, std::string_view editText,
                                   ComposerSubdivision& subdivision);

// Gives the record the subdivision: standard subdivision with its texts,
// or none (a single or concatenated message).
void SetComposerSubdivision(CMessageRecord& message, const ComposerSubdivision& subdivision);

// The text without CR before LF, as the composer hands it to the record.
[[nodiscard]] std::string ComposerTextWithoutCr(std::string_view editText);

}  // namespace dravinsel
