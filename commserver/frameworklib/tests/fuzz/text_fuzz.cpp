// Every converter both ways, UnicodeStr both ways and the CTextUtils wide
// forms, on arbitrary bytes. The first byte chooses the output size (from
// none to twice the input) and the missing character. Checked beyond "no
// crash": nothing is written past the given size (the output is a heap block
// of exactly that size, under AddressSanitizer), the result is one of 0, 7
// and 22, an output sized by the converter's own buffer size never ends
// with 7, and what ToUtf8 writes is always well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "commserver/frameworklib/GsmConv.h"
#include "commserver/frameworklib/Latin1Conv.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/NativeConv.h"
#include "commserver/frameworklib/TextUtils.h"
#include "commserver/frameworklib/UcsConv.h"
#include "commserver/frameworklib/UcsHexConv.h"
#include "commserver/frameworklib/UnicodeStr.h"
#include "platform/text/Unicode.h"

namespace {

using System::Text::Utf8Converter;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Convert(const Utf8Converter& conv, bool toUtf8, const char* input, unsigned length, unsigned size) {
  std::unique_ptr<char[]> out(new char[size]);
  unsigned written = 0;
  const int result = toUtf8 ? conv.ToUtf8(input, length, out.get(), size, written)
                            : conv.FromUtf8(input, length, out.get(), size, written);
  Check(result == 0 || result == 7 || result == 22);
  Check(written <= size);
  if (toUtf8) Check(plat::IsValidUtf8(std::string_view(out.get(), written)));
  const unsigned own = toUtf8 ? conv.ToUtf8BufferSize(input, length) : conv.FromUtf8BufferSize(input, length);
  if (size >= own) Check(result != 7);
}

bool Started() {
  System::Diagnostics::FLog::Init();
  System::Text::UcsConv::Init();
  System::Text::UcsHexConv::Init();
  System::Text::GsmConv::Init();
  System::Text::Latin1Conv::Init();
  System::Text::NativeConv::Init();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = Started();
  (void)started;
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const auto* input = reinterpret_cast<const char*>(data + 1);
  const auto length = static_cast<unsigned>(size - 1);
  const unsigned outSize = static_cast<unsigned>((std::uint64_t{length} * 2 * (control & 0x0F)) / 15);
  const Utf8Converter* convs[] = {System::Text::GsmConv::Instance(), System::Text::UcsConv::Instance(),
                                  System::Text::UcsHexConv::Instance(), System::Text::Latin1Conv::Instance(),
                                  System::Text::NativeConv::Instance()};
  const char missing = (control & 0x10) ? '?' : (control & 0x20) ? static_cast<char>(-0x28) : '\0';
  for (const Utf8Converter* conv : convs) {
    const_cast<Utf8Converter*>(conv)->SetMissingChar(missing);
    for (bool toUtf8 : {true, false}) {
      Convert(*conv, toUtf8, input, length, outSize);
      Convert(*conv, toUtf8, input,  length,
              toUtf8 ? conv->ToUtf8BufferSize(input, length) : conv->FromUtf8BufferSize(input, length));
    }
  }

  // UnicodeStr and the wide conversions take terminated texts.
  const std::string utf8(input, length);
  System::Text::UnicodeStr fromUtf8(utf8.c_str());
  const char16_t* wide = fromUtf8;
  Check(wide != nullptr);
  std::u16string units(length / 2 + 1, u'\0');
  std::memcpy(units.data(), input, length / 2 * 2);
  units[length / 2] = u'\0';
  System::Text::UnicodeStr fromWide(units.c_str());
  const char* back = fromWide;
  Check(plat::IsValidUtf8(back));

  char* converted = nullptr;
  const unsigned n = System::Text::CTextUtils::ConvertCchWCHARtoUTF8_NF(units.c_str(), length / 4, converted);
  Check(converted != nullptr && std::strlen(converted) == n && plat::IsValidUtf8(std::string_view(converted, n)));
  delete[] converted;
  char16_t* decoded = nullptr;
  (void)System::Text::CTextUtils::ConvertUTF8toWCHAR_NF(input, length, decoded);
  Check(decoded != nullptr);
  delete[] decoded;
  return 0;
}
