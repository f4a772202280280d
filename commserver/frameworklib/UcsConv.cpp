/*
 * Converts between UTF-8 and low-byte-first 16-bit units by handing small lambdas to the shared
 * loops, which do the decoding, skipping and result codes. Init has to run before Instance() gives
 * a converter, and each Init is paired with a Terminate, since the last one deletes the object.
 */
#include "commserver/frameworklib/UcsConv.h"

#include "commserver/frameworklib/Utf8Codec.h"

namespace System::Text {

int UcsConv::s_InitCount = 0;
UcsConv* UcsConv::s_Instance = nullptr;

UcsConv::UcsConv() = default;
UcsConv::~UcsConv() = default;

UcsConv* UcsConv::Instance() { return detail::CheckedInstance(s_InitCount, s_Instance); }
void UcsConv::Init() {
  detail::StartConverter(s_InitCount, s_Instance, [] { return new UcsConv; });
}
void UcsConv::Terminate() {
  detail::StopConverter(s_InitCount, s_Instance, [](UcsConv* c) { delete c; });
}

bool UcsConv::IsValid(const char*, unsigned length) const { return length % 2 == 0; }
// ASCII is the worst case, 1 byte becoming 2; longer sequences also give one 2-byte unit.
unsigned UcsConv::FromUtf8BufferSize(const char*, unsigned length) const { return detail::SizeOf(2ull * length); }
unsigned UcsConv::ToUtf8BufferSize(const char*, unsigned length) const {
  // One unit takes at most three UTF-8 bytes, and a surrogate pair only four for its two units.
  // The 64-bit product cannot wrap before SizeOf caps it.
  return detail::SizeOf(3ull * length / 2 + 1);
}

int UcsConv::ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                    unsigned& written) const {
  detail::Utf8Out out(output, outputSize);
  bool invalid = inputLength % 2 != 0 || (input == nullptr && inputLength != 0);
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  const std::size_t units = input == nullptr ? 0 : inputLength / 2;
  // The bytes E9 00 are read as 0x00E9 and written as C3 A9.
  const int result = detail::UnitsToUtf8(
      units, [in](std::size_t i) { return static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8)); }, out, invalid);
  written = out.Written();
  return result;
}

int UcsConv::FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                      unsigned& written) const {
  return detail::FromUtf8Loop(
      input, inputLength, output, outputSize, written,
      [](char16_t unit, detail::Utf8Out& out) {
        const char pair[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        return out.Put(pair, 2);
      },
      [] {});
}

}  // namespace System::Text
