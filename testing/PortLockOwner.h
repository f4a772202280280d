#pragma once
// The owner side of the port lock between programs, for tests of the
// waiters: what the device communication library does while it uses COM<n>.
//
//   nuvtest::PortLockOwner owner(3);        // "Global\ZRQ_COM3"
//   owner.Lock();                           // mutex created owned, stamp written
//   ... a waiter in another process waits ...
//   owner.Unlock();
//
// The lock is two named objects of the platform's ipc area:
//   "ZRQ_COMCheck"       an 8-byte mapping (never with a "Global\" prefix)
//                        holding the owner's stamp: plat::TickCount64() at
//                        its latest lock, unsigned 64-bit little-endian;
//   "<prefix>ZRQ_COM<n>" the port's mutex, prefix "Global\" or none (the
//                        names of systems before Windows 2000).
// A test may write any stamp (a stale one, one in the future) to see how a
// waiter judges the owner. The owner lives in whichever process the test
// chooses, typically a forked child, so that the waiter meets a real peer
// and a killed owner leaves its mutex abandoned.
//
// Failure modes: Lock() and Stamp() return false (the platform's
// LastError() says why) when an object cannot be made, and Lock() when the
// mutex exists already (someone else holds the port's lock).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ipc/MappedView.h"
#include "platform/ipc/NamedFileMapping.h"
#include "platform/ipc/NamedMutex.h"

namespace nuvtest {

class PortLockOwner {
 public:
  explicit PortLockOwner(std::int32_t port, bool globalPrefix = true);
  ~PortLockOwner();
  PortLockOwner(const PortLockOwner&) = delete;
  PortLockOwner& operator=(const PortLockOwner&) = delete;

  // Writes the stamp (now when none is given) into the mapping, made first.
  [[nodiscard]] bool Stamp(std::optional<std::uint64_t> stamp = std::nullopt);
  // Creates the port's mutex owned, then stamps.
  [[nodiscard]] bool Lock(std::optional<std::uint64_t> stamp = std::nullopt);
  // Releases and closes the mutex.
  bool Unlock();

  [[nodiscard]] std::string MutexName() const;

 private:
  const std::int32_t port_;
  const bool globalPrefix_;
  std::unique_ptr<plat::NamedFileMapping> mapping_;
  plat::MappedView view_;
  std::unique_ptr<plat::NamedMutex> mutex_;
};

}  // namespace nuvtest
