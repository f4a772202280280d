// The five converters: the edge cases of each character set, the order in
// which "invalid" and "output too small" win, the buffer sizes and the
// buffer-making forms.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "commserver/frameworklib/tests/ConverterHelpers.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "testing/ScopedAnsiPage.h"

namespace {

using kvfrmkltest::Conv;
using kvfrmkltest::HexOf;
using kvfrmkltest::RunConversion;
using System::Text::Utf8Converter;

// One row of the conversion table. A result of 0 is success, 22 means invalid input and 7 means
// the output was too small. The expected bytes are checked whatever the result is, because a
// conversion that ends with 7 or 22 may still have written something: in "A\xE2\x82" the cut-off
// sequence gives 22 and the A is kept.
struct ConversionCase {
  const char* name;
  Conv conv;
  bool toUtf8;
  // A std::string, so that a row can carry zero bytes. Such rows must give the length, as in
  // std::string("A\0B", 3), since building from the bare literal would stop at the first zero.
  std::string input;
  std::string expected;
  int result;
  long outSize = -1;  // -1: the converter's own buffer size
  // What is written for a character the target set lacks. 0 and '\xFF' drop the character. For the
  // GSM converter a negative value stands for an escape pair, so -0x28 writes the two bytes 1B 28.
  char missing = 0;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

// The ANSI page is a member, so it is set before SetUp runs and stays until after TearDown. The
// rows for the native converter depend on it: byte 80 is the euro sign only while page 1252 is in
// force.
class ConversionTableTest : public kvfrmkltest::FrameworkTest,
                            public ::testing::WithParamInterface<ConversionCase> {
 protected:
  nuvtest::ScopedAnsiPage page_{plat::kCodePageWestern};
};

TEST_P(ConversionTableTest, GivesTheBytesAndTheResult) {
  const ConversionCase& c = GetParam();
  ASSERT_TRUE(page_.ok());
  Utf8Converter* conv = kvfrmkltest::ConverterOf(c.conv);
  // The missing character is state of the shared converter instance, not an argument of the
  // conversion. It has to be set before the call, and it is put back to 0 afterwards so that it
  // does not carry over into other users of that instance.
  conv->SetMissingChar(c.missing);
  const kvfrmkltest::Converted got = RunConversion(c.conv, c.toUtf8, c.input, c.outSize);
  conv->SetMissingChar(0);
  // Both sides are compared in the form HexOf gives, as many rows hold control bytes or broken
  // sequences that would not print readably.
  EXPECT_EQ(HexOf(got.bytes), HexOf(c.expected));
  EXPECT_EQ(got.result, c.result);
}

// The character lies outside the 16-bit range. In UTF-16 it is the pair D83D DE00, because 1F600
// less 10000 is F600, whose upper ten bits are 3D and lower ten are 200. The table expects that
// pair to be readable into UTF-8, while the way back gives 22 in the GSM, UCS-2, hexadecimal and
// Windows-1252 converters.
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, four bytes

// The order of failures differs by direction. GSM "\x80" "AB" into one byte skips the bad byte,
// writes A, finds no room for B and ends with 7. The same bytes read as UTF-8 also write A, but
// end with 22, since there the invalid byte wins. A character that needs several bytes is written
// whole or not at all: the euro sign in two bytes leaves the output empty. Literals such as "\x80"
// "AB" are split because a hex escape would otherwise swallow the A and B as further digits.
INSTANTIATE_TEST_SUITE_P(
    Converters, ConversionTableTest,
    ::testing::Values(
        // GSM to UTF-8.
        ConversionCase{"GsmEscapeEuro", Conv::Gsm, true, "\x1B\x65", "\xE2\x82\xAC", 0},
        ConversionCase{"GsmEscapeBeforeOtherReadsTheOther", Conv::Gsm, true, "\x1B\x41", "A", 0},
        ConversionCase{"GsmEscapeAtTheEndIsDropped", Conv::Gsm, true, std::string("A\x1B"), "A", 0},
        ConversionCase{"GsmTwoEscapesThenExtension", Conv::Gsm, true, "\x1B\x1B\x28", "{", 0},
        ConversionCase{"GsmHighByteIsInvalid", Conv::Gsm, true, "\x80", "", 22},
        ConversionCase{"GsmSeptet09IsSmallCCedilla", Conv::Gsm, true, "\x09", "\xC3\xA7", 0},
        ConversionCase{"GsmAtSignIsSeptetZero", Conv::Gsm, true, std::string("\x00", 1), "@", 0},
        ConversionCase{"GsmFullOutputWinsOverInvalid", Conv::Gsm, true, "\x80" "AB", "A", 7, 1},
        ConversionCase{"GsmEuroDoesNotFitInTwo", Conv::Gsm, true, "\x1B\x65", "", 7, 2},
        // UTF-8 to GSM.
        ConversionCase{"GsmBraceIsAnEscapePair", Conv::Gsm, false, "{", "\x1B\x28", 0},
        ConversionCase{"GsmEscapePairDoesNotFitInOne", Conv::Gsm, false, "{", "", 7, 1},
        ConversionCase{"GsmEuro", Conv::Gsm, false, "\xE2\x82\xAC", "\x1B\x65", 0},
        ConversionCase{"GsmGreekDelta", Conv::Gsm, false, "\xCE\x94", "\x10", 0},
        ConversionCase{"GsmSmallCCedillaIs09", Conv::Gsm, false, "\xC3\xA7", "\x09", 0},
        ConversionCase{"GsmCapitalCCedillaIsMissing", Conv::Gsm, false, "\xC3\x87", "", 0},
        ConversionCase{"GsmMissingQuestionMark", Conv::Gsm, false, "\xC4\x80", "?", 0, -1, '?'},
        ConversionCase{"GsmMissingZeroDrops", Conv::Gsm, false, "\xC4\x80", "", 0},
        ConversionCase{"GsmMissingFFDrops", Conv::Gsm, false, "\xC4\x80", "", 0, -1, '\xFF'},
        ConversionCase{"GsmNegativeMissingIsAnEscapePair", Conv::Gsm, false, "\xC4\x80", "\x1B\x28", 0, -1,
                       static_cast<char>(-0x28)},
        ConversionCase{"GsmFourByteSequence", Conv::Gsm, false, kEmoji, "", 22},
        ConversionCase{"GsmInvalidWinsOverFullOutput", Conv::Gsm, false, "\x80" "AB", "A", 22, 1},
        ConversionCase{"GsmFullOutputWithoutInvalid", Conv::Gsm, false, "AB", "A", 7, 1},
        ConversionCase{"GsmOverlongCarriageReturn", Conv::Gsm, false, "\xC0\x8D" "A", "A", 22},
        ConversionCase{"GsmOverlongThreeBytes", Conv::Gsm, false, "\xE0\x80\x8D", "", 22},
        ConversionCase{"GsmEncodedSurrogate", Conv::Gsm, false, "\xED\xA0\x80", "", 22},
        ConversionCase{"GsmTruncatedSequence", Conv::Gsm, false, "A\xE2\x82", "A", 22},
        ConversionCase{"GsmStrayContinuation", Conv::Gsm, false, "\x82" "A", "A", 22},
        // UCS-2 to UTF-8.
        ConversionCase{"UcsOddLength", Conv::Ucs, true, std::string("A\0B", 3), "A", 22},
        ConversionCase{"UcsSurrogatePair", Conv::Ucs, true, std::string("\x3D\xD8\x00\xDE", 4), kEmoji, 0},
        ConversionCase{"UcsLoneHighSurrogate", Conv::Ucs, true, std::string("\x3D\xD8" "A\0", 4), "A", 22},
        ConversionCase{"UcsLoneLowSurrogate", Conv::Ucs, true, std::string("\x00\xDE", 2), "", 22},
        ConversionCase{"UcsFullOutputWinsOverInvalid", Conv::Ucs, true, std::string("\x00\xDE" "A\0B\0", 6), "A",
                       7, 1},
        ConversionCase{"UcsCharacterDoesNotFit", Conv::Ucs, true, std::string("\xE9\0", 2), "", 7, 1},
        // UTF-8 to UCS-2.
        ConversionCase{"UcsEAcute", Conv::Ucs, false, "\xC3\xA9", std::string("\xE9\0", 2), 0},
        ConversionCase{"UcsFourByteSequence", Conv::Ucs, false, kEmoji, "", 22},
        ConversionCase{"UcsOverlongIsNotANul", Conv::Ucs, false, "\xC0\x80", "", 22},
        // Hexadecimal UCS-2 to UTF-8.
        ConversionCase{"UcsHexAAndEAcute", Conv::UcsHex, true, "004100E9", "A\xC3\xA9", 0},
        ConversionCase{"UcsHexLowerCaseDigits", Conv::UcsHex, true, "00e9", "\xC3\xA9", 0},
        ConversionCase{"UcsHexPlainTextIsCopied", Conv::UcsHex, true, "HELLO", "HELLO", 22},
        ConversionCase{"UcsHexPlainTextUpToZero", Conv::UcsHex, true, std::string("HE\0LO", 5), "HE", 22},
        ConversionCase{"UcsHexPlainTextWithoutHighBytes", Conv::UcsHex, true, "A\xC3\xA9Z", "AZ", 22},
        ConversionCase{"UcsHexFiveDigits", Conv::UcsHex, true, "00410", "00410", 22},
        ConversionCase{"UcsHexPlainTextAsFarAsRoom", Conv::UcsHex, true, "HELLO", "HEL", 22, 3},
        ConversionCase{"UcsHexSurrogatePair", Conv::UcsHex, true, "D83DDE00", kEmoji, 0},
        ConversionCase{"UcsHexLoneSurrogate", Conv::UcsHex, true, "D83D0041", "A", 22},
        // UTF-8 to hexadecimal UCS-2.
        ConversionCase{"UcsHexEAcute", Conv::UcsHex, false, "\xC3\xA9", "00E9", 0},
        ConversionCase{"UcsHexFourByteSequence", Conv::UcsHex, false, kEmoji, "", 22},
        ConversionCase{"UcsHexFourDigitsDoNotFitInThree", Conv::UcsHex, false, "A", "", 7, 3},
        // Windows-1252 to UTF-8.
        ConversionCase{"Latin1Euro", Conv::Latin1, true, "\x80", "\xE2\x82\xAC", 0},
        ConversionCase{"Latin1UndefinedIsDropped", Conv::Latin1, true, "\x81", "", 0},
        ConversionCase{"Latin1ZeroIsDropped", Conv::Latin1, true, std::string("\0A", 2), "A", 0},
        ConversionCase{"Latin1YDiaeresis", Conv::Latin1, true, "\x9F\xFF", "\xC5\xB8\xC3\xBF", 0},
        ConversionCase{"Latin1FullOutput", Conv::Latin1, true, "A\xE9", "A", 7, 2},
        // UTF-8 to Windows-1252.
        ConversionCase{"Latin1EuroByte", Conv::Latin1, false, "\xE2\x82\xAC", "\x80", 0},
        ConversionCase{"Latin1C1ControlDropped", Conv::Latin1, false, "\xC2\x81", "", 0},
        ConversionCase{"Latin1C1ControlMissing", Conv::Latin1, false, "\xC2\x81", "?", 0, -1, '?'},
        ConversionCase{"Latin1OutsideThePageMissing", Conv::Latin1, false, "\xC4\x80", "?", 0, -1, '?'},
        ConversionCase{"Latin1FourByteSequence", Conv::Latin1, false, kEmoji, "", 22},
        // The ANSI page (1252 here).
        ConversionCase{"NativeEuro", Conv::Native, true, "\x80", "\xE2\x82\xAC", 0},
        ConversionCase{"NativeFullOutput", Conv::Native, true, "A\x80", "A", 7, 3},
        ConversionCase{"NativeDefaultCharNotMissing", Conv::Native, false, "\xC4\x80", "?", 0, -1, '*'},
        ConversionCase{"NativeInvalidSkippedResultKept", Conv::Native, false, "\xC0" "A", "A", 0},
        ConversionCase{"NativeNothingResults", Conv::Native, false, "\xC0\x80", "", 22},
        ConversionCase{"NativeOutputTooSmall", Conv::Native, false, "AB", "A", 7, 1},
        // Empty input, every converter, both ways.
        ConversionCase{"GsmEmptyTo", Conv::Gsm, true, "", "", 0},
        ConversionCase{"GsmEmptyFrom", Conv::Gsm, false, "", "", 0},
        ConversionCase{"UcsEmptyTo", Conv::Ucs, true, "", "", 0},
        ConversionCase{"UcsEmptyFrom", Conv::Ucs, false, "", "", 0},
        ConversionCase{"UcsHexEmptyTo", Conv::UcsHex, true, "", "", 0},
        ConversionCase{"UcsHexEmptyFrom", Conv::UcsHex, false, "", "", 0},
        ConversionCase{"Latin1EmptyTo", Conv::Latin1, true, "", "", 0},
        ConversionCase{"Latin1EmptyFrom", Conv::Latin1, false, "", "", 0},
        ConversionCase{"NativeEmptyTo", Conv::Native, true, "", "", 0},
        ConversionCase{"NativeEmptyFrom", Conv::Native, false, "", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

class ConverterTest : public kvfrmkltest::FrameworkTest {};

// The native converter can drop bad bytes and still return 0, so the log is where they show. The
// overlong pair C0 8D counts as two bad sequences, one for each byte, and FF is the third, while
// the A between them is kept.
TEST_F(ConverterTest, NativeLogsEachBadSequence) {
  nuvtest::ScopedAnsiPage page(plat::kCodePageWestern);
  const kvfrmkltest::Converted got = RunConversion(Conv::Native, false, "\xC0\x8D" "A\xFF");
  EXPECT_EQ(got.bytes, "A");
  EXPECT_EQ(log().Count("Bad Utf8 string discovered"), 3);
}

// With UTF-8 as the ANSI page the native text already is UTF-8, so the bytes must come through
// unchanged, four-byte character included. The way back is checked with sequences of up to three
// bytes only.
TEST_F(ConverterTest, NativeFollowsAUtf8AnsiPage) {
  nuvtest::ScopedAnsiPage page(plat::kCodePageUtf8);
  ASSERT_TRUE(page.ok());
  const std::string text = "A\xC3\xA9\xE2\x82\xAC" + kEmoji;
  EXPECT_EQ(RunConversion(Conv::Native, true, text).bytes, text);
  EXPECT_EQ(RunConversion(Conv::Native, false, "A\xC3\xA9\xE2\x82\xAC").bytes, "A\xC3\xA9\xE2\x82\xAC");
}

// The length is that of the input in bytes. The sizes are what a caller has to allocate: from for
// the way out of UTF-8, to for the way into it.
struct BufferSizeCase {
  const char* name;
  Conv conv;
  unsigned length;
  unsigned from;
  unsigned to;
};

class BufferSizeTest : public kvfrmkltest::FrameworkTest, public ::testing::WithParamInterface<BufferSizeCase> {};

TEST_P(BufferSizeTest, SizesBothWays) {
  const BufferSizeCase& c = GetParam();
  Utf8Converter* conv = kvfrmkltest::ConverterOf(c.conv);
  // The text is null on purpose: for these cases the size has to follow from the length alone, and
  // a converter that read the text here would crash.
  EXPECT_EQ(conv->FromUtf8BufferSize(nullptr, c.length), c.from);
  EXPECT_EQ(conv->ToUtf8BufferSize(nullptr, c.length), c.to);
}

// A size that does not fit in an unsigned is held at this value. Wrapping round would give a small
// buffer for a huge input.
constexpr unsigned kMaxSize = std::numeric_limits<unsigned>::max();

// Each size covers the worst case. Ten bytes to GSM may all become escape pairs, so 20; ten GSM or
// Windows-1252 bytes may each become three UTF-8 bytes, so 30. Ten UCS-2 bytes are five units of
// up to three bytes, 15, and the expected size is 16. Eight hex digits need only 6 bytes as two
// units, but 8 when the input turns out to be plain text and is copied. For GsmHuge, twice
// 0x80000000 is 2^32, one more than an unsigned can hold, so the maximum is expected.
INSTANTIATE_TEST_SUITE_P(Converters, BufferSizeTest,
                         ::testing::Values(BufferSizeCase{"Gsm", Conv::Gsm, 10, 20, 30},
                                           BufferSizeCase{"Ucs", Conv::Ucs, 10, 20, 16},
                                           BufferSizeCase{"UcsHex", Conv::UcsHex, 8, 32, 8},
                                           BufferSizeCase{"UcsHexPlainText", Conv::UcsHex, 5, 20, 5},
                                           BufferSizeCase{"UcsHexLong", Conv::UcsHex, 400, 1600, 400},
                                           BufferSizeCase{"Latin1", Conv::Latin1, 10, 10, 30},
                                           BufferSizeCase{"Native", Conv::Native, 10, 20, 30},
                                           BufferSizeCase{"GsmHuge", Conv::Gsm, 0x80000000u, kMaxSize, kMaxSize},
                                           BufferSizeCase{"UcsHugeDoesNotWrap", Conv::Ucs, kMaxSize, kMaxSize,
                                                          kMaxSize},
                                           BufferSizeCase{"UcsHexHuge", Conv::UcsHex, kMaxSize, kMaxSize, kMaxSize}),
                         [](const auto& info) { return std::string(info.param.name); });

// For the five characters of HELLO, 3(n/4) is only 3 bytes, which would cut the answer to HEL.
TEST_F(ConverterTest, BufferFormsKeepPlainTextFromAPhone) {
  // The buffer a caller sizes with ToUtf8BufferSize holds the whole of a
  // plain-text answer, not just 3(n/4) bytes of it.
  Utf8Converter* hex = System::Text::UcsHexConv::Instance();
  std::string out;
  // Plain text gives 22 and a filled output together, so a caller that throws the output away on
  // 22 loses the text.
  EXPECT_EQ(hex->StrToUtf8("HELLO", out), 22);
  EXPECT_EQ(out, "HELLO");
  unsigned written = 0;
  // Starts at a value no conversion returns, so that the check below proves the call stored its
  // result here.
  int result = -1;
  char* buffer = hex->ToUtf8_NF("HELLO", 5, written, &result);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::string(buffer, written), "HELLO");
  EXPECT_EQ(result, 22);
  // The _NF forms hand over a new[] block that the caller must release with delete[]. Its length
  // comes from written, and the test does not rely on a terminator.
  delete[] buffer;

  // The string still holds HELLO from the first call, so this also shows that the output is
  // replaced and not appended to.
  EXPECT_EQ(hex->StrFromUtf8("A\xC3\xA9", out), 0);
  EXPECT_EQ(out, "004100E9");
  // The result pointer may be left out. Three input bytes become five here, as each brace takes an
  // escape pair.
  buffer = System::Text::GsmConv::Instance()->FromUtf8_NF("{x}", 3, written);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::string(buffer, written), "\x1B\x28x\x1B\x29");
  delete[] buffer;
}

// Validity concerns the form of the input, not whether each character has a meaning. GSM wants
// bytes below 80, UCS-2 an even length, and hexadecimal UCS-2 hex digits of either case in groups
// of four, so "00410" fails on its length alone. Byte 81 is valid Windows-1252 although the
// conversion drops it.
TEST_F(ConverterTest, ValidityOfEachSet) {
  using namespace System::Text;
  EXPECT_TRUE(GsmConv::Instance()->IsValid("\x7F\x1B", 2));
  EXPECT_FALSE(GsmConv::Instance()->IsValid("A\x80", 2));
  EXPECT_TRUE(UcsConv::Instance()->IsValid("AB", 2));
  EXPECT_FALSE(UcsConv::Instance()->IsValid("ABC", 3));
  EXPECT_TRUE(UcsHexConv::Instance()->IsValid("00aF", 4));
  EXPECT_FALSE(UcsHexConv::Instance()->IsValid("00G0", 4));
  EXPECT_FALSE(UcsHexConv::Instance()->IsValid("00410", 5));
  EXPECT_TRUE(Latin1Conv::Instance()->IsValid("\x81", 1));
  EXPECT_TRUE(NativeConv::Instance()->IsValid("\xFF", 1));
}

// Byte D8 is 216, and 216 - 256 is -40, or -0x28. MissingChar must give this negative number for
// the escape pair to be recognised. Setting it through one pointer shows through the next Instance
// call, as both reach the same object.
TEST_F(ConverterTest, MissingCharIsSignExtendedAndShared) {
  Utf8Converter* gsm = System::Text::GsmConv::Instance();
  gsm->SetMissingChar('\xD8');
  EXPECT_EQ(gsm->MissingChar(), -0x28);
  EXPECT_EQ(System::Text::GsmConv::Instance()->MissingChar(), -0x28);
  gsm->SetMissingChar(0);
  EXPECT_EQ(gsm->MissingChar(), 0);
}

// There is no fixture here because the converters must not have been started. Only the log is up,
// so the two Instance calls and the surplus Terminate can each leave one report.
TEST(ConverterLifetimeTest, NotStartedIsReportedAtEachUse) {
  System::Diagnostics::FLog::Init();
  kvfrmkltest::LogRecorder log;
  EXPECT_EQ(System::Text::UcsConv::Instance(), nullptr);
  EXPECT_EQ(System::Text::GsmConv::Instance(), nullptr);
  System::Text::Latin1Conv::Terminate();
  ASSERT_EQ(log.Messages().size(), 3u);
  // A rfind from position 0 that returns 0 means "starts with"; whatever follows the bracket is
  // left open.
  for (const auto& m : log.Messages()) EXPECT_EQ(m.message.rfind("s_InitCount > 0 (", 0), 0u);

  // The stop too many did not count below zero.
  System::Text::Latin1Conv::Init();
  // Had the count dropped to -1, the Init above would only have brought it back to 0 and this
  // would be null.
  EXPECT_NE(System::Text::Latin1Conv::Instance(), nullptr);
  System::Text::Latin1Conv::Terminate();
  // The pointer is read directly, since Instance would report again now that the converter is
  // stopped.
  EXPECT_EQ(System::Text::Latin1Conv::s_Instance, nullptr);
  System::Diagnostics::FLog::Terminate();
}

}  // namespace
