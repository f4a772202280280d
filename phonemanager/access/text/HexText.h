#pragma once
// Hexadecimal text as phones send it: two characters per octet.
//
// Reading is lenient in the way the phone text formats have always been
// read: '0'-'9' count 0-9, a letter counts its place in the alphabet plus 10
// ('A' and 'a' are 10, 'G' is 16), any other character 0; the two values of
// a pair are combined as (first << 4) | second and kept to eight bits. A
// dangling last character is not an octet and is ignored. Writing uses the
// upper-case digits "0123456789ABCDEF".
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel::hex {

[[nodiscard]] constexpr unsigned DigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A') + 10u;
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 10u;
  return 0;
}

// The octets of the pairs of `text` (every character of it is read).
[[nodiscard]] std::vector<std::uint8_t> ToOctets(std::string_view text);

// Upper-case digits, two per octet.
void AppendOctets(std::string& out, std::span<const std::uint8_t> octets);
void AppendOctet(std::string& out, std::uint8_t octet);

}  // namespace dravinsel::hex
