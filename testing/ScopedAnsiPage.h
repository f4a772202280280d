#pragma once
// Makes one code page the process's ANSI page for the object's life and puts
// the previous page back afterwards, so a test of UTF-8 or another page
// leaves the program's default (1252) for the tests after it.
//
// Failure modes: ok() is false when the page could not be set (this
// system's iconv lacks it); the page in force is then unchanged.
#include "platform/text/CodePage.h"

namespace nuvtest {

class ScopedAnsiPage {
 public:
  explicit ScopedAnsiPage(plat::CodePageId page) : saved_(plat::AnsiCodePage()) {
    ok_ = plat::SetAnsiCodePage(page);
  }
  ~ScopedAnsiPage() { (void)plat::SetAnsiCodePage(saved_); }
  ScopedAnsiPage(const ScopedAnsiPage&) = delete;
  ScopedAnsiPage& operator=(const ScopedAnsiPage&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  plat::CodePageId saved_;
  bool ok_ = false;
};

}  // namespace nuvtest
