// Simple MAPI's send: the message reaches the desktop's mail program (a
// stand-in "xdg-email" on PATH that writes down the words it was given) as
// its subject, attachments and plain addresses, and every refusal keeps the
// program from being started at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/mapi/SimpleMail.h"
#include "testing/TempDir.h"

namespace plat::mapi {
namespace {

namespace fs = std::filesystem;

// Each test sends the mail built by SupportMail through MAPISendMail and then looks at what the
// program found on PATH did. InstallStandIn writes that program as a shell script, which leaves
// its arguments in record_ for Recorded to read back; when record_ does not exist, the script
// never ran. PATH belongs to the whole process, so SetUp saves it and TearDown puts it back,
// whichever directory a test has set.
class SimpleMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Copied into a string because a later setenv may invalidate the pointer. An unset PATH is
    // restored as an empty one.
    savedPath_ = path != nullptr ? path : "";
    fs::create_directory(dir_ / "bin");
    record_ = dir_ / "record.txt";
    attachment_ = dir_ / "Dravinsel.rlg";
    std::ofstream(attachment_) << "log line\n";
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // A mail program that writes each argument on a line and ends with `status`.
  void InstallStandIn(int status) {
    // The interpreter is named by its full path because PATH will hold nothing but the bin
    // directory. The redirection truncates the record, so it shows the latest run only.
    const fs::path program = dir_ / "bin" / "xdg-email";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record_.string()
                           << "'\nexit " << status << "\n";
    // A file made by ofstream has no execute permission, and without it the script could not be
    // started.
    chmod(program.c_str(), 0755);
    // PATH is replaced, not extended, so a real xdg-email on the machine can't be picked up.
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  std::vector<std::string> Recorded() const {
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  MapiMessage SupportMail() const {
    MapiMessage message;
    message.subject = "Phone Manager Log File";
    message.recips.push_back({MAPI_TO, "support@example.org", "SMTP:support@example.org"});
    message.files.push_back({attachment_.string(), attachment_.string(), -1});
    return message;
  }

  nuvtest::TempDir dir_{"simplemail"};
  fs::path record_;
  fs::path attachment_;
  std::string savedPath_;
};

TEST_F(SimpleMailTest, TheMailProgramGetsTheSubjectAttachmentAndPlainAddress) {
  InstallStandIn(0);
  ASSERT_TRUE(IsSimpleMapiAvailable());
  MapiMessage message = SupportMail();
  // This address has no "SMTP:" prefix while the first recipient's has one, so both forms are
  // covered.
  message.recips.push_back({MAPI_CC, "Copy", "copy@example.org"});
  EXPECT_EQ(MAPISendMail(message, MAPI_DIALOG | MAPI_LOGON_UI), SUCCESS_SUCCESS);
  // The Cc option comes before the To address although that recipient was added last, and the
  // "SMTP:" prefix is gone.
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"--utf8", "--subject", "Phone Manager Log File", "--attach",
                                                  attachment_.string(), "--cc", "copy@example.org",
                                                  "support@example.org"}));
}

TEST_F(SimpleMailTest, RefusalsStartNoProgram) {
  struct RefusalCase {
    const char* what;
    std::function<void(MapiMessage&)> change;
    unsigned long flags;
    unsigned long result;
  };
  const RefusalCase cases[] = {
      {"no dialog: only the user sends", [](MapiMessage&) {}, 0, MAPI_E_NOT_SUPPORTED},
      {"a missing attachment", [&](MapiMessage& m) { m.files[0].pathName = (dir_ / "gone.rlg").string(); }, MAPI_DIALOG,
       MAPI_E_ATTACHMENT_NOT_FOUND},
      {"a folder as attachment", [&](MapiMessage& m) { m.files[0].pathName = dir_.path().string(); }, MAPI_DIALOG,
       MAPI_E_ATTACHMENT_NOT_FOUND},
      {"an address with a line break", [](MapiMessage& m) { m.recips[0].address = "SMTP:a@b.org\nBcc: c@d.org"; },
       MAPI_DIALOG, MAPI_E_INVALID_RECIPS},
      {"an address read as an option", [](MapiMessage& m) { m.recips[0].address = "--attach=/etc/shadow"; }, MAPI_DIALOG,
       MAPI_E_INVALID_RECIPS},
  };
  // A program that would succeed is in place, so a missing record can only come from the refusal.
  InstallStandIn(0);
  for (const RefusalCase& c : cases) {
    // Built anew for each case, so one case's change does not reach the next.
    MapiMessage message = SupportMail();
    c.change(message);
    EXPECT_EQ(MAPISendMail(message, c.flags), c.result) << c.what;
    EXPECT_FALSE(fs::exists(record_)) << c.what;
  }
}

TEST_F(SimpleMailTest, NoMailProgramOrItsFailureIsAFailure) {
  // The bin directory exists but is still empty here.
  setenv("PATH", (dir_ / "bin").c_str(), 1);
  EXPECT_FALSE(IsSimpleMapiAvailable());
  EXPECT_EQ(MAPISendMail(SupportMail(), MAPI_DIALOG), MAPI_E_FAILURE);
  InstallStandIn(4);
  EXPECT_EQ(MAPISendMail(SupportMail(), MAPI_DIALOG), MAPI_E_FAILURE) << "the action failed";
  // Exit status 2 is reported as a missing attachment even though the file exists: the result
  // follows the program's status.
  InstallStandIn(2);
  EXPECT_EQ(MAPISendMail(SupportMail(), MAPI_DIALOG), MAPI_E_ATTACHMENT_NOT_FOUND);
}

}  // namespace
}  // namespace plat::mapi
