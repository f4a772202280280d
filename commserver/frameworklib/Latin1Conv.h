#pragma once
// Latin1Conv: UTF-8 and Windows-1252 (named Latin-1 in the stack).
//
// ToUtf8: zero bytes and the five bytes 1252 leaves undefined (81 8D 8F 90
// 9D) are dropped; never 22. FromUtf8: a character of 1252 is one byte; the
// C1 controls U+0080-U+009F and characters 1252 lacks take the missing
// character (dropped when it is 0).
#include "commserver/frameworklib/Utf8Converter.h"

namespace System::Text {

class KVFRMKL_API Latin1Conv : public Utf8Converter {
 public:
  static Latin1Conv* Instance();
  static void Init();
  static void Terminate();
  static int s_InitCount;
  static Latin1Conv* s_Instance;

  [[nodiscard]] bool IsValid(const char* data, unsigned length) const override;
  [[nodiscard]] unsigned FromUtf8BufferSize(const char* data, unsigned length) const override;
  [[nodiscard]] unsigned ToUtf8BufferSize(const char* data, unsigned length) const override;
  int ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
             unsigned& written) const override;
  int FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
               unsigned& written) const override;

 protected:
  Latin1Conv();
  ~Latin1Conv() override;
};

}  // namespace System::Text
