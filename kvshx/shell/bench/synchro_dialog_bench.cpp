// 100 pictures of a simulated phone synchronised into the cache, through
// the synchronisation dialog (the context's path: worker, channel, events
// on the user-interface thread, task rows) and, for comparison, through the
// cache client alone on the same channel functions (the route's handler
// only counting the events). Each run downloads all 100 again: the cache's
// objects and sync point are cleared between runs. The phone simulator
// sits behind kvcomml on a fake serial port, on virtual time. The target:
// the dialog's run within 5 % of the bare one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "cache/kvsyncl/SyncCodes.h"
#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/KvcCacheClient.h"
#include "kvshx/shell/KvsCommLibrary.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/sync/SynchroDlg.h"
#include "kvshx/shell/tests/PumpUntil.h"
#include "kvshx/shell/tests/ShellStackFakes.h"
#include "platform/clock/Clock.h"
#include "platform/com/InprocServer.h"
#include "platform/library/Library.h"
#include "platform/messages/Messages.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"
#include "testing/FakeSysfsTree.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using kvshxtest::PumpUntil;

constexpr int kBenchPictures = 100;
constexpr char kBenchImei[] = "351234567890123";
// The wide spelling of the "Banc" that Start() gives to NewDevice(). The dialog and the device
// updater are asked with this one and the cache with the narrow one, so the two must change
// together.
constexpr char16_t kBenchName[] = u"Banc";


// The phone, the library stack and the extension started once for all runs.
class SyncBench {
 public:
  // Builds the world from the bottom up: application and framework, device tree, virtual clock,
  // registered cache server, installation, phone on its port, and last the extension with its
  // detection. Each stage uses what was made before it, and the first failure answers false, upon
  // which Bench() deletes the object.
  bool Start() {
    plat::ui::EnsureQtApplication();
    (void)InitFramework();
    ::setenv("NUV_SYSFS_ROOT", sysfs_.root().c_str(), 1);
    ::setenv("NUV_DEV_ROOT", (sysfs_.root() / "dev").c_str(), 1);
    plat::RegKey probe = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran");
    (void)probe.SetDword("ProbedPortKinds", 0xFFFFFFFFu);
    // Virtual time begins before the simulator and the detection exist, so that none of their
    // waits starts on the real clock.
    clock_.emplace();
    // Loaded here only to call its DllRegisterServer, which must have succeeded before the
    // extension is attached and opens the cache.
    plat::Library server;
    if (!server.Load(KVCACHS_LIBRARY_PATH)) return false;
    const auto registerServer = server.EntryAs<plat::DllRegisterServerProc>("DllRegisterServer");
    if (registerServer == nullptr || registerServer() != plat::S_OK) return false;
    // Appending an empty path leaves a separator at the end of the folder's name.
    if (!kvshxtest::WriteShellInstallation(root_.root() / "install" / "")) return false;
    nuvtest::PhoneState state = kvcommltest::DevicePhoneState(kBenchImei);
    for (int i = 0; i < kBenchPictures; ++i)
      (void)state.objectStore.Add(0, std::string(4000 + 10 * i, char('a' + i % 26)), "Photo " + std::to_string(i), "JPEG");
    // Whatever the adds recorded as changes is dropped, so the phone begins with its 100 pictures,
    // of 4000 to 4990 bytes, and an empty change list.
    state.objectStore.changes.clear();
    // The state is moved into the simulator, so everything the phone is to hold must be in it by
    // now.
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), kvcommltest::DevicePhoneLine());
    port_ = std::make_unique<kvcommltest::FakePhonePort>(3);
    port_->Attach(*phone_);
    kvshx::ModuleHost host;
    host.comm = &comm_;
    host.cache = &cache_;
    if (!kvshx::ModuleAttach(host)) return false;
    context_ = kvshx::CAppDatas::PeekInstance();
    // Detection comes last, when the phone is already attached to its port and can be found.
    if (!context_->InitCache() || !context_->InitGDIPlus() || !context_->StartDetection()) return false;
    // No view is open: the new phone is not asked about, it is added here.
    kvshx::CDeviceUpdater* updater = context_->GetDeviceUpdater();
    std::uint32_t devRef = 0;
    // Messages are pumped until the updater lists a phone and the session also gives a device
    // reference. Both are needed, since NewDevice() below takes the reference, and zero does not
    // count as one.
    if (!PumpUntil([&] {
          KvsErrorRecord error = kvshx::NewKvsErrorRecord();
          std::uint32_t refs[4] = {};
          if (updater->DetectedPhones().empty() || comm_.KvsGetDevices(context_->get_Session(), refs, 4, &error) == 0)
            return false;
          devRef = refs[0];
          return devRef != 0;
        }))
      return false;
    return context_->NewDevice("MARVO", "M09 GPRS", kBenchImei, "Banc", devRef);
  }
  void Stop() {
    kvshx::ModuleDetach();
    port_.reset();
    phone_.reset();
    clock_.reset();
    kvcomml_dispose();
  }
  // Every object out of the cache and the sync point forgotten: the next run reads all again.
  bool Reset() {
    kvcache::ICacheDevice* device = nullptr;
    if (!kvcache::CCacheManager::Instance()->GetActiveRoot()->GetDeviceByScreenName("Banc", device)) return false;
    std::uint32_t count = 0;
    if (!device->GetObjectsCount(1, count)) return false;
    // The ids are collected before anything is removed: removing while walking by index would
    // change the count and the positions that GetObjectAt() goes by.
    std::vector<std::string> ids;
    for (std::uint32_t i = 0; i < count; ++i) {
      kvcache::CObjectItem* item = nullptr;
      if (device->GetObjectAt(1, i, item) && item != nullptr) ids.push_back(item->get_ObjectID());
    }
    for (const std::string& id : ids) (void)device->RemoveObject(id, true);
    (void)device->PutSyncPoint(1, "");
    return device->UpdateConfig();
  }
  // Answers 0 when the device is not found, which RunSync() then treats as a failed run because it
  // expects 100.
  std::uint32_t CachedPictures() {
    kvcache::ICacheDevice* device = nullptr;
    std::uint32_t count = 0;
    if (kvcache::CCacheManager::Instance()->GetActiveRoot()->GetDeviceByScreenName("Banc", device))
      (void)device->GetObjectsCount(1, count);
    return count;
  }

  // Through the dialog, closed at its end.
  bool ThroughDialog() {
    if (!context_->SynchronizeCategory(kBenchName, 1)) return false;
    kvshx::CSynchroDlg* dialog = context_->GetSynchroDlg();
    // The wait has to pump messages, because the dialog gets its events on this thread; a plain
    // sleep would keep it from ever finishing.
    if (!PumpUntil([&] { return dialog->IsFinished(); }) || !dialog->IsSucceeded()) return false;
    (void)plat::SendMessage(dialog->m_hWnd, kvshx::WM_NS_COMMAND, 1, 1);
    // Waits for the dialog to be gone, so that the next run does not meet one still closing.
    return PumpUntil([&] { return !dialog->IsActive(); });
  }

  // The same work without it: a channel, a begin, the events counted until the end.
  bool Bare() {
    kvshx::CDevice* record = context_->GetDeviceUpdater()->GetDeviceByScreenName(kBenchName);
    if (record == nullptr) return false;
    KvsErrorRecord error = kvshx::NewKvsErrorRecord();
    std::uint32_t channel = 0;
    const std::uint64_t start = plat::TickCount64();
    // Asks again every 54 ms, for up to 120000 ms, until a channel is given. A channel that is
    // given but still busy ends this loop too, and the next one waits for it to fall idle.
    while (channel == 0 && plat::TickCount64() - start < 120000) {
      channel = comm_.KvsGetFreeChannel(context_->get_Session(), record->GetDeviceRef(), &error);
      if (channel == 0 || comm_.KvsIsChannelBusy(channel)) plat::Sleep(54);
    }
    while (channel != 0 && comm_.KvsIsChannelBusy(channel)) plat::Sleep(54);
    std::shared_ptr<kvshx::IDeviceRepositoryLink> device = cache_.KvcGetDevicePtr(context_->get_CacheRoot(), "Banc");
    if (channel == 0 || !device) return false;
    // Cleared before the synchronisation begins. Left true by an earlier run, it would end the
    // wait below at once; cleared any later, it could wipe out this run's own end event.
    done_ = false;
    // The route carries this as its receiver, which Count() casts back, so the object must live
    // until the route is removed below.
    const std::uint32_t route = cache_.KvcAddEventRoute(&SyncBench::Count, this);
    std::uint32_t reference = 0;
    const bool begun = device->BeginSynchronization(1, channel, route, reference);
    // If the begin failed there is nothing to wait for, and ended is false without pumping. The
    // clean-up that follows runs in either case.
    const bool ended = begun && PumpUntil([&] { return done_.load(); });
    (void)comm_.KvsReleaseChannel(channel, &error);
    device->EndSynchronization(reference);
    cache_.KvcRemoveEventRoute(route);
    (void)device->UpdateConfig();
    return ended;
  }

 private:
  // Static, so that it fits the plain function pointer a route takes. It does no more than count
  // and note the end, which keeps the bare run's own cost small; the members it writes are atomic,
  // so it may be called on another thread than the one waiting.
  static void Count(void* receiver, std::uint32_t code, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    auto* self = static_cast<SyncBench*>(receiver);
    ++self->events_;
    if (code == kvcache::kbKvcCmd_SyncDone) self->done_ = true;
  }
  static void kvcomml_dispose() {}

  // When Bench() deletes an object whose start failed, the members go in reverse order: the port
  // before the phone attached to it, the phone before the clock, and the data root last of all.
  nuvtest::ScopedDataRoot root_;
  nuvtest::FakeSysfsTree sysfs_;
  std::optional<nuvtest::VirtualTimeScope> clock_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<kvcommltest::FakePhonePort> port_;
  kvshx::CKvsCommLibrary comm_;
  kvshx::CKvcCacheClient cache_;
  kvshx::CAppDatas* context_ = nullptr;
  std::atomic<bool> done_{false};
  std::atomic<std::uint64_t> events_{0};
};

// The first call starts everything and later calls share the result. A failed start is remembered
// as null and not tried again; a successful one is kept until the process ends.
SyncBench* Bench() {
  static SyncBench* bench = [] {
    auto* made = new SyncBench;
    if (!made->Start()) {
      delete made;
      return static_cast<SyncBench*>(nullptr);
    }
    return made;
  }();
  return bench;
}

// Both benchmarks run through here, so they have the same preparation and the same test of success
// and differ only in the path taken. Starting the bench happens before the loop and is not timed.
void RunSync(benchmark::State& state, bool dialog) {
  SyncBench* bench = Bench();
  if (bench == nullptr) {
    state.SkipWithError("the phone, the stack or the extension could not be started");
    return;
  }
  for (auto _ : state) {
    // Emptying the cache is kept out of the measurement; without it a second run would find its
    // pictures already there and have little to download.
    state.PauseTiming();
    if (!bench->Reset()) {
      state.SkipWithError("the cache could not be emptied");
      return;
    }
    state.ResumeTiming();
    // A run counts only if exactly 100 pictures are in the cache afterwards. This check is inside
    // the timed part, but for both paths alike, so it does not favour either.
    if (!(dialog ? bench->ThroughDialog() : bench->Bare()) || bench->CachedPictures() != kBenchPictures) {
      state.SkipWithError("the synchronisation failed");
      return;
    }
  }
  state.counters["pictures"] = kBenchPictures;
}

void BM_SynchroniseBare(benchmark::State& state) { RunSync(state, false); }
void BM_SynchroniseThroughDialog(benchmark::State& state) { RunSync(state, true); }
// Measured by elapsed time, since the work is done largely on other threads, which the calling
// thread's processor time would not show. The count is fixed at three runs because each one
// downloads all the pictures.
BENCHMARK(BM_SynchroniseBare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SynchroniseThroughDialog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

NUV_BENCHMARK_MAIN();
