/*
 * Parses the number behind a prefix in each value name, 0 marking a name to skip, and sorts the
 * matches by it.
 */
#include "connect/app/application/NumberedValues.h"

#include <algorithm>

#include "platform/text/StringUtil.h"

namespace nuvgprs {

std::uint32_t NumberOfValueName(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !plat::AsciiStartsWithNoCase(name, prefix)) return 0;
  const std::string_view digits = name.substr(prefix.size());
  // The size test above guarantees a first digit; nine digits at most (999999999) keep n from
  // overflowing 32 bits, and "Profile0" or "Profile01" yields 0.
  if (digits.size() > 9 || digits[0] == '0') return 0;
  std::uint32_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

std::vector<NumberedValue> ListNumberedValues(const plat::RegKey& key, std::string_view prefix) {
  std::vector<NumberedValue> found;
  for (std::string& name : key.ValueNames()) {
    const std::uint32_t n = NumberOfValueName(name, prefix);
    if (n != 0) found.push_back({n, std::move(name)});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return found;
}

}  // namespace nuvgprs
