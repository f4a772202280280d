#pragma once
// The operator name table: the display name of a network by its numeric
// operator code (country code followed by network code, five or six digits),
// used when a phone reports its operator as a number (+COPS: 0,2,"20801").
//
// The code is compared exactly (case and length count); the table has 334
// networks of many countries. Failure modes: none; an unknown code has no
// name.
#include <cstddef>
#include <optional>
#include <string_view>

namespace nuvoperators {

[[nodiscard]] std::optional<std::string_view> OperatorName(std::string_view code) noexcept;
[[nodiscard]] std::size_t OperatorTableSize() noexcept;

}  // namespace nuvoperators
