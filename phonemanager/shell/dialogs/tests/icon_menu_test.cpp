/*
 * Checks owner-drawn menus by measuring and painting their items off screen, with no menu on show,
 * and by running one popup for real. A test builds a menu from the fixture's frame, reads the
 * stored record of an item or lets DrawOne paint it, then looks for system colours in the
 * resulting pixels. The number type cases also change the fixture's device and sync state before
 * building a menu, because the pictures depend on both.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "phonemanager/shell/dialogs/CallListMenu.h"
#include "phonemanager/shell/dialogs/NumberTypeMenu.h"
#include "phonemanager/shell/dialogs/tests/DialogFixture.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/SystemColors.h"

namespace dialogtest {
namespace {

using namespace dravinsel;
using namespace plat::ui;

class IconMenuTest : public DialogFixture {
 protected:
  // Draws one item of `menu` into a picture of its measured size.
  static QImage DrawOne(Menu& menu, int position, unsigned state) {
    // Measuring comes first because the image takes its size from the answer; the two zeros are
    // the width and height that MeasureItem fills in.
    MeasureItemInfo measure{menu.GetMenuItemID(position), menu.GetItemData(position), 0, 0};
    menu.MeasureItem(measure);
    QImage image(static_cast<int>(measure.itemWidth), static_cast<int>(measure.itemHeight), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it gets a known colour before the item is drawn over
    // it.
    image.fill(Qt::black);
    QPainter painter(&image);
    DeviceContext dc(painter);
    dc.SelectFont(DefaultGuiFont());
    DrawItemInfo info{measure.itemID, measure.itemData, state,
                      Rect{0, 0, image.width(), image.height()}, &dc};
    menu.DrawItem(info);
    // Painting has to end before the image is returned, since a QImage should not be handed on
    // while a painter is active on it.
    painter.end();
    return image;
  }
  // Looks for an exact colour match from column fromX rightwards. Callers pass 24, the 16 of the
  // picture plus the 8 of spacing found in the measured width, so that picture pixels do not count
  // as text.
  static bool HasColour(const QImage& image, Color colour, int fromX) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = fromX; x < image.width(); ++x) {
        if (QColor(image.pixel(x, y)) == ToQColor(colour)) return true;
      }
    }
    return false;
  }
};

TEST_F(IconMenuTest, CallListMenuHasItsItemsAndNextCallerInBold) {
  CCallListMenu menu(frame.EditionTexts(), frame.MainWindow());
  ASSERT_EQ(menu.GetMenuItemCount(), 5);
  EXPECT_EQ(menu.GetDefaultItem(), CCallListMenu::kNextCaller);
  const auto* record = menu.RecordOf(CCallListMenu::kNextCaller);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->text, "Next caller");
  EXPECT_EQ(record->image, 1);
  const Font font = frame.MainWindow()->GetFont();
  EXPECT_EQ(record->width, 16 + font.TextWidth("Next caller") + 8);
  // A font line of 13 gives max(16, 13) + 3 = 19, one of 20 gives 23: the picture sets the least
  // height.
  EXPECT_EQ(record->height, std::max(16, font.LineHeight()) + 3);
  EXPECT_TRUE((menu.GetMenuState(CCallListMenu::kDial, MF_BYCOMMAND) & MF_OWNERDRAW) != 0);

  // Bold: the default item's text takes more ink than the same text drawn normally.
  const int position = 1;
  // Counts pixels of exactly the menu text colour; blended edge pixels of smoothed glyphs are left
  // out for both menus alike.
  auto ink = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 24; x < image.width(); ++x) count += QColor(image.pixel(x, y)) == ToQColor(GetSysColor(COLOR_MENUTEXT));
    return count;
  };
  const int bold = ink(DrawOne(menu, position, 0));
  CCallListMenu plain(frame.EditionTexts(), frame.MainWindow());
  // The second menu differs just in having no default item, so any extra ink in the first comes
  // from the bold font.
  plain.SetDefaultItemId(kNoMenuItem);
  EXPECT_GT(bold, ink(DrawOne(plain, position, 0)));
}

TEST_F(IconMenuTest, GrayedCheckedItemHasNoFrameAndGreyText) {
  CCallListMenu menu(frame.EditionTexts(), frame.MainWindow());
  const QImage grayed = DrawOne(menu, 0, ODS_GRAYED | ODS_CHECKED);
  const QImage checked = DrawOne(menu, 0, ODS_CHECKED);
  const QColor shadow = ToQColor(GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(QColor(checked.pixel(0, 0)), shadow) << "a checked item is framed sunken";
  EXPECT_NE(QColor(grayed.pixel(0, 0)), shadow) << "a grayed one is not";
  EXPECT_TRUE(HasColour(grayed, GetSysColor(COLOR_GRAYTEXT), 24));
  EXPECT_FALSE(HasColour(grayed, GetSysColor(COLOR_MENUTEXT), 24));
}

TEST_F(IconMenuTest, ItemWithoutRecordMeasures100By16) {
  CCallListMenu menu(frame.EditionTexts(), frame.MainWindow());
  // Item data 0 leads to no record, so the fixed fallback size is expected instead of one worked
  // out from a text.
  MeasureItemInfo info{1, 0, 0, 0};
  menu.MeasureItem(info);
  EXPECT_EQ(info.itemWidth, 100u);
  EXPECT_EQ(info.itemHeight, 16u);
}

TEST_F(IconMenuTest, NumberTypePicturesFollowTheTypeMap) {
  struct Case {
    bool flag;
    bool vcard;
    std::vector<int> images;
  };
  sync().mappedTypes = {0, 1, 5};
  const Case cases[] = {
      {false, true, {0, 1, 2, 3, 4, 5, 6}},
      {true, false, {0, 1, 2, 3, 4, 5, 6}},
      {true, true, {0, 1, 12, 13, 14, 5, 16}},
  };
  for (const Case& c : cases) {
    // Set before the menu is built, so that each case gets a new menu that sees its own device
    // state.
    device().vcard = c.vcard;
    CNumberTypeMenu menu(c.flag, frame);
    std::vector<int> images;
    // Ids run from 32802 for type 0 to 32808 for type 6. With flag and vcard both set, a type
    // outside mappedTypes shows picture 10 + type: type 2 gives 12, while type 5 is mapped and
    // stays 5. RecordOf is dereferenced directly, which needs the frame to have a document.
    for (int type = 0; type < 7; ++type) images.push_back(menu.RecordOf(32802 + type)->image);
    EXPECT_EQ(images, c.images) << "flag " << c.flag << " vcard " << c.vcard;
  }
  EXPECT_EQ(CNumberTypeMenu(false, frame).title(), "&Type");
  frame.hasDocument = false;
  CNumberTypeMenu noDocument(true, frame);
  EXPECT_EQ(noDocument.RecordOf(32802), nullptr) << "without a document the items stay plain";
  EXPECT_EQ(noDocument.GetMenuString(32807, MF_BYCOMMAND), "Private &number");
}

TEST_F(IconMenuTest, ChosenFromTheShownPopup) {
  CCallListMenu menu(frame.EditionTexts(), frame.MainWindow());
  menu.EnableMenuItem(CCallListMenu::kConference, MF_BYCOMMAND | MF_GRAYED);
  // TPM_RETURNCMD makes the chosen id the return value. The second function runs while the popup
  // is open, and the refused choice of the greyed item must leave it open for the next one.
  const int chosen = ui.RunModal([&] { return menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, nullptr); }, [&] {
    PopupMenuWidget* popup = ui.ActivePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*popup, ScreenshotPath("menu_call_list")));
    EXPECT_FALSE(popup->Choose(CCallListMenu::kConference)) << "greyed";
    EXPECT_TRUE(popup->Choose(CCallListMenu::kNextCaller));
  });
  EXPECT_EQ(chosen, static_cast<int>(CCallListMenu::kNextCaller));
}

}  // namespace
}  // namespace dialogtest
