#pragma once
// CATInputAnalyzer: the conversation of one channel with its phone. Its
// worker "AT_ANAL" takes the command trees the AT task queues (AddSequence),
// writes their commands through the channel's output buffer, waits for the
// answers in the input buffer and matches each line first against the
// final errors ("ERROR", "+CME ERROR:" whose number goes to "OUT_ERROR"),
// then against the tree, then against the unsolicited results. The final
// state of each tree (Succeed, Failed, Error 0x930, Timeout) is stored in
// its call context, which is then signalled. With nothing queued it listens
// for unsolicited lines; a tree queued meanwhile releases that wait, and a
// line half received in it becomes the start of the command's answer.
//
// It also finds the speed of a freshly opened port and identifies the
// phone behind it (Detect, on the caller's thread; the worker does the
// exchange in InitMode).
//
// Failures: after Failed or Timeout the finished tree stays at the front of
// the queue until the next AddSequence, which logs "Restarting the analyser"
// and starts clean. ChannelLost is final: every later state is refused and
// AddSequence answers false. Stops are cooperative: the input buffer's wait
// is ended and the worker joined, never killed; ChannelLost set on the
// worker itself only tells the loop to end.
//
// Threads: AddSequence on the task's thread, Detect on the discovery
// thread, ChannelLost and StopProcessing on the channel owner's thread. The
// monitor guards the queue together with the final state steps; the worker
// never holds it while it waits or writes.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/Monitor.h"
#include "commserver/frameworklib/WaitHandle.h"
#include "kvcomml/at/InputAnalyzerBase.h"

namespace TransportLayer {
class CPacketBase;
class CInputBuffer;
class CCommSerial;
}  // namespace TransportLayer

namespace kvcomml {
class CallContext;
class CCmdAlternatives;
class CCmdSequence;
}  // namespace kvcomml

namespace DeviceManagment {

class IIdentificationTarget;

class CATInputAnalyzer : public CInputAnalyzerBase, public System::Threading::CMonitor {
 public:
  // Added to a node's own time-out (or alone without a node).
  static constexpr std::uint64_t kResponseMarginMs = 4000;
  static constexpr std::uint32_t kPassPauseMs = 2;
  static constexpr std::uint32_t kStoppedPauseMs = 20;
  static constexpr std::uint32_t kCommandPauseMs = 5;
  static constexpr std::uint32_t kAbortWaitMs = 750;
  static constexpr std::uint32_t kDetectPollMs = 5;
  static constexpr std::uint64_t kDetectReplyMs = 1000;

  CATInputAnalyzer();
  ~CATInputAnalyzer() override;

  void Run() override;
  bool Abort() override;
  bool StartThread() override;
  void StopProcessing() override;
  void Start(bool force) override;
  void put_State(std::uint64_t state) override;
  [[nodiscard]] bool IsThreadEnded() override { return m_bFinished.load() && !m_bRunning.load(); }

  // Queues a tree (owned from then on) for `context`; false after a loss.
  bool AddSequence(kvcomml::CCmdSequence* sequence, kvcomml::CallContext* context);
  // Speed detection and identification of the channel's port into
  // `target`; false when the channel is not open for identification.
  bool Detect(IIdentificationTarget* target);

  // One pass of the worker's loop is Run_SyncVersion's body; public for
  // the analyzer's own tests only through the worker.
  [[nodiscard]] std::uint64_t ProcessCmdPacket(TransportLayer::CPacketBase* packet);
  [[nodiscard]] bool CheckForError(TransportLayer::CPacketBase* packet);
  [[nodiscard]] std::uint64_t ProcessUnSocPacket(TransportLayer::CPacketBase* packet);
  // Sequences queued (the front one is being processed).
  [[nodiscard]] std::size_t QueuedSequences();

  // The texts of the unsolicited results, in the order they are tried.
  static const std::vector<std::string>& UnsolicitedTexts();

 private:
  struct Entry {
    kvcomml::CallContext* context;  // not owned
    std::unique_ptr<kvcomml::CCmdSequence> sequence;
  };

  void Run_SyncVersion();
  void Pass();
  void Run_InitMode();
  bool InitAndDetectSpeed();
  // Reads an answer line, passing over the echo of the command (a CR line).
  std::unique_ptr<TransportLayer::CPacketBase> ReadAnswerLine(TransportLayer::CInputBuffer& input, bool& timedOut);
  // Brings back a phone still inside an object transfer that its last host
  // left (killed in the middle of a body): the phone takes every command as
  // data until the transfer ends.
  void LeaveObjectTransfer(TransportLayer::CCommSerial& port, TransportLayer::CInputBuffer& input);
  // Under the monitor: drops the front entry and, when more remain, goes
  // back to command mode (or to `idle` when none does and it is not 0).
  void FinishFront(std::uint64_t idle);
  void ClearQueue();
  [[nodiscard]] bool OnWorker() const;
  [[nodiscard]] std::string Context() const { return get_LogContext(); }

  std::unique_ptr<System::Threading::CComThread> m_Thread;
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bFinished{true};
  std::atomic<bool> m_bThreadExists{false};
  std::atomic<std::thread::id> m_Worker{};
  std::deque<Entry> m_Queue;
  std::unique_ptr<kvcomml::CCmdAlternatives> m_ErrorSet;
  std::unique_ptr<kvcomml::CCmdAlternatives> m_UnsolicitedSet;
  std::unique_ptr<TransportLayer::CPacketBase> m_Continuation;
  std::atomic<IIdentificationTarget*> m_Target{nullptr};
  // Set when the state leaves Stop (and by Abort): ends a stopped pass's pause.
  System::Threading::CAutoResetEvent m_LeftStop{false};
  // The node whose answer is awaited and since when: unsolicited lines give
  // it a fresh time-out, but never past twice its response time-out.
  const void* m_WaitNode = nullptr;
  std::uint64_t m_WaitStart = 0;
};

}  // namespace DeviceManagment
