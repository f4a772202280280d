// The registry shared between processes through real hive files: writers
// in forked processes, changes seen across processes, damaged files.
#include <sqlite3.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/registry/tests/ChildProcess.h"
#include "testing/DataRootFixture.h"

namespace {

namespace err = plat::err;
using plat::RegKey;

// Hive files are what separate processes have in common, so these tests need the file backend.
class RegistryProcessTest : public nuvtest::DataRootFixture {
 protected:
  RegistryProcessTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
};

TEST_F(RegistryProcessTest, ConcurrentWritersInSeveralProcessesLoseNothing) {
  // The parent has the hive open before the fork: the children must not
  // share its connection.
  ASSERT_EQ(RegKey::Create(plat::HKeyCurrentUser, "Software\\Shared").SetDword("Start", 1), err::Success);

  // Each child writes 150 strings to the shared key, where writers compete for the same key, and
  // 150 numbers to a key of its own.
  constexpr int kWriters = 4;
  constexpr int kValues = 150;
  // A starting gate: nothing is ever written to the pipe, and closing its write end is the signal.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(regtest::StartChild([&, w] {
      // A child inherits the write end too. If it kept it open, its own read would never see the
      // end of the pipe and it would wait for ever.
      close(gate[1]);
      char go;
      // Zero means end of file, which comes once every write end is closed. The exit codes tell
      // failures apart: 3 for the gate, 2 for opening a key, 1 for a write; StartChild gives 99
      // for an exception.
      if (read(gate[0], &go, 1) != 0) return 3;  // released together when the parent closes its end
      // Keys are opened here, after the fork, so that the child works on a connection of its own.
      auto shared = RegKey::Create(plat::HKeyCurrentUser, "Software\\Shared");
      auto own = RegKey::Create(plat::HKeyCurrentUser, "Software\\Own" + std::to_string(w));
      if (!shared || !own) return 2;
      for (int v = 0; v < kValues; ++v) {
        const std::string name = "w" + std::to_string(w) + "_" + std::to_string(v);
        if (shared.SetString(name, name) != err::Success) return 1;
        if (own.SetDword(name, static_cast<std::uint32_t>(w * 1000 + v)) != err::Success) return 1;
      }
      return 0;
    }));
  }
  close(gate[0]);
  // Opens the gate. This must come before the waiting below, or parent and children would wait for
  // each other.
  close(gate[1]);
  for (pid_t pid : children) EXPECT_EQ(regtest::WaitChild(pid), 0);

  auto shared = RegKey::Open(plat::HKeyCurrentUser, "Software\\Shared");
  // The value "Start" plus 4 times 150 makes 601; a smaller number means that one writer undid
  // another's work.
  EXPECT_EQ(shared.ValueNames().size(), 1u + kWriters * kValues);
  for (int w = 0; w < kWriters; ++w) {
    auto own = RegKey::Open(plat::HKeyCurrentUser, "Software\\Own" + std::to_string(w));
    ASSERT_TRUE(own) << w;
    EXPECT_EQ(own.ValueNames().size(), static_cast<std::size_t>(kValues));
    for (int v = 0; v < kValues; ++v) {
      const std::string name = "w" + std::to_string(w) + "_" + std::to_string(v);
      EXPECT_EQ(shared.GetString(name), name);
      // With fewer than 1000 values per writer the numbers never coincide: writer 2 stores 2007
      // for value 7. The fallback 0xFFFFFFFF is far above the largest, 3149, so a missing value
      // shows.
      EXPECT_EQ(own.GetDword(name, 0xFFFFFFFF), static_cast<std::uint32_t>(w * 1000 + v)) << name;
    }
  }
}

// Each thread opens the key for itself, but all of them work on the same hive in one process.
TEST_F(RegistryProcessTest, ThreadsOfOneProcessShareTheHiveSafely) {
  constexpr int kThreads = 4;
  constexpr int kValues = 100;
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed; the counts are read after the
  // threads have been joined.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      auto key = RegKey::Create(plat::HKeyCurrentUser, "Software\\Threads");
      for (int v = 0; v < kValues; ++v) {
        const std::string name = "t" + std::to_string(t) + "_" + std::to_string(v);
        if (key.SetDword(name, static_cast<std::uint32_t>(v)) != err::Success) ++failures[t];
        // Interleave reads and listings with the other threads' writes.
        if (key.GetDword(name, 0xFFFFFFFF) != static_cast<std::uint32_t>(v)) ++failures[t];
        // The thread has just written a value and nobody deletes any, so an empty listing means
        // that the listing failed.
        if (v % 10 == 0 && key.ValueNames().empty()) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  EXPECT_EQ(RegKey::Open(plat::HKeyCurrentUser, "Software\\Threads").ValueNames().size(),
            static_cast<std::size_t>(kThreads * kValues));
}

// The user's hive is private to its owner, while the two machine hives can be read by everyone, as
// far as the umask allows.
TEST_F(RegistryProcessTest, HiveFilesLiveInTheirLocationsWithTheirModes) {
  // One key in each root, so that the three files exist before they are examined.
  ASSERT_TRUE(RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV"));
  ASSERT_TRUE(RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV"));
  ASSERT_TRUE(RegKey::Create(plat::HKeyClassesRoot, "CLSID"));
  struct Case {
    plat::HKey root;
    std::filesystem::path file;
    mode_t mode;
  };
  const Case cases[] = {
      {plat::HKeyCurrentUser, dataRoot() / "user" / "config" / "user.hive.db", 0600},
      {plat::HKeyLocalMachine, dataRoot() / "machine" / "machine.hive.db", 0644},
      {plat::HKeyClassesRoot, dataRoot() / "machine" / "classes.hive.db", 0644},
  };
  // The umask can be read only by setting it, so it is set to 0 for a moment and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  for (const auto& c : cases) {
    EXPECT_EQ(plat::RegistryHiveFile(c.root), c.file);
    struct stat st {};
    ASSERT_EQ(stat(c.file.c_str(), &st), 0) << c.file;
    // The umask may take bits away from the intended mode: with 077, a file meant to be 0644 ends
    // up as 0600.
    EXPECT_EQ(st.st_mode & 0777, c.mode & ~mask) << c.file;
  }
  // A root without a hive file of its own gives an empty path.
  EXPECT_TRUE(plat::RegistryHiveFile(plat::HKeyUsers).empty());
}

// Handles opened before another process changes the hive must show the new state, not what was
// remembered from earlier calls.
TEST_F(RegistryProcessTest, ChangesOfAnotherProcessAreSeenThroughOpenKeys) {
  auto key = RegKey::Create(plat::HKeyCurrentUser, "Software\\Seen");
  ASSERT_EQ(key.SetString("a", "1"), err::Success);
  ASSERT_EQ(key.SetString("b", "2"), err::Success);
  auto gone = RegKey::Create(plat::HKeyCurrentUser, "Software\\Seen\\Gone");
  ASSERT_EQ(gone.SetString("x", "y"), err::Success);
  // Fill what this process remembers: names listed, paths opened.
  EXPECT_EQ(key.ValueNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(key.SubKeyNames(), std::vector<std::string>{"Gone"});
  EXPECT_TRUE(RegKey::Open(plat::HKeyCurrentUser, "Software\\Seen\\Gone"));

  const pid_t child = regtest::StartChild([] {
    // The child opens the key anew instead of using the parent's handle, which belongs to a
    // connection it must not touch.
    auto k = RegKey::Open(plat::HKeyCurrentUser, "Software\\Seen", plat::regaccess::AllAccess);
    if (k.DeleteValue("a") != err::Success || k.SetString("c", "3") != err::Success) return 1;
    if (k.DeleteSubTree("Gone") != err::Success) return 1;
    // Created relative to the child's handle, so the new key appears below Software\Seen.
    return RegKey::Create(k.handle(), "New") ? 0 : 1;
  });
  // The child must be finished before the parent looks, or the checks below would race with its
  // changes.
  ASSERT_EQ(regtest::WaitChild(child), 0);

  EXPECT_EQ(key.ValueNames(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(key.SubKeyNames(), std::vector<std::string>{"New"});
  // The two errors differ on purpose: opening the path again finds nothing, while the handle held
  // since before the deletion reports that its key was deleted. Writing through that handle must
  // not bring the key back.
  EXPECT_EQ(RegKey::Open(plat::HKeyCurrentUser, "Software\\Seen\\Gone").error(), err::FileNotFound);
  std::string text;
  EXPECT_EQ(gone.QueryString("x", &text), err::KeyDeleted);
  EXPECT_EQ(gone.SetString("x", "again"), err::KeyDeleted);
}

// ---- damaged and foreign files ------------------------------------------

std::string FileBytes(const std::filesystem::path& p) { return regtest::ReadAll(p); }

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when this returns.
void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A real hive with enough values to span several pages, closed so that
// everything is in the main file.
void MakeHive(const std::filesystem::path& file) {
  auto key = RegKey::Create(plat::HKeyCurrentUser, "Software\\Many");
  // 300 values of 100 characters are about 30 000 bytes, more than seven pages of 4096 bytes,
  // which leaves pages beyond the first to damage.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(key.SetString("v" + std::to_string(i), std::string(100, 'x')), err::Success);
  key.Close();
  // Selecting the backend again lets go of the open hive; the key was closed first so that nothing
  // holds on to it.
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
  ASSERT_TRUE(std::filesystem::exists(file));
}

// Each case puts something unusable in the place of the user's hive, then expects the same error
// from opening, creating and writing, a text that names the file, and a file that has not changed
// by a single byte.
TEST_F(RegistryProcessTest, DamagedOrForeignHiveFileGivesAClearErrorAndIsLeftAlone) {
  const auto file = plat::RegistryHiveFile(plat::HKeyCurrentUser);
  struct Case {
    const char* what;
    std::function<void()> make;
    plat::ErrorCode expected;
  };
  const Case cases[] = {
      {"not a database at all", [&] { WriteBytes(file, std::string(8192, 'G')); }, err::BadDbFormat},
      {"pages overwritten",
       [&] {
         MakeHive(file);
         std::string bytes = FileBytes(file);
         ASSERT_GT(bytes.size(), 3 * 4096u);
         // Starts at page 1 to spare the first page with the SQLite file header, so the file still
         // looks like a database and the damage lies deeper. Sixteen bytes are exchanged for
         // sixteen, which keeps the file's length.
         for (std::size_t page = 1; page * 4096 < bytes.size(); ++page) bytes.replace(page * 4096, 16, 16, '\xff');
         WriteBytes(file, bytes);
       },
       err::BadDbFormat},
      {"cut short",
       [&] {
         MakeHive(file);
         const std::string bytes = FileBytes(file);
         // The file ends in the middle of a page and holds about half of its pages: a hive of
         // 40960 bytes would be cut to 20580.
         WriteBytes(file, bytes.substr(0, bytes.size() / 2 + 100));
       },
       err::BadDbFormat},
      {"another program's database",
       [&] {
         // A sound SQLite database, but without the hive's tables. It must be refused and not have
         // those tables added to it.
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE songs(title TEXT); INSERT INTO songs VALUES('x');", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
       },
       err::BadDbFormat},
      {"a folder where the file should be", [&] { std::filesystem::create_directory(file); }, err::RegistryIoFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Lets go of the previous case's hive before its files are removed.
    plat::SelectRegistryBackend(plat::RegistryBackend::Files);
    std::filesystem::remove_all(file);
    // SQLite keeps these two files beside the database. Left over from an earlier case, they could
    // be taken to belong to the new file.
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    c.make();
    const bool isFile = std::filesystem::is_regular_file(file);
    // Taken before the registry first touches the file; a folder has no bytes to compare, so for
    // it the check at the end is that it is still a folder.
    const std::string before = isFile ? FileBytes(file) : std::string();

    plat::HKey key = nullptr;
    EXPECT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, "Software", plat::regaccess::Read, &key), c.expected);
    EXPECT_NE(plat::RegLastErrorText().find(file.string()), std::string::npos) << plat::RegLastErrorText();
    EXPECT_EQ(plat::RegCreateKey(plat::HKeyCurrentUser, "Software\\New", plat::regaccess::AllAccess, &key), c.expected);
    // Create fails here, and SetString on the resulting key hands on the error of that failure, so
    // a chained call does not hide it.
    EXPECT_EQ(RegKey::Create(plat::HKeyCurrentUser, "Software").SetString("v", "w"), c.expected);
    // Other hives are not affected.
    EXPECT_TRUE(RegKey::Create(plat::HKeyLocalMachine, "Software\\Fine"));

    if (isFile) EXPECT_EQ(FileBytes(file), before) << "the damaged file must stay as it was";
    else EXPECT_TRUE(std::filesystem::is_directory(file));
  }
  // Leaves no hive from the last case selected when the fixture cleans up.
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
}

}  // namespace

// A hive file this program may only read (no write bit, which the check
// honours even for the superuser the tests run as; or another user's file):
// it is read as before, and every change is refused as a user without the
// right is refused, with the file left as it was.
TEST_F(RegistryProcessTest, AHiveFileWithoutWriteRightsIsReadAndRefusesChanges) {
  const auto file = plat::RegistryHiveFile(plat::HKeyLocalMachine);
  ASSERT_EQ(RegKey::Create(plat::HKeyLocalMachine, "Software\\Kept").SetString("v", "1"), err::Success);
  // Closes the hive, so that the next use opens the file again and meets the new mode.
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
  // Replaces the whole mode with 0444, which takes the write bit from the owner as well.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // Taken after the hive was closed, so the comparison at the end covers everything done while the
  // file was read-only.
  const std::string before = FileBytes(file);

  EXPECT_EQ(RegKey::Open(plat::HKeyLocalMachine, "Software\\Kept").GetString("v"), "1");
  EXPECT_EQ(RegKey::Create(plat::HKeyLocalMachine, "Software\\Kept").error(), err::AccessDenied)
      << "a handle with every right is refused even on an existing key";
  EXPECT_EQ(RegKey::Open(plat::HKeyLocalMachine, "Software\\Kept", plat::regaccess::Write).error(), err::AccessDenied);
  plat::HKey key = nullptr;
  // Asking for read rights does not help, because making the key is itself a change to the file.
  EXPECT_EQ(plat::RegCreateKey(plat::HKeyLocalMachine, "Software\\New", plat::regaccess::Read, &key), err::AccessDenied)
      << "a missing key cannot be made";
  EXPECT_EQ(plat::RegDeleteKey(plat::HKeyLocalMachine, "Software\\Kept"), err::AccessDenied);
  // The refused deletion must leave the key and its value readable.
  EXPECT_EQ(RegKey::Open(plat::HKeyLocalMachine, "Software\\Kept").GetString("v"), "1");
  EXPECT_TRUE(RegKey::Create(plat::HKeyCurrentUser, "Software\\Fine")) << "the other hives are not affected";
  EXPECT_EQ(FileBytes(file), before);

  // Writable again once its mode is.
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  // The hive is still open for reading only, so it has to be opened again before the restored
  // write bit counts.
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
  EXPECT_EQ(RegKey::Create(plat::HKeyLocalMachine, "Software\\Kept").SetString("v", "2"), err::Success);
}
