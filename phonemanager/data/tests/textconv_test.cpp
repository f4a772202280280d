/*
 * Checks the holder that keeps one text as ANSI bytes, as UTF-16 or as both, and converts between
 * the two through a code page. A parameterised table runs known pairs in both directions with the
 * page passed in. The single tests then cover a page taken from the process, characters that have
 * no counterpart, which form survives a change, and a page number that cannot be converted.
 */
#include "phonemanager/data/contacts/TextConv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>

#include "phonemanager/data/tests/ContactTestSupport.h"

namespace dravinsel {
namespace {

using test::ScopedAnsiPage;

// One text in two literal forms, bytes in `page` and UTF-16. Both sides are written out by hand,
// so an error made alike in both directions cannot cancel itself out.
struct ConvCase {
  const char* name;
  plat::CodePageId page;
  std::string ansi;
  std::u16string wide;
};

class TextConvPages : public ::testing::TestWithParam<ConvCase> {};

// Both directions, with the page given explicitly and the C library left in
// its "C" locale (whose own multibyte conversion knows no byte above 0x7F).
TEST_P(TextConvPages, ConvertsBothWaysInItsOwnPage) {
  const ConvCase& c = GetParam();
  ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  EXPECT_EQ(CTextConv(c.ansi, c.page).GetWide(), c.wide);
  EXPECT_EQ(CTextConv(c.wide, c.page).GetAnsi(), c.ansi);
  const CTextConv fromAnsi(c.ansi, c.page);
  // The two lengths use different units: the Japanese row is 9 bytes in ANSI form but 5 UTF-16
  // units in wide form.
  EXPECT_EQ(fromAnsi.GetLength(), c.ansi.size()) << "the ANSI form is measured while it is there";
  EXPECT_EQ(CTextConv(c.wide, c.page).GetLength(), c.wide.size());
}

// Some byte strings are split into adjacent literals because a hex escape swallows each hex digit
// that follows it: "\xF3d" would be read as one oversized escape.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TextConvPages,
    ::testing::Values(ConvCase{"Western", 1252, "Fran\xE7oise \x80 \xC6sa", u"Françoise € Æsa"},
                      ConvCase{"CentralEuropean", 1250, "\xA3\xF3" "d\x9F \x8A" "koda", u"Łódź Škoda"},
                      ConvCase{"Cyrillic", 1251, "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2", u"Иван Петров"},
                      ConvCase{"Greek", 1253, "\xC1\xED\xE4\xF1\xDD\xE1\xF2", u"Ανδρέας"},
                      ConvCase{"Japanese", 932, "\x8E\x52\x93\x63 \x91\xBE\x98\x59", u"山田 太郎"},
                      ConvCase{"Utf8", 65001, "Zo\xC3\xAB \xF0\x9F\x98\x80 \xE6\x9D\x8E", u"Zoë \U0001F600 李"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextConv, KeepsThePageItWasMadeWithWhateverTheProcessPageBecomes) {
  ScopedAnsiPage cyrillic(1251);
  ASSERT_TRUE(cyrillic.ok());
  const CTextConv made("\xC8\xE2\xE0\xED");  // the process page, fixed now
  EXPECT_EQ(made.GetCodePage(), 1251u);
  ScopedAnsiPage western(1252);
  ASSERT_TRUE(western.ok());
  EXPECT_EQ(made.GetWide(), u"Иван");
  EXPECT_EQ(CTextConv("\xC8\xE2\xE0\xED").GetWide(), u"Èâàí") << "a new holder takes the new page";
  EXPECT_EQ(CTextConv("\xA3\xF3" "d\x9F", 1250).GetWide(), u"Łódź") << "an explicit page wins";
}

// A character the page lacks becomes '?', and the rest of the text stays:
// the ANSI form is always the whole text.
TEST(TextConv, CharactersOutsideThePageBecomeQuestionMarksAndTheRestStays) {
  EXPECT_EQ(CTextConv(u"aЖb€c", 1252).GetAnsi(), "a?b\x80" "c");
  EXPECT_EQ(CTextConv(u"\U0001F600 ok", 1250).GetAnsi(), "? ok") << "a surrogate pair is one character";
  EXPECT_EQ(CTextConv(std::u16string(u"x\xD800y"), 1252).GetAnsi(), "x?y") << "a lone surrogate";
  EXPECT_EQ(CTextConv("a\xFF" "b", 65001).GetWide(), u"a\uFFFDb") << "a byte that is no UTF-8";
}

TEST(TextConv, FormsFollowTheLastChangeAndFreeEmptiesBoth) {
  CTextConv text(u"Zoë", 1252);
  // The object starts from its wide form, so HasWide turning false after SetAnsi means that form
  // was discarded.
  EXPECT_EQ(text.GetAnsi(), "Zo\xEB");
  text.SetAnsi("Jos\xE9");
  EXPECT_FALSE(text.HasWide()) << "the old wide form is dropped, not kept stale";
  EXPECT_EQ(text.GetWide(), u"José");
  text.SetWide(u"Ève");
  EXPECT_EQ(text.GetAnsi(), "\xC8ve");
  text.Free();
  EXPECT_EQ(text.GetLength(), 0u);
  EXPECT_EQ(text.GetAnsi(), "");
  EXPECT_EQ(text.GetWide(), u"");

  // Reserved room is not text: both forms exist, yet the length is 0.
  const CTextConv roomy = CTextConv::WithCapacity(40, 1252);
  EXPECT_TRUE(roomy.HasAnsi());
  EXPECT_TRUE(roomy.HasWide());
  EXPECT_EQ(roomy.GetLength(), 0u);
  EXPECT_EQ(CTextConv().GetLength(), 0u);
}

TEST(TextConv, RefusesAPageThisSystemCannotConvert) {
  EXPECT_THROW(CTextConv("x", 12345), std::invalid_argument);
}

}  // namespace
}  // namespace dravinsel
