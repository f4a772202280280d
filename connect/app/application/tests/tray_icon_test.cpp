// The connection manager's tray icon: over a recording notification area
// (the tip's limit, no tip, a refused icon, foreign notifications) and over
// the UI layer's stand-in area, which goes away and comes back as a
// restarted desktop shell does.
#include <gtest/gtest.h>

#include <QWidget>

#include "connect/app/application/TrayIcon.h"
#include "platform/messages/Messages.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/StandInTray.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/Window.h"

namespace nuvgprs {
namespace {

struct TrayAreaLog {
  std::vector<std::string> calls;
  std::string tip;
  bool hadIcon = false;
};

class RecordingTrayArea : public plat::ui::TrayIcon {
 public:
  RecordingTrayArea(TrayAreaLog& log, bool accepts) : log_(log), accepts_(accepts) {}
  bool Add(const QIcon& icon, std::string_view tip) override {
    log_.calls.push_back("add");
    log_.tip = tip;
    log_.hadIcon = !icon.isNull();
    visible_ = accepts_;
    return accepts_;
  }
  bool Modify(const QIcon&, std::string_view tip) override {
    log_.calls.push_back("modify");
    log_.tip = tip;
    return visible_;
  }
  bool Delete() override {
    log_.calls.push_back("delete");
    visible_ = false;
    return true;
  }
  bool ShowBalloon(std::string_view, std::string_view, std::uint32_t) override { return false; }
  [[nodiscard]] bool visible() const override { return visible_; }

 private:
  TrayAreaLog& log_;
  bool accepts_;
  bool visible_ = false;
};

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
    (void)plat::ui::EnsureQtApplication();
    widget_ = std::make_unique<QWidget>();
    owner_.Attach(widget_.get());
  }
  std::unique_ptr<CountingTrayIcon> Make(const char* tip, bool accepts = true, std::uint32_t picture = 129) {
    return std::make_unique<CountingTrayIcon>(std::make_unique<RecordingTrayArea>(log_, accepts), &owner_, 101,
                                              picture, tip, plat::WM_USER + 1, true);
  }

  TrayAreaLog log_;
  std::unique_ptr<QWidget> widget_;
  plat::ui::Window owner_;
};

TEST_F(TrayIconTest, TheTipIsCutAt127CharactersAndCanBeRemoved) {
  const std::string longTip(200, 'x');
  auto icon = Make(longTip.c_str());
  EXPECT_FALSE(icon->IsRemoved());
  EXPECT_EQ(log_.tip, std::string(127, 'x'));
  EXPECT_TRUE(log_.hadIcon) << "picture 129 of the program";
  EXPECT_TRUE(icon->SetTip(nullptr));
  EXPECT_FALSE(icon->HasTip());
  EXPECT_EQ(log_.tip, "");
  EXPECT_TRUE(icon->SetTip("Access to mobile features"));
  EXPECT_EQ(log_.tip, "Access to mobile features");
  // 127 characters, not bytes, and never half of one: é is two bytes on UTF-8.
  std::string accented;
  for (int i = 0; i < 130; ++i) accented += "\xE9";
  EXPECT_TRUE(icon->SetTip(accented.c_str()));
  EXPECT_EQ(log_.tip.size(), 127u) << "on page 1252 one byte each";
}

TEST_F(TrayIconTest, NoTipAndNoPictureStillAddTheIcon) {
  auto icon = Make(nullptr, true, 0);
  EXPECT_FALSE(icon->IsRemoved());
  EXPECT_EQ(log_.tip, "");
  EXPECT_FALSE(log_.hadIcon);
  auto missing = Make("tip", true, 4242);
  EXPECT_FALSE(missing->IsRemoved()) << "a missing picture leaves the icon without one";
}

TEST_F(TrayIconTest, ARefusedIconIsNeverRemovedAndNeverKillsTheTimer) {
  {
    auto icon = Make("tip", false);
    EXPECT_TRUE(icon->IsRemoved());
    EXPECT_FALSE(icon->SetTip("other"));
  }
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"add"}));
  {
    auto icon = Make("tip", true);
  }
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"add", "add", "delete"}));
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
  CTrayIcon base(std::make_unique<RecordingTrayArea>(log_, true), &owner_, 5, 0, "", plat::WM_USER + 1, false);
  EXPECT_EQ(base.OnNotifyMessage(&owner_, 5, plat::WM_RBUTTONUP), 1) << "the base answers 1";
}

// The owner of a stand-in icon: hands "TaskbarCreated" to its icon.
class TaskbarOwner : public plat::ui::Window {
 public:
  CTrayIcon* icon = nullptr;
  int reAdded = 0;
  plat::LResult WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) override {
    if (message == plat::ui::TaskbarCreatedMessage() && icon != nullptr) {
      if (icon->OnTaskbarCreated()) ++reAdded;
      return 0;
    }
    return Window::WindowProc(message, wParam, lParam);
  }
};

TEST_F(TrayIconTest, TheIconComesBackWhenTheNotificationAreaReturns) {
  plat::ui::UseStandInTray(true);
  TaskbarOwner owner;
  QWidget widget;
  owner.Attach(&widget);
  {
    CTrayIcon icon(&owner, 101, 129, "Access to mobile features", plat::WM_USER + 1, true);
    owner.icon = &icon;
    ASSERT_FALSE(icon.IsRemoved());
    ASSERT_EQ(plat::ui::StandInTrayIcons().size(), 1u);

    plat::ui::SetStandInTrayPresent(false);
    EXPECT_TRUE(plat::ui::StandInTrayIcons().empty()) << "the shell went away";
    EXPECT_TRUE(icon.SetTip("changed meanwhile") == false);
    plat::ui::RestartStandInTray();
    (void)plat::DispatchPendingMessages();
    EXPECT_EQ(owner.reAdded, 1);
    const auto shown = plat::ui::StandInTrayIcons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].tip, "changed meanwhile") << "the current tip goes with it";
    EXPECT_EQ(shown[0].id, 101u);
    EXPECT_TRUE(shown[0].hasIcon);

    // A click on it comes back as the owner's callback message.
    EXPECT_TRUE(plat::ui::ClickStandInTrayIcon(owner.GetSafeHwnd(), 101, plat::WM_LBUTTONDOWN));
    plat::Message message;
    ASSERT_TRUE(plat::PeekMessage(message, owner.GetSafeHwnd(), plat::WM_USER + 1, plat::WM_USER + 1, plat::PM_REMOVE));
    EXPECT_EQ(message.wParam, 101u);
    EXPECT_EQ(message.lParam, static_cast<plat::LParam>(plat::WM_LBUTTONDOWN));
  }
  EXPECT_TRUE(plat::ui::StandInTrayIcons().empty()) << "removed with the object";
  plat::ui::UseStandInTray(false);
}

TEST_F(TrayIconTest, WithoutANotificationAreaThereIsNoIcon) {
  plat::ui::UseStandInTray(false);
  CTrayIcon icon(&owner_, 101, 129, "tip", plat::WM_USER + 1, true);
  EXPECT_TRUE(icon.IsRemoved()) << "Qt's offscreen platform has no tray";
  EXPECT_FALSE(icon.OnTaskbarCreated());
  CTrayIcon ownerless(nullptr, 101, 129, "tip", plat::WM_USER + 1, true);
  EXPECT_TRUE(ownerless.IsRemoved());
}

}  // namespace
}  // namespace nuvgprs
