#pragma once
// NativeConv: UTF-8 and the ANSI code page of the process (the platform's
// setting: NUV_ANSI_CODEPAGE, else the locale; see platform/text/CodePage.h).
//
// ToUtf8 decodes the page (a byte the page leaves undefined becomes U+FFFD)
// and encodes UTF-8. FromUtf8 skips each invalid UTF-8 sequence with the
// warning "Bad Utf8 string discovered" (the result stays 0) and writes the
// page's default character "?" for each character the page lacks (the
// missing character is not used). Nothing written from non-empty input is
// 22, or 7 when the output was too small.
#include "commserver/frameworklib/Utf8Converter.h"

namespace System::Text {

class KVFRMKL_API NativeConv : public Utf8Converter {
 public:
  static NativeConv* Instance();
  static void Init();
  static void Terminate();
  static int s_InitCount;
  static NativeConv* s_Instance;

  [[nodiscard]] bool IsValid(const char* data, unsigned length) const override;
  [[nodiscard]] unsigned FromUtf8BufferSize(const char* data, unsigned length) const override;
  [[nodiscard]] unsigned ToUtf8BufferSize(const char* data, unsigned length) const override;
  int ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
             unsigned& written) const override;
  int FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
               unsigned& written) const override;

 protected:
  NativeConv();
  ~NativeConv() override;
};

}  // namespace System::Text
