#pragma once
// UcsConv: UTF-8 and UCS-2, little-endian, two bytes per character (the
// form of wide text on this machine and of the phones' UCS2 answers).
//
// ToUtf8: an odd length is invalid (22) and the last byte is ignored; a
// surrogate pair becomes its four-byte character, a lone surrogate is
// skipped as invalid. FromUtf8: each character becomes two bytes, low first.
#include "commserver/frameworklib/Utf8Converter.h"

namespace System::Text {

class KVFRMKL_API UcsConv : public Utf8Converter {
 public:
  static UcsConv* Instance();
  static void Init();
  static void Terminate();
  static int s_InitCount;
  static UcsConv* s_Instance;

  [[nodiscard]] bool IsValid(const char* data, unsigned length) const override;
  [[nodiscard]] unsigned FromUtf8BufferSize(const char* data, unsigned length) const override;
  [[nodiscard]] unsigned ToUtf8BufferSize(const char* data, unsigned length) const override;
  int ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
             unsigned& written) const override;
  int FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
               unsigned& written) const override;

 protected:
  UcsConv();
  ~UcsConv() override;
};

}  // namespace System::Text
