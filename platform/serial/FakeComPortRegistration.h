#pragma once
// Puts an in-process fake device (FakeSerialDevice.h) at a COM number for
// the life of the object, so that code which opens ports by number
// (OpenComPort, ComPorts.h) reaches the fake. A registered number hides the
// device the port map gives that number, in this process only.
//
//   auto phone = plat::FakeSerialDevice::Create();
//   plat::FakeComPortRegistration com3(3, phone);
//   auto port = plat::OpenComPort(3);          // the fake's port
//
// Failure modes: a number outside 1..255, a null device, or a number that
// is registered already throws std::invalid_argument.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/serial/FakeSerialDevice.h"

namespace plat {

class FakeComPortRegistration {
 public:
  FakeComPortRegistration(std::uint32_t number, std::shared_ptr<FakeSerialDevice> device);
  ~FakeComPortRegistration();
  FakeComPortRegistration(const FakeComPortRegistration&) = delete;
  FakeComPortRegistration& operator=(const FakeComPortRegistration&) = delete;

  // The device registered at a number, or null.
  [[nodiscard]] static std::shared_ptr<FakeSerialDevice> Find(std::uint32_t number);
  // The registered numbers, ascending.
  [[nodiscard]] static std::vector<std::uint16_t> Numbers();

 private:
  const std::uint16_t number_;
};

}  // namespace plat
