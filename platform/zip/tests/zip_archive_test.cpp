// Zip archives checked by Info-ZIP's own tools (unzip -t, zipinfo, unzip -p)
// run as processes; the archive's privacy against planted links; the zip
// library's parameter block, through the provider module loaded by name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/library/Library.h"
#include "platform/zip/ZipArchive.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace plat::zip {
namespace {

// The files and archives under test live in dir_, while the tools are handed scratch_, so the two
// don't mix. Names and Entry also fail the test when the tool's exit code isn't 0.
class ZipArchiveTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    const auto path = dir_.path() / name;
    // Lets a name carry a folder, such as log/kv_dvm.rlg.
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the path is returned. An existing file is overwritten.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  nuvtest::OracleRun Tool(std::vector<std::string> argv) { return nuvtest::RunOracle(argv, scratch_.path()); }
  std::vector<std::string> Names(const std::filesystem::path& archive) {
    // With -1 zipinfo prints bare names, one a line, in the archive's order.
    const nuvtest::OracleRun run = Tool({"/usr/bin/zipinfo", "-1", archive.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    std::string line;
    for (char c : run.out) {
      if (c == '\n') {
        names.push_back(line);
        line.clear();
      } else {
        line.push_back(c);
      }
    }
    return names;
  }
  std::string Entry(const std::filesystem::path& archive, const std::string& name) {
    // With -p unzip writes just the entry's bytes to its output, so binary contents can be
    // compared directly.
    const nuvtest::OracleRun run = Tool({"/usr/bin/unzip", "-p", archive.string(), name});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }

  nuvtest::TempDir dir_{"zip-archive"};
  nuvtest::TempDir scratch_{"zip-oracle"};
};

// Random bytes hardly deflate, which covers the opposite case to the long runs of one letter. The
// fixed seed gives the same bytes each time.
std::string ZipTestNoise(std::size_t size) {
  std::mt19937 random(1234);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST_F(ZipArchiveTest, TheFilesAddedAreTheArchivesEntriesByteForByte) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"one.rlg", "x"},
      {"a_1535.rlg", std::string(1535, 'a')},
      {"b_1536.rlg", std::string(1536, 'b')},
      {"log/kv_dvm.rlg", ZipTestNoise(100000)},
      {"empty.rlg", ""},
  };
  const auto archive = dir_.path() / "NUVDIAG.ZIP";
  std::string why;
  // The first add creates the archive; the other four go through the branch that opens an existing
  // one.
  for (const auto& [name, bytes] : files) ASSERT_EQ(AddFileToArchive(archive, Write(name, bytes), 9, why), 0) << why;
  EXPECT_EQ(Tool({"/usr/bin/unzip", "-t", archive.string()}).exitCode, 0);
  // Entries keep the order in which they were added, and log/kv_dvm.rlg has lost its folder.
  EXPECT_EQ(Names(archive),
            (std::vector<std::string>{"one.rlg", "a_1535.rlg", "b_1536.rlg", "kv_dvm.rlg", "empty.rlg"}));
  for (const auto& [name, bytes] : files)
    EXPECT_EQ(Entry(archive, std::filesystem::path(name).filename().string()), bytes) << name;
  struct stat info {};
  ASSERT_EQ(::stat(archive.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The same name again replaces its entry.
  ASSERT_EQ(AddFileToArchive(archive, Write("one.rlg", "second"), 9, why), 0) << why;
  // Still five: a second one.rlg beside the first would make six.
  EXPECT_EQ(Names(archive).size(), files.size());
  EXPECT_EQ(Entry(archive, "one.rlg"), "second");
}

TEST_F(ZipArchiveTest, LinksNonFilesAndHugeFilesAreRefusedAndNothingIsFollowed) {
  std::string why;
  const auto log = Write("nuvgprs.rlg", "trace");
  const auto victim = Write("victim.txt", "keep me");
  const auto planted = dir_.path() / "NUVDIAG.ZIP";
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  // The exclusive create meets the link and fails, and the second open won't follow it. Reading
  // the victim afterwards shows that nothing was written through it.
  EXPECT_EQ(AddFileToArchive(planted, log, 9, why), status::kArchiveRefused);
  EXPECT_EQ(nuvtest::ReadWholeFile(victim), "keep me");

  const auto archive = dir_.path() / "other.zip";
  const auto linkedLog = dir_.path() / "linked.rlg";
  ASSERT_EQ(::symlink(victim.c_str(), linkedLog.c_str()), 0);
  EXPECT_EQ(AddFileToArchive(archive, linkedLog, 9, why), status::kFileUnreadable);
  // A directory can be opened for reading, so it's the regular-file check that refuses it; the
  // missing file below already fails at the open.
  EXPECT_EQ(AddFileToArchive(archive, dir_.path(), 9, why), status::kFileUnreadable);
  EXPECT_EQ(AddFileToArchive(archive, dir_.path() / "missing.rlg", 9, why), status::kFileUnreadable);
  EXPECT_EQ(AddFileToArchive(archive, log, 10, why), status::kBadBlock);

  // A 2 GB log (sparse: no disk spent) is refused before anything is written.
  const auto huge = dir_.path() / "huge.rlg";
  {
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data: 2,147,483,648 bytes, twice the 1,073,741,824 allowed.
    ASSERT_EQ(::ftruncate(fd, 2LL * 1024 * 1024 * 1024), 0);
    ::close(fd);
  }
  EXPECT_EQ(AddFileToArchive(archive, huge, 9, why), status::kFileTooLarge);
  // Holds for each refusal above that named this archive: the level and the source are checked
  // before the archive is created.
  EXPECT_FALSE(std::filesystem::exists(archive));

  // A file that is no zip archive is not taken as one.
  const auto notZip = Write("not.zip", "plain text, not an archive");
  // The file passes the owner and type checks and is opened without truncation, so libzip is what
  // rejects it. As this call didn't create it, it isn't deleted either.
  EXPECT_EQ(AddFileToArchive(notZip, log, 9, why), status::kArchiveRefused);
  EXPECT_EQ(nuvtest::ReadWholeFile(notZip), "plain text, not an archive");
}

TEST(DZipBlockTest, TheBlockHoldsTheWizardsWordsAndItsTexts) {
  const std::vector<std::uint8_t> block = MakeDZipBlock("/t/NUVDIAG.ZIP", "/t/nuvgprs.rlg");
  ASSERT_GT(block.size(), kDZipBlockSize);
  // Goes through all 47 words, so a value set in a word that should be 0 is caught too.
  for (int w = 0; w < kDZipWords; ++w) {
    std::uint32_t expected = 0;
    switch (w) {
      case 0: expected = 188; break;
      case 1: expected = 4; break;
      case 10: expected = 9; break;
      case 11: case 18: case 19: expected = 1; break;
      default: break;
    }
    // These three hold offsets that depend on the text lengths, so here they need only lie behind
    // the words; the texts themselves are compared below.
    if (w == 2 || w == 3 || w == 22) {
      EXPECT_GE(DZipWord(block.data(), block.size(), w), kDZipBlockSize) << w;
    } else {
      EXPECT_EQ(DZipWord(block.data(), block.size(), w), expected) << w;
    }
  }
  // Reads up to the NUL at the word's offset. With these paths the texts start at 188, 203 and
  // 220.
  auto text = [&](int w) { return std::string(reinterpret_cast<const char*>(block.data()) + DZipWord(block.data(), block.size(), w)); };
  EXPECT_EQ(text(2), "/t/NUVDIAG.ZIP");
  EXPECT_EQ(text(3), "\"/t/nuvgprs.rlg\"");
  EXPECT_EQ(text(22), "");
}

TEST_F(ZipArchiveTest, BadBlocksAreRefusedAndTheModuleAddsWhatAGoodOneNames) {
  const auto log = Write("nuvgprs.rlg", "trace lines");
  const auto archive = dir_.path() / "NUVDIAG.ZIP";
  std::vector<std::uint8_t> good = MakeDZipBlock(archive.string(), log.string());
  struct BadBlockCase {
    const char* what;
    // Changes a copy of the good block in place, so each case has a single fault and can't affect
    // the next.
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  };
  // Bytes 8 to 11 are word 2 and bytes 12 to 15 word 3, lowest byte first: the second case makes
  // the archive's offset 4, inside the words, and the third makes the file's at least 65535, past
  // the end. The fourth overwrites the last two NULs, so the file's text runs to the end of the
  // block without one.
  const BadBlockCase cases[] = {
      {"wrong size word", [](std::vector<std::uint8_t>& b) { b[0] = 187; }},
      {"text inside the words", [](std::vector<std::uint8_t>& b) { b[8] = 4; b[9] = 0; }},
      {"text past the end", [](std::vector<std::uint8_t>& b) { b[12] = 0xFF; b[13] = 0xFF; }},
      {"unterminated text", [](std::vector<std::uint8_t>& b) { b.back() = 'x'; b[b.size() - 2] = 'x'; }},
      {"item without quotes", [&](std::vector<std::uint8_t>& b) {
         b = MakeDZipBlock(archive.string(), log.string());
         const std::uint32_t at = DZipWord(b.data(), b.size(), 3);
         // The offset in word 3 is that of the opening quote, so just that quote is lost and the
         // closing one stays.
         b[at] = ' ';
       }},
      {"too short", [](std::vector<std::uint8_t>& b) { b.resize(100); }},
  };
  for (const BadBlockCase& c : cases) {
    std::vector<std::uint8_t> block = good;
    c.spoil(block);
    EXPECT_EQ(RunDZipBlock(block.data(), block.size()), status::kBadBlock) << c.what;
  }
  // Every bad block was refused before AddFileToArchive could create anything, so the module below
  // starts without an archive.
  EXPECT_FALSE(std::filesystem::exists(archive));

  // Must stay loaded for as long as dzip is called, since that is an address inside it.
  plat::Library module;
  ASSERT_TRUE(module.Load(DZIP_PROVIDER)) << module.errorText();
  auto dzip = module.EntryAs<int (*)(const void*)>("dzip");
  ASSERT_NE(dzip, nullptr);
  // Only the address is passed, so the block has to describe itself through its size word, its
  // offsets and the NULs that end its texts.
  EXPECT_EQ(dzip(good.data()), 0);
  EXPECT_EQ(Names(archive), (std::vector<std::string>{"nuvgprs.rlg"}));
  EXPECT_EQ(Entry(archive, "nuvgprs.rlg"), "trace lines");
}

}  // namespace
}  // namespace plat::zip
