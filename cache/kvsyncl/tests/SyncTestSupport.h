/*
 * Gives a test a cache with one phone on one side and a scripted phone on the other, runs a
 * synchronisation between them and turns what happens into text to compare. A test fills the cache
 * through AddCacheObject and the phone through `phone_`, then calls RunToEnd, which creates the
 * synchroniser if there is none, begins, and answers each stop. The synchroniser's callback feeds
 * SyncEventLog, whose WaitForStop drives that loop. Afterwards Operations gives the events and
 * CacheAfter the saved state of the objects.
 */
#pragma once
// What the synchroniser's tests share: virtual time, the cache library
// started on a fresh cache with one phone, the scripted channel library,
// the synchroniser's events recorded as lines, and the device file read
// back by Python's xml.etree in a child process.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheDevice.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/ObjectItem.h"
#include "cache/kvsyncl/KvsObjectFunctions.h"
#include "cache/kvsyncl/SyncExports.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"
#include "testing/KvsScriptedChannel.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace kvsynctest {

// The scripted phone and the synchroniser must be given the same channel, and not 0, which the
// collection's Create refuses.
inline constexpr std::uint32_t kSyncTestChannel = 41;
inline constexpr std::uint32_t kPictures = 0x1;

// The synchroniser's events as lines, in the order they came.
class SyncEventLog {
 public:
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                       std::uintptr_t a3, std::uintptr_t a4) {
    const_cast<SyncEventLog*>(static_cast<const SyncEventLog*>(user))->Record(code, a1, a2, a3, a4);
  }

  // Every line (with the per-object reports and the progress values).
  [[nodiscard]] std::vector<std::string> All() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  // The phone operations, conflicts, failures and the end.
  [[nodiscard]] std::vector<std::string> Operations() const {
    std::vector<std::string> picked;
    for (const std::string& line : All()) {
      if (line.rfind("report", 0) != 0 && line.rfind("progress", 0) != 0) picked.push_back(line);
    }
    return picked;
  }
  [[nodiscard]] std::size_t Count() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return lines_.size();
  }
  // Waits (virtual time) for a line starting with `prefix` after `from`
  // lines; false on time-out.
  bool WaitForLine(const std::string& prefix, std::size_t from = 0, std::uint32_t timeoutMs = 600000) {
    // Looks before it waits, so a line already there is found at once. The event stays set when a
    // line arrives between the look and the wait, and several lines may share one signal, so each
    // wake scans again from `from`. The time-out applies to each wait and starts anew after every
    // wake.
    for (;;) {
      {
        const std::lock_guard<std::mutex> hold(lock_);
        for (std::size_t i = from; i < lines_.size(); ++i) {
          if (lines_[i].rfind(prefix, 0) == 0) return true;
        }
      }
      if (plat::WaitOne(changed_, timeoutMs) != plat::kWaitObject0) return false;
    }
  }
  // Waits (virtual time) for the next failure that awaits an answer, the
  // next conflict or the end after `from` lines; its line, or "" on time-out.
  std::string WaitForStop(std::size_t from, std::uint32_t timeoutMs = 600000) {
    for (;;) {
      {
        const std::lock_guard<std::mutex> hold(lock_);
        for (std::size_t i = from; i < lines_.size(); ++i) {
          const std::string& line = lines_[i];
          // A failure marked no-answer is passed over: "SyncFail 5 phone" is returned, "SyncFail 5
          // phone no-answer" is not.
          if (line.rfind("SyncDone", 0) == 0 || line.rfind("Conflict", 0) == 0 ||
              (line.rfind("SyncFail", 0) == 0 && line.find("no-answer") == std::string::npos))
            return line;
        }
      }
      if (plat::WaitOne(changed_, timeoutMs) != plat::kWaitObject0) return {};
    }
  }

 private:
  // The pointers among the arguments are turned into text during the call, so the log keeps none
  // of them. The line is made before the lock is taken, and the event is set after it is released.
  void Record(std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3, std::uintptr_t a4) {
    std::ostringstream line;
    const auto text = [](std::uintptr_t p) { return std::string(p ? reinterpret_cast<const char*>(p) : "(null)"); };
    const auto op = [](std::uintptr_t v) { return v == 0 ? "read" : v == 1 ? "write" : v == 2 ? "delete" : "?"; };
    switch (code) {
      case 0x1001: case 0x1002: case 0x1004: case 0x2001: case 0x2002: case 0x2004:
        // Code 0x1001 with id P1, 2 and 5 starts "report 1001 P1 2/5"; std::dec puts the stream
        // back so that only the code is in hex.
        line << "report " << std::hex << code << std::dec << " " << text(a1) << " " << a2 << "/" << a3 << " "
             << text(a4);
        break;
      case 0x4100: case 0x4200: case 0x4400: case 0x4800:
        line << "progress " << std::hex << code;
        break;
      case 0x8001:
        line << "start " << op(a1) << " " << text(a2);
        break;
      case 0x8002:
        // 16 is the expected result; any other value marks the line with "result?", so a
        // comparison with the plain line fails.
        line << "done " << op(a2) << " " << text(a3) << (a1 == 16 ? "" : " result?");
        break;
      case 0x100000:
        line << "SyncDone " << a1;
        break;
      case 0x200000: {
        const auto* record = reinterpret_cast<const KvsErrorRecord*>(a1);
        line << "SyncFail " << (record ? record->Error : 0) << (a2 == 1 ? " phone" : "")
             << (a4 == 1 ? " no-answer" : "");
        break;
      }
      case 0x1000000:
        line << "Conflict " << text(a1);
        break;
      default:
        line << "unknown " << code;
        break;
    }
    {
      const std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(line.str());
    }
    changed_.Set();
  }

  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  plat::Event changed_{plat::EventReset::Auto};
};

// One object of the cache before a synchronisation.
struct CacheObjectSpec {
  std::string id;
  std::uint32_t cacheState = 0x8;  // Downloaded
  std::uint32_t syncState = 0x4;   // Sync
  std::uint32_t size = 5;
  std::uint32_t previousSize = 0;
  std::uint32_t checksum = 0;
  std::string transferred = "pc-bytes";  // the T file's content ("" none)
};

class SyncFixture : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    nuvtest::VirtualTimeTest::SetUp();
    ASSERT_TRUE(InitCache());
    auto* manager = kvcache::CCacheManager::Instance();
    ASSERT_TRUE(manager->CreateRoot(RootFolder().string(), "root.xml", "Temp"));
    root_ = static_cast<kvcache::CCacheRoot*>(manager->GetActiveRoot());
    root_->put_ConfigFileName((RootFolder() / "root.xml").string());
    root_->put_RootRepository(RootFolder().string());
    ASSERT_TRUE(root_->LoadConfig());
    kvcache::ICacheDevice* device = nullptr;
    ASSERT_TRUE(root_->AddDevice("356938035643809", "Maker", "Model 7", "My phone", 0x0B, device));
    device_ = static_cast<kvcache::CCacheDevice*>(device);
    phone_.emplace(kSyncTestChannel);
    // The table lives in `phone_`, so it must be withdrawn before the phone is destroyed.
    kvcache::SetKvsObjectFunctions(&phone_->Functions());
  }
  // Undoes SetUp from the far end: the synchroniser goes first, as it was given the device and the
  // function table, then the table, the phone, and last the cache the device belongs to.
  void TearDown() override {
    if (reference_ != 0) (void)SycDisposeSynchronizer(reference_);
    kvcache::SetKvsObjectFunctions(nullptr);
    phone_.reset();
    ASSERT_TRUE(ExitCache());
    nuvtest::VirtualTimeTest::TearDown();
  }

  [[nodiscard]] std::filesystem::path RootFolder() const { return dir_.path() / "cache"; }
  [[nodiscard]] std::filesystem::path DeviceFolder() const {
    return kvcache::xml::FileSystemPath(device_->get_DeviceRepositoryFullPath());
  }
  [[nodiscard]] std::filesystem::path DeviceFile() const {
    return kvcache::xml::FileSystemPath(device_->GetConfigFullPath());
  }

  kvcache::CObjectItem* AddCacheObject(const CacheObjectSpec& spec) {
    kvcache::CObjectItem* item = nullptr;
    // With previousSize 3 and size 5 the object is added with 3 and then set to 5, so the item
    // goes through a change of size; with previousSize 0 it is added with 5 directly.
    const std::uint32_t first = spec.previousSize != 0 ? spec.previousSize : spec.size;
    EXPECT_TRUE(device_->AddObject(spec.id, "name-" + spec.id, "jpg", kPictures, first, spec.checksum, item));
    if (!item) return nullptr;
    if (spec.previousSize != 0) item->put_Size(spec.size);
    item->put_CacheState(spec.cacheState);
    item->put_SyncState(spec.syncState);
    if (!spec.transferred.empty()) WriteDeviceFile(item->get_TransferedFileName(), spec.transferred);
    return item;
  }
  void WriteDeviceFile(const std::string& name, const std::string& bytes) const {
    nuvtest::WriteWholeFile(DeviceFolder() / name, bytes.data(), bytes.size());
  }
  [[nodiscard]] std::string ReadDeviceFile(const std::string& name) const {
    return nuvtest::ReadWholeFile(DeviceFolder() / name);
  }
  [[nodiscard]] std::size_t DeviceFolderFileCount() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DeviceFolder())) {
      // The device's own list and the copy kept of it at every save are not
      // objects' files.
      const bool list = entry.path() == DeviceFile() || entry.path() == std::filesystem::path(DeviceFile().string() + ".last");
      if (entry.is_regular_file() && !list) ++count;
    }
    return count;
  }

  bool Create() {
    return SycCreateSynchronizer(kSyncTestChannel, device_, &SyncEventLog::Callback, &events_, &reference_);
  }
  // Begins and answers every question with the next of `answers` (Abort
  // when none is left) until the end; the end's line.
  std::string RunToEnd(std::uint32_t deleteMode = 0, std::vector<std::uint32_t> answers = {}) {
    if (reference_ == 0 && !Create()) return "not created";
    // Counted before the start, so an end left in the log by an earlier run is not taken for this
    // one's.
    std::size_t from = events_.Count();
    if (!SycBeginSync(reference_, kPictures, deleteMode)) return "not begun";
    std::size_t next = 0;
    for (;;) {
      const std::string stop = events_.WaitForStop(from);
      if (stop.empty()) return "time-out";
      if (stop.rfind("SyncDone", 0) == 0) return stop;
      // Moved on before the answer is given: the lines that the answer brings may come at once,
      // and the stop just handled must not be found again.
      from = events_.Count();
      const std::uint32_t answer = next < answers.size() ? answers[next++] : kvcache::kSycAction_Abort;
      if (!SycResumeSync(reference_, answer)) return "answer refused";
    }
  }
  // The device file as Python reads it: "id cache-state / sync-state" per
  // object, generated ids shown as KEY.
  [[nodiscard]] std::vector<std::string> CacheAfter() {
    // An id such as 1A2F-3C matches the pattern and is printed as KEY, so the expected lines need
    // not know it, while P1 stays as it is. A missing state prints as an empty string rather than
    // stopping the script.
    static const char* const script =
        "import sys, re, xml.etree.ElementTree as ET\n"
        "for o in ET.parse(sys.argv[1]).getroot().iter('object'):\n"
        "    oid = o.get('ID')\n"
        "    if re.fullmatch(r'[0-9A-F]{3,}-[0-9A-F]+', oid): oid = 'KEY'\n"
        "    c = o.find('cache-state'); s = o.find('sync-state')\n"
        "    print(oid + ' ' + (c.get('value') if c is not None else '') + ' / ' +\n"
        "          (s.get('value') if s is not None else ''))\n";
    const auto run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, DeviceFile().string()}, scratch_.path());
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // returns one.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  nuvtest::TempDir dir_{"kvsyncl"};
  // Kept apart from `dir_`, so the child process's files do not land beside the cache.
  nuvtest::TempDir scratch_{"kvsyncl-oracle"};
  kvcache::CCacheRoot* root_ = nullptr;
  kvcache::CCacheDevice* device_ = nullptr;
  // An optional lets TearDown destroy the phone before ExitCache instead of together with the
  // members.
  std::optional<nuvtest::KvsScriptedChannel> phone_;
  SyncEventLog events_;
  // 0 while no synchroniser exists; the collection never hands out 0.
  std::uint32_t reference_ = 0;
};

}  // namespace kvsynctest
