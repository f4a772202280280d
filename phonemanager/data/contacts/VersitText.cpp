/*
 * Turns a value into the text written to a vCard or vCalendar line, one whole character at a time,
 * and decides whether that value needs a charset label. Both functions depend on the process's
 * ANSI page: one for character boundaries, the other for the label.
 */
#include "phonemanager/data/contacts/VersitText.h"

#include "platform/text/CodePage.h"

namespace dravinsel {
namespace {

// Bytes of the character that starts at `text[i]` on the ANSI page.
std::size_t CharacterLength(std::string_view text, std::size_t i, const plat::CodePage* page) {
  if (page == nullptr || page->isSingleByte()) return 1;
  std::size_t n = 1;
  if (page->isUtf8()) {
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    return n;
  }
  // A lead byte that ends the text counts as one byte, so the length never runs past the end.
  return page->isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

std::string EncodeCharacter(std::string_view ch, bool escapeSemicolon) {
  if (ch == "\t" || ch == "\r" || ch == "\n") return " ";
  if (escapeSemicolon && ch == ";") return "\\;";
  return std::string(ch);
}

}  // namespace

std::string EncodeVersitPlainText(std::string_view text, bool escapeSemicolon) {
  const plat::CodePage* page = plat::CodePage::Find(plat::kCodePageAnsi);
  std::string out;
  std::size_t onLine = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = CharacterLength(text, i, page);
    const std::string encoded = EncodeCharacter(text.substr(i, n), escapeSemicolon);
    // Tested before the character is added, so a line holding exactly 74 bytes still takes one
    // more: 75 with a letter, 76 with "\;". The blank that opens a folded line is not counted in
    // onLine.
    if (onLine > kVersitFoldAfter) {
      out += "\r\n ";
      onLine = 0;
    }
    out += encoded;
    onLine += encoded.size();
    i += n;
  }
  return out;
}

std::string PortableCharsetParameter(std::string_view value) {
  if (plat::AnsiCodePage() != plat::kCodePageUtf8) return {};
  for (const char ch : value) {
    if (static_cast<unsigned char>(ch) >= 0x80) return ";CHARSET=UTF-8";
  }
  return {};
}

}  // namespace dravinsel
