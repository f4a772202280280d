#include "connect/network/wifi/IPAddressText.h"

#include <algorithm>
#include <cstdio>

#include "platform/net/NetshScript.h"

namespace nuvgprs {

void IPAddressToText(std::uint32_t address, std::string& text) {
  text.clear();
  if (address == 0) return;
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                (address >> 24) & 0xFF);
  text = buffer;
}

std::string IPAddressToText(std::uint32_t address) {
  std::string text;
  IPAddressToText(address, text);
  return text;
}

bool TextToIPAddress(std::string_view text, std::uint32_t& address) {
  address = 0;
  if (text.empty()) return true;
  if (std::count(text.begin(), text.end(), '.') != 3) return false;
  bool valid = true;
  std::string_view rest = text;
  for (int field = 0; field < 4; ++field) {
    std::size_t at = 0;
    bool negative = false;
    if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) negative = rest[at++] == '-';
    // Digits stop counting once the value passes 1000, so a long number cannot overflow and is
    // still out of range: "9999999" stops at 9999.
    long long value = 0;
    while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9' && value <= 1000) value = value * 10 + (rest[at++] - '0');
    if (negative) value = -value;
    if (value < 0 || value > 255)
      valid = false;
    else
      address |= static_cast<std::uint32_t>(value) << (8 * field);
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return valid;
}

std::uint32_t TextToIPAddress(std::string_view text) {
  std::uint32_t address = 0;
  TextToIPAddress(text, address);
  return address;
}

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
  // The network tool reads its scripts' addresses by the same rule.
  return plat::net::ParseNetshAddress(text);
}

}  // namespace nuvgprs
