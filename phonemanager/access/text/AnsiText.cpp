/*
 * Converts between the process's ANSI code page and UTF-16 through the platform layer, and decides
 * from the current page and a text's bytes whether that text needs a UTF-8 label.
 */
#include "phonemanager/access/text/AnsiText.h"

#include <algorithm>

#include "platform/text/AnsiLimits.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace dravinsel::ansi {

plat::CodePageId CodePageId() { return plat::AnsiCodePage(); }

bool NeedsUtf8Label(std::string_view ansi) {
  if (CodePageId() == plat::kCodePageCentralEurope) {
    return std::any_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  }
  const plat::CodePage* page = plat::CodePage::Find(plat::kCodePageAnsi);
  if (page == nullptr || page->isSingleByte()) return false;
  // The character count falls below the byte count as soon as one character takes more than one
  // byte.
  return plat::AnsiCharCount(ansi) != ansi.size();
}

std::u16string ToWide(std::string_view ansi) { return plat::AnsiToWide(ansi); }

std::string FromWide(std::u16string_view wide, std::size_t limit, bool* lost) {
  plat::AnsiOptions options;
  options.defaultChar = kDefaultChar;
  options.maxBytes = limit;
  bool usedDefault = false;
  options.usedDefault = &usedDefault;
  std::string ansi = plat::WideToAnsi(wide, plat::kCodePageAnsi, options);
  if (lost) *lost = usedDefault;
  return ansi;
}

std::u16string WideFromBigEndian(std::span<const std::uint8_t> bytes) {
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  // The bound on i + 1 keeps both reads inside the span; octets 0x20 0xAC give the unit 0x20AC.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    wide.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
  }
  return wide;
}

}  // namespace dravinsel::ansi
