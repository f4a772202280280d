#pragma once
// CDeviceChannel: the AT processing on one detected channel. It opens and
// closes the port together with its response analyzer ("AT_ANAL"), input
// buffer ("INBUFF") and AT task ("AT_TASK"); a caller's channel is
// initialised by the task first (operation starts answer 2022 until then),
// then probed when it was idle for 10 s (a probe that times out or finds
// another phone makes the channel lost); it starts the asynchronous
// operations of the exports on the task and turns the task's completions
// into the caller's events, building the list result of 109 from the
// entries a list gathered.
//
// It is the channel of its analyzer (IAnalyzerChannel) and of its task
// (ITaskChannel).
//
// Threads: starts and the presence check under the device-manager lock on
// callers' threads and the discovery thread; completions and progress on
// the task's thread, without the device-manager lock while the caller's
// callback runs. A callback that releases its own channel (KvsReleaseChannel
// from inside a "finished" event) closes the port at once; the task's thread,
// which is the one calling, is ended later by the discovery thread or by the
// next open.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commserver/frameworklib/Monitor.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/LogContext.h"
#include "kvcomml/devices/AnalyzerChannel.h"
#include "kvcomml/devices/TaskChannel.h"

namespace TransportLayer {
class CCommSerial;
class CInputBuffer;
class COutputBuffer;
}  // namespace TransportLayer

namespace DeviceManagment {

class CATInputAnalyzer;
class CATTask;
class CDetectedChannel;
class CDevice;

inline constexpr std::uint32_t ChannelState_Disconnected = 1;
inline constexpr std::uint32_t ChannelState_Connecting = 2;
inline constexpr std::uint32_t ChannelState_Identification = 0x300;
inline constexpr std::uint32_t ChannelState_Commands = 0x500;
inline constexpr std::uint32_t ChannelState_Lost = 0x20;
inline constexpr std::uint32_t ChannelState_Connected = 0x100;

// The internal finished codes of the channel's own operations.
inline constexpr std::uint32_t kFinished_Init = 0x120001;
inline constexpr std::uint32_t kFinished_Probe = 0x120002;

// Idle time before an open channel is probed.
inline constexpr std::uint64_t kProbeIdleMs = 10000;

class CDeviceChannel : public IAnalyzerChannel, public ITaskChannel, public kvcomml::CLogContext {
 public:
  struct OperationCodes {
    std::uint32_t progress;
    std::uint32_t finished;
    // The category the device must name (0: none needed).
    std::uint32_t category;
  };
  // Starts the task's operation; `categoryName` is the device's name of the
  // category (empty when none is needed). Answers the command identifier.
  using TaskBegin = std::function<std::uint32_t(CATTask& task, KvsErrorRecord* error, const char* categoryName)>;

  struct ObjectListEntry {
    bool received = false;
    KvsObjectEntry record{};
  };

  explicit CDeviceChannel(CDetectedChannel* detected);
  ~CDeviceChannel() override;
  CDeviceChannel(const CDeviceChannel&) = delete;
  CDeviceChannel& operator=(const CDeviceChannel&) = delete;

  // Open and close (through the detected channel).
  bool StartProcessing(std::uint32_t mode);
  void StopProcessing();
  // After a loss: the analyzer winds down (at most `limitMs`).
  void WaitLost(std::uint64_t limitMs);
  void EnsureInitialised();
  void PresenceCheck();
  // Ends a task thread whose stop was left by a callback of its own.
  void FinishPendingStop();

  // The operation frame: presence check, 2032 unless open for commands,
  // 2022 unless the task is ready, 2002/1025 unless the device names the
  // category; then the callback and codes are stored and `begin` runs; a
  // 0 answer forgets them.
  std::uint32_t StartOperation(const OperationCodes& codes, KvsCallbackProc callback, const void* user,
                               KvsErrorRecord* error, const TaskBegin& begin);
  std::uint32_t ResetAlea(std::uint32_t category, KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
  std::uint32_t UpdateClock(KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
  std::uint32_t UnlockMobile(KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
  // The object operations (defined with the task's object operations).
  std::uint32_t ListObjects(std::uint32_t category, const char* syncPoint, KvsCallbackProc callback, const void* user,
                            KvsErrorRecord* error);
  std::uint32_t ReadObject(const char* objectId, std::uint32_t category, const char* path, const char* miniPath,
                           KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
  std::uint32_t WriteObject(std::uint32_t category, const char* extension, const char* screenName, const char* path,
                            const char* miniPath, KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
  std::uint32_t DeleteObject(const char* objectId, std::uint32_t category, KvsCallbackProc callback, const void* user,
                             KvsErrorRecord* error);
  // Nothing is cancelled: false.
  bool Cancel(std::uint32_t commandId);
  [[nodiscard]] bool IsCommandRunning(std::uint32_t commandId);

  // The list's entries (the task's list processing): the new sync point,
  // a listed object, an entry of the phone's change list.
  void put_SyncPoint(const char* text) override;
  void AddReceivedRecord(const KvsObjectEntry& record) override;
  void SetAction(const char* objectId, std::uint32_t action) override;
  [[nodiscard]] std::vector<ObjectListEntry> ObjectList();
  // The 109 block: the entries neither received nor deleted are dropped,
  // the others handed over in list order with the sync point. Freed with
  // FreeListBlock (the records too).
  [[nodiscard]] KvsObjectList* BuildListBlock();
  static void FreeListBlock(KvsObjectList* block);

  // The phone on the port is the one identified before (true while not
  // ready).
  [[nodiscard]] bool SamePhone(const char* serialNumber);
  void SetFlowControlMode(std::uint32_t mode);

  [[nodiscard]] std::uint32_t get_State() const { return m_State.load(); }
  [[nodiscard]] bool get_Ready() const { return m_bReady.load(); }
  [[nodiscard]] std::uint64_t get_LastActivity() const { return m_LastActivity.load(); }
  [[nodiscard]] int get_OpenCount() const { return m_OpenCount.load(); }
  [[nodiscard]] bool get_NewPhone() const { return m_bNewPhone.load(); }
  [[nodiscard]] CATTask& get_Task() { return *m_Task; }
  [[nodiscard]] CDevice* get_Device();
  [[nodiscard]] CDetectedChannel* get_DetectedChannel() { return m_Detected; }
  [[nodiscard]] std::string get_SyncPoint();

  // IAnalyzerChannel
  TransportLayer::CInputBuffer* get_InputBuffer() override;
  TransportLayer::COutputBuffer* get_OutputBuffer() override;
  TransportLayer::CCommSerial* get_PortInterface() override;
  void PurgePortAndAbortWait() override;
  kvcomml::CNodeProcessorTable* get_Processors() override;
  kvcomml::ITransferProgress* get_TransferProgress() override;
  bool IsOpenForIdentification() override;

  // ITaskChannel
  CATInputAnalyzer* get_Analyzer() override;
  bool IsDisconnected() override;
  bool HasDevice() override;
  kvcomml::CPhoneDriver* get_Driver() override;
  TransportLayer::CCommSerial* get_SerialTransport() override;
  void ReportProgress(std::uint64_t a1, std::uint64_t a2, std::uint64_t a3) override;
  void EndOfCommand(const KvsErrorRecord& error, std::uint64_t a2, std::uint64_t a3) override;
  void NoteSerialNumber(const char* imei) override;
  bool SetDeviceInfo(DeviceInfoField field, const char* value) override;
  void UseHardwareFlowControl() override;
  std::uint32_t get_FlowControlMode() override;

 private:
  void ForgetCallback();
  void SetContexts(const char* name);

  CDetectedChannel* m_Detected;  // the owner
  System::Threading::CMonitor m_Lock;
  std::atomic<bool> m_bReady{false};
  std::atomic<std::uint64_t> m_LastActivity{0};
  std::atomic<int> m_OpenCount{0};
  std::atomic<std::uint32_t> m_FlowControlMode{0};
  std::unique_ptr<TransportLayer::COutputBuffer> m_Output;
  std::unique_ptr<TransportLayer::CInputBuffer> m_Input;
  std::unique_ptr<CATInputAnalyzer> m_Analyzer;
  std::unique_ptr<CATTask> m_Task;
  std::atomic<std::uint32_t> m_State{ChannelState_Disconnected};
  std::atomic<bool> m_bNewPhone{false};
  std::atomic<bool> m_bTaskStopPending{false};

  std::mutex m_OperationMutex;  // guards the operation's fields below
  KvsErrorRecord m_Error{};
  KvsCallbackProc m_Callback = nullptr;
  const void* m_User = nullptr;
  std::uint32_t m_ProgressCode = 0;
  std::uint32_t m_FinishedCode = 0;
  std::uint32_t m_ListCategory = 0;
  std::string m_SyncPoint;
  std::vector<ObjectListEntry> m_ObjectList;
};

}  // namespace DeviceManagment
