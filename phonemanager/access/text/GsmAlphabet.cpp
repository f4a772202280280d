#include "phonemanager/access/text/GsmAlphabet.h"

#include <array>
#include <utility>

namespace dravinsel::gsm {
namespace {

// 0 marks the escape position; no other code maps to U+0000.
constexpr std::array<char16_t, 128> kDefault = {
    u'@',    u'\u00A3', u'$',     u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',  u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',    u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', 0,      u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',    u'!',     u'"',     u'#',     u'\u00A4', u'%',     u'&',     u'\'',
    u'(',    u')',     u'*',     u'+',     u',',     u'-',     u'.',     u'/',
    u'0',    u'1',     u'2',     u'3',     u'4',     u'5',     u'6',     u'7',
    u'8',    u'9',     u':',     u';',     u'<',     u'=',     u'>',     u'?',
    u'\u00A1', u'A',   u'B',     u'C',     u'D',     u'E',     u'F',     u'G',
    u'H',    u'I',     u'J',     u'K',     u'L',     u'M',     u'N',     u'O',
    u'P',    u'Q',     u'R',     u'S',     u'T',     u'U',     u'V',     u'W',
    u'X',    u'Y',     u'Z',     u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',   u'b',     u'c',     u'd',     u'e',     u'f',     u'g',
    u'h',    u'i',     u'j',     u'k',     u'l',     u'm',     u'n',     u'o',
    u'p',    u'q',     u'r',     u's',     u't',     u'u',     u'v',     u'w',
    u'x',    u'y',     u'z',     u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

constexpr std::array<std::pair<std::uint8_t, char16_t>, 10> kExtension = {{
    {0x0A, u'\f'},
    {0x14, u'^'},
    {0x28, u'{'},
    {0x29, u'}'},
    {0x2F, u'\\'},
    {0x3C, u'['},
    {0x3D, u'~'},
    {0x3E, u']'},
    {0x40, u'|'},
    {kEuroCode, u'\u20AC'},
}};

// The reverse of kDefault, built at compile time: every character of the
// default alphabet is below U+0400 (Latin-1 and the Greek capitals), and
// texts are measured character by character, so the look-up must not scan.
constexpr char16_t kReverseLimit = 0x400;
constexpr std::uint8_t kNoCode = 0xFF;
constexpr std::array<std::uint8_t, kReverseLimit> kReverse = [] {
  std::array<std::uint8_t, kReverseLimit> table{};
  table.fill(kNoCode);
  for (std::size_t code = 0; code < kDefault.size(); ++code) {
    if (code != kEscape) table[kDefault[code]] = static_cast<std::uint8_t>(code);
  }
  return table;
}();

}  // namespace

std::optional<char16_t> GsmToUnicode(std::uint8_t code) noexcept {
  if (code >= kDefault.size() || code == kEscape) return std::nullopt;
  return kDefault[code];
}

std::optional<char16_t> GsmExtensionToUnicode(std::uint8_t code) noexcept {
  for (const auto& [ext, c] : kExtension) {
    if (ext == code) return c;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> UnicodeToGsm(char16_t c) noexcept {
  if (c >= kReverseLimit || kReverse[c] == kNoCode) return std::nullopt;
  return kReverse[c];
}

std::optional<std::uint8_t> UnicodeToGsmExtension(char16_t c) noexcept {
  for (const auto& [ext, ch] : kExtension) {
    if (ch == c) return ext;
  }
  return std::nullopt;
}

}  // namespace dravinsel::gsm
