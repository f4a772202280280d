/*
 * Converts between the ANSI code page and UTF-8, with UTF-16 units as the step between. The page
 * is looked up on each call and the conversions keep nothing between calls; the shared state is
 * the instance and its init count, which Init, Terminate and Instance hand to the common converter
 * helpers.
 */
#include "commserver/frameworklib/NativeConv.h"

#include <string>
#include <string_view>

#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/Utf8Codec.h"
#include "platform/text/CodePage.h"

namespace System::Text {
namespace {

constexpr char kDefaultChar = '?';

}  // namespace

int NativeConv::s_InitCount = 0;
NativeConv* NativeConv::s_Instance = nullptr;

NativeConv::NativeConv() = default;
NativeConv::~NativeConv() = default;

NativeConv* NativeConv::Instance() { return detail::CheckedInstance(s_InitCount, s_Instance); }
void NativeConv::Init() {
  detail::StartConverter(s_InitCount, s_Instance, [] { return new NativeConv; });
}
void NativeConv::Terminate() {
  detail::StopConverter(s_InitCount, s_Instance, [](NativeConv* c) { delete c; });
}

bool NativeConv::IsValid(const char*, unsigned) const { return true; }
unsigned NativeConv::FromUtf8BufferSize(const char*, unsigned length) const { return detail::SizeOf(2ull * length); }
// A single UTF-16 unit takes at most 3 bytes in UTF-8, so 10 input bytes may need 30. The product
// is formed in 64 bits because a length of 2000000000 would wrap in 32.
unsigned NativeConv::ToUtf8BufferSize(const char*, unsigned length) const { return detail::SizeOf(3ull * length); }

int NativeConv::ToUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                       unsigned& written) const {
  written = 0;
  // Null input is accepted with length 0 only; written is already 0 on these early returns.
  if (input == nullptr || inputLength == 0) return input == nullptr && inputLength != 0 ? kResultInvalid : kResultOk;
  const plat::CodePage* page = plat::CodePage::Find(plat::kCodePageAnsi);
  if (page == nullptr) return kResultInvalid;
  // One unit per input byte at most.
  std::u16string wide;
  wide.reserve(inputLength);
  (void)page->Decode(std::string_view(input, inputLength), false, wide);
  if (wide.empty()) return kResultInvalid;
  detail::Utf8Out out(output, outputSize);
  bool invalid = false;
  const int result = detail::UnitsToUtf8(wide.size(), [&wide](std::size_t i) { return wide[i]; }, out, invalid);
  written = out.Written();
  // Only a full output counts as failure here; the invalid flag is not passed on.
  return result == kResultTooSmall ? kResultTooSmall : kResultOk;
}

int NativeConv::FromUtf8(const char* input, unsigned inputLength, char* output, unsigned outputSize,
                         unsigned& written) const {
  written = 0;
  if (input == nullptr || inputLength == 0) return input == nullptr && inputLength != 0 ? kResultInvalid : kResultOk;
  const plat::CodePage* page = plat::CodePage::Find(plat::kCodePageAnsi);
  if (page == nullptr) return kResultInvalid;
  plat::CodePage::Encoder encoder(*page);
  detail::Utf8Out out(output, outputSize);
  const auto* p = reinterpret_cast<const unsigned char*>(input);
  std::string bytes;
  bool full = false;
  for (std::size_t i = 0; i < inputLength && !full;) {
    const detail::Decoded d = detail::DecodeUtf8(p + i, inputLength - i);
    if (!d.valid) {
      Diagnostics::FLog::Put(1, 1, "TEXT", "-", "Bad Utf8 string discovered");
      // Decoding resumes one byte further on, so the bytes 41 FF 42 give A, one warning and B.
      ++i;
      continue;
    }
    bytes.clear();
    if (!encoder.Put(d.unit, bytes)) encoder.PutByte(kDefaultChar, bytes);
    full = !out.Put(bytes.data(), static_cast<unsigned>(bytes.size()));
    i += d.length;
  }
  if (!full) {
    bytes.clear();
    // The encoder may still have closing bytes to add, and these must fit in the output too.
    encoder.Finish(bytes);
    full = !out.Put(bytes.data(), static_cast<unsigned>(bytes.size()));
  }
  written = out.Written();
  // Tested before the empty result, so that an output too small for even the first character is
  // reported as too small and not as invalid input.
  if (full) return kResultTooSmall;
  return written == 0 ? kResultInvalid : kResultOk;
}

}  // namespace System::Text
