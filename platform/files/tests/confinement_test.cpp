/*
 * Checks how relative names are confined to a base folder, using real folders and symbolic links
 * on disk. The fixture builds a base with links that stay inside, lead out, dangle or loop, beside
 * an outside folder. One test expects refusals with their error numbers, one expects resolved
 * paths, and the last varies how the base itself is given.
 */
#include "platform/files/Confinement.h"

#include <gtest/gtest.h>

#include "platform/files/tests/FilesFixture.h"

namespace {

namespace fs = std::filesystem;
using filestest::Write;

// base/            the folder names are confined to
//   Pictures/img01.jpg
//   inside      -> Pictures          (relative link that stays inside)
//   inside-abs  -> <base>/Pictures   (absolute link that stays inside)
//   up          -> ..                (climbs out)
//   etc         -> /etc              (absolute link out)
//   dangling    -> <outside>/new     (points out at a file not there yet)
//   Pictures/deep -> ../../outside   (out, from a subfolder)
//   loop1 <-> loop2
// outside/secret
class ConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made canonical because the expected paths are compared with resolved ones; a link in the
    // temporary folder's own path would otherwise make them differ.
    base_ = fs::canonical(dir_.path()) / "base";
    outside_ = fs::canonical(dir_.path()) / "outside";
    fs::create_directories(base_ / "Pictures");
    fs::create_directories(outside_);
    Write(base_ / "Pictures" / "img01.jpg", "jpg");
    Write(outside_ / "secret", "s");
    fs::create_symlink("Pictures", base_ / "inside");
    fs::create_symlink(base_ / "Pictures", base_ / "inside-abs");
    fs::create_symlink("..", base_ / "up");
    fs::create_symlink("/etc", base_ / "etc");
    fs::create_symlink(outside_ / "new", base_ / "dangling");
    // A relative link is resolved from the folder that holds it: from Pictures, the first ".."
    // reaches the base and the second its parent.
    fs::create_symlink("../../outside", base_ / "Pictures" / "deep");
    // A link can be made before its target exists, so the two can point at each other.
    fs::create_symlink("loop2", base_ / "loop1");
    fs::create_symlink("loop1", base_ / "loop2");
  }
  nuvtest::TempDir dir_;
  fs::path base_, outside_;
};

// Malformed names, and names that come back to the base itself such as "Pictures/..", expect
// InvalidName. Names that climb out or pass through a link leading out expect AccessDenied, even
// when a part does not exist, as in "missing/../../x". The link loop has its own error,
// BadPathname.
TEST_F(ConfinementTest, HostileNamesAreRefused) {
  // The name is a std::string with an explicit length, as a plain C string would end at the NUL in
  // the second case.
  struct Case { std::string relative; plat::ErrorCode error; };
  const Case cases[] = {
      {"", plat::err::InvalidName},
      {std::string("img\0.jpg", 8), plat::err::InvalidName},
      {"/etc/passwd", plat::err::InvalidName},
      {"\\etc\\passwd", plat::err::InvalidName},
      {"\\\\server\\share\\x", plat::err::InvalidName},
      {"C:\\Windows\\win.ini", plat::err::InvalidName},
      {"c:relative", plat::err::InvalidName},
      {"a:b", plat::err::InvalidName},
      {"Pictures//img01.jpg", plat::err::InvalidName},
      {"Pictures\\", plat::err::InvalidName},
      {".", plat::err::InvalidName},
      {"Pictures/..", plat::err::InvalidName},
      {"..", plat::err::AccessDenied},
      {"../outside/secret", plat::err::AccessDenied},
      {"..\\outside\\secret", plat::err::AccessDenied},
      {"Pictures/../../outside", plat::err::AccessDenied},
      {"Pictures\\..\\..\\..\\..\\etc\\passwd", plat::err::AccessDenied},
      {"missing/../../x", plat::err::AccessDenied},
      {"up/outside/secret", plat::err::AccessDenied},
      {"etc/passwd", plat::err::AccessDenied},
      {"etc", plat::err::AccessDenied},
      {"dangling", plat::err::AccessDenied},
      {"Pictures/deep/secret", plat::err::AccessDenied},
      {"inside/deep/new-file", plat::err::AccessDenied},
      {"inside/../up", plat::err::AccessDenied},
      {"loop1/x", plat::err::BadPathname},
  };
  for (const auto& c : cases) {
    // Cleared so that an error left by the previous case cannot pass for this one's.
    plat::SetLastError(0);
    const plat::ConfinedPath r = plat::ConfineToFolder(base_, c.relative);
    EXPECT_FALSE(r) << c.relative << " gave " << r.path;
    EXPECT_EQ(r.error, c.error) << c.relative << ": " << r.reason;
    EXPECT_EQ(plat::LastError(), c.error) << c.relative;
    EXPECT_FALSE(r.reason.empty()) << c.relative;
    EXPECT_TRUE(r.path.empty()) << c.relative;
  }
}

// Backslashes count as separators, and parts that do not exist yet are accepted. "notes:1.txt"
// passes while "a:b" in the refused list does not: a single letter before the colon is treated as
// a drive.
TEST_F(ConfinementTest, NamesInsideAreJoinedAndResolved) {
  struct Case { const char* relative; const char* expected; };
  const Case cases[] = {
      {"Pictures/img01.jpg", "Pictures/img01.jpg"},
      {"Pictures\\img01.jpg", "Pictures/img01.jpg"},
      {"./Pictures/./img01.jpg", "Pictures/img01.jpg"},
      {"Pictures/../Pictures/new.jpg", "Pictures/new.jpg"},
      {"inside/img01.jpg", "Pictures/img01.jpg"},
      {"inside-abs\\img01.jpg", "Pictures/img01.jpg"},
      {"inside/../new.txt", "new.txt"},  // ".." after a link goes up from where the link leads
      {"not/yet/there.txt", "not/yet/there.txt"},
      {"inside", "Pictures"},
      {"notes:1.txt", "notes:1.txt"},
  };
  for (const auto& c : cases) {
    const plat::ConfinedPath r = plat::ConfineToFolder(base_, c.relative);
    // The assertion stops the test here, because a refused name has no path worth comparing.
    ASSERT_TRUE(r) << c.relative << ": " << r.reason;
    EXPECT_EQ(r.path, base_ / c.expected) << c.relative;
  }
}

TEST_F(ConfinementTest, BaseGivenThroughALinkOrRelativePath) {
  // The link lies beside the base, not in it, so the fixture's tree stays as it was.
  fs::create_symlink(base_, dir_ / "base-link");
  const plat::ConfinedPath viaLink = plat::ConfineToFolder(dir_ / "base-link", "Pictures/img01.jpg");
  ASSERT_TRUE(viaLink) << viaLink.reason;
  // The result is expected under the real base, not under the link's name.
  EXPECT_EQ(viaLink.path, base_ / "Pictures/img01.jpg");
  // Climbing out is refused through the link as well, though "../outside/secret" does exist beside
  // the real base.
  EXPECT_FALSE(plat::ConfineToFolder(dir_ / "base-link", "../outside/secret"));

  // A missing base is an error of its own, unlike a missing name inside the base, which is
  // allowed.
  const plat::ConfinedPath missing = plat::ConfineToFolder(dir_ / "nothing", "x");
  EXPECT_EQ(missing.error, plat::err::PathNotFound);
  // A base that is a file is refused; which error it gives is not checked here.
  EXPECT_FALSE(plat::ConfineToFolder(base_ / "Pictures" / "img01.jpg", "x"));
}

}  // namespace
