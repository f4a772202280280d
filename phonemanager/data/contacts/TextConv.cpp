/*
 * Keeps one text as an 8-bit form, a UTF-16 form or both, converting only when a getter asks for
 * the absent one. Each setter drops the other form, so a form that is present can be returned
 * without a check.
 */
#include "phonemanager/data/contacts/TextConv.h"


#include "platform/text/Conversion.h"

namespace dravinsel {
namespace {

// The page the holder's bytes are in, checked once so that no later
// conversion can fail for want of it.
plat::CodePageId CheckedPage(plat::CodePageId page) {
  return plat::CodePage::Get(plat::ResolveCodePage(page)).id();
}

}  // namespace

CTextConv::CTextConv(plat::CodePageId page) : page_(CheckedPage(page)) {}

CTextConv::CTextConv(std::string_view ansi, plat::CodePageId page) : page_(CheckedPage(page)), ansi_(ansi) {}

CTextConv::CTextConv(std::u16string_view wide, plat::CodePageId page) : page_(CheckedPage(page)), wide_(wide) {}

CTextConv CTextConv::WithCapacity(std::size_t n, plat::CodePageId page) {
  CTextConv text(page);
  text.ansi_.emplace().reserve(n + 1);
  text.wide_.emplace().reserve(n + 1);
  return text;
}

void CTextConv::SetAnsi(std::string_view ansi) {
  // The copy is built before the old string goes, so `ansi` may be a view into this holder's own
  // text.
  ansi_ = std::string(ansi);
  wide_.reset();
}

void CTextConv::SetWide(std::u16string_view wide) {
  wide_ = std::u16string(wide);
  ansi_.reset();
}

const std::string& CTextConv::GetAnsi() const {
  // The result is cached: on an empty holder, HasAnsi() is true after this call.
  if (!ansi_) ansi_ = wide_ ? plat::WideToAnsi(*wide_, page_) : std::string();
  return *ansi_;
}

const std::u16string& CTextConv::GetWide() const {
  if (!wide_) wide_ = ansi_ ? plat::AnsiToWide(*ansi_, page_) : std::u16string();
  return *wide_;
}

std::size_t CTextConv::GetLength() const {
  // The unit can change: on a UTF-8 page a wide "é" counts 1, then 2 once GetAnsi has run.
  if (ansi_) return ansi_->size();
  if (wide_) return wide_->size();
  return 0;
}

void CTextConv::Free() {
  ansi_.reset();
  wide_.reset();
}

}  // namespace dravinsel
