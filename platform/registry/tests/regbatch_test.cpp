// Several value changes as one transaction: all or nothing, also when the
// database itself refuses one change half-way (a trigger that another
// program, the sqlite3 tool, puts into the hive file).
#include "platform/registry/RegValueBatch.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/DataRootFixture.h"

namespace plat {
namespace {

// Each test starts from this key holding V1 to V3, as SetUp leaves it.
constexpr const char* kBatchKey = "Software\\NUV\\Batch";

// The second field tells a removal (true) from a set (false); a removal carries no type and no
// bytes.
RegValueChange SetBatchValue(std::string name, std::string_view text) {
  return {std::move(name), false, regtype::Binary, RegBytes(text.begin(), text.end())};
}

RegValueChange RemoveBatchValue(std::string name) { return {std::move(name), true, regtype::None, {}}; }

// A missing value reads as "-", which none of the tests write, so it cannot be mistaken for an old
// or a new text.
std::string BatchText(const RegKey& key, std::string_view name) {
  const RegBytes bytes = key.GetBinary(name, {'-'});
  return {bytes.begin(), bytes.end()};
}

// Uses real hive files, because one test changes the database from outside with the sqlite3 tool.
class RegBatchTest : public nuvtest::DataRootFixture {
 protected:
  RegBatchTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    // The base class goes first, so that the key is created in the data root it prepares.
    DataRootFixture::SetUp();
    key_ = RegKey::Create(HKeyCurrentUser, kBatchKey);
    ASSERT_TRUE(key_.valid());
    ASSERT_EQ(key_.SetBinary("V1", {'o', '1'}), 0u);
    ASSERT_EQ(key_.SetBinary("V2", {'o', '2'}), 0u);
    ASSERT_EQ(key_.SetBinary("V3", {'o', '3'}), 0u);
  }
  // V4 is looked for because a batch below adds it: a batch that failed must not leave a new value
  // behind either.
  void ExpectUnchanged() {
    EXPECT_EQ(BatchText(key_, "V1"), "o1");
    EXPECT_EQ(BatchText(key_, "V2"), "o2");
    EXPECT_EQ(BatchText(key_, "V3"), "o3");
    EXPECT_FALSE(key_.HasValue("V4"));
  }
  void TearDown() override {
    // The key is closed before the base class takes down the registry it belongs to.
    key_.Close();
    DataRootFixture::TearDown();
  }
  RegKey key_;
};

// Removing a value that does not exist is no error and does not stop the batch, and an empty batch
// succeeds.
TEST_F(RegBatchTest, AppliesSetsAndRemovalsTogether) {
  const std::vector<RegValueChange> changes{SetBatchValue("V1", "n1"), SetBatchValue("V4", "n4"), RemoveBatchValue("V3"),
                                            RemoveBatchValue("NeverThere")};
  ASSERT_EQ(RegApplyValueChanges(key_.handle(), changes), 0u);
  EXPECT_EQ(BatchText(key_, "V1"), "n1");
  EXPECT_EQ(BatchText(key_, "V2"), "o2");
  EXPECT_FALSE(key_.HasValue("V3"));
  EXPECT_EQ(BatchText(key_, "V4"), "n4");
  EXPECT_EQ(RegApplyValueChanges(key_.handle(), {}), 0u);
}

// In the first case a valid change to V1 precedes the bad one, so changes applied one by one would
// leave "n1" behind. The Dword is refused because it has 3 bytes instead of 4.
TEST_F(RegBatchTest, ARefusedChangeChangesNothing) {
  struct Case {
    const char* what;
    std::vector<RegValueChange> changes;
    bool readOnly;
    ErrorCode error;
  } cases[] = {
      {"a Dword of 3 bytes", {SetBatchValue("V1", "n1"), {"D", false, regtype::Dword, {1, 2, 3}}}, false, err::InvalidParameter},
      {"a handle without the right to set", {SetBatchValue("V1", "n1")}, true, err::AccessDenied},
  };
  for (const Case& c : cases) {
    RegKey readOnly = RegKey::Open(HKeyCurrentUser, kBatchKey, regaccess::Read);
    EXPECT_EQ(RegApplyValueChanges(c.readOnly ? readOnly.handle() : key_.handle(), c.changes), c.error) << c.what;
    ExpectUnchanged();
  }
}

// V1 and V2 go through before the trigger aborts the update of V3, so "o1" and "o2" can be read
// afterwards only if the whole batch was rolled back. The trigger fires on updates, which is why
// V3 must exist already.
TEST_F(RegBatchTest, AWriteTheDatabaseRefusesHalfWayUndoesTheEarlierOnes) {
  const std::string sql =
      "CREATE TRIGGER refuse_v3 BEFORE UPDATE ON vals WHEN NEW.name = 'V3' "
      "BEGIN SELECT RAISE(ABORT, 'disk refused'); END;";
  // The SQL stands in double quotes for the shell because it holds single quotes itself. The
  // assertion below also fails when the sqlite3 tool is not installed.
  const std::string command =
      "sqlite3 '" + RegistryHiveFile(HKeyCurrentUser).string() + "' \"" + sql + "\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<RegValueChange> changes{SetBatchValue("V1", "n1"), SetBatchValue("V2", "n2"),
                                            SetBatchValue("V3", "n3"), SetBatchValue("V4", "n4")};
  EXPECT_NE(RegApplyValueChanges(key_.handle(), changes), 0u);
  ExpectUnchanged();
  // V1 is not covered by the trigger, so this write succeeds unless the failed batch left its
  // transaction open.
  EXPECT_EQ(key_.SetBinary("V1", {'x'}), 0u) << "the hive goes on working";
}

}  // namespace
}  // namespace plat
