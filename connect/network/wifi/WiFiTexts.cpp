/*
 * Fills numbered inserts into resource texts: LoadWiFiText fetches the text by id and hands it to
 * ExpandInserts, which copies it and puts the arguments in on the way.
 */
#include "connect/network/wifi/WiFiTexts.h"

#include <vector>

#include "platform/resources/ResourceTable.h"

namespace nuvgprs::wifi_strings {

std::string ExpandInserts(std::string_view text, std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> list(args);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 >= text.size() || text[i + 1] < '1' || text[i + 1] > '9') {
      out.push_back(text[i]);
      continue;
    }
    std::size_t end = i + 1;
    std::size_t number = 0;
    // Takes at most two digits, so %123 is insert 12 followed by a plain 3.
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end < i + 3)
      number = number * 10 + static_cast<std::size_t>(text[end++] - '0');
    if (end < text.size() && text[end] == '!') {
      const std::size_t close = text.find('!', end + 1);
      if (close == std::string_view::npos) break;
      end = close + 1;
    }
    // A number without an argument adds nothing, and the insert is still removed from the text.
    if (number >= 1 && number <= list.size()) out += list[number - 1];
    // The loop adds 1 again: for "%1!s!: " at the start, end is 5 and copying goes on at the
    // colon.
    i = end - 1;
  }
  return out;
}

std::string LoadWiFiText(std::uint32_t id, std::initializer_list<std::string_view> args) {
  const auto text = plat::LoadResourceString(id);
  if (!text) return std::to_string(id);
  return ExpandInserts(*text, args);
}

}  // namespace nuvgprs::wifi_strings
