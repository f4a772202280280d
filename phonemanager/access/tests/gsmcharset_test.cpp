/*
 * Checks the conversion between text in the ANSI code page and the forms a phone takes: the GSM
 * default alphabet with its escape table, UCS2 as hexadecimal digits or octets, and UTF-8. The
 * mode is fixed when a converter is made, and each call gets a limit on its output. The ANSI page
 * is shared state: tests that need a certain page hold an AnsiPage for their scope and check that
 * it took effect, and the others expect Windows-1252 values. Tables cover single characters, and
 * the later tests cover limits, round trips and the question whether a text fits the alphabet.
 */
#include "phonemanager/access/text/GSMCharset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/CodePage.h"
#include "testing/ScopedAnsiPage.h"

namespace dravinsel {
namespace {

// Builds a string from numbers so that zero bytes survive. The code of '@' is 0, and a plain
// literal would end there.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

using AnsiPage = nuvtest::ScopedAnsiPage;

// Serves both directions: encoding reads ansi and expects phone, decoding the reverse. The name
// becomes part of the test's name, so it must be unique in its table and hold letters and digits
// only.
struct GsmCase {
  const char* name;
  std::string ansi;
  std::string phone;
};

class GsmEncode : public ::testing::TestWithParam<GsmCase> {};

TEST_P(GsmEncode, AnsiToPhone) {
  const CGSMCharset gsm(CGSMCharset::kModeGsm);
  EXPECT_EQ(gsm.EncodeFromAnsi(GetParam().ansi, 259, true), GetParam().phone);
}

// A letter with a place in the alphabet keeps its accent and others fall back to the plain letter:
// 0xC9 becomes 0x1F, while 0xCA becomes 'E'. Small c with cedilla takes 0x09, the code of the
// capital. Line feed and carriage return pass, and other controls become a space.
INSTANTIATE_TEST_SUITE_P(
    Table, GsmEncode,
    ::testing::Values(GsmCase{"Euro", "\x80", Bytes({0x1B, 0x65})}, GsmCase{"OSlash", "\xF8", Bytes({0x0C})},
                      GsmCase{"EAcuteKeptCircumflexUnaccented", "\xC9\xCA", Bytes({0x1F, 'E'})},
                      GsmCase{"BracketsThroughTheEscape", "[{", Bytes({0x1B, 0x3C, 0x1B, 0x28})},
                      GsmCase{"At", "@", Bytes({0x00})}, GsmCase{"Dollar", "$", Bytes({0x02})},
                      GsmCase{"Section", "\x15\xA7", Bytes({0x5F, 0x5F})},
                      GsmCase{"SmallCedilla", "\xE7", Bytes({0x09})},
                      GsmCase{"Unaccented", "\xC1\xE2\xFD\xFF", "Aayy"},
                      GsmCase{"ControlsBecomeSpace", Bytes({0x01, 0x0A, 0x0D, 0x7F}), Bytes({0x20, 0x0A, 0x0D, 0x20})},
                      GsmCase{"Umlauts", "\xC4\xD6\xDC\xE4\xF6\xFC", Bytes({0x5B, 0x5C, 0x5E, 0x7B, 0x7C, 0x7E})}),
    [](const auto& info) { return std::string(info.param.name); });

class GsmDecode : public ::testing::TestWithParam<GsmCase> {};

TEST_P(GsmDecode, PhoneToAnsi) {
  const CGSMCharset gsm(CGSMCharset::kModeGsm);
  EXPECT_EQ(gsm.DecodeToAnsi(GetParam().phone, 321, false), GetParam().ansi);
}

// Escape pairs read as the character the sender meant; codes without an ANSI
// character show as '?'; 0xFF carries '@'.
INSTANTIATE_TEST_SUITE_P(
    Table, GsmDecode,
    ::testing::Values(GsmCase{"Euro", "\x80", Bytes({0x1B, 0x65})},
                      GsmCase{"ExtensionBracket", "[", Bytes({0x1B, 0x3C})},
                      GsmCase{"ExtensionAll", "^{}\\[~]|\f", Bytes({0x1B, 0x14, 0x1B, 0x28, 0x1B, 0x29, 0x1B, 0x2F, 0x1B,
                                                                  0x3C, 0x1B, 0x3D, 0x1B, 0x3E, 0x1B, 0x40, 0x1B, 0x0A})},
                      GsmCase{"UnknownEscapeReadsMainTable", "A", Bytes({0x1B, 0x41})},
                      GsmCase{"TrailingEscapeDropped", "a", Bytes({0x61, 0x1B})},
                      GsmCase{"CapitalEAcute", "\xC9", Bytes({0x1F})}, GsmCase{"Currency", "\xA4", Bytes({0x24})},
                      GsmCase{"OUmlaut", "\xD6", Bytes({0x5C})}, GsmCase{"GreekIsReplaced", "?", Bytes({0x10})},
                      GsmCase{"AtCarriedAsFF", "@@", Bytes({0x00, 0xFF})}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit counts codes sent, and the euro needs two. After "ab" a limit of 3 leaves room for
// one, so the euro is left out whole; a limit of 4 takes it.
TEST(GsmCharset, AnEscapePairIsNeverCutByTheLimit) {
  const CGSMCharset gsm(CGSMCharset::kModeGsm);
  EXPECT_EQ(gsm.EncodeFromAnsi("ab\x80", 3, false), "ab");
  EXPECT_EQ(gsm.EncodeFromAnsi("ab\x80", 4, false), Bytes({'a', 'b', 0x1B, 0x65}));
  // Conversion stops at the first character that does not fit. The 'b' would fit in the free
  // place, but sending it would drop a character from the middle.
  EXPECT_EQ(gsm.EncodeFromAnsi("a[b", 2, false), "a");
}

// Every code of the default alphabet and of its extension table reads as
// its character and goes back as the same code, on a UTF-8 page (which holds
// them all) and, for the characters it holds, on Windows-1252.
TEST(GsmCharset, EveryCodeSurvivesTheRoundTripWhereThePageHoldsIt) {
  const CGSMCharset gsm(CGSMCharset::kModeGsm);
  for (const plat::CodePageId id : {plat::kCodePageUtf8, plat::kCodePageWestern}) {
    const AnsiPage page(id);
    ASSERT_TRUE(page.ok());
    std::vector<std::string> sequences;
    for (int code = 0; code < 0x80; ++code) {
      // 0x1B is the escape itself and has no character of its own. That leaves 127 single codes,
      // and the ten pairs below make 137 sequences.
      if (code != 0x1B) sequences.push_back(Bytes({code}));
    }
    for (const int ext : {0x0A, 0x14, 0x28, 0x29, 0x2F, 0x3C, 0x3D, 0x3E, 0x40, 0x65}) {
      sequences.push_back(Bytes({0x1B, ext}));
    }
    for (const std::string& phone : sequences) {
      const std::string ansi = gsm.DecodeToAnsi(phone, 8, false);
      // A '?' from any other code means that the page lacks the character. That is allowed on the
      // western page only, and the way back is skipped because '?' would encode as itself.
      if (ansi == "?" && phone != "?") {
        EXPECT_EQ(id, plat::kCodePageWestern) << "code " << static_cast<int>(phone.back());
        continue;
      }
      EXPECT_EQ(gsm.EncodeFromAnsi(ansi, 8, false), phone) << "page " << id << " code " << static_cast<int>(phone.back());
      // NeedsUnicode must agree with the encoder: a text that goes back to the same code needs no
      // UCS2.
      EXPECT_FALSE(CGSMCharset::NeedsUnicode(ansi, true)) << "code " << static_cast<int>(phone.back());
    }
  }
}

TEST(GsmCharset, GreekCapitalsAndAccentsTravelWholeOnAUtf8Page) {
  const AnsiPage page(plat::kCodePageUtf8);
  ASSERT_TRUE(page.ok());
  const CGSMCharset gsm(CGSMCharset::kModeGsm);
  const std::string text = "\xCE\x94\xCE\xA6\xCE\x93\xC3\x89\xC3\x87\xE2\x82\xAC";  // ΔΦΓÉÇ€
  const std::string phone = Bytes({0x10, 0x12, 0x13, 0x1F, 0x09, 0x1B, 0x65});
  EXPECT_EQ(gsm.EncodeFromAnsi(text, 259, false), phone);
  EXPECT_EQ(gsm.DecodeToAnsi(phone, 321, false), text);
  // A byte limit on the ANSI side ends at the last whole UTF-8 character.
  EXPECT_EQ(gsm.DecodeToAnsi(phone, 5, false), "\xCE\x94\xCE\xA6");
}

TEST(GsmCharset, NeedsUnicodeAsksWhetherTheTextFitsTheAlphabet) {
  const AnsiPage page(plat::kCodePageUtf8);
  ASSERT_TRUE(page.ok());
  struct Case {
    const char* text;
    bool needs;
  };
  // The measure is the GSM alphabet, not ASCII: the backtick needs Unicode, while the euro and
  // capital omega do not.
  const Case cases[] = {
      {"", false},
      {"plain [text] {with} ~escapes~ \\ | ^", false},
      {"\xE2\x82\xAC", false},                          // €
      {"\xCE\xA9", false},                               // Ω
      {"\xC3\xA9\xC3\xA8\xC3\xB9\xC3\x89", false},      // éèùÉ
      {"\xC3\xAA", true},                                // ê
      {"\xD0\x96", true},                                // Ж
      {"\xCE\xB1", true},                                // α: only the capitals are there
      {"\xD7\xA9", true},                                // ש
      {"\xE4\xB8\xAD", true},                           // 中
      {"\xF0\x9F\x98\x80", true},                       // an emoji
      {"`", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CGSMCharset::NeedsUnicode(c.text, true), c.needs) << c.text;
    // The flag must make no difference for these texts.
    EXPECT_EQ(CGSMCharset::NeedsUnicode(c.text, false), c.needs) << c.text;
  }
}

TEST(GsmCharset, Ucs2HexEncodesFourDigitsPerCharacter) {
  // The last argument chooses between four digits and two octets for each character. The euro
  // shows that the value goes through the code page: byte 0x80 becomes 20AC, not 0080.
  const CGSMCharset ucs2(CGSMCharset::kModeUcs2);
  EXPECT_EQ(ucs2.EncodeFromAnsi("A\xE9", 259, true), "004100E9");
  EXPECT_EQ(ucs2.EncodeFromAnsi("A\xE9", 259, false), Bytes({0x00, 0x41, 0x00, 0xE9}));
  EXPECT_EQ(ucs2.EncodeFromAnsi("\x80", 259, true), "20AC");
}

TEST(GsmCharset, LongTextsConvertAsFarAsTheLimitAllows) {
  const std::string text(200, 'x');
  const CGSMCharset ucs2(CGSMCharset::kModeUcs2);
  // 200 characters of four digits make 800. With a limit of 258 the 65th character would end at
  // 260, so 64 characters and 256 digits remain.
  EXPECT_EQ(ucs2.EncodeFromAnsi(text, 2000, true).size(), 800u);
  // A limit that cuts a character keeps only whole characters.
  EXPECT_EQ(ucs2.EncodeFromAnsi(text, 258, true).size(), 256u);
  const CGSMCharset utf8(CGSMCharset::kModeUtf8);
  EXPECT_EQ(utf8.EncodeFromAnsi(std::string(150, '\xE9'), 1000, false).size(), 300u);
  // Each of these letters takes two bytes in UTF-8, so three bytes hold one letter and the odd
  // byte stays unused.
  EXPECT_EQ(utf8.EncodeFromAnsi("\xE9\xE9", 3, false), "\xC3\xA9");
  EXPECT_EQ(ucs2.DecodeToAnsi(ucs2.EncodeFromAnsi(text, 2000, true), 1000, true), text);
}

// A phone-book name keeps its first 64 characters in UCS2, whatever room the
// command has; a message text does not stop there, and the other modes keep
// the name whole.
TEST(GsmCharset, ANameKeepsSixtyFourCharactersInUcs2) {
  const AnsiPage western(1252);
  ASSERT_TRUE(western.ok());
  struct Case {
    int mode;
    std::string name;
    std::size_t limit;
    std::size_t size;
  };
  // 70 characters, the last of them one byte on the western page. That byte becomes two in UTF-8,
  // hence the size of 71 below.
  const std::string seventy = std::string(69, 'n') + "\xE9";
  // In UCS2 the smaller of two bounds wins: 64 characters, or 256 digits, and the given limit. A
  // limit of 101 holds 25 whole characters, which is 100 digits.
  const Case cases[] = {
      {CGSMCharset::kModeUcs2, seventy, 2000, 256},
      {CGSMCharset::kModeUcs2, std::string(64, 'n'), 2000, 256},
      {CGSMCharset::kModeUcs2, std::string(63, 'n'), 2000, 252},
      {CGSMCharset::kModeUcs2, seventy, 101, 100},  // the room still bounds it
      {CGSMCharset::kModeUcs2, "", 2000, 0},
      {CGSMCharset::kModeGsm, seventy, 2000, 70},
      {CGSMCharset::kModeUtf8, seventy, 2000, 71},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CGSMCharset(c.mode).EncodeName(c.name, c.limit, true).size(), c.size) << c.mode << " " << c.name.size();
  }
  const CGSMCharset ucs2(CGSMCharset::kModeUcs2);
  // Shows that the characters kept are the first 64, which the size alone would not prove.
  EXPECT_EQ(ucs2.EncodeName(seventy, 2000, true), ucs2.EncodeFromAnsi(std::string(64, 'n'), 2000, true));
  EXPECT_EQ(ucs2.EncodeFromAnsi(seventy, 2000, true).size(), 280u) << "a message text goes on";
  // A pair of surrogates at the cap is never cut in half.
  const AnsiPage utf8(plat::kCodePageUtf8);
  ASSERT_TRUE(utf8.ok());
  // The emoji takes two UCS2 units, the 64th and the 65th. Since the cap falls between them both
  // are dropped, and 63 characters give 252 digits.
  const std::string emoji = std::string(63, 'n') + "\xF0\x9F\x98\x80";
  EXPECT_EQ(ucs2.EncodeName(emoji, 2000, true).size(), 252u);
}

TEST(GsmCharset, Ucs2DecodingReadsBothDigitCasesAndComposesAccents) {
  const CGSMCharset ucs2(CGSMCharset::kModeUcs2);
  EXPECT_EQ(ucs2.DecodeToAnsi("004100E9", 321, true), "A\xE9");
  EXPECT_EQ(ucs2.DecodeToAnsi("004100e9", 321, true), "A\xE9");
  // The letter e and a combining acute accent arrive as two characters and must join, since the
  // ANSI page has only the composed letter.
  EXPECT_EQ(ucs2.DecodeToAnsi("00650301", 321, true), "\xE9");
  EXPECT_EQ(ucs2.DecodeToAnsi("0416", 321, true), "?");
  // The third octet is half a character and is dropped.
  EXPECT_EQ(ucs2.DecodeToAnsi(Bytes({0x00, 0x41, 0x00}), 321, false), "A");
}

TEST(GsmCharset, Utf8DecodingReplacesWhatTheAnsiPageLacks) {
  const CGSMCharset utf8(CGSMCharset::kModeUtf8);
  // The Cyrillic letter is valid but absent from the page, and 0xFF cannot occur in UTF-8. Each
  // becomes one '?', so the text around them stays readable.
  EXPECT_EQ(utf8.DecodeToAnsi("caf\xC3\xA9 \xD0\x96 \xFF", 321, false), "caf\xE9 ? ?");
  EXPECT_EQ(utf8.DecodeToAnsi("abcdef", 4, false), "abcd");
}

TEST(GsmCharset, UnknownModeBehavesAsGsm) {
  // '@' tells the modes apart: it is 0 in the GSM alphabet, 0x40 in UTF-8 and two octets in UCS2.
  EXPECT_EQ(CGSMCharset(7).EncodeFromAnsi("@", 10, false), Bytes({0}));
}

TEST(GsmCharset, NeedsUnicodeOnWesternPageForLettersTheAlphabetLacks) {
  EXPECT_FALSE(CGSMCharset::NeedsUnicode("\x80\xE9", false));
  // One letter outside the alphabet is enough, even beside a euro that fits.
  EXPECT_TRUE(CGSMCharset::NeedsUnicode("\xEA\x80", false));
  EXPECT_FALSE(CGSMCharset::NeedsUnicode("", true));
}

TEST(GsmCharset, NeedsUnicodeOnCentralEuropeanPageForHighBytes) {
  const AnsiPage page(plat::kCodePageCentralEurope);
  ASSERT_TRUE(page.ok());
  EXPECT_TRUE(CGSMCharset::NeedsUnicode("\xE8", false));  // c-caron
  EXPECT_FALSE(CGSMCharset::NeedsUnicode("\xE4", false));  // a-umlaut is in the alphabet
  EXPECT_FALSE(CGSMCharset::NeedsUnicode("plain", false));
  // The page is given as an argument here, so the page set above does not decide. Byte 0xE8 is
  // c-caron on 1250, and on 1252 e-grave, which the alphabet has.
  EXPECT_TRUE(CGSMCharset::HasHighCharsOnCodePage("\xE8", 1250));
  EXPECT_FALSE(CGSMCharset::HasHighCharsOnCodePage("\xE8", 1252));
}

TEST(GsmCharset, NeedsUnicodeOnDoubleBytePageForDoubleByteCharacters) {
  const AnsiPage page(932);
  // Skips and does not fail, because the page depends on the system's conversion tables.
  if (!page.ok()) GTEST_SKIP() << "this system's iconv has no code page 932";
  EXPECT_TRUE(CGSMCharset::NeedsUnicode("\x82\xA0", false));  // HIRAGANA LETTER A
  EXPECT_TRUE(CGSMCharset::NeedsUnicode("\x82\xA0", true));
  EXPECT_FALSE(CGSMCharset::NeedsUnicode("abc", false));
}

TEST(GsmCharset, GsmModeOnCentralEuropeanPageKeepsLettersMeaning) {
  const AnsiPage page(plat::kCodePageCentralEurope);
  ASSERT_TRUE(page.ok());
  const CGSMCharset gsm(CGSMCharset::kModeGsm);
  // 1250: 0xE4 is a-umlaut as on 1252, 0xE8 is c-caron (no place: space).
  EXPECT_EQ(gsm.EncodeFromAnsi("\xE4\xE8", 10, false), Bytes({0x7B, 0x20}));
  // The way back gives bytes of the 1250 page. Both characters have the same byte there as on
  // 1252.
  EXPECT_EQ(gsm.DecodeToAnsi(Bytes({0x7B, 0x1B, 0x65}), 10, false), "\xE4\x80");
}

}  // namespace
}  // namespace dravinsel
