// Closing the suite's companion programs before the mobile is used: a
// program window that closes at once, one that closes after some polls, one
// that never closes (Retry, then Cancel ends the wait), and No for the
// first of two running programs, which asks nothing about the second; and
// companions that are processes of their own, whose program is asked to
// bring a window the user must close back to the front.
// The windows are findable windows of the suite's classes; on virtual time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "connect/network/controller/tests/ControllerFixture.h"
#include "platform/messages/Messages.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "platform/messages/MessageTypes.h"
#include "testing/ProgramProcess.h"
#include "testing/TempDir.h"

namespace nuvgprs::controllertest {
namespace {

constexpr const char* kPhoneSuiteQuestion = "Application \"NUV Phone Manager\" is active, do you wish to close it now ?";

class CompanionsTest : public ControllerFixture {
 protected:
  void TearDown() override {
    for (const plat::WindowHandle w : windows_) {
      if (plat::IsWindow(w)) (void)plat::DestroyWindow(w);
    }
    for (const std::string& name : classes_) plat::UnregisterClass(name);
    ControllerFixture::TearDown();
  }
  // A running companion of `windowClass` that takes `closesAfter` WM_CLOSE
  // messages to go (0: never).
  plat::WindowHandle RunCompanion(const std::string& windowClass, int closesAfter) {
    auto left = std::make_shared<int>(closesAfter);
    EXPECT_TRUE(plat::RegisterClass(plat::WindowClass{
        windowClass,
        [left](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam, plat::LParam) {
          if (message == plat::WM_CLOSE && *left != 0 && --*left == 0) (void)plat::DestroyWindow(hwnd);
          return plat::LResult{0};
        },
        true}));
    classes_.push_back(windowClass);
    windows_.push_back(plat::CreateWindow(windowClass));
    return windows_.back();
  }
  std::vector<plat::WindowHandle> windows_;
  std::vector<std::string> classes_;
};

TEST_F(CompanionsTest, NoCompanionRunningClosesNothing) {
  EXPECT_TRUE(Controller().CloseCompanions(0));
  EXPECT_TRUE(ui().MessageBoxes().empty());
}

TEST_F(CompanionsTest, EachRunningCompanionIsClosedAfterTheUserAgrees) {
  struct Case {
    int closesAfter;
    std::vector<int> answers;
    bool result;
    std::size_t boxes;
  } const cases[] = {
      {1, {plat::ui::IDYES}, true, 1},                                          // closes at once
      {2, {plat::ui::IDYES, plat::ui::IDRETRY}, true, 2},                       // after a second WM_CLOSE
      {0, {plat::ui::IDYES, plat::ui::IDRETRY, plat::ui::IDCANCEL}, false, 3},  // never: Cancel ends the wait
      {1, {plat::ui::IDNO}, false, 1},                                          // the user keeps it
  };
  for (const Case& c : cases) {
    const plat::WindowHandle window = RunCompanion("NUV_DRAVINSEL", c.closesAfter);
    ui().ClearRecords();
    for (const int answer : c.answers) ui().AnswerNextMessageBox(answer);
    Controller().SetState(CGPRSUI::kStateBusy);
    EXPECT_EQ(Controller().CloseCompanions(1), c.result) << c.closesAfter;
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), c.boxes);
    EXPECT_EQ(boxes[0], kPhoneSuiteQuestion);
    if (c.boxes > 1) {
      EXPECT_EQ(boxes[1], "Application \"NUV Phone Manager\" could not be closed, please do close it yourself before you can "
                          "launch the new connection.");
      EXPECT_EQ(ui().MessageBoxes()[1].style & plat::ui::MB_TYPEMASK, plat::ui::MB_RETRYCANCEL);
    }
    EXPECT_EQ(plat::IsWindow(window), !c.result) << "gone exactly when closed";
    EXPECT_EQ(Controller().GetState(), c.result ? CGPRSUI::kStateBusy : CGPRSUI::kStateIdle)
        << "a refusal sets the state idle when asked to";
    if (plat::IsWindow(window)) (void)plat::DestroyWindow(window);
    plat::UnregisterClass("NUV_DRAVINSEL");
    classes_.clear();
    windows_.clear();
  }
}

TEST_F(CompanionsTest, NoForTheFirstOfTwoAsksNothingAboutTheSecond) {
  (void)RunCompanion("NUV_DRAVINSEL", 1);
  const plat::WindowHandle fax = RunCompanion("NUV_QUINDALE", 1);
  ui().AnswerNextMessageBox(plat::ui::IDNO);
  EXPECT_FALSE(Controller().CloseCompanions(0));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kPhoneSuiteQuestion}));
  EXPECT_TRUE(plat::IsWindow(fax));
}

TEST_F(CompanionsTest, CloseAllOffersEveryRunningCompanionAndTheFirstRunningIsNamed) {
  EXPECT_EQ(CGPRSUI::FindRunningCompanion(), 0u);
  const plat::WindowHandle photo = RunCompanion("BRASQUELWClass", 1);
  EXPECT_EQ(CGPRSUI::FindRunningCompanion(), 2002u);
  const plat::WindowHandle phone = RunCompanion("NUV_DRAVINSEL", 1);
  EXPECT_EQ(CGPRSUI::FindRunningCompanion(), 2003u) << "the table's order, not the order they started";
  ui().AnswerNextMessageBox(plat::ui::IDNO);
  ui().AnswerNextMessageBox(plat::ui::IDYES);
  Controller().CloseAll();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kPhoneSuiteQuestion,
                                                  "Application \"Terminal\" is active, do you wish to close it now ?"}))
      << "No for the first goes on with the next";
  EXPECT_TRUE(plat::IsWindow(phone));
  EXPECT_FALSE(plat::IsWindow(photo));
  EXPECT_EQ(Controller().ClearedConnectedMarks(), (std::vector<std::string>{""})) << "the open connection closed too";
}

// The companion programs as processes of their own: found by class across
// processes, closed after the user agreed (at once, or after a second
// WM_CLOSE on Retry), and one that never closes kept after Cancel.
TEST_F(CompanionsTest, CompanionsInOtherProcessesAreFoundAndClosed) {
  // How many "could not be closed" questions come depends on the other
  // process's pace: each is answered Retry until it has gone, or Cancel.
  struct Case {
    const char* closesAfter;
    int retryAnswer;
    bool result;
  } const cases[] = {
      {"1", plat::ui::IDRETRY, true},
      {"2", plat::ui::IDRETRY, true},
      {"0", plat::ui::IDCANCEL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closesAfter);
    nuvtest::TempDir folder("companion");
    const std::filesystem::path ready = folder.path() / "ready";
    const pid_t pid = nuvtest::StartProgram(COMPANION_WINDOW_PROGRAM, {"NUV_QUINDALE", c.closesAfter, ready.string()});
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 600 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the companion did not come up";
    EXPECT_EQ(CGPRSUI::FindRunningCompanion(), 2001u) << "found in the other process";
    ui().ClearRecords();
    const std::size_t queued = c.result ? 50 : 2;
    ui().AnswerNextMessageBox(plat::ui::IDYES);
    for (std::size_t i = 1; i < queued; ++i) ui().AnswerNextMessageBox(c.retryAnswer);
    EXPECT_EQ(Controller().CloseCompanions(0), c.result);
    const std::vector<std::string> boxes = BoxTexts();
    // The answers no question took are used up here.
    for (std::size_t i = boxes.size(); i < queued; ++i) (void)MessageBoxStr(nullptr, "unused answer", plat::ui::MB_RETRYCANCEL);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], "Application \"Fax\" is active, do you wish to close it now ?");
    if (c.result) {
      EXPECT_EQ(nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(60)), 0) << "it ended on WM_CLOSE";
      EXPECT_EQ(CGPRSUI::FindRunningCompanion(), 0u);
    } else {
      EXPECT_EQ(boxes.size(), 2u);
      EXPECT_NE(CGPRSUI::FindRunningCompanion(), 0u) << "kept running after Cancel";
      // Its program was asked to bring its window back for the user to close.
      const std::filesystem::path restored = ready.string() + ".restored";
      for (int i = 0; i < 600 && !std::filesystem::exists(restored); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_TRUE(std::filesystem::exists(restored)) << "no restore request reached the other process";
      (void)::kill(pid, SIGTERM);
      (void)nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(60));
    }
  }
}

}  // namespace
}  // namespace nuvgprs::controllertest
