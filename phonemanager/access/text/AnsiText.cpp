#include "phonemanager/access/text/AnsiText.h"

#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace dravinsel::ansi {
namespace {

const plat::CodePage& Western() {
  static const plat::CodePage* western = plat::CodePage::Find(plat::kCodePageWestern);
  return *western;
}

}  // namespace

bool IsWestern() { return plat::AnsiCodePage() == plat::kCodePageWestern; }

plat::CodePageId CodePageId() { return plat::AnsiCodePage(); }

std::u16string ToWide(std::string_view ansi) { return plat::AnsiToWide(ansi); }

std::string FromWide(std::u16string_view wide, std::size_t limit) {
  plat::AnsiOptions options;
  options.defaultChar = kDefaultChar;
  options.maxBytes = limit;
  return plat::WideToAnsi(wide, plat::kCodePageAnsi, options);
}

std::optional<std::uint8_t> WesternByte(char32_t codePoint) {
  plat::CodePage::Encoder encoder(Western());
  std::string out;
  if (!encoder.Put(codePoint, out) || out.size() != 1) return std::nullopt;
  return static_cast<std::uint8_t>(out[0]);
}

char16_t WesternChar(std::uint8_t byte) {
  std::u16string out;
  const char in = static_cast<char>(byte);
  (void)Western().Decode(std::string_view(&in, 1), false, out);
  return out.empty() ? u'?' : out[0];
}

// ANSI text as Windows-1252 bytes, so that the tables apply whatever the
// ANSI page is; a character 1252 lacks becomes a space (what the table
// gives for every unknown character).
std::string ToWesternBytes(std::string_view ansi) {
  if (IsWestern()) return std::string(ansi);
  const std::u16string wide = ToWide(ansi);
  std::string out;
  out.reserve(wide.size());
  for (std::size_t pos = 0; pos < wide.size();) {
    const plat::Utf16Char ch = plat::DecodeUtf16At(wide, pos);
    pos += ch.length;
    const auto byte = ch.valid ? WesternByte(ch.codePoint) : std::nullopt;
    out.push_back(static_cast<char>(byte ? *byte : std::uint8_t{0x20}));
  }
  return out;
}

std::string FromWesternBytes(std::string western, std::size_t limit) {
  if (IsWestern()) {
    if (western.size() > limit) western.resize(limit);
    return western;
  }
  std::u16string wide;
  wide.reserve(western.size());
  for (const char b : western) wide.push_back(WesternChar(static_cast<std::uint8_t>(b)));
  return FromWide(wide, limit);
}

std::u16string WideFromBigEndian(std::span<const std::uint8_t> bytes) {
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    wide.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
  }
  return wide;
}

}  // namespace dravinsel::ansi
