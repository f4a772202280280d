#pragma once
// A real owner process of the port lock between programs, for the tests of
// the device connection: a forked child that holds COM<port>'s lock with a
// fresh stamp until the test ends (it is told 'x' by the ChildProcess's
// end). Fork it before the test starts virtual time and its threads.
//
//   auto owner = transporttest::StartPortLockOwner(4);
//   ASSERT_TRUE(owner->Await('o'));      // it holds the lock now
#include <cstdint>
#include <memory>

#include "platform/ipc/tests/ChildProcess.h"
#include "testing/PortLockOwner.h"

namespace transporttest {

inline std::unique_ptr<ipctest::ChildProcess> StartPortLockOwner(std::int32_t port) {
  return std::make_unique<ipctest::ChildProcess>([port](ipctest::ChildProcess& self) {
    nuvtest::PortLockOwner lock(port);
    if (!lock.Lock()) return 1;
    self.Send('o');
    (void)self.Await('x');
    return 0;
  });
}

}  // namespace transporttest
