/*
 * Wraps the virtual buffer conversions in calls that allocate the output themselves. Each public
 * call asks the converter for a sufficient size, then passes that size and a pointer to the chosen
 * direction to a shared helper, and the virtual call reaches the derived converter.
 */
#include "commserver/frameworklib/Utf8Converter.h"

#include <memory>
#include <new>

#include "commserver/frameworklib/Utf8Codec.h"

namespace System::Text {
namespace {

constexpr unsigned kFallbackSize = 256;

using Convert = int (Utf8Converter::*)(const char*, unsigned, char*, unsigned, unsigned&) const;

// A buffer of `size` bytes, or of the fallback size when that cannot be had.
char* NewBuffer(unsigned& size) {
  // A size of 0 still allocates one byte to get a non-null buffer, but size stays 0 and the
  // converter is given no room.
  if (char* buffer = new (std::nothrow) char[size == 0 ? 1 : size]) return buffer;
  // The caller's size has to shrink with the buffer, because it is the limit the conversion writes
  // up to. Longer output then ends with 7 instead of running past 256 bytes.
  size = kFallbackSize;
  return new (std::nothrow) char[kFallbackSize];
}

char* ConvertNF(const Utf8Converter& conv, Convert convert, unsigned size, const char* data, unsigned length,
                unsigned& written, int* result) {
  // Set here because the converter, which normally sets it, is not reached when allocation fails.
  written = 0;
  char* buffer = NewBuffer(size);
  if (buffer == nullptr) {
    if (result != nullptr) *result = Utf8Converter::kResultNoMemory;
    return nullptr;
  }
  const int r = (conv.*convert)(data, length, buffer, size, written);
  if (result != nullptr) *result = r;
  return buffer;
}

int ConvertStr(const Utf8Converter& conv, Convert convert, unsigned size, const std::string& text, std::string& out) {
  unsigned written = 0;
  std::unique_ptr<char[]> buffer(NewBuffer(size));
  if (!buffer) {
    out.clear();
    return Utf8Converter::kResultNoMemory;
  }
  const int r = (conv.*convert)(text.data(), detail::SizeOf(text.size()), buffer.get(), size, written);
  // The output has no terminator, so the count decides the length. Partial output is kept even
  // when r reports an error.
  out.assign(buffer.get(), written);
  return r;
}

}  // namespace

Utf8Converter::~Utf8Converter() = default;

char* Utf8Converter::ToUtf8_NF(const char* data, unsigned length, unsigned& written, int* result) const {
  return ConvertNF(*this, &Utf8Converter::ToUtf8, ToUtf8BufferSize(data, length), data, length, written, result);
}

char* Utf8Converter::FromUtf8_NF(const char* data, unsigned length, unsigned& written, int* result) const {
  return ConvertNF(*this, &Utf8Converter::FromUtf8, FromUtf8BufferSize(data, length), data, length, written, result);
}

// The text is taken by value, so out may be the very string the caller passed in.
int Utf8Converter::StrToUtf8(std::string text, std::string& out) const {
  return ConvertStr(*this, &Utf8Converter::ToUtf8, ToUtf8BufferSize(text.data(), detail::SizeOf(text.size())), text,
                    out);
}

int Utf8Converter::StrFromUtf8(std::string text, std::string& out) const {
  return ConvertStr(*this, &Utf8Converter::FromUtf8, FromUtf8BufferSize(text.data(), detail::SizeOf(text.size())),
                    text, out);
}

}  // namespace System::Text
