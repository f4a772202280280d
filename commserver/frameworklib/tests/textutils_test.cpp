// CTextUtils and UnicodeStr: the three text forms, COM strings, the string
// functions and the unique keys.
#include <gtest/gtest.h>

#include <string>

#include "commserver/frameworklib/TextUtils.h"
#include "commserver/frameworklib/UnicodeStr.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/clock/Clock.h"
#include "platform/clock/SystemTime.h"
#include "testing/ScopedAnsiPage.h"

namespace {

using System::Text::CTextUtils;
using System::Text::UnicodeStr;

// Checks the conversions between UTF-8, UTF-16, the local code page and COM strings, then the
// string helpers, the unique keys and the caching string class. Most checks compare both the
// returned length, which leaves out the terminator, and the resulting text. The _NF conversions
// hand over an array that the caller must free, which TakeWide and TakeBytes do while copying it.
// Output variables often start with old content or a pointer already freed, so a call that failed
// to set them would show. One test runs without the fixture to see what conversions do before the
// framework is started.
class TextUtilsTest : public kvfrmkltest::FrameworkTest {
 protected:
  // Expected bytes such as E9 for e acute and 80 for the euro sign hold only under this page, so
  // it stays set for the whole test.
  nuvtest::ScopedAnsiPage page_{plat::kCodePageWestern};
};

// Takes over an array made with new[]: copies up to the first zero, then frees it. Null also
// becomes an empty string, so a test that must tell the two apart checks the pointer itself.
std::u16string TakeWide(char16_t* wide) {
  std::u16string s = wide == nullptr ? std::u16string() : std::u16string(wide);
  delete[] wide;
  return s;
}

std::string TakeBytes(char* bytes) {
  std::string s = bytes == nullptr ? std::string() : std::string(bytes);
  delete[] bytes;
  return s;
}

TEST_F(TextUtilsTest, Utf8ToWideGivesWhatConverted) {
  // Starts as a junk address, so the checks below prove that the call replaces it. Empty text
  // still gives an array holding just the terminator, while a null source further down gives a
  // null pointer.
  char16_t* wide = reinterpret_cast<char16_t*>(1);
  EXPECT_EQ(CTextUtils::ConvertUTF8toWCHAR_NF("", 0, wide), 0u);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], u'\0');
  delete[] wide;

  // One, two and three bytes make three characters, so six bytes give a length of 3.
  EXPECT_EQ(CTextUtils::ConvertUTF8toWCHAR_NF(std::string("A\xC3\xA9\xE2\x82\xAC"), wide), 3u);
  EXPECT_EQ(TakeWide(wide), u"A\u00E9\u20AC");
  // Invalid bytes and a character outside the basic plane are left out.
  EXPECT_EQ(CTextUtils::ConvertUTF8toWCHAR_NF("A\xC0\x8D" "B\xF0\x9F\x98\x80", 9, wide), 2u);
  EXPECT_EQ(TakeWide(wide), u"AB");
  // The old array is already freed here; the call must overwrite the pointer without using it.
  EXPECT_EQ(CTextUtils::ConvertUTF8toWCHAR_NF(nullptr, 3, wide), 0u);
  EXPECT_EQ(wide, nullptr);
}

TEST_F(TextUtilsTest, WideToUtf8CutsAtACharacterWhenTheLengthIsShort) {
  char* utf8 = nullptr;
  EXPECT_EQ(CTextUtils::ConvertCchWCHARtoUTF8_NF(u"\u00E9\u00E9\u00E9", 3, utf8), 6u);
  EXPECT_EQ(TakeBytes(utf8), "\xC3\xA9\xC3\xA9\xC3\xA9");
  // Five bytes for one character of length: two whole characters, terminated.
  EXPECT_EQ(CTextUtils::ConvertCchWCHARtoUTF8_NF(u"\u00E9\u00E9\u00E9", 1, utf8), 4u);
  EXPECT_EQ(TakeBytes(utf8), "\xC3\xA9\xC3\xA9");
  // The length counts UTF-16 units: the surrogate pair is 2 units, one character and four bytes.
  EXPECT_EQ(CTextUtils::ConvertCchWCHARtoUTF8_NF(u"\U0001F600", 2, utf8), 4u);
  EXPECT_EQ(TakeBytes(utf8), "\xF0\x9F\x98\x80");
  EXPECT_EQ(CTextUtils::ConvertCchWCHARtoUTF8_NF(nullptr, 4, utf8), 0u);
  EXPECT_EQ(utf8, nullptr);

  std::string out = "old";
  EXPECT_EQ(CTextUtils::ConvertWCHARtoUTF8(u"Caf\u00E9", out), 5u);
  EXPECT_EQ(out, "Caf\xC3\xA9");
  // A null source still clears the output instead of leaving the earlier text.
  EXPECT_EQ(CTextUtils::ConvertWCHARtoUTF8(nullptr, out), 0u);
  EXPECT_EQ(out, "");
}

TEST_F(TextUtilsTest, LocalPageBothWays) {
  std::string local;
  // What 1252 lacks becomes the page's default character.
  EXPECT_EQ(CTextUtils::ConvertUTF8toLOCALCP("\xC3\xA9\xE2\x82\xAC\xC4\x80", local), 3u);
  EXPECT_EQ(local, "\xE9\x80?");
  std::string utf8 = "old";
  // Two bytes of the local page grow to two plus three in UTF-8.
  EXPECT_EQ(CTextUtils::ConvertLOCALCPtoUTF8("\xE9\x80", utf8), 5u);
  EXPECT_EQ(utf8, "\xC3\xA9\xE2\x82\xAC");

  char16_t* wide = nullptr;
  EXPECT_EQ(CTextUtils::ConvertLOCALCPtoWCHAR_NF(std::string("\xE9\x80"), wide), 2u);
  EXPECT_EQ(TakeWide(wide), u"\u00E9\u20AC");
  char* bytes = nullptr;
  EXPECT_EQ(CTextUtils::ConvertWCHARtoLOCALCP_NF(u"\u00E9\u20AC", bytes), 2u);
  EXPECT_EQ(TakeBytes(bytes), "\xE9\x80");
  EXPECT_EQ(CTextUtils::ConvertWCHARtoLOCALCP(u"x\u0100", local), 2u);
  EXPECT_EQ(local, "x?");
  EXPECT_EQ(CTextUtils::ConvertWCHARtoLOCALCP_NF(nullptr, bytes), 0u);
  EXPECT_EQ(bytes, nullptr);
}

TEST_F(TextUtilsTest, ComStrings) {
  const char* utf8 = "Caf\xC3\xA9";
  plat::BSTR text = nullptr;
  // Five bytes become four UTF-16 units, as the accented letter takes two bytes but one unit.
  EXPECT_EQ(CTextUtils::ConvertUTF8toBSTR(utf8, 5, text), 4u);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(plat::SysStringLen(text), 4u);
  char* back = nullptr;
  EXPECT_EQ(CTextUtils::ConvertBSTRtoUTF8_NF(text, back), 5u);
  EXPECT_EQ(TakeBytes(back), utf8);
  // COM strings go back through SysFreeString, not delete[], and before the variable is used for
  // the next result.
  plat::SysFreeString(text);

  CTextUtils::ConvertWCHAR_NFtoBSTR(u"abc", text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"abc");
  plat::SysFreeString(text);
  CTextUtils::ConvertWCHAR_NFtoBSTR(nullptr, text);
  EXPECT_EQ(text, nullptr);

  CTextUtils::ConvertLOCALCPtoBSTR("\xE9", 1, text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"\u00E9");
  plat::SysFreeString(text);
  EXPECT_EQ(CTextUtils::ConvertBSTRtoUTF8_NF(nullptr, back), 0u);
  EXPECT_EQ(back, nullptr);
}

struct StringToCharCase {
  const char* name;
  std::string text;
  unsigned size;
  bool ok;
  std::string buffer;  // the whole buffer afterwards
};

class StringToCharTest : public ::testing::TestWithParam<StringToCharCase> {};

TEST_P(StringToCharTest, FillsTheWholeBuffer) {
  const StringToCharCase& c = GetParam();
  // Prefilled with Z, so any byte the function leaves alone shows up; the expected contents have
  // zeros right to the end.
  std::string buffer(c.size, 'Z');
  EXPECT_EQ(CTextUtils::ConvertStringToChar(c.text, buffer.data(), c.size), c.ok);
  EXPECT_EQ(buffer, c.buffer);
}

// Size counts the terminator: four letters into four bytes are cut to three and reported as false,
// while two letters into three bytes fit. Empty text is false too, though the buffer is cleared.
// The expected strings carry explicit lengths because a plain literal would end at its first zero.
INSTANTIATE_TEST_SUITE_P(
    TextUtils, StringToCharTest,
    ::testing::Values(StringToCharCase{"Fits", "abc", 5, true, std::string("abc\0\0", 5)},
                      StringToCharCase{"FourIntoFour", "abcd", 4, false, std::string("abc\0", 4)},
                      StringToCharCase{"Empty", "", 3, false, std::string("\0\0\0", 3)},
                      StringToCharCase{"ExactlyWithTerminator", "ab", 3, true, std::string("ab\0", 3)},
                      StringToCharCase{"NoRoom", "ab", 1, false, std::string("\0", 1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextUtilsStringTest, RefusesSizesBeyondTheSignedRange) {
  char buffer[4] = {'Z', 'Z', 'Z', 'Z'};
  // 0x80000000 is one more than the largest signed 32-bit value. The call must refuse before
  // writing, since filling a buffer of the stated size would run far past these four bytes.
  EXPECT_FALSE(CTextUtils::ConvertStringToChar("ab", buffer, 0x80000000u));
  EXPECT_EQ(buffer[0], 'Z');  // nothing written beyond what the caller has
  EXPECT_FALSE(CTextUtils::ConvertStringToChar("ab", nullptr, 4));
}

struct BackslashCase {
  const char* name;
  std::string text;
  std::string added;
  std::string removed;
};

class BackslashTest : public ::testing::TestWithParam<BackslashCase> {};

TEST_P(BackslashTest, OnlyTextsLongerThanOneCharacterChange) {
  const BackslashCase& c = GetParam();
  std::string added = c.text;
  // A text that already ends in a backslash gets no second one, and a single character stays as it
  // is either way.
  CTextUtils::AddBackskash(added);
  EXPECT_EQ(added, c.added);
  std::string removed = c.text;
  CTextUtils::RemoveBackskash(removed);
  EXPECT_EQ(removed, c.removed);
}

INSTANTIATE_TEST_SUITE_P(TextUtils, BackslashTest,
                         ::testing::Values(BackslashCase{"Empty", "", "", ""},
                                           BackslashCase{"OneLetter", "C", "C", "C"},
                                           BackslashCase{"LoneBackslash", "\\", "\\", "\\"},
                                           BackslashCase{"DriveName", "C:", "C:\\", "C:"},
                                           BackslashCase{"Folder", "C:\\dir\\", "C:\\dir\\", "C:\\dir"},
                                           BackslashCase{"Forward", "a/b", "a/b\\", "a/b"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextUtilsTest, UniqueKeyIsTheCounterAndTheTime) {
  // The counter is static and outlives a test, so it is set here to make the first key 001.
  CTextUtils::NumberOfKey = 0;
  char expected[50];
  std::snprintf(expected, sizeof expected, "001-%llX",
                static_cast<unsigned long long>(plat::FileTimeToUnix(plat::FileTimeNow())));
  EXPECT_EQ(CTextUtils::GenerateUniqueKey(), expected);
  EXPECT_EQ(CTextUtils::NumberOfKey.load(), 1u);
  EXPECT_EQ(CTextUtils::GenerateUniqueKey().substr(0, 4), "002-");
  // The counter is written in hexadecimal with at least three digits: after FFF comes 1000, so the
  // field widens to four instead of wrapping.
  CTextUtils::NumberOfKey = 0xFFF;
  EXPECT_EQ(CTextUtils::GenerateUniqueKey().substr(0, 5), "1000-");
}

// Without the fixture the log is started and stopped by hand. Each refused conversion returns 0,
// clears its output and logs one message, hence two in all.
TEST(TextUtilsNotStartedTest, ConversionsReportAndReturnNothing) {
  System::Diagnostics::FLog::Init();
  kvfrmkltest::LogRecorder log;
  char16_t* wide = nullptr;
  EXPECT_EQ(CTextUtils::ConvertUTF8toWCHAR_NF("abc", 3, wide), 0u);
  EXPECT_EQ(wide, nullptr);
  std::string local = "old";
  EXPECT_EQ(CTextUtils::ConvertUTF8toLOCALCP("abc", local), 0u);
  EXPECT_EQ(local, "");
  EXPECT_EQ(log.Messages().size(), 2u);
  // A result of 0 from rfind with start 0 means that the message begins with this text.
  for (const auto& m : log.Messages()) EXPECT_EQ(m.message.rfind("s_InitCount > 0 (", 0), 0u);
  System::Diagnostics::FLog::Terminate();
}

TEST_F(TextUtilsTest, UnicodeStrMakesEachFormOnce) {
  // The literal is split before B because a hex escape takes every hex digit that follows, and B
  // is one.
  UnicodeStr fromUtf8("A\xC3\xA9\xC0\x8D" "B\xF0\x9F\x98\x80");
  const char16_t* wide = fromUtf8;
  // C0, 8D and the four bytes of the emoji: six invalid sequences.
  EXPECT_EQ(std::u16string(wide), u"A\u00E9B");
  EXPECT_EQ(log().Count("Bad utf8 string detected"), 6);
  EXPECT_EQ(static_cast<const char16_t*>(fromUtf8), wide);  // cached
  // The UTF-8 form comes back as it was given, invalid bytes included; only the wide form leaves
  // them out.
  EXPECT_EQ(std::string(static_cast<const char*>(fromUtf8)), "A\xC3\xA9\xC0\x8D" "B\xF0\x9F\x98\x80");

  // D83D and DE00 form one character of four UTF-8 bytes; the lone DC00 after them is dropped. The
  // text is an array of units because an escape in a literal cannot name a surrogate.
  const char16_t text[] = {u'x', 0xD83D, 0xDE00, 0xDC00, u'y', 0};
  UnicodeStr fromWide(text);
  EXPECT_EQ(std::string(static_cast<const char*>(fromWide)), "x\xF0\x9F\x98\x80y");
  // The cast picks the narrow form. Null reads as empty text in both forms, never as a null
  // pointer.
  UnicodeStr none(static_cast<const char*>(nullptr));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(none)), u"");
  EXPECT_EQ(std::string(static_cast<const char*>(none)), "");
}

}  // namespace
