#pragma once
// Conversions between code-page text and UTF-16, in two forms.
//
// The Win32-shaped form (ConvertToWide, ConvertFromWide) is for code that
// works in caller-owned buffers and follows the Windows conventions:
//   - srcLength -1: the source is NUL-terminated, and the terminator is
//     converted and counted too; 0 or below -1 is an error (87);
//   - dstSize 0: nothing is written, the result is the size needed;
//   - a destination too small: the characters that fit whole are written,
//     the result is 0 and the last error 122 (buffer too small);
//   - a flag the page does not take: 0 and 1004 (invalid flags); an unknown
//     page, a null source, a null destination with a size, or source and
//     destination at one address: 0 and 87 (invalid parameter);
//   - with kToWideErrorOnInvalid an undefined byte or ill-formed UTF-8, and
//     with kFromWideErrorOnInvalid (UTF-8 only) a lone surrogate: 0 and
//     1113 (no Unicode translation). Without it they become U+FFFD.
//   Results count units of the destination (char16_t, or bytes).
//
// From UTF-16 to a page, a character the page lacks becomes the default
// character ('?' unless the caller gives one) and the "used default" flag is
// set; there is no best-fit mapping (no "a" for "ā"). With the composite
// check, a Latin letter followed by a combining accent that the page holds
// precomposed is written as that one byte ("e" U+0301 -> 0xE9 on 1252, see
// Composition.h); where it does not compose, kFromWideSeparateChars (the
// default) writes the two separately, kFromWideDiscardNonSpacing drops the
// accent and kFromWideDefaultChar writes one default character for both.
// UTF-8 and UTF-7 take no default character (passing one is error 87).
//
// The C++ form (AnsiToWide, WideToAnsi, ...) never fails on text: bad bytes
// become U+FFFD, missing characters the default character, accents are
// composed. It throws std::invalid_argument for a page that is not supported.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/text/CodePage.h"

namespace plat {

// Error numbers of these calls that platform/core does not name yet.
inline constexpr ErrorCode kErrorInvalidFlags = 1004;
inline constexpr ErrorCode kErrorNoUnicodeTranslation = 1113;

// Flags of ConvertToWide (their Win32 values).
inline constexpr std::uint32_t kToWidePrecomposed = 0x01;     // the only form there is here
inline constexpr std::uint32_t kToWideErrorOnInvalid = 0x08;
// Flags of ConvertFromWide.
inline constexpr std::uint32_t kFromWideDiscardNonSpacing = 0x10;
inline constexpr std::uint32_t kFromWideSeparateChars = 0x20;
inline constexpr std::uint32_t kFromWideDefaultChar = 0x40;
inline constexpr std::uint32_t kFromWideErrorOnInvalid = 0x80;  // UTF-8 only
inline constexpr std::uint32_t kFromWideCompositeCheck = 0x200;
inline constexpr std::uint32_t kFromWideNoBestFit = 0x400;    // accepted; there is no best fit anyway

[[nodiscard]] int ConvertToWide(CodePageId page, std::uint32_t flags, const char* src, int srcLength,
                                char16_t* dst, int dstSize);

// `defaultChar` may be null ('?'); only its first byte is used. `usedDefault`
// may be null; otherwise it tells whether a default character was written.
[[nodiscard]] int ConvertFromWide(CodePageId page, std::uint32_t flags, const char16_t* src, int srcLength,
                                  char* dst, int dstSize, const char* defaultChar, bool* usedDefault);

struct AnsiOptions {
  char defaultChar = '?';           // written for each character the page lacks
  bool composeAccents = true;       // letter + combining accent -> the page's precomposed letter
  bool* usedDefault = nullptr;      // when given: set to whether defaultChar was written
  std::size_t maxBytes = std::string::npos;  // stop before the first character that would pass this size
};

[[nodiscard]] std::u16string AnsiToWide(std::string_view text, CodePageId page = kCodePageAnsi);
[[nodiscard]] std::string WideToAnsi(std::u16string_view text, CodePageId page = kCodePageAnsi,
                                     const AnsiOptions& options = {});
[[nodiscard]] std::string AnsiToUtf8(std::string_view text, CodePageId page = kCodePageAnsi);
[[nodiscard]] std::string Utf8ToAnsi(std::string_view utf8, CodePageId page = kCodePageAnsi,
                                     const AnsiOptions& options = {});

}  // namespace plat
