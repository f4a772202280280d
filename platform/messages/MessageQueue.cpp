/*
 * Holds one thread's input: sent messages, posted messages, a pending quit and timers. Other
 * threads add to it under the kernel lock, and the owner takes sent messages with TakeSentLocked
 * and the rest with TakeLocked. Additions go through ChangedLocked, which counts the change and
 * notifies three waitable signals, whose state is worked out from the queue when asked. After
 * CloseLocked, posts, quits and sends are refused.
 */
#include "platform/messages/MessageQueue.h"

#include <algorithm>
#include <limits>

#include "platform/clock/Clock.h"

namespace plat {

bool MessageFilter::Matches(WindowHandle target, MessageId message) const {
  // Quit passes whatever window or range is asked for, so a narrow filter cannot hide it.
  if (message == WM_QUIT) return true;
  if (hwnd == kThreadMessagesOnly) {
    if (target) return false;
  } else if (hwnd && target != hwnd) {
    return false;
  }
  // A range of 0 to 0 means no limit. Otherwise both ends count: 5 to 7 accepts 5, 6 and 7.
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

// Stores no flag of its own but asks the queue, so a waiter learns of a change only if
// ChangedLocked is called after it. Acquire consumes nothing: the signal stays set until the
// queue's state changes. The queue owns its signals, which keeps the reference valid.
class MessageQueue::ConditionSignal final : public Waitable {
 public:
  ConditionSignal(const MessageQueue& queue, Condition condition) : queue_(queue), condition_(condition) {}
  void ChangedLocked() { NotifyLocked(); }

 protected:
  bool IsSignaled(ThreadId) const override { return queue_.ConditionLocked(condition_); }
  Acquired Acquire(ThreadId) override { return Acquired::Yes; }

 private:
  const MessageQueue& queue_;
  const Condition condition_;
};

MessageQueue::MessageQueue(ThreadId owner)
    : owner_(owner),
      anyInput_(std::make_unique<ConditionSignal>(*this, Condition::AnyInput)),
      newInput_(std::make_unique<ConditionSignal>(*this, Condition::NewInput)),
      incomingSends_(std::make_unique<ConditionSignal>(*this, Condition::IncomingSends)) {}

MessageQueue::~MessageQueue() = default;

Waitable& MessageQueue::Signal(Condition condition) {
  switch (condition) {
    case Condition::AnyInput: return *anyInput_;
    case Condition::NewInput: return *newInput_;
    case Condition::IncomingSends: return *incomingSends_;
  }
  return *anyInput_;
}

bool MessageQueue::ConditionLocked(Condition condition) const {
  switch (condition) {
    // Timers are left out because passing time notifies nobody; NextTimerDelayLocked tells how
    // long a wait may last before one is due.
    case Condition::AnyInput: return !sent_.empty() || !posted_.empty() || quitPending_ || changes_ != seen_;
    // A sent message that came after the owner last delivered them must not
    // be hidden by a look at the posted ones.
    case Condition::NewInput: return changes_ != seen_ || !sent_.empty();
    case Condition::IncomingSends: return !sent_.empty();
  }
  return false;
}

// Messages may remain queued after this, yet NewInput stays quiet until the next change, unless a
// sent message is waiting.
void MessageQueue::MarkSeenLocked() { seen_ = changes_; }

void MessageQueue::ChangedLocked() {
  ++changes_;
  anyInput_->ChangedLocked();
  newInput_->ChangedLocked();
  incomingSends_->ChangedLocked();
}

ErrorCode MessageQueue::PostLocked(const Message& message) {
  if (!alive_) return message.hwnd ? err::InvalidWindowHandle : kErrorInvalidThreadId;
  if (posted_.size() >= kMaxPosted) return kErrorNotEnoughQuota;
  posted_.push_back(message);
  ChangedLocked();
  return err::Success;
}

void MessageQueue::PostQuitLocked(int exitCode) {
  if (!alive_) return;
  // Quit is a flag, not a queue entry: it takes no place under kMaxPosted, and a second call just
  // replaces the exit code.
  quitPending_ = true;
  quitCode_ = exitCode;
  ChangedLocked();
}

ErrorCode MessageQueue::EnqueueSentLocked(const std::shared_ptr<SentMessage>& sent) {
  if (!alive_) return err::InvalidWindowHandle;
  sent_.push_back(sent);
  ChangedLocked();
  return err::Success;
}

std::shared_ptr<SentMessage> MessageQueue::TakeSentLocked() {
  if (sent_.empty()) return nullptr;
  std::shared_ptr<SentMessage> next = std::move(sent_.front());
  sent_.pop_front();
  // Leaving sent_ and becoming Running happen under one lock, so a message is either withdrawn by
  // its sender or run by the owner, not both.
  next->state = SentMessage::State::Running;
  return next;
}

bool MessageQueue::WithdrawSentLocked(const std::shared_ptr<SentMessage>& sent) {
  const auto it = std::find(sent_.begin(), sent_.end(), sent);
  // False means the message is no longer queued: the owner took it, or it was completed when its
  // window or the queue went away.
  if (it == sent_.end()) return false;
  sent_.erase(it);
  return true;
}

bool MessageQueue::TakeLocked(const MessageFilter& filter, bool remove, std::uint64_t now, Message& out) {
  // Posted messages come first, then quit, then timers, so quit waits until no posted message
  // matches the filter.
  if (TakePostedLocked(filter, remove, out)) return true;
  if (quitPending_) {
    // Going through a signed 64-bit value keeps the sign: exit code -1 sets every bit of wParam.
    out = Message{WindowHandle(), WM_QUIT, static_cast<WParam>(static_cast<std::int64_t>(quitCode_)), 0,
                  static_cast<std::uint32_t>(now)};
    if (remove) quitPending_ = false;
    return true;
  }
  return TakeTimerLocked(filter, remove, now, out);
}

bool MessageQueue::HasInputLocked(std::uint64_t now) {
  Message ignored;
  return !sent_.empty() || TakeLocked(MessageFilter{}, false, now, ignored);
}

bool MessageQueue::TakePostedLocked(const MessageFilter& filter, bool remove, Message& out) {
  const auto it = std::find_if(posted_.begin(), posted_.end(),
                               [&](const Message& m) { return filter.Matches(m.hwnd, m.message); });
  if (it == posted_.end()) return false;
  out = *it;
  if (remove) posted_.erase(it);
  return true;
}

bool MessageQueue::TakeTimerLocked(const MessageFilter& filter, bool remove, std::uint64_t now, Message& out) {
  Timer* earliest = nullptr;
  for (Timer& t : timers_) {
    if (t.due > now || !filter.Matches(t.hwnd, WM_TIMER)) continue;
    // With equal due times the timer earlier in the list wins.
    if (earliest == nullptr || t.due < earliest->due) earliest = &t;
  }
  if (earliest == nullptr) return false;
  out = Message{earliest->hwnd, WM_TIMER, earliest->id, 0, static_cast<std::uint32_t>(now)};
  if (remove) {
    // Periods missed while nobody looked are dropped, not delivered in a burst.
    earliest->due += earliest->periodMs;
    // With a period of 50 and due at 100, a look at 120 sets 150 and keeps the rhythm; a look at
    // 400 finds 150 already past and sets 450.
    if (earliest->due <= now) earliest->due = now + earliest->periodMs;
  }
  return true;
}

std::uintptr_t MessageQueue::SetTimerLocked(WindowHandle hwnd, std::uintptr_t id, std::uint32_t periodMs,
                                            std::uint64_t now) {
  const std::uint32_t period = std::clamp<std::uint32_t>(periodMs, kMinTimerPeriodMs, 0x7FFFFFFFu);
  auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A timer without a window whose id is not in use gets a fresh id instead of the caller's; a
  // window's timer keeps the id given. Setting an existing timer restarts its period.
  if (it == timers_.end() && !hwnd) {
    id = NewThreadTimerIdLocked();
    if (id == 0) return 0;
  }
  if (it != timers_.end()) {
    it->periodMs = period;
    it->due = now + period;
  } else {
    timers_.push_back(Timer{hwnd, id, period, now + period});
  }
  // Wakes an owner whose current wait was measured before this timer existed or changed.
  ChangedLocked();
  return id;
}

bool MessageQueue::KillTimerLocked(WindowHandle hwnd, std::uintptr_t id) {
  const auto before = timers_.size();
  std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return timers_.size() != before;
}

std::uintptr_t MessageQueue::NewThreadTimerIdLocked() {
  // Among size + 2 candidates at least one is neither 0 nor in use.
  for (std::size_t tries = 0; tries < timers_.size() + 2; ++tries) {
    const std::uintptr_t candidate = nextThreadTimerId_++;
    // Only timers without a window compete for these ids, since timers are looked up by window and
    // id together.
    const bool used = std::any_of(timers_.begin(), timers_.end(),
                                  [&](const Timer& t) { return !t.hwnd && t.id == candidate; });
    if (candidate != 0 && !used) return candidate;
  }
  return 0;
}

std::uint32_t MessageQueue::NextTimerDelayLocked(std::uint64_t now) const {
  if (timers_.empty()) return kInfinite;
  std::uint64_t delay = std::numeric_limits<std::uint64_t>::max();
  for (const Timer& t : timers_) delay = std::min<std::uint64_t>(delay, t.due > now ? t.due - now : 0);
  // An overdue timer gives 0. The cap keeps a long finite delay from being read as kInfinite.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(delay, kInfinite - 1));
}

void MessageQueue::DropWindowLocked(WindowHandle hwnd) {
  std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd; });
  std::erase_if(posted_, [&](const Message& m) { return m.hwnd == hwnd && m.message != WM_QUIT; });
  // Queued sends must be completed, not just erased: their senders are waiting on them and would
  // otherwise sit until a time-out or cancel.
  for (auto it = sent_.begin(); it != sent_.end();) {
    if ((*it)->hwnd != hwnd) {
      ++it;
      continue;
    }
    (*it)->CompleteLocked(0, err::InvalidWindowHandle);
    it = sent_.erase(it);
  }
}

void MessageQueue::CloseLocked() {
  alive_ = false;
  for (const auto& sent : sent_) sent->CompleteLocked(0, err::InvalidWindowHandle);
  sent_.clear();
  posted_.clear();
  timers_.clear();
  quitPending_ = false;
  ChangedLocked();
}

std::shared_ptr<const std::function<void()>> MessageQueue::SetWakeHookLocked(std::function<void()> hook) {
  // The old hook is handed back rather than destroyed here, so the caller can release it after
  // leaving the kernel lock. An empty hook leaves none set.
  auto previous = std::move(wakeHook_);
  if (hook) wakeHook_ = std::make_shared<const std::function<void()>>(std::move(hook));
  return previous;
}

}  // namespace plat
