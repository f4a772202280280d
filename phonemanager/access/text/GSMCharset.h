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
// Mode 0 is the default alphabet with its extension table, character for
// character through Unicode (GsmAlphabet.h): the Greek capitals, 'É', 'Ç',
// the euro sign and the bracket characters go as their codes or escape
// pairs, on every ANSI page that holds them, and come back as the same
// characters. A text that does not fit the alphabet (NeedsUnicode) is sent
// as Unicode by the callers; sent in mode 0 regardless, a letter the
// alphabet lacks goes as its nearest unaccented letter and anything else as
// a space. When reading, escape pairs give their extension-table character
// (an escaped code the table lacks reads as the main table's); a code
// without an ANSI character gives '?'. Inside the program, a byte 0xFF in
// phone text stands for the code 0x00 ('@'), as zero bytes cannot live in
// the AT layer's strings.
//
// Limits: every conversion writes at most `limit` bytes and never cuts a
// character (or an escape pair, a surrogate pair, a UTF-8 sequence, or a
// four-digit group) in half. Nothing else bounds a text: long texts (a
// message) convert as far as the limit allows. A phone-book name
// (EncodeName) keeps at most its first 64 UTF-16 units in mode 1, what a
// phone's name field can hold in UCS2.
//
// Failure modes: none reported. Characters the target lacks are replaced
// (mode 0: as above; towards ANSI: by '?'). Ill-formed UTF-8 or a lone
// surrogate from the phone becomes '?'.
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
  static constexpr std::size_t kMaxUcs2NameUnits = 64;

  explicit CGSMCharset(int mode) noexcept;

  [[nodiscard]] int GetMode() const noexcept { return mode_; }

  // ANSI text to the phone's character set; `hex` chooses, in mode 1,
  // hexadecimal digits rather than raw UTF-16 bytes.
  [[nodiscard]] std::string EncodeFromAnsi(std::string_view ansi, std::size_t limit, bool hex) const;
  // A name of the phone book: EncodeFromAnsi, with at most kMaxUcs2NameUnits
  // units in mode 1.
  [[nodiscard]] std::string EncodeName(std::string_view ansi, std::size_t limit, bool hex) const;

  // Phone text of the mode to ANSI text. `lost`, when given, tells whether
  // a character the ANSI page lacks became '?' (the text cannot go back to
  // the phone as it came).
  [[nodiscard]] std::string DecodeToAnsi(std::string_view phone, std::size_t limit, bool hex,
                                         bool* lost = nullptr) const;

  // True when the ANSI text must be sent as Unicode: it holds a character
  // that neither the default alphabet nor its extension table has. "€" or
  // "Ω" alone never needs it; "ê", "Ж" or an emoji does. The same answer on
  // every ANSI page; an empty text gives false. The flag is kept for the
  // callers' form (it asked for a Latin-1 test, which the alphabet test
  // makes exact).
  [[nodiscard]] static bool NeedsUnicode(std::string_view text, bool latin1Check);

  // How many characters of a phone-book name the phone keeps, by the one
  // rule the whole program measures names with. `phoneLimit` is the text
  // length the phone gives for the memory ("+CPBW=?"): the octets of the
  // name field of its record. A name the default alphabet holds takes one
  // octet a character (two for the extension table's); a name that needs
  // Unicode, sent in a Unicode character set, takes one octet for the
  // coding and two for each UTF-16 unit (a SIM's UCS2 record); sent in the
  // GSM set (the phone has no other), it goes letter for letter. A limit of
  // 0 or less keeps everything (no limit known).
  [[nodiscard]] static std::size_t NameCharsKept(std::string_view ansi, int phoneLimit, bool unicodeCharset);

  // True when the text is not empty, the ANSI page is `codePage` and the
  // text holds a byte of 0x80 or above.
  [[nodiscard]] static bool HasHighCharsOnCodePage(std::string_view text, unsigned codePage);

 private:
  [[nodiscard]] std::string Encode(std::string_view ansi, std::size_t limit, bool hex, std::size_t maxUnits) const;
  [[nodiscard]] std::string AnsiToGsm(std::string_view ansi, std::size_t limit) const;
  [[nodiscard]] std::string GsmToAnsi(std::string_view phone, std::size_t limit, bool* lost) const;

  int mode_;
};

}  // namespace dravinsel
