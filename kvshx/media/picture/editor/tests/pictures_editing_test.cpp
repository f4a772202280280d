// The picture pane's editing operations against a fake host: the zoom
// levels at both ends and from a zoom that is not a level, auto-fit of the
// frame to the phone's screen, the hover decision over the frame's strips
// and the cursors, drags of the picture and the handles, nudges, the status
// texts, what a picture that may not be edited ignores, and colour
// adjustment through the dialog.
#include <gtest/gtest.h>

#include <QSlider>
#include <cmath>
#include <fstream>

#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/media/picture/editor/tests/PaneHostFakes.h"
#include "platform/image/Encoders.h"
#include "testing/TempDir.h"
#include "kvshx/media/picture/editor/tests/EditorTestUi.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshx::CPictures;
using kvshx::CSelectionFrame;
using Cursor = kvshx::CPictures::Cursor;

class EditingUiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { (void)kvshxtest::EditorTestUi(); }
};
[[maybe_unused]] const auto* const kEditingUiEnvironment = ::testing::AddGlobalTestEnvironment(new EditingUiEnvironment);


// A picture of w × h: red on the left half, blue on the right.
std::filesystem::path EditingPicture(const nuvtest::TempDir& dir, std::uint32_t w, std::uint32_t h) {
  auto bitmap = plat::Bitmap::Create(w, h, plat::PixelFormat::Rgb24);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) bitmap->SetPixelArgb(x, y, x < w / 2 ? 0xFFE01010 : 0xFF1010E0);
  const auto path = dir / ("edit-" + std::to_string(w) + "x" + std::to_string(h) + ".png");
  EXPECT_EQ(plat::SaveToFile(*bitmap, path, "image/png"), plat::ImageStatus::Ok);
  return path;
}

class PicturesTest : public ::testing::Test {
 protected:
  explicit PicturesTest(int kind = kvshx::CNSViewBase::kShellView) : host(kind), pane(&host, 0) {
    // A 176 × 220 screen, pictures up to 640 × 480, a preview of 88 × 110.
    pane.SetPhone(176, 220, 640, 480, 88, 110);
    pane.SetEditWindowSize(600, 500);
  }
  void Open(std::uint32_t w, std::uint32_t h) { pane.LoadForEditing(EditingPicture(dir, w, h)); }
  CSelectionFrame& Frame() { return pane.GetCanvas().GetFrame(); }

  nuvtest::TempDir dir{"pictures-edit"};
  kvshxtest::FakeViewHost host;
  CPictures pane;
};

class PicturesInWizardTest : public PicturesTest {
 protected:
  PicturesInWizardTest() : PicturesTest(kvshx::CNSViewBase::kImportWizard) {}
};

TEST_F(PicturesTest, ZoomStepsThroughTheLevelsAndStopsAtBothEnds) {
  Open(300, 200);  // within the maximum: zoom 1
  ASSERT_EQ(pane.GetZoomValue(), 1.0f);
  EXPECT_EQ(pane.GetSliderPosition(), 8);
  EXPECT_FALSE(pane.IsModified());
  pane.ZoomIn();
  EXPECT_EQ(pane.GetZoomValue(), 2.0f);
  EXPECT_EQ(pane.GetCanvas().GetPicture().GetZoom(), 2.0f);
  EXPECT_EQ(pane.GetSliderPosition(), 9);
  EXPECT_EQ(pane.GetZoomIcon(), 4);
  EXPECT_TRUE(pane.IsModified());
  EXPECT_EQ(host.modifiedCalls, 0);  // a zoom does not tell the host
  pane.ZoomIn();
  EXPECT_EQ(pane.GetZoomValue(), 3.0f);
  for (int i = 0; i < 20; ++i) pane.ZoomIn();
  EXPECT_EQ(pane.GetZoomValue(), 16.0f);
  EXPECT_EQ(pane.GetSliderPosition(), 17);
  pane.SetZoomIndex(0, true);
  EXPECT_EQ(pane.GetZoomValue(), 0.0625f);
  pane.ZoomOut();
  EXPECT_EQ(pane.GetZoomValue(), 0.0625f);
  EXPECT_EQ(pane.GetSliderPosition(), 0);
  pane.ZoomIn();
  EXPECT_EQ(pane.GetZoomValue(), 0.0833f);
  pane.SetZoomIndex(18, true);  // outside the slider's range
  pane.SetZoomIndex(-1, true);
  EXPECT_EQ(pane.GetZoomValue(), 0.0833f);
}

TEST_F(PicturesTest, AZoomThatIsNoLevelIgnoresZoomInAndOutAndShowsTheMiddle) {
  Open(300, 200);
  pane.RestoreView(0.4f, 0, 0, 120, 80);
  EXPECT_EQ(pane.GetSliderPosition(), 8);
  pane.ZoomIn();
  pane.ZoomOut();
  EXPECT_EQ(pane.GetZoomValue(), 0.4f);
  EXPECT_EQ(pane.GetCanvas().GetPicture().GetZoom(), 0.4f);
}

TEST_F(PicturesTest, ChoosingTheCurrentSliderPositionChangesNothing) {
  Open(300, 200);
  const int focus = host.focusCalls;
  pane.SetZoomIndex(8, true);
  EXPECT_FALSE(pane.IsModified());
  EXPECT_EQ(host.focusCalls, focus);
  pane.SetZoomIndex(10, false);  // the thumb only
  EXPECT_EQ(pane.GetSliderPosition(), 10);
  EXPECT_EQ(pane.GetZoomValue(), 1.0f);
  EXPECT_FALSE(pane.IsModified());
}

TEST_F(PicturesTest, TheZoomIconIsCutFromItsStripCell) {
  auto strip = plat::Bitmap::Create(9 * 32, 32, plat::PixelFormat::Argb32);
  for (std::uint32_t cell = 0; cell < 9; ++cell)
    plat::FillRect(*strip, {int(cell) * 32, 0, 32, 32}, 0xFF000000u | (cell * 20) << 16);
  pane.SetZoomStrip(strip.get());
  Open(300, 200);
  pane.SetZoomIndex(13, false);  // icon 6
  ASSERT_NE(pane.GetZoomIconBitmap(), nullptr);
  EXPECT_EQ(pane.GetZoomIcon(), 6);
  EXPECT_EQ(pane.GetZoomIconBitmap()->PixelArgb(0, 0), 0xFF780000u);
  EXPECT_EQ(pane.GetZoomIconBitmap()->PixelArgb(31, 31), 0xFF780000u);
}

struct AutoFitCase {
  float width, height;
  float wantWidth, wantHeight;
};

TEST_F(PicturesInWizardTest, AutoFitKeepsTheRelativelyShortSideAndDerivesTheOther) {
  Open(640, 480);
  const AutoFitCase cases[] = {
      {400, 303, 240, 300},   // heights 303, 302, 301 give 242.4, 241.6, 240.8; 300 gives 240
      {300, 200, 160, 200},   // 200 ≤ 220 at once
      {100, 301, 100, 125},   // the width side: 100 ≤ 176 at once
      {150, 100, 80, 100},
      {90, 97, 77.6f, 97},    // a derived side that is not whole stays so
  };
  for (const AutoFitCase& c : cases) {
    Frame().SetWidth(c.width);
    Frame().SetHeight(c.height);
    const int notified = host.modifiedCalls;
    pane.ToggleAutoFit();
    ASSERT_TRUE(pane.IsAutoFit());
    EXPECT_NEAR(Frame().GetWidth(), c.wantWidth, 1e-4) << c.width << " x " << c.height;
    EXPECT_NEAR(Frame().GetHeight(), c.wantHeight, 1e-4) << c.width << " x " << c.height;
    EXPECT_TRUE(Frame().IsFitMode());
    EXPECT_TRUE(pane.IsModified());
    EXPECT_EQ(host.modifiedCalls, notified + 1);
    pane.ToggleAutoFit();  // off: only the look goes
    EXPECT_FALSE(Frame().IsFitMode());
    EXPECT_NEAR(Frame().GetWidth(), c.wantWidth, 1e-4);
  }
}

TEST_F(PicturesTest, AutoFitWithoutAScreenSizeLeavesTheFrame) {
  pane.SetPhone(0, 0, 640, 480, 88, 110);
  Open(300, 200);
  pane.ToggleAutoFit();
  EXPECT_TRUE(pane.IsAutoFit());
  EXPECT_EQ(Frame().GetWidth(), 300.0f);
  EXPECT_EQ(Frame().GetHeight(), 200.0f);
}

struct HoverCase {
  const char* where;
  int x, y;
  int mode;
  Cursor cursor;
};

TEST_F(PicturesTest, HoveringTellsTheHandleByTheStripsInTheirOrder) {
  Open(300, 200);  // frame 300 × 200 at scale 1, centred in 600 × 500: (150, 150) to (450, 350)
  ASSERT_EQ(pane.GetCanvas().GetScale(), 1.0f);
  const HoverCase cases[] = {
      {"top-left corner", 150, 150, CSelectionFrame::kTopLeft, Cursor::SizeNWSE},
      {"top edge", 300, 148, CSelectionFrame::kTop, Cursor::SizeNS},
      {"top-right corner", 452, 146, CSelectionFrame::kTopRight, Cursor::SizeNESW},
      {"right edge", 454, 250, CSelectionFrame::kRight, Cursor::SizeWE},
      {"bottom-right corner", 450, 350, CSelectionFrame::kBottomRight, Cursor::SizeNWSE},
      {"bottom edge", 300, 353, CSelectionFrame::kBottom, Cursor::SizeNS},
      {"bottom-left corner", 146, 354, CSelectionFrame::kBottomLeft, Cursor::SizeNESW},
      {"left edge", 147, 250, CSelectionFrame::kLeft, Cursor::SizeWE},
      {"inside the picture", 300, 250, CPictures::kModeMove, Cursor::SizeAll},
      {"outside everything", 20, 20, CPictures::kModeNone, Cursor::Arrow},
      {"just past the right strip", 455, 250, CPictures::kModeNone, Cursor::Arrow},
  };
  for (const HoverCase& c : cases) {
    pane.OnMouseMove(0, c.x, c.y);
    EXPECT_EQ(pane.GetDragMode(), c.mode) << c.where;
    EXPECT_EQ(pane.GetCursor(), c.cursor) << c.where;
    EXPECT_EQ(pane.GetDragObject(), c.mode < 8 ? CPictures::kTheFrame : c.mode == 8 ? CPictures::kThePicture : CPictures::kNothing) << c.where;
  }
  EXPECT_EQ(pane.GetMousePositionText(), ": 455,250 ");
}

TEST_F(PicturesTest, OnAFrameSmallerThanItsStripsTheBottomComesBeforeTheTop) {
  Open(300, 200);
  Frame().SetWidth(6.0f);  // strips 10 wide: all four overlap in the middle
  Frame().SetHeight(6.0f);
  pane.GetCanvas().Layout();  // frame (297, 247) to (303, 253)
  const HoverCase cases[] = {
      {"all four strips", 300, 250, CSelectionFrame::kTopLeft, Cursor::SizeNWSE},  // left and top first
      {"right, top and bottom", 306, 250, CSelectionFrame::kBottomRight, Cursor::SizeNWSE},
      {"all four, higher up", 300, 249, CSelectionFrame::kTopLeft, Cursor::SizeNWSE},
      {"bottom and right only", 307, 257, CSelectionFrame::kBottomRight, Cursor::SizeNWSE},
      {"bottom and top, not left", 303, 250, CSelectionFrame::kBottomRight, Cursor::SizeNWSE},
  };
  for (const HoverCase& c : cases) {
    pane.OnMouseMove(0, c.x, c.y);
    EXPECT_EQ(pane.GetDragMode(), c.mode) << c.where;
    EXPECT_EQ(pane.GetCursor(), c.cursor) << c.where;
  }
  // Bottom and top without a side: the top handle.
  Frame().SetWidth(40.0f);
  pane.GetCanvas().Layout();  // (280, 247) to (320, 253)
  pane.OnMouseMove(0, 300, 250);
  EXPECT_EQ(pane.GetDragMode(), CSelectionFrame::kTop);
}

TEST_F(PicturesTest, WithAutoFitOnTheHandlesShowNoResizeCursor) {
  Open(300, 200);
  pane.ToggleAutoFit();  // 160 × 200, centred: (220, 150) to (380, 350)
  for (auto [x, y] : {std::pair{220, 150}, std::pair{380, 350}, std::pair{300, 150}, std::pair{160, 250}}) {
    pane.OnMouseMove(0, x, y);
    EXPECT_TRUE(pane.GetCursor() == Cursor::SizeAll || pane.GetCursor() == Cursor::Arrow) << x << "," << y;
  }
  // A drag outside the picture moves nothing.
  const float offset = pane.GetCanvas().GetPicture().GetOffsetX();
  pane.OnLButtonDown(CPictures::kLeftButton, 20, 20);
  pane.OnMouseMove(CPictures::kLeftButton, 40, 20);
  EXPECT_EQ(pane.GetCanvas().GetPicture().GetOffsetX(), offset);
  // Inside it pans the picture even from a corner.
  pane.OnLButtonDown(CPictures::kLeftButton, 220, 150);
  pane.OnMouseMove(CPictures::kLeftButton, 230, 150);
  EXPECT_EQ(pane.GetCanvas().GetPicture().GetOffsetX(), offset + 10);
  EXPECT_EQ(Frame().GetWidth(), 160.0f);
}

TEST_F(PicturesInWizardTest, DraggingAHandleResizesTheFrameAndDraggingInsidePansThePicture) {
  Open(300, 200);
  pane.OnMouseMove(0, 450, 250);  // the right edge
  pane.OnLButtonDown(CPictures::kLeftButton, 450, 250);
  EXPECT_TRUE(pane.IsMouseCaptured());
  EXPECT_TRUE(pane.IsModified());
  EXPECT_EQ(host.modifiedCalls, 1);
  pane.OnMouseMove(CPictures::kLeftButton, 440, 250);
  EXPECT_EQ(Frame().GetWidth(), 280.0f);  // twice the move, the frame stays centred
  pane.OnLButtonUp(0, 440, 250);          // nothing more moved since the last step
  EXPECT_EQ(Frame().GetWidth(), 280.0f);
  EXPECT_FALSE(pane.IsMouseCaptured());
  ASSERT_NE(Frame().GetCropBuffer(), nullptr);
  EXPECT_EQ(Frame().GetCropBuffer()->Width(), 280u);
  EXPECT_EQ(pane.GetFrameSizeText(), ": 300 x 200 ");  // status texts follow the hover, not the drag

  pane.OnMouseMove(0, 300, 250);
  ASSERT_EQ(pane.GetDragMode(), CPictures::kModeMove);
  pane.OnLButtonDown(CPictures::kLeftButton, 300, 250);
  pane.OnMouseMove(CPictures::kLeftButton, 290, 255);
  pane.OnLButtonUp(0, 285, 255);  // the last piece applied at release
  EXPECT_EQ(pane.GetCanvas().GetPicture().GetOffsetX(), -15.0f);
  EXPECT_EQ(pane.GetCanvas().GetPicture().GetOffsetY(), 5.0f);
  // The crop now starts 15 pixels into the picture's left half: red, and
  // the preview shows it.
  EXPECT_EQ(Frame().GetCropBuffer()->PixelArgb(0, 100), 0xFFE01010u);
  ASSERT_NE(pane.GetPreviewSurface(), nullptr);
  EXPECT_EQ(pane.GetPreviewSurface()->PixelArgb(44, 55) >> 24, 0xFFu);

  // A button press with another key held starts nothing.
  const int calls = host.modifiedCalls;
  pane.OnLButtonDown(CPictures::kLeftButton | 4, 300, 250);
  EXPECT_EQ(host.modifiedCalls, calls);
}

// A zoom or a turn moves the picture and the frame under a pointer that
// stays still: the press that follows drags what lies under the pointer
// now, not what lay there at the last hover.
TEST_F(PicturesTest, APressRightAfterAnotherActionDragsWhatLiesUnderThePointerNow) {
  struct ActionCase {
    const char* name;
    int x, y;
    void (*action)(CPictures&);
  };
  const ActionCase cases[] = {
      {"zoom in", 100, 250, [](CPictures& p) { p.SetZoomLevel(9); }},
      {"turn", 220, 120, [](CPictures& p) { p.RotateRight(); }},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(300, 200);
    pane.OnMouseMove(0, c.x, c.y);
    ASSERT_EQ(pane.GetDragMode(), CPictures::kModeNone) << "outside the picture before";
    c.action(pane);
    pane.OnLButtonDown(CPictures::kLeftButton, c.x, c.y);
    const int pressed = pane.GetDragMode();
    const float offsetX = pane.GetCanvas().GetPicture().GetOffsetX(), width = Frame().GetWidth();
    pane.OnMouseMove(CPictures::kLeftButton, c.x - 10, c.y);
    pane.OnLButtonUp(0, c.x - 10, c.y);
    EXPECT_NE(pressed, CPictures::kModeNone);
    EXPECT_TRUE(pane.GetCanvas().GetPicture().GetOffsetX() != offsetX || Frame().GetWidth() != width)
        << "the drag moved something";
  }
}

TEST_F(PicturesTest, ANudgeMovesThePictureOnePixelAndMarksItModified) {
  Open(300, 200);
  for (auto [dx, dy] : {std::pair{1, 0}, std::pair{1, 0}, std::pair{0, -1}}) pane.NudgePicture(dx, dy);
  EXPECT_EQ(pane.GetCanvas().GetPicture().GetOffsetX(), 2.0f);
  EXPECT_EQ(pane.GetCanvas().GetPicture().GetOffsetY(), -1.0f);
  EXPECT_TRUE(pane.IsModified());
  EXPECT_EQ(host.modifiedCalls, 0);  // the folder view is not told
  EXPECT_EQ(pane.GetDragMode(), CPictures::kModeMove);
}

TEST_F(PicturesTest, RotatingSwapsThePictureSizeInTheStatusText) {
  Open(300, 200);
  EXPECT_EQ(pane.GetPictureSizeText(), ": 300 x 200 ");
  EXPECT_EQ(pane.GetZoomText(), ": 100 %");
  EXPECT_EQ(pane.GetMousePositionText(), "");
  pane.RotateRight();
  EXPECT_EQ(pane.GetCursor(), Cursor::Arrow);
  EXPECT_FALSE(pane.IsMouseCaptured());
  pane.UpdateStatusTexts(12, 34);
  EXPECT_EQ(pane.GetPictureSizeText(), ": 200 x 300 ");
  EXPECT_EQ(pane.GetMousePositionText(), ": 12,34 ");
  EXPECT_EQ(pane.GetFrameSizeText(), ": 200 x 300 ") << "the frame turns with the picture";
  // Right: the left half (red) is now on top, in the picture and in the
  // crop, which holds the whole turned picture and nothing beside it.
  const plat::Bitmap* picture = pane.GetCanvas().GetPicture().GetBitmap();
  EXPECT_EQ(picture->PixelArgb(100, 10), 0xFFE01010u);
  const plat::Bitmap* crop = Frame().GetCropBuffer();
  ASSERT_NE(crop, nullptr);
  ASSERT_EQ(crop->Width(), 200u);
  ASSERT_EQ(crop->Height(), 300u);
  for (const auto [x, y, colour] : {std::tuple{2u, 2u, 0xFFE01010u}, std::tuple{197u, 2u, 0xFFE01010u},
                                    std::tuple{2u, 297u, 0xFF1010E0u}, std::tuple{197u, 297u, 0xFF1010E0u}})
    EXPECT_EQ(crop->PixelArgb(x, y), colour) << x << "," << y;
  pane.RotateLeft();
  EXPECT_EQ(picture->PixelArgb(10, 100), 0xFFE01010u);
  pane.UpdateStatusTexts(-1, -1);
  EXPECT_EQ(pane.GetPictureSizeText(), ": 300 x 200 ");
  EXPECT_EQ(pane.GetMousePositionText(), ": 12,34 ");  // kept when no position is given
}

// A crop of part of a picture, turned: the same part stays in the frame,
// turned with it; fitted to the phone's screen, the frame keeps the
// screen's shape and stays inside the turned picture.
TEST_F(PicturesTest, AfterAQuarterTurnTheFrameStaysOnThePictureItCropped) {
  Open(300, 200);
  // The frame's right edge dragged in by 50 (the frame shrinks by twice
  // that, staying centred), then the picture panned 40 to the right: the
  // frame holds the columns 10 to 210 of the picture, all of its rows.
  pane.OnMouseMove(0, 450, 250);
  pane.OnLButtonDown(CPictures::kLeftButton, 450, 250);
  pane.OnMouseMove(CPictures::kLeftButton, 400, 250);
  pane.OnLButtonUp(0, 400, 250);
  ASSERT_EQ(Frame().GetWidth(), 200.0f);
  for (int i = 0; i < 40; ++i) pane.NudgePicture(1, 0);
  ASSERT_EQ(pane.GetCanvas().GetPicture().GetOffsetX(), 40.0f);
  const auto cropColumn = [&](std::uint32_t x, std::uint32_t y) { return Frame().GetCropBuffer()->PixelArgb(x, y); };
  EXPECT_EQ(cropColumn(2, 100), 0xFFE01010u);
  EXPECT_EQ(cropColumn(197, 100), 0xFF1010E0u);

  pane.RotateRight();
  EXPECT_EQ(Frame().GetWidth(), 200.0f);
  EXPECT_EQ(Frame().GetHeight(), 200.0f);
  EXPECT_EQ(pane.GetCanvas().GetPicture().GetOffsetX(), 0.0f);
  EXPECT_EQ(pane.GetCanvas().GetPicture().GetOffsetY(), 40.0f);
  // The turned crop: red on top, blue below, no black band anywhere.
  const plat::Bitmap* crop = Frame().GetCropBuffer();
  ASSERT_NE(crop, nullptr);
  for (std::uint32_t x : {2u, 100u, 197u}) {
    EXPECT_EQ(crop->PixelArgb(x, 2), 0xFFE01010u) << x;
    EXPECT_EQ(crop->PixelArgb(x, 197), 0xFF1010E0u) << x;
  }

  // Fitted to the 176 x 220 screen, a turn keeps that shape inside the picture.
  Open(300, 200);
  pane.ToggleAutoFit();
  const float aspect = Frame().GetWidth() / Frame().GetHeight();
  ASSERT_NEAR(aspect, 176.0f / 220.0f, 0.01f);
  pane.RotateLeft();
  EXPECT_NEAR(Frame().GetWidth() / Frame().GetHeight(), aspect, 0.01f);
  EXPECT_LE(Frame().GetWidth(), 200.0f);
  EXPECT_LE(Frame().GetHeight(), 300.0f);
  for (std::uint32_t y : {2u, std::uint32_t(Frame().GetHeight()) - 3}) {
    const std::uint32_t pixel = Frame().GetCropBuffer()->PixelArgb(2, y);
    EXPECT_TRUE(pixel == 0xFFE01010u || pixel == 0xFF1010E0u) << std::hex << pixel;
  }
}

TEST_F(PicturesTest, APictureThatMayNotBeEditedIgnoresTheMouseAndShowsNoStatus) {
  struct {
    const char* what;
    void (*refuse)(CPictures&);
  } const cases[] = {
      {"marked for deletion", [](CPictures& p) { p.SetReadOnly(true); }},
      {"open elsewhere", [](CPictures& p) { p.SetOpenElsewhere(true); }},
      {"not editable for the phone", [](CPictures& p) { p.SetEditable(false); }},
  };
  for (const auto& c : cases) {
    kvshxtest::FakeViewHost folder(kvshx::CNSViewBase::kShellView);
    CPictures refusing(&folder, 0);
    refusing.SetPhone(176, 220, 640, 480, 88, 110);
    refusing.SetEditWindowSize(600, 500);
    refusing.LoadForEditing(EditingPicture(dir, 300, 200));
    c.refuse(refusing);
    const std::string status = refusing.GetPictureSizeText();
    refusing.OnMouseMove(0, 450, 250);
    refusing.OnLButtonDown(CPictures::kLeftButton, 450, 250);
    refusing.OnMouseMove(CPictures::kLeftButton, 400, 250);
    refusing.NudgePicture(1, 1);
    refusing.UpdateStatusTexts(5, 5);
    EXPECT_EQ(refusing.GetCursor(), Cursor::Arrow) << c.what;
    EXPECT_EQ(refusing.GetDragMode(), CPictures::kModeNone) << c.what;
    EXPECT_EQ(refusing.GetCanvas().GetFrame().GetWidth(), 300.0f) << c.what;
    EXPECT_FALSE(refusing.IsModified()) << c.what;
    EXPECT_EQ(refusing.GetMousePositionText(), "") << c.what;
    EXPECT_EQ(refusing.GetPictureSizeText(), status) << c.what;
  }
  // An undecodable file is no picture to edit either.
  const auto bad = dir / "bad.png";
  { std::ofstream(bad) << "no picture"; }
  pane.LoadForEditing(bad);
  EXPECT_FALSE(pane.IsEditingAllowed());
  EXPECT_FALSE(pane.GetEnableStates().rotateLeft);
  pane.NudgePicture(1, 0);
  EXPECT_FALSE(pane.IsModified());
}

TEST_F(PicturesInWizardTest, ColourSettingsAppliedThroughTheDialogAdjustTheWholePicture) {
  Open(300, 200);
  nuvtest::UiDriver ui;
  ui.RunModal(
      [&] {
        pane.AdjustColours();
        return 0;
      },
      [&] {
        auto* saturation = qobject_cast<QSlider*>(&ui.Control(1041));
        ASSERT_NE(saturation, nullptr);
        saturation->setValue(0);
        auto* contrast = qobject_cast<QSlider*>(&ui.Control(1037));
        contrast->setValue(30);  // 1.5 with a brightness of 0: stored as 0.05
        ui.Click(1);
      });
  EXPECT_TRUE(pane.IsModified());
  EXPECT_EQ(host.modifiedCalls, 1);
  EXPECT_FLOAT_EQ(pane.GetColourSettings()[0], 0.05f);
  EXPECT_FLOAT_EQ(pane.GetColourSettings()[1], 1.5f);
  EXPECT_FLOAT_EQ(pane.GetColourSettings()[2], 0.0f);
  // The whole picture, not only the crop, is grey now.
  const plat::Bitmap* picture = pane.GetCanvas().GetPicture().GetBitmap();
  for (auto [x, y] : {std::pair{0u, 0u}, std::pair{299u, 199u}}) {
    const std::uint32_t p = picture->PixelArgb(x, y);
    EXPECT_EQ(p >> 16 & 0xFF, p & 0xFF) << x;
    EXPECT_EQ(p >> 8 & 0xFF, p & 0xFF) << x;
  }
  // Cancelled: nothing changes.
  const std::uint32_t before = picture->PixelArgb(10, 10);
  ui.RunModal(
      [&] {
        pane.AdjustColours();
        return 0;
      },
      [&] { ui.Click(2); });
  EXPECT_EQ(picture->PixelArgb(10, 10), before);
  EXPECT_EQ(host.modifiedCalls, 1);
}

}  // namespace
