#pragma once
// One message sent from one thread to a window of another, while the sender
// waits: the sender holds it and waits on it; the receiving thread's queue
// holds it until it has run the handler and stored the result.
//
// All members are kept under the kernel lock (Waitable::LockKernel()).
// Signalled once the message is done: handled (result), or failed because the
// window or its thread went away first (error, err::InvalidWindowHandle).
//
// A WM_COPYDATA message carries its bytes by value, so the sender may give up
// (time-out) without leaving the handler a pointer into freed memory.
#include <cstdint>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/messages/MessageTypes.h"
#include "platform/sync/Waitable.h"

namespace plat {

class SentMessage final : public Waitable {
 public:
  enum class State { Queued, Running, Done };

  SentMessage(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam);

  WindowHandle hwnd;
  MessageId message;
  WParam wParam;
  LParam lParam;
  State state = State::Queued;
  LResult result = 0;
  ErrorCode error = err::Success;

  // Kernel lock held: the outcome is known; wakes the sender.
  void CompleteLocked(LResult value, ErrorCode code);

 protected:
  bool IsSignaled(ThreadId) const override { return state == State::Done; }
  Acquired Acquire(ThreadId) override { return Acquired::Yes; }

 private:
  std::vector<std::uint8_t> copyBytes_;
  CopyData copy_;
};

}  // namespace plat
