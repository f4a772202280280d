// Renaming several subkeys as one change: a run of numbered keys moved down
// over a gap keeps every value and subkey, open handles follow their keys,
// and a rename that is refused (a name taken, a key missing, a database that
// refuses half-way) leaves every key with its old name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryCore.h"
#include "testing/DataRootFixture.h"

namespace plat {
namespace {

constexpr const char* kRenameParent = "Software\\NUV\\Rename";

std::string RenameKeyPath(std::string_view name) { return std::string(kRenameParent) + "\\" + std::string(name); }

class RegRenameTest : public nuvtest::DataRootFixture {
 protected:
  RegRenameTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    DataRootFixture::SetUp();
    parent_ = RegKey::Create(HKeyCurrentUser, kRenameParent, regaccess::AllAccess);
    ASSERT_TRUE(parent_.valid());
    for (const char* name : {"P_0", "P_1", "P_2", "P_3"}) {
      RegKey key = RegKey::Create(HKeyCurrentUser, RenameKeyPath(name));
      ASSERT_EQ(key.SetString("Name", name), 0u);
      ASSERT_EQ(RegKey::Create(HKeyCurrentUser, RenameKeyPath(name) + "\\Sub").SetString("Of", name), 0u);
    }
  }
  // The Name value of each key P_0 … P_4 ("-" for a missing key).
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
      const RegKey key = RegKey::Open(HKeyCurrentUser, RenameKeyPath("P_" + std::to_string(i)));
      names.push_back(key ? key.GetString("Name") : "-");
    }
    return names;
  }

  RegKey parent_;
};

TEST_F(RegRenameTest, ARunMovedDownOverAGapKeepsValuesSubkeysAndOpenHandles) {
  RegKey third = RegKey::Open(HKeyCurrentUser, RenameKeyPath("P_2"), regaccess::AllAccess);
  const std::vector<SubKeyRename> renames{{"P_1", "Gone_1"}, {"P_2", "P_1"}, {"P_3", "P_2"}};
  ASSERT_EQ(regcore::RenameSubKeys(parent_.handle(), renames), 0u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"P_0", "P_2", "P_3", "-", "-"}));
  EXPECT_EQ(RegKey::Open(HKeyCurrentUser, RenameKeyPath("P_1\\Sub")).GetString("Of"), "P_2");
  EXPECT_EQ(RegKey::Open(HKeyCurrentUser, RenameKeyPath("gone_1")).GetString("Name"), "P_1");
  EXPECT_EQ(third.GetString("Name"), "P_2") << "an open handle follows its key";
  EXPECT_EQ(third.SetString("Later", "x"), 0u);
  EXPECT_EQ(RegKey::Open(HKeyCurrentUser, RenameKeyPath("P_1")).GetString("Later"), "x");
}

TEST_F(RegRenameTest, ARefusedRenameLeavesEveryKeyAsItWas) {
  struct Case {
    const char* what;
    std::vector<SubKeyRename> renames;
    ErrorCode error;
  };
  const Case cases[] = {
      {"a name taken", {{"P_3", "Q"}, {"P_1", "p_0"}}, err::AlreadyExists},
      {"a key missing", {{"P_3", "Q"}, {"P_9", "P_8"}}, err::FileNotFound},
      {"a path, not a name", {{"P_3", "Q\\R"}}, err::InvalidParameter},
      {"an empty name", {{"", "Q"}}, err::InvalidParameter},
  };
  const std::vector<std::string> before = Names();
  for (const Case& c : cases) {
    EXPECT_EQ(regcore::RenameSubKeys(parent_.handle(), c.renames), c.error) << c.what;
    EXPECT_EQ(Names(), before) << c.what;
    EXPECT_FALSE(RegKey::Open(HKeyCurrentUser, RenameKeyPath("Q"))) << c.what;
  }

  // The database refuses the last of three renames.
  const std::string sql =
      "CREATE TRIGGER refuse_p2 BEFORE UPDATE ON keys WHEN NEW.name = 'P_2' "
      "BEGIN SELECT RAISE(ABORT, 'disk refused'); END;";
  const std::string command =
      "sqlite3 '" + RegistryHiveFile(HKeyCurrentUser).string() + "' \"" + sql + "\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<SubKeyRename> run{{"P_1", "Gone_1"}, {"P_2", "P_1"}, {"P_3", "P_2"}};
  EXPECT_NE(regcore::RenameSubKeys(parent_.handle(), run), 0u);
  EXPECT_EQ(Names(), before);
  EXPECT_FALSE(RegKey::Open(HKeyCurrentUser, RenameKeyPath("Gone_1")));
}

}  // namespace
}  // namespace plat
