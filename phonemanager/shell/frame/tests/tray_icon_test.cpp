// The tray icon over a notification area that records what it was asked:
// the tip cut to 127 characters (never half of one), a cleared tip, an icon
// the area refused that is never removed, and the frame's notifications.
#include <gtest/gtest.h>

#include <QWidget>

#include "phonemanager/shell/frame/TrayIcon.h"
#include "platform/messages/MessageTypes.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/Window.h"
#include "testing/ScopedAnsiPage.h"

namespace dravinsel {
namespace {

struct AreaLog {
  std::vector<std::string> calls;
  std::string tip;
};

class RecordingArea : public plat::ui::TrayIcon {
 public:
  RecordingArea(AreaLog& log, bool accepts, bool* trayThere = nullptr)
      : log_(log), accepts_(accepts), trayThere_(trayThere) {}
  bool Add(const QIcon&, std::string_view tip) override {
    log_.calls.push_back("add");
    log_.tip = tip;
    visible_ = trayThere_ != nullptr ? *trayThere_ : accepts_;
    return visible_;
  }
  bool Modify(const QIcon&, std::string_view tip) override {
    log_.calls.push_back("modify");
    log_.tip = tip;
    return true;
  }
  bool Delete() override {
    log_.calls.push_back("delete");
    visible_ = false;
    return true;
  }
  bool ShowBalloon(std::string_view, std::string_view, std::uint32_t) override { return false; }
  [[nodiscard]] bool visible() const override { return visible_; }

 private:
  AreaLog& log_;
  bool accepts_;
  bool* trayThere_;  // when given, whether the desktop has a tray now
  bool visible_ = false;
};

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)plat::ui::EnsureQtApplication();
    widget_ = std::make_unique<QWidget>();
    owner_.Attach(widget_.get());
  }
  std::unique_ptr<CTrayIcon> Make(const char* tip, bool accepts = true) {
    return std::make_unique<CTrayIcon>(std::make_unique<RecordingArea>(log_, accepts), owner_, 1, 170, tip,
                                       plat::WM_USER + 1001);
  }

  AreaLog log_;
  std::unique_ptr<QWidget> widget_;
  plat::ui::Window owner_;
};

TEST_F(TrayIconTest, TheTipHoldsAtMost127WholeCharacters) {
  const std::string longTip(200, 'x');
  auto icon = Make(longTip.c_str());
  EXPECT_EQ(log_.tip, std::string(127, 'x'));
  EXPECT_FALSE(icon->IsHidden());

  // 130 characters of the ANSI page: 127 stay, none cut in half.
  struct Case {
    plat::CodePageId page;
    std::string character;
  } const cases[] = {
      {plat::kCodePageUtf8, "\xC3\xA9"},          // é, two bytes
      {plat::kCodePageUtf8, "\xF0\x9F\x98\xBA"},  // an emoji, four
      {plat::kCodePageWestern, "\xE9"},            // é, one byte
      {plat::kCodePageWestern, "\x80"},            // €, one byte that UTF-8 would take for half of one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    const nuvtest::ScopedAnsiPage page(c.page);
    ASSERT_TRUE(page.ok());
    std::string tip;
    for (int i = 0; i < 130; ++i) tip += c.character;
    ASSERT_TRUE(icon->SetTip(tip.c_str()));
    EXPECT_EQ(log_.tip.size(), 127u * c.character.size());
  }

  ASSERT_TRUE(icon->SetTip(nullptr));
  EXPECT_EQ(log_.tip, "") << "no tip";
  icon.reset();
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"add", "modify", "modify", "modify", "modify", "modify", "delete"}));
}

TEST_F(TrayIconTest, AnIconTheAreaRefusedIsNeverRemoved) {
  auto icon = Make("3 new messages", false);
  EXPECT_TRUE(icon->IsHidden());
  icon.reset();
  EXPECT_EQ(log_.calls, std::vector<std::string>{"add"});
}

TEST_F(TrayIconTest, NotificationsAreItsOwnOnlyForItsWindowAndId) {
  auto icon = Make("tip");
  plat::ui::Window other;
  EXPECT_TRUE(icon->IsMyNotification(&owner_, 1, plat::WM_LBUTTONDBLCLK));
  EXPECT_FALSE(icon->IsMyNotification(&owner_, 2, plat::WM_LBUTTONDBLCLK));
  EXPECT_FALSE(icon->IsMyNotification(&other, 1, plat::WM_LBUTTONDBLCLK));
}

// A tray that starts after the icon was refused, and then restarts: each
// "TaskbarCreated" puts the icon in; one hidden on purpose stays out.
TEST_F(TrayIconTest, ATrayThatComesLaterGetsTheIconUnlessItWasHidden) {
  bool trayThere = false;
  CTrayIcon icon(std::make_unique<RecordingArea>(log_, true, &trayThere), owner_, 1, 170, "1 new message",
                 plat::WM_USER + 1001);
  EXPECT_TRUE(icon.IsHidden());
  trayThere = true;
  EXPECT_TRUE(icon.OnTaskbarCreated());
  EXPECT_FALSE(icon.IsHidden());
  EXPECT_EQ(log_.tip, "1 new message");
  EXPECT_TRUE(icon.OnTaskbarCreated()) << "a tray that restarts";
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"add", "add", "delete", "add"}));
  icon.Hide();
  EXPECT_FALSE(icon.OnTaskbarCreated());
  EXPECT_TRUE(icon.IsHidden());
}

}  // namespace
}  // namespace dravinsel
