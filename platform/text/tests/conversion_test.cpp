// The Win32-shaped conversions (sizes, buffers, flags, error numbers) and
// the C++ forms: default character, composition of accents, UTF-8 as a page.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/Errors.h"
#include "platform/text/Conversion.h"

namespace {

using plat::ConvertFromWide;
using plat::ConvertToWide;
using plat::LastError;

// Passing a null buffer with size 0 asks only how many units are needed. A length of -1 means the
// source ends at its NUL, and that NUL is counted, so four bytes give 5, while the explicit length
// 4 gives 4.
TEST(ConvertToWide, SizeQueryCountsTheTerminatorOfANulTerminatedSource) {
  EXPECT_EQ(ConvertToWide(1252, 0, "caf\xE9", -1, nullptr, 0), 5);
  EXPECT_EQ(ConvertToWide(1252, 0, "caf\xE9", 4, nullptr, 0), 4);
  EXPECT_EQ(ConvertToWide(plat::kCodePageUtf8, 0, "\xF0\x9F\x98\x80", 4, nullptr, 0), 2);  // one pair
  // The filler matters because the string below is built by reading up to a NUL. The fifth unit
  // starts as 'x', so the comparison can hold only if the conversion wrote the terminator itself.
  char16_t out[5] = {u'x', u'x', u'x', u'x', u'x'};
  ASSERT_EQ(ConvertToWide(1252, 0, "caf\xE9", -1, out, 5), 5);
  EXPECT_EQ(std::u16string(out), u"café");
}

// Failure returns 0, yet the units that did fit stay in the buffer. Callers therefore have to
// judge by the return value and the last error, not by what the buffer holds.
TEST(ConvertToWide, TooSmallBufferFailsWith122AndKeepsPairsWhole) {
  char16_t out[4] = {};
  // Cleared first so that the code read two lines down must come from this conversion and not from
  // an earlier one.
  plat::SetLastError(0);
  EXPECT_EQ(ConvertToWide(1252, 0, "abcdef", 6, out, 4), 0);
  EXPECT_EQ(LastError(), plat::err::InsufficientBuffer);
  EXPECT_EQ(std::u16string(out, 4), u"abcd");

  // "a" then U+1F600: three units; a buffer of two takes only "a".
  char16_t two[2] = {u'-', u'-'};
  // After 'a' one unit is free, but the pair needs two. Half a pair would be ill-formed UTF-16, so
  // the '-' in the second unit must survive.
  EXPECT_EQ(ConvertToWide(plat::kCodePageUtf8, 0, "a\xF0\x9F\x98\x80", 5, two, 2), 0);
  EXPECT_EQ(LastError(), plat::err::InsufficientBuffer);
  EXPECT_EQ(two[0], u'a');
  EXPECT_EQ(two[1], u'-');
}

TEST(ConvertFromWide, SizeQueryAndTooSmallBuffer) {
  // Both queries give 5 for different reasons. In 1252 there are four one-byte characters plus the
  // terminator; in UTF-8 the explicit length leaves out the terminator, but é takes two bytes, so
  // 3 + 2 = 5.
  EXPECT_EQ(ConvertFromWide(1252, 0, u"café", -1, nullptr, 0, nullptr, nullptr), 5);
  EXPECT_EQ(ConvertFromWide(plat::kCodePageUtf8, 0, u"café", 4, nullptr, 0, nullptr, nullptr), 5);
  char out[3] = {'-', '-', '-'};
  EXPECT_EQ(ConvertFromWide(plat::kCodePageUtf8, 0, u"aé", 2, out, 2, nullptr, nullptr), 0);
  EXPECT_EQ(LastError(), plat::err::InsufficientBuffer);
  EXPECT_EQ(out[0], 'a');  // the two bytes of é did not fit, so neither was written
  EXPECT_EQ(out[1], '-');
  // An exact fit succeeds: one byte for 'a' and two for é fill the three bytes. With an explicit
  // source length no terminator is added, so no fourth byte is needed.
  EXPECT_EQ(ConvertFromWide(plat::kCodePageUtf8, 0, u"aé", 2, out, 3, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(out, 3), "a\xC3\xA9");
}

TEST(ConvertFromWide, CharacterOutsideThePageBecomesTheDefaultAndSetsTheFlag) {
  char out[8] = {};
  bool used = false;
  ASSERT_EQ(ConvertFromWide(1252, 0, u"a\u0141b", 3, out, 8, nullptr, &used), 3);  // Ł is not in 1252
  EXPECT_EQ(std::string(out, 3), "a?b");
  EXPECT_TRUE(used);

  // The flag is still true from the previous call, so the check below also shows that a conversion
  // without replacements writes false instead of leaving the variable alone.
  ASSERT_EQ(ConvertFromWide(1250, 0, u"a\u0141b", 3, out, 8, nullptr, &used), 3);  // but is in 1250
  // The literal is split because a hex escape takes in every hex digit that follows, and 'b' is
  // one.
  EXPECT_EQ(std::string(out, 3), "a\xA3" "b");
  EXPECT_FALSE(used);

  const char star = '*';
  // Three UTF-16 units go in, one for the first character and two for the pair, but two bytes come
  // out, since replacement counts characters and not units.
  ASSERT_EQ(ConvertFromWide(1252, 0, u"\u4E2D\U0001F600", 3, out, 8, &star, &used), 2);  // a pair is one character
  EXPECT_EQ(std::string(out, 2), "**");
  EXPECT_TRUE(used);
}

TEST(ConvertFromWide, LoneSurrogateBecomesTheDefaultCharacterInAPage) {
  char out[4] = {};
  bool used = false;
  // 0xD800 opens a pair that 'b' cannot close. Only the bad unit is replaced, and 'b' must still
  // be converted as a character of its own.
  const char16_t text[] = {u'a', 0xD800, u'b'};
  ASSERT_EQ(ConvertFromWide(1252, 0, text, 3, out, 4, nullptr, &used), 3);
  EXPECT_EQ(std::string(out, 3), "a?b");
  EXPECT_TRUE(used);
}

// Letter + combining accent, with the composite check and each way of
// treating an accent that does not compose.
struct CompositeCase {
  // Also used as the suffix of the generated test name, so it must be unique in the table and hold
  // only letters, digits and underscores.
  const char* name;
  plat::CodePageId page;
  std::uint32_t flags;
  std::u16string input;
  std::string expected;
  bool usedDefault;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const CompositeCase& c, std::ostream* os) { *os << c.name; }

class CompositeTest : public ::testing::TestWithParam<CompositeCase> {};

TEST_P(CompositeTest, Converts) {
  const CompositeCase& c = GetParam();
  char out[16] = {};
  // Starts as the opposite of the expected value, so a conversion that never writes the flag fails
  // the test in both directions.
  bool used = !c.usedDefault;
  const int n = ConvertFromWide(c.page, c.flags, c.input.data(), static_cast<int>(c.input.size()), out, 16, nullptr,
                                &used);
  // A failed call returns 0 and is compared as an empty string. The guard also keeps a negative
  // count from turning into a huge length.
  EXPECT_EQ(std::string(out, n > 0 ? n : 0), c.expected);
  EXPECT_EQ(used, c.usedDefault);
}

constexpr std::uint32_t kCheck = plat::kFromWideCompositeCheck;

// With the check on, e + U+0301 becomes é, which is E9 in 1252. The caron cases show what happens
// when the page lacks the composed letter: c + U+030C is E8 in 1250, but in 1252 it gives "c?" by
// default or with separate characters, "c" with the flag clear when the accent is discarded, and a
// single "?" for the whole group with the default-character flag. Only one accent is absorbed
// here: a second acute after é is converted alone and becomes "?".
INSTANTIATE_TEST_SUITE_P(
    Cases, CompositeTest,
    ::testing::Values(
        CompositeCase{"DecomposedEAcute", 1252, kCheck, u"e\u0301", "\xE9", false},
        CompositeCase{"InsideAWord", 1252, kCheck, u"Rene\u0301e", "Ren\xE9" "e", false},
        CompositeCase{"CapitalRing", 1252, kCheck, u"A\u030A", "\xC5", false},
        CompositeCase{"Tilde", 1252, kCheck, u"n\u0303", "\xF1", false},
        CompositeCase{"CaronIn1252", 1252, kCheck, u"Z\u030Cs\u030C", "\x8E\x9A", false},
        CompositeCase{"CaronIn1250", 1250, kCheck, u"c\u030C", "\xE8", false},
        CompositeCase{"CedillaIn1250", 1250, kCheck, u"s\u0327", "\xBA", false},
        CompositeCase{"OgonekIn1250", 1250, kCheck, u"a\u0328", "\xB9", false},
        CompositeCase{"DoubleAcuteIn1250", 1250, kCheck, u"o\u030B", "\xF5", false},
        CompositeCase{"NoCheckKeepsTheAccentApart", 1252, 0, u"e\u0301", "e?", true},
        CompositeCase{"NotInPageSeparate", 1252, kCheck, u"c\u030C", "c?", true},
        CompositeCase{"NotInPageSeparateExplicit", 1252, kCheck | plat::kFromWideSeparateChars, u"c\u030C", "c?",
                      true},
        CompositeCase{"NotInPageDiscard", 1252, kCheck | plat::kFromWideDiscardNonSpacing, u"c\u030Cx", "cx", false},
        CompositeCase{"NotInPageDefault", 1252, kCheck | plat::kFromWideDefaultChar, u"c\u030Cx", "?x", true},
        CompositeCase{"SecondAccentIsSeparate", 1252, kCheck, u"e\u0301\u0301", "\xE9?", true},
        CompositeCase{"PrecomposedStays", 1252, kCheck, u"\u00E9", "\xE9", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Argument and flag checks, with the error numbers callers test for.
TEST(Conversion, BadArgumentsAndFlagsGiveTheirErrorNumbers) {
  char16_t wide[8];
  char bytes[8];
  const char ok = '?';
  bool used = false;
  const auto toWide = [&](plat::CodePageId page, std::uint32_t flags, const char* src, int len, char16_t* dst,
                          int size) { return ConvertToWide(page, flags, src, len, dst, size); };
  const auto fromWide = [&](plat::CodePageId page, std::uint32_t flags, const char16_t* src, int len, char* dst,
                            int size, const char* def, bool* u) {
    return ConvertFromWide(page, flags, src, len, dst, size, def, u);
  };
  // The call is stored and not run while the table is built, so that the loop can clear the last
  // error right before each one.
  struct Row {
    const char* name;
    std::function<int()> call;
    plat::ErrorCode error;
  };
  // Apart from the fault being tested, the arguments are kept valid, with room for 8 units, so a
  // size error cannot hide the expected one. For UTF-8 the two kinds of refusal differ: unsuitable
  // flags give the invalid-flags error, while a default character or a used-flag pointer gives
  // invalid-parameter.
  const Row rows[] = {
      {"null source", [&] { return toWide(1252, 0, nullptr, 1, wide, 8); }, plat::err::InvalidParameter},
      {"zero length", [&] { return toWide(1252, 0, "a", 0, wide, 8); }, plat::err::InvalidParameter},
      {"length below -1", [&] { return toWide(1252, 0, "a", -2, wide, 8); }, plat::err::InvalidParameter},
      {"null destination with size", [&] { return toWide(1252, 0, "a", 1, nullptr, 8); },
       plat::err::InvalidParameter},
      {"negative size", [&] { return toWide(1252, 0, "a", 1, wide, -1); }, plat::err::InvalidParameter},
      {"same buffer", [&] { return fromWide(1252, 0, reinterpret_cast<const char16_t*>(bytes), 1, bytes, 8,
                                            nullptr, nullptr); },
       plat::err::InvalidParameter},
      {"composite form", [&] { return toWide(1252, 0x02, "a", 1, wide, 8); }, plat::kErrorInvalidFlags},
      {"precomposed with UTF-8", [&] { return toWide(65001, plat::kToWidePrecomposed, "a", 1, wide, 8); },
       plat::kErrorInvalidFlags},
      {"strict surrogates with 1252", [&] { return fromWide(1252, plat::kFromWideErrorOnInvalid, u"a", 1, bytes, 8,
                                                            nullptr, nullptr); },
       plat::kErrorInvalidFlags},
      {"composite check with UTF-8", [&] { return fromWide(65001, kCheck, u"a", 1, bytes, 8, nullptr, nullptr); },
       plat::kErrorInvalidFlags},
      {"default character with UTF-8", [&] { return fromWide(65001, 0, u"a", 1, bytes, 8, &ok, nullptr); },
       plat::err::InvalidParameter},
      {"used flag with UTF-8", [&] { return fromWide(65001, 0, u"a", 1, bytes, 8, nullptr, &used); },
       plat::err::InvalidParameter},
      {"ill-formed UTF-8, strict", [&] { return toWide(65001, plat::kToWideErrorOnInvalid, "a\xC0\x8D", 3, wide, 8); },
       plat::kErrorNoUnicodeTranslation},
      {"lone surrogate to UTF-8, strict", [&] {
         // 0xDC00 is the second half of a pair with no first half before it, so strict conversion
         // must refuse it.
         const char16_t lone[] = {u'a', 0xDC00};
         return fromWide(65001, plat::kFromWideErrorOnInvalid, lone, 2, bytes, 8, nullptr, nullptr);
       },
       plat::kErrorNoUnicodeTranslation},
  };
  for (const Row& row : rows) {
    // Without this reset, a row that failed to set an error could pass on the code left by the row
    // before it.
    plat::SetLastError(0);
    EXPECT_EQ(row.call(), 0) << row.name;
    EXPECT_EQ(LastError(), row.error) << row.name;
  }
}

TEST(Conversion, Utf8PageIsLenientUnlessAskedToRefuse) {
  char16_t wide[8] = {};
  // C0 8D is an overlong spelling of U+000D. Each of its two bytes becomes its own U+FFFD, so four
  // bytes in give four units out.
  ASSERT_EQ(ConvertToWide(65001, 0, "a\xC0\x8D" "b", 4, wide, 8), 4);
  EXPECT_EQ(std::u16string(wide, 4), u"a\uFFFD\uFFFDb");  // the overlong CR is not a CR
  char bytes[8] = {};
  const char16_t lone[] = {u'a', 0xD83D};
  // The unpaired surrogate ends the input and is replaced by U+FFFD, whose UTF-8 form is EF BF BD:
  // one byte for 'a' plus three makes 4.
  ASSERT_EQ(ConvertFromWide(65001, 0, lone, 2, bytes, 8, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(bytes, 4), "a\xEF\xBF\xBD");
  ASSERT_EQ(ConvertToWide(65001, plat::kToWideErrorOnInvalid, "\xE2\x82\xAC", 3, wide, 8), 1);
  EXPECT_EQ(wide[0], u'€');
}

TEST(Conversion, CxxFormsUseTheDefaultCharacterAndComposeByDefault) {
  bool used = false;
  // Composition is on without being asked for, so e + U+0301 fits the page as E9. The flag is set
  // by the snowman alone.
  EXPECT_EQ(plat::WideToAnsi(u"Cafe\u0301 \u2603", 1252, {.usedDefault = &used}), "Caf\xE9 ?");
  EXPECT_TRUE(used);
  EXPECT_EQ(plat::WideToAnsi(u"\u2603", 1252, {.defaultChar = '#'}), "#");
  EXPECT_EQ(plat::WideToAnsi(u"e\u0301", 1252, {.composeAccents = false}), "e?");
  EXPECT_EQ(plat::WideToAnsi(u"e\u0301", plat::kCodePageUtf8), "e\xCC\x81");  // UTF-8 keeps the text as it is
  EXPECT_EQ(plat::Utf8ToAnsi("\xC5\xBD\x6C\x75\xC5\xA5", 1250), "\x8Elu\x9D");  // Žluť
  EXPECT_EQ(plat::AnsiToUtf8("\x80 \x9F", 1252), "\xE2\x82\xAC \xC5\xB8");     // € Ÿ
}

TEST(Conversion, MaxBytesCutsBetweenCharacters) {
  // Starts true so that the false checked below must have been written by the call.
  bool used = true;
  EXPECT_EQ(plat::WideToAnsi(u"abc\u2603", 1252, {.usedDefault = &used, .maxBytes = 3}), "abc");
  EXPECT_FALSE(used);  // the snowman that became '?' was not written
  // 'a' takes one byte and é two, so the limit of 2 leaves one byte that cannot hold é, and the
  // result is shorter than the limit.
  EXPECT_EQ(plat::WideToAnsi(u"a\u00E9", plat::kCodePageUtf8, {.maxBytes = 2}), "a");
  // Both characters take two bytes in page 932. A limit of 3 has room for one and a half, so only
  // the first is kept and no lone lead byte is left behind.
  EXPECT_EQ(plat::WideToAnsi(u"\u65E5\u672C", 932, {.maxBytes = 3}), "\x93\xfa");
}

}  // namespace
