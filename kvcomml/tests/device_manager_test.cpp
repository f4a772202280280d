// The device manager on the platform's fake serial devices, each with a
// simulated phone behind it (or none: a silent port), on virtual time: the
// sessions' events for phones that appear, are lost, are in use by another
// program or busy; one phone on two ports; a phone swapped on its port; a
// port removed while a caller holds its channel; an idle open channel
// probed and lost on a time-out; a stop during an identification.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commserver/frameworklib/Log.h"
#include "kvcomml/ATTask.h"
#include "kvcomml/DeviceChannel.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/KvsSession.h"
#include "kvcomml/devices/DetectedChannel.h"
#include "kvcomml/devices/Device.h"
#include "kvcomml/devices/DeviceManager.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "platform/clock/Clock.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/serial/SerialTypes.h"
#include "platform/sync/Thread.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using DeviceManagment::CDeviceManager;
using kvcomml::KvsSession;

// One event a session received.
struct SessionEvent {
  std::uint32_t code;
  std::uintptr_t a1;
  std::string text;  // a2 of 101-104, a3 of 106
  std::uintptr_t other;  // a3 of 101-104, a2 (the channel) of 106
  friend bool operator==(const SessionEvent&, const SessionEvent&) = default;
};

std::ostream& operator<<(std::ostream& out, const SessionEvent& e) {
  return out << "{" << e.code << ", " << e.a1 << ", \"" << e.text << "\", " << e.other << "}";
}

class EventRecorder {
 public:
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3) {
    auto* self = const_cast<EventRecorder*>(static_cast<const EventRecorder*>(user));
    SessionEvent event{code, a1, {}, 0};
    if (code == kKvsEvent_ChannelLost) {
      event.text = a3 != 0 ? reinterpret_cast<const char*>(a3) : "";
      event.other = a2;
    } else {
      event.text = a2 != 0 ? reinterpret_cast<const char*>(a2) : "";
      event.other = a3;
    }
    {
      std::lock_guard lock(self->m_Mutex);
      self->m_Events.push_back(event);
    }
    if (self->onEvent) self->onEvent(event);
  }
  std::vector<SessionEvent> Events() {
    std::lock_guard lock(m_Mutex);
    return m_Events;
  }
  std::vector<std::uint32_t> Codes() {
    std::vector<std::uint32_t> codes;
    for (const SessionEvent& e : Events()) codes.push_back(e.code);
    return codes;
  }
  void Clear() {
    std::lock_guard lock(m_Mutex);
    m_Events.clear();
  }
  // Waits (virtual time, at most `ms`) until `count` events arrived.
  bool WaitCount(std::size_t count, std::uint32_t ms = 120'000) {
    for (std::uint32_t waited = 0; waited < ms; waited += 50) {
      if (Events().size() >= count) return true;
      plat::Sleep(50);
    }
    return Events().size() >= count;
  }
  std::function<void(const SessionEvent&)> onEvent;

 private:
  std::mutex m_Mutex;
  std::vector<SessionEvent> m_Events;
};

struct ManagerLog {
  static void Collect(void* user, std::uint32_t, std::uint64_t, const char*, std::uint32_t, std::int32_t, const char*,
                      const char* message) {
    auto* self = static_cast<ManagerLog*>(user);
    std::lock_guard lock(self->mutex);
    self->lines.emplace_back(message);
  }
  [[nodiscard]] int Count(const std::string& text) {
    std::lock_guard lock(mutex);
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  [[nodiscard]] bool Wait(const std::string& text, std::uint32_t ms = 120'000) {
    for (std::uint32_t waited = 0; waited < ms; waited += 20) {
      if (Count(text) > 0) return true;
      plat::Sleep(20);
    }
    return false;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// A fake serial device at a COM number, entered in the system's serial-port
// list under `valueName`, with a simulated phone on its far side (or none).
class FakePhonePort {
 public:
  FakePhonePort(std::uint32_t com, std::string valueName = {})
      : m_Com(com),
        m_ValueName(valueName.empty() ? "\\Device\\Serial" + std::to_string(com) : std::move(valueName)),
        m_Device(plat::FakeSerialDevice::Create("COM" + std::to_string(com))),
        m_Registration(std::make_unique<plat::FakeComPortRegistration>(com, m_Device)) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
    EXPECT_EQ(key.SetString(m_ValueName, "COM" + std::to_string(com)), plat::err::Success);
  }
  ~FakePhonePort() {
    Detach();
    Unplug();
  }
  FakePhonePort(const FakePhonePort&) = delete;
  FakePhonePort& operator=(const FakePhonePort&) = delete;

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
  // The phone goes silent (still plugged in).
  void Detach() {
    m_Pump.reset();
    m_Device->SetWriteHook({});
  }
  // The port leaves the system.
  void Unplug() {
    if (!m_Registration) return;
    plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", plat::regaccess::AllAccess);
    if (key) (void)key.DeleteValue(m_ValueName);
    m_Device->Unplug();
    m_Registration.reset();
  }
  [[nodiscard]] plat::FakeSerialDevice& device() { return *m_Device; }
  [[nodiscard]] std::uint32_t com() const { return m_Com; }

 private:
  std::uint32_t m_Com;
  std::string m_ValueName;
  std::shared_ptr<plat::FakeSerialDevice> m_Device;
  std::unique_ptr<plat::FakeComPortRegistration> m_Registration;
  std::unique_ptr<plat::Thread> m_Pump;
};

nuvtest::PhoneState ManagerPhoneState(const std::string& imei, const std::string& model = "M09 GPRS") {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = model;
  state.identity.serialNumber = imei;
  state.identity.imsi = "208011234567890";
  state.objectStore.version = "2.04";
  state.objectStore.protocol = nuvtest::ObjectProtocolSettings::DeviceLibraryModel(true, false);
  return state;
}

nuvtest::PhoneSettings ManagerQuietLine() {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  return settings;
}

class DeviceManagerTest : public kvcommltest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    ProbeEveryKind();
    System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogDetect, 3);
    System::Diagnostics::FLog::RegisterProc(&ManagerLog::Collect, &m_Log);
    m_Clock.emplace();
  }
  void TearDown() override {
    StopLibrary();
    m_Clock.reset();
    (void)System::Diagnostics::FLog::UnregisterProc(&ManagerLog::Collect, &m_Log);
    TransportFixture::TearDown();
  }
  void StartLibrary() {
    KvsSession::LibraryStart();
    m_Started = true;
  }
  void StopLibrary() {
    if (!m_Started) return;
    m_Started = false;
    if (m_Session != 0) {
      if (KvsSession* s = KvsSession::Find(m_Session)) {
        s->StopDetection();
        s->Release();
      }
      KvsSession::TerminateSession(m_Session, nullptr);
      m_Session = 0;
    }
    KvsSession::LibraryStop();
  }
  // A session whose events go to `recorder`.
  std::uint32_t Listen(EventRecorder& recorder) {
    KvsErrorRecord error{};
    const std::uint32_t ref = KvsSession::InitSession(&error);
    KvsSession* session = KvsSession::Find(ref);
    EXPECT_NE(session, nullptr);
    if (session != nullptr) {
      session->StartDetection(&EventRecorder::Callback, &recorder, &error);
      session->Release();
    }
    if (m_Session == 0) m_Session = ref;
    return ref;
  }
  static CDeviceManager& Manager() { return *CDeviceManager::Existing(); }

  ManagerLog m_Log;
  std::optional<nuvtest::VirtualTimeScope> m_Clock;
  bool m_Started = false;
  std::uint32_t m_Session = 0;
};

TEST_F(DeviceManagerTest, ANewPhoneIsReportedWithItsSerialNumberAndDriver) {
  nuvtest::PhoneSim phone(ManagerPhoneState("351234567890123"), ManagerQuietLine());
  FakePhonePort port(3);
  port.Attach(phone);
  EventRecorder recorder;
  StartLibrary();
  Listen(recorder);
  ASSERT_TRUE(recorder.WaitCount(1));
  const std::vector<SessionEvent> events = recorder.Events();
  EXPECT_EQ(events[0].code, kKvsEvent_DeviceDiscovered);
  EXPECT_EQ(events[0].text, "351234567890123");
  EXPECT_EQ(events[0].other, kvcomml::kDeviceSupported);
  ASSERT_EQ(Manager().DeviceCount(), 1u);
  DeviceManagment::CDevice* device = Manager().DeviceAt(0);
  EXPECT_EQ(events[0].a1, device->get_DevRef());
  KvsDevInfoRecord info{};
  info.cbSize = sizeof info;
  device->get_GeneralInfo().FillKvsInfo(&info);
  EXPECT_STREQ(info.Manufacturer, "MARVO");
  EXPECT_STREQ(info.Model, "M09 GPRS");
  EXPECT_NE(info.DriverRef, 0u);
}

}  // namespace
