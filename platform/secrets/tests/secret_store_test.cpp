/*
 * Checks the secret file's text form on its own, then the store on top of it, and last the store
 * together with a keyring started for the test. The store tests work on real files under the
 * fixture's data root: they change modes, contents and links behind the store's back and look at
 * the return value, LastError() and what is left on disk. The keyring test begins without a
 * service on purpose, so that a value is first left in the file.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Errors.h"
#include "platform/secrets/SecretFileFormat.h"
#include "platform/secrets/SecretStore.h"
#include "testing/DataRootFixture.h"
#include "testing/SecretServiceSession.h"

namespace {

using plat::SecretEntries;
using plat::SecretStore;

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncating keeps the mode of an existing file. A store file overwritten this way stays 0600 and
// so gets past the privacy check to the parser.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(SecretFileFormat, RoundTripsAnyBytes) {
  // The lengths are given because the literals contain a zero byte, at which a plain C string
  // would end. The entries also cover line breaks, blanks and an empty value.
  const SecretEntries entries = {{"Profile_0/SIM PIN", "1234"},
                                 {std::string("bin\0ary\n", 8), std::string("\r\n\0 =", 5)},
                                 {"empty", ""}};
  SecretEntries back;
  ASSERT_TRUE(plat::ParseSecretFile(plat::FormatSecretFile(entries), back));
  EXPECT_EQ(back, entries);
}

TEST(SecretFileFormat, RefusesDamagedTextWhole) {
  struct Case {
    const char* what;
    std::string text;
  };
  // Each text but the last breaks a rule of form. The last has two well-formed lines, and fails
  // because 41 (the name "A") comes back a second time.
  const Case cases[] = {
      {"empty file", ""},
      {"no header", "41 42\n"},
      {"other version", "NUVSECRETS 2\n41 42\n"},
      {"cut-off last line", "NUVSECRETS 1\n41 42"},
      {"odd hex", "NUVSECRETS 1\n414 42\n"},
      {"not hex", "NUVSECRETS 1\n4g 42\n"},
      {"one word", "NUVSECRETS 1\n4142\n"},
      {"empty name", "NUVSECRETS 1\n 42\n"},
      {"name twice", "NUVSECRETS 1\n41 42\n41 43\n"},
  };
  for (const Case& c : cases) {
    // Starts with an entry in place, to show that a refused text leaves the caller's map alone.
    SecretEntries entries = {{"kept", "as it was"}};
    EXPECT_FALSE(plat::ParseSecretFile(c.text, entries)) << c.what;
    EXPECT_EQ(entries.size(), 1u) << c.what << ": output changed on failure";
  }
}

class SecretStoreTest : public nuvtest::DataRootFixture {};

TEST_F(SecretStoreTest, PutGetRemove) {
  SecretStore store("Dravinsel");
  EXPECT_FALSE(store.Get("Profile_0/SIM PIN"));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);

  ASSERT_TRUE(store.Put("Profile_0/SIM PIN", "1234"));
  ASSERT_TRUE(store.Put("Profile_1/SIM PIN", "98765432"));
  // Puts the same name again; the read below must give the second value.
  ASSERT_TRUE(store.Put("Profile_0/SIM PIN", "4321"));
  EXPECT_EQ(store.Get("Profile_0/SIM PIN").value_or("?"), "4321");
  // A second object of the same scope finds the value, so it comes from the store and not from the
  // first object's memory.
  EXPECT_EQ(SecretStore("Dravinsel").Get("Profile_1/SIM PIN").value_or("?"), "98765432");

  ASSERT_TRUE(store.Remove("Profile_0/SIM PIN"));
  EXPECT_FALSE(store.Get("Profile_0/SIM PIN"));
  EXPECT_TRUE(store.Remove("never stored"));
  EXPECT_EQ(store.Get("Profile_1/SIM PIN").value_or("?"), "98765432");
  EXPECT_FALSE(SecretStore("NUVGPRS").Get("Profile_1/SIM PIN")) << "scopes are separate stores";
}

TEST_F(SecretStoreTest, FileIsPrivateAndHoldsNoCodeInClear) {
  SecretStore store("Dravinsel");
  ASSERT_TRUE(store.Put("Profile_0/SIM PIN", "73917391"));
  struct stat st {};
  ASSERT_EQ(::stat(store.FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(store.FilePath().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // In the file the digits stand as 3733393137333931, two hex digits for each character.
  EXPECT_EQ(ReadFile(store.FilePath()).find("73917391"), std::string::npos);
  // ReplaceFile's temporary names begin with ".secrets-"; after a successful write none may
  // remain.
  for (const auto& entry : std::filesystem::directory_iterator(store.FilePath().parent_path())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".secrets-", 0), std::string::npos)
        << "temporary file left behind: " << entry.path();
  }
}

TEST_F(SecretStoreTest, DamagedFileIsNeitherReadNorRewritten) {
  SecretStore store("Dravinsel");
  ASSERT_TRUE(store.Put("a", "1"));
  // The name 61 is fine, but the value has a single hex digit, so the whole text is refused.
  const std::string damaged = "NUVSECRETS 1\n61 3\n";
  WriteFile(store.FilePath(), damaged);
  EXPECT_FALSE(store.Get("a"));
  EXPECT_EQ(plat::LastError(), plat::err::InvalidData);
  // Even a put of another name has to read the file first, and stops there without writing.
  EXPECT_FALSE(store.Put("b", "2"));
  EXPECT_EQ(plat::LastError(), plat::err::InvalidData);
  EXPECT_FALSE(store.Remove("a"));
  EXPECT_EQ(ReadFile(store.FilePath()), damaged);
}

TEST_F(SecretStoreTest, RefusesFilesOthersCouldReadOrPlant) {
  SecretStore store("Dravinsel");
  ASSERT_TRUE(store.Put("a", "1"));
  const auto file = store.FilePath();

  // 0644 leaves 044 under the mask 077, so group and others could read. Setting 0600 again makes
  // the same file usable, which shows that the refusals did not alter it.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  EXPECT_FALSE(store.Get("a"));
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  EXPECT_FALSE(store.Put("b", "2"));
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  EXPECT_TRUE(store.Get("a"));

  // The same rule for the folder: 0755 leaves 055 under the mask, although the file in it is
  // private.
  ASSERT_EQ(::chmod(file.parent_path().c_str(), 0755), 0);
  EXPECT_FALSE(store.Get("a"));
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  ASSERT_EQ(::chmod(file.parent_path().c_str(), 0700), 0);

  // The planted file is well formed and has mode 0600; it would give "9" for "a". What gets it
  // refused is the link that leads to it.
  const auto elsewhere = dataRoot() / "planted";
  WriteFile(elsewhere, "NUVSECRETS 1\n61 39\n");
  ::chmod(elsewhere.c_str(), 0600);
  std::filesystem::remove(file);
  std::filesystem::create_symlink(elsewhere, file);
  EXPECT_FALSE(store.Get("a"));
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
}

TEST_F(SecretStoreTest, RefusesBadScopesAndNames) {
  // In turn: empty, a leading dot, a leading dot with a slash behind it, a slash, and a blank.
  for (const char* scope : {"", ".hidden", "../up", "a/b", "with space"}) {
    SecretStore bad(scope);
    EXPECT_FALSE(bad.Put("a", "1")) << scope;
    EXPECT_EQ(plat::LastError(), plat::err::InvalidName) << scope;
  }
  SecretStore store("Dravinsel");
  EXPECT_FALSE(store.Put("", "1"));
  EXPECT_EQ(plat::LastError(), plat::err::InvalidParameter);
  // One byte over each limit: a name of 257 bytes, then a value of 4097. The read after them shows
  // that the refused value was not stored.
  EXPECT_FALSE(store.Put(std::string(SecretStore::kMaxNameBytes + 1, 'n'), "1"));
  EXPECT_FALSE(store.Put("a", std::string(SecretStore::kMaxValueBytes + 1, 'v')));
  EXPECT_FALSE(store.Get("a"));
}

// Programs of the same user write at once: each change survives.
TEST_F(SecretStoreTest, ConcurrentWritersKeepEachOthersChanges) {
  // Four processes put 15 values each into one file, 60 in all. Without the lock around read and
  // replace, some would be lost to a rewrite based on older entries.
  constexpr int kChildren = 4;
  constexpr int kPerChild = 15;
  pid_t pids[kChildren];
  for (int c = 0; c < kChildren; ++c) {
    pids[c] = ::fork();
    ASSERT_GE(pids[c], 0);
    if (pids[c] == 0) {
      // The child ends with _exit, so it does not return into the test framework or run the exit
      // handlers it shares with the parent.
      SecretStore store("Dravinsel");
      bool ok = true;
      for (int i = 0; i < kPerChild; ++i) {
        // Put stands left of the &&, so the remaining values are still written after a failure.
        ok = store.Put("c" + std::to_string(c) + "/" + std::to_string(i), std::to_string(i)) && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  SecretStore store("Dravinsel");
  for (int c = 0; c < kChildren; ++c) {
    for (int i = 0; i < kPerChild; ++i) {
      EXPECT_EQ(store.Get("c" + std::to_string(c) + "/" + std::to_string(i)).value_or("?"), std::to_string(i));
    }
  }
}

}  // namespace

// GNOME Keyring on the test's own session bus: the values go there, one
// left in the file by a run without it is still read and leaves the file
// when written anew, and a failed batch leaves nothing behind.
class SecretServiceStoreTest : public nuvtest::DataRootFixture {};

TEST_F(SecretServiceStoreTest, ValuesLiveInTheSessionsServiceAndMoveOutOfTheFile) {
  SecretStore store("Dravinsel");
  ASSERT_TRUE(store.Put("Profile_0/SIM PIN", "4711")) << "no service yet: the file";
  ASSERT_TRUE(std::filesystem::exists(store.FilePath()));

  // Started after the first put, which therefore went to the file. Where no keyring can be run,
  // the rest is skipped rather than failed.
  nuvtest::SecretServiceSession keyring(dataRoot() / "session");
  if (!keyring.ready()) GTEST_SKIP() << keyring.why();
  ASSERT_TRUE(SecretStore::UsesSecretService());
  EXPECT_EQ(store.Get("Profile_0/SIM PIN"), "4711") << "found in the file it was left in";
  // Reading a value from the file does not move it into the service; writing it does.
  EXPECT_EQ(keyring.CountItems("scope", "Dravinsel"), 0);

  // Eight bytes with a zero byte and one that is not UTF-8. The name "odd\xff" is not UTF-8 either
  // and so takes the hex form of the name attribute.
  const std::string binary("\0\x01\xff pin\n", 8);
  ASSERT_TRUE(store.PutMany({{"Profile_0/SIM PIN", "4711"}, {std::string("odd\xff", 4), binary}}));
  EXPECT_EQ(keyring.CountItems("scope", "Dravinsel"), 2);
  EXPECT_EQ(store.Get("Profile_0/SIM PIN"), "4711");
  EXPECT_EQ(store.Get(std::string("odd\xff", 4)), binary);
  // The file itself remains, with its header and no entries, so it still parses.
  SecretEntries left;
  ASSERT_TRUE(plat::ParseSecretFile(ReadFile(store.FilePath()), left));
  EXPECT_TRUE(left.empty()) << "the file keeps no copy";

  // Another scope is apart.
  EXPECT_FALSE(SecretStore("NUVGPRS").Get("Profile_0/SIM PIN").has_value());
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);

  // The unknown name in the list must not make the whole removal fail.
  ASSERT_TRUE(store.RemoveMany({"Profile_0/SIM PIN", std::string("odd\xff", 4), "never stored"}));
  EXPECT_EQ(keyring.CountItems("scope", "Dravinsel"), 0);
  EXPECT_FALSE(store.Get("Profile_0/SIM PIN").has_value());
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
}
