// The icon popup through the UI driver: the owner hears WM_INITMENUPOPUP
// before the menu shows (and what it changes is shown), the chosen command
// comes back as the answer and as WM_COMMAND, Escape gives 0, each
// command's icon is drawn beside its text, and a checked item shows it.
#include <QTest>
#include <gtest/gtest.h>

#include "platform/skin/SkinKit.h"
#include "platform/skin/tests/SkinKitFixture.h"
#include "platform/ui/Menu.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/SystemColors.h"

namespace skintest {
namespace {

using plat::ui::Menu;
using plat::ui::MF_BYCOMMAND;
using plat::ui::MF_GRAYED;
using plat::ui::MF_SEPARATOR;
using plat::ui::MF_STRING;

// Adds a menu, an owner that records what it is told and a list with two icons to the kit's
// fixture. Item positions are 0 for 101, 1 for the separator, 2 for 102 and 3 for the submenu; the
// tests below use these numbers.
class SkinPopupTest : public SkinKitTest {
 protected:
  // The base goes first, since the image list made at the end needs a running kit.
  void SetUp() override {
    SkinKitTest::SetUp();
    menu_.AppendMenu(MF_STRING, 101, "&Connect");
    menu_.AppendMenu(MF_SEPARATOR);
    menu_.AppendMenu(MF_STRING, 102, "Disconnect");
    auto sub = std::make_unique<Menu>();
    sub->AppendMenu(MF_STRING, 201, "Reliable");
    sub->AppendMenu(MF_STRING, 202, "Fast");
    menu_.AppendPopup(std::move(sub), "Establishing a connection");
    // The menu arrives as a pointer in the first parameter. The handler notes whether a popup was
    // already up and greys 102, so a test can see that the change reached the menu before it was
    // shown.
    owner_.messageMap().OnMessage(plat::WM_INITMENUPOPUP, [this](plat::WParam w, plat::LParam l) {
      initMenus_.push_back(reinterpret_cast<Menu*>(w));
      shownAtInit_ = ui_.ActivePopup() != nullptr;
      EXPECT_EQ(l, 0);
      reinterpret_cast<Menu*>(w)->EnableMenuItem(102, MF_BYCOMMAND | MF_GRAYED);
      return plat::LResult{0};
    });
    // The range covers the commands of the menu (101 to 103) and of the submenu (201 and 202).
    owner_.messageMap().OnCommandRange(100, 299, [this](unsigned id) { commands_.push_back(id); });
    images_ = plat::SkinImageListCreate(2, 16, 16);
    // The second icon is 32 x 32 in a list of 16 x 16 ones: a picture of another size is accepted
    // too.
    QImage red(16, 16, QImage::Format_ARGB32), blue(32, 32, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    blue.fill(QColor(0, 0, 255));
    ASSERT_EQ(plat::SkinImageListSetIcon(images_, 0, red), 1);
    ASSERT_EQ(plat::SkinImageListSetIcon(images_, 1, blue), 1);
  }
  // The list is destroyed before the base takes down what it set up.
  void TearDown() override {
    plat::SkinImageListDestroy(images_);
    SkinKitTest::TearDown();
  }
  // Doesn't return until the menu has closed, so the tests run it under RunModal with a script
  // that acts on the open popup. Command 102 asks for image 7, which the list of two doesn't have.
  // In spite of TPM_NONOTIFY the owner is expected to get its WM_COMMAND.
  int Track() {
    const plat::SkinIconItem items[] = {{101, 0}, {202, 1}, {102, 7}};
    return plat::SkinTrackIconPopup(menu_, plat::ui::TPM_RETURNCMD | plat::ui::TPM_NONOTIFY, 40, 40, &owner_, items,
                                    images_);
  }

  // Must stand before owner_, which is built from it; members are destroyed in reverse, so the
  // widget also outlives the window around it.
  std::unique_ptr<QWidget> widget_ = std::make_unique<QWidget>();
  plat::ui::Window owner_{widget_.get()};
  Menu menu_;
  plat::SkinImageList images_ = 0;
  std::vector<Menu*> initMenus_;
  // Starts as true, so the later check for false passes only if the handler has really run.
  bool shownAtInit_ = true;
  std::vector<unsigned> commands_;
};

// The first lambda opens the menu; the second runs while it is open.
TEST_F(SkinPopupTest, InitBeforeShowingThenTheChosenCommand) {
  const int chosen = ui_.RunModal([&] { return Track(); }, [&] {
    plat::ui::PopupMenuWidget* popup = ui_.ActivePopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(initMenus_.size(), 1u);
    EXPECT_EQ(initMenus_[0], &menu_);
    EXPECT_EQ(popup->menu().GetMenuItemCount(), 4);
    // A refused choice leaves the popup open, which is why the next line can still choose 101.
    EXPECT_FALSE(popup->Choose(102)) << "greyed by the owner's update before the menu showed";
    EXPECT_TRUE(popup->Choose(101));
  });
  EXPECT_EQ(chosen, 101);
  EXPECT_FALSE(shownAtInit_);
  // The answer comes back at once, but the message to the owner waits in the queue until the
  // events are pumped.
  EXPECT_TRUE(commands_.empty()) << "posted, not sent";
  ui_.Pump();
  EXPECT_EQ(commands_, std::vector<unsigned>{101});
}

// A command chosen in the submenu has to come back through the outer menu's call, as if it stood
// in the menu itself.
TEST_F(SkinPopupTest, ACommandOfASubmenu) {
  const int chosen = ui_.RunModal([&] { return Track(); }, [&] {
    plat::ui::PopupMenuWidget* popup = ui_.ActivePopup();
    ASSERT_NE(popup, nullptr);
    popup->HighlightItem(3);
    // The submenu runs while the key is handled: its own script chooses.
    ui_.RunModal([&] { QTest::keyClick(popup, Qt::Key_Right); return 0; }, [&] {
      plat::ui::PopupMenuWidget* inner = ui_.ActivePopup();
      // If the submenu hadn't opened, the active popup would still be the outer one.
      ASSERT_NE(inner, popup);
      EXPECT_TRUE(inner->Choose(202));
    });
  });
  EXPECT_EQ(chosen, 202);
  ui_.Pump();
  EXPECT_EQ(commands_, std::vector<unsigned>{202});
}

// Escape must give the caller 0 and the owner no message, even after the queue has been pumped.
TEST_F(SkinPopupTest, EscapeGivesNothing) {
  const int chosen = ui_.RunModal([&] { return Track(); }, [&] {
    plat::ui::PopupMenuWidget* popup = ui_.ActivePopup();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
  });
  EXPECT_EQ(chosen, 0);
  ui_.Pump();
  EXPECT_TRUE(commands_.empty());
  EXPECT_EQ(plat::SkinTrackIconPopup(menu_, 0, 0, 0, nullptr, {}, images_), 0) << "no owner";
}

TEST_F(SkinPopupTest, IconsBesideTheirCommands) {
  ui_.RunModal([&] { return Track(); }, [&] {
    plat::ui::PopupMenuWidget* popup = ui_.ActivePopup();
    ASSERT_NE(popup, nullptr);
    const QImage shot = popup->grab().toImage();
    auto iconPixel = [&](int index) {
      // The icon column begins 3 pixels in and an icon is 16 wide, so 3 + 8 hits its middle;
      // halfway between top and bottom does the same for the height.
      const plat::ui::Rect r = popup->ItemRect(index);
      return shot.pixelColor(r.left + 3 + 8, (r.top + r.bottom) / 2);
    };
    EXPECT_EQ(iconPixel(0), QColor(255, 0, 0));
    // Both colours are ruled out, so neither of the list's pictures may stand in for the one that
    // is missing.
    EXPECT_NE(iconPixel(2), QColor(255, 0, 0)) << "image 7 is not in the list: no icon";
    EXPECT_NE(iconPixel(2), QColor(0, 0, 255));
    popup->Dismiss();
  });
  // The submenu's item has its icon too.
  ui_.RunModal([&] { return Track(); }, [&] {
    plat::ui::PopupMenuWidget* popup = ui_.ActivePopup();
    ASSERT_NE(popup, nullptr);
    popup->HighlightItem(3);
    ui_.RunModal([&] { QTest::keyClick(popup, Qt::Key_Right); return 0; }, [&] {
      plat::ui::PopupMenuWidget* inner = ui_.ActivePopup();
      ASSERT_NE(inner, popup);
      const QImage shot = inner->grab().toImage();
      // Position 1 in the submenu is 202, which was given image 1, the blue one.
      const plat::ui::Rect r = inner->ItemRect(1);
      EXPECT_EQ(shot.pixelColor(r.left + 3 + 8, (r.top + r.bottom) / 2), QColor(0, 0, 255));
      // The inner menu is closed first; then the key call returns and the outer one can be closed.
      inner->Dismiss();
    });
    popup->Dismiss();
  });
}

// The settings that are on (automatic start-up, statistics on connection,
// the skin in use) are checked: an item without an icon shows a check mark
// in the icon column, one with an icon a sunken frame around it.
TEST_F(SkinPopupTest, CheckedItemsShowTheirMark) {
  // Lands at position 4, after the submenu. Track gives 103 no icon, so its column is free for the
  // check mark.
  menu_.AppendMenu(MF_STRING, 103, "Always on top");
  // Counts the pixels in the 16 wide icon column that differ from the menu's background. The top
  // and bottom rows of the item are left out.
  auto columnInk = [&](const QImage& shot, const plat::ui::Rect& r) {
    int ink = 0;
    const QColor back = plat::ui::ToQColor(plat::ui::GetSysColor(plat::ui::COLOR_MENU));
    for (int x = r.left + 3; x < r.left + 3 + 16; ++x) {
      for (int y = r.top + 1; y < r.bottom - 1; ++y) ink += shot.pixelColor(x, y) != back ? 1 : 0;
    }
    return ink;
  };
  // Both states are run, so a mark that is drawn for unchecked items fails as surely as one that
  // is missing.
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked);
    (void)menu_.CheckMenuItem(101, MF_BYCOMMAND | (checked ? plat::ui::MF_CHECKED : plat::ui::MF_UNCHECKED));
    (void)menu_.CheckMenuItem(103, MF_BYCOMMAND | (checked ? plat::ui::MF_CHECKED : plat::ui::MF_UNCHECKED));
    ui_.RunModal([&] { return Track(); }, [&] {
      plat::ui::PopupMenuWidget* popup = ui_.ActivePopup();
      ASSERT_NE(popup, nullptr);
      const QImage shot = popup->grab().toImage();
      EXPECT_EQ(columnInk(shot, popup->ItemRect(4)) > 0, checked) << "the check mark of the item without icon";
      const plat::ui::Rect icon = popup->ItemRect(0);
      const QColor frame = plat::ui::ToQColor(plat::ui::GetSysColor(plat::ui::COLOR_BTNSHADOW));
      const int middle = (icon.top + icon.bottom) / 2;
      // left + 1 lies outside the icon, which begins at left + 3, so the colour found there can't
      // come from the picture.
      EXPECT_EQ(shot.pixelColor(icon.left + 1, middle) == frame, checked) << "the frame around the icon";
      popup->Dismiss();
    });
  }
}

}  // namespace
}  // namespace skintest
