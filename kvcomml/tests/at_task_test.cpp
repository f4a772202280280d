// The AT task with its analyzer, on a real pty to the phone simulator's
// object-protocol model, on virtual time: the init's commands in the order
// the phone received them, an init whose flow control or character set is
// refused (a warning: the init ends without an error), an identity answer
// without the subscriber line, the anchor reset and the unlock on a model
// with and without the store's lock; the refused starts
// (busy, initialising, lost), identifiers that wrap, CheckCommandResult and
// the transfer progress as tables, and the clock text against Python's
// datetime under the same TZ.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commserver/frameworklib/Monitor.h"
#include "kvcomml/ATInputAnalyzer.h"
#include "kvcomml/ATTask.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/at/CmdParam.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/devices/AnalyzerChannel.h"
#include "kvcomml/devices/TaskChannel.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvcomml/tests/PhoneWireTrace.h"
#include "kvcomml/tests/TaskPtyChannel.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/InputBuffer.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"
#include "platform/sync/Thread.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using DeviceManagment::CATTask;
using DeviceManagment::DeviceInfoField;

using kvcommltest::TaskPtyChannel;

nuvtest::PhoneState TaskModelState() {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "M09 GPRS";
  state.identity.serialNumber = "351234567890123";
  state.identity.imsi = "208011234567890";
  state.objectStore.version = "2.04";
  state.objectStore.protocol = nuvtest::ObjectProtocolSettings::DeviceLibraryModel(true, false);
  return state;
}

class AtTaskTest : public kvcommltest::VirtualTaskFixture {};

TEST_F(AtTaskTest, TheInitSpeaksItsCommandsInOrderAndStoresWhatThePhoneSaid) {
  // A refused flow control or character set is a warning: the init goes
  // on and ends without an error, so the channel becomes ready.
  struct InitCase {
    const char* name;
    bool refuseFlowControl;
    bool refuseCharset;
    void (*settings)(nuvtest::PhoneSettings&);
  };
  const InitCase cases[] = {
      {"a phone taking everything", false, false, [](nuvtest::PhoneSettings&) {}},
      {"a phone refusing AT&K3", true, false, [](nuvtest::PhoneSettings&) {}},
      {"a phone refusing AT+CSCS", false, true, [](nuvtest::PhoneSettings&) {}},
      {"a phone refusing both", true, true, [](nuvtest::PhoneSettings&) {}},
      // The echo of every command, cut with the answers into pieces of three
      // bytes that come 5 ms apart: each echo still reads as one CR line.
      {"a phone that keeps echoing, in pieces", false, false,
       [](nuvtest::PhoneSettings& s) {
         s.quirks.echoAlwaysOn = true;
         s.timing.chunkSize = 3;
         s.timing.chunkGapMs = 5;
       }},
      {"a phone with empty lines before each final result", false, false,
       [](nuvtest::PhoneSettings& s) { s.quirks.extraBlankLines = 2; }},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state = TaskModelState();
    if (c.refuseFlowControl) state.refusedCommands["&K"] = 3;
    if (c.refuseCharset) state.refusedCommands["+CSCS"] = 4;
    nuvtest::PhoneSettings settings;
    c.settings(settings);
    nuvtest::PhoneSim phone(state, settings);
    kvcommltest::PhoneWireTrace trace;
    trace.Attach(phone);
    TaskPtyChannel channel(phone, m_Table.At(8));
    KvsErrorRecord error{};
    ASSERT_NE(channel.task.BeginInit(&error), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"AT&F", "ATE0Q0V1", "AT+CMEE=1", "AT+CGSN;+CIMI", "AT&K3",
                                                        "AT+CSCS=\"UCS2\"", "AT+KPSV"}));
    ASSERT_EQ(channel.finished.size(), 1u);
    EXPECT_EQ(channel.finished[0].Error, 0u);
    EXPECT_EQ(channel.finished[0].ExtError, 0u);
    EXPECT_EQ(channel.hardwareFlow.load(), !c.refuseFlowControl);
    const auto info = channel.Info();
    EXPECT_EQ(info.at(DeviceInfoField::SerialNumber), "351234567890123");
    EXPECT_EQ(info.at(DeviceInfoField::SubscriberIdentity), "208011234567890");
    EXPECT_EQ(info.at(DeviceInfoField::ProtocolVersion), "2.04");
    EXPECT_EQ(channel.notedSerials, std::vector<std::string>{"351234567890123"});
    EXPECT_EQ(phone.WithState([](nuvtest::PhoneState& s) { return s.objectStore.version; }), "2.04");
    EXPECT_TRUE(channel.task.IsReady());
  }
}

TEST_F(AtTaskTest, AnIdentityAnswerWithoutItsSubscriberLineKeepsTheOldValue) {
  nuvtest::DialogueScript script;
  script.steps = {{"AT&F", {{0, "\r\nOK\r\n"}}, 0},
                  {"ATE0Q0V1", {{0, "\r\nOK\r\n"}}, 0},
                  {"AT+CMEE=1", {{0, "\r\nOK\r\n"}}, 0},
                  {"AT+CGSN;+CIMI", {{0, "\r\n351234567890123\r\n"}}, 0}};
  nuvtest::PhoneSim phone(script);
  TaskPtyChannel channel(phone, m_Table.At(8));
  channel.info[DeviceInfoField::SubscriberIdentity] = "old";
  KvsErrorRecord error{};
  ASSERT_NE(channel.task.BeginInit(&error), 0u);
  ASSERT_TRUE(channel.WaitFinished());
  // No second line, no OK: the identity step times out and the init ends.
  EXPECT_EQ(channel.finished.at(0).Error, 2031u);
  EXPECT_EQ(channel.Info().at(DeviceInfoField::SubscriberIdentity), "old");
  EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
}

TEST_F(AtTaskTest, AnchorResetAndUnlockWithAndWithoutTheStoresLock) {
  // The ninth model keeps the lock: the reset sends the new anchor, the
  // unlock the zero one for every category.
  {
    nuvtest::PhoneSim phone(TaskModelState(), nuvtest::PhoneSettings{});
    kvcommltest::PhoneWireTrace trace;
    trace.Attach(phone);
    TaskPtyChannel channel(phone, m_Table.At(8));
    KvsErrorRecord error{};
    ASSERT_NE(channel.task.BeginResetAlea(&error, "PICTURES"), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    ASSERT_NE(channel.task.BeginUnlockMobile(&error), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    ASSERT_EQ(channel.finished.size(), 2u);
    EXPECT_EQ(channel.finished[0].Error, 0u);
    EXPECT_EQ(channel.finished[1].Error, 0u);
    const std::string anchor = channel.anchors[0];
    EXPECT_EQ(anchor.size(), 20u);
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"AT+KPSC=\"PICTURES\",\"" + anchor + "\"",
                                                        "AT+KPSC=\"ALL\",\"00000000000000000000\""}));
    phone.WithState([&](nuvtest::PhoneState& s) {
      EXPECT_EQ(s.objectStore.anchors[0], anchor);
      EXPECT_EQ(s.objectStore.allResets, 1);
    });
  }
  // The UMTS models need no lock: no command, the end after 100 ms.
  {
    nuvtest::PhoneSim phone(TaskModelState(), nuvtest::PhoneSettings{});
    kvcommltest::PhoneWireTrace trace;
    trace.Attach(phone);
    TaskPtyChannel channel(phone, m_Table.At(14));
    KvsErrorRecord error{};
    const std::uint64_t start = plat::TickCount64();
    ASSERT_NE(channel.task.BeginResetAlea(&error, "PICTURES"), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    ASSERT_NE(channel.task.BeginUnlockMobile(&error), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    EXPECT_EQ(channel.anchors[0], "00000000000");
    EXPECT_GE(channel.finishedAt[0] - start, 100u);
    EXPECT_GE(channel.finishedAt[1] - channel.finishedAt[0], 100u);
    EXPECT_EQ(channel.finished[1].Error, 0u);
    EXPECT_TRUE(trace.Lines().empty());
  }
  // Without a driver the reset does not start.
  {
    nuvtest::PhoneSim phone(TaskModelState(), nuvtest::PhoneSettings{});
    TaskPtyChannel channel(phone, m_Table.At(8));
    channel.hasDevice = false;
    KvsErrorRecord error{};
    EXPECT_EQ(channel.task.BeginResetAlea(&error, "PICTURES"), 0u);
    EXPECT_EQ(error.Error, 2003u);
    EXPECT_EQ(error.ExtError, 0xFFFFFFFFu);
    EXPECT_STREQ(error.AddInfo, "Can't find driver");
    EXPECT_TRUE(channel.task.IsReady());
  }
}

TEST_F(AtTaskTest, StartsAreRefusedWhileBusyInitialisingOrLost) {
  nuvtest::DialogueScript script;
  script.steps = {{"AT&F", {{2000, "\r\nOK\r\n"}}, 0}};
  nuvtest::PhoneSim phone(script);
  TaskPtyChannel channel(phone, m_Table.At(8));
  KvsErrorRecord error{};
  channel.task.put_CommandId(4294967295u);
  EXPECT_EQ(channel.task.BeginInit(&error), 1u);  // wraps past 0
  EXPECT_EQ(channel.task.BeginIdentify(&error), 0u);
  EXPECT_EQ(error.Error, 2022u);
  EXPECT_EQ(channel.task.BeginUpdateClock(&error), 0u);
  EXPECT_EQ(error.Error, 2022u);
  channel.task.StopProcessing();  // a stopped operation sends no "finished"
  EXPECT_TRUE(channel.finished.empty());
  EXPECT_EQ(channel.task.get_CmdStatus(), DeviceManagment::CmdStatus_Stopped);
  EXPECT_EQ(channel.task.BeginInit(&error), 0u);
  EXPECT_EQ(error.Error, 2032u);
  ASSERT_TRUE(channel.task.StartProcessing());
  for (int i = 0; i < 100 && channel.task.get_CmdStatus() != DeviceManagment::CmdStatus_Idle; ++i) plat::Sleep(5);
  channel.analyzer.CInputAnalyzerBase::put_State(DeviceManagment::States_InitMode);
  EXPECT_EQ(channel.task.BeginInit(&error), 0u);
  EXPECT_EQ(error.Error, 2022u);
  channel.analyzer.CInputAnalyzerBase::put_State(DeviceManagment::States_ChannelLost);
  EXPECT_EQ(channel.task.BeginInit(&error), 0u);
  EXPECT_EQ(error.Error, 2032u);
}

// A channel whose "finished" callback tries to begin the next operation
// at once, as a client reacting on the task's thread would.
class ChainingTaskChannel : public TaskPtyChannel {
 public:
  using TaskPtyChannel::TaskPtyChannel;
  ~ChainingTaskChannel() override { Stop(); }
  void EndOfCommand(const KvsErrorRecord& error, std::uint64_t a2, std::uint64_t a3) override {
    KvsErrorRecord refused{};
    const std::uint32_t id = task.BeginUnlockMobile(&refused);
    {
      std::lock_guard lock(chainMutex);
      chainedIds.push_back(id);
      chainedErrors.push_back(refused.Error);
    }
    TaskPtyChannel::EndOfCommand(error, a2, a3);
  }
  std::mutex chainMutex;
  std::vector<std::uint32_t> chainedIds;
  std::vector<std::uint32_t> chainedErrors;
};

TEST_F(AtTaskTest, StartsFromSeveralThreadsAndFromTheFinishedCallback) {
  // While an init waits two seconds for the phone, four threads keep trying
  // other operations: every try is refused as busy and the init ends as if
  // nobody had knocked.
  {
    nuvtest::DialogueScript script;
    script.steps = {{"AT&F", {{2000, "\r\nOK\r\n"}}, 0},
                    {"ATE0Q0V1", {{0, "\r\nOK\r\n"}}, 0},
                    {"AT+CMEE=1", {{0, "\r\nOK\r\n"}}, 0},
                    {"AT+CGSN;+CIMI", {{0, "\r\n351234567890123\r\n\r\n208011234567890\r\n\r\nOK\r\n"}}, 0},
                    {"AT&K3", {{0, "\r\nOK\r\n"}}, 0},
                    {"AT+CSCS=\"UCS2\"", {{0, "\r\nOK\r\n"}}, 0},
                    {"AT+KPSV", {{0, "\r\n+KPSV: 2.04\r\n\r\nOK\r\n"}}, 0}};
    nuvtest::PhoneSim phone(script);
    TaskPtyChannel channel(phone, m_Table.At(8));
    KvsErrorRecord error{};
    const std::uint32_t initId = channel.task.BeginInit(&error);
    ASSERT_NE(initId, 0u);
    std::atomic<int> accepted{0};
    std::atomic<int> refusedBusy{0};
    std::vector<std::unique_ptr<plat::Thread>> knockers;
    for (int t = 0; t < 4; ++t) {
      knockers.push_back(std::make_unique<plat::Thread>([&, t] {
        for (int i = 0; i < 20; ++i) {
          KvsErrorRecord attempt{};
          std::uint32_t id = 0;
          switch ((t + i) % 4) {
            case 0: id = channel.task.BeginIdentify(&attempt); break;
            case 1: id = channel.task.BeginUpdateClock(&attempt); break;
            case 2: id = channel.task.BeginResetAlea(&attempt, "PICTURES"); break;
            default: id = channel.task.BeginInit(&attempt); break;
          }
          if (id != 0) ++accepted;
          if (id == 0 && attempt.Error == 2022u) ++refusedBusy;
          plat::Sleep(10);
        }
      }, "knocker"));
    }
    for (const auto& knocker : knockers) ASSERT_TRUE(knocker->Join());
    EXPECT_EQ(accepted.load(), 0);
    EXPECT_EQ(refusedBusy.load(), 80);
    ASSERT_TRUE(channel.WaitFinished());
    ASSERT_EQ(channel.finished.size(), 1u);
    EXPECT_EQ(channel.finished[0].Error, 0u);
    EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
    EXPECT_EQ(channel.Info().at(DeviceInfoField::SerialNumber), "351234567890123");
  }
  // Four threads start at once on an idle task: exactly one operation runs,
  // under the next identifier; the others are refused as busy.
  {
    nuvtest::PhoneSim phone(TaskModelState(), nuvtest::PhoneSettings{});
    TaskPtyChannel channel(phone, m_Table.At(14));
    const std::uint32_t before = channel.task.get_CommandId();
    std::atomic<int> ready{0};
    std::vector<std::uint32_t> ids(4, 0);
    std::vector<std::uint32_t> errors(4, 0);
    std::vector<std::unique_ptr<plat::Thread>> starters;
    for (std::size_t t = 0; t < 4; ++t) {
      starters.push_back(std::make_unique<plat::Thread>([&, t] {
        ++ready;
        while (ready.load() < 4) std::this_thread::yield();
        KvsErrorRecord attempt{};
        ids[t] = channel.task.BeginResetAlea(&attempt, "PICTURES");
        errors[t] = attempt.Error;
      }, "starter"));
    }
    for (const auto& starter : starters) ASSERT_TRUE(starter->Join());
    int winners = 0;
    for (std::size_t t = 0; t < 4; ++t) {
      if (ids[t] != 0) {
        ++winners;
        EXPECT_EQ(ids[t], before + 1);
      } else {
        EXPECT_EQ(errors[t], 2022u);
      }
    }
    EXPECT_EQ(winners, 1);
    ASSERT_TRUE(channel.WaitFinished());
    ASSERT_EQ(channel.finished.size(), 1u);
    EXPECT_EQ(channel.finished[0].Error, 0u);
  }
  // A start from inside the "finished" callback is refused as busy (the
  // operation ends right after the callback returns); the same start from
  // the test's thread afterwards runs, and its own callback is refused too.
  {
    nuvtest::PhoneSim phone(TaskModelState(), nuvtest::PhoneSettings{});
    ChainingTaskChannel channel(phone, m_Table.At(14));
    KvsErrorRecord error{};
    ASSERT_NE(channel.task.BeginResetAlea(&error, "PICTURES"), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    ASSERT_NE(channel.task.BeginUnlockMobile(&error), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    std::lock_guard lock(channel.chainMutex);
    EXPECT_EQ(channel.chainedIds, (std::vector<std::uint32_t>{0u, 0u}));
    EXPECT_EQ(channel.chainedErrors, (std::vector<std::uint32_t>{2022u, 2022u}));
    EXPECT_EQ(channel.finished.size(), 2u);
  }
}

// A channel of nothing but a driver, for the result checks.
class ResultTaskChannel : public DeviceManagment::ITaskChannel {
 public:
  DeviceManagment::CATInputAnalyzer* get_Analyzer() override { return nullptr; }
  bool IsDisconnected() override { return false; }
  bool HasDevice() override { return driver != nullptr; }
  kvcomml::CPhoneDriver* get_Driver() override { return driver; }
  TransportLayer::COutputBuffer* get_OutputBuffer() override { return nullptr; }
  TransportLayer::CCommSerial* get_SerialTransport() override { return serial; }
  void ReportProgress(std::uint64_t a1, std::uint64_t a2, std::uint64_t a3) override {
    reports.push_back({a1, a2, a3});
  }
  void EndOfCommand(const KvsErrorRecord&, std::uint64_t, std::uint64_t) override {}
  void NoteSerialNumber(const char*) override {}
  bool SetDeviceInfo(DeviceInfoField, const char*) override { return true; }
  void UseHardwareFlowControl() override {}
  std::uint32_t get_FlowControlMode() override { return 0; }
  void put_SyncPoint(const char*) override {}
  void AddReceivedRecord(const KvsObjectEntry&) override {}
  void SetAction(const char*, std::uint32_t) override {}

  kvcomml::CPhoneDriver* driver = nullptr;
  TransportLayer::CCommSerial* serial = nullptr;
  std::vector<std::vector<std::uint64_t>> reports;
};

TEST(AtTaskTables, AnOperationBegunBeforeTheTaskThreadRunsStaysBusy) {
  // The task's thread starts after StartProcessing returns; an operation
  // begun in between must not be marked idle by the thread's start, or a
  // second operation gets in and the first one's end wipes it.
  (void)InitFramework();
  kvcomml::CDriverTable table;
  nuvtest::VirtualTimeScope clock;
  ResultTaskChannel channel;
  channel.driver = table.At(14);  // no lock: the reset ends after 100 ms without a command
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    DeviceManagment::CATTask task(&channel);
    {
      // Holding the task's lock keeps its new thread from running until
      // the operation has begun.
      System::Threading::CMonitorLock hold(task);
      ASSERT_TRUE(task.StartProcessing());
      KvsErrorRecord error{};
      ASSERT_NE(task.BeginResetAlea(&error, "PICTURES"), 0u);
    }
    plat::Sleep(20);
    KvsErrorRecord second{};
    EXPECT_EQ(task.BeginUnlockMobile(&second), 0u);
    EXPECT_EQ(second.Error, 2022u);
    for (int i = 0; i < 200 && !task.IsReady(); ++i) plat::Sleep(5);
    EXPECT_TRUE(task.IsReady());
    task.StopProcessing();
  }
}

TEST(AtTaskTables, CheckCommandResultKeepsTheFirstError) {
  (void)InitFramework();
  kvcomml::CDriverTable table;
  struct ResultCase {
    const char* name;
    std::size_t model;  // 0: no driver
    std::uint64_t state;
    const char* outError;  // null: none collected
    bool result;
    std::uint32_t error;
    std::uint32_t extError;
  };
  const ResultCase cases[] = {
      {"success", 9, 0x300, nullptr, true, 0, 0},
      {"lost", 9, 0x2100, nullptr, false, 2032, 0},
      {"time-out", 9, 0x1100, nullptr, false, 2031, 0},
      {"failed", 9, 0x500, nullptr, false, 2030, 0},
      {"error line mapped, GPRS numbering", 9, 0x930, " 10065506", false, 2002, 1004},
      {"error line mapped, UMTS numbering", 15, 0x930, "65506", false, 2002, 1004},
      {"a small number stays", 9, 0x930, "10", false, 2002, 10},
      {"no driver: the number itself", 0, 0x930, "10", false, 2002, 10},
      {"0 is 999", 0, 0x930, "0", false, 2002, 999},
      {"999 mapped by the driver", 9, 0x930, "0", false, 2002, 100},
      {"the first integer only, saturated", 0, 0x930, "12 34", false, 2002, 12},
      {"a run of digits past 32 bits", 0, 0x930, "99999999999999", false, 2002, 4294967295u},
      {"no digits", 0, 0x930, "SIM failure", false, 2002, 100},
      {"no error value", 9, 0x900, nullptr, false, 2002, 100},
      {"an unknown end", 9, 0x50, nullptr, false, 2000, 0},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResultTaskChannel channel;
    channel.driver = c.model != 0 ? table.At(c.model - 1) : nullptr;
    CATTask task(&channel);
    task.get_CallContext().SetStatus(c.state);
    if (c.outError != nullptr) {
      task.get_CallContext().Outputs().Add(new kvcomml::CParamString(kvcomml::ParamKey_OutError, std::string(c.outError)));
    }
    EXPECT_EQ(task.CheckCommandResult(), c.result);
    const KvsErrorRecord record = task.get_ErrorRecord();
    EXPECT_EQ(record.cbSize, 268u);
    EXPECT_EQ(record.Error, c.error);
    EXPECT_EQ(record.ExtError, c.extError);
    // A later failure never replaces it, nor does a later loss of the channel.
    task.get_CallContext().SetStatus(0x1100);
    (void)task.CheckCommandResult();
    EXPECT_EQ(task.get_ErrorRecord().Error, c.error == 0 ? 2031u : c.error);
    task.get_CallContext().SetStatus(0x2100);
    EXPECT_FALSE(task.CheckCommandResult());
    EXPECT_EQ(task.get_ErrorRecord().Error, c.error == 0 ? 2031u : c.error);
    EXPECT_EQ(task.get_ErrorRecord().ExtError, c.error == 0 ? 0u : c.extError);
  }
  (void)ExitFramework();
}

// A transport whose sent-byte counter the test sets.
class CountingCommSerial : public TransportLayer::CCommSerial {
 public:
  [[nodiscard]] std::uint64_t BytesWritten() const override { return written.load(); }
  std::atomic<std::uint64_t> written{0};
};

TEST(AtTaskTables, ProgressOnlyOnChangeAndNeverAboveTheExpectedCount) {
  ResultTaskChannel channel;
  CountingCommSerial serial;
  channel.serial = &serial;
  DeviceManagment::CTransferProgress progress(&channel);
  progress.Reset();
  progress.Tick();  // no transfer
  EXPECT_TRUE(channel.reports.empty());
  serial.written = 10;
  progress.Start(1, 100);
  struct TickCase {
    std::uint64_t written;
    std::vector<std::uint64_t> report;  // empty: none
  };
  const TickCase ticks[] = {{10, {1, 0, 100}}, {10, {}}, {60, {1, 50, 100}}, {60, {}}, {500, {1, 100, 100}}, {900, {}}};
  for (const TickCase& t : ticks) {
    channel.reports.clear();
    serial.written = t.written;
    progress.Tick();
    if (t.report.empty()) {
      EXPECT_TRUE(channel.reports.empty()) << t.written;
    } else {
      EXPECT_EQ(channel.reports, std::vector<std::vector<std::uint64_t>>{t.report}) << t.written;
    }
  }
  // A new part is a change even with the same count.
  channel.reports.clear();
  progress.Start(2, 100);
  serial.written = 900;
  progress.Tick();
  EXPECT_EQ(channel.reports, (std::vector<std::vector<std::uint64_t>>{{2, 0, 100}}));
}

// The clock texts of a sweep of moments in one zone, by Python's datetime
// in a child process with the same TZ: local time, and the UTC offset in
// force then in quarter hours, halves away from zero.
std::string PythonClockTexts(const std::string& tz, const std::vector<long long>& moments) {
  std::string list;
  for (long long m : moments) list += (list.empty() ? "" : ",") + std::to_string(m);
  const std::string script =
      "import os,time,datetime\n"
      "time.tzset()\n"
      "for ts in [" + list + "]:\n"
      "  d=datetime.datetime.fromtimestamp(ts).astimezone()\n"
      "  off=int(d.utcoffset().total_seconds()//60)\n"
      "  q=(abs(off)+7)//15\n"
      "  q=-q if off<0 else q\n"
      "  z=('+%02d'%q) if q>=0 else ('%03d'%q)\n"
      "  print(d.strftime('%y/%m/%d,%H:%M:%S')+z)\n";
  nuvtest::TempDir scratch;
  return nuvtest::RunOracle({"/usr/bin/env", "TZ=" + tz, "/usr/bin/python3", "-c", script}, scratch.path()).out;
}

TEST(AtTaskTables, ClockTextsAgreeWithPythonAcrossZonesAndDaylightChanges) {
  struct ZoneCase {
    const char* tz;
    const char* what;
  };
  const ZoneCase zones[] = {
      {"America/New_York", "UTC-5, daylight time from March"},
      {"Europe/Paris", "UTC+1, both sides of its changes"},
      {"Asia/Kolkata", "UTC+5:30"},
      {"UTC", "UTC"},
      {"XXX-0:52", "52 minutes east"},
      {"XXX-1:07", "67 minutes east"},
      {"XXX+0:52", "52 minutes west"},
      {"XXX+1:07", "67 minutes west"},
  };
  // 2004-03-07 09:05:02 UTC, around the 2024 changes in Europe and the US,
  // and a sweep over a year.
  std::vector<long long> moments = {1078650302LL, 1711846799LL, 1711846801LL, 1729990799LL,
                                    1729990801LL, 1710054000LL, 1710057600LL, 1730613600LL};
  for (long long m = 1700000000LL; m < 1732000000LL; m += 2'000'000LL + 3'607LL) moments.push_back(m);
  const char* saved = std::getenv("TZ");
  const std::string previous = saved != nullptr ? saved : "";
  for (const ZoneCase& z : zones) {
    SCOPED_TRACE(z.what);
    ::setenv("TZ", z.tz, 1);
    std::string ours;
    for (long long m : moments) {
      const plat::FileTime utc = plat::kUnixEpochAsFileTime + static_cast<plat::FileTime>(m) * plat::kFileTimeTicksPerSecond;
      const std::optional<plat::FileTime> local = plat::UtcToLocal(utc);
      ASSERT_TRUE(local.has_value());
      const std::optional<plat::SystemTime> time = plat::ToSystemTime(*local);
      ASSERT_TRUE(time.has_value());
      ours += CATTask::ClockText(*time, plat::BiasAt(utc)) + "\n";
    }
    EXPECT_EQ(ours, PythonClockTexts(z.tz, moments));
  }
  if (saved != nullptr) {
    ::setenv("TZ", previous.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  // The rounding at the quarter's half: 7 minutes down, 8 up, away from zero.
  struct BiasCase {
    std::int32_t bias;
    const char* zone;
  };
  const BiasCase biases[] = {{-60, "+04"}, {300, "-20"}, {-330, "+22"}, {0, "+00"}, {-52, "+03"}, {-67, "+04"},
                             {-7, "+00"},  {-8, "+01"},  {7, "+00"},    {8, "-01"}, {52, "-03"},  {67, "-04"}};
  const plat::SystemTime at{2004, 3, 0, 7, 9, 5, 2, 0};
  for (const BiasCase& b : biases) EXPECT_EQ(CATTask::ClockText(at, b.bias), std::string("04/03/07,09:05:02") + b.zone) << b.bias;
}

}  // namespace
