// The pure readers of the phone-book answers: storage lists and masks,
// limits, entry lines with the "+" rule, the completeness check with its
// quote repair, and the final result of a line.
#include "phonemanager/access/phonebook/PhoneBookAnswers.h"

#include <gtest/gtest.h>

#include <string>

namespace dravinsel::phonebook {
namespace {

TEST(PhoneBookAnswersTest, StorageListsAndMasks) {
  // The four known names set bits 1, 2, 32 and 512, which add up to 547. "XX" adds no bit but is
  // kept by name, and the unquoted 1 in the second list is counted as a bad field.
  const StorageList list = StoragesFromValue("(\"SM\",\"ME\",\"ON\",\"MN\",\"XX\"),(1)");
  EXPECT_EQ(list.mask, 1 | 2 | 32 | 512);
  ASSERT_EQ(list.unknownNames.size(), 1u);
  EXPECT_EQ(list.unknownNames[0], "XX");
  EXPECT_EQ(list.badFields, 1);
  EXPECT_EQ(StoragesFromValue("(\"sm\",\"me\")").mask, 3) << "names compare without case";

  struct {
    int mask, position;
  } masks[] = {{0, 0}, {1, 0}, {1024, 0}, {2, 1}, {3, 1}, {512, 9}, {0x30, 5}};
  // The position is the number of the highest set bit, so 0x30 (bits 4 and 5) gives 5 and 3 gives
  // 1. An empty mask gives 0, and so does 1024, whose bit 10 lies past the last position, 9.
  for (const auto& m : masks) EXPECT_EQ(StoragePositionOfMask(m.mask), m.position) << m.mask;
}

TEST(PhoneBookAnswersTest, CurrentStorage) {
  const CurrentStorage c = CurrentStorageFromValue("\"ME\",12,500");
  EXPECT_EQ(c.name, "ME");
  EXPECT_EQ(c.position, 1);
  EXPECT_EQ(c.used, 12);
  EXPECT_EQ(c.total, 500);
  const CurrentStorage bare = CurrentStorageFromValue("\"SM\"");
  // Missing counters leave the name usable: used reads -1, which a real count of 0 cannot be
  // mistaken for.
  EXPECT_EQ(bare.position, 0);
  EXPECT_EQ(bare.used, -1);
  EXPECT_FALSE(CurrentStorageFromValue("1,2").position);
}

TEST(PhoneBookAnswersTest, Limits) {
  struct {
    const char* value;
    Limits limits;
  } cases[] = {
      {"(1-250),40,(129,145),14", {1, 250, 14, 40, true}},
      {"(1-100),20", {1, 100, 14, 20, true}},
      {"(1-100),0,(129,145),0", {1, 100, 14, 20, true}},
      {"40,(129,145),14", {1, 10, 14, 20, false}},
      {"", {1, 10, 14, 20, false}},
      {"(0-0),160,(129,145),160", {0, 0, 160, 160, true}},
  };
  // Without a leading range the lengths are dropped too: "40,(129,145),14" gives 1 to 10 with 14
  // and 20, not 40, and the flag is false. A length that is missing or zero falls back to 14 or 20
  // by itself, while a range of (0-0) is kept as read.
  for (const auto& c : cases) EXPECT_EQ(LimitsFromValue(c.value), c.limits) << c.value;
}

TEST(PhoneBookAnswersTest, EntryLinesAndTheInternationalRule) {
  const auto e = EntryFromValue("3,\"4930123\",145,\"Alice\"");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->index, 3);
  EXPECT_EQ(e->text, "Alice");
  EXPECT_EQ(DeliveredNumber(e->number, e->type), "+4930123");
  EXPECT_EQ(DeliveredNumber("+4930123", 145), "+4930123");
  // The plus goes behind the #31# prefix, in front of the number proper.
  EXPECT_EQ(DeliveredNumber("#31#4930123", 145), "#31#+4930123");
  EXPECT_EQ(DeliveredNumber("030123", 129), "030123");
  EXPECT_EQ(DeliveredNumber("", 145), "+");
  EXPECT_FALSE(EntryFromValue("3,\"4930123\",145"));
  EXPECT_FALSE(EntryFromValue("\"3\",\"4930123\",145,\"Alice\""));
  EXPECT_FALSE(EntryFromValue("3,\"1\",129,42"));
  // An unquoted name is accepted only when the second argument is true.
  EXPECT_EQ(EntryFromValue("3,\"1\",129,42", true)->text, "42");
  EXPECT_EQ(EntryFromValue("3,\"1\",129,\"Bo\",0")->text, "Bo") << "a fifth field is not the name";
}

TEST(PhoneBookAnswersTest, CompletenessWhileTheAnswerArrives) {
  struct {
    const char* buffer;
    int complete;
  } cases[] = {
      {"", 0},
      {"+CPBR: 1,\"1\",129,\"A\"", 0},  // no line end at all
      {"\r\n+CPBR: 1,\"1\",129,\"A\"\r\n", 1},
      {"\r\n+CPBR: 1,\"1\",129,\"A\"\r\n+CPBR: 2,\"2\",12", 0},
      {"\r\n+CPBR: 1,\"1\",129,\"A\"\r\n+CPBR: 2,\"2\",129,\"B\"", 1},
      {"\r\n+CPBR: 1,\"1\",129,\"A\"\r\n+CP", 0},
      {"\r\n+CPBR: 1,\"1\",129,\"A\"\r\n\r\nOK\r\n", 1},
      {"\r\n+CPBR: 1,\"1\",129,\"A\"\r\n\r\nOK", 0},
      {"\r\n+CPBR: ", 0},
      {"\r\n+CPBR: x,\"1\",129,\"A\"\r\n", 0},
  };
  for (const auto& c : cases) {
    // The check may rewrite quotes in its argument, so each literal is copied into a string first.
    std::string buffer = c.buffer;
    EXPECT_EQ(IsEntryAnswerComplete(buffer), c.complete) << c.buffer;
  }
}

TEST(PhoneBookAnswersTest, RepairsNamesHoldingQuotes) {
  std::string buffer = "\r\n+CPBR: 4,\"1\",129,\"Bob \"the\" Builder\"\r\n\r\nOK\r\n";
  EXPECT_EQ(IsEntryAnswerComplete(buffer), 1);
  // Each inner quote becomes an apostrophe in place, so the length stays the same and the name
  // parses as one quoted field.
  EXPECT_EQ(buffer, "\r\n+CPBR: 4,\"1\",129,\"Bob 'the' Builder\"\r\n\r\nOK\r\n");
  const auto e = EntryFromValue("4,\"1\",129,\"Bob 'the' Builder\"");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text, "Bob 'the' Builder");

  std::string odd = "\r\n+CPBR: 5,\"1\",129,\"a\"b\"\r\n";
  (void)IsEntryAnswerComplete(odd);
  // A single stray quote is replaced as well; the inner quotes need not come in pairs.
  EXPECT_EQ(odd, "\r\n+CPBR: 5,\"1\",129,\"a'b\"\r\n");
}

TEST(PhoneBookAnswersTest, FinalResultsAreWholeLines) {
  EXPECT_EQ(FinalResultOfLine("OK"), 1);
  EXPECT_EQ(FinalResultOfLine("ERROR"), 2);
  // The low 16 bits hold the kind of result and the bits above them the phone's error number: 22 *
  // 65536 + 2 = 1441794. An error given in words leaves the upper part 0.
  EXPECT_EQ(FinalResultOfLine("+CME ERROR: 22"), (22 << 16) + 2);
  EXPECT_EQ(FinalResultOfLine("+CMS ERROR: 321"), (321 << 16) + 2);
  EXPECT_EQ(FinalResultOfLine("+CME ERROR: SIM busy"), 2);
  EXPECT_EQ(FinalResultOfLine("+CPBR: 1,\"1\",129,\"ERROR: 22\""), std::nullopt);
  EXPECT_EQ(FinalResultOfLine("OKAY"), std::nullopt);
}

}  // namespace
}  // namespace dravinsel::phonebook
