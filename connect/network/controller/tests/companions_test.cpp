// Closing the suite's companion programs before the mobile is used: a
// program window that closes at once, one that closes after some polls, one
// that never closes (Retry, then Cancel ends the wait), and No for the
// first of two running programs, which asks nothing about the second.
// The windows are findable windows of the suite's classes; on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/network/controller/tests/ControllerFixture.h"
#include "platform/messages/Messages.h"
#include "platform/messages/MessageTypes.h"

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

}  // namespace
}  // namespace nuvgprs::controllertest
