/*
 * Converts between UTF-8 and four-digit hexadecimal units, using a 256-entry table that maps each
 * byte to its digit value. Init builds the table before it makes the converter, because both
 * validation and decoding read it. ToUtf8 validates the whole input first and then either decodes
 * all of it or falls back to copying plain text.
 */
#include "commserver/frameworklib/UcsHexConv.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "commserver/frameworklib/Utf8Codec.h"

namespace System::Text {
namespace {

// Outside the digit values 0 to 15, so it can mark the bytes that are not digits.
constexpr unsigned char kNoDigit = 255;
constexpr char kDigits[] = "0123456789ABCDEF";

// Digit values, built by the first Init of the process and kept.
std::once_flag s_DigitsOnce;
std::array<unsigned char, 256> s_DigitValue;

void BuildDigitTable() {
  s_DigitValue.fill(kNoDigit);
  for (unsigned char v = 0; v < 16; ++v) {
    s_DigitValue[static_cast<unsigned char>(kDigits[v])] = v;
    // Lower-case letters get the same values: v = 10 maps 'a', v = 15 maps 'f'.
    if (v >= 10) s_DigitValue[static_cast<unsigned char>('a' + v - 10)] = v;
  }
}

// Only for input that passed IsValid, as a kNoDigit value would spill over the neighbouring
// digits. "00E9" gives 0, 0, 14, 9 and so 0x00E9.
char16_t UnitAt(const unsigned char* hex, std::size_t i) {
  const unsigned char* p = hex + 4 * i;
  return static_cast<char16_t>((s_DigitValue[p[0]] << 12) | (s_DigitValue[p[1]] << 8) | (s_DigitValue[p[2]] << 4) |
                               s_DigitValue[p[3]]);
}

}  // namespace

int UcsHexConv::s_InitCount = 0;
UcsHexConv* UcsHexConv::s_Instance = nullptr;

UcsHexConv::UcsHexConv() = default;
UcsHexConv::~UcsHexConv() = default;

UcsHexConv* UcsHexConv::Instance() { return detail::CheckedInstance(s_InitCount, s_Instance); }
void UcsHexConv::Init() {
  // Runs once per process, so a later Init after the last Terminate reuses the table.
  std::call_once(s_DigitsOnce, &BuildDigitTable);
  detail::StartConverter(s_InitCount, s_Instance, [] { return new UcsHexConv; });
}
void UcsHexConv::Terminate() {
  detail::StopConverter(s_InitCount, s_Instance, [](UcsHexConv* c) { delete c; });
}

bool UcsHexConv::IsValid(const char* data, unsigned length) const {
  if (length % 4 != 0) return false;
  // A null pointer is accepted as empty text, but not with a length.
  if (data == nullptr) return length == 0;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  return std::none_of(p, p + length, [](unsigned char b) { return s_DigitValue[b] == kNoDigit; });
}

unsigned UcsHexConv::FromUtf8BufferSize(const char*, unsigned length) const {
  return detail::SizeOf(4ull * length);
}
unsigned UcsHexConv::ToUtf8BufferSize(const char*, unsigned length) const {
  // Eight plain bytes need 8 bytes of output, while eight hex digits need at most 3 * 2 = 6.
  return std::max(detail::SizeOf(3ull * (length / 4)), length);
}

int UcsHexConv::ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                       unsigned& written) const {
  detail::Utf8Out out(output, outputSize);
  if (!IsValid(input, inputLength)) {
    // Plain text: its ASCII bytes as far as the first zero.
    for (unsigned i = 0; input != nullptr && i < inputLength && input[i] != '\0'; ++i) {
      const auto b = static_cast<unsigned char>(input[i]);
      // Bytes from 0x80 up are dropped without ending the loop; only a full output ends it, and
      // the result is still 22.
      if (b < 0x80 && !out.PutByte(input[i])) break;
    }
    written = out.Written();
    return kResultInvalid;
  }
  bool invalid = false;
  const auto* hex = reinterpret_cast<const unsigned char*>(input);
  const int result =
      detail::UnitsToUtf8(inputLength / 4, [hex](std::size_t i) { return UnitAt(hex, i); }, out, invalid);
  written = out.Written();
  return result;
}

int UcsHexConv::FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                         unsigned& written) const {
  return detail::FromUtf8Loop(
      input, inputLength, output, outputSize, written,
      [](char16_t unit, detail::Utf8Out& out) {
        // The shift by 12 needs no mask because a unit has 16 bits.
        const char digits[4] = {kDigits[unit >> 12], kDigits[(unit >> 8) & 0xF], kDigits[(unit >> 4) & 0xF],
                                kDigits[unit & 0xF]};
        return out.Put(digits, 4);
      },
      [] {});
}

}  // namespace System::Text
