// The pure readers of the device-information answers, fed with answers as
// real phones give them (the value behind "+XXX:", as the channel's value
// query leaves it), and the command texts they build.
#include "phonemanager/access/info/InfoAnswers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "phonemanager/access/info/AnswerFields.h"
#include "connect/app/operators/OperatorTable.h"

namespace dravinsel::info {
namespace {

// Nine fields come from this one answer because each closing parenthesis takes a place of its own,
// while an opening one takes none. The order is SM, ME, group end, range, group end, 40, empty,
// quoted text, bare text, and the indexes below follow it.
TEST(AnswerFieldsTest, SplitsNumbersTextsRangesAndGroups) {
  const AnswerFields f = SplitAnswerFields("(\"SM\", \"ME \"),(1-250),40,,\"a,b)\" , bare text\r\nnext line");
  // This has to be an ASSERT: with fewer than nine fields, the indexing below would read past the
  // end.
  ASSERT_EQ(f.size(), 9u);
  EXPECT_TRUE(f[0].IsText() && f[0].quoted && f[0].text == "SM");
  EXPECT_TRUE(f[1].IsText() && f[1].text == "ME ") << "blanks inside quotes stay";
  EXPECT_TRUE(f[2].IsGroupEnd());
  EXPECT_TRUE(f[3].IsRange() && f[3].number == 1 && f[3].high == 250);
  EXPECT_TRUE(f[4].IsGroupEnd());
  EXPECT_TRUE(f[5].IsNumber() && f[5].number == 40);
  // The two commas after 40 enclose nothing. The empty field keeps its position, so a reader that
  // picks fields by index still finds the later ones.
  EXPECT_TRUE(f[6].IsEmpty());
  EXPECT_TRUE(f[7].IsText() && f[7].text == "a,b)") << "commas and parentheses inside quotes are text";
  // Blanks around an unquoted text are dropped, unlike those inside quotes in f[1].
  EXPECT_TRUE(f[8].IsText() && !f[8].quoted && f[8].text == "bare text") << "the line end ends the answer";
}

TEST(AnswerFieldsTest, KeepsLongTextsAndOrdersRanges) {
  const std::string hex(512, 'A');  // a UCS2 name of 128 characters
  const AnswerFields f = SplitAnswerFields("3,\"+49\",145,\"" + hex + "\"");
  ASSERT_EQ(f.size(), 4u);
  // Four hex digits per character make 128 * 4 = 512, so no fixed field length may cut the text.
  EXPECT_EQ(f[3].text.size(), 512u);
  // A range written backwards is swapped, so number is the lower end and high the upper one.
  const AnswerFields r = SplitAnswerFields("(2-0)");
  ASSERT_FALSE(r.empty());
  EXPECT_TRUE(r[0].IsRange() && r[0].number == 0 && r[0].high == 2);
  // Twenty nines do not fit in 64 bits. The digits stay text instead of wrapping round to a wrong
  // number.
  EXPECT_TRUE(SplitAnswerFields("99999999999999999999")[0].IsText()) << "too long for a number";
}

// Without a "+XXX:" prefix the whole line is the value. Empty lines in front are skipped, and
// whatever follows the line end is left out.
TEST(AnswerFieldsTest, ValueOfALine) {
  EXPECT_EQ(AnswerValue("+CSQ: 15,99\r\n\r\nOK"), "15,99");
  EXPECT_EQ(AnswerValue("\r\nREADY"), "READY");
}

struct PinCase {
  const char* value;
  int state;
};

// The value is compared as a whole but without case. A search for "SIM PIN" inside it would also
// hit "SIM PIN2" and "PH-SIM PIN", which are states of their own.
TEST(InfoAnswersTest, PinStates) {
  const PinCase cases[] = {
      {"READY", kSimReady},       {"SIM PIN", kSimPin},     {"SIM PIN2", kSimPin2},  {"PH-SIM PIN", kSimPhonePin},
      {"SIM PUK", kSimPuk},       {"SIM PUK2", kSimPuk2},   {"BLOCKED", kSimBlocked}, {"sim pin", kSimPin},
      {"", kSimUnknown},          {"PH-NET PIN", kSimUnknown},
  };
  for (const PinCase& c : cases) EXPECT_EQ(PinStateFromValue(c.value), c.state) << c.value;
}

// An empty level means that the value could not be read, which is not the same as a level of 0.
// The battery test below uses the same struct for charges.
struct LevelCase {
  const char* value;
  std::optional<int> level;
};

TEST(InfoAnswersTest, SignalLevels) {
  // The rows sit on the edges of the bands: 2 and 15 both give 3, 16 and 30 both give 4, and 31
  // gives 5. A reading of 99 gives 0, a valid result, while a quoted text in first place gives
  // none.
  const LevelCase cases[] = {{"99,99", 0}, {"31,0", 5}, {"15,0", 3}, {"16,0", 4}, {"0,0", 1},
                             {"1,7", 2},   {"30,0", 4}, {"2,0", 3},  {"", std::nullopt}, {"\"x\",0", std::nullopt}};
  for (const LevelCase& c : cases) EXPECT_EQ(SignalLevelFromValue(c.value), c.level) << c.value;
}

TEST(InfoAnswersTest, BatteryChargeRoamingAndMode) {
  // The first number is the power source: with 1 the result is -1 although a charge of 100 is
  // given. With 0 the charge counts; 80 passes through and 250 is brought down to 48. A source
  // without a charge gives no result.
  const LevelCase charges[] = {{"1,100", -1}, {"0,250", 48}, {"0,80", 80}, {"0", std::nullopt}, {"", std::nullopt}};
  for (const LevelCase& c : charges) EXPECT_EQ(BatteryChargeFromValue(c.value), c.level) << c.value;
  // The second field is the registration state, where 5 means roaming and 1 the home network.
  // Location and cell fields behind it change nothing.
  EXPECT_EQ(RoamingFromValue("0,5"), true);
  EXPECT_EQ(RoamingFromValue("0,1"), false);
  EXPECT_EQ(RoamingFromValue("2,5,\"00C3\",\"1A2B\""), true);
  // A lone 5 is the report mode, not the registration, so it must not be taken for roaming.
  EXPECT_EQ(RoamingFromValue("5"), std::nullopt);
  EXPECT_EQ(BatteryModeFromValue("2"), 2);
  EXPECT_EQ(BatteryModeFromValue(""), std::nullopt);
}

TEST(InfoAnswersTest, FunctionalityAndAttachment) {
  EXPECT_TRUE(FunctionalityFromValue("1"));
  EXPECT_FALSE(FunctionalityFromValue("0"));
  // Mode 4 is a valid answer too, but only 1 counts as full function here.
  EXPECT_FALSE(FunctionalityFromValue("4"));
  EXPECT_TRUE(FunctionalityFromValue("+CFUN: 1"));
  EXPECT_TRUE(AttachedFromValue("1"));
  EXPECT_FALSE(AttachedFromValue("0"));
}

TEST(InfoAnswersTest, SpeedLists) {
  const char* list = "(0,300,1200,2400,4800,9600,19200,38400,57600,115200,230400)";
  // The list goes up to 230400, yet the result is 115200, so the highest listed speed is not
  // simply passed on.
  EXPECT_EQ(MaxListedSpeed(list), 115200u);
  EXPECT_TRUE(SpeedListed(list, 0));
  EXPECT_TRUE(SpeedListed(list, 57600));
  EXPECT_FALSE(SpeedListed(list, 14400));
  EXPECT_FALSE(SpeedListed("(300-230400)", 57600)) << "ranges do not count";
  // A range lists no single speed, so the result is 57600 and not the range's upper end.
  EXPECT_EQ(MaxListedSpeed("(300-230400)"), 57600u);
  // The empty first group is passed over, and the speeds are taken from the second.
  EXPECT_EQ(MaxListedSpeed("(),(300,9600,19200)"), 19200u);
}

TEST(InfoAnswersTest, PasswordFacilitiesAndLocks) {
  PasswordFacilities f;
  ReadPasswordFacilities("(\"SC\",8),(\"P2\",8),(\"PS\",8),(\"AO\",4)", f);
  // Four facilities are listed but only SC, P2 and PS are counted; AO has no field here.
  EXPECT_EQ(f.count, 3);
  EXPECT_EQ(f.sc, "SC");
  EXPECT_EQ(f.p2, "P2");
  EXPECT_EQ(f.ps, "PS");
  PasswordFacilities none;
  ReadPasswordFacilities("(\"sc\",8)", none);
  EXPECT_EQ(none.count, 0) << "names compare with case";

  EXPECT_EQ(FacilityStatusFromAnswer("\r\n+CLCK: 1\r\n\r\nOK\r\n"), 1);
  // The second number is the class, and 1 is voice. Only the middle line has that class and status
  // 1, so taking simply the first or the last line would give 0.
  EXPECT_EQ(FacilityStatusFromAnswer("\r\n+CLCK: 0,2\r\n+CLCK: 1,1\r\n+CLCK: 0,4\r\nOK\r\n"), 1);
  // Class 7 is the sum 1 + 2 + 4 and so includes voice; its status 0 is the result.
  EXPECT_EQ(FacilityStatusFromAnswer("\r\n+CLCK: 0,7\r\nOK\r\n"), 0);
  // No status line gives an empty result, so that "not known" is not mistaken for "unlocked".
  EXPECT_EQ(FacilityStatusFromAnswer("\r\nOK\r\n"), std::nullopt);
  EXPECT_TRUE(HasLineWithText("\r\n+CLCK: 1", "+CLCK:"));
  // The prefix alone is not enough; something has to follow it on the line.
  EXPECT_FALSE(HasLineWithText("\r\n+CLCK:", "+CLCK:"));
}

TEST(InfoAnswersTest, PinAttemptsLeftAsPhonesAnswer) {
  struct Case {
    const char* answer;
    const char* name;
    // Empty means that the count is unknown. It must stay apart from 0, which would say that no
    // tries are left.
    std::optional<int> left;
    const char* why;
  };
  const Case cases[] = {
      {"\r\n+CPINR: SIM PIN,2,3\r\n\r\nOK\r\n", "SIM PIN", 2, "the standard form"},
      {"\r\n+CPINR: \"SIM PIN\",1,3\r\n\r\nOK\r\n", "SIM PIN", 1, "the name in quotes"},
      {"\r\n+CPINR: SIM PIN,3\r\nOK\r\n", "SIM PIN", 3, "without the default count"},
      {"\r\n+CPINR: SIM PIN,3,3\r\n+CPINR: SIM PUK,10,10\r\n+CPINR: SIM PIN2,0,3\r\nOK\r\n", "SIM PUK", 10,
       "every counter at once; the one asked is taken"},
      {"\r\n+CPINR: SIM PIN2,1,3\r\n+CPINR: SIM PIN,3,3\r\nOK\r\n", "SIM PIN", 3, "PIN2 is not the PIN"},
      {"\r\n+CPINR: sim pin,2,3\r\nOK\r\n", "SIM PIN", 2, "names in small letters"},
      {"\r\n+CPINR: SIM PIN,,3\r\nOK\r\n", "SIM PIN", std::nullopt, "no count"},
      {"\r\n+CPINR: SIM PIN,255,3\r\nOK\r\n", "SIM PIN", std::nullopt, "not a count of tries"},
      {"\r\n+CME ERROR: 4\r\n", "SIM PIN", std::nullopt, "a phone without the command"},
      {"\r\nOK\r\n", "SIM PIN", std::nullopt, "nothing listed"},
      {"\r\n+CPINR: SIM PIN,2,3\r\nOK\r\n", "", std::nullopt, "a state without a code"},
  };
  for (const Case& c : cases) EXPECT_EQ(PinAttemptsFromAnswer(c.answer, c.name), c.left) << c.why;
  // The name links a PIN state to its +CPINR line. A state that waits for no code gives an empty
  // name, for which the last case above finds no count.
  EXPECT_EQ(PinCounterName(kSimPin), "SIM PIN");
  EXPECT_EQ(PinCounterName(kSimPuk2), "SIM PUK2");
  EXPECT_EQ(PinCounterName(kSimReady), "");
}

TEST(InfoAnswersTest, IdentityBlockLinesAsHandsetsAnswerAti) {
  // Labels are matched without case, a blank before the colon is allowed, and the value begins
  // after the first colon. So "Revision : 1.2 12:30" gives "1.2 12:30".
  const std::vector<std::string> block{"Manufacturer: Velmoran", "MODEL:VX-C2", "Revision : 1.2 12:30",
                                       "ESN: 0x8F2A11C4", "IMEI:", "Model: second"};
  struct Case {
    const char* command;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"+CGMI", "Velmoran"},
      {"+CGMM", "VX-C2"},              // labels without case; the first line wins
      {"+CGMR", "1.2 12:30"},          // a colon inside the value stays
      {"+CGSN", "0x8F2A11C4"},         // an empty IMEI line gives way to the ESN
      {"+CIMI", std::nullopt},         // no label for it
  };
  for (const Case& c : cases) EXPECT_EQ(InfoBlockValue(block, c.command), c.value) << c.command;
  EXPECT_EQ(InfoBlockValue({"Velmoran VX-C2", "OK"}, "+CGMI"), std::nullopt) << "an unlabelled block names nothing";
}

TEST(InfoAnswersTest, CharacterSets) {
  EXPECT_EQ(CharSetCodeOf("ucs2"), kCharSetUcs2);
  EXPECT_EQ(CharSetCodeOf("UTF-8"), kCharSetUtf8);
  // An unknown set falls back to GSM, as does the unknown code 7 in the next line.
  EXPECT_EQ(CharSetCodeOf("PCCP437"), kCharSetGsm);
  EXPECT_EQ(CharSetNameOf(7), "GSM");
  EXPECT_EQ(CharSetFromValue("\"UCS2\""), "UCS2");
  EXPECT_EQ(CharSetFromValue("1"), std::nullopt);
  const std::vector<std::string> names = CharSetNamesFromList("(\"GSM\",\"IRA\",\"UCS2\")");
  EXPECT_EQ(names, (std::vector<std::string>{"GSM", "IRA", "UCS2"}));
  // The flag asks for a Unicode set. With it the list gives UCS2; without it GSM is chosen from
  // the same names.
  EXPECT_EQ(BestCharSet(names, true), kCharSetUcs2);
  EXPECT_EQ(BestCharSet(names, false), kCharSetGsm);
  EXPECT_EQ(BestCharSet({"UTF-8", "UCS2"}, true), kCharSetUtf8);
  // With no names at all GSM remains, so a caller gets a usable code even after an empty list.
  EXPECT_EQ(BestCharSet({}, true), kCharSetGsm);
}

// No comma stands between the two operator groups, so entries have to be told apart by their
// parentheses. The groups behind the empty field are the supported modes and formats and must not
// turn into operators.
TEST(InfoAnswersTest, OperatorListWithGroupsWithoutCommas) {
  const char* answer =
      "\r\n+COPS: (2,\"Velnet Mobile\",\"Velnet\",\"26201\")(1,\"Orvant\",\"ORV\",\"26202\"),,(0-4),(0-2)\r\n\r\nOK\r\n";
  const auto all = OperatorsFromList(answer, 10);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0], (OperatorEntry{2, "Velnet Mobile", "Velnet", "26201"}));
  EXPECT_EQ((*all)[1], (OperatorEntry{1, "Orvant", "ORV", "26202"}));
  // The second argument limits the number of entries, here to the first of two.
  EXPECT_EQ(OperatorsFromList(answer, 1)->size(), 1u);
  EXPECT_EQ(OperatorsFromList("\r\nOK\r\n", 10), std::nullopt) << "no colon";
}

TEST(InfoAnswersTest, OperatorListEdgeForms) {
  // An access technology behind the code, a name longer than its field.
  const auto list = OperatorsFromList("+COPS: (2,\"A very long operator name\",\"Short name 1\",\"26201\",2),(3,\"\",\"\",\"26203\",0)", 5);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  // Long names are cut to 19 characters and short ones to 11. The cut is made by length alone, so
  // "Short name " keeps its trailing blank.
  EXPECT_EQ((*list)[0].longName, "A very long operato");
  EXPECT_EQ((*list)[0].shortName, "Short name ");
  // An entry without names is kept, since its code still identifies the network.
  EXPECT_EQ((*list)[1], (OperatorEntry{3, "", "", "26203"}));
}

TEST(InfoAnswersTest, CurrentOperator) {
  // The lines below dereference this lookup, so the test must stop here if the table lacks the
  // code.
  ASSERT_TRUE(nuvoperators::OperatorName("20801"));
  EXPECT_EQ(OperatorFromValue("0,2,\"20801\""), std::string(*nuvoperators::OperatorName("20801")));
  // Format 2 announces a numeric code, which is looked up with or without quotes; a format 0 name
  // is returned as it stands.
  EXPECT_EQ(OperatorFromValue("0,2,20801"), std::string(*nuvoperators::OperatorName("20801")));
  EXPECT_EQ(OperatorFromValue("0,0,\"Velnet Mobile\""), "Velnet Mobile");
  EXPECT_EQ(OperatorFromValue("0,2,\"99999\""), "") << "a code the table lacks";
  EXPECT_EQ(OperatorFromValue("0"), "");
  // This pins the table's size, so adding or removing an entry means changing the number here too.
  EXPECT_EQ(nuvoperators::OperatorTableSize(), 334u);
}

TEST(InfoAnswersTest, ClockAnswers) {
  const auto c = ClockFromValue("\"05/03/14,10:20:30+04\"");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->time.year, 2005);
  EXPECT_EQ(c->time.month, 3);
  EXPECT_EQ(c->time.day, 14);
  EXPECT_EQ(c->time.hour, 10);
  EXPECT_EQ(c->time.minute, 20);
  EXPECT_EQ(c->time.second, 30);
  // The answer carries no weekday, so it has to be worked out from the date, with Sunday as 0.
  EXPECT_EQ(c->time.dayOfWeek, 1) << "14 March 2005 was a Monday";
  // Zones count quarters of an hour: +04 is one hour east, and -20 below is five hours west.
  EXPECT_EQ(c->zone, 4);
  EXPECT_EQ(ClockFromValue("\"24/12/31,23:59:59-20\"")->zone, -20);
  EXPECT_EQ(ClockFromValue("\"24/12/31,23:59:59\"")->zone, 0);
  EXPECT_EQ(ClockFromValue("\"24/13/31,23:59:59+00\""), std::nullopt) << "month 13";
  EXPECT_EQ(ClockFromValue("\"24/12/31\""), std::nullopt);
}

TEST(InfoAnswersTest, ClockCommandsAndZones) {
  // The third value is the weekday and the fourth the day. The weekday is left at 0 and does not
  // appear in the command.
  const plat::SystemTime t{2024, 3, 0, 1, 12, 5, 9, 0};
  EXPECT_EQ(ClockCommand(t, 4, true), "+CCLK=\"24/03/01,12:05:09+04\"");
  EXPECT_EQ(ClockCommand(t, -20, true), "+CCLK=\"24/03/01,12:05:09-20\"");
  // The zone has two digits behind its sign, so -2 becomes -02.
  EXPECT_EQ(ClockCommand(t, -2, true), "+CCLK=\"24/03/01,12:05:09-02\"");
  EXPECT_EQ(ClockCommand(t, 0, false), "+CCLK=\"24/03/01,12:05:09\"");
  struct {
    int bias, zone;
  } zones[] = {{-60, 4}, {300, -20}, {0, 0}, {-330, 22}, {-345, 23}, {-52, 3}, {-53, 4}, {210, -14}};
  for (const auto& z : zones) EXPECT_EQ(ZoneFromBias(z.bias), z.zone) << z.bias;
}

TEST(InfoAnswersTest, VolumeHexAndEuro) {
  struct {
    int percent, level;
  } volumes[] = {{0, 0}, {1, 1}, {25, 1}, {26, 2}, {50, 2}, {51, 3}, {75, 3}, {76, 4}, {100, 4}, {-3, -3}};
  // Each started quarter counts as a level, so 25 gives 1 and 26 gives 2. A negative percentage is
  // passed through unchanged.
  for (const auto& v : volumes) EXPECT_EQ(VolumeLevel(v.percent), v.level) << v.percent;

  const char* text = "4F";
  const char* cursor = text;
  EXPECT_EQ(ParseHexByte(cursor), 79);
  EXPECT_EQ(cursor, text + 2);
  const char* one = "4";
  cursor = one;
  // A single digit is taken as the high half, 4 * 16 = 64, and the cursor moves by one only, so it
  // stops on the terminator and not behind it.
  EXPECT_EQ(ParseHexByte(cursor), 64);
  EXPECT_EQ(cursor, one + 1);
  const char* letters = "g!";
  cursor = letters;
  EXPECT_EQ(ParseHexByte(cursor), 16 << 4);

  // The blank after the first \x80 ends the hex escape; directly followed by the 5, the escape
  // would take it in as a further digit. The text is six bytes long: 80, blank, 5, blank, 80, 80.
  const char euro[] = "\x80 5 \x80\x80";
  EXPECT_EQ(CountEuroSigns(euro, 6), 3u);
  EXPECT_EQ(CountEuroSigns(euro, 2), 1u);
}

TEST(InfoAnswersTest, FacilityNames) {
  EXPECT_TRUE(IsSendableFacility("SC"));
  EXPECT_TRUE(IsSendableFacility("AO"));
  EXPECT_FALSE(IsSendableFacility(""));
  // The name is placed between quotes in the command, so a quote inside it would close the text
  // early and turn the rest into further parameters.
  EXPECT_FALSE(IsSendableFacility("SC\",1,\"0000"));
}

}  // namespace
}  // namespace dravinsel::info
