// Handing a message to the mail program: the MIME form read back by
// Python's own email package, "xdg-email" (a stand-in on PATH that records
// the words it gets) given exactly the words meant, and the requests that
// can't go into a mail refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mapi/MailSend.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace plat::mapi {
namespace {

// Each test points PATH at a folder of its own, which decides whether a mail program is found. The
// fixture saves PATH first and puts it back afterwards, so later tests in the process see the real
// one.
class MailSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    archive_ = dir_.path() / "NUVDIAG.ZIP";
    std::string bytes;
    // As 7 is odd, i * 7 runs through all 256 byte values before repeating, so the 3000 bytes
    // include NUL, CR and LF and would show an attachment damaged by text handling.
    for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>((i * 7) & 0xFF));
    archiveBytes_ = bytes;
    std::ofstream(archive_, std::ios::binary) << bytes;
  }
  void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }
  void UsePath(const std::filesystem::path& folder) { ::setenv("PATH", folder.c_str(), 1); }

  std::string savedPath_;
  nuvtest::TempDir dir_{"mail-send"};
  // Python writes its result here, apart from the folder that holds the outbox and the archive.
  nuvtest::TempDir scratch_{"mail-oracle"};
  std::filesystem::path archive_;
  std::string archiveBytes_;
};

TEST_F(MailSendTest, WithoutAMailProgramTheMessageIsAMimeFileThatPythonsEmailPackageReads) {
  nuvtest::TempDir emptyPath("mail-nopath");
  // An empty folder as the whole PATH means no "xdg-email" can be found; the sender still counts
  // as available, because it then writes the message to a file in the outbox.
  UsePath(emptyPath.path());
  const auto outbox = dir_.path() / "outbox";
  DesktopMailSender sender(outbox);
  EXPECT_FALSE(DesktopMailSender::HasMailProgram());
  EXPECT_TRUE(sender.Available());
  ASSERT_EQ(sender.Send({.recipient = "support@example.org", .subject = "NUVDIAG.ZIP", .attachments = {archive_}}),
            mapierr::kSuccess);
  ASSERT_FALSE(sender.lastMimeFile().empty());
  struct stat info {};
  ASSERT_EQ(::stat(sender.lastMimeFile().c_str(), &info), 0);
  // The file holds the user's message and attachment, so no other account may read it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Prints the subject, the recipient, the number of named parts and the first one's name,
  // separated by '|', and writes the decoded attachment to the second argument for a byte
  // comparison.
  const std::string script =
      "import email, sys\n"
      "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
      "parts = [p for p in m.walk() if p.get_filename()]\n"
      "sys.stdout.write(m['Subject'] + '|' + m['To'] + '|' + str(len(parts)) + '|' + parts[0].get_filename() + '|')\n"
      "open(sys.argv[2], 'wb').write(parts[0].get_payload(decode=True))\n";
  const auto payload = scratch_.path() / "payload";
  // Python is named by its full path, since PATH now leads to an empty folder.
  const nuvtest::OracleRun run =
      nuvtest::RunOracle({"/usr/bin/python3", "-c", script, sender.lastMimeFile().string(), payload.string()}, scratch_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "NUVDIAG.ZIP|support@example.org|1|NUVDIAG.ZIP|");
  EXPECT_EQ(nuvtest::ReadWholeFile(payload), archiveBytes_);

  // A link planted where the next message would go is passed over, its target untouched.
  const auto victim = dir_.path() / "victim";
  std::ofstream(victim) << "keep";
  ASSERT_EQ(::symlink(victim.c_str(), (outbox / "message-1.eml").c_str()), 0);
  ASSERT_EQ(sender.Send({.recipient = "support@example.org", .subject = "NUVDIAG.ZIP", .attachments = {archive_}}),
            mapierr::kSuccess);
  EXPECT_EQ(sender.lastMimeFile().filename(), "message-2.eml");
  EXPECT_EQ(nuvtest::ReadWholeFile(victim), "keep");
}

TEST_F(MailSendTest, TheMailProgramGetsTheWordsAsGivenWithNoShellBetween) {
  nuvtest::TempDir bin("mail-bin");
  const auto record = dir_.path() / "words";
  {
    // The inner scope closes the script before it is run; Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream tool(bin.path() / "xdg-email");
    tool << "#!/bin/sh\nfor w in \"$@\"; do printf '%s\\n' \"$w\"; done > '" << record.string() << "'\nexit 0\n";
  }
  ::chmod((bin.path() / "xdg-email").c_str(), 0755);
  // PATH holds nothing but this folder, which is enough for the script: its shell is named by full
  // path and printf is built into it.
  UsePath(bin.path());
  DesktopMailSender sender(dir_.path() / "outbox");
  EXPECT_TRUE(DesktopMailSender::HasMailProgram());
  ASSERT_EQ(sender.Send({.recipient = "support@example.org", .subject = "Logs; $(touch x) `id`", .attachments = {archive_}}),
            mapierr::kSuccess);
  // No MIME file is written when the mail program takes the message.
  EXPECT_TRUE(sender.lastMimeFile().empty());
  // The script prints one word per line, so a subject split at its spaces would show up as extra
  // lines.
  EXPECT_EQ(nuvtest::ReadWholeFile(record), "--utf8\n--subject\nLogs; $(touch x) `id`\n--attach\n" + archive_.string() +
                                                "\nsupport@example.org\n");
  // A shell reading the subject would have run "touch x" and left that file in the current
  // directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
  // The mail program failing is a failure.
  {
    // Writing over the existing script keeps its 0755 mode, so it needs no second chmod.
    std::ofstream tool(bin.path() / "xdg-email");
    tool << "#!/bin/sh\nexit 4\n";
  }
  EXPECT_EQ(sender.Send({.recipient = "support@example.org", .subject = "NUVDIAG.ZIP", .attachments = {archive_}}),
            mapierr::kFailure);
}

TEST_F(MailSendTest, RequestsThatCantGoIntoAMailAreRefused) {
  // The link leads to the valid archive, so its refusal below is due to the link itself and not to
  // what it points at.
  const auto link = dir_.path() / "link.zip";
  ASSERT_EQ(::symlink(archive_.c_str(), link.c_str()), 0);
  struct RefusedMailCase {
    MailSendRequest request;
    std::uint32_t result;
  };
  // Each refused request has one thing wrong with it, and the last, with nothing wrong, shows that
  // the check does not simply refuse everything.
  const RefusedMailCase cases[] = {
      {{.recipient = "", .subject = "s"}, mapierr::kBadRecipient},
      {{.recipient = "a@b.c\r\nBcc: x@y.z", .subject = "s"}, mapierr::kBadRecipient},
      {{.recipient = "--attach=/etc/passwd", .subject = "s"}, mapierr::kBadRecipient},
      {{.recipient = "a b@c.d", .subject = "s"}, mapierr::kBadRecipient},
      {{.recipient = "a@b.c", .subject = "s\nBcc: x@y.z"}, mapierr::kBadText},
      {{.recipient = "a@b.c", .subject = "s", .attachments = {dir_.path() / "missing.zip"}}, mapierr::kAttachmentNotFound},
      {{.recipient = "a@b.c", .subject = "s", .attachments = {link}}, mapierr::kAttachmentNotFound},
      {{.recipient = "a@b.c", .subject = "s", .attachments = {dir_.path()}}, mapierr::kAttachmentNotFound},
      {{.recipient = "a@b.c", .subject = "NUVDIAG.ZIP", .attachments = {archive_}}, mapierr::kSuccess},
  };
  for (const RefusedMailCase& c : cases) EXPECT_EQ(CheckMailRequest(c.request), c.result) << c.request.recipient;
}

}  // namespace
}  // namespace plat::mapi
