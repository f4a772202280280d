/*
 * Converts between UTF-8 and Windows-1252 one character at a time, copying the number where byte
 * and character agree and using the platform table for 0x80 to 0x9F. Both directions write through
 * a bounded output that refuses what does not fit. The converter is one shared instance, counted
 * by Init and Terminate and reached through Instance.
 */
#include "commserver/frameworklib/Latin1Conv.h"

#include "commserver/frameworklib/Utf8Codec.h"
#include "platform/text/BuiltinTables.h"

namespace System::Text {
namespace {

// The platform's table keeps the C1 control of the same number at the
// bytes 1252 leaves undefined; this converter maps those to nothing.
bool Undefined(unsigned char b) { return b >= 0x80 && b < 0xA0 && plat::kWindows1252High[b - 0x80] == b; }

// The byte of a character from U+0100 up, or 0 when 1252 lacks it.
unsigned char HighByte(char16_t unit) {
  // Only the 32 entries for 0x80 to 0x9F can hold such a character; from 0xA0 up, byte and
  // character number are equal. The euro sign U+20AC matches at i = 0 and gives 0x80.
  for (unsigned i = 0; i < 32; ++i) {
    if (plat::kWindows1252High[i] == unit) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

}  // namespace

int Latin1Conv::s_InitCount = 0;
Latin1Conv* Latin1Conv::s_Instance = nullptr;

Latin1Conv::Latin1Conv() = default;
Latin1Conv::~Latin1Conv() = default;

Latin1Conv* Latin1Conv::Instance() { return detail::CheckedInstance(s_InitCount, s_Instance); }
void Latin1Conv::Init() {
  detail::StartConverter(s_InitCount, s_Instance, [] { return new Latin1Conv; });
}
void Latin1Conv::Terminate() {
  detail::StopConverter(s_InitCount, s_Instance, [](Latin1Conv* c) { delete c; });
}

bool Latin1Conv::IsValid(const char*, unsigned) const { return true; }
unsigned Latin1Conv::FromUtf8BufferSize(const char*, unsigned length) const { return length; }
// The worst case is three bytes for one: 0x80 becomes U+20AC, which is E2 82 AC. The product is
// formed in 64 bits so that it cannot wrap.
unsigned Latin1Conv::ToUtf8BufferSize(const char*, unsigned length) const { return detail::SizeOf(3ull * length); }

int Latin1Conv::ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                       unsigned& written) const {
  detail::Utf8Out out(output, outputSize);
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  for (unsigned i = 0; in != nullptr && i < inputLength; ++i) {
    const unsigned char b = in[i];
    if (b == 0 || Undefined(b)) continue;
    const char16_t unit = b < 0x80 ? char16_t{b} : plat::kWindows1252High[b - 0x80];
    if (!out.PutChar(unit)) {
      written = out.Written();
      return kResultTooSmall;
    }
  }
  written = out.Written();
  return kResultOk;
}

int Latin1Conv::FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                         unsigned& written) const {
  const char missing = static_cast<char>(MissingChar());
  return detail::FromUtf8Loop(
      input, inputLength, output, outputSize, written,
      [missing](char16_t unit, detail::Utf8Out& out) {
        unsigned char b = 0;
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
          b = static_cast<unsigned char>(unit);
        } else if (unit >= 0x100) {
          b = HighByte(unit);
        }
        // Zero doubles as "no byte found", so U+0000, whose byte really is 0, needs its own test.
        // U+0085 fits neither range above and goes on to the missing character.
        if (b != 0 || unit == 0) return out.PutByte(static_cast<char>(b));
        return missing == 0 || out.PutByte(missing);
      },
      [] {});
}

}  // namespace System::Text
