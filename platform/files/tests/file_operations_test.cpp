/*
 * Checks copying, moving, creating and deleting against Windows rules that Unix calls do not
 * enforce by themselves, such as refusing to replace or delete a read-only file. Each test builds
 * its entries in a fresh temporary folder, runs one operation, then compares the result,
 * LastError() and often the folder's full listing, which would show leftover temporaries. Moves
 * between file systems have their own fixture, which adds a second folder on another device and
 * skips where there is none.
 */
#include "platform/files/FileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/files/FileAttributes.h"
#include "platform/files/tests/FilesFixture.h"

namespace {

namespace fs = std::filesystem;
using filestest::ModeOf;
using filestest::Names;
using filestest::Read;
using filestest::Write;

class FileOperationsTest : public ::testing::Test {
 protected:
  // The name may hold several components, such as "a/b", and is taken relative to the test's own
  // folder.
  fs::path P(const char* name) const { return dir_ / name; }
  nuvtest::TempDir dir_;
};

TEST_F(FileOperationsTest, CopyKeepsContentPermissionsAndTime) {
  Write(P("src.dvz"), std::string(200000, 'q') + "end");
  // The source is read-only, so the copy must end up 0444 and still receive its full content.
  chmod(P("src.dvz").c_str(), 0444);
  // 500 ns is 5 file-time units, so a copy that kept whole seconds only would fail the comparison
  // below.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, P("src.dvz").c_str(), times, 0), 0);

  ASSERT_TRUE(plat::CopyFileTo(P("src.dvz"), P("dst.dvz"), true));
  EXPECT_EQ(Read(P("dst.dvz")), Read(P("src.dvz")));
  EXPECT_EQ(ModeOf(P("dst.dvz")), 0444u);
  plat::FileTime a = 0, b = 0;
  ASSERT_TRUE(plat::LastWriteTimeOf(P("src.dvz"), a) && plat::LastWriteTimeOf(P("dst.dvz"), b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"dst.dvz", "src.dvz"}));
}

TEST_F(FileOperationsTest, CopyOntoAnExistingFile) {
  Write(P("src"), "new");
  Write(P("dst"), "old");
  // With the last argument true an existing target is an error; with false it is replaced.
  EXPECT_FALSE(plat::CopyFileTo(P("src"), P("dst"), true));
  EXPECT_EQ(plat::LastError(), plat::err::FileExists);
  EXPECT_EQ(Read(P("dst")), "old");

  ASSERT_TRUE(plat::CopyFileTo(P("src"), P("dst"), false));
  EXPECT_EQ(Read(P("dst")), "new");

  // Replacing a read-only target needs its flag cleared first, as on Windows.
  chmod(P("dst").c_str(), 0444);
  Write(P("src"), "newer");
  EXPECT_FALSE(plat::CopyFileTo(P("src"), P("dst"), false));
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  EXPECT_EQ(Read(P("dst")), "new");

  // Copying a file onto itself must succeed without emptying it, as truncating the target first
  // would do.
  ASSERT_TRUE(plat::CopyFileTo(P("src"), P("src"), false));
  EXPECT_EQ(Read(P("src")), "newer");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"dst", "src"}));
}

TEST_F(FileOperationsTest, CopyErrors) {
  fs::create_directory(P("folder"));
  Write(P("file"), "x");
  struct Case { const char* from; const char* to; plat::ErrorCode error; };
  // The missing part decides the code: a missing file in an existing folder is FileNotFound, a
  // missing folder on either side is PathNotFound. A folder at either end is AccessDenied.
  const Case cases[] = {
      {"missing", "x", plat::err::FileNotFound},
      {"no/such", "x", plat::err::PathNotFound},
      {"folder", "x", plat::err::AccessDenied},
      {"file", "no/such", plat::err::PathNotFound},
      {"file", "folder", plat::err::AccessDenied},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(plat::CopyFileTo(P(c.from), P(c.to), false)) << c.from << " -> " << c.to;
    EXPECT_EQ(plat::LastError(), c.error) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"file", "folder"}));
}

TEST_F(FileOperationsTest, MoveWithAndWithoutReplace) {
  Write(P("a"), "A");
  Write(P("b"), "B");
  // The last argument means replace here, the opposite sense of CopyFileTo's. The code for an
  // occupied target also differs: AlreadyExists, not FileExists.
  EXPECT_FALSE(plat::MoveOrRename(P("a"), P("b"), false));
  EXPECT_EQ(plat::LastError(), plat::err::AlreadyExists);
  EXPECT_EQ(Read(P("a")), "A");
  EXPECT_EQ(Read(P("b")), "B");

  ASSERT_TRUE(plat::MoveOrRename(P("a"), P("b"), true));
  EXPECT_EQ(Read(P("b")), "A");
  EXPECT_FALSE(fs::exists(P("a")));

  fs::create_directory(P("dir"));
  // Within one file system a folder can be moved as well as a file.
  ASSERT_TRUE(plat::MoveOrRename(P("dir"), P("renamed"), false));
  EXPECT_TRUE(fs::is_directory(P("renamed")));

  EXPECT_FALSE(plat::MoveOrRename(P("gone"), P("x"), true));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
  EXPECT_FALSE(plat::MoveOrRename(P("b"), P("no/such/x"), true));
  EXPECT_EQ(plat::LastError(), plat::err::PathNotFound);

  Write(P("locked"), "L");
  chmod(P("locked").c_str(), 0444);
  // A plain Unix rename would replace the read-only target, so the move has to look at the
  // target's mode first.
  EXPECT_FALSE(plat::MoveOrRename(P("b"), P("locked"), true));
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  EXPECT_EQ(Read(P("locked")), "L");
}

// /dev/shm is a separate (memory) file system on most machines; the move
// then copies and deletes.
class CrossDeviceMoveTest : public FileOperationsTest {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char templ[] = "/dev/shm/nuvtest-move.XXXXXX";
    if (!mkdtemp(templ)) GTEST_SKIP() << "no /dev/shm here";
    // Stored before the second skip below, because TearDown still runs after a skip in SetUp and
    // must remove the folder.
    other_ = templ;
    struct stat a {}, b {};
    stat(dir_.path().c_str(), &a);
    stat(other_.c_str(), &b);
    // On one device a plain rename would do, and the copying path would go untested.
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  void TearDown() override {
    std::error_code ec;
    // The path stays empty when mkdtemp failed, and then there is nothing to remove.
    if (!other_.empty()) fs::remove_all(other_, ec);
  }
  fs::path other_;
};

TEST_F(CrossDeviceMoveTest, FileMovesAcrossFileSystems) {
  Write(P("log.rlg"), "trace");
  chmod(P("log.rlg").c_str(), 0640);
  ASSERT_TRUE(plat::MoveOrRename(P("log.rlg"), other_ / "log.rlg", false));
  EXPECT_EQ(Read(other_ / "log.rlg"), "trace");
  // The copy is a new file, so the mode must be carried over, which a rename would get for
  // nothing.
  EXPECT_EQ(ModeOf(other_ / "log.rlg"), 0640u);
  EXPECT_FALSE(fs::exists(P("log.rlg")));

  Write(P("again"), "second");
  EXPECT_FALSE(plat::MoveOrRename(P("again"), other_ / "log.rlg", false));
  EXPECT_EQ(plat::LastError(), plat::err::AlreadyExists);
  // The source may be deleted only after the copy has succeeded; here it was refused, so the
  // source stays.
  EXPECT_EQ(Read(P("again")), "second");
  ASSERT_TRUE(plat::MoveOrRename(P("again"), other_ / "log.rlg", true));
  EXPECT_EQ(Read(other_ / "log.rlg"), "second");
  EXPECT_EQ(Names(other_), std::vector<std::string>{"log.rlg"});

  fs::create_directory(P("folder"));
  // Folders are not copied across devices: the move fails and leaves the folder in place.
  EXPECT_FALSE(plat::MoveOrRename(P("folder"), other_ / "folder", false));
  EXPECT_EQ(plat::LastError(), 17u);
  EXPECT_TRUE(fs::is_directory(P("folder")));
}

TEST_F(FileOperationsTest, RemoveFileRefusesReadOnlyUnlessAsked) {
  Write(P("ro"), "x");
  chmod(P("ro").c_str(), 0444);
  // Unix lets the owner of a folder unlink a read-only file in it, so the refusal is an explicit
  // check, which the second argument lifts.
  EXPECT_FALSE(plat::RemoveFile(P("ro")));
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  EXPECT_TRUE(fs::exists(P("ro")));
  ASSERT_TRUE(plat::RemoveFile(P("ro"), true));
  EXPECT_FALSE(fs::exists(P("ro")));
}

TEST_F(FileOperationsTest, RemoveFileOfOtherThings) {
  Write(P("target"), "kept");
  fs::create_symlink(P("target"), P("link"));
  // The link itself is removed, not the file it points to.
  ASSERT_TRUE(plat::RemoveFile(P("link")));
  EXPECT_EQ(Read(P("target")), "kept");

  fs::create_directory(P("folder"));
  EXPECT_FALSE(plat::RemoveFile(P("folder")));
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  EXPECT_FALSE(plat::RemoveFile(P("missing")));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
}

TEST_F(FileOperationsTest, MakeFolders) {
  ASSERT_TRUE(plat::MakeFolder(P("one")));
  // Creating an existing folder is an error for MakeFolder but a success for MakeFolders, as shown
  // with "a/b" below.
  EXPECT_FALSE(plat::MakeFolder(P("one")));
  EXPECT_EQ(plat::LastError(), plat::err::AlreadyExists);
  EXPECT_FALSE(plat::MakeFolder(P("a/b")));
  EXPECT_EQ(plat::LastError(), plat::err::PathNotFound);

  // Missing parents are made on the way, and the trailing slash does not count as a further, empty
  // name.
  ASSERT_TRUE(plat::MakeFolders(P("a/b/c/")));
  EXPECT_TRUE(fs::is_directory(P("a/b/c")));
  ASSERT_TRUE(plat::MakeFolders(P("a/b")));
  Write(P("file"), "x");
  // A file stands where a parent folder is needed, which is reported as AlreadyExists.
  EXPECT_FALSE(plat::MakeFolders(P("file/sub")));
  EXPECT_EQ(plat::LastError(), plat::err::AlreadyExists);
}

TEST_F(FileOperationsTest, RemoveEmptyFolder) {
  fs::create_directories(P("full/inner"));
  EXPECT_FALSE(plat::RemoveEmptyFolder(P("full")));
  EXPECT_EQ(plat::LastError(), plat::err::DirNotEmpty);
  // The inner folder goes first, since the outer one can be removed only once it is empty.
  ASSERT_TRUE(plat::RemoveEmptyFolder(P("full/inner")));
  ASSERT_TRUE(plat::RemoveEmptyFolder(P("full")));
  Write(P("file"), "x");
  EXPECT_FALSE(plat::RemoveEmptyFolder(P("file")));
  EXPECT_EQ(plat::LastError(), 267u);
  EXPECT_FALSE(plat::RemoveEmptyFolder(P("missing")));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
}

TEST_F(FileOperationsTest, RemoveTreeTakesEverythingButFollowsNoLink) {
  nuvtest::TempDir outside;
  Write(outside / "precious", "keep");
  fs::create_directories(P("tree/a/b"));
  Write(P("tree/a/b/deep.txt"), "x");
  Write(P("tree/ro.txt"), "x");
  chmod(P("tree/ro.txt").c_str(), 0444);
  fs::create_directory(P("tree/locked"));
  Write(P("tree/locked/inside"), "x");
  // Set after the file is in place, since 0555 forbids adding entries. It also forbids removing
  // them, so the tree removal must first make the folder writable.
  chmod(P("tree/locked").c_str(), 0555);
  // Following this link would delete files outside the tree, so only the link may go.
  fs::create_directory_symlink(outside.path(), P("tree/a/escape"));
  fs::create_symlink(outside / "precious", P("tree/file-link"));

  ASSERT_TRUE(plat::RemoveFolderTree(P("tree/")));
  EXPECT_FALSE(fs::exists(P("tree")));
  EXPECT_EQ(Read(outside / "precious"), "keep");
}

TEST_F(FileOperationsTest, RemoveTreeOfWhatIsNoFolder) {
  Write(P("file"), "x");
  EXPECT_FALSE(plat::RemoveFolderTree(P("file")));
  EXPECT_EQ(plat::LastError(), 267u);
  EXPECT_TRUE(fs::exists(P("file")));
  EXPECT_FALSE(plat::RemoveFolderTree(P("missing")));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
  fs::create_directory(P("sub"));
  // "sub/.." resolves to the test folder itself, so removing it would take far more than the name
  // suggests. Such endings are rejected before anything is touched.
  for (const char* name : {"sub/..", "sub/../", "sub/."}) {
    EXPECT_FALSE(plat::RemoveFolderTree(P(name))) << name;
    EXPECT_EQ(plat::LastError(), plat::err::InvalidParameter) << name;
  }
  EXPECT_TRUE(fs::is_directory(P("sub")));
}

}  // namespace
