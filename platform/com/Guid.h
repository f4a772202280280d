#pragma once
// Class and interface identifiers: the 128-bit GUID of the component model,
// written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in registrations,
// property bags and traces.
//
// GuidFromString accepts exactly that form (hex digits of either case, the
// braces required); anything else gives nothing. GuidToString writes upper
// case. ParseGuid is the same parser for literals known at compile time; a
// malformed literal stops the compilation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
  friend constexpr bool operator<(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
    return false;
  }
};
using CLSID = GUID;
using IID = GUID;

inline constexpr GUID kGuidNull{};

namespace guidtext {
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Digits of the 32 hex positions, in text order, or false.
constexpr bool Parse(std::string_view text, GUID& out) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
  std::uint8_t bytes[16] = {};
  int n = 0;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    const int v = HexValue(text[i]);
    if (v < 0) return false;
    bytes[n / 2] = static_cast<std::uint8_t>(bytes[n / 2] * 16 + v);
    ++n;
  }
  out.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
              bytes[3];
  out.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  out.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) out.Data4[i] = bytes[8 + i];
  return true;
}
}  // namespace guidtext

consteval GUID ParseGuid(std::string_view text) {
  GUID g{};
  if (!guidtext::Parse(text, g)) throw "malformed GUID literal";
  return g;
}

[[nodiscard]] std::optional<GUID> GuidFromString(std::string_view text);
[[nodiscard]] std::optional<GUID> GuidFromString(std::u16string_view text);
[[nodiscard]] std::string GuidToString(const GUID& guid);
[[nodiscard]] std::u16string GuidToWideString(const GUID& guid);

}  // namespace plat
