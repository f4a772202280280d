// Cutting and counting ANSI text on single- and multi-byte pages, and the
// reading of files the Windows programs wrote.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/AnsiLimits.h"
#include "platform/text/CodePage.h"
#include "platform/text/FileText.h"

namespace {

class PageScope {
 public:
  explicit PageScope(plat::CodePageId page) : saved_(plat::AnsiCodePage()) {
    EXPECT_TRUE(plat::SetAnsiCodePage(page));
  }
  ~PageScope() { (void)plat::SetAnsiCodePage(saved_); }
  PageScope(const PageScope&) = delete;
  PageScope& operator=(const PageScope&) = delete;

 private:
  plat::CodePageId saved_;
};

TEST(AnsiLimits, ByteLimitsEndAtTheLastWholeCharacter) {
  struct Case {
    plat::CodePageId page;
    std::string text;
    std::size_t limit;
    std::string kept;
  };
  const Case cases[] = {
      {65001, "ab", 5, "ab"},
      {65001, "a\xC3\xA9", 2, "a"},                       // é is two bytes
      {65001, "a\xC3\xA9", 3, "a\xC3\xA9"},
      {65001, "\xE4\xB8\xAD\xE6\x96\x87", 5, "\xE4\xB8\xAD"},  // 中文
      {65001, "x\xF0\x9F\x98\x80", 4, "x"},               // an emoji takes four
      {65001, "x\xF0\x9F\x98\x80", 5, "x\xF0\x9F\x98\x80"},
      {65001, "a\xC3", 9, "a\xC3"},                       // a stray byte counts as one
      {1252, "a\xE9\xE8", 2, "a\xE9"},
      {932, "a\x82\xA0\x82\xA2", 4, "a\x82\xA0"},          // Shift-JIS あい
  };
  for (const Case& c : cases) {
    if (plat::CodePage::Find(c.page) == nullptr) continue;
    EXPECT_EQ(plat::CutAnsiBytes(c.text, c.limit, c.page), c.kept) << c.page << ' ' << c.limit;
  }
}

TEST(AnsiLimits, CharacterLimitsCountCharacters) {
  const std::string mixed = "A\xC3\xA9\xD0\x96\xE4\xB8\xAD\xF0\x9F\x98\x80";  // AéЖ中😀
  EXPECT_EQ(plat::AnsiCharCount(mixed, 65001), 5u);
  EXPECT_EQ(plat::CutAnsiChars(mixed, 4, 65001), "A\xC3\xA9\xD0\x96\xE4\xB8\xAD");
  EXPECT_EQ(plat::AnsiCharCount("a\xE9\xE8", 1252), 3u);
  EXPECT_EQ(plat::CutAnsiChars("a\xE9\xE8", 2, 1252), "a\xE9");
  EXPECT_TRUE(plat::FitsCodePage(u"Ré€", 1252));
  EXPECT_FALSE(plat::FitsCodePage(u"Жук", 1252));
  EXPECT_TRUE(plat::FitsCodePage(u"Жук😀", 65001));
}

TEST(FileText, WindowsFilesReadAs1252OnAUtf8Page) {
  const PageScope page(plat::kCodePageUtf8);
  // The Windows programs wrote "Müller; café €" in Windows-1252.
  EXPECT_TRUE(plat::IsWindowsAnsiFile("M\xFCller; caf\xE9 \x80"));
  EXPECT_EQ(plat::FileTextToAnsi("M\xFCller; caf\xE9 \x80"), "M\xC3\xBCller; caf\xC3\xA9 \xE2\x82\xAC");
  // What we wrote on this page is UTF-8 and stays as it is; ASCII is both.
  EXPECT_FALSE(plat::IsWindowsAnsiFile("\xD0\x96\xD1\x83\xD0\xBA"));
  EXPECT_EQ(plat::FileTextToAnsi("\xD0\x96\xD1\x83\xD0\xBA"), "\xD0\x96\xD1\x83\xD0\xBA");
  EXPECT_EQ(plat::FileTextToAnsi("plain"), "plain");
}

TEST(FileText, OtherPagesTakeTheBytesAsTheyStand) {
  const PageScope page(plat::kCodePageWestern);
  EXPECT_FALSE(plat::IsWindowsAnsiFile("caf\xE9"));
  EXPECT_EQ(plat::FileTextToAnsi("caf\xE9"), "caf\xE9");
}

// A file written on a UTF-8 locale and opened under a single-byte page reads
// in that page when the page holds every character of it; otherwise its
// bytes stay as they are, so that writing it back changes nothing.
TEST(FileText, AUtf8FileOnASingleBytePageIsConvertedOnlyWhenThePageHoldsItAll) {
  struct Case {
    plat::CodePageId page;
    const char* bytes;
    const char* read;
  } const cases[] = {
      {plat::kCodePageWestern, "M\xC3\xBCller; caf\xC3\xA9 \xE2\x82\xAC", "M\xFCller; caf\xE9 \x80"},
      {plat::kCodePageWestern, "M\xFCller; caf\xE9 \x80", "M\xFCller; caf\xE9 \x80"},  // the Windows programs' own
      {plat::kCodePageWestern, "\xD0\x96\xD1\x83\xD0\xBA caf\xC3\xA9", "\xD0\x96\xD1\x83\xD0\xBA caf\xC3\xA9"},  // "Жук" lacks
      {plat::kCodePageWestern, "plain", "plain"},
      {plat::kCodePageCentralEurope, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xA3\xF3" "d\x9F"},  // "Łódź" on 1250
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const PageScope page(c.page);
    EXPECT_EQ(plat::FileTextToAnsi(c.bytes), c.read);
    EXPECT_EQ(plat::IsUtf8FileForThisPage(c.bytes), std::string(c.bytes) != c.read);
  }
}

}  // namespace

// What we write must read back as written, also where page text happens to
// be valid UTF-8 ("Â°" of 1252 is the bytes of "°").
TEST(FileText, TextWrittenForAFileReadsBackOnEveryPage) {
  struct Case {
    plat::CodePageId page;
    const char* ansi;
    const char* bytes;
  } const cases[] = {
      {plat::kCodePageWestern, "\xC2\xB0 = 1", "\xC3\x82\xC2\xB0 = 1"},
      {plat::kCodePageWestern, "caf\xE9", "caf\xE9"},  // not UTF-8: as it stands, as the Windows programs wrote it
      {plat::kCodePageWestern, "plain", "plain"},
      {plat::kCodePageUtf8, "caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ansi);
    const PageScope page(c.page);
    EXPECT_EQ(plat::AnsiToFileText(c.ansi), c.bytes);
    EXPECT_EQ(plat::FileTextToAnsi(plat::AnsiToFileText(c.ansi)), c.ansi);
  }
}
