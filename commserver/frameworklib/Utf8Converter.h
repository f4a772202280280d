#pragma once
// Utf8Converter: the interface of the library stack's text converters.
//
// The stack keeps its texts in UTF-8; phones speak other character sets. One
// converter per set (GsmConv, UcsConv, UcsHexConv, Latin1Conv, NativeConv)
// turns a counted byte buffer into UTF-8 (ToUtf8) and back (FromUtf8). The
// converters are process-wide singletons started and stopped with the
// framework (InitFramework / ExitFramework).
//
// Contract of both directions: lengths are bytes, outputs are not
// terminated, `written` always receives the bytes written (also on failure,
// 0 for empty input). Results: 0 success, 22 invalid input (the offending
// byte is skipped and conversion goes on), 7 output too small (conversion
// ends with the characters that fit whole). A character is written only when
// its whole sequence fits. In ToUtf8 a full output gives 7 even after
// invalid input; in FromUtf8 it gives 22 when invalid input came first.
//
// UTF-8 read by FromUtf8 takes one- to three-byte sequences in their
// shortest form only: an overlong form (C0 8D is not a carriage return), an
// encoded surrogate, a four-byte sequence, a stray continuation byte or a
// sequence cut by the end is invalid and its first byte is skipped. So a
// check run on the UTF-8 text still holds for the converted text. UTF-16
// units handed to ToUtf8 (UcsConv, UcsHexConv) write a surrogate pair as the
// four-byte form of its character and skip a lone surrogate as invalid: the
// output is always well-formed UTF-8.
//
// The ...BufferSize operations give an output size that always suffices;
// sizes that would not fit 32 bits are given as the largest value (the
// conversion then ends with 7 rather than writing past a wrapped size).
//
// The missing character (0 at start) is the byte written in place of a
// character the target set lacks, for the converters that say so; 0 drops
// such characters. It is shared by every user of that converter.
//
// Buffers returned by the _NF operations are allocated with new[]; the
// caller frees them with delete[].
//
// No operation throws. A converter may be used from several threads at once.
#include <atomic>
#include <cstdint>
#include <string>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Text {

class KVFRMKL_API Utf8Converter {
 public:
  static constexpr int kResultOk = 0;
  static constexpr int kResultTooSmall = 7;
  static constexpr int kResultNoMemory = 12;
  static constexpr int kResultInvalid = 22;

  virtual ~Utf8Converter();
  [[nodiscard]] virtual bool IsValid(const char* data, unsigned length) const = 0;
  [[nodiscard]] virtual unsigned FromUtf8BufferSize(const char* data, unsigned length) const = 0;
  [[nodiscard]] virtual unsigned ToUtf8BufferSize(const char* data, unsigned length) const = 0;
  virtual int ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                     unsigned& written) const = 0;
  virtual int FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                       unsigned& written) const = 0;

  void SetMissingChar(char c) { m_MissingChar.store(static_cast<signed char>(c), std::memory_order_relaxed); }
  [[nodiscard]] int MissingChar() const { return m_MissingChar.load(std::memory_order_relaxed); }

  // A new buffer of ToUtf8BufferSize bytes (256 when that cannot be had)
  // holding the ToUtf8 output; `result` (when given) receives its result,
  // or 12 with a null buffer when not even 256 bytes could be had.
  [[nodiscard]] char* ToUtf8_NF(const char* data, unsigned length, unsigned& written, int* result = nullptr) const;
  [[nodiscard]] char* FromUtf8_NF(const char* data, unsigned length, unsigned& written, int* result = nullptr) const;

  // Whole texts: `out` receives the bytes written, the result is ToUtf8's
  // or FromUtf8's.
  int StrToUtf8(std::string text, std::string& out) const;
  int StrFromUtf8(std::string text, std::string& out) const;

 protected:
  Utf8Converter() = default;
  Utf8Converter(const Utf8Converter&) = delete;
  Utf8Converter& operator=(const Utf8Converter&) = delete;

 private:
  std::atomic<signed char> m_MissingChar{0};
};

}  // namespace System::Text
