#pragma once
// CATTask: the operations of one channel, run one at a time on its
// "AT_TASK" thread. An operation's Begin (on the caller's thread, under the
// task's monitor) checks that the task is free, fills the call context's
// inputs and installs its first step; the thread runs the installed step
// each time the call context's event is signalled: by the task itself when
// it schedules a step, or by the analyzer when a queued tree has ended. A
// step queues a named procedure's tree (BeginNamedCommand) or checks the
// last exchange (CheckCommandResult) and moves on; the End step reports the
// error record through the channel, which calls the caller's callback.
//
// Operations here: the channel's init and identification, the clock update,
// the anchor reset and the unlock of the object store, and the object
// operations: list a category, read an object into files, write files as
// a new object, delete an object (ATTaskObjects.cpp). Paths are UTF-8 file
// names. An object identifier that could end a command line (not printable
// ASCII, a double quote or backslash, over 100 characters) is refused at
// the start with 2002 / 1007.
//
// Errors: a refused start gives identifier 0 with 2032 (thread not running,
// channel lost) or 2022 (busy, or the analyzer still initialising) in the
// caller's record; a started operation ends with its record: 2002 with
// ExtError 4 and the procedure's name when a tree was not queued, 2002 with
// the phone's mapped number after an error line (the first integer of its
// text, saturated; 999 for 0, 100 when there is none), 2030 failed, 2031
// time-out, 2032 lost, 2000 any other end. The first error stays.
//
// Stops are cooperative: StopProcessing and the destructor tell the thread,
// wake it and join it; an operation stopped on the way sends no "finished".
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/IRunnable.h"
#include "commserver/frameworklib/Monitor.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/LogContext.h"
#include "kvcomml/at/ATNodeProcessorTable.h"
#include "kvcomml/at/TransferProgress.h"
#include "kvcomml/devices/TaskChannel.h"
#include "platform/clock/SystemTime.h"

namespace DeviceManagment {

class ITaskChannel;

// Results of BeginNamedCommand.
inline constexpr int NamedCommand_Queued = 7;
inline constexpr int NamedCommand_NotQueued = 2;
inline constexpr int NamedCommand_NoDevice = 3;
inline constexpr int NamedCommand_NoDriver = 6;

// m_CmdStatus values.
inline constexpr std::uint32_t CmdStatus_Stopped = 0;
inline constexpr std::uint32_t CmdStatus_Busy = 1;
inline constexpr std::uint32_t CmdStatus_Idle = 2;

class CATTask : public System::Threading::IRunnable,
                public System::Threading::CMonitor,
                public kvcomml::ICallContextOwner,
                public kvcomml::CLogContext {
 public:
  using Step = void (CATTask::*)();

  static constexpr std::uint32_t kWakeMs = 100;
  static constexpr std::uint32_t kNoLockEndMs = 100;

  explicit CATTask(ITaskChannel* channel);
  ~CATTask() override;
  CATTask(const CATTask&) = delete;
  CATTask& operator=(const CATTask&) = delete;

  void Run() override;
  bool Abort() override { return true; }
  bool StartProcessing();
  void StopProcessing();
  [[nodiscard]] bool IsReady();

  // The operation frame.
  bool PrepareCommand(KvsErrorRecord* error, std::uint32_t& identifier);
  void FinishCommand();
  bool CheckCommandResult();
  int BeginNamedCommand(kvcomml::CallContext& context, CATNodeProcessorTable& table, const char* procedure);
  bool PrepareRetry();
  void ProcessRetry();

  // Init and identification of the channel.
  std::uint32_t BeginInit(KvsErrorRecord* error);
  void ProcessInit();
  void EndInit();
  std::uint32_t BeginIdentify(KvsErrorRecord* error);
  void ProcessIdentify();
  void EndIdentify();
  // The clock update; ends through EndIdentify.
  std::uint32_t BeginUpdateClock(KvsErrorRecord* error);
  void ProcessUpdateClock();
  std::uint32_t BeginResetAlea(KvsErrorRecord* error, const char* category);
  void ProcessResetAlea();
  void EndResetAlea();
  std::uint32_t BeginUnlockMobile(KvsErrorRecord* error);
  void ProcessUnlockMobile();
  void EndUnlockMobile();

  // The object operations. `category` is the driver's name of the
  // category; the first path is the small file's (see KvsExports.h).
  std::uint32_t BeginListObject(KvsErrorRecord* error, const char* category, const char* anchor);
  void ProcessListObject();
  void EndListObject();
  std::uint32_t BeginReadObject(KvsErrorRecord* error, const char* category, const char* objectId,
                                const char* smallPath, const char* path);
  void ProcessReadObject();
  void EndReadObject();
  std::uint32_t BeginWriteObject(KvsErrorRecord* error, const char* objectId, const char* category, const char* label,
                                 const char* extension, const char* smallPath, const char* path);
  void ProcessWriteObject();
  void EndWriteObject();
  std::uint32_t BeginDeleteObject(KvsErrorRecord* error, const char* category, const char* objectId);
  void ProcessDeleteObject();
  void EndDeleteObject();
  // The file's length as decimal text and as a number; the empty text (and
  // 0) when it is not a regular file that can be opened for reading.
  static std::string FileLen(const char* path, std::uint64_t& length);
  // Whether an object identifier may go between the quotes of a command.
  [[nodiscard]] static bool IsCommandSafeObjectId(const char* id);
  // At most this many lock restarts after the phone's 1004 per list.
  static constexpr int kMaxLockRestarts = 2;

  // Texts of the phone turned into UTF-8 with the driver's converter.
  int ConvertPhoneText(std::string& text) override;

  [[nodiscard]] kvcomml::CallContext& get_CallContext() { return m_CommContext; }
  [[nodiscard]] CATNodeProcessorTable& get_Processors() { return m_Processors; }
  [[nodiscard]] CTransferProgress& get_TransferProgress() { return m_Progress; }
  [[nodiscard]] KvsErrorRecord get_ErrorRecord();
  [[nodiscard]] std::uint32_t get_CommandId() const { return m_CommandId.load(); }
  [[nodiscard]] int get_TaskIndex() const { return m_TaskIndex.load(); }
  [[nodiscard]] std::uint32_t get_CmdStatus() const { return m_CmdStatus.load(); }
  // For the tests of the identifiers' wrap.
  void put_CommandId(std::uint32_t identifier) { m_CommandId.store(identifier); }

  // "yy/MM/dd,hh:mm:ss+zz": the local time and the zone in quarter hours
  // (halves away from zero) of a UTC offset of -biasMinutes.
  [[nodiscard]] static std::string ClockText(const plat::SystemTime& local, std::int32_t biasMinutes);
  // The clock text now: local time and the offset in force at this moment.
  [[nodiscard]] static std::string CurrentClockText();
  // The number of an error line's text: its first decimal integer,
  // saturated at 4294967295; nullopt-like false without a digit.
  [[nodiscard]] static bool FirstErrorNumber(const std::string& text, std::uint32_t& number);

 private:
  void Schedule();
  void Install(Step step);
  [[nodiscard]] Step Installed() const;
  void SetError(std::uint32_t error, std::uint32_t extError, const char* info);
  static void ClearRecord(KvsErrorRecord& record);
  void EmptyAnswers();
  void EmptyAll();
  [[nodiscard]] bool FindOutput(const char* key, std::string& value);
  [[nodiscard]] bool DriverNeedsNoLock();
  // Queues `procedure`; a result other than 7 sets 2002 / 4 / the name.
  bool Queue(const char* procedure);
  // The check of a setting the init may go without (flow control, character
  // set): true when the phone took it. A phone that answers an error line
  // leaves a warning in the log and a clear error record, so the steps after
  // it and the channel's readiness do not inherit it; a time-out or a lost
  // channel stays the error (`failed` set).
  [[nodiscard]] bool CheckSetting(const char* procedure, bool& failed);
  void ContinueAt(int step);
  void End(Step end);
  // `noDeviceLine`: the error line when the channel has no device (else a
  // line naming the key).
  void StoreIdentity(const char* key, DeviceInfoField field, bool serial, const char* noDeviceLine = nullptr);

  ITaskChannel* m_Channel;  // not owned
  mutable std::mutex m_StepLock;  // the installed step is read by the task's thread, written by Begin too
  Step m_pfnProcess = nullptr;
  std::atomic<int> m_TaskIndex{0};
  CTransferProgress m_Progress;
  kvcomml::CallContext m_CommContext;
  CATNodeProcessorTable m_Processors;
  KvsErrorRecord m_Error{};
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bEnded{true};
  std::atomic<std::uint32_t> m_CommandId{0};
  std::uint32_t m_RetryBudget = 0;
  Step m_SavedProcess = nullptr;
  std::atomic<std::uint32_t> m_CmdStatus{CmdStatus_Stopped};
  std::unique_ptr<System::Threading::CComThread> m_TaskThread;
  std::string m_Anchor;  // the reset's anchor, reported by EndResetAlea
  int m_LockRestarts = 0;  // the list's restarts after 1004
  // The object operations' helpers (ATTaskObjects.cpp).
  void RequestErrorText();
  [[nodiscard]] bool RefuseObjectId(KvsErrorRecord* error, const char* objectId);
  [[nodiscard]] std::string InputText(const char* key);
  void TakeChangeList();
  void TakeListedObjects();
  void StoreReadParts();
};

}  // namespace DeviceManagment
