// A power cut at every write of a first synchronisation: a forked child
// runs the synchronisation of a phone's pictures (the real device library
// over a pty to the phone simulator, which lives in this process and so
// outlives the child) and is killed (SIGKILL) right after its n-th fsync,
// for n = 1, 2, ... until a run ends without being cut off. After each cut
// the next start (another child) opens the cache and synchronises again;
// then the phone holds each of its own pictures and each of the PC's new
// ones exactly once, and the device file (read by Python) lists each of
// them once: nothing duplicated on the phone, nothing lost on the PC.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/CommonDefs.h"
#include "cache/kvcachl/ObjectItem.h"
#include "cache/kvsyncl/KvsObjectFunctions.h"
#include "cache/kvsyncl/SyncExports.h"
#include "cache/kvsyncl/tests/SyncTestSupport.h"
#include "commserver/frameworklib/TextUtils.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

// The fsync after which this process dies (0: never), and how many ran.
std::atomic<int> g_killAtFsync{0};
std::atomic<int> g_fsyncs{0};

}  // namespace

// Every fsync of the process (the platform's and the cache's writes call
// it through the C library's name): the real call, then the power cut when
// its turn has come: the data of that fsync is on the disk, nothing after.
extern "C" int fsync(int fd) {
  const int result = static_cast<int>(::syscall(SYS_fsync, fd));
  const int turn = g_killAtFsync.load();
  if (turn != 0 && g_fsyncs.fetch_add(1) + 1 == turn) ::kill(::getpid(), SIGKILL);
  return result;
}

namespace {

constexpr std::uint32_t kCrashPictures = 0x1;
constexpr const char* kCrashImei = "351234567890124";

// Exit codes of a child run.
enum ChildEnd { kSynchronised = 0, kNoDevice = 10, kNoChannel, kNoCache, kNoRoot, kNoPhone, kNotSynchronised };

class SyncCrashTest : public kvcommltest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    ProbeEveryKind();
    nuvtest::PhoneState state = kvcommltest::DevicePhoneState(kCrashImei);
    for (unsigned i = 0; i < 4; ++i)
      (void)state.objectStore.Add(0, std::string(200 + 37 * i, char('a' + i)), "Phone " + std::to_string(i + 1), "JPEG");
    state.objectStore.changes.clear();
    m_Store = state.objectStore;
    m_Phone = std::make_unique<nuvtest::PhoneSim>(std::move(state), kvcommltest::DevicePhoneLine());
    m_Pty = std::make_unique<nuvtest::PhonePty>(*m_Phone);
    (void)kvcommltest::MapPtyPort(m_Pty->slavePath());
    ASSERT_EQ(Child([this] { return PrepareCache(); }, 0), kSynchronised) << "the cache before the first synchronisation";
    std::filesystem::copy(Folder(), m_Template.path() / "cache", std::filesystem::copy_options::recursive);
  }
  void TearDown() override {
    m_Pty.reset();
    m_Phone.reset();
    TransportFixture::TearDown();
  }

  [[nodiscard]] std::filesystem::path Folder() const { return m_Dir.path() / "cache"; }

  // `run` in a forked child that dies after its `killAt`-th fsync (0:
  // never): its exit code, or -SIGKILL when it was cut off.
  int Child(const std::function<int()>& run, int killAt) {
    const pid_t child = ::fork();
    if (child == 0) {
      g_fsyncs = 0;
      g_killAtFsync = killAt;
      ::_exit(run());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1000;
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
  }

  // The cache as the explorer leaves it when it added the phone: its root,
  // the phone, and two pictures made on the PC waiting to be sent.
  int PrepareCache() {
    if (!InitCache()) return kNoCache;
    auto* manager = kvcache::CCacheManager::Instance();
    if (!manager->CreateRoot(Folder().string(), "root.xml", "Temp")) return kNoRoot;
    kvcache::ICacheRoot* root = OpenRoot();
    kvcache::ICacheDevice* device = nullptr;
    if (root == nullptr || !root->AddDevice(kCrashImei, "MARVO", "M09 GPRS", "My phone", kCrashPictures, device))
      return kNoPhone;
    for (int i = 0; i < 2; ++i) {
      const std::string name = "PC " + std::to_string(i + 1);
      const std::string content(300 + 11 * i, char('p' + i));
      kvcache::CObjectItem* item = nullptr;
      if (!device->AddObject(System::Text::CTextUtils::GenerateUniqueKey(), name, "jpg", kCrashPictures,
                             std::uint32_t(content.size()), 0, item) ||
          item == nullptr)
        return kNoPhone;
      item->put_CacheState(kvcache::CCommonDefs::CacheState_NEW | kvcache::CCommonDefs::CacheState_DL);
      item->put_SyncState(kvcache::CCommonDefs::SyncState_TO_SYNC);
      const std::filesystem::path folder = kvcache::xml::FileSystemPath(item->get_RepositoryFullPath());
      for (const std::string& file : {item->get_TransferedFileName(), item->get_WorkFileName()})
        nuvtest::WriteWholeFile(folder / file, content.data(), content.size());
    }
    if (!device->UpdateConfig()) return kNoPhone;
    (void)ExitCache();
    return kSynchronised;
  }

  kvcache::ICacheRoot* OpenRoot() {
    auto* manager = kvcache::CCacheManager::Instance();
    const std::filesystem::path file = Folder() / "root.xml";
    if (!std::filesystem::exists(file) && !manager->CreateRoot(Folder().string(), "root.xml", "Temp")) return nullptr;
    auto* root = static_cast<kvcache::CCacheRoot*>(manager->GetActiveRoot());
    if (root == nullptr) return nullptr;
    root->put_ConfigFileName(file.string());
    root->put_RootRepository(Folder().string());
    return root->LoadConfig() ? root : nullptr;
  }

  // A start of the explorer's synchronisation of the phone's pictures: the
  // device library finds the phone, the cache is opened, the pictures are
  // synchronised to their end.
  int Synchronise() {
    nuvtest::VirtualTimeScope clock;
    KvsErrorRecord error{};
    if (!KvsInit(nullptr, &error)) return kNoDevice;
    const unsigned int session = KvsInitSession(&error);
    kvcommltest::FirstDeviceFound found;
    if (session == 0 || !KvsStartDetection(session, &kvcommltest::FirstDeviceFound::Callback, &found, &error))
      return kNoDevice;
    const unsigned int device = found.Wait();
    if (device == 0) return kNoDevice;
    const unsigned int channel = kvcommltest::OpenReadyChannel(session, device);
    if (channel == 0) return kNoChannel;
    if (!InitCache()) return kNoCache;
    kvcache::ICacheRoot* root = OpenRoot();
    if (root == nullptr) return kNoRoot;
    kvcache::ICacheDevice* phone = nullptr;
    if (!root->GetDeviceByIMEI(kCrashImei, phone) &&
        !root->AddDevice(kCrashImei, "MARVO", "M09 GPRS", "My phone", kCrashPictures, phone))
      return kNoPhone;
    kvcache::SetKvsObjectFunctions(nullptr);
    kvsynctest::SyncEventLog events;
    std::uint32_t reference = 0;
    if (!SycCreateSynchronizer(channel, phone, &kvsynctest::SyncEventLog::Callback, &events, &reference))
      return kNotSynchronised;
    if (!SycBeginSync(reference, kCrashPictures, 0)) return kNotSynchronised;
    const std::string stop = events.WaitForStop(0);
    const int end = stop == "SyncDone 16" ? kSynchronised : kNotSynchronised;
    if (end != kSynchronised) (void)SycResumeSync(reference, kvcache::kSycAction_Abort);
    (void)SycDisposeSynchronizer(reference);
    kvcommltest::EndKvsSession(channel, session);
    (void)ExitCache();
    return end;
  }

  // The phone's pictures by name: how many of each.
  std::map<std::string, int> PhonePictures() {
    std::map<std::string, int> names;
    m_Phone->WithState([&](nuvtest::PhoneState& s) {
      for (const nuvtest::StoredObject* o : s.objectStore.InCategory(0)) ++names[o->name];
    });
    return names;
  }

  // The device file's objects as Python's xml.etree reads them: screen name
  // and how many objects carry it, with the ids seen.
  std::pair<std::map<std::string, int>, std::vector<std::string>> CachePictures() {
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder()))
      if (entry.path().extension() == ".dev") file = entry.path();
    static const char* const script =
        "import sys, xml.etree.ElementTree as ET\n"
        "for o in ET.parse(sys.argv[1]).getroot().iter('object'):\n"
        "    f = o.find('file-info')\n"
        "    print(o.get('ID') + '\\t' + ((f.get('screen-name') if f is not None else None) or ''))\n";
    const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, file.string()}, m_Scratch.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, int> names;
    std::vector<std::string> ids;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      ids.push_back(line.substr(0, tab));
      ++names[line.substr(tab + 1)];
    }
    return {names, ids};
  }

  std::unique_ptr<nuvtest::PhoneSim> m_Phone;
  std::unique_ptr<nuvtest::PhonePty> m_Pty;
  nuvtest::ObjectStoreState m_Store;
  nuvtest::TempDir m_Dir{"kvsyncl-crash"};
  nuvtest::TempDir m_Template{"kvsyncl-crash-template"};
  nuvtest::TempDir m_Scratch{"kvsyncl-crash-oracle"};
};

TEST_F(SyncCrashTest, APowerCutAtEveryWriteOfAFirstSynchronisationLosesAndDuplicatesNothing) {
  const std::map<std::string, int> wanted = {{"PC 1", 1},      {"PC 2", 1},      {"Phone 1", 1},
                                             {"Phone 2", 1}, {"Phone 3", 1}, {"Phone 4", 1}};
  int cuts = 0;
  for (int killAt = 1; killAt < 200; ++killAt) {
    SCOPED_TRACE("cut off after fsync " + std::to_string(killAt));
    // The phone and the cache as they were before the first synchronisation.
    m_Phone->WithState([this](nuvtest::PhoneState& s) { s.objectStore = m_Store; });
    std::filesystem::remove_all(Folder());
    std::filesystem::copy(m_Template.path() / "cache", Folder(), std::filesystem::copy_options::recursive);
    const int first = Child([this] { return Synchronise(); }, killAt);
    if (first == kSynchronised) break;  // no write left to cut
    ASSERT_EQ(first, -SIGKILL) << "the first run ended otherwise";
    ++cuts;
    // The phone unplugged and plugged in again: a store the cut run had
    // locked for its synchronisation is free again.
    m_Phone->WithState([](nuvtest::PhoneState& s) { s.objectStore.locked = false; });
    // The next start opens what the cut left and synchronises again.
    ASSERT_EQ(Child([this] { return Synchronise(); }, 0), kSynchronised);
    EXPECT_EQ(PhonePictures(), wanted) << "on the phone";
    const auto [names, ids] = CachePictures();
    EXPECT_EQ(names, wanted) << "in the device file";
    std::vector<std::string> phoneIds;
    m_Phone->WithState([&](nuvtest::PhoneState& s) {
      for (const nuvtest::StoredObject* o : s.objectStore.InCategory(0)) phoneIds.push_back(o->id);
    });
    std::vector<std::string> sortedIds = ids;
    std::sort(sortedIds.begin(), sortedIds.end());
    std::sort(phoneIds.begin(), phoneIds.end());
    EXPECT_EQ(sortedIds, phoneIds) << "each cache object is a phone object";
  }
  EXPECT_GT(cuts, 5) << "the synchronisation writes at several points";
}

}  // namespace
