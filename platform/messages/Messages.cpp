/*
 * Lets threads register window classes, create and destroy windows, and exchange messages through
 * per-thread queues. State lives in the window table and the queues, and is read or changed under
 * the one kernel lock; window procedures, wake hooks and remote calls run after it is released. A
 * handle is first resolved to a local record or passed to the remote side, then the message goes
 * into the owning thread's queue or is sent directly. The owner takes messages out with
 * GetMessage, PeekMessage or DispatchPendingMessages, and each of these lets waiting sent messages
 * run first.
 */
#include "platform/messages/Messages.h"

#include <algorithm>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/messages/Dispatcher.h"
#include "platform/messages/EndpointNames.h"
#include "platform/messages/MessageEndpoint.h"
#include "platform/messages/RemoteWindows.h"
#include "platform/messages/WindowTable.h"

namespace plat {

namespace {

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(ErrorCode code) {
  SetLastError(code);
  return false;
}

bool Succeed() {
  SetLastError(err::Success);
  return true;
}

WindowTable& Table() { return WindowTable::Instance(); }

// Runs `change` on the record of a local window under the kernel lock.
template <class Change>
bool WithWindow(WindowHandle hwnd, Change&& change) {
  // The change runs with the kernel lock held, so it should only copy or swap fields and never
  // call a window procedure. Success is written to the last error too, which lets getters built on
  // this tell a genuine 0 or empty string from an unknown handle.
  auto lock = Waitable::LockKernel();
  const auto window = Table().FindLocked(hwnd);
  if (!window) return Fail(err::InvalidWindowHandle);
  change(*window);
  return Succeed();
}

// No title given matches every window, while an empty title matches only windows whose title is
// empty. The comparison is exact, including case.
bool TitleMatches(const WindowRecord& window, std::optional<std::string_view> title) {
  return !title || window.title == *title;
}

// Posts to a queue and wakes its loop; the kernel lock must not be held.
bool PostToQueue(const std::shared_ptr<MessageQueue>& queue, const Message& message) {
  // The hook is shared, so the copy taken under the lock stays valid even if the owner replaces it
  // before Wake runs. Declared outside the block, it is also released without the lock.
  std::shared_ptr<const std::function<void()>> hook;
  {
    auto lock = Waitable::LockKernel();
    if (const ErrorCode e = queue->PostLocked(message); e != err::Success) return Fail(e);
    hook = queue->WakeHookLocked();
  }
  Dispatcher::Wake(hook);
  return Succeed();
}

Message MakeMessage(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam) {
  return Message{hwnd, message, wParam, lParam, TickCount()};
}

// Takes the next message the filter allows, after handling sent messages.
bool TakeNext(MessageQueue& queue, const MessageFilter& filter, bool remove, Message& out) {
  // Delivery runs window procedures, so it comes before the lock is taken. The tick is read
  // afterwards, so a timer that fell due while those procedures ran is already found by this look.
  Dispatcher::DeliverSentMessages(queue);
  const std::uint64_t now = TickCount64();
  auto lock = Waitable::LockKernel();
  if (queue.TakeLocked(filter, remove, now, out)) return true;
  // Marking happens under the same lock as the look that found nothing. If the lock were dropped
  // in between, a message posted there would be marked as seen and the owner could sleep past it.
  queue.MarkSeenLocked();
  return false;
}

bool FilterIsValid(WindowHandle hwnd) {
  // A null handle and the thread-only marker name no window, so there is nothing to look up. Any
  // other handle must belong to the calling thread, because a thread retrieves only from its own
  // queue.
  if (!hwnd || hwnd == kThreadMessagesOnly) return true;
  auto lock = Waitable::LockKernel();
  const auto window = Table().FindLocked(hwnd);
  return window && window->queue == Table().CurrentQueueLocked();
}

std::uint32_t TimerDelay(MessageQueue& queue) {
  const std::uint64_t now = TickCount64();
  auto lock = Waitable::LockKernel();
  return queue.NextTimerDelayLocked(now);
}

void DestroyTree(const std::shared_ptr<WindowRecord>& window);

}  // namespace

// --- classes ---------------------------------------------------------------

bool RegisterClass(const WindowClass& windowClass) {
  // The length limit comes from the endpoint names but applies to classes that are not findable as
  // well.
  if (windowClass.name.empty() || windowClass.name.size() > EndpointNames::kMaxClassName) {
    return Fail(err::InvalidParameter);
  }
  auto record = std::make_shared<ClassRecord>();
  record->name = windowClass.name;
  record->proc = std::make_shared<const WindowProc>(windowClass.proc);
  record->findable = windowClass.findable;
  {
    auto lock = Waitable::LockKernel();
    // The name is claimed locally before it is published. A duplicate therefore fails here,
    // without touching the publication of the class that already holds the name.
    if (!Table().AddClassLocked(record)) return Fail(err::ClassAlreadyExists);
  }
  if (!record->findable) return Succeed();
  if (const ErrorCode e = MessageEndpoint::Instance().Publish(record->name); e != err::Success) {
    auto lock = Waitable::LockKernel();
    // Undoes the local registration, so that a failed publish leaves the name free for another
    // attempt.
    Table().RemoveClassLocked(record->name);
    return Fail(e);
  }
  return Succeed();
}

bool UnregisterClass(std::string_view className) {
  std::shared_ptr<ClassRecord> record;
  {
    auto lock = Waitable::LockKernel();
    record = Table().FindClassLocked(className);
    if (!record) return Fail(err::ClassDoesNotExist);
    // The window count is checked under the same lock that removes the class, so CreateWindow
    // cannot find the class and add a window between the two steps.
    if (record->windows != 0) return Fail(kErrorClassHasWindows);
    Table().RemoveClassLocked(className);
  }
  if (record->findable) MessageEndpoint::Instance().Withdraw(record->name);
  return Succeed();
}

// --- windows ---------------------------------------------------------------

WindowHandle CreateWindow(std::string_view className, std::string_view title, WindowHandle parent, LParam createParam) {
  // Declared before the lock so that the early returns release the record after the lock is gone.
  auto window = std::make_shared<WindowRecord>();
  {
    auto lock = Waitable::LockKernel();
    window->cls = Table().FindClassLocked(className);
    if (!window->cls) {
      SetLastError(err::ClassDoesNotExist);
      return {};
    }
    window->queue = Table().CurrentQueueLocked();
    if (parent) {
      const auto parentRecord = Table().FindLocked(parent);
      // A parent must belong to the calling thread and must not be on its way out: DestroyTree may
      // already have copied its child list and would miss a window added now.
      if (!parentRecord || parentRecord->queue != window->queue || parentRecord->destroying) {
        SetLastError(err::InvalidWindowHandle);
        return {};
      }
    }
    // The procedure is taken from the class at creation. SetWindowProc later replaces it for this
    // window alone, leaving the class and its other windows as they are.
    window->proc = window->cls->proc;
    window->title = std::string(title);
    window->parent = parent;
    Table().AddLocked(window);
  }
  ErrorCode error = err::Success;
  // The window is already in the table here, so its procedure can use the handle while handling
  // WM_CREATE. The lock is released because that procedure may call back into these functions.
  const LResult created = Dispatcher::CallWindow(window->handle, WM_CREATE, 0, createParam, error);
  if (error == err::Success && created == -1) {
    // A result of -1 refuses the creation. The error is set after DestroyWindow, which would
    // otherwise overwrite it with its own success.
    DestroyWindow(window->handle);
    SetLastError(err::GenFailure);
    return {};
  }
  if (error != err::Success) {
    SetLastError(error);  // destroyed by its own WM_CREATE
    return {};
  }
  SetLastError(err::Success);
  return window->handle;
}

namespace {

// The caller must already have set `destroying` and must hold a reference, which keeps the record
// alive after the table drops it. For parent P with child C the order is: WM_DESTROY to P,
// WM_DESTROY to C, WM_NCDESTROY to C, C removed, WM_NCDESTROY to P, P removed. Errors from the
// procedures do not stop the teardown.
void DestroyTree(const std::shared_ptr<WindowRecord>& window) {
  ErrorCode ignored = err::Success;
  (void)Dispatcher::CallWindow(window->handle, WM_DESTROY, 0, 0, ignored);
  std::vector<WindowHandle> children;
  {
    auto lock = Waitable::LockKernel();
    // Copied after WM_DESTROY has run, so children the procedure destroyed or added itself are
    // taken into account. The loop needs its own copy because the lock is released while
    // procedures run and the list may change.
    children = window->children;
  }
  for (const WindowHandle child : children) {
    std::shared_ptr<WindowRecord> record;
    {
      auto lock = Waitable::LockKernel();
      record = Table().FindLocked(child);
      // A child may have gone since the copy, or be in the middle of its own destruction further
      // up the call stack; either way it must not be torn down twice.
      if (!record || record->destroying) continue;
      record->destroying = true;
    }
    DestroyTree(record);
  }
  (void)Dispatcher::CallWindow(window->handle, WM_NCDESTROY, 0, 0, ignored);
  auto lock = Waitable::LockKernel();
  Table().RemoveLocked(*window);
}

}  // namespace

bool DestroyWindow(WindowHandle hwnd) {
  std::shared_ptr<WindowRecord> window;
  {
    auto lock = Waitable::LockKernel();
    window = Table().FindLocked(hwnd);
    if (!window) return Fail(err::InvalidWindowHandle);
    // Only the owning thread may destroy a window, since DestroyTree calls the window procedures
    // directly.
    if (window->queue != Table().CurrentQueueLocked()) return Fail(err::AccessDenied);
    // A procedure that destroys its window again from WM_DESTROY changes nothing.
    if (window->destroying) return Succeed();
    // Set under the same lock as the test above, so the teardown starts once. It also hides the
    // window from FindLocalWindow and bars it as a parent.
    window->destroying = true;
  }
  DestroyTree(window);
  return Succeed();
}

bool IsWindow(WindowHandle hwnd) {
  if (!hwnd) return false;
  if (!WindowTable::IsLocal(hwnd)) return RemoteWindows::IsWindow(hwnd);
  auto lock = Waitable::LockKernel();
  return Table().FindLocked(hwnd) != nullptr;
}

LResult DefWindowProc(WindowHandle hwnd, MessageId message, WParam, LParam) {
  constexpr MessageId kNcCreate = 0x0081;  // sent by CreateWindowEx only: go on creating
  // Closing destroys the window unless its own procedure handles WM_CLOSE without passing it on.
  // Everything else yields 0, which for WM_CREATE means that creation goes on.
  if (message == WM_CLOSE) DestroyWindow(hwnd);
  return message == kNcCreate ? 1 : 0;
}

LResult CallWindowProc(const WindowProc& proc, WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam) {
  // An empty procedure means default handling, so the empty value SetWindowProc returns for an
  // unknown window can be passed here.
  if (proc) return proc(hwnd, message, wParam, lParam);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

WindowProc SetWindowProc(WindowHandle hwnd, WindowProc proc) {
  std::shared_ptr<const WindowProc> previous;
  // Built before the lock, and the old procedure is swapped out rather than overwritten, so that
  // its captured objects are never destroyed under the lock.
  auto replacement = std::make_shared<const WindowProc>(std::move(proc));
  if (!WithWindow(hwnd, [&](WindowRecord& w) { previous = std::exchange(w.proc, replacement); })) return {};
  return previous ? *previous : WindowProc{};
}

bool SetWindowText(WindowHandle hwnd, std::string_view text) {
  return WithWindow(hwnd, [&](WindowRecord& w) { w.title = std::string(text); });
}

std::string GetWindowText(WindowHandle hwnd) {
  std::string text;
  WithWindow(hwnd, [&](WindowRecord& w) { text = w.title; });
  return text;
}

std::string GetClassName(WindowHandle hwnd) {
  std::string name;
  WithWindow(hwnd, [&](WindowRecord& w) { name = w.cls->name; });
  return name;
}

LParam SetWindowUserData(WindowHandle hwnd, LParam value) {
  LParam previous = 0;
  WithWindow(hwnd, [&](WindowRecord& w) { previous = std::exchange(w.userData, value); });
  // A previous value of 0 and an unknown window both return 0; only the last error tells them
  // apart.
  return previous;
}

LParam GetWindowUserData(WindowHandle hwnd) {
  LParam value = 0;
  WithWindow(hwnd, [&](WindowRecord& w) { value = w.userData; });
  return value;
}

WindowHandle GetParent(WindowHandle hwnd) {
  WindowHandle parent;
  WithWindow(hwnd, [&](WindowRecord& w) { parent = w.parent; });
  return parent;
}

ThreadId GetWindowThreadId(WindowHandle hwnd) {
  ThreadId tid = 0;
  WithWindow(hwnd, [&](WindowRecord& w) { tid = w.queue->owner(); });
  return tid;
}

WindowHandle FindLocalWindow(std::string_view className, std::optional<std::string_view> title, bool findableOnly) {
  // An empty class name acts as a wildcard, but only together with a title. Class names compare
  // without regard to case, and the first match in the table's top-level order wins.
  if (className.empty() && !title) return {};  // by title alone, or not at all
  auto lock = Waitable::LockKernel();
  for (const auto& window : Table().TopLevelLocked()) {
    if (window->destroying || (findableOnly && !window->cls->findable)) continue;
    if ((className.empty() || EndpointNames::EqualNoCase(window->cls->name, className)) && TitleMatches(*window, title)) {
      return window->handle;
    }
  }
  return {};
}

WindowHandle FindWindow(std::string_view className, std::optional<std::string_view> title) {
  SetLastError(err::Success);
  // Windows of this process win over remote ones, and here classes that are not findable count
  // too. Finding nothing is no error: the result is null and the last error is Success.
  if (const WindowHandle local = FindLocalWindow(className, title, false)) return local;
  const WindowHandle remote = RemoteWindows::Find(className, title);
  SetLastError(err::Success);
  return remote;
}

// --- posting and sending --------------------------------------------------

bool PostMessage(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam) {
  // The parameter points at data that is valid only for the length of a call, and a posted message
  // would be read after the call returned.
  if (message == WM_COPYDATA) return Fail(kErrorMessageSyncOnly);
  // Without a window the message goes to the calling thread's own queue.
  if (!hwnd) return PostToQueue(Table().CurrentQueue(), MakeMessage({}, message, wParam, lParam));
  if (!WindowTable::IsLocal(hwnd)) {
    const ErrorCode e = RemoteWindows::Post(hwnd, message, wParam, lParam);
    return e == err::Success ? Succeed() : Fail(e);
  }
  std::shared_ptr<MessageQueue> queue;
  {
    auto lock = Waitable::LockKernel();
    const auto window = Table().FindLocked(hwnd);
    if (!window) return Fail(err::InvalidWindowHandle);
    // Holding the queue keeps it alive once the lock is released, which is needed because
    // PostToQueue takes the lock itself. If the thread ends in between, the post fails there.
    queue = window->queue;
  }
  return PostToQueue(queue, MakeMessage(hwnd, message, wParam, lParam));
}

bool PostThreadMessage(ThreadId thread, MessageId message, WParam wParam, LParam lParam) {
  if (message == WM_COPYDATA) return Fail(kErrorMessageSyncOnly);
  std::shared_ptr<MessageQueue> queue;
  {
    auto lock = Waitable::LockKernel();
    queue = Table().QueueOfThreadLocked(thread);
  }
  if (!queue) return Fail(kErrorInvalidThreadId);
  return PostToQueue(queue, MakeMessage({}, message, wParam, lParam));
}

void PostQuitMessage(int exitCode) {
  std::shared_ptr<const std::function<void()>> hook;
  {
    auto lock = Waitable::LockKernel();
    const auto queue = Table().CurrentQueueLocked();
    queue->PostQuitLocked(exitCode);
    hook = queue->WakeHookLocked();
  }
  // A GUI loop that is about to sleep must see the quit, as it sees a post.
  Dispatcher::Wake(hook);
}

LResult SendMessage(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam) {
  LResult result = 0;
  // A failed send returns 0, which a procedure may also return; the last error tells the two
  // apart.
  SendMessageTimeout(hwnd, message, wParam, lParam, kInfinite, &result);
  return result;
}

bool SendMessageTimeout(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam, std::uint32_t timeoutMs,
                        LResult* result) {
  LResult value = 0;
  // This start value is what a null handle reports, as neither branch below runs for it.
  ErrorCode e = err::InvalidWindowHandle;
  if (hwnd && WindowTable::IsLocal(hwnd)) {
    e = Dispatcher::SendLocal(hwnd, message, wParam, lParam, timeoutMs, nullptr, value);
  } else if (hwnd) {
    e = RemoteWindows::Send(hwnd, message, wParam, lParam, timeoutMs, value);
  }
  // Written on failure as well, so the caller's variable is never left unset.
  if (result) *result = value;
  return e == err::Success ? Succeed() : Fail(e);
}

// --- retrieving and dispatching --------------------------------------------

int GetMessage(Message& out, WindowHandle hwnd, MessageId first, MessageId last) {
  if (!FilterIsValid(hwnd)) {
    SetLastError(err::InvalidWindowHandle);
    return -1;
  }
  const auto queue = Table().CurrentQueue();
  const MessageFilter filter{hwnd, first, last};
  // The wait uses NewInput because messages the filter leaves behind would keep AnyInput set and
  // make this loop spin. A post that arrives between the look and the wait sets NewInput, so the
  // wait ends at once. With a timer due in 40 ms the wait lasts at most 40 ms, and the next look
  // takes the WM_TIMER.
  while (!TakeNext(*queue, filter, true, out)) {
    // Anything new, or the next timer falling due, makes it look again.
    (void)WaitOne(queue->Signal(MessageQueue::Condition::NewInput), TimerDelay(*queue));
  }
  SetLastError(err::Success);
  return out.message == WM_QUIT ? 0 : 1;
}

bool PeekMessage(Message& out, WindowHandle hwnd, MessageId first, MessageId last, unsigned flags) {
  if (!FilterIsValid(hwnd)) return Fail(err::InvalidWindowHandle);
  const auto queue = Table().CurrentQueue();
  // Without PM_REMOVE the message stays queued and the next look can return it again. Sent
  // messages are delivered in either case.
  const bool found = TakeNext(*queue, MessageFilter{hwnd, first, last}, (flags & PM_REMOVE) != 0, out);
  SetLastError(err::Success);
  return found;
}

LResult DispatchMessage(const Message& msg) {
  // Thread messages have no window procedure to go to, so a loop that expects them must handle
  // them before dispatching.
  if (!msg.hwnd || msg.message == WM_QUIT) return 0;
  ErrorCode error = err::Success;
  const LResult result = Dispatcher::CallWindow(msg.hwnd, msg.message, msg.wParam, msg.lParam, error);
  SetLastError(error);
  return result;
}

bool WaitMessage() {
  const auto queue = Table().CurrentQueue();
  Waitable* none[1] = {};
  // With no objects in the span, the queue has index 0, so kWaitObject0 stands for the queue
  // itself. The array exists only to give the empty span a pointer.
  const WaitResult r = MsgWaitForMultipleObjects(std::span<Waitable* const>(none, 0), kInfinite);
  auto lock = Waitable::LockKernel();
  // The wait also ends when the queue has been closed, which must not be reported as input.
  return r == kWaitObject0 && queue->AliveLocked();
}

int RunMessageLoop() {
  Message msg;
  int r;
  while ((r = GetMessage(msg)) > 0) DispatchMessage(msg);
  // The loop ends on 0 for WM_QUIT and on -1 for an error. Going through the signed type keeps
  // negative exit codes: a wParam with all 64 bits set comes back as -1.
  return r == 0 ? static_cast<int>(static_cast<std::int64_t>(msg.wParam)) : -1;
}

WaitResult MsgWaitForMultipleObjects(std::span<Waitable* const> objects, std::uint32_t timeoutMs) {
  // The queue takes one of the wait slots, so callers may pass at most kMaxWaitObjects - 1
  // objects.
  if (objects.size() + 1 > kMaxWaitObjects) {
    SetLastError(err::InvalidParameter);
    return kWaitFailed;
  }
  const auto queue = Table().CurrentQueue();
  std::vector<Waitable*> all(objects.begin(), objects.end());
  all.push_back(&queue->Signal(MessageQueue::Condition::AnyInput));
  // The queue is waited on last, so the caller's objects keep their own indexes. With 3 objects,
  // kWaitObject0 + 3 means there is input.
  const std::size_t queueIndex = objects.size();
  const std::uint64_t start = TickCount64();
  for (;;) {
    const std::uint64_t now = TickCount64();
    const std::uint64_t elapsed = now - start;
    std::uint32_t remaining = kInfinite;
    // Measured from the start of the call, so repeated wakes do not extend the timeout. With a
    // timeout of 500 and 120 ms gone, 380 remain; a timer due in 50 ms shortens this wait to 50
    // and sets timerFirst, so its timeout leads to a check of the queue instead of kWaitTimeout.
    if (timeoutMs != kInfinite) remaining = elapsed >= timeoutMs ? 0 : static_cast<std::uint32_t>(timeoutMs - elapsed);
    const std::uint32_t timerDelay = TimerDelay(*queue);
    const bool timerFirst = timerDelay < remaining;
    const WaitResult r = WaitAny(all, timerFirst ? timerDelay : remaining);
    if (r == kWaitTimeout && !timerFirst) return kWaitTimeout;
    // One of the caller's objects, or a failed wait, is passed on unchanged.
    if (r != kWaitTimeout && r != kWaitObject0 + queueIndex) return r;
    // The queue woke us, or a timer may be due: is there really something to take?
    const std::uint64_t later = TickCount64();
    auto lock = Waitable::LockKernel();
    // A closed queue gets no more input, so waiting on would be pointless; WaitMessage checks for
    // this case afterwards.
    if (!queue->AliveLocked()) return static_cast<WaitResult>(kWaitObject0 + queueIndex);
    if (queue->HasInputLocked(later)) return static_cast<WaitResult>(kWaitObject0 + queueIndex);
    queue->MarkSeenLocked();
  }
}

// --- timers -----------------------------------------------------------------

std::uintptr_t SetTimer(WindowHandle hwnd, std::uintptr_t id, std::uint32_t periodMs) {
  std::shared_ptr<const std::function<void()>> hook;
  std::uintptr_t result = 0;
  const std::uint64_t now = TickCount64();
  std::shared_ptr<MessageQueue> queue;  // released after the lock
  {
    auto lock = Waitable::LockKernel();
    if (hwnd) {
      const auto window = Table().FindLocked(hwnd);
      if (!window) {
        SetLastError(err::InvalidWindowHandle);
        return 0;
      }
      // The timer goes to the queue of the window's thread, which need not be the caller, and that
      // thread receives the WM_TIMER.
      queue = window->queue;
    } else {
      queue = Table().CurrentQueueLocked();
    }
    result = queue->SetTimerLocked(hwnd, id, periodMs, now);
    hook = queue->WakeHookLocked();
  }
  // An event loop that is already asleep chose its delay without this timer, so it has to wake and
  // ask for NextTimerDelayMs again.
  Dispatcher::Wake(hook);
  SetLastError(result ? err::Success : err::NotEnoughMemory);
  return result;
}

bool KillTimer(WindowHandle hwnd, std::uintptr_t id) {
  std::shared_ptr<MessageQueue> queue;  // released after the lock
  auto lock = Waitable::LockKernel();
  if (hwnd) {
    const auto window = Table().FindLocked(hwnd);
    if (!window) return Fail(err::InvalidWindowHandle);
    queue = window->queue;
  } else {
    queue = Table().CurrentQueueLocked();
  }
  // The handle must be the one the timer was set with, null for a thread timer. A timer that does
  // not exist gives InvalidParameter.
  return queue->KillTimerLocked(hwnd, id) ? Succeed() : Fail(err::InvalidParameter);
}

// --- driving a queue from another event loop ---------------------------------

void EnsureMessageQueue() { (void)Table().CurrentQueue(); }

// The hook belongs to the calling thread's queue, so an event loop has to install it from its own
// thread.
void SetMessageWakeHook(std::function<void()> hook) {
  std::shared_ptr<const std::function<void()>> previous;  // dropped after the lock
  auto lock = Waitable::LockKernel();
  previous = Table().CurrentQueueLocked()->SetWakeHookLocked(std::move(hook));
}

PumpResult DispatchPendingMessages(std::size_t max) {
  PumpResult result;
  const auto queue = Table().CurrentQueue();
  Message msg;
  // The count is tested first, so no message is taken and then left undispatched: with a max of 3
  // and five posted messages, three run and two stay queued. A max of 0 does not deliver sent
  // messages either.
  while (result.dispatched < max && TakeNext(*queue, MessageFilter{}, true, msg)) {
    if (msg.message == WM_QUIT) {
      // The quit request has left the queue and is not counted as dispatched. The caller must act
      // on quitCode now, as a later call will not report this request again.
      result.quitCode = static_cast<int>(static_cast<std::int64_t>(msg.wParam));
      return result;
    }
    DispatchMessage(msg);
    ++result.dispatched;
  }
  return result;
}

// The delay is valid only at the moment of the call; a loop should ask again after each pump and
// each wake.
std::uint32_t NextTimerDelayMs() { return TimerDelay(*Table().CurrentQueue()); }

}  // namespace plat
