#pragma once
// Small helpers of the serial tests: something that happens later on a
// thread of its own (a device that answers late, goes away, a purge from
// another thread), and one read as a string.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/serial/SerialPort.h"
#include "platform/sync/Thread.h"

namespace serialtest {

// Runs `action` `ms` from now on platform time (virtual in the tests); a stop
// before then (the thread's destruction) cancels it.
[[nodiscard]] inline std::unique_ptr<plat::Thread> RunLater(std::uint32_t ms, std::function<void()> action) {
  return std::make_unique<plat::Thread>([ms, action = std::move(action)](plat::StopToken stop) {
    if (!stop.WaitForStop(ms)) action();
  });
}

inline std::string ReadString(plat::SerialPort& port, std::uint32_t size, bool* ok = nullptr) {
  std::string buffer(size, '\0');
  std::uint32_t got = 0;
  const bool result = port.Read(buffer.data(), size, &got);
  if (ok != nullptr) *ok = result;
  buffer.resize(got);
  return buffer;
}

}  // namespace serialtest
