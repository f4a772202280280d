// The pure readers of the AT channel on the answers real devices send.
#include "connect/device/ATAnswer.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

using namespace nuvgprs::atanswer;
using namespace std::string_literals;

// A numbered extended error keeps the plain error's 2 in its low 16 bits and the phone's number
// above them: 10 gives 10 * 65536 + 2 = 655362. With the capped number 0xFFFF a 32-bit int turns
// negative, so a caller has to test for a result with != 0, not > 0.
constexpr int Numbered(int n) { return (n << 16) + 2; }

// 0 stands for no final result yet, 1 for OK, 2 for an error. CheckResult must give base and
// CheckPhoneResult phone; they part on +CME ERROR and +CMS ERROR lines, which CheckResult leaves
// at 0.
struct ResultCase {
  const char* name;
  std::string answer;
  int base;
  int phone;
};

TEST(ATAnswerTest, ResultCodesOfWholeAnswers) {
  // A result counts once its line has ended: "+CME ERROR: 1" alone stays 0, since the next byte
  // may make it 10. A zero byte ends a line too, and the s suffix on the packed case keeps that
  // byte, where a plain literal would stop before it.
  const std::vector<ResultCase> cases = {
      {"ok", "\r\nOK\r\n", 1, 1},
      {"ok lower case", "\r\nok\r\n", 1, 1},
      {"echo then ok", "AT\r\r\nOK\r\n", 1, 1},
      {"value then ok", "\r\n+CSQ: 17,99\r\n\r\nOK\r\n", 1, 1},
      {"error", "\r\nERROR\r\n", 2, 2},
      {"ok half there", "\r\nO", 0, 0},
      {"ok without its line end", "\r\nOK", 0, 0},
      {"ok inside a line is data", "\r\n+CPBR: 1,\"123\",129,\"BOOK\"\r\n", 0, 0},
      {"book is no ok line", "\r\nBOOK\r\n", 0, 0},
      {"cme number", "\r\n+CME ERROR: 10\r\n", 0, Numbered(10)},
      {"cms number", "\r\n+CMS ERROR: 304\r\n", 0, Numbered(304)},
      {"cme verbose", "\r\n+CME ERROR: SIM PIN required\r\n", 0, 2},
      {"cme verbose with a digit", "\r\n+CME ERROR: SIM PIN2 required\r\n", 0, 2},
      {"cme number still arriving", "\r\nRING\r\n\r\n+CME ERROR: 1", 0, 0},
      {"cme nothing after it", "\r\n+CME ERROR:\r\n", 0, 2},
      {"cme trailing blank", "\r\n+CME ERROR: 22 \r\n", 0, Numbered(22)},
      {"cme huge number", "\r\n+CME ERROR: 99999999999999\r\n", 0, Numbered(0xFFFF)},
      {"ring before ok", "\r\nRING\r\n\r\nOK\r\n", 1, 1},
      {"creg after ok", "\r\nOK\r\n\r\n+CREG: 1\r\n", 1, 1},
      {"connect is not final", "\r\nCONNECT 115200\r\n", 0, 0},
      {"no carrier is not final", "\r\nNO CARRIER\r\n", 0, 0},
      {"nul shown as ff", "\r\n\xFF\xFFOK\r\n", 0, 0},
      {"packed extended error", "+CME ERROR: 10\0"s, 0, Numbered(10)},
      {"empty", "", 0, 0},
  };
  for (const ResultCase& c : cases) {
    EXPECT_EQ(CheckResult(c.answer, {}), c.base) << c.name;
    EXPECT_EQ(CheckPhoneResult(c.answer, {}), c.phone) << c.name;
  }
}

TEST(ATAnswerTest, EveryCutOfAnAnswerIsNoResultUntilItsLastLineIsComplete) {
  for (const std::string& answer : {"\r\n+CGMI: Maker\r\n\r\nOK\r\n"s, "AT+CPIN?\r\r\n+CME ERROR: 10\r\n"s,
                                   "\r\nRING\r\n\r\nERROR\r\n"s}) {
    // If the whole answer gave 0 as well, the zeros expected below would prove nothing.
    const int whole = CheckPhoneResult(answer, {});
    ASSERT_NE(whole, 0) << answer;
    // The longest cut lacks both CR and LF; the one that lacks just the LF is not tried.
    for (std::size_t cut = 0; cut + 1 < answer.size(); ++cut) {
      EXPECT_EQ(CheckPhoneResult(answer.substr(0, cut), {}), 0) << "cut at " << cut << " of " << answer;
    }
  }
}

// result follows CheckResult's codes, so an answer that ends in an extended error gives 0 and
// hands the error over as a line.
struct CollectCase {
  const char* name;
  std::string answer;
  std::vector<std::string> lines;
  int result;
};

TEST(ATAnswerTest, CollectsTheInformationLines) {
  // The echo, empty lines and the final OK or ERROR are left out of the lines, while an
  // unsolicited +CMTI stays among them. A last line without its end is dropped and yields no
  // result, but the lines before it are kept.
  const std::vector<CollectCase> cases = {
      {"echo, model, empty line, ok", "AT+CGMM\r\r\nModel X\r\n\r\nOK\r\n", {"Model X"}, 1},
      {"no echo", "\r\nModel X\r\n\r\nOK\r\n", {"Model X"}, 1},
      {"lines on one line end each", "\r\n+COPS: 0\r\n+COPS: 1\r\nOK\r\n", {"+COPS: 0", "+COPS: 1"}, 1},
      {"unsolicited inside", "\r\n+CGSN: 35\r\n\r\n+CMTI: \"SM\",3\r\n\r\nOK\r\n", {"+CGSN: 35", "+CMTI: \"SM\",3"}, 1},
      {"error", "\r\nERROR\r\n", {}, 2},
      {"extended error is a line", "\r\n+CME ERROR: 10\r\n", {"+CME ERROR: 10"}, 0},
      {"a line ending in ok is data", "\r\nNokia Book\r\n\r\nOK\r\n", {"Nokia Book"}, 1},
      {"incomplete last line dropped", "\r\nModel\r\n\r\nOK", {"Model"}, 0},
      {"quote and comma inside a field", "\r\n+CPBR: 1,\"+33\",145,\"A, \\\"B\\\"\"\r\n\r\nOK\r\n",
       {"+CPBR: 1,\"+33\",145,\"A, \\\"B\\\"\""}, 1},
  };
  for (const CollectCase& c : cases) {
    const CollectedLines got = CollectLines(c.answer, {});
    EXPECT_EQ(got.lines, c.lines) << c.name;
    EXPECT_EQ(got.result, c.result) << c.name;
  }
}

TEST(ATAnswerTest, PackedLinesEndWithTwoZerosAndNeverOverflow) {
  char buffer[16];
  // The fill of 'x' shows that both closing zeros are written by PackLines and were not there
  // before.
  std::memset(buffer, 'x', sizeof buffer);
  // Seven characters, the line's zero and the list's closing zero make 9; the count returned
  // includes both zeros.
  EXPECT_EQ(PackLines({"Model X"}, buffer, sizeof buffer), 9u);
  EXPECT_EQ(std::string(buffer, 9), "Model X\0\0"s);

  char small[8];
  std::memset(small, 'x', sizeof small);
  // "0123456789" does not fit and is left out whole; "ab" does.
  EXPECT_EQ(PackLines({"0123456789", "ab"}, small, sizeof small), 4u);
  EXPECT_EQ(std::string(small, 4), "ab\0\0"s);
  // The list's closing zero is left off but the line's own stays, which is the form the packed
  // extended error has in the result cases above.
  EXPECT_EQ(PackedText(small, sizeof small), "ab\0"s);
}

TEST(ATAnswerTest, FirstAnswerLine) {
  EXPECT_EQ(FirstAnswerLine("AT+CGMI\r\r\nMaker\r\n\r\nOK\r\n", {}), "Maker");
  EXPECT_EQ(FirstAnswerLine("\r\nMaker\r\n\r\nOK\r\n", {}), "Maker");
  EXPECT_EQ(FirstAnswerLine("\r\nMaker\r\n\r\nERROR\r\n", {}), std::nullopt);
  // CollectLines returns this error as a line, but without a final OK it must not pass for a
  // value.
  EXPECT_EQ(FirstAnswerLine("\r\n+CME ERROR: 10\r\n", {}), std::nullopt);
  EXPECT_EQ(FirstAnswerLine("no line end at all OK", {}), std::nullopt);
}

TEST(ATAnswerTest, StripAnswerAndQuotes) {
  EXPECT_EQ(StripAnswer("+CGMI: Maker"), "Maker");
  EXPECT_EQ(StripAnswer("\r\nMaker\r\n"), "Maker");
  EXPECT_EQ(StripAnswer("+CGMR: V 5.10 12:30"), "V 5.10 12:30");
  EXPECT_EQ(StripAnswer("V 5.10 12:30"), "30");  // a value holding a colon keeps what follows the first
  // The value stops at the first line end, so the OK behind it does not get in.
  EXPECT_EQ(StripAnswer("+CSQ: 17,99\r\n\r\nOK\r\n"), "17,99");
  EXPECT_EQ(StripAnswer("+CGMI:"), "");
  EXPECT_EQ(StripAnswer(""), "");
  EXPECT_EQ(StripQuotes("\"SM\""), "SM");
  EXPECT_EQ(StripQuotes("\""), "");
  // One quote goes from each end, and the closing one goes even where no opening one stands.
  EXPECT_EQ(StripQuotes("SM\"\""), "SM\"");
}

ParsedItem Range(int a, int b) { return ParsedItem{ParsedItem::kRange, a, b, {}}; }
ParsedItem Number(int n) { return ParsedItem{ParsedItem::kNumber, n, 0, {}}; }
// Quoted words keep their quotes in the item's text.
ParsedItem Text(std::string t) { return ParsedItem{ParsedItem::kText, 0, 0, std::move(t)}; }
// Marks the close of a group that more items follow; after the last group End stands alone.
ParsedItem Group() { return ParsedItem{ParsedItem::kGroupEnd, 0, 0, {}}; }
// A default-built item is the end marker that closes each expected list, even that of an empty
// text.
ParsedItem End() { return ParsedItem{}; }

struct ListCase {
  const char* name;
  std::string text;
  std::vector<ParsedItem> items;
};

TEST(ATAnswerTest, ParsesTestCommandLists) {
  // A minus between numbers makes a range, put low end first, while a leading one is a sign. Empty
  // fields between commas give no item, 2.0 stays text, and a number too large for an int is
  // capped at 0x7FFFFFFF.
  const std::vector<ListCase> cases = {
      {"ranges and groups", "(1-5),(7)", {Range(1, 5), Group(), Number(7), End()}},
      {"csq", "17,99", {Number(17), Number(99), End()}},
      {"range given high first", "(5-1)", {Range(1, 5), End()}},
      {"quoted words", "(\"SM\",\"ME\")", {Text("\"SM\""), Text("\"ME\""), End()}},
      {"comma inside quotes", "(\"A,B\",1)", {Text("\"A,B\""), Number(1), End()}},
      {"fax classes", "0,1,2,2.0", {Number(0), Number(1), Number(2), Text("2.0"), End()}},
      {"blanks", "  ( 0-1 ) , ( 2 )", {Range(0, 1), Group(), Number(2), End()}},
      {"ends at a line end", "(0-3)\r\n(9)", {Range(0, 3), End()}},
      {"empty", "", {End()}},
      {"empty group", "(),(1)", {Group(), Number(1), End()}},
      {"negative number", "-1", {Number(-1), End()}},
      {"huge number saturates", "99999999999", {Number(0x7FFFFFFF), End()}},
      {"cgdcont test", "(1-3),\"IP\",,,(0),(0)",
       {Range(1, 3), Group(), Text("\"IP\""), Number(0), Group(), Number(0), End()}},
  };
  for (const ListCase& c : cases) EXPECT_EQ(ParseList(c.text), c.items) << c.name;
}

TEST(ATAnswerTest, ListsAreBounded) {
  std::string many;
  for (int i = 0; i < 200; ++i) many += std::to_string(i) + ",";
  const std::vector<ParsedItem> items = ParseList(many);
  // The end marker comes on top of the limit. The size is asserted because items[62] is read next.
  ASSERT_EQ(items.size(), kMaxListItems + 1);
  EXPECT_EQ(items[62], Number(62));
  EXPECT_EQ(items.back(), End());

  const std::string longText = "\"" + std::string(300, 'x') + "\"";
  const std::vector<ParsedItem> one = ParseList(longText);
  // The text is cut to its limit and the rest does not turn into further items.
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].text.size(), kMaxItemText);
}

TEST(ATAnswerTest, DialNumbers) {
  // A plus survives at the start or after the #31# prefix, but not behind a digit: "12+3" becomes
  // "123".
  const std::vector<std::pair<std::string, std::string>> phone = {
      {"#31#+33 (0)6-12", "#31#+330612"}, {"12+3", "123"}, {"+49 170 123", "+49170123"},
      {"*21*0612#", "*21*0612#"},         {"06;+CPWD", "06"}, {"", ""},
  };
  for (const auto& [in, out] : phone) EXPECT_EQ(NormalisePhoneDialString(in), out) << in;
  // Unlike the phone form, this one drops a leading plus, keeps commas and semicolons, and turns a
  // to d into capitals.
  const std::vector<std::pair<std::string, std::string>> modem = {
      {"t1-800 w", "1800"}, {"p,1", ",1"}, {"#31#abcd!@$&;^", "#31#ABCD!@$&;^"}, {"+33", "33"},
  };
  for (const auto& [in, out] : modem) EXPECT_EQ(NormaliseModemDialString(in), out) << in;
  EXPECT_EQ(KeepDialChars("+33 (6) *#1"), "336*#1");

  EXPECT_TRUE(IsInternational("  +33612"));
  EXPECT_TRUE(IsInternational("#31#+33612"));
  EXPECT_FALSE(IsInternational("0033+612"));
  EXPECT_FALSE(IsInternational(""));
  // The first digit after the 0 or +33 decides, behind a #31# prefix too: 6 is mobile, 1 is not.
  EXPECT_TRUE(IsNationalMobile("#31#06 12"));
  EXPECT_TRUE(IsNationalMobile("+33 6 12"));
  EXPECT_FALSE(IsNationalMobile("+33 1 12"));
  EXPECT_FALSE(IsNationalMobile("01 12"));
}

TEST(ATAnswerTest, CommandsThatAreWrittenOnce) {
  // Repeating one of these would act twice: a second wrong PIN entry uses up another try, and a
  // second +CHLD=2 swaps the calls back. The AT prefix and letter case make no difference.
  for (const char* once : {"D0612;", "ATD*99#", "atd0612", "A", "ATA", "+CHLD=2", "AT+CHLD=1", "+CKPD=\"1\"",
                           "+VTS=5", "+CPIN=\"1234\"", "AT+CPIN=\"12345678\",\"1234\"", "+CPWD=\"SC\",\"1\",\"2\"",
                           "+CLCK=\"SC\",1,\"1234\""}) {
    EXPECT_TRUE(IsSentOnce(once)) << once;
  }
  // +CPIN? only asks, so the match must look past the command's name to tell it from +CPIN=.
  for (const char* again : {"", "Z", "E0", "+CGMI", "+CPIN?", "+CSQ", "&D2", "+CGDCONT=1,\"IP\",\"apn\"", "ATH0"}) {
    EXPECT_FALSE(IsSentOnce(again)) << again;
  }
}

}  // namespace
