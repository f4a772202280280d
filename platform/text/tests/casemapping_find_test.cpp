// AnsiFindNoCase looks only at the text from where it is asked to start, so
// a caller that walks a long text match by match (the AT answer splitter
// walks an answer line by line) does work in proportion to the text. These
// cases hold it against a plain reference search, one that folds the whole
// text and then looks for the needle where characters start, on single-byte,
// UTF-8 and double-byte pages, from every starting place; and walk texts of
// many megabytes, which the ctest time-out of the case bounds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text/CaseMapping.h"
#include "platform/text/CodePage.h"

namespace {

// The reference: fold every character of the whole text, then the first
// match at or after `from` that starts and ends where characters do.
std::size_t ReferenceFind(std::string_view text, std::string_view needle, std::size_t from, plat::CodePageId page) {
  const plat::CodePage& cp = plat::CodePage::Get(page);
  if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  std::vector<bool> starts(text.size() + 1, true);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (cp.isUtf8()) {
      starts[i] = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    } else if (!cp.isSingleByte() && cp.isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      starts[++i] = false;
    }
  }
  const std::string folded = plat::AnsiLower(text, page);
  const std::string n = plat::AnsiLower(needle, page);
  for (std::size_t pos = folded.find(n, from); pos != std::string::npos; pos = folded.find(n, pos + 1)) {
    if (starts[pos] && starts[pos + n.size()]) return pos;
  }
  return std::string_view::npos;
}

TEST(AnsiFindNoCase, AgreesWithTheWholeTextSearchOnEveryPageAndStart) {
  // Bytes that matter: letters of both cases, line ends, Latin-1 letters,
  // UTF-8 lead and continuation bytes, Shift-JIS and GBK lead bytes whose
  // trail bytes are ASCII letters or lead bytes themselves.
  const std::string alphabet = "aAbB\r\n:\xC9\xE9\xC3\xA9\x83\x81\x61\x41\xE4\xB8\xAD";
  std::mt19937 random(24);
  for (const plat::CodePageId page : {1252u, 1250u, 65001u, 932u, 936u}) {
    if (plat::CodePage::Find(page) == nullptr) continue;  // no iconv table for it here
    for (int round = 0; round < 400; ++round) {
      std::string text;
      const std::size_t length = random() % 24;
      for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
      std::string needle;
      const std::size_t needleLength = random() % 4;
      for (std::size_t i = 0; i < needleLength; ++i) needle += alphabet[random() % alphabet.size()];
      for (std::size_t from = 0; from <= text.size() + 1; ++from) {
        EXPECT_EQ(plat::AnsiFindNoCase(text, needle, from, page), ReferenceFind(text, needle, from, page))
            << "page " << page << " from " << from << " in " << testing::PrintToString(text) << " for "
            << testing::PrintToString(needle);
      }
    }
  }
}

TEST(AnsiFindNoCase, WalkingAnswersOfManyMegabytesLineByLine) {
  struct Shape {
    const char* name;
    std::string text;
    std::size_t lines;
    std::vector<plat::CodePageId> pages;
  };
  std::string manyLines;
  for (int i = 0; i < 400000; ++i) manyLines += "+CPBR: 1,\"12345\",129,\"Name\"\r\n";  // 12 MB
  std::string doubleByte;
  for (int i = 0; i < 200000; ++i) doubleByte += "\x83\x61\x83\x41\x93\xFA\x96\x7B\r\n";  // Shift-JIS lines
  const Shape shapes[] = {
      {"many lines", manyLines, 400000, {1252, 65001, 932}},
      {"one endless line", std::string(20u << 20, 'x'), 0, {1252, 65001, 932}},
      {"only line ends", std::string(4u << 20, '\n'), 0, {1252, 65001, 932}},
      {"double-byte lines", doubleByte, 200000, {1252, 932}},
  };
  for (const Shape& shape : shapes) {
    for (const plat::CodePageId page : shape.pages) {
      if (plat::CodePage::Find(page) == nullptr) continue;
      std::size_t lines = 0;
      for (std::size_t at = plat::AnsiFindNoCase(shape.text, "\r\n", 0, page); at != std::string_view::npos;
           at = plat::AnsiFindNoCase(shape.text, "\r\n", at + 2, page)) {
        ++lines;
      }
      EXPECT_EQ(lines, shape.lines) << shape.name << " on page " << page;
    }
  }
}

}  // namespace
