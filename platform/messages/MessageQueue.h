#pragma once
// The message queue of one thread: the messages posted to it and to its
// windows, the messages other threads send to its windows, its quit request
// and its window timers.
//
// Every member whose name ends in "Locked" is called with the kernel lock
// held (Waitable::LockKernel()), and nothing that holds a waitable or a user
// callable is destroyed under it (their destructors take the lock, or may do
// anything); the queue keeps all its state under that
// lock, so that its three waitable conditions (any input; new input since
// the owner last looked; incoming sends) are read exactly as the wait
// machinery decides. The queue never runs a window procedure itself: the
// message functions (Messages.h) take what it hands out and run it without
// the lock.
//
// Retrieval order, as the programs expect it: sent messages first (always,
// whatever the filter), then posted messages in the order they were posted,
// then the quit request, then timers that are due (WM_TIMER is made when it
// is taken: a timer that fell due several times while nobody looked gives
// one message). WM_QUIT passes every filter.
//
// Failure modes: posting to a queue that holds kMaxPosted messages fails with
// kErrorNotEnoughQuota; posting to or sending through a queue whose thread has
// ended fails with err::InvalidWindowHandle (a thread message: kErrorInvalidThreadId).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/SentMessage.h"
#include "platform/sync/Waitable.h"

namespace plat {

// Which messages a retrieval takes (GetMessage and PeekMessage arguments).
struct MessageFilter {
  WindowHandle hwnd;  // null: any; kThreadMessagesOnly: only thread messages
  MessageId first = 0;
  MessageId last = 0;  // first == last == 0: every message

  [[nodiscard]] bool Matches(WindowHandle target, MessageId message) const;
};

class MessageQueue {
 public:
  static constexpr std::size_t kMaxPosted = 10000;
  static constexpr std::uint32_t kMinTimerPeriodMs = 10;

  enum class Condition { AnyInput, NewInput, IncomingSends };

  explicit MessageQueue(ThreadId owner);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  [[nodiscard]] ThreadId owner() const noexcept { return owner_; }
  [[nodiscard]] bool AliveLocked() const { return alive_; }

  // The waitable face of one condition; waited on by the owning thread only.
  [[nodiscard]] Waitable& Signal(Condition condition);
  // Kernel lock held: the owner has looked at everything there is now;
  // NewInput stays clear until something else arrives.
  void MarkSeenLocked();

  [[nodiscard]] ErrorCode PostLocked(const Message& message);
  void PostQuitLocked(int exitCode);
  [[nodiscard]] ErrorCode EnqueueSentLocked(const std::shared_ptr<SentMessage>& sent);
  // The oldest waiting sent message, marked Running; null when there is none.
  [[nodiscard]] std::shared_ptr<SentMessage> TakeSentLocked();
  // Takes back a sent message nobody has started; false once it runs or ran.
  bool WithdrawSentLocked(const std::shared_ptr<SentMessage>& sent);

  // The next message the filter lets through, as of tick `now`; with remove
  // it leaves the queue (a timer is rescheduled, the quit request cleared).
  [[nodiscard]] bool TakeLocked(const MessageFilter& filter, bool remove, std::uint64_t now, Message& out);

  // Whether a retrieval without filter would find something (a sent message included).
  [[nodiscard]] bool HasInputLocked(std::uint64_t now);

  // Timers (WM_TIMER, wParam = id). Null hwnd: a thread timer, whose id the
  // queue chooses unless `id` names one of its thread timers already.
  // Returns the id in use, 0 when hwnd is null and no id is left.
  [[nodiscard]] std::uintptr_t SetTimerLocked(WindowHandle hwnd, std::uintptr_t id, std::uint32_t periodMs, std::uint64_t now);
  bool KillTimerLocked(WindowHandle hwnd, std::uintptr_t id);
  // Milliseconds from `now` until the earliest timer falls due; kInfinite without timers.
  [[nodiscard]] std::uint32_t NextTimerDelayLocked(std::uint64_t now) const;

  // The window is gone: its timers and posted messages go (a WM_QUIT stays,
  // for the thread), its waiting sent messages fail with InvalidWindowHandle.
  void DropWindowLocked(WindowHandle hwnd);
  // The thread has ended: everything fails or goes, and no more is accepted.
  void CloseLocked();

  // Called (without any lock) whenever something arrives for this queue, from
  // the thread that made it arrive; a GUI event loop wakes itself from it.
  // Returns the previous hook, for the caller to drop after the lock.
  [[nodiscard]] std::shared_ptr<const std::function<void()>> SetWakeHookLocked(std::function<void()> hook);
  [[nodiscard]] std::shared_ptr<const std::function<void()>> WakeHookLocked() const { return wakeHook_; }

 private:
  class ConditionSignal;
  struct Timer {
    WindowHandle hwnd;
    std::uintptr_t id = 0;
    std::uint32_t periodMs = 0;
    std::uint64_t due = 0;
  };

  [[nodiscard]] bool ConditionLocked(Condition condition) const;
  void ChangedLocked();
  [[nodiscard]] bool TakePostedLocked(const MessageFilter& filter, bool remove, Message& out);
  [[nodiscard]] bool TakeTimerLocked(const MessageFilter& filter, bool remove, std::uint64_t now, Message& out);
  [[nodiscard]] std::uintptr_t NewThreadTimerIdLocked();

  const ThreadId owner_;
  bool alive_ = true;
  std::deque<Message> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  bool quitPending_ = false;
  int quitCode_ = 0;
  std::vector<Timer> timers_;
  std::uintptr_t nextThreadTimerId_ = 1;
  std::uint64_t changes_ = 0;
  std::uint64_t seen_ = 0;
  std::shared_ptr<const std::function<void()>> wakeHook_;
  std::unique_ptr<ConditionSignal> anyInput_;
  std::unique_ptr<ConditionSignal> newInput_;
  std::unique_ptr<ConditionSignal> incomingSends_;
};

}  // namespace plat
