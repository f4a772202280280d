// The call operations of CGSMInfo_Generic against the simulated phone on
// virtual time: the event sequences of the dial and answer loops, numbers
// that must never run as commands, call-control commands written once
// however late the phone answers, call lists and forwarding answers cut at
// every byte, and the call settings.
#include "phonemanager/access/info/GSMInfoGeneric.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"

namespace dravinsel {
namespace {

using infotest::Numbered;
using infotest::PhoneLine;
using infotest::QuietPhone;

// What a call dialog sees: each event, its text, and how much the host had
// written when it came (so a test can tell what was sent between events).
struct CallDialogLog {
  // One record is taken while the callback runs, so it freezes what was true at that moment.
  // Comparing `hostBytes` of two neighbouring records gives the exact bytes the host wrote between
  // the two events.
  struct Seen {
    int event;
    std::string text;
    std::size_t hostBytes;
    bool dated;  // the trace's date stamp was on
  };
  // Holds the raw sequence, repeated polls included. Indexing it directly, as some tests do,
  // therefore depends on the number of polls; `Events()` gives the form that does not.
  std::vector<Seen> seen;
  // Optional, like `trace`: when unset, the records hold 0 bytes and an undated trace. Tests that
  // check neither can leave out `Watch`.
  std::function<std::size_t()> hostBytes;
  nuvgprs::CLogClient* trace = nullptr;
  // The callback's answer to an event (1: go on); polls are bounded so a
  // loop that never ends fails the test instead of hanging it.
  std::function<int(int event, int count)> answer;
  int polls = 0;

  // Folds a run of polls into one entry, because the number of polls depends on timing and not on
  // the call. The raw sequence 0,0,1,0,0,0,3 becomes 0,1,0,3. Other events are kept even when
  // repeated, so three rings in a row stay 7,7,7.
  [[nodiscard]] std::vector<int> Events() const {
    std::vector<int> events;
    for (const Seen& s : seen) {
      if (s.event == callevent::kPoll && !events.empty() && events.back() == callevent::kPoll) continue;
      events.push_back(s.event);
    }
    return events;
  }
};

// Has the plain function signature the call operations take, so its state travels through `data`,
// which must point to a live `CallDialogLog`. A null text is stored as an empty string.
int RecordCallDialogEvent(int event, const char* text, void* data) {
  auto* log = static_cast<CallDialogLog*>(data);
  // The event is stored before the answer is worked out, so the count below includes the event now
  // being answered: its first occurrence gives `count` 1.
  log->seen.push_back({event, text ? text : "", log->hostBytes ? log->hostBytes() : 0, log->trace && log->trace->dateFlag()});
  // The first 400 polls go on to `answer`; the 401st and later ones return 0 whatever `answer`
  // would say. The increment stands behind the event check, so other events do not use up the
  // bound.
  if (event == callevent::kPoll && ++log->polls > 400) return 0;
  int count = 0;
  for (const auto& s : log->seen) count += s.event == event ? 1 : 0;
  return log->answer ? log->answer(event, count) : 1;
}

class CallGenericTest : public transporttest::TransportFixture {
 protected:
  using Line = PhoneLine<CGSMInfo_Generic>;
  // The phone here keeps real call state, so tests can ask what a command did to it. `Scripted`
  // instead replays a fixed dialogue, for answers whose exact bytes matter. Both write to the
  // fixture's log.
  std::unique_ptr<Line> Stateful(const nuvtest::PhoneState& state = {}, const nuvtest::PhoneSettings& settings = QuietPhone()) {
    return infotest::StatefulLine<CGSMInfo_Generic>(log(), state, settings);
  }
  std::unique_ptr<Line> Scripted(const char* dialogue) { return infotest::ScriptedLine<CGSMInfo_Generic>(log(), dialogue); }
  // The stored function holds a reference to `line`, so the line must outlive the last event
  // recorded in `dialog`. The byte count is the length of all the text the host has written so
  // far, which makes it usable as an offset into that same text.
  void Watch(CallDialogLog& dialog, Line& line) {
    dialog.hostBytes = [&line] { return line.host().Text().size(); };
    dialog.trace = log();
  }
};

// `ms` is the simulated far end's delay before it acts. With 0 the call is already answered when
// the next command asks for the call list, which the list tests below rely on.
nuvtest::PhoneState FarEndDoes(nuvtest::RemoteAnswer answer, std::uint32_t ms = 200) {
  nuvtest::PhoneState state;
  state.callSettings.remoteAnswer = answer;
  state.callSettings.remoteAnswerMs = ms;
  return state;
}

// --- the dial loop ---------------------------------------------------------------

struct DialLoopCase {
  const char* name;
  nuvtest::RemoteAnswer far;
  int stopAtEvent;  // the event whose first call answers 0 (-1: none)
  // Compared with `Events()`, so a run of polls counts as one 0.
  std::vector<int> events;
  int result;
  // False for the rows that stop before the dial command is written: with no call placed, no `ATH`
  // may be sent either.
  bool hangsUp;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const DialLoopCase& c, std::ostream* os) { *os << c.name; }

class DialLoopTable : public CallGenericTest, public ::testing::WithParamInterface<DialLoopCase> {};

// Each row runs twice with the same expectations, so neither the delay nor the splitting of the
// phone's unsolicited results may change the events, the result or the bytes sent.
TEST_P(DialLoopTable, EventsResultAndHangUp) {
  const DialLoopCase& c = GetParam();
  for (const bool splitLate : {false, true}) {
    SCOPED_TRACE(splitLate ? "unsolicited results late and cut" : "unsolicited results whole");
    nuvtest::PhoneSettings settings = QuietPhone();
    // With cuts after 3 and 6 bytes, "\r\nNO CARRIER\r\n" comes as "\r\nN", "O C" and
    // "ARRIER\r\n". A loop that judged a piece alone would miss the result, so it has to gather
    // the pieces across the gaps between them.
    if (splitLate) settings.unsolicitedTiming = {.latencyMs = 700, .cutAt = {3, 6}, .chunkGapMs = 600};
    auto line = Stateful(FarEndDoes(c.far), settings);
    CallDialogLog dialog;
    Watch(dialog, *line);
    // The answer is 0 just for the first occurrence of the chosen event. A row with -1 matches no
    // event and leaves the loop to end by the phone's result.
    dialog.answer = [&c](int event, int count) { return event == c.stopAtEvent && count == 1 ? 0 : 1; };
    EXPECT_EQ(line->part().DialAndWait(&RecordCallDialogEvent, &dialog, "+49 30 111222", 0), c.result);
    EXPECT_EQ(dialog.Events(), c.events);
    const std::string host = line->host().Text();
    // The length of the event list tells whether dialling happened. The two early stops, {0} and
    // {0, 1}, end before anything is written; the other rows have at least six events and must
    // show exactly one `ATD`.
    EXPECT_EQ(line->host().Count("ATD"), c.events.size() > 2 ? 1u : 0u) << host;
    if (c.events.size() > 2) {
      EXPECT_NE(host.find("ATD+4930111222;\r"), std::string::npos) << host;
    }
    EXPECT_EQ(line->host().Count("ATH\r"), c.hangsUp ? 1u : 0u) << host;
    if (c.hangsUp) {
      // The hang-up goes between event 6 and the closing event 4.
      ASSERT_GE(dialog.seen.size(), 2u);
      // The last two records are the end of the wait and the closing event. The slice between
      // their byte counts must be exactly "ATH\r", which proves both the place of the hang-up and
      // that nothing else was sent there.
      const auto& wait = dialog.seen[dialog.seen.size() - 2];
      const auto& ended = dialog.seen.back();
      EXPECT_EQ(wait.event, callevent::kWaitOver);
      EXPECT_EQ(host.substr(wait.hostBytes, ended.hostBytes - wait.hostBytes), "ATH\r");
      EXPECT_EQ(ended.event, callevent::kEnded);
      // While the loop runs the trace has no date; from its end on, both stamps.
      EXPECT_FALSE(wait.dated);
      EXPECT_TRUE(ended.dated);
      EXPECT_TRUE(log()->tickFlag());
    }
  }
}

// In the first row the loop polls (0), announces dialling (1), polls, reports the OK as connected
// (3), polls, reports NO CARRIER (4), then ends the wait (6) and closes (4). So 4 occurs twice for
// different reasons. BUSY gives 5 in place of the first 4. The result follows the last line read:
// 0 after NO CARRIER or BUSY, but 1 when the callback stops at the OK.
INSTANTIATE_TEST_SUITE_P(
    Calls, DialLoopTable,
    ::testing::Values(
        DialLoopCase{"OkThenNoCarrier", nuvtest::RemoteAnswer::Rejects, -1, {0, 1, 0, 3, 0, 4, 6, 4}, 0, true},
        DialLoopCase{"OkThenBusy", nuvtest::RemoteAnswer::Busy, -1, {0, 1, 0, 3, 0, 5, 6, 4}, 0, true},
        DialLoopCase{"OkThenNoAnswer", nuvtest::RemoteAnswer::NoAnswer, -1, {0, 1, 0, 3, 0, 4, 6, 4}, 0, true},
        DialLoopCase{"StopAtTheFirstPoll", nuvtest::RemoteAnswer::Answers, callevent::kPoll, {0}, 0, false},
        DialLoopCase{"StopAtDialling", nuvtest::RemoteAnswer::Answers, callevent::kDialling, {0, 1}, 0, false},
        DialLoopCase{"StopWhenConnected", nuvtest::RemoteAnswer::Answers, callevent::kConnected, {0, 1, 0, 3, 6, 4}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first answer to the dial command decides each case here. CONNECT reports 3 with result 1,
// ERROR reports 2 with result 2, and BUSY reports 5 with result 0. In each case the script also
// demands the closing `ATH`, so a refused dial is hung up too.
TEST_F(CallGenericTest, ConnectOrAnErrorEndsTheDialLoop) {
  struct ScriptCase {
    const char* name;
    const char* dialogue;
    std::vector<int> events;
    int result;
  };
  const ScriptCase cases[] = {
      {"Connect", "> ATD0301;\n< \\r\\nCONNECT\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n", {0, 1, 0, 3, 6, 4}, 1},
      {"Error", "> ATD0301;\n< \\r\\nERROR\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n", {0, 1, 0, 2, 6, 4}, 2},
      // A refused dial that names its reason ends the loop too, with the reason.
      {"NumberedError", "> ATD0301;\n< \\r\\n+CME ERROR: 30\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n", {0, 1, 0, 2, 6, 4}, Numbered(30)},
      {"BusyAtOnce", "> ATD0301;\n< \\r\\nBUSY\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n", {0, 1, 0, 5, 6, 4}, 0},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = Scripted(c.dialogue);
    CallDialogLog dialog;
    // Only the CONNECT case reaches event 3, and the answer 0 there stops the loop at that point.
    // The other cases must end by themselves, since their events are answered with 1.
    dialog.answer = [](int event, int) { return event == callevent::kConnected ? 0 : 1; };
    EXPECT_EQ(line->part().DialAndWait(&RecordCallDialogEvent, &dialog, "0301", 0), c.result);
    EXPECT_EQ(dialog.Events(), c.events);
    EXPECT_TRUE(line->phone().ScriptFinished()) << line->phone().ScriptReport();
  }
}

// `AT\r` cannot match the start of `ATD0301;`, so finding it before event 3 proves the separate
// key-press line. Index 1 of the raw records is the dialling event, which carries the number as
// its text; this needs exactly one poll before it.
TEST_F(CallGenericTest, HandsFreeRunsTheKeyPressOnceConnected) {
  auto line = Stateful(FarEndDoes(nuvtest::RemoteAnswer::Rejects));
  CallDialogLog dialog;
  Watch(dialog, *line);
  EXPECT_EQ(line->part().DialAndWait(&RecordCallDialogEvent, &dialog, "0301", kCallHandsFree), 0);
  // The generic key-press command is empty: a bare "AT" between the OK and event 3.
  const auto connected = std::find_if(dialog.seen.begin(), dialog.seen.end(), [](const auto& s) { return s.event == 3; });
  ASSERT_NE(connected, dialog.seen.end());
  EXPECT_NE(line->host().Text().substr(0, connected->hostBytes).find("AT\r"), std::string::npos);
  EXPECT_EQ(dialog.seen[1].text, "0301");
}

// The phone rings before the loop starts, and its pending text is read away first. Otherwise the
// loop could meet that RING and report event 7, which the expected sequence does not have.
TEST_F(CallGenericTest, AnsweringFollowsTheCallUntilTheFarEndHangsUp) {
  auto line = Stateful();
  line->phone().IncomingCall("+4930111222");
  (void)line->phone().ReadAvailable();
  CallDialogLog dialog;
  Watch(dialog, *line);
  Line* phoneLine = line.get();
  // `count` is the raw number of polls, although `Events()` folds them. Testing for exactly 4
  // makes the far end hang up once, and the following NO CARRIER then gives the first 4 in the
  // sequence and the result 0.
  dialog.answer = [phoneLine](int event, int count) {
    if (event == callevent::kPoll && count == 4) phoneLine->phone().RemoteHangUp();
    return 1;
  };
  EXPECT_EQ(line->part().AnswerAndWait(&RecordCallDialogEvent, &dialog, 0), 0) << "the last line's result";
  EXPECT_EQ(dialog.Events(), (std::vector<int>{0, 3, 0, 4, 6, 4}));
  EXPECT_EQ(line->host().Count("ATA\r"), 1u);
  EXPECT_NE(line->host().Text().find("+++\rATH0\r"), std::string::npos) << "the answer loop ends with the escape";
}

// With no channel at all the answer operation reports one error event and returns 0, without the
// closing events 6 and 4. `ListCalls` has a result of its own for a command that could not be
// written, and it accepts null outputs.
TEST_F(CallGenericTest, AnAnswerThatCannotBeWrittenIsAnError) {
  CGSMInfo_Generic alone(nullptr);
  CallDialogLog dialog;
  EXPECT_EQ(alone.AnswerAndWait(&RecordCallDialogEvent, &dialog, 0), 0);
  EXPECT_EQ(dialog.Events(), std::vector<int>{callevent::kError});
  EXPECT_EQ(alone.ListCalls(nullptr, nullptr), CGSMInfo_Generic::kListNotWritten);
}

// Each round asks for the call list once. Three lists show the incoming call and give three events
// 7; the far end hangs up inside the third callback, so the fourth list is empty and gives the
// closing event. That explains four `AT+CLCC` for three rings.
TEST_F(CallGenericTest, RingingIsReportedWhileThePhoneListsAnIncomingCall) {
  auto line = Stateful();
  line->phone().IncomingCall("0301");
  CallDialogLog dialog;
  Line* phoneLine = line.get();
  dialog.answer = [phoneLine](int event, int count) {
    if (event == callevent::kRinging && count == 3) phoneLine->phone().RemoteHangUp();
    // 17 is an arbitrary marker: the callback's answer to the closing event must come back as the
    // return value of `WaitWhileRinging`.
    return event == callevent::kEnded ? 17 : 1;
  };
  EXPECT_EQ(line->part().WaitWhileRinging(&RecordCallDialogEvent, &dialog), 17);
  EXPECT_EQ(dialog.Events(), (std::vector<int>{7, 7, 7, 4}));
  EXPECT_EQ(line->host().Count("AT+CLCC\r"), 4u);
}

// The three results arrive in one piece but must be reported one by one, with a poll before each.
// The wait ends at BUSY without the events 6 and 4, because this operation placed no call and has
// none to hang up.
TEST_F(CallGenericTest, WaitingForEventsWithoutACommand) {
  auto line = Scripted("> AT+CLCC\n< \\r\\nOK\\r\\n\n");
  line->phone().SendRaw("\r\nRING\r\n\r\nRING\r\n\r\nBUSY\r\n");
  CallDialogLog dialog;
  EXPECT_EQ(line->part().WaitCallEvents(&RecordCallDialogEvent, &dialog), 0);
  EXPECT_EQ(dialog.Events(), (std::vector<int>{0, 7, 0, 7, 0, 5}));
  EXPECT_EQ(line->host().Text(), "") << "nothing is written";
  (void)line->part().ListCalls(nullptr, nullptr);  // the script's line, so the replay is complete
}

// --- numbers from outside ----------------------------------------------------------

TEST_F(CallGenericTest, NumbersReachThePortAsDialCharactersOnly) {
  struct NumberCase {
    const char* number;
    const char* line;  // what is written, "" when refused
  };
  // Spaces, brackets and hyphens are dropped, while `+` and `#` stay. A quote, semicolon, line
  // end, control character or letter refuses the whole number; it is not cut out, since the
  // remaining digits would reach a different subscriber. A number with no digits, such as "" or
  // "+", is refused as well.
  const NumberCase cases[] = {
      {"+49 (30) 111-222", "ATD+4930111222;\r"},
      {"#31#0301", "ATD#31#0301;\r"},
      {"0;+CCFC=0,3,\"0900\"", ""},
      {"0301\"", ""},
      {"0301\r+CPBW=1", ""},
      {"0301\n", ""},
      {"0301\x1A", ""},
      {"0301\x1B", ""},
      {"", ""},
      {"Anna", ""},
      {"+", ""},
  };
  for (const NumberCase& c : cases) {
    // Printing through GoogleTest shows control characters such as 0x1A as escapes, so a failing
    // case can be told apart in the report.
    SCOPED_TRACE(testing::PrintToString(std::string(c.number)));
    {
      auto line = Stateful();
      const int result = line->part().DialVoice(c.number, true);
      // The complete host text is compared, so a refused number must leave the port untouched, and
      // an accepted one may add nothing beyond the dial line.
      EXPECT_EQ(line->host().Text(), c.line);
      EXPECT_EQ(result, *c.line ? 1 : 2);
      EXPECT_TRUE(line->State([](nuvtest::PhoneState& s) { return s.callSettings.forwardings.empty(); }));
    }
    {
      auto line = Stateful(FarEndDoes(nuvtest::RemoteAnswer::Rejects));
      CallDialogLog dialog;
      (void)line->part().DialAndWait(&RecordCallDialogEvent, &dialog, c.number, 0);
      const std::string host = line->host().Text();
      // Here just the start is compared, because an accepted dial is followed by the hang-up. For
      // a refused number the prefix is empty and proves nothing, so the event list below decides:
      // an error directly after the first poll, with no dialling event.
      EXPECT_EQ(host.substr(0, std::string(c.line).size()), c.line);
      if (!*c.line) {
        EXPECT_EQ(dialog.Events(), (std::vector<int>{0, 2})) << "refused: an error and nothing written";
      }
      EXPECT_EQ(host.find("CCFC"), std::string::npos);
      EXPECT_EQ(host.find("CPBW"), std::string::npos);
    }
  }
}

TEST_F(CallGenericTest, AForwardingNumberIsQuoteSafeAndBounded) {
  struct ForwardCase {
    const char* number;
    const char* line;  // "" when refused
  };
  // The limit is 31 dial characters, counted with the plus sign: the last number has 31 and is
  // sent, the one before it has 32 and is refused, not shortened. The 20 in `time` does not appear
  // in the command for reason 0; a test further down shows it sent for reason 2.
  const ForwardCase cases[] = {
      {"+49 30 111222", "AT+CCFC=0,3,\"+4930111222\",145,7\r"},
      {"0301\",145,7;+CCFC=4,4;\"", ""},
      {"0301\r", ""},
      {"", ""},
      {"+4930123456789012345678901234567", ""},  // 32 dial characters
      {"+493012345678901234567890123456", "AT+CCFC=0,3,\"+493012345678901234567890123456\",145,7\r"},
  };
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.number)));
    auto line = Stateful();
    ForwardingEntry entry{.reason = 0, .status = 1, .callClass = 7, .number = c.number, .type = 145, .time = 20};
    // Starts at a value the call must replace. It becomes -1 when the phone gave no error number,
    // and that holds for the refused numbers too, where nothing was sent.
    int value = 99;
    const int result = line->part().SetCallForwarding(entry, &value);
    EXPECT_EQ(line->host().Text(), c.line);
    EXPECT_EQ(result, *c.line ? 1 : 2);
    EXPECT_EQ(value, -1);
  }
}

// --- written once ------------------------------------------------------------------

// A model whose hands-free key press is the send key.
class SendKeyInfo : public CGSMInfo_Generic {
 public:
  // `CATPhoneChannel` is a virtual base, so the most derived class has to construct it itself; the
  // initialiser inside `CGSMInfo_Generic` is ignored for this object.
  explicit SendKeyInfo(IPortChannel* transport) : CATPhoneChannel(transport), CGSMInfo_Generic(transport) {}
  // Given without the leading `AT`, which is added on writing: the port sees `AT+CKPD="S"`.
  std::string GetKeyPressCommand() override { return "+CKPD=\"S\""; }
};

// Repeating a command after a missing answer is harmless for a query but not for call control: a
// second `ATD` could place another call and a second `AT+CHLD=2` would swap the calls back. These
// operations must wait out the late answer and still report success.
TEST_F(CallGenericTest, CallControlIsWrittenOnceWhenTheAnswerComesAfterTheTimeOut) {
  nuvtest::PhoneSettings settings = QuietPhone();
  // The keys are command names without `AT`. The 7000 ms delay is applied to these four, so
  // `AT+CLCC` further down is answered at the usual speed.
  for (const char* command : {"D", "A", "+CHLD", "+CKPD"}) settings.commandTiming[command].latencyMs = 7000;
  {
    auto line = Stateful(FarEndDoes(nuvtest::RemoteAnswer::Answers, 0), settings);
    CGSMInfo_Generic& info = line->part();
    EXPECT_EQ(info.DialVoice("0301", true), 1);
    EXPECT_EQ(line->host().Count("ATD0301;\r"), 1u);
    line->phone().IncomingCall("0302");
    (void)line->phone().ReadAvailable();
    int value = 0;
    EXPECT_EQ(info.CallHold("2", &value), 1);
    EXPECT_EQ(line->host().Count("AT+CHLD=2\r"), 1u);
    EXPECT_EQ(value, -1);
    std::vector<CallEntry> calls;
    int count = 0;
    EXPECT_EQ(info.ListCalls(&calls, &count), 1);
    EXPECT_EQ(count, 2) << "one call placed, one taken: nothing twice";
  }
  {
    auto line = Stateful({}, settings);
    line->phone().IncomingCall("0302");
    (void)line->phone().ReadAvailable();
    EXPECT_EQ(line->part().AnswerCall(), 1);
    EXPECT_EQ(line->host().Count("ATA\r"), 1u);
  }
  {
    // Built by hand because `Stateful` is tied to `CGSMInfo_Generic`, while this case needs the
    // class with a key-press command of its own.
    auto line = std::make_unique<PhoneLine<SendKeyInfo>>(
        log(), std::make_unique<nuvtest::PhoneSim>(FarEndDoes(nuvtest::RemoteAnswer::Answers, 0), settings));
    CallDialogLog dialog;
    // The far end answers and stays on the line, so no result from the phone would end the loop.
    // The 41st poll stops it, well before the recorder's own bound of 400.
    dialog.answer = [](int event, int count) { return event == callevent::kPoll && count > 40 ? 0 : 1; };
    EXPECT_EQ(line->part().DialAndWait(&RecordCallDialogEvent, &dialog, "0301", kCallHandsFree), 1);
    EXPECT_EQ(line->host().Count("ATD0301;\r"), 1u);
    EXPECT_EQ(line->host().Count("AT+CKPD=\"S\"\r"), 1u);
    // The phone's own record shows a single "S", so the key was not only written once but also
    // acted on once.
    EXPECT_EQ(line->State([](nuvtest::PhoneState& s) { return s.callSettings.keysPressed; }), "S");
  }
}

// --- lists ---------------------------------------------------------------------------

nuvtest::PhoneState FiveCalls() {
  // The calls differ so that mixed-up lines would show: call 1 is active and the rest held, calls
  // 2 and 4 are incoming, calls 4 and 5 are in a conference. Each number has 27 characters and a
  // different last digit, which stays below the limit of 31 and is therefore kept whole.
  nuvtest::PhoneState state;
  for (int i = 1; i <= 5; ++i) {
    state.calls.push_back({i, i % 2 == 0, i == 1 ? 0 : 1, 0, i > 3, "+4930123456789012345678901" + std::to_string(i)});
  }
  return state;
}

TEST_F(CallGenericTest, AFiveCallListCutAtEveryByteKeepsEveryLine) {
  const nuvtest::PhoneState state = FiveCalls();
  std::vector<CallEntry> expected;
  for (const nuvtest::Call& c : state.calls) {
    // The two structs order their fields differently: the simulated call starts with its id, while
    // `CallEntry` starts with the direction and has the id near its end.
    expected.push_back({c.incoming ? 1 : 0, c.state, c.mode, c.number, c.id, c.multiparty ? 1 : 0});
  }
  std::size_t size = 0;
  {
    // A separate phone gives the length of the uncut answer, so the loop covers each inner cut
    // position and need not be adjusted when the answer's form changes.
    nuvtest::PhoneSim whole(state, QuietPhone());
    whole.Receive("AT+CLCC\r");
    size = whole.ReadUntil("OK\r\n", 1000).size();
  }
  // Guards the loop: were the measured answer empty or short, few cuts would be tried and the test
  // would pass without proving much.
  ASSERT_GT(size, 260u);
  for (std::size_t cut = 1; cut < size; ++cut) {
    SCOPED_TRACE(cut);
    nuvtest::PhoneSettings settings = QuietPhone();
    settings.timing.cutAt = {cut};
    settings.timing.chunkGapMs = 300;
    auto line = Stateful(state, settings);
    // The list starts with a stale entry and the count with -1, so the check also proves that both
    // are replaced, not appended to or left alone.
    std::vector<CallEntry> calls{CallEntry{}};
    int count = -1;
    ASSERT_EQ(line->part().ListCalls(&calls, &count), 1);
    ASSERT_EQ(count, 5);
    ASSERT_EQ(calls, expected);
  }
}

TEST_F(CallGenericTest, AFourClassForwardingAnswerCutAtEveryByteKeepsEveryLine) {
  nuvtest::PhoneState state;
  const std::string number = "+4930123456789012345678901234567"; // 32: the phone may hold more than we send
  // Class 15 is the sum 1+2+4+8. With the per-class quirk set below, the phone splits this one
  // registration into a line for each of the four, and the reader has to pick the line of the
  // class asked for.
  state.callSettings.forwardings.push_back({2, 15, true, number, 25});
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.line.echo = true;
  settings.quirks.forwardingPerClass = true;
  std::size_t size = 0;
  {
    nuvtest::PhoneSim whole(state, settings);
    whole.Receive("AT+CCFC=2,2\r");
    size = whole.ReadUntil("OK\r\n", 1000).size();
  }
  ASSERT_GT(size, 260u);
  for (std::size_t cut = 1; cut < size; ++cut) {
    SCOPED_TRACE(cut);
    settings.timing.cutAt = {cut};
    settings.timing.chunkGapMs = 300;
    auto line = Stateful(state, settings);
    for (const int cls : {1, 2, 4, 8}) {
      // The nines and the "x" match nothing in the answer, so a field that was not filled in would
      // show. The number comes back as the first 31 of its 32 characters: reading shortens an
      // overlong number, whereas setting one refuses it.
      ForwardingEntry entry{.reason = 9, .status = 9, .callClass = 9, .number = "x", .type = 9, .time = 9};
      ASSERT_EQ(line->part().GetCallForwarding(2, cls, &entry), 1);
      ASSERT_EQ(entry, (ForwardingEntry{2, 1, cls, number.substr(0, 31), 145, 25})) << cls;
    }
  }
}

// The steps build on one another: the states 0 (active), 5 (waiting) and 1 (held) change with each
// hold command. "2" holds call 1 and takes call 2, "3" joins them so both show the conference
// flag, and "12" is operation 1 applied to call 2, which leaves call 1 for the failing "17".
TEST_F(CallGenericTest, CallListsOfTheStatefulPhone) {
  auto line = Stateful(FarEndDoes(nuvtest::RemoteAnswer::Answers, 0));
  CGSMInfo_Generic& info = line->part();
  ASSERT_EQ(info.DialVoice("+4930111222", true), 1);
  line->phone().IncomingCall("0301");
  std::vector<CallEntry> calls;
  int count = 0;
  ASSERT_EQ(info.ListCalls(&calls, &count), 1);
  EXPECT_EQ(calls, (std::vector<CallEntry>{{0, 0, 0, "+4930111222", 1, 0}, {1, 5, 0, "0301", 2, 0}}));

  int value = 0;
  EXPECT_EQ(info.CallHold("2", &value), 1);  // hold the active, take the waiting
  ASSERT_EQ(info.ListCalls(&calls, &count), 1);
  EXPECT_EQ(calls, (std::vector<CallEntry>{{0, 1, 0, "+4930111222", 1, 0}, {1, 0, 0, "0301", 2, 0}}));
  EXPECT_EQ(info.CallHold("3", &value), 1);  // join
  ASSERT_EQ(info.ListCalls(&calls, &count), 1);
  EXPECT_EQ(calls, (std::vector<CallEntry>{{0, 0, 0, "+4930111222", 1, 1}, {1, 0, 0, "0301", 2, 1}}));
  EXPECT_EQ(info.CallHold("12", &value), 1);  // release call 2
  ASSERT_EQ(info.ListCalls(&calls, &count), 1);
  EXPECT_EQ(count, 1);

  // Releasing a call that is not there hangs up instead; a failed swap does not.
  EXPECT_EQ(info.CallHold("17", &value), 1) << "the hang-up's result";
  // The hang-up that follows succeeds, yet the number from the failed hold command must survive
  // it. The return value and `value` therefore describe two different commands.
  EXPECT_EQ(value, 21) << "the phone's error number";
  EXPECT_EQ(line->host().Count("ATH\r"), 1u);
  ASSERT_EQ(info.ListCalls(&calls, &count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(info.CallHold("3", &value), Numbered(3));
  EXPECT_EQ(value, 3);
  EXPECT_EQ(line->host().Count("ATH\r"), 1u);
  EXPECT_EQ(info.CallHold("1;+CCFC=4,4", &value), 2) << "not a hold argument: nothing sent";
  EXPECT_EQ(line->host().Count("CCFC"), 0u);
}

// Five fields are the least a line needs. Call 2 has exactly five and gets an empty number, call 3
// has four and is left out, and call 4 keeps its empty number although a name follows it. On ERROR
// the count is set to 0, so no caller goes on with the old list.
TEST_F(CallGenericTest, CallListAnswersAsPhonesSendThem) {
  auto line = Scripted(
      "> AT+CLCC\n< \\r\\n+CLCC: 1,0,0,0,0,\"+4930111222\",145\\r\\n+CLCC: 2,1,4,0,0\\r\\n+CLCC: 3,0,0,0\\r\\n"
      "+CLCC: 4,1,5,0,0,\"\",128,\"Anna\"\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CLCC\n< \\r\\nERROR\\r\\n\n");
  std::vector<CallEntry> calls;
  int count = 0;
  ASSERT_EQ(line->part().ListCalls(&calls, &count), 1);
  EXPECT_EQ(calls, (std::vector<CallEntry>{{0, 0, 0, "+4930111222", 1, 0}, {1, 4, 0, "", 2, 0}, {1, 5, 0, "", 4, 0}}))
      << "a line of four numbers is skipped";
  EXPECT_EQ(line->part().ListCalls(&calls, &count), 2);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(line->phone().ScriptFinished()) << line->phone().ScriptReport();
}

TEST_F(CallGenericTest, WaitingForwardingAndIdentitySettings) {
  auto line = Stateful();
  CGSMInfo_Generic& info = line->part();
  int value = 0;
  // A value the phone would not send, so the 0 read next must come from its answer.
  int status = -5;
  EXPECT_EQ(info.GetCallWaiting(1, 1, &status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(info.SetCallWaiting(1, 1, &value), 1);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(info.GetCallWaiting(1, 1, &status), 1);
  EXPECT_EQ(status, 1);

  ForwardingEntry entry{.reason = 2, .status = 1, .callClass = 1, .number = "+4930111222", .type = 145, .time = 30};
  EXPECT_EQ(info.SetCallForwarding(entry, &value), 1);
  EXPECT_EQ(line->host().Count("AT+CCFC=2,3,\"+4930111222\",145,1,,,30\r"), 1u) << "the time is the eighth parameter";
  ForwardingEntry read{.reason = 0, .status = 0, .callClass = 0, .number = "", .type = 0, .time = 0};
  EXPECT_EQ(info.GetCallForwarding(2, 1, &read), 1);
  EXPECT_EQ(read, (ForwardingEntry{2, 1, 1, "+4930111222", 145, 30}));
  EXPECT_EQ(info.SetCallForwardingMode(2, 4, &value), 1);  // erased
  // Once erased, the answer has no number, type or time, so those three stay as the caller set
  // them, while reason and status are overwritten. Callers must look at `status` before they use
  // the number.
  ForwardingEntry none{.reason = 7, .status = 7, .callClass = 7, .number = "kept", .type = 7, .time = 7};
  EXPECT_EQ(info.GetCallForwarding(2, 1, &none), 1);
  EXPECT_EQ(none, (ForwardingEntry{2, 0, 7, "kept", 7, 7})) << "absent items keep the caller's values";

  int setting = -1;
  int provisioning = -1;
  EXPECT_EQ(info.SetCLIR(1, &value), 1);
  EXPECT_EQ(info.GetCLIR(&setting, &provisioning), 1);
  EXPECT_EQ(setting, 1);
  EXPECT_EQ(provisioning, 4);
  EXPECT_EQ(info.SetCLIR(7, &value), Numbered(50));
  EXPECT_EQ(value, 50);
  EXPECT_EQ(info.SetCallerIdPresentation(true), 1);
}

TEST_F(CallGenericTest, TheCallersNumberOfARingingCall) {
  auto line = Stateful();
  CGSMInfo_Generic& info = line->part();
  ASSERT_EQ(info.SetCallerIdPresentation(true), 1);
  // The old text must be cleared even when nothing is waiting, so that a caller who ignores the
  // result 0 does not show the previous number. The presentation is switched on first, since
  // otherwise the phone would not send the number with the ring.
  std::string number = "old";
  EXPECT_EQ(info.ReadCallerNumber(&number), 0) << "nothing pending";
  EXPECT_EQ(number, "");
  line->phone().IncomingCall("0301234");
  EXPECT_EQ(info.ReadCallerNumber(&number), 1);
  EXPECT_EQ(number, "0301234");
}

TEST_F(CallGenericTest, HangUpForms) {
  auto line = Stateful(FarEndDoes(nuvtest::RemoteAnswer::Answers, 100));
  ASSERT_EQ(line->part().DialVoice("0301", true), 1);
  // The escape form returns 1 without waiting for an answer. Its `ATH0\r` does not count as
  // `ATH\r`, so the later count of 1 belongs to the second, plain hang-up alone.
  EXPECT_EQ(line->part().HangUp(true), 1);
  EXPECT_EQ(line->host().Count("+++\rATH0\r"), 1u) << "escape, hang-up and nothing read";
  EXPECT_EQ(line->part().HangUp(false), 1);
  EXPECT_EQ(line->host().Count("ATH\r"), 1u);
  EXPECT_EQ(line->part().PrepareAudio(), 1);
  EXPECT_EQ(line->part().ReservedCallOperation(5), 2);
  EXPECT_EQ(line->part().SetRingIndicator(true), 1);
}

// --- pure readers ----------------------------------------------------------------------

TEST(CallAnswersTest, ReadersOnRealPhonesForms) {
  // The answer's order is id, direction, state, mode, conference flag, number; the entry holds
  // direction, state, mode, number, id, conference flag. So the leading 1 ends up as the fifth
  // member.
  EXPECT_EQ(info::CallFromClccValue("1,0,0,0,0,\"+4930111222\",145"), (CallEntry{0, 0, 0, "+4930111222", 1, 0}));
  EXPECT_EQ(info::CallFromClccValue("2,1,4,0,0"), (CallEntry{1, 4, 0, "", 2, 0}));
  EXPECT_EQ(info::CallFromClccValue("1, 0, 2, 0, 0, \"0301\", 129, \"Anna\", 0"), (CallEntry{0, 2, 0, "0301", 1, 0}));
  EXPECT_EQ(info::CallFromClccValue("1,0,0,0"), std::nullopt);
  EXPECT_EQ(info::CallFromClccValue("1,0,0,0,0,0301,129"), (CallEntry{0, 0, 0, "", 1, 0})) << "an unquoted number is not one";
  EXPECT_EQ(info::CallFromOlccValue("1,0,0,0,0,0301,129"), (CallEntry{0, 0, 0, "0301", 1, 0}));
  EXPECT_EQ(info::CallFromClccValue("1,0,0,0,0,\"" + std::string(40, '1') + "\",129")->number, std::string(31, '1'));
  // This form has three fields and carries neither id nor number, so these stay 0 and empty. The
  // first field is translated into a state: 3 becomes an incoming call in state 4, 1 an active
  // call, and 7 state 6. The second gives the mode: 9 becomes 0 and 1 stays 1.
  EXPECT_EQ(info::CallFromCdmaClccValue("3,9,0"), (CallEntry{1, 4, 0, "", 0, 0}));
  EXPECT_EQ(info::CallFromCdmaClccValue("1,1,0"), (CallEntry{0, 0, 1, "", 0, 0}));
  EXPECT_EQ(info::CallFromCdmaClccValue("7,0,0")->state, 6);

  // The class in the answer is a sum of bits. 7 is 1+2+4 and so covers class 1, while 2 does not,
  // which gives no value at all instead of "off". Lines for other classes are passed over.
  EXPECT_EQ(info::WaitingStatus("\r\n+CCWA: 1,1\r\n+CCWA: 0,4\r\n\r\nOK\r\n", 1), 1);
  EXPECT_EQ(info::WaitingStatus("\r\n+CCWA: 0,7\r\n\r\nOK\r\n", 1), 0);
  EXPECT_EQ(info::WaitingStatus("\r\n+CCWA: 1,2\r\n\r\nOK\r\n", 1), std::nullopt);

  // The reason is taken from the argument, as the answer does not repeat it. With no time in the
  // line the 33 stays. The later lines put the time in the seventh field, or in the fifth when the
  // subaddress fields are left out; a line for another class returns false.
  ForwardingEntry f{.reason = 9, .status = 9, .callClass = 9, .number = "", .type = 9, .time = 33};
  EXPECT_TRUE(info::ApplyForwardingValue("1,7,\"+4930111222\",145", 0, 1, f));
  EXPECT_EQ(f, (ForwardingEntry{0, 1, 7, "+4930111222", 145, 33}));
  EXPECT_TRUE(info::ApplyForwardingValue("1,1,\"0301\",129,,,20", 2, 1, f));
  EXPECT_EQ(f.time, 20);
  EXPECT_TRUE(info::ApplyForwardingValue("1,1,\"0301\",129,\"\",128,25", 2, 1, f));
  EXPECT_EQ(f.time, 25);
  EXPECT_TRUE(info::ApplyForwardingValue("1,1,\"0301\",129,15", 2, 1, f)) << "time without the subaddress";
  EXPECT_EQ(f.time, 15);
  EXPECT_FALSE(info::ApplyForwardingValue("1,4,\"0301\",129", 0, 1, f));

  EXPECT_EQ(info::ClirFromValue("0,4"), (std::pair{0, 4}));
  EXPECT_EQ(info::ClirFromValue("0"), std::nullopt);
  EXPECT_EQ(info::CallerNumberFromClip("\r\nRING\r\n\r\n+CLIP: \"0301234\",129,,,,0\r\n"), "0301234");
  // An empty number and no value mean different things: here a caller line was found but could not
  // be read, while in the next check there was no such line.
  EXPECT_EQ(info::CallerNumberFromClip("\r\n+CLIP: \"0301234\"\r\n"), "") << "no comma";
  EXPECT_EQ(info::CallerNumberFromClip("\r\nRING\r\n"), std::nullopt);
  // Leading blanks and line ends are skipped and reading stops at the first character that is not
  // a digit. A text that does not start with a number gives 0, so 0 alone does not prove that a
  // number was there.
  EXPECT_EQ(info::LeadingNumber(" \r\n-12abc"), -12);
  EXPECT_EQ(info::LeadingNumber("+CME ERROR: 3"), 0);

  // With a last argument of 0, a marker followed by some value is enough, even before the line has
  // ended; the bare marker or an unrelated RING is not. With 1, the answer counts as complete
  // without any marker, which is how an empty list ends.
  EXPECT_TRUE(info::ListAnswerComplete("\r\n+CLCC: 1,0,0,0,0", "+CLCC:", 0));
  EXPECT_FALSE(info::ListAnswerComplete("\r\n+CLCC:", "+CLCC:", 0));
  EXPECT_FALSE(info::ListAnswerComplete("\r\nRING", "+CLCC:", 0));
  EXPECT_TRUE(info::ListAnswerComplete("\r\nOK\r\n", "+CLCC:", 1));
  EXPECT_EQ(info::MarkerValues("\r\n+CLCC: 1\r\n+clcc: 2\r\n+CLCC: 3", "+CLCC:"), (std::vector<std::string_view>{"1", "2"}))
      << "the line still arriving is not taken";
}

}  // namespace
}  // namespace dravinsel
