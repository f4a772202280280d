/*
 * Checks the names and permissions of temporary files and folders, on a root supplied by the
 * fixture. The first tests look at single calls: where the result lies, how its name is built,
 * which modes it gets, and which error a refused call leaves in plat::LastError. The last test
 * runs many creations at once and counts the directory entries, because a name handed out twice
 * would leave fewer files than calls.
 */
#include "platform/files/TempNames.h"

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/tests/FilesFixture.h"

namespace {

namespace fs = std::filesystem;
using filestest::ModeOf;

class TempNamesTest : public filestest::RootedTest {};

TEST_F(TempNamesTest, FolderPathIsThePrivateTempFolderWithASeparator) {
  const std::string path = plat::TempFolderPath();
  EXPECT_EQ(path, (root() / "tmp").string() + "/");
  EXPECT_EQ(ModeOf(path), 0700u);
}

TEST_F(TempNamesTest, FileIsNewPrivateAndNamedAsAsked) {
  struct Case { const char* prefix; const char* ext; const char* expectedExt; };
  // The second case gives the extension without its dot and still expects ".vcf"; the third
  // expects no extension at all.
  const Case cases[] = {{"dvz", ".vcf", ".vcf"}, {"dvz", "vcf", ".vcf"}, {"EXE", "", ""}, {"x", ".tmp", ".tmp"}};
  for (const auto& c : cases) {
    auto path = plat::CreateTempFile(c.prefix, c.ext);
    ASSERT_TRUE(path) << c.prefix << c.ext;
    EXPECT_EQ(path->parent_path(), root() / "tmp");
    const std::string name = path->filename().string();
    EXPECT_EQ(name.rfind(c.prefix, 0), 0u) << name;
    EXPECT_EQ(path->extension().string(), c.expectedExt) << name;
    // More than eight characters must lie between prefix and extension: for "dvz" and ".vcf" the
    // name needs at least 3 + 4 + 9 = 16.
    EXPECT_GT(name.size(), std::string(c.prefix).size() + std::string(c.expectedExt).size() + 8) << name;
    EXPECT_TRUE(fs::is_regular_file(*path));
    EXPECT_EQ(fs::file_size(*path), 0u);
    EXPECT_EQ(ModeOf(*path), 0600u);
  }
}

TEST_F(TempNamesTest, PrefixOrExtensionThatLeavesTheFolderIsRefused) {
  const std::pair<const char*, const char*> cases[] = {{"../x", ".tmp"}, {"a/b", ".tmp"}, {"x", "/../y"}};
  for (const auto& [prefix, ext] : cases) {
    EXPECT_FALSE(plat::CreateTempFile(prefix, ext)) << prefix << ext;
    EXPECT_EQ(plat::LastError(), plat::err::InvalidName);
  }
  // The explicit length 3 keeps the zero byte inside the string; built from the bare literal it
  // would end after "a".
  EXPECT_FALSE(plat::CreateTempFile(std::string("a\0b", 3), ".tmp"));
  EXPECT_TRUE(filestest::Names(root() / "tmp").empty());
}

TEST_F(TempNamesTest, FolderIsNewAndPrivate) {
  auto a = plat::CreateTempFolder("conv");
  auto b = plat::CreateTempFolder("conv");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(fs::is_directory(*a));
  EXPECT_EQ(ModeOf(*a), 0700u);
}

TEST_F(TempNamesTest, UniqueFileInAnotherFolderNeedsThatFolder) {
  fs::path path;
  plat::UniqueFd fd = plat::CreateUniqueFile(dir_.path() / "missing", "p", ".tmp", 0600, path);
  EXPECT_FALSE(fd);
  EXPECT_EQ(plat::LastError(), plat::err::PathNotFound);
}

// Threads of one process and several processes at once never share a name:
// each created name is new, so the total equals the number of calls.
TEST_F(TempNamesTest, NamesNeverRepeatAcrossThreadsAndProcesses) {
  constexpr int kProcesses = 4, kThreads = 4, kPerThread = 50;
  (void)plat::TempFolderPath();  // the folder exists before the children race for it
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child must leave through _exit: returning would carry on the test run in a second
    // process, and exit would run handlers inherited from the parent.
    if (pid == 0) {
      std::vector<std::thread> threads;
      bool ok = true;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ok] {
          for (int i = 0; i < kPerThread; ++i) {
            if (!plat::CreateTempFile("race", ".tmp")) ok = false;
          }
        });
      }
      for (auto& t : threads) t.join();
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 4 processes × 4 threads × 50 calls make 800 files.
  EXPECT_EQ(filestest::Names(root() / "tmp").size(), std::size_t{kProcesses * kThreads * kPerThread});
}

}  // namespace
