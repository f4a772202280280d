// The synchroniser on the real device communication library: a simulated
// phone of the maker's ninth model behind a pseudo-terminal, found by the
// library's own discovery, its object operations found by their exported
// names in the process. A full synchronisation of 20 pictures and 5 sounds
// leaves every main part in its "T" file and every preview in its "M" file
// (compared with `cmp` against the phone's bytes, the names read from the
// device file by Python's xml.etree); then the phone adds, changes and
// removes pictures while the PC renames one and deletes another, and the
// next synchronisation is a partial one that carries all of it over both
// ways; a third finds nothing to do. On virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheDevice.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/CommonDefs.h"
#include "cache/kvcachl/ObjectItem.h"
#include "cache/kvsyncl/KvsObjectFunctions.h"
#include "cache/kvsyncl/SyncExports.h"
#include "cache/kvsyncl/tests/SyncTestSupport.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "platform/clock/Clock.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

constexpr std::uint32_t kStackPictures = 0x1;
constexpr std::uint32_t kStackSounds = 0x2;
constexpr const char* kStackImei = "351234567890123";

// Bytes that differ per object and hold every byte value, CR and LF too.
std::string StackObjectBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u + seed * 7919u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xFF);
  }
  return bytes;
}

// One object of the device file as Python reads it.
struct StackCacheObject {
  std::string cacheState;
  std::string syncState;
  std::string name;
  std::string transferred;  // the "T" file's name
  std::string preview;      // the "M" file's name
};

class SyncStackTest : public kvcommltest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    ProbeEveryKind();
    m_Clock.emplace();
    nuvtest::PhoneState state = kvcommltest::DevicePhoneState(kStackImei);
    auto& store = state.objectStore;
    for (unsigned i = 0; i < 20; ++i) {
      const std::string id = store.Add(0, StackObjectBytes(300 + 97 * i, i), "Picture " + std::to_string(i + 1), "JPEG");
      // Every third picture has a preview, a second part of its own.
      if (i % 3 == 0) store.Find(id)->optional = StackObjectBytes(40 + i, 1000 + i);
    }
    store.Find(store.objects[4].id)->name = "\xC3\x89t\xC3\xA9 \xC3\xA0 Nice";
    for (unsigned i = 0; i < 5; ++i) {
      (void)store.Add(1, StackObjectBytes(500 + 11 * i, 100 + i), "Sound " + std::to_string(i + 1), "WAV");
    }
    store.changes.clear();  // the phone held them before anyone looked
    m_Phone = std::make_unique<nuvtest::PhoneSim>(std::move(state), kvcommltest::DevicePhoneLine());
    m_Pty = std::make_unique<nuvtest::PhonePty>(*m_Phone);
    (void)kvcommltest::MapPtyPort(m_Pty->slavePath());

    KvsErrorRecord error{};
    ASSERT_TRUE(KvsInit(nullptr, &error));
    m_Session = KvsInitSession(&error);
    ASSERT_NE(m_Session, 0u);
    ASSERT_TRUE(KvsStartDetection(m_Session, &kvcommltest::FirstDeviceFound::Callback, &m_DeviceEvents, &error));
    m_Device = m_DeviceEvents.Wait();
    ASSERT_NE(m_Device, 0u);
    m_Channel = kvcommltest::OpenReadyChannel(m_Session, m_Device);
    ASSERT_NE(m_Channel, 0u);

    ASSERT_TRUE(InitCache());
    m_CacheStarted = true;
    auto* manager = kvcache::CCacheManager::Instance();
    const std::filesystem::path folder = m_Dir.path() / "cache";
    ASSERT_TRUE(manager->CreateRoot(folder.string(), "root.xml", "Temp"));
    auto* root = static_cast<kvcache::CCacheRoot*>(manager->GetActiveRoot());
    root->put_ConfigFileName((folder / "root.xml").string());
    root->put_RootRepository(folder.string());
    ASSERT_TRUE(root->LoadConfig());
    kvcache::ICacheDevice* device = nullptr;
    ASSERT_TRUE(root->AddDevice(kStackImei, "MARVO", "M09 GPRS", "My phone", kStackPictures | kStackSounds, device));
    m_CacheDevice = static_cast<kvcache::CCacheDevice*>(device);
    // No table set: the synchroniser finds the library's exports by name.
    kvcache::SetKvsObjectFunctions(nullptr);
    ASSERT_TRUE(kvcache::CurrentKvsObjectFunctions().Complete());
    ASSERT_TRUE(SycCreateSynchronizer(m_Channel, m_CacheDevice, &kvsynctest::SyncEventLog::Callback, &m_Events,
                                      &m_Reference));
  }

  void TearDown() override {
    if (m_Reference != 0) (void)SycDisposeSynchronizer(m_Reference);
    kvcommltest::EndKvsSession(m_Channel, m_Session);
    if (m_CacheStarted) (void)ExitCache();
    m_Pty.reset();
    m_Phone.reset();
    m_Clock.reset();
    TransportFixture::TearDown();
  }

  // One synchronisation of a category to its end, answering nothing (a
  // failure or a conflict ends the test's run); the lines it sent.
  std::vector<std::string> Synchronise(std::uint32_t category) {
    const std::size_t from = m_Events.Count();
    EXPECT_TRUE(SycBeginSync(m_Reference, category, 0));
    const std::string stop = m_Events.WaitForStop(from);
    EXPECT_EQ(stop, "SyncDone 16");
    if (stop != "SyncDone 16" && !stop.empty()) (void)SycResumeSync(m_Reference, kvcache::kSycAction_Abort);
    const std::vector<std::string> all = m_Events.All();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }

  // The device file as Python's xml.etree reads it, by object id.
  std::map<std::string, StackCacheObject> CacheObjects() {
    EXPECT_TRUE(m_CacheDevice->UpdateConfig());
    static const char* const script =
        "import sys, xml.etree.ElementTree as ET\n"
        "for o in ET.parse(sys.argv[1]).getroot().iter('object'):\n"
        "    c = o.find('cache-state'); s = o.find('sync-state'); f = o.find('file-info')\n"
        "    v = lambda e, a: (e.get(a) if e is not None else None) or ''\n"
        "    print('\\t'.join([o.get('ID'), v(c, 'value'), v(s, 'value'), v(f, 'screen-name'),\n"
        "                     v(f, 'transfered-filename'), v(f, 'transfered-preview-filename')]))\n";
    const auto run = nuvtest::RunOracle(
        {"/usr/bin/python3", "-c", script, kvcache::xml::FileSystemPath(m_CacheDevice->GetConfigFullPath()).string()},
        m_Scratch.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, StackCacheObject> objects;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
      f.resize(6);
      objects[f[0]] = StackCacheObject{f[1], f[2], f[3], f[4], f[5]};
    }
    return objects;
  }

  // Every phone object of the categories against its cache object: the
  // main part `cmp`-equal to the "T" file, the preview to the "M" file (no
  // "M" file when the phone has no preview). The paths that differ.
  std::vector<std::string> FilesThatDiffer(const std::map<std::string, StackCacheObject>& cache) {
    const std::filesystem::path folder = kvcache::xml::FileSystemPath(m_CacheDevice->get_DeviceRepositoryFullPath());
    std::ostringstream pairs;
    std::vector<std::string> missing;
    int n = 0;
    m_Phone->WithState([&](nuvtest::PhoneState& s) {
      for (const nuvtest::StoredObject& o : s.objectStore.objects) {
        const auto found = cache.find(o.id);
        if (found == cache.end()) {
          missing.push_back("no cache object for " + o.id);
          continue;
        }
        const std::filesystem::path main = m_Scratch.path() / ("phone-" + std::to_string(n++));
        nuvtest::WriteWholeFile(main, o.data.data(), o.data.size());
        pairs << main.string() << '\t' << (folder / found->second.transferred).string() << '\n';
        const std::filesystem::path preview = folder / found->second.preview;
        if (o.optional.empty()) {
          if (std::filesystem::exists(preview)) missing.push_back("a preview file for " + o.id);
          continue;
        }
        const std::filesystem::path small = m_Scratch.path() / ("phone-" + std::to_string(n++));
        nuvtest::WriteWholeFile(small, o.optional.data(), o.optional.size());
        pairs << small.string() << '\t' << preview.string() << '\n';
      }
    });
    const std::filesystem::path list = m_Scratch.path() / "pairs";
    const std::string text = pairs.str();
    nuvtest::WriteWholeFile(list, text.data(), text.size());
    const auto run = nuvtest::RunOracle(
        {"/bin/sh", "-c", "while IFS='\t' read -r a b; do cmp -s \"$a\" \"$b\" || echo \"$b\"; done < \"$1\"", "sh",
         list.string()},
        m_Scratch.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) missing.push_back("differs: " + line);
    return missing;
  }

  [[nodiscard]] std::size_t PhoneObjects(int category) {
    return m_Phone->WithState([category](nuvtest::PhoneState& s) { return s.objectStore.InCategory(category).size(); });
  }

  std::optional<nuvtest::VirtualTimeScope> m_Clock;
  std::unique_ptr<nuvtest::PhoneSim> m_Phone;
  std::unique_ptr<nuvtest::PhonePty> m_Pty;
  kvcommltest::FirstDeviceFound m_DeviceEvents;
  unsigned int m_Session = 0;
  unsigned int m_Device = 0;
  unsigned int m_Channel = 0;
  bool m_CacheStarted = false;
  kvcache::CCacheDevice* m_CacheDevice = nullptr;
  kvsynctest::SyncEventLog m_Events;
  std::uint32_t m_Reference = 0;
  nuvtest::TempDir m_Dir{"kvsyncl-stack"};
  nuvtest::TempDir m_Scratch{"kvsyncl-stack-oracle"};
};

std::size_t StackLinesStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST_F(SyncStackTest, AFullThenAPartialSynchronisationOverAPtyCarryChangesBothWays) {
  // --- the full synchronisations ---------------------------------------------
  const std::vector<std::string> pictures = Synchronise(kStackPictures);
  EXPECT_EQ(StackLinesStarting(pictures, "start read"), 20u);
  EXPECT_EQ(StackLinesStarting(pictures, "SyncFail"), 0u);
  EXPECT_EQ(StackLinesStarting(pictures, "report 1002"), 20u);  // full: every phone object examined
  const std::vector<std::string> sounds = Synchronise(kStackSounds);
  EXPECT_EQ(StackLinesStarting(sounds, "start read"), 5u);
  std::map<std::string, StackCacheObject> cache = CacheObjects();
  ASSERT_EQ(cache.size(), 25u);
  for (const auto& [id, object] : cache) {
    SCOPED_TRACE(id);
    EXPECT_EQ(object.cacheState, "Downloaded");
    EXPECT_EQ(object.syncState, "Sync");
    EXPECT_EQ(object.transferred.rfind("T-", 0), 0u);
    EXPECT_EQ(object.preview.rfind("M-", 0), 0u);
  }
  EXPECT_EQ(FilesThatDiffer(cache), std::vector<std::string>{});
  const std::string accented = m_Phone->WithState([](nuvtest::PhoneState& s) { return s.objectStore.objects[4].id; });
  EXPECT_EQ(cache[accented].name, "\xC3\x89t\xC3\xA9 \xC3\xA0 Nice");

  // --- changes on both sides -------------------------------------------------
  std::string changedId, removedId, renamedId, deletedId, addedId;
  m_Phone->WithState([&](nuvtest::PhoneState& s) {
    auto& store = s.objectStore;
    // Ids from 0x0A on hold hexadecimal letters: the listed id and the
    // change record's must still name one object.
    changedId = store.objects[11].id;
    removedId = store.objects[12].id;  // it has a preview
    renamedId = store.objects[3].id;   // it has one too
    deletedId = store.objects[10].id;
    EXPECT_TRUE(store.Modify(changedId, StackObjectBytes(777, 555)));
    EXPECT_TRUE(store.Remove(removedId));
    addedId = store.Add(0, StackObjectBytes(640, 556), "Taken on the phone", "JPEG");
    store.Find(addedId)->optional = StackObjectBytes(33, 557);
  });
  kvcache::CObjectItem* item = nullptr;
  ASSERT_TRUE(m_CacheDevice->GetObjectByOID(renamedId, item));
  item->put_ScreenName("Renamed on the PC", true);
  ASSERT_TRUE(m_CacheDevice->GetObjectByOID(deletedId, item));
  (void)item->SetToDelete();
  ASSERT_TRUE(m_CacheDevice->UpdateConfig());

  // --- the partial synchronisation -------------------------------------------
  const std::vector<std::string> partial = Synchronise(kStackPictures);
  EXPECT_EQ(StackLinesStarting(partial, "report 1"), 0u) << "a full synchronisation again";
  EXPECT_GT(StackLinesStarting(partial, "report 2002"), 0u);
  EXPECT_EQ(StackLinesStarting(partial, "SyncFail"), 0u);
  EXPECT_EQ(StackLinesStarting(partial, "start read"), 2u);  // the changed and the added picture
  EXPECT_EQ(StackLinesStarting(partial, "start write " + renamedId), 1u);
  EXPECT_EQ(StackLinesStarting(partial, "start delete " + renamedId), 1u);  // after its new copy was written
  EXPECT_EQ(StackLinesStarting(partial, "start delete " + deletedId), 1u);

  cache = CacheObjects();
  // The object the phone removed is kept, archived under a key of its own.
  EXPECT_EQ(cache.count(removedId), 0u);
  std::size_t archived = 0;
  for (const auto& [id, object] : cache) archived += object.syncState == "Archived" ? 1 : 0;
  EXPECT_EQ(archived, 1u);
  EXPECT_EQ(cache.count(deletedId), 0u);
  EXPECT_EQ(cache.count(renamedId), 0u);
  EXPECT_EQ(cache.count(addedId), 1u);
  m_Phone->WithState([&](nuvtest::PhoneState& s) {
    auto& store = s.objectStore;
    EXPECT_EQ(store.Find(deletedId), nullptr);
    EXPECT_EQ(store.Find(renamedId), nullptr);
    ASSERT_FALSE(store.objects.empty());
    // The renamed picture's new copy: its new name, its parts unchanged.
    const nuvtest::StoredObject& written = store.objects.back();
    EXPECT_EQ(written.name, "Renamed on the PC");
    EXPECT_EQ(written.data, StackObjectBytes(300 + 97 * 3, 3));
    EXPECT_EQ(written.optional, StackObjectBytes(40 + 3, 1000 + 3));
    ASSERT_EQ(cache.count(written.id), 1u);
    EXPECT_EQ(cache[written.id].name, "Renamed on the PC");
    EXPECT_EQ(cache[written.id].syncState, "Sync");
  });
  EXPECT_EQ(PhoneObjects(0), 19u);  // 20, one removed, one deleted, one added, the renamed one replaced
  EXPECT_EQ(cache.size(), 25u);     // 19 pictures, one archived, 5 sounds
  std::map<std::string, StackCacheObject> live = cache;
  for (auto it = live.begin(); it != live.end();) it = it->second.syncState == "Archived" ? live.erase(it) : std::next(it);
  EXPECT_EQ(FilesThatDiffer(live), std::vector<std::string>{});

  // --- nothing left to do ----------------------------------------------------
  const std::vector<std::string> again = Synchronise(kStackPictures);
  EXPECT_EQ(StackLinesStarting(again, "start"), 0u);
  EXPECT_EQ(StackLinesStarting(again, "SyncDone 16"), 1u);
}

}  // namespace
