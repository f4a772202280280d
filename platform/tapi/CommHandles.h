#pragma once
// The comm handle of a connected data call: a number that stands for the
// serial port the call opened, as "comm/datamodem" hands it out. The port is
// shared by whoever takes it (a serial channel built on it); it is closed
// when the handle is closed and nobody holds it any more.
#include <cstdint>
#include <memory>

#include "platform/serial/SerialPort.h"

namespace plat::tapi {

// The port of a handle; null for an invalid or closed one.
[[nodiscard]] std::shared_ptr<SerialPort> CommHandlePort(std::uint32_t handle);
// false for an invalid or closed handle.
bool CloseCommHandle(std::uint32_t handle);
// For the provider: a new handle for a port.
[[nodiscard]] std::uint32_t AddCommHandle(std::shared_ptr<SerialPort> port);

}  // namespace plat::tapi
