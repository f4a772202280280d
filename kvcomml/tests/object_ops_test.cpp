// The AT task's object operations against the phone simulator's object
// store behind a real pty, with the real analyzer, on virtual time: lists
// with a confirmed and a replaced anchor, a model without the store's lock,
// the phone's hidden and sizeless entries as real list lines, restarts
// after the phone's "locked" error (and a phone that says so for ever);
// reads of one and of two parts into files, three time-outs, a part that
// cannot be written whole and a read into a folder that takes no file;
// writes of one and two files; the refused starts; a delete of an unknown
// identifier.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <linux/fs.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kvcomml/ATTask.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvcomml/tests/PhoneWireTrace.h"
#include "kvcomml/tests/TaskPtyChannel.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using kvcommltest::TaskPtyChannel;

// Each test builds a phone, then a channel that joins the task to it, starts an operation with a
// Begin call and waits until the task reports its end. A non-zero answer from Begin means the
// operation runs and its result arrives as one finished record; 0 means it was refused and the
// caller's own error record tells why. The phone either works from a state with stored objects or
// follows a script of fixed lines. After the end, the tests compare what the phone was sent, what
// the channel collected, and what is left in the store or in the files.
constexpr const char* kObjAnchor = "26121607300000000001";
constexpr int kObjPictures = 0;
constexpr long kObjGprsErrorBase = 10000000;
constexpr int kObjLockedError = 65506;

// A file that is missing reads as an empty string, just as an empty file does, so a test that must
// tell them apart also asks whether the path exists.
std::string ObjFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is closed on return, so the bytes are in the file before an operation is started on
// it.
void ObjWriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every byte value, so that a CR, a NUL or "NO CARRIER" inside the data
// cannot pass unnoticed.
std::string ObjBinary(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // As 7 is odd, any 256 bytes in a row hold each value once. Seed 1 gives 1, 8, 15 and so on,
  // repeating after 256 bytes, and another seed shifts the values, so parts made with different
  // seeds cannot be mistaken for each other.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return bytes;
}

// The ninth model's phone: the device library's forms, its error numbers
// raised by 10 000 000, names in UCS-2 hexadecimal, three pictures (one
// hidden) and two changes since the anchor kObjAnchor.
nuvtest::PhoneState ObjPhoneState() {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "M09 GPRS";
  state.objectStore.version = "2.04";
  state.objectStore.protocol = nuvtest::ObjectProtocolSettings::DeviceLibraryModel(true, false);
  auto& store = state.objectStore;
  store.objects.push_back({"00000000000000000001", kObjPictures, "JPEG", "Sunset \xC3\xA9t\xC3\xA9", ObjBinary(3000, 1), false, 0, {}});
  store.objects.push_back({"00000000000000000002", kObjPictures, "PNG", "secret", "hidden bytes", true, 0, {}});
  store.objects.push_back({"00000000000000000003", kObjPictures, "FGIF", "Cat", ObjBinary(700, 9), false, 0, "small cat"});
  // The next object stored gets this number, which the write test relies on when it expects an
  // identifier ending in 4.
  store.nextId = 4;
  store.anchors[kObjPictures] = kObjAnchor;
  // Logged as added and modified; the model numbers them 2 (created) and 3.
  store.changes[kObjPictures] = {{1, "00000000000000000001"}, {3, "00000000000000000003"}};
  return state;
}

// The charset has to suit the model under test: the callers pair Ucs2 with Model9 and Utf8 with
// UmtsModel.
nuvtest::PhoneSettings ObjPhoneSettings(nuvtest::TeCharset charset) {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  settings.line.errorMode = 1;
  settings.line.charset = charset;
  return settings;
}

class ObjectOpsTest : public kvcommltest::VirtualTaskFixture {
 protected:
  // Positions count from 0, so At(8) is the ninth model. The table belongs to the fixture; the
  // pointers are only borrowed from it.
  kvcomml::CPhoneDriver* Model9() { return m_Table.At(8); }
  kvcomml::CPhoneDriver* UmtsModel() { return m_Table.At(14); }

  // Each test gets its own fixture and so its own folder, which lets a test count the files in it
  // to find a temporary left behind. Tests that loop over cases in this folder must remove their
  // files between rounds.
  nuvtest::TempDir m_Dir{"kvobj"};
};

// --- list ------------------------------------------------------------------------

TEST_F(ObjectOpsTest, AListHandsOverChangesOrTheNewAnchorAndTheVisibleObjects) {
  struct ListCase {
    const char* name;
    const char* callerAnchor;
    bool umts;
    std::vector<std::string> lines;
    std::string syncPoint;
    std::vector<std::pair<std::uint32_t, std::string>> changes;
  };
  const std::string lockLine = "AT+KPSA=\"PICTURES\"";
  const std::string listLine = "AT+KPSL=\"PICTURES\",1";
  // The lock's answer carries the phone's own anchor. If it equals the caller's, the sync point
  // stays empty and the logged changes are handed over; if it differs, the phone's anchor becomes
  // the sync point and no changes are given. The model without the lock sends only the list line
  // and reports a fixed string of ones, even though the caller's anchor is the one the phone
  // holds.
  const ListCase cases[] = {
      {"the phone confirms the anchor", kObjAnchor, false, {lockLine, listLine}, "",
       {{2, "00000000000000000001"}, {3, "00000000000000000003"}}},
      {"the phone replaces the anchor", "25010100000000000000", false, {lockLine, listLine}, kObjAnchor, {}},
      {"a model without the store's lock", kObjAnchor, true, {listLine}, "11111111111", {}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneSim phone(ObjPhoneState(), ObjPhoneSettings(c.umts ? nuvtest::TeCharset::Utf8 : nuvtest::TeCharset::Ucs2));
    kvcommltest::PhoneWireTrace trace;
    // Attached before the channel exists, so that no line the task sends goes by unrecorded.
    trace.Attach(phone);
    TaskPtyChannel channel(phone, c.umts ? UmtsModel() : Model9());
    KvsErrorRecord error{};
    ASSERT_NE(channel.task.BeginListObject(&error, "PICTURES", c.callerAnchor), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    EXPECT_EQ(trace.Lines(), c.lines);
    ASSERT_EQ(channel.finished.size(), 1u);
    EXPECT_EQ(channel.finished[0].Error, 0u) << channel.finished[0].AddInfo;
    EXPECT_EQ(channel.syncPoint, c.syncPoint);
    EXPECT_EQ(channel.changes, c.changes);
    // The hidden picture is left out; names come back as UTF-8.
    ASSERT_EQ(channel.records.size(), 2u);
    const KvsObjectEntry& sunset = channel.records[0];
    // A number rather than sizeof, so that a change in the record's layout fails here instead of
    // moving along with the expectation.
    EXPECT_EQ(sunset.cbSize, 1204u);
    EXPECT_EQ(sunset.Action, 0u);
    EXPECT_STREQ(sunset.ObjectId, "00000000000000000001");
    EXPECT_STREQ(sunset.Name, "Sunset \xC3\xA9t\xC3\xA9");
    // The extension comes from the stored content type, not from the name: "JPEG" gives jpg and
    // "FGIF" gives gif.
    EXPECT_STREQ(sunset.Extension, "jpg");
    EXPECT_EQ(sunset.Size, 3000u);
    EXPECT_EQ(sunset.Checksum, KVS_NO_VALUE);
    EXPECT_EQ(sunset.Reserved2, 7u);
    EXPECT_STREQ(channel.records[1].Extension, "gif");
    // The lock stays held for the synchronisation that follows.
    EXPECT_EQ(phone.WithState([](nuvtest::PhoneState& s) { return s.objectStore.locked; }), !c.umts);
    if (!c.umts) {
      ASSERT_FALSE(channel.progress.empty());
      EXPECT_EQ(channel.progress[0], (std::array<std::uint64_t, 3>{0, 0, 0}));
    }
  }
}

// Real list lines: an empty size, a line cut before its hidden flag, a
// hidden flag "1x", a name of 200 characters, a comma inside a quoted name,
// a content type the driver does not know.
TEST_F(ObjectOpsTest, ListedEntriesWithoutSizeOrHiddenFlagAndLongNames) {
  std::string longName;
  // Four hexadecimal digits make one UCS-2 character, so this is 200 times the letter A in 800
  // digits. The record keeps the first 127 of them.
  for (int i = 0; i < 200; ++i) longName += "0041";
  nuvtest::DialogueScript script;
  // The explicit lengths in the first answer keep the NUL bytes, at which a string built from a
  // plain literal would end. One byte and ten bytes make the 11 that the +KPSA line announces.
  script.steps = {
      {"AT+KPSA=\"PICTURES\"",
       {{0, std::string("\r\n+KPSA: 11\r\n\r\nCONNECT\r\n") + std::string("\0", 1) + std::string("\x26\x12\x16\x07\x30\0\0\0\0\x01", 10) +
                "\r\nNO CARRIER\r\n"}},
       0},
      {"AT+KPSL=\"PICTURES\",1",
       {{0, "\r\n+KPSL: \"A1\",0,,,\"JPEG\",,,\"0041\"\r\n"
            "\r\n+KPSL: \"A2\"\r\n"
            "\r\n+KPSL: \"A3\",1x,5,,\"PNG\",,,\"0042\"\r\n"
            "\r\n+KPSL: \"A4\",0,12,,\"XXXX\",,,\"" + longName + "\"\r\n"
            "\r\n+KPSL: \"A,5\",0,99999999999,,\"PNG\",,,\"0043002C0044\"\r\n"
            "\r\nOK\r\n"}},
       0},
  };
  nuvtest::PhoneSim phone(script);
  TaskPtyChannel channel(phone, Model9());
  KvsErrorRecord error{};
  ASSERT_NE(channel.task.BeginListObject(&error, "PICTURES", kObjAnchor), 0u);
  ASSERT_TRUE(channel.WaitFinished());
  EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
  ASSERT_EQ(channel.finished.size(), 1u);
  EXPECT_EQ(channel.finished[0].Error, 0u) << channel.finished[0].AddInfo;
  // Of the five entries only A1, A4 and "A,5" are listed: A2 has no hidden flag, and A3's flag
  // "1x" does not pass as visible. The comma in the last identifier stands inside quotes and so
  // does not split the fields; the one in its name is hidden in hexadecimal as 002C. An unknown
  // content type costs an entry its extension, not its place in the list.
  ASSERT_EQ(channel.records.size(), 3u);
  EXPECT_STREQ(channel.records[0].ObjectId, "A1");
  EXPECT_EQ(channel.records[0].Size, KVS_NO_VALUE);
  EXPECT_STREQ(channel.records[0].Name, "A");
  EXPECT_STREQ(channel.records[1].ObjectId, "A4");
  EXPECT_EQ(std::string(channel.records[1].Name), std::string(127, 'A'));
  EXPECT_STREQ(channel.records[1].Extension, "");
  EXPECT_EQ(channel.records[1].Size, 12u);
  EXPECT_STREQ(channel.records[2].Name, "C,D");
  EXPECT_EQ(channel.records[2].Size, KVS_NO_VALUE);  // beyond 32 bits: none
}

TEST_F(ObjectOpsTest, APhoneStillLockedIsReleasedWithANewAnchorAtMostTwice) {
  struct LockCase {
    const char* name;
    int lockedAnswers;  // "+KPSA" answers of the phone's "locked" error
    std::uint32_t error;
    std::uint32_t extError;
    int locks;  // "+KPSA" lines sent
    bool listed;
  };
  // The count of lock lines is the first attempt plus the restarts. With one locked answer the
  // second attempt succeeds, which makes 2. With 50 answers queued the phone never gives in, and
  // the task stops after two restarts, at 3 attempts, with an error.
  for (const LockCase c : {LockCase{"locked once", 1, 0, 0, 2, true},
                           LockCase{"locked for ever", 50, 2002, 1004, 3, false}}) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state = ObjPhoneState();
    // The phone reports the number with the model's base added, 10 000 000 + 65506 = 10065506, and
    // the driver has to recognise it as the "locked" error all the same. One queued number stands
    // for one refused attempt.
    for (int i = 0; i < c.lockedAnswers; ++i) state.objectStore.answers["+KPSA"].push_back(static_cast<int>(kObjGprsErrorBase + kObjLockedError));
    nuvtest::PhoneSim phone(state, ObjPhoneSettings(nuvtest::TeCharset::Ucs2));
    kvcommltest::PhoneWireTrace trace;
    trace.Attach(phone);
    TaskPtyChannel channel(phone, Model9());
    KvsErrorRecord error{};
    ASSERT_NE(channel.task.BeginListObject(&error, "PICTURES", "25010100000000000000"), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    ASSERT_EQ(channel.finished.size(), 1u);  // one "finished" however often it restarted
    EXPECT_EQ(channel.finished[0].Error, c.error);
    EXPECT_EQ(channel.finished[0].ExtError, c.extError);
    const std::vector<std::string> lines = trace.Lines();
    int locks = 0;
    std::vector<std::string> releases;
    for (const std::string& line : lines) {
      if (line == "AT+KPSA=\"PICTURES\"") ++locks;
      if (line.rfind("AT+KPSC=", 0) == 0) releases.push_back(line);
    }
    EXPECT_EQ(locks, c.locks);
    ASSERT_FALSE(releases.empty());
    // Each restart releases the old lock with a new anchor of 20 digits.
    const std::string first = releases[0];
    // The anchor is made during the run, so the test cannot name it and compares only the line's
    // start and its length, 20 characters more than the same line with empty quotes.
    EXPECT_EQ(first.size(), std::string("AT+KPSC=\"PICTURES\",\"\"").size() + 20) << first;
    EXPECT_EQ(first.rfind("AT+KPSC=\"PICTURES\",\"", 0), 0u) << first;
    if (c.listed) {
      EXPECT_EQ(lines.back(), "AT+KPSL=\"PICTURES\",1");
      // The new anchor was set, so the repeated lock confirms it: no stale change.
      EXPECT_TRUE(channel.syncPoint.empty()) << channel.syncPoint;
      EXPECT_EQ(channel.records.size(), 2u);
    } else {
      // Given up: every lock released, nothing listed.
      EXPECT_EQ(lines.back(), "AT+KPSC=\"ALL\",\"00000000000000000000\"");
      EXPECT_TRUE(channel.records.empty());
    }
  }
}

// --- read --------------------------------------------------------------------------

TEST_F(ObjectOpsTest, AReadWritesItsPartsToTheFilesByNature) {
  struct ReadCase {
    const char* name;
    const char* id;
    std::string smallFile;  // expected content of the first path
    std::string mainFile;   // expected content of the second path ("" : not made)
  };
  // The first path takes the small version if the object has one, and otherwise the content
  // itself; the second file is made only when there are two parts. Object 3 has both, so "small
  // cat" goes to the first path and the 700 bytes to the second, while the 3000 bytes of object 1
  // go to the first and the second path stays unused.
  const ReadCase cases[] = {
      {"content only: to the small file path", "00000000000000000001", ObjBinary(3000, 1), ""},
      {"content and small version", "00000000000000000003", "small cat", ObjBinary(700, 9)},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneSim phone(ObjPhoneState(), ObjPhoneSettings(nuvtest::TeCharset::Ucs2));
    kvcommltest::PhoneWireTrace trace;
    trace.Attach(phone);
    TaskPtyChannel channel(phone, Model9());
    const std::filesystem::path small = m_Dir / (std::string(c.id) + ".M");
    const std::filesystem::path main = m_Dir / (std::string(c.id) + ".T");
    // The first path already holds a file, so the case also shows that a good read replaces it.
    ObjWriteFile(small, "old small");
    KvsErrorRecord error{};
    ASSERT_NE(channel.task.BeginReadObject(&error, "PICTURES", c.id, small.c_str(), main.c_str()), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"AT+KPSR=\"" + std::string(c.id) + "\""});
    ASSERT_EQ(channel.finished.size(), 1u);
    EXPECT_EQ(channel.finished[0].Error, 0u) << channel.finished[0].AddInfo;
    EXPECT_EQ(ObjFileText(small), c.smallFile);
    EXPECT_EQ(std::filesystem::exists(main), !c.mainFile.empty());
    if (!c.mainFile.empty()) EXPECT_EQ(ObjFileText(main), c.mainFile);
    // Nothing but the files asked for is left in the folder.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir.path())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, c.mainFile.empty() ? 1u : 2u);
    // The folder is shared by both cases, so files left here would spoil the next count.
    std::filesystem::remove(small);
    std::filesystem::remove(main);
  }
}

TEST_F(ObjectOpsTest, AReadThatTimesOutIsRetriedTwiceAfterAT) {
  nuvtest::DialogueScript script;
  const std::string read = "AT+KPSR=\"00000000000000000001\"";
  // An empty answer list keeps the phone silent, so each read runs into its time-out, which on
  // virtual time costs no real waiting. The answered AT between two reads shows that the phone
  // still listens. Three reads and two ATs are the whole script: fewer would leave it unfinished,
  // and a further one would not match it.
  script.steps = {{read, {}, 0}, {"AT", {{0, "\r\nOK\r\n"}}, 0}, {read, {}, 0}, {"AT", {{0, "\r\nOK\r\n"}}, 0}, {read, {}, 0}};
  nuvtest::PhoneSim phone(script);
  TaskPtyChannel channel(phone, Model9());
  const std::filesystem::path small = m_Dir / "p.M";
  ObjWriteFile(small, "old");
  KvsErrorRecord error{};
  ASSERT_NE(channel.task.BeginReadObject(&error, "PICTURES", "00000000000000000001", small.c_str(), ""), 0u);
  ASSERT_TRUE(channel.WaitFinished());
  EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
  ASSERT_EQ(channel.finished.size(), 1u);
  EXPECT_EQ(channel.finished[0].Error, 2031u);
  // Since no data came, the file that was there before must be untouched.
  EXPECT_EQ(ObjFileText(small), "old");
  // The read's progress starts with (0, 0, 0) before any data flows.
  ASSERT_FALSE(channel.progress.empty());
  EXPECT_EQ(channel.progress[0], (std::array<std::uint64_t, 3>{0, 0, 0}));
}

// Makes `folder` take no new file, for root too; false when this machine
// cannot (then the case is skipped).
bool ObjMakeFolderTakeNoFile(const std::filesystem::path& folder, bool on) {
  if (on) std::filesystem::permissions(folder, std::filesystem::perms(0555));
  // Root is not held back by permission bits, so for root the folder is made immutable as well.
  // That needs a file system that knows the flag and the right to set it, so this step may fail.
  if (::geteuid() == 0) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first, so that only the immutable bit changes and the others are
    // written back as they were.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    if (!done) return false;
  }
  // The mode is restored only after the flag is cleared, because an immutable folder refuses a
  // change of its permissions too.
  if (!on) {
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    return true;
  }
  const std::filesystem::path probe = folder / "probe";
  // The folder is tried out rather than trusted: only a failed creation proves that it takes no
  // file. If the probe can be created, it is removed again and the answer is false.
  const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
  if (fd < 0) return true;
  ::close(fd);
  ::unlink(probe.c_str());
  return false;
}

TEST_F(ObjectOpsTest, AReadThatCannotWriteItsFileWholeLeavesTheOldFileAndNamesIt) {
  // A folder that takes no new file.
  {
    nuvtest::PhoneSim phone(ObjPhoneState(), ObjPhoneSettings(nuvtest::TeCharset::Ucs2));
    TaskPtyChannel channel(phone, Model9());
    const std::filesystem::path folder = m_Dir / "readonly";
    std::filesystem::create_directory(folder);
    const std::filesystem::path small = folder / "sunset.M";
    // Written while the folder still takes files; afterwards this would fail like any other new
    // file.
    ObjWriteFile(small, "old picture");
    // A failed attempt may already have changed the mode, so it is undone before the skip;
    // otherwise the temporary folder could not be cleared.
    if (!ObjMakeFolderTakeNoFile(folder, true)) {
      (void)ObjMakeFolderTakeNoFile(folder, false);
      GTEST_SKIP() << "this machine cannot make a folder that refuses root";
    }
    KvsErrorRecord error{};
    // A folder like this still lets an existing file be written. The read fails only because the
    // task first makes a new file beside the old one, and a task that wrote straight into the old
    // picture would not give the error expected here.
    ASSERT_NE(channel.task.BeginReadObject(&error, "PICTURES", "00000000000000000001", small.c_str(), ""), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    // Undone before the results are checked, so that a failed check does not leave a folder that
    // cannot be removed.
    ASSERT_TRUE(ObjMakeFolderTakeNoFile(folder, false));
    ASSERT_EQ(channel.finished.size(), 1u);
    EXPECT_EQ(channel.finished[0].Error, 2030u);
    // The error names the path the caller gave, not that of a temporary file.
    EXPECT_EQ(std::string(channel.finished[0].AddInfo), small.string());
    EXPECT_EQ(ObjFileText(small), "old picture");
  }
  // A part cut short by the file-size limit: no half file replaces the old one.
  {
    nuvtest::PhoneSim phone(ObjPhoneState(), ObjPhoneSettings(nuvtest::TeCharset::Ucs2));
    TaskPtyChannel channel(phone, Model9());
    const std::filesystem::path small = m_Dir / "cut.M";
    ObjWriteFile(small, "old picture");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it turns
    // into a failed write, and that is what the task has to handle.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit is lowered: a process may raise that again up to its hard limit, while a
    // lowered hard limit could not be raised without privilege.
    limited.rlim_cur = 1000;  // the picture has 3000 bytes
    KvsErrorRecord error{};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit holds for the whole test process, so the outcome is only noted here and asserted
    // after the limit and the signal handler are back. An ASSERT in between would return early and
    // leave both in force for the tests that follow.
    const std::uint32_t started = channel.task.BeginReadObject(&error, "PICTURES", "00000000000000000001", small.c_str(), "");
    const bool finished = started != 0 && channel.WaitFinished();
    (void)::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(finished);
    ASSERT_EQ(channel.finished.size(), 1u);
    EXPECT_EQ(channel.finished[0].Error, 2030u);
    EXPECT_EQ(std::string(channel.finished[0].AddInfo), small.string());
    EXPECT_EQ(ObjFileText(small), "old picture");
    // Only regular files directly in the folder count: the "readonly" folder of the first part is
    // a directory and its picture lies one level down, so just cut.M remains.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir.path())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "a temporary was left behind";
  }
}

// --- write and delete ----------------------------------------------------------------

TEST_F(ObjectOpsTest, WritesOfOneAndTwoFilesBecomeTheNewObjectsParts) {
  struct WriteCase {
    const char* name;
    std::string small;
    std::string main;  // empty: no second file
    std::string content;
    std::string optional;
  };
  // With one file, that file is the content. With two, the first path is the small version and
  // becomes the optional part, while the second becomes the content, the same split as in a read.
  const WriteCase cases[] = {
      {"one file", ObjBinary(1500, 3), "", ObjBinary(1500, 3), ""},
      {"a main part and its small version", "tiny", ObjBinary(2500, 5), ObjBinary(2500, 5), "tiny"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneSim phone(ObjPhoneState(), ObjPhoneSettings(nuvtest::TeCharset::Ucs2));
    TaskPtyChannel channel(phone, Model9());
    const std::filesystem::path small = m_Dir / "w.M";
    const std::filesystem::path main = m_Dir / "w.T";
    ObjWriteFile(small, c.small);
    if (!c.main.empty()) ObjWriteFile(main, c.main);
    KvsErrorRecord error{};
    ASSERT_NE(channel.task.BeginWriteObject(&error, "", "PICTURES", "Beach \xE2\x98\x80", "JPEG", small.c_str(),
                                            c.main.empty() ? "" : main.c_str()),
              0u);
    ASSERT_TRUE(channel.WaitFinished());
    ASSERT_EQ(channel.finished.size(), 1u);
    EXPECT_EQ(channel.finished[0].Error, 0u) << channel.finished[0].AddInfo;
    // The new object's identifier reaches the caller through the channel's anchors. Each case has
    // a fresh phone, so it is number 4 both times.
    const std::string id = channel.anchors[0];
    EXPECT_EQ(id, "00000000000000000004");
    phone.WithState([&](nuvtest::PhoneState& s) {
      const nuvtest::StoredObject* object = s.objectStore.Find(id);
      // A failed ASSERT leaves only the lambda, which must therefore return nothing. It keeps the
      // null pointer from being used below, and the test goes on after WithState.
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->data, c.content);
      EXPECT_EQ(object->optional, c.optional);
      EXPECT_EQ(object->name, "Beach \xE2\x98\x80");
      EXPECT_EQ(object->format, "JPEG");
    });
    for (const auto& p : channel.progress) {
      EXPECT_LE(p[1], p[2]);  // never more than expected
    }
    std::filesystem::remove(small);
    std::filesystem::remove(main);
  }
}

TEST_F(ObjectOpsTest, StartsRefusedBeforeAnyCommand) {
  const std::filesystem::path empty = m_Dir / "empty.M";
  const std::filesystem::path missing = m_Dir / "missing.M";
  const std::filesystem::path good = m_Dir / "good.M";
  ObjWriteFile(empty, "");
  ObjWriteFile(good, "bytes");
  // Put into a command as it stands, the quote would close the identifier early and the line ends
  // would turn the rest into two more commands, the first of them a dial.
  const std::string injected = "00000000000000000001\"\r\nATD0900123456;\r\nAT+KPSR=\"1";
  const std::string tooLong(101, 'A');
  struct RefusalCase {
    const char* name;
    int op;  // 0 write, 1 read, 2 delete
    std::string id;
    std::filesystem::path small;
    std::uint32_t error;
    std::uint32_t extError;
    std::string addInfo;
  };
  // Each row has one reason to fail: the identifier rows name a good file, and the file rows give
  // no identifier. A missing file is named in AddInfo, while the other refusals leave it empty and
  // are told apart by the extended error.
  const RefusalCase cases[] = {
      {"write of a missing file", 0, "", missing, 2023, 0, missing.string()},
      {"write of an empty file", 0, "", empty, 2002, 1014, ""},
      {"write over an identifier with a quote and line ends", 0, injected, good, 2002, 1007, ""},
      {"read of an identifier with a quote and line ends", 1, injected, good, 2002, 1007, ""},
      {"delete of an identifier with a quote and line ends", 2, injected, good, 2002, 1007, ""},
      {"delete of an identifier of 101 characters", 2, tooLong, good, 2002, 1007, ""},
      {"read of an identifier with a backslash", 1, "A\\B", good, 2002, 1007, ""},
  };
  // One phone and one task serve all rows, so a refusal that left the task busy or sent a line
  // would show in a later row or in the trace at the end.
  nuvtest::PhoneSim phone(ObjPhoneState(), ObjPhoneSettings(nuvtest::TeCharset::Ucs2));
  kvcommltest::PhoneWireTrace trace;
  trace.Attach(phone);
  TaskPtyChannel channel(phone, Model9());
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    KvsErrorRecord error{};
    // Starts at 1, so that a row whose op matches no branch fails the check for 0 instead of
    // passing.
    std::uint32_t started = 1;
    if (c.op == 0) started = channel.task.BeginWriteObject(&error, c.id.c_str(), "PICTURES", "x", "JPEG", c.small.c_str(), "");
    if (c.op == 1) started = channel.task.BeginReadObject(&error, "PICTURES", c.id.c_str(), c.small.c_str(), "");
    if (c.op == 2) started = channel.task.BeginDeleteObject(&error, "PICTURES", c.id.c_str());
    EXPECT_EQ(started, 0u);
    // The record was handed in zeroed, so the size shows that a refusal fills it in completely,
    // not just its error number.
    EXPECT_EQ(error.cbSize, 268u);
    EXPECT_EQ(error.Error, c.error);
    EXPECT_EQ(error.ExtError, c.extError);
    EXPECT_EQ(std::string(error.AddInfo), c.addInfo);
    EXPECT_TRUE(channel.task.IsReady());
  }
  // A refusal is told through the caller's record alone; the channel gets no finished report for
  // it.
  EXPECT_TRUE(channel.finished.empty());
  // The task is free for the next operation, and nothing reached the phone.
  KvsErrorRecord error{};
  ASSERT_NE(channel.task.BeginDeleteObject(&error, "PICTURES", "00000000000000000003"), 0u);
  ASSERT_TRUE(channel.WaitFinished());
  EXPECT_EQ(trace.Lines(), std::vector<std::string>{"AT+KPSD=\"00000000000000000003\""});
}

TEST_F(ObjectOpsTest, DeletesEndWithThePhonesAnswer) {
  struct DeleteCase {
    const char* name;
    const char* id;
    std::uint32_t error;
    std::uint32_t extError;
    bool stillStored;
  };
  for (const DeleteCase c : {DeleteCase{"a stored picture", "00000000000000000001", 0, 0, false},
                             DeleteCase{"an identifier the phone does not know", "00000000000000000099", 2002, 21, false}}) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneSim phone(ObjPhoneState(), ObjPhoneSettings(nuvtest::TeCharset::Ucs2));
    TaskPtyChannel channel(phone, Model9());
    KvsErrorRecord error{};
    ASSERT_NE(channel.task.BeginDeleteObject(&error, "PICTURES", c.id), 0u);
    ASSERT_TRUE(channel.WaitFinished());
    ASSERT_EQ(channel.finished.size(), 1u);
    EXPECT_EQ(channel.finished[0].Error, c.error);
    EXPECT_EQ(channel.finished[0].ExtError, c.extError);
    EXPECT_EQ(phone.WithState([&](nuvtest::PhoneState& s) { return s.objectStore.Find(c.id) != nullptr; }), c.stillStored);
    // The count tells the cases apart, as neither identifier is found afterwards: deleting one of
    // the three pictures leaves 2, while the unknown identifier leaves all 3, the hidden one
    // included.
    EXPECT_EQ(phone.WithState([](nuvtest::PhoneState& s) { return s.objectStore.objects.size(); }),
              c.error == 0 ? 2u : 3u);
  }
}

}  // namespace
