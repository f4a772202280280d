/*
 * Each constructor fills one of the two forms, so a getter that finds its own form missing can
 * convert from the other and keep the result.
 */
#include "connect/network/TextConv.h"

#include "platform/text/Conversion.h"

namespace nuvgprs {

CTextConv::CTextConv(const char* text) : ansi_(text != nullptr ? std::string(text) : std::string()) {}

CTextConv::CTextConv(std::u16string_view wide) : wide_(std::u16string(wide)) {}

const std::string& CTextConv::GetAnsi() {
  if (!ansi_) ansi_ = plat::WideToAnsi(*wide_);
  return *ansi_;
}

const std::u16string& CTextConv::GetWide() {
  if (!wide_) wide_ = plat::AnsiToWide(*ansi_);
  return *wide_;
}

}  // namespace nuvgprs
