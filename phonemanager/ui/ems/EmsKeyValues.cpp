/*
 * Splits a text into key and value pairs and converts values to numbers, either strictly or
 * leniently. The strict reader reports failure and leaves its output untouched, while the loose
 * one always yields a number.
 */
#include "phonemanager/ui/ems/EmsKeyValues.h"

#include <algorithm>

namespace dravinsel {

bool ReadEmsKeyValues(std::string_view text, std::span<const std::string_view> keys, std::vector<EmsKeyValue>& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t colon = text.find(':', pos);
    if (colon == std::string_view::npos) break;
    const std::string_view key = text.substr(pos, colon - pos);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return false;
    std::string value;
    std::size_t at = colon + 1;
    bool closed = false;
    while (at < text.size()) {
      const std::size_t end = text.find("\r\n", at);
      if (end == std::string_view::npos) break;
      value.append(text.substr(at, end - at));
      const std::size_t next = end + 2;
      // "NAME:ab", CR LF, a blank, "c", CR LF gives the value "abc". If the text ends right after
      // the blank, the loop stops with the value unclosed and the read fails.
      if (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
        at = next + 1;  // a folded line: the line break and one blank go
        continue;
      }
      at = next;
      closed = true;
      break;
    }
    if (!closed) return false;
    out.push_back({std::string(key), std::move(value)});
    pos = at;
  }
  return true;
}

bool ReadEmsStrictNumber(std::string_view value, long limit, long& number) {
  // Nine digits at most keep the sum below within a 32-bit long.
  if (value.empty() || value.size() > 9) return false;
  if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // Only zeros written with several digits are refused here; "007" passes as 7.
  if (value.size() > 1 && value.front() == '0' && value.find_first_not_of('0') == std::string_view::npos) return false;
  long n = 0;
  for (const char c : value) n = n * 10 + (c - '0');
  if (n > limit) return false;
  number = n;
  return true;
}

long ReadEmsLooseNumber(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  long n = 0;
  int digits = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    // Further digits are still consumed but not added: "12345678901" gives 123456789.
    if (digits++ < 9) n = n * 10 + (value[i] - '0');
  }
  return negative ? -n : n;
}

}  // namespace dravinsel
