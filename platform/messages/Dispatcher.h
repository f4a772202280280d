#pragma once
// Runs window procedures and carries sent messages between threads: the
// engine under SendMessage, GetMessage and the endpoint that serves other
// processes.
//
// No lock is held while a procedure runs. A thread waiting for its own send
// to be handled keeps handling the messages other threads send to it, so
// sends in both directions between two threads never deadlock.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/core/Errors.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/SentMessage.h"
#include "platform/sync/Wait.h"

namespace plat {

class Dispatcher {
 public:
  // The procedure of a window of the calling thread. InvalidWindowHandle for
  // a window that is gone or belongs to another thread (then 0).
  [[nodiscard]] static LResult CallWindow(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam,
                                          ErrorCode& error);

  // Handles every message other threads have sent to the calling thread.
  static void DeliverSentMessages(MessageQueue& queue);

  // WaitAny on `objects` that handles, meanwhile, the messages sent to the
  // calling thread. Same results as WaitAny.
  [[nodiscard]] static WaitResult WaitServingSends(std::span<Waitable* const> objects, std::uint32_t timeoutMs);

  // Sends a message to a window of this process and waits for its result:
  // directly when the window is the calling thread's, else through its queue.
  // `cancel`, when given and signalled, ends the wait like a time-out does
  // (OperationAborted). Errors: InvalidWindowHandle, Timeout.
  [[nodiscard]] static ErrorCode SendLocal(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam,
                                           std::uint32_t timeoutMs, Waitable* cancel, LResult& result);

  // Calls the wake hook of a queue (taken under the kernel lock), without locks.
  static void Wake(const std::shared_ptr<const std::function<void()>>& hook);
};

}  // namespace plat
