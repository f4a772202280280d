#pragma once
// Windows, message queues, posting and sending, message loops and timers:
// the calls the suite's programs make to talk to their own threads and to
// each other.
//
// Windows. A window belongs to the thread that created it; its procedure
// (its class's, or one set later) runs only on that thread. Handles are
// never reused while anything could still hold them (WindowHandle.h); a call
// on a handle of a window that is gone fails with err::InvalidWindowHandle
// (1400). Destroying a window sends it WM_DESTROY, destroys its children,
// then sends WM_NCDESTROY; its timers, its posted messages and the messages
// still waiting to be sent to it go with it (senders get 1400). When a thread
// ends, its windows are removed without their procedures being called.
//
// Queues. Every thread that makes a message call gets a queue. PostMessage
// and PostThreadMessage append and return at once; one thread's posts to one
// queue arrive in the order they were made. SendMessage to a window of the
// calling thread calls the procedure directly; to a window of another thread
// it queues the message and waits until that thread has handled it, handling
// meanwhile the messages other threads send to the caller (two threads that
// send to each other never deadlock). A send to a window whose thread has
// ended, or that is destroyed before its turn, fails with 1400 instead of
// waiting. SendMessageTimeout gives up after the time-out (err::Timeout,
// 1460); a message its receiver had not started by then is withdrawn, one it
// had started runs to its end with the result thrown away.
//
// Parameters are passed as they are within a process, so pointers in them
// must stay valid until a send returns. WM_COPYDATA is copied for a send to
// another thread or process, so its data only has to live during the call;
// it can only be sent, never posted (kErrorMessageSyncOnly, 1159).
//
// Other programs. A window of a findable class (WindowClass::findable) can be
// found by the other processes of the same user with FindWindow, and messaged
// through its handle: PostMessage, SendMessage and SendMessageTimeout work
// across processes, carrying the message number and both parameters as
// numbers (and WM_COPYDATA's bytes, up to 1 MiB); IsWindow tells whether it
// still lives. The transport is described in MessageEndpoint.h. Failures
// reaching another process: 1400 when it has ended or the window is gone,
// err::AccessDenied (5) when the endpoint is not this user's, err::Timeout
// for a send that got no answer in time.
//
// Timers. SetTimer puts WM_TIMER (wParam = the id) into the window's queue
// every period of the platform clock, so under a VirtualClock they fire in
// virtual time. A due timer gives one WM_TIMER however many periods passed.
//
// GUI event loops. A Qt event loop drives a thread's queue with
// SetMessageWakeHook (called from whichever thread made something arrive),
// DispatchPendingMessages (runs what is there without blocking) and
// NextTimerDelayMs (when to look again for timers).
//
// A process made by fork() must exec before it makes any of these calls: its
// handles would carry its parent's process tag.
//
// Boolean results follow the "false, then LastError()" convention; every
// failure sets LastError().
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowProc.h"
#include "platform/sync/ThreadId.h"
#include "platform/sync/Wait.h"

namespace plat {

// --- classes ---------------------------------------------------------------
// False with ClassAlreadyExists (1410), InvalidParameter (an empty name, or
// one over 256 bytes), or the reason a findable class could not be published.
[[nodiscard]] bool RegisterClass(const WindowClass& windowClass);
// False with ClassDoesNotExist (1411) or kErrorClassHasWindows (1412).
bool UnregisterClass(std::string_view className);

// --- windows ---------------------------------------------------------------
// Sends WM_CREATE (lParam = createParam) before returning; a procedure that
// answers -1 makes the creation fail: the window is destroyed again and the
// result is null with GenFailure. Null also for a class that does not exist
// (ClassDoesNotExist) and a parent that is gone or belongs to another thread
// (InvalidWindowHandle).
[[nodiscard]] WindowHandle CreateWindow(std::string_view className, std::string_view title = {},
                                        WindowHandle parent = {}, LParam createParam = 0);
// Only the owning thread may destroy a window (AccessDenied otherwise).
bool DestroyWindow(WindowHandle hwnd);
// Asks the owning process for a window of another one.
[[nodiscard]] bool IsWindow(WindowHandle hwnd);

// WM_CLOSE destroys the window; every other message gives 0.
LResult DefWindowProc(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam);
LResult CallWindowProc(const WindowProc& proc, WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam);
// Subclassing: the window's procedure becomes `proc` (empty: DefWindowProc);
// the previous one is returned so that the new one can pass messages on.
// Windows of this process only; the owning thread should call it.
WindowProc SetWindowProc(WindowHandle hwnd, WindowProc proc);

// Window properties, this process's windows only (1400 otherwise).
bool SetWindowText(WindowHandle hwnd, std::string_view text);
[[nodiscard]] std::string GetWindowText(WindowHandle hwnd);
[[nodiscard]] std::string GetClassName(WindowHandle hwnd);
// The pointer-sized value a window keeps for its owner; Set returns the old one.
LParam SetWindowUserData(WindowHandle hwnd, LParam value);
[[nodiscard]] LParam GetWindowUserData(WindowHandle hwnd);
[[nodiscard]] WindowHandle GetParent(WindowHandle hwnd);
// The id of the thread that owns a window of this process; 0 otherwise.
[[nodiscard]] ThreadId GetWindowThreadId(WindowHandle hwnd);

// A top-level window of the class (compared without regard to ASCII case)
// and, when given, that title (compared exactly): first among this process's
// windows, then among the findable windows of the user's other processes.
// An empty class with a title finds a window of any class by its title
// alone, as Windows' FindWindow with no class does.
// Null when there is none (LastError() = Success); processes that have
// ended meanwhile are skipped and their registrations removed.
[[nodiscard]] WindowHandle FindWindow(std::string_view className,
                                      std::optional<std::string_view> title = std::nullopt);
// The same among this process's windows only; findableOnly restricts it to
// findable classes (what another process may see).
[[nodiscard]] WindowHandle FindLocalWindow(std::string_view className, std::optional<std::string_view> title,
                                           bool findableOnly);

// --- posting and sending --------------------------------------------------
// A null hwnd posts to the calling thread. Fails with 1400, 1159 (WM_COPYDATA),
// kErrorNotEnoughQuota (the queue holds 10000 messages).
bool PostMessage(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam);
// Fails with kErrorInvalidThreadId when the thread has no queue (it has made
// no message call yet; see EnsureMessageQueue) or has ended.
bool PostThreadMessage(ThreadId thread, MessageId message, WParam wParam, LParam lParam);
// The calling thread's loop ends: WM_QUIT (wParam = exitCode) comes once the
// posted messages are taken.
void PostQuitMessage(int exitCode);

// The procedure's result; 0 with LastError() set when the send failed
// (LastError() is Success after a send that worked).
LResult SendMessage(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam);
// False on failure or time-out (err::Timeout); *result gets the result.
bool SendMessageTimeout(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam,
                        std::uint32_t timeoutMs, LResult* result);

// --- retrieving and dispatching --------------------------------------------
// Blocks until a message passes the filter (see MessageQueue.h for order and
// filters). 1 for a message, 0 for WM_QUIT, -1 when the filter names a
// window that is not one of the calling thread's (1400).
[[nodiscard]] int GetMessage(Message& out, WindowHandle hwnd = {}, MessageId first = 0, MessageId last = 0);
// Never blocks. flags: PM_REMOVE or PM_NOREMOVE (PM_NOYIELD is accepted).
[[nodiscard]] bool PeekMessage(Message& out, WindowHandle hwnd, MessageId first, MessageId last, unsigned flags);
// Calls the procedure of msg.hwnd (a window of the calling thread); 0 for a
// thread message or a window that is gone.
LResult DispatchMessage(const Message& msg);
// Blocks until the calling thread's queue has something to take: a posted
// or sent message, the quit request or a timer that is due.
bool WaitMessage();
// GetMessage and DispatchMessage until WM_QUIT; returns its exit code.
int RunMessageLoop();

// Waits until one of the objects is signalled (kWaitObject0 + i) or the
// calling thread's queue has a message to take (kWaitObject0 + objects.size()):
// a message posted or sent to it, its quit request or a timer that is due.
// Messages already waiting count too, not only new ones. kWaitTimeout,
// kWaitFailed as Wait.h; at most kMaxWaitObjects - 1 objects.
[[nodiscard]] WaitResult MsgWaitForMultipleObjects(std::span<Waitable* const> objects, std::uint32_t timeoutMs);

// --- timers -----------------------------------------------------------------
// Starts or restarts timer `id` of the window (a window of this process);
// hwnd null makes a thread timer whose id is chosen here. Periods below 10 ms
// are 10 ms. Returns the id, 0 on failure (1400).
std::uintptr_t SetTimer(WindowHandle hwnd, std::uintptr_t id, std::uint32_t periodMs);
// False (InvalidParameter) when there is no such timer. A WM_TIMER of that
// timer not yet taken is never delivered.
bool KillTimer(WindowHandle hwnd, std::uintptr_t id);

// --- driving a queue from another event loop ---------------------------------
// Gives the calling thread its queue now, so that other threads can post to
// it before it first looks for messages.
void EnsureMessageQueue();
// The calling thread's hook, called without locks from the thread that posts,
// sends, sets a timer or quits for it; empty removes it. It must only wake
// the loop (and must not block); the loop then calls DispatchPendingMessages.
void SetMessageWakeHook(std::function<void()> hook);
// Handles the sent messages, then removes and dispatches up to `max` posted
// or timer messages, without blocking. Taking WM_QUIT stops it and gives its
// exit code: the loop that drives the queue should end then.
struct PumpResult {
  std::size_t dispatched = 0;
  std::optional<int> quitCode;
};
PumpResult DispatchPendingMessages(std::size_t max = SIZE_MAX);
// Milliseconds until the calling thread's next timer is due (kInfinite: none).
[[nodiscard]] std::uint32_t NextTimerDelayMs();

}  // namespace plat
