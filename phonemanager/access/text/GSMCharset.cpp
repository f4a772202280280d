#include "phonemanager/access/text/GSMCharset.h"

#include <algorithm>

#include "phonemanager/access/text/AnsiText.h"
#include "phonemanager/access/text/GsmAlphabet.h"
#include "phonemanager/access/text/HexText.h"
#include "platform/text/CodePage.h"
#include "platform/text/Unicode.h"

namespace dravinsel {
namespace {

constexpr std::uint8_t kEuroAnsi = 0x80;
constexpr std::uint8_t kNoAnsi = 0xFF;
constexpr std::uint8_t kSpace = 0x20;

bool IsControl(unsigned b) { return b < 0x20 && b != '\n' && b != '\r'; }

// Windows-1252 letters that the default alphabet lacks, sent as the nearest
// letter it has; and 0x15, which some keyboards give for the section sign.
struct Fallback {
  std::uint8_t first;
  std::uint8_t last;
  std::uint8_t code;
};
constexpr Fallback kFallbacks[] = {
    {0xC0, 0xC3, 'A'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'}, {0xD2, 0xD5, 'O'}, {0xD9, 0xDB, 'U'},
    {0xDD, 0xDD, 'Y'}, {0xE1, 0xE3, 'a'}, {0xE7, 0xE7, 0x09}, {0xEA, 0xEB, 'e'}, {0xED, 0xEF, 'i'},
    {0xF3, 0xF5, 'o'}, {0xFA, 0xFB, 'u'}, {0xFD, 0xFD, 'y'}, {0xFF, 0xFF, 'y'}, {0x15, 0x15, 0x5F},
};

std::array<std::uint8_t, 256> BuildAnsiToPhone() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kSpace);
  for (unsigned b = 0; b < 256; ++b) {
    if (IsControl(b) || (b >= 0x80 && b <= 0x9F)) continue;
    if (const auto code = gsm::UnicodeToGsm(static_cast<char16_t>(b))) table[b] = *code;
  }
  for (const Fallback& f : kFallbacks) {
    for (unsigned b = f.first; b <= f.last; ++b) table[b] = f.code;
  }
  return table;
}

std::array<std::uint8_t, 256> BuildPhoneToAnsi() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNoAnsi);
  for (unsigned code = 0; code < 0x80; ++code) {
    const auto c = gsm::GsmToUnicode(static_cast<std::uint8_t>(code));
    if (c && *c < 0x100 && !(*c >= 0x80 && *c <= 0x9F)) table[code] = static_cast<std::uint8_t>(*c);
  }
  table[0x1F] = 'E';
  return table;
}

// The number of leading units of `wide` that fit in `units`, a surrogate
// pair never being cut.
std::size_t WholeUnits(std::u16string_view wide, std::size_t units) {
  if (units >= wide.size()) return wide.size();
  if (units > 0 && plat::IsHighSurrogate(wide[units - 1])) --units;
  return units;
}

}  // namespace

const std::array<std::uint8_t, 256>& CGSMCharset::AnsiToPhoneTable() {
  static const std::array<std::uint8_t, 256> table = BuildAnsiToPhone();
  return table;
}

const std::array<std::uint8_t, 256>& CGSMCharset::PhoneToAnsiTable() {
  static const std::array<std::uint8_t, 256> table = BuildPhoneToAnsi();
  return table;
}

CGSMCharset::CGSMCharset(int mode) noexcept
    : ansiToPhone_(AnsiToPhoneTable().data()), phoneToAnsi_(PhoneToAnsiTable().data()), mode_(mode) {}

std::string CGSMCharset::AnsiToGsm(std::string_view ansi, std::size_t limit) const {
  const std::string western = ansi::ToWesternBytes(ansi);
  std::string out;
  out.reserve(std::min(limit, western.size() * 2));
  for (const char ch : western) {
    if (out.size() >= limit) break;
    const auto b = static_cast<std::uint8_t>(ch);
    if (b == kEuroAnsi) {
      if (limit - out.size() >= 2) {
        out.push_back(static_cast<char>(gsm::kEscape));
        out.push_back(static_cast<char>(gsm::kEuroCode));
      } else {
        out.push_back(static_cast<char>(kSpace));
      }
      continue;
    }
    out.push_back(static_cast<char>(ansiToPhone_[b]));
  }
  return out;
}

std::string CGSMCharset::GsmToAnsi(std::string_view phone, std::size_t limit) const {
  std::string western;
  western.reserve(phone.size());
  const auto code = [&](std::size_t i) {
    const auto b = static_cast<std::uint8_t>(phone[i]);
    return b == 0xFF ? std::uint8_t{0} : b;  // 0xFF carries '@' inside the program
  };
  const auto put = [&](std::uint8_t ansiByte) {
    western.push_back(static_cast<char>(ansiByte == kNoAnsi ? ansi::kDefaultChar : ansiByte));
  };
  for (std::size_t i = 0; i < phone.size(); ++i) {
    const std::uint8_t c = code(i);
    if (c == gsm::kEscape) {
      if (i + 1 >= phone.size()) break;
      const std::uint8_t next = code(++i);
      if (next == 0x00) continue;
      if (const auto ext = gsm::GsmExtensionToUnicode(next)) {
        put(*ext == u'\u20AC' ? kEuroAnsi : static_cast<std::uint8_t>(*ext));
      } else {
        put(phoneToAnsi_[next]);
      }
      continue;
    }
    put(c == kEuroAnsi ? kEuroAnsi : phoneToAnsi_[c]);
  }
  return ansi::FromWesternBytes(std::move(western), limit);
}

std::string CGSMCharset::EncodeFromAnsi(std::string_view ansi, std::size_t limit, bool hex) const {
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
      if (out.size() + piece.size() > limit) break;
      out += piece;
    }
    return out;
  }
  const std::size_t units = WholeUnits(wide, hex ? limit / 4 : limit / 2);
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

std::string CGSMCharset::DecodeToAnsi(std::string_view phone, std::size_t limit, bool hex) const {
  if (mode_ == kModeUtf8) return ansi::FromWide(plat::Utf8ToWide(phone), limit);
  if (mode_ != kModeUcs2) return GsmToAnsi(phone, limit);
  if (hex) {
    const std::size_t end = std::min(phone.find('\0'), phone.size());
    const std::vector<std::uint8_t> bytes = hex::ToOctets(phone.substr(0, end));
    return ansi::FromWide(ansi::WideFromBigEndian(bytes), limit);
  }
  const auto* raw = reinterpret_cast<const std::uint8_t*>(phone.data());
  return ansi::FromWide(ansi::WideFromBigEndian({raw, phone.size()}), limit);
}

bool CGSMCharset::NeedsUnicode(std::string_view text, bool latin1Check) {
  const auto high = [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; };
  if (ansi::CodePageId() == plat::kCodePageCentralEurope && std::any_of(text.begin(), text.end(), high)) {
    return true;
  }
  if (text.empty()) return false;
  const plat::CodePage* page = plat::CodePage::Find(plat::kCodePageAnsi);
  if (page == nullptr || page->isSingleByte()) return false;
  const std::u16string wide = ansi::ToWide(text);
  const bool multiByte = ansi::FromWide(wide).size() != wide.size();
  if (!multiByte) return false;
  if (!latin1Check) return true;
  return !std::all_of(wide.begin(), wide.end(), [](char16_t u) { return u < 0x100; });
}

bool CGSMCharset::HasHighCharsOnCodePage(std::string_view text, unsigned codePage) {
  if (text.empty() || ansi::CodePageId() != codePage) return false;
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
}

}  // namespace dravinsel
