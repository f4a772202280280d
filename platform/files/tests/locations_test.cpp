#include "platform/files/Locations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class LocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("NUV_ROOT");
    if (old) saved_ = old, hadRoot_ = true;
    setenv("NUV_ROOT", root_.path().c_str(), 1);
    plat::ResetLocations();
  }
  void TearDown() override {
    if (hadRoot_) setenv("NUV_ROOT", saved_.c_str(), 1); else unsetenv("NUV_ROOT");
    plat::ResetLocations();
  }
  nuvtest::TempDir root_;
  std::string saved_;
  bool hadRoot_ = false;
};

TEST_F(LocationsTest, EveryLocationMovesUnderTheRootWithItsMode) {
  struct Case { plat::Location where; const char* rel; mode_t mode; };
  const Case cases[] = {
      {plat::Location::Temp, "tmp", 0700},         {plat::Location::UserData, "user/data", 0},
      {plat::Location::UserConfig, "user/config", 0}, {plat::Location::CommonData, "common", 0},
      {plat::Location::MachineConfig, "machine", 0}, {plat::Location::Install, "install", 0},
      {plat::Location::Runtime, "run", 0700},      {plat::Location::MachineRuntime, "run-global", 01777},
  };
  for (const auto& c : cases) {
    const fs::path p = plat::LocationPath(c.where);
    EXPECT_EQ(p, root_.path() / c.rel);
    EXPECT_TRUE(fs::is_directory(p)) << p;
    if (c.mode) {
      EXPECT_EQ(ModeOf(p), c.mode) << p;
    }
  }
}

TEST_F(LocationsTest, PrivateFolderOpenToOthersIsClosedAgain) {
  fs::create_directories(root_.path() / "tmp");
  chmod((root_.path() / "tmp").c_str(), 0777);
  EXPECT_EQ(ModeOf(plat::LocationPath(plat::Location::Temp)), 0700u);
}

TEST_F(LocationsTest, PrivateLocationThatIsAFileIsRefused) {
  std::FILE* f = std::fopen((root_.path() / "run").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_THROW((void)plat::LocationPath(plat::Location::Runtime), std::system_error);
}

TEST_F(LocationsTest, ResetFollowsANewRoot) {
  (void)plat::LocationPath(plat::Location::UserData);
  nuvtest::TempDir other;
  setenv("NUV_ROOT", other.path().c_str(), 1);
  EXPECT_EQ(plat::LocationPath(plat::Location::UserData), root_.path() / "user/data");  // cached
  plat::ResetLocations();
  EXPECT_EQ(plat::LocationPath(plat::Location::UserData), other.path() / "user/data");
}

}  // namespace
