#pragma once
// COM strings (BSTR): counted wide strings that the COM interfaces of the
// suite hand across libraries, allocated and freed only through these calls.
//
// A BSTR points at its first character; the 32-bit length in bytes sits in
// front of it and a zero unit follows the last character, so a BSTR also
// reads as a zero-terminated wide text. It may hold zero units of its own
// (the length, not the first zero, says where it ends). A null BSTR is a
// valid empty string for every call here.
//
// Failure modes: the allocating calls return null when memory is short or
// the length does not fit the 32-bit byte count.
#include <cstdint>

namespace plat {

using BSTR = char16_t*;

// A copy of a zero-terminated text; null for a null text.
[[nodiscard]] BSTR SysAllocString(const char16_t* text);
// `length` units copied from `text`, or zero-filled when `text` is null.
[[nodiscard]] BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length);
// Units and bytes of the string (0 for null).
[[nodiscard]] std::uint32_t SysStringLen(BSTR text);
[[nodiscard]] std::uint32_t SysStringByteLen(BSTR text);
// Frees a string made by the calls above; null is ignored.
void SysFreeString(BSTR text);

}  // namespace plat
