// The GSM information part's readers as tables of what phones, modems and
// cards answer: the 27.007 forms, the variants of real devices (blanks,
// missing or extra fields, unquoted texts, lower case) and the broken ones
// (empty, truncated, text where a number belongs), each with the value the
// operation gives for it.
#include "connect/device/GSMInfoAnswers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "connect/app/operators/OperatorTable.h"
#include "platform/text/CodePage.h"

namespace nuvgprs::gsminfo {
namespace {

// Letter case and surrounding quotes do not matter to the state, but the words must be whole. "SIM
// P" is not completed to "SIM PIN", and "PH-NET PIN" ends in PIN yet gives kPinUnknown, so a
// caller cannot mistake a network lock for a request for the SIM's code.
TEST(GsmInfoAnswers, PinStates) {
  const struct {
    const char* value;
    int state;
  } cases[] = {
      {"READY", kPinReady},
      {"SIM PIN", kPinSim},
      {"SIM PIN2", kPinSim2},  // not taken for "SIM PIN"
      {"PH-SIM PIN", kPinPhoneSim},
      {"SIM PUK", kPinPuk},
      {"SIM PUK2", kPinPuk2},
      {"BLOCKED", kPinBlocked},
      {"sim pin", kPinSim},            // lower case
      {"\"SIM PIN\"", kPinSim},        // quoted, as some modules answer
      {"PH-NET PIN", kPinUnknown},
      {"", kPinUnknown},
      {"SIM P", kPinUnknown},          // cut
  };
  // A failed EXPECT lets the loop go on, so the value streamed behind it is what tells which row
  // of the table failed.
  for (const auto& c : cases) EXPECT_EQ(PinStateOf(c.value), c.state) << c.value;
}

// The forms phones answer +CPINR with: the counter named bare or quoted,
// with or without its tag and the default count, several counters at once,
// and answers that give no count a user could be told.
TEST(GsmInfoAnswers, AttemptsLeftOfACounter) {
  // With two numbers behind the name, the first is the count left and the second the default, so
  // "SIM PIN,2,3" gives 2; a single number is the count itself. An empty first number is not
  // replaced by the default: "SIM PIN,,3" gives -1, the same result as for a missing counter. 255
  // is a readable number but gives -1 too, while 10 is accepted for the PUK.
  const struct {
    const char* value;
    const char* name;
    int left;
  } cases[] = {
      {"SIM PIN,2,3", "SIM PIN", 2},
      {"+CPINR: \"SIM PIN\",1,3", "SIM PIN", 1},
      {"SIM PIN,3", "SIM PIN", 3},
      {"SIM PIN2,1,3\r\nSIM PIN,3,3", "SIM PIN", 3},  // PIN2 is not the PIN
      {"+CPINR: SIM PIN,3,3\r\n+CPINR: SIM PUK,10,10\r\n", "SIM PUK", 10},
      {"sim pin, 2 ,3", "SIM PIN", 2},
      {"SIM PUK,10,10", "SIM PIN", -1},
      {"SIM PIN,,3", "SIM PIN", -1},
      {"SIM PIN,255,3", "SIM PIN", -1},
      {"SIM PIN,x,3", "SIM PIN", -1},
      {"", "SIM PIN", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(PinAttemptsOf(c.value, c.name), c.left) << c.value;
  // These names are the ones the counter lookup above takes. Ready and blocked have no counter to
  // look up, which the empty name tells the caller.
  EXPECT_EQ(PinCounterName(kPinSim), "SIM PIN");
  EXPECT_EQ(PinCounterName(kPinPuk), "SIM PUK");
  EXPECT_TRUE(PinCounterName(kPinReady).empty());
  EXPECT_TRUE(PinCounterName(kPinBlocked).empty());
}

TEST(GsmInfoAnswers, CodesThatMayGoIntoACommand) {
  // A PIN has four to eight digits and a PUK exactly eight, so "1234" passes as a PIN alone and
  // "12345678" as both. The codes are put between quotes in a command line: a quote would end the
  // parameter, a carriage return the line, and a semicolon could start another command.
  const struct {
    const char* code;
    bool pin;
    bool puk;
  } cases[] = {
      {"1234", true, false},      {"12345678", true, true}, {"123", false, false},
      {"123456789", false, false}, {"12a4", false, false},  {"12\"4", false, false},
      {"1234\r", false, false},    {"", false, false},      {"1234;", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPinCode(c.code), c.pin) << c.code;
    EXPECT_EQ(IsPukCode(c.code), c.puk) << c.code;
  }
  // A facility name is two letters or digits in either case. It goes between quotes as well, so a
  // quote in it is refused, and so is a third character.
  EXPECT_TRUE(IsFacilityName("SC"));
  EXPECT_TRUE(IsFacilityName("p2"));
  EXPECT_FALSE(IsFacilityName("S\""));
  EXPECT_FALSE(IsFacilityName("SCX"));
}

TEST(GsmInfoAnswers, PasswordFacilities) {
  // The count covers the facilities that have a field in the record, not all those listed: the
  // first row lists four, but AO has no field, so the count is 3. A name is stored as the phone
  // spelled it, which is why "sc" stays in lower case.
  const struct {
    const char* value;
    int count;
    const char* sc;
    const char* p2;
    const char* ps;
  } cases[] = {
      {"(\"PS\",8),(\"SC\",8),(\"AO\",4),(\"P2\",8)", 3, "SC", "P2", "PS"},
      {"(SC,8),(AO,4)", 1, "SC", "", ""},  // unquoted names
      {"(\"sc\",8)", 1, "sc", "", ""},
      {"", 0, "", "", ""},
      {"(\"S", 0, "", "", ""},  // cut inside the name
  };
  for (const auto& c : cases) {
    // A new record for each row, so that a name left from the row before cannot hide a field that
    // was not filled.
    PasswordFacilities record;
    ReadPasswordFacilities(c.value, record);
    EXPECT_EQ(record.count, c.count) << c.value;
    EXPECT_EQ(record.sc, c.sc) << c.value;
    EXPECT_EQ(record.p2, c.p2) << c.value;
    EXPECT_EQ(record.ps, c.ps) << c.value;
  }
}

TEST(GsmInfoAnswers, SignalBars) {
  // The rows stand on both sides of each step: 0 gives one bar, 1 two, 2 to 15 three, 16 to 30
  // four and 31 five. Numbers outside 0 to 31, among them the 99 for "not known", give 0 bars.
  // That is a reading, unlike the empty optional, which means that no number could be read at all.
  const struct {
    const char* value;
    std::optional<int> bars;
  } cases[] = {
      {"0,99", 1}, {"1,0", 2},   {"2,0", 3},       {"15,7", 3},     {"16,0", 4},        {"30,0", 4},
      {"31,0", 5}, {"99,99", 0}, {"32,0", 0},      {"-1,0", 0},     {" 17, 99", 4},     {"17", 4},
      {"", {}},    {",99", 0},  {"\"20\",0", {}}, {"abc", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SignalBarsOf(c.value), c.bars) << c.value;
}

TEST(GsmInfoAnswers, BatteryCharge) {
  // The first field is the power source, and the charge counts just when it is 0, the phone
  // running from its battery; for 1 and 2 the result is -1. So -1 is a valid answer without a
  // charge, while the empty optional stands for an answer that could not be read. The modulo
  // leaves 100 as it is and turns 150 into 150 - 101 = 49.
  const struct {
    const char* value;
    std::optional<int> charge;
  } cases[] = {
      {"0,100", 100}, {"0,80", 80}, {"1,50", -1}, {"2,0", -1}, {"0,0", 0},
      {"0,150", 49},  // modulo 101, as the charge field is read
      {"0,-5", -1},   {"0", {}},    {"", {}},     {"x,80", {}}, {"0,80,4100", 80},
  };
  for (const auto& c : cases) EXPECT_EQ(BatteryChargeOf(c.value), c.charge) << c.value;
}

TEST(GsmInfoAnswers, Roaming) {
  // The registration state is the second field, behind the reporting mode, and 5 means registered
  // while roaming. A lone "5" has no second field and therefore does not count, nor does a quoted
  // "5".
  EXPECT_TRUE(IsRoamingValue("0,5"));
  EXPECT_TRUE(IsRoamingValue("2,5,\"00C3\",\"1A2B\""));
  EXPECT_FALSE(IsRoamingValue("0,1"));
  EXPECT_FALSE(IsRoamingValue("5"));
  EXPECT_FALSE(IsRoamingValue(""));
  EXPECT_FALSE(IsRoamingValue("0,\"5\""));
}

TEST(GsmInfoAnswers, RadioFunctionLevel) {
  // Level 1 is the one tried here that counts as on. Level 4 is not zero, yet in 27.007 it
  // switches the radio off, so a test for "not 0" would be wrong. Brackets, quotes and the
  // answer's own prefix may stand before the number.
  EXPECT_EQ(RadioOnOf("+CFUN: 1"), 1);
  EXPECT_EQ(RadioOnOf("1"), 1);
  EXPECT_EQ(RadioOnOf("+CFUN: 0"), 0);
  EXPECT_EQ(RadioOnOf("+CFUN: 4"), 0);
  EXPECT_EQ(RadioOnOf("(\"1\")"), 1);
  EXPECT_EQ(RadioOnOf(""), 0);
}

TEST(GsmInfoAnswers, SpeedLists) {
  // The list goes past what the driver picks by itself: 230400 is passed over and 115200 is the
  // result, the largest entry up to that cap.
  const char* simulator = "(0,300,1200,2400,4800,9600,19200,38400,57600,115200,230400)";
  EXPECT_EQ(MaxSpeedOf(simulator), 115200u);
  // Zero stands for automatic speed detection in this list and is looked up like any other entry.
  EXPECT_TRUE(SpeedListed(simulator, 0));
  EXPECT_TRUE(SpeedListed(simulator, 9600));
  EXPECT_FALSE(SpeedListed(simulator, 4711));
  EXPECT_EQ(MaxSpeedOf("(0-115200)"), 57600u);  // ranges are not expanded
  EXPECT_FALSE(SpeedListed("(0-115200)", 9600));
  EXPECT_EQ(MaxSpeedOf("(),(300,1200,2400,4800,9600,19200)"), 19200u);
  // Both entries lie above the cap, so nothing is left to choose and the fallback of 57600 is
  // returned, as for an empty answer. A result of 57600 therefore does not prove that the device
  // listed that speed.
  EXPECT_EQ(MaxSpeedOf("(230400,460800)"), 57600u);
  EXPECT_EQ(MaxSpeedOf(""), 57600u);
  EXPECT_EQ(MaxSpeedOf("(0,300,1200,96"), 1200u);  // cut: the last number may be half
}

TEST(GsmInfoAnswers, CharacterSets) {
  // Names are matched without regard to case, and IRA shares the code of the GSM set.
  EXPECT_EQ(CharSetCode("ucs2"), kCharSetUcs2);
  EXPECT_EQ(CharSetCode("UTF-8"), kCharSetUtf8);
  EXPECT_EQ(CharSetCode("IRA"), kCharSetGsm);
  EXPECT_EQ(CharSetName(7), "GSM");
  EXPECT_EQ(FirstTextItem("\"UCS2\""), "UCS2");
  EXPECT_EQ(FirstTextItem("UCS2"), std::nullopt);  // a bare word is no text item
  EXPECT_EQ(TextItems("(\"GSM\",\"UCS2\",\"IRA\")"), (std::vector<std::string>{"GSM", "UCS2", "IRA"}));
  // Reading stops at the first item that is not quoted text. The 5 is not skipped, so the "IRA"
  // behind it is lost and just "GSM" is returned.
  EXPECT_EQ(TextItems("(\"GSM\",5,\"IRA\")"), (std::vector<std::string>{"GSM"}));

  // With the preference set, UTF-8 goes before UCS2 and UCS2 before GSM; without it GSM is taken
  // even when UCS2 is listed first. IRA is not accepted in place of GSM here, although CharSetCode
  // gives both the same code, so a list without any of the three names gives 0.
  const struct {
    std::vector<std::string> listed;
    bool prefer;
    int choice;
  } cases[] = {
      {{"GSM", "UCS2", "UTF-8"}, true, kCharSetUtf8},
      {{"GSM", "UCS2"}, true, kCharSetUcs2},
      {{"gsm", "ucs2"}, true, kCharSetUcs2},
      {{"GSM", "PCCP437"}, true, kCharSetGsm},
      {{"UCS2", "GSM"}, false, kCharSetGsm},
      {{"IRA", "8859-1"}, true, 0},
      {{}, true, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseCharSet(c.listed, c.prefer), c.choice);
}

TEST(GsmInfoAnswers, UnicodeNeedFollowsTheAnsiPage) {
  // The ANSI page is shared state, so the destructor resets it at the end of each block, also when
  // a check in it fails. The constructor uses EXPECT because gtest's ASSERT returns from the
  // function, which a constructor does not allow.
  struct PageScope {
    explicit PageScope(plat::CodePageId page) { EXPECT_TRUE(plat::SetAnsiCodePage(page)); }
    ~PageScope() { plat::ResetAnsiCodePage(); }
  };
  {
    PageScope page(1252);
    EXPECT_FALSE(NeedsUnicodeText("Hello"));
    EXPECT_FALSE(NeedsUnicodeText("caf\xE9"));  // one byte, one unit
    EXPECT_FALSE(NeedsUnicodeText(""));
  }
  {
    // On page 1250 the byte E8 is the letter U+010D. It is one byte and one unit, like the
    // accented letter on page 1252, but lies above 0xFF, so equal lengths alone do not mean that
    // plain text is enough.
    PageScope page(1250);
    EXPECT_TRUE(NeedsUnicodeText("\xE8"));
    EXPECT_FALSE(NeedsUnicodeText("plain"));
  }
  {
    // This is the same word as on page 1252, where it needed no Unicode. The answer belongs to the
    // text and the page together and must not be kept across a change of page.
    PageScope page(65001);
    EXPECT_TRUE(NeedsUnicodeText("caf\xC3\xA9"));  // two bytes, one unit
    EXPECT_FALSE(NeedsUnicodeText("cafe"));
  }
}

TEST(GsmInfoAnswers, OperatorLists) {
  const OperatorRecord velnet{2, "Velnet Mobile", "Velnet", "26201"};
  const OperatorRecord orvant{1, "Orvant", "Orvant", "26202"};
  // An operator group holds the status, the long name, the short name and the numeric code. The
  // groups (0-4) and (0-2) at the end list modes and name formats and must not turn into
  // operators. The cut row shows the room in the fields: 19 characters for the long name and 11
  // each for the short name and the code, so the twelve digits of 262019999999 lose their last.
  const struct {
    const char* answer;
    std::vector<OperatorRecord> operators;
  } cases[] = {
      {"\r\n+COPS: (2,\"Velnet Mobile\",\"Velnet\",\"26201\"),(1,\"Orvant\",\"Orvant\",\"26202\"),,(0-4),(0-2)\r\n\r\nOK\r\n",
       {velnet, orvant}},
      {"+COPS: (2,\"Velnet Mobile\",\"Velnet\",\"26201\")(1,\"Orvant\",\"Orvant\",\"26202\"),,(0-4),(0-2)", {velnet, orvant}},
      {"+COPS: (2,\"Velnet Mobile\",\"Velnet\",\"26201\"),\r\n(1,\"Orvant\",\"Orvant\",\"26202\"),,(0-4),(0-2)",
       {velnet, orvant}},
      // the numeric name unquoted, an access technology behind it
      {"+COPS: (2,\"Velnet Mobile\",\"Velnet\",26201,2)", {velnet}},
      // a group without names is not an operator
      {"+COPS: (3,\"\",\"\",\"\"),(1,\"Orvant\",\"Orvant\",\"26202\")", {orvant}},
      // names cut to their fields
      {"+COPS: (1,\"A very long operator name\",\"Shortish name\",\"262019999999\")",
       {{1, "A very long operato", "Shortish na", "26201999999"}}},
      // a group of parentheses inside a quoted name
      {"+COPS: (1,\"Velnet (Mobile)\",\"Velnet\",\"26201\")", {{1, "Velnet (Mobile)", "Velnet", "26201"}}},
      {"+COPS: (2,\"Velnet Mob", {}},  // cut inside the first group
      {"+COPS: ,,(0-4),(0-2)", {}},
      {"no operator answer", {}},
      {"", {}},
  };
  // Ten is more than any row lists, so here the limit does not shape the result; the check below
  // lowers it to 1 and expects the first group in the phone's order.
  for (const auto& c : cases) EXPECT_EQ(OperatorsOf(c.answer, 10), c.operators) << c.answer;
  EXPECT_EQ(OperatorsOf(cases[0].answer, 1), std::vector<OperatorRecord>{velnet}) << "the caller's count is the limit";
}

TEST(GsmInfoAnswers, CurrentOperator) {
  // the table is the phone manager's: the same lookup rule in both programs
  const std::string telekom(nuvoperators::OperatorName("26201").value_or(""));
  // An empty name would make the rows for a known code look the same as the row for an unknown
  // one, so the test stops here if the table lacks the code.
  ASSERT_FALSE(telekom.empty());
  // A third field made of digits is looked up in the table, and a text is returned as it stands.
  // An unknown code such as 99999 gives an empty name, not the digits themselves.
  const struct {
    const char* value;
    std::string name;
  } cases[] = {
      {"0,2,\"26201\"", telekom},
      {"0,2,26201", telekom},
      {"0,0,\"Velnet Mobile\"", "Velnet Mobile"},
      {"1,1,\"Velnet\",2", "Velnet"},
      {"\"26201\"", telekom},  // the code alone
      {"0,2,\"99999\"", ""},   // a code the table does not know
      {"0", ""},               // not registered
      {"", ""},
      {"0,2,\"262", ""},       // cut
  };
  for (const auto& c : cases) EXPECT_EQ(OperatorOf(c.value), c.name) << c.value;
  // A value with a single field is returned whole, which lets the code alone be named like the
  // full answer.
  EXPECT_EQ(ExtractThirdField("0,2,26201"), "26201");
  EXPECT_EQ(ExtractThirdField("26201"), "26201");
}

TEST(GsmInfoAnswers, Clock) {
  // The time's fields run year, month, weekday, day, so {2024, 3, 5, 1, ...} is Friday, 1 March.
  // The answer carries no weekday; it is worked out from the date. Zones count quarter hours, so
  // -20 is five hours behind. An impossible date voids the whole reading, but an impossible zone
  // just becomes 0 and the time is kept.
  const struct {
    const char* value;
    bool read;
    plat::SystemTime time;
    int zone;
  } cases[] = {
      {"\"24/03/01,12:00:00+04\"", true, {2024, 3, 5, 1, 12, 0, 0, 0}, 4},
      {"24/03/01,12:00:00", true, {2024, 3, 5, 1, 12, 0, 0, 0}, 0},  // unquoted, no zone
      {"\"24/03/01,12:00:00-20\"", true, {2024, 3, 5, 1, 12, 0, 0, 0}, -20},
      {"\"24/02/29,23:59:59+00\"", true, {2024, 2, 4, 29, 23, 59, 59, 0}, 0},
      {"\"23/02/29,10:00:00+00\"", false, {}, 0},  // no such day
      {"\"24/13/01,10:00:00+00\"", false, {}, 0},
      {"\"24/03/0", false, {}, 0},  // cut
      {"", false, {}, 0},
      {"\"24/03/01,12:00:00+999\"", true, {2024, 3, 5, 1, 12, 0, 0, 0}, 0},  // no zone is that far
  };
  for (const auto& c : cases) {
    const std::optional<ClockReading> reading = ClockOf(c.value);
    // ASSERT is needed because the reading is dereferenced below; rows that rightly give no
    // reading leave the loop body at the next line.
    ASSERT_EQ(reading.has_value(), c.read) << c.value;
    if (!reading) continue;
    EXPECT_EQ(reading->time, c.time) << c.value;
    EXPECT_EQ(reading->zone, c.zone) << c.value;
  }
}

TEST(GsmInfoAnswers, ClockCommandsAndZones) {
  // The bias is in minutes, and the zone in quarter hours with the opposite sign: 300 gives -300 /
  // 15 = -20. The division rounds to the nearest quarter, so 7 minutes give 0 but 8 give -1.
  const struct {
    int bias;
    int zone;
  } zones[] = {{-60, 4}, {300, -20}, {0, 0}, {-330, 22}, {-120, 8}, {7, 0}, {8, -1}, {-8, 1}, {-345, 23}};
  for (const auto& z : zones) EXPECT_EQ(ZoneFromBias(z.bias), z.zone) << z.bias;
  // The weekday is left at 0 although the date is a Friday, because the command does not carry it.
  // The one-digit hour, minute and second show the padding to two digits.
  const plat::SystemTime t{2024, 3, 0, 1, 9, 5, 7, 0};
  EXPECT_EQ(ClockCommand(t, 4, true), "+CCLK=\"24/03/01,09:05:07+04\"");
  EXPECT_EQ(ClockCommand(t, -20, true), "+CCLK=\"24/03/01,09:05:07-20\"");
  EXPECT_EQ(ClockCommand(t, -4, true), "+CCLK=\"24/03/01,09:05:07-04\"");
  EXPECT_EQ(ClockCommand(t, 4, false), "+CCLK=\"24/03/01,09:05:07\"");
}

TEST(GsmInfoAnswers, CallSettingLines) {
  // The record has another order than the line: direction, state, mode, number, then the call's
  // index and the multiparty flag. "2,1,4,0,1" is call 2 with direction 1 and state 4, so the 2
  // moves to the fifth place.
  EXPECT_EQ(CallOf(" 1,0,0,0,0,\"+4917012345\",145"), (CallRecord{0, 0, 0, "+4917012345", 1, 0}));
  EXPECT_EQ(CallOf("2,1,4,0,1"), (CallRecord{1, 4, 0, "", 2, 1}));
  // Unquoted numbers as some cards list them: taken with their type behind.
  EXPECT_EQ(CallOf("1,0,0,0,0,0301234567,129"), (CallRecord{0, 0, 0, "0301234567", 1, 0}));
  EXPECT_EQ(CallOf("1,0,0,0,0,+4930123,145"), (CallRecord{0, 0, 0, "+4930123", 1, 0}));
  EXPECT_EQ(CallOf("1,0,0,0,0,,129"), (CallRecord{0, 0, 0, "", 1, 0}));    // no number: the type is none
  EXPECT_EQ(CallOf("1,0,0,0,0,0301234567"), (CallRecord{0, 0, 0, "", 1, 0}));  // no type: not told from one
  EXPECT_EQ(CallOf("1,0,x,0,0"), std::nullopt);
  EXPECT_EQ(CallOf("1,0,0"), std::nullopt);
  // The second field is a sum of service classes in which voice is 1. A 7 contains voice and is
  // accepted, a 4 does not and gives no status; a line without a class counts as it is.
  EXPECT_EQ(FacilityStatusOf(" 1"), 1);
  EXPECT_EQ(FacilityStatusOf(" 0,7"), 0);
  EXPECT_EQ(FacilityStatusOf(" 1,4"), std::nullopt);
  EXPECT_EQ(CallWaitingStatusOf(" 1,1", 1), 1);
  EXPECT_EQ(CallWaitingStatusOf(" 1,4", 1), std::nullopt);
  // The time is found with or without the empty fields before it: ",,,20" and ",20" both give 20.
  // The class stored is the one in the line, hence 7 in the second row.
  EXPECT_EQ(ForwardingOf(" 1,1,\"+4930111222\",145,,,20", 2, 1), (ForwardingRecord{2, 1, 1, "+4930111222", 145, 20}));
  EXPECT_EQ(ForwardingOf(" 1,7,\"+4930111222\",145,20", 2, 1), (ForwardingRecord{2, 1, 7, "+4930111222", 145, 20}));
  EXPECT_EQ(ClirOf(" 0,4"), std::make_pair(0, 4));
  EXPECT_EQ(CallerIdOf("\r\nRING\r\n\r\n+CLIP: \"+4930111222\",145\r\n"), "+4930111222");
  EXPECT_EQ(CallerIdOf("\r\nRING\r\n"), std::nullopt);
  // The text behind the prefix keeps its leading blank, which is why the line readers above are
  // tried with values such as " 1,1".
  EXPECT_EQ(AnswerLinesAfter("\r\n+CLCC: 1,0\r\n+CLCC: 2,1\r\nOK\r\n", "+CLCC:"),
            (std::vector<std::string>{" 1,0", " 2,1"}));
}

TEST(GsmInfoAnswers, CallProgressAndDialText) {
  EXPECT_EQ(CallProgressOf("\r\nOK\r\n", 1), CallProgress::kOk);
  EXPECT_EQ(CallProgressOf("\r\nCONNECT 9600\r\n", 0), CallProgress::kConnect);
  EXPECT_EQ(CallProgressOf("\r\nNO CARRIER\r\n", 0), CallProgress::kNoCarrier);
  EXPECT_EQ(CallProgressOf("\r\nBUSY\r\n", 0), CallProgress::kBusy);
  EXPECT_EQ(CallProgressOf("\r\nRING\r\n", 0), CallProgress::kNothing);
  // The plus, star and hash signs belong to dialling and pass. A semicolon followed by more text,
  // or a carriage return, would let a number carry a second command.
  EXPECT_TRUE(IsDialText("+4930111222"));
  EXPECT_TRUE(IsDialText("*99***1#"));
  EXPECT_FALSE(IsDialText("123;+CPWD=\"SC\""));
  EXPECT_FALSE(IsDialText("123\r"));
  EXPECT_FALSE(IsDialText(""));
}

TEST(GsmInfoAnswers, VolumeLevels) {
  // The levels are quarters rounded up: 25 percent is still level 1 and 26 is already level 2. A
  // negative value is passed through and not raised to 0.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {25, 1}, {26, 2}, {50, 2}, {51, 3}, {75, 3}, {76, 4}, {100, 4}, {-3, -3}};
  for (const auto& [percent, level] : cases) EXPECT_EQ(VolumeLevel(percent), level) << percent;
}

TEST(GsmInfoAnswers, AnswerCompleteAndHexBytes) {
  // The prefix alone is not enough, since its value may still be on the way; some text must follow
  // it. With 1 as the last argument even an empty text counts as complete.
  EXPECT_TRUE(AnswerComplete("\r\n+CPIN: READY", "+CPIN:", 0));
  EXPECT_FALSE(AnswerComplete("\r\n+CPIN:", "+CPIN:", 0));
  EXPECT_FALSE(AnswerComplete("\r\n", "+CPIN:", 0));
  EXPECT_TRUE(AnswerComplete("", "+CPIN:", 1));

  // The pointer moves over two characters even when they are not hex digits, so a loop over bad
  // text still advances, but it stops at the terminator. A single "f" is the low half, 0x0F, while
  // in "1z" the 1 is the high half and the bad digit counts as 0.
  const struct {
    const char* text;
    int value;
    std::size_t advanced;
  } cases[] = {{"4A", 0x4A, 2}, {"ff00", 0xFF, 2}, {"f", 0x0F, 1}, {"zz", 0, 2}, {"", 0, 0}, {"1z", 0x10, 2}};
  for (const auto& c : cases) {
    const char* at = c.text;
    EXPECT_EQ(ParseHexByte(at), c.value) << c.text;
    EXPECT_EQ(static_cast<std::size_t>(at - c.text), c.advanced) << c.text;
  }
  const unsigned char bytes[] = {0x80, 0x41, 0x80, 0x00, 0x7F};
  EXPECT_EQ(CountEscapeBytes(bytes, sizeof bytes), 2u);
}

}  // namespace
}  // namespace nuvgprs::gsminfo
