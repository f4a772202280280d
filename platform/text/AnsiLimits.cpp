/*
 * Steps through ANSI text character by character, so that a limit in bytes or characters falls
 * between characters. AnsiCharLength looks up the page and sizes one character; the prefix, the
 * count and the character cut each advance by its result. FitsCodePage takes another path: it runs
 * a whole conversion and keeps only the flag for the default character.
 */
#include "platform/text/AnsiLimits.h"

#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace plat {

std::size_t AnsiCharLength(std::string_view text, std::size_t pos, CodePageId page) noexcept {
  if (pos >= text.size()) return 0;
  const CodePage* cp = CodePage::Find(page);
  if (cp == nullptr || cp->isSingleByte()) return 1;
  if (cp->isUtf8()) {
    const Utf8Char c = DecodeUtf8At(text, pos);
    return c.valid ? c.length : 1;
  }
  const auto b = static_cast<unsigned char>(text[pos]);
  return cp->isLeadByte(b) && pos + 1 < text.size() ? 2 : 1;
}

std::size_t WholeCharsPrefix(std::string_view text, std::size_t maxBytes, CodePageId page) noexcept {
  if (text.size() <= maxBytes) {
    // Even a text that fits may end in the middle of a character (a caller
    // that cut it before): the last whole character is the end.
    maxBytes = text.size();
  }
  // The walk begins at byte 0 because on a double-byte page a trail byte can have the value of a
  // lead byte, so a boundary cannot be told by looking backwards from the limit.
  std::size_t pos = 0;
  while (pos < maxBytes) {
    const std::size_t length = AnsiCharLength(text, pos, page);
    // With "aé" in UTF-8 (3 bytes) and a limit of 2, pos goes to 1, then 1 + 2 exceeds 2 and the
    // result is 1.
    if (pos + length > maxBytes) break;
    pos += length;
  }
  return pos;
}

std::string CutAnsiBytes(std::string_view text, std::size_t maxBytes, CodePageId page) {
  return std::string(text.substr(0, WholeCharsPrefix(text, maxBytes, page)));
}

std::size_t AnsiCharCount(std::string_view text, CodePageId page) noexcept {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += AnsiCharLength(text, pos, page)) ++count;
  return count;
}

std::string CutAnsiChars(std::string_view text, std::size_t maxChars, CodePageId page) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < maxChars && pos < text.size(); ++n) pos += AnsiCharLength(text, pos, page);
  return std::string(text.substr(0, pos));
}

bool FitsCodePage(std::u16string_view wide, CodePageId page) {
  bool usedDefault = false;
  AnsiOptions options;
  options.usedDefault = &usedDefault;
  (void)WideToAnsi(wide, page, options);
  return !usedDefault;
}

}  // namespace plat
