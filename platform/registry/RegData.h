#pragma once
// Registry value types and the byte layout of typed values. Pure functions.
//
// Value types carry the numbers the callers compare against and store:
// None 0, String 1, ExpandString 2, Binary 3, Dword 4, MultiString 7,
// Qword 11. Any other number may be stored; it is kept as opaque bytes.
//
// Text is UTF-8, one byte per char of the callers' ANSI strings. Layouts:
//   String, ExpandString  the text and one NUL            "abc" -> 61 62 63 00
//   MultiString           each item and a NUL, then a NUL ["a",""] -> 61 00 00 00
//                         (no items: a single NUL)
//   Dword, Qword          little-endian, exactly 4 and 8 bytes
//
// Stored strings may lack their terminators (a caller may write the text
// without its NUL). ReadPadding() says how many NUL bytes a read adds so
// that what the reader gets is always terminated; see Registry.h for where
// that rule applies. Decoding is lenient: a missing terminator is supplied,
// and DecodeMultiString() keeps empty items (also at the end), so every list
// EncodeMultiString() makes decodes to itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

using RegValueType = std::uint32_t;

namespace regtype {
inline constexpr RegValueType None = 0;
inline constexpr RegValueType String = 1;
inline constexpr RegValueType ExpandString = 2;
inline constexpr RegValueType Binary = 3;
inline constexpr RegValueType Dword = 4;
inline constexpr RegValueType MultiString = 7;
inline constexpr RegValueType Qword = 11;
}  // namespace regtype

using RegBytes = std::vector<std::uint8_t>;

// What a key holds, as a query of its counts and sizes reports it. Name
// lengths are in bytes without the terminator; maxValueDataSize is the
// largest size a value read reports (terminators a read adds included), so
// a buffer of that size holds any value of the key.
struct RegKeyInfo {
  std::uint32_t subKeys = 0;
  std::uint32_t maxSubKeyNameLength = 0;
  std::uint32_t values = 0;
  std::uint32_t maxValueNameLength = 0;
  std::uint32_t maxValueDataSize = 0;
};

namespace regdata {

[[nodiscard]] bool IsStringType(RegValueType type);

[[nodiscard]] RegBytes EncodeString(std::string_view text);
[[nodiscard]] RegBytes EncodeMultiString(const std::vector<std::string>& items);
[[nodiscard]] RegBytes EncodeDword(std::uint32_t value);
[[nodiscard]] RegBytes EncodeQword(std::uint64_t value);

// The text up to the first NUL, or all of it when there is none.
[[nodiscard]] std::string DecodeString(const std::uint8_t* data, std::size_t size);
[[nodiscard]] std::vector<std::string> DecodeMultiString(const std::uint8_t* data, std::size_t size);
// Empty when the size is not exactly 4 (8).
[[nodiscard]] std::optional<std::uint32_t> DecodeDword(const std::uint8_t* data, std::size_t size);
[[nodiscard]] std::optional<std::uint64_t> DecodeQword(const std::uint8_t* data, std::size_t size);

// NUL bytes to append to stored data of this type so that a reader sees it
// terminated: String/ExpandString end with one NUL; MultiString ends with
// two, or is a single NUL (the empty list). Other types: 0.
[[nodiscard]] std::size_t ReadPadding(RegValueType type, const std::uint8_t* data, std::size_t size);

// Replaces each %NAME% by the value `lookup` gives for NAME. A name that
// lookup does not know, an empty name ("%%") and a lone % stay as written.
using VariableLookup = std::function<std::optional<std::string>(std::string_view name)>;
[[nodiscard]] std::string ExpandVariables(std::string_view text, const VariableLookup& lookup);

// ExpandVariables() from the process environment: the exact name first,
// else the first variable whose name matches without regard to ASCII case
// (the callers write %Temp% and %TEMP% alike).
[[nodiscard]] std::string ExpandEnvironmentVariables(std::string_view text);

}  // namespace regdata
}  // namespace plat
