/*
 * Converts text a phone has sent into plain strings and swaps byte pairs in place. No function
 * here keeps state; the hexadecimal text goes from digits to bytes to UTF-16 units before it
 * reaches the code-page conversion.
 */
#include "phonemanager/access/device/DeviceText.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "phonemanager/access/text/AnsiText.h"

namespace dravinsel {
namespace {

std::uint8_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return 0;
}

}  // namespace

std::string HexUcs2ToAnsiText(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>((HexDigit(hex[i]) << 4) | HexDigit(hex[i + 1])));
  }
  std::u16string units;
  units.reserve((bytes.size() + 1) / 2);
  // The three bytes 00 41 42 give the units 0x0041 and 0x4200, the missing low byte counting as
  // zero.
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const std::uint8_t low = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const auto unit = static_cast<char16_t>((bytes[i] << 8) | low);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return ansi::FromWide(units, kMaxHexUcs2Text);
}

void SwapBytePairsIn(std::span<char> data) {
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) std::swap(data[i], data[i + 1]);
}

std::string StripQuotes(std::string_view text) {
  text = text.substr(0, kMaxQuotedText);
  // A text that is a single quote becomes empty here, so the next test must check for emptiness
  // again.
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  return std::string(text);
}

}  // namespace dravinsel
