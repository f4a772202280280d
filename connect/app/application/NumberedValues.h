#pragma once
// The values of a key named by a prefix and a number ("Profile1",
// "Profile2", ...), found by listing the key rather than by counting up, so
// that a gap in the numbers hides nothing. Numbers are decimal without
// leading zeros, from 1; the prefix compares without regard to case, as
// value names do.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegKey.h"

namespace nuvgprs {

struct NumberedValue {
  std::uint32_t number = 0;
  std::string name;
};

// In ascending number order.
[[nodiscard]] std::vector<NumberedValue> ListNumberedValues(const plat::RegKey& key, std::string_view prefix);

// The number of "<prefix><n>", or 0 when the name is not of that form.
[[nodiscard]] std::uint32_t NumberOfValueName(std::string_view name, std::string_view prefix);

}  // namespace nuvgprs
