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

namespace {

// Letters the default alphabet lacks, sent as the nearest letter it has; the
// no-break space as a space; 0x15, which some keyboards give for the
// section sign.
struct StandIn {
  char16_t first;
  char16_t last;
  std::uint8_t code;
};
constexpr StandIn kStandIns[] = {
    {0x00A0, 0x00A0, ' '}, {0x00C0, 0x00C3, 'A'}, {0x00C8, 0x00C8, 'E'}, {0x00CA, 0x00CB, 'E'},
    {0x00CC, 0x00CF, 'I'}, {0x00D2, 0x00D5, 'O'}, {0x00D9, 0x00DB, 'U'}, {0x00DD, 0x00DD, 'Y'},
    {0x00E1, 0x00E3, 'a'}, {0x00E7, 0x00E7, 0x09}, {0x00EA, 0x00EB, 'e'}, {0x00ED, 0x00EF, 'i'},
    {0x00F3, 0x00F5, 'o'}, {0x00FA, 0x00FB, 'u'}, {0x00FD, 0x00FD, 'y'}, {0x00FF, 0x00FF, 'y'},
    {0x0015, 0x0015, 0x5F},
};

}  // namespace

GsmCodes EncodeChar(char32_t c) noexcept {
  GsmCodes out;
  if (c > 0xFFFF) return out;
  const auto unit = static_cast<char16_t>(c);
  if (const auto code = UnicodeToGsm(unit)) {
    out.count = 1;
    out.codes[0] = *code;
    out.exact = true;
    return out;
  }
  if (const auto ext = UnicodeToGsmExtension(unit)) {
    out.count = 2;
    out.codes[0] = kEscape;
    out.codes[1] = *ext;
    out.exact = true;
    return out;
  }
  for (const StandIn& s : kStandIns) {
    if (unit >= s.first && unit <= s.last) {
      out.count = 1;
      out.codes[0] = s.code;
      return out;
    }
  }
  return out;
}

std::optional<char16_t> DecodeCode(std::uint8_t code, bool escaped) noexcept {
  if (escaped) {
    if (const auto ext = GsmExtensionToUnicode(code)) return ext;
  }
  return GsmToUnicode(code);
}

int SeptetsOf(char32_t c) noexcept {
  const GsmCodes codes = EncodeChar(c);
  return codes.exact && codes.count == 2 ? 2 : 1;
}

bool FitsGsmAlphabet(std::u16string_view text) noexcept {
  for (const char16_t c : text) {
    if (!UnicodeToGsm(c) && !UnicodeToGsmExtension(c)) return false;
  }
  return true;
}

std::size_t SeptetCount(std::u16string_view text) noexcept {
  std::size_t count = 0;
  for (const char16_t c : text) count += static_cast<std::size_t>(SeptetsOf(c));
  return count;
}

}  // namespace dravinsel::gsm
