/*
 * Checks that each known location resolves to a folder under a test root, is created on demand,
 * and gets a tight mode where it is private. LocationPath keeps its answers, so a changed NUV_ROOT
 * has effect only after ResetLocations(). Tests that prepare an entry by hand must do so before
 * asking for that location.
 */
#include "platform/files/Locations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/tests/FilesFixture.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

using filestest::ModeOf;

class LocationsTest : public filestest::RootedTest {};

TEST_F(LocationsTest, EveryLocationMovesUnderTheRootWithItsMode) {
  // A mode of 0 means that the case does not check permissions.
  struct Case { plat::Location where; const char* rel; mode_t mode; };
  const Case cases[] = {
      {plat::Location::Temp, "tmp", 0700},         {plat::Location::UserData, "user/data", 0},
      {plat::Location::UserConfig, "user/config", 0}, {plat::Location::CommonData, "common", 0},
      {plat::Location::MachineConfig, "machine", 0}, {plat::Location::Install, "install", 0},
      {plat::Location::Runtime, "run", 0700},      {plat::Location::MachineRuntime, "run-global", 01777},
  };
  for (const auto& c : cases) {
    const fs::path p = plat::LocationPath(c.where);
    EXPECT_EQ(p, root() / c.rel);
    EXPECT_TRUE(fs::is_directory(p)) << p;
    if (c.mode) {
      EXPECT_EQ(ModeOf(p), c.mode) << p;
    }
  }
}

TEST_F(LocationsTest, PrivateFolderOpenToOthersIsClosedAgain) {
  fs::create_directories(root() / "tmp");
  // Set with chmod because the mode given at creation is narrowed by the umask.
  chmod((root() / "tmp").c_str(), 0777);
  EXPECT_EQ(ModeOf(plat::LocationPath(plat::Location::Temp)), 0700u);
}

TEST_F(LocationsTest, PrivateLocationThatIsAFileIsRefused) {
  std::FILE* f = std::fopen((root() / "run").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Failure here is an exception, not a false result with LastError().
  EXPECT_THROW((void)plat::LocationPath(plat::Location::Runtime), std::system_error);
}

TEST_F(LocationsTest, ResetFollowsANewRoot) {
  (void)plat::LocationPath(plat::Location::UserData);
  nuvtest::TempDir other;
  setenv("NUV_ROOT", other.path().c_str(), 1);
  EXPECT_EQ(plat::LocationPath(plat::Location::UserData), root() / "user/data");  // cached
  // Drops the kept paths, so the next request reads the environment again.
  plat::ResetLocations();
  EXPECT_EQ(plat::LocationPath(plat::Location::UserData), other.path() / "user/data");
}

}  // namespace
