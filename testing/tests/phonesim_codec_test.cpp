// The simulator's pure parts: line texts in the +CSCS character sets, the
// SMS PDU encoder and decoder, the V.250 command-line splitter and the
// scenario and dialogue file formats.
#include <gtest/gtest.h>

#include <deque>

#include <ostream>
#include <string>
#include <vector>

#include "testing/phonesim/AtCommandLine.h"
#include "testing/phonesim/DialogueScript.h"
#include "testing/phonesim/PhoneScenario.h"
#include "testing/phonesim/PhoneText.h"
#include "testing/phonesim/SmsPdu.h"

namespace nuvtest {
namespace {

using namespace std::string_literals;

// Both texts are std::string because a character-set text may hold a zero byte, where a plain C
// string would end early.
struct TeCase {
  const char* name;
  TeCharset set;
  std::string utf8;
  std::string te;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TeCase. Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const TeCase& c, std::ostream* os) { *os << c.name; }

class TeTextTest : public ::testing::TestWithParam<TeCase> {};

// Each row is checked in both directions, so a row may only hold characters that its set can
// represent. Lossy conversions have a test of their own below.
TEST_P(TeTextTest, WritesAndReadsBack) {
  const TeCase& c = GetParam();
  EXPECT_EQ(ToTe(c.utf8, c.set), c.te);
  EXPECT_EQ(FromTe(c.te, c.set), c.utf8);
}

// Characters of the GSM extension table take two septets, the escape 0x1B and a code, so "[5€]"
// becomes seven bytes. The literals are split before "5" because a hex escape would swallow the
// following digit. In UCS-2 a character above U+FFFF becomes a surrogate pair: U+1F600 gives D83D
// DE00.
INSTANTIATE_TEST_SUITE_P(
    Charsets, TeTextTest,
    ::testing::Values(
        // '@' is the zero septet: a GSM name holding it carries a zero byte
        TeCase{"GsmAtSign", TeCharset::Gsm, "a@b", "a\0b"s},
        TeCase{"GsmExtension", TeCharset::Gsm, "[5\xE2\x82\xAC]", "\x1B\x3C" "5\x1B\x65\x1B\x3E"s},
        TeCase{"GsmAccents", TeCharset::Gsm, "\xC3\xA9t\xC3\xA9", "\x05t\x05"s},
        TeCase{"Ucs2Hex", TeCharset::Ucs2, "Abc", "004100620063"},
        TeCase{"Ucs2Surrogates", TeCharset::Ucs2, "\xF0\x9F\x98\x80", "D83DDE00"},
        TeCase{"Utf8Unchanged", TeCharset::Utf8, "Zo\xC3\xAB", "Zo\xC3\xAB"},
        TeCase{"Latin1", TeCharset::Latin1, "Zo\xC3\xAB", "Zo\xEB"}),
    [](const auto& info) { return info.param.name; });

TEST(TeText, CharactersASetCannotHoldBecomeQuestionMarks) {
  // The replacement is made per character, not per byte: the two UTF-8 bytes D0 91 give a single
  // question mark.
  EXPECT_EQ(ToTe("\xD0\x91\x61", TeCharset::Gsm), "?a");
  EXPECT_EQ(ToTe("\xC3\xAB", TeCharset::Ira), "?");
}

// Reading is strict where writing is lenient. UCS-2 needs whole groups of four hex digits, GSM and
// IRA bytes must stay below 0x80, and a UTF-8 lead byte needs its continuation.
TEST(TeText, MalformedInputIsRefused) {
  EXPECT_FALSE(FromTe("004", TeCharset::Ucs2));
  EXPECT_FALSE(FromTe("00G1", TeCharset::Ucs2));
  EXPECT_FALSE(FromTe("\x80", TeCharset::Gsm));
  EXPECT_FALSE(FromTe("\xC3", TeCharset::Utf8));
  EXPECT_FALSE(FromTe("\xE9", TeCharset::Ira));
}

TEST(SmsPdu, DecodesAPublishedDeliverPdu) {
  // A widely published SMS-DELIVER: "hellohello" from 27838890001.
  const auto m = DecodePdu("07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, SmsType::Deliver);
  // Numbers are stored with the digits of each octet swapped and an F as filler: 72 83 01 00 10 F5
  // reads 27381000015. The type octet 91 marks an international number and yields the plus sign;
  // the sender's type C8 does not.
  EXPECT_EQ(m->smsc, "+27381000015");
  EXPECT_EQ(m->address, "27838890001");
  EXPECT_EQ(m->text, "hellohello");
  // The time octets are swapped too: 99 30 92 51 61 95 80 reads 99, 03, 29, 15, 16, 59, 08. The
  // two-digit year is placed in the 2000s, and the last field counts quarter-hours, so 8 is two
  // hours ahead of UTC.
  EXPECT_EQ(m->timestamp, (SmsTime{2099, 3, 29, 15, 16, 59, 8}));
}

// Base message for the encoder tests, which the other builders alter. The zone of -8 quarter-hours
// makes the sign take part in the round trip.
SmsMessage Deliver(std::string text, SmsCoding coding = SmsCoding::Gsm7) {
  SmsMessage m;
  m.smsc = "+491710760000";
  m.address = "+4917012345";
  m.timestamp = SmsTime{2024, 3, 1, 12, 0, 0, -8};
  m.coding = coding;
  m.text = std::move(text);
  return m;
}

struct RoundTrip {
  const char* name;
  SmsMessage message;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class SmsRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

// The decoded message is compared as a whole, so a builder may only set fields that its kind of
// PDU carries; anything else would be lost on the way and fail the comparison.
TEST_P(SmsRoundTripTest, DecodesWhatItEncodes) {
  const SmsMessage& m = GetParam().message;
  const std::optional<EncodedPdu> pdu = EncodePdu(m);
  ASSERT_TRUE(pdu);
  // The length belongs to the TPDU, the part after the service centre's number. It is therefore
  // compared with the octets of that part and not with half the length of the hex text.
  EXPECT_EQ(TpduOctets(pdu->hex)->size(), pdu->tpduLength);
  std::string why;
  const std::optional<SmsMessage> back = DecodePdu(pdu->hex, true, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, m);
}

// Takes the message by value and returns the changed copy, so calls can be nested in the parameter
// list. The other header holds raw elements: an identifier, a length and that many bytes, as in 0A
// 03 00 01 02.
SmsMessage WithHeader(SmsMessage m, SmsConcat concat, std::string other = {}) {
  m.concat = concat;
  m.otherHeader = std::move(other);
  return m;
}

// A submit carries no service centre time, so the timestamp keeps its default. The star and hash
// in the address have half-octet codes of their own and must survive like digits.
SmsMessage Submit() {
  SmsMessage m;
  m.type = SmsType::Submit;
  m.address = "0151*23#";
  m.reference = 9;
  m.validity = 167;
  m.reportRequest = true;
  m.messageClass = 1;
  m.text = "Zurück?";
  return m;
}

SmsMessage Report() {
  SmsMessage m;
  m.type = SmsType::StatusReport;
  m.address = "+4930111222";
  m.reference = 42;
  m.timestamp = SmsTime{2024, 3, 3, 10, 0, 0, 0};
  // The discharge time differs from the timestamp in both seconds and zone, so mixing up the two
  // fields would show.
  m.discharge = SmsTime{2024, 3, 3, 10, 0, 5, 4};
  m.reportStatus = 0x41;
  return m;
}

SmsMessage EightBit() {
  SmsMessage m = Deliver("", SmsCoding::EightBit);
  // Binary content travels in data while text stays empty. The s suffix is needed because the
  // content begins with a zero byte.
  m.data = "\x00\xFF\x10"s;
  // Without a service centre the PDU starts with a zero length octet, a form the other deliver
  // messages here do not cover.
  m.smsc.clear();
  return m;
}

SmsMessage Alphanumeric() {
  SmsMessage m = Deliver("From a name");
  // Letters in the address call for the alphanumeric address type, which packs the sender as
  // septets instead of swapped digits.
  m.address = "Velnet";
  return m;
}

// The long texts sit exactly on the limits. 160 septets fill the 140 octets of user data. A
// concatenation header with an 8-bit reference takes 6 octets, or 48 bits, which cost 7 septets
// including one fill bit, leaving 153. The flag in SmsConcat selects the wide reference that
// 0x1234 needs.
INSTANTIATE_TEST_SUITE_P(
    Messages, SmsRoundTripTest,
    ::testing::Values(RoundTrip{"Gsm7", Deliver("Hello [world] \xE2\x82\xAC 100")},
                      RoundTrip{"Gsm7Full", Deliver(std::string(160, 'x'))},
                      RoundTrip{"Ucs2", Deliver("Gr\xC3\xBC\xC3\x9F" "e \xCE\xB1\xCE\xB2 \xF0\x9F\x98\x80", SmsCoding::Ucs2)},
                      RoundTrip{"EightBit", EightBit()},
                      RoundTrip{"Alphanumeric", Alphanumeric()},
                      // the header shifts the septets off their octet boundary
                      RoundTrip{"ConcatGsm7", WithHeader(Deliver(std::string(153, 'y')), SmsConcat{77, 2, 1, false})},
                      RoundTrip{"ConcatWide", WithHeader(Deliver("part", SmsCoding::Ucs2), SmsConcat{0x1234, 3, 3, true})},
                      RoundTrip{"OtherHeaderKept", WithHeader(Deliver("pic"), SmsConcat{1, 2, 2, false}, "\x0A\x03\x00\x01\x02"s)},
                      RoundTrip{"Submit", Submit()},
                      RoundTrip{"StatusReport", Report()}),
    [](const auto& info) { return info.param.name; });

// The encoder refuses instead of repairing: it neither cuts nor splits a text of 161 septets, puts
// no question mark for a character without a GSM form, and does not strip brackets from a number.
TEST(SmsPdu, RefusesMessagesWithoutAForm) {
  EXPECT_FALSE(EncodePdu(Deliver(std::string(161, 'x'))));
  EXPECT_FALSE(EncodePdu(Deliver("\xD0\x91")));  // Cyrillic has no GSM form
  SmsMessage bad = Deliver("x");
  bad.address = "+49(30)";
  EXPECT_FALSE(EncodePdu(bad));
}

struct BadPdu {
  const char* name;
  const char* hex;
};
void PrintTo(const BadPdu& c, std::ostream* os) { *os << c.name; }

class SmsBadPduTest : public ::testing::TestWithParam<BadPdu> {};

// A refusal must also fill in the reason, whatever stage of decoding failed.
TEST_P(SmsBadPduTest, IsRefusedWithAReason) {
  std::string why;
  EXPECT_FALSE(DecodePdu(GetParam().hex, true, &why));
  EXPECT_FALSE(why.empty());
}

// Most rows are a sound PDU with one rule broken. Five septets need 35 bits, thus 5 octets, but
// only C8 32 9B follow; 0xA1 is 161 septets, one over the limit; a header length of 5 cannot fit
// into 2 octets of data; 3 octets leave half a UCS-2 character.
INSTANTIATE_TEST_SUITE_P(
    Malformed, SmsBadPduTest,
    ::testing::Values(BadPdu{"OddHex", "0791947101670000040"}, BadPdu{"NotHex", "07919471016700ZZ"},
                      BadPdu{"SmscPastTheEnd", "0F91"}, BadPdu{"ReservedType", "0003"},
                      BadPdu{"UserDataShorterThanItsLength", "00040A91947110325400004230102100004005C8329B"},
                      BadPdu{"OctetsAfterTheUserData", "00040A91947110325400004230102100004001C800"},
                      BadPdu{"SeptetCountTooLarge", "00040A919471103254000042301021000040A1C8"},
                      BadPdu{"HeaderLongerThanData", "00440A919471103254000442301021000040020500"},
                      BadPdu{"OddUcs2", "00040A919471103254000842301021000040030041FF"}),
    [](const auto& info) { return info.param.name; });

TEST(SmsPdu, SplitsLongTextsIntoLinkedParts) {
  // The text needs 152 + 2 + 10 = 164 septets, too many for one message. In a part of 153 the
  // euro's escape would be the last septet and its code the first of the next part, so the first
  // part must stop at 152.
  const std::string text = std::string(152, 'a') + "\xE2\x82\xAC" + std::string(10, 'b');  // the euro falls on the cut
  const std::vector<SmsMessage> parts = SplitLongMessage(Deliver(text), 7);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].text, std::string(152, 'a'));  // the escape stays with its character
  EXPECT_EQ(parts[1].text, "\xE2\x82\xAC" + std::string(10, 'b'));
  EXPECT_EQ(parts[1].concat, (SmsConcat{7, 2, 2, false}));
  for (const SmsMessage& part : parts) EXPECT_TRUE(EncodePdu(part));
  // A text that fits is still returned as a list, with one element, so callers need no separate
  // path for it.
  EXPECT_EQ(SplitLongMessage(Deliver("short"), 7).size(), 1u);
}

TEST(SmsPdu, TimeTextsReadAndWrite) {
  EXPECT_EQ(FormatAtTime(SmsTime{2005, 3, 14, 10, 20, 30, -20}), "05/03/14,10:20:30-20");
  // Starts as true so that the check below proves the parser clears it when the text has no zone.
  // The time is still accepted, with zone 0.
  bool zone = true;
  EXPECT_EQ(ParseAtTime("05/03/14,10:20:30", &zone), (SmsTime{2005, 3, 14, 10, 20, 30, 0}));
  EXPECT_FALSE(zone);
  EXPECT_EQ(ParseAtTime("05/03/14,10:20:30+04"), (SmsTime{2005, 3, 14, 10, 20, 30, 4}));
  // The day is checked against its month, not just against 31.
  EXPECT_FALSE(ParseAtTime("05/02/30,10:20:30"));
  EXPECT_FALSE(ParseAtTime("05/03/14 10:20:30"));
}

struct LineCase {
  const char* name;
  const char* body;
  std::vector<AtCommand> commands;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, Splits) {
  const auto commands = SplitCommandLine(GetParam().body);
  // An empty command line is a success with an empty list, which is different from a refusal, so
  // the two are checked apart.
  ASSERT_TRUE(commands);
  EXPECT_EQ(*commands, GetParam().commands);
}

// Names come out in upper case while arguments stay as written. Basic commands and S registers
// follow each other without a separator; extended ones need a semicolon. In a dial command the
// semicolon belongs to the argument and also ends it, so "D+4912;+CLCC" gives "+4912;" and then
// +CLCC.
INSTANTIATE_TEST_SUITE_P(
    V250, CommandLineTest,
    ::testing::Values(
        LineCase{"Empty", "", {}},
        LineCase{"BasicChained", "e0v1&f", {{"E", AtForm::Action, "0"}, {"V", AtForm::Action, "1"}, {"&F", AtForm::Action, ""}}},
        LineCase{"ExtendedChained", "+CMGF=0;+CSCS?", {{"+CMGF", AtForm::Set, "0"}, {"+CSCS", AtForm::Read, ""}}},
        LineCase{"TestForm", "+CPBR=?", {{"+CPBR", AtForm::Test, ""}}},
        LineCase{"QuotedKeepsCaseSemicolonsAndBlanks", "+CPBW=1,\"+49 1\",145,\"a;B c\"",
                 {{"+CPBW", AtForm::Set, "1,\"+49 1\",145,\"a;B c\""}}},
        LineCase{"Registers", "S3?S0=2", {{"S3", AtForm::Read, ""}, {"S0", AtForm::Set, "2"}}},
        LineCase{"VoiceDialThenMore", "D+4912;+CLCC", {{"D", AtForm::Action, "+4912;"}, {"+CLCC", AtForm::Action, ""}}},
        LineCase{"MakerCommands", "%V;^SGAUTH=1", {{"%V", AtForm::Action, ""}, {"^SGAUTH", AtForm::Set, "1"}}}),
    [](const auto& info) { return info.param.name; });

TEST(CommandLine, RefusesWhatV250CannotRead) {
  EXPECT_FALSE(SplitCommandLine("+CPBW=1,\"open"));
  EXPECT_FALSE(SplitCommandLine("+"));
  EXPECT_FALSE(SplitCommandLine("+CGMI&F"));  // an extended command needs a semicolon before the next
  EXPECT_FALSE(SplitCommandLine("#"));
}

TEST(CommandLine, ArgumentsKeepEmptyFieldsAndLists) {
  const auto args = ParseArguments("1,,\"a,b\",(0-4),x");
  ASSERT_TRUE(args);
  ASSERT_EQ(args->size(), 5u);
  EXPECT_EQ((*args)[0].Number(), 1);
  // An omitted field keeps its place, so later arguments do not move up; only its present flag
  // tells it from a given one.
  EXPECT_FALSE((*args)[1].present);
  EXPECT_TRUE((*args)[2].quoted);
  EXPECT_EQ((*args)[2].text, "a,b");
  EXPECT_EQ((*args)[3].text, "(0-4)");
  // Text that is no number gives no value, not zero.
  EXPECT_FALSE((*args)[4].Number());
  // Quotes must enclose the whole field: characters after the closing quote or before the opening
  // one are refused.
  EXPECT_FALSE(ParseArguments("\"a\"b"));
  EXPECT_FALSE(ParseArguments("a\"b\""));
}

TEST(Scenario, ReadsEverySection) {
  std::string why;
  // In the raw string a backslash and the letter after it reach the parser as two characters, so
  // the expected line break in the revision proves that the parser decodes escapes, even in an
  // unquoted value.
  const auto s = PhoneScenario::Parse(R"(
# a phone
[identity]
manufacturer = "Zentax N.V."
revision = 1.0\nbuild 7
info = 3, first line, second line
[sim]
state = pin
pin = 1234
pin-attempts = 2
[phonebook SM]
size = 20
entry = 3, +4917012345, "Miller, Ann"
[message SM 4]
type = deliver
status = unread
address = +4917012345
time = 24/03/01,12:00:00+04
text = Hi
[timing +COPS]
latency-ms = 3000
[quirks]
missing-final-ok = +CPBR, +CMGL
operator-name-prefix = "  "
)",
                                      &why);
  ASSERT_TRUE(s) << why;
  EXPECT_EQ(s->state.identity.manufacturer, "Zentax N.V.");
  EXPECT_EQ(s->state.identity.revision, "1.0\nbuild 7");
  EXPECT_EQ(s->state.identity.infoLines.at(3), (std::vector<std::string>{"first line", "second line"}));
  EXPECT_EQ(s->state.sim.state, SimState::PinNeeded);
  EXPECT_EQ(s->state.sim.pinAttempts, 2);
  // The quotes keep the comma inside the name; without them it would separate two fields.
  EXPECT_EQ(s->state.FindPhoneBook("SM")->entries.at(3), (PhoneBookEntry{"+4917012345", "Miller, Ann"}));
  const StoredMessage& stored = s->state.FindMemory("SM")->messages.at(4);
  EXPECT_EQ(stored.status, MessageStatus::ReceivedUnread);
  // A message described by its fields is stored as an encoded PDU, so the text is read back
  // through the decoder.
  EXPECT_EQ(DecodePdu(stored.pdu)->text, "Hi");
  EXPECT_EQ(s->settings.commandTiming.at("+COPS").latencyMs, 3000u);
  EXPECT_EQ(s->settings.quirks.missingFinalOk, (std::set<std::string>{"+CPBR", "+CMGL"}));
  EXPECT_EQ(s->settings.quirks.operatorNamePrefix, "  ");
}

// The object store as a scenario sets it: the objects held before anyone
// looked (no change logged), with their categories, formats and names, the
// offered categories, the capability texts, the scripted answers and the
// indexed vCard memory, which the "ME" phone book mirrors.
TEST(Scenario, ReadsTheObjectStore) {
  std::string why;
  const auto s = PhoneScenario::Parse(R"(
[phone]
phonebooks = SM, ME
[object-store]
version = 1.0
categories = VCARDS, 5, CGS
capacity = 40
capability = VCARDS, "TEL:5\r\nEMAIL:1"
answer = +KPSD, 65511, -1
answer = +KPSD, 3
object = VCARDS, "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n"
object = VEVENT, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", VCAL
object = CGS, "Family, close", CG, 1
vcard-range = 5, 20
vcard-text-length = 30
vcard = 7, "BEGIN:VCARD\r\nN:B\r\nEND:VCARD\r\n"
)",
                                      &why);
  ASSERT_TRUE(s) << why;
  const ObjectStoreState& o = s->state.objectStore;
  EXPECT_EQ(o.version, "1.0");
  // Categories may be given by name or number and keep the order of the line: VCARDS is 4, 5
  // stands for itself and CGS is 3.
  EXPECT_EQ(o.offered, (std::vector<int>{4, 5, 3}));
  EXPECT_EQ(o.capacity, 40);
  EXPECT_EQ(o.capabilities.at(4), "TEL:5\r\nEMAIL:1");
  // Repeated answer lines for one command add to the same queue, in file order, instead of
  // replacing it.
  EXPECT_EQ(o.answers.at("+KPSD"), (std::deque<int>{65511, -1, 3}));
  ASSERT_EQ(o.objects.size(), 3u);
  EXPECT_EQ(o.objects[0].data, "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n");
  EXPECT_EQ(o.objects[1].category, 5);
  EXPECT_EQ(o.objects[1].format, "VCAL");
  EXPECT_EQ(o.objects[2].data, "Family, close");
  EXPECT_EQ(o.objects[2].name, "1");
  for (const auto& [category, log] : o.changes) EXPECT_TRUE(log.empty()) << category;
  EXPECT_EQ(o.vcardFirst, 5);
  EXPECT_EQ(o.vcardLast, 20);
  EXPECT_EQ(o.vcardTextLength, 30);
  EXPECT_EQ(o.vcards.at(7), "BEGIN:VCARD\r\nN:B\r\nEND:VCARD\r\n");
  EXPECT_TRUE(s->state.FindPhoneBook("ME")->entries.contains(7));
}

// 200 septets exceed a single message, so position 2 receives the first 153 and position 3 the
// remaining 47.
TEST(Scenario, ALongMessageTakesConsecutivePositions) {
  const auto s = PhoneScenario::Parse("[message ME 2]\naddress = +49\ntext = " + std::string(200, 'z') + "\n");
  ASSERT_TRUE(s);
  const auto& messages = s->state.FindMemory("ME")->messages;
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(DecodePdu(messages.at(3).pdu)->concat, (SmsConcat{2, 2, 2, false}));
}

struct BadScenario {
  const char* name;
  const char* text;
  const char* reason;
};
void PrintTo(const BadScenario& c, std::ostream* os) { *os << c.name; }

class BadScenarioTest : public ::testing::TestWithParam<BadScenario> {};

// The reason is only searched for within the message, so a row names just the fragment that
// matters to it.
TEST_P(BadScenarioTest, IsRefusedNamingTheLine) {
  std::string why;
  EXPECT_FALSE(PhoneScenario::Parse(GetParam().text, &why));
  EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BadScenarioTest,
    ::testing::Values(BadScenario{"UnknownSection", "[radio]\n", "line 1: unknown section"},
                      BadScenario{"UnknownKey", "[sim]\n\npuc = 1\n", "line 3: unknown key"},
                      BadScenario{"BadNumber", "[sim]\npin-attempts = 9\n", "from 0 to 3"},
                      BadScenario{"KeyBeforeSection", "pin = 1\n", "before the first section"},
                      BadScenario{"EntryOutsideBook", "[phonebook SM]\nsize = 5\nentry = 6, 1, x\n", "outside"},
                      BadScenario{"PositionTaken", "[message SM 1]\ntext = " "a\n[message SM 1]\ntext = b\n", "is taken"},
                      BadScenario{"NoPduForm", "[message SM 1]\ntext = \xD0\x91\n", "no PDU form"},
                      BadScenario{"BadPdu", "[message SM 1]\npdu = 00FF\n", "does not decode"},
                      BadScenario{"UnknownCategory", "[object-store]\nobject = CONTACTS, x\n", "a category"},
                      BadScenario{"AllIsNoCategory", "[object-store]\ncapability = ALL, x\n", "a category"},
                      BadScenario{"ObjectWithoutData", "[object-store]\nobject = VCARDS, \"\"\n", "needs its data"},
                      BadScenario{"AnswerWithoutCommand", "[object-store]\nanswer = 65511\n", "answer ="},
                      BadScenario{"AnswerOutOfRange", "[object-store]\nanswer = +KPSD, 70000\n", "from 0 to 65535"},
                      BadScenario{"VCardOutsideRange", "[object-store]\nvcard-range = 1, 5\nvcard = 6, x\n",
                                  "outside vcard-range"}),
    [](const auto& info) { return info.param.name; });

TEST(Scenario, ExampleFilesParse) {
  // The directory macro must expand to a string literal. The loop uses EXPECT, so one broken file
  // does not hide the others.
  for (const char* name : {"generic.phone", "quirky.phone", "locked-sim.phone", "object-store.phone"}) {
    std::string why;
    EXPECT_TRUE(PhoneScenario::Load(std::string(NUVTEST_PHONESIM_SCENARIOS) + "/" + name, &why)) << name << ": " << why;
  }
}

// Answer lines before the first ">" form the greeting; each ">" then opens a step that collects
// the "<" lines after it. A number after "<+" delays that chunk in milliseconds. Backslashes are
// doubled here because the parser decodes the escapes itself.
TEST(DialogueScriptFile, ReadsStepsChunksAndEscapes) {
  const auto script = DialogueScript::Parse("< \\r\\nREADY\\r\\n\n# comment\n> AT+CGMI\n< \\r\\nX\n<+250 \\r\\nOK\\r\\n\n> 00\\x1A\n");
  ASSERT_TRUE(script);
  ASSERT_EQ(script->greeting.size(), 1u);
  ASSERT_EQ(script->steps.size(), 2u);
  EXPECT_EQ(script->steps[0].expected, "AT+CGMI");
  EXPECT_EQ(script->steps[0].answer[1].delayMs, 250u);
  EXPECT_EQ(script->steps[0].answer[1].bytes, "\r\nOK\r\n");
  EXPECT_EQ(script->steps[1].expected, "00\x1A");
  EXPECT_EQ(script->steps[1].lineNumber, 6);
  std::string why;
  EXPECT_FALSE(DialogueScript::Parse("> AT\n= OK\n", &why));
  EXPECT_NE(why.find("line 2"), std::string::npos);
  EXPECT_FALSE(DialogueScript::Parse("> AT\\q\n"));
  // Writing reverses the parser's escapes: control bytes without a short form become \x and two
  // hex digits, and the backslash itself is doubled.
  EXPECT_EQ(Escape("a\r\n\x1A\\"), "a\\r\\n\\x1A\\\\");
}

}  // namespace
}  // namespace nuvtest
