// The registry text reader on texts of hostile size and shape (400 000
// value lines, 400 000 keys, one 8 MB string or 9 MB hex value, 8 MB of
// backslashes in a quoted text, 400 000 blank lines): each is read to
// its end, or refused at its line, in work proportional to its size; this
// test case's ctest time-out is the bound.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/RegTextFormat.h"

namespace {

namespace regtext = plat::regtext;

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(RegTextSizesTest, HostileTextsAreReadInOnePass) {
  const std::string key = "[HKEY_CURRENT_USER\\Software\\NUV]\n";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::size_t keys;
    std::size_t values;  // of the last key
    std::size_t errorLine;
  };
  const Case cases[] = {
      {"400 000 values", key + Repeat("\"Name\"=dword:42\n", 400000), true, 1, 400000, 0},
      {"400 000 keys", Repeat(key, 400000), true, 400000, 0, 0},
      {"an 8 MB string", key + "\"Big\"=sz:\"" + std::string(8u << 20, 'x') + "\"\n", true, 1, 1, 0},
      {"a 9 MB hex value", key + "\"Blob\"=hex:" + Repeat("ff,", 3u << 20) + "00\n", true, 1, 1, 0},
      {"8 MB of escapes", key + "\"Esc\"=sz:\"" + Repeat("\\\\", 4u << 20) + "\"\n", true, 1, 1, 0},
      {"400 000 blank lines", Repeat("\n", 400000) + key, true, 1, 0, 0},
      {"an endless unquoted text", key + "\"Cut\"=sz:\"" + std::string(8u << 20, 'y'), false, 0, 0, 2},
      {"a bad line after 400 000 good ones", key + Repeat("@=dword:1\n", 400000) + "junk\n", false, 0, 0,
       400002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const regtext::ParseResult r = regtext::Parse(c.text);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (c.ok) {
      EXPECT_EQ(r.keys.size(), c.keys);
      if (!r.keys.empty()) EXPECT_EQ(r.keys.back().values.size(), c.values);
    } else {
      EXPECT_EQ(r.errorLine, c.errorLine);
    }
  }
}

}  // namespace
