#pragma once
// Opening COM ports by number, and the list of the ports present.
//
//   auto port = plat::OpenComPort(3);
//   if (!port) Trace(plat::LastError());   // 2: no COM3; 5: COM3 is in use
//
// OpenComPort gives the fake registered at the number in this process
// (FakeComPortRegistration.h), else the device the machine's port map gives
// it (ComPortMap.h, refreshed first), opened exclusively (TermiosPort.h).
// PresentComPorts lists the numbers that would be found, in use or not.
//
// Failure modes (null, reason as LastError()): err::FileNotFound (2) for a
// number outside 1..255, a number without a present device, or a device
// node that has gone; err::AccessDenied (5) for a port open elsewhere (or in
// this process); the other outcomes of TermiosPort::Open and of the map.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/SerialPort.h"

namespace plat {

[[nodiscard]] std::unique_ptr<SerialPort> OpenComPort(std::uint32_t number);
// A device by its path ("/dev/ttyACM0", a pty). Only while a fake is
// registered in this process is the port map read (not refreshed): the fake
// at the number the map has given the path is opened instead.
[[nodiscard]] std::unique_ptr<SerialPort> OpenSerialDevice(const std::string& path);
// Present COM numbers, ascending.
[[nodiscard]] std::vector<std::uint16_t> PresentComPorts();

}  // namespace plat
