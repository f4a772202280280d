#pragma once
// HRESULT: the 32-bit result of every component-model call. Negative values
// are failures; 0 (S_OK) and positive values (S_FALSE and other "success,
// but" answers) are successes. The numbers are those the callers compare
// against and print in traces.
#include <cstdint>

namespace plat {

using HRESULT = std::int32_t;

[[nodiscard]] constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
[[nodiscard]] constexpr bool Failed(HRESULT hr) { return hr < 0; }
[[nodiscard]] constexpr HRESULT HResultOf(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HResultOf(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = HResultOf(0x80004002);
inline constexpr HRESULT E_POINTER = HResultOf(0x80004003);
inline constexpr HRESULT E_ABORT = HResultOf(0x80004004);
inline constexpr HRESULT E_FAIL = HResultOf(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = HResultOf(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = HResultOf(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = HResultOf(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = HResultOf(0x80070057);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HResultOf(0x80040154);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HResultOf(0x80040110);
// A Win32 error number as an HRESULT (facility 7).
[[nodiscard]] constexpr HRESULT HResultFromWin32(std::uint32_t error) {
  return error == 0 ? S_OK : HResultOf((error & 0xFFFF) | 0x80070000u);
}

}  // namespace plat
