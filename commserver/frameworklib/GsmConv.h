#pragma once
// GsmConv: UTF-8 and the GSM 7-bit default alphabet, one septet per byte
// (not packed), with the extension table behind the escape 0x1B.
//
// The table is the standard's with one deliberate difference the phones of
// this stack rely on: septet 0x09 reads as "ç" (U+00E7), and "ç" is written
// as 0x09; the capital "Ç" has no septet here.
//
// ToUtf8: a byte of 0x80 or above is invalid (skipped, 22); the escape
// followed by an extension code gives that character; an escape before any
// other byte, or at the end, is dropped without error. FromUtf8: a character
// without a septet takes the missing character (a negative value is written
// as the escape followed by its negation); missing character 0 or 0xFF
// drops it without error. An extension character takes the escape and its
// code, both or neither.
#include "commserver/frameworklib/Utf8Converter.h"

namespace System::Text {

class KVFRMKL_API GsmConv : public Utf8Converter {
 public:
  static GsmConv* Instance();
  static void Init();
  static void Terminate();
  static int s_InitCount;
  static GsmConv* s_Instance;

  [[nodiscard]] bool IsValid(const char* data, unsigned length) const override;
  [[nodiscard]] unsigned FromUtf8BufferSize(const char* data, unsigned length) const override;
  [[nodiscard]] unsigned ToUtf8BufferSize(const char* data, unsigned length) const override;
  int ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
             unsigned& written) const override;
  int FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
               unsigned& written) const override;

 protected:
  GsmConv();
  ~GsmConv() override;
};

}  // namespace System::Text
