// The code page tables against iconv, the pages iconv serves, and the ANSI
// page setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/tests/RunProcess.h"

namespace {

using plat::CodePage;
using texttest::FromUtf16Le;
using texttest::RunProcess;

struct TablePage {
  plat::CodePageId id;
  const char* iconvName;
  std::set<int> undefined;  // bytes Windows maps to the C1 control of the same number
};

// The listed bytes are left out of what iconv is given, since a single refused byte would make its
// run fail. A test below checks that iconv really refuses each of them.
const TablePage kTablePages[] = {
    {1252, "CP1252", {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
    {1250, "CP1250", {0x81, 0x83, 0x88, 0x90, 0x98}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TablePage. Without it a failure would show the parameter as raw bytes.
void PrintTo(const TablePage& page, std::ostream* os) { *os << page.iconvName; }

class TablePageTest : public ::testing::TestWithParam<TablePage> {};

TEST_P(TablePageTest, EveryDefinedByteDecodesAsIconvSays) {
  const TablePage& page = GetParam();
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (!page.undefined.count(b)) bytes.push_back(static_cast<char>(b));
  }
  const auto oracle = RunProcess({"iconv", "-f", page.iconvName, "-t", "UTF-16LE"}, bytes);
  // Stops here when iconv is absent (exit code 127) or fails, as its output would then be no
  // reference.
  ASSERT_EQ(oracle.exitCode, 0);
  const std::u16string expected = FromUtf16Le(oracle.output);
  const std::u16string ours = plat::AnsiToWide(bytes, page.id);
  // Has to be fatal: the loop below indexes both strings by the length of ours.
  ASSERT_EQ(ours.size(), expected.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // The casts make a failure print numbers, and the mask undoes the sign extension of a char
    // above 0x7F.
    EXPECT_EQ(static_cast<int>(ours[i]), static_cast<int>(expected[i]))
        << page.iconvName << " byte 0x" << std::hex << (static_cast<int>(bytes[i]) & 0xFF);
  }
}

TEST_P(TablePageTest, UndefinedBytesAreC1ControlsWhereIconvRefusesThem) {
  const TablePage& page = GetParam();
  for (const int b : page.undefined) {
    const std::string byte(1, static_cast<char>(b));
    // One process per byte, because iconv's failure on a joint input would not show that every
    // byte in it is refused.
    EXPECT_NE(RunProcess({"iconv", "-f", page.iconvName, "-t", "UTF-16LE"}, byte).exitCode, 0)
        << "iconv defines 0x" << std::hex << b;
    EXPECT_EQ(plat::AnsiToWide(byte, page.id), std::u16string(1, static_cast<char16_t>(b)));
  }
}

TEST_P(TablePageTest, EveryByteRoundTripsThroughUtf16) {
  const TablePage& page = GetParam();
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Starts as true so that the false expected below proves the conversion wrote to it. The
  // undefined bytes take part too: 0x81 becomes U+0081 and has to come back as 0x81.
  bool usedDefault = true;
  const std::string back = plat::WideToAnsi(plat::AnsiToWide(all, page.id), page.id, {.usedDefault = &usedDefault});
  EXPECT_EQ(back, all);
  EXPECT_FALSE(usedDefault);
}

TEST_P(TablePageTest, EncodesLikeIconv) {
  // The other direction, for every character the page defines.
  const TablePage& page = GetParam();
  std::string bytes;
  // Begins at 0x80, leaving out the ASCII half, which the round trip above covers.
  for (int b = 0x80; b < 256; ++b) {
    if (!page.undefined.count(b)) bytes.push_back(static_cast<char>(b));
  }
  const std::u16string wide = plat::AnsiToWide(bytes, page.id);
  std::string le;
  for (const char16_t u : wide) {
    // Low byte first, as UTF-16LE asks: the euro sign U+20AC is written as AC 20. Naming the byte
    // order to iconv makes a byte order mark unnecessary.
    le.push_back(static_cast<char>(u & 0xFF));
    le.push_back(static_cast<char>(u >> 8));
  }
  const auto oracle = RunProcess({"iconv", "-f", "UTF-16LE", "-t", page.iconvName}, le);
  ASSERT_EQ(oracle.exitCode, 0);
  EXPECT_EQ(plat::WideToAnsi(wide, page.id), oracle.output);
}

INSTANTIATE_TEST_SUITE_P(Pages, TablePageTest, ::testing::ValuesIn(kTablePages),
                         [](const auto& info) { return std::string(info.param.iconvName); });

// Pages without a table of our own: iconv is the oracle for a sample text
// in each, both ways.
struct IconvPage {
  plat::CodePageId id;
  const char* iconvName;
  const char* utf8Sample;
};

// A sample may hold only characters its page has. Any other would make iconv fail or usedDefault
// come back true.
const IconvPage kIconvPages[] = {
    {1251, "CP1251", "Привет, мир! Ёё Ђђ"},
    {437, "CP437", "Größe ░▒▓ │┤╣ ½¼"},
    {850, "CP850", "Ça coûte 5 ¥ ÆØÅ"},
    {28591, "ISO-8859-1", "Ærøskøbing ¿qué?"},
    {28592, "ISO-8859-2", "Łódź Śląsk"},
    {28605, "ISO-8859-15", "€ Œuvre Ÿ"},
    {932, "CP932", "日本語テキスト ｶﾀｶﾅ abc"},
    {936, "CP936", "中文文本 abc"},
};

void PrintTo(const IconvPage& page, std::ostream* os) { *os << page.iconvName; }

class IconvPageTest : public ::testing::TestWithParam<IconvPage> {};

TEST_P(IconvPageTest, ConvertsBothWaysAsIconvDoes) {
  const IconvPage& page = GetParam();
  ASSERT_NE(CodePage::Find(page.id), nullptr);
  const auto bytes = RunProcess({"iconv", "-f", "UTF-8", "-t", page.iconvName}, page.utf8Sample);
  ASSERT_EQ(bytes.exitCode, 0);
  // The expected text is the sample itself, so this direction is checked against the source and
  // the next one against iconv's bytes.
  EXPECT_EQ(plat::AnsiToUtf8(bytes.output, page.id), page.utf8Sample);
  bool usedDefault = true;
  EXPECT_EQ(plat::Utf8ToAnsi(page.utf8Sample, page.id, {.usedDefault = &usedDefault}), bytes.output);
  EXPECT_FALSE(usedDefault);
}

// Named by number, since test names may not contain the hyphens of names such as ISO-8859-1.
INSTANTIATE_TEST_SUITE_P(Pages, IconvPageTest, ::testing::ValuesIn(kIconvPages),
                         [](const auto& info) { return std::to_string(info.param.id); });

TEST(CodePage, MultiByteSizesCountBytesAndUnits) {
  // What the phone text converter's double-byte check relies on: on 932 a
  // kanji takes two bytes for one unit, so the two counts differ.
  const std::string sjis = "\x93\xfa" "A";  // 日A
  // A length of -1 takes the text up to and including its terminator, and the null buffer of size
  // 0 asks for the needed size. That makes three units here: the kanji, A and the terminator.
  EXPECT_EQ(plat::ConvertToWide(932, 0, sjis.data(), -1, nullptr, 0), 3);
  const std::u16string wide = plat::AnsiToWide(sjis, 932);
  EXPECT_EQ(wide, u"日A");
  // Four bytes for the same text: two for the kanji, one for A and one for the terminator.
  EXPECT_EQ(plat::ConvertFromWide(932, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_TRUE(CodePage::Get(932).isLeadByte(0x93));
  EXPECT_FALSE(CodePage::Get(932).isLeadByte('A'));
}

TEST(CodePage, MultiByteInvalidAndUnmappable) {
  // A lead byte at the end of the text is incomplete.
  const std::string cut = "A\x93";
  EXPECT_EQ(plat::AnsiToWide(cut, 932), u"A\uFFFD");
  std::u16string buffer(8, u'\0');
  // The same cut text is an error once the flag asks for strictness: the result is 0 and the
  // reason is in LastError.
  EXPECT_EQ(plat::ConvertToWide(932, plat::kToWideErrorOnInvalid, cut.data(), 2, buffer.data(), 8), 0);
  EXPECT_EQ(plat::LastError(), plat::kErrorNoUnicodeTranslation);
  bool used = false;
  EXPECT_EQ(plat::WideToAnsi(u"a\u0100b", 932, {.usedDefault = &used}), "a?b");  // Ā is not in 932
  EXPECT_TRUE(used);
}

TEST(CodePage, UndefinedBytesOfIconvPages) {
  // 1251 leaves 0x98 undefined; like the other 125x pages it is the C1
  // control. 1253's 0xAA is undefined outside 0x80..0x9F: replaced, or
  // refused when asked.
  EXPECT_EQ(plat::AnsiToWide("\x98", 1251), u"\u0098");
  EXPECT_EQ(plat::AnsiToWide("a\xAA", 1253), u"a\uFFFD");
  char16_t out[4];
  // Clears what an earlier call may have left, so that the error checked below comes from this
  // conversion.
  plat::SetLastError(0);
  EXPECT_EQ(plat::ConvertToWide(1253, plat::kToWideErrorOnInvalid, "a\xAA", 2, out, 4), 0);
  EXPECT_EQ(plat::LastError(), plat::kErrorNoUnicodeTranslation);
  EXPECT_EQ(plat::ConvertToWide(1253, 0, "a\xAA", 2, out, 4), 2);
}

// Page 866 is used by no other test here, so within this file the threads compete for its first
// use. Equal pointers show that they all got the same object.
TEST(CodePage, FirstUseFromManyThreadsBuildsOnePage) {
  std::vector<std::thread> threads;
  // Sized before the threads start: each writes its own element, and the vector must not
  // reallocate under them.
  std::vector<const CodePage*> seen(8, nullptr);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = CodePage::Find(866); });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (const CodePage* cp : seen) EXPECT_EQ(cp, seen[0]);
}

// The two interfaces refuse differently: the string form throws, while the buffer form returns 0
// and sets the last error.
TEST(CodePage, UnknownPagesAreRefusedClearly) {
  for (const plat::CodePageId id : {2u, 42u, 1200u, 12345u, 99999u}) {
    EXPECT_EQ(CodePage::Find(id), nullptr) << id;
    EXPECT_THROW((void)plat::AnsiToWide("a", id), std::invalid_argument) << id;
    char16_t out[4];
    plat::SetLastError(0);
    EXPECT_EQ(plat::ConvertToWide(id, 0, "a", 1, out, 4), 0);
    EXPECT_EQ(plat::LastError(), plat::err::InvalidParameter) << id;
  }
}

// Sets LC_ALL, LC_CTYPE and LANG (nullptr: unset) and puts them back.
class LocaleEnvironment {
 public:
  // Changes the variables but not the page in force, so a test has to call ResetAnsiCodePage
  // afterwards, directly or through UseEnvironment. The destructor does its own reset.
  LocaleEnvironment(const char* all, const char* ctype, const char* lang) {
    const char* values[] = {all, ctype, lang};
    for (int i = 0; i < 3; ++i) {
      const char* old = std::getenv(kNames[i]);
      // Copied into a string because the pointer from getenv may become invalid once setenv
      // changes the variable.
      saved_[i] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
      if (values[i] != nullptr) {
        setenv(kNames[i], values[i], 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  ~LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
    plat::ResetAnsiCodePage();
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  // The order must match the values array in the constructor, as one index serves the names, the
  // new values and the saved ones.
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved_[3];
};

class AnsiSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* value = std::getenv("NUV_ANSI_CODEPAGE");
    // Stays empty when the variable is unset, which TearDown tells apart from a variable set to an
    // empty text.
    if (value != nullptr) saved_ = value;
  }
  // The tests' own page (see the test programs' start-up) comes back.
  void TearDown() override {
    if (saved_) {
      setenv("NUV_ANSI_CODEPAGE", saved_->c_str(), 1);
    } else {
      unsetenv("NUV_ANSI_CODEPAGE");
    }
    plat::ResetAnsiCodePage();
  }
  std::optional<std::string> saved_;
  // Leaves the variable changed; TearDown restores it. The reset is needed for the new value to
  // take effect.
  static void UseEnvironment(const char* value) {
    setenv("NUV_ANSI_CODEPAGE", value, 1);
    plat::ResetAnsiCodePage();
  }
};

TEST_F(AnsiSettingTest, DefaultIsWesternUnderTheCLocale) {
  unsetenv("NUV_ANSI_CODEPAGE");
  // Destroyed at the end of the test body, before TearDown runs, so the final reset there sees
  // both the old locale and the old page setting.
  const LocaleEnvironment locale("C", nullptr, nullptr);
  plat::ResetAnsiCodePage();
  EXPECT_EQ(plat::AnsiCodePage(), 1252u);
  EXPECT_EQ(plat::ResolveCodePage(plat::kCodePageAnsi), 1252u);
  EXPECT_EQ(plat::OemCodePage(), 850u);
  EXPECT_EQ(plat::AnsiToWide("\x80"), u"€");
}

TEST_F(AnsiSettingTest, EnvironmentChoosesThePage) {
  UseEnvironment("1250");
  EXPECT_EQ(plat::AnsiCodePage(), 1250u);
  EXPECT_EQ(plat::AnsiToWide("\xB3"), u"ł");  // 1252 would give ³
  EXPECT_EQ(plat::OemCodePage(), 852u);
  UseEnvironment("1251");
  EXPECT_EQ(plat::AnsiToWide("\xC0"), u"А");
}

TEST_F(AnsiSettingTest, UnusableEnvironmentValueFallsBackToTheLocale) {
  // Two locales with different answers, 1252 and 65001, so that a fallback fixed to either page
  // would fail.
  for (const char* lang : {"C", "C.UTF-8"}) {
    const LocaleEnvironment locale(nullptr, nullptr, lang);
    const plat::CodePageId expected = plat::CodePageOfLocaleName(lang);
    for (const char* value : {"", "abc", "1250x", "12345", "65000", "0", "-1"}) {
      UseEnvironment(value);
      EXPECT_EQ(plat::AnsiCodePage(), expected) << '"' << value << "\" under " << lang;
    }
  }
}

TEST_F(AnsiSettingTest, TheLocaleChoosesUtf8OrWestern) {
  unsetenv("NUV_ANSI_CODEPAGE");
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    plat::CodePageId page;
  };
  // The first non-empty value of a row decides, in the order LC_ALL, LC_CTYPE, LANG. In the last
  // row the empty LC_ALL is passed over and POSIX gives 1252, although LANG names UTF-8.
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", 65001},        {nullptr, nullptr, "de_DE.utf8", 65001},
      {nullptr, nullptr, "sr_RS.UTF-8@latin", 65001}, {nullptr, nullptr, "C", 1252},
      {nullptr, nullptr, "POSIX", 1252},           {nullptr, nullptr, nullptr, 1252},
      {nullptr, nullptr, "de_DE.ISO-8859-1", 1252}, {nullptr, nullptr, "en_US", 1252},
      {"C", nullptr, "C.UTF-8", 1252},             {nullptr, "C.UTF-8", "C", 65001},
      {"", "", "ru_RU.UTF-8", 65001},              {"", "POSIX", "C.UTF-8", 1252},
  };
  for (const Case& c : cases) {
    // Lives for one round only, so each case starts from the original environment and not from the
    // previous case's values.
    const LocaleEnvironment locale(c.all, c.ctype, c.lang);
    plat::ResetAnsiCodePage();
    EXPECT_EQ(plat::AnsiCodePage(), c.page) << (c.all ? c.all : "-") << ' ' << (c.ctype ? c.ctype : "-") << ' '
                                            << (c.lang ? c.lang : "-");
  }
  // The page setting still wins over the locale.
  const LocaleEnvironment locale(nullptr, nullptr, "C.UTF-8");
  UseEnvironment("1252");
  EXPECT_EQ(plat::AnsiCodePage(), 1252u);
  EXPECT_EQ(plat::AnsiToWide("\xE9"), u"é");
  UseEnvironment("1250");
  EXPECT_EQ(plat::AnsiCodePage(), 1250u);
}

TEST_F(AnsiSettingTest, SetterChangesThePageAndRefusesUnknownOnes) {
  ASSERT_TRUE(plat::SetAnsiCodePage(1250));
  EXPECT_EQ(plat::AnsiCodePage(), 1250u);
  EXPECT_EQ(plat::ResolveCodePage(plat::kCodePageThreadAnsi), 1250u);
  for (const plat::CodePageId bad : {0u, 1u, 3u, 65000u, 12345u}) {
    plat::SetLastError(0);
    EXPECT_FALSE(plat::SetAnsiCodePage(bad)) << bad;
    EXPECT_EQ(plat::LastError(), plat::err::InvalidParameter);
    // A refused page must leave the earlier choice of 1250 in force.
    EXPECT_EQ(plat::AnsiCodePage(), 1250u);
  }
  // The page is left on UTF-8 here; the reset in TearDown undoes it for the tests that follow.
  EXPECT_TRUE(plat::SetAnsiCodePage(plat::kCodePageUtf8));
  EXPECT_EQ(plat::AnsiToWide("\xC3\xA9"), u"é");
}

}  // namespace
