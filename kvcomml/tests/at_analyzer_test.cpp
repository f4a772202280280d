// The AT response analyzer on its "AT_ANAL" worker, against the phone
// simulator behind a real pty replaying dialogues in script mode, on
// virtual time: final states reported to the call context (Succeed, Error
// 0x930 with the "+CME ERROR:" number in "OUT_ERROR", Failed, Timeout after
// the node's time-out and 4000 ms), unsolicited lines during an exchange
// and while listening, a half-received line that becomes the start of an
// answer, two trees back to back, the restart after a time-out, and a lost
// channel that refuses every later state. The state names and the
// unsolicited set as tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commserver/frameworklib/Log.h"
#include "kvcomml/ATInputAnalyzer.h"
#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/at/CmdNode.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/devices/AnalyzerChannel.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvcomml/tests/TreeParams.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/InputBuffer.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "kvcomml/transport/Packet.h"
#include "platform/clock/Clock.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using DeviceManagment::CATInputAnalyzer;
using kvcomml::CallContext;
using kvcomml::CCmdNode;
using kvcomml::CCmdSequence;
using kvcomml::CMDCustMessage;
using TransportLayer::CPacketBase;

using AnalyzerLog = kvcommltest::LogLines;

// A channel to a phone behind a pty, with the processors the AT task gives
// its trees: commands through FillInputs and the output buffer (the echo
// expected), values into the call context of the running tree.
class AnalyzerPtyChannel : public DeviceManagment::IAnalyzerChannel, public kvcomml::CNodeProcessorTable {
 public:
  explicit AnalyzerPtyChannel(nuvtest::PhoneSim& phone, std::uint32_t kind = TransportLayer::PortKind_Usb)
      : m_Server(phone) {
    kvcommltest::FillPtyPortDescriptor(m_Descriptor, kvcommltest::MapPtyPort(m_Server.slavePath()));
    m_Descriptor.put_Kind(kind);
    EXPECT_TRUE(m_Port.Init(115200, &m_Descriptor));
    EXPECT_TRUE(m_Port.Open());
    m_Input.put_ContextName("ATAnal");
    m_Input.Start();
  }
  ~AnalyzerPtyChannel() override {
    m_Input.Stop();
    m_Port.Close();
  }

  TransportLayer::CInputBuffer* get_InputBuffer() override { return &m_Input; }
  TransportLayer::COutputBuffer* get_OutputBuffer() override { return &m_Output; }
  TransportLayer::CCommSerial* get_PortInterface() override { return &m_Port; }
  void PurgePortAndAbortWait() override {
    (void)m_Port.PurgeComm();
    (void)m_Input.AbortWaitPacketOperation(true);
  }
  kvcomml::CNodeProcessorTable* get_Processors() override { return this; }
  kvcomml::ITransferProgress* get_TransferProgress() override { return nullptr; }
  bool IsOpenForIdentification() override { return true; }

  bool Lookup(std::uint32_t code, Operation& operation) const override {
    switch (code) {
      case kvcomml::NodeProcessor_SendCommand: operation = static_cast<Operation>(&AnalyzerPtyChannel::Send); return true;
      case kvcomml::NodeProcessor_CollectValues:
      case kvcomml::NodeProcessor_CollectValuesStrict:
        operation = static_cast<Operation>(&AnalyzerPtyChannel::Collect);
        return true;
      default: return false;
    }
  }
  bool Send(CCmdNode* node, CPacketBase* /*input*/) {
    kvcomml::CCmdField* field = nullptr;
    kvcommltest::TreeCommandText command;
    if (!static_cast<CMDCustMessage*>(node)->GetField(&field) ||
        !CallContext::FillInputs(field, command, &current->Inputs())) {
      return false;
    }
    if (node->GetParent() != nullptr) (void)node->GetParent()->ExpectEcho(command.text);
    return m_Output.WriteAt(command.text.c_str());
  }
  bool Collect(CCmdNode* node, CPacketBase* /*input*/) {
    kvcomml::CCmdField* field = nullptr;
    return static_cast<CMDCustMessage*>(node)->GetField(&field) && CallContext::CollectOutputs(field, *current);
  }

  CallContext* current = nullptr;

 private:
  nuvtest::PhonePty m_Server;
  TransportLayer::CPortDescriptor m_Descriptor;
  TransportLayer::CCommSerial m_Port;
  TransportLayer::COutputBuffer m_Output{&m_Port};
  TransportLayer::CInputBuffer m_Input{&m_Port, &m_Output};
};

class AtAnalyzerTest : public kvcommltest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogAtAnal, 3);
    System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogDetect, 3);
    System::Diagnostics::FLog::RegisterProc(&AnalyzerLog::Collect, &m_Log);
    m_Clock.emplace();
  }
  void TearDown() override {
    m_Clock.reset();
    (void)System::Diagnostics::FLog::UnregisterProc(&AnalyzerLog::Collect, &m_Log);
    TransportFixture::TearDown();
  }
  // The tree of a procedure of the ninth model, its processors the channel's.
  CCmdSequence* Tree(AnalyzerPtyChannel& channel, const char* procedure) {
    CCmdSequence* root = nullptr;
    EXPECT_TRUE(m_Table.At(8)->BuildProcedure(&channel, procedure, &root, 0)) << procedure;
    return root;
  }
  // Queues the tree and waits (virtual time) for its final state.
  static std::uint64_t RunTree(CATInputAnalyzer& analyzer, AnalyzerPtyChannel& channel, CCmdSequence* root,
                               CallContext& context) {
    channel.current = &context;
    EXPECT_TRUE(analyzer.AddSequence(root, &context));
    EXPECT_TRUE(context.Event().WaitOne(120'000));
    return context.GetStatus();
  }

  AnalyzerLog m_Log;
  std::optional<nuvtest::VirtualTimeScope> m_Clock;
  kvcomml::CDriverTable m_Table;
};

nuvtest::DialogueScript AnalyzerScript(const std::vector<nuvtest::DialogueScript::Step>& steps) {
  nuvtest::DialogueScript script;
  script.steps = steps;
  return script;
}

struct DialogueCase {
  const char* name;
  const char* procedure;
  const char* expectedInstead;  // the text the tree's answer node expects instead of "OK" (null: as built)
  std::vector<nuvtest::DialogueScript::Chunk> answer;
  std::uint64_t state;
  std::string outputs;
};

TEST_F(AtAnalyzerTest, ScriptedDialoguesEndInTheStateTheCallContextIsGiven) {
  const DialogueCase cases[] = {
      {"OK", "PR_AT", nullptr, {{0, "\r\nOK\r\n"}}, DeviceManagment::States_Succeed, ""},
      {"late and cut", "PR_AT", nullptr, {{3000, "\r\n"}, {500, "O"}, {200, "K\r"}, {200, "\n"}},
       DeviceManagment::States_Succeed, ""},
      // RING 3 s after the command, OK 3.5 s after RING: only a fresh
      // time-out after the RING lets the OK in.
      {"RING between the command and its OK", "PR_AT", nullptr, {{3000, "\r\nRING\r\n"}, {3500, "\r\nOK\r\n"}},
       DeviceManagment::States_Succeed, ""},
      {"unsolicited lines in the middle of an answer", "PR REV NBER", nullptr,
       {{0, "\r\n+CREG: 1\r\n\r\n+CGMR: V1.20\r\n"}, {100, "\r\n+CIEV: 2,3\r\n\r\nOK\r\n"}},
       DeviceManagment::States_Succeed, "REV NBER=V1.20"},
      {"+CME ERROR: 10", "PR_AT", nullptr, {{0, "\r\n+CME ERROR: 10\r\n"}}, DeviceManagment::States_ErrorUnsolicited,
       "OUT_ERROR=10"},
      {"ERROR where the tree expects it", "PR_AT", "ERROR", {{0, "\r\nERROR\r\n"}}, DeviceManagment::States_ErrorUnsolicited,
       ""},
      // Stray empty lines before the answer, as some phones send them,
      // together and apart from it.
      {"an empty line before the OK", "PR_AT", nullptr, {{0, "\r\n\r\n\r\nOK\r\n"}}, DeviceManagment::States_Succeed, ""},
      {"empty lines, then the OK later", "PR_AT", nullptr, {{0, "\r\n\r\n"}, {300, "\r\n\r\n"}, {300, "\r\nOK\r\n"}},
       DeviceManagment::States_Succeed, ""},
      {"a line no one takes", "PR_AT", nullptr, {{0, "\r\n+CSQ: 10,99\r\n"}}, DeviceManagment::States_Failed, ""},
      {"NO CARRIER is not unsolicited", "PR_AT", nullptr, {{0, "\r\nNO CARRIER\r\n"}}, DeviceManagment::States_Failed, ""},
      {"no answer", "PR_AT", nullptr, {}, DeviceManagment::States_Timeout, ""},
      {"garbage", "PR_AT", nullptr, {{0, std::string("\r\n\x01\x7F\xFE\xFF!\r\n", 10)}}, DeviceManagment::States_Failed, ""},
  };
  for (const DialogueCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool revision = c.procedure == std::string("PR REV NBER");
    nuvtest::PhoneSim phone(AnalyzerScript({{revision ? "AT+CGMR" : "AT", c.answer, 0}}));
    AnalyzerPtyChannel channel(phone);
    CATInputAnalyzer analyzer;
    analyzer.put_LogContext("ATAnal");
    analyzer.put_Channel(&channel);
    ASSERT_TRUE(analyzer.StartThread());
    CallContext context;
    kvcommltest::AddTreeRequests(context, {}, {kvcomml::ParamKey_Revision, kvcomml::ParamKey_OutError}, {});
    CCmdSequence* root = Tree(channel, c.procedure);
    if (c.expectedInstead != nullptr) static_cast<CMDCustMessage*>(root->Child(1))->SetText(c.expectedInstead);
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(RunTree(analyzer, channel, root, context), c.state);
    EXPECT_EQ(kvcommltest::TreeOutputsText(context.Outputs()), c.outputs);
    EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
    if (c.state == DeviceManagment::States_Timeout) {
      // The node's own time-out is 0: 4000 ms, counted once AT has left.
      EXPECT_GE(watch.ElapsedMs(), 4000u);
      EXPECT_LT(watch.ElapsedMs(), 5000u);
      EXPECT_EQ(analyzer.QueuedSequences(), 1u);  // stays until the next tree
    } else {
      EXPECT_EQ(analyzer.QueuedSequences(), 0u);
    }
    analyzer.StopProcessing();
  }
}

TEST_F(AtAnalyzerTest, AFloodOfUnsolicitedLinesDelaysNoCommandPastTwiceItsTimeOut) {
  // RING every second and never an OK: each RING gives a fresh time-out,
  // but the command gives up after twice its 4000 ms.
  std::vector<nuvtest::DialogueScript::Chunk> flood;
  for (int i = 0; i < 30; ++i) flood.push_back({1000, "\r\nRING\r\n"});
  nuvtest::PhoneSim phone(AnalyzerScript({{"AT", flood, 0}}));
  AnalyzerPtyChannel channel(phone);
  CATInputAnalyzer analyzer;
  analyzer.put_Channel(&channel);
  ASSERT_TRUE(analyzer.StartThread());
  CallContext context;
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(RunTree(analyzer, channel, Tree(channel, "PR_AT"), context), DeviceManagment::States_Timeout);
  EXPECT_GE(watch.ElapsedMs(), 8000u);
  EXPECT_LT(watch.ElapsedMs(), 9000u);
  analyzer.StopProcessing();
}

TEST_F(AtAnalyzerTest, AMixedFloodEndsAsItsLastLineSays) {
  // Unsolicited lines of the kinds a phone sends while it answers, a line
  // split across two reads and a line of another case, one every 700 ms: the answer that follows the flood still counts; a line of
  // garbage inside the flood ends the command at once as failed.
  const std::vector<nuvtest::DialogueScript::Chunk> flood = {
      {700, "\r\nRING\r\n"},
      {700, "\r\n+CRING: VOICE\r\n"},
      {700, "\r\n+CRE"},
      {50, "G: 1,\"00C3\",\"1A2B\"\r\n"},
      {700, "\r\n+CUSD: 0,\"Balance: 5,00\",15\r\n"},
      {700, "\r\nring\r\n"},
      {700, "\r\nNO DIALTONE\r\n"},
  };
  struct MixedFloodCase {
    const char* name;
    std::size_t garbageAt;  // index in the flood before which a garbage line comes (flood.size(): none)
    const char* last;       // the chunk after the flood (null: nothing more)
    std::uint64_t state;
    std::uint64_t minMs;
    std::uint64_t maxMs;
  };
  const MixedFloodCase cases[] = {
      {"OK after the flood", flood.size(), "\r\nOK\r\n", DeviceManagment::States_Succeed, 4300, 5800},
      {"nothing after the flood", flood.size(), nullptr, DeviceManagment::States_Timeout, 8000, 9500},
      {"garbage in the middle", 3, "\r\nOK\r\n", DeviceManagment::States_Failed, 1400, 2200},
  };
  for (const MixedFloodCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<nuvtest::DialogueScript::Chunk> chunks;
    for (std::size_t i = 0; i < flood.size(); ++i) {
      if (i == c.garbageAt) chunks.push_back({0, std::string("\r\n\x02\x7F\xFE garbage\r\n", 14)});
      chunks.push_back(flood[i]);
    }
    if (c.last != nullptr) chunks.push_back({100, c.last});
    nuvtest::PhoneSim phone(AnalyzerScript({{"AT", chunks, 0}}));
    AnalyzerPtyChannel channel(phone);
    CATInputAnalyzer analyzer;
    analyzer.put_Channel(&channel);
    ASSERT_TRUE(analyzer.StartThread());
    CallContext context;
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(RunTree(analyzer, channel, Tree(channel, "PR_AT"), context), c.state);
    EXPECT_GE(watch.ElapsedMs(), c.minMs);
    EXPECT_LE(watch.ElapsedMs(), c.maxMs);
    analyzer.StopProcessing();
  }
}

TEST_F(AtAnalyzerTest, AfterATimeOutTheNextTreeRestartsTheAnalyzer) {
  nuvtest::PhoneSim phone(AnalyzerScript({{"AT", {}, 0}, {"AT+CGMI", {{0, "\r\n+CGMI: MARVO\r\n\r\nOK\r\n"}}, 0}}));
  AnalyzerPtyChannel channel(phone);
  CATInputAnalyzer analyzer;
  analyzer.put_Channel(&channel);
  ASSERT_TRUE(analyzer.StartThread());
  CallContext silent;
  EXPECT_EQ(RunTree(analyzer, channel, Tree(channel, "PR_AT"), silent), DeviceManagment::States_Timeout);
  EXPECT_TRUE(analyzer.IsState(DeviceManagment::States_Timeout));
  CallContext next;
  kvcommltest::AddTreeRequests(next, {}, {kvcomml::ParamKey_Manufacturer}, {});
  EXPECT_EQ(RunTree(analyzer, channel, Tree(channel, "MANU"), next), DeviceManagment::States_Succeed);
  EXPECT_EQ(kvcommltest::TreeOutputsText(next.Outputs()), "MANU=MARVO");
  EXPECT_EQ(m_Log.Count("Restarting the analyser (Timeout)"), 1);
  EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
}

TEST_F(AtAnalyzerTest, TwoTreesBackToBackGoOnWithoutListening) {
  nuvtest::PhoneSim phone(AnalyzerScript(
      {{"AT", {{0, "\r\nOK\r\n"}}, 0}, {"AT+CGMI", {{0, "\r\n+CGMI: MARVO\r\n\r\nOK\r\n"}}, 0}}));
  AnalyzerPtyChannel channel(phone);
  CATInputAnalyzer analyzer;
  analyzer.put_Channel(&channel);
  ASSERT_TRUE(analyzer.StartThread());
  CallContext first;
  CallContext second;
  kvcommltest::AddTreeRequests(second, {}, {kvcomml::ParamKey_Manufacturer}, {});
  channel.current = &second;  // the first tree collects nothing
  {
    // Both queued before the worker looks at the queue again.
    System::Threading::CMonitorLock lock(analyzer);
    EXPECT_TRUE(analyzer.AddSequence(Tree(channel, "PR_AT"), &first));
    EXPECT_TRUE(analyzer.AddSequence(Tree(channel, "MANU"), &second));
  }
  EXPECT_TRUE(first.Event().WaitOne(60'000));
  EXPECT_TRUE(second.Event().WaitOne(60'000));
  EXPECT_EQ(first.GetStatus(), DeviceManagment::States_Succeed);
  EXPECT_EQ(second.GetStatus(), DeviceManagment::States_Succeed);
  EXPECT_EQ(kvcommltest::TreeOutputsText(second.Outputs()), "MANU=MARVO");
  // The states between the two successes: command mode only.
  std::vector<std::string> states;
  for (const std::string& line : m_Log.Lines()) {
    if (line.rfind("CInputAnalyzerBase::put_State - ", 0) == 0) states.push_back(line.substr(32));
  }
  const auto firstSucceed = std::find(states.begin(), states.end(), "ProcessFinished + Succeed");
  ASSERT_NE(firstSucceed, states.end());
  const auto secondSucceed = std::find(firstSucceed + 1, states.end(), "ProcessFinished + Succeed");
  ASSERT_NE(secondSucceed, states.end());
  for (auto it = firstSucceed + 1; it != secondSucceed; ++it) EXPECT_EQ(*it, "CmdMode + Processing");
}

TEST_F(AtAnalyzerTest, AHalfReceivedUnsolicitedLineBecomesTheStartOfTheAnswer) {
  nuvtest::PhoneSim phone(AnalyzerScript({{"AT", {{0, "\r\nOK\r\n"}}, 0}, {"AT+CGMI", {{0, "VO\r\n\r\nOK\r\n"}}, 0}}));
  AnalyzerPtyChannel channel(phone);
  CATInputAnalyzer analyzer;
  analyzer.put_Channel(&channel);
  ASSERT_TRUE(analyzer.StartThread());
  CallContext first;
  EXPECT_EQ(RunTree(analyzer, channel, Tree(channel, "PR_AT"), first), DeviceManagment::States_Succeed);
  // Listening now; a line comes in part.
  for (int i = 0; i < 200 && !analyzer.IsState(DeviceManagment::States_UnsolicitedCmdMode); ++i) plat::Sleep(5);
  phone.SendRaw("\r\n+CGMI: MAR");
  plat::Sleep(200);
  CallContext second;
  kvcommltest::AddTreeRequests(second, {}, {kvcomml::ParamKey_Manufacturer}, {});
  EXPECT_EQ(RunTree(analyzer, channel, Tree(channel, "MANU"), second), DeviceManagment::States_Succeed);
  EXPECT_EQ(kvcommltest::TreeOutputsText(second.Outputs()), "MANU=MARVO");
  EXPECT_EQ(m_Log.Count("Use unsolicited packet"), 1);
  EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
}

TEST_F(AtAnalyzerTest, ALostChannelRefusesEveryLaterState) {
  nuvtest::PhoneSim phone(AnalyzerScript({{"AT", {}, 0}}));
  AnalyzerPtyChannel channel(phone);
  CATInputAnalyzer analyzer;
  analyzer.put_Channel(&channel);
  // Before the worker runs a state change has no effect.
  analyzer.put_State(DeviceManagment::States_CmdMode);
  EXPECT_EQ(analyzer.get_State(), DeviceManagment::States_Stop);
  ASSERT_TRUE(analyzer.StartThread());
  CallContext waiting;
  channel.current = &waiting;
  ASSERT_TRUE(analyzer.AddSequence(Tree(channel, "PR_AT"), &waiting));
  plat::Sleep(1000);  // the phone stays silent: the tree is waiting
  analyzer.put_State(DeviceManagment::States_ChannelLost);
  EXPECT_TRUE(waiting.Event().WaitOne(0));
  EXPECT_EQ(waiting.GetStatus(), DeviceManagment::States_ChannelLost);
  EXPECT_TRUE(analyzer.IsThreadEnded());
  analyzer.put_State(DeviceManagment::States_Succeed);
  EXPECT_EQ(analyzer.get_State(), DeviceManagment::States_ChannelLost);
  CallContext later;
  CCmdSequence* root = Tree(channel, "PR_AT");
  EXPECT_FALSE(analyzer.AddSequence(root, &later));
  delete root;
  analyzer.StopProcessing();
  EXPECT_EQ(analyzer.get_State(), DeviceManagment::States_ChannelLost);
}

class AnalyzerIdentity : public DeviceManagment::IIdentificationTarget {
 public:
  void put_Model(const char* text) override { model = text; }
  void put_Manufacturer(const char* text) override { manufacturer = text; }
  void put_SerialNumber(const char* text) override { serial = text; }
  void put_Identified(bool on) override { identified = on; }
  std::string model, manufacturer, serial;
  bool identified = true;  // the detection clears it first
};

struct DetectCase {
  const char* name;
  std::uint32_t phoneSpeed;  // the rate the phone listens at (0: any)
  std::uint32_t portKind;
  bool prefixed;
  bool identified;
  int speedsTried;
  int automaticRate;  // "AT+KIPR=0" sent
};

// The phone the detection tests identify.
nuvtest::PhoneState DetectedPhoneState() {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "M09 GPRS";
  state.identity.serialNumber = "351234567890123";
  return state;
}

TEST_F(AtAnalyzerTest, DetectionFindsTheSpeedAndIdentifiesThePhone) {
  const DetectCase cases[] = {
      {"a phone at 115200", 0, TransportLayer::PortKind_Usb, false, true, 1, 0},
      // Silence at the first speed: it is tried again after the way out of
      // a transfer, so every silent search counts it twice.
      {"a phone fixed at 9600", 9600, TransportLayer::PortKind_Usb, false, true, 7, 1},
      {"a phone prefixing its identity answers", 0, TransportLayer::PortKind_Usb, true, true, 1, 0},
      {"a Bluetooth port to a phone fixed at 9600", 9600, TransportLayer::PortKind_BtPort, false, false, 2, 0},
      {"the maker's USB port, silent", 300, TransportLayer::PortKind_MakerUsb, false, false, 4, 0},
      {"a silent port", 300, TransportLayer::PortKind_Usb, false, false, 9, 0},
  };
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state = DetectedPhoneState();
    nuvtest::PhoneSettings settings;
    settings.requiredLineSpeed = c.phoneSpeed;
    settings.quirks.automaticRateCommand = true;
    settings.quirks.identityPrefix = c.prefixed;
    nuvtest::PhoneSim phone(state, settings);
    AnalyzerPtyChannel channel(phone, c.portKind);
    CATInputAnalyzer analyzer;
    analyzer.put_LogContext("Detect");
    analyzer.put_Channel(&channel);
    ASSERT_TRUE(analyzer.StartThread());
    const int triedBefore = m_Log.Count("InitAndDetectSpeed - Detect at");
    const int rateBefore = m_Log.Count("try autobaud");
    AnalyzerIdentity identity;
    EXPECT_TRUE(analyzer.Detect(&identity));
    EXPECT_EQ(identity.identified, c.identified);
    if (c.identified) {
      EXPECT_EQ(identity.manufacturer, "MARVO");
      EXPECT_EQ(identity.model, "M09 GPRS");
      EXPECT_EQ(identity.serial, "351234567890123");
    }
    EXPECT_EQ(m_Log.Count("InitAndDetectSpeed - Detect at") - triedBefore, c.speedsTried);
    EXPECT_EQ(m_Log.Count("try autobaud") - rateBefore, c.automaticRate);
    EXPECT_TRUE(analyzer.IsState(DeviceManagment::States_Stop));
    analyzer.StopProcessing();
  }
}

// The host before was killed in the middle of an object write: the phone
// still waits for the rest of the body and takes every command as data.
// The detection brings it back (nothing of the cut body is stored) and
// identifies it.
TEST_F(AtAnalyzerTest, DetectionBringsBackAPhoneLeftInsideATransfer) {
  // On the real clock: the escape is told from data by the silence around
  // it, which a virtual clock would squeeze to nothing on the pty.
  m_Clock.reset();
  struct LeftCase {
    const char* name;
    std::size_t bodySent;  // of the 2000 announced
  };
  const LeftCase cases[] = {{"a body cut after 300 bytes", 300}, {"a body cut before its first byte", 0}};
  for (const LeftCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state = DetectedPhoneState();
    state.objectStore.version = "2.04";
    nuvtest::PhoneSim phone(state, nuvtest::PhoneSettings{});
    phone.Receive("AT+KPSW=\"JPEG\",2000\r");
    ASSERT_NE(phone.ReadUntil("CONNECT", 5000).find("CONNECT"), std::string::npos);
    if (c.bodySent > 0) phone.Receive(std::string(c.bodySent, '\xA5'));
    phone.DiscardOutput();

    AnalyzerPtyChannel channel(phone, TransportLayer::PortKind_Usb);
    CATInputAnalyzer analyzer;
    analyzer.put_LogContext("Detect");
    analyzer.put_Channel(&channel);
    ASSERT_TRUE(analyzer.StartThread());
    AnalyzerIdentity identity;
    EXPECT_TRUE(analyzer.Detect(&identity));
    EXPECT_TRUE(identity.identified);
    EXPECT_EQ(identity.serial, "351234567890123");
    phone.WithState([](nuvtest::PhoneState& s) {
      EXPECT_TRUE(s.objectStore.received.empty());
      EXPECT_TRUE(s.objectStore.objects.empty());
    });
    analyzer.StopProcessing();
  }
}

// "Key   : value" of gammu's identify output.
std::string GammuField(const std::string& output, const std::string& key) {
  std::size_t at = 0;
  while ((at = output.find(key, at)) != std::string::npos) {
    const bool lineStart = at == 0 || output[at - 1] == '\n';
    const std::size_t colon = output.find(':', at);
    const std::size_t end = output.find('\n', at);
    if (lineStart && colon != std::string::npos && colon < end &&
        output.find_first_not_of(' ', at + key.size()) == colon) {
      std::string value = output.substr(colon + 1, end - colon - 1);
      value.erase(0, value.find_first_not_of(' '));
      while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
      return value;
    }
    at += key.size();
  }
  return {};
}

// The identity our detection reads equals what the real gammu reads from
// the same simulated phone (real time: gammu is a process of its own).
class AtAnalyzerGammuTest : public kvcommltest::TransportFixture {};

TEST_F(AtAnalyzerGammuTest, TheDetectionReadsWhatGammuReads) {
  ASSERT_EQ(::access("/usr/bin/gammu", X_OK), 0) << "gammu is missing: the set-up installs the Debian package gammu";
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "M09 GPRS";
  state.identity.serialNumber = "351234567890123";
  nuvtest::PhoneSim phone(state, nuvtest::PhoneSettings{});
  std::string gammu;
  {
    nuvtest::PhonePty server(phone);
    nuvtest::TempDir dir;
    std::ofstream(dir.path() / "gammurc") << "[gammu]\ndevice = " << server.slavePath() << "\nconnection = at\n";
    const nuvtest::OracleRun run = nuvtest::RunOracle(
        {"/usr/bin/env", "HOME=" + dir.path().string(), "LC_ALL=C.UTF-8", "/usr/bin/gammu", "-c",
         (dir.path() / "gammurc").string(), "identify"},
        dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    gammu = run.out;
  }
  AnalyzerPtyChannel channel(phone);
  CATInputAnalyzer analyzer;
  analyzer.put_Channel(&channel);
  ASSERT_TRUE(analyzer.StartThread());
  AnalyzerIdentity identity;
  ASSERT_TRUE(analyzer.Detect(&identity));
  ASSERT_TRUE(identity.identified) << gammu;
  EXPECT_EQ(identity.manufacturer, GammuField(gammu, "Manufacturer")) << gammu;
  const std::string model = GammuField(gammu, "Model");
  EXPECT_NE(model.find("(" + identity.model + ")"), std::string::npos) << gammu;
  EXPECT_EQ(identity.serial, GammuField(gammu, "IMEI")) << gammu;
  analyzer.StopProcessing();
}

TEST(AtAnalyzerTables, StateNamesAndTheUnsolicitedSet) {
  struct NamesCase {
    std::uint64_t state;
    const char* names;
  };
  const NamesCase names[] = {
      {0, "Unknown"},
      {0x2, "Stop"},
      {0x50, "CmdMode + Processing"},
      {0x930, "Error + ProcessFinished + Processing + UnsolicitedCmdMode"},
      {0x530, "Failed + ProcessFinished + Processing + UnsolicitedCmdMode"},
      {0x1100, "ProcessFinished + Timeout"},
      {0x2100, "ProcessFinished + ChannelLost"},
  };
  for (const NamesCase& c : names) EXPECT_EQ(DeviceManagment::AnalyzerStateNames(c.state), c.names) << c.state;

  struct UnsolicitedCase {
    const char* line;
    std::uint64_t result;
  };
  const UnsolicitedCase lines[] = {
      {"RING", 0x30},           {"ring", 0x30},         {"+CRING: VOICE", 0x30}, {"+CREG: 1,\"00C3\",\"1A2B\"", 0x30},
      {"+CCCM: \"000123\"", 0x30}, {"+CCCM 1", 0x500},  {"NO ANSWER ", 0x30},    {"NO ANSWER", 0x500},
      {"NO DIALTONE", 0x30},    {"NO CARRIER", 0x500},  {"+CUSD: 0,\"Balance\",15", 0x30}, {"OK", 0x500},
      {"", 0x30},  // an empty line is passed over
  };
  (void)InitFramework();
  CATInputAnalyzer analyzer;
  for (const UnsolicitedCase& c : lines) {
    std::unique_ptr<CPacketBase> packet(TransportLayer::CreatePacket(0x140));
    const std::string bytes = "\r\n" + std::string(c.line) + "\r\n";
    std::uint64_t taken = 0;
    (void)packet->Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), taken);
    EXPECT_EQ(analyzer.ProcessUnSocPacket(packet.get()), c.result) << "[" << c.line << "]";
  }
  EXPECT_EQ(CATInputAnalyzer::UnsolicitedTexts().size(), 15u);
  (void)ExitFramework();
}

}  // namespace
