#pragma once
// The formats contacts and calendar entries travel in between the phone
// manager and other programs (the clipboard, drag and drop), and the rule
// of Edit > Paste.
//
// The formats are registered by these names wherever they are first used
// (the platform's RegisterClipboardFormat); this library only knows their
// names and reads and writes their blocks. What an offer holds is given to
// CanPaste as a PasteOffer, so the rule is tested without a clipboard.
#include <string>

namespace dravinsel {

inline constexpr char kVCardFormatName[] = "+//ISBN 1-887687-00-9::versit::PDI//vCard";
inline constexpr char kVCalendarFormatName[] = "+//ISBN 1-887687-00-9::versit::PDI//vCalendar";
inline constexpr char kPrivateFormatName[] = "DRAVINSEL_INTERNAL";
inline constexpr char kFileGroupFormatName[] = "FileGroupDescriptor";
inline constexpr char kFileContentsFormatName[] = "FileContents";

// Tabs of the main view as the drop target sees them.
namespace exchangetab {
inline constexpr int kAddressBook = 0;
inline constexpr int kReceived = 1;
inline constexpr int kSent = 2;
inline constexpr int kEvents = 3;
inline constexpr int kTasks = 4;
}  // namespace exchangetab

// What the clipboard offers.
struct PasteOffer {
  bool text = false;          // CF_TEXT
  bool vCard = false;         // the vCard format
  bool files = false;         // CF_HDROP
  bool fileGroup = false;     // "FileGroupDescriptor"
  bool fileContents = false;  // "FileContents"
  // The vCard format's text when it is offered, else the CF_TEXT text.
  std::string versitText;
};

// Whether Edit > Paste is enabled: never without a document or on the
// received-messages tab; when text is offered and the vCard data (else the
// text) holds a vCard or vCalendar BEGIN, yes; else, on the address book,
// event and task tabs, when files, the vCard format or a mail-item group
// (descriptors and contents) are offered.
[[nodiscard]] bool CanPaste(bool hasDocument, int tab, const PasteOffer& offer);

}  // namespace dravinsel
