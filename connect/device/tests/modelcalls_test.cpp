// The call operations of the per-model drivers against the phone simulator
// on the serial channel, on virtual time: the events each family's
// supervised dial and answer report and the bytes they write (the dial, the
// key command, the closing hang-up), the hang-ups, the unsupervised dials
// with the numbers refused before a byte is written, hold, forwarding and
// the call list of single families.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "connect/device/GSMInfoModels.h"
#include "connect/device/tests/ModelLine.h"

namespace nuvgprs {
namespace {

// What a supervised call reported: every event but the polls, and the data
// of the set-up event.
struct CallRecordLog {
  // Events in the order they came. Polls (event 0) are left out, so the expected lists do not
  // depend on how often a driver polls.
  std::vector<int> events;
  int polls = 0;
  // The end of a call nobody else ends: polls 1 to 60 are answered with 1, the 61st with 0.
  int maxPolls = 60;
  bool stopOnSetUp = false;
  std::string setUpData;
};

int RecordModelCallEvent(int event, const char* data, void* user) {
  // The cast is unchecked, so whoever passes this callback must pass the address of a
  // CallRecordLog as the user pointer.
  CallRecordLog& log = *static_cast<CallRecordLog*>(user);
  // The count rises before the comparison, so the refused poll is counted too.
  if (event == 0) return ++log.polls <= log.maxPolls ? 1 : 0;
  log.events.push_back(event);
  if (event == 3) {
    // A driver may give no data with the set-up. The text then stays as it was, so a log used for
    // two calls would still show the first call's number.
    if (data != nullptr) log.setUpData = data;
    // 0 asks the driver to end the call here. The closing events 6 and 4 still reach the log after
    // it, because the driver hangs up first.
    return log.stopOnSetUp ? 0 : 1;
  }
  return 1;
}

// Fixture for calls on the simulated phone. A test sets up the phone first and then builds the
// driver that talks to it.
class ModelCallsTest : public devicetest::ModelLine {
 protected:
  static nuvtest::PhoneSettings CallLine(nuvtest::RemoteAnswer answer) {
    nuvtest::PhoneSettings settings = attest::QuietLine();
    // The Motorola drivers dial without the ';', and the simulator has to take such a line as a
    // voice call as well.
    settings.quirks.voiceDialWithoutSemicolon = true;
    (void)answer;
    return settings;
  }
  // Puts the far end's behaviour into the phone's state, with the reaction 1500 ms after the dial
  // on virtual time, so that the driver has to wait for it.
  nuvtest::PhoneSim& CallPhone(nuvtest::RemoteAnswer answer) {
    nuvtest::PhoneState state;
    state.callSettings.remoteAnswer = answer;
    state.callSettings.remoteAnswerMs = 1500;
    return Phone(state, CallLine(answer));
  }
};

// One supervised dial: the driver and the far end's behaviour go in; the events, the result and
// both ends of the written bytes are compared.
struct SupervisedCase {
  DriverClass driver;
  nuvtest::RemoteAnswer answer;
  // Set in the rows where the far end answers, since nothing else would end those calls soon. Busy
  // and rejected calls end by themselves.
  bool stopOnSetUp;
  // Handed to DialAndWait unchanged. The two rows with 1 also expect an AT+CKPD key command behind
  // the dial.
  std::uint32_t flags;
  std::vector<int> events;
  // 1 where the callback stopped at the set-up. In the other rows it is the event that ended the
  // call, the one before the closing 6 and 4: {1, 3, 5, 6, 4} gives 5.
  int result;
  // Compared as the start of what was written, so it can also hold a command before the dial
  // (AT+COLP=1) or right behind it (AT+CKPD).
  const char* dial;     // the dial line written
  // Compared as the end of what was written. Bytes between the dial and the hang-up are not
  // checked.
  const char* closing;  // the closing hang-up written
};

// Also what "030 / 123-4567" becomes on the line once the blanks, the slash and the hyphen are
// dropped.
constexpr const char* kDialed = "0301234567";

// The same far end can read differently by family. A rejected call gives event and result 2 on the
// M02 but 4 on the generic driver, and a busy Novatel call has no 3, because the OK to the dial
// does not count as set-up there.
const SupervisedCase kSupervisedCases[] = {
    {DriverClass::GPRS_Generic, nuvtest::RemoteAnswer::Answers, true, 0, {1, 3, 6, 4}, 1, "ATD0301234567;\r",
     "+++\rATH0\r"},
    {DriverClass::GPRS_Generic, nuvtest::RemoteAnswer::Busy, false, 0, {1, 3, 5, 6, 4}, 5, "ATD0301234567;\r",
     "+++\rATH0\r"},
    {DriverClass::GPRS_ERICSSONT39, nuvtest::RemoteAnswer::Answers, true, 0, {1, 3, 6, 4}, 1, "ATD0301234567;\r",
     "+++ATH\r"},
    {DriverClass::GPRS_ERICSSONT610, nuvtest::RemoteAnswer::Busy, false, 0, {1, 3, 5, 6, 4}, 5, "ATD0301234567;\r",
     "+++ATH\r"},
    // The key command after the set-up, with time to answer; "H0" closes.
    {DriverClass::GPRS_MARVO_M01, nuvtest::RemoteAnswer::Answers, true, 1, {1, 3, 6, 4}, 1,
     "ATD0301234567;\rAT+CKPD=\"S\"\r", "ATH0\r"},
    {DriverClass::GPRS_MARVO_M05, nuvtest::RemoteAnswer::Answers, true, 1, {1, 3, 6, 4}, 1,
     "ATD0301234567;\rAT+CKPD=\"S\",100\r", "ATH0\r"},
    // NO CARRIER is an error on the M02.
    {DriverClass::GPRS_MARVO_M02, nuvtest::RemoteAnswer::Rejects, false, 0, {1, 3, 2, 6, 4}, 2, "ATD0301234567;\r",
     "ATH0\r"},
    {DriverClass::GPRS_Generic, nuvtest::RemoteAnswer::Rejects, false, 0, {1, 3, 4, 6, 4}, 4, "ATD0301234567;\r",
     "+++\rATH0\r"},
    {DriverClass::GPRS_MARVO_M03, nuvtest::RemoteAnswer::Answers, true, 0, {1, 3, 6, 4}, 1, "ATD0301234567;\r",
     "ATH\r"},
    // Motorola dials without ';'.
    {DriverClass::GPRS_MotorolaL, nuvtest::RemoteAnswer::Answers, true, 0, {1, 3, 6, 4}, 1, "ATD0301234567\r",
     "\rATH\r"},
    {DriverClass::GPRS_MOTOROLAV300, nuvtest::RemoteAnswer::Answers, true, 0, {1, 3, 6, 4}, 1, "ATD0301234567\r",
     "\rATH\r"},
    {DriverClass::CGPRS_Capitel_PCMCIA, nuvtest::RemoteAnswer::Answers, true, 0, {1, 3, 6, 4}, 1, "ATD0301234567;\r",
     "ATH\r"},
    {DriverClass::GPRS_MORLA_M02, nuvtest::RemoteAnswer::Busy, false, 0, {1, 3, 5, 6, 4}, 5, "ATD0301234567;\r",
     "ATH\r"},
    {DriverClass::GPRS_WAVECOM, nuvtest::RemoteAnswer::Answers, true, 0, {1, 3, 6, 4}, 1, "ATD0301234567;\r",
     "ATH\r"},
    // Novatel and Zentax: the connected line is the answer, OK alone is not.
    {DriverClass::GPRS_Novatel, nuvtest::RemoteAnswer::Answers, true, 0, {1, 3, 6, 4}, 1,
     "AT+COLP=1\rATD0301234567;\r", "ATH\r"},
    {DriverClass::GPRS_Novatel, nuvtest::RemoteAnswer::Busy, false, 0, {1, 5, 6, 4}, 5, "AT+COLP=1\rATD0301234567;\r",
     "ATH\r"},
    {DriverClass::GPRS_ZENTAX_M01, nuvtest::RemoteAnswer::Answers, true, 0, {1, 3, 6, 4}, 1,
     "AT+COLP=1\rATD0301234567;\r", "ATH\r"},
};

TEST_F(ModelCallsTest, EachFamilysSupervisedDialReportsItsEventsAndClosesItsWay) {
  for (const SupervisedCase& c : kSupervisedCases) {
    SCOPED_TRACE(std::string(DriverClassName(c.driver)) + " " + std::to_string(static_cast<int>(c.answer)));
    // Each row sets up its phone again, so that no call or unread byte of the row before reaches
    // this one.
    CallPhone(c.answer);
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    CallRecordLog log;
    log.stopOnSetUp = c.stopOnSetUp;
    EXPECT_EQ(driver->Gsm().DialAndWait(RecordModelCallEvent, &log, "030 / 123-4567", c.flags), c.result);
    EXPECT_EQ(log.events, c.events);
    // Written() hands over the bytes since it was last read. Several checks need the same text, so
    // it is read once and kept.
    const std::string written = Written();
    // substr shortens to what is there, so a driver that wrote too little fails the comparison
    // instead of throwing.
    EXPECT_EQ(written.substr(0, std::string(c.dial).size()), c.dial) << written;
    EXPECT_TRUE(written.ends_with(c.closing)) << written;
    // The dial line goes out once, however the phone answers.
    EXPECT_EQ(devicetest::CountSent(written, "ATD"), 1u);
  }
}

TEST_F(ModelCallsTest, ANumberCarryingCommandsIsCleanedBeforeTheDial) {
  // The dial lines of these families differ: most end in ';', Motorola's does not, and Novatel's
  // comes after AT+COLP=1.
  for (DriverClass c : {DriverClass::GPRS_Generic, DriverClass::GPRS_MARVO_M01, DriverClass::GPRS_MotorolaL,
                        DriverClass::GPRS_Novatel, DriverClass::GPRS_WavecomCDMA}) {
    SCOPED_TRACE(DriverClassName(c));
    CallPhone(nuvtest::RemoteAnswer::Answers);
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    CallRecordLog log;
    log.stopOnSetUp = true;
    (void)driver->Gsm().DialAndWait(RecordModelCallEvent, &log, "0301;+CFUN=0\r\"AT+CPIN", 0);
    const std::string written = Written();
    EXPECT_EQ(devicetest::CountSent(written, "CFUN"), 0u) << written;
    EXPECT_EQ(devicetest::CountSent(written, "CPIN"), 0u) << written;
    EXPECT_EQ(devicetest::CountSent(written, "\""), 0u) << written;
    // Fixes the beginning of the dialled number only. Whether the 0 from "CFUN=0" stays behind it
    // as a digit is left open.
    EXPECT_EQ(devicetest::CountSent(written, "ATD0301"), 1u) << written;
    // Nothing dialable at all: no callback after the first poll, no byte.
    CallRecordLog none;
    EXPECT_EQ(driver->Gsm().DialAndWait(RecordModelCallEvent, &none, ";\r\"", 0), 0);
    EXPECT_TRUE(none.events.empty());
    // Holds because the bytes of the first dial were taken out above.
    EXPECT_EQ(Written(), "");
  }
}

TEST_F(ModelCallsTest, TheM03GivesTheNumberWithTheSetUp) {
  CallPhone(nuvtest::RemoteAnswer::Answers);
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_MARVO_M03);
  CallRecordLog log;
  log.stopOnSetUp = true;
  (void)driver->Gsm().DialAndWait(RecordModelCallEvent, &log, kDialed, 0);
  EXPECT_EQ(log.setUpData, kDialed);
  // The generic dial gives no data with it.
  driver = Build(DriverClass::GPRS_Generic);
  // A log of its own: with the first one, the M03's number would still stand in setUpData and hide
  // that the generic dial gives none.
  CallRecordLog plain;
  plain.stopOnSetUp = true;
  (void)driver->Gsm().DialAndWait(RecordModelCallEvent, &plain, kDialed, 0);
  // Empty both when the driver passes a null pointer and when it passes an empty text; the log
  // does not tell them apart.
  EXPECT_EQ(plain.setUpData, "");
}

TEST_F(ModelCallsTest, ARefusedConnectedLineNeverDials) {
  Scripted("> AT+COLP=1\n< \\r\\nERROR\\r\\n\n");
  for (DriverClass c : {DriverClass::GPRS_Novatel, DriverClass::GPRS_ZENTAX_M01}) {
    // Each driver needs a new script, since the one exchange in it is used up by a single refused
    // AT+COLP=1.
    Scripted("> AT+COLP=1\n< \\r\\nERROR\\r\\n\n");
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    CallRecordLog log;
    EXPECT_EQ(driver->Gsm().DialAndWait(RecordModelCallEvent, &log, kDialed, 0), 0);
    EXPECT_TRUE(log.events.empty());
    // One poll and no more: after the refusal the driver returns without going on waiting, and
    // without event 1, which belongs to the dial.
    EXPECT_EQ(log.polls, 1);
    EXPECT_EQ(devicetest::CountSent(Written(), "ATD"), 0u);
  }
}

TEST_F(ModelCallsTest, TheZentaxCardEndsOnARingOrAWaitingCall) {
  // In a script, "> " is a line the driver has to write and "< " is what the phone sends. The
  // backslashes are doubled because the script reader, not the compiler, turns \r and \n into
  // bytes.
  Scripted(
      "> AT+COLP=1\n< \\r\\nOK\\r\\n\n"
      "> ATD0301234567;\n< \\r\\nRING\\r\\n\n"
      "> ATH\n< \\r\\nOK\\r\\n\n");
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_ZENTAX_M01);
  CallRecordLog log;
  (void)driver->Gsm().DialAndWait(RecordModelCallEvent, &log, kDialed, 0);
  // No 3 here: the phone sent RING without a +COLP line before it, so the call was never set up.
  // The ring is event 7, then the hang-up follows.
  EXPECT_EQ(log.events, (std::vector<int>{1, 7, 6, 4}));
  // The script ends with ATH, so finishing it shows that the hang-up was really written.
  EXPECT_TRUE(phone().ScriptFinished()) << phone().ScriptReport();

  Scripted(
      "> AT+COLP=1\n< \\r\\nOK\\r\\n\n"
      "> ATD0301234567;\n< \\r\\n+COLP: \\\"0301234567\\\",129\\r\\n\\r\\nOK\\r\\n\\r\\n+CCWA: \\\"0401\\\",129,1\\r\\n\n"
      "> ATH\n< \\r\\nOK\\r\\n\n");
  driver = Build(DriverClass::GPRS_ZENTAX_M01);
  CallRecordLog waiting;
  EXPECT_EQ(driver->Gsm().DialAndWait(RecordModelCallEvent, &waiting, kDialed, 0), 1);
  // One answer carries both lines, and their order is kept: +COLP gives 3, then +CCWA gives 8.
  EXPECT_EQ(waiting.events, (std::vector<int>{1, 3, 8, 6, 4}));
}

TEST_F(ModelCallsTest, TheAnswerVariants) {
  // Novatel: an answer the phone refuses is reported at once.
  Scripted("> ATA\n< \\r\\nERROR\\r\\n\n");
  std::unique_ptr<GPRS_Generic> novatel = Build(DriverClass::GPRS_Novatel);
  CallRecordLog refused;
  // The result repeats the event. There is no 6 and 4 and no ATH in the script: a refused answer
  // leaves no call to close.
  EXPECT_EQ(novatel->Gsm().WaitConnected(RecordModelCallEvent, &refused, 0), 2);
  EXPECT_EQ(refused.events, (std::vector<int>{2}));
  // Zentax: the set-up event comes before the answer; 0 stops there.
  Phone();
  std::unique_ptr<GPRS_Generic> zentax = Build(DriverClass::GPRS_ZENTAX_M01);
  CallRecordLog stopped;
  stopped.stopOnSetUp = true;
  EXPECT_EQ(zentax->Gsm().WaitConnected(RecordModelCallEvent, &stopped, 0), 0);
  EXPECT_EQ(stopped.events, (std::vector<int>{3}));
  // Not even ATA goes out. The Novatel's ATA was never read, so this also relies on Phone()
  // starting with an empty record.
  EXPECT_EQ(Written(), "");
  // Capitel's card and the Morla phones close with a written "ATH".
  Scripted(
      "> ATA\n< \\r\\nCONNECT\\r\\n\n"
      "> ATH\n");
  std::unique_ptr<GPRS_Generic> morla = Build(DriverClass::GPRS_MORLA_M01);
  CallRecordLog answered;
  answered.stopOnSetUp = true;
  // The callback stops at the set-up here too, but this call was already answered, so the result
  // is 3 and the closing runs.
  EXPECT_EQ(morla->Gsm().WaitConnected(RecordModelCallEvent, &answered, 0), 3);
  EXPECT_EQ(answered.events, (std::vector<int>{3, 6, 4}));
  // The script sends nothing back for the ATH, so the driver must not depend on an OK to finish.
  EXPECT_EQ(Written(), "ATA\rATH\r");
}

TEST_F(ModelCallsTest, TheHangUps) {
  Phone();
  const struct {
    DriverClass driver;
    const char* sent;
  } cases[] = {
      {DriverClass::CGPRS_Capitel_PCMCIA, "ATH\r"}, {DriverClass::GPRS_MORLA_M02, "ATH\r"},
      {DriverClass::GPRS_ZENTAX_M01, "ATH\r"},      {DriverClass::GPRS_MARVO_M03, "ATH\r"},
      {DriverClass::GPRS_WavecomCDMA, "ATH\r"},     {DriverClass::GPRS_Nokia6230i, "+++\rAT+CHUP\r"},
      {DriverClass::GPRS_Generic, "+++\rATH0\r"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    EXPECT_EQ(driver->Gsm().HangUp(true), 1) << DriverClassName(c.driver);
    // The whole text is compared, so a second hang-up or a leftover from the row before would
    // fail. Reading it also empties the record for the next driver.
    EXPECT_EQ(Written(), c.sent) << DriverClassName(c.driver);
  }
}

TEST_F(ModelCallsTest, UnsupervisedDialsAndTheNumbersTheyRefuse) {
  nuvtest::PhoneSettings settings = attest::QuietLine();
  // The Kaldrun drivers write AT^SM20=0 before the dial; the simulator takes that command once it
  // is listed here.
  settings.quirks.acceptedCommands = {"^SM20"};
  Phone({}, settings);
  const struct {
    DriverClass driver;
    const char* sent;
  } cases[] = {
      {DriverClass::GPRS_MARVO_M03, "ATD0301234567;\r"},
      {DriverClass::GPRS_NOKIA12EDGE, "ATZ\rATE0\rAT+CLIP=1\rATD0301234567;\r"},
      {DriverClass::GPRS_KALDRUN_M02, "AT^SM20=0\rATD0301234567;\r"},
      {DriverClass::GPRS_KALDRUN_M03, "AT^SM20=0\rATD0301234567;\r"},
      {DriverClass::GPRS_Generic, "ATD0301234567;\r"},
  };
  // DialVoice refuses such numbers, whereas DialAndWait strips them and dials what is left. The
  // entries stand for a chained command, a quote, a second line, letters, nothing, and separators
  // without a digit.
  const char* const bad[] = {"0301;+CFUN=0", "0301\"", "0301\r\nATD110", "abc", "", "---"};
  for (const auto& c : cases) {
    SCOPED_TRACE(DriverClassName(c.driver));
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    EXPECT_EQ(driver->Gsm().DialVoice(kDialed), 1);
    EXPECT_EQ(Written(), c.sent);
    (void)driver->Gsm().HangUp(false);
    (void)Written();
    // The call is hung up and its bytes are read before this loop; otherwise they would show up in
    // the first check for an empty line.
    for (const char* number : bad) {
      EXPECT_EQ(driver->Gsm().DialVoice(number), 0) << number;
      EXPECT_EQ(Written(), "") << number;
    }
  }
}

TEST_F(ModelCallsTest, TheKaldrunModulesHoldForwardingAndCallSupport) {
  // "0" refused: the module hangs up; another mode refused: no hang-up.
  Scripted(
      "> AT+CHLD=0\n< \\r\\n+CME ERROR: 3\\r\\n\n"
      "> ATH\n< \\r\\nOK\\r\\n\n"
      "> AT+CHLD=2\n< \\r\\n+CME ERROR: 3\\r\\n\n");
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_KALDRUN_M03);
  int error = 0;
  // 1 although the module refused AT+CHLD=0, because the ATH sent in its place was accepted.
  EXPECT_EQ(driver->Gsm().HoldCall("0", &error), 1);
  EXPECT_NE(driver->Gsm().HoldCall("2", &error), 1);
  EXPECT_EQ(Written(), "AT+CHLD=0\rATH\rAT+CHLD=2\r");
  // The mode is checked before anything is written: a text that would chain a command gives 0 and
  // the error -1.
  EXPECT_EQ(driver->Gsm().HoldCall("0;H", &error), 0);
  EXPECT_EQ(error, -1);
  EXPECT_EQ(Written(), "");

  Phone();
  driver = Build(DriverClass::GPRS_KALDRUN_M03);
  ForwardingRecord noReply;
  noReply.reason = 2;
  noReply.number = "+4930123456";
  noReply.type = 145;
  noReply.classes = 1;
  noReply.time = 20;
  (void)driver->Gsm().SetForwarding(noReply, &error);
  // The time of 20 goes out as the last item with reason 2. With reason 0 below it is left out,
  // though the copied record still carries it.
  EXPECT_EQ(Written(), "AT+CCFC=2,3,\"+4930123456\",145,1,20\r");
  ForwardingRecord always = noReply;
  always.reason = 0;
  (void)driver->Gsm().SetForwarding(always, &error);
  // Read before the generic driver writes, so that the two texts stay apart and can be compared.
  const std::string own = Written();
  std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
  (void)generic->Gsm().SetForwarding(always, &error);
  EXPECT_EQ(own, Written());
  EXPECT_EQ(own, "AT+CCFC=0,3,\"+4930123456\",145,1\r");
  ForwardingRecord injected = noReply;
  // The quote would close the quoted number inside the command and let the rest through as further
  // items and a command.
  injected.number = "0301\",,,;+CFUN=0";
  EXPECT_EQ(driver->Gsm().SetForwarding(injected, &error), 0);
  EXPECT_EQ(Written(), "");

  EXPECT_EQ(driver->Gsm().InitCallSupport(), 1);
  EXPECT_EQ(Written(), "AT+CLCC\r");
  std::unique_ptr<GPRS_Generic> nokia = Build(DriverClass::GPRS_NOKIA12EDGE);
  EXPECT_EQ(nokia->Gsm().InitCallSupport(), 1);
  EXPECT_EQ(Written(), "AT+CLIP=1\r");
}

TEST_F(ModelCallsTest, TheZentaxCardListsItsCallsWithItsOwnCommand) {
  nuvtest::PhoneState state;
  nuvtest::Call call;
  call.number = "0301234567";
  state.calls.push_back(call);
  nuvtest::PhoneSettings settings = attest::QuietLine();
  // Makes the simulator know AT_OLCC, the list command this card uses in place of AT+CLCC.
  settings.quirks.callListUnderscore = true;
  Phone(state, settings);
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_ZENTAX_M01);
  std::vector<CallRecord> calls;
  int count = 0;
  EXPECT_EQ(driver->Gsm().ListCalls(&calls, &count), 1);
  // An assertion that ends the test, since calls[0] is read next and must exist.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(calls[0].number, "0301234567");
  EXPECT_EQ(Written(), "AT_OLCC\r");
}

}  // namespace
}  // namespace nuvgprs

namespace nuvgprs {
namespace {

// Rings counted, and the wait stopped after `rings` of them.
struct RingCount {
  std::vector<int> events;
  // Counted down by the callback: from 3, the first two rings leave 2 and 1 and go on, the third
  // leaves 0 and stops.
  int rings = 3;
};
int CountModelRings(int event, const char*, void* user) {
  RingCount& count = *static_cast<RingCount*>(user);
  // Polls are allowed without limit, unlike in RecordModelCallEvent, so a wait with this callback
  // has to end through a ring or a report.
  if (event == 0) return 1;
  // Entered before the ring is judged, so the ring that stops the wait is in the list as well.
  count.events.push_back(event);
  if (event == 7) return --count.rings > 0 ? 1 : 0;
  return 1;
}

class CdmaCallsTest : public devicetest::ModelLine {
 protected:
  // The state is taken by value, so a caller can prepare one, and its two answer settings are
  // overwritten here without touching the caller's copy.
  nuvtest::PhoneSim& CdmaPhone(nuvtest::RemoteAnswer answer, nuvtest::PhoneState state = {}) {
    state.callSettings.remoteAnswer = answer;
    state.callSettings.remoteAnswerMs = 1500;
    nuvtest::PhoneSettings settings = attest::QuietLine();
    // Lets the simulator send the call reports of a CDMA module, which this driver follows besides
    // its call list.
    settings.quirks.cdmaCallReports = true;
    return Phone(state, settings);
  }
};

TEST_F(CdmaCallsTest, TheModuleDialsAndFollowsItsReportsAndItsCallList) {
  CdmaPhone(nuvtest::RemoteAnswer::Answers);
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WavecomCDMA);
  CallRecordLog log;
  log.stopOnSetUp = true;
  const std::uint64_t before = Elapsed();
  // An answered call stopped at the set-up gives 3 on this module, not the 1 of the families in
  // the table above.
  EXPECT_EQ(driver->Gsm().DialAndWait(RecordModelCallEvent, &log, "030 1234567", 0), 3);
  EXPECT_GE(Elapsed() - before, 4000u);
  // Guards front() and the step back of three from the end, which need that many entries.
  ASSERT_GE(log.events.size(), 4u);
  EXPECT_EQ(log.events.front(), 1);
  // The first and the last three events are fixed; what the module reports in between may vary.
  EXPECT_EQ((std::vector<int>(log.events.end() - 3, log.events.end())), (std::vector<int>{3, 6, 4}));
  const std::string written = Written();
  EXPECT_TRUE(written.starts_with("ATD0301234567;\r")) << written;
  EXPECT_TRUE(written.ends_with("ATH\r")) << written;
  EXPECT_EQ(devicetest::CountSent(written, "ATD"), 1u);

  // The far end hangs up before answering: the list shows no call.
  CdmaPhone(nuvtest::RemoteAnswer::Rejects);
  driver = Build(DriverClass::GPRS_WavecomCDMA);
  CallRecordLog ended;
  EXPECT_EQ(driver->Gsm().DialAndWait(RecordModelCallEvent, &ended, "0301234567", 0), 4);
  ASSERT_GE(ended.events.size(), 3u);
  EXPECT_EQ((std::vector<int>(ended.events.end() - 2, ended.events.end())), (std::vector<int>{6, 4}));
  // The rejected call must not pass for a connected one at any point, so the whole list is
  // searched for a 3.
  EXPECT_EQ(std::count(ended.events.begin(), ended.events.end(), 3), 0);
  // A number with nothing dialable: no byte.
  CallRecordLog none;
  EXPECT_EQ(driver->Gsm().DialAndWait(RecordModelCallEvent, &none, "---", 0), 0);
  EXPECT_TRUE(none.events.empty());
}

TEST_F(CdmaCallsTest, TheIncomingCallWaitEndsAtTheEndReport) {
  Scripted("> AT+CLCC\n< \\r\\n+WEND: 1\\r\\n\\r\\nOK\\r\\n\n");
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WavecomCDMA);
  RingCount count;
  EXPECT_EQ(driver->Gsm().WaitIncoming(CountModelRings, &count), 1);
  EXPECT_EQ(count.events, (std::vector<int>{4}));
  // The driver asks with AT+CLCC again and again. The list line starting with 3 gives the first 7,
  // the RING in place of a list gives the second, and the line starting with 0 gives the 4 that
  // ends the wait.
  Scripted(
      "> AT+CLCC\n< \\r\\n+CLIP: \\\"0301\\\",129\\r\\n+CLCC: 3,9,0\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CLCC\n< \\r\\nRING\\r\\n\n"
      "> AT+CLCC\n< \\r\\n+CLCC: 0,9,0\\r\\n\\r\\nOK\\r\\n\n");
  driver = Build(DriverClass::GPRS_WavecomCDMA);
  RingCount ringing;
  // More than the two rings of the script, so that the end report stops the wait and not the
  // counter.
  ringing.rings = 10;
  (void)driver->Gsm().WaitIncoming(CountModelRings, &ringing);
  EXPECT_EQ(ringing.events, (std::vector<int>{7, 7, 4}));
  EXPECT_TRUE(phone().ScriptFinished()) << phone().ScriptReport();
}

TEST_F(CdmaCallsTest, CallListsWithTheCallersNumberOnItsOwnLine) {
  Scripted("> AT+CLCC\n< \\r\\n+CLIP: \\\"0301234567\\\",129\\r\\n+CLCC: 3,9,0\\r\\n\\r\\nOK\\r\\n\n");
  std::unique_ptr<GPRS_Generic> cdma = Build(DriverClass::GPRS_WavecomCDMA);
  std::vector<CallRecord> calls;
  int count = 0;
  EXPECT_EQ(cdma->Gsm().ListCalls(&calls, &count), 1);
  ASSERT_EQ(count, 1);
  // The number comes from the +CLIP line ahead of the list line, and the module's 3 is turned into
  // 4 in the record.
  EXPECT_EQ(calls[0], (CallRecord{1, 4, 0, "0301234567", 0, 0}));

  Scripted("> AT+CLCC\n< \\r\\n+CLCC: 1,1,4,0,0\\r\\n+CLIP: \\\"0401\\\",129\\r\\n\\r\\nOK\\r\\n\n");
  std::unique_ptr<GPRS_Generic> nokia = Build(DriverClass::GPRS_NOKIA12EDGE);
  // Emptied so that the record checked next cannot be the one the CDMA driver left.
  calls.clear();
  EXPECT_EQ(nokia->Gsm().ListCalls(&calls, &count), 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(calls[0].number, "0401");
  // Taken as it stands from the third item of "1,1,4,0,0". Here the +CLIP line with the number
  // follows the list line instead of preceding it.
  EXPECT_EQ(calls[0].state, 4);

  // A module that does not answer: (100 << 16) + 2 and no records.
  Scripted("> AT+CLCC\n");
  cdma = Build(DriverClass::GPRS_WavecomCDMA);
  calls.clear();
  EXPECT_EQ(cdma->Gsm().ListCalls(&calls, &count), CGSMInfo_Generic::kNotWritten);
  // count still held 1 from the Nokia list, so this shows that a failed listing sets it back.
  EXPECT_EQ(count, 0);
}

TEST_F(CdmaCallsTest, TheCallersLineAndCallSupport) {
  Scripted("< \\r\\n+CLIP: \\\"0301234567\\\",129\\r\\n\n");
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WavecomCDMA);
  std::string number;
  // The line passed in has no number, so the driver has to read on from the port, where the script
  // has a +CLIP line waiting unasked.
  EXPECT_EQ(driver->Gsm().ParseCallerIdLine("\r\nRING\r\n", &number), 1);
  EXPECT_EQ(number, "0301234567");
  EXPECT_EQ(driver->Gsm().ParseCallerIdLine("\r\n+CLIP: \"0401\",129\r\n", &number), 1);
  EXPECT_EQ(number, "0401");

  // Applications up, SIM phone book closed: restarted without them.
  nuvtest::PhoneState state;
  // Without a SIM the phone book cannot be opened, which makes AT+CPBS="SM" fail and leads to the
  // restart.
  state.sim.state = nuvtest::SimState::Missing;
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.quirks.applicationState = 1;
  settings.quirks.restartReportMs = 600;
  Phone(state, settings);
  driver = Build(DriverClass::GPRS_WavecomCDMA);
  EXPECT_EQ(driver->Gsm().InitCallSupport(), 1);
  // The order matters: the applications are queried, the phone book is tried, and only then are
  // they switched off and the module restarted.
  EXPECT_EQ(Written(), "AT+CLIP=1\rAT+WAIP?\rAT+CPBS=\"SM\"\rAT+WAIP=0\rAT+CFUN=1\r");
  Phone();
  driver = Build(DriverClass::GPRS_WavecomCDMA);
  EXPECT_EQ(driver->Gsm().InitCallSupport(), 0);
}

TEST_F(CdmaCallsTest, TheM03AnswersInFortyPasses) {
  Scripted(
      "> ATA\n< \\r\\nCONNECT\\r\\n\n"
      "> ATH\n< \\r\\nOK\\r\\n\n");
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_MARVO_M03);
  CallRecordLog log;
  const std::uint64_t before = Elapsed();
  // The callback lets everything go on here, so the driver's own count of passes ends the wait.
  EXPECT_EQ(driver->Gsm().WaitConnected(RecordModelCallEvent, &log, 0), 1);
  EXPECT_EQ(log.events, (std::vector<int>{3, 3, 6, 4}));
  // A lower bound of 19 x 250 = 4750 on virtual time: the driver must really wait between its
  // passes and not run through them at once.
  EXPECT_GE(Elapsed() - before, 19u * 250);
  EXPECT_TRUE(phone().ScriptFinished()) << phone().ScriptReport();
}

}  // namespace
}  // namespace nuvgprs
