#pragma once
// Named mutexes shared by the processes of the suite: the port lock
// ("Global\ZRQ_COM3", held by the device communication library while it uses
// COM3), the single-instance markers ("NUVGPRS", "NUVTestComDev"), the guard
// of a shared region ("<name>_mtx").
//
// A NamedMutex is a waitable of the sync area: take it with WaitOne(mutex,
// timeout) (or Wait()), alone or together with events, threads and message
// queues in WaitAny()/WaitAll(), and give it back with Release(). The results
// are the Windows ones: kWaitObject0 + i when taken; kWaitAbandoned0 + i when
// taken from an owner that ended while holding it (a killed process, or a
// process that closed its last handle while owning it): the caller owns it
// then, like any other time, but what it guards may be half-changed.
//
// Ownership. The thread that takes the mutex becomes its owner and may take
// it again without blocking (each take needs its Release). Other threads of
// the process wait like other processes do. The ownership belongs to the
// process's object, not to the thread alone: any thread of the owning
// process may release it (the device library takes a port's lock on the
// thread that opens the port and gives it back on the one that closes it),
// and a thread that ends owning it does not abandon it; its process ending,
// or closing the last handle, does.
//
// How it works. The mutex is a file in the runtime folder of its name
// (ObjectName.h; "Global\" names are machine-wide) whose life follows its
// handles (NamedObjectFile.h). The owning process holds an exclusive lock on
// byte 2 of the file, which the kernel drops when the process dies, and an
// owner record at the start of the file says "owned" from the take to the
// release. A process that gets the lock while the record still says "owned"
// knows the previous owner died holding it: abandoned. Other processes'
// changes cannot be notified, so waiters re-check every few milliseconds
// (polled waitable; under the virtual clock in small steps with real time in
// between, so a real peer process can release it).
//
// Create() opens the existing mutex of the name when there is one: then it
// is not taken even when initialOwner asked for it, AlreadyExisted() is true
// and LastError() is err::AlreadyExists (183), which is how a second
// instance of a program finds out. A mutex whose every holder has ended does
// not exist any more.
//
// Failures (factories return null, the reason as LastError()):
//   err::FileNotFound (2)  Open: no live mutex of that name
//   err::AccessDenied (5)  the name's file is not ours (another user's)
//   err::InvalidName (123), err::FilenameExcedRange (206): see ObjectName.h
// Release() by a process that does not own it changes nothing and returns
// false with LastError() = kErrorNotOwner (288).
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/sync/Wait.h"
#include "platform/sync/Waitable.h"

namespace plat {

class NamedMutex : public Waitable {
 public:
  [[nodiscard]] static std::unique_ptr<NamedMutex> Create(std::string_view name, bool initialOwner);
  [[nodiscard]] static std::unique_ptr<NamedMutex> Open(std::string_view name);
  ~NamedMutex() override;

  // WaitOne(*this, timeoutMs).
  [[nodiscard]] WaitResult Wait(std::uint32_t timeoutMs) { return WaitOne(*this, timeoutMs); }
  [[nodiscard]] bool Release();

  [[nodiscard]] bool AlreadyExisted() const noexcept { return alreadyExisted_; }
  // Snapshots for traces and tests: the thread that took it (0: not owned
  // by this process) and how often it is taken.
  [[nodiscard]] ThreadId owner() const;
  [[nodiscard]] std::uint32_t recursion() const;

  // How often waiters re-check the mutex for changes by other processes.
  static constexpr std::uint32_t kPollMs = 5;

  struct Object;  // the mutex as this process has it open, shared by its handles

 protected:
  bool IsSignaled(ThreadId tid) const override;
  Acquired Acquire(ThreadId tid) override;
  void Unacquire(ThreadId tid) override;
  std::uint32_t PollIntervalMs() const override { return kPollMs; }

 private:
  NamedMutex(std::shared_ptr<Object> object, bool alreadyExisted);
  static std::unique_ptr<NamedMutex> Make(std::string_view name, bool create, bool initialOwner);

  std::shared_ptr<Object> object_;
  bool alreadyExisted_;
};

}  // namespace plat
