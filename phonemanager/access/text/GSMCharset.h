#pragma once
// CGSMCharset: converts text between the PC side, which keeps every text in
// the ANSI code page, and the character set the phone uses (+CSCS).
//
// A small value object built on the stack for one conversion, with the mode
// that the device information reports for the phone's character set:
//   0 "GSM"   the default alphabet, one code per byte (any unknown mode too)
//   1 "UCS2"  UTF-16, most significant byte first; as hexadecimal digits
//             (four per character) or as raw bytes
//   2 "UTF-8"
// It also decides whether a text must be sent as Unicode.
//
// Mode 0 uses this program's own tables: characters without a place in the
// default alphabet are sent as their nearest unaccented letter or as a space,
// the extension table is never used for sending except for the euro sign
// (escape + 'e'), and 'É' is sent as 'E'. When reading, escape pairs give
// their extension-table character; a code without an ANSI character gives
// '?'. Inside the program, a byte 0xFF in phone text stands for the code 0x00
// ('@'), as zero bytes cannot live in the AT layer's strings.
//
// Limits: every conversion writes at most `limit` bytes and never cuts a
// character (or an escape pair, or a four-digit group) in half. Nothing else
// bounds a text: long texts convert as far as the limit allows.
//
// Failure modes: none reported. Characters the target lacks are replaced
// (mode 0: by the table's choice, mostly a space; towards ANSI: by '?').
// Ill-formed UTF-8 or a lone surrogate from the phone becomes '?'.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dravinsel {

class CGSMCharset {
 public:
  static constexpr int kModeGsm = 0;
  static constexpr int kModeUcs2 = 1;
  static constexpr int kModeUtf8 = 2;

  explicit CGSMCharset(int mode) noexcept;

  [[nodiscard]] int GetMode() const noexcept { return mode_; }

  // ANSI text to the phone's character set; `hex` chooses, in mode 1,
  // hexadecimal digits rather than raw UTF-16 bytes.
  [[nodiscard]] std::string EncodeFromAnsi(std::string_view ansi, std::size_t limit, bool hex) const;

  // Phone text of the mode to ANSI text.
  [[nodiscard]] std::string DecodeToAnsi(std::string_view phone, std::size_t limit, bool hex) const;

  // True when the ANSI text must be sent as Unicode: on the Central European
  // page any byte of 0x80 or above; on a multi-byte page a character of two
  // or more bytes, unless `latin1Check` is set and every character is below
  // U+0100; never on other single-byte pages.
  [[nodiscard]] static bool NeedsUnicode(std::string_view text, bool latin1Check);

  // True when the text is not empty, the ANSI page is `codePage` and the
  // text holds a byte of 0x80 or above.
  [[nodiscard]] static bool HasHighCharsOnCodePage(std::string_view text, unsigned codePage);

  // The shared Windows-1252 tables of mode 0. phoneToAnsi holds 0xFF where
  // the ANSI side has no character.
  [[nodiscard]] static const std::array<std::uint8_t, 256>& AnsiToPhoneTable();
  [[nodiscard]] static const std::array<std::uint8_t, 256>& PhoneToAnsiTable();

 private:
  [[nodiscard]] std::string AnsiToGsm(std::string_view ansi, std::size_t limit) const;
  [[nodiscard]] std::string GsmToAnsi(std::string_view phone, std::size_t limit) const;

  const std::uint8_t* ansiToPhone_;
  const std::uint8_t* phoneToAnsi_;
  int mode_;
};

}  // namespace dravinsel
