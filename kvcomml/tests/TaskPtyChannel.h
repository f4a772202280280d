#pragma once
// A channel of the AT task's tests: its buffers, analyzer and task to a
// phone behind a real pty, on the platform clock (virtual in the tests);
// everything the task reports through the channel is kept for the test:
// "finished" records with their a2 (texts as `anchors`), progress, the
// device information, and the list operation's sync point, records and
// change entries in the order they came.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commserver/frameworklib/WaitHandle.h"
#include "kvcomml/ATInputAnalyzer.h"
#include "kvcomml/ATTask.h"
#include "kvcomml/devices/AnalyzerChannel.h"
#include "kvcomml/devices/TaskChannel.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/InputBuffer.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "platform/clock/Clock.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace kvcommltest {

class TaskPtyChannel : public DeviceManagment::IAnalyzerChannel, public DeviceManagment::ITaskChannel {
 public:
  // `hostBytesPerSecond`: the pty carries the host's bytes to the phone at
  // that rate (0: at once).
  TaskPtyChannel(nuvtest::PhoneSim& phone, kvcomml::CPhoneDriver* driver, std::uint32_t hostBytesPerSecond = 0)
      : m_Server(phone, hostBytesPerSecond), m_Driver(driver) {
    kvcommltest::FillPtyPortDescriptor(m_Descriptor, kvcommltest::MapPtyPort(m_Server.slavePath()));
    EXPECT_TRUE(m_Port.Init(115200, &m_Descriptor));
    EXPECT_TRUE(m_Port.Open());
    m_Input.Start();
    analyzer.put_Channel(this);
    EXPECT_TRUE(analyzer.StartThread());
    EXPECT_TRUE(task.StartProcessing());
  }
  ~TaskPtyChannel() override { Stop(); }

  // Ends the task's and the analyzer's threads (once). They call this
  // object's virtual functions, so a channel derived from this one calls
  // Stop in its own destructor, before any part of the object is gone.
  void Stop() {
    if (m_Stopped) return;
    m_Stopped = true;
    task.StopProcessing();
    analyzer.StopProcessing();
    m_Input.Stop();
    m_Port.Close();
  }

  // IAnalyzerChannel
  TransportLayer::CInputBuffer* get_InputBuffer() override { return &m_Input; }
  TransportLayer::COutputBuffer* get_OutputBuffer() override { return &m_Output; }
  TransportLayer::CCommSerial* get_PortInterface() override { return &m_Port; }
  void PurgePortAndAbortWait() override {
    (void)m_Port.PurgeComm();
    (void)m_Input.AbortWaitPacketOperation(true);
  }
  kvcomml::CNodeProcessorTable* get_Processors() override { return &task.get_Processors(); }
  kvcomml::ITransferProgress* get_TransferProgress() override { return &task.get_TransferProgress(); }
  bool IsOpenForIdentification() override { return true; }

  // ITaskChannel
  DeviceManagment::CATInputAnalyzer* get_Analyzer() override { return &analyzer; }
  bool IsDisconnected() override { return false; }
  bool HasDevice() override { return hasDevice; }
  kvcomml::CPhoneDriver* get_Driver() override { return hasDevice ? m_Driver : nullptr; }
  TransportLayer::CCommSerial* get_SerialTransport() override { return &m_Port; }
  void ReportProgress(std::uint64_t a1, std::uint64_t a2, std::uint64_t a3) override {
    std::lock_guard lock(m_Mutex);
    progress.push_back({a1, a2, a3});
  }
  void EndOfCommand(const KvsErrorRecord& error, std::uint64_t a2, std::uint64_t /*a3*/) override {
    std::lock_guard lock(m_Mutex);
    finished.push_back(error);
    anchors.push_back(a2 != 0 ? std::string(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(a2))) : std::string());
    finishedAt.push_back(plat::TickCount64());
    finishedSteady.push_back(std::chrono::steady_clock::now());
    m_Finished.Set();
  }
  void NoteSerialNumber(const char* imei) override {
    std::lock_guard lock(m_Mutex);
    notedSerials.emplace_back(imei);
  }
  bool SetDeviceInfo(DeviceManagment::DeviceInfoField field, const char* value) override {
    std::lock_guard lock(m_Mutex);
    info[field] = value;
    return true;
  }
  void UseHardwareFlowControl() override { hardwareFlow = true; }
  std::uint32_t get_FlowControlMode() override { return TransportLayer::FlowControlHard; }
  void put_SyncPoint(const char* text) override {
    std::lock_guard lock(m_Mutex);
    syncPoint = text != nullptr ? text : "";
    if (syncPoint.size() > 63) syncPoint.resize(63);
  }
  void AddReceivedRecord(const KvsObjectEntry& record) override {
    std::lock_guard lock(m_Mutex);
    records.push_back(record);
  }
  void SetAction(const char* objectId, std::uint32_t action) override {
    std::lock_guard lock(m_Mutex);
    changes.emplace_back(action, objectId != nullptr ? objectId : "");
  }

  // Waits (virtual time) for the next "finished" and the task's end of it.
  bool WaitFinished() {
    if (!m_Finished.WaitOne(120'000)) return false;
    for (int i = 0; i < 1000 && !task.IsReady(); ++i) plat::Sleep(1);
    return task.IsReady();
  }
  std::map<DeviceManagment::DeviceInfoField, std::string> Info() {
    std::lock_guard lock(m_Mutex);
    return info;
  }

  DeviceManagment::CATInputAnalyzer analyzer;
  std::vector<KvsErrorRecord> finished;
  std::vector<std::string> anchors;  // a2 of each "finished" as a text (empty for 0)
  std::vector<std::uint64_t> finishedAt;
  std::vector<std::chrono::steady_clock::time_point> finishedSteady;  // real time, for benchmarks
  std::vector<std::string> notedSerials;
  std::map<DeviceManagment::DeviceInfoField, std::string> info;
  // What the list operation handed over, and every progress report.
  std::string syncPoint;
  std::vector<KvsObjectEntry> records;
  std::vector<std::pair<std::uint32_t, std::string>> changes;
  std::vector<std::array<std::uint64_t, 3>> progress;
  std::atomic<bool> hardwareFlow{false};
  bool hasDevice = true;

 private:
  nuvtest::PhonePty m_Server;
  kvcomml::CPhoneDriver* m_Driver;
  TransportLayer::CPortDescriptor m_Descriptor;
  TransportLayer::CCommSerial m_Port;
  TransportLayer::COutputBuffer m_Output{&m_Port};
  TransportLayer::CInputBuffer m_Input{&m_Port, &m_Output};
  std::mutex m_Mutex;
  System::Threading::CAutoResetEvent m_Finished{false};
  bool m_Stopped = false;

 public:
  DeviceManagment::CATTask task{this};
};


}  // namespace kvcommltest
