#pragma once
// UcsHexConv: UTF-8 and UCS-2 written as hexadecimal text, four digits per
// character, most significant first ("00E9" for "é"), as phones answer in
// their UCS2 character set.
//
// ToUtf8 of text that is not hexadecimal (a length not a multiple of 4, or
// a byte that is not a digit of either case) copies the bytes 0x01-0x7F up
// to the first zero byte, as far as the output has room, and returns 22: a
// phone that answers plain text still gives its text. That is why
// ToUtf8BufferSize is the larger of 3(n/4) and n. FromUtf8 writes
// upper-case digits.
#include "commserver/frameworklib/Utf8Converter.h"

namespace System::Text {

class KVFRMKL_API UcsHexConv : public Utf8Converter {
 public:
  static UcsHexConv* Instance();
  static void Init();
  static void Terminate();
  static int s_InitCount;
  static UcsHexConv* s_Instance;

  [[nodiscard]] bool IsValid(const char* data, unsigned length) const override;
  [[nodiscard]] unsigned FromUtf8BufferSize(const char* data, unsigned length) const override;
  [[nodiscard]] unsigned ToUtf8BufferSize(const char* data, unsigned length) const override;
  int ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
             unsigned& written) const override;
  int FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
               unsigned& written) const override;

 protected:
  UcsHexConv();
  ~UcsHexConv() override;
};

}  // namespace System::Text
