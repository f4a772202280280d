/*
 * Checks that tests on the data root fixture never see one another's registry values or root, and
 * that a scoped root undoes what it set. Two fixture tests run the same helper on the same key and
 * compare roots through one file-wide variable, so neither depends on which runs first. A third
 * test nests a memory registry inside a file-backed one and compares the environment and backend
 * with what it noted beforehand.
 */
#include "testing/DataRootFixture.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"

namespace {

namespace fs = std::filesystem;
namespace err = plat::err;
using plat::RegKey;

// Both tests write the same key; each must start without the other's value
// and in a root of its own, whichever runs first (also in one process).
fs::path g_rootSeen;

class IsolatedTest : public nuvtest::DataRootFixture {
 protected:
  void WriteOwnValueAfterCheckingItIsAbsent(const char* mine) {
    // The variable, the derived user path and the fixture's own root must agree, since programs
    // reach the root through the variable.
    ASSERT_EQ(std::getenv("NUV_ROOT"), dataRoot().string());
    ASSERT_EQ(plat::LocationPath(plat::Location::UserConfig), dataRoot() / "user" / "config");
    // For the first test in a process the remembered root is still empty, so this passes; the
    // second compares against a real path.
    EXPECT_NE(dataRoot(), g_rootSeen);
    g_rootSeen = dataRoot();
    auto key = RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
    EXPECT_TRUE(key.created()) << "a value of another test is visible";
    EXPECT_TRUE(key.ValueNames().empty());
    ASSERT_EQ(key.SetString("Writer", mine), err::Success);
  }
};

TEST_F(IsolatedTest, First) { WriteOwnValueAfterCheckingItIsAbsent("first"); }
TEST_F(IsolatedTest, Second) { WriteOwnValueAfterCheckingItIsAbsent("second"); }

TEST(ScopedDataRootTest, FilesLiveUnderTheRootAndEverythingIsPutBack) {
  const char* before = std::getenv("NUV_ROOT");
  // Copied at once, because a later change of the variable may invalidate the pointer; the flag
  // below keeps unset apart from empty.
  const std::string saved = before ? before : "";
  const bool had = before != nullptr;
  const auto backend = plat::SelectedRegistryBackend();
  fs::path root;
  {
    nuvtest::ScopedDataRoot scope(nuvtest::RegistryKind::Files);
    root = scope.root();
    EXPECT_EQ(plat::SelectedRegistryBackend(), plat::RegistryBackend::Files);
    ASSERT_EQ(RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV").SetDword("v", 1), err::Success);
    ASSERT_EQ(RegKey::Create(plat::HKeyClassesRoot, ".nuvgprs").SetString("", "NUVGPRSConn"), err::Success);
    EXPECT_TRUE(fs::exists(root / "user" / "config" / "user.hive.db"));
    EXPECT_TRUE(fs::exists(root / "machine" / "classes.hive.db"));
    {
      // Nested: a memory registry hides the files until it ends.
      nuvtest::ScopedDataRoot inner;
      EXPECT_EQ(RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV").error(), err::FileNotFound);
    }
    EXPECT_EQ(std::getenv("NUV_ROOT"), root.string());
    // The value written before the nesting is readable again, so the inner scope only hid the
    // files.
    EXPECT_EQ(RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV").GetDword("v"), 1u);
  }
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(std::getenv("NUV_ROOT") != nullptr, had);
  if (had) {
    EXPECT_EQ(std::getenv("NUV_ROOT"), saved);
  }
  EXPECT_EQ(plat::SelectedRegistryBackend(), backend);
}

}  // namespace
