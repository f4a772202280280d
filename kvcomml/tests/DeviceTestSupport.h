#pragma once
// What the device library's tests share beyond the transport fixture: the
// log lines of the library collected from the framework log, and a fake
// serial device at a COM number of the system's serial-port list with a
// simulated phone on its far side (or none: a silent port).
//
//   kvcommltest::LogLines log;   // FLog::RegisterProc(&LogLines::Collect, &log)
//   kvcommltest::FakePhonePort port(3);      // COM3, "\Device\Serial3"
//   port.Attach(phone);                      // the phone hears the port
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kvcomml/KvsExports.h"
#include "platform/clock/Clock.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/sync/Thread.h"
#include "testing/phonesim/PhoneSim.h"

namespace kvcommltest {

struct LogLines {
  static void Collect(void* user, std::uint32_t, std::uint64_t, const char*, std::uint32_t, std::int32_t, const char*,
                      const char* message) {
    auto* self = static_cast<LogLines*>(user);
    std::lock_guard lock(self->mutex);
    self->lines.emplace_back(message);
  }
  [[nodiscard]] std::vector<std::string> Lines() {
    std::lock_guard lock(mutex);
    return lines;
  }
  [[nodiscard]] int Count(const std::string& text) {
    int n = 0;
    for (const std::string& line : Lines()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  // Waits (platform time, at most `ms`) for a line holding `text`.
  [[nodiscard]] bool Wait(const std::string& text, std::uint32_t ms = 120'000) {
    for (std::uint32_t waited = 0; waited < ms; waited += 20) {
      if (Count(text) > 0) return true;
      plat::Sleep(20);
    }
    return Count(text) > 0;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

class FakePhonePort {
 public:
  // Listed under "\Device\Serial<com>" unless `listed` is false (a port the
  // COM-port interfaces give already).
  explicit FakePhonePort(std::uint32_t com, bool listed = true)
      : m_ValueName(listed ? "\\Device\\Serial" + std::to_string(com) : std::string()),
        m_Device(plat::FakeSerialDevice::Create("COM" + std::to_string(com))),
        m_Registration(std::make_unique<plat::FakeComPortRegistration>(com, m_Device)) {
    if (!listed) return;
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
    EXPECT_EQ(key.SetString(m_ValueName, "COM" + std::to_string(com)), plat::err::Success);
  }
  ~FakePhonePort() {
    Detach();
    Unplug();
  }
  FakePhonePort(const FakePhonePort&) = delete;
  FakePhonePort& operator=(const FakePhonePort&) = delete;

  // From now on the phone hears the port (at the port's bit rate) and the
  // port hears the phone.
  void Attach(nuvtest::PhoneSim& phone) {
    Detach();
    plat::FakeSerialDevice* device = m_Device.get();
    device->SetWriteHook([device, &phone](std::string_view bytes) {
      phone.SetHostLineSpeed(device->dcb().baudRate);
      phone.Receive(bytes);
    });
    m_Pump = std::make_unique<plat::Thread>([device, &phone](plat::StopToken stop) -> std::uint32_t {
      char buffer[256];
      while (!stop.StopRequested()) {
        const std::size_t n = phone.Read(buffer, sizeof buffer, 10);
        if (n > 0) device->Feed(std::string_view(buffer, n));
      }
      return 0;
    });
  }
  // The phone goes silent (the port stays).
  void Detach() {
    m_Pump.reset();
    m_Device->SetWriteHook({});
  }
  // The port leaves the system.
  void Unplug() {
    if (!m_Registration) return;
    if (!m_ValueName.empty()) {
      plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", plat::regaccess::AllAccess);
      if (key) (void)key.DeleteValue(m_ValueName);
    }
    m_Device->Unplug();
    m_Registration.reset();
  }
  [[nodiscard]] plat::FakeSerialDevice& device() { return *m_Device; }

 private:
  std::string m_ValueName;
  std::shared_ptr<plat::FakeSerialDevice> m_Device;
  std::unique_ptr<plat::FakeComPortRegistration> m_Registration;
  std::unique_ptr<plat::Thread> m_Pump;
};

// A phone of the maker's ninth model (or `model`) with that serial number,
// speaking the device library's object protocol, and a line without echo.
inline nuvtest::PhoneState DevicePhoneState(const std::string& imei, const std::string& model = "M09 GPRS") {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = model;
  state.identity.serialNumber = imei;
  state.identity.imsi = "208011234567890";
  state.objectStore.version = "2.04";
  state.objectStore.protocol = nuvtest::ObjectProtocolSettings::DeviceLibraryModel(true, false);
  return state;
}
inline nuvtest::PhoneSettings DevicePhoneLine() {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  return settings;
}

// A session's device events: the reference of the first device found (101).
struct FirstDeviceFound {
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t, std::uintptr_t) {
    auto* self = static_cast<FirstDeviceFound*>(const_cast<void*>(user));
    std::lock_guard lock(self->mutex);
    if (code == kKvsEvent_DeviceDiscovered && self->device == 0) self->device = static_cast<unsigned int>(a1);
  }
  // Waits (platform time, about five minutes at most); 0 when none came.
  unsigned int Wait() {
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard lock(mutex);
        if (device != 0) return device;
      }
      plat::Sleep(100);
    }
    return 0;
  }
  std::mutex mutex;
  unsigned int device = 0;
};

// Ends what a test of the exports opened (0: not opened): the channel, the
// session's detection, the session, and the library.
inline void EndKvsSession(unsigned int channel, unsigned int session) {
  KvsErrorRecord error{};
  if (channel != 0) (void)KvsReleaseChannel(channel, &error);
  if (session == 0) return;
  (void)KvsStopDetection(session, &error);
  KvsTerminateSession(session, &error);
  KvsDispose();
}

// A free channel of the device, once its init has ended (platform time,
// about a minute at most each); 0 when none came. Until the init ends
// starts answer busy; a category the device does not name starts nothing.
inline unsigned int OpenReadyChannel(unsigned int session, unsigned int device) {
  KvsErrorRecord error{};
  unsigned int channel = 0;
  for (int i = 0; i < 600 && channel == 0; ++i) {
    channel = KvsGetFreeChannel(session, device, &error);
    if (channel == 0) plat::Sleep(100);
  }
  for (int i = 0; i < 600 && channel != 0; ++i) {
    if (KvsListObjects(channel, 0x4000, "", nullptr, nullptr, &error) == 0 && error.Error != kKvsError_Busy) break;
    plat::Sleep(100);
  }
  return channel;
}

}  // namespace kvcommltest
