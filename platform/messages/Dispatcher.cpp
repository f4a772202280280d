/*
 * Gets a message to a window's procedure, on the calling thread or across threads. For a window of
 * another thread, SendLocal queues a SentMessage on the owner's queue, wakes the owner and waits.
 * The owner takes it in DeliverSentMessages, runs the procedure through CallWindow and completes
 * it, which ends the wait. The kernel lock guards window lookup, queue and message state, and is
 * released before a procedure or wake hook runs.
 */
#include "platform/messages/Dispatcher.h"

#include <vector>

#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowTable.h"

namespace plat {

LResult Dispatcher::CallWindow(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam, ErrorCode& error) {
  // This copy keeps the procedure alive once the lock is gone, even if the window is destroyed or
  // given another procedure while it runs.
  std::shared_ptr<const WindowProc> proc;
  {
    auto lock = Waitable::LockKernel();
    WindowTable& table = WindowTable::Instance();
    const auto window = table.FindLocked(hwnd);
    if (!window || window->queue != table.CurrentQueueLocked()) {
      error = err::InvalidWindowHandle;
      return 0;
    }
    proc = window->proc;
  }
  error = err::Success;
  if (proc && *proc) return (*proc)(hwnd, message, wParam, lParam);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void Dispatcher::DeliverSentMessages(MessageQueue& queue) {
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      auto lock = Waitable::LockKernel();
      sent = queue.TakeSentLocked();
    }
    // The queue is looked at again after each procedure, so messages that arrive while one runs
    // are handled in the same call.
    if (!sent) return;
    ErrorCode error = err::Success;
    const LResult result = CallWindow(sent->hwnd, sent->message, sent->wParam, sent->lParam, error);
    auto lock = Waitable::LockKernel();
    sent->CompleteLocked(result, error);
  }
}

WaitResult Dispatcher::WaitServingSends(std::span<Waitable* const> objects, std::uint32_t timeoutMs) {
  const auto queue = WindowTable::Instance().CurrentQueue();
  std::vector<Waitable*> all(objects.begin(), objects.end());
  // The signal goes last, so its index is objects.size() and the caller's own indexes keep their
  // meaning.
  all.push_back(&queue->Signal(MessageQueue::Condition::IncomingSends));
  const std::uint64_t start = TickCount64();
  for (;;) {
    std::uint32_t remaining = timeoutMs;
    if (timeoutMs != kInfinite) {
      const std::uint64_t elapsed = TickCount64() - start;
      // Time spent in procedures counts: of 1000 ms with 300 gone, 700 remain, and from 1000 on
      // the wait only polls.
      remaining = elapsed >= timeoutMs ? 0 : static_cast<std::uint32_t>(timeoutMs - elapsed);
    }
    const WaitResult r = WaitAny(all, remaining);
    if (r != kWaitObject0 + objects.size()) return r;
    DeliverSentMessages(*queue);
  }
}

ErrorCode Dispatcher::SendLocal(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam,
                                std::uint32_t timeoutMs, Waitable* cancel, LResult& result) {
  result = 0;
  auto lock = Waitable::LockKernel();
  WindowTable& table = WindowTable::Instance();
  const auto window = table.FindLocked(hwnd);
  if (!window) return err::InvalidWindowHandle;
  // On the window's own thread the call is direct, so timeoutMs and cancel play no part.
  if (window->queue == table.CurrentQueueLocked()) {
    lock.unlock();
    ErrorCode error = err::Success;
    result = CallWindow(hwnd, message, wParam, lParam, error);
    return error;
  }
  const auto target = window->queue;
  const auto sent = std::make_shared<SentMessage>(hwnd, message, wParam, lParam);
  if (const ErrorCode e = target->EnqueueSentLocked(sent); e != err::Success) return e;
  const auto hook = target->WakeHookLocked();
  lock.unlock();
  Wake(hook);

  Waitable* objects[2] = {sent.get(), cancel};
  const WaitResult r = WaitServingSends(std::span<Waitable* const>(objects, cancel ? 2 : 1), timeoutMs);
  ErrorCode outcome = err::Success;
  lock.lock();
  // The state decides, not r: a message completed between the time-out and this lock still returns
  // its result.
  if (sent->state == SentMessage::State::Done) {
    result = sent->result;
    outcome = sent->error;
  } else {
    // Not handled in time: a message nobody started is taken back; one that
    // is running finishes without anyone reading its result.
    target->WithdrawSentLocked(sent);
    outcome = r == kWaitFailed ? err::GenFailure : r == kWaitTimeout ? err::Timeout : err::OperationAborted;
  }
  // Waitables and queues are never destroyed under the kernel lock: their
  // destructors take it.
  lock.unlock();
  return outcome;
}

void Dispatcher::Wake(const std::shared_ptr<const std::function<void()>>& hook) {
  if (hook && *hook) (*hook)();
}

}  // namespace plat
