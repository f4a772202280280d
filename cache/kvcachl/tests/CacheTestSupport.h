#pragma once
// What the cache library's tests share: the library started for each test
// with its trace lines captured, a fresh cache folder, the files read back
// byte for byte, and the two outside readers of the cache's XML files
// (xmllint and Python's xml.etree, each run as its own process).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "cache/kvcachl/CacheTrace.h"
#include "commserver/frameworklib/Log.h"
#include "platform/files/PathNames.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace kvcachetest {

struct CacheTraceLine {
  std::uint32_t severity;
  std::string text;
};

// Starts the library (and so the framework log) for one test, lets every
// severity of the cache's category through and keeps the lines.
class CacheFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitCache());
    System::Diagnostics::FLog::SetSeverityLevel(kvcache::kCacheLogCategory, 3);
    System::Diagnostics::FLog::RegisterProc(&CacheFixture::Capture, this);
  }
  void TearDown() override {
    System::Diagnostics::FLog::UnregisterProc(&CacheFixture::Capture, this);
    ASSERT_TRUE(ExitCache());
  }

  // Lines of that severity holding the text.
  [[nodiscard]] int TraceCount(std::uint32_t severity, const std::string& part) const {
    int count = 0;
    for (const CacheTraceLine& line : lines_) {
      if (line.severity == severity && line.text.find(part) != std::string::npos) ++count;
    }
    return count;
  }
  [[nodiscard]] std::string AllTraces() const {
    std::string all;
    for (const CacheTraceLine& line : lines_) all += std::to_string(line.severity) + " " + line.text + "\n";
    return all;
  }
  void ClearTraces() { lines_.clear(); }

  [[nodiscard]] std::filesystem::path RootFolder() const { return dir_.path() / "cache"; }
  [[nodiscard]] std::filesystem::path RootFile() const { return RootFolder() / "root.xml"; }

  // A new cache on disk, opened as the active root.
  kvcache::CCacheRoot* OpenNewRoot() {
    auto* manager = kvcache::CCacheManager::Instance();
    EXPECT_TRUE(manager->CreateRoot(RootFolder().string(), "root.xml", "Temp"));
    return OpenRoot();
  }
  // The active root opened on the root file as it is.
  kvcache::CCacheRoot* OpenRoot() {
    auto* root = static_cast<kvcache::CCacheRoot*>(kvcache::CCacheManager::Instance()->GetActiveRoot());
    root->put_ConfigFileName(RootFile().string());
    root->put_RootRepository(RootFolder().string());
    EXPECT_TRUE(root->LoadConfig()) << AllTraces();
    return root;
  }
  // A phone with pictures, sounds and animations.
  kvcache::CCacheDevice* AddPhone(kvcache::CCacheRoot* root, const std::string& imei = "356938035643809",
                                  const std::string& screenName = "My phone", std::uint32_t categories = 0x0B) {
    kvcache::ICacheDevice* device = nullptr;
    EXPECT_TRUE(root->AddDevice(imei, "Maker", "Model 7", screenName, categories, device)) << AllTraces();
    return static_cast<kvcache::CCacheDevice*>(device);
  }
  [[nodiscard]] static std::filesystem::path DeviceFile(kvcache::CCacheDevice* device) {
    return std::filesystem::path(plat::ToSlashes(device->GetConfigFullPath()));
  }
  [[nodiscard]] static std::filesystem::path DeviceFolder(kvcache::CCacheDevice* device) {
    return std::filesystem::path(plat::ToSlashes(device->get_DeviceRepositoryFullPath()));
  }
  kvcache::CObjectItem* AddPicture(kvcache::CCacheDevice* device, const std::string& id,
                                   const std::string& name = "holiday") {
    kvcache::CObjectItem* item = nullptr;
    EXPECT_TRUE(device->AddObject(id, name, "jpg", 0x1, 300, 77, item)) << AllTraces();
    return item;
  }

  // The cache's stored form of a folder ("\" at the end).
  [[nodiscard]] std::string Stored(const std::filesystem::path& folder) const { return folder.string() + "\\"; }

  nuvtest::TempDir dir_{"kvcachl"};
  nuvtest::TempDir scratch_{"kvcachl-oracle"};
  std::vector<CacheTraceLine> lines_;

 private:
  static void Capture(void* user, std::uint32_t severity, std::uint64_t category, const char* component,
                      std::uint32_t, std::int32_t, const char*, const char* message) {
    if (category != kvcache::kCacheLogCategory || std::string(component) != "CACHE") return;
    static_cast<CacheFixture*>(user)->lines_.push_back({severity, message});
  }
};

[[nodiscard]] inline std::string CacheFileBytes(const std::filesystem::path& path) {
  return nuvtest::ReadWholeFile(path);
}

inline void WriteCacheFile(const std::filesystem::path& path, const std::string& bytes) {
  nuvtest::WriteWholeFile(path, bytes.data(), bytes.size());
}

// Everything below a folder: relative path -> bytes (folders as "<dir>").
[[nodiscard]] inline std::map<std::string, std::string> CacheTreeSnapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string relative = std::filesystem::relative(entry.path(), folder).string();
    tree[relative] = entry.is_directory() ? std::string("<dir>") : CacheFileBytes(entry.path());
  }
  return tree;
}

// xmllint's answer to an XPath expression on a file (its exit code 0 when
// the file is well-formed and the expression gave something).
[[nodiscard]] inline nuvtest::OracleRun XmllintXPath(const std::filesystem::path& file, const std::string& expression,
                                                     const std::filesystem::path& scratch) {
  return nuvtest::RunOracle({"/usr/bin/xmllint", "--noout", "--nonet", "--xpath", expression, file.string()}, scratch);
}

[[nodiscard]] inline bool XmllintWellFormed(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  return nuvtest::RunOracle({"/usr/bin/xmllint", "--noout", "--nonet", file.string()}, scratch).exitCode == 0;
}

// Python's xml.etree reading the file: one line per element in document
// order, "depth name attr=value attr=value" with the attributes in their
// order in the file.
[[nodiscard]] inline nuvtest::OracleRun EtreeElements(const std::filesystem::path& file,
                                                      const std::filesystem::path& scratch) {
  static const char* const script =
      "import sys, xml.etree.ElementTree as ET\n"
      "def walk(e, d):\n"
      "    print(d, e.tag, ' '.join('%s=%s' % (k, v) for k, v in e.attrib.items()))\n"
      "    for c in e:\n"
      "        walk(c, d + 1)\n"
      "walk(ET.parse(sys.argv[1]).getroot(), 0)\n";
  return nuvtest::RunOracle({"/usr/bin/python3", "-c", script, file.string()}, scratch);
}

}  // namespace kvcachetest
