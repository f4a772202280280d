#pragma once
// What the AT channel, synchronisation and device connection tests share: a
// simulated phone on the far side of an in-process fake serial device at a
// COM number. What the port writes reaches the phone at the port's bit rate
// (so a phone that listens at another rate loses it, as on a real line); a
// DTR drop of the port is a DTR drop at the phone; what the phone says is
// fed to the port. Everything waits on the platform clock.
//
//   nuvtest::PhoneSim phone(script);
//   attest::PhoneOnCom line(5);           // COM5 exists from here on
//   CSerialChannel serial(log(), 5);      // opens it (the wake-up bytes go nowhere)
//   line.Attach(phone);                   // from now on the phone hears the port
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/sync/Thread.h"
#include "testing/phonesim/PhoneSim.h"

namespace attest {

// A well-behaved phone that does not echo.
inline nuvtest::PhoneSettings QuietLine() {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  return settings;
}

// A dialogue script from text; a bad script fails the running test.
inline nuvtest::DialogueScript Script(std::string_view text) {
  std::string error;
  std::optional<nuvtest::DialogueScript> script = nuvtest::DialogueScript::Parse(text, &error);
  if (!script) ADD_FAILURE() << "bad script: " << error << "\n" << text;
  return script.value_or(nuvtest::DialogueScript{});
}

class PhoneOnCom {
 public:
  explicit PhoneOnCom(std::uint32_t com)
      : device_(plat::FakeSerialDevice::Create("COM fake")), registration_(com, device_) {}
  ~PhoneOnCom() { Detach(); }
  PhoneOnCom(const PhoneOnCom&) = delete;
  PhoneOnCom& operator=(const PhoneOnCom&) = delete;

  void Attach(nuvtest::PhoneSim& phone) {
    Detach();
    plat::FakeSerialDevice* device = device_.get();
    device->SetWriteHook([device, &phone](std::string_view bytes) {
      phone.SetHostLineSpeed(device->dcb().baudRate);
      phone.Receive(bytes);
    });
    pump_ = std::make_unique<plat::Thread>([device, &phone](plat::StopToken stop) -> std::uint32_t {
      bool dtr = device->dtr();
      char buffer[256];
      while (!stop.StopRequested()) {
        const std::size_t n = phone.Read(buffer, sizeof buffer, 10);
        if (n > 0) device->Feed(std::string_view(buffer, n));
        const bool now = device->dtr();
        if (dtr && !now) phone.DropDtr();
        dtr = now;
      }
      return 0;
    });
  }
  void Detach() {
    pump_.reset();
    device_->SetWriteHook({});
  }

  [[nodiscard]] plat::FakeSerialDevice& device() { return *device_; }

 private:
  std::shared_ptr<plat::FakeSerialDevice> device_;
  plat::FakeComPortRegistration registration_;
  std::unique_ptr<plat::Thread> pump_;
};

}  // namespace attest
