// The device manager on the platform's fake serial devices, each with a
// simulated phone behind it (or none: a silent port), on virtual time: the
// sessions' events for phones that appear, are lost, are in use by another
// program or busy; one phone on two ports; a phone swapped on its port; a
// port removed while a caller holds its channel; an idle open channel
// probed and lost on a time-out; a stop during an identification.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "platform/clock/Clock.h"
#include "platform/serial/ComPortMap.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using DeviceManagment::CDeviceManager;
using kvcomml::KvsSession;

// One event a session received.
struct SessionEvent {
  // The cases also write these codes as numbers: 101 discovered, 102 lost, 103 in use by another
  // program, 104 busy, 106 channel lost.
  std::uint32_t code;
  // The reference of the device, which DeviceOf turns back into the object.
  std::uintptr_t a1;
  // Copied during the callback, so the recorded event does not depend on how long the sender keeps
  // its text.
  std::string text;  // a2 of 101-104, a3 of 106
  std::uintptr_t other;  // a3 of 101-104, a2 (the channel) of 106
  friend bool operator==(const SessionEvent&, const SessionEvent&) = default;
};

// gtest finds this overload when a comparison fails and prints both events field by field instead
// of as raw bytes.
std::ostream& operator<<(std::ostream& out, const SessionEvent& e) {
  return out << "{" << e.code << ", " << e.a1 << ", \"" << e.text << "\", " << e.other << "}";
}

class EventRecorder {
 public:
  // Static because the session takes a plain function and a user pointer; Listen passes the
  // recorder itself as that pointer.
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3) {
    auto* self = const_cast<EventRecorder*>(static_cast<const EventRecorder*>(user));
    SessionEvent event{code, a1, {}, 0};
    // A channel loss carries its text in a3 and the channel in a2, the reverse of the device
    // events. Sorting them here lets the cases compare text and other without looking at the code.
    if (code == kKvsEvent_ChannelLost) {
      event.text = a3 != 0 ? reinterpret_cast<const char*>(a3) : "";
      event.other = a2;
    } else {
      event.text = a2 != 0 ? reinterpret_cast<const char*>(a2) : "";
      event.other = a3;
    }
    {
      // The inner block ends the lock before onEvent runs. The mutex is not recursive, so a hook
      // that called Events() under it would deadlock.
      std::lock_guard lock(self->m_Mutex);
      self->m_Events.push_back(event);
    }
    if (self->onEvent) self->onEvent(event);
  }
  // Returns a copy, so a test can walk the events while the library goes on adding more.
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
    // Polls every 50 ms, so the default 120,000 ms allows 2,400 looks. The check after the loop
    // counts events that came during the last sleep. More events than asked for also satisfy the
    // wait.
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


// Cases attach phones to ports, start the library, listen with a recorder and then let virtual
// time pass. Anything that loops over several rows has to stop the library itself before the row's
// ports and recorder go out of scope.
class DeviceManagerTest : public kvcommltest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    ProbeEveryKind();
    // The cases use detection messages as evidence through Count and Wait, so the level is set
    // before the collector is registered.
    System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogDetect, 3);
    System::Diagnostics::FLog::RegisterProc(&kvcommltest::LogLines::Collect, &m_Log);
    // Held in an optional so that virtual time starts last here and ends at a chosen point in
    // TearDown, instead of whenever the members are destroyed.
    m_Clock.emplace();
  }
  void TearDown() override {
    // The library stops while its clock and the log collector still exist; only then are those two
    // taken away.
    StopLibrary();
    m_Clock.reset();
    (void)System::Diagnostics::FLog::UnregisterProc(&kvcommltest::LogLines::Collect, &m_Log);
    TransportFixture::TearDown();
  }
  void StartLibrary() {
    KvsSession::LibraryStart();
    m_Started = true;
  }
  void StopLibrary() {
    // Makes a second call harmless: a case that stops the library itself is followed by TearDown
    // doing the same.
    if (!m_Started) return;
    m_Started = false;
    // Only the first session from Listen is remembered here. A case that opens another one ends it
    // by itself with EndSession.
    if (m_Session != 0) EndSession(m_Session);
    KvsSession::LibraryStop();
  }
  // Stops and ends a session Listen made.
  void EndSession(std::uint32_t ref) {
    // Find gives a hold on the session that Release returns. Detection is stopped before the
    // session is terminated, and a reference that no longer resolves skips this step.
    if (KvsSession* s = KvsSession::Find(ref)) {
      s->StopDetection();
      s->Release();
    }
    KvsSession::TerminateSession(ref, nullptr);
    // Forgotten here so that StopLibrary does not end the same session a second time.
    if (m_Session == ref) m_Session = 0;
  }
  // A session whose events go to `recorder`.
  std::uint32_t Listen(EventRecorder& recorder) {
    KvsErrorRecord error{};
    const std::uint32_t ref = KvsSession::InitSession(&error);
    KvsSession* session = KvsSession::Find(ref);
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // the null test below guards the use.
    EXPECT_NE(session, nullptr);
    if (session != nullptr) {
      session->StartDetection(&EventRecorder::Callback, &recorder, &error);
      session->Release();
    }
    if (m_Session == 0) m_Session = ref;
    return ref;
  }
  // The result is not checked and the returned reference holds no share in the manager, so call
  // this only between StartLibrary and StopLibrary.
  static CDeviceManager& Manager() { return *CDeviceManager::Existing().get(); }
  // Gives null when the reference no longer resolves; the callers assert on that before using the
  // device.
  static DeviceManagment::CDevice* DeviceOf(const SessionEvent& event) {
    DeviceManagment::CDevice* device = nullptr;
    return Manager().FindDevice(static_cast<std::uint32_t>(event.a1), device) ? device : nullptr;
  }
  // A free channel of the device opened for commands, and waits (virtual
  // time) until its init ended.
  static DeviceManagment::DetectedChannelPtr OpenForCommands(DeviceManagment::CDevice& device) {
    std::uint32_t ref = 0;
    KvsErrorRecord error{};
    // GetFreeChannel opens the channel as well as choosing it, which starts the init.
    EXPECT_TRUE(device.GetFreeChannel(ref, &error)) << error.Error;
    DeviceManagment::DetectedChannelPtr channel = Manager().FindChannel(ref);
    if (!channel) return nullptr;
    // Up to 600 waits of 100 ms, one virtual minute. A channel that is still not ready fails the
    // expectation below but is returned all the same.
    for (int i = 0; i < 600 && !channel->get_DeviceChannel().get_Ready(); ++i) plat::Sleep(100);
    EXPECT_TRUE(channel->get_DeviceChannel().get_Ready());
    return channel;
  }
  // Lets the discovery run `ms` of virtual time.
  static void Let(std::uint32_t ms) { plat::Sleep(ms); }
  // The phone 351234567890123 on COM3, and the recorder of a session's events.
  struct PhoneOnCom3 {
    // The phone is attached in the body, when the port member already exists.
    PhoneOnCom3() : phone(kvcommltest::DevicePhoneState("351234567890123"), kvcommltest::DevicePhoneLine()) {
      port.Attach(phone);
    }
    // Declared before the port, so it is destroyed after it and the port does not outlive the
    // phone attached to it.
    nuvtest::PhoneSim phone;
    kvcommltest::FakePhonePort port{3};
    EventRecorder recorder;
  };
  // The library started with a session listening to `one.recorder`, once
  // it heard of the phone: the phone's device, or null when none came.
  DeviceManagment::CDevice* StartAndFind(PhoneOnCom3& one) {
    StartLibrary();
    Listen(one.recorder);
    // One event is enough, since the phone was attached before the start; null tells the caller
    // that none came within the default wait.
    if (!one.recorder.WaitCount(1)) return nullptr;
    return DeviceOf(one.recorder.Events()[0]);
  }

  kvcommltest::LogLines m_Log;
  std::optional<nuvtest::VirtualTimeScope> m_Clock;
  bool m_Started = false;
  // The session StopLibrary has to end, or 0 when there is none.
  std::uint32_t m_Session = 0;
};

TEST_F(DeviceManagerTest, ANewPhoneIsReportedWithItsSerialNumberAndDriverAndNotAgainWhileUnchanged) {
  PhoneOnCom3 one;
  ASSERT_NE(StartAndFind(one), nullptr);
  const std::vector<SessionEvent> events = one.recorder.Events();
  EXPECT_EQ(events[0].code, kKvsEvent_DeviceDiscovered);
  EXPECT_EQ(events[0].text, "351234567890123");
  EXPECT_EQ(events[0].other, static_cast<std::uintptr_t>(kKvsDevice_Supported));
  ASSERT_EQ(Manager().DeviceCount(), 1u);
  DeviceManagment::CDevice* device = Manager().DeviceAt(0);
  EXPECT_EQ(events[0].a1, device->get_DevRef());
  KvsDevInfoRecord info{};
  // The record carries its own size, which is filled in before the call that writes into it.
  info.cbSize = sizeof info;
  device->get_GeneralInfo().FillKvsInfo(&info);
  EXPECT_STREQ(info.Manufacturer, "MARVO");
  EXPECT_STREQ(info.Model, "M09 GPRS");
  EXPECT_NE(info.DriverRef, 0u);
  // Three more detection cycles identify it again, unchanged: it is not
  // announced again.
  Let(95'000);
  // Cycles come about 30 seconds apart, so the 95 seconds above hold three of them (90) with 5 to
  // spare. The check asks for at least three and leaves room for one more.
  EXPECT_GE(m_Log.Count("CDeviceManager::DeviceIdentification - Device " + std::to_string(events[0].a1) + " unchanged"), 3);
  EXPECT_EQ(one.recorder.Codes(), std::vector<std::uint32_t>{kKvsEvent_DeviceDiscovered});
  // A session that comes now still hears of it.
  EventRecorder later;
  const std::uint32_t laterSession = Listen(later);
  // Checked without a wait: devices already known are announced before StartDetection returns.
  EXPECT_EQ(later.Codes(), std::vector<std::uint32_t>{kKvsEvent_DeviceDiscovered});
  // The fixture remembers the first session only, so this one is ended by hand.
  EndSession(laterSession);
}

TEST_F(DeviceManagerTest, OnePhoneOnTwoPortsIsOneDeviceWithTwoChannels) {
  nuvtest::PhoneSim first(kvcommltest::DevicePhoneState("351234567890123"), kvcommltest::DevicePhoneLine());
  // A second simulated phone with the same serial number plays the other port of one phone; the
  // number is what joins the two.
  nuvtest::PhoneSim second(kvcommltest::DevicePhoneState("351234567890123"), kvcommltest::DevicePhoneLine());
  kvcommltest::FakePhonePort portA(3);
  kvcommltest::FakePhonePort portB(4);
  portA.Attach(first);
  portB.Attach(second);
  EventRecorder recorder;
  StartLibrary();
  Listen(recorder);
  ASSERT_TRUE(recorder.WaitCount(2));
  // The device is announced once for each port that joins it, although only one device exists.
  EXPECT_EQ(recorder.Codes(), (std::vector<std::uint32_t>{101, 101}));
  ASSERT_EQ(Manager().DeviceCount(), 1u);
  EXPECT_EQ(Manager().DeviceAt(0)->get_Channels().size(), 2u);
  EXPECT_FALSE(Manager().DeviceAt(0)->SeveralChannelsAtOnce());
}

// What the sessions hear as phones change, in order.
TEST_F(DeviceManagerTest, SessionsHearNewLostInUseAndBusyPhonesInOrder) {
  struct TimelineCase {
    const char* name;
    // Runs after the first discovery. It gets COM3 with the phone attached, COM4 with nothing
    // there, and a phone of the same serial number that it may put on COM4.
    std::function<void(EventRecorder&, kvcommltest::FakePhonePort&, kvcommltest::FakePhonePort&, nuvtest::PhoneSim&)> change;
    // The whole sequence from the start, including the 101 that arrives before the change.
    std::vector<std::uint32_t> codes;
  };
  const std::vector<TimelineCase> cases = {
      {"the phone goes silent",
       [](EventRecorder&, kvcommltest::FakePhonePort& a, kvcommltest::FakePhonePort&, nuvtest::PhoneSim&) { a.Detach(); },
       {101, 106, 102}},
      {"another program takes the port, then gives it back",
       [](EventRecorder& recorder, kvcommltest::FakePhonePort& a, kvcommltest::FakePhonePort&, nuvtest::PhoneSim&) {
         // Opening the fake device directly plays the other program. It is kept until the in-use
         // event has arrived, because giving it back sooner could let a cycle miss it.
         auto held = a.device().Open();
         // An ASSERT inside the lambda leaves only the lambda; the loop then goes on to wait for
         // the codes, and their absence shows up there.
         ASSERT_NE(held, nullptr);
         EXPECT_TRUE(recorder.WaitCount(2));
         held.reset();
       },
       {101, 103, 101}},
      {"a caller holds one of its two ports",
       [](EventRecorder& recorder, kvcommltest::FakePhonePort&, kvcommltest::FakePhonePort& b, nuvtest::PhoneSim& other) {
         b.Attach(other);
         ASSERT_TRUE(recorder.WaitCount(2));
         DeviceManagment::CDevice* device = Manager().DeviceAt(0);
         ASSERT_NE(device, nullptr);
         DeviceManagment::DetectedChannelPtr held = OpenForCommands(*device);
         ASSERT_NE(held, nullptr);
         // The other port is free, but a single-channel device is busy.
         std::uint32_t ref = 0;
         KvsErrorRecord error{};
         EXPECT_FALSE(device->GetFreeChannel(ref, &error));
         EXPECT_EQ(error.Error, 2022u);
         // The busy event has to arrive while the channel is still held, so the Close comes after
         // this wait.
         EXPECT_TRUE(recorder.WaitCount(3));
         held->Close();
       },
       {101, 101, 104}},
  };
  for (const TimelineCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneSim phone(kvcommltest::DevicePhoneState("351234567890123"), kvcommltest::DevicePhoneLine());
    nuvtest::PhoneSim samePhone(kvcommltest::DevicePhoneState("351234567890123"), kvcommltest::DevicePhoneLine());
    kvcommltest::FakePhonePort portA(3);
    kvcommltest::FakePhonePort portB(4);
    portB.device().SetModemStatus(0);  // nothing there yet
    portA.Attach(phone);
    EventRecorder recorder;
    StartLibrary();
    Listen(recorder);
    ASSERT_TRUE(recorder.WaitCount(1));
    c.change(recorder, portA, portB, samePhone);
    // 70 seconds cover two detection cycles of about 30 seconds each.
    ASSERT_TRUE(recorder.WaitCount(c.codes.size(), 70'000));
    const std::vector<SessionEvent> events = recorder.Events();
    std::vector<std::uint32_t> codes;
    // Only the expected number of events is compared, because more may follow, for instance once a
    // held channel is closed.
    for (std::size_t i = 0; i < c.codes.size(); ++i) codes.push_back(events[i].code);
    EXPECT_EQ(codes, c.codes);
    // Prints the related log lines when the codes differ and the variable is set. The lock is
    // needed because the library is still running and may add lines.
    if (codes != c.codes && std::getenv("L56_DEBUG") != nullptr) {
      std::lock_guard lock(m_Log.mutex);
      for (const std::string& line : m_Log.lines)
        if (line.find("UpdateCollection") != std::string::npos || line.find("DeviceStateChange") != std::string::npos ||
            line.find("CheckState") != std::string::npos || line.find("Identification - ") != std::string::npos)
          std::printf("%s\n", line.c_str());
    }
    // Covers the events beyond the compared ones too: whatever happens to the ports, it stays the
    // same device under the same number.
    for (const SessionEvent& e : events) {
      EXPECT_EQ(e.a1, events[0].a1);
      EXPECT_EQ(e.text, "351234567890123");
    }
    // Ends this row's sessions and devices before its phones, ports and recorder are destroyed,
    // and lets the next row start with an empty manager.
    StopLibrary();
  }
}

TEST_F(DeviceManagerTest, APhoneSwappedOnItsPortLeavesTheOldDeviceForANewOne) {
  // Made first, so that it outlives the port it ends on.
  nuvtest::PhoneSim second(kvcommltest::DevicePhoneState("359876543210987", "M15 UMTS"), kvcommltest::DevicePhoneLine());
  PhoneOnCom3 one;
  ASSERT_NE(StartAndFind(one), nullptr);
  // The port stays and only the phone behind it changes, so the next identification reads
  // 359876543210987 where the device has 351234567890123.
  one.port.Attach(second);
  ASSERT_TRUE(one.recorder.WaitCount(3, 70'000));
  const std::vector<SessionEvent> events = one.recorder.Events();
  EXPECT_EQ(events[1].code, kKvsEvent_DeviceLost);
  EXPECT_EQ(events[1].a1, events[0].a1);
  EXPECT_EQ(events[1].text, "351234567890123");
  EXPECT_EQ(events[2].code, kKvsEvent_DeviceDiscovered);
  EXPECT_NE(events[2].a1, events[0].a1);
  EXPECT_EQ(events[2].text, "359876543210987");
  // The lost device stays in the list beside the new one, hence 2 and not 1.
  EXPECT_EQ(Manager().DeviceCount(), 2u);
  EXPECT_EQ(m_Log.Count("Detected IMEI is different"), 1);
}

TEST_F(DeviceManagerTest, APortRemovedWhileACallerHoldsItTellsTheChannelsLossThenTheDevices) {
  PhoneOnCom3 one;
  DeviceManagment::CDevice* device = StartAndFind(one);
  ASSERT_NE(device, nullptr);
  DeviceManagment::DetectedChannelPtr held = OpenForCommands(*device);
  ASSERT_NE(held, nullptr);
  // Kept as a number, because the test asks later whether it still resolves after the port was
  // dropped.
  const std::uint32_t channelRef = held->get_Ref();
  one.port.Unplug();
  ASSERT_TRUE(one.recorder.WaitCount(3, 70'000));
  const std::vector<SessionEvent> events = one.recorder.Events();
  // Compares the whole event: the device reference, the serial number as text and the lost channel
  // in the last field.
  EXPECT_EQ(events[1], (SessionEvent{kKvsEvent_ChannelLost, events[0].a1, "351234567890123", channelRef}));
  EXPECT_EQ(events[2].code, kKvsEvent_DeviceLost);
  // The open channel hears of its port's loss at once; the next detection
  // cycle drops the port. The caller's hold kept the object; the reference
  // no longer resolves.
  for (int i = 0; i < 700 && Manager().FindChannel(channelRef) != nullptr; ++i) Let(100);
  EXPECT_EQ(Manager().FindChannel(channelRef), nullptr);
  // The caller's pointer keeps the object usable, but it no longer belongs to a device and reports
  // 0.
  EXPECT_EQ(held->get_DevRef(), 0u);
  held.reset();
  Let(2'000);
}

TEST_F(DeviceManagerTest, AnIdleOpenChannelIsProbedAfterTenSecondsAndLostOnATimeOut) {
  PhoneOnCom3 one;
  DeviceManagment::CDevice* device = StartAndFind(one);
  ASSERT_NE(device, nullptr);
  DeviceManagment::DetectedChannelPtr held = OpenForCommands(*device);
  ASSERT_NE(held, nullptr);
  // Read after the init has ended, so activity from the init cannot account for the later time
  // stamp.
  const std::uint64_t ready = plat::TickCount64();
  // A phone that answers keeps the channel: probes pass.
  Let(25'000);
  EXPECT_EQ(one.recorder.Events().size(), 1u);
  // The test sends nothing itself, so only a probe can have moved the last activity by the idle
  // limit or more. The single event above shows that a successful probe is not reported to
  // sessions.
  EXPECT_GE(held->get_DeviceChannel().get_LastActivity(), ready + DeviceManagment::kProbeIdleMs);
  one.port.Detach();
  ASSERT_TRUE(one.recorder.WaitCount(3, 60'000));
  // The channel's loss comes before the device's.
  EXPECT_EQ(one.recorder.Codes(), (std::vector<std::uint32_t>{101, 106, 102}));
  EXPECT_EQ(m_Log.Count("Timeout detected on the channel"), 1);
  held.reset();
}

TEST_F(DeviceManagerTest, TheInitStoresTheSerialNumberItReadsAndAnotherPhoneOnlyLosesTheChannel) {
  // The device's number as the identification left it, then the phone on
  // the port once the channel is ready.
  struct SerialCase {
    const char* name;
    // Put on the device after the identification and before the channel opens, so the init is what
    // meets it.
    const char* stored;
    // What the phone on the port reports once the channel is ready and idle.
    const char* later;
    // The device's number after the probes. In the first row 350000000000000 gives way to the
    // 351234567890123 the init reads, and the probe agrees; in the last row the probe reads
    // 359876543210987 and the device keeps its own.
    const char* kept;
    bool lost;
  };
  const SerialCase cases[] = {
      // A number in another form than the init reads (or none): the init's
      // reading becomes the device's, so later probes agree with it.
      {"a stale number", "350000000000000", "351234567890123", "351234567890123", false},
      {"no number", "", "351234567890123", "351234567890123", false},
      // Another phone answering the probe is not this device: its number
      // stays, the channel is lost.
      {"another phone", "351234567890123", "359876543210987", "351234567890123", true},
  };
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made before the port that it is attached to later, so it is destroyed after that port.
    nuvtest::PhoneSim later(kvcommltest::DevicePhoneState(c.later), kvcommltest::DevicePhoneLine());
    PhoneOnCom3 one;
    DeviceManagment::CDevice* device = StartAndFind(one);
    ASSERT_NE(device, nullptr);
    device->get_GeneralInfo().put_SerialNumber(c.stored);
    DeviceManagment::DetectedChannelPtr held = OpenForCommands(*device);
    ASSERT_NE(held, nullptr);
    // Holds for every row, since the phone present during the init is the same each time; only the
    // later phone differs.
    EXPECT_EQ(device->get_GeneralInfo().get_SerialNumber(), "351234567890123");
    // The collected log runs on across the rows, so each row compares with the count it started
    // from.
    const int newPhonesBefore = m_Log.Count("New phone detected on the channel");
    one.port.Attach(later);
    Let(25'000);  // probes of the idle channel
    EXPECT_EQ(device->get_GeneralInfo().get_SerialNumber(), c.kept);
    EXPECT_EQ(m_Log.Count("New phone detected on the channel") > newPhonesBefore, c.lost);
    EXPECT_EQ(one.recorder.Codes().size() > 1, c.lost);
    held.reset();
    StopLibrary();
    one.port.Detach();
  }
}

TEST_F(DeviceManagerTest, AStopDuringAnIdentificationAbortsIt) {
  kvcommltest::FakePhonePort silent(3);  // a signal but nobody answering
  EventRecorder recorder;
  StartLibrary();
  Listen(recorder);
  // Waits until the identification has really begun. A stop before that would end quietly and show
  // nothing about aborting.
  ASSERT_TRUE(m_Log.Wait("DeviceIdentification - detection start for COM3"));
  StopLibrary();
  EXPECT_EQ(m_Log.Count("detection aborted."), 1);
  // An abort must not pass for a phone that failed to answer: no failure is logged and no event
  // reaches the session.
  EXPECT_EQ(m_Log.Count("AT Detection failed"), 0);
  EXPECT_TRUE(recorder.Events().empty());
}

TEST_F(DeviceManagerTest, AChannelOpensWhenFreeAndSaysWhyNotOtherwise) {
  PhoneOnCom3 one;
  DeviceManagment::CDevice* device = StartAndFind(one);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->get_Channels().size(), 1u);
  DeviceManagment::DetectedChannelPtr channel = Manager().FindChannel(device->get_Channels()[0]);
  ASSERT_NE(channel, nullptr);
  DeviceManagment::CIdentificationRecord& id = channel->get_Identification();
  // The state the discovery left is the base for each row and is put back after the loop.
  const std::uint32_t freeState = id.get_PortState();
  struct OpenAnswerRow {
    const char* name;
    bool inUse;            // another program holds the port
    bool openedBefore;     // the discovery has it open for identification
    std::uint32_t canOpen;
    std::uint32_t openError;     // 0: opens
    std::uint32_t deviceState;
    std::uint32_t freeChannelError;  // 0: a channel is given
  };
  const std::vector<OpenAnswerRow> rows = {
      {"free", false, false, DeviceManagment::ChannelOpen_Free, 0, DeviceManagment::DeviceState_Available, 0},
      {"in use elsewhere", true, false, DeviceManagment::ChannelOpen_InUse, 2024, DeviceManagment::DeviceState_InUse, 2024},
      {"open already", false, true, DeviceManagment::ChannelOpen_Busy, 2022, DeviceManagment::DeviceState_Busy, 2022},
  };
  for (const OpenAnswerRow& r : rows) {
    SCOPED_TRACE(r.name);
    // Only the record is changed; no program opens the port. The in-use row clears the signal bit
    // and sets the in-use bit, and the other rows restore the free state.
    id.put_PortState(r.inUse ? (freeState & ~DeviceManagment::PortState_SignalDetected) | DeviceManagment::PortState_InUse
                             : freeState);
    if (r.openedBefore) {
      // Opens it the way the discovery does, so a caller asking for commands finds the channel
      // busy.
      ASSERT_TRUE(channel->Open(DeviceManagment::ChannelMode_Identification, nullptr));
    }
    EXPECT_EQ(channel->CanOpen(), r.canOpen);
    EXPECT_EQ(device->get_State(), r.deviceState);
    std::uint32_t ref = 0;
    KvsErrorRecord error{};
    EXPECT_EQ(device->GetFreeChannel(ref, &error), r.freeChannelError == 0);
    EXPECT_EQ(error.Error, r.freeChannelError);
    // A refusal leaves the reference at 0, so a caller can tell from either the result or the
    // reference.
    EXPECT_EQ(ref, r.freeChannelError == 0 ? channel->get_Ref() : 0u);
    // A successful GetFreeChannel has already opened the channel. Without this Close the direct
    // Open below would find it busy.
    if (r.freeChannelError == 0) channel->Close();
    error = KvsErrorRecord{};
    EXPECT_EQ(channel->Open(DeviceManagment::ChannelMode_Commands, &error), r.openError == 0);
    EXPECT_EQ(error.Error, r.openError);
    channel->Close();
    if (r.openedBefore) channel->Close();
    // Whatever the row did, the channel has to end closed, or the next row would start from the
    // wrong state.
    EXPECT_EQ(channel->get_DeviceChannel().get_State(), DeviceManagment::ChannelState_Disconnected);
  }
  id.put_PortState(freeState);
  // Without channels the device is lost and gives none.
  ASSERT_TRUE(device->DetachDetectedChannel(channel->get_Ref()));
  std::uint32_t ref = 0;
  KvsErrorRecord error{};
  EXPECT_FALSE(device->GetFreeChannel(ref, &error));
  // A device with no channels answers with the same error number as one whose port is in use
  // elsewhere.
  EXPECT_EQ(error.Error, 2024u);
  // A channel without a port interface never opens.
  DeviceManagment::CDetectedChannel portless(nullptr, DeviceManagment::PortState_New | DeviceManagment::PortState_SignalDetected);
  EXPECT_FALSE(portless.Open(DeviceManagment::ChannelMode_Commands, &error));
  EXPECT_EQ(error.Error, 2000u);
  EXPECT_EQ(portless.Probe(), DeviceManagment::ProbeResult_Unknown);
}

TEST_F(DeviceManagerTest, ANewSessionHearsEveryKnownDeviceInListOrderWithItsState) {
  nuvtest::PhoneSim lost(kvcommltest::DevicePhoneState("351111111111111"), kvcommltest::DevicePhoneLine());
  nuvtest::PhoneSim busy(kvcommltest::DevicePhoneState("352222222222222"), kvcommltest::DevicePhoneLine());
  nuvtest::PhoneState otherMaker = kvcommltest::DevicePhoneState("353333333333333");
  // Another maker's phone is still listed as a device; its events differ in the last field, 257
  // where the others have 256.
  otherMaker.identity.manufacturer = "ACME";
  otherMaker.identity.model = "Rocket 1";
  nuvtest::PhoneSim unsupported(otherMaker, kvcommltest::DevicePhoneLine());
  kvcommltest::FakePhonePort port3(3);
  kvcommltest::FakePhonePort port4(4);
  kvcommltest::FakePhonePort port5(5);
  port3.Attach(lost);
  port4.Attach(busy);
  port5.Attach(unsupported);
  EventRecorder first;
  StartLibrary();
  Listen(first);
  ASSERT_TRUE(first.WaitCount(3));
  std::vector<SessionEvent> found = first.Events();
  ASSERT_EQ(Manager().DeviceCount(), 3u);
  DeviceManagment::DetectedChannelPtr held = OpenForCommands(*Manager().DeviceAt(1));
  ASSERT_NE(held, nullptr);
  port3.Detach();
  // Waits for both states at once. The third phone's port is opened for each identification and
  // counts as busy meanwhile, so the listing has to fall between two of them. The limit is 700
  // waits of 100 ms.
  for (int i = 0; i < 700 && (Manager().DeviceAt(0)->get_State() != DeviceManagment::DeviceState_Lost ||
                              Manager().DeviceAt(2)->get_State() != DeviceManagment::DeviceState_Available);
       ++i) {
    Let(100);
  }
  EventRecorder listener;
  std::vector<std::uint32_t> refs(3);
  // Room for two although three devices exist: the call fills two entries, and the zero checked
  // below shows that the third was not touched.
  EXPECT_EQ(Manager().GetDeviceRefs(refs.data(), 2), 2u);
  const std::uint32_t second = Listen(listener);
  const std::vector<SessionEvent> listed = listener.Events();
  // At least three, because ordinary detection events may follow the listing.
  ASSERT_GE(listed.size(), 3u);
  // The codes follow each device's state now, not how it was first found: the first phone was
  // detached (102), the second is held by a caller (104) and the third is available (101).
  EXPECT_EQ(listed[0], (SessionEvent{102, Manager().DeviceAt(0)->get_DevRef(), "351111111111111", 256}));
  EXPECT_EQ(listed[1], (SessionEvent{104, Manager().DeviceAt(1)->get_DevRef(), "352222222222222", 256}));
  EXPECT_EQ(listed[2], (SessionEvent{101, Manager().DeviceAt(2)->get_DevRef(), "353333333333333", 257}));
  EXPECT_EQ(refs[0], listed[0].a1);
  EXPECT_EQ(refs[1], listed[1].a1);
  EXPECT_EQ(refs[2], 0u);
  held->Close();
  EndSession(second);
}

// A caller's "finished" callback that releases the channel it ran on.
struct ReleasingCallback {
  // Here a1 points to an error record, unlike the device events, where it is a reference.
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t, std::uintptr_t) {
    auto* self = const_cast<ReleasingCallback*>(static_cast<const ReleasingCallback*>(user));
    self->code.store(code);
    self->error.store(reinterpret_cast<const KvsErrorRecord*>(a1)->Error);
    if (self->release) self->channel->Close();
    // Set last, so a test that sees it true also sees the code, the error and the finished Close.
    self->done.store(true);
  }
  // Not owned: the test's own channel pointer has to outlive the command.
  DeviceManagment::CDetectedChannel* channel = nullptr;
  bool release = true;
  std::atomic<std::uint32_t> code{0};
  // Starts at a value that is not success, so the 0 expected later must have been stored by the
  // callback.
  std::atomic<std::uint32_t> error{0xFFFFFFFF};
  std::atomic<bool> done{false};
};

TEST_F(DeviceManagerTest, OperationsStartOnAReadyChannelAndACallbackMayReleaseIt) {
  PhoneOnCom3 one;
  DeviceManagment::CDevice* device = StartAndFind(one);
  ASSERT_NE(device, nullptr);
  std::uint32_t ref = 0;
  KvsErrorRecord error{};
  // Takes the channel directly instead of through OpenForCommands, which would wait for the init
  // and hide the time when starts are refused.
  ASSERT_TRUE(device->GetFreeChannel(ref, &error));
  DeviceManagment::DetectedChannelPtr channel = Manager().FindChannel(ref);
  ASSERT_NE(channel, nullptr);
  DeviceManagment::CDeviceChannel& dc = channel->get_DeviceChannel();
  ReleasingCallback finished;
  finished.channel = channel.get();
  // The init runs first: starts are busy until it ends.
  EXPECT_EQ(dc.ResetAlea(0x1, &ReleasingCallback::Callback, &finished, &error), 0u);
  EXPECT_EQ(error.Error, 2022u);
  for (int i = 0; i < 600 && !dc.get_Ready(); ++i) Let(100);
  ASSERT_TRUE(dc.get_Ready());
  EXPECT_EQ(dc.ResetAlea(0x4000, &ReleasingCallback::Callback, &finished, &error), 0u);
  // The channel is ready by now, so this refusal is about the argument 0x4000 and not about being
  // busy. It returns 0 as well, with the reason in the two error fields.
  EXPECT_EQ(error.Error, 2002u);
  EXPECT_EQ(error.ExtError, 1025u);
  const std::uint32_t command = dc.UpdateClock(&ReleasingCallback::Callback, &finished, &error);
  ASSERT_NE(command, 0u) << error.Error;
  // This command cannot be cancelled: the call answers false and the command still runs to its end
  // with error 0.
  EXPECT_FALSE(dc.Cancel(command));
  for (int i = 0; i < 600 && !finished.done.load(); ++i) Let(100);
  ASSERT_TRUE(finished.done.load());
  EXPECT_EQ(finished.code.load(), static_cast<std::uint32_t>(kKvsEvent_ClockDone));
  EXPECT_EQ(finished.error.load(), 0u);
  // Released from inside its own callback: the port is closed at once.
  EXPECT_EQ(dc.get_State(), DeviceManagment::ChannelState_Disconnected);
  EXPECT_FALSE(one.port.device().IsOpen());
  // A start on the closed channel gives 2032, not the 2022 of one that is open but not yet ready.
  EXPECT_EQ(dc.UpdateClock(&ReleasingCallback::Callback, &finished, &error), 0u);
  EXPECT_EQ(error.Error, 2032u);
  // And it opens again for the next caller.
  Let(3'000);
  DeviceManagment::DetectedChannelPtr again = OpenForCommands(*device);
  ASSERT_NE(again, nullptr);
  // Closing does not retire the channel: the next caller gets the same reference.
  EXPECT_EQ(again->get_Ref(), ref);
  again->Close();
}

TEST_F(DeviceManagerTest, ThePhoneOnTheMakersUsbPortIsIdentifiedFirst) {
  // A phone on a plain port the enumeration lists first, one on the maker's
  // USB port (a COM-port interface of the faked sysfs) listed after it.
  nuvtest::PhoneSim plain(kvcommltest::DevicePhoneState("351111111111111"), kvcommltest::DevicePhoneLine());
  nuvtest::PhoneSim maker(kvcommltest::DevicePhoneState("352222222222222"), kvcommltest::DevicePhoneLine());
  kvcommltest::FakePhonePort plainPort(3);
  plainPort.Attach(plain);
  sysfs_.AddUsbSerial("ttyACM0", {.interfaceText = "MARVO USB Modem"});
  plat::ComPortMap map;
  std::vector<plat::ComPortMap::Entry> entries;
  // The map assigns the COM number of the faked USB port, so it is read back here and not assumed.
  ASSERT_EQ(map.Refresh(&entries), plat::err::Success);
  std::uint16_t makerCom = 0;
  for (const auto& entry : entries) {
    if (entry.device.ends_with("ttyACM0")) makerCom = entry.number;
  }
  // 0 stands for not found; going on with it would attach the phone to the wrong port.
  ASSERT_NE(makerCom, 0);
  kvcommltest::FakePhonePort makerPort(makerCom, false);
  makerPort.Attach(maker);
  EventRecorder recorder;
  StartLibrary();
  Listen(recorder);
  ASSERT_TRUE(recorder.WaitCount(2));
  const std::vector<SessionEvent> events = recorder.Events();
  // The order of the events shows the order of identification: the USB port comes first although
  // the plain COM3 is listed before it.
  EXPECT_EQ(events[0].text, "352222222222222");
  EXPECT_EQ(events[1].text, "351111111111111");
  EXPECT_GE(m_Log.Count("MARVO FULL USB devices - process 1 device(s)"), 1);
}

}  // namespace
