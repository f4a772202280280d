// The connection manager's binding of the port-exclusion library against two
// real builds of it (one excluding COM3, one whose start throws), put in a
// data root's install folder: missing, excluding, throwing, named by every
// form of TolviPath, and a library planted in the current folder, which is
// never loaded.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "connect/device/PortExclusion.h"
#include "connect/device/tests/DeviceFixture.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "testing/TrustedDataRoot.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

const fs::path kExcludingCom3 = NUVGPRS_PORTEXCL_COM3_LIB;
const fs::path kThrowingStart = NUVGPRS_PORTEXCL_THROWING_LIB;

// A data root in a folder whose whole path is trusted (the build tree), as
// code may only be loaded from such a place.
class PortExclusionTest : public devicetest::DeviceFixture {
 public:
  void SetUp() override {
    DeviceFixture::SetUp();
    savedFolder_ = fs::current_path();
    trustedRoot_.emplace(kExcludingCom3.parent_path(), "nuvgprs-portexcl");
    if (!trustedRoot_->trusted()) GTEST_FAIL() << "the build tree is not a trusted place for code: " << trustedRoot_->why();
    root_ = trustedRoot_->root();
    install_ = plat::LocationPath(plat::Location::Install);
    fs::create_directories(install_ / "lib");
    chmod((install_ / "lib").c_str(), 0755);
  }
  void TearDown() override {
    fs::current_path(savedFolder_);
    trustedRoot_.reset();
    DeviceFixture::TearDown();
  }
  void Install(const fs::path& library) {
    const fs::path target = CPortExclusion::LibraryPath();
    fs::copy_file(library, target, fs::copy_options::overwrite_existing);
    chmod(target.c_str(), 0755);
  }
  void SetFolder(const std::string& folder) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, CPortExclusion::kKey);
    ASSERT_EQ(key.SetString(CPortExclusion::kFolderValue, folder), 0u);
  }
  // The library, under every name a loader might look for, in a folder that
  // becomes the current one.
  fs::path PlantInCurrentFolder() {
    const fs::path here = root_ / "here";
    fs::create_directories(here / "lib");
    for (const fs::path name : {fs::path("kvbtexcl.dll"), fs::path("kvbtexcl.so"), fs::path("libkvbtexcl.so"),
                                fs::path("lib") / "libkvbtexcl.so"})
      fs::copy_file(kExcludingCom3, here / name);
    fs::current_path(here);
    return here;
  }

  std::optional<nuvtest::TrustedDataRoot> trustedRoot_;
  fs::path root_;
  fs::path install_;
  fs::path savedFolder_;
};

TEST_F(PortExclusionTest, OnlyTheLibraryOfTheInstallFolderIsAsked) {
  struct ExclusionCase {
    const char* name;
    std::function<void(PortExclusionTest&)> prepare;
    bool bound;
  };
  const ExclusionCase cases[] = {
      {"no key", [](PortExclusionTest& t) { t.Install(kExcludingCom3); }, false},
      {"an empty TolviPath",
       [](PortExclusionTest& t) {
         t.Install(kExcludingCom3);
         t.SetFolder("");
       },
       false},
      {"no library there", [](PortExclusionTest& t) { t.SetFolder(t.install_.string()); }, false},
      {"the install folder", [](PortExclusionTest& t) {
         t.Install(kExcludingCom3);
         t.SetFolder(t.install_.string());
       },
       true},
      {"the install folder with a trailing separator",
       [](PortExclusionTest& t) {
         t.Install(kExcludingCom3);
         t.SetFolder(t.install_.string() + "/");
       },
       true},
      {"another folder holding the library",
       [](PortExclusionTest& t) {
         const fs::path other = t.root_ / "elsewhere";
         fs::create_directories(other / "lib");
         fs::copy_file(kExcludingCom3, other / "lib" / CPortExclusion::kLibraryFile);
         t.SetFolder(other.string());
       },
       false},
      {"a library others can change",
       [](PortExclusionTest& t) {
         t.Install(kExcludingCom3);
         chmod(CPortExclusion::LibraryPath().c_str(), 0777);
         t.SetFolder(t.install_.string());
       },
       false},
      {"a library whose start throws",
       [](PortExclusionTest& t) {
         t.Install(kThrowingStart);
         t.SetFolder(t.install_.string());
       },
       false},
  };
  for (const ExclusionCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(*this);
    {
      CPortExclusion exclusion(log());
      EXPECT_EQ(exclusion.IsBound(), c.bound);
      for (std::uint32_t port = 1; port <= 8; ++port) {
        EXPECT_EQ(exclusion.IsPortExcluded(port), c.bound && port == 3 ? 1 : 0) << port;
      }
      EXPECT_EQ(exclusion.IsPortExcluded(99), 0);  // the library throws: caught, not excluded
      EXPECT_EQ(exclusion.HasComOneEntry(), c.bound);
      if (c.bound) {
        const auto count = reinterpret_cast<int (*)()>(exclusion.GetProcAddress("InitializeCount"));
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count(), 1);
      }
    }
    (void)plat::RegKey::Open(plat::HKeyLocalMachine, "Software", plat::regaccess::AllAccess).DeleteSubTree("Velmoran");
    std::error_code error;
    fs::remove(CPortExclusion::LibraryPath(), error);
  }
}

TEST_F(PortExclusionTest, ALibraryPlantedInTheCurrentFolderIsNeverLoaded) {
  const fs::path here = PlantInCurrentFolder();
  for (const char* folder : {"", ".", "lib", "./", "here"}) {
    SCOPED_TRACE(folder);
    SetFolder(folder);
    CPortExclusion exclusion(log());
    EXPECT_FALSE(exclusion.IsBound());
    EXPECT_EQ(exclusion.IsPortExcluded(3), 0);
    EXPECT_FALSE(exclusion.IsLoaded());
  }
  // Not in the process at all, under any of its names.
  for (const fs::path name : {fs::path("kvbtexcl.dll"), fs::path("kvbtexcl.so"), fs::path("libkvbtexcl.so"),
                              fs::path("lib") / "libkvbtexcl.so"}) {
    void* handle = dlopen((here / name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr) << name;
    if (handle != nullptr) dlclose(handle);
  }
  EXPECT_GE(TraceCount("is no absolute path, library not loaded"), 3u) << Trace();
}

}  // namespace
}  // namespace nuvgprs
