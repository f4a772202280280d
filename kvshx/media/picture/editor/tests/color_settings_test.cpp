// The colour settings: the matrix builder's order of products, the
// colour-adjustment transform applied to a picture against numpy applying
// the same formula and gamma, the grey of saturation 0, the brightness
// tweak, and the dialog (template 524) driven through its trackbars and
// buttons, with screenshots before and after "Neutre".
#include <gtest/gtest.h>

#include <QSlider>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "kvshx/media/picture/editor/ColorMatrixBuilder.h"
#include "kvshx/media/picture/editor/ColorSettingsDlg.h"
#include "kvshx/media/picture/editor/PictureHolder.h"
#include "platform/image/Draw.h"
#include "platform/image/Encoders.h"
#include "platform/text/tests/RunProcess.h"
#include "testing/TempDir.h"
#include "kvshx/media/picture/editor/tests/EditorTestUi.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshx::CColorMatrixBuilder;
using kvshx::CColorSettingsDlg;
using plat::Bitmap;
using plat::PixelFormat;

// The folder is fixed at build time by NUV_SCREENSHOT_DIR, or is the system's temporary one. It is
// created here because the screenshot is written into it right afterwards.
std::filesystem::path ColorDialogScreenshot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  const std::filesystem::path dir(NUV_SCREENSHOT_DIR);
#else
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
#endif
  std::filesystem::create_directories(dir);
  return dir / (name + ".png");
}

// A photo-like test picture: gradients, a pattern and saturated patches.
std::unique_ptr<Bitmap> ColorTestPicture(std::uint32_t w, std::uint32_t h) {
  auto picture = Bitmap::Create(w, h, PixelFormat::Argb32);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // Red runs from 0 to 255 across the width and green down the height, so both sides must be
      // at least 2 to avoid dividing by 0. Blue alternates between 40 and 220 in squares of 8
      // pixels.
      std::uint32_t r = x * 255 / (w - 1), g = y * 255 / (h - 1), b = ((x / 8 + y / 8) % 2) * 180 + 40;
      // The red patch fills the top left quarter of each side: in a 160 × 120 picture, x below 40
      // and y below 30. The dialog test relies on (10, 10) lying inside it.
      if (x < w / 4 && y < h / 4) r = 250, g = 10, b = 10;
      picture->SetPixelArgb(x, y, 0xFF000000u | r << 16 | g << 8 | b);
    }
  return picture;
}

// Fills the matrix from the top left in reading order, without a bounds check: at most five rows
// of five values. Places not listed keep the default of plat::ColorMatrix.
plat::ColorMatrix ColorMatrixOf(std::initializer_list<std::initializer_list<float>> rows) {
  plat::ColorMatrix m;
  int i = 0;
  for (auto row : rows) {
    int j = 0;
    for (float v : row) m.m[i][j++] = v;
    ++i;
  }
  return m;
}

// The last argument of each builder call is the order. Row 4 of the matrix holds what is added to
// each component, so m[4][0] shows whether the 0.1 was scaled.
TEST(ColorMatrixBuilder, OrderZeroPutsTheNewMatrixFirstOrderOneLast) {
  // Scale red by 2, then add 0.1 to red: with row vectors, (r × 2) + 0.1
  // needs the scale first.
  CColorMatrixBuilder scaleThenAdd;
  scaleThenAdd.Scale(2, 1, 1, 1, 0);
  scaleThenAdd.Translate(0.1f, 0, 0, 0, 1);
  EXPECT_FLOAT_EQ(scaleThenAdd.GetMatrix().m[0][0], 2.0f);
  EXPECT_FLOAT_EQ(scaleThenAdd.GetMatrix().m[4][0], 0.1f);
  CColorMatrixBuilder addThenScale;
  addThenScale.Scale(2, 1, 1, 1, 0);
  addThenScale.Translate(0.1f, 0, 0, 0, 0);  // first: (r + 0.1) × 2
  EXPECT_FLOAT_EQ(addThenScale.GetMatrix().m[4][0], 0.2f);
  // A product never touches the fifth column.
  CColorMatrixBuilder fifth;
  // Only the 7 in the fifth column differs from the identity, and the product must drop it.
  fifth.Multiply(ColorMatrixOf({{1, 0, 0, 0, 7}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}), 1);
  EXPECT_FLOAT_EQ(fifth.GetMatrix().m[0][4], 0.0f);
  fifth.Reset();
  EXPECT_FLOAT_EQ(fifth.GetMatrix().m[0][0], 1.0f);
}

// Rows stand for input components and columns for outputs, so at saturation 0 the three colour
// columns are equal. The weights add up to 1 (0.3086 + 0.6094 + 0.082), which leaves white and the
// other greys as they are.
TEST(ColorMatrixBuilder, SaturationZeroMixesEveryComponentByTheGreyWeights) {
  CColorMatrixBuilder grey;
  grey.Saturate(0.0f, 1);
  for (int out = 0; out < 3; ++out) {
    EXPECT_FLOAT_EQ(grey.GetMatrix().m[0][out], 0.3086f);
    EXPECT_FLOAT_EQ(grey.GetMatrix().m[1][out], 0.6094f);
    EXPECT_FLOAT_EQ(grey.GetMatrix().m[2][out], 0.082f);
  }
  CColorMatrixBuilder unchanged;
  unchanged.Saturate(1.0f, 1);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_FLOAT_EQ(unchanged.GetMatrix().m[i][j], i == j ? 1.0f : 0.0f);

  // On pixels: pure red and pure blue become the grey of their weight.
  auto picture = Bitmap::Create(2, 1, PixelFormat::Argb32);
  picture->SetPixelArgb(0, 0, 0xFFFF0000);
  picture->SetPixelArgb(1, 0, 0xFF0000FF);
  auto out = Bitmap::Create(2, 1, PixelFormat::Argb32);
  // The arguments are brightness, contrast, saturation and gamma; only the saturation differs from
  // its default.
  ASSERT_EQ(plat::DrawImage(*out, {0, 0, 2, 1}, *picture, {0, 0, 2, 1}, kvshx::MakeColorAdjustment(0, 1, 0, 1)),
            plat::ImageStatus::Ok);
  // Levels are rounded to the nearest: 79 is 4F and 21 is 15 in hexadecimal.
  EXPECT_EQ(out->PixelArgb(0, 0), 0xFF4F4F4Fu);  // 0.3086 × 255 = 78.7
  EXPECT_EQ(out->PixelArgb(1, 0), 0xFF151515u);  // 0.082 × 255 = 20.9
}

TEST(ColorMatrixBuilder, AContrastWithoutBrightnessLiftsTheBrightnessTo005) {
  struct {
    // The lift needs both conditions, a brightness of exactly 0 and a contrast other than 1,
    // whether above or below it. A brightness of 0.2 or -0.1 is passed through whatever the
    // contrast.
    float brightness, contrast, want;
  } const cases[] = {{0.0f, 1.5f, 0.05f}, {0.0f, 1.0f, 0.0f}, {0.2f, 1.5f, 0.2f}, {-0.1f, 0.5f, -0.1f}, {0.0f, 0.2f, 0.05f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(kvshx::AdjustedBrightness(c.brightness, c.contrast), c.want) << c.brightness << " " << c.contrast;
  // The matrix carries it: (r + 0.05) × 1.5 for a contrast of 1.5.
  const plat::DrawOptions options = kvshx::MakeColorAdjustment(0.0f, 1.5f, 1.0f, 1.0f);
  // The matrix is optional in the draw options; stopping here keeps the next lines from reading
  // through an empty one.
  ASSERT_TRUE(options.matrix);
  EXPECT_FLOAT_EQ(options.matrix->m[4][0], 0.075f);
  EXPECT_FLOAT_EQ(options.matrix->m[0][0], 1.5f);
}

struct TransformCase {
  float brightness, contrast, saturation, gamma;
};

TEST(ColorAdjustment, APictureAdjustedEqualsNumpysMatrixAndGammaWithinTwoLevels) {
  nuvtest::TempDir dir("color-oracle");
  auto picture = ColorTestPicture(96, 64);
  // PNG is lossless, so Python starts from exactly the pixels that are drawn below.
  ASSERT_EQ(plat::SaveToFile(*picture, dir / "in.png", "image/png"), plat::ImageStatus::Ok);
  // The first case changes nothing; the next two and the sixth move a single setting. The third
  // has a contrast without brightness, so it also runs the lift to 0.05 on both sides. The last
  // one pushes many values past the upper clamp.
  const TransformCase cases[] = {
      {0.0f, 1.0f, 1.0f, 1.0f}, {0.25f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.5f, 1.0f, 1.0f}, {-0.3f, 0.6f, 2.2f, 1.0f},
      {0.1f, 1.2f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 2.5f},  {0.05f, 2.0f, 0.4f, 0.45f}, {1.0f, 4.0f, 3.0f, 4.0f},
  };
  // The reference builds the matrix from the formula itself: each component
  // gains the (tweaked) brightness, is multiplied by the contrast, then the
  // three are mixed by the saturation weights; then clamped, then gamma.
  // One run makes every case's reference (a reference file, then brightness,
  // contrast, saturation and gamma, a case after another): starting Python
  // with numpy cost far more than the arithmetic.
  const char* script = R"PY(
import sys
import numpy as np
from PIL import Image
im = np.asarray(Image.open(sys.argv[1]).convert('RGBA')).astype(np.float64) / 255.0
rgb = im[..., :3]
w = np.array([0.3086, 0.6094, 0.082])
args = sys.argv[2:]
for at in range(0, len(args), 5):
    b, c, s, g = map(float, args[at + 1:at + 5])
    if c != 1.0 and b == 0.0:
        b = 0.05
    sat = np.outer(w * (1 - s), np.ones(3)) + np.eye(3) * s
    out = np.clip(((rgb + b) * c) @ sat, 0.0, 1.0) ** g
    res = np.concatenate([out, im[..., 3:]], axis=2)
    open(args[at], 'wb').write(np.rint(res * 255).astype(np.uint8).tobytes())
)PY";
  std::vector<std::string> argv{"/usr/bin/python3", "-c", script, (dir / "in.png").string()};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TransformCase& c = cases[i];
    // Five arguments for each case, in the order the script unpacks them; its loop advances by 5
    // and must change with this list. std::to_string writes six decimals, enough for the values in
    // the table.
    argv.insert(argv.end(), {(dir / ("ref" + std::to_string(i) + ".rgba")).string(), std::to_string(c.brightness),
                             std::to_string(c.contrast), std::to_string(c.saturation), std::to_string(c.gamma)});
  }
  const auto run = texttest::RunProcess(argv, "");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TransformCase& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << c.saturation << " " << c.gamma);
    std::ifstream in(dir / ("ref" + std::to_string(i) + ".rgba"), std::ios::binary);
    const std::vector<std::uint8_t> want{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // 24576 bytes. The comparison below indexes the data without checks, so a short file has to
    // stop the test here.
    ASSERT_EQ(want.size(), std::size_t(96) * 64 * 4);
    auto out = Bitmap::Create(96, 64, PixelFormat::Argb32);
    ASSERT_EQ(plat::DrawImage(*out, {0, 0, 96, 64}, *picture, {0, 0, 96, 64},
                              kvshx::MakeColorAdjustment(c.brightness, c.contrast, c.saturation, c.gamma)),
              plat::ImageStatus::Ok);
    int largest = 0;
    for (std::uint32_t y = 0; y < 64; ++y)
      for (std::uint32_t x = 0; x < 96; ++x) {
        const std::uint32_t p = out->PixelArgb(x, y);
        const std::uint8_t* q = want.data() + (std::size_t(y) * 96 + x) * 4;
        // The pixel is one ARGB number while the reference has its bytes in the order red, green,
        // blue, alpha. They are unpacked in that order so that k means the same component on both
        // sides.
        const int ours[4] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), int(p >> 24)};
        for (int k = 0; k < 4; ++k) largest = std::max(largest, std::abs(ours[k] - int(q[k])));
      }
    // Checked once for each case, so a mismatch gives one message with the worst difference
    // instead of one for every component.
    EXPECT_LE(largest, 2);
  }
}

TEST(ColorSettingsDlg, TheSliderTableGivesValuesDefaultsAndTexts) {
  struct {
    int id;
    float defaultValue;
    const char* defaultText;
  } const rows[] = {{CColorSettingsDlg::kBrightness, 0.0f, "0.00"},
                    {CColorSettingsDlg::kContrast, 1.0f, "1.00"},
                    {CColorSettingsDlg::kSaturation, 1.0f, "1.00"},
                    {CColorSettingsDlg::kGamma, 1.0f, "1.00"}};
  for (const auto& row : rows) {
    EXPECT_FLOAT_EQ(CColorSettingsDlg::GetSliderDefault(row.id), row.defaultValue) << row.id;
    EXPECT_EQ(CColorSettingsDlg::FormatSliderValue(row.id, row.defaultValue), row.defaultText) << row.id;
  }
  EXPECT_EQ(CColorSettingsDlg::GetSliderDefault(1035), 0.0f);  // a value text, not a trackbar
  EXPECT_EQ(CColorSettingsDlg::FormatSliderValue(1035, 1.0f), "");
  // A negative value keeps its sign and is shown with two decimals like the others.
  EXPECT_EQ(CColorSettingsDlg::FormatSliderValue(CColorSettingsDlg::kBrightness, -0.05f), "-0.05");
}

// The area shrinks on one side only, whichever the aspect calls for. For 200 × 190 in 220 × 180,
// the full width would need a height of 209, so the height stays 180 and the width becomes 180 ×
// 200 / 190 = 189. A rectangle without width has no usable aspect and gets the whole area.
TEST(ColorSettingsDlg, ThePreviewAreaTakesTheRectanglesAspect) {
  struct {
    int rw, rh, aw, ah, wantW, wantH;
  } const cases[] = {
      {100, 200, 150, 150, 75, 150}, {200, 100, 150, 150, 150, 75}, {100, 100, 150, 150, 150, 150},
      {100, 300, 220, 180, 60, 180}, {200, 190, 220, 180, 189, 180},  // wide, yet taller than the area allows
      {0, 100, 150, 150, 150, 150},
  };
  for (const auto& c : cases) {
    const plat::ui::Size size = CColorSettingsDlg::PreviewAreaFor(c.rw, c.rh, c.aw, c.ah);
    EXPECT_EQ(size.cx, c.wantW) << c.rw << " x " << c.rh << " in " << c.aw << " x " << c.ah;
    EXPECT_EQ(size.cy, c.wantH) << c.rw << " x " << c.rh << " in " << c.aw << " x " << c.ah;
  }
}

class ColorDialogTest : public ::testing::Test {
 protected:
  // Takes a slider position, not the setting's value. QSlider::setValue emits valueChanged when
  // the position really changes, which is how the dialog learns of the move.
  void MoveSlider(int id, int position) {
    auto* slider = qobject_cast<QSlider*>(&ui.Control(id));
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_NE(slider, nullptr);
    slider->setValue(position);
  }
  nuvtest::UiDriver& ui = kvshxtest::EditorTestUi();
};

TEST_F(ColorDialogTest, TrackbarsRecomputeThePreviewAndNeutralPutsTheDefaultsBack) {
  auto photo = ColorTestPicture(160, 120);
  CColorSettingsDlg dlg;
  dlg.SetSourcePicture(*photo, 0, 0, 160, 120);
  dlg.brightness = 0.5f;  // the editor's current settings
  dlg.contrast = 1.0f;
  dlg.saturation = 1.0f;
  dlg.gamma = 1.0f;
  // Pixels are copied out while the dialog is open and compared after it has closed.
  std::uint32_t before = 0, moved = 0, neutral = 0;
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1035), "0.50");
    EXPECT_EQ(ui.Text(1038), "1.00");
    ASSERT_NE(dlg.GetAdjustedImage(), nullptr);
    before = dlg.GetAdjustedImage()->PixelArgb(100, 100);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), ColorDialogScreenshot("color_settings_dlg_before")));
    MoveSlider(CColorSettingsDlg::kSaturation, 0);  // grey
    EXPECT_EQ(ui.Text(1042), "0.00");
    // Available while a setting differs from its default; the click below restores them all and
    // disables it again.
    EXPECT_TRUE(ui.IsEnabled(CColorSettingsDlg::kNeutral));
    moved = dlg.GetAdjustedImage()->PixelArgb(10, 10);
    ui.Click(CColorSettingsDlg::kNeutral);
    EXPECT_EQ(ui.Text(1035), "0.00");
    EXPECT_EQ(ui.Text(1042), "1.00");
    EXPECT_FALSE(ui.IsEnabled(CColorSettingsDlg::kNeutral));
    neutral = dlg.GetAdjustedImage()->PixelArgb(10, 10);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), ColorDialogScreenshot("color_settings_dlg_neutral")));
    // Moved after the reset, so the values read at the end show both the restored defaults and
    // this later change. Position 30 stands for a contrast of 1.50.
    MoveSlider(CColorSettingsDlg::kContrast, 30);
    EXPECT_EQ(ui.Text(1038), "1.50");
    ui.Click(1);
  });
  EXPECT_EQ(result, 1);
  EXPECT_NE(before, photo->PixelArgb(100, 100));  // brightness 0.5 showed
  const std::uint32_t red = photo->PixelArgb(10, 10);
  // Saturation 0 with the brightness of 0.5 still on: the grey of (250, 10, 10) lifted by 0.5.
  const double lifted[3] = {250 / 255.0 + 0.5, 10 / 255.0 + 0.5, 10 / 255.0 + 0.5};
  // Works out to 212. The red of 1.48 enters the mix unclamped; clamping it to 1 beforehand would
  // give about 174, so this also checks that clamping comes after the whole matrix.
  const int greyLevel = int(std::lround(255 * (0.3086 * lifted[0] + 0.6094 * lifted[1] + 0.082 * lifted[2])));
  // Compares the blue byte, with one level allowed for rounding. The next line finds red equal to
  // it, as a grey requires.
  EXPECT_NEAR(int(moved & 0xFF), greyLevel, 1);
  EXPECT_EQ(moved >> 16 & 0xFF, moved & 0xFF);
  EXPECT_EQ(neutral, red);  // the defaults change nothing
  // The values of the last computation.
  EXPECT_FLOAT_EQ(dlg.brightness, 0.0f);
  EXPECT_FLOAT_EQ(dlg.contrast, 1.5f);
  EXPECT_FLOAT_EQ(dlg.saturation, 1.0f);
  EXPECT_FLOAT_EQ(dlg.gamma, 1.0f);
}

TEST_F(ColorDialogTest, CancelEndsWithTwoAndAPartOfThePictureIsPreviewed) {
  auto photo = ColorTestPicture(160, 120);
  CColorSettingsDlg dlg;
  // The last two numbers are the right and bottom edges, not a size: 140 - 40 gives the width of
  // 100, and the bottom of 200 is cut to the picture's 120.
  dlg.SetSourcePicture(*photo, 40, 0, 140, 200);  // past the bottom: kept to the picture
  dlg.brightness = 0.0f;
  dlg.contrast = 1.0f;
  dlg.saturation = 1.0f;
  dlg.gamma = 1.0f;
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ASSERT_NE(dlg.GetAdjustedImage(), nullptr);
    EXPECT_EQ(dlg.GetAdjustedImage()->Width(), 100u);
    EXPECT_EQ(dlg.GetAdjustedImage()->Height(), 120u);
    // With every setting at its default the preview repeats the photo, so its first pixel must be
    // the photo's at (40, 0). This shows that the left edge is honoured.
    EXPECT_EQ(dlg.GetAdjustedImage()->PixelArgb(0, 0), photo->PixelArgb(40, 0));
    ui.Click(2);
  });
  EXPECT_EQ(result, 2);
}

}  // namespace
