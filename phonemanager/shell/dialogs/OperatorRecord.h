#pragma once
// One mobile network operator as the phone lists it (at most 16 per list):
// status 0 not known, 1 available, 2 current, 3 forbidden (-1 in a result:
// automatic selection), and three zero-terminated texts of fixed size. The
// accessors never read past a field that the filler left unterminated.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dravinsel {

inline constexpr std::size_t kMaxOperators = 16;

struct OperatorRecord {
  std::int32_t status = 0;
  char name[20] = {};
  char shortName[12] = {};
  char numericCode[12] = {};

  [[nodiscard]] std::string_view Name() const { return {name, ::strnlen(name, sizeof name)}; }
  [[nodiscard]] std::string_view ShortName() const { return {shortName, ::strnlen(shortName, sizeof shortName)}; }
  [[nodiscard]] std::string_view NumericCode() const { return {numericCode, ::strnlen(numericCode, sizeof numericCode)}; }
};

inline constexpr std::int32_t kOperatorUnknown = 0;
inline constexpr std::int32_t kOperatorAvailable = 1;
inline constexpr std::int32_t kOperatorCurrent = 2;
inline constexpr std::int32_t kOperatorForbidden = 3;
inline constexpr std::int32_t kOperatorAutomatic = -1;

}  // namespace dravinsel
