#pragma once
// printf-style formatting into std::string and std::u16string, with the
// format rules the suite's Windows-born texts were written for.
//
//   Format("%-10s|%05.1f|%I64u", name, 2.25, bytes)
//
// Conversions: d i u o x X c C s S f F e E g G a A p %, with the flags
// - + space # 0, a width and a precision (either may be * and come from
// the arguments; a negative width means left-aligned), and the length
// prefixes hh h l ll L q j z t w I I32 I64. Arguments are checked against
// their conversion at run time, so a wrong argument can never read past
// the argument list or a buffer:
//   - integers take the width Windows gives the prefix: h 16 bits, hh 8,
//     none or l or I32 32 bits (long is 32 bits on Windows), ll I64 I z j t
//     64 bits. A value that the 32-bit width can hold either signed or
//     unsigned is read in that width, so %u of -1 is 4294967295 and %08lX of
//     a negative error code is 8 digits; a value too large for 32 bits (a
//     size_t past 4 GiB) is printed whole, never cut. h and hh cut, as
//     Windows does.
//   - %s and %S take narrow (const char*, std::string, std::string_view) or
//     wide (const char16_t*, std::u16string, std::u16string_view) text;
//     text of the other width is converted with the ANSI code page. A null
//     pointer prints "(null)". The precision counts units of the output.
//   - %c takes a char, a char16_t or an integer (the character's code).
//   - %p prints the address as 16 upper-case hexadecimal digits.
//   - %f and the other floating conversions take a floating point value or
//     an integer, and always use "." as the decimal point, whatever locale
//     the program set.
//   - %% is one "%".
// Failure modes: a conversion that does not fit its argument, a missing
// argument, %n (it would write to memory) and an unknown conversion are
// copied into the output as they stand in the format, so that the mistake
// shows; TryFormat returns std::nullopt in those cases instead. Extra
// arguments are ignored. The output grows as needed; nothing is cut.
#include <concepts>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace plat {

// One argument as the formatter sees it. Built implicitly from the
// argument types above; other types do not compile.
class FormatArg {
 public:
  enum class Kind { Signed, Unsigned, Floating, Narrow, Wide, Pointer };

  FormatArg(bool v) : kind_(Kind::Unsigned), unsigned_(v) {}
  FormatArg(char v) : kind_(Kind::Signed), charBits_(8), signed_(v) {}
  FormatArg(char16_t v) : kind_(Kind::Unsigned), charBits_(16), unsigned_(v) {}
  FormatArg(char32_t v) : kind_(Kind::Unsigned), charBits_(32), unsigned_(v) {}
  FormatArg(wchar_t) = delete;  // wide text is char16_t
  template <std::signed_integral T>
    requires(!std::same_as<T, char>)
  FormatArg(T v) : kind_(Kind::Signed), signed_(v) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
  FormatArg(T v) : kind_(Kind::Unsigned), unsigned_(v) {}
  template <typename T>
    requires std::is_enum_v<T>
  FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
  template <std::floating_point T>
  FormatArg(T v) : kind_(Kind::Floating), floating_(static_cast<double>(v)) {}

  FormatArg(const char* s) : kind_(Kind::Narrow), narrow_(s) {}
  FormatArg(char* s) : kind_(Kind::Narrow), narrow_(s) {}
  FormatArg(const std::string& s) : kind_(Kind::Narrow), narrow_(s.data()), length_(s.size()) {}
  FormatArg(std::string_view s) : kind_(Kind::Narrow), narrow_(s.data()), length_(s.size()) {}
  FormatArg(const char16_t* s) : kind_(Kind::Wide), wide_(s) {}
  FormatArg(char16_t* s) : kind_(Kind::Wide), wide_(s) {}
  FormatArg(const std::u16string& s) : kind_(Kind::Wide), wide_(s.data()), length_(s.size()) {}
  FormatArg(std::u16string_view s) : kind_(Kind::Wide), wide_(s.data()), length_(s.size()) {}

  FormatArg(std::nullptr_t) : kind_(Kind::Pointer) {}
  template <typename T>
  FormatArg(T* p) : kind_(Kind::Pointer), pointer_(static_cast<const volatile void*>(p)) {}

  static constexpr std::size_t kTerminated = static_cast<std::size_t>(-1);

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] unsigned charBits() const { return charBits_; }  // 8, 16 or 32 for a char, char16_t or char32_t
  [[nodiscard]] std::int64_t signedValue() const { return signed_; }
  [[nodiscard]] std::uint64_t unsignedValue() const { return unsigned_; }
  [[nodiscard]] double floatingValue() const { return floating_; }
  [[nodiscard]] const char* narrow() const { return narrow_; }
  [[nodiscard]] const char16_t* wide() const { return wide_; }
  [[nodiscard]] std::size_t length() const { return length_; }  // kTerminated: up to the NUL
  [[nodiscard]] std::uintptr_t address() const;

 private:
  Kind kind_;
  unsigned charBits_ = 0;
  std::int64_t signed_ = 0;
  std::uint64_t unsigned_ = 0;
  double floating_ = 0;
  const char* narrow_ = nullptr;
  const char16_t* wide_ = nullptr;
  const volatile void* pointer_ = nullptr;
  std::size_t length_ = kTerminated;
};

// The engine behind the templates: false when a conversion did not fit.
[[nodiscard]] bool FormatInto(std::string& out, std::string_view format, std::span<const FormatArg> args);
[[nodiscard]] bool FormatInto(std::u16string& out, std::u16string_view format, std::span<const FormatArg> args);

namespace text_detail {
template <typename Char, typename... Args>
bool FormatArgs(std::basic_string<Char>& out, std::basic_string_view<Char> format, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatInto(out, format, list);
}
}  // namespace text_detail

template <typename... Args>
[[nodiscard]] std::string Format(std::string_view format, const Args&... args) {
  std::string out;
  (void)text_detail::FormatArgs(out, format, args...);
  return out;
}

template <typename... Args>
[[nodiscard]] std::optional<std::string> TryFormat(std::string_view format, const Args&... args) {
  std::string out;
  if (!text_detail::FormatArgs(out, format, args...)) return std::nullopt;
  return out;
}

template <typename... Args>
[[nodiscard]] std::u16string FormatWide(std::u16string_view format, const Args&... args) {
  std::u16string out;
  (void)text_detail::FormatArgs(out, format, args...);
  return out;
}

}  // namespace plat
