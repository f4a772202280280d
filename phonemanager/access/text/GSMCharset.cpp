/*
 * Converts text between the ANSI page and the character set a phone is using, with UTF-16 as the
 * step between. The mode given at construction selects UCS-2 or UTF-8, and any other value means
 * the default alphabet. Encoding stops at a whole character when the limit is reached, so the
 * result may be shorter than the limit. The static methods need no mode: they tell whether a text
 * needs Unicode and how much of a name a phone can keep.
 */
#include "phonemanager/access/text/GSMCharset.h"

#include <algorithm>
#include <optional>

#include "phonemanager/access/text/AnsiText.h"
#include "phonemanager/access/text/GsmAlphabet.h"
#include "phonemanager/access/text/HexText.h"
#include "platform/text/CodePage.h"
#include "platform/text/Unicode.h"

namespace dravinsel {
namespace {

constexpr std::uint8_t kEuroAnsi = 0x80;  // a phone byte 0x80 reads as the euro sign
constexpr char kSpace = 0x20;

// The number of leading units of `wide` that fit in `units`, a surrogate
// pair never being cut.
std::size_t WholeUnits(std::u16string_view wide, std::size_t units) {
  if (units >= wide.size()) return wide.size();
  // A high surrogate in the last place would lose its partner, so the cut moves back one unit.
  // With a pair at units 2 and 3, a limit of 3 gives 2.
  if (units > 0 && plat::IsHighSurrogate(wide[units - 1])) --units;
  return units;
}

}  // namespace

CGSMCharset::CGSMCharset(int mode) noexcept : mode_(mode) {}

std::string CGSMCharset::AnsiToGsm(std::string_view ansi, std::size_t limit) const {
  const std::u16string wide = ansi::ToWide(ansi);
  std::string out;
  out.reserve(std::min(limit, wide.size() * 2));
  for (std::size_t pos = 0; pos < wide.size() && out.size() < limit;) {
    const plat::Utf16Char ch = plat::DecodeUtf16At(wide, pos);
    pos += ch.length;
    const gsm::GsmCodes codes = ch.valid ? gsm::EncodeChar(ch.codePoint) : gsm::GsmCodes{};
    if (codes.count == 0) {
      out.push_back(kSpace);  // no form in the alphabet (callers ask NeedsUnicode first)
      continue;
    }
    // The loop condition keeps the size below the limit, so the subtraction cannot wrap. With a
    // limit of 5, four plain letters followed by a euro sign give 4 codes, as the euro takes two.
    if (limit - out.size() < codes.count) break;  // an escape pair is never cut
    out.append(reinterpret_cast<const char*>(codes.codes), codes.count);
  }
  return out;
}

std::string CGSMCharset::GsmToAnsi(std::string_view phone, std::size_t limit, bool* lost) const {
  std::u16string wide;
  wide.reserve(phone.size());
  const auto code = [&](std::size_t i) {
    const auto b = static_cast<std::uint8_t>(phone[i]);
    return b == 0xFF ? std::uint8_t{0} : b;  // 0xFF carries '@' inside the program
  };
  for (std::size_t i = 0; i < phone.size(); ++i) {
    std::uint8_t c = code(i);
    bool escaped = false;
    if (c == gsm::kEscape) {
      // An escape at the very end has nothing to escape and is dropped.
      if (i + 1 >= phone.size()) break;
      c = code(++i);
      // An escape followed by 0x00, or by 0xFF which reads as 0x00, yields no character at all.
      if (c == 0x00) continue;
      escaped = true;
    }
    if (!escaped && c == kEuroAnsi) {
      wide.push_back(u'\u20AC');
      continue;
    }
    // Codes of 0x80 and above have no place in the alphabet tables and become the default
    // character; an escaped 0x80 ends here too, since the euro case above wants it unescaped.
    const auto ch = c < 0x80 ? gsm::DecodeCode(c, escaped) : std::nullopt;
    wide.push_back(ch ? *ch : static_cast<char16_t>(ansi::kDefaultChar));
  }
  return ansi::FromWide(wide, limit, lost);
}

std::string CGSMCharset::EncodeFromAnsi(std::string_view ansi, std::size_t limit, bool hex) const {
  return Encode(ansi, limit, hex, std::u16string::npos);
}

std::string CGSMCharset::EncodeName(std::string_view ansi, std::size_t limit, bool hex) const {
  return Encode(ansi, limit, hex, kMaxUcs2NameUnits);
}

// The hex flag and maxUnits matter in UCS-2 mode alone; the other two modes obey just the limit,
// counted in bytes of output.
std::string CGSMCharset::Encode(std::string_view ansi, std::size_t limit, bool hex, std::size_t maxUnits) const {
  if (mode_ != kModeUcs2 && mode_ != kModeUtf8) return AnsiToGsm(ansi, limit);
  const std::u16string wide = ansi::ToWide(ansi);
  std::string out;
  if (mode_ == kModeUtf8) {
    std::string piece;
    for (std::size_t pos = 0; pos < wide.size();) {
      const plat::Utf16Char ch = plat::DecodeUtf16At(wide, pos);
      pos += ch.length;
      piece.clear();
      plat::AppendUtf8(piece, ch.valid ? ch.codePoint : plat::kReplacementChar);
      // Stops at the first character that does not fit instead of trying shorter ones after it, so
      // the result is always a prefix of the text.
      if (out.size() + piece.size() > limit) break;
      out += piece;
    }
    return out;
  }
  // A unit takes four hex digits or two raw octets. A limit of 10 allows 2 units (8 digits) in hex
  // and 5 units raw.
  const std::size_t units = WholeUnits(wide, std::min(maxUnits, hex ? limit / 4 : limit / 2));
  out.reserve(units * (hex ? 4 : 2));
  for (std::size_t i = 0; i < units; ++i) {
    const auto high = static_cast<std::uint8_t>(wide[i] >> 8);
    const auto low = static_cast<std::uint8_t>(wide[i] & 0xFF);
    if (hex) {
      hex::AppendOctet(out, high);
      hex::AppendOctet(out, low);
    } else {
      out.push_back(static_cast<char>(high));
      out.push_back(static_cast<char>(low));
    }
  }
  return out;
}

std::string CGSMCharset::DecodeToAnsi(std::string_view phone, std::size_t limit, bool hex, bool* lost) const {
  if (lost) *lost = false;
  if (mode_ == kModeUtf8) return ansi::FromWide(plat::Utf8ToWide(phone), limit, lost);
  if (mode_ != kModeUcs2) return GsmToAnsi(phone, limit, lost);
  if (hex) {
    // Hex text ends at the first NUL, if there is one. The raw branch below must not cut there,
    // because a zero octet is the high half of many UCS-2 characters, such as 00 41 for A.
    const std::size_t end = std::min(phone.find('\0'), phone.size());
    const std::vector<std::uint8_t> bytes = hex::ToOctets(phone.substr(0, end));
    return ansi::FromWide(ansi::WideFromBigEndian(bytes), limit, lost);
  }
  const auto* raw = reinterpret_cast<const std::uint8_t*>(phone.data());
  return ansi::FromWide(ansi::WideFromBigEndian({raw, phone.size()}), limit, lost);
}

bool CGSMCharset::NeedsUnicode(std::string_view text, bool /*latin1Check*/) {
  if (text.empty()) return false;
  return !gsm::FitsGsmAlphabet(ansi::ToWide(text));
}

std::size_t CGSMCharset::NameCharsKept(std::string_view ansi, int phoneLimit, bool unicodeCharset) {
  const std::u16string wide = ansi::ToWide(ansi);
  const bool ucs2Record = unicodeCharset && !gsm::FitsGsmAlphabet(wide);
  std::size_t chars = 0;
  // A UCS-2 record is charged one octet before its first character. With a phoneLimit of 11 it
  // keeps 5 characters of one unit each (1 + 5 * 2), while a default-alphabet name keeps 11
  // single-code ones.
  std::size_t octets = ucs2Record ? 1 : 0;
  for (std::size_t pos = 0; pos < wide.size();) {
    const plat::Utf16Char ch = plat::DecodeUtf16At(wide, pos);
    pos += ch.length;
    octets += ucs2Record ? 2 * ch.length : static_cast<std::size_t>(gsm::SeptetsOf(ch.valid ? ch.codePoint : U'?'));
    // A phoneLimit of zero or less means no limit. The character that crosses the limit is not
    // counted, and a surrogate pair costs 4 octets but counts as one character.
    if (phoneLimit > 0 && octets > static_cast<std::size_t>(phoneLimit)) break;
    ++chars;
  }
  return chars;
}

bool CGSMCharset::HasHighCharsOnCodePage(std::string_view text, unsigned codePage) {
  if (text.empty() || ansi::CodePageId() != codePage) return false;
  // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
  // never pass the comparison.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
}

}  // namespace dravinsel
