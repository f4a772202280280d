// The device communication library as its hosts use it: loaded with dlopen
// (this program does not link it), its 23 exports found by name, and the
// whole calling order run against the phone simulator behind a real pty,
// on virtual time: start, session, detection (event 101 from the library's
// thread), the device list and information, the driver and its record, a
// free channel (retried while busy), then one operation at a time on it:
// the list of the pictures, a read of each into files, a write of two
// files, a second list that shows it, its delete, the sync-point reset, the
// clock, the unlock; the channel released, detection stopped, session and
// library ended. Every event is recorded with its thread: the device events
// come from the discovery thread, completions from the channel's task, never
// from the caller's thread, and no event reaches a session after its stop.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "platform/clock/Clock.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "testing/DataRootFixture.h"
#include "testing/FakeSysfsTree.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

// The exports, looked up by name in the loaded library.
struct KvsHostApi {
  void* library = nullptr;
  // decltype takes the function type from the header without evaluating the name, so the compiler
  // checks the calls while the program needs no link-time reference to the export.
  decltype(&KvsInit) Init = nullptr;
  decltype(&KvsDispose) Dispose = nullptr;
  decltype(&KvsInitSession) InitSession = nullptr;
  decltype(&KvsTerminateSession) TerminateSession = nullptr;
  decltype(&KvsStartDetection) StartDetection = nullptr;
  decltype(&KvsStopDetection) StopDetection = nullptr;
  decltype(&KvsDevicesCount) DevicesCount = nullptr;
  decltype(&KvsGetDevices) GetDevices = nullptr;
  decltype(&KvsGetDeviceInfo) GetDeviceInfo = nullptr;
  decltype(&KvsFindDriver) FindDriver = nullptr;
  decltype(&KvsGetDriverInfo) GetDriverInfo = nullptr;
  decltype(&KvsGetFreeChannel) GetFreeChannel = nullptr;
  decltype(&KvsReleaseChannel) ReleaseChannel = nullptr;
  decltype(&KvsCancelAsyncCmd) CancelAsyncCmd = nullptr;
  decltype(&KvsIsAsyncCmdRunning) IsAsyncCmdRunning = nullptr;
  decltype(&KvsIsChannelBusy) IsChannelBusy = nullptr;
  decltype(&KvsResetAlea) ResetAlea = nullptr;
  decltype(&KvsUpdateClock) UpdateClock = nullptr;
  decltype(&KvsListObjects) ListObjects = nullptr;
  decltype(&KvsReadObject) ReadObject = nullptr;
  decltype(&KvsDeleteObject) DeleteObject = nullptr;
  decltype(&KvsWriteObject) WriteObject = nullptr;
  decltype(&KvsUnlockMobile) UnlockMobile = nullptr;
  // Names that dlsym did not find. It stays empty when dlopen itself fails, so a failure message
  // ending in "missing: 0" means that the library did not load at all.
  std::vector<std::string> missing;

  template <typename F>
  void Bind(F& function, const char* name) {
    // The cast accepts whatever address dlsym returns, so nothing at run time checks that the
    // symbol has the signature of the field it is stored in.
    function = reinterpret_cast<F>(::dlsym(library, name));
    // A miss is noted and binding goes on, so one run reports how many exports are absent and not
    // just the first.
    if (function == nullptr) missing.emplace_back(name);
  }
  bool Load(const char* path) {
    // RTLD_NOW resolves undefined functions at once, so an unresolved one fails here and not in
    // the middle of an operation. RTLD_LOCAL keeps the library's symbols out of the global scope.
    library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    // Field and string must be paired by hand in these calls. Two exports with the same signature
    // could be swapped without a compile error or an entry in missing.
    Bind(Init, "KvsInit");
    Bind(Dispose, "KvsDispose");
    Bind(InitSession, "KvsInitSession");
    Bind(TerminateSession, "KvsTerminateSession");
    Bind(StartDetection, "KvsStartDetection");
    Bind(StopDetection, "KvsStopDetection");
    Bind(DevicesCount, "KvsDevicesCount");
    Bind(GetDevices, "KvsGetDevices");
    Bind(GetDeviceInfo, "KvsGetDeviceInfo");
    Bind(FindDriver, "KvsFindDriver");
    Bind(GetDriverInfo, "KvsGetDriverInfo");
    Bind(GetFreeChannel, "KvsGetFreeChannel");
    Bind(ReleaseChannel, "KvsReleaseChannel");
    Bind(CancelAsyncCmd, "KvsCancelAsyncCmd");
    Bind(IsAsyncCmdRunning, "KvsIsAsyncCmdRunning");
    Bind(IsChannelBusy, "KvsIsChannelBusy");
    Bind(ResetAlea, "KvsResetAlea");
    Bind(UpdateClock, "KvsUpdateClock");
    Bind(ListObjects, "KvsListObjects");
    Bind(ReadObject, "KvsReadObject");
    Bind(DeleteObject, "KvsDeleteObject");
    Bind(WriteObject, "KvsWriteObject");
    Bind(UnlockMobile, "KvsUnlockMobile");
    return missing.empty();
  }
};

// One event as the callback saw it; texts and the list copied during the call.
struct HostEvent {
  std::uint32_t code = 0;
  // The raw arguments, whose meaning depends on the code. For a discovered device, a1 is its
  // reference and a3 its support status. For a completion, a1 is the address of an error record,
  // so later checks use the copy in error and not this number.
  std::uintptr_t a1 = 0;
  std::uintptr_t a2 = 0;
  std::uintptr_t a3 = 0;
  std::thread::id thread;
  // Zeroed by default, so an event that carried no error record reads as Error 0, just like a
  // success.
  KvsErrorRecord error{};
  std::string text;
  std::string syncPoint;
  std::vector<KvsObjectEntry> entries;
};

// Collects events from the library's threads while the test thread waits for them. One mutex
// guards the list and the stop flag, and readers get copies, since a callback may grow the vector
// at any moment.
class HostEvents {
 public:
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3) {
    // The library hands back the pointer given at the start of the call, here the HostEvents
    // object. That object was not declared const, so casting the const away to record into it is
    // allowed.
    auto* self = static_cast<HostEvents*>(const_cast<void*>(user));
    // The initialisers are positional: the four arguments, the thread, then empty error, text,
    // syncPoint and entries. A new or moved field in HostEvent must be matched here.
    HostEvent event{code, a1, a2, a3, std::this_thread::get_id(), {}, {}, {}, {}};
    // Only for these codes is a1 followed as an error record. For device events it is a plain
    // reference number, and dereferencing it would read a meaningless address.
    const bool finished = code == kKvsEvent_ListDone || code == kKvsEvent_ReadDone || code == kKvsEvent_WriteDone ||
                          code == kKvsEvent_DeleteDone || code == kKvsEvent_ResetAleaDone ||
                          code == kKvsEvent_UnlockDone || code == kKvsEvent_ClockDone;
    if (finished && a1 != 0) event.error = *reinterpret_cast<const KvsErrorRecord*>(a1);
    // For a finished write the text is the new object's identifier, and for a reset it is the new
    // sync point. A finished list has a structure in a2 instead, so it is handled apart.
    if ((code == kKvsEvent_WriteDone || code == kKvsEvent_ResetAleaDone) && a2 != 0) {
      event.text = reinterpret_cast<const char*>(a2);
    }
    // The range test relies on the device event codes being contiguous. For a discovered device,
    // the test expects the phone's serial number in this text.
    if (code >= kKvsEvent_DeviceDiscovered && code <= kKvsEvent_DeviceBusy && a2 != 0) {
      event.text = reinterpret_cast<const char*>(a2);
    }
    if (code == kKvsEvent_ListDone && a2 != 0) {
      const auto* list = reinterpret_cast<const KvsObjectList*>(a2);
      event.syncPoint = list->SyncPoint;
      // Entries holds pointers, so each record is dereferenced and copied by value.
      for (std::uint32_t i = 0; i < list->Count; ++i) event.entries.push_back(*list->Entries[i]);
    }
    // The lock is taken only once the event is fully built, so the test thread is never held up by
    // the copying. The flag and the list then change together.
    std::lock_guard lock(self->m_Mutex);
    // A late event is counted but still recorded, so it stays visible to the checks that go
    // through the whole list.
    if (self->m_Stopped) ++self->afterStop;
    self->m_Events.push_back(event);
  }
  // The first event with `code` after `from` events, waited for on the
  // platform clock.
  std::optional<HostEvent> Wait(std::uint32_t code, std::size_t from, int rounds = 3000) {
    // The list is scanned again from the same start in each round, with the lock released before
    // sleeping so that callbacks can add to it. The default of 3000 rounds of 100 ms gives up
    // after 300 seconds of platform time, which is virtual time in this test.
    for (int i = 0; i < rounds; ++i) {
      {
        std::lock_guard lock(m_Mutex);
        for (std::size_t at = from; at < m_Events.size(); ++at) {
          if (m_Events[at].code == code) return m_Events[at];
        }
      }
      plat::Sleep(100);
    }
    return std::nullopt;
  }
  // Taken before an operation starts, the count serves as the starting position for Wait.
  std::size_t Count() {
    std::lock_guard lock(m_Mutex);
    return m_Events.size();
  }
  std::vector<HostEvent> All() {
    std::lock_guard lock(m_Mutex);
    return m_Events;
  }
  void MarkStopped() {
    std::lock_guard lock(m_Mutex);
    m_Stopped = true;
  }
  int afterStop = 0;

 private:
  std::mutex m_Mutex;
  std::vector<HostEvent> m_Events;
  bool m_Stopped = false;
};

std::string HostFileText(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, so a comparison with non-empty expected
  // content fails instead of passing unnoticed.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string HostPicture(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Gives repeatable bytes over the full range, zero included: with seed 1 they begin 1, 14, 27,
  // and index 20 gives 261 & 0xFF = 5. Different small seeds differ at each index, so mixed-up
  // pictures cannot compare equal.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + seed) & 0xFF);
  return bytes;
}

class KvsHostTest : public nuvtest::DataRootFixture {
 protected:
  // The loaded library shares this process and its environment, so the variables and the registry
  // value set here are in place before the test body loads and starts it.
  void SetUp() override {
    DataRootFixture::SetUp();
    ::setenv("NUV_SYSFS_ROOT", m_Sysfs.root().c_str(), 1);
    ::setenv("NUV_DEV_ROOT", (m_Sysfs.root() / "dev").c_str(), 1);
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran");
    ASSERT_EQ(key.SetDword("ProbedPortKinds", 0xFFFFFFFFu), plat::err::Success);
  }
  void TearDown() override {
    ::unsetenv("NUV_SYSFS_ROOT");
    ::unsetenv("NUV_DEV_ROOT");
    DataRootFixture::TearDown();
  }
  nuvtest::FakeSysfsTree m_Sysfs;
  nuvtest::TempDir m_Files{"kvshost"};
};

// Starts an operation, again while the channel answers busy (its init runs
// first), as the hosts do; the command identifier or 0.
template <typename Start>
std::uint32_t StartRetried(Start start, KvsErrorRecord& error) {
  // At most 600 tries, 100 ms apart, so 60 seconds of platform time. The callable must write its
  // failure into the same error object that is passed here, because that decides whether to try
  // again.
  for (int i = 0; i < 600; ++i) {
    const std::uint32_t command = start();
    // Only busy is worth another try. Any other error returns 0 at once and leaves the reason in
    // error for the caller's message.
    if (command != 0 || error.Error != kKvsError_Busy) return command;
    plat::Sleep(100);
  }
  return 0;
}

TEST_F(KvsHostTest, TheWholeCallingOrderThroughTheLoadedLibrary) {
  KvsHostApi api;
  ASSERT_TRUE(api.Load(KVCOMML_LIBRARY_PATH)) << ::dlerror() << " missing: " << api.missing.size();

  nuvtest::PhoneState state = kvcommltest::DevicePhoneState("351234567890123");
  // Index 0 in the simulator's store is what the library calls address as 1: the list requested
  // with 1 must return this anchor and the two objects added under 0.
  state.objectStore.anchors[0] = "26121607300000000001";
  const std::string sunset = HostPicture(20000, 1);
  const std::string cat = HostPicture(4000, 2);
  (void)state.objectStore.Add(0, sunset, "Sunset", "JPEG");
  const std::string catId = state.objectStore.Add(0, cat, "Cat", "PNG");
  // Only the cat gets a small version, so the two reads below cover both cases. It is set before
  // the simulator is built from the state.
  state.objectStore.Find(catId)->optional = "small cat";
  nuvtest::PhoneSettings settings = kvcommltest::DevicePhoneLine();
  settings.timing.latencyMs = 5;
  nuvtest::PhoneSim phone(state, settings);
  nuvtest::PhonePty pty(phone);
  std::uint16_t com = 0;
  {
    // The pty's slave side is registered as a COM port before the library starts, so that
    // discovery has a port to find the phone on.
    plat::ComPortMap map;
    ASSERT_EQ(map.AddDevice(pty.slavePath(), &com), plat::err::Success);
  }

  const std::thread::id caller = std::this_thread::get_id();
  // Declared outside the block below, so it outlives the session that calls back into it and can
  // still be examined after the library has ended.
  HostEvents events;
  {
    // Sleeps on the platform clock run on virtual time within this block, so the long retry limits
    // do not cost real minutes.
    nuvtest::VirtualTimeScope clock;
    ASSERT_TRUE(InitFramework());
    KvsErrorRecord error{};
    // A value other than zero, so that the check after Init proves the library wrote to it.
    unsigned int reserved = 77;
    ASSERT_TRUE(api.Init(&reserved, &error));
    EXPECT_EQ(reserved, 0u);
    const unsigned int session = api.InitSession(&error);
    ASSERT_NE(session, 0u);
    ASSERT_TRUE(api.StartDetection(session, &HostEvents::Callback, &events, &error));

    // The phone is found by the library's discovery.
    const std::optional<HostEvent> found = events.Wait(kKvsEvent_DeviceDiscovered, 0);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->text, "351234567890123");
    EXPECT_EQ(found->a3, static_cast<std::uintptr_t>(kKvsDevice_Supported));
    EXPECT_NE(found->thread, caller);
    // The reference from the event must be the one GetDevices returns, as checked below. The later
    // device calls use it.
    const auto devRef = static_cast<unsigned int>(found->a1);
    EXPECT_EQ(api.DevicesCount(session, &error), 1u);
    unsigned int refs[4] = {};
    ASSERT_EQ(api.GetDevices(session, refs, 4, &error), 1u);
    EXPECT_EQ(refs[0], devRef);
    KvsDevInfoRecord info{};
    // The caller states the record's size before the call, as it does for the driver record below.
    info.cbSize = sizeof info;
    ASSERT_TRUE(api.GetDeviceInfo(session, devRef, &info, &error));
    EXPECT_STREQ(info.Manufacturer, "MARVO");
    EXPECT_STREQ(info.Model, "M09 GPRS");
    EXPECT_STREQ(info.SerialNumber, "351234567890123");
    const unsigned int driver = api.FindDriver(session, info.Manufacturer, info.Model, &error);
    ASSERT_NE(driver, 0u);
    EXPECT_EQ(info.DriverRef, driver);
    auto capabilities = std::make_unique<KvsDrvInfoRecord>();
    capabilities->cbSize = sizeof(KvsDrvInfoRecord);
    ASSERT_TRUE(api.GetDriverInfo(session, driver, capabilities.get(), &error));
    EXPECT_EQ(capabilities->cbSize, sizeof(KvsDrvInfoRecord));
    EXPECT_NE(capabilities->Categories & 1u, 0u);

    unsigned int channel = 0;
    for (int i = 0; i < 600 && channel == 0; ++i) {
      channel = api.GetFreeChannel(session, devRef, &error);
      if (channel == 0) {
        // Busy and no free channel are the only failures that are waited out. Any other error ends
        // the test here instead of using up the 600 tries.
        ASSERT_TRUE(error.Error == kKvsError_Busy || error.Error == kKvsError_NoFreeChannel) << error.Error;
        plat::Sleep(100);
      }
    }
    ASSERT_NE(channel, 0u);

    // The pictures: listed with the phone's anchor as the new sync point.
    std::size_t mark = events.Count();
    ASSERT_NE(StartRetried([&] { return api.ListObjects(channel, 1, "", &HostEvents::Callback, &events, &error); }, error), 0u)
        << error.Error;
    std::optional<HostEvent> listed = events.Wait(kKvsEvent_ListDone, mark);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->error.Error, 0u) << listed->error.AddInfo;
    EXPECT_EQ(listed->syncPoint, "26121607300000000001");
    // The size is asserted first because the lines below index the entries, and the read loop
    // depends on this order: Sunset at 0, Cat at 1.
    ASSERT_EQ(listed->entries.size(), 2u);
    EXPECT_STREQ(listed->entries[0].Name, "Sunset");
    // The phone stores the type as "JPEG" while the library reports the file extension "jpg".
    EXPECT_STREQ(listed->entries[0].Extension, "jpg");
    EXPECT_EQ(listed->entries[0].Size, 20000u);

    // Each read into its files: the small version, when there is one, to the first path.
    const std::string expected[2][2] = {{sunset, ""}, {"small cat", cat}};
    for (int i = 0; i < 2; ++i) {
      const std::filesystem::path first = m_Files / ("p" + std::to_string(i) + ".M");
      const std::filesystem::path second = m_Files / ("p" + std::to_string(i) + ".T");
      mark = events.Count();
      const char* id = listed->entries[static_cast<std::size_t>(i)].ObjectId;
      ASSERT_NE(StartRetried([&] { return api.ReadObject(channel, id, 1, first.c_str(), second.c_str(), &HostEvents::Callback, &events, &error); },
                             error),
                0u)
          << error.Error;
      const std::optional<HostEvent> read = events.Wait(kKvsEvent_ReadDone, mark);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->error.Error, 0u) << read->error.AddInfo;
      EXPECT_EQ(HostFileText(first), expected[i][0]);
      if (!expected[i][1].empty()) EXPECT_EQ(HostFileText(second), expected[i][1]);
    }

    // A write of a picture and its small version, listed after.
    const std::filesystem::path small = m_Files / "new.M";
    const std::filesystem::path main = m_Files / "new.T";
    {
      // Each stream is a temporary destroyed at the end of its statement, so both files are
      // flushed and closed before WriteObject is given their paths.
      std::ofstream(small, std::ios::binary) << "tiny";
      std::ofstream(main, std::ios::binary) << HostPicture(9000, 3);
    }
    mark = events.Count();
    ASSERT_NE(StartRetried([&] { return api.WriteObject(channel, 1, "jpg", "Beach", small.c_str(), main.c_str(), &HostEvents::Callback, &events, &error); },
                           error),
              0u)
        << error.Error << " " << error.ExtError;
    const std::optional<HostEvent> written = events.Wait(kKvsEvent_WriteDone, mark);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->error.Error, 0u) << written->error.AddInfo;
    // This identifier, assigned during the write, is the key for the rest of the test: it finds
    // the object in the simulator, in the second list and for the delete.
    ASSERT_FALSE(written->text.empty());
    phone.WithState([&](nuvtest::PhoneState& s) {
      const nuvtest::StoredObject* object = s.objectStore.Find(written->text);
      // Inside the lambda a failed ASSERT leaves only the lambda. It skips the checks that would
      // dereference the null pointer, but the test itself goes on.
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->data, HostPicture(9000, 3));
      EXPECT_EQ(object->optional, "tiny");
      EXPECT_EQ(object->name, "Beach");
    });
    // The phone still holds the list's lock: release it, then list again.
    mark = events.Count();
    ASSERT_NE(StartRetried([&] { return api.UnlockMobile(channel, &HostEvents::Callback, &events, &error); }, error), 0u);
    ASSERT_TRUE(events.Wait(kKvsEvent_UnlockDone, mark).has_value());
    mark = events.Count();
    // Copied because listed is overwritten by the second list below.
    const std::string syncPoint = listed->syncPoint;
    ASSERT_NE(StartRetried([&] { return api.ListObjects(channel, 1, syncPoint.c_str(), &HostEvents::Callback, &events, &error); }, error), 0u);
    listed = events.Wait(kKvsEvent_ListDone, mark);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->error.Error, 0u) << listed->error.AddInfo;
    bool sawNew = false;
    // The new object is searched for by identifier, so its place in the list does not matter.
    for (const KvsObjectEntry& entry : listed->entries) sawNew = sawNew || written->text == entry.ObjectId;
    EXPECT_TRUE(sawNew);

    // Its delete, the reset, the clock and the unlock.
    mark = events.Count();
    ASSERT_NE(StartRetried([&] { return api.DeleteObject(channel, written->text.c_str(), 1, &HostEvents::Callback, &events, &error); }, error), 0u);
    const std::optional<HostEvent> deleted = events.Wait(kKvsEvent_DeleteDone, mark);
    ASSERT_TRUE(deleted.has_value());
    EXPECT_EQ(deleted->error.Error, 0u);
    // Looks into the simulator's own store, so the delete is confirmed on the phone and not just
    // by the completion event.
    EXPECT_EQ(phone.WithState([&](nuvtest::PhoneState& s) { return s.objectStore.Find(written->text) != nullptr; }), false);
    mark = events.Count();
    ASSERT_NE(StartRetried([&] { return api.ResetAlea(channel, 1, &HostEvents::Callback, &events, &error); }, error), 0u);
    const std::optional<HostEvent> reset = events.Wait(kKvsEvent_ResetAleaDone, mark);
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->error.Error, 0u);
    // The new sync point has the same length as the 20-character anchor set at the start.
    EXPECT_EQ(reset->text.size(), 20u);
    mark = events.Count();
    ASSERT_NE(StartRetried([&] { return api.UpdateClock(channel, &HostEvents::Callback, &events, &error); }, error), 0u);
    ASSERT_TRUE(events.Wait(kKvsEvent_ClockDone, mark).has_value());
    mark = events.Count();
    ASSERT_NE(StartRetried([&] { return api.UnlockMobile(channel, &HostEvents::Callback, &events, &error); }, error), 0u);
    const std::optional<HostEvent> unlocked = events.Wait(kKvsEvent_UnlockDone, mark);
    ASSERT_TRUE(unlocked.has_value());
    EXPECT_EQ(unlocked->error.Error, 0u);
    EXPECT_FALSE(api.IsChannelBusy(channel));
    // The unlock has completed and nothing else was started, so there is no command to cancel and
    // the call answers false.
    EXPECT_FALSE(api.CancelAsyncCmd(channel, 1));

    EXPECT_TRUE(api.ReleaseChannel(channel, &error));
    EXPECT_TRUE(api.StopDetection(session, &error));
    // Marked once StopDetection has returned and before the session ends. Events delivered during
    // that call are not counted as late, but those during TerminateSession or Dispose are.
    events.MarkStopped();
    api.TerminateSession(session, &error);
    EXPECT_EQ(error.Error, 0u);
    api.Dispose();
    // The framework is entered before Init and left after Dispose, so it is there for the
    // library's whole working life.
    EXPECT_TRUE(ExitFramework());
  }
  EXPECT_EQ(events.afterStop, 0);
  // Device events from the discovery thread, completions from the task's:
  // two threads of the library, none of them the caller's.
  std::set<std::thread::id> threads;
  for (const HostEvent& event : events.All()) {
    if (event.code >= kKvsEvent_ListProgress) EXPECT_NE(event.thread, caller) << event.code;
    // Threads are gathered for device events as well. The caller's is then removed, so an event
    // delivered on it could not help to reach the two library threads required.
    threads.insert(event.thread);
  }
  threads.erase(caller);
  EXPECT_GE(threads.size(), 2u);
  // Comes last, since the function pointers in api are unusable once the library is unloaded. The
  // recorded events are the test's own copies.
  EXPECT_EQ(::dlclose(api.library), 0);
}

}  // namespace
