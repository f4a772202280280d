#pragma once
// The converters by name, for tables of cases, and a call that checks that
// nothing is written past the given output size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commserver/frameworklib/GsmConv.h"
#include "commserver/frameworklib/Latin1Conv.h"
#include "commserver/frameworklib/NativeConv.h"
#include "commserver/frameworklib/UcsConv.h"
#include "commserver/frameworklib/UcsHexConv.h"

namespace kvfrmkltest {

enum class Conv { Gsm, Ucs, UcsHex, Latin1, Native };

inline System::Text::Utf8Converter* ConverterOf(Conv c) {
  using namespace System::Text;
  switch (c) {
    case Conv::Gsm: return GsmConv::Instance();
    case Conv::Ucs: return UcsConv::Instance();
    case Conv::UcsHex: return UcsHexConv::Instance();
    case Conv::Latin1: return Latin1Conv::Instance();
    case Conv::Native: return NativeConv::Instance();
  }
  return nullptr;
}

struct Converted {
  std::string bytes;
  int result = -1;
};

// One conversion into an output of `size` bytes (the converter's own
// buffer size when `size` is -1), with guard bytes behind it that must stay.
inline Converted RunConversion(Conv c, bool toUtf8, const std::string& input, long size = -1) {
  System::Text::Utf8Converter* conv = ConverterOf(c);
  const auto length = static_cast<unsigned>(input.size());
  const unsigned outSize = size >= 0 ? static_cast<unsigned>(size)
                           : toUtf8  ? conv->ToUtf8BufferSize(input.data(), length)
                                     : conv->FromUtf8BufferSize(input.data(), length);
  constexpr unsigned kGuard = 16;
  std::vector<char> out(outSize + kGuard, '\x5A');
  unsigned written = 12345;
  Converted r;
  r.result = toUtf8 ? conv->ToUtf8(input.data(), length, out.data(), outSize, written)
                    : conv->FromUtf8(input.data(), length, out.data(), outSize, written);
  EXPECT_LE(written, outSize);
  for (unsigned i = outSize; i < out.size(); ++i) EXPECT_EQ(out[i], '\x5A') << "written past the output at " << i;
  r.bytes.assign(out.data(), written <= outSize ? written : outSize);
  return r;
}

inline std::string HexOf(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 0xF];
  }
  return hex;
}

inline std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace kvfrmkltest
