// FDirectory: file and tree deletion, the dot-folder rule and links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commserver/frameworklib/Directory.h"
#include "commserver/frameworklib/StrlCpy.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using System::IO::FDirectory;

// Makes missing parent folders first, so a test can build its tree in any order. The stream is a
// temporary that closes at the end of its statement, so no open file is left when the tree is
// deleted.
void WriteDirectoryTestFile(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "data";
}

TEST(DirectoryDelete, ATreeOfFilesAndNestedFoldersGoesWhole) {
  nuvtest::TempDir dir;
  const fs::path tree = dir / "cache";
  WriteDirectoryTestFile(tree / "a.bin");
  WriteDirectoryTestFile(tree / "sub" / "b.bin");
  WriteDirectoryTestFile(tree / "sub" / "deeper" / "c.bin");
  fs::create_directories(tree / "empty");
  EXPECT_TRUE(FDirectory::Delete(tree.c_str(), true));
  EXPECT_FALSE(fs::exists(tree));
  // A trailing separator names the same tree.
  WriteDirectoryTestFile(tree / "a.bin");
  EXPECT_TRUE(FDirectory::Delete((tree.string() + "/").c_str(), true));
  EXPECT_FALSE(fs::exists(tree));
}

// A folder whose name starts with a dot is kept with its contents, and so are the folders above
// it, since they are not empty. Everything else in the tree still goes: sounds holds no dot folder
// and disappears whole, while pictures loses only p.jpg.
TEST(DirectoryDelete, ADotFolderStaysWithItsParents) {
  nuvtest::TempDir dir;
  const fs::path tree = dir / "device";
  WriteDirectoryTestFile(tree / "top.bin");
  WriteDirectoryTestFile(tree / "pictures" / ".cache" / "thumb.bin");
  WriteDirectoryTestFile(tree / "pictures" / "p.jpg");
  WriteDirectoryTestFile(tree / "sounds" / "s.amr");
  // False does not mean that nothing was deleted; here it reports a tree that is only partly gone.
  EXPECT_FALSE(FDirectory::Delete(tree.c_str(), true));
  EXPECT_TRUE(fs::exists(tree / "pictures" / ".cache" / "thumb.bin"));
  EXPECT_FALSE(fs::exists(tree / "pictures" / "p.jpg"));
  EXPECT_FALSE(fs::exists(tree / "sounds"));
  EXPECT_FALSE(fs::exists(tree / "top.bin"));
}

// Following a link would delete files outside the tree, so a link inside it is removed by its own
// name. This has to be decided before the dot rule, or .hidden-link would be kept and the call
// would return false.
TEST(DirectoryDelete, LinksAreRemovedAsLinksAndTheirTargetsStay) {
  nuvtest::TempDir dir;
  const fs::path outside = dir / "outside";
  WriteDirectoryTestFile(outside / "precious.txt");
  WriteDirectoryTestFile(outside / "inner" / "also.txt");
  const fs::path tree = dir / "cache";
  WriteDirectoryTestFile(tree / "own.bin");
  fs::create_directory_symlink(outside, tree / "to-folder");
  fs::create_symlink(outside / "precious.txt", tree / "to-file");
  fs::create_directory_symlink(outside, tree / ".hidden-link");  // a link, not a dot folder
  EXPECT_TRUE(FDirectory::Delete(tree.c_str(), true));
  // symlink_status looks at the name itself without following it, so a dangling link left behind
  // would be noticed too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
  EXPECT_TRUE(fs::exists(outside / "inner" / "also.txt"));

  // A link given as the tree itself is not followed either.
  const fs::path link = dir / "link-to-outside";
  fs::create_directory_symlink(outside, link);
  EXPECT_FALSE(FDirectory::Delete(link.c_str(), true));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
}

TEST(DirectoryDelete, SingleFilesAndRefusedPaths) {
  nuvtest::TempDir dir;
  WriteDirectoryTestFile(dir / "one.bin");
  fs::create_directories(dir / "folder");
  struct DeleteCase {
    std::string path;
    bool recursive;
    bool ok;
  };
  // The rows run in order and depend on it: the first deletes one.bin, and the second and fourth
  // need it gone. The long path is a slash and 259 letters, 260 characters, so one over the limit.
  const std::vector<DeleteCase> cases = {
      {(dir / "one.bin").string(), false, true},
      {(dir / "one.bin").string(), false, false},  // gone already
      {(dir / "folder").string(), false, false},   // a folder is no file
      {(dir / "one.bin").string(), true, false},
      {"", true, false},
      {"/" + std::string(259, 'p'), true, false},  // past 259 characters
      {std::string("\xC0\x80", 2), true, false},   // not UTF-8
  };
  for (const DeleteCase& c : cases) EXPECT_EQ(FDirectory::Delete(c.path.c_str(), c.recursive), c.ok) << c.path;
  EXPECT_TRUE(fs::exists(dir / "folder"));
  // Tested outside the table because a std::string cannot hold a null pointer.
  EXPECT_FALSE(FDirectory::Delete(nullptr, true));
}

// This strlcpy returns the destination, unlike the BSD function of the same name, which returns
// the source length. The size counts the terminator, so "hello" needs 6 and is cut to "hell" at 5.
TEST(StrlCpy, CopiesWhatFitsAndAlwaysTerminates) {
  struct CopyCase {
    const char* source;
    std::size_t size;
    std::string expected;  // the destination's bytes up to the first terminator, or "#" when untouched
  };
  const std::vector<CopyCase> cases = {
      {"hello", 3, "he"}, {"hello", 6, "hello"}, {"hello", 5, "hell"}, {"hello", 1, ""}, {"hello", 0, "#"}, {"", 4, ""},
  };
  for (const CopyCase& c : cases) {
    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // Ends the string inside the array even if the copy wrote no terminator, so a failure cannot
    // read past the buffer.
    buffer[15] = '\0';
    EXPECT_EQ(System::strlcpy(buffer, c.source, c.size), buffer);
    if (c.expected == "#") {
      EXPECT_EQ(buffer[0], '#');
    } else {
      EXPECT_EQ(std::string(buffer), c.expected) << c.source << " " << c.size;
      // With size 3, "he" and its terminator fill bytes 0 to 2, and byte 3 must still be the
      // filler.
      EXPECT_EQ(buffer[c.size < 2 ? 1 : c.size], '#');  // nothing written past the size
    }
  }
}

}  // namespace
