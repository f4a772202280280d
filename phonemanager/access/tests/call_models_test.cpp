// The call operations of the model information classes, one table over
// the families that dial, answer, hang up, list calls or press keys their
// own way. Each row replays the exact dialogue of its phone (the simulated
// phone fails the test on any other line) on virtual time, or runs on the
// stateful phone with the dialect of PhoneSettings.
#include "phonemanager/access/info/InfoModels.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/tests/ModelTestLine.h"

namespace dravinsel {
namespace {

using infotest::Numbered;

// The events a call dialog sees, with their texts.
struct ModelCallEvents {
  // Unlike the raw list a per-event record would give, this is already folded when stored, so it
  // can be compared with a table row directly.
  std::vector<int> events;  // runs of polls as one
  // Filled only by events that carry a text, so its positions do not line up with those of
  // `events`.
  std::vector<std::string> texts;
  int stopAtConnected = 0;  // the event 3 whose answer is 0 (0: none)
  int polls = 0;
  int connected = 0;
};

// `data` must point to a `ModelCallEvents`. The 201st poll and later ones answer 0, which ends a
// loop that would otherwise run on. The closing event answers 9, a value no other event gives, so
// a test can see whether an operation hands that answer back to its caller.
int RecordModelCallEvent(int event, const char* text, void* data) {
  auto* seen = static_cast<ModelCallEvents*>(data);
  if (!(event == callevent::kPoll && !seen->events.empty() && seen->events.back() == callevent::kPoll)) {
    seen->events.push_back(event);
  }
  if (text != nullptr) seen->texts.emplace_back(text);
  if (event == callevent::kPoll && ++seen->polls > 200) return 0;
  if (event == callevent::kConnected && ++seen->connected == seen->stopAtConnected) return 0;
  return event == callevent::kEnded ? 9 : 1;
}

using ModelRun = std::function<int(IPortChannel*, ModelCallEvents&)>;

// Returns a runner that creates the model class only when the row is replayed, on the port of that
// row. `flags` is captured by value because the runner outlives this call.
template <class Info>
ModelRun DialWith(int flags = 0) {
  return [flags](IPortChannel* port, ModelCallEvents& seen) {
    Info info(port);
    return info.DialAndWait(&RecordModelCallEvent, &seen, "0301", flags);
  };
}
// The same idea for answering: the table can treat both operations alike, since each runner takes
// just a port and the event record.
template <class Info>
ModelRun AnswerWith() {
  return [](IPortChannel* port, ModelCallEvents& seen) {
    Info info(port);
    return info.AnswerAndWait(&RecordModelCallEvent, &seen, 0);
  };
}

struct ModelCallRow {
  const char* name;
  ModelRun run;
  // A line with `>` is what the host must write, one with `<` is what the phone sends back, and
  // `<+300` sends it after a delay of 300. A `>` line with no reply after it stands for a command
  // whose answer the class does not wait for.
  std::string dialogue;
  std::vector<int> events;
  int result;
};

void PrintTo(const ModelCallRow& row, std::ostream* os) { *os << row.name; }

class ModelCallTable : public modeltest::ModelFixture, public ::testing::WithParamInterface<ModelCallRow> {};

// A matching event list is not enough: `ScriptFinished` also fails the row when the class left out
// a line at the end, such as its hang-up.
TEST_P(ModelCallTable, DialogueEventsAndResult) {
  const ModelCallRow& row = GetParam();
  auto line = modeltest::ScriptLine(log(), row.dialogue);
  ModelCallEvents seen;
  EXPECT_EQ(row.run(&line->serial, seen), row.result);
  EXPECT_EQ(seen.events, row.events);
  EXPECT_TRUE(line->script->ScriptFinished()) << line->script->ScriptReport();
}

constexpr const char* kOkThenNoCarrier = "< \\r\\nOK\\r\\n\n<+300 \\r\\nNO CARRIER\\r\\n\n";
// Read as poll, dialling, poll, connected at the OK, poll, ended at NO CARRIER, wait over, closing
// event. The answer sequence below is the same without its dialling part.
const std::vector<int> kDialEnded{0, 1, 0, 3, 0, 4, 6, 4};
const std::vector<int> kAnswerEnded{0, 3, 0, 4, 6, 4};

// The families sharing this dialogue differ just in how they hang up, so the caller supplies those
// last lines.
std::string Dial(const char* closing) { return std::string("> ATD0301;\n") + kOkThenNoCarrier + closing; }

// Some rows stop early: a refused `AT+COLP=1` ends the dial after the first poll with nothing
// dialled, and a refused `ATA` gives a single error event. The CDMA rows return 1, as they end by
// the call list and not by NO CARRIER: in the answer row a list starting with 1 gives a second
// event 3, and the next one, starting with 0, ends the wait.
INSTANTIATE_TEST_SUITE_P(
    Calls, ModelCallTable,
    ::testing::Values(
        ModelCallRow{"Generic", DialWith<CGSMInfo_Generic>(), Dial("> ATH\n< \\r\\nOK\\r\\n\n"), kDialEnded, 0},
        ModelCallRow{"EricssonT18", DialWith<GSMInfo_EricssonT18>(), Dial("> +++ATH\n"), kDialEnded, 0},
        ModelCallRow{"EricssonT610", DialWith<GSMInfo_ERICSSONT610>(), Dial("> +++ATH\n"), kDialEnded, 0},
        ModelCallRow{"CapitelCard", DialWith<CGSMInfo_Capitel_PCMCIA>(), Dial("> ATH\n"), kDialEnded, 0},
        ModelCallRow{"MorlakL3Answer", AnswerWith<CGSMInfo_MORLAKL3>(),
                     "> ATA\n< \\r\\nOK\\r\\n\n<+300 \\r\\nNO CARRIER\\r\\n\n> ATH\n", kAnswerEnded, 0},
        ModelCallRow{"WaveCom", DialWith<GSMInfo_WaveCom>(), Dial("> ATH\n"), kDialEnded, 0},
        ModelCallRow{"MotorolaWithoutSemicolon", DialWith<GSMInfo_MotorolaL>(),
                     "> ATD0301\n< \\r\\nOK\\r\\n\n<+300 \\r\\nNO CARRIER\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n", kDialEnded, 0},
        ModelCallRow{"NovatelConnectedLine", DialWith<GSMInfo_Novatel>(),
                     "> AT+COLP=1\n< \\r\\nOK\\r\\n\n> ATD0301;\n< \\r\\n+COLP: \"0301\",129\\r\\n\\r\\nOK\\r\\n\n"
                     "<+300 \\r\\nNO CARRIER\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n",
                     kDialEnded, 0},
        ModelCallRow{"NovatelWithoutConnectedLine", DialWith<GSMInfo_Novatel>(), "> AT+COLP=1\n< \\r\\nERROR\\r\\n\n", {0}, 0},
        ModelCallRow{"NovatelAnswerRefused", AnswerWith<GSMInfo_Novatel>(), "> ATA\n< \\r\\nERROR\\r\\n\n", {2}, 2},
        ModelCallRow{"ZentaxRingWhileDialling", DialWith<GSMInfo_Zentax>(),
                     "> AT+COLP=1\n< \\r\\nOK\\r\\n\n> ATD0301;\n< \\r\\nRING\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n", {0, 1, 0, 7, 6, 4}, 0},
        ModelCallRow{"ZentaxWaitingCall", DialWith<GSMInfo_Zentax>(),
                     "> AT+COLP=1\n< \\r\\nOK\\r\\n\n> ATD0301;\n< \\r\\n+COLP: \"0301\",129\\r\\n\\r\\nOK\\r\\n\n"
                     "<+300 \\r\\n+CCWA: \"0302\",129,1\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n",
                     {0, 1, 0, 3, 0, 8, 6, 4}, 0},
        ModelCallRow{"ZentaxAnswer", AnswerWith<GSMInfo_Zentax>(),
                     "> ATA\n< \\r\\nOK\\r\\n\n<+300 \\r\\nNO CARRIER\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n", {3, 0, 4, 6, 4}, 0},
        ModelCallRow{"MarvoM02NoCarrierIsAnError", DialWith<GSMInfo_MARVO_M02>(), Dial("> ATH0\n< \\r\\nOK\\r\\n\n"),
                     {0, 1, 0, 3, 0, 2, 6, 4}, 0},
        ModelCallRow{"MarvoM01HandsFree", DialWith<GSMInfo_MARVO_M01>(kCallHandsFree),
                     "> ATD0301;\n< \\r\\nOK\\r\\n\n> AT+CKPD=\"S\"\n< \\r\\nOK\\r\\n\n<+300 \\r\\nNO CARRIER\\r\\n\n"
                     "> ATH0\n< \\r\\nOK\\r\\n\n",
                     kDialEnded, 0},
        ModelCallRow{"MarvoM05HandsFree", DialWith<GSMInfo_MARVO_M05>(kCallHandsFree),
                     "> ATD0301;\n< \\r\\nOK\\r\\n\n> AT+CKPD=\"S\",100\n< \\r\\nOK\\r\\n\n<+300 \\r\\nNO CARRIER\\r\\n\n"
                     "> ATH0\n< \\r\\nOK\\r\\n\n",
                     kDialEnded, 0},
        ModelCallRow{"MarvoM06Answer", AnswerWith<GSMInfo_MARVO_M06>(),
                     "> ATA\n< \\r\\nOK\\r\\n\n<+300 \\r\\nNO CARRIER\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n", {0, 3, 0, 3, 4, 6, 4}, 0},
        ModelCallRow{"CdmaDial", DialWith<GSMInfo_WavecomCDMA>(),
                     "> ATD0301;\n< \\r\\nOK\\r\\n\\r\\n+WORG: 0301\\r\\n\n<+200 \\r\\n+WCNT: 1\\r\\n\n"
                     "> AT+CLCC\n< \\r\\n+CLCC: 0,9,0\\r\\n\\r\\nOK\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n",
                     {0, 1, 0, 1, 0, 1, 0, 3, 0, 6, 4}, 1},
        ModelCallRow{"CdmaAnswer", AnswerWith<GSMInfo_WavecomCDMA>(),
                     "> ATA\n< \\r\\nOK\\r\\n\n> AT+CLCC\n< \\r\\n+CLCC: 1,9,0\\r\\n\\r\\nOK\\r\\n\n"
                     "> AT+CLCC\n< \\r\\n+CLCC: 0,9,0\\r\\n\\r\\nOK\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n",
                     {0, 3, 0, 3, 0, 6, 4}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

class CallModelsTest : public modeltest::ModelFixture {};

TEST_F(CallModelsTest, MarvoM06ConnectsWithTheNumberAndHangsUpWithH) {
  // The script holds two hang-ups: the first belongs to the end of the dial loop, the second to
  // the explicit `HangUp` below. Passing true there would make the generic class send the escape,
  // which this script would reject.
  auto line = modeltest::ScriptLine(log(), Dial("> ATH\n< \\r\\nOK\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n"));
  GSMInfo_MARVO_M06 info(&line->serial);
  ModelCallEvents seen;
  EXPECT_EQ(info.DialAndWait(&RecordModelCallEvent, &seen, "0301", 0), 0);
  EXPECT_EQ(seen.events, kDialEnded);
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"0301", "0301"})) << "dialling and connected carry the number";
  EXPECT_EQ(info.HangUp(true), 1) << "the escape is not used";
  EXPECT_TRUE(line->script->ScriptFinished()) << line->script->ScriptReport();
}

// Several model objects share one line and one phone, so the steps depend on their order: the call
// dialled through the first class is the one the second class lists.
TEST_F(CallModelsTest, DialectsOfTheStatefulPhone) {
  nuvtest::PhoneSettings settings = infotest::QuietPhone();
  settings.quirks.callListUnderscore = true;
  settings.quirks.acceptedCommands = {"_ONRI", "^SM20", "^SNFS", "^SNFO", "+VGR", "+SPEAKER"};
  nuvtest::PhoneState state;
  state.callSettings.remoteAnswerMs = 0;
  auto line = modeltest::NewLine(log(), state, settings);

  GSMInfo_KaldrunRB1 kaldrun(&line->serial);
  EXPECT_EQ(kaldrun.DialVoice("+49 30 111222", true), 1);
  // The audio path has to be set directly before the dial command, so both are searched for as one
  // piece of text. A count for each alone would not show their order.
  EXPECT_EQ(line->host.Count("AT^SM20=0\rATD+4930111222;\r"), 1u);
  EXPECT_EQ(kaldrun.DialVoice("0;+CCFC=4,4", true), 2);
  EXPECT_EQ(line->host.Count("CCFC"), 0u) << "nothing sent, the audio path neither";
  // Still 1 from the first call: the number is checked before the audio path is touched, so a
  // refused number leaves the module's audio setting as it was.
  EXPECT_EQ(line->host.Count("AT^SM20"), 1u);
  EXPECT_EQ(kaldrun.PrepareAudio(), 1);
  EXPECT_EQ(line->host.Count("AT^SNFO=1,4000,8000,12000,16000,20000,2,8192\r"), 1u);

  GSMInfo_Zentax zentax(&line->serial);
  std::vector<CallEntry> calls;
  int count = 0;
  EXPECT_EQ(zentax.ListCalls(&calls, &count), 1);
  EXPECT_EQ(calls, (std::vector<CallEntry>{{0, 0, 0, "+4930111222", 1, 0}}));
  EXPECT_EQ(zentax.SetRingIndicator(true), 1);
  EXPECT_EQ(line->host.Count("AT_ONRI=1\r"), 1u);

  GSMInfo_KaldrunRB3 rb3(&line->serial);
  int value = 0;
  EXPECT_EQ(rb3.SetCallForwarding(ForwardingEntry{2, 1, 1, "0301", 129, 30}, &value), 1);
  // The generic class puts the time eighth, after two empty parameters; here it follows the class
  // directly. Sending the generic form to this module would put an empty parameter where it looks
  // for the time.
  EXPECT_EQ(line->host.Count("AT+CCFC=2,3,\"0301\",129,1,30\r"), 1u) << "this module takes the time sixth";

  GSMInfo_WavecomCDMA cdma(&line->serial);
  EXPECT_EQ(cdma.PrepareAudio(), 1);
  EXPECT_EQ(line->host.Count("AT+VGR=1\rAT+SPEAKER=1\r"), 1u);

  GSMInfo_Samsung samsung(&line->serial);
  // Taken so the call list of this class can be shown to write nothing: it returns 2 at once and
  // leaves both outputs alone, unlike a refused list in the generic class, which sets the count to
  // 0.
  const std::string before = line->host.Text();
  calls.assign(1, CallEntry{});
  count = 1;
  EXPECT_EQ(samsung.ListCalls(&calls, &count), 2);
  EXPECT_EQ(count, 1) << "left as it was";
  EXPECT_EQ(line->host.Text(), before);
}

TEST_F(CallModelsTest, TheCdmaModuleFollowsItsOwnReportsAndStates) {
  nuvtest::PhoneSettings settings = infotest::QuietPhone();
  settings.quirks.cdmaCallReports = true;
  nuvtest::PhoneState state;
  state.callSettings.remoteAnswerMs = 100;
  auto line = modeltest::NewLine(log(), state, settings);
  GSMInfo_WavecomCDMA cdma(&line->serial);
  ModelCallEvents seen;
  struct HangUpAt {
    // The callback has to be a plain function pointer, so the lambda below may not capture
    // anything. This struct carries both the event record and the phone through the `data` pointer
    // instead.
    ModelCallEvents* seen;
    nuvtest::PhoneSim* phone;
  } context{&seen, &line->phone};
  // The far end hangs up once the call has shown as connected twice.
  const auto record = [](int event, const char* text, void* data) {
    auto* c = static_cast<HangUpAt*>(data);
    // The recorder runs first because it raises `connected`; the comparison with 2 then holds for
    // one event only, and the far end hangs up once.
    const int answer = RecordModelCallEvent(event, text, c->seen);
    if (event == callevent::kConnected && c->seen->connected == 2) c->phone->RemoteHangUp();
    return answer;
  };
  EXPECT_EQ(cdma.DialAndWait(record, &context, "0301", 0), 1);
  const std::vector<int> begin{0, 1, 0, 1, 0, 1, 0, 3, 0, 3};
  // How many rounds follow the hang-up depends on timing, so just the first ten and the last two
  // events are fixed. The size check comes first because the iterator ranges below would otherwise
  // run outside the vector.
  ASSERT_GE(seen.events.size(), begin.size() + 2);
  EXPECT_EQ(std::vector<int>(seen.events.begin(), seen.events.begin() + 10), begin);
  EXPECT_EQ(std::vector<int>(seen.events.end() - 2, seen.events.end()), (std::vector<int>{6, 4}));
  EXPECT_EQ(line->host.Count("ATD0301;\r"), 1u);
  EXPECT_EQ(line->host.Count("ATH\r"), 1u);
  EXPECT_EQ(line->phone.WithState([](nuvtest::PhoneState& s) { return s.calls.size(); }), 0u);
}

TEST_F(CallModelsTest, ModelsThatRefuseOrResetBeforeDialling) {
  {
    // No answer to the audio path: no call, and no success either.
    // The channel tries a command that got no answer three times.
    auto line = modeltest::ScriptLine(log(), "> AT^SM20=0\n> AT^SM20=0\n> AT^SM20=0\n");
    GSMInfo_KaldrunRB2 info(&line->serial);
    // 0 sets this apart from 2, the result for a refused number or a phone that answered with an
    // error: here there was no answer at all.
    EXPECT_EQ(info.DialVoice("0301", true), 0);
    EXPECT_EQ(line->host.Count("ATD"), 0u);
  }
  {
    // Each dial starts with a reset, then sets echo and caller number again, as the reset may have
    // undone them. In the second round the reset fails, and the script has no line after it, so
    // going on to `ATD` would fail the test.
    auto line = modeltest::ScriptLine(log(),
                                      "> ATZ\n< \\r\\nOK\\r\\n\n> ATE0\n< \\r\\nOK\\r\\n\n> AT+CLIP=1\n< \\r\\nOK\\r\\n\n"
                                      "> ATD0301;\n< \\r\\nOK\\r\\n\n"
                                      "> ATZ\n< \\r\\nERROR\\r\\n\n");
    CGSMInfo_NOKIA12EDGE info(&line->serial);
    EXPECT_EQ(info.DialVoice("0301", true), 1);
    EXPECT_EQ(info.DialVoice("0301", true), 2) << "a failed reset is a failure, not a call";
    EXPECT_TRUE(line->script->ScriptFinished()) << line->script->ScriptReport();
  }
}

TEST_F(CallModelsTest, HoldAndHangUpVariants) {
  // Three classes read from one script, so the calls below must stay in this order. The `+++` and
  // the last `ATH` have no reply, while `AT+CHUP` is answered and waited for.
  auto line = modeltest::ScriptLine(log(),
                                    "> AT+CHLD=0\n< \\r\\nERROR\\r\\n\n> ATH\n< \\r\\nOK\\r\\n\n"
                                    "> AT+CHLD=1\n< \\r\\n+CME ERROR: 3\\r\\n\n"
                                    "> +++\n> AT+CHUP\n< \\r\\nOK\\r\\n\n"
                                    "> ATH\n");
  GSMInfo_KaldrunRB3 rb3(&line->serial);
  int value = 0;
  EXPECT_EQ(rb3.CallHold("0", &value), 1) << "releasing the held calls that fails hangs up";
  EXPECT_EQ(rb3.CallHold("1", &value), Numbered(3)) << "no hang-up for the active call here";
  EXPECT_EQ(value, 3);
  GSMInfo_NOKIA6230i nokia(&line->serial);
  // This class sends the escape and its own hang-up command even when called with false, and the
  // one below sends a plain `ATH` even when called with true. The argument chooses between two
  // forms in the generic class, not in these.
  EXPECT_EQ(nokia.HangUp(false), 1);
  CGSMInfo_Capitel_PCMCIA capitel(&line->serial);
  EXPECT_EQ(capitel.HangUp(true), 1);
  EXPECT_TRUE(line->script->ScriptFinished()) << line->script->ScriptReport();
}

TEST_F(CallModelsTest, CallListsWithTheCallersNumberApart) {
  auto line = modeltest::ScriptLine(log(),
                                    "> AT+CLCC\n< \\r\\n+CLIP: \"0301\",129\\r\\n+CLCC: 1,0,0,0,0,\"9999\",129\\r\\n\\r\\nOK\\r\\n\n"
                                    "> AT+CLCC\n< \\r\\n+CLIP: \"0302\",129\\r\\n+CLCC: 3,9,0\\r\\n+CLCC: 7,0\\r\\n\\r\\nOK\\r\\n\n"
                                    "> AT+CLCC\n< \\r\\n+CLCC: 3,9,0\\r\\n\\r\\nOK\\r\\n\n"
                                    "> AT+CLCC\n< \\r\\n+WEND: 1\\r\\n\\r\\nOK\\r\\n\n");
  std::vector<CallEntry> calls;
  int count = 0;
  CGSMInfo_NOKIA12EDGE nokia(&line->serial);
  EXPECT_EQ(nokia.ListCalls(&calls, &count), 1);
  // The number from the separate caller line wins over the "9999" inside the list line.
  EXPECT_EQ(calls, (std::vector<CallEntry>{{0, 0, 0, "0301", 1, 0}}));
  GSMInfo_WavecomCDMA cdma(&line->serial);
  EXPECT_EQ(cdma.ListCalls(&calls, &count), 1);
  // The list line gives direction and state, the caller line before it the number, and the two are
  // joined into one entry. The id stays 0 because this form has none, and "7,0" is dropped for
  // having too few fields.
  EXPECT_EQ(calls, (std::vector<CallEntry>{{1, 4, 0, "0302", 0, 0}}));
  ModelCallEvents seen;
  // The third list shows a call in state 4 and gives the ring; the fourth has no call line and
  // ends the wait. The 9 is the recorder's answer to the closing event, passed through.
  EXPECT_EQ(cdma.WaitWhileRinging(&RecordModelCallEvent, &seen), 9);
  EXPECT_EQ(seen.events, (std::vector<int>{7, 4}));
  line->sim().SendRaw("\r\n+CLIP: \"0303\",129\r\n");
  // Reads what the phone sent by itself and writes no command, which the finished script confirms.
  // Only the number is known at this point, so the other members of the entry stay 0, the
  // direction included.
  cdma.ReadIncomingCaller(&calls, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(calls, (std::vector<CallEntry>{{0, 0, 0, "0303", 0, 0}}));
  EXPECT_TRUE(line->script->ScriptFinished()) << line->script->ScriptReport();
}

}  // namespace
}  // namespace dravinsel
