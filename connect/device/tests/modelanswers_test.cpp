// The readers of the answers single device families give, as tables of what
// the devices send: the forms of the simulator and the broken, split and
// padded forms real phones, modules and cards send.
#include "connect/device/GSMModelAnswers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nuvgprs::modelanswers {
namespace {

struct IndicatorCase {
  const char* value;  // what QueryValue leaves of "+CIND: ..."
  std::optional<int> charge;
  std::optional<int> level;
  int service;
};
const IndicatorCase kIndicatorCases[] = {
    {"3,4,1", 60, 4, 1},
    {"3,7,0", 60, 1, 0},
    {"5,5,1,0,0,0", 100, 5, 1},
    {"0,0,0", 0, 0, 0},
    {" 2 , 3 , 1 ", 40, 3, 1},        // blanks around the items
    {"4,2", 80, 2, 1},                 // no service indicator: the flag stays 1
    {"4,2,\"x\"", 80, 2, 1},           // a text where the service belongs
    {"", std::nullopt, std::nullopt, 1},
    {"x,y,z", std::nullopt, std::nullopt, 1},
    {"\"battchg\",3", std::nullopt, 3, 1},  // the test form's names are no level
    {"3", 60, std::nullopt, 1},
    {"6,9,1", 19, 3, 1},               // beyond the scale: the modulo keeps it in range
    {"3,,1", 60, std::nullopt, 1},     // an empty field
    {"-1,-2,1", std::nullopt, std::nullopt, 1},  // negative: not available
    {"999999999,999999999,1", 79, 3, 1},         // huge values stay in range
};

TEST(ModelAnswersTest, TheIndicatorListGivesChargeSignalAndService) {
  for (const IndicatorCase& c : kIndicatorCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IndicatorChargeOf(c.value), c.charge);
    const std::optional<IndicatorSignal> signal = IndicatorSignalOf(c.value);
    ASSERT_EQ(signal.has_value(), c.level.has_value());
    if (signal) {
      EXPECT_EQ(signal->level, *c.level);
      EXPECT_EQ(signal->service, c.service);
    }
  }
}

struct PinCase {
  const char* text;
  int plain;
  int okFirst;
  int menu;
};
const PinCase kCollectedPinCases[] = {
    {"\r\n+CPIN: READY\r\n\r\nOK\r\n", 1, 1, 1},
    {"AT+CPIN?\r\r\n+CPIN: SIM PIN2\r\n\r\nOK\r\n", 4, 1, 4},  // echo, PIN2 before PIN
    {"\r\n+CPIN: SIM PIN\r\n", 2, 2, 2},                       // the OK not read yet
    {"\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", 2, 1, 2},             // LPGPRS160C: "OK" first
    {"\r\n+CPIN: PH-SIM PIN\r\n", 3, 3, 3},
    {"\r\n+CPIN: SIM PUK2\r\n", 6, 6, 6},
    {"\r\n+CPIN: SIM PUK\r\n", 5, 5, 5},
    {"\r\n+CPIN: BLOCKED\r\n", 0, 0, 0},
    {"\r\n+CPIN: MENU\r\n\r\nOK\r\n", 7, 1, 1},                // the Zentax card's menu
    {"\r\n+CME ERROR: 10\r\n", 7, 7, 7},
    {"\r\nERROR\r\n", 7, 7, 7},
    {"", 7, 7, 7},
    {"\r\n+cpin: sim pin\r\n", 2, 2, 2},                       // lower case
    {"\r\n+CPIN: \r\n\r\nOK\r\n", 7, 1, 7},                    // an empty state
};

TEST(ModelAnswersTest, CollectedPinAnswersAreReadInTheOrderOfEachFamily) {
  for (const PinCase& c : kCollectedPinCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CollectedPinStateOf(c.text, PinAnswerForm::kPlain), c.plain);
    EXPECT_EQ(CollectedPinStateOf(c.text, PinAnswerForm::kOkFirst), c.okFirst);
    EXPECT_EQ(CollectedPinStateOf(c.text, PinAnswerForm::kMenuReady), c.menu);
  }
}

TEST(ModelAnswersTest, TheUimCardNamesItsOwnStates) {
  const std::pair<const char*, int> cases[] = {
      {"+CPIN: READY", 1},   {"+CPIN: UIM PIN", 2},  {"+CPIN: UIM PIN2", 4}, {"+CPIN: PH-UIM PIN", 3},
      {"+CPIN: UIM PUK", 5}, {"+CPIN: UIM PUK2", 6}, {"+CPIN: BLOCKED", 0},  {"+CPIN: SIM PIN", 7},
      {"", 7},               {"ERROR", 7},
  };
  for (const auto& [text, state] : cases) EXPECT_EQ(UimPinStateOf(text), state) << text;
}

TEST(ModelAnswersTest, TheFirmwareLetterAfterTheVersionTellsTheCdmaFirmware) {
  const std::pair<const char*, bool> cases[] = {
      {"R5.10 WISMOQ 6.57g 2004", false}, {"WISMOQ6.57G", false},       {"wismoq 6.57g", false},
      {"R5.10 WISMOQ 6.57a 2004", true},  {"WISMOQ 6.57", true},         {"WISMOQ", true},
      {"", true},                         {"R7.45 WAVECOM 6.57g", true}, {"WISMOQ v 12.0.1g", false},
      {"WISMOQ 6.57 g", true},  // a blank between the version and the letter: not the letter
  };
  for (const auto& [revision, standard] : cases) EXPECT_EQ(IsStandardFirmwareRevision(revision), standard) << revision;
}

TEST(ModelAnswersTest, ARebrandedRevisionKeepsWhatFollowsTheMakersName) {
  EXPECT_EQ(RebrandedRevision("MARVO 1.24", 64), "WONU 1.24");
  EXPECT_EQ(RebrandedRevision("R1 marvo-2.0", 64), "WONU-2.0");  // the text before the name goes
  EXPECT_EQ(RebrandedRevision("WONU 1.24", 64), std::nullopt);   // rewritten once only
  EXPECT_EQ(RebrandedRevision("MARVO " + std::string(80, '9'), 64)->size(), 63u);
}

TEST(ModelAnswersTest, TheVolumeScalesOfTheFamilies) {
  const struct {
    int percent, seven, gain;
  } cases[] = {{0, 0, 0},    {-5, -5, -5}, {1, 1, 1},    {14, 1, 1},   {15, 2, 1},   {28, 2, 1},  {29, 3, 1},
               {33, 3, 1},   {34, 3, 2},   {50, 4, 2},   {66, 5, 2},   {67, 5, 3},   {84, 6, 3},  {85, 7, 3},
               {99, 7, 3},   {100, 7, 4},  {101, 7, 101}};
  for (const auto& c : cases) {
    EXPECT_EQ(SevenStepVolume(c.percent), c.seven) << c.percent;
    EXPECT_EQ(ReceiveGainLevel(c.percent), c.gain) << c.percent;
  }
}

std::vector<std::string> LongNames(const std::vector<gsminfo::OperatorRecord>& records) {
  std::vector<std::string> names;
  for (const gsminfo::OperatorRecord& r : records) names.push_back(r.longName + "/" + r.shortName + "/" + r.numeric);
  return names;
}

struct OperatorCase {
  const char* name;
  const char* answer;
  OperatorListForm form;
  std::vector<std::string> want;
};

const char kTwoLines[] =
    "\r\n+COPS: (2,\"Velnet Mobile\",\"Velnet\",\"26201\"),,(0-4),(0-2)\r\n"
    "+COPS: (3,\"Orvant\",\"Orvant\",\"26202\"),,(0-4),(0-2)\r\n\r\nOK\r\n";
const char kGroupsOnLines[] =
    "\r\n+COPS: (2,\"Velnet Mobile\",\"Velnet\",\"26201\"),\r\n(3,\"Orvant\",\"Orvant\",\"26202\"),,(0-4),(0-2)\r\n\r\nOK\r\n";

const OperatorCase kOperatorCases[] = {
    {"generic, one line", "+COPS: (2,\"A\",\"a\",\"1\"),(1,\"B\",\"b\",\"2\"),,(0-4),(0-2)", OperatorListForm::kGeneric,
     {"A/a/1", "B/b/2"}},
    // The mode list behind the first line ends the generic reading there.
    {"generic, a line per operator", kTwoLines, OperatorListForm::kGeneric, {"Velnet Mobile/Velnet/26201"}},
    {"T39 family, a line per operator", kTwoLines, OperatorListForm::kEveryColon,
     {"Velnet Mobile/Velnet/26201", "Orvant/Orvant/26202"}},
    {"Novatel, a line per operator", kTwoLines, OperatorListForm::kEveryCopsLine,
     {"Velnet Mobile/Velnet/26201", "Orvant/Orvant/26202"}},
    // A ':' inside a name starts nothing.
    {"Novatel, a colon in a name", "+COPS: (2,\"Net: One\",\"N1\",\"26203\")\r\n+COPS: (1,\"B\",\"b\",\"2\")",
     OperatorListForm::kEveryCopsLine, {"Net: One/N1/26203", "B/b/2"}},
    {"Nokia 6100, groups on two lines", kGroupsOnLines, OperatorListForm::kFirstLineJoined,
     {"Velnet Mobile/Velnet/26201", "Orvant/Orvant/26202"}},
    {"QX3, groups on three lines",
     "+COPS: (2,\"A\",\"a\",\"1\"),\r\n(1,\"B\",\"b\",\"2\"),\r\n(3,\"C\",\"c\",\"3\"),,(0-4),(0-2)",
     OperatorListForm::kEveryLineJoined, {"A/a/1", "B/b/2", "C/c/3"}},
    // The GC7x leaves fields empty; with the empty fields dropped the next
    // name moves up.
    {"GC7x, an empty short name", "+COPS: (2,\"Velnet Mobile\",,\"26201\"),(1,\"B\",\"b\",\"2\"),,(0-4),(0-2)",
     OperatorListForm::kEmptyFieldsDropped, {"Velnet Mobile/26201/", "B/b/2"}},
    {"GC7x, a name with two commas", "+COPS: (2,\"A,,B\",\"ab\",\"1\")", OperatorListForm::kEmptyFieldsDropped,
     {"A,,B/ab/1"}},
    {"empty names skipped", "+COPS: (2,\"\",\"\",\"\"),(1,\"B\",\"b\",\"2\")", OperatorListForm::kEveryColon, {"B/b/2"}},
    {"unquoted numeric code", "+COPS: (2,\"A\",\"a\",26201)", OperatorListForm::kEveryColon, {"A/a/26201"}},
    {"no colon", "OK", OperatorListForm::kEveryColon, {}},
    {"garbage", "+COPS: garbage", OperatorListForm::kEveryCopsLine, {}},
    {"cut in a group", "+COPS: (2,\"A\",\"a\",\"1\"),(1,\"B", OperatorListForm::kEveryColon, {"A/a/1"}},
    {"no operator, only the lists", "+COPS: ,,(0-4),(0-2)", OperatorListForm::kEveryColon, {}},
};

TEST(ModelAnswersTest, EachFamilysOperatorListIsReadWhole) {
  for (const OperatorCase& c : kOperatorCases) {
    EXPECT_EQ(LongNames(OperatorsOfForm(c.answer, c.form, 16, false)), c.want) << c.name;
  }
  // The capacity is shared by all lines.
  EXPECT_EQ(OperatorsOfForm(kTwoLines, OperatorListForm::kEveryColon, 1, false).size(), 1u);
}

TEST(ModelAnswersTest, TheZ1010TakesTheTablesNameForAKnownCode) {
  const std::vector<gsminfo::OperatorRecord> records =
      OperatorsOfForm("+COPS: (2,\"26201\",\"x\",\"26201\")\r\n+COPS: (1,\"Mine\",\"m\",\"99999\")",
                      OperatorListForm::kEveryColon, 8, true);
  ASSERT_EQ(records.size(), 2u);
  const std::optional<std::string> known = gsminfo::LookupOperatorName("26201");
  ASSERT_TRUE(known.has_value());
  EXPECT_EQ(records[0].longName, known->substr(0, 19));
  EXPECT_EQ(records[1].longName, "Mine");  // a code the table does not know keeps its name
}

TEST(ModelAnswersTest, VoiceMailAndTheRawSecondLine) {
  EXPECT_EQ(VoiceMailOf("1,2,0"), (std::pair<int, int>{2, 0}));
  EXPECT_EQ(VoiceMailOf("1,3"), (std::pair<int, int>{3, 0}));
  EXPECT_EQ(VoiceMailOf("1,3,x"), (std::pair<int, int>{3, 0}));
  EXPECT_EQ(VoiceMailOf("x,3,1"), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(VoiceMailOf(""), (std::pair<int, int>{0, 0}));

  EXPECT_EQ(SecondLineOf("\r\n+CBC: 0,75\r\n", 64), "0,75");
  EXPECT_EQ(SecondLineOf("\r\n+CBC: 0,75\r\n\r\nOK\r\n", 64), "0,75");
  EXPECT_EQ(SecondLineOf("\r\n+CBC: 0,75", 64), std::nullopt);  // cut before its line end
  EXPECT_EQ(SecondLineOf("+CBC: 0,75\r\n", 64), std::nullopt);
  EXPECT_EQ(SecondLineOf("\r\n" + std::string(70, '1') + "\r\n", 64), std::nullopt);  // longer than the field
}

}  // namespace
}  // namespace nuvgprs::modelanswers
