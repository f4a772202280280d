// The connection manager's tray icon over the UI layer's stand-in
// notification area (Qt's offscreen platform has none): the tip's limit, no
// tip, an icon the area refuses, foreign notifications, and the area going
// away and coming back as a restarted desktop shell does.
#include <gtest/gtest.h>

#include <QWidget>

#include "connect/app/application/TrayIcon.h"
#include "platform/messages/Messages.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/StandInTray.h"
#include "platform/ui/Window.h"

namespace nuvgprs {
namespace {

// A tray icon's owner: counts the icon's notifications and hands
// "TaskbarCreated" to its icon, as the main frame does.
class TrayOwnerWindow : public plat::ui::Window {
 public:
  // Borrowed, not owned. It is set after the icon is made, since the icon needs its owner first,
  // and must be cleared before the icon goes.
  CTrayIcon* icon = nullptr;
  int reAdded = 0;
  plat::LResult WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) override {
    // The message number comes from a function call, so it is compared here instead of being a
    // switch case. Without an icon the message goes on to the base class.
    if (message == plat::ui::TaskbarCreatedMessage() && icon != nullptr) {
      if (icon->OnTaskbarCreated()) ++reAdded;
      return 0;
    }
    return Window::WindowProc(message, wParam, lParam);
  }
};

// Records what reaches the handler and answers 7, which can be told from the base class's 1 and
// from the 0 given for foreign notifications.
class CountingTrayIcon : public CTrayIcon {
 public:
  using CTrayIcon::CTrayIcon;
  std::vector<plat::LParam> seen;

 protected:
  int OnTrayNotification(plat::LParam mouseMessage) override {
    seen.push_back(mouseMessage);
    return 7;
  }
};

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::UseStandInTray(true);
    plat::ui::SetStandInTrayPresent(true);
    owner_.Attach(&widget_);
  }
  void TearDown() override {
    // Tests that take the area away may end early on a failed assertion; presence is restored here
    // for that case too.
    plat::ui::SetStandInTrayPresent(true);
    plat::ui::UseStandInTray(false);
  }
  std::unique_ptr<CountingTrayIcon> Make(const char* tip, std::uint32_t picture = 129) {
    return std::make_unique<CountingTrayIcon>(&owner_, 101, picture, tip, plat::WM_USER + 1, true);
  }
  // Gives nothing for two or more icons as well as for none, so a test that gets an entry also
  // knows no duplicate was added.
  static std::optional<plat::ui::StandInTrayEntry> Shown() {
    const auto icons = plat::ui::StandInTrayIcons();
    if (icons.size() != 1) return std::nullopt;
    return icons[0];
  }

  // Before the widget: a process that runs one test has no Qt application yet.
  const bool qtReady_ = (static_cast<void>(plat::ui::EnsureQtApplication()), true);
  // Declared before the owner that is attached to it, so the widget is destroyed after that owner.
  QWidget widget_;
  TrayOwnerWindow owner_;
};

TEST_F(TrayIconTest, TheTipIsCutAt127CharactersAndCanBeRemoved) {
  const std::string longTip(200, 'x');
  auto icon = Make(longTip.c_str());
  EXPECT_FALSE(icon->IsRemoved());
  ASSERT_TRUE(Shown());
  EXPECT_EQ(Shown()->tip, std::string(127, 'x'));
  EXPECT_TRUE(Shown()->hasIcon) << "picture 129 of the program";
  // A null tip takes the text away but not the icon, which is still listed with an empty tip.
  EXPECT_TRUE(icon->SetTip(nullptr));
  EXPECT_FALSE(icon->HasTip());
  EXPECT_EQ(Shown()->tip, "");
  EXPECT_TRUE(icon->SetTip("Access to mobile features"));
  EXPECT_EQ(Shown()->tip, "Access to mobile features");
  std::string accented;
  // 130 characters are three over the limit, so the expected tip is the first 127 bytes.
  for (int i = 0; i < 130; ++i) accented += "\xE9";
  EXPECT_TRUE(icon->SetTip(accented.c_str()));
  EXPECT_EQ(Shown()->tip, accented.substr(0, 127)) << "characters of the ANSI page (1252: one byte each)";
  icon.reset();
  EXPECT_FALSE(Shown()) << "removed with the object";
}

TEST_F(TrayIconTest, NoTipAndNoPictureStillAddTheIcon) {
  struct Case {
    const char* tip;
    std::uint32_t picture;
    bool hasIcon;
  } const cases[] = {{nullptr, 0, false}, {"tip", 4242, false}, {"", 129, true}};
  // The icon is destroyed at the end of each round; otherwise Shown would find two and return
  // nothing. Neither a missing picture (0) nor an unknown one (4242) keeps the icon from being
  // added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    auto icon = Make(c.tip, c.picture);
    EXPECT_FALSE(icon->IsRemoved());
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->hasIcon, c.hasIcon);
    EXPECT_EQ(Shown()->tip, c.tip == nullptr ? "" : c.tip);
  }
}

// The owner's timer shows what the icon's destructor did: KillTimer succeeds only if the timer is
// still there. An icon that was never added must leave it alone, while one that was added kills
// it.
TEST_F(TrayIconTest, ARefusedIconIsNeverRemovedAndLeavesTheOwnersTimer) {
  plat::ui::SetStandInTrayPresent(false);
  (void)owner_.SetTimer(CTrayIcon::kClickTimer, 500);
  {
    auto icon = Make("tip");
    EXPECT_TRUE(icon->IsRemoved());
    EXPECT_FALSE(icon->SetTip("other"));
  }
  EXPECT_TRUE(owner_.KillTimer(CTrayIcon::kClickTimer)) << "the timer was left running";

  plat::ui::SetStandInTrayPresent(true);
  (void)owner_.SetTimer(CTrayIcon::kClickTimer, 500);
  {
    auto icon = Make("tip");
    EXPECT_FALSE(icon->IsRemoved());
  }
  EXPECT_FALSE(owner_.KillTimer(CTrayIcon::kClickTimer)) << "killed with the icon";
}

TEST_F(TrayIconTest, OnlyItsOwnNotificationsReachTheHandler) {
  auto icon = Make("tip");
  plat::ui::Window stranger;
  struct Case {
    const plat::ui::Window* window;
    plat::WParam id;
    int answer;
  } const cases[] = {{&owner_, 101, 7}, {&owner_, 102, 0}, {&stranger, 101, 0}, {nullptr, 101, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(icon->OnNotifyMessage(c.window, c.id, plat::WM_LBUTTONDBLCLK), c.answer) << c.id;
  }
  EXPECT_EQ(icon->seen, (std::vector<plat::LParam>{plat::WM_LBUTTONDBLCLK}));
  icon.reset();
  // A plain CTrayIcon, without the counting override, shows the base handler's own answer.
  CTrayIcon base(&owner_, 5, 0, "", plat::WM_USER + 1, false);
  EXPECT_EQ(base.OnNotifyMessage(&owner_, 5, plat::WM_RBUTTONUP), 1) << "the base answers 1";
}

TEST_F(TrayIconTest, TheIconComesBackWhenTheNotificationAreaReturns) {
  auto icon = Make("Access to mobile features");
  owner_.icon = icon.get();
  ASSERT_FALSE(icon->IsRemoved());

  plat::ui::SetStandInTrayPresent(false);
  EXPECT_FALSE(Shown()) << "the shell went away";
  // The call fails because there is no area to change, but the new text is kept and used when the
  // icon is added again.
  EXPECT_FALSE(icon->SetTip("changed meanwhile"));
  // Once pending messages are dispatched, the owner's WindowProc has passed TaskbarCreated to the
  // icon, which adds itself again exactly once.
  plat::ui::RestartStandInTray();
  (void)plat::DispatchPendingMessages();
  EXPECT_EQ(owner_.reAdded, 1);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(Shown()->tip, "changed meanwhile") << "the current tip goes with it";
  EXPECT_EQ(Shown()->id, 101u);
  EXPECT_TRUE(Shown()->hasIcon);

  // A click on it comes back as the owner's callback message.
  EXPECT_TRUE(plat::ui::ClickStandInTrayIcon(owner_.GetSafeHwnd(), 101, plat::WM_LBUTTONDOWN));
  plat::Message message;
  // The filter runs from the callback message to itself, so nothing else in the queue can be taken
  // for the click. The icon's id arrives in wParam and the mouse message in lParam.
  ASSERT_TRUE(plat::PeekMessage(message, owner_.GetSafeHwnd(), plat::WM_USER + 1, plat::WM_USER + 1, plat::PM_REMOVE));
  EXPECT_EQ(message.wParam, 101u);
  EXPECT_EQ(message.lParam, static_cast<plat::LParam>(plat::WM_LBUTTONDOWN));
  // The icon is a local and dies with this test body, while the owner lives on in the fixture.
  owner_.icon = nullptr;
}

TEST_F(TrayIconTest, WithoutANotificationAreaThereIsNoIcon) {
  // Undoes what SetUp switched on, so the icon meets the platform's real tray support.
  plat::ui::UseStandInTray(false);
  auto icon = Make("tip");
  EXPECT_TRUE(icon->IsRemoved()) << "Qt's offscreen platform has no tray";
  EXPECT_FALSE(icon->OnTaskbarCreated());
  CTrayIcon ownerless(nullptr, 101, 129, "tip", plat::WM_USER + 1, true);
  EXPECT_TRUE(ownerless.IsRemoved());
}

}  // namespace
}  // namespace nuvgprs
