// The panels' controls drawn: a test panel with a background picture holds
// labels, texts, images, a frame, buttons, sliders and a splitter, is
// painted offscreen through the framework's window tree and read back pixel
// by pixel; on screen, the panel's widget turns the mouse into the controls'
// messages. Screenshots of the panel with every control in every state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/window/NSControls.h"
#include "kvshx/shell/window/NSCursor.h"
#include "kvshx/shell/window/NSSplitter.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/image/Bitmap.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/SystemColors.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshx::NSWindowHandle;

// Without WS_VISIBLE a control would not be painted and the pixel checks would read the panel
// instead.
constexpr std::uint32_t kControlStyle = plat::WS_CHILD | plat::WS_VISIBLE;

// The panel's background picture: every pixel tells where it is.
std::uint32_t PanelPixel(std::uint32_t x, std::uint32_t y) { return 0xFF000000u | ((x % 256) << 16) | ((y % 256) << 8) | 0x80u; }

// The colour repeats after 256 pixels: at (300, 61) red is 300 % 256 = 44, so the pixel is
// 0xFF2C3D80. A piece drawn from the wrong place shows up as a wrong red or green.
std::unique_ptr<plat::Bitmap> PanelPicture(std::uint32_t width, std::uint32_t height) {
  auto picture = plat::Bitmap::Create(width, height, plat::PixelFormat::Argb32);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) picture->SetPixelArgb(x, y, PanelPixel(x, y));
  return picture;
}

// A picture whose left half is `argb` and right half transparent.
std::unique_ptr<plat::Bitmap> HalfPicture(std::uint32_t width, std::uint32_t height, std::uint32_t argb) {
  // The transparent half lets a test see what was painted behind the picture: at a width of 20,
  // columns 0 to 9 are coloured and 10 to 19 show the background.
  auto picture = plat::Bitmap::Create(width, height, plat::PixelFormat::Argb32);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) picture->SetPixelArgb(x, y, x < width / 2 ? argb : 0u);
  return picture;
}

std::unique_ptr<plat::Bitmap> SolidPicture(std::uint32_t width, std::uint32_t height, std::uint32_t argb) {
  auto picture = plat::Bitmap::Create(width, height, plat::PixelFormat::Argb32);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) picture->SetPixelArgb(x, y, argb);
  return picture;
}

// Whether two colours agree within a few levels per channel (gradients round).
bool NearColour(QRgb shown, std::uint32_t argb, int tolerance = 3) {
  // Works on signed values so that a difference below zero does not wrap around. Alpha is ignored,
  // and a tolerance of 0 asks for an exact match.
  return std::abs(qRed(shown) - int((argb >> 16) & 0xFF)) <= tolerance &&
         std::abs(qGreen(shown) - int((argb >> 8) & 0xFF)) <= tolerance &&
         std::abs(qBlue(shown) - int(argb & 0xFF)) <= tolerance;
}

// For failure messages; the alpha byte is masked off, which leaves exactly six digits.
std::string Hex(QRgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", unsigned(c & 0xFFFFFF));
  return text;
}

std::filesystem::path ControlsShot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

// The panel: paints its picture and records what its controls send it.
class ControlsTestPanel : public kvshx::CNSWindow {
 public:
  // The window is destroyed while the object is still a ControlsTestPanel; once this destructor
  // has finished, messages would no longer reach the override of WindowProc.
  ~ControlsTestPanel() override { DestroyWindowNow(); }
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override {
    if (message == plat::WM_PAINT) {
      // Both the device context and the picture may be null; the panel then paints nothing but
      // still answers the message as handled.
      if (plat::ui::DeviceContext* dc = kvshx::NSBeginPaint(hWnd); dc != nullptr && picture != nullptr) {
        plat::ui::Graphics(dc->painter()).DrawImageAt(*picture, 0, 0);
      }
      return 0;
    }
    // The controls' notifications are noted in order of arrival and still go on to the default
    // procedure.
    if (message >= 0x4400 && message <= 0x4427) received.push_back({message, wParam});
    return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
  // Not owned; the fixture's background_ keeps the bitmap alive.
  const plat::Bitmap* picture = nullptr;
  std::vector<std::pair<plat::MessageId, plat::WParam>> received;
};

class ClickCounter {
 public:
  int OnClick(kvshx::CNSWindow*) {
    ++clicks;
    return 0;
  }
  int clicks = 0;
};

class NSWindowControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::EnsureQtApplication();
    // Controls are created by class name, so every class used in these tests is registered before
    // the panel or a control exists.
    for (const char* name : {"Panel_NSClass", "Label_NSClass", "Text_NSClass", "Image_NSClass", "Frame_NSClass",
                             "Cursor_NSClass"})
      ASSERT_EQ(kvshx::RegisterNSClass(name, 32512, 5, 0), 1);
    ASSERT_EQ(kvshx::RegisterNSClass("Button_NSClass", 32649, 5, 0), 1);
    ASSERT_EQ(kvshx::RegisterNSClass("Splitter_NSClass", 32645, 15, 1), 1);
    // The same size as the panel and drawn at (0, 0), so a panel pixel that no control covers
    // equals PanelPixel of its own coordinates. Most checks below rest on this.
    background_ = PanelPicture(420, 320);
    panel_.picture = background_.get();
    ASSERT_TRUE(panel_.CreateAt("Panel_NSClass", 0, 0, 420, 320, 0, {}, plat::WS_VISIBLE));
  }
  void TearDown() override {
    // The panel is a fixture member and would live on past TearDown, so its window is destroyed by
    // hand before the class it belongs to is unregistered.
    panel_.DestroyWindowNow();
    for (const char* name : {"Panel_NSClass", "Label_NSClass", "Text_NSClass", "Image_NSClass", "Frame_NSClass",
                             "Cursor_NSClass", "Button_NSClass", "Splitter_NSClass"})
      kvshx::UnregisterNSClass(name);
  }
  // Draws the panel and its controls into an image without showing a window; at a scale of 2 the
  // image has twice the pixels in each direction.
  QImage Render(qreal scale = 1.0) { return kvshx::NSRenderWindow(panel_.m_hWnd, scale); }

  std::unique_ptr<plat::Bitmap> background_;
  ControlsTestPanel panel_;
};

TEST_F(NSWindowControlsTest, LabelBackgroundsByMode) {
  struct LabelModeCase {
    std::int32_t mode;
    const char* what;
  };
  const std::vector<LabelModeCase> cases = {{0, "none"}, {1, "solid"}, {2, "picture"}, {3, "texture"}, {4, "gradient"}};
  // Much smaller than the label, so the centre has this colour only if the picture is stretched
  // over the whole area.
  auto stretched = SolidPicture(8, 8, 0xFF204060u);
  // The place is away from the origin, so a texture taken from the picture's own corner would not
  // match the panel around it.
  const float x = 137, y = 61, w = 120, h = 40;
  for (const LabelModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    kvshx::CNSLabel label;
    label.m_nBackMode = c.mode;
    label.m_clrBack1 = 0xFFF0A000u;
    label.m_clrBack2 = 0xFF0000F0u;
    label.m_pBackImage = c.mode == 2 ? stretched.get() : background_.get();
    // Move() without arguments takes the place from m_rcLayout, so the layout must be set before
    // it is called.
    label.m_rcLayout = {x, y, w, h};
    ASSERT_TRUE(label.Create("Label_NSClass", 5, panel_.m_hWnd, kControlStyle));
    label.Move();
    const QImage shown = Render();
    // The centre is enough for the plain modes; the top row is there for the gradient.
    const QRgb centre = shown.pixel(int(x + w / 2), int(y + h / 2));
    const QRgb top = shown.pixel(int(x + 5), int(y));
    switch (c.mode) {
      // With no background the panel shows through unchanged, hence the tolerance of 0.
      case 0: EXPECT_TRUE(NearColour(centre, PanelPixel(int(x + w / 2), int(y + h / 2)), 0)) << Hex(centre); break;
      case 1: EXPECT_TRUE(NearColour(centre, 0xFFF0A000u, 0)) << Hex(centre); break;
      case 2: EXPECT_TRUE(NearColour(centre, 0xFF204060u, 1)) << Hex(centre); break;
      case 3:
        // The piece of the panel's picture at the label's own place: nothing seems to move.
        for (int dx : {0, 7, 61, 119})
          EXPECT_TRUE(NearColour(shown.pixel(int(x) + dx, int(y) + 20), PanelPixel(int(x) + dx, int(y) + 20), 0)) << dx;
        break;
      case 4: {
        EXPECT_TRUE(NearColour(top, PanelPixel(int(x + 5), int(y)), 0)) << "the band starts one row lower";
        // The rows are taken near the left edge and compared with the blend computed for that
        // height; a tolerance of 5 absorbs the rounding of the drawing.
        for (int row : {3, 12, 20, 30, 38}) {
          // A row is judged at its middle: row 20 of 40 gives 20.5 / 40 = 0.5125.
          const float t = (float(row) + 0.5f) / h;
          const std::uint32_t expected = plat::ui::BlendColorAt(0xFFF0A000u, 0xFF0000F0u, kvshx::NSPanelBlend(), t);
          EXPECT_TRUE(NearColour(shown.pixel(int(x + 3), int(y) + row), expected, 5)) << row << " " << Hex(shown.pixel(int(x + 3), int(y) + row));
        }
        break;
      }
    }
  }
  // The blend itself: 0.4 of the way at 30 %, halfway at the middle.
  EXPECT_EQ(plat::ui::BlendColorAt(0xFF000000u, 0xFF0000FFu, kvshx::NSPanelBlend(), 0.3f), 0xFF000066u);
  // Half of 255 is 127.5, which rounds up to 128, or 0x80; in the line above, 0.4 * 255 is 102, or
  // 0x66.
  EXPECT_EQ(plat::ui::BlendColorAt(0xFF000000u, 0xFF0000FFu, kvshx::NSPanelBlend(), 0.5f), 0xFF000080u);
  EXPECT_EQ(plat::ui::BlendColorAt(0xFF000000u, 0xFF0000FFu, kvshx::NSPanelBlend(), 1.0f), 0xFF0000FFu);
}

// Padding that leaves no room must suppress the text: 130 is wider than the label's 120 and 45 is
// taller than its 40.
TEST_F(NSWindowControlsTest, LabelTextAndPadding) {
  struct PaddingCase {
    const char* what;
    float padX, padY;
    bool textShown;
  };
  const std::vector<PaddingCase> cases = {
      {"no padding", 0, 0, true},
      {"padding inside", 10, 4, true},
      {"padding wider than the label", 130, 0, false},
      {"padding taller than the label", 0, 45, false},
  };
  for (const PaddingCase& c : cases) {
    SCOPED_TRACE(c.what);
    kvshx::CNSLabel label;
    label.m_nBackMode = kvshx::CNSLabel::kSolid;
    // On solid white, a pixel of another colour can only be ink.
    label.m_clrBack1 = 0xFFFFFFFFu;
    label.m_bCenterVert = 1;
    label.m_fFontSize = 10;
    label.m_rcLayout = {20, 20, 120, 40};
    label.m_fPadX = c.padX;
    label.m_fPadY = c.padY;
    ASSERT_TRUE(label.Create("Label_NSClass", 5, panel_.m_hWnd, kControlStyle));
    label.Move();
    label.SetText(u"Mes Images");
    const QImage shown = Render();
    // The loops cover exactly the label's 120 x 40 pixels, starting at (20, 20).
    int inked = 0;
    for (int py = 20; py < 60; ++py)
      for (int px = 20; px < 140; ++px) inked += shown.pixel(px, py) != qRgb(255, 255, 255) ? 1 : 0;
    // Just the presence of ink is compared, since the number of pixels depends on the font.
    EXPECT_EQ(inked > 0, c.textShown) << inked;
  }
  // 520 characters at most, terminated.
  kvshx::CNSLabel label;
  label.SetText(std::u16string(600, u'x'));
  // 519 characters and the terminator make up the 520; the label has no window here, so SetText
  // must work without one.
  EXPECT_EQ(kvshx::NSFieldText(label.m_szText).size(), 519u);
}

TEST_F(NSWindowControlsTest, ButtonPicturesOverTheirBackgrounds) {
  auto normal = HalfPicture(20, 20, 0xFF00C000u);
  auto pressed = HalfPicture(20, 20, 0xFFC00000u);
  auto disabled = HalfPicture(20, 20, 0xFF808080u);
  auto hover = HalfPicture(20, 20, 0xFF0000C0u);
  struct ButtonCase {
    const char* what;
    // This picks where the transparent half of the picture gets its colours from; state picks the
    // picture itself.
    int background;  // 0 sampled from the parent, 1 fixed colours, 2 crop of the panel's picture, 3 no pictures
    std::int32_t state;
  };
  const std::vector<ButtonCase> cases = {
      {"normal, sampled", 0, 0}, {"pressed, fixed", 1, 1}, {"disabled, crop", 2, 2},
      {"hover, sampled", 0, 3},  {"no pictures", 3, 0},
  };
  const int bx = 200, by = 100, offset = 40;
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.what);
    kvshx::CNSButton button;
    // In case 3 the picture pointers are left as the button was created with them.
    if (c.background != 3) button.m_pImages = {normal.get(), pressed.get(), disabled.get(), hover.get()};
    ASSERT_TRUE(button.CreateAt("Button_NSClass", bx, by, 20, 20, 1001, panel_.m_hWnd, kControlStyle));
    button.Enable(true);
    if (c.background == 1) {
      // The first colour belongs to the top edge and the second to the bottom one, as the two
      // corner checks further down expect.
      button.SetBackgroundColour(0xFF5298BCu);
      button.SetBottomColour(0xFF5E9FC1u);
    }
    if (c.background == 2) {
      button.m_pBackImage = background_.get();
      // The last argument is the row of the picture at which the button's crop begins.
      button.Move(bx, by, 20, 20, offset);
    }
    // Set after Enable, which changes the state itself and would overwrite this value.
    button.m_nState = c.state;
    const QImage shown = Render();
    const std::uint32_t colours[] = {0xFF00C000u, 0xFFC00000u, 0xFF808080u, 0xFF0000C0u};
    // Column 3 lies in the coloured half of the picture, column 15 in the transparent one, where
    // the top and bottom rows give the two ends of the background.
    const QRgb left = shown.pixel(bx + 3, by + 10);
    const QRgb rightTop = shown.pixel(bx + 15, by);
    const QRgb rightBottom = shown.pixel(bx + 15, by + 19);
    if (c.background == 3) {
      EXPECT_TRUE(NearColour(left, PanelPixel(bx + 3, by + 10), 0)) << "nothing painted";
      // With no pictures the button leaves out its background as well, so the checks below do not
      // apply.
      continue;
    }
    EXPECT_TRUE(NearColour(left, colours[c.state], 0)) << Hex(left);
    switch (c.background) {
      case 0:  // the parent's colours at the top-left and bottom-left corners
        // The expected colour comes from the button's left edge, not from under the pixel: red is
        // 200 at x 200 but would be 215 at x 215, well outside the tolerance of 2.
        EXPECT_TRUE(NearColour(rightTop, PanelPixel(bx, by), 2)) << Hex(rightTop);
        EXPECT_TRUE(NearColour(rightBottom, PanelPixel(bx, by + 19), 2)) << Hex(rightBottom);
        break;
      case 1:
        EXPECT_TRUE(NearColour(rightTop, 0xFF5298BCu, 2)) << Hex(rightTop);
        EXPECT_TRUE(NearColour(rightBottom, 0xFF5E9FC1u, 2)) << Hex(rightBottom);
        break;
      case 2:  // the crop starts at (0, offset) of the picture
        // Red must be 15, the column inside the button, and not 215, the column on the panel;
        // green is 40 from the offset.
        EXPECT_TRUE(NearColour(rightTop, PanelPixel(15, offset), 2)) << Hex(rightTop);
        EXPECT_TRUE(NearColour(rightBottom, PanelPixel(15, offset + 19), 2)) << Hex(rightBottom);
        break;
    }
  }
}

// Three controls in turn: how a text fills its background, what an image shows for a picture, an
// icon or neither, and the frame's plain fill.
TEST_F(NSWindowControlsTest, TextImageAndFrame) {
  struct TextCase {
    const char* what;
    std::u16string text;
    std::int32_t bkMode;
    bool filled;
  };
  // A transparent text leaves the panel visible around its letters, yet an empty one fills its
  // area even in that mode.
  const std::vector<TextCase> texts = {
      {"opaque", u"Nokia 6230", plat::ui::OPAQUE, true},
      {"transparent", u"Nokia 6230", plat::ui::TRANSPARENT, false},
      {"empty, transparent", u"", plat::ui::TRANSPARENT, true},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.what);
    kvshx::CNSText text;
    text.m_clrBack = plat::ui::RGB(250, 250, 200);
    text.m_nBkMode = c.bkMode;
    text.m_bCenterVert = 1;
    ASSERT_TRUE(text.Create("Text_NSClass", 7, panel_.m_hWnd, kControlStyle));
    text.Move(10, 200, 150, 30);
    text.SetText(c.text, false);
    const QImage shown = Render();
    // A point close to the top right corner of the 150 x 30 area, which the text does not reach.
    const QRgb corner = shown.pixel(148, 201);
    EXPECT_EQ(NearColour(corner, 0xFFFAFAC8u, 0), c.filled) << Hex(corner);
    if (!c.text.empty()) {
      // Centred: ink in the middle rows, none in the top ones.
      int top = 0, middle = 0;
      // Dark pixels count as ink. The panel cannot be mistaken for it: around row 200 its green
      // alone lifts the grey value far above 40.
      for (int px = 10; px < 160; ++px) {
        for (int py = 200; py < 205; ++py) top += qGray(shown.pixel(px, py)) < 40 ? 1 : 0;
        for (int py = 208; py < 222; ++py) middle += qGray(shown.pixel(px, py)) < 40 ? 1 : 0;
      }
      // Ink in the top five rows would mean that the text sits at the top instead of being
      // centred.
      EXPECT_EQ(top, 0);
      EXPECT_GT(middle, 0);
    }
  }

  // Larger than the 48 x 32 control it goes into, so drawing it unscaled differs from fitting it.
  auto photo = PanelPicture(60, 40);
  auto icon = SolidPicture(16, 16, 0xFFE0C020u);
  struct ImageCase {
    const char* what;
    std::int32_t mode;
    const plat::Bitmap* picture;
    const plat::Bitmap* icon;
  };
  const std::vector<ImageCase> images = {
      {"picture unscaled", 0, photo.get(), nullptr}, {"icon stretched", 1, nullptr, icon.get()}, {"nothing: black", 0, nullptr, nullptr}};
  for (const ImageCase& c : images) {
    SCOPED_TRACE(c.what);
    kvshx::CNSImage image;
    image.m_nMode = c.mode;
    image.m_pImage = c.picture;
    image.m_hIcon = c.icon;
    ASSERT_TRUE(image.Create("Image_NSClass", 8, panel_.m_hWnd, kControlStyle));
    image.Move(300, 200, 48, 32);
    const QImage shown = Render();
    // The point is (30, 20) inside the control. Unscaled, it shows the picture's pixel (30, 20);
    // shrunk to fit, it would show a pixel from about column 37.
    const QRgb at = shown.pixel(300 + 30, 200 + 20);
    if (c.picture != nullptr) EXPECT_TRUE(NearColour(at, PanelPixel(30, 20), 0)) << Hex(at);
    if (c.icon != nullptr) EXPECT_TRUE(NearColour(at, 0xFFE0C020u, 1)) << Hex(at);
    if (c.picture == nullptr && c.icon == nullptr) EXPECT_TRUE(NearColour(at, 0xFF000000u, 0)) << Hex(at);
  }

  kvshx::CNSFrame frame;
  frame.m_clrFill = plat::ui::RGB(10, 200, 30);
  ASSERT_TRUE(frame.Create("Frame_NSClass", 9, panel_.m_hWnd, kControlStyle));
  frame.Move(380, 10, 30, 30);
  // RGB(10, 200, 30) is 0x0AC81E in the order used here.
  EXPECT_TRUE(NearColour(Render().pixel(395, 25), 0xFF0AC81Eu, 0));
}

// The slider's parts and the splitter's rows are read from the painted panel, with the thumb's
// offset checked in the object first.
TEST_F(NSWindowControlsTest, SliderThumbAndSplitterFace) {
  auto bar = SolidPicture(100, 4, 0xFF303030u);
  auto thumb = SolidPicture(10, 16, 0xFFFF8000u);
  kvshx::CNSCursor volume;
  volume.m_pBarImage = bar.get();
  volume.m_pThumbImage = thumb.get();
  ASSERT_TRUE(volume.CreateAt("Cursor_NSClass", 20, 260, 110, 16, 10, panel_.m_hWnd, kControlStyle));
  // The range is set before the position; from 0 to 95, position 50 puts the thumb 50 pixels from
  // the control's left edge.
  volume.m_nMin = 0;
  volume.m_nMax = 95;
  volume.SetPosition(50);
  EXPECT_EQ(volume.m_nThumbX, 50);
  QImage shown = Render();
  // The thumb is 10 wide and covers offsets 50 to 59, so offset 52 is inside it.
  EXPECT_TRUE(NearColour(shown.pixel(20 + 52, 265), 0xFFFF8000u, 0)) << "the thumb at its offset";
  // A bar 4 high centred on a thumb of 16 takes rows 6 to 9; row 7 hits it, and row 1 in the next
  // check lies above it.
  EXPECT_TRUE(NearColour(shown.pixel(20 + 20, 260 + 7), 0xFF303030u, 0)) << "the bar, centred on the thumb";
  EXPECT_TRUE(NearColour(shown.pixel(20 + 20, 261), PanelPixel(40, 261), 0)) << "the parent under it";

  kvshx::CNSSplitter splitter;
  ASSERT_TRUE(splitter.CreateAt("Splitter_NSClass", 0, 290, 420, 6, 11, panel_.m_hWnd, kControlStyle));
  shown = Render();
  // The splitter is 6 high, from row 290 to 295, and these rows run from its light upper edge to
  // its dark lower one.
  const std::vector<std::pair<int, int>> rows = {{290, plat::ui::COLOR_3DLIGHT},  {291, plat::ui::COLOR_3DHIGHLIGHT},
                                                 {293, plat::ui::COLOR_3DFACE},   {294, plat::ui::COLOR_3DSHADOW},
                                                 {295, plat::ui::COLOR_3DDKSHADOW}};
  for (const auto& [row, colour] : rows) {
    const plat::ui::Color c = plat::ui::GetSysColor(colour);
    // A system colour keeps red in its lowest byte while QRgb keeps blue there, so the value is
    // rebuilt from its components; the mask drops the alpha.
    EXPECT_EQ(shown.pixel(200, row) & 0xFFFFFF, qRgb(int(plat::ui::GetRValue(c)), int(plat::ui::GetGValue(c)), int(plat::ui::GetBValue(c))) & 0xFFFFFF)
        << row;
  }
}

TEST_F(NSWindowControlsTest, MouseOnScreenReachesTheControls) {
  auto normal = HalfPicture(24, 24, 0xFF00C000u);
  auto pressed = HalfPicture(24, 24, 0xFFC00000u);
  auto hover = HalfPicture(24, 24, 0xFF0000C0u);
  kvshx::CNSButton button;
  button.m_pImages = {normal.get(), pressed.get(), normal.get(), hover.get()};
  ClickCounter counter;
  // The binding can be made before the window exists; it belongs to the object, not to the handle.
  button.Click().Bind(&counter, &ClickCounter::OnClick);
  ASSERT_TRUE(button.CreateAt("Button_NSClass", 100, 100, 24, 24, 1001, panel_.m_hWnd, kControlStyle));
  button.Enable(true);
  kvshx::CNSSplitter splitter;
  ASSERT_TRUE(splitter.CreateAt("Splitter_NSClass", 0, 200, 420, 6, 11, panel_.m_hWnd, kControlStyle));
  kvshx::CNSButton disabled;
  // It gets the same pictures as the working button, so being disabled is what sets it apart.
  disabled.m_pImages = {normal.get(), pressed.get(), normal.get(), hover.get()};
  ASSERT_TRUE(disabled.CreateAt("Button_NSClass", 300, 100, 24, 24, 1002, panel_.m_hWnd, kControlStyle));
  disabled.Enable(false);

  // The widget puts the panel on screen and passes its mouse events on to the control under the
  // pointer.
  kvshx::CNSSurfaceWidget widget(panel_.m_hWnd);
  widget.show();
  // Mouse events and grabs are of use once the widget is really shown, so the test waits for that.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  QTest::mouseMove(&widget, QPoint(110, 110));
  // The point (110, 110) lies inside the button, which covers 100 to 123 both ways.
  EXPECT_EQ(button.m_nState, kvshx::CNSButton::kHover);
  EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(110, 110));
  EXPECT_EQ(button.m_nState, kvshx::CNSButton::kPressed);
  // Column 103 falls in the left half of the 24 pixel picture, the half that has a colour.
  EXPECT_TRUE(NearColour(widget.grab().toImage().pixel(103, 110), 0xFFC00000u, 0)) << "the pressed picture on screen";
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(110, 110));
  EXPECT_EQ(counter.clicks, 1);
  EXPECT_EQ(button.m_nState, kvshx::CNSButton::kNormal);
  (void)plat::ReleaseCapture();

  // A disabled button gets no mouse at all.
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(310, 110));
  // Still disabled after a full click in the middle of its area: neither press nor release changed
  // the state.
  EXPECT_EQ(disabled.m_nState, kvshx::CNSButton::kDisabled);

  // A splitter drag: the line follows, and the panel learns the new middle.
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 202));
  plat::WindowRect line;
  ASSERT_TRUE(kvshx::NSDragLineOf(panel_.m_hWnd, line));
  // The line marks the splitter's middle: pressed at row 202, it is at 200 + 6 / 2 = 203, not
  // under the pointer.
  EXPECT_EQ(line.top, 203);
  // Built by hand so that it carries the left button as held and no button as changed, which is
  // what a move during a drag looks like.
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 240), widget.mapToGlobal(QPointF(50, 240)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers the event before it returns, so the new line can be read straight away.
  QApplication::sendEvent(&widget, &move);
  ASSERT_TRUE(kvshx::NSDragLineOf(panel_.m_hWnd, line));
  // The pointer went from row 202 to 240, and those 38 rows move the line from 203 to 241.
  EXPECT_EQ(line.top, 241);
  EXPECT_EQ(line.left, 0);
  EXPECT_EQ(line.right, 420);
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 240));
  // The line belongs to the drag and disappears with the release.
  EXPECT_FALSE(kvshx::NSDragLineOf(panel_.m_hWnd, line));
  ASSERT_FALSE(panel_.received.empty());
  // The release is what tells the panel: the last message recorded carries the middle, 241, in its
  // wParam.
  EXPECT_EQ(panel_.received.back(), (std::pair<plat::MessageId, plat::WParam>{kvshx::WM_SV_SPLITTER_MOVED, 241}));
}

TEST_F(NSWindowControlsTest, ToolTipTools) {
  // The module has to outlive the singleton that holds its bare pointer, so DeleteInstance runs at
  // the end of the test, before own goes out of scope.
  auto own = kvshx::CResourceModule::LoadOwn();
  kvshx::CAppDatas::GetInstance()->SetModuleInstance(own.get());
  kvshx::CNSFrame tool;
  ASSERT_TRUE(tool.CreateAt("Frame_NSClass", 0, 0, 10, 10, 3, panel_.m_hWnd, kControlStyle));
  // A row gives the text and the string id handed to AddTool, and the text that must then be found
  // for the tool.
  struct ToolCase {
    const char* what;
    bool created;
    std::u16string text;
    std::uint32_t stringId;
    std::u16string shown;
  };
  // The text passed in wins over the string id, which is looked up only when the text is empty;
  // with neither, nothing is shown. A text of 300 characters is cut to 259.
  const std::vector<ToolCase> cases = {
      {"no tooltip window", false, u"Synchroniser", 0, u""},
      {"its own text", true, u"Synchroniser", 9907, u"Synchroniser"},
      {"the resource string", true, u"", 9907, u"Celui du PC"},
      {"neither", true, u"", 0, u""},
      {"cut at 259", true, std::u16string(300, u'a'), 0, std::u16string(259, u'a')},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.what);
    kvshx::CNSToolTip tip;
    // When Create is skipped, AddTool and DelTool must both do nothing.
    if (c.created) tip.Create(panel_.m_hWnd);
    tip.AddTool(tool.m_hWnd, c.text, c.stringId);
    EXPECT_EQ(kvshx::NSToolTipTextAt(tool.m_hWnd), c.shown);
    tip.DelTool(tool.m_hWnd);
    // The same tool is used again in the next row, so its text must be gone by now.
    EXPECT_EQ(kvshx::NSToolTipTextAt(tool.m_hWnd), u"");
  }
  kvshx::CAppDatas::DeleteInstance();
}

// The panel with every control in every state, for looking at.
TEST_F(NSWindowControlsTest, PanelScreenshots) {
  // The controls hold bare pointers to their pictures, so this vector keeps the bitmaps until the
  // test ends. It is declared before the controls and therefore destroyed after them.
  std::vector<std::unique_ptr<plat::Bitmap>> pictures;
  // Stores the bitmap and returns its address; growth of the vector moves the owning pointers, not
  // the bitmaps.
  const auto picture = [&](std::unique_ptr<plat::Bitmap> p) { return pictures.emplace_back(std::move(p)).get(); };
  // Held by pointer because the windows refer to their objects, which must not move when the
  // vector grows.
  std::vector<std::unique_ptr<kvshx::CNSButton>> buttons;
  for (int state = 0; state < 4; ++state) {
    auto& b = buttons.emplace_back(std::make_unique<kvshx::CNSButton>());
    b->m_pImages = {picture(HalfPicture(28, 28, 0xFF00A000u)), picture(HalfPicture(28, 28, 0xFFA00000u)),
                    picture(HalfPicture(28, 28, 0xFF909090u)), picture(HalfPicture(28, 28, 0xFF0000A0u))};
    // With a step of 36 the buttons start at x 10, 46, 82 and 118, leaving 8 pixels between them.
    ASSERT_TRUE(b->CreateAt("Button_NSClass", 10 + 36 * state, 10, 28, 28, 1001 + state, panel_.m_hWnd, kControlStyle));
    b->Enable(state != 2);
    if (state == 1) b->SetBackgroundColour(0xFF5298BCu);
    // Comes after Enable, which sets a state of its own.
    b->m_nState = state;
  }
  std::vector<std::unique_ptr<kvshx::CNSLabel>> labels;
  const char16_t* names[] = {u"Sans fond", u"Couleur", u"Image", u"Texture", u"Dégradé", u"Un texte bien trop long pour tenir"};
  for (int i = 0; i < 6; ++i) {
    auto& l = labels.emplace_back(std::make_unique<kvshx::CNSLabel>());
    // Labels 0 to 4 show the five background modes; the sixth uses the gradient again, with a text
    // that is too long.
    l->m_nBackMode = i < 5 ? i : 4;
    l->m_pBackImage = i == 2 ? picture(SolidPicture(4, 4, 0xFF406080u)) : background_.get();
    l->m_clrText = 0xFFFFFFFFu;
    l->m_clrBack1 = 0xFF5298BCu;
    l->m_clrBack2 = 0xFF1F4E6Bu;
    l->m_bCenterVert = 1;
    // Without wrapping, the long text of the last label has to fit on one line or be cut.
    l->m_bWrap = 0;
    l->m_fFontSize = 9;
    l->m_nFontStyle = i == 4 ? plat::ui::kFontStyleBold : 0;
    // Three labels to a row: number 4 lands in column 1 of row 1, at x 10 + 135 = 145 and y 50 +
    // 34 = 84.
    l->m_rcLayout = {float(10 + 135 * (i % 3)), float(50 + 34 * (i / 3)), 128, 28};
    ASSERT_TRUE(l->Create("Label_NSClass", 20 + i, panel_.m_hWnd, kControlStyle));
    l->Move();
    l->SetText(names[i]);
  }
  kvshx::CNSText opaque, clear;
  ASSERT_TRUE(opaque.Create("Text_NSClass", 30, panel_.m_hWnd, kControlStyle));
  ASSERT_TRUE(clear.Create("Text_NSClass", 31, panel_.m_hWnd, kControlStyle));
  opaque.Move(10, 125, 190, 22);
  clear.Move(210, 125, 190, 22);
  clear.m_nBkMode = plat::ui::TRANSPARENT;
  clear.m_clrText = plat::ui::RGB(255, 255, 255);
  opaque.m_bCenterVert = clear.m_bCenterVert = 1;
  opaque.SetText(u"Nokia 6230 — connecté", false);
  clear.SetText(u"Sony Ericsson K700i", false);
  kvshx::CNSImage photo, icon, none;
  photo.m_pImage = picture(PanelPicture(60, 40));
  icon.m_nMode = 1;
  icon.m_hIcon = picture(SolidPicture(16, 16, 0xFFE0C020u));
  // The last one has neither picture nor icon and so appears as a black square.
  for (auto* image : {&photo, &icon, &none}) ASSERT_TRUE(image->Create("Image_NSClass", 40, panel_.m_hWnd, kControlStyle));
  photo.Move(10, 155, 60, 40);
  icon.Move(80, 155, 40, 40);
  none.Move(130, 155, 40, 40);
  kvshx::CNSFrame frame;
  frame.m_clrFill = plat::ui::RGB(94, 159, 193);
  ASSERT_TRUE(frame.Create("Frame_NSClass", 41, panel_.m_hWnd, kControlStyle));
  frame.Move(180, 155, 40, 40);
  auto bar = picture(SolidPicture(160, 4, 0xFF303030u));
  auto thumb = picture(SolidPicture(10, 16, 0xFFFF8000u));
  auto marker = picture(SolidPicture(8, 8, 0xFFFFFFFFu));
  kvshx::CNSCursor volume;
  volume.m_pBarImage = bar;
  volume.m_pThumbImage = thumb;
  ASSERT_TRUE(volume.CreateAt("Cursor_NSClass", 10, 210, 175, 16, 50, panel_.m_hWnd, kControlStyle));
  volume.m_nMax = 100;
  volume.SetPosition(40);
  kvshx::CNSPlaybackCursor position;
  position.m_pBarImage = bar;
  position.m_pThumbImage = thumb;
  position.m_pMarkerImage = marker;
  position.m_pBackImage = background_.get();
  ASSERT_TRUE(position.CreateAt("Cursor_NSClass", 210, 205, 180, 30, 51, panel_.m_hWnd, kControlStyle));
  // The range comes before the position and the start of the selection, since both are values
  // inside it.
  position.SetRange(0, 1000);
  position.EnableSelection(true);
  position.SetMode(1);
  position.SetPosition(600);
  position.SetSelectionStart(150);
  // The offset 205 equals the control's own y, so the strip cut from the background picture starts
  // at the same row as the panel around it.
  position.Move(210, 205, 180, 30, 205);
  kvshx::CNSSplitter splitter;
  ASSERT_TRUE(splitter.CreateAt("Splitter_NSClass", 0, 250, 420, 6, 52, panel_.m_hWnd, kControlStyle));
  // Shows the line of a splitter drag at row 280 across the full width, without any mouse.
  kvshx::NSShowDragLine(panel_.m_hWnd, 280, 0, 420);

  // The name does not matter here; only the folder part of the path is used.
  std::filesystem::create_directories(ControlsShot("x").parent_path());
  for (const auto& [scale, name] : std::vector<std::pair<qreal, std::string>>{{1.0, "kvshx_controls_panel"}, {2.0, "kvshx_controls_panel_200"}}) {
    const QImage shown = Render(scale);
    ASSERT_FALSE(shown.isNull());
    // The panel is 420 wide, so the second image must be 840.
    EXPECT_EQ(shown.width(), int(420 * scale));
    EXPECT_TRUE(shown.save(QString::fromStdString(ControlsShot(name).string())));
  }
  // The line was switched on by hand, with no release to end it, so it is removed by hand too.
  kvshx::NSHideDragLine(panel_.m_hWnd);
}

}  // namespace
