#pragma once
// The SMS/EMS message codec: a composer text with inline media tags into the
// user data of one or more short messages, and the user data of a received
// message back into text runs and EMS objects.
//
// Composer texts are ANSI text in which a picture, an animation or a sound
// stands as a tag around its library name: "<I>name<!I>", "<A>name<!A>",
// "<S>name<!S>". A tag whose name the library does not hold (or whose entry
// cannot travel as an EMS object) stays in the text as written.
//
// Sending: EmsEncodeText gives the blocks (EmsUserData) of the parts. Text is
// in the default alphabet (7-bit, or the same codes one per octet) or in
// UCS-2; long
// messages get the concatenation element (8-bit references, or 16-bit ones
// when the message holds an extended object). A part never ends between an
// escape and the code it escapes, nor inside a surrogate pair. Element
// positions count characters (an escape pair is one character, a UCS-2 unit
// one), the way the decoder below reads them.
// The reference counters keep counting for the life of the process; the
// overloads without a counters argument use the process's own, which belong
// to the user-interface thread.
//
// Receiving: EmsParseUserData decodes one part. Everything in a received
// block is attacker-controlled: the header length, every element length and
// TP-UDL are checked against the octets present, and an element that does
// not fit its header ends the element walk.
//
// Failure modes: none reported beyond the results. An element too large for
// any block is left out of the message; a malformed received element is
// skipped.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/text/EmsMediaLibrary.h"
#include "phonemanager/access/text/EmsObject.h"
#include "phonemanager/access/text/EmsUserData.h"

namespace dravinsel {

// A piece of a composer text as the message viewer draws it.
struct EmsTextPiece {
  static constexpr int kPicture = 0;
  static constexpr int kAnimation = 1;
  static constexpr int kSound = 2;
  static constexpr int kText = 3;

  int kind = kText;
  std::uint16_t length = 0;  // bytes of data
  std::string data;          // the media name, or ANSI text
};

// The concatenation and extended-object references of outgoing messages.
struct EmsReferenceCounters {
  std::uint8_t concat8 = 0;
  std::uint16_t concat16 = 0;
  std::uint8_t extendedObject = 0;
};

// Coding of outgoing user data: default-alphabet codes packed as septets,
// the same codes one per octet, or UTF-16 units (UCS-2; 70 units in a part
// alone, 67 beside an 8-bit concatenation element, a surrogate pair never
// split between parts).
enum class EmsSendCoding { SevenBit = 0, EightBit = 1, Ucs2 = 2 };

// The coding a composer text needs: UCS-2 when it holds a character the
// default alphabet and its extension table lack (CGSMCharset::NeedsUnicode),
// else 7-bit.
[[nodiscard]] EmsSendCoding EmsCodingFor(std::string_view text);

// The objects of a composer text: text runs (default-alphabet codes, or
// UTF-16 octets for UCS-2) and the elements made from the tagged media. A
// character without a form in the alphabet goes as a space in 7-bit runs.
[[nodiscard]] EmsObjectList EmsBuildObjects(std::string_view text, EmsSendCoding coding,
                                            const EmsAnimationLibrary* animations, const EmsPictureLibrary* pictures,
                                            const EmsMelodyLibrary* melodies);
[[nodiscard]] EmsObjectList EmsBuildObjects(std::string_view text, const EmsAnimationLibrary* animations,
                                            const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies);

// Cuts an object list into blocks. needsHeader is set when the blocks carry
// a user-data header (TP-UDHI). Nothing (no concatenation reference used) when the
// message would need more than 255 parts.
[[nodiscard]] std::optional<std::vector<EmsUserData>> EmsSegment(const EmsObjectList& objects, EmsSendCoding coding,
                                                                 EmsReferenceCounters& counters, bool& needsHeader);

// Encodes a composer text and appends its blocks to `blocks`. False for an
// empty text (no block) and for a text that would need more than 255 parts
// (no block); true otherwise, even when every character was dropped and no
// block was made.
bool EmsEncodeText(std::string_view text, EmsSendCoding coding, const EmsAnimationLibrary* animations,
                   const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies,
                   std::vector<EmsUserData>& blocks, bool& needsHeader, EmsReferenceCounters& counters);
bool EmsEncodeText(std::string_view text, EmsSendCoding coding, const EmsAnimationLibrary* animations,
                   const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies,
                   std::vector<EmsUserData>& blocks, bool& needsHeader);

// Splits a composer text into the pieces the viewer draws: media whose name
// is in its library, and text cut into lines of at most maxLength
// characters (a line feed also ends a line; characters, not bytes, on a
// multi-byte page). Appends to `pieces`; true when
// the list holds at least one piece.
bool EmsSplitText(std::size_t maxLength, std::string_view text, const EmsAnimationLibrary* animations,
                  const EmsPictureLibrary* pictures, const EmsMelodyLibrary* melodies,
                  std::vector<EmsTextPiece>& pieces);

// Decodes one received part into objects appended to `out`.
void EmsParseUserData(const EmsUserData& block, bool hasHeader, EmsCoding coding, EmsObjectList& out);

// The ANSI text of a decoded text run ('?' for characters the ANSI page
// lacks); empty for an object that is not a text run.
[[nodiscard]] std::string EmsTextRunToAnsi(const EmsObject& run);

}  // namespace dravinsel
