// The composer's media list box and picture area: what an item draws where
// (through a recording surface with fixed text metrics), what a click tells
// the page, the picture messages, and screenshots of both.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/ui/ems/EMSAnimation.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMediaList.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/ems/EMSPreviewStatic.h"
#include "phonemanager/ui/ems/tests/EmsMediaTestSupport.h"
#include "platform/ui/SystemColors.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using plat::ui::Rect;

// What a recording surface's painter paints on, made before the surface.
struct EmsRecordingCanvas {
  // The painter is built on the canvas, so the canvas must be declared first; it is then also
  // destroyed last, after the painter has finished with it.
  QImage canvas{4, 4, QImage::Format_ARGB32};
  QPainter painter{&canvas};
};

// A surface that keeps what is drawn.
class EmsRecordingDC : private EmsRecordingCanvas, public plat::ui::DeviceContext {
 public:
  // The canvas base is listed before DeviceContext and so is built first, which makes its painter
  // ready to be handed over here. Its 4 x 4 size does not matter, as the overridden calls record
  // instead of painting.
  EmsRecordingDC() : DeviceContext(EmsRecordingCanvas::painter) {}
  void FillSolidRect(const Rect& rect, plat::ui::Color color) override { fills.push_back({rect, color}); }
  void DrawText(std::string_view text, const Rect& rect, unsigned format) override {
    // The text colour is not an argument but a state of the surface, so it is noted at the moment
    // of the call.
    texts.push_back({std::string(text), rect, GetTextColor(), format});
  }
  void DrawFocusRect(const Rect& rect) override { focus.push_back(rect); }
  void DrawImage(int x, int y, const QImage& image) override { images.push_back({x, y, image}); }

  struct Fill {
    Rect rect;
    plat::ui::Color color;
  };
  struct Text {
    std::string text;
    Rect rect;
    plat::ui::Color color;
    unsigned format;
  };
  struct Image {
    int x;
    int y;
    QImage image;
  };
  std::vector<Fill> fills;
  std::vector<Text> texts;
  std::vector<Rect> focus;
  std::vector<Image> images;
};

// Text metrics fixed for the tests: 14 pixels a line, a line per 10 characters.
class FixedMetricsMediaList : public CEMSMediaList {
 public:
  int WrappedTextHeight(std::string_view text, int) const override {
    // Rounds up to whole lines and ignores the width: 15 characters give (15 + 9) / 10 = 2 lines,
    // 28 pixels; 4 characters give 14.
    return 14 * static_cast<int>((text.size() + 9) / 10);
  }
  int LineHeight() const override { return 14; }
};

// Keeps the notices as text in order of arrival. Both lists share one log, so a notice sent to the
// wrong method or sent twice shows up.
class EmsOwnerLog : public IEMSMediaListOwner {
 public:
  void OnIllustrationSelected(int index) override { calls.push_back("illustration " + std::to_string(index)); }
  void OnSoundSelected(int index) override { calls.push_back("sound " + std::to_string(index)); }
  std::vector<std::string> calls;
};

std::filesystem::path EmsScreenshotFolder() {
#ifdef NUV_SCREENSHOT_DIR
  return NUV_SCREENSHOT_DIR;
#else
  return std::filesystem::temp_directory_path();
#endif
}

// Builds a window with an illustration list, holding pictures and animations, and a sound list.
// The list objects are declared after host_, which owns the widgets, and after the libraries and
// the owner, so they are destroyed before what they refer to.
class EmsMediaListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emstest::WritePilBitmaps({{dir_ / "Large logo file.bmp", 32, 32}, {dir_ / "wide.bmp", 24, 16}}));
    ASSERT_EQ(pictures_.LoadFolder(dir_.path(), ""), 2);
    ASSERT_EQ(animations_.LoadFolder(dir_ / "none", ""), 15);
    host_ = std::make_unique<QWidget>();
    host_->resize(200, 420);
    auto* layout = new QVBoxLayout(host_.get());
    auto* illustrations = new QListWidget;
    auto* sounds = new QListWidget;
    // Adding the widgets to the layout makes host_ their parent, so they are freed with it.
    layout->addWidget(illustrations, 4);
    layout->addWidget(sounds, 1);
    list_.Attach(illustrations);
    list_.SetLibraries(&animations_, &pictures_);
    list_.SetOwner(&owner_);
    sounds_.Attach(sounds);
    sounds_.SetOwner(&owner_);
    // Pictures go in first, as items 0 and 1, and the animations follow as items 2 to 4; the tests
    // below rely on these indexes.
    for (int i = 0; i < pictures_.GetCount(); ++i) list_.AddItem(pictures_.GetAt(i)->GetName(), CEMSMediaList::kPicture);
    for (const char* name : {"*Sad", "*In love kissing", "*Devil"}) list_.AddItem(name, CEMSMediaList::kAnimation);
    for (const char* name : {"*Ding", "*Drum", "*Fanfar"}) sounds_.AddItem(name, CEMSMediaList::kSound);
    host_->show();
    // Lets the window handle its pending events, so the items have real positions before a test
    // clicks on one.
    ui_.Pump();
  }

  nuvtest::UiDriver ui_;
  nuvtest::TempDir dir_;
  CEMSPictureList pictures_;
  CEMSAnimationList animations_;
  EmsOwnerLog owner_;
  std::unique_ptr<QWidget> host_;
  FixedMetricsMediaList list_;
  FixedMetricsMediaList sounds_;
};

TEST_F(EmsMediaListTest, ItemHeights) {
  // The height is 32 + 28 + 11 = 71. Of the 11 extra pixels, 2 lie above the picture and 2 between
  // picture and name, which leaves 7 below.
  EXPECT_EQ(list_.MeasureItem(0), 32 + 14 * 2 + 11);  // "Large logo file": 32 pixels, two lines of name
  EXPECT_EQ(list_.MeasureItem(1), 16 + 14 + 11);      // "wide"
  EXPECT_EQ(list_.MeasureItem(2), 16 + 14 + 11);      // "*Sad": its first frame
  EXPECT_EQ(sounds_.MeasureItem(0), 14);
}

TEST_F(EmsMediaListTest, DrawingAnItem) {
  using namespace plat::ui;
  // The row starts at 100 rather than 0, so drawing that forgot to add the top of the row would
  // fail.
  const Rect row{0, 100, 180, 100 + list_.MeasureItem(0)};
  struct DrawCase {
    const char* what;
    unsigned state;
    Color fill;
    Color ink;
    bool greyImage;
    bool focus;
  };
  for (const DrawCase& c : std::vector<DrawCase>{
           {"selected with focus", ODS_SELECTED | ODS_FOCUS, GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT), false, true},
           {"plain", 0, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT), true, false},
           {"disabled", ODS_DISABLED, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_GRAYTEXT), true, false}}) {
    EmsRecordingDC dc;
    list_.DrawItem(dc, 0, row, c.state);
    // The picture centred at the top, 2 pixels down; the name 2 pixels
    // below it, 4 pixels in from each side.
    ASSERT_EQ(dc.images.size(), 1u) << c.what;
    EXPECT_EQ(dc.images[0].x, (180 - 32) / 2) << c.what;
    EXPECT_EQ(dc.images[0].y, 102) << c.what;
    // The name starts at 100 + 2 + 32 + 2 = 136 and ends two lines of 14 lower, at 164; its sides
    // are 0 + 4 and 180 - 4.
    const Rect name{4, 136, 176, 164};
    // Only the ground behind the name is filled; the single fill shows that the selection colour
    // does not extend behind the picture.
    ASSERT_EQ(dc.fills.size(), 1u) << c.what;
    EXPECT_EQ(dc.fills[0].rect, name) << c.what;
    EXPECT_EQ(dc.fills[0].color, c.fill) << c.what;
    ASSERT_EQ(dc.texts.size(), 1u) << c.what;
    EXPECT_EQ(dc.texts[0].text, "Large logo file") << c.what;
    EXPECT_EQ(dc.texts[0].rect, name) << c.what;
    EXPECT_EQ(dc.texts[0].color, c.ink) << c.what;
    EXPECT_NE(dc.texts[0].format & DT_WORDBREAK, 0u) << c.what;
    EXPECT_NE(dc.texts[0].format & DT_CENTER, 0u) << c.what;
    // Unselected pictures are drawn in the disabled style: no white ground.
    EXPECT_EQ(dc.images[0].image.pixelColor(0, 0).alpha() == 0, c.greyImage) << c.what;
    ASSERT_EQ(dc.focus.size(), c.focus ? 1u : 0u) << c.what;
    // The focus frame surrounds picture and name together, from the picture's top at 102 to the
    // end of the name at 164.
    if (c.focus) EXPECT_EQ(dc.focus[0], (Rect{4, 102, 176, 164})) << c.what;
  }
  EmsRecordingDC empty;
  // Index -1 means that there is no item, as in an empty list: the focus frame is still drawn, but
  // no name is looked up.
  list_.DrawItem(empty, -1, row, ODS_FOCUS);
  EXPECT_EQ(empty.focus.size(), 1u);
  EXPECT_TRUE(empty.texts.empty());
  EmsRecordingDC sound;
  sounds_.DrawItem(sound, 1, {0, 0, 180, 14}, 0);
  EXPECT_TRUE(sound.images.empty());
  ASSERT_EQ(sound.texts.size(), 1u);
  EXPECT_EQ(sound.texts[0].text, "*Drum");
}

TEST_F(EmsMediaListTest, AClickSelectsAndTellsThePage) {
  auto* widget = qobject_cast<QListWidget*>(list_.widget());
  const QRect third = widget->visualItemRect(widget->item(2));
  // The event goes to the viewport, since that is where a list widget takes its mouse input and
  // what visualItemRect measures against. No release follows, so the press alone must select the
  // item.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(third.center()), QPointF(widget->viewport()->mapToGlobal(third.center())),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget->viewport(), &press);
  EXPECT_EQ(list_.GetCurSel(), 2);
  auto* soundWidget = qobject_cast<QListWidget*>(sounds_.widget());
  const QRect first = soundWidget->visualItemRect(soundWidget->item(0));
  QMouseEvent soundPress(QEvent::MouseButtonPress, QPointF(first.center()),
                         QPointF(soundWidget->viewport()->mapToGlobal(first.center())), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
  QCoreApplication::sendEvent(soundWidget->viewport(), &soundPress);
  EXPECT_EQ(sounds_.GetCurSel(), 0);
  // Index 2 is "*Sad": the page gets the position in the combined list, not the number within the
  // animations.
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"illustration 2", "sound 0"}));
  EXPECT_FALSE(list_.OnLButtonDown(-1));  // on no item: the list box's own handling
  EXPECT_EQ(owner_.calls.size(), 2u);
}

TEST_F(EmsMediaListTest, ScreenshotOfTheLists) {
  (void)list_.SetCurSel(2);
  list_.SetFocus();
  ui_.Pump();
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*host_, EmsScreenshotFolder() / "ems_media_list.png"));
}

TEST_F(EmsMediaListTest, ThePictureArea) {
  QWidget page;
  page.resize(120, 80);
  CEMSPreviewStatic preview;
  ASSERT_TRUE(preview.Create(&page, {10, 10, 110, 70}, 1007));
  page.show();
  const CEMSPicture* logo = pictures_.FindByName("Large logo file");
  // Setting an image answers the one shown before, which is 0 for a new control.
  EXPECT_EQ(preview.SendMessage(kStmSetImage, kImageBitmap, reinterpret_cast<plat::LParam>(logo)), 0);
  EXPECT_EQ(preview.SendMessage(kStmGetImage, kImageBitmap, 0), reinterpret_cast<plat::LResult>(logo));
  EmsRecordingDC dc;
  preview.Paint(dc);
  ASSERT_EQ(dc.fills.size(), 1u);
  EXPECT_EQ(dc.fills[0].rect, (Rect{0, 0, 100, 60}));
  EXPECT_EQ(dc.fills[0].color, plat::ui::GetSysColor(plat::ui::COLOR_WINDOW));
  ASSERT_EQ(dc.images.size(), 1u);
  // The control is 100 x 60, so the 32 x 32 picture is centred at (100 - 32) / 2 = 34 and (60 -
  // 32) / 2 = 14.
  EXPECT_EQ(dc.images[0].x, 34);
  EXPECT_EQ(dc.images[0].y, 14);
  ui_.Pump();
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(page, EmsScreenshotFolder() / "ems_preview_picture.png"));

  // The animation player posts its frames to the control's handle.
  CEMSAnimation* devil = animations_.FindByName("*Devil");
  devil->Play(preview.GetSafeHwnd(), kEmsAnimationPeriodMs);
  // Waits for the first frame to replace the logo, for at most 200 * 5 ms = 1 second of sleeping.
  // Pump is needed in the loop because the posted frames reach the control only when messages are
  // handled.
  for (int i = 0; i < 200 && preview.GetPicture() == logo; ++i) {
    plat::Sleep(5);
    ui_.Pump();
  }
  devil->Stop();
  ui_.Pump();
  // The loop ends at the first change of picture, so the frame expected here is the first one,
  // number 0.
  EXPECT_EQ(preview.GetPicture(), devil->GetFrame(0));
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(page, EmsScreenshotFolder() / "ems_preview_animation.png"));
}

}  // namespace
}  // namespace dravinsel
