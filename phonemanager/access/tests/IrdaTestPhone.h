#pragma once
// What the infrared tests share: a simulated phone as the far end of an IrDA
// link of the platform's simulated provider, and the provider emptied around
// each test.
//
//   nuvtest::PhoneSim phone;
//   irdatest::ScopedIrdaDevices irda;
//   irda.AddPhone(0x1234, "Phone", phone);      // in range, offers 9-wire IrCOMM
#include <memory>
#include <string>
#include <string_view>

#include "platform/irda/SimulatedIrda.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel::irdatest {

class PhoneOverIrda : public plat::irda::DeviceStream {
 public:
  explicit PhoneOverIrda(nuvtest::PhoneSim& phone) : phone_(phone) {}
  void Receive(std::string_view bytes) override { phone_.Receive(bytes); }
  std::size_t Read(char* buffer, std::size_t max, std::uint32_t timeoutMs) override {
    return phone_.Read(buffer, max, timeoutMs);
  }

 private:
  nuvtest::PhoneSim& phone_;
};

class ScopedIrdaDevices {
 public:
  ScopedIrdaDevices() { plat::irda::SimulatedIrda::Instance().Clear(); }
  ~ScopedIrdaDevices() { plat::irda::SimulatedIrda::Instance().Clear(); }
  ScopedIrdaDevices(const ScopedIrdaDevices&) = delete;
  ScopedIrdaDevices& operator=(const ScopedIrdaDevices&) = delete;

  void AddPhone(std::uint32_t id, std::string name, nuvtest::PhoneSim& phone,
                std::string parameters = plat::irda::NineWireParameters()) {
    plat::irda::SimulatedDevice device;
    device.deviceId = id;
    device.name = std::move(name);
    device.iasParameters = std::move(parameters);
    device.stream = std::make_shared<PhoneOverIrda>(phone);
    plat::irda::SimulatedIrda::Instance().AddDevice(std::move(device));
  }
  plat::irda::SimulatedIrda* operator->() { return &plat::irda::SimulatedIrda::Instance(); }
};

}  // namespace dravinsel::irdatest
