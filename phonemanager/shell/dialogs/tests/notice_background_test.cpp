/*
 * Exercises two dialogs that share one layout: the notice with its check box, and a dialog that
 * paints a picture behind its controls. The notice is run modally and driven by control ids, and
 * its effects are read from the fake profile values and the recorded beeps. The background dialog
 * is created without a modal loop, shown, and grabbed into an image whose pixels are compared with
 * the tile or the default palette.
 */
#include <QImage>
#include <QLabel>

#include "phonemanager/shell/dialogs/BackGroundDialog.h"
#include "phonemanager/shell/dialogs/NoticeDlg.h"
#include "phonemanager/shell/dialogs/tests/DialogFixture.h"
#include "platform/ui/StaticControl.h"
#include "ui_NoticeDlg.h"

namespace dialogtest {
namespace {

using namespace dravinsel;
using plat::ui::IDOK;

class NoticeDlgTest : public DialogFixture {};

TEST_F(NoticeDlgTest, EachClickWritesTheSettingOfTheProfile) {
  CNoticeDlg dlg(frame, "The profile was made on another phone.", CNoticeDlg::kInformation, "ProfileAlert");
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "NUV Phone Manager") << "the app title through the edition texts";
    EXPECT_EQ(ui.Text(1161), "The profile was made on another phone.");
    // Every click writes at once, without waiting for OK: the value goes 1, 0, 1, and closing with
    // OK leaves the last one in place.
    ui.Click(1016);
    EXPECT_EQ(sync().profileInts["ProfileAlert"], 1);
    ui.Click(1016);
    EXPECT_EQ(sync().profileInts["ProfileAlert"], 0);
    ui.Click(1016);
    ui.Click(IDOK);
  });
  EXPECT_EQ(sync().profileInts["ProfileAlert"], 1);
  EXPECT_EQ(ui.Beeps(), std::vector<unsigned>{plat::ui::MB_ICONASTERISK});
}

TEST_F(NoticeDlgTest, WithoutSettingNameNothingIsWritten) {
  // The empty setting name turns off writing, and 7 stands for a kind other than kInformation; it
  // still gets a picture, but a different beep.
  CNoticeDlg dlg(frame, "Note", 7, "");
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_TRUE(ui.Active().Item<plat::ui::StaticControl>(1162).HasPicture());
    ui.Click(1016);
    ui.Click(IDOK);
  });
  EXPECT_TRUE(sync().profileInts.empty());
  EXPECT_EQ(ui.Beeps(), std::vector<unsigned>{plat::ui::MB_ICONEXCLAMATION}) << "kind 7 warns";
}

class BackGroundDialogTest : public DialogFixture {
 protected:
  // A 7 x 5 picture: red at its top-left pixel, blue elsewhere.
  static QImage Tile() {
    // Width and height differ, so a mix-up of the two steps would put the red pixels in the wrong
    // places.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    return image;
  }
};

TEST_F(BackGroundDialogTest, TiledBitmapCoversTheWholeWindow) {
  CBackGroundDialog dlg(plat::ui::UiTemplate<Ui::NoticeDlg>(207), frame.MainWindow());
  ASSERT_TRUE(dlg.Create());
  dlg.m_bTile = 1;
  ASSERT_TRUE(dlg.SetBackgroundImage(Tile()));
  dlg.ShowWindow(plat::ui::SW_SHOW);
  const QImage shot = dlg.widget()->grab().toImage();
  // Points away from the controls: every tile starts with its red pixel,
  // the last row and column are cut at the window's edge.
  const int w = shot.width();
  const int h = shot.height();
  // Start of the last tile, by integer division: a width of 300 gives 299 / 7 * 7 = 294, a height
  // of 200 gives 199 / 5 * 5 = 195.
  const int lastTileX = (w - 1) / 7 * 7;
  const int lastTileY = (h - 1) / 5 * 5;
  EXPECT_EQ(shot.pixel(lastTileX, lastTileY), qRgb(255, 0, 0));
  // The corner is blue unless a tile starts exactly there, as in a window of 295 by 196; a change
  // of the layout's size must avoid such a pair.
  EXPECT_EQ(shot.pixel(w - 1, h - 1), qRgb(0, 0, 255)) << "covered to the last pixel";
  auto* label = qobject_cast<QLabel*>(&dlg.Control(1161));
  // Colour 255 has its red in the low byte, hence pure red here.
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0)) << "static texts in colour 255";
  EXPECT_FALSE(label->autoFillBackground()) << "drawn transparently";
}

TEST_F(BackGroundDialogTest, MissingBitmapLeavesTheDefaults) {
  CBackGroundDialog dlg(plat::ui::UiTemplate<Ui::NoticeDlg>(207), frame.MainWindow());
  ASSERT_TRUE(dlg.Create());
  // No bitmap is found under this id, so the call reports failure and the dialog must go on
  // painting as if none had been asked for.
  EXPECT_FALSE(dlg.SetBackgroundBitmap(65000));
  EXPECT_EQ(dlg.m_bBitmap, 0);
  dlg.ShowWindow(plat::ui::SW_SHOW);
  const QImage shot = dlg.widget()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, shot.height() - 2)), dlg.widget()->palette().color(QPalette::Window));
  auto* label = qobject_cast<QLabel*>(&dlg.Control(1161));
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
}

}  // namespace
}  // namespace dialogtest
