// The simulated phone as a host sees it: the answers of every command
// family, the SIM's attempt counters, messages in PDU and text mode, the
// network's side (calls, messages, reports), timing on the virtual clock,
// the model quirks, replayed dialogues, the pty with a real termios client
// and the standalone phonesim program.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <gtest/gtest-spi.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock/IdleScope.h"
#include "platform/sync/DescriptorReady.h"
#include "platform/sync/Wait.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/tests/ChildProcess.h"

namespace nuvtest {
namespace {

using namespace std::string_literals;

// "Hello world" from +4917012345 through +491710760000, 2024-03-01 12:00 +01:00.
constexpr const char* kHelloPdu = "0791947101670000040A9194711032540000423010210000400BC8329BFD06DDDF723619";
// The unsent draft "Draft" to +4930111222, without a service centre.
constexpr const char* kDraftPdu = "0001000A9194031121220000054479D84C07";

// The answer of a V1 line: each information line wrapped in line ends, then the final result.
std::string Answer(const std::vector<std::string>& lines, const std::string& final = "OK") {
  // The list and the final result are wrapped separately, so two line ends meet between them:
  // Answer({"A"}) gives "\r\nA\r\n\r\nOK\r\n". An element may itself contain a line end, which is
  // how a message header and its body are passed as one information line. An empty `final` leaves
  // the result out.
  std::string out;
  for (const std::string& line : lines) out += "\r\n" + line + "\r\n";
  if (!final.empty()) out += "\r\n" + final + "\r\n";
  return out;
}

// Many expected answers rest on this layout. Position 3 is the first free one in the phone book,
// and three of ten places are taken, so seven more writes fill it. Messages 1 and 2 are taken, so
// the next one stored gets index 3. Changing an entry here means going through the listings, the
// counts and the "first free" cases below.
PhoneState SampleState() {
  PhoneState s;
  PhoneBook& sm = *s.FindPhoneBook("SM");
  sm.size = 10;
  sm.entries = {{1, {"+4917012345", "Alice"}}, {2, {"030123456", "Bob"}}, {4, {"+33612345678", "Zo\xC3\xAB"}}};
  MessageMemory& inbox = *s.FindMemory("SM");
  inbox.messages[1] = StoredMessage{MessageStatus::ReceivedRead, kHelloPdu};
  inbox.messages[2] = StoredMessage{MessageStatus::StoredUnsent, kDraftPdu};
  return s;
}

// With echo on, each answer would begin with the line just sent, for example "AT\r\r\nOK\r\n", and
// could not be compared with Answer() alone.
PhoneSettings NoEcho() {
  PhoneSettings settings;
  settings.line.echo = false;
  return settings;
}

// One line to the phone and what it answered at once.
std::string Send(PhoneSim& phone, const std::string& line) {
  // Adds the return that ends a command line, then collects what is due now without waiting. On a
  // phone with a latency the result is therefore empty or only the echo; such tests call Receive
  // and then Read or ReadUntil instead.
  phone.Receive(line + "\r");
  return phone.ReadAvailable();
}

// One row of the tables below: the lines in `before` bring the phone into a state, `command` is
// sent without its return, and `answer` is the complete expected output. `name` becomes part of
// the test's name.
struct CommandCase {
  const char* name;
  std::vector<std::string> before;
  std::string command;
  std::string answer;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Virtual time keeps the phone's clock and its call timers still.
class PhoneCommandTest : public VirtualTimeTest, public ::testing::WithParamInterface<CommandCase> {};

// Each case builds its own phone from SampleState, so no case sees what another one wrote, and the
// order of the rows does not matter.
TEST_P(PhoneCommandTest, Answers) {
  const CommandCase& c = GetParam();
  PhoneSim phone(SampleState(), NoEcho());
  // A preparation line that fails would make the real check misleading, so it ends the test at
  // once. The search for "ERROR" also catches "+CME ERROR" and "+CMS ERROR", but not a numeric
  // result code after ATV0 or a "NO CARRIER".
  for (const std::string& line : c.before) {
    const std::string answer = Send(phone, line);
    ASSERT_EQ(answer.find("ERROR"), std::string::npos) << line << " gave " << Escape(answer);
  }
  // "A/" repeats the previous command line as soon as its second character arrives; adding a
  // return would send one byte too many. Both sides go through Escape so that a failure shows
  // control bytes as readable text.
  phone.Receive(c.command + (c.command == "A/" ? "" : "\r"));
  EXPECT_EQ(Escape(phone.ReadAvailable()), Escape(c.answer));
}

// std::string's own fill constructor repeats a single character only; the name tests need a
// sequence of two bytes. A count of zero gives an empty string.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The lambda turns each row's name into the test name. GoogleTest accepts letters, digits and
// underscores there and wants the names unique within one suite, so a new row needs a fresh name
// of that form.
INSTANTIATE_TEST_SUITE_P(
    Identity, PhoneCommandTest,
    ::testing::Values(CommandCase{"Manufacturer", {}, "AT+CGMI", Answer({"Velmoran"})},
                      CommandCase{"ModelV250Form", {}, "AT+GMM", Answer({"VX-1"})},
                      CommandCase{"Revision", {}, "AT+CGMR", Answer({"1.00"})},
                      CommandCase{"SerialNumber", {}, "AT+CGSN", Answer({"351234567890125"})},
                      CommandCase{"SubscriberIdentity", {}, "AT+CIMI", Answer({"262019876543210"})},
                      CommandCase{"InformationLines", {}, "ATI", Answer({"Velmoran", "VX-1", "1.00"})},
                      CommandCase{"Capabilities", {}, "AT+GCAP", Answer({"+GCAP: +CGSM,+FCLASS,+DS"})}),
    [](const auto& info) { return info.param.name; });

// Result format and error format are separate settings. ATV0 turns "\r\nOK\r\n" into "0\r" and
// also drops the line end before information text, while ATQ1 hides the final result but keeps the
// information. AT+CPBR=11 lies one past the ten positions, and the same mistake is shown as ERROR,
// as code 21 or as words, depending on +CMEE. In a chain the first failing command stops the rest:
// +CGMI answers, +XYZ fails, +CGMM never runs. While UCS2 is chosen even the charset's name comes
// as hex: 0047 0053 004D is "GSM".
INSTANTIATE_TEST_SUITE_P(
    Line, PhoneCommandTest,
    ::testing::Values(CommandCase{"Attention", {}, "AT", Answer({})},
                      CommandCase{"UnknownCommand", {}, "AT+XYZ", Answer({}, "ERROR")},
                      CommandCase{"LowerCase", {}, "at+cgmi", Answer({"Velmoran"})},
                      CommandCase{"NoiseBeforePrefix", {}, "xyAT", Answer({})},
                      CommandCase{"NoPrefixNoAnswer", {}, "hello", ""},
                      CommandCase{"ChainedExtended", {}, "AT+CMGF=0;+CSCS?", Answer({"+CSCS: \"GSM\""})},
                      CommandCase{"ChainStopsAtError", {}, "AT+CGMI;+XYZ;+CGMM", Answer({"Velmoran"}, "ERROR")},
                      CommandCase{"NumericResults", {"ATV0"}, "AT", "0\r"},
                      CommandCase{"NumericWithText", {"ATV0"}, "AT+CGMI", "Velmoran\r\n0\r"},
                      CommandCase{"QuietResults", {"ATQ1"}, "AT+CGMI", "\r\nVelmoran\r\n"},
                      CommandCase{"ResetToDefaults", {"ATV0", "ATZ"}, "AT", Answer({})},
                      CommandCase{"RepeatWithoutReturn", {"AT+CGMM"}, "A/", Answer({"VX-1"})},
                      CommandCase{"Register", {"ATS0=2"}, "ATS0?;S3?", Answer({"002", "013"})},
                      CommandCase{"ErrorPlain", {}, "AT+CPBR=11", Answer({}, "ERROR")},
                      CommandCase{"ErrorNumeric", {"AT+CMEE=1"}, "AT+CPBR=11", Answer({}, "+CME ERROR: 21")},
                      CommandCase{"ErrorVerbose", {"AT+CMEE=2"}, "AT+CPBR=11", Answer({}, "+CME ERROR: invalid index")},
                      CommandCase{"Speeds", {}, "AT+IPR=?", Answer({"+IPR: (0,300,1200,2400,4800,9600,19200,38400,57600,115200,230400)"})},
                      CommandCase{"SpeedRefused", {"AT+CMEE=1"}, "AT+IPR=12345", Answer({}, "+CME ERROR: 50")},
                      CommandCase{"Charsets", {}, "AT+CSCS=?", Answer({"+CSCS: (\"GSM\",\"UCS2\",\"UTF-8\",\"IRA\")"})},
                      CommandCase{"CharsetNotOffered", {"AT+CMEE=1"}, "AT+CSCS=\"8859-1\"", Answer({}, "+CME ERROR: 4")},
                      CommandCase{"CharsetNamedInUcs2", {"AT+CSCS=\"UCS2\"", "AT+CSCS=\"00470053004D\""}, "AT+CSCS?",
                                  Answer({"+CSCS: \"GSM\""})}),
    [](const auto& info) { return info.param.name; });

// The limits are 20 digits for a number and 14 characters for a name. Fifteen letters are
// therefore too long, and so are eight escape pairs, since each pair takes two places (16). A name
// that needs Unicode has half the room, 7 characters, so eight Cyrillic letters fail while five
// fit. Seven writes fill the places left by the three sample entries and the eighth gets code 20.
// The letter ë is missing from the GSM alphabet and reads as "?", and GSM byte 0 is "@", which
// needs the `s` suffix to keep the zero inside the literal.
INSTANTIATE_TEST_SUITE_P(
    PhoneBook, PhoneCommandTest,
    ::testing::Values(
        CommandCase{"Storages", {}, "AT+CPBS=?", Answer({"+CPBS: (\"SM\",\"ME\")"})},
        CommandCase{"StorageUse", {}, "AT+CPBS?", Answer({"+CPBS: \"SM\",3,10"})},
        CommandCase{"SelectPhoneMemory", {"AT+CPBS=\"ME\""}, "AT+CPBS?", Answer({"+CPBS: \"ME\",0,500"})},
        CommandCase{"SelectUnknown", {"AT+CMEE=1"}, "AT+CPBS=\"XX\"", Answer({}, "+CME ERROR: 3")},
        CommandCase{"ReadLimits", {}, "AT+CPBR=?", Answer({"+CPBR: (1-10),20,14"})},
        CommandCase{"WriteLimits", {}, "AT+CPBW=?", Answer({"+CPBW: (1-10),20,(129,145),14"})},
        CommandCase{"FindLimits", {}, "AT+CPBF=?", Answer({"+CPBF: 20,14"})},
        CommandCase{"ReadRange", {}, "AT+CPBR=1,4",
                    Answer({"+CPBR: 1,\"+4917012345\",145,\"Alice\"", "+CPBR: 2,\"030123456\",129,\"Bob\"",
                            "+CPBR: 4,\"+33612345678\",145,\"Zo?\""})},
        CommandCase{"ReadEmptyPosition", {}, "AT+CPBR=3", Answer({})},
        CommandCase{"ReadUcs2", {"AT+CSCS=\"UCS2\""}, "AT+CPBR=4", Answer({"+CPBR: 4,\"+33612345678\",145,\"005A006F00EB\""})},
        CommandCase{"ReadUtf8", {"AT+CSCS=\"UTF-8\""}, "AT+CPBR=4", Answer({"+CPBR: 4,\"+33612345678\",145,\"Zo\xC3\xAB\""})},
        CommandCase{"Write", {"AT+CPBW=3,\"0049301\",129,\"Carl\""}, "AT+CPBR=3", Answer({"+CPBR: 3,\"0049301\",129,\"Carl\""})},
        CommandCase{"WriteInternationalByType", {"AT+CPBW=3,\"4930\",145,\"D\""}, "AT+CPBR=3",
                    Answer({"+CPBR: 3,\"+4930\",145,\"D\""})},
        CommandCase{"WriteFirstFree", {"AT+CPBW=,\"1\",129,\"E\""}, "AT+CPBR=3", Answer({"+CPBR: 3,\"1\",129,\"E\""})},
        CommandCase{"WriteGsmZeroByte", {"AT+CPBW=3,\"1\",129,\"a\0b\""s, "AT+CSCS=\"UTF-8\""}, "AT+CPBR=3",
                    Answer({"+CPBR: 3,\"1\",129,\"a@b\""})},
        CommandCase{"WriteUcs2", {"AT+CSCS=\"UCS2\"", "AT+CPBW=3,\"1\",129,\"041E043B044C04330430\""}, "AT+CPBR=3",
                    Answer({"+CPBR: 3,\"1\",129,\"041E043B044C04330430\""})},
        CommandCase{"Erase", {"AT+CPBW=1"}, "AT+CPBR=1,2", Answer({"+CPBR: 2,\"030123456\",129,\"Bob\""})},
        CommandCase{"NameTooLong", {"AT+CMEE=1"}, "AT+CPBW=3,\"1\",129,\"ABCDEFGHIJKLMNO\"", Answer({}, "+CME ERROR: 24")},
        CommandCase{"EscapesCountTwo", {"AT+CMEE=1"}, "AT+CPBW=3,\"1\",129,\"" + Repeat("\x1B\x3C", 8) + "\"",
                    Answer({}, "+CME ERROR: 24")},
        CommandCase{"UnicodeNameHalfLength", {"AT+CMEE=1", "AT+CSCS=\"UCS2\""},
                    "AT+CPBW=3,\"1\",129,\"04110411041104110411041104110411\"", Answer({}, "+CME ERROR: 24")},
        CommandCase{"BadDialString", {"AT+CMEE=1"}, "AT+CPBW=3,\"12x\",129,\"a\"", Answer({}, "+CME ERROR: 27")},
        CommandCase{"NumberTooLong", {"AT+CMEE=1"}, "AT+CPBW=3,\"" + std::string(21, '1') + "\",129,\"a\"",
                    Answer({}, "+CME ERROR: 26")},
        CommandCase{"BadUcs2Name", {"AT+CMEE=1", "AT+CSCS=\"UCS2\""}, "AT+CPBW=3,\"1\",129,\"00G1\"", Answer({}, "+CME ERROR: 25")},
        CommandCase{"PositionOutOfRange", {"AT+CMEE=1"}, "AT+CPBW=11,\"1\",129,\"a\"", Answer({}, "+CME ERROR: 21")},
        CommandCase{"Full",
                    {"AT+CMEE=1", "AT+CPBW=,\"1\",129,\"a\"", "AT+CPBW=,\"1\",129,\"a\"", "AT+CPBW=,\"1\",129,\"a\"",
                     "AT+CPBW=,\"1\",129,\"a\"", "AT+CPBW=,\"1\",129,\"a\"", "AT+CPBW=,\"1\",129,\"a\"", "AT+CPBW=,\"1\",129,\"a\""},
                    "AT+CPBW=,\"1\",129,\"a\"", Answer({}, "+CME ERROR: 20")},
        CommandCase{"FindByPrefix", {}, "AT+CPBF=\"al\"", Answer({"+CPBF: 1,\"+4917012345\",145,\"Alice\""})},
        CommandCase{"FindNothing", {"AT+CMEE=1"}, "AT+CPBF=\"Q\"", Answer({}, "+CME ERROR: 22")}),
    [](const auto& info) { return info.param.name; });

// The length in a PDU listing counts the octets after the service centre's part: the first PDU has
// 36 octets, 8 of them for the centre, which leaves 28; the draft has 18, with a single zero octet
// for the centre, which leaves 17. PDU mode takes status numbers and text mode takes words, and
// each refuses the other's form with its own code. With UCS2 chosen, the number and the text turn
// into hex but the timestamp does not. The "+04" in a timestamp counts quarter hours, so it means
// one hour.
INSTANTIATE_TEST_SUITE_P(
    Messages, PhoneCommandTest,
    ::testing::Values(
        CommandCase{"Formats", {}, "AT+CMGF=?", Answer({"+CMGF: (0,1)"})},
        CommandCase{"Memories", {}, "AT+CPMS=?", Answer({"+CPMS: (\"SM\",\"ME\"),(\"SM\",\"ME\"),(\"SM\",\"ME\")"})},
        CommandCase{"MemoryUse", {}, "AT+CPMS?", Answer({"+CPMS: \"SM\",2,30,\"SM\",2,30,\"SM\",2,30"})},
        CommandCase{"SelectThreeMemories", {}, "AT+CPMS=\"ME\",\"SM\",\"ME\"", Answer({"+CPMS: 0,100,2,30,0,100"})},
        CommandCase{"SelectUnknownMemory", {}, "AT+CPMS=\"XX\"", Answer({}, "+CMS ERROR: 302")},
        CommandCase{"ListPdu", {}, "AT+CMGL=4",
                    Answer({"+CMGL: 1,1,,28\r\n"s + kHelloPdu, "+CMGL: 2,2,,17\r\n"s + kDraftPdu})},
        CommandCase{"ListPduByStatus", {}, "AT+CMGL=2", Answer({"+CMGL: 2,2,,17\r\n"s + kDraftPdu})},
        CommandCase{"ListText", {"AT+CMGF=1"}, "AT+CMGL=\"ALL\"",
                    Answer({"+CMGL: 1,\"REC READ\",\"+4917012345\",,\"24/03/01,12:00:00+04\"\r\nHello world",
                            "+CMGL: 2,\"STO UNSENT\",\"+4930111222\",,\r\nDraft"})},
        CommandCase{"ListTextWithHeaders", {"AT+CMGF=1", "AT+CSDH=1"}, "AT+CMGL=\"REC READ\"",
                    Answer({"+CMGL: 1,\"REC READ\",\"+4917012345\",,\"24/03/01,12:00:00+04\",145,11\r\nHello world"})},
        CommandCase{"ListTextRefusesNumbers", {"AT+CMGF=1"}, "AT+CMGL=4", Answer({}, "+CMS ERROR: 305")},
        CommandCase{"ListPduRefusesWords", {}, "AT+CMGL=\"ALL\"", Answer({}, "+CMS ERROR: 304")},
        CommandCase{"ReadPdu", {}, "AT+CMGR=1", Answer({"+CMGR: 1,,28\r\n"s + kHelloPdu})},
        CommandCase{"ReadText", {"AT+CMGF=1"}, "AT+CMGR=1",
                    Answer({"+CMGR: \"REC READ\",\"+4917012345\",,\"24/03/01,12:00:00+04\"\r\nHello world"})},
        CommandCase{"ReadTextInUcs2", {"AT+CMGF=1", "AT+CSCS=\"UCS2\""}, "AT+CMGR=1",
                    Answer({"+CMGR: \"REC READ\",\"002B0034003900310037003000310032003300340035\",,\"24/03/01,12:00:00+04\"\r\n"
                            "00480065006C006C006F00200077006F0072006C0064"})},
        CommandCase{"ReadEmpty", {}, "AT+CMGR=5", Answer({}, "+CMS ERROR: 321")},
        CommandCase{"Delete", {"AT+CMGD=1"}, "AT+CPMS?", Answer({"+CPMS: \"SM\",1,30,\"SM\",1,30,\"SM\",1,30"})},
        CommandCase{"DeleteOutOfRange", {}, "AT+CMGD=31", Answer({}, "+CMS ERROR: 321")},
        CommandCase{"DeleteRead", {"AT+CMGD=0,1"}, "AT+CMGL=4", Answer({"+CMGL: 2,2,,17\r\n"s + kDraftPdu})},
        CommandCase{"ServiceCentre", {}, "AT+CSCA?", Answer({"+CSCA: \"+491710760000\",145"})},
        CommandCase{"ServiceCentreSet", {"AT+CSCA=\"0171\",129"}, "AT+CSCA?", Answer({"+CSCA: \"0171\",129"})},
        CommandCase{"Indication", {"AT+CNMI=2,1,0,2,0"}, "AT+CNMI?", Answer({"+CNMI: 2,1,0,2,0"})},
        CommandCase{"IndicationRefused", {}, "AT+CNMI=3", Answer({}, "+CMS ERROR: 303")},
        CommandCase{"TextParameters", {}, "AT+CSMP?", Answer({"+CSMP: 17,167,0,0"})},
        CommandCase{"SendStored", {}, "AT+CMSS=2", Answer({"+CMSS: 1"})},
        CommandCase{"SendStoredReceived", {}, "AT+CMSS=1", Answer({}, "+CMS ERROR: 302")},
        CommandCase{"MessageService", {}, "AT+CSMS?", Answer({"+CSMS: 0,1,1,1"})}),
    [](const auto& info) { return info.param.name; });

// +COPS=3,2 changes only the format in which the operator is shown, not the choice of network, so
// the first value stays 0. Leaving the network with +COPS=2 and switching the radio off with +CFUN
// both show as registration 0, and +CFUN=1 registers again without a further command. The clock
// can be compared to the second because virtual time does not move during a case.
INSTANTIATE_TEST_SUITE_P(
    Network, PhoneCommandTest,
    ::testing::Values(
        CommandCase{"Registration", {}, "AT+CREG?", Answer({"+CREG: 0,1"})},
        CommandCase{"RegistrationWithCell", {"AT+CREG=2"}, "AT+CREG?", Answer({"+CREG: 2,1,\"00C3\",\"1A2B\""})},
        CommandCase{"Operator", {}, "AT+COPS?", Answer({"+COPS: 0,0,\"Velnet Mobile\""})},
        CommandCase{"OperatorNumeric", {"AT+COPS=3,2"}, "AT+COPS?", Answer({"+COPS: 0,2,\"26201\""})},
        CommandCase{"OperatorList", {}, "AT+COPS=?",
                    Answer({"+COPS: (2,\"Velnet Mobile\",\"Velnet\",\"26201\"),(1,\"Orvant\",\"Orvant\",\"26202\"),,(0-4),(0-2)"})},
        CommandCase{"OperatorManual", {"AT+COPS=1,2,\"26202\""}, "AT+COPS?", Answer({"+COPS: 1,2,\"26202\""})},
        CommandCase{"OperatorUnknown", {"AT+CMEE=1"}, "AT+COPS=1,2,\"99999\"", Answer({}, "+CME ERROR: 30")},
        CommandCase{"Deregister", {"AT+COPS=2"}, "AT+CREG?", Answer({"+CREG: 0,0"})},
        CommandCase{"Signal", {}, "AT+CSQ", Answer({"+CSQ: 20,0"})},
        CommandCase{"Battery", {}, "AT+CBC", Answer({"+CBC: 0,80"})},
        CommandCase{"Indicators", {}, "AT+CIND?", Answer({"+CIND: 4,4,1,0,0,0"})},
        CommandCase{"ClockOfTheVirtualWall", {}, "AT+CCLK?", Answer({"+CCLK: \"24/03/01,12:00:00+00\""})},
        CommandCase{"ClockSet", {"AT+CCLK=\"05/03/14,10:20:30+04\""}, "AT+CCLK?", Answer({"+CCLK: \"05/03/14,10:20:30+04\""})},
        CommandCase{"ClockImpossibleDate", {"AT+CMEE=1"}, "AT+CCLK=\"05/13/14,10:20:30\"", Answer({}, "+CME ERROR: 50")},
        CommandCase{"RadioOff", {"AT+CFUN=0"}, "AT+CREG?", Answer({"+CREG: 0,0"})},
        CommandCase{"RadioOffNoOperators", {"AT+CFUN=4", "AT+CMEE=1"}, "AT+COPS=?", Answer({}, "+CME ERROR: 30")},
        CommandCase{"RadioBackOn", {"AT+CFUN=4", "AT+CFUN=1"}, "AT+CREG?", Answer({"+CREG: 0,1"})},
        CommandCase{"ActivityIdle", {}, "AT+CPAS", Answer({"+CPAS: 0"})},
        CommandCase{"Volume", {"AT+CLVL=4"}, "AT+CLVL?", Answer({"+CLVL: 4"})}),
    [](const auto& info) { return info.param.name; });

// A dialled call stays in state 2 (dialling) because the clock stands still and the far end's
// answer is never due. Only a dial ending in ";" is a voice call; without it the phone answers NO
// CARRIER. When no class is given the forwarding applies to class 7, which is 1 + 2 + 4. Disabling
// a forwarding with mode 0 keeps its number, so mode 1 brings it back; mode 4 erases it, and
// reason 4 covers the unconditional forwarding too.
INSTANTIATE_TEST_SUITE_P(
    Calls, PhoneCommandTest,
    ::testing::Values(
        CommandCase{"DialVoice", {"ATD+4930111222;"}, "AT+CLCC", Answer({"+CLCC: 1,0,2,0,0,\"+4930111222\",145"})},
        CommandCase{"DialData", {}, "ATD123", Answer({}, "NO CARRIER")},
        CommandCase{"HangUp", {"ATD123;", "ATH"}, "AT+CLCC", Answer({})},
        CommandCase{"AnswerWithoutCall", {}, "ATA", Answer({}, "NO CARRIER")},
        CommandCase{"HoldOptions", {}, "AT+CHLD=?", Answer({"+CHLD: (0,1,1x,2,2x,3,4)"})},
        CommandCase{"ForwardingNone", {}, "AT+CCFC=0,2", Answer({"+CCFC: 0,7"})},
        CommandCase{"ForwardingRegistered", {"AT+CCFC=2,3,\"+4930111222\",145,1,,,30"}, "AT+CCFC=2,2",
                    Answer({"+CCFC: 1,1,\"+4930111222\",145,,,30"})},
        CommandCase{"ForwardingErasedForAll", {"AT+CCFC=0,3,\"123\"", "AT+CCFC=4,4"}, "AT+CCFC=0,2", Answer({"+CCFC: 0,7"})},
        CommandCase{"ForwardingDisabledKeepsNumber", {"AT+CCFC=1,3,\"123\"", "AT+CCFC=1,0", "AT+CCFC=1,1"}, "AT+CCFC=1,2",
                    Answer({"+CCFC: 1,7,\"123\",129"})},
        CommandCase{"WaitingEnabled", {"AT+CCWA=1,1,1"}, "AT+CCWA=1,2", Answer({"+CCWA: 1,1"})},
        CommandCase{"WaitingNone", {}, "AT+CCWA=0,2", Answer({"+CCWA: 0,7"})},
        CommandCase{"Restriction", {"AT+CLIR=1"}, "AT+CLIR?", Answer({"+CLIR: 1,4"})},
        CommandCase{"Presentation", {}, "AT+CLIP?", Answer({"+CLIP: 0,1"})},
        CommandCase{"ConnectedLine", {"AT+COLP=1"}, "AT+COLP?", Answer({"+COLP: 1,1"})},
        CommandCase{"KeyPress", {}, "AT+CKPD=\"S\"", Answer({})},
        CommandCase{"KeyPressWithoutKeys", {"AT+CMEE=1"}, "AT+CKPD=\"\"", Answer({}, "+CME ERROR: 50")},
        CommandCase{"UnderscoreListUnknown", {"ATD123;"}, "AT_OLCC", Answer({}, "ERROR")}),
    [](const auto& info) { return info.param.name; });

// These cases start with a SIM that is open and whose lock is off, so there is nothing to enter
// and +CPIN with a PIN is refused. "AB" stands for a group of barrings: it can lift them together
// but cannot be set. After +CPWD only the new PIN works, as the last two rows show from both
// sides.
INSTANTIATE_TEST_SUITE_P(
    Security, PhoneCommandTest,
    ::testing::Values(
        CommandCase{"Ready", {}, "AT+CPIN?", Answer({"+CPIN: READY"})},
        CommandCase{"NothingAskedFor", {"AT+CMEE=1"}, "AT+CPIN=\"0000\"", Answer({}, "+CME ERROR: 3")},
        CommandCase{"LockQuery", {}, "AT+CLCK=\"SC\",2", Answer({"+CLCK: 0"})},
        CommandCase{"LockOn", {"AT+CLCK=\"SC\",1,\"0000\""}, "AT+CLCK=\"SC\",2", Answer({"+CLCK: 1"})},
        CommandCase{"Barring", {"AT+CLCK=\"AO\",1,\"0000\""}, "AT+CLCK=\"AO\",2", Answer({"+CLCK: 1,1"})},
        CommandCase{"AllBarringLifted", {"AT+CLCK=\"AO\",1,\"0000\"", "AT+CLCK=\"AB\",0,\"0000\""}, "AT+CLCK=\"AO\",2",
                    Answer({"+CLCK: 0,7"})},
        CommandCase{"GroupCannotBeSet", {"AT+CMEE=1"}, "AT+CLCK=\"AB\",1,\"0000\"", Answer({}, "+CME ERROR: 3")},
        CommandCase{"PinChanged", {"AT+CPWD=\"SC\",\"0000\",\"4321\""}, "AT+CLCK=\"SC\",1,\"4321\"", Answer({})},
        CommandCase{"OldPinRefusedAfterChange", {"AT+CMEE=1", "AT+CPWD=\"SC\",\"0000\",\"4321\""}, "AT+CLCK=\"SC\",1,\"0000\"",
                    Answer({}, "+CME ERROR: 16")}),
    [](const auto& info) { return info.param.name; });

// --- The SIM's attempt counters ---------------------------------------------

class PinTest : public VirtualTimeTest {
 protected:
  // The base class has to be set up first, because the phone is meant to start on the virtual
  // clock. This is why the phone sits in an optional and is built here, not as a plain member,
  // which would be constructed before SetUp runs.
  void SetUp() override {
    VirtualTimeTest::SetUp();
    phone_.emplace(LockedState(), NoEcho());
    (void)Send(*phone_, "AT+CMEE=1");
  }
  // Only the SIM's state and its PIN differ from the sample. The PUK and the numbers of attempts
  // keep the defaults of PhoneState, which the tests expect to be 12345678, 3 for the PIN and 10
  // for the PUK.
  static PhoneState LockedState() {
    PhoneState s = SampleState();
    s.sim.state = SimState::PinNeeded;
    s.sim.pin = "1234";
    return s;
  }
  std::string Do(const std::string& line) { return Send(*phone_, line); }
  // A fresh phone for each test, so attempts used up in one test are not missing in the next.
  std::optional<PhoneSim> phone_;
};

// Walks one SIM through all its states, so every line depends on the attempts used before it.
// Inserting another wrong PIN or PUK shifts the counts that follow.
TEST_F(PinTest, ThreeWrongPinsAskForThePukAndTenWrongPuksBlock) {
  EXPECT_EQ(Do("AT+CPBR=1"), Answer({}, "+CME ERROR: 11"));
  EXPECT_EQ(Do("AT+CPIN=\"0000\""), Answer({}, "+CME ERROR: 16"));
  // One of three attempts is gone: the first number is what is left, the second the full count.
  EXPECT_EQ(Do("AT+CPINR=\"SIM PIN\""), Answer({"+CPINR: SIM PIN,2,3"}));
  EXPECT_EQ(Do("AT+CPIN=\"1111\""), Answer({}, "+CME ERROR: 16"));
  EXPECT_EQ(Do("AT+CPIN?"), Answer({"+CPIN: SIM PIN"}));
  // The third wrong PIN still gets the ordinary answer 16; the change of state shows only in the
  // query that follows.
  EXPECT_EQ(Do("AT+CPIN=\"2222\""), Answer({}, "+CME ERROR: 16"));
  EXPECT_EQ(Do("AT+CPIN?"), Answer({"+CPIN: SIM PUK"}));
  // A lone PIN is turned away with 12 here and costs no PUK attempt. That matters for the count
  // below: nine wrong PUKs leave exactly 10 - 9 = 1.
  EXPECT_EQ(Do("AT+CPIN=\"1234\""), Answer({}, "+CME ERROR: 12")) << "the right PIN no longer helps";
  EXPECT_EQ(Do("AT+CPBR=1"), Answer({}, "+CME ERROR: 12"));
  // The same state is told with a different code by the message commands: 316 in the +CMS family
  // where the phone book says 12 in the +CME family.
  EXPECT_EQ(Do("AT+CMGL=4"), Answer({}, "+CMS ERROR: 316"));
  // ASSERT instead of EXPECT, with the index in the message, because after one wrong answer the
  // remaining count would be off and every later line would fail as well.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(Do("AT+CPIN=\"00000000\",\"5555\""), Answer({}, "+CME ERROR: 16")) << i;
  EXPECT_EQ(Do("AT+CPINR=\"SIM PUK\""), Answer({"+CPINR: SIM PUK,1,10"}));
  EXPECT_EQ(Do("AT+CPIN?"), Answer({"+CPIN: SIM PUK"}));
  // This is the tenth wrong PUK. Like the third PIN it is answered with 16, and only then is the
  // SIM blocked for good, so that error 13 follows even for the right PUK.
  EXPECT_EQ(Do("AT+CPIN=\"00000000\",\"5555\""), Answer({}, "+CME ERROR: 16"));
  EXPECT_EQ(Do("AT+CPIN?"), Answer({"+CPIN: BLOCKED"}));
  EXPECT_EQ(Do("AT+CPIN=\"12345678\",\"5555\""), Answer({}, "+CME ERROR: 13")) << "the right PUK no longer helps";
  EXPECT_EQ(Do("AT+CPBR=1"), Answer({}, "+CME ERROR: 13"));
  EXPECT_EQ(Do("AT+CGMI"), Answer({"Velmoran"})) << "the phone itself still answers";
}

TEST_F(PinTest, TheRightPukSetsANewPinAndGivesTheCountersBack) {
  // Uses up the three PIN attempts; the answers are dropped here because the test above already
  // checks them. The wrong PUK on the next line makes sure that the PUK counter, too, has
  // something to get back.
  for (const char* wrong : {"0000", "1111", "2222"}) (void)Do("AT+CPIN=\""s + wrong + "\"");
  EXPECT_EQ(Do("AT+CPIN=\"00000000\",\"5555\""), Answer({}, "+CME ERROR: 16"));
  EXPECT_EQ(Do("AT+CPIN=\"12345678\""), Answer({}, "+CME ERROR: 12")) << "a PUK needs the new PIN";
  EXPECT_EQ(Do("AT+CPIN=\"12345678\",\"5555\""), Answer({}));
  EXPECT_EQ(Do("AT+CPIN?"), Answer({"+CPIN: READY"}));
  // Without an argument +CPINR lists all the counters. PIN and PUK are back at 3 and 10 although
  // three and one attempts had been used.
  EXPECT_EQ(Do("AT+CPINR"), Answer({"+CPINR: SIM PIN,3,3", "+CPINR: SIM PUK,10,10", "+CPINR: SIM PIN2,3,3"}));
  // Switching the lock off needs the PIN, so success shows that "5555" from the PUK entry is now
  // the valid one. The state is then read directly, which also confirms that the lock itself is
  // off.
  EXPECT_EQ(Do("AT+CLCK=\"SC\",0,\"5555\""), Answer({}));
  EXPECT_TRUE(phone_->WithState([](PhoneState& s) { return s.sim.pin == "5555" && !s.sim.pinLock; }));
}

// One wrong PIN through +CLCK and two through +CPWD make three, so all these commands draw on one
// counter. The SIM was already unlocked by the right PIN, and it still falls back to asking for
// the PUK.
TEST_F(PinTest, WrongPinsThroughLocksAndPasswordsCountToo) {
  EXPECT_EQ(Do("AT+CPIN=\"1234\""), Answer({}));
  EXPECT_EQ(Do("AT+CLCK=\"SC\",1,\"9999\""), Answer({}, "+CME ERROR: 16"));
  EXPECT_EQ(Do("AT+CPWD=\"SC\",\"9999\",\"1111\""), Answer({}, "+CME ERROR: 16"));
  EXPECT_EQ(Do("AT+CPWD=\"SC\",\"9999\",\"1111\""), Answer({}, "+CME ERROR: 16"));
  EXPECT_EQ(Do("AT+CPIN?"), Answer({"+CPIN: SIM PUK"}));
}

// --- Sending and writing after the prompt ------------------------------------

class SendTest : public VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    phone_.emplace(SampleState(), NoEcho());
    (void)Send(*phone_, "AT+CMEE=1");
  }
  // Unlike the helper of the same name in the neighbouring fixtures, this one adds no return.
  // Message text ends with Ctrl-Z (0x1A) or escape, so the tests have to spell out each terminator
  // themselves.
  std::string Do(const std::string& bytes) {
    phone_->Receive(bytes);
    return phone_->ReadAvailable();
  }
  std::optional<PhoneSim> phone_;
};

// After the prompt the phone collects bytes without a word until Ctrl-Z arrives. The announced 17
// is the length without the service centre's octet; the hexadecimal text has 18 octets.
TEST_F(SendTest, PduAfterThePromptIsSentAndRecorded) {
  EXPECT_EQ(Do("AT+CMGS=17\r"), "\r\n> ");
  EXPECT_EQ(Do(kDraftPdu), "");
  EXPECT_EQ(Do("\x1A"), Answer({"+CMGS: 1"}));
  // Command, PDU and Ctrl-Z in a single delivery: the bytes behind the return have to be taken as
  // message text, not as the next command line, and the prompt still comes before the result.
  EXPECT_EQ(Do("AT+CMGS=17\r"s + kDraftPdu + "\x1A"), "\r\n> " + Answer({"+CMGS: 2"}));
  // The lambda returns by value, so the list is copied out and can be examined while the phone
  // goes on. Reading through WithState is how these tests reach the phone's state.
  const std::vector<SentMessage> sent = phone_->WithState([](PhoneState& s) { return s.sent; });
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].message.address, "+4930111222");
  EXPECT_EQ(sent[0].message.text, "Draft");
  EXPECT_EQ(sent[0].message.smsc, "+491710760000") << "the PDU named no centre: +CSCA's";
  EXPECT_EQ(sent[1].reference, 2);
}

TEST_F(SendTest, BadPdusAreRefusedAndNothingIsSent) {
  // 16 is not the TPDU's length; the second is not hexadecimal; the third is a DELIVER.
  EXPECT_EQ(Do("AT+CMGS=16\r"s + kDraftPdu + "\x1A"), "\r\n> " + Answer({}, "+CMS ERROR: 304"));
  // Same length as the good draft, with only the last digit changed to "Z", so the length check
  // cannot be the reason for the refusal.
  EXPECT_EQ(Do("AT+CMGS=17\r0001000A9194031121220000054479D84C0Z\x1A"), "\r\n> " + Answer({}, "+CMS ERROR: 304"));
  // Here the length 28 is right for the PDU; it is refused for its type, since a received message
  // cannot be submitted.
  EXPECT_EQ(Do("AT+CMGS=28\r"s + kHelloPdu + "\x1A"), "\r\n> " + Answer({}, "+CMS ERROR: 304"));
  EXPECT_TRUE(phone_->WithState([](PhoneState& s) { return s.sent.empty(); }));
}

TEST_F(SendTest, EscapeCancels) {
  // Cancelling is answered with a plain OK and no +CMGS line. A host must therefore look for the
  // reference number and not for OK alone to know that a message went out.
  EXPECT_EQ(Do("AT+CMGS=17\r0001\x1B"), "\r\n> " + Answer({}));
  EXPECT_EQ(Do("AT+CGMM\r"), Answer({"VX-1"})) << "the line is back in command mode";
  EXPECT_TRUE(phone_->WithState([](PhoneState& s) { return s.sent.empty(); }));
}

TEST_F(SendTest, NoNetworkNoSending) {
  (void)Do("AT+COPS=2\r");
  // The missing network is noticed only after the message is complete: the prompt comes as usual
  // and the error 331 follows the Ctrl-Z.
  EXPECT_EQ(Do("AT+CMGS=17\r"s + kDraftPdu + "\x1A"), "\r\n> " + Answer({}, "+CMS ERROR: 331"));
}

TEST_F(SendTest, TextModeSendAndWrite) {
  (void)Do("AT+CMGF=1\r");
  // The space behind \x7F also ends the hex escape; with the digit directly after it the compiler
  // would read \x7F8 as one value.
  EXPECT_EQ(Do("AT+CMGS=\"+4930111222\"\rSee you \x7F 8\x1A"), "\r\n> " + Answer({"+CMGS: 1"}));
  const SmsMessage sent = phone_->WithState([](PhoneState& s) { return s.sent.at(0).message; });
  EXPECT_EQ(sent.text, "See you \xC3\xA0 8") << "the host wrote GSM septets (0x7F is a-grave)";
  // The host gave no validity: 167 is the second value of the +CSMP defaults (17,167,0,0), which
  // text mode uses to build the message.
  EXPECT_EQ(sent.validity, 167);
  // Number, type and status come before the text. Index 3 is the first free one after the two
  // sample messages, and the status word decides how +CMGR shows the message afterwards: a stored
  // outgoing message has no timestamp.
  EXPECT_EQ(Do("AT+CMGW=\"0151\",129,\"STO SENT\"\rKept\x1A"), "\r\n> " + Answer({"+CMGW: 3"}));
  EXPECT_EQ(Do("AT+CMGR=3\r"), Answer({"+CMGR: \"STO SENT\",\"0151\",\r\nKept"}));
}

TEST_F(SendTest, WriteThenSendFromStorage) {
  EXPECT_EQ(Do("AT+CMGW=17\r"s + kDraftPdu + "\x1A"), "\r\n> " + Answer({"+CMGW: 3"}));
  // The number given here replaces the one in the stored PDU for this sending only. The listing
  // that follows shows the stored PDU unchanged, but with its status moved from 2 (unsent) to 3
  // (sent).
  EXPECT_EQ(Do("AT+CMSS=3,\"+4917000000\",145\r"), Answer({"+CMSS: 1"}));
  EXPECT_EQ(Do("AT+CMGL=3\r"), Answer({"+CMGL: 3,3,,17\r\n"s + kDraftPdu}));
  const SmsMessage sent = phone_->WithState([](PhoneState& s) { return s.sent.at(0).message; });
  EXPECT_EQ(sent.address, "+4917000000");
  // The second value is the status to store under, and it also decides which type of PDU is
  // accepted: with 1, received and read, a DELIVER fits. The draft is a SUBMIT and is refused with
  // the same status on the next line.
  EXPECT_EQ(Do("AT+CMGW=28,1\r"s + kHelloPdu + "\x1A"), "\r\n> " + Answer({"+CMGW: 4"})) << "a received message may be stored";
  EXPECT_EQ(Do("AT+CMGW=17,1\r"s + kDraftPdu + "\x1A"), "\r\n> " + Answer({}, "+CMS ERROR: 304")) << "but not as a submit";
}

TEST(PhoneSimMessages, ListingMarksUnreadAsRead) {
  PhoneState s = SampleState();
  // at() throws when message 1 is missing, whereas operator[] would quietly create an empty one
  // and hide a change in the sample.
  s.FindMemory("SM")->messages.at(1).status = MessageStatus::ReceivedUnread;
  PhoneSim phone(s, NoEcho());
  // The listing shows the status from before it ran, 0 for unread, and only then marks the message
  // as read. The second, identical command therefore finds nothing, and the message turns up under
  // status 1.
  EXPECT_EQ(Send(phone, "AT+CMGL"), Answer({"+CMGL: 1,0,,28\r\n"s + kHelloPdu})) << "the default is the unread ones";
  EXPECT_EQ(Send(phone, "AT+CMGL"), Answer({}));
  EXPECT_EQ(Send(phone, "AT+CMGL=1"), Answer({"+CMGL: 1,1,,28\r\n"s + kHelloPdu}));
}

// The same stored PDUs, listed in both modes, tell the same messages.
TEST(PhoneSimMessages, PduAndTextModeListTheSameMessages) {
  PhoneState s = SampleState();
  SmsMessage report;
  report.type = SmsType::StatusReport;
  report.address = "+4930111222";
  report.reference = 42;
  report.timestamp = SmsTime{2024, 3, 3, 10, 0, 0, 0};
  report.discharge = SmsTime{2024, 3, 3, 10, 0, 5, 0};
  SmsMessage unicode;
  unicode.address = "+4915112345";
  // The last field is the zone in quarter hours: -8 is two hours behind and is listed as "-08".
  unicode.timestamp = SmsTime{2024, 3, 2, 8, 30, 15, -8};
  // The text is two Greek letters in UTF-8. Because the message is coded in UCS2, text mode lists
  // it as hex, 03B1 and 03B2, even though the chosen charset is still GSM.
  unicode.coding = SmsCoding::Ucs2;
  unicode.text = "\xCE\xB1\xCE\xB2";
  s.FindMemory("SM")->messages[3] = StoredMessage{MessageStatus::ReceivedRead, EncodePdu(report)->hex};
  s.FindMemory("SM")->messages[4] = StoredMessage{MessageStatus::ReceivedRead, EncodePdu(unicode)->hex};
  PhoneSim phone(s, NoEcho());
  // The phone starts in PDU mode, so this listing has to be taken before +CMGF=1. None of the four
  // messages is unread, so listing them here does not change a status that the text listing would
  // show.
  const std::string pduList = Send(phone, "AT+CMGL=4");
  (void)Send(phone, "AT+CMGF=1");
  // A status report has a line of its own kind: its type 6, the reference 42, the number with its
  // type, the two times and the delivery status, and no text below it.
  EXPECT_EQ(Send(phone, "AT+CMGL=\"ALL\""),
            Answer({"+CMGL: 1,\"REC READ\",\"+4917012345\",,\"24/03/01,12:00:00+04\"\r\nHello world",
                    "+CMGL: 2,\"STO UNSENT\",\"+4930111222\",,\r\nDraft",
                    "+CMGL: 3,\"REC READ\",6,42,\"+4930111222\",145,\"24/03/03,10:00:00+00\",\"24/03/03,10:00:05+00\",0",
                    "+CMGL: 4,\"REC READ\",\"+4915112345\",,\"24/03/02,08:30:15-08\"\r\n03B103B2"}));
  // Every PDU of the PDU listing decodes to the message the text listing showed.
  std::size_t at = 0;
  std::vector<SmsMessage> decoded;
  // The inner search finds the next header and the outer one the line end behind it; the PDU lies
  // between that and the following line end. After the last message the inner search gives npos,
  // and a search starting at npos gives npos again, which ends the loop.
  while ((at = pduList.find("\r\n", pduList.find("+CMGL:", at))) != std::string::npos) {
    const std::size_t end = pduList.find("\r\n", at + 2);
    decoded.push_back(*DecodePdu(pduList.substr(at + 2, end - at - 2)));
    at = end;
  }
  // Has to be an ASSERT, because the lines below index the four elements.
  ASSERT_EQ(decoded.size(), 4u);
  EXPECT_EQ(decoded[0].text, "Hello world");
  EXPECT_EQ(decoded[1].text, "Draft");
  EXPECT_EQ(decoded[2].reference, 42);
  EXPECT_EQ(decoded[3].text, "\xCE\xB1\xCE\xB2");
}

// --- The network's side -------------------------------------------------------

class NetworkSideTest : public VirtualTimeTest {
 protected:
  // Leaves +CMEE at its default, so errors in these tests read as plain ERROR and not as a
  // numbered one.
  void SetUp() override {
    VirtualTimeTest::SetUp();
    phone_.emplace(SampleState(), NoEcho());
  }
  std::string Do(const std::string& line) { return Send(*phone_, line); }
  std::optional<PhoneSim> phone_;
};

// Follows two calls through the fields of +CLCC: number, direction (1 is incoming), state (0
// active, 1 held), mode and whether the call is in a conference. Each step works on the calls left
// by the one before.
TEST_F(NetworkSideTest, IncomingCallRingsShowsTheCallerAndIsAnswered) {
  (void)Do("AT+CLIP=1");
  phone_->IncomingCall("+4930111222");
  EXPECT_EQ(phone_->ReadAvailable(), "\r\nRING\r\n\r\n+CLIP: \"+4930111222\",145,,,,0\r\n");
  EXPECT_EQ(Do("AT+CPAS"), Answer({"+CPAS: 3"}));
  EXPECT_EQ(Do("ATA"), Answer({}));
  EXPECT_EQ(Do("AT+CLCC"), Answer({"+CLCC: 1,1,0,0,0,\"+4930111222\",145"}));
  phone_->IncomingCall("0301");
  EXPECT_EQ(phone_->ReadAvailable(), "") << "waiting calls are announced only after +CCWA=1";
  // Puts the active call on hold and takes the waiting one in a single step, so call 1 goes from
  // state 0 to 1 and call 2 becomes active. +CHLD=3 then joins them: both are active with the
  // conference field at 1.
  EXPECT_EQ(Do("AT+CHLD=2"), Answer({}));
  EXPECT_EQ(Do("AT+CLCC"), Answer({"+CLCC: 1,1,1,0,0,\"+4930111222\",145", "+CLCC: 2,1,0,0,0,\"0301\",129"}));
  EXPECT_EQ(Do("AT+CHLD=3"), Answer({}));
  EXPECT_EQ(Do("AT+CLCC"), Answer({"+CLCC: 1,1,0,0,1,\"+4930111222\",145", "+CLCC: 2,1,0,0,1,\"0301\",129"}));
  phone_->RemoteHangUp();
  EXPECT_EQ(phone_->ReadAvailable(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(Do("AT+CHLD=11"), Answer({}, "ERROR")) << "call 1 is gone";
}

TEST_F(NetworkSideTest, WaitingCallIsAnnouncedWhenAskedFor) {
  (void)Do("AT+CCWA=1,1");
  phone_->IncomingCall("+4930111222");
  (void)Do("ATA");
  phone_->IncomingCall("0301");
  EXPECT_EQ(phone_->ReadAvailable(), "\r\n+CCWA: \"0301\",129,1\r\n");
  (void)Do("AT+CRC=1");
  // Ends the active call and takes the waiting one. The remaining call keeps its number 2; numbers
  // are not moved up when an earlier call ends.
  EXPECT_EQ(Do("AT+CHLD=1"), Answer({}));
  EXPECT_EQ(Do("AT+CLCC"), Answer({"+CLCC: 2,1,0,0,0,\"0301\",129"}));
}

TEST_F(NetworkSideTest, OutgoingCallFollowsTheFarEndOnTheClock) {
  // The first number is answered after four seconds; the second has its own entry in the table,
  // which overrides the general behaviour. The delay applies to both.
  phone_->WithState([](PhoneState& s) {
    s.callSettings.remoteAnswerMs = 4000;
    s.callSettings.remoteAnswerByNumber["+4930999999"] = RemoteAnswer::Busy;
  });
  EXPECT_EQ(Do("ATD+4930111222;"), Answer({}));
  // The dial itself takes no virtual time, so the watch and the call start at the same tick. Half
  // way, at 2000, the call is alerting (state 3), and at exactly 4000 it is active (state 0).
  VirtualStopwatch watch;
  clock().Advance(2000);
  EXPECT_EQ(Do("AT+CLCC"), Answer({"+CLCC: 1,0,3,0,0,\"+4930111222\",145"})) << "alerting";
  clock().Advance(2000);
  EXPECT_EQ(Do("AT+CLCC"), Answer({"+CLCC: 1,0,0,0,0,\"+4930111222\",145"})) << "answered";
  EXPECT_EQ(Do("ATH"), Answer({}));
  EXPECT_EQ(Do("ATD+4930999999;"), Answer({}));
  char buffer[64];
  // Waits on the virtual clock for up to ten seconds but returns as soon as bytes come. BUSY is
  // due 4000 after the second dial, so with the 4000 of the first call the watch stands at 8000.
  const std::size_t n = phone_->Read(buffer, sizeof buffer, 10'000);
  EXPECT_EQ(std::string(buffer, n), "\r\nBUSY\r\n");
  EXPECT_VIRTUAL_ELAPSED(watch, 8000);
  EXPECT_EQ(Do("AT+CLCC"), Answer({}));
}

TEST_F(NetworkSideTest, AfterColpTheDialsOkWaitsForTheFarEnd) {
  phone_->WithState([](PhoneState& s) {
    s.callSettings.remoteAnswerMs = 3000;
    s.callSettings.remoteAnswerByNumber["0302"] = RemoteAnswer::Busy;
  });
  (void)Do("AT+COLP=1");
  // Receive and ReadUntil instead of Do: the OK is held back until the far end answers, so nothing
  // would be there to read at once.
  phone_->Receive("ATD+4930111222;\r");
  EXPECT_EQ(phone_->ReadUntil("OK\r\n", 10'000), "\r\n+COLP: \"+4930111222\",145\r\n\r\nOK\r\n");
  EXPECT_EQ(Do("AT+CLCC"), Answer({"+CLCC: 1,0,0,0,0,\"+4930111222\",145"}));
  (void)Do("ATH");
  phone_->Receive("ATD0302;\r");
  EXPECT_EQ(phone_->ReadUntil("BUSY\r\n", 10'000), "\r\nBUSY\r\n");
  // ATH arrives while the dial is still open, and the single OK that comes back belongs to ATH.
  // Moving the clock by 5000, well past the 3000 of the far end, shows that the dial's own result
  // has been withdrawn and is not just late.
  phone_->Receive("ATD0303;\r");
  EXPECT_EQ(Do("ATH"), Answer({})) << "hung up before the far end answered: its OK never comes";
  clock().Advance(5000);
  EXPECT_EQ(phone_->ReadAvailable(), "");
}

TEST(PhoneDialectTest, CallDialectsOfThePhoneSettings) {
  // These tests have no fixture, so the scope object provides the virtual clock. It is created
  // before the phone and goes after it.
  nuvtest::VirtualTimeScope time;
  PhoneSettings settings = NoEcho();
  settings.quirks.voiceDialWithoutSemicolon = true;
  settings.quirks.callListUnderscore = true;
  // Commands in this list are answered with a bare OK and have no other effect visible here.
  // Without an entry an unknown name gives ERROR.
  settings.quirks.acceptedCommands = {"^SM20", "_ONRI"};
  settings.quirks.forwardingPerClass = true;
  PhoneSim phone(SampleState(), settings);
  EXPECT_EQ(Send(phone, "AT^SM20=0"), Answer({}));
  EXPECT_EQ(Send(phone, "AT_ONRI=1"), Answer({}));
  EXPECT_EQ(Send(phone, "ATD0301"), Answer({})) << "a voice call without ';'";
  // The underscore variant shows the number without quotes, unlike +CLCC.
  EXPECT_EQ(Send(phone, "AT_OLCC"), Answer({"_OLCC: 1,0,2,0,0,0301,129"}));
  // Class 5 is 1 + 4. With forwarding kept per class, the query that follows answers with one line
  // for class 1 and one for class 4, each with the empty subaddress fields in front of the time of
  // 25 seconds.
  EXPECT_EQ(Send(phone, "AT+CCFC=2,3,\"0301\",129,5,,,25"), Answer({}));
  EXPECT_EQ(Send(phone, "AT+CCFC=2,2"), Answer({"+CCFC: 1,1,\"0301\",129,\"\",128,25", "+CCFC: 1,4,\"0301\",129,\"\",128,25"}));
}

TEST(PhoneDialectTest, UnsolicitedResultsArriveLateAndCut) {
  nuvtest::VirtualTimeScope time;
  PhoneSettings settings = NoEcho();
  // "\r\nRING\r\n" has 8 bytes and is cut after 4. The first half is due at 400 and the second 300
  // later, at 700. The reads give up at 100, wait until 400 and then until 700, so each of them
  // sees one piece at most.
  settings.unsolicitedTiming = {.latencyMs = 400, .cutAt = {4}, .chunkGapMs = 300};
  PhoneSim phone(SampleState(), settings);
  phone.IncomingCall("0301");
  char buffer[64];
  EXPECT_EQ(phone.Read(buffer, sizeof buffer, 100), 0u) << "not yet";
  std::size_t n = phone.Read(buffer, sizeof buffer, 400);
  EXPECT_EQ(std::string(buffer, n), "\r\nRI");
  n = phone.Read(buffer, sizeof buffer, 400);
  EXPECT_EQ(std::string(buffer, n), "NG\r\n");
}

TEST_F(NetworkSideTest, HangingUpWithdrawsWhatTheFarEndWouldHaveSaid) {
  phone_->WithState([](PhoneState& s) { s.callSettings.remoteAnswer = RemoteAnswer::NoAnswer; });
  (void)Do("ATD0301;");
  clock().Advance(1000);
  (void)Do("AT+CHUP");
  char buffer[64];
  // Zero bytes after five more seconds of virtual time: with the call gone, its pending outcome
  // must not reach the host, which would take it for the result of a later command.
  EXPECT_EQ(phone_->Read(buffer, sizeof buffer, 5000), 0u);
}

TEST_F(NetworkSideTest, NewMessagesAreStoredAndAnnouncedAsCnmiAsks) {
  SmsMessage m;
  m.address = "+4917099999";
  m.timestamp = SmsTime{2024, 3, 4, 20, 15, 0, 8};
  m.text = "New";
  // The return value is the storage index, 3 being the first free one. The same index appears in
  // the +CMTI line, by which a host finds the message.
  EXPECT_EQ(phone_->IncomingMessage(m), 3);
  EXPECT_EQ(phone_->ReadAvailable(), "\r\n+CMTI: \"SM\",3\r\n");
  // Taken from the encoder and not written as a number, so the expected text follows the PDU if
  // the message above is changed.
  const std::string length = std::to_string(EncodePdu(m)->tpduLength);
  // Status 0 lists the unread messages, so this also shows that a new message is stored as unread.
  EXPECT_EQ(Do("AT+CMGL=0"), Answer({"+CMGL: 3,0,," + length + "\r\n" + EncodePdu(m)->hex}));
  (void)Do("AT+CNMI=2,2,0,1,0");
  // The second value of +CNMI decides between storing and handing over: with 2 the whole PDU goes
  // to the host and no index is returned. The fourth value, 1, does the same for status reports.
  EXPECT_EQ(phone_->IncomingMessage(m), std::nullopt) << "routed to the host, not stored";
  EXPECT_EQ(phone_->ReadAvailable(), "\r\n+CMT: ," + length + "\r\n" + EncodePdu(m)->hex + "\r\n");
  SmsMessage report;
  report.type = SmsType::StatusReport;
  report.address = "+4930111222";
  report.reference = 7;
  phone_->IncomingStatusReport(report);
  EXPECT_EQ(phone_->ReadAvailable(), "\r\n+CDS: " + std::to_string(EncodePdu(report)->tpduLength) + "\r\n" +
                                        EncodePdu(report)->hex + "\r\n");
  (void)Do("AT+CNMI=0,0,0,0,0");
  // Mode 0 silences the announcement but not the storing. Index 4, right after 3, also proves that
  // the message handed over directly took up no place.
  EXPECT_EQ(phone_->IncomingMessage(m), 4);
  EXPECT_EQ(phone_->ReadAvailable(), "") << "mode 0: nothing is announced";
}

TEST_F(NetworkSideTest, RegistrationChangesAreReported) {
  // The change takes place even though nobody is told; +CREG only decides whether a line is sent
  // about it. With +CREG=1 the line carries the state alone, without the leading mode that the
  // answer to a query has.
  phone_->RegistrationChanged(5);
  EXPECT_EQ(phone_->ReadAvailable(), "") << "+CREG=0 reports nothing";
  (void)Do("AT+CREG=1");
  phone_->RegistrationChanged(2);
  EXPECT_EQ(phone_->ReadAvailable(), "\r\n+CREG: 2\r\n");
  (void)Do("ATV0");
  // ATV0 affects unsolicited results as well: RING is a basic result code and becomes "2" with a
  // bare return, without the leading line end.
  phone_->Unsolicited("RING");
  EXPECT_EQ(phone_->ReadAvailable(), "2\r") << "numeric results for basic codes";
}

// --- Timing on the virtual clock ----------------------------------------------

class TimingTest : public VirtualTimeTest {};

// The whole answer "\r\nVX-1\r\n\r\nOK\r\n" is 14 bytes, cut after the fourth. The first piece is
// complete after the latency of 300 and 4 x 10 ms, at 340. The second follows after the gap of 200
// and 10 x 10 ms, at 640. The last read finds nothing and runs its full 1000, up to 1640.
TEST_F(TimingTest, AnswersAreCutDelayedAndPacedByTheLineSpeed) {
  PhoneSettings settings = NoEcho();
  settings.timing.latencyMs = 300;
  settings.timing.cutAt = {4};
  settings.timing.chunkGapMs = 200;
  settings.timing.bytesPerSecond = 100;  // 10 ms a byte
  PhoneSim phone(SampleState(), settings);
  VirtualStopwatch watch;
  phone.Receive("AT+CGMM\r");
  EXPECT_EQ(phone.ReadAvailable(), "") << "nothing before the latency";
  char buffer[64];
  std::size_t n = phone.Read(buffer, sizeof buffer, 10'000);
  EXPECT_EQ(std::string(buffer, n), "\r\nVX");
  EXPECT_VIRTUAL_ELAPSED(watch, 300 + 40);
  n = phone.Read(buffer, sizeof buffer, 10'000);
  EXPECT_EQ(std::string(buffer, n), "-1\r\n\r\nOK\r\n");
  EXPECT_VIRTUAL_ELAPSED(watch, 340 + 200 + 100);
  EXPECT_EQ(phone.Read(buffer, sizeof buffer, 1000), 0u);
  EXPECT_VIRTUAL_ELAPSED(watch, 1640) << "a read that times out waits its whole time";
}

TEST_F(TimingTest, ACommandMayHaveItsOwnTiming) {
  PhoneSettings settings = NoEcho();
  // The key is the command's name without "AT" and without its arguments. Other commands keep the
  // general timing, which is why +CSQ is answered at once below.
  settings.commandTiming["+COPS"].latencyMs = 3000;
  PhoneSim phone(SampleState(), settings);
  VirtualStopwatch watch;
  phone.Receive("AT+COPS=?\r");
  EXPECT_TRUE(phone.ReadUntil("OK\r\n", 10'000).ends_with("OK\r\n"));
  EXPECT_VIRTUAL_ELAPSED(watch, 3000);
  watch.Restart();
  phone.Receive("AT+CSQ\r");
  EXPECT_EQ(phone.ReadAvailable(), Answer({"+CSQ: 20,0"}));
}

// A phone slow on the operator list only: the reading of the current
// operator, the same command in another form, answers at once.
TEST_F(TimingTest, ACommandsFormMayHaveItsOwnTiming) {
  // A key with "=?" applies to that form alone, while a bare name covers every form of the
  // command: both +CSQ and +CSQ=? take 500, but +COPS? and +COPS=0 take no time.
  PhoneSettings settings = NoEcho();
  settings.commandTiming["+COPS=?"].latencyMs = 3000;
  settings.commandTiming["+CSQ"].latencyMs = 500;
  PhoneSim phone(SampleState(), settings);
  const struct {
    const char* line;
    std::uint64_t elapsedMs;
  } cases[] = {{"AT+COPS=?\r", 3000}, {"AT+COPS?\r", 0}, {"AT+COPS=0\r", 0}, {"AT+CSQ\r", 500}, {"AT+CSQ=?\r", 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A new watch for each row, since the phone and its clock carry on from one row to the next.
    VirtualStopwatch watch;
    phone.Receive(c.line);
    EXPECT_TRUE(phone.ReadUntil("OK\r\n", 10'000).ends_with("OK\r\n"));
    EXPECT_VIRTUAL_ELAPSED(watch, c.elapsedMs);
  }
}

TEST_F(TimingTest, EchoComesBeforeTheAnswerAndStopsAfterE0) {
  PhoneSettings settings;
  settings.timing.latencyMs = 100;
  PhoneSim phone(SampleState(), settings);
  // The line that switches the echo off is itself still echoed, because its bytes come in before
  // the command runs. Only the next line stays without an echo.
  phone.Receive("ATE0\r");
  EXPECT_EQ(phone.ReadAvailable(), "ATE0\r") << "the echo does not wait for the answer";
  EXPECT_EQ(phone.ReadUntil("OK\r\n", 1000), Answer({}));
  phone.Receive("AT\r");
  EXPECT_EQ(phone.ReadUntil("OK\r\n", 1000), Answer({}));
}

// --- Model quirks --------------------------------------------------------------

struct QuirkCase {
  const char* name;
  // A plain function pointer: the lambdas in the table convert to it only as long as they capture
  // nothing.
  void (*set)(PhoneSettings&);
  std::vector<std::string> before;
  std::string command;
  std::string answer;
};
void PrintTo(const QuirkCase& c, std::ostream* os) { *os << c.name; }

class QuirkTest : public VirtualTimeTest, public ::testing::WithParamInterface<QuirkCase> {};

// As in the command tests, each row has its own phone, but here the answers to the preparing lines
// are not checked. A row whose preparation fails shows up only through its last answer.
TEST_P(QuirkTest, ChangesTheAnswer) {
  const QuirkCase& q = GetParam();
  PhoneSettings settings = NoEcho();
  q.set(settings);
  PhoneSim phone(SampleState(), settings);
  for (const std::string& line : q.before) (void)Send(phone, line);
  EXPECT_EQ(Escape(Send(phone, q.command)), Escape(q.answer));
}

// Each row switches on one quirk and shows how the answer departs from the standard one in the
// tables above. The PDU without its centre drops 16 hex digits, the 8 octets of the centre, while
// the announced length stays 28 because it never counted them. The name with two leading bytes is
// written as two adjacent literals: "B" is a hex digit and would otherwise be drawn into the \x01
// escape.
INSTANTIATE_TEST_SUITE_P(
    Models, QuirkTest,
    ::testing::Values(
        QuirkCase{"EchoCannotBeTurnedOff", [](PhoneSettings& s) { s.quirks.echoAlwaysOn = true; }, {"ATE0"}, "AT", "AT\r" + Answer({})},
        QuirkCase{"MissingFinalOk", [](PhoneSettings& s) { s.quirks.missingFinalOk = {"+CPBR"}; }, {}, "AT+CPBR=1",
                  "\r\n+CPBR: 1,\"+4917012345\",145,\"Alice\"\r\n"},
        QuirkCase{"ExtraBlankLines", [](PhoneSettings& s) { s.quirks.extraBlankLines = 2; }, {}, "AT", "\r\n\r\n\r\nOK\r\n"},
        QuirkCase{"CompactInfoLines", [](PhoneSettings& s) { s.quirks.compactInfoLines = true; }, {}, "AT+CPBR=1,2",
                  "\r\n+CPBR: 1,\"+4917012345\",145,\"Alice\"\r\n+CPBR: 2,\"030123456\",129,\"Bob\"\r\n\r\nOK\r\n"},
        QuirkCase{"IdentityPrefix", [](PhoneSettings& s) { s.quirks.identityPrefix = true; }, {}, "AT+CGMI", Answer({"+CGMI: Velmoran"})},
        QuirkCase{"FormatBeforeListing", [](PhoneSettings& s) { s.quirks.needsFormatBeforeListing = true; }, {}, "AT+CMGL=4",
                  Answer({}, "+CMS ERROR: 302")},
        QuirkCase{"FormatBeforeListingGiven", [](PhoneSettings& s) { s.quirks.needsFormatBeforeListing = true; }, {"AT+CMGF=0"},
                  "AT+CMGL=2", Answer({"+CMGL: 2,2,,17\r\n"s + kDraftPdu})},
        QuirkCase{"NamesUnquoted", [](PhoneSettings& s) { s.quirks.phoneBookTextUnquoted = true; }, {}, "AT+CPBR=1",
                  Answer({"+CPBR: 1,\"+4917012345\",145,Alice"})},
        QuirkCase{"ListingEndsEarly", [](PhoneSettings& s) { s.quirks.phoneBookMaxPerCommand = 1; }, {}, "AT+CPBR=1,10",
                  Answer({"+CPBR: 1,\"+4917012345\",145,\"Alice\""})},
        QuirkCase{"FifthField", [](PhoneSettings& s) { s.quirks.phoneBookExtraField = "0"; }, {}, "AT+CPBR=2",
                  Answer({"+CPBR: 2,\"030123456\",129,\"Bob\",0"})},
        QuirkCase{"TwoBytesBeforeNames", [](PhoneSettings& s) { s.quirks.phoneBookTextPrefix = "\x80\x01"; }, {}, "AT+CPBR=2",
                  Answer({"+CPBR: 2,\"030123456\",129,\"\x80\x01" "Bob\""})},
        QuirkCase{"NumbersInCharset", [](PhoneSettings& s) { s.quirks.phoneBookNumbersInCharset = true; }, {"AT+CSCS=\"UCS2\""},
                  "AT+CPBR=2", Answer({"+CPBR: 2,\"003000330030003100320033003400350036\",129,\"0042006F0062\""})},
        QuirkCase{"Ucs2NamesPlain", [](PhoneSettings& s) { s.quirks.ucs2TextPlain = true; }, {"AT+CSCS=\"UCS2\""}, "AT+CPBR=4",
                  Answer({"+CPBR: 4,\"+33612345678\",145,\"Zo\xC3\xAB\""})},
        QuirkCase{"Ucs2NamesWith80", [](PhoneSettings& s) { s.quirks.ucs2TextWith80 = true; }, {"AT+CSCS=\"UCS2\""}, "AT+CPBR=4",
                  Answer({"+CPBR: 4,\"+33612345678\",145,\"80005A006F00EB\""})},
        QuirkCase{"PlusDroppedFor145", [](PhoneSettings& s) { s.quirks.plusDroppedFor145 = true; }, {}, "AT+CPBR=1",
                  Answer({"+CPBR: 1,\"4917012345\",145,\"Alice\""})},
        QuirkCase{"EmptyReadNotFound", [](PhoneSettings& s) { s.quirks.emptyReadNotFound = true; }, {"AT+CMEE=1"}, "AT+CPBR=5,10",
                  Answer({}, "+CME ERROR: 22")},
        QuirkCase{"OperatorNamePrefix", [](PhoneSettings& s) { s.quirks.operatorNamePrefix = "  "; }, {}, "AT+COPS?",
                  Answer({"+COPS: 0,0,\"  Velnet Mobile\""})},
        QuirkCase{"OperatorGroupsWithoutCommas", [](PhoneSettings& s) { s.quirks.operatorGroupsWithoutCommas = true; }, {},
                  "AT+COPS=?",
                  Answer({"+COPS: (2,\"Velnet Mobile\",\"Velnet\",\"26201\")(1,\"Orvant\",\"Orvant\",\"26202\"),,(0-4),(0-2)"})},
        QuirkCase{"OperatorGroupsOnLines", [](PhoneSettings& s) { s.quirks.operatorGroupsOnLines = true; }, {}, "AT+COPS=?",
                  Answer({"+COPS: (2,\"Velnet Mobile\",\"Velnet\",\"26201\"),\r\n(1,\"Orvant\",\"Orvant\",\"26202\"),,(0-4),(0-2)"})},
        QuirkCase{"ReadStatus25", [](PhoneSettings& s) { s.quirks.readStatusCode = 25; }, {}, "AT+CMGR=1",
                  Answer({"+CMGR: 25,,28\r\n"s + kHelloPdu})},
        QuirkCase{"PduWithoutCentre", [](PhoneSettings& s) { s.quirks.pduWithoutServiceCentre = true; }, {}, "AT+CMGR=1",
                  Answer({"+CMGR: 1,,28\r\n"s + std::string(kHelloPdu).substr(16)})},
        QuirkCase{"DeleteEmptyFails", [](PhoneSettings& s) { s.quirks.deleteEmptyFails = true; }, {}, "AT+CMGD=9",
                  Answer({}, "+CMS ERROR: 321")},
        QuirkCase{"ClockRejectsZone", [](PhoneSettings& s) { s.quirks.clockRejectsZone = true; }, {"AT+CMEE=1"},
                  "AT+CCLK=\"05/03/14,10:20:30+04\"", Answer({}, "+CME ERROR: 50")},
        QuirkCase{"ClockWithoutZoneStillTaken", [](PhoneSettings& s) { s.quirks.clockRejectsZone = true; },
                  {"AT+CCLK=\"05/03/14,10:20:30\""}, "AT+CCLK?", Answer({"+CCLK: \"05/03/14,10:20:30+00\""})},
        QuirkCase{"DataCallAnswer", [](PhoneSettings& s) { s.quirks.dataCallAnswer = "BUSY"; }, {}, "ATD*99#", Answer({}, "BUSY")}),
    [](const auto& info) { return info.param.name; });

// Only what needs the SIM is busy, with 14 in the +CME family and 314 in the +CMS family. The
// limit is exact: at 4999 the phone is still busy and at 5000 it is ready, counted from its
// creation since nothing before moves the clock.
TEST_F(TimingTest, SlowSimAnswersBusyUntilItIsReady) {
  PhoneSettings settings = NoEcho();
  settings.quirks.simBusyMs = 5000;
  PhoneSim phone(SampleState(), settings);
  (void)Send(phone, "AT+CMEE=1");
  EXPECT_EQ(Send(phone, "AT+CPIN?"), Answer({}, "+CME ERROR: 14"));
  EXPECT_EQ(Send(phone, "AT+CPBS=\"SM\""), Answer({}, "+CME ERROR: 14"));
  EXPECT_EQ(Send(phone, "AT+CPMS?"), Answer({}, "+CMS ERROR: 314"));
  EXPECT_EQ(Send(phone, "AT+CGMI"), Answer({"Velmoran"})) << "the phone part answers at once";
  clock().Advance(4999);
  EXPECT_EQ(Send(phone, "AT+CPIN?"), Answer({}, "+CME ERROR: 14"));
  clock().Advance(1);
  EXPECT_EQ(Send(phone, "AT+CPIN?"), Answer({"+CPIN: READY"}));
}

// The rates of both ends have to agree for a line to be understood; a mismatch gives silence and
// not an error. After +IPR the answer still leaves at 9600 and the phone then listens at 115200,
// so the host has to read the OK first and change its own rate afterwards.
TEST(PhoneSimLine, WrongBitRateLosesTheBytes) {
  PhoneSettings settings = NoEcho();
  settings.requiredLineSpeed = 9600;
  PhoneSim phone(SampleState(), settings);
  phone.SetHostLineSpeed(19200);
  EXPECT_EQ(Send(phone, "AT"), "");
  phone.SetHostLineSpeed(9600);
  EXPECT_EQ(Send(phone, "AT+IPR=115200"), Answer({})) << "the answer still goes at the old rate";
  EXPECT_EQ(Send(phone, "AT"), "");
  phone.SetHostLineSpeed(115200);
  EXPECT_EQ(Send(phone, "AT"), Answer({}));
}

TEST(PhoneSimLine, BackspaceEditsAndOverlongLinesAreCut) {
  PhoneSim phone(SampleState(), NoEcho());
  // The backspace removes the "X", so the phone reads AT+CGMI.
  EXPECT_EQ(Send(phone, "AT+CGMX\bI"), Answer({"Velmoran"}));
  // Cut at 4096 bytes: the command behind the blanks is lost.
  EXPECT_EQ(Send(phone, "AT" + std::string(5000, ' ') + "+CGMI"), Answer({}));
  EXPECT_EQ(Send(phone, "AT+CGMM"), Answer({"VX-1"})) << "the next line is read afresh";
}

TEST(PhoneSimLine, AddedFamilyAnswersItsOwnCommands) {
  // The place for the maker's object-store commands: a family of its own.
  struct ObjectStore : CommandFamily {
    // Returning false passes the command on, so a family must do so for every name it does not
    // know; that is why +CGMI still works below. The name comes without the "?", and the final OK
    // is added after a true result, so the family writes its information line only.
    bool Execute(const AtCommand& c, CommandContext&, Reply& reply) override {
      if (c.name != "+KPSV") return false;
      reply.Line("+KPSV: 3.1");
      return true;
    }
  };
  PhoneSim phone(SampleState(), NoEcho());
  // The phone takes over ownership of the family, which therefore must not refer to anything that
  // goes before the phone does.
  phone.AddFamily(std::make_unique<ObjectStore>());
  EXPECT_EQ(Send(phone, "AT+KPSV?"), Answer({"+KPSV: 3.1"}));
  EXPECT_EQ(Send(phone, "AT+CGMI"), Answer({"Velmoran"}));
}

// --- Replayed dialogues ----------------------------------------------------------

DialogueScript Script(const std::string& text) {
  // Returns a value, so ASSERT cannot be used here: it expands to a plain return. The failure is
  // recorded with the parser's reason, and the empty script lets the test carry on without
  // dereferencing an empty optional.
  std::string why;
  std::optional<DialogueScript> script = DialogueScript::Parse(text, &why);
  EXPECT_TRUE(script) << why;
  return script.value_or(DialogueScript{});
}

class ScriptTest : public VirtualTimeTest {};

TEST_F(ScriptTest, PlaysTheDialogueWithItsDelays) {
  // In a script ">" is a line the host must send, "<" what the phone then answers, and "<+250" the
  // same with a delay in milliseconds. Answers that stand before the first ">" come without any
  // input. The entry is cut in the middle of the name, so the host sees half a line for 250 ms.
  PhoneSim phone(Script("< \\r\\nSTART\\r\\n\n> ATE0\n< \\r\\nOK\\r\\n\n> AT+CPBR=1\n< \\r\\n+CPBR: 1,\"1\",129,\"A\n"
                        "<+250 \"\\r\\n\\r\\nOK\\r\\n\n> 00\\x1A\n< \\r\\n+CMGS: 5\\r\\n\\r\\nOK\\r\\n\n"));
  EXPECT_EQ(phone.ReadAvailable(), "\r\nSTART\r\n");
  phone.Receive("ATE0\r\n");  // the line feed after the return is dropped
  EXPECT_EQ(phone.ReadAvailable(), "\r\nOK\r\n");
  VirtualStopwatch watch;
  phone.Receive("AT+CPBR=1\r");
  EXPECT_EQ(phone.ReadAvailable(), "\r\n+CPBR: 1,\"1\",129,\"A");
  EXPECT_EQ(phone.ReadUntil("OK\r\n", 1000), "\"\r\n\r\nOK\r\n");
  EXPECT_VIRTUAL_ELAPSED(watch, 250);
  // Ctrl-Z ends a host line in a script just as a return does, but it is part of the text to be
  // matched, so the script has to spell it out.
  phone.Receive("00\x1A");
  EXPECT_EQ(phone.ReadAvailable(), "\r\n+CMGS: 5\r\n\r\nOK\r\n");
  EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
}

TEST_F(ScriptTest, AnUnexpectedLineFailsTheTestWithBothTexts) {
  std::vector<std::string> reports;
  // With a report function given, mismatches are collected here and do not fail the test. The
  // vector is declared before the phone that refers to it.
  PhoneSim phone(Script("> ATE0\n< \\r\\nOK\\r\\n\n> AT+CGMI\n< \\r\\nX\\r\\n\\r\\nOK\\r\\n\n"),
                 [&reports](const std::string& report) { reports.push_back(report); });
  phone.Receive("ATE0\rAT+CGMM\r");
  EXPECT_EQ(phone.ReadAvailable(), "\r\nOK\r\n\r\nERROR\r\n");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "script line 3: expected \"AT+CGMI\", received \"AT+CGMM\"");
  // Even the line that had been expected is now answered with ERROR, and no second report follows.
  // One mistake thus gives one message and not a trail of them.
  phone.Receive("AT+CGMI\r");
  EXPECT_EQ(phone.ReadAvailable(), "\r\nERROR\r\n") << "the dialogue is lost after a mismatch";
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_FALSE(phone.ScriptFinished());
}

TEST_F(ScriptTest, ByDefaultAMismatchIsATestFailure) {
  // Expects exactly one non-fatal failure containing this text. Script and phone are created
  // inside the block, so a failure raised while parsing or when the phone goes would be counted
  // too.
  EXPECT_NONFATAL_FAILURE(
      {
        PhoneSim phone(Script("> AT\n< \\r\\nOK\\r\\n\n"));
        phone.Receive("AT+CSQ\r");
      },
      "expected \"AT\", received \"AT+CSQ\"");
}

TEST_F(ScriptTest, ALineAfterTheEndIsAMismatchAndAMissingOneIsReported) {
  std::vector<std::string> reports;
  PhoneSim finished(Script("> AT\n< \\r\\nOK\\r\\n\n"), [&reports](const std::string& r) { reports.push_back(r); });
  // The empty line between the two returns is passed over; only the second AT, which comes after
  // the end of the dialogue, is reported.
  finished.Receive("AT\r\rAT\r");
  EXPECT_EQ(reports, (std::vector<std::string>{"the dialogue had ended, received \"AT\""}));
  PhoneSim waiting(Script("> AT\n< \\r\\nOK\\r\\n\n> AT+CSQ\n< x\n"), nullptr);
  waiting.Receive("AT\r");
  // A dialogue that stops half way is no mismatch and raises nothing by itself, so a test has to
  // ask for ScriptFinished or ScriptReport.
  EXPECT_FALSE(waiting.ScriptFinished());
  EXPECT_EQ(waiting.ScriptReport(), "script line 3: still waiting for \"AT+CSQ\"");
}

// --- Behind a pty, with a real termios client -------------------------------------

// A client of the pty as a serial program would open it.
class PtyClient {
 public:
  // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_CLOEXEC keeps
  // child processes from inheriting the descriptor, which would hold the line open after this
  // client has closed it. A failure at any step leaves ok_ false, so callers check ok().
  PtyClient(const std::string& path, speed_t speed) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return;
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // With both at zero a read returns at once with whatever is there, so the waiting is left to
    // the descriptor wait in ReadUntil and its time limit holds.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ok_ = ::tcsetattr(fd_, TCSANOW, &t) == 0;
  }
  ~PtyClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] bool ok() const { return ok_; }
  // ASSERT leaves this function only, not the calling test, and it needs a void function. A short
  // write counts as a failure; it is not continued.
  void Write(const std::string& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Reads until `marker` came or `timeoutMs` of real time passed.
  std::string ReadUntil(const std::string& marker, std::uint32_t timeoutMs) {
    // Waits in slices of 20 ms so that the deadline is checked even when no byte comes. After a
    // timeout it returns what had come so far, so a failed comparison shows the partial answer; a
    // test expecting silence compares with the empty string.
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (plat::WaitForDescriptor(fd_, POLLIN, 20) != plat::kWaitObject0) continue;
      char buffer[256];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  // Owned by the client and closed with it, so clients are passed on by reference. Closing it is
  // also what the server counts as a hang-up.
  int fd_;
  bool ok_ = false;
};

TEST(PhonePty, ServesARawTermiosClient) {
  PhoneSim phone(SampleState());
  // Declared after the phone it serves, so it is destroyed first. The other pty tests keep the
  // same order.
  PhonePty pty(phone);
  PtyClient client(pty.slavePath(), B19200);
  ASSERT_TRUE(client.ok());
  client.Write("ATE0\r");
  EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), "ATE0\r\r\nOK\r\n");
  client.Write("AT+CPBR=1,2\r");
  EXPECT_EQ(client.ReadUntil("OK\r\n", 2000),
            Answer({"+CPBR: 1,\"+4917012345\",145,\"Alice\"", "+CPBR: 2,\"030123456\",129,\"Bob\""}));
}

TEST(PhonePty, TheNextClientFindsTheStateButNoStaleBytes) {
  PhoneSim phone(SampleState(), NoEcho());
  PhonePty pty(phone);
  {
    PtyClient first(pty.slavePath(), B115200);
    ASSERT_TRUE(first.ok());
    first.Write("AT+CPBW=3,\"1\",129,\"Kept\"\r");
    EXPECT_EQ(first.ReadUntil("OK\r\n", 2000), Answer({}));
    // These bytes are sent to a client that leaves without reading them; they are what the second
    // client must not find in front of its answer.
    phone.SendRaw("\r\nLEFT OVER\r\n");
    // the client goes without reading it
  }
  // The server notices the closing in its own time, so the test polls for up to 400 x 5 ms, two
  // seconds. Opening the second client before the hang-up is counted would make the test depend on
  // which side is faster.
  for (int i = 0; i < 400 && pty.HangUps() == 0; ++i) ::usleep(5000);
  ASSERT_EQ(pty.HangUps(), 1);
  PtyClient second(pty.slavePath(), B115200);
  ASSERT_TRUE(second.ok());
  second.Write("AT+CPBR=3\r");
  EXPECT_EQ(second.ReadUntil("OK\r\n", 2000), Answer({"+CPBR: 3,\"1\",129,\"Kept\""}));
}

TEST(PhonePty, TheClientsBitRateMustMatchTheFixedRate) {
  PhoneSim phone(SampleState(), NoEcho());
  PhonePty pty(phone);
  PtyClient client(pty.slavePath(), B9600);
  ASSERT_TRUE(client.ok());
  client.Write("AT+IPR=19200\r");
  EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), Answer({}));
  client.Write("AT\r");
  // Silence is the expected result and the wait always runs its full length, hence 200 ms here
  // instead of the 2000 used where an answer should come.
  EXPECT_EQ(client.ReadUntil("OK\r\n", 200), "") << "9600 bit/s is noise to a phone at 19200";
  // The speed belongs to the terminal, not to the descriptor, so setting it through a second
  // client changes it for the first one as well, which is still open.
  PtyClient again(pty.slavePath(), B19200);  // the same line, set to the phone's rate
  ASSERT_TRUE(again.ok());
  again.Write("AT\r");
  EXPECT_EQ(again.ReadUntil("OK\r\n", 2000), Answer({}));
}

class PhonePtyVirtualTest : public VirtualTimeTest {};

TEST_F(PhonePtyVirtualTest, AServerWithoutClientLeavesVirtualTimeStill) {
  PhoneSim phone(SampleState(), NoEcho());
  PhonePty pty(phone);
  {
    PtyClient client(pty.slavePath(), B115200);
    ASSERT_TRUE(client.ok());
    client.Write("AT\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), Answer({}));
  }
  // The hang-up has to be through before the watch starts, otherwise the server's work on it could
  // fall into the measured time.
  for (int i = 0; i < 400 && pty.HangUps() == 0; ++i) {
    plat::IdleScope idle;
    ::usleep(5000);
  }
  ASSERT_EQ(pty.HangUps(), 1);
  VirtualStopwatch watch;
  {
    plat::IdleScope idle;  // everyone idle for a while in real time: nothing is due
    ::usleep(100'000);
  }
  // A server that woke itself up at intervals to look for a client would give the virtual clock
  // something to advance to, and the value would not be zero.
  EXPECT_VIRTUAL_ELAPSED(watch, 0);
}

// A line of 1000 bytes a second (a byte a millisecond): the phone gets a
// long line no faster than that, and no slower either (a late wake-up of
// the server loses no line time), and answers only once it has come whole.
TEST_F(PhonePtyVirtualTest, AThrottledLineHandsTheHostsBytesOverAtItsRate) {
  // The mutex, the list and the total are declared before the pty, so they are still there while
  // the pty is being taken down.
  PhoneSim phone(SampleState(), NoEcho());
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::size_t>> arrivals;  // virtual tick, bytes so far
  std::size_t total = 0;
  // The callback can run while the test's own thread is busy with the client, so the mutex guards
  // both the total and the list. Only the host's bytes are counted; the phone's answers pass
  // through the same trace.
  phone.SetTrace([&](char direction, std::string_view bytes) {
    if (direction != 'H') return;
    std::lock_guard lock(mutex);
    total += bytes.size();
    arrivals.emplace_back(plat::TickCount64(), total);
  });
  PhonePty pty(phone, 1000);
  PtyClient client(pty.slavePath(), B115200);
  ASSERT_TRUE(client.ok());
  // 2 + 397 + 1 = 400 bytes, which at one byte a millisecond take 400 ms of virtual time.
  const std::string line = "AT" + std::string(397, 'Z') + "\r";  // 400 bytes: resets, one after another
  const std::uint64_t start = plat::TickCount64();
  client.Write(line);
  EXPECT_EQ(client.ReadUntil("OK\r\n", 30'000), Answer({}));
  EXPECT_GE(plat::TickCount64() - start, line.size());
  // Taken again because the trace may still be called while the list is read. Being the last local
  // variable, the lock is released before the pty is destroyed.
  std::lock_guard lock(mutex);
  ASSERT_FALSE(arrivals.empty());
  EXPECT_EQ(total, line.size());
  // The upper limit on the speed: t milliseconds after the start no more than t bytes may have
  // arrived. The next check is the lower limit, which allows the last byte 20 ms beyond its due
  // time.
  for (const auto& [tick, sofar] : arrivals) EXPECT_LE(sofar, tick - start) << "at " << tick - start << " ms";
  EXPECT_LE(arrivals.back().first - start, line.size() + 20);
}

// --- The standalone program -------------------------------------------------------

std::string PhonesimProgram() { return (phonesimtest::ProgramDir() / "phonesim").string(); }

// Runs the program on one of the example scenarios, lets `talk` speak with
// it over its pty, then ends its input: the program must end with 0.
void TalkToExample(const char* scenario, const std::function<void(phonesimtest::ChildProcess&, PtyClient&)>& talk) {
  // The child's first line of output is the path of its pty, so reading that line also tells that
  // the program is ready to be opened.
  phonesimtest::ChildProcess sim({PhonesimProgram(), std::string(NUVTEST_PHONESIM_SCENARIOS) + "/" + scenario});
  ASSERT_TRUE(sim.Started());
  const std::optional<std::string> path = sim.ReadLine(5000);
  ASSERT_TRUE(path && path->starts_with("/dev/pts/")) << path.value_or("(nothing)");
  {
    // The inner block closes the client before the program's input ends, so the program shuts down
    // with nobody on the line.
    PtyClient client(*path, B115200);
    ASSERT_TRUE(client.ok());
    talk(sim, client);
  }
  sim.CloseInput();
  // Zero is the code for a regular end; an unfinished script gives 1 and a scenario that cannot be
  // read gives 2, as the last two tests show.
  EXPECT_EQ(sim.Wait(5000), 0);
}

TEST(PhonesimProgram, ServesAScenarioUntilItsInputEnds) {
  TalkToExample("locked-sim.phone", [](phonesimtest::ChildProcess& sim, PtyClient& client) {
    client.Write("ATE0;+CMEE=1\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), "ATE0;+CMEE=1\r" + Answer({}));
    client.Write("AT+CPIN?\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), Answer({"+CPIN: SIM PIN"}));
    client.Write("AT+CLIP=1\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), Answer({}));
    // The program's standard input plays the network's side: this line places an incoming call
    // while the client holds the pty. The call comes through although the SIM is still waiting for
    // its PIN.
    sim.Write("call +4930111222\n");
    // The marker is the end of the +CLIP line, since no OK follows an unsolicited result. "0\r\n"
    // does not occur earlier in the text.
    EXPECT_EQ(client.ReadUntil("0\r\n", 2000), "\r\nRING\r\n\r\n+CLIP: \"+4930111222\",145,,,,0\r\n");
  });
}

// The example object-store phone as the program serves it: its version, the
// count of its contacts, and a deletion the phone answers busy twice.
TEST(PhonesimProgram, ServesTheObjectStoreOfAScenario) {
  TalkToExample("object-store.phone", [](phonesimtest::ChildProcess&, PtyClient& client) {
    client.Write("ATE0;+CMEE=1\r");
    (void)client.ReadUntil("OK\r\n", 2000);
    client.Write("AT+KPSV?\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), Answer({"+KPSV: 2.04"}));
    client.Write("AT+KPSL=\"VCARDS\",2\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), Answer({"+KPSL: 3,500"}));
    client.Write("AT+KPSL=\"VEVENT\",2\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), Answer({"+KPSL: 1,500"}));
    // The refusals are part of the scenario and are used up by the attempts, so the third try with
    // the same identifier succeeds. The marker is the error code itself, because waiting for OK
    // would run into the timeout.
    for (int attempt = 0; attempt < 2; ++attempt) {
      client.Write("AT+KPSD=\"00000000000000000001\"\r");
      EXPECT_EQ(client.ReadUntil("65511\r\n", 2000), "\r\n+CME ERROR: 65511\r\n") << attempt;
    }
    client.Write("AT+KPSD=\"00000000000000000001\"\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), Answer({}));
  });
}

TEST(PhonesimProgram, StopsOnSigtermAndReportsAnUnfinishedScript) {
  TempDir dir("phonesim");
  {
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the file
    // is complete before the program reads it.
    std::ofstream(dir / "dialogue") << "> AT\n< \\r\\nOK\\r\\n\n> AT+CGMI\n< \\r\\nX\\r\\n\\r\\nOK\\r\\n\n";
  }
  phonesimtest::ChildProcess sim({PhonesimProgram(), "--script", (dir / "dialogue").string()});
  const std::optional<std::string> path = sim.ReadLine(5000);
  ASSERT_TRUE(path);
  {
    PtyClient client(*path, B115200);
    // Plays only the first half of the dialogue; the AT+CGMI that the script expects next is never
    // sent.
    client.Write("AT\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n", 2000), Answer({}));
  }
  ::kill(sim.pid(), SIGTERM);
  // The program ends by itself on the signal and still reports: a process killed by SIGTERM would
  // neither return 1 nor print which line it was waiting for.
  EXPECT_EQ(sim.Wait(5000), 1);
  EXPECT_NE(sim.ReadAll(2000).find("still waiting for \"AT+CGMI\""), std::string::npos);
}

TEST(PhonesimProgram, RefusesABadScenario) {
  TempDir dir("phonesim");
  { std::ofstream(dir / "bad.phone") << "[sim]\npin-attempts = many\n"; }
  phonesimtest::ChildProcess sim({PhonesimProgram(), (dir / "bad.phone").string()});
  EXPECT_EQ(sim.Wait(5000), 2);
  EXPECT_NE(sim.ReadAll(2000).find("line 2"), std::string::npos);
}

}  // namespace
}  // namespace nuvtest
