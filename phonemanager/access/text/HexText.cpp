/*
 * Turns hexadecimal pairs into octets and octets back into pairs; reading has no failure result,
 * because DigitValue gives every character a number.
 */
#include "phonemanager/access/text/HexText.h"

namespace dravinsel::hex {

std::vector<std::uint8_t> ToOctets(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    // "4F" gives (4 << 4) | 15 = 0x4F; the cast drops what a first letter past 'F' pushes above
    // eight bits.
    out.push_back(static_cast<std::uint8_t>((DigitValue(text[i]) << 4) | DigitValue(text[i + 1])));
  }
  return out;
}

void AppendOctet(std::string& out, std::uint8_t octet) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[octet >> 4]);
  out.push_back(kDigits[octet & 0x0F]);
}

void AppendOctets(std::string& out, std::span<const std::uint8_t> octets) {
  out.reserve(out.size() + octets.size() * 2);
  for (const std::uint8_t octet : octets) AppendOctet(out, octet);
}

}  // namespace dravinsel::hex
