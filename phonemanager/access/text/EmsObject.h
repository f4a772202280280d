#pragma once
// One decoded piece of an SMS/EMS message: a run of text or an EMS object.
//
// Element objects keep the element's data as it stands in the user-data
// header, position octet first; text runs keep their characters in the
// coding of the part they came from (see EmsObject::coding). A list of
// objects, in message order, is what the codec gives for a received message
// and what it segments into blocks for sending.
#include <cstdint>
#include <vector>

#include "phonemanager/access/text/EmsUserData.h"

namespace dravinsel {

// Element identifiers of the user-data header that the codec reads or writes.
namespace ems {
inline constexpr std::uint8_t kConcat8 = 0x00;
inline constexpr std::uint8_t kConcat16 = 0x08;
inline constexpr std::uint8_t kTextFormatting = 0x0A;
inline constexpr std::uint8_t kPredefinedSound = 0x0B;
inline constexpr std::uint8_t kUserSound = 0x0C;
inline constexpr std::uint8_t kPredefinedAnimation = 0x0D;
inline constexpr std::uint8_t kLargeAnimation = 0x0E;
inline constexpr std::uint8_t kSmallAnimation = 0x0F;
inline constexpr std::uint8_t kLargePicture = 0x10;
inline constexpr std::uint8_t kSmallPicture = 0x11;
inline constexpr std::uint8_t kVariablePicture = 0x12;
inline constexpr std::uint8_t kExtendedObject = 0x14;

// Object types that are not element identifiers.
inline constexpr std::uint32_t kTextRun = 255;
inline constexpr std::uint32_t kUnknownElement = 26;

// Extended kinds of an extended object.
inline constexpr std::uint32_t kExtendedMelody = 1;
inline constexpr std::uint32_t kExtendedPicture = 2;

// Largest iMelody that still goes in one user-defined sound element.
inline constexpr std::size_t kMaxUserSound = 131;
}  // namespace ems

struct EmsObject {
  // The element identifier for elements, ems::kTextRun for text,
  // ems::kUnknownElement for an element the codec does not decode.
  std::uint32_t type = ems::kTextRun;
  // For an extended object only: ems::kExtendedMelody or kExtendedPicture.
  std::uint32_t extendedKind = 0;
  // Text run: number of characters. Element: its data length (IEDL).
  std::uint16_t length = 0;
  // Text run: the characters. In a decoded 7-bit run, codes 0-127 are the
  // default alphabet, 0x80 is the euro sign and 0x80 + c the character c of
  // the extension table; in a run made for sending, escaped characters stay
  // as the two codes 0x1B and c. An 8-bit run holds octets, a UCS-2 run two
  // octets per character, most significant first.
  // Element: its data as in the header, position octet first.
  std::vector<std::uint8_t> data;
  // The coding of a text run's data.
  EmsCoding coding = EmsCoding::SevenBit;
};

using EmsObjectList = std::vector<EmsObject>;

}  // namespace dravinsel
