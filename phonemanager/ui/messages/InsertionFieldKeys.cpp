/*
 * Finds the next free number for insertion fields, which are kept as registry values named like
 * "name[3]", and reads the three option flags that go with them. ParseFieldValueName splits a
 * value name, HighestFieldIndex applies it to a whole key, and the two Next functions add one.
 */
#include "phonemanager/ui/messages/InsertionFieldKeys.h"

#include <algorithm>

#include "platform/registry/RegKey.h"

namespace dravinsel {
namespace {

constexpr std::size_t kFieldIndexReach = 20;  // the "]" lies within this many characters of the "["

int HighestFieldIndex(const char* key, const std::string* list) {
  const plat::RegKey values = plat::RegKey::Open(plat::HKeyCurrentUser, key);
  int highest = 0;
  // A key that cannot be opened gives 0, so numbering starts at 1. Gaps are not filled: indexes 1
  // and 5 lead to 6.
  if (!values.valid()) return highest;
  for (const std::string& valueName : values.ValueNames()) {
    const FieldValueName parsed = ParseFieldValueName(valueName);
    if (list != nullptr && parsed.name != *list) continue;
    highest = std::max(highest, parsed.index);
  }
  return highest;
}

}  // namespace

FieldValueName ParseFieldValueName(std::string_view valueName) {
  // Searching from the end lets the name hold brackets itself: "a[b][12]" gives "a[b]" and 12.
  const auto open = valueName.rfind('[');
  if (open == std::string_view::npos || open == 0) return {};
  const std::string_view rest = valueName.substr(open + 1);
  const auto close = rest.substr(0, std::min(rest.size(), kFieldIndexReach + 1)).find(']');
  if (close == std::string_view::npos) return {};
  // The number's leading digits, as a C reader takes them (none: 0); at
  // most nine, so that no value overflows.
  const std::string_view between = rest.substr(0, close);
  int index = 0;
  for (std::size_t i = 0; i < between.size() && i < 9 && between[i] >= '0' && between[i] <= '9'; ++i) {
    index = index * 10 + (between[i] - '0');
  }
  return {std::string(valueName.substr(0, open)), index};
}

InsertionFieldFlags InitInsertionFieldKeys() {
  for (const char* key : {kMessageTextKey, kMessageListKey}) (void)plat::RegKey::Create(plat::HKeyCurrentUser, key);
  plat::RegKey options = plat::RegKey::Create(plat::HKeyCurrentUser, kMessageOptKey);
  InsertionFieldFlags flags;
  auto read = [&](const char* name, bool& flag) {
    // A flag is on unless a stored value other than "1" turns it off. A value that cannot be read
    // is written as "1"; without a valid key nothing is written.
    flag = true;
    if (!options.valid()) return;
    std::string value;
    if (options.QueryString(name, &value) != plat::err::Success) {
      (void)options.SetString(name, "1");
      return;
    }
    flag = value == "1";
  };
  read("CK_TEXT", flags.text);
  read("CK_LIST", flags.list);
  read("CK_CALC", flags.calculated);
  return flags;
}

int NextTextFieldIndex() { return HighestFieldIndex(kMessageTextKey, nullptr) + 1; }

int NextListValueIndex(std::string_view list) {
  const std::string name(list);
  return HighestFieldIndex(kMessageListKey, &name) + 1;
}

}  // namespace dravinsel
