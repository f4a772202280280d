// Moves and deletions put off until the next start: the list kept in the
// machine folder in order, paths with blanks and line breaks kept whole,
// relative paths refused; guarded deletions keeping their folder, owner
// and kind; the start removing files, links (never their targets) and
// empty folders, renaming with and without replace, counting what failed,
// and leaving an empty list.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/core/Errors.h"
#include "platform/files/RestartMoves.h"
#include "platform/files/tests/FilesFixture.h"
#include "testing/OracleProcess.h"

namespace filestest {
namespace {

class RestartMovesTest : public RootedTest {};

TEST_F(RestartMovesTest, TheListKeepsEveryEntryInOrder) {
  const fs::path odd = root() / "a name with blanks\nand a line break";
  EXPECT_TRUE(plat::ScheduleRestartMove(odd));
  EXPECT_TRUE(plat::ScheduleRestartMove(root() / "from", root() / "to", true));
  EXPECT_FALSE(plat::ScheduleRestartMove("relative"));
  EXPECT_EQ(plat::LastError(), plat::err::InvalidParameter);
  EXPECT_FALSE(plat::ScheduleRestartMove(root() / "from", "relative/to"));
  EXPECT_EQ(plat::PendingRestartMoves(), (std::vector<plat::RestartMove>{
                                             {odd, {}, false},
                                             {root() / "from", root() / "to", true},
                                         }));
  EXPECT_EQ(ModeOf(plat::RestartMovesListPath()), static_cast<mode_t>(0600));
}

TEST_F(RestartMovesTest, AGuardedDeletionKeepsItsFolderOwnerAndKind) {
  const fs::path data = root() / "data";
  fs::create_directories(data / "sub");
  const fs::path within = fs::canonical(data);
  Write(within / "sub" / "file", "x");
  EXPECT_TRUE(plat::ScheduleGuardedRestartDeletion(within / "sub" / "file", within));
  EXPECT_TRUE(plat::ScheduleGuardedRestartDeletion(within / "sub", within));
  EXPECT_FALSE(plat::ScheduleGuardedRestartDeletion(root() / "elsewhere", within));
  EXPECT_EQ(plat::LastError(), plat::err::InvalidParameter);
  EXPECT_FALSE(plat::ScheduleGuardedRestartDeletion(within / "missing", within));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
  const std::vector<plat::RestartMove> pending = plat::PendingRestartMoves();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].within, within);
  EXPECT_EQ(pending[0].owner, ::geteuid());
  EXPECT_EQ(pending[0].kind, 'f');
  EXPECT_EQ(pending[1].kind, 'd');
  EXPECT_EQ(plat::ApplyRestartMoves().done, 2u);
  EXPECT_FALSE(fs::exists(within / "sub"));
}

TEST_F(RestartMovesTest, TheNextStartCarriesThemOut) {
  const fs::path data = root() / "data";
  fs::create_directories(data / "empty");
  fs::create_directories(data / "full");
  Write(data / "full" / "kept", "kept");
  Write(data / "file", "x");
  Write(root() / "target", "target");
  fs::create_symlink(root() / "target", data / "link");
  Write(data / "old", "old");
  Write(data / "new", "new");
  Write(data / "moved", "moved");
  for (const char* name : {"file", "link", "empty", "full", "missing"}) EXPECT_TRUE(plat::ScheduleRestartMove(data / name));
  EXPECT_TRUE(plat::ScheduleRestartMove(data / "old", data / "new"));           // kept: no replace
  EXPECT_TRUE(plat::ScheduleRestartMove(data / "moved", data / "there", false));
  EXPECT_TRUE(plat::ScheduleRestartMove(data / "new", data / "there", true));

  const plat::RestartMovesResult result = plat::ApplyRestartMoves();
  EXPECT_EQ(result.done, 5u);    // file, link, empty, moved, new over there
  EXPECT_EQ(result.failed, 3u);  // full, missing, old onto new
  EXPECT_EQ(Names(data), (std::vector<std::string>{"full", "old", "there"}));
  EXPECT_EQ(Read(data / "there"), "new");
  EXPECT_EQ(Read(root() / "target"), "target");  // the link went, not its target
  EXPECT_TRUE(plat::PendingRestartMoves().empty());
}

TEST_F(RestartMovesTest, TheStartUpToolCarriesOutTheList) {
  const char* bin = std::getenv("NUV_TEST_BIN_DIR");
  const fs::path tool = fs::path(bin != nullptr ? bin : ".") / "restartmoves";
  Write(root() / "gone", "x");
  ASSERT_TRUE(plat::ScheduleRestartMove(root() / "gone"));
  ASSERT_TRUE(plat::ScheduleRestartMove(root() / "never-there"));
  const fs::path scratch = dir_.path();
  const nuvtest::OracleRun listed = nuvtest::RunOracle({tool.string(), "--list"}, scratch);
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "delete " + (root() / "gone").string() + "\ndelete " + (root() / "never-there").string() + "\n");
  const nuvtest::OracleRun applied = nuvtest::RunOracle({tool.string()}, scratch);
  EXPECT_EQ(applied.exitCode, 1);  // one entry failed
  EXPECT_EQ(applied.out, "1 done, 1 failed\n");
  EXPECT_FALSE(fs::exists(root() / "gone"));
  EXPECT_TRUE(plat::PendingRestartMoves().empty());
  EXPECT_EQ(nuvtest::RunOracle({tool.string(), "--bad"}, scratch).exitCode, 2);
}

}  // namespace
}  // namespace filestest
