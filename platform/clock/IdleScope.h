#pragma once
// Declares the calling thread idle for the virtual clock while it blocks
// outside the platform (see rule 6 in VirtualClock.h).
//
//   {
//     plat::IdleScope idle;
//     n = ::read(ptyFd, buf, size);   // bounded by a real time-out
//   }
//
// Inside the scope the thread does not hold virtual time still, so other
// threads' sleeps and time-outs go on while it waits for a real peer. The
// thread must not touch platform objects inside the scope except to signal
// them. Without a virtual clock, or on a thread that does not take part, the
// scope does nothing. Scopes do not nest usefully: an inner one is a no-op.
namespace plat {

class IdleScope {
 public:
  IdleScope();
  ~IdleScope();
  IdleScope(const IdleScope&) = delete;
  IdleScope& operator=(const IdleScope&) = delete;

 private:
  bool active_ = false;
};

}  // namespace plat
