// The mapped file reader on real files in a test folder: the search, the
// cursor and line stepping, what it does with paths that are missing, empty
// or no file, and files that change while they are mapped.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kvshx/media/codec/MappedFileReader.h"
#include "kvshx/media/codec/PhoneSound.h"
#include "kvshx/media/codec/tests/WaveFixtures.h"
#include "platform/core/Errors.h"
#include "testing/TempDir.h"

namespace kvshx {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed before the function returns, and a reader
// opened on the returned path finds every byte in place. Binary mode writes the bytes unchanged.
fs::path WriteReaderFile(const nuvtest::TempDir& dir, const std::string& name, const std::string& bytes) {
  const fs::path path = dir / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The file content is a std::string so that a case can hold zero bytes by giving the length
// explicitly, while the pattern is a C string and ends at its first zero byte.
struct FindCase {
  const char* name;
  std::string file;
  const char* pattern;
  bool ignoreCase;
  long expectedAt;  // -1: not found
};

class MappedFileFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(MappedFileFind, FindsTheFirstWholeOccurrenceFromTheStart) {
  const FindCase& c = GetParam();
  nuvtest::TempDir dir("mapfind");
  CMappedFileReader reader(WriteReaderFile(dir, "f.bin", c.file));
  ASSERT_TRUE(reader.IsOpen());
  // The cursor somewhere else does not move the search, and stays put.
  ASSERT_TRUE(reader.SetCursor(reader.Base() + reader.Size() - 1));
  // The cursor stands on the last byte here, so a search that began at the cursor would miss
  // nearly all the expected matches.
  const std::uint8_t* found = reader.Find(c.pattern, c.ignoreCase);
  if (c.expectedAt < 0) {
    EXPECT_EQ(found, nullptr);
  } else {
    EXPECT_EQ(found, reader.Base() + c.expectedAt);
  }
  EXPECT_EQ(reader.Cursor(), reader.Base() + reader.Size() - 1);
}

// Offsets count from zero: in AtTheVeryEnd four length bytes and the eight of "ftypisom" put
// "MThd" at 12, its last byte being the file's last. CutByTheEnd matches two bytes and then runs
// out of file, which must end the search without a read past the end. 0xC4 and 0xE4 differ only in
// bit 0x20, as 'A' and 'a' do, so folding by that bit alone would wrongly match them.
INSTANTIATE_TEST_SUITE_P(
    Cases, MappedFileFind,
    ::testing::Values(FindCase{"AtTheVeryEnd", std::string("\0\0\0\x18" "ftypisomMThd", 16), "MThd", false, 12},
                      FindCase{"AtTheStart", "MThd\0\0\0\x06", "MThd", false, 0},
                      FindCase{"FirstOfTwo", "..mp4v..mp4v", "mp4v", false, 2},
                      FindCase{"UpperCaseOnlyIsNotFoundExactly", "....MP4V....", "mp4v", false, -1},
                      FindCase{"UpperCaseOnlyIsFoundIgnoringCase", "....MP4V....", "mp4v", true, 4},
                      FindCase{"MixedCaseIgnoringCase", "xx#!AMR-wb\n", "#!amr-WB", true, 2},
                      FindCase{"PatternLongerThanTheFile", "abc", "abcd", false, -1},
                      FindCase{"PatternTheWholeFile", "abcd", "abcd", false, 0},
                      FindCase{"CutByTheEnd", "xxxxab", "abc", false, -1},
                      FindCase{"BytesPastAsciiComparedExactly", "\xC4\xE4", "\xE4", true, 1},
                      FindCase{"NoLetterFoldingBeyondAscii", "\xC4", "\xE4", true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MappedFileCursor, AdvanceStopsOnTheLastByteWhichIsALineEnd) {
  nuvtest::TempDir dir("mapcursor");
  CMappedFileReader reader(WriteReaderFile(dir, "melody.txt", "BEGIN\nNAME:x"));
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.Cursor(), reader.Base());
  std::string line;
  // The loop collects the characters before the line end and leaves the cursor on it. It ends even
  // without a newline, because the last byte counts as a line end too.
  while (!reader.AtLineEnd()) {
    line += static_cast<char>(*reader.Cursor());
    reader.Advance();
  }
  EXPECT_EQ(line, "BEGIN");
  EXPECT_EQ(*reader.Cursor(), '\n');
  // Steps off the newline at offset 5; without this the next loop would stop at once, still on the
  // first line.
  reader.Advance();
  while (!reader.AtLineEnd()) reader.Advance();
  EXPECT_EQ(reader.Cursor(), reader.Base() + reader.Size() - 1);
  reader.Advance();
  EXPECT_EQ(reader.Cursor(), reader.Base() + reader.Size() - 1) << "the last byte is as far as it goes";
  EXPECT_TRUE(reader.AtLineEnd());
  // One past the last byte is already out of range: the valid positions run from Base() to Base()
  // + Size() - 1, here offsets 0 to 11.
  EXPECT_FALSE(reader.SetCursor(reader.Base() + reader.Size()));
  EXPECT_FALSE(reader.SetCursor(reader.Base() - 1));
  // Moving backwards is allowed, and the line end state follows the new position: offset 2 is the
  // 'G' of "BEGIN".
  EXPECT_TRUE(reader.SetCursor(reader.Base() + 2));
  EXPECT_FALSE(reader.AtLineEnd());
}

TEST(MappedFileOpen, AMissingPathLeavesTheReaderClosedAndNoFileBehind) {
  nuvtest::TempDir dir("mapmissing");
  const fs::path missing = dir / "nothing.wav";
  {
    // The inner scope destroys the reader before the folder is checked, so the check covers what
    // its destructor leaves behind as well.
    CMappedFileReader reader(missing);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
    EXPECT_EQ(reader.Find("RIFF", false), nullptr);
    // A closed reader reports a line end, so a loop that advances until AtLineEnd() finishes
    // instead of running forever, and Advance() does nothing harmful without a mapping.
    EXPECT_TRUE(reader.AtLineEnd());
    reader.Advance();
    EXPECT_EQ(reader.Base(), nullptr);
  }
  EXPECT_FALSE(fs::exists(missing));
  {
    // Here the parent folder is missing, not just the file, and callers can tell the two apart by
    // the error.
    CMappedFileReader reader(dir / "no-folder" / "x.wav");
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(plat::LastError(), plat::err::PathNotFound);
  }
  EXPECT_FALSE(fs::exists(dir / "no-folder"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(MappedFileOpen, EmptyFilesFoldersAndBadNamesAreNotOpen) {
  nuvtest::TempDir dir("mapempty");
  // POSIX mmap rejects a length of zero, so a file without bytes can have no view and counts as
  // not open.
  CMappedFileReader empty(WriteReaderFile(dir, "empty.wav", ""));
  EXPECT_FALSE(empty.IsOpen());
  EXPECT_EQ(empty.Size(), 0u);
  CMappedFileReader folder(dir.path());
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  // A named pipe without a writer: refused at once, not waited on.
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  // A plain read-only open of a pipe blocks until a writer appears, so a reader that waited would
  // hang the test here.
  CMappedFileReader pipe(dir / "pipe.wav");
  EXPECT_FALSE(pipe.IsOpen());
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  CMappedFileReader device(fs::path("/dev/zero"));
  EXPECT_FALSE(device.IsOpen());
  // 0xD800 is the first half of a surrogate pair, but 'b' follows instead of the second half, so
  // the name has no valid UTF-8 form. The final 0 ends the string for the view built from the
  // pointer.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  CMappedFileReader badName{std::u16string_view(lone)};
  EXPECT_FALSE(badName.IsOpen());
  EXPECT_EQ(plat::LastError(), plat::err::InvalidName);
  CMappedFileReader noName{std::u16string_view()};
  EXPECT_FALSE(noName.IsOpen());
}

TEST(MappedFileOpen, AWidePathWithAccentsOpensTheFile) {
  nuvtest::TempDir dir("mapwide");
  WriteReaderFile(dir, "Sonnerie \xC3\xA9t\xC3\xA9 \xE2\x99\xAA.wav", "RIFF....WAVE");
  // The same name as above, in UTF-16: the bytes C3 A9 are U+00E9 and E2 99 AA are U+266A. The
  // file is found only if the wide path is converted to exactly those bytes.
  const std::u16string wide = dir.path().u16string() + u"/Sonnerie \u00E9t\u00E9 \u266A.wav";
  CMappedFileReader reader{std::u16string_view(wide)};
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.Size(), 12u);
  EXPECT_EQ(reader.Find("WAVE", false), reader.Base() + 8);
  EXPECT_GE(reader.File(), 0);
}

TEST(MappedFileOpen, AFileWithoutReadPermissionIsRefused) {
  nuvtest::TempDir dir("mapperm");
  const fs::path path = WriteReaderFile(dir, "locked.wav", "RIFF");
  // 1: refused with access denied, 2: opened, 3: refused with another error.
  const auto attempt = [&path] {
    // The outcome is a small number because it may have to travel through a child's exit status.
    CMappedFileReader reader(path);
    if (reader.IsOpen()) return 2;
    return plat::LastError() == plat::err::AccessDenied ? 1 : 3;
  };
  // Root reads every file: then the attempt is made as an ordinary user, in
  // a child that gives up root, with the folder open to it.
  const bool root = ::geteuid() == 0;
  // Others get only the execute bit, which lets them reach a file by name. Without it the folder
  // itself would refuse the ordinary user and the file's own permissions would not be tested.
  if (root) fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const auto asUser = [&]() -> int {
    if (!root) return attempt();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
      // The group goes first: once the user ID is given up, the process may no longer change its
      // group. Leaving through _exit skips the destructors and exit handlers, so the child does
      // not remove the folder the parent still uses.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(4);
      ::_exit(attempt());
    }
    int status = 0;
    // A child that ended by a signal gives -1, which matches neither expected outcome.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  };
  // The readable case comes first as a control: it shows that the user can reach the file, so the
  // later refusal comes from the file's mode.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(asUser(), 2) << "readable, it opens (4: no ordinary user to try as)";
  fs::permissions(path, fs::perms::none);
  EXPECT_EQ(asUser(), 1) << "1 refused as access denied, 2 opened, 3 another error";
}

TEST(MappedFileChanges, AFileThatGrowsKeepsItsSizeAndAReplacedOneItsBytes) {
  nuvtest::TempDir dir("mapgrow");
  const fs::path path = WriteReaderFile(dir, "grow.txt", "first part");
  CMappedFileReader reader(path);
  ASSERT_TRUE(reader.IsOpen());
  std::ofstream(path, std::ios::binary | std::ios::app) << " and a second part with mp4v";
  // "first part" is 10 bytes; the size is the one taken at opening, and Find stays within it.
  EXPECT_EQ(reader.Size(), 10u);
  EXPECT_EQ(reader.Find("mp4v", false), nullptr);

  // Written elsewhere and renamed over it, as the suite writes whole files.
  const fs::path other = WriteReaderFile(dir, "new.txt", "entirely other content");
  // The rename only gives the name to another file. The old one has lost its name but lives on
  // while it is mapped, so the view keeps its bytes.
  fs::rename(other, path);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.Base()), reader.Size()), "first part");
  EXPECT_FALSE(reader.ReadFailed());
}

TEST(MappedFileChanges, AFileCutShortWhileMappedReadsAsZerosInsteadOfEndingTheProcess) {
  nuvtest::TempDir dir("mapcut");
  const long page = ::sysconf(_SC_PAGESIZE);
  std::string bytes(static_cast<std::size_t>(3 * page), 'a');
  // The pattern sits 10 bytes into the third page. The cut to 100 bytes leaves only the first page
  // backed by the file, so reading either of the others raises SIGBUS unless it is handled.
  bytes.replace(static_cast<std::size_t>(2 * page) + 10, 4, "MThd");
  const fs::path path = WriteReaderFile(dir, "cut.mid", bytes);
  CMappedFileReader reader(path);
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_FALSE(reader.ReadFailed());
  fs::resize_file(path, 100);

  // Before the cut: the bytes as they were. Past it: zeros, and the reader
  // says so.
  EXPECT_EQ(reader.Base()[50], 'a');
  // The search has to cross the lost pages, so it meets the fault itself and must carry on over
  // zeros to its normal end.
  EXPECT_EQ(reader.Find("MThd", false), nullptr);
  EXPECT_EQ(reader.Base()[2 * page + 10], 0);
  EXPECT_TRUE(reader.ReadFailed());
  EXPECT_EQ(reader.Size(), static_cast<std::uint32_t>(3 * page));

  // A reader opened afterwards is not damaged.
  CMappedFileReader after(path);
  // The failure belongs to the reader whose view was cut; a new one starts with its own state and
  // the file's present length of 100.
  ASSERT_TRUE(after.IsOpen());
  EXPECT_EQ(after.Size(), 100u);
  EXPECT_FALSE(after.ReadFailed());
}

TEST(MappedFileChanges, AFaultOutsideTheReadersMappingsStillEndsTheProcess) {
  // The guard takes only faults in the readers' own views: someone else's
  // mapping of a file cut short fails as it always did.
  nuvtest::TempDir dir("mapforeign");
  const long page = ::sysconf(_SC_PAGESIZE);
  const fs::path path = WriteReaderFile(dir, "foreign.bin", std::string(static_cast<std::size_t>(2 * page), 'f'));
  // The statement runs in a child process, so its death does not end the test run. After the cut
  // to 10 bytes the second page has no file behind it, and the volatile view makes sure that the
  // read at page + 1 really takes place.
  EXPECT_EXIT(
      {
        CMappedFileReader reader(path);  // installs the guard
        const int fd = ::open(path.c_str(), O_RDONLY);
        auto* view = static_cast<volatile const char*>(
            ::mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ, MAP_SHARED, fd, 0));
        if (::ftruncate(::open(path.c_str(), O_WRONLY), 10) != 0) std::_Exit(43);
        std::_Exit(view[page + 1] == 0 ? 41 : 42);
      },
      // The default action, or the report of a sanitizer whose handler was
      // there first; never a zero page (41) or a read that went on (42).
      [](int status) {
        if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS;
        // The upper bound also excludes 43, the exit code for a failed cut, which would prove
        // nothing about the guard.
        return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 41;
      },
      "");
}

TEST(MappedFileCodec, APhoneSoundConvertsStraightFromTheMappedFile) {
  nuvtest::TempDir dir("mapcodec");
  const auto wave = kvshxtest::Pcm16Wave(kvshxtest::MusicLike(2000, 8000));
  const fs::path path = WriteReaderFile(dir, "in.wav", std::string(wave.begin(), wave.end()));
  CMappedFileReader reader(path);
  ASSERT_TRUE(reader.IsOpen());
  SoundBuffer phone;
  // The encoder reads directly from the view, so the reader must stay alive until the call
  // returns.
  const std::size_t size = EncodePhoneSound(reader.Base(), reader.Size(), phone);
  // The phone header alone takes 70 bytes, so a larger result means that there is sound data after
  // it.
  ASSERT_GT(size, 70u);
  // Offset 20 holds the format tag, 0x0101 for the phone format; plain PCM would have 1 there.
  EXPECT_EQ(std::memcmp(phone.get() + 20, "\x01\x01", 2), 0);
}

}  // namespace
}  // namespace kvshx
