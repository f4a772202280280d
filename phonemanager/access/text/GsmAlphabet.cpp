#include "phonemanager/access/text/GsmAlphabet.h"

#include <array>
#include <utility>

#include "platform/text/GsmSeptets.h"

namespace dravinsel::gsm {
namespace {

// The standard tables live in the platform layer, shared with the library
// stack's converters.
constexpr const auto& kDefault = plat::kGsmDefaultAlphabet;
constexpr const auto& kExtension = plat::kGsmExtensionTable;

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
