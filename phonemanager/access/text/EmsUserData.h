#pragma once
// The user-data block in which short messages pass between the short-message
// layer, the SMS/EMS codec, the document and the composer.
//
// A plain record of fixed size: octets in use, TP-UDL and up to 140 octets of
// TP-UD. When the message has a header, data[0] is the header-length octet
// (UDHL) and the elements follow it. Nothing in a block received from a
// phone is trusted: readers bound every count by the 140 octets present and
// by octetsInUse.
#include <array>
#include <cstddef>
#include <cstdint>

namespace dravinsel {

inline constexpr std::size_t kMaxUserData = 140;

struct EmsUserData {
  std::uint8_t octetsInUse = 0;  // user-data octets in use (header, fill bits and text)
  std::uint8_t udl = 0;          // TP-UDL: septets (7-bit coding) or octets (8-bit and UCS-2)
  std::array<std::uint8_t, kMaxUserData> data{};
};

// The alphabet of a message's user data, from its data coding scheme.
enum class EmsCoding : std::uint8_t {
  SevenBit = 0,  // default alphabet, packed septets
  EightBit = 1,  // one octet per character
  Ucs2 = 2,      // UTF-16 units, most significant octet first
};

// One part of a message as the phone stores or sends it: its user data,
// whether that starts with a header (TP-UDHI) and the coding of its text.
// A table of received parts also keeps whether the slot was filled and the
// caller's identifier of the stored message; parts being sent leave both
// as they are.
struct EmsPart {
  bool hasHeader = false;
  EmsCoding coding = EmsCoding::SevenBit;
  EmsUserData userData;
  bool received = false;
  std::uint32_t key = 0;
};

}  // namespace dravinsel
