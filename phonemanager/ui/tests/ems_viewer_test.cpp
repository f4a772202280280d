// The EMS viewer with the program's own font (the bundled face the setup
// installs): characters per line and element heights, pages, the modal
// form's page counter and scroll bar, an animation shown twice on a page,
// melodies played by a click on the recording MIDI device, and a resize of
// the embedded form.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

#include "phonemanager/ui/ems/EMSAnimation.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelody.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/messages/EMSViewer.h"
#include "platform/clock/Clock.h"
#include "platform/sound/MidiRecorder.h"
#include "platform/ui/UiTypes.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

std::filesystem::path ViewerScreenshot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

// Runs the viewer on a virtual clock and a recording MIDI device, so animation steps and tunes can
// be checked without real waiting or a sound card. The order of the members matters, as they are
// built from the top down and destroyed in reverse.
class EmsViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(animations_.LoadFolder(dir_ / "none", ""), 15);
    ASSERT_EQ(melodies_.LoadFolder(dir_ / "none", ""), 10);
    // The provider is already in place as a member, so this handle leads to the recorder. Clear
    // then drops whatever opening the device left there, and only the tests' own tunes are
    // counted.
    ASSERT_EQ(plat::MidiOutOpen(&midi_), plat::kMidiOk);
    recorder_->Clear();
  }
  // TearDown runs before the members are destroyed, so the device is closed while its provider is
  // still installed.
  void TearDown() override { (void)plat::MidiOutClose(midi_); }
  EmsMediaLibraries Media() { return {&animations_, &pictures_, &melodies_, midi_}; }
  // The note-on keys the recorder heard since the last look.
  std::vector<int> NotesOn() {
    std::vector<int> keys;
    for (const plat::MidiEvent& e : recorder_->Events()) {
      // The high half of the status byte is the kind of message and the low half the channel, so
      // 0x90 and 0x93 both count as note-on. A note-on with velocity 0 means note-off in MIDI and
      // is skipped: 0x90, 60, 100 adds key 60, while 0x90, 60, 0 adds nothing.
      if (e.kind == plat::MidiEvent::Kind::Short && (e.status() & 0xF0) == 0x90 && e.data2() > 0) keys.push_back(e.data1());
    }
    return keys;
  }

  nuvtest::VirtualTimeScope clock_;
  nuvtest::TempDir dir_{"emsviewer"};
  std::shared_ptr<plat::MidiRecorder> recorder_ = std::make_shared<plat::MidiRecorder>();
  // Must stay below recorder_, which it is built from. The fixture keeps its own shared pointer to
  // read the events back.
  plat::ScopedMidiOutProvider provider_{recorder_};
  plat::MidiOutHandle midi_ = nullptr;
  CEMSAnimationList animations_;
  CEMSPictureList pictures_;
  CEMSMelodyList melodies_;
  nuvtest::UiDriver ui_;
};

TEST_F(EmsViewerTest, TheModalFormCountsPagesAndStaysOnTheLast) {
  const plat::ui::Font font = EmsViewerFont();
  const QFontMetrics metrics(font.qfont());
  std::string text;
  // Each line ends in a line feed, the last one too. The page count further down is worked out
  // from 40 elements, so the final line feed must not make a 41st.
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
  CEMSViewer viewer(false);
  ui_.RunModal([&] { return viewer.ShowModal(Media(), font, text); }, [&] {
    EXPECT_EQ(ui_.Active().templateId(), 131u);
    const plat::ui::Rect client = viewer.GetClientRect();
    EXPECT_EQ(client.Width(), kEmsViewerWidth);
    const int bar = viewer.ScrollBar()->width();
    const plat::ui::Rect area = viewer.DrawingArea();
    EXPECT_EQ(area.right, client.right - bar) << "the drawing is the client of a window with a scroll bar";
    EXPECT_EQ(metrics.averageCharWidth(), kEmsViewerCharWidth) << "the phone's narrow characters";
    // The widest character a message can carry (its ANSI page), not the
    // widest glyph of the face standing in for the phone's font.
    int widest = 0;
    for (const char* c : {"W", "M", "@", "\xE2\x80\xB0", "\xC3\x86", "\xE2\x80\x94"}) widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(c)));
    const int measured = EmsViewerWidestCharacter(metrics);
    EXPECT_GE(measured, widest);
    EXPECT_LT(measured, metrics.maxWidth());
    // The divisor is the mean of the average and the widest character, in whole pixels. The bar's
    // width comes off here once more, although the area already ends before the bar. With an area
    // of 170, a bar of 10 and widths of 5 and 9, that is 154 / 7, or 22 characters.
    EXPECT_EQ(viewer.CharsPerLine(), (area.Width() - bar - 6) / ((metrics.averageCharWidth() + measured) / 2));
    EXPECT_GE(viewer.CharsPerLine(), 20) << "a line holds about what the phone's screen does";
    EXPECT_EQ(area.bottom, client.bottom - 38);
    // Elements stand 3 pixels apart with no gap after the last, so the height gets one gap added
    // before the division. For a height of 100 and lines of 12 this gives 103 / 15 = 6 lines,
    // which take 87 pixels; a seventh would need 102.
    const int perPage = (area.Height() + 3) / (metrics.height() + 3);
    // Rounds up, so a last page that is only partly filled still counts: 40 lines at 6 a page give
    // 45 / 6 = 7 pages.
    ASSERT_EQ(viewer.GetPageCount(), (40 + perPage - 1) / perPage);
    EXPECT_EQ(viewer.GetPage(0)->elements().size(), static_cast<std::size_t>(perPage));
    EXPECT_EQ(viewer.GetPage(0)->elements()[0]->height, metrics.height());
    EXPECT_EQ(viewer.GetWindowText(), "Preview the message --- Page 1 / " + std::to_string(viewer.GetPageCount()) + " ");
    EXPECT_EQ(viewer.ScrollBar()->value(), viewer.ScrollBar()->minimum());
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*viewer.widget(), ViewerScreenshot("ems_viewer_modal")));
    // Reaching the last page takes one step less than there are pages, so this goes three steps
    // past it. With 7 pages, 9 steps are made where 6 would do.
    for (int i = 0; i < viewer.GetPageCount() + 2; ++i) viewer.ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(viewer.GetCurrentPage(), viewer.GetPageCount() - 1) << "page down on the last page stays there";
    EXPECT_EQ(viewer.ScrollBar()->value(), viewer.ScrollBar()->maximum());
    // The title counts from 1 while GetCurrentPage counts from 0, and it ends in a space.
    EXPECT_EQ(viewer.GetWindowText(), "Preview the message --- Page " + std::to_string(viewer.GetPageCount()) + " / " +
                                          std::to_string(viewer.GetPageCount()) + " ");
    viewer.ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(viewer.GetCurrentPage(), viewer.GetPageCount() - 2);
    ui_.Click(1025);
  });
}

TEST_F(EmsViewerTest, AnAnimationTwiceOnAPageShowsOneFrameAtEveryTick) {
  const std::string sad = "<A>*Sad<!A>";
  CEMSViewer viewer(false);
  ui_.RunModal([&] { return viewer.ShowModal(Media(), EmsViewerFont(), sad + "x" + sad + "<A>*Devil<!A>"); }, [&] {
    CEMSViewPage* page = viewer.GetPage(0);
    ASSERT_NE(page, nullptr);
    // The elements are Sad, the text x, Sad again and Devil, at indices 0 to 3. Index 1 is the
    // text, so no frame is asked of it below.
    ASSERT_EQ(page->elements().size(), 4u);
    const CEMSAnimation* animation = animations_.FindByName("*Sad");
    EXPECT_EQ(page->elements()[0]->height, animation->GetFrame(0)->GetHeight());
    // Five looks at four frames give 0, 1, 2, 3 and 0 again, so the last one checks the wrap to
    // the start.
    for (int tick = 0; tick < 5; ++tick) {
      SCOPED_TRACE(tick);
      EXPECT_EQ(page->FrameOf(0), animation->GetFrame(tick % 4));
      // Both occurrences name the same animation in the library. If each moved it on, it would
      // jump two frames at a tick and the comparison with the tick's frame would fail.
      EXPECT_EQ(page->FrameOf(2), page->FrameOf(0)) << "the second occurrence shares the first one's frame";
      EXPECT_EQ(page->FrameOf(3), animations_.FindByName("*Devil")->GetFrame(tick % 4));
      // The clock has to pass a whole period before the pump, which then delivers the tick that
      // changes the frames.
      plat::Sleep(kEmsAnimationPeriodMs);
      ui_.Pump();
    }
    ui_.Click(1025);
  });
}

TEST_F(EmsViewerTest, AClickPlaysTheMelodyUnderItAndStopsTheOthers) {
  CEMSViewer viewer(false);
  ui_.RunModal([&] { return viewer.ShowModal(Media(), EmsViewerFont(), "<S>*Ding<!S>tune<S>*Drum<!S>"); }, [&] {
    CEMSViewPage* page = viewer.GetPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->elements().size(), 3u);
    ui_.Pump();  // painted: the icons have their places
    const plat::ui::Rect ding = page->ClickRectOf(0);
    const plat::ui::Rect drum = page->ClickRectOf(2);
    ASSERT_GT(ding.Width(), 0);
    EXPECT_GT(drum.top, ding.bottom);
    // QTest hands a click straight to the widget it is given and does not look for the child under
    // the point, so the widget that draws the page has to be found first.
    QWidget* canvas = viewer.widget()->childAt(drum.left + 1, drum.top + 1);
    ASSERT_NE(canvas, nullptr);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(ding.left + 2, ding.top + 2));
    EXPECT_TRUE(page->MelodyOf(0)->IsPlaying());
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(drum.left + 2, drum.top + 2));
    EXPECT_FALSE(page->MelodyOf(0)->IsPlaying()) << "the others stop";
    EXPECT_TRUE(page->MelodyOf(2)->IsPlaying());
    // The notes are sent as the tune goes along, so time must pass before the recorder is looked
    // at.
    plat::Sleep(2000);
    EXPECT_FALSE(NotesOn().empty()) << "the recording device heard the tune";
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(1, viewer.DrawingArea().bottom - 2));
    EXPECT_FALSE(page->MelodyOf(2)->IsPlaying()) << "a click elsewhere only stops";
    ui_.Click(1025);
  });
}

TEST_F(EmsViewerTest, TheEmbeddedFormLaysOutAgainWhenResized) {
  plat::ui::Window host(new QWidget);
  host.widget()->resize(300, 300);
  host.widget()->show();
  std::string text;
  // Twelve short lines are more than a form 120 high can show, so there are several pages for the
  // resize to reduce.
  for (int i = 0; i < 12; ++i) text += "line " + std::to_string(i) + "\n";
  CEMSViewer viewer(true);
  ASSERT_TRUE(viewer.CreateEmbedded({0, 0, 200, 120}, host, Media(), EmsViewerFont(), text));
  ui_.Pump();
  const int before = viewer.GetPageCount();
  const int charsBefore = viewer.CharsPerLine();
  EXPECT_GT(before, 1);
  EXPECT_EQ(viewer.DrawingArea().top, 3);
  // The embedded form keeps 9 pixels free at the bottom where the modal one keeps 38; here the
  // drawing runs from 3 to 111.
  EXPECT_EQ(viewer.DrawingArea().bottom, 120 - 9);
  // The added height puts more lines on a page, so there are fewer pages, and the added width
  // allows more characters in a line. Both are compared with the earlier figures because the exact
  // values depend on the font.
  viewer.MoveWindow(0, 0, 280, 290);
  ui_.Pump();
  EXPECT_LT(viewer.GetPageCount(), before);
  EXPECT_GT(viewer.CharsPerLine(), charsBefore);
  // The form is closed before its host is deleted, because deleting a Qt widget takes its child
  // widgets with it. The host is deleted by hand as the last step.
  viewer.Close();
  delete host.widget();
}

}  // namespace
}  // namespace dravinsel
