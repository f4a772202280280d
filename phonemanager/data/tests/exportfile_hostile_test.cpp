// The export file against failing disks and hostile files: a save that
// fails half way keeps the previous file, and a file from elsewhere is
// refused or bounded with a clear sentence.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/data/exportfile/ExportFileWriter.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "platform/text/CodePage.h"
#include "platform/core/Errors.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

using test::ReadFileText;

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ExportFileHostileTest : public test::ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    contacts_.push_back(test::SampleContact("A"));
    for (int i = 0; i < 50; ++i) {
      messages_.push_back(test::SampleMessage(0, -1, 1, std::string(4100 + i, 'a' + i % 26), "0611", 1700000000));
    }
  }
  ExportSource Source() const { return {contacts_, messages_, calls_, {}, {}}; }

  // Runs the save in a child process, as `setup` arranges it; the child's
  // exit status is the save's error number (0 on success).
  int SaveInChild(const fs::path& path, const std::function<void()>& setup) {
    const pid_t pid = fork();
    if (pid == 0) {
      setup();
      ExportWriteOptions options;
      const bool ok = CExportFileWriter::Write(path, Source(), options);
      _exit(ok ? 0 : static_cast<int>(plat::LastError() & 0xFF));
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
  }

  nuvtest::TempDir dir_;
  std::vector<std::unique_ptr<CContact>> contacts_;
  std::vector<std::unique_ptr<CMessageRecord>> messages_;
  std::vector<std::unique_ptr<CCallJournalRecord>> calls_;
};

TEST_F(ExportFileHostileTest, AFailedSaveKeepsThePreviousFileAndItsSideFiles) {
  const fs::path folder = dir_ / "profiles";
  fs::create_directory(folder);
  const fs::path path = folder / "Profile_0.dvz";
  ASSERT_TRUE(CExportFileWriter::Write(path, Source(), {}));
  const std::string before = ReadFileText(path);
  const std::string sideBefore = ReadFileText(folder / "Profile_0.dvz.7.txt");
  const std::vector<std::string> namesBefore = Names(folder);
  const std::string changed(6000, 'Z');
  messages_[7]->SetTextAndEncoding(&changed);

  struct Case {
    const char* what;
    std::function<void()> setup;
    int error;
  } const cases[] = {
      {"disk full",
       [] {
         signal(SIGXFSZ, SIG_IGN);
         const struct rlimit limit = {4096, 4096};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       static_cast<int>(plat::err::DiskFull)},
      {"read-only folder",
       [&] {
         chmod(dir_.path().c_str(), 0755);
         chmod(folder.c_str(), 0555);
         // Root writes anywhere: the child gives that up first.
         if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
       },
       static_cast<int>(plat::err::AccessDenied)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaveInChild(path, c.setup), c.error) << c.what;
    chmod(folder.c_str(), 0755);
    EXPECT_TRUE(ReadFileText(path) == before) << c.what;
    EXPECT_TRUE(ReadFileText(folder / "Profile_0.dvz.7.txt") == sideBefore) << c.what;
    EXPECT_EQ(Names(folder), namesBefore) << c.what << ": nothing left behind";
  }
  std::string error;
  EXPECT_FALSE(CExportFileWriter::Write(dir_ / "missing" / "x.dvz", Source(), {}, &error));
  EXPECT_EQ(plat::LastError(), plat::err::PathNotFound);
  EXPECT_NE(error.find("could not be saved"), std::string::npos) << error;
}

// A save killed half way (here by the file size limit, as a full quota or a
// crash would) leaves its hidden folder behind; the next save of that file
// removes it. A folder another writer still holds, the folders of other
// files, names that only look alike and a link stay as they are.
TEST_F(ExportFileHostileTest, ASaveKilledHalfWayLeavesNothingForTheNextSave) {
  const fs::path folder = dir_ / "profiles";
  fs::create_directory(folder);
  const fs::path path = folder / "Profile_0.dvz";
  const pid_t pid = fork();
  if (pid == 0) {
    const struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);  // SIGXFSZ ends the child in its first large write
    (void)CExportFileWriter::Write(path, Source(), {});
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not cut short";
  std::vector<std::string> left = Names(folder);
  ASSERT_EQ(left.size(), 1u) << "a killed save leaves its hidden folder";
  EXPECT_TRUE(left[0].starts_with(".Profile_0.dvz.new-")) << left[0];

  // A writer at work holds its folder locked.
  const fs::path live = folder / ".Profile_0.dvz.new-Live01";
  fs::create_directory(live);
  WriteText(live / "Profile_0.dvz", "half");
  const int held = open(live.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  WriteText(outside / "keep", "keep");
  const std::string kept[] = {".Other.dvz.new-Abc123", ".Profile_0.dvz.new-Abc1234", ".Profile_0.dvz.old-Abc123",
                              "Profile_0.dvz.new-Abc123"};
  for (const std::string& name : kept) fs::create_directory(folder / name);
  fs::create_directory_symlink(outside, folder / ".Profile_0.dvz.new-Link01");

  ASSERT_TRUE(CExportFileWriter::Write(path, Source(), {}));
  std::vector<std::string> expected = {".Profile_0.dvz.new-Link01", ".Profile_0.dvz.new-Live01", "Profile_0.dvz"};
  expected.insert(expected.end(), std::begin(kept), std::end(kept));
  for (const fs::path& side : CExportFileWriter::SideFilesOf(path)) expected.push_back(side.filename().string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(folder), expected);
  EXPECT_EQ(ReadFileText(live / "Profile_0.dvz"), "half");
  EXPECT_EQ(ReadFileText(outside / "keep"), "keep");
  close(held);

  // Once its writer is gone, the next save takes that folder away too.
  ASSERT_TRUE(CExportFileWriter::Write(path, Source(), {}));
  EXPECT_FALSE(fs::exists(live));
}

class HostileFile : public ExportFileHostileTest {
 protected:
  ExportReadStatus ReadFile(const std::string& text, ExportFileContent& out, std::string& error,
                            bool ownFile = false) {
    WriteText(dir_ / "in.dvz", text);
    ExportReadOptions options;
    options.ownFile = ownFile;
    return CExportFileReader::Read(dir_ / "in.dvz", options, out, &error);
  }
  const std::string header_ =
      "[INFOS]\r\nExportVersion=1\r\nTelPhoneStart=0\r\nTelSIMStart=0\r\nExportMode=5\r\nTelVCARDStart=0\r\n"
      "ContactStart=0\r\n";
};

TEST_F(HostileFile, SideFilesOutsideTheFolderAreNeverRead) {
  fs::create_directory(dir_ / "sub");
  WriteText(dir_ / "secret.txt", "SECRET");
  const fs::path inside = dir_ / "sub";
  const std::string names[] = {"../secret.txt", (dir_ / "secret.txt").string(), "..\\secret.txt", "/etc/passwd",
                               "in.dvz.1.txt/../../secret.txt"};
  for (const std::string& side : names) {
    ExportFileContent content;
    std::string error;
    ASSERT_EQ(ReadFile(header_ + "[SMS]\r\n0=0;-1;1;20240101120000;0611;line=20text;" + side + ";0;;-1;255;00000000000000\r\n",
                       content, error),
              ExportReadStatus::Read)
        << side;
    ASSERT_EQ(content.messages.size(), 1u) << side;
    EXPECT_EQ(content.messages[0]->text(), "line text") << side;
    ASSERT_EQ(content.notices.size(), 1u) << side;
    EXPECT_NE(content.notices[0].find("was not read"), std::string::npos) << content.notices[0];
  }
  // Saving over such a file deletes nothing outside its folder.
  ASSERT_TRUE(CExportFileWriter::Write(dir_ / "in.dvz", Source(), {}));
  EXPECT_EQ(ReadFileText(dir_ / "secret.txt"), "SECRET");
}

TEST_F(HostileFile, AReceivedFileQueuesNothing) {
  const std::string text = header_ +
                           "[SMS]\r\n0=1;3;2;20240101120000;0899123456;Call=20me;;0;;-1;255;00000000000000\r\n"
                           "Action_0=1;0;0;+33609001390;0;;;;;0;4\r\n";
  for (const bool own : {false, true}) {
    ExportFileContent content;
    std::string error;
    ASSERT_EQ(ReadFile(text, content, error, own), ExportReadStatus::Read);
    ASSERT_EQ(content.messages.size(), 1u);
    const CMessageRecord& m = *content.messages[0];
    EXPECT_EQ(m.text(), "Call me");
    EXPECT_EQ(m.pendingAction, own ? 1 : 0) << own;
    EXPECT_EQ(m.memory, own ? 1 : 0) << own;
    EXPECT_EQ(content.notices.size(), own ? 0u : 1u) << own;
  }
}

TEST_F(HostileFile, OversizedLinesAndLyingCountsAreBounded) {
  {
    std::ofstream out(dir_ / "in.dvz", std::ios::binary);
    out << header_ << "[0]\r\nLN=";
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << chunk;
    out << "\r\n";
  }
  ExportFileContent content;
  content.notices.push_back("kept");
  std::string error;
  EXPECT_EQ(CExportFileReader::Read(dir_ / "in.dvz", {}, content, &error), ExportReadStatus::Refused);
  EXPECT_NE(error.find("line longer than 4 MB"), std::string::npos) << error;
  EXPECT_EQ(content.notices, std::vector<std::string>{"kept"}) << "nothing of a refused file is handed out";

  ExportFileContent lying;
  ASSERT_EQ(ReadFile(header_ + "[0]\r\nESC=1\r\nLN=a\r\nNB=2000000000\r\n0=0;-1;1;0611;x\r\n[1]\r\nLN=b\r\nNB=-5\r\n",
                     lying, error),
            ExportReadStatus::Read);
  ASSERT_EQ(lying.contacts.size(), 2u);
  EXPECT_EQ(lying.contacts[0]->GetNumberCount(), 1);
  EXPECT_TRUE(lying.contacts[1]->HasOnlyPlaceholder());
}

// A line is bounded by itself, whichever line end closes it: lines that are
// long only together are read, and the limit holds to the byte.
TEST_F(HostileFile, TheLineLimitCountsEachLineToTheByte) {
  constexpr std::size_t kLimit = CExportFileReader::kMaxLineBytes;
  const std::string prefix = "[0]\r\nLN=";  // the key line's own bytes before the value
  struct Case {
    const char* what;
    std::string body;
    ExportReadStatus expected;
  };
  const Case cases[] = {
      {"a line of the limit", prefix + std::string(kLimit - 3, 'x') + "\r\n", ExportReadStatus::Read},
      {"one byte over", prefix + std::string(kLimit - 2, 'x') + "\r\n", ExportReadStatus::Refused},
      {"over at the end, no line end", prefix + std::string(kLimit - 2, 'x'), ExportReadStatus::Refused},
      {"long lines cut by lone CR",
       prefix + std::string(kLimit / 2, 'x') + "\r" + std::string(kLimit / 2, 'y') + "\r" + std::string(kLimit / 2, 'z') + "\r\n",
       ExportReadStatus::Read},
      {"long lines cut by lone LF",
       prefix + std::string(kLimit / 2, 'x') + "\n" + std::string(kLimit / 2, 'y') + "\n" + std::string(kLimit / 2, 'z') + "\n",
       ExportReadStatus::Read},
  };
  for (const Case& c : cases) {
    ExportFileContent content;
    std::string error;
    EXPECT_EQ(ReadFile(header_ + c.body, content, error), c.expected) << c.what << ": " << error;
  }
}

TEST_F(HostileFile, EveryContactWrittenIsReadWhateverItsFields) {
  contacts_.clear();
  contacts_.push_back(test::BareContact());
  auto cityOnly = std::make_unique<CContact>();
  cityOnly->SetText(ContactField::City, "Lyon");
  contacts_.push_back(std::move(cityOnly));
  contacts_.push_back(test::SampleContact("after"));
  ASSERT_TRUE(CExportFileWriter::Write(dir_ / "bare.dvz", Source(), {}));
  ExportFileContent content;
  ASSERT_EQ(CExportFileReader::Read(dir_ / "bare.dvz", {}, content), ExportReadStatus::Read);
  ASSERT_EQ(content.contacts.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) test::ExpectSameContact(*contacts_[i], *content.contacts[i], std::to_string(i));
}

}  // namespace
}  // namespace dravinsel

namespace dravinsel {
namespace {

// A profile file the Windows programs wrote holds its accents as Windows-1252
// bytes; on a UTF-8 page it opens with them right, and a file this program
// wrote on that page (UTF-8) reads the same.
TEST_F(HostileFile, AWindowsProfileFileOpensWithItsAccentsOnAUtf8Page) {
  const nuvtest::ScopedAnsiPage utf8(plat::kCodePageUtf8);
  ASSERT_TRUE(utf8.ok());
  const std::string windows = "Caf\xE9=20cr\xE8me=20\x80=20M\xFCller";
  const std::string ours = "Caf\xC3\xA9=20cr\xC3\xA8me=20\xE2\x82\xAC=20M\xC3\xBCller";
  for (const std::string& text : {windows, ours}) {
    ExportFileContent content;
    std::string error;
    ASSERT_EQ(ReadFile(header_ + "[SMS]\r\n0=0;-1;1;20240101120000;0611;" + text + ";;0;;-1;255;00000000000000\r\n",
                       content, error),
              ExportReadStatus::Read)
        << error;
    ASSERT_EQ(content.messages.size(), 1u);
    EXPECT_EQ(content.messages[0]->text(), "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC M\xC3\xBCller");
  }
  // A long text's side file is told apart on its own: the export file beside
  // it may be plain ASCII.
  std::string windowsLong;
  std::string utf8Long;
  for (int i = 0; i < 600; ++i) {
    windowsLong += "Gr\xFC\xDF \x80 ";
    utf8Long += "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC ";
  }
  for (const std::string& side : {windowsLong, utf8Long}) {
    WriteText(dir_ / "in.dvz.0.txt", side);
    ExportFileContent content;
    std::string error;
    ASSERT_EQ(ReadFile(header_ + "[SMS]\r\n0=0;-1;1;20240101120000;0611;x;in.dvz.0.txt;0;;-1;255;00000000000000\r\n",
                       content, error),
              ExportReadStatus::Read)
        << error;
    ASSERT_EQ(content.messages.size(), 1u);
    EXPECT_TRUE(content.messages[0]->text() == utf8Long) << content.messages[0]->text().substr(0, 40);
  }
}

// The other way round: a profile this program wrote on a UTF-8 locale opens
// under Windows-1252 with its accents right; one holding a script the page
// lacks keeps its bytes, so that saving it again loses nothing.
TEST_F(HostileFile, AProfileWrittenOnAUtf8PageOpensWithItsAccentsOn1252) {
  const nuvtest::ScopedAnsiPage western(plat::kCodePageWestern);
  ASSERT_TRUE(western.ok());
  struct Case {
    std::string written;
    std::string read;
  } const cases[] = {
      {"Caf\xC3\xA9=20cr\xC3\xA8me=20\xE2\x82\xAC", "Caf\xE9 cr\xE8me \x80"},
      {"Caf\xE9=20\x80", "Caf\xE9 \x80"},
      {"\xD0\x96\xD1\x83\xD0\xBA", "\xD0\x96\xD1\x83\xD0\xBA"},
  };
  for (const Case& c : cases) {
    ExportFileContent content;
    std::string error;
    ASSERT_EQ(ReadFile(header_ + "[SMS]\r\n0=0;-1;1;20240101120000;0611;" + c.written + ";;0;;-1;255;00000000000000\r\n",
                       content, error),
              ExportReadStatus::Read)
        << error;
    ASSERT_EQ(content.messages.size(), 1u);
    EXPECT_EQ(content.messages[0]->text(), c.read);
  }
}

}  // namespace
}  // namespace dravinsel
