#pragma once
// Waiting for a file descriptor (a pipe, a socket, a pty) within the
// platform's waits, so that a reader can wait for "data or a stop request"
// in one wait, and so that such waits run on the platform clock.
//
// DescriptorReady is signalled while poll() reports one of `events` (POLLIN,
// POLLOUT) or an error or hang-up on the descriptor; a wait does not consume
// anything (read the data to make it unsignalled). It does not own the
// descriptor, which must stay open while waited on.
//
// WaitForDescriptor(fd, events, ms) is the same for one descriptor alone:
// kWaitObject0 when ready, kWaitTimeout when the time passed.
//
// Under the virtual clock such waits advance time in small steps and give
// the peer real time in between (rule 5 of platform/clock/VirtualClock.h), so
// a real child process or pty peer can answer.
//
// Failure modes: a negative descriptor fails the wait (kWaitFailed,
// err::InvalidHandle). A closed descriptor (POLLNVAL) counts as signalled, so
// the reader finds out through its read().
#include <cstdint>

#include "platform/sync/Wait.h"

namespace plat {

class DescriptorReady : public Waitable {
 public:
  DescriptorReady(int fd, short events) noexcept : fd_(fd), events_(events) {}

  [[nodiscard]] int fd() const noexcept { return fd_; }

 protected:
  bool IsSignaled(ThreadId tid) const override;
  Acquired Acquire(ThreadId tid) override;
  int PollDescriptor(short& events) const override;

 private:
  const int fd_;
  const short events_;
};

[[nodiscard]] WaitResult WaitForDescriptor(int fd, short events, std::uint32_t timeoutMs);

}  // namespace plat
