#pragma once
// A property value as COM containers hand it out: a type tag and the value
// of that type. Only the kinds the suite reads are held.
#include <cstdint>
#include <string>

namespace plat {

// The truth value of automation interfaces.
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum class VarType : std::uint16_t { Empty = 0, I4 = 3, Bool = 11, UI4 = 19, Bstr = 8 };

struct Variant {
  VarType vt = VarType::Empty;
  std::int32_t lVal = 0;
  std::uint32_t ulVal = 0;
  bool boolVal = false;
  std::u16string bstrVal;
};

}  // namespace plat
