// The diagnostic command and the emergency call on a real phone (the phone
// simulator on COM4). With the diagnostic tool installed the program asks,
// waits a bounded time for a reading of the poll thread, runs the save
// question and closes before the tool starts; without it the support mail
// goes to the desktop's mail program (stand-ins found on PATH as the real
// ones are) with the log file this instance writes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "connect/app/tracelog/LogSink.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/tests/RealPhoneFixture.h"
#include "phonemanager/ui/calls/VoiceCallDlg.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"
#include "testing/TempDir.h"

namespace dravinsel::frametest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> DiagnosticRecordLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class DiagnosticCommandTest : public RealPhoneFixture {
 protected:
  void SetUp() override {
    RealPhoneFixture::SetUp();
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    fs::create_directories(bin_.path());
    // No mail program but the test's own, unless one is put there.
    setenv("PATH", bin_.path().c_str(), 1);
  }
  void TearDown() override {
    RealPhoneFixture::TearDown();
    setenv("PATH", savedPath_.c_str(), 1);
  }
  // A program that writes its arguments, one a line, into `record`.
  static void WriteRecordingProgram(const fs::path& program, const fs::path& record) {
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string()
                           << "'\necho started >> '" << record.string() << "'\n";
    chmod(program.c_str(), 0755);
  }
  void InstallDiagnosticTool() {
    fs::create_directories(tool_.path());
    WriteRecordingProgram(tool_ / "NUVDiag", toolRecord_);
    auto install = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Dravinsel\\Install");
    (void)install.SetString("CommonPath", tool_.path().string() + "/");
  }
  void InstallMailProgram() { WriteRecordingProgram(bin_ / "xdg-email", mailRecord_); }
  void StartOnThePhone() {
    PreparePhone();
    Start();
    ASSERT_TRUE(PumpUntil([&] { return app_->GetSyncManager()->IsPhoneDataAvailable(); }));
    ASSERT_FALSE(app_->GetSyncManager()->IsVirtualProfile(-1));
  }
  // Waits, within a bound, until the program the frame started (it ends
  // at once, and the program launcher collects its end) wrote `record`.
  static void WaitForRecord(const fs::path& record) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && DiagnosticRecordLines(record).empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  nuvtest::TempDir bin_{"diagbin"};
  nuvtest::TempDir tool_{"diagtool"};
  fs::path toolRecord_ = tool_ / "started.txt";
  fs::path mailRecord_ = bin_ / "mail.txt";
  std::string savedPath_;
};

TEST_F(DiagnosticCommandTest, WithTheToolTheProgramClosesAndThenStartsIt) {
  InstallDiagnosticTool();
  StartOnThePhone();
  EXPECT_TRUE(Frame().CommandState(32886).enabled);
  ui.AnswerNextMessageBox(plat::ui::IDYES);
  Frame().SendCommand(32886);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u) << "nothing changed: no save question";
  const std::string& question = ui.MessageBoxes()[0].text;
  EXPECT_TRUE(question.starts_with("Warning:\nTo use the ")) << question;
  EXPECT_TRUE(question.ends_with(", you must close the current application.\nContinue?")) << question;
  EXPECT_EQ(question.find("%$"), std::string::npos) << "the tool's name is put in";
  EXPECT_TRUE(Frame().IsClosed());
  WaitForRecord(toolRecord_);
  EXPECT_EQ(DiagnosticRecordLines(toolRecord_), std::vector<std::string>{"started"});
}

TEST_F(DiagnosticCommandTest, RefusingTheSaveQuestionOrTheWarningKeepsTheProgramRunning) {
  InstallDiagnosticTool();
  StartOnThePhone();
  ui.AnswerNextMessageBox(plat::ui::IDNO);
  Frame().SendCommand(32886);
  EXPECT_FALSE(Frame().IsClosed());

  app_->GetDocument()->SetContactsModified(true);
  ui.ClearRecords();
  ui.AnswerNextMessageBox(plat::ui::IDYES);
  ui.AnswerNextMessageBox(plat::ui::IDCANCEL);  // the document's save question
  Frame().SendCommand(32886);
  EXPECT_EQ(ui.MessageBoxes().size(), 2u);
  EXPECT_FALSE(Frame().IsClosed());
  EXPECT_TRUE(app_->GetDocument()->AreContactsModified()) << "the changes are still there";
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "no tool was started";
  EXPECT_FALSE(fs::exists(toolRecord_));
  CBackGSMInfo* poll = Device()->GetPollThread();
  ASSERT_NE(poll, nullptr);
  EXPECT_TRUE(poll->IsRunning()) << "polling goes on";
}

TEST_F(DiagnosticCommandTest, AReadingThatDoesNotEndIsWaitedForABoundedTime) {
  InstallDiagnosticTool();
  StartOnThePhone();
  CBackGSMInfo* poll = Device()->GetPollThread();
  ASSERT_NE(poll, nullptr);
  ASSERT_TRUE(poll->WaitIdle(60000));
  poll->idleEvent().Reset();  // a reading that hangs on a phone gone silent
  ui.AnswerNextMessageBox(plat::ui::IDYES);
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  const std::uint64_t before = Elapsed();
  Frame().SendCommand(32886);
  EXPECT_GE(Elapsed() - before, CMainFrame::kDiagnosticPollWaitMs);
  ASSERT_EQ(ui.MessageBoxes().size(), 2u);
  EXPECT_EQ(ui.MessageBoxes()[1].text, "The phone is still being read. Wait until the reading has ended, then try again.");
  EXPECT_FALSE(Frame().IsClosed());
  EXPECT_FALSE(fs::exists(toolRecord_));
  EXPECT_TRUE(poll->IsRunning()) << "polling goes on";
  poll->idleEvent().Set();
}

TEST_F(DiagnosticCommandTest, WithoutTheToolTheSupportMailAttachesThisInstancesLogFile) {
  struct SupportMailCase {
    bool secondInstance;
    int keepCopy;
  };
  for (const SupportMailCase c : {SupportMailCase{false, plat::ui::IDNO}, SupportMailCase{true, plat::ui::IDYES}}) {
    std::unique_ptr<plat::NamedMutex> first;
    if (c.secondInstance) first = plat::NamedMutex::Create("NUVTestComDev", true);
    InstallMailProgram();
    (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings")
        .SetString("SupportMail", "help@example.org");
    StartOnThePhone();
    const fs::path log = app_->GetLogFilePath();
    const std::string name = c.secondInstance ? plat::Format("Dravinsel%lX.rlg", static_cast<unsigned long>(getpid()))
                                              : std::string("Dravinsel.rlg");
    ASSERT_EQ(log.filename(), name);
    const fs::path copy = dataRoot() / "copy.rlg";
    ui.AnswerNextMessageBox(c.keepCopy);
    if (c.keepCopy == plat::ui::IDYES) ui.AnswerNextFileDialog(copy);
    Frame().SendCommand(32886);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u) << "only the notice";
    EXPECT_NE(boxes[0].find("the texts of your messages and the names and numbers of your phone book"),
              std::string::npos);
    const std::vector<std::string> words = DiagnosticRecordLines(mailRecord_);
    ASSERT_EQ(words.size(), 7u);
    EXPECT_EQ(words[1], "--subject");
    EXPECT_TRUE(words[2].ends_with(" Log File")) << words[2];
    EXPECT_EQ(words[3], "--attach");
    EXPECT_EQ(words[4], fs::absolute(log).string());
    EXPECT_EQ(words[5], "help@example.org");
    EXPECT_EQ(fs::exists(copy), c.keepCopy == plat::ui::IDYES);
    EXPECT_FALSE(Frame().IsClosed());
    // The log goes on in its file after the mail.
    const auto size = fs::file_size(log);
    app_->GetLog()->Write('I', 0, "after the mail");
    app_->GetLogSink()->Flush();
    EXPECT_GT(fs::file_size(log), size);
    app_->ExitInstance();
    app_.reset();
    line_.reset();
    phone_.reset();
    ui.ClearRecords();
    fs::remove(mailRecord_);
  }
}

TEST_F(DiagnosticCommandTest, WithoutAMailProgramTheUserIsTold) {
  StartOnThePhone();
  ui.AnswerNextMessageBox(plat::ui::IDNO);
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  Frame().SendCommand(32886);
  ASSERT_EQ(ui.MessageBoxes().size(), 2u);
  EXPECT_EQ(ui.MessageBoxes()[1].text,
            "Error trying to send an e-mail using MAPI. Check that your e-mail client is installed correctly.");
  ui.ClearRecords();
  ui.AnswerNextMessageBox(plat::ui::IDCANCEL);
  Frame().SendCommand(32886);
  EXPECT_EQ(ui.MessageBoxes().size(), 1u) << "Cancel at the notice: nothing more";
}

TEST_F(DiagnosticCommandTest, TheEmergencyCallDialsTheNumberOfTheSettingsOnThePhone) {
  StartOnThePhone();
  EXPECT_TRUE(Frame().CommandState(32895).enabled);
  // The number is read from the settings again.
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings")
      .SetString("EmergencyCall", "110");
  // The call is placed in the call window, which the user follows and ends
  // it from (the hang-up key); polling waits meanwhile.
  const auto calls = [this] { return phone_->WithState([](nuvtest::PhoneState& state) { return state.calls; }); };
  const auto pumpUntil = [this](const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      plat::Sleep(100);
      ui.Pump();
    }
    return done();
  };
  std::uint32_t shown = 0;
  std::vector<nuvtest::Call> during;
  bool polling = true;
  bool ended = false;
  bool closed = false;
  ui.PassOver(179);  // the call window's set-up progress
  (void)ui.RunModal([&] {
    Frame().SendCommand(32895);
    return 0;
  }, [&] {
    shown = ui.Active().templateId();
    (void)pumpUntil([&] { return !calls().empty(); });
    during = calls();
    polling = Device()->GetPollThread()->IsRunning();
    // The window follows the call once a second; then the user hangs up.
    for (int second = 0; second < 2; ++second) {
      plat::Sleep(1000);
      ui.Pump();
    }
    ui.Click(voicecall::kHangUpKey);
    ended = pumpUntil([&] { return calls().empty(); });
    // The window that placed the call closes with it.
    closed = pumpUntil([&] {
      const plat::ui::Dialog* active = ui.ActiveDialog();
      return active == nullptr || active->templateId() != voicecall::kTemplate;
    });
  });
  EXPECT_EQ(shown, voicecall::kTemplate) << "the voice call window";
  ASSERT_EQ(during.size(), 1u) << "dialled as the window opened";
  EXPECT_EQ(during[0].number, "110");
  EXPECT_FALSE(during[0].incoming);
  EXPECT_FALSE(polling) << "no reading while the call window holds the line";
  EXPECT_TRUE(ended) << "the hang-up key ended the call";
  EXPECT_TRUE(closed) << "the call window stayed after its call";
  EXPECT_TRUE(Device()->GetPollThread()->IsRunning()) << "polling resumed";
}

}  // namespace
}  // namespace dravinsel::frametest
