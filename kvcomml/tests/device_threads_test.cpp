// The device manager's deliveries against callers on other threads, for
// ThreadSanitizer (and its lock-order check): callbacks that call back into
// the library (device look-ups, information, a channel opened and closed, a
// session stopping itself), and sessions made, started, stopped and ended
// on another thread while the discovery delivers; no event reaches a
// session once its stop has returned, also from the listing of the known
// devices on the caller's thread; the final dispose, a thousand times,
// while a channel's init or operation runs, and its wait for a hold on the
// device manager that another thread took before it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kvcomml/KvsExports.h"
#include "kvcomml/KvsSession.h"
#include "kvcomml/devices/DetectedChannel.h"
#include "kvcomml/devices/Device.h"
#include "kvcomml/devices/DeviceManager.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using DeviceManagment::CDeviceManager;
using kvcomml::KvsSession;

// A phone on a fake serial device at a COM number.
struct ThreadsPhonePort {
  ThreadsPhonePort(std::uint32_t com, const std::string& imei)
      : phone(kvcommltest::DevicePhoneState(imei), kvcommltest::DevicePhoneLine()), port(com) {
    port.Attach(phone);
  }
  nuvtest::PhoneSim phone;
  kvcommltest::FakePhonePort port;
};

// What a listening session's callback does with each event.
struct ThreadsListener {
  std::uint32_t session = 0;
  bool stopItself = false;
  bool openChannels = false;
  std::atomic<bool> stopped{false};
  std::atomic<int> events{0};
  std::atomic<int> lateEvents{0};
  std::atomic<int> infos{0};
  std::atomic<int> channelsOpened{0};

  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t, std::uintptr_t) {
    auto* self = const_cast<ThreadsListener*>(static_cast<const ThreadsListener*>(user));
    if (self->stopped.load()) self->lateEvents.fetch_add(1);
    self->events.fetch_add(1);
    CDeviceManager::Ref manager = CDeviceManager::Existing();
    if (manager == nullptr || code == kKvsEvent_ChannelLost) return;
    DeviceManagment::CDevice* device = nullptr;
    if (manager->FindDevice(static_cast<std::uint32_t>(a1), device)) {
      KvsDevInfoRecord info{};
      info.cbSize = sizeof info;
      device->get_GeneralInfo().FillKvsInfo(&info);
      if (info.SerialNumber[0] != '\0') self->infos.fetch_add(1);
      if (self->openChannels) {
        std::uint32_t ref = 0;
        KvsErrorRecord error{};
        if (device->GetFreeChannel(ref, &error)) {
          if (DeviceManagment::DetectedChannelPtr channel = manager->FindChannel(ref)) channel->Close();
          self->channelsOpened.fetch_add(1);
        }
      }
    }
    std::uint32_t refs[8] = {};
    (void)manager->GetDeviceRefs(refs, 8);
    if (self->stopItself) {
      if (KvsSession* session = KvsSession::Find(self->session)) {
        session->StopDetection();  // from inside its own delivery: no wait
        session->Release();
      }
      self->stopped.store(true);
    }
  }
};

class DeviceThreadsTest : public kvcommltest::VirtualTaskFixture {
 protected:
  void SetUp() override {
    VirtualTaskFixture::SetUp();
    ProbeEveryKind();
  }
  static std::uint32_t ListenOn(ThreadsListener& listener) {
    KvsErrorRecord error{};
    listener.session = KvsSession::InitSession(&error);
    if (KvsSession* session = KvsSession::Find(listener.session)) {
      session->StartDetection(&ThreadsListener::Callback, &listener, &error);
      session->Release();
    }
    return listener.session;
  }
  static void EndListening(ThreadsListener& listener) {
    if (KvsSession* session = KvsSession::Find(listener.session)) {
      session->StopDetection();
      session->Release();
    }
    listener.stopped.store(true);
    KvsSession::TerminateSession(listener.session, nullptr);
  }
};

TEST_F(DeviceThreadsTest, CallbacksCallBackAndSessionsComeAndGoWhileTheDiscoveryDelivers) {
  ThreadsPhonePort phoneA(3, "351234567890123");
  ThreadsPhonePort phoneB(4, "359876543210987");
  KvsSession::LibraryStart();
  ThreadsListener busy;
  busy.openChannels = true;
  ListenOn(busy);
  ThreadsListener selfStopping;
  selfStopping.stopItself = true;
  ListenOn(selfStopping);

  // Sessions made and ended on another thread, each listening a while.
  std::atomic<int> late{0};
  std::atomic<int> heard{0};
  plat::Thread churn([&](plat::StopToken) -> std::uint32_t {
    for (int i = 0; i < 40; ++i) {
      auto listener = std::make_unique<ThreadsListener>();
      ListenOn(*listener);
      plat::Sleep(1500);
      EndListening(*listener);
      late.fetch_add(listener->lateEvents.load());
      heard.fetch_add(listener->events.load());
      // Freed right after the stop: a late delivery would touch freed memory.
    }
    return 0;
  });
  EXPECT_TRUE(churn.Join());

  EXPECT_EQ(late.load(), 0);
  EXPECT_GT(heard.load(), 0);
  EXPECT_GT(busy.infos.load(), 0);
  EXPECT_GT(busy.channelsOpened.load(), 0);
  EXPECT_EQ(selfStopping.events.load(), 1);
  EndListening(busy);
  EXPECT_EQ(busy.lateEvents.load(), 0);
  KvsSession::TerminateSession(selfStopping.session, nullptr);
  KvsSession::LibraryStop();
}

// A callback that stays inside the listing of the known devices until it
// is let go.
struct HeldListing {
  static void Callback(const void* user, std::uint32_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    auto* self = const_cast<HeldListing*>(static_cast<const HeldListing*>(user));
    self->inside.Set();
    (void)plat::WaitOne(self->release, plat::kInfinite);
    self->returned.store(true);
  }
  plat::Event inside{plat::EventReset::Manual};
  plat::Event release{plat::EventReset::Manual};
  std::atomic<bool> returned{false};
};

TEST_F(DeviceThreadsTest, AStopOnAnotherThreadWaitsForTheListingOfTheKnownDevices) {
  ThreadsPhonePort phone(3, "351234567890123");
  KvsSession::LibraryStart();
  ThreadsListener first;
  ListenOn(first);
  for (int i = 0; i < 600 && first.events.load() == 0; ++i) plat::Sleep(100);
  ASSERT_GT(first.events.load(), 0);
  // A second session starts its detection on one thread: the known phone
  // is listed to its callback there, which stays inside; another thread
  // stops the detection meanwhile.
  KvsErrorRecord error{};
  const std::uint32_t ref = KvsSession::InitSession(&error);
  HeldListing held;
  plat::Thread starting([&](plat::StopToken) -> std::uint32_t {
    if (KvsSession* session = KvsSession::Find(ref)) {
      session->StartDetection(&HeldListing::Callback, &held, &error);
      session->Release();
    }
    return 0;
  });
  ASSERT_EQ(plat::WaitOne(held.inside, plat::kInfinite), plat::kWaitObject0);
  std::atomic<bool> callbackEndedFirst{false};
  plat::Thread stopping([&](plat::StopToken) -> std::uint32_t {
    if (KvsSession* session = KvsSession::Find(ref)) {
      session->StopDetection();
      callbackEndedFirst.store(held.returned.load());
      session->Release();
    }
    return 0;
  });
  plat::Sleep(200);
  held.release.Set();
  EXPECT_TRUE(stopping.Join());
  EXPECT_TRUE(starting.Join());
  // The stop returned only once no call of the callback was running.
  EXPECT_TRUE(callbackEndedFirst.load());
  KvsSession::TerminateSession(ref, nullptr);
  EndListening(first);
  KvsSession::LibraryStop();
}

// The device events of a session of the exports: the first device found.
struct DisposeListener {
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t, std::uintptr_t) {
    auto* self = const_cast<DisposeListener*>(static_cast<const DisposeListener*>(user));
    if (code == kKvsEvent_DeviceDiscovered) self->device.store(static_cast<unsigned int>(a1));
  }
  static void Done(const void*, std::uint32_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {}
  std::atomic<unsigned int> device{0};
};

// The library started through the exports, with a session whose detection
// found the phone: the session, or 0 when the start or the detection failed.
unsigned int StartAndFindThePhone(DisposeListener& listener, KvsErrorRecord& error) {
  if (!KvsInit(nullptr, &error)) return 0;
  const unsigned int session = KvsInitSession(&error);
  if (!KvsStartDetection(session, &DisposeListener::Callback, &listener, &error)) return 0;
  for (int i = 0; i < 600 && listener.device.load() == 0; ++i) plat::Sleep(10);
  return listener.device.load() != 0 ? session : 0;
}

TEST_F(DeviceThreadsTest, TheFinalDisposeKeepsTheManagerForAHoldTakenBeforeItOnAnotherThread) {
  ThreadsPhonePort phone(3, "351234567890123");
  KvsErrorRecord error{};
  DisposeListener listener;
  ASSERT_NE(StartAndFindThePhone(listener, error), 0u) << error.Error;
  // A thread of the host inside an export: it holds the manager, and uses
  // it once let go, but only while the dispose has not returned (after
  // that the manager may be gone).
  plat::Event held{plat::EventReset::Manual};
  plat::Event release{plat::EventReset::Manual};
  std::atomic<bool> disposed{false};
  std::atomic<bool> usedBeforeTheDisposeEnded{false};
  plat::Thread exporting([&](plat::StopToken) -> std::uint32_t {
    CDeviceManager::Ref manager = CDeviceManager::Existing();
    held.Set();
    (void)plat::WaitOne(release, plat::kInfinite);
    if (manager != nullptr && !disposed.load()) {
      (void)manager->DeviceCount();
      usedBeforeTheDisposeEnded.store(true);
    }
    return 0;
  });
  ASSERT_EQ(plat::WaitOne(held, plat::kInfinite), plat::kWaitObject0);
  plat::Thread disposing([&](plat::StopToken) -> std::uint32_t {
    KvsDispose();
    disposed.store(true);
    return 0;
  });
  // The dispose waits for the hold (two seconds of virtual time here), and
  // meanwhile no new hold finds the manager.
  EXPECT_FALSE(disposing.Join(2000)) << "the final dispose ended under a hold on the manager";
  EXPECT_EQ(CDeviceManager::Existing().get(), nullptr);
  release.Set();
  EXPECT_TRUE(exporting.Join());
  EXPECT_TRUE(disposing.Join());
  EXPECT_TRUE(usedBeforeTheDisposeEnded.load());
  EXPECT_TRUE(disposed.load());
}

TEST_F(DeviceThreadsTest, TheFinalDisposeWhileAChannelWorks) {
  ThreadsPhonePort phone(3, "351234567890123");
  // The library started and ended again and again, its last session and
  // an open channel left to the dispose, while another thread keeps asking
  // it: at a different moment of the channel's init or of an operation
  // each time.
  constexpr int kRounds = 1000;
  int disposedWorking = 0;
  for (int round = 0; round < kRounds; ++round) {
    KvsErrorRecord error{};
    DisposeListener listener;
    const unsigned int session = StartAndFindThePhone(listener, error);
    ASSERT_NE(session, 0u) << "round " << round << ", error " << error.Error;
    const unsigned int channel = KvsGetFreeChannel(session, listener.device.load(), &error);
    // Another thread of the host still asks the library while it ends.
    plat::Thread asking([&](plat::StopToken stop) -> std::uint32_t {
      while (!stop.StopRequested()) {
        KvsErrorRecord askError{};
        (void)KvsDevicesCount(session, &askError);
        (void)KvsIsChannelBusy(channel);
        plat::Sleep(1);
      }
      return 0;
    });
    if (channel != 0) {
      plat::Sleep(static_cast<std::uint32_t>(round % 17) * 10);
      (void)KvsUpdateClock(channel, &DisposeListener::Done, nullptr, &error);
      plat::Sleep(static_cast<std::uint32_t>(round % 5));
      disposedWorking += KvsIsChannelBusy(channel) ? 1 : 0;
    }
    KvsDispose();
    asking.RequestStop();
    EXPECT_TRUE(asking.Join());
    EXPECT_EQ(DeviceManagment::CDeviceManager::Existing().get(), nullptr);
  }
  // The dispose met the channel at work (its init or the clock update).
  EXPECT_GT(disposedWorking, 0);
}

}  // namespace
