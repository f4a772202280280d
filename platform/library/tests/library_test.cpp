#include "platform/library/Library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/library/TrustedPath.h"

namespace {

namespace fs = std::filesystem;

using Answer = int (*)();

const fs::path kTestLib = PLAT_LIBRARY_TESTLIB;

// A fresh folder whose whole path is trusted, to copy the library into and
// tamper with. The build tree normally is; a build under /tmp is not, and
// then the home folder is tried.
class TrustedScratch {
 public:
  TrustedScratch() {
    std::vector<fs::path> bases = {kTestLib.parent_path()};
    if (const char* home = std::getenv("HOME")) bases.emplace_back(home);
    for (const fs::path& base : bases) {
      std::string templ = (base / "nuvtest-lib.XXXXXX").string();
      if (!mkdtemp(templ.data())) continue;
      chmod(templ.c_str(), 0755);
      std::ofstream(fs::path(templ) / "probe") << "x";
      fs::path resolved;
      std::string why;
      if (plat::CheckTrustedCodePath(fs::path(templ) / "probe", resolved, why) == plat::err::Success) {
        path_ = templ;
        return;
      }
      fs::remove_all(templ);
    }
  }
  ~TrustedScratch() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty()) << "no trusted folder to copy the library into";
    lib_ = Copy("main");
  }
  // A copy of the library in its own subfolder (0755) of the scratch folder.
  fs::path Copy(const std::string& sub) {
    const fs::path dir = scratch_.path() / sub;
    fs::create_directories(dir);
    chmod(dir.c_str(), 0755);
    fs::copy_file(kTestLib, dir / "libcopy.so");
    chmod((dir / "libcopy.so").c_str(), 0755);
    return dir / "libcopy.so";
  }
  TrustedScratch scratch_;
  fs::path lib_;  // a trusted copy of the test library
};

TEST_F(LibraryTest, LoadsByFullPathAndCallsAnEntry) {
  plat::Library lib;
  ASSERT_TRUE(lib.Load(lib_)) << lib.errorText();
  EXPECT_TRUE(lib.IsLoaded());
  EXPECT_EQ(lib.path(), fs::canonical(lib_));
  auto answer = lib.EntryAs<Answer>("nuv_testlib_answer");
  ASSERT_NE(answer, nullptr) << lib.errorText();
  EXPECT_EQ(answer(), 42);
}

TEST_F(LibraryTest, MissingEntryIs127WithTheLoadersText) {
  plat::Library lib;
  ASSERT_TRUE(lib.Load(lib_)) << lib.errorText();
  EXPECT_EQ(lib.Entry("IsComOneInstalled"), nullptr);
  EXPECT_EQ(lib.error(), plat::err::ProcNotFound);
  EXPECT_EQ(plat::LastError(), plat::err::ProcNotFound);
  EXPECT_NE(lib.errorText().find("IsComOneInstalled"), std::string::npos) << lib.errorText();
  EXPECT_TRUE(lib.IsLoaded());
  EXPECT_NE(lib.Entry("nuv_testlib_answer"), nullptr);
}

// Loaded from the folder it sits in, a bare name would find the file: it is
// refused all the same, and the loader's search is never asked.
TEST_F(LibraryTest, NamesThatAreNoFullPathsAreRefused) {
  const fs::path copy = Copy("cwd");
  const fs::path cwd = fs::current_path();
  fs::current_path(copy.parent_path());
  const char* names[] = {"libcopy.so", "./libcopy.so", "cwd/../cwd/libcopy.so", "libc.so.6", ""};
  for (const char* name : names) {
    plat::Library lib;
    EXPECT_FALSE(lib.Load(name)) << name;
    EXPECT_EQ(lib.error(), plat::err::AccessDenied) << name;
    EXPECT_NE(lib.errorText().find("not a full path"), std::string::npos) << lib.errorText();
    EXPECT_FALSE(lib.IsLoaded());
  }
  fs::current_path(cwd);
}

TEST_F(LibraryTest, FilesThatCannotBeLoaded) {
  const fs::path dir = scratch_.path();
  std::ofstream(dir / "notes.so") << "not a library";
  chmod((dir / "notes.so").c_str(), 0644);
  fs::create_directory(dir / "folder.so");
  chmod((dir / "folder.so").c_str(), 0755);
  struct Case { fs::path path; plat::ErrorCode error; };
  const Case cases[] = {
      {dir / "kvbtexcl.so", plat::err::ModNotFound},
      {dir / "missing" / "kvbtexcl.so", plat::err::ModNotFound},
      {dir / "notes.so", plat::err::BadExeFormat},
      {dir / "folder.so", plat::err::AccessDenied},
  };
  for (const auto& c : cases) {
    plat::Library lib;
    EXPECT_FALSE(lib.Load(c.path)) << c.path;
    EXPECT_EQ(lib.error(), c.error) << c.path << ": " << lib.errorText();
    EXPECT_EQ(plat::LastError(), c.error) << c.path;
    EXPECT_FALSE(lib.errorText().empty()) << c.path;
  }
}

TEST_F(LibraryTest, CopiesThatOthersCanChangeAreRefused) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& copy)> tamper;  // returns the path to load
    const char* reason;
    bool needsRoot;
  };
  const Case cases[] = {
      {"untouched", [](const fs::path& c) { return c; }, nullptr, false},
      {"world-writable file", [](const fs::path& c) { chmod(c.c_str(), 0757); return c; }, "every user", false},
      {"group-writable file", [](const fs::path& c) { chmod(c.c_str(), 0775); return c; }, "its group", false},
      {"world-writable folder",
       [](const fs::path& c) { chmod(c.parent_path().c_str(), 0777); return c; }, "every user", false},
      // Under a sticky folder only the owner may rename or replace a name,
      // so our own file there stays ours (a clone or install under /tmp).
      {"our file in a sticky folder like /tmp",
       [](const fs::path& c) { chmod(c.parent_path().c_str(), 01777); return c; }, nullptr, false},
      {"our folder in a sticky folder like /tmp",
       [](const fs::path& c) { chmod(c.parent_path().parent_path().c_str(), 01777); return c; }, nullptr, false},
      {"group-writable file in a sticky folder",
       [](const fs::path& c) {
         chmod(c.parent_path().c_str(), 01777);
         chmod(c.c_str(), 0775);
         return c;
       },
       "its group", false},
      {"sticky folder others may write is no exception for a folder without the bit",
       [](const fs::path& c) { chmod(c.parent_path().c_str(), 0777); return c; }, "every user", false},
      {"link to a world-writable file",
       [](const fs::path& c) {
         chmod(c.c_str(), 0777);
         fs::create_symlink(c, c.parent_path() / "link.so");
         return c.parent_path() / "link.so";
       },
       "libcopy.so can be written by every user", false},
      {"file of another user", [](const fs::path& c) { chown(c.c_str(), 65534, 65534); return c; }, "another user", true},
      // The name we look for, planted in a sticky folder by someone else.
      {"file of another user in a sticky folder",
       [](const fs::path& c) {
         chmod(c.parent_path().c_str(), 01777);
         chown(c.c_str(), 65534, 65534);
         return c;
       },
       "another user", true},
      {"folder of another user",
       [](const fs::path& c) { chown(c.parent_path().c_str(), 65534, 65534); return c; }, "another user", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    if (c.needsRoot && !root) continue;
    const fs::path path = c.tamper(Copy("case" + std::to_string(n++)));
    plat::Library lib;
    const bool loaded = lib.Load(path);
    chmod(scratch_.path().c_str(), 0755);  // a case may have made it sticky
    if (!c.reason) {
      EXPECT_TRUE(loaded) << c.name << ": " << lib.errorText();
      continue;
    }
    EXPECT_FALSE(loaded) << c.name;
    EXPECT_EQ(lib.error(), plat::err::AccessDenied) << c.name;
    EXPECT_NE(lib.errorText().find(c.reason), std::string::npos) << c.name << ": " << lib.errorText();
  }
}

TEST_F(LibraryTest, TheHandleOwnsTheLibrary) {
  const fs::path copy = Copy("own");
  using Count = int (*)();
  {
    plat::Library lib;
    ASSERT_TRUE(lib.Load(copy)) << lib.errorText();
    auto count = lib.EntryAs<Count>("nuv_testlib_count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(), 2);

    plat::Library moved(std::move(lib));
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(moved.EntryAs<Count>("nuv_testlib_count")(), 3);
    EXPECT_TRUE(moved.Free());
    EXPECT_FALSE(moved.Free());
    EXPECT_EQ(moved.error(), plat::err::InvalidHandle);
    EXPECT_EQ(moved.Entry("nuv_testlib_count"), nullptr);
    EXPECT_EQ(moved.error(), plat::err::InvalidHandle);
  }
  // Unloaded with its handle: loaded again, its state starts afresh.
  plat::Library again;
  ASSERT_TRUE(again.Load(copy));
  EXPECT_EQ(again.EntryAs<Count>("nuv_testlib_count")(), 1);
  // Loading another library lets go of the first.
  ASSERT_TRUE(again.Load(lib_));
  EXPECT_EQ(again.path(), fs::canonical(lib_));
}

}  // namespace
