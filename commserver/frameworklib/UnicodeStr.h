#pragma once
// UnicodeStr: one text held both as UTF-8 and as wide characters, each form
// made from the other the first time it is asked for and kept.
//
// UTF-8 is read the strict way of the converters (Utf8Converter.h): each
// invalid sequence is logged as the warning "Bad utf8 string detected" and
// its first byte skipped. Wide text writes a surrogate pair as its four-byte
// character; a lone surrogate is left out. A null text holds the empty text.
//
// Not thread-safe: one object serves one thread at a time.
#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Text {

class KVFRMKL_API UnicodeStr {
 public:
  explicit UnicodeStr(const char* utf8);
  explicit UnicodeStr(const char16_t* wide);
  ~UnicodeStr();
  UnicodeStr(const UnicodeStr&) = delete;
  UnicodeStr& operator=(const UnicodeStr&) = delete;

  // Zero-terminated; owned by the object.
  operator const char*();
  operator const char16_t*();

 private:
  char* m_Utf8 = nullptr;
  char16_t* m_Wide = nullptr;
};

}  // namespace System::Text
