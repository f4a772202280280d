#pragma once
// A property value as COM containers hand it out: a type tag and the value
// of that type. Only the kinds the suite reads are held.
#include <cstdint>
#include <string>

#include "platform/com/Unknown.h"

namespace plat {

// The truth value of automation interfaces.
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum class VarType : std::uint16_t { Empty = 0, I4 = 3, R8 = 5, Bstr = 8, Dispatch = 9, Bool = 11, I8 = 20, UI4 = 19 };

struct Variant {
  VarType vt = VarType::Empty;
  std::int32_t lVal = 0;
  std::uint32_t ulVal = 0;
  bool boolVal = false;
  std::u16string bstrVal;
  std::int64_t llVal = 0;
  double dblVal = 0;
  // Dispatch: an interface of an object (one reference held).
  ComPtr<IUnknown> punkVal;
};

}  // namespace plat
