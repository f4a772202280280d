/*
 * Checks the text helpers for export lines and phone numbers: an escape coding for single fields,
 * the splitting of lines at ";", lenient integers, folded Base64, a growing byte buffer and the
 * conversion of phone numbers. The first two belong together: since an encoded field holds no raw
 * ";", a line can be split first and its fields decoded afterwards. The number functions also
 * build on each other, as a number is cleaned, brought to national or international form and then
 * compared. The tests share no state, and tables of cases give the input next to the expected
 * result.
 */
#include "phonemanager/data/text/Base64.h"
#include "phonemanager/data/text/ByteBuffer.h"
#include "phonemanager/data/text/ExportText.h"
#include "phonemanager/data/text/PhoneNumbers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravinsel {
namespace {

using namespace std::string_literals;

TEST(QuotedPrintableLite, EscapesSeparatorsControlsAndBlanks) {
  EXPECT_EQ(EncodeQuotedPrintableLite("a;b=c d"), "a=3Bb=3Dc=20d");
  EXPECT_EQ(EncodeQuotedPrintableLite("line\r\nnext\ttab"), "line=0D=0Anext=09tab");
  EXPECT_EQ(EncodeQuotedPrintableLite("caf\xE9 \x80"), "caf\xE9=20\x80");  // high bytes stay
  // The s suffix makes a std::string with its true length. As a plain C string the text would end
  // at the zero byte and the escape would not be tested.
  EXPECT_EQ(EncodeQuotedPrintableLite("nul\0x"s), "nul=00x");
}

// Encoding must remove the separators and blanks that would break a line into wrong fields, and
// decoding must bring back all 256 byte values, "=" among them.
TEST(QuotedPrintableLite, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string encoded = EncodeQuotedPrintableLite(all);
  // The zero byte is added as a separate character, because inside the literal it would end the
  // list of characters to look for.
  EXPECT_EQ(encoded.find_first_of(";\r\n\t "s + '\0'), std::string::npos);
  EXPECT_EQ(DecodeQuotedPrintableLite(encoded), all);
}

struct DecodeCase {
  const char* in;
  const char* out;
};
class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};
TEST_P(DecodeTest, Decodes) { EXPECT_EQ(DecodeQuotedPrintableLite(GetParam().in), GetParam().out); }
// A "=" without two hex digits behind it is kept, and reading goes on with the very next
// character. So "==41=" keeps its first "=", decodes "=41" to "A" and keeps the last "=".
INSTANTIATE_TEST_SUITE_P(Cases, DecodeTest,
                         ::testing::Values(DecodeCase{"a=3Bb=3Dc=20d", "a;b=c d"},
                                           DecodeCase{"a=3bb", "a;b"},            // lower case, as others write it
                                           DecodeCase{"1+1=2 stays", "1+1=2 stays"},  // a stray "=" is kept
                                           DecodeCase{"end=", "end="},
                                           DecodeCase{"end=4", "end=4"},
                                           DecodeCase{"=zz=41", "=zzA"},
                                           DecodeCase{"==41=", "=A="},
                                           DecodeCase{"=41", "A"},
                                           DecodeCase{"no escape", "no escape"},
                                           DecodeCase{"", ""}));

// The line ends in ";", so field 5 exists and is empty while field 6 is not there; both read as
// "". In the same way a missing integer field reads as 0, so a caller cannot tell missing from
// empty.
TEST(ExportFields, FieldsAreCountedFromZero) {
  const std::string line = "2;17;20050131235959;+33612345678;Dupont=20Jean;";
  EXPECT_EQ(GetField(line, 0), "2");
  EXPECT_EQ(GetField(line, 3), "+33612345678");
  EXPECT_EQ(GetField(line, 5), "");
  EXPECT_EQ(GetField(line, 6), "");
  EXPECT_EQ(GetFieldDecoded(line, 4), "Dupont Jean");
  EXPECT_EQ(GetIntField(line, 1), 17);
  EXPECT_EQ(GetIntField(line, 9), 0);
  EXPECT_EQ(GetField("", 0), "");
}

// Fields taken at once are the fields taken one by one, whatever the line
// holds; the rest behind them keeps its ";" (a name written raw).
TEST(ExportFields, FieldsTakenAtOnceAreTheFieldsTakenOneByOne) {
  // Four fields are taken and the remainder is returned uncut. In ";;;;;" the first four
  // separators close four empty fields and the fifth is left over as the rest.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"0", ""}, {"0;-1;1;0612;Du;Pont", "Du;Pont"}, {"0;-1;1;0612;", ""}, {"0;-1;1;0612", ""},
      {";;;;", ""}, {";;;;;", ";"}, {"a;b", ""}};
  for (const auto& [line, rest] : cases) {
    SCOPED_TRACE(line);
    // These views point into text owned by others, so the line must stay alive while they are
    // used. Fields the line does not have must come back empty, just as GetField returns them.
    std::string_view fields[4];
    EXPECT_EQ(SplitFields(line, fields), rest);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(fields[i], GetField(line, i)) << i;
  }
  std::string holder;
  EXPECT_EQ(DecodedView("Du=3BPont", holder), "Du;Pont");
  const std::string_view plain = "plain";
  // Comparing the addresses, not the characters, proves that the returned view is the input
  // itself; holder is needed only when something has to be decoded.
  EXPECT_EQ(DecodedView(plain, holder).data(), plain.data()) << "no copy without an escape";
}

struct IntCase {
  const char* text;
  int value;
};
class LenientIntTest : public ::testing::TestWithParam<IntCase> {};
TEST_P(LenientIntTest, Reads) { EXPECT_EQ(ParseLenientInt(GetParam().text), GetParam().value); }
// Characters other than digits are skipped and a minus counts even between digits, so "1-2-3"
// reads as -123. Values out of range stop at the limits of int. The lowest one is written as a
// subtraction because 2147483648 does not fit in an int literal.
INSTANTIATE_TEST_SUITE_P(Cases, LenientIntTest,
                         ::testing::Values(IntCase{"-12a3", -123}, IntCase{"", 0}, IntCase{"abc", 0},
                                           IntCase{"1-2-3", -123}, IntCase{" 42 ", 42},
                                           IntCase{"99999999999999999999", 2147483647},
                                           IntCase{"-99999999999999999999", -2147483647 - 1},
                                           IntCase{"-2147483648", -2147483647 - 1}));

// The decoder returns the number of bytes written, and 0 stands for failure. Blanks and line
// breaks are dropped before the length is checked, and padding may stand only at the very end, so
// "QU=D" and "QQ==QUJD" are refused.
TEST(Base64, DecodesAcrossLineBreaksAndRefusesMalformedText) {
  std::uint8_t out[16] = {};
  EXPECT_EQ(Base64Decode("QUJD", out, sizeof out), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "ABC");
  EXPECT_EQ(Base64Decode("QUJD\r\n", out, sizeof out), 3u);
  EXPECT_EQ(Base64Decode("QU\r\n JD", out, sizeof out), 3u);
  EXPECT_EQ(Base64Decode("QUI=", out, sizeof out), 2u);
  EXPECT_EQ(Base64Decode("QQ==", out, sizeof out), 1u);
  const char* bad[] = {"QUJ", "Q===", "QU=D", "QQ==QUJD", "", " \r\n", "QU=="};
  EXPECT_EQ(Base64Decode(bad[0], out, sizeof out), 0u) << "three characters after filtering";
  for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(Base64Decode(bad[i], out, sizeof out), 0u) << bad[i];
  EXPECT_EQ(Base64Decode("QUJD", out, 2), 0u) << "output too small";
  EXPECT_EQ(Base64Decode(nullptr, out, sizeof out), 0u);
  EXPECT_EQ(Base64Decode("QUJD", nullptr, 4), 0u);
}

// The 58 bytes make 20 groups of four, 80 characters, and the one fold after 76 adds three more,
// which gives 83. The size functions ask for one more than the characters, 81 and 84, so a buffer
// of 83 is too small.
TEST(Base64, EncoderFoldsAfterSeventySixCharacters) {
  std::vector<std::uint8_t> data(58);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const std::string text = Base64EncodeFolded(data);
  ASSERT_EQ(text.size(), 83u);
  EXPECT_EQ(text.substr(76, 3), "\r\n ");
  EXPECT_EQ(text.find("\r\n"), 76u);
  EXPECT_EQ(Base64EncodedSize(58), 81u);
  EXPECT_EQ(Base64EncodedSize(0), 0u);
  EXPECT_EQ(Base64FoldedSize(58), 84u);
  std::vector<char> small(83);
  EXPECT_FALSE(Base64Encode(data.data(), data.size(), small.data(), small.size()));
  EXPECT_FALSE(Base64Encode(nullptr, 3, small.data(), small.size()));
  EXPECT_EQ(Base64DecodeText(text), data);
  EXPECT_EQ(Base64EncodeFolded({}), "");
}

// The lengths 1 to 199 cover the three padding cases many times and run past several folds.
// Without folds the size is rounded up to whole groups: 58 bytes give (58 + 2) / 3 * 4 = 80.
TEST(Base64, RoundTripsEveryLength) {
  for (std::size_t n = 1; n < 200; ++n) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + n);
    const std::string text = Base64EncodeFolded(data);
    ASSERT_EQ(Base64DecodeText(text), data) << n;
    EXPECT_EQ(FilterBase64(text).size(), (n + 2) / 3 * 4) << n;
  }
}

// A text fits only if size plus length stays below the capacity, which leaves room for the closing
// zero. Otherwise the capacity grows by twenty times the added length: fifteen bytes on a buffer
// of 10 give 10 + 15 * 20 = 310.
TEST(ByteBuffer, GrowsByTwentyTimesWhatDoesNotFit) {
  CByteBuffer buffer(10);
  buffer.AppendText("123456789");  // 0 + 9 stays below 10
  EXPECT_EQ(buffer.capacity(), 10u);
  EXPECT_STREQ(buffer.c_str(), "123456789");
  buffer.AppendChar('x');  // 9 + 1 reaches 10: + 20
  EXPECT_EQ(buffer.capacity(), 30u);
  CByteBuffer other(10);
  other.AppendText("fifteen bytes!!");
  EXPECT_EQ(other.capacity(), 310u);
  EXPECT_EQ(other.text(), "fifteen bytes!!");
  EXPECT_EQ(other.c_str()[15], '\0');
  // Even a buffer created without capacity must give a valid empty C string.
  CByteBuffer empty(0);
  EXPECT_STREQ(empty.c_str(), "");
}

// One number as typed, with the country code to read it under and the two forms expected from it.
struct NumberCase {
  const char* code;
  const char* number;
  const char* international;
  const char* national;
};
class PhoneNumberTest : public ::testing::TestWithParam<NumberCase> {};
TEST_P(PhoneNumberTest, Converts) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(ToInternationalForm(c.code, c.number), c.international) << c.number;
  EXPECT_EQ(ToNationalForm(c.code, c.number), c.national) << c.number;
}
// A prefix such as "#31#" stays in front of the converted number, and "+330612" loses the 0 behind
// the country code. Foreign numbers like "+44..." keep the international form even when the
// national one is asked for. With an empty country code the number is merely cleaned.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneNumberTest,
    ::testing::Values(NumberCase{"33", "06 12 34 56 78", "+33612345678", "0612345678"},
                      NumberCase{"33", "0033 6 12 34 56 78", "+33612345678", "0612345678"},
                      NumberCase{"33", "+33 (0)6 12 34 56 78", "+33612345678", "0612345678"},
                      NumberCase{"33", "#31#06 12 34 56 78", "#31#+33612345678", "#31#0612345678"},
                      NumberCase{"33", "12345", "12345", "12345"},
                      NumberCase{"33", "+33612345678", "+33612345678", "0612345678"},
                      NumberCase{"33", "33612345678", "+3333612345678", "0612345678"},
                      NumberCase{"33", "+330612", "+33612", "0612"},
                      NumberCase{"33", "+44 20 7946 0958", "+442079460958", "+442079460958"},
                      NumberCase{"33", "*#06#", "*#06#", "*#06#"},
                      NumberCase{"", "06 12 34 56 78", "0612345678", "0612345678"},
                      NumberCase{"49", "(030) 1234-5678", "+493012345678", "03012345678"}));

// "(0)" is dropped after a country code but keeps its digit in a national number. The plus sign is
// not a dial character, so cleaning treats it separately, and leadingPlusOnly removes one in the
// middle.
TEST(PhoneNumbers, CleaningKeepsDialCharactersAndPlus) {
  EXPECT_EQ(CleanNumber("+33 (0)6-12.34/56 78"), "+33612345678");
  EXPECT_EQ(CleanNumber("(0)6 12"), "0612") << "only international numbers lose the (0)";
  EXPECT_EQ(CleanNumber("12+34"), "12+34");
  EXPECT_EQ(CleanNumber("12+34", /*leadingPlusOnly=*/true), "1234");
  EXPECT_TRUE(IsDialChar('#'));
  EXPECT_FALSE(IsDialChar('+'));
}

// The result is 0 for equal numbers, as with strcmp. Different spellings of one number match, and
// the "#31#" prefix does not count, so a call made with it is still matched to the plain number.
TEST(PhoneNumbers, ComparisonUsesTheInternationalForm) {
  EXPECT_EQ(CompareNumbers("33", "06 12 34 56 78", "+33612345678"), 0);
  EXPECT_EQ(CompareNumbers("33", "#31#0612345678", "0033612345678"), 0);
  EXPECT_NE(CompareNumbers("33", "0612345678", "0612345679"), 0);
  EXPECT_EQ(CompareNumbers("33", "06123456789012345678901234567890XYZ", "06123456789012345678901234567890"), 0)
      << "numbers are taken up to 31 characters";
}

}  // namespace
}  // namespace dravinsel
