// A value deleted from a hive file is gone from the file's bytes, also where
// the installed SQLite was built to leave freed cells as they were (Debian's
// deletes securely by default; an auto-extension gives every new connection
// of this process the other default, as such a build would have).
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/Hive.h"
#include "testing/TempDir.h"

namespace {

int InsecureDefault(sqlite3* db, char** /*error*/, const sqlite3_api_routines* /*api*/) {
  return sqlite3_exec(db, "PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr);
}

class InsecureDefaultScope {
 public:
  InsecureDefaultScope() { sqlite3_auto_extension(Entry()); }
  ~InsecureDefaultScope() { sqlite3_cancel_auto_extension(Entry()); }
  InsecureDefaultScope(const InsecureDefaultScope&) = delete;
  InsecureDefaultScope& operator=(const InsecureDefaultScope&) = delete;

 private:
  static void (*Entry())() { return reinterpret_cast<void (*)()>(&InsecureDefault); }
};

std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(HiveSecureDeleteTest, ADeletedValueLeavesNoTraceInTheFile) {
  const InsecureDefaultScope insecure;
  nuvtest::TempDir dir;
  const std::filesystem::path file = dir / "user.hive.db";
  const std::string secret = "LEGACY-PIN-73915522";
  const plat::Hive::Levels levels = {"Software", "NUV", "Dravinsel", "Profile_1"};
  {
    plat::Hive hive(file, 0600);
    plat::RegKeyId key = 0;
    bool created = false;
    ASSERT_EQ(hive.CreateKey(plat::kRootKeyId, levels, true, &key, &created), plat::err::Success);
    ASSERT_EQ(hive.SetValue(key, "PinCode", plat::regtype::String,
                            reinterpret_cast<const std::uint8_t*>(secret.c_str()), secret.size() + 1),
              plat::err::Success);
    ASSERT_EQ(hive.SetValue(key, "Name", plat::regtype::String, reinterpret_cast<const std::uint8_t*>("x"), 2),
              plat::err::Success);
  }  // the last connection closing moves everything into the file
  ASSERT_NE(Bytes(file).find(secret), std::string::npos) << "the value never reached the file";
  {
    plat::Hive hive(file, 0600);
    plat::RegKeyId key = 0;
    ASSERT_EQ(hive.FindKey(plat::kRootKeyId, levels, &key), plat::err::Success);
    ASSERT_EQ(hive.DeleteValue(key, "PinCode"), plat::err::Success);
  }
  EXPECT_EQ(Bytes(file).find(secret), std::string::npos);
  for (const char* side : {"-wal", "-journal"}) {
    const std::filesystem::path log = file.string() + side;
    if (std::filesystem::exists(log)) {
      EXPECT_EQ(Bytes(log).find(secret), std::string::npos) << log;
    }
  }
}

}  // namespace
