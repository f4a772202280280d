// The diagnostic wizard driven through the UI test driver: the page flow
// and the report's life, the tracking files listed and zipped through the
// zip library bound by name (the archive checked by Info-ZIP's unzip and
// zipinfo), the mail handed over as a MIME file read by Python's email
// package, and links planted at the report and archive paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "diagnostic/DiagArchive.h"
#include "diagnostic/DiagnosticApp.h"
#include "diagnostic/PSheetWiz.h"
#include "diagnostic/TrackingFiles.h"
#include "platform/files/Locations.h"
#include "platform/mapi/MailSend.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ReportList.h"
#include "platform/messages/Messages.h"
#include "platform/registry/Registry.h"
#include "testing/OracleProcess.h"
#include "testing/ProgramProcess.h"
#include "testing/TempDir.h"
#include "testing/TrustedDataRoot.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvdiag {
namespace {

using plat::ui::ID_WIZBACK;
using plat::ui::ID_WIZFINISH;
using plat::ui::ID_WIZNEXT;

class DiagWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)plat::ui::EnsureQtApplication();
    root_.emplace(std::filesystem::path(DZIP_PROVIDER).parent_path(), "nuvtest-diag");
    if (!root_->trusted()) GTEST_FAIL() << root_->why();
    plat::ResetLocations();
    temp_ = plat::LocationPath(plat::Location::Temp);
    ui_.emplace();
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    plat::mapi::SetMailSender(nullptr);
    ui_.reset();
    root_.reset();
    plat::ResetLocations();
  }
  void ProvideZip() { root_->Provide(DZIP_PROVIDER, "dzip32.so"); }
  std::filesystem::path Log(const std::string& name, const std::string& bytes) {
    const auto path = temp_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::uint32_t Page() const { return ui_->Active().templateId(); }
  // From the welcome page with "only send my tracking files" to the
  // tracking files, and with `pages` more Next presses beyond.
  void SendOnly(int pages = 0) {
    ui_->Click(CPPageWiz1::kSendOnly);
    for (int i = 0; i <= pages; ++i) ui_->Click(ID_WIZNEXT);
  }
  int Run(CPSheetWiz& sheet, const std::function<void()>& script) {
    return ui_->RunModal([&] { return sheet.DoModal(); }, [&] {
      ui_->Pump();
      script();
    });
  }
  std::vector<std::string> Column(int column) {
    auto& list = ui_->Active().Item<plat::ui::ReportList>(CPPageWiz41::kFileList);
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetItemCount(); ++i) texts.push_back(list.GetItemText(i, column));
    return texts;
  }
  nuvtest::OracleRun Tool(std::vector<std::string> argv) { return nuvtest::RunOracle(argv, scratch_.path()); }
  std::vector<std::string> ZipNames(const std::filesystem::path& archive) {
    const nuvtest::OracleRun run = Tool({"/usr/bin/zipinfo", "-1", archive.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    std::string line;
    for (char c : run.out) {
      if (c != '\n') {
        line.push_back(c);
        continue;
      }
      names.push_back(line);
      line.clear();
    }
    return names;
  }
  void Shot(const std::string& name) {
    std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui_->Active().GetParent()->widget(),
                                              std::filesystem::path(NUV_SCREENSHOT_DIR) / ("diag_" + name + ".png")));
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : ui_->MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  std::optional<nuvtest::TrustedDataRoot> root_;
  std::filesystem::path temp_;
  std::optional<nuvtest::UiDriver> ui_;
  nuvtest::TempDir scratch_{"diag-oracle"};
  std::string savedPath_;
};

TEST_F(DiagWizardTest, SendingOnlyGoesToTheTrackingFilesWithoutAReportAndBackReturnsToTheWelcome) {
  Log("nuvgprs.rlg", "x");
  CPSheetWiz sheet(1, nullptr, 0, false);
  const int result = Run(sheet, [&] {
    ASSERT_EQ(Page(), kPage1);
    Shot("page1");
    ui_->Click(CPPageWiz1::kSendOnly);
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage41);
    EXPECT_FALSE(sheet.reportOpen());
    EXPECT_FALSE(std::filesystem::exists(temp_ / "NUVWDIAG.rlg"));
    ui_->Click(ID_WIZBACK);
    EXPECT_EQ(Page(), kPage1);
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
}

TEST_F(DiagWizardTest, TheReportLivesFromYesUntilBackToTheWelcomeOrTheEnd) {
  CPSheetWiz sheet(1, nullptr, 0, false);
  const int result = Run(sheet, [&] {
    ui_->Click(CPPageWiz1::kRunDiagnostics);
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage21);
    Shot("page21");
    ASSERT_TRUE(sheet.reportOpen());
    struct stat info {};
    ASSERT_EQ(::lstat(sheet.reportPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ui_->Click(ID_WIZBACK);  // back to the welcome: the report goes
    ASSERT_EQ(Page(), kPage1);
    EXPECT_FALSE(sheet.reportOpen());
    EXPECT_FALSE(std::filesystem::exists(temp_ / "NUVWDIAG.rlg"));
    ui_->Click(ID_WIZNEXT);  // a fresh report
    ASSERT_EQ(Page(), kPage21);
    EXPECT_TRUE(std::filesystem::exists(temp_ / "NUVWDIAG.rlg"));
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(temp_ / "NUVWDIAG.rlg")) << "Cancel deletes the report";
}

TEST_F(DiagWizardTest, ALinkPlantedAtTheReportPathIsRemovedNotFollowed) {
  const auto victim = temp_ / "victim.txt";
  std::ofstream(victim) << "keep";
  ASSERT_EQ(::symlink(victim.c_str(), (temp_ / "NUVWDIAG.rlg").c_str()), 0);
  CPSheetWiz sheet(1, nullptr, 0, false);
  (void)Run(sheet, [&] {
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage21);
    struct stat info {};
    ASSERT_EQ(::lstat(sheet.reportPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(nuvtest::ReadWholeFile(victim), "keep");
}

TEST_F(DiagWizardTest, TheTrackingFilesAndTheirPreviousGenerationsAreArchivedByteForByte) {
  ProvideZip();
  const std::string big(1536, 'b');
  Log("dravinsel.rlg", "x");
  Log("nuvgprs.rlg", std::string(1535, 'a'));
  Log("nuvgprs_.rlg", "older generation");
  Log("WiFiStartup.rlg", big);
  Log("pelxan_.rlg", "only the old one");  // no main file: not listed
  Log("velmoran/log/kv_dvm.rlg", "multimedia");
  const auto planted = temp_ / "NUVDIAG.ZIP";
  const auto victim = temp_ / "victim.txt";
  std::ofstream(victim) << "keep";
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  nuvtest::TempDir outbox("diag-outbox");
  nuvtest::TempDir emptyPath("diag-nopath");
  ::setenv("PATH", emptyPath.path().c_str(), 1);
  plat::mapi::DesktopMailSender mail(outbox.path());
  plat::mapi::SetMailSender(&mail);
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVDiag").SetString("SupportAddress", "support@example.org");
  nuvtest::TempDir copy("diag-copy");
  ui_->AnswerNextMessageBox(plat::ui::IDOK);  // where the saved message is
  CPSheetWiz sheet(1, nullptr, 0, false);
  const int result = Run(sheet, [&] {
    ui_->Click(CPPageWiz1::kSendOnly);
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage41);
    Shot("page41");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"dravinsel.rlg", "nuvgprs.rlg", "wifistartup.rlg",
                                                   "velmoran/log/kv_dvm.rlg"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1 KB", "1 KB", "2 KB", "1 KB"}));
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage42);
    Shot("page42");
    EXPECT_TRUE(ui_->IsChecked(CPPageWiz42::kByMail));
    // No opener on the path: the page says where the file stays.
    EXPECT_EQ(ui_->Text(CPPageWiz42::kFolderText), "The diagnostic file is " + (temp_ / "NUVDIAG.ZIP").string() + ".");
    std::filesystem::copy_file(planted, copy.path() / "NUVDIAG.ZIP");
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage5);
    Shot("page5");
    ui_->Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(nuvtest::ReadWholeFile(victim), "keep");
  const auto archive = copy.path() / "NUVDIAG.ZIP";
  EXPECT_EQ(Tool({"/usr/bin/unzip", "-t", archive.string()}).exitCode, 0);
  std::vector<std::string> names = ZipNames(archive);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"WiFiStartup.rlg", "dravinsel.rlg", "kv_dvm.rlg", "nuvgprs.rlg",
                                             "nuvgprs_.rlg"}));
  EXPECT_EQ(Tool({"/usr/bin/unzip", "-p", archive.string(), "nuvgprs_.rlg"}).out, "older generation");
  EXPECT_EQ(Tool({"/usr/bin/unzip", "-p", archive.string(), "WiFiStartup.rlg"}).out, big);
  // No mail program took it: the user was told where the message and the
  // archive are, and the archive stays for it.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find(mail.lastMimeFile().string()), std::string::npos) << Boxes()[0];
  EXPECT_EQ(nuvtest::ReadWholeFile(planted), nuvtest::ReadWholeFile(archive));
  // The mail as the mail program would get it.
  ASSERT_FALSE(mail.lastMimeFile().empty());
  const std::string script =
      "import email, sys\n"
      "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
      "parts = [p for p in m.walk() if p.get_filename()]\n"
      "sys.stdout.write(m['Subject'] + '|' + m['To'] + '|' + parts[0].get_filename())\n"
      "open(sys.argv[2], 'wb').write(parts[0].get_payload(decode=True))\n";
  const auto attached = scratch_.path() / "attached.zip";
  const nuvtest::OracleRun parsed =
      Tool({"/usr/bin/python3", "-c", script, mail.lastMimeFile().string(), attached.string()});
  ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "NUVDIAG.ZIP|support@example.org|NUVDIAG.ZIP");
  EXPECT_EQ(nuvtest::ReadWholeFile(attached), nuvtest::ReadWholeFile(archive));
}

TEST_F(DiagWizardTest, NoTrackingFileLeavesOnlyNoAndAnUnreadableOneIsListedWithoutASize) {
  CPSheetWiz sheet(1, nullptr, 0, false);
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  ui_->AnswerNextMessageBox(plat::ui::IDOK);  // the page listed again after Back
  (void)Run(sheet, [&] {
    ui_->Click(CPPageWiz1::kSendOnly);
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage41);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"No file found."}));
    EXPECT_TRUE(ui_->IsChecked(CPPageWiz41::kNo));
    EXPECT_FALSE(ui_->IsEnabled(CPPageWiz41::kYes));
    ui_->Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), kPage5);
    ui_->Click(ID_WIZBACK);
    ASSERT_EQ(Page(), kPage41);
    ui_->Click(plat::ui::IDCANCEL);
  });
  // A main file that can't be opened (a link) is listed with "?" and the rest follows.
  ASSERT_EQ(::symlink("/nonexistent", (temp_ / "dravinsel.rlg").c_str()), 0);
  Log("nuvgprs.rlg", "readable");
  CPSheetWiz again(1, nullptr, 0, false);
  (void)Run(again, [&] {
    ui_->Click(CPPageWiz1::kSendOnly);
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage41);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"?", "1 KB"}));
    EXPECT_TRUE(ui_->IsEnabled(CPPageWiz41::kYes));
    ui_->Click(plat::ui::IDCANCEL);
  });
}

TEST_F(DiagWizardTest, WithoutTheZipLibraryTheWizardSaysWhereTheFilesAreAndGoesOn) {
  Log("NUVGPRS.rlg", "x");
  CPSheetWiz sheet(1, nullptr, 0, false);
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  const int result = Run(sheet, [&] {
    (void)sheet.OpenReport();  // as a diagnostics run has it
    SendOnly();
    ASSERT_EQ(Page(), kPage41);
    ui_->Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), kPage41);  // the wizard goes on: "No" or Back are still there
    ui_->Click(CPPageWiz41::kNo);
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage5);
    ui_->Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"dzip32.dll file not found: the tracking files could not be compressed. "
                                               "They are in the folder " + temp_.string() + "."}));
  EXPECT_TRUE(std::filesystem::exists(sheet.reportPath())) << "the report stays for the user to send";
  EXPECT_TRUE(std::filesystem::exists(temp_ / "NUVGPRS.rlg"));
}

// A stand-in for a desktop program on PATH: a shell script ending with `code`.
void FakeDesktopProgram(const std::filesystem::path& folder, const std::string& name, int code) {
  const auto path = folder / name;
  std::ofstream(path) << "#!/bin/sh\nexit " << code << "\n";
  ::chmod(path.c_str(), 0755);
}

TEST_F(DiagWizardTest, AMailNoProgramTookShowsWhereItIsAndAFailingOneSaysSo) {
  ProvideZip();
  Log("NUVGPRS.rlg", "connection manager");
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVDiag").SetString("SupportAddress", "support@example.org");
  nuvtest::TempDir bin("diag-bin");
  ::setenv("PATH", bin.path().c_str(), 1);
  nuvtest::TempDir outbox("diag-outbox");
  plat::mapi::DesktopMailSender mail(outbox.path());
  plat::mapi::SetMailSender(&mail);

  // A mail program that fails: 7039, then 7032, and the page stays.
  FakeDesktopProgram(bin.path(), "xdg-email", 4);
  CPSheetWiz failing(1, nullptr, 0, false);
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  (void)Run(failing, [&] {
    SendOnly(1);
    ASSERT_EQ(Page(), kPage42);
    ui_->Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), kPage42);
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "There is no e-mail client defined by default or the client is not configured.\nPlease check.",
                         "Cannot create the email message."}));
  EXPECT_TRUE(mail.lastMimeFile().empty());

  // No mail program: the message is saved, and the user told where it and
  // the archive are, with the folder opened on request.
  std::filesystem::remove(bin.path() / "xdg-email");
  FakeDesktopProgram(bin.path(), "xdg-open", 0);
  ui_->ClearRecords();
  CPSheetWiz saving(1, nullptr, 0, false);
  ui_->AnswerNextMessageBox(plat::ui::IDYES);
  (void)Run(saving, [&] {
    SendOnly(2);
    ASSERT_EQ(Page(), kPage5);
    ui_->Click(ID_WIZFINISH);
  });
  ASSERT_FALSE(mail.lastMimeFile().empty());
  const std::filesystem::path archive = temp_ / "NUVDIAG.ZIP";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"No e-mail program took the message to support. It was saved as\n" +
                                               mail.lastMimeFile().string() + "\nwith the diagnostic file\n" +
                                               archive.string() +
                                               "\nattached: send it from your e-mail program.\n\n"
                                               "Open the folder containing it?"}));
  EXPECT_TRUE(std::filesystem::exists(mail.lastMimeFile()));
  EXPECT_EQ(Tool({"/usr/bin/unzip", "-t", archive.string()}).exitCode, 0) << "the archive the box names stays";
}

// A mail program that took the message attaches the archive only when the
// user sends it, after the wizard may have ended: the archive stays.
TEST_F(DiagWizardTest, TheArchiveAMailProgramTookStaysAfterTheEnd) {
  ProvideZip();
  Log("NUVGPRS.rlg", "connection manager");
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVDiag").SetString("SupportAddress", "support@example.org");
  nuvtest::TempDir bin("diag-bin");
  ::setenv("PATH", bin.path().c_str(), 1);
  FakeDesktopProgram(bin.path(), "xdg-email", 0);
  nuvtest::TempDir outbox("diag-outbox");
  plat::mapi::DesktopMailSender mail(outbox.path());
  plat::mapi::SetMailSender(&mail);
  CPSheetWiz sheet(1, nullptr, 0, false);
  const int result = Run(sheet, [&] {
    SendOnly(2);
    ASSERT_EQ(Page(), kPage5);
    ui_->Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(mail.lastMimeFile().empty()) << "the mail program took it";
  EXPECT_EQ(Tool({"/usr/bin/unzip", "-t", (temp_ / "NUVDIAG.ZIP").string()}).exitCode, 0)
      << "the attachment is still there for the mail program";
}

// A mail program whose send dialog the user closes: no mail left, so the
// wizard does not thank the user for one. Nothing failed either, so no box:
// the page stays for the other method, which then finishes.
class ClosedMailDialog : public plat::mapi::MailSender {
 public:
  bool Available() override { return true; }
  std::uint32_t Send(const plat::mapi::MailSendRequest&) override {
    ++sends;
    return plat::mapi::mapierr::kUserAbort;
  }
  int sends = 0;
};

TEST_F(DiagWizardTest, ClosingTheMailProgramsDialogKeepsThePageForTheOtherMethod) {
  ProvideZip();
  Log("NUVGPRS.rlg", "connection manager");
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVDiag").SetString("SupportAddress", "support@example.org");
  nuvtest::TempDir bin("diag-bin");
  ::setenv("PATH", bin.path().c_str(), 1);  // no opener: the other method only says where the file is
  ClosedMailDialog mail;
  plat::mapi::SetMailSender(&mail);
  CPSheetWiz sheet(1, nullptr, 0, false);
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  const int result = Run(sheet, [&] {
    SendOnly(1);
    ASSERT_EQ(Page(), kPage42);
    ASSERT_TRUE(ui_->IsChecked(CPPageWiz42::kByMail));
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage42);
    EXPECT_TRUE(Boxes().empty());
    ui_->Click(CPPageWiz42::kOtherMethod);
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage5);
    ui_->Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(mail.sends, 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"The diagnostic file is " + (temp_ / "NUVDIAG.ZIP").string() + "."});
}

// Without a mail program, "By another method" is the only road: whether the
// desktop has no opener at all or its opener shows no folder, the user is
// told where the archive is and the wizard goes on to its last page.
TEST_F(DiagWizardTest, WithoutAFileManagerTheWizardSaysWhereTheArchiveIsAndFinishes) {
  ProvideZip();
  Log("NUVGPRS.rlg", "connection manager");
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVDiag").DeleteValue("SupportAddress");
  const std::filesystem::path archive = temp_ / "NUVDIAG.ZIP";
  struct OpenerCase {
    const char* what;
    int opener;  // xdg-open's exit code, -1: none on the path
    std::string pageText;
    std::string box;
  };
  const OpenerCase cases[] = {
      {"no opener", -1, "The diagnostic file is " + archive.string() + ".",
       "The diagnostic file is " + archive.string() + "."},
      {"no file manager for folders", 3, "The folder containing the diagnostic file NUVDIAG.ZIP will be opened.",
       "Cannot open the temporary file.\nThe diagnostic file is " + archive.string() + "."},
  };
  for (const OpenerCase& c : cases) {
    nuvtest::TempDir bin("diag-bin");
    ::setenv("PATH", bin.path().c_str(), 1);
    if (c.opener >= 0) FakeDesktopProgram(bin.path(), "xdg-open", c.opener);
    ui_->ClearRecords();
    CPSheetWiz sheet(1, nullptr, 0, false);
    ui_->AnswerNextMessageBox(plat::ui::IDOK);
    (void)Run(sheet, [&] {
      SendOnly(1);
      ASSERT_EQ(Page(), kPage42);
      EXPECT_TRUE(ui_->IsChecked(CPPageWiz42::kOtherMethod));
      EXPECT_FALSE(ui_->IsEnabled(CPPageWiz42::kByMail));
      EXPECT_EQ(ui_->Text(CPPageWiz42::kFolderText), c.pageText) << c.what;
      ui_->Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), kPage5) << c.what;
      ui_->Click(ID_WIZFINISH);
    });
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box}) << c.what;
    EXPECT_EQ(Tool({"/usr/bin/unzip", "-t", archive.string()}).exitCode, 0) << "the archive the box names stays";
  }
}

// The phone and connection managers run on the data root and write their
// tracking files under their own names; the wizard lists and zips them.
TEST_F(DiagWizardTest, TheTrackingFilesTheProgramsWroteAreListedAndZipped) {
  ProvideZip();
  const plat::RegistryBackend savedBackend = plat::SelectedRegistryBackend();
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);  // the programs' hives
  // The phone manager opens its demonstration profile without asking; the
  // connection manager starts in the tray.
  struct Setting {
    const char* key;
    const char* name;
    std::uint32_t value;
  };
  const Setting settings[] = {
      {"Software\\NUV\\Dravinsel\\Settings", "NumberProfile", 1},  {"Software\\NUV\\Dravinsel\\Settings", "DefaultProfile", 0},
      {"Software\\NUV\\Dravinsel\\Settings", "ManualSelectProfile", 0},
      {"Software\\NUV\\Dravinsel\\Settings", "ProfileNumber", 1},  {"Software\\NUV\\Dravinsel\\Profile_0", "Virtual", 1},
      {"Software\\NUV\\Dravinsel\\Profile_0", "ProfileNumber", 0}, {"Software\\NUV\\NUVGPRS\\Settings", "IsFirstLaunch", 0},
      {"Software\\NUV\\NUVGPRS\\Settings", "HidePreview", 1},
  };
  for (const Setting& setting : settings)
    ASSERT_EQ(plat::RegKey::Create(plat::HKeyCurrentUser, setting.key).SetDword(setting.name, setting.value), plat::err::Success);
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Profile_0").SetString("Name", "Demonstration");
  // How the suite's other programs end each: the phone manager closes (a
  // close its opening still ignores is asked again), the connection
  // manager's close only hides it in the tray, WM_QUIT ends it.
  struct Program {
    std::filesystem::path path;
    std::vector<std::string> arguments;
    const char* windowClass;
    plat::MessageId end;
  };
  const Program programs[] = {{DRAVINSEL_PROGRAM, {}, "NUV_DRAVINSEL", plat::WM_CLOSE},
                              {NUVGPRS_PROGRAM, {"tray"}, "NUVGPRS", plat::WM_QUIT}};
  ::setenv("NUV_STANDIN_TRAY", "1", 1);  // the offscreen platform has no tray of its own
  for (const Program& program : programs) {
    const pid_t pid = nuvtest::StartProgram(program.path, program.arguments);
    ASSERT_GT(pid, 0) << program.path;
    plat::WindowHandle window;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!window && std::chrono::steady_clock::now() < end && !nuvtest::ProgramEnded(pid)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      window = plat::FindWindow(program.windowClass);
    }
    ASSERT_TRUE(window) << program.path << " showed no window";
    int ended = -1;
    const auto closeBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ended < 0 && std::chrono::steady_clock::now() < closeBy) {
      if (plat::IsWindow(window)) (void)plat::PostMessage(window, program.end, 0, 0);
      ended = nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(1), false);
    }
    if (ended < 0) ended = nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(0));
    EXPECT_EQ(ended, 0) << program.path << " did not end cleanly";
  }
  ::unsetenv("NUV_STANDIN_TRAY");
  plat::SelectRegistryBackend(savedBackend);

  std::vector<std::string> listed;
  CPSheetWiz sheet(1, nullptr, 0, false);
  (void)Run(sheet, [&] {
    SendOnly();
    ASSERT_EQ(Page(), kPage41);
    listed = Column(0);
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage42);
    sheet.KeepArchive(true);
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_NE(std::find(listed.begin(), listed.end(), "dravinsel.rlg"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "nuvgprs.rlg"), listed.end());
  const nuvtest::OracleRun zipped = Tool({"/usr/bin/unzip", "-l", (temp_ / "NUVDIAG.ZIP").string()});
  ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
  EXPECT_NE(zipped.out.find(" Dravinsel.rlg\n"), std::string::npos) << zipped.out;
  EXPECT_NE(zipped.out.find(" NUVGPRS.rlg\n"), std::string::npos) << zipped.out;
}

// The run and test scripts put the build's providers under the data root,
// where the wizard binds the zip library.
TEST_F(DiagWizardTest, TheScriptsInstallTheZipLibraryWhereTheWizardLoadsIt) {
  const std::filesystem::path build = std::filesystem::path(DZIP_PROVIDER).parent_path().parent_path();
  const nuvtest::OracleRun installed = Tool({"/bin/sh", INSTALL_PROVIDERS_SCRIPT, build.string()});
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  Log("NUVGPRS.rlg", "connection manager");
  CPSheetWiz sheet(1, nullptr, 0, false);
  (void)Run(sheet, [&] {
    SendOnly(1);
    EXPECT_EQ(Page(), kPage42);
    sheet.KeepArchive(true);
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
  EXPECT_EQ(Tool({"/usr/bin/unzip", "-t", (temp_ / "NUVDIAG.ZIP").string()}).exitCode, 0);
}

TEST_F(DiagWizardTest, OnlyTheValueOneOfWiFiOptionOffersTheWirelessTests) {
  struct WlanOptionCase {
    std::optional<std::uint32_t> value;
    bool offered;
  };
  const WlanOptionCase cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {2, false}};
  for (const WlanOptionCase& c : cases) {
    auto install = plat::RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\Dravinsel\\Install");
    (void)install.DeleteValue("WiFiOption");
    if (c.value) (void)install.SetDword("WiFiOption", *c.value);
    EXPECT_EQ(CDiagnosticApp::ReadWlanOption(), c.offered) << (c.value ? *c.value : 99);
  }
}

// The program as a user starts it, on a fresh data root: before the wizard
// shows, its wireless LAN detector has its start-up log in the temporary
// folder and has loaded the access library into it.
TEST_F(DiagWizardTest, TheProgramStartedOnAFreshRootWritesTheWirelessStartUpLog) {
  root_->Provide(W32N55_PROVIDER, "W32N55.so");
  const std::filesystem::path log = temp_ / "WiFiStartup.rlg";
  ASSERT_FALSE(std::filesystem::exists(log));
  const pid_t program = nuvtest::StartProgram(NUVDIAG_PROGRAM);
  ASSERT_GT(program, 0);
  std::string text;
  for (int i = 0; i < 1200 && text.find("WiFi : Loading functions.") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    text = nuvtest::ReadWholeFile(log);
  }
  const bool running = nuvtest::WaitForProgramEnd(program, std::chrono::seconds(0)) < 0;  // killed now
  EXPECT_TRUE(running) << "the wizard should still be waiting for the user";
  EXPECT_NE(text.find("WiFi : Loading functions."), std::string::npos) << log << ":\n" << text;
}

}  // namespace
}  // namespace nuvdiag
