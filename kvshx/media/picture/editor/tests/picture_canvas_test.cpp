// The picture editor's canvas model: the picture holder (files read into
// 32-bit ARGB and let go at once, checked pixel by pixel against PIL's own
// decoding; layout and pan), the crop frame (resizing within the phone's
// limits with the even-size rule, fitting, the overlay's pen), and the
// adapter (scaling a new picture to the phone, the canvas scale, the canvas
// and preview paints, the crop buffer after a pan and a resize checked
// against PIL's crop of PIL's own scaling, and what bad input paints).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "commserver/frameworklib/Log.h"
#include "kvshx/media/picture/editor/SelectionAdapter.h"
#include "platform/image/Draw.h"
#include "platform/image/Encoders.h"
#include "platform/text/tests/RunProcess.h"
#include "testing/TempDir.h"
#include "kvshx/media/picture/editor/tests/EditorTestUi.h"
#include "testing/uidriver/UiDriver.h"

namespace {

// Fonts need the application object the driver makes: the frame's label
// font is made with the adapter, before any window.
class CanvasUiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { (void)kvshxtest::EditorTestUi(); }
};
// GoogleTest takes ownership of the environment and runs its SetUp() before the first test. The
// variable exists so that the registration happens during static initialisation.
[[maybe_unused]] const auto* const kCanvasUiEnvironment = ::testing::AddGlobalTestEnvironment(new CanvasUiEnvironment);

using kvshx::CPictureHolder;
using kvshx::CSelectionAdapter;
using kvshx::CSelectionFrame;
using plat::Bitmap;
using plat::PixelFormat;

// Returns what the script printed. A failing script marks the test as failed but does not stop it,
// so callers that go on to use a file check its size or the printed text.
std::string RunCanvasPython(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = texttest::RunProcess(argv, "");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return run.output;
}

// A file that cannot be opened gives an empty vector, which the callers' size checks catch before
// any byte is indexed.
std::vector<std::uint8_t> ReadCanvasBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture of `w` × `h` opaque pixels saved as PNG with our own encoder
// (the adapter tests need only its size).
std::filesystem::path PlainPicture(const nuvtest::TempDir& dir, std::uint32_t w, std::uint32_t h) {
  auto bitmap = Bitmap::Create(w, h, PixelFormat::Rgb24);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) bitmap->SetPixelArgb(x, y, 0xFF000000u | ((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8);
  // The size is part of the name, so pictures of different sizes can share one directory.
  const auto path = dir / ("plain-" + std::to_string(w) + "x" + std::to_string(h) + ".png");
  EXPECT_EQ(plat::SaveToFile(*bitmap, path, "image/png"), plat::ImageStatus::Ok);
  return path;
}

// PIL makes the photos: smooth gradients with a pattern, so scaling shows.
constexpr const char* kCanvasPhotoScript = R"PY(
import sys
from PIL import Image
d = sys.argv[1]
w, h = 640, 480
im = Image.new('RGBA', (w, h))
px = im.load()
for y in range(h):
    for x in range(w):
        px[x, y] = ((x * 255) // (w - 1), (y * 255) // (h - 1), ((x // 16 + y // 16) % 2) * 200 + 20, 255 if x < 600 else 128 + (y % 100))
im.save(d + '/photo.png')
im.convert('RGB').save(d + '/photo.jpg', quality=90)
im.convert('RGB').save(d + '/opaque.png')
print('ok')
)PY";

// The photos are made once for the whole suite and only read by the tests. In photo.png the
// columns from 600 on are translucent, with alpha 128 to 227; photo.jpg and opaque.png come from
// the same pixels without alpha.
class PictureFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new nuvtest::TempDir("canvas");
    // The script prints "ok" last, so this text proves that all three files were written.
    ASSERT_EQ(RunCanvasPython(kCanvasPhotoScript, {dir_->path().string()}), "ok\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::filesystem::path Photo(const char* name) { return dir_->path() / name; }
  static nuvtest::TempDir* dir_;
};

nuvtest::TempDir* PictureFiles::dir_ = nullptr;

// PIL's RGBA bytes of a file composed over opaque white, row by row.
std::vector<std::uint8_t> PilRgbaOnWhite(const std::filesystem::path& file, const nuvtest::TempDir& scratch) {
  const auto out = scratch / "pil.rgba";
  // Blending over white gives every pixel full alpha, the form in which the holder is expected to
  // keep a translucent picture. An opaque file passes through unchanged.
  RunCanvasPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
                  "white = Image.new('RGBA', im.size, (255, 255, 255, 255))\n"
                  "open(sys.argv[2], 'wb').write(Image.alpha_composite(white, im).tobytes())\n",
                  {file.string(), out.string()});
  return ReadCanvasBytes(out);
}

// The largest difference of one channel between the bitmap and RGBA bytes.
int LargestChannelDifference(const Bitmap& bitmap, const std::vector<std::uint8_t>& rgba) {
  // The bitmap packs a pixel as ARGB while PIL writes the bytes R, G, B, A, hence the reordering.
  // `rgba` must hold width × height × 4 bytes; callers check that first.
  int largest = 0;
  for (std::uint32_t y = 0; y < bitmap.Height(); ++y)
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x) {
      const std::uint32_t p = bitmap.PixelArgb(x, y);
      const std::uint8_t* q = rgba.data() + (std::size_t(y) * bitmap.Width() + x) * 4;
      const int ours[4] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), int(p >> 24)};
      for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(ours[c] - int(q[c])));
    }
  return largest;
}

TEST_F(PictureFiles, ALoadedPictureIsAnArgbCopyOfPilsOnWhiteAndLetsTheFileGo) {
  for (const char* name : {"photo.png", "photo.jpg"}) {
    SCOPED_TRACE(name);
    nuvtest::TempDir scratch("canvas-load");
    const auto copy = scratch / name;
    std::filesystem::copy_file(Photo(name), copy);
    CPictureHolder holder;
    ASSERT_TRUE(holder.Load(copy));
    // The file is not held: it can be deleted and its name reused at once.
    ASSERT_TRUE(std::filesystem::remove(copy));
    { std::ofstream(copy) << "not a picture any more"; }
    // From here on the file on disk is text, so pixels that still match the photo can only come
    // from memory.
    ASSERT_NE(holder.GetBitmap(), nullptr);
    EXPECT_EQ(holder.GetBitmap()->Format(), PixelFormat::Argb32);
    EXPECT_EQ(holder.GetWidth(), 640.0);
    EXPECT_EQ(holder.GetHeight(), 480.0);
    EXPECT_EQ(holder.GetResolutionX(), 96.0f);  // the in-memory copy's, not the file's
    // Its translucent pixels as they look on white (PIL rounds the blend its own way).
    const auto pil = PilRgbaOnWhite(Photo(name), scratch);
    ASSERT_EQ(pil.size(), std::size_t(640) * 480 * 4);
    // One step per channel is allowed for the different rounding of the blend.
    EXPECT_LE(LargestChannelDifference(*holder.GetBitmap(), pil), 1);
  }
}

TEST(PictureHolder, AnUndecodableFileLeavesAPictureWithoutPixels) {
  nuvtest::TempDir dir("canvas-bad");
  // An empty file, a GIF cut off in its header, a PNG signature with rubbish behind it and plain
  // text: from nothing recognisable to a format that is recognised but broken.
  for (const std::string content : {"", "GIF89a\x10", "\x89PNG\r\n\x1a\n broken", "just text"}) {
    const auto path = dir / "bad.png";
    { std::ofstream(path, std::ios::binary) << content; }
    CPictureHolder holder;
    EXPECT_FALSE(holder.Load(path));
    // Having a picture and having pixels are two states: after a failed load HasPicture() is true
    // while GetBitmap() is null, and only Unload() ends the first. Code that reads pixels must
    // test the bitmap.
    EXPECT_TRUE(holder.HasPicture());
    EXPECT_EQ(holder.GetBitmap(), nullptr);
    EXPECT_EQ(holder.GetWidth(), 0.0);
    EXPECT_EQ(holder.GetAspect(), 0.0);  // not a division by zero
    auto target = Bitmap::Create(10, 10, PixelFormat::Argb32);
    EXPECT_NE(holder.Draw(*target), plat::ImageStatus::Ok);
    holder.Unload();
    holder.Unload();  // twice is harmless
    EXPECT_FALSE(holder.HasPicture());
  }
  CPictureHolder missing;
  EXPECT_FALSE(missing.Load(dir / "no such file.png"));
}

TEST(PictureHolder, LayoutCentresTheScaledPictureAndPanDividesByTheScale) {
  nuvtest::TempDir dir("canvas-layout");
  CPictureHolder holder;
  ASSERT_TRUE(holder.Load(PlainPicture(dir, 200, 100)));
  EXPECT_EQ(holder.GetAspect(), 2.0);
  holder.SetZoom(0.5f);
  holder.SetOffsetX(10);
  holder.SetOffsetY(-5);
  // The drawn size is size × zoom × scale: 200 × 0.5 × 2 = 200 by 100. The offsets are in unscaled
  // units, so x = (300 - 200) / 2 + 10 × 2 = 70 and y = (300 - 100) / 2 - 5 × 2 = 90.
  holder.Layout(2.0f, 0, 0, 300, 300);
  EXPECT_FLOAT_EQ(holder.GetDrawnX(), 70.0f);
  EXPECT_FLOAT_EQ(holder.GetDrawnY(), 90.0f);
  EXPECT_FLOAT_EQ(holder.GetDrawnWidth(), 200.0f);
  EXPECT_FLOAT_EQ(holder.GetDrawnHeight(), 100.0f);
  // The left and top edges belong to the picture; the right one, at 70 + 200 = 270, does not.
  EXPECT_TRUE(holder.HitTest(70.0f, 90.0f));
  EXPECT_FALSE(holder.HitTest(270.0f, 100.0f));  // the right edge is outside
  // A move of 4 on the screen at scale 2 is 2 in the picture's units, so the offsets go from 10 to
  // 12 and from -5 to -3. This keeps the picture under the pointer at any scale.
  holder.Pan(4, 4, 8, 2.0f);
  EXPECT_FLOAT_EQ(holder.GetOffsetX(), 12.0f);
  EXPECT_FLOAT_EQ(holder.GetOffsetY(), -3.0f);
}

// --- the crop frame ---

struct FrameResizeCase {
  const char* what;
  float width, height;  // before
  float dx, dy;
  int handle;
  float scale;
  float wantWidth, wantHeight;
};

class FrameResize : public ::testing::TestWithParam<FrameResizeCase> {};

// The frame stays centred, so moving one edge moves the opposite one too: the side changes by 2 ×
// move / scale, outwards growing and inwards shrinking. The limits are applied next and the
// even-size rule last.
TEST_P(FrameResize, TheCentredFrameChangesByTwiceTheMoveWithinTheLimits) {
  const FrameResizeCase& c = GetParam();
  CSelectionAdapter adapter;  // minimum 20 × 20
  // An odd maximum on purpose: since evening comes after the limit, the width can end one above
  // it, at 176.
  adapter.set_MaxResWidth(175);
  adapter.set_MaxResHeight(220);
  CSelectionFrame& frame = adapter.GetFrame();
  frame.SetWidth(c.width);
  frame.SetHeight(c.height);
  frame.Resize(c.dx, c.dy, c.handle, c.scale);
  EXPECT_FLOAT_EQ(frame.GetWidth(), c.wantWidth) << c.what;
  EXPECT_FLOAT_EQ(frame.GetHeight(), c.wantHeight) << c.what;
  ASSERT_NE(frame.GetCropBuffer(), nullptr);
  // The crop buffer is made anew with whole pixels, so a frame 22.5 wide has a buffer of 22.
  EXPECT_EQ(frame.GetCropBuffer()->Width(), std::uint32_t(c.wantWidth));
  EXPECT_EQ(frame.GetCropBuffer()->Height(), std::uint32_t(c.wantHeight));
}

// Some of the sums: the top handle up 10 at scale 0.5 gives 100 + 2 × 10 / 0.5 = 140; the left
// handle 10 to the right gives 100 - 20 = 80; 40 - 200 falls below the minimum and becomes 20.
// 20.5 + 1 = 21.5 becomes 22.5, as one is added and the fraction stays. The last case shows that
// evening also reaches a side its handle does not move: 51 becomes 52.
INSTANTIATE_TEST_SUITE_P(
    Handles, FrameResize,
    ::testing::Values(FrameResizeCase{"top handle up 10 at scale 0.5", 100, 100, 0, -10, CSelectionFrame::kTop, 0.5f, 100, 140},
                      FrameResizeCase{"bottom handle down 5 at scale 1", 100, 100, 0, 5, CSelectionFrame::kBottom, 1, 100, 110},
                      FrameResizeCase{"left handle right 10", 100, 100, 10, 0, CSelectionFrame::kLeft, 1, 80, 100},
                      FrameResizeCase{"top-right up and right", 100, 100, 3, -3, CSelectionFrame::kTopRight, 1, 106, 106},
                      FrameResizeCase{"bottom-left: width from dx, height from dy", 100, 100, -4, 2, CSelectionFrame::kBottomLeft, 1, 108, 104},
                      FrameResizeCase{"below the minimum gives 20", 40, 40, -100, -100, CSelectionFrame::kBottomRight, 1, 20, 20},
                      FrameResizeCase{"above an odd maximum gives it, then one more", 100, 100, 200, 0, CSelectionFrame::kRight, 1, 176, 100},
                      FrameResizeCase{"above an even maximum gives it", 100, 100, 0, 200, CSelectionFrame::kBottom, 1, 100, 220},
                      FrameResizeCase{"21.5 has an odd whole part: 22.5", 20.5f, 40, 0.5f, 0, CSelectionFrame::kRight, 1, 22.5f, 40},
                      FrameResizeCase{"the top handle leaves the width", 51, 50, 0, 0, CSelectionFrame::kTop, 1, 52, 50}));

TEST(SelectionFrame, WithoutAnOwnerEveryLimitIsZero) {
  CSelectionFrame frame;
  frame.SetWidth(100.0f);
  frame.SetHeight(100.0f);
  // The sides would grow to 102, but a frame without an adapter has a maximum of 0, which wins.
  // The empty frame then has no crop buffer, and its aspect is 0 instead of a division by zero.
  frame.Resize(1, 1, CSelectionFrame::kBottomRight, 1.0f);
  EXPECT_EQ(frame.GetWidth(), 0.0f);
  EXPECT_EQ(frame.GetHeight(), 0.0f);
  EXPECT_EQ(frame.GetCropBuffer(), nullptr);
  EXPECT_EQ(frame.GetAspect(), 0.0f);
}

struct FitCase {
  float width, height, boxWidth, boxHeight;
  plat::ImageRectF want;
};

TEST(SelectionFrame, FitIntoKeepsTheAspectNeverEnlargesAndCentres) {
  // The height is fitted first, then the width: 500 × 500 becomes 220 × 220, still wider than 176,
  // and then 176 × 176 with (220 - 176) / 2 = 22 above it. 100 × 400 is scaled by 0.55 to 55 × 220
  // and starts at (176 - 55) / 2 = 60.5. 100 × 50 already fits and is only centred.
  const FitCase cases[] = {
      {100, 50, 176, 220, {38, 85, 100, 50}},
      {400, 100, 176, 220, {0, 88, 176, 44}},
      {100, 400, 176, 220, {60.5f, 0, 55, 220}},
      {500, 500, 176, 220, {0, 22, 176, 176}},  // too high, then still too wide
      {176, 220, 176, 220, {0, 0, 176, 220}},
  };
  for (const FitCase& c : cases) {
    CSelectionFrame frame;
    frame.SetWidth(c.width);
    frame.SetHeight(c.height);
    frame.FitInto(c.boxWidth, c.boxHeight);
    const plat::ImageRectF& r = frame.GetFittedRect();
    EXPECT_FLOAT_EQ(r.x, c.want.x) << c.width << " x " << c.height;
    EXPECT_FLOAT_EQ(r.y, c.want.y) << c.width << " x " << c.height;
    EXPECT_FLOAT_EQ(r.width, c.want.width) << c.width << " x " << c.height;
    EXPECT_FLOAT_EQ(r.height, c.want.height) << c.width << " x " << c.height;
  }
}

TEST(SelectionFrame, LayoutPlacesTheStripsAndMasksAroundTheCentredFrame) {
  CSelectionAdapter adapter;
  CSelectionFrame& frame = adapter.GetFrame();
  frame.SetWidth(100.0f);
  frame.SetHeight(60.0f);
  frame.Layout(0.5f, 0, 0, 200, 100);  // shown 50 × 30 at (75, 35)
  // The origin is the screen position divided by the scale: 75 / 0.5 = 150 and 35 / 0.5 = 70.
  EXPECT_FLOAT_EQ(frame.GetOriginX(), 150.0f);
  EXPECT_FLOAT_EQ(frame.GetOriginY(), 70.0f);
  // Strips start 5 pixels before their edge, the left one at 75 - 5 = 70, the right one at 125 - 5
  // = 120 and the bottom one at 65 - 5 = 60. Lengthwise they pass both corners by 5, giving 30 +
  // 10 = 40 and 50 + 10 = 60.
  const plat::ImageRectF& left = frame.GetLeftStrip();
  EXPECT_FLOAT_EQ(left.x, 70.0f);
  EXPECT_FLOAT_EQ(left.height, 40.0f);
  EXPECT_FLOAT_EQ(frame.GetRightStrip().x, 120.0f);
  EXPECT_FLOAT_EQ(frame.GetTopStrip().width, 60.0f);
  EXPECT_FLOAT_EQ(frame.GetBottomStrip().y, 60.0f);
  // The masks fill the view from the frame's edge outwards: 200 - 125 = 75 on the right and 100 -
  // 65 = 35 below.
  EXPECT_FLOAT_EQ(frame.GetMask(1).x, 125.0f);
  EXPECT_FLOAT_EQ(frame.GetMask(1).width, 75.0f);
  EXPECT_FLOAT_EQ(frame.GetMask(3).y, 65.0f);
  EXPECT_FLOAT_EQ(frame.GetMask(3).height, 35.0f);
  ASSERT_NE(frame.GetCropBuffer(), nullptr);
  // The buffer has the frame's own 100 pixels, not the 50 shown, so the scale on screen costs the
  // result no detail.
  EXPECT_EQ(frame.GetCropBuffer()->Width(), 100u);
}

struct PenCase {
  const char* what;
  float width, height;
  bool fitMode;
  std::uint32_t pen;
};

TEST(SelectionFrame, TheOverlayPenTellsFitModeThenMaximumThenNormal) {
  // The last case meets both conditions, which fixes their order: fit mode is asked before the
  // maximum. For the maximum, one side reaching it is enough.
  const PenCase cases[] = {
      {"normal", 100, 100, false, CSelectionFrame::kNormalColour},
      {"width at its maximum", 176, 100, false, CSelectionFrame::kMaximumColour},
      {"height at its maximum", 100, 220, false, CSelectionFrame::kMaximumColour},
      {"fit mode even at the maximum", 176, 220, true, CSelectionFrame::kFitColour},
  };
  for (const PenCase& c : cases) {
    CSelectionAdapter adapter;
    adapter.set_MaxResWidth(176);
    adapter.set_MaxResHeight(220);
    CSelectionFrame& frame = adapter.GetFrame();
    frame.SetWidth(c.width);
    frame.SetHeight(c.height);
    frame.SetFitMode(c.fitMode);
    // DrawOverlay() uses the positions computed here, so the layout has to come first.
    frame.Layout(1.0f, 0, 0, 400, 400);
    auto canvas = Bitmap::Create(400, 400, PixelFormat::Argb32);
    plat::FillRect(*canvas, {0, 0, 400, 400}, 0xFF000000);
    frame.DrawOverlay(*canvas);
    // On the frame's left edge, half way down: the pen.
    const int edgeX = int(frame.GetScreenX()), midY = 200;
    EXPECT_EQ(canvas->PixelArgb(std::uint32_t(edgeX), midY), c.pen) << c.what;
    // Outside the frame: black dimmed by the translucent steel blue.
    const std::uint32_t dimmed = canvas->PixelArgb(2, 200);
    // Over black, each channel is just its share of the blue: 70 × 100 / 255 = 27 (1B), 130 × 100
    // / 255 = 51 (33) and 180 × 100 / 255 = 71 (47).
    EXPECT_EQ(dimmed, 0xFF1B3347u) << c.what;  // 100/255 of (70, 130, 180)
    // Inside: untouched.
    EXPECT_EQ(canvas->PixelArgb(200, 200), 0xFF000000u) << c.what;
  }
}

// --- the adapter ---

// A phone whose screen and largest picture are both 176 × 220.
void SetCanvasPhone(CSelectionAdapter& adapter) {
  adapter.set_MaxResWidth(176);
  adapter.set_MaxResHeight(220);
  adapter.set_ScreenResWidth(176);
  adapter.set_ScreenResHeight(220);
}

struct AdaptCase {
  std::uint32_t width, height;
  float zoom;
  float frameWidth, frameHeight;
};

TEST(SelectionAdapter, ANewPictureIsScaledDownToThePhonesMaximumNeverUp) {
  nuvtest::TempDir dir("canvas-adapt");
  // The zoom is the smaller of the two ratios, at most 1. For 640 × 480 it is 176 / 640 = 0.275,
  // which gives 176 × 132; for 100 × 400 it is 220 / 400 = 0.55, which gives 55 × 220.
  const AdaptCase cases[] = {
      {640, 480, 0.275f, 176, 132},   // both too big, the width limits
      {100, 400, 0.55f, 55, 220},     // only the height
      {1000, 1000, 0.176f, 176, 176}, // both, the width limits
      {400, 100, 0.44f, 176, 44},     // only the width
      {150, 200, 1.0f, 150, 200},     // within: kept
  };
  for (const AdaptCase& c : cases) {
    CSelectionAdapter adapter;
    // The limits must be set before the load, because loading is what scales the picture and sizes
    // the frame.
    adapter.set_MaxResWidth(176);
    adapter.set_MaxResHeight(220);
    // An offset left from an earlier picture; the load has to reset it to 0.
    adapter.GetPicture().SetOffsetX(5);
    ASSERT_TRUE(adapter.LoadPicture(PlainPicture(dir, c.width, c.height)));
    EXPECT_FLOAT_EQ(adapter.GetPicture().GetZoom(), c.zoom) << c.width << " x " << c.height;
    // Compared with a tolerance because a zoom such as 0.275 has no exact float value, so the
    // product can miss the whole number slightly.
    EXPECT_NEAR(adapter.GetFrame().GetWidth(), c.frameWidth, 1e-3) << c.width << " x " << c.height;
    EXPECT_NEAR(adapter.GetFrame().GetHeight(), c.frameHeight, 1e-3) << c.width << " x " << c.height;
    EXPECT_EQ(adapter.GetPicture().GetOffsetX(), 0.0f);
  }
}

struct FitZoomCase {
  float frameWidth, frameHeight;
  int viewWidth, viewHeight;
  float scale;
};

TEST(SelectionAdapter, TheCanvasScaleFitsTheFrameInsideTheMarginsAtMostOneToOne) {
  // A margin of 20 is kept on each side, so a view of 200 leaves 160 and one of 400 leaves 360.
  // The smaller ratio counts: a 100 × 50 frame in 60 × 60 has 20 pixels of room and gets 20 / 100,
  // not 20 / 50. 300 in 360 would allow 1.2 and is held at 1.
  const FitZoomCase cases[] = {
      {300, 300, 400, 400, 1.0f},
      {300, 300, 200, 400, 160.0f / 300.0f},
      {300, 600, 400, 400, 360.0f / 600.0f},  // too high, the width fits
      {800, 600, 400, 400, 360.0f / 800.0f},  // too high and too wide, the width limits
      {100, 50, 60, 60, 20.0f / 100.0f},
      {100, 100, 0, 0, 1.0f / 100.0f},        // no room: one pixel, never a negative scale
      {0, 0, 400, 400, 1.0f},                 // no frame: nothing to fit
  };
  for (const FitZoomCase& c : cases) {
    CSelectionAdapter adapter;
    adapter.GetFrame().SetWidth(c.frameWidth);
    adapter.GetFrame().SetHeight(c.frameHeight);
    adapter.SetViewRect(0, 0, c.viewWidth, c.viewHeight);
    EXPECT_FLOAT_EQ(adapter.GetScale(), c.scale) << c.frameWidth << " x " << c.frameHeight << " in " << c.viewWidth << " x " << c.viewHeight;
  }
}

TEST(SelectionAdapter, ThePreviewDrawsFittedSidesRoundedUpAtTheThirdDecimalAndEven) {
  // The product is rounded up at the third decimal, then truncated, and an odd result raised by
  // one. The first step keeps a float that falls just short of a whole number, like 87.9996, from
  // losing a pixel.
  EXPECT_EQ(kvshx::PreviewDrawnSide(87.9996f, 1.0f), 88);
  EXPECT_EQ(kvshx::PreviewDrawnSide(87.0f, 1.0f), 88);
  EXPECT_EQ(kvshx::PreviewDrawnSide(88.0f, 1.0f), 88);
  EXPECT_EQ(kvshx::PreviewDrawnSide(100.0f, 0.5f), 50);
  EXPECT_EQ(kvshx::PreviewDrawnSide(101.0f, 0.5f), 50);  // 50.5 truncated
  EXPECT_EQ(kvshx::PreviewDrawnSide(103.0f, 0.5f), 52);  // 51.5 truncated, then even
  EXPECT_EQ(kvshx::PreviewDrawnSide(10.0f, 0.0f), 0);
}

// PIL's crop of PIL's own scaling of the photo: the scaled picture's place
// in the crop buffer is (left, top); pixels outside the picture stay
// transparent.
std::vector<std::uint8_t> PilScaledCrop(const std::filesystem::path& file, int scaledW, int scaledH, int left, int top,
                                        int cropW, int cropH, const nuvtest::TempDir& scratch) {
  const auto out = scratch / "crop.rgba";
  // The crop box is given in the scaled picture's coordinates, so the signs turn round: a picture
  // placed at left -10 is cropped from its column 10. PIL fills what lies outside the picture with
  // zeros, which is transparent in RGBA.
  RunCanvasPython(
      "import sys\nfrom PIL import Image\n"
      "w, h, l, t, cw, ch = map(int, sys.argv[3:9])\n"
      "im = Image.open(sys.argv[1]).convert('RGBA').resize((w, h), Image.BILINEAR)\n"
      "open(sys.argv[2], 'wb').write(im.crop((-l, -t, -l + cw, -t + ch)).tobytes())\n",
      {file.string(), out.string(), std::to_string(scaledW), std::to_string(scaledH), std::to_string(left),
       std::to_string(top), std::to_string(cropW), std::to_string(cropH)});
  return ReadCanvasBytes(out);
}

TEST_F(PictureFiles, TheCropBufferAfterAPanAndAResizeIsPilsCropOfTheScaledPicture) {
  nuvtest::TempDir scratch("canvas-crop");
  CSelectionAdapter adapter;
  SetCanvasPhone(adapter);
  ASSERT_TRUE(adapter.LoadPicture(Photo("opaque.png")));  // zoom 0.275: 176 × 132
  adapter.SetViewRect(0, 0, 400, 400);
  // At scale 1, a drag on the screen and the change in picture units are the same number, which
  // the sums below rely on.
  ASSERT_EQ(adapter.GetScale(), 1.0f);
  // The third argument chooses what moves, as the results show: 1 the picture, 2 the frame with
  // the handle that follows.
  adapter.Drag(10, 6, 1, 8);                             // the picture 10 right, 6 down
  adapter.Drag(-20, 0, 2, CSelectionFrame::kRight);      // the frame 40 narrower
  // Brings the positions up to date with both drags before painting fills the crop buffer from
  // them.
  adapter.Layout();
  auto canvas = Bitmap::Create(400, 400, PixelFormat::Argb32);
  adapter.Paint(*canvas);
  const Bitmap* crop = adapter.GetFrame().GetCropBuffer();
  ASSERT_NE(crop, nullptr);
  ASSERT_EQ(crop->Width(), 136u);
  ASSERT_EQ(crop->Height(), 132u);
  // The picture's left edge lands at 10 - 88 + 68 = -10, its top at 6.
  const int left = -10, top = 6;
  const auto pil = PilScaledCrop(Photo("opaque.png"), 176, 132, left, top, 136, 132, scratch);
  ASSERT_EQ(pil.size(), std::size_t(136) * 132 * 4);
  int largest = 0;
  for (int y = 0; y < 132; ++y)
    for (int x = 0; x < 136; ++x) {
      const int sx = x - left, sy = y - top;  // in the scaled picture
      const std::uint32_t p = crop->PixelArgb(std::uint32_t(x), std::uint32_t(y));
      // The picture was panned 6 down, so the buffer's first six rows lie above it and must stay
      // fully transparent.
      if (sy < 0) {
        EXPECT_EQ(p >> 24, 0u) << "above the picture at " << x << "," << y;
        continue;
      }
      if (sx < 2 || sy < 2 || sx >= 174 || sy >= 130) continue;  // bilinear edges
      const std::uint8_t* q = pil.data() + (std::size_t(y) * 136 + x) * 4;
      const int ours[4] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), int(p >> 24)};
      for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(ours[c] - int(q[c])));
    }
  // Two scalers are compared here, so the tolerance is 2, one more than for plain decoding.
  EXPECT_LE(largest, 2);

#ifdef NUV_SCREENSHOT_DIR
  // Built only when a screenshot directory is defined; the file is for looking at and is not
  // compared with anything.
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  EXPECT_EQ(plat::SaveToFile(*canvas, std::filesystem::path(NUV_SCREENSHOT_DIR) / "picture_canvas.png", "image/png"),
            plat::ImageStatus::Ok);
#endif
  // The canvas shows the same pixels inside the frame, dimmed ones outside.
  const CSelectionFrame& frame = adapter.GetFrame();
  // The 136 × 132 frame is centred in 400 × 400, so it starts at (132, 134). With scale 1, canvas
  // and crop buffer match pixel for pixel from there.
  const int fx = int(frame.GetScreenX()), fy = int(frame.GetScreenY());
  EXPECT_EQ(canvas->PixelArgb(std::uint32_t(fx + 50), std::uint32_t(fy + 50)), crop->PixelArgb(50, 50));

  // The phone-screen preview: the crop fitted into the 176 × 220 screen,
  // centred on light blue.
  auto preview = Bitmap::Create(176, 220, PixelFormat::Argb32);
  adapter.PaintPreview(*preview, 0, 0, 176, 220);
  // The 136 × 132 crop fits the screen and is not enlarged, so the ratio is 1. It starts at (176 -
  // 136) / 2 = 20 and (220 - 132) / 2 = 44, which makes column 19 the last one of background.
  EXPECT_FLOAT_EQ(adapter.GetRatioX(), 1.0f);
  EXPECT_EQ(preview->PixelArgb(0, 0), CSelectionAdapter::kPreviewBackground);
  EXPECT_EQ(preview->PixelArgb(20 + 70, 44 + 70), crop->PixelArgb(70, 70));
  EXPECT_EQ(preview->PixelArgb(19, 100), CSelectionAdapter::kPreviewBackground);

  std::unique_ptr<Bitmap> screen;
  adapter.MakeScreenImage(screen);
  ASSERT_NE(screen, nullptr);
  // The screen image has the size of the fitted crop, without the background around it.
  EXPECT_EQ(screen->Width(), 136u);
  EXPECT_EQ(screen->Height(), 132u);
  EXPECT_EQ(screen->PixelArgb(70, 70), crop->PixelArgb(70, 70));
}

// The box of pixels brighter than the background.
struct CanvasInk {
  // Starts as an empty box, with left and top huge and right and bottom at -1; `right` below 0
  // therefore means that nothing was drawn. The bounds are inclusive.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

CanvasInk InkOnBlack(const Bitmap& bitmap) {
  CanvasInk ink;
  for (std::uint32_t y = 0; y < bitmap.Height(); ++y)
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x) {
      // Alpha is ignored: a pixel counts as ink as soon as one of its colours is not zero.
      if ((bitmap.PixelArgb(x, y) & 0xFFFFFF) == 0) continue;
      ink.left = std::min(ink.left, int(x));
      ink.top = std::min(ink.top, int(y));
      ink.right = std::max(ink.right, int(x));
      ink.bottom = std::max(ink.bottom, int(y));
    }
  return ink;
}

TEST(SelectionAdapter, AnUndecodablePictureShowsTheNoDecoderTextCentredOnBlack) {
  nuvtest::TempDir dir("canvas-nodecoder");
  const auto bad = dir / "bad.jpg";
  { std::ofstream(bad, std::ios::binary) << "\xFF\xD8\xFF\xE0 not really"; }
  CSelectionAdapter adapter;
  SetCanvasPhone(adapter);
  // The adapter accepts a file that the holder cannot decode, so a true result here does not
  // promise pixels.
  ASSERT_TRUE(adapter.LoadPicture(bad));
  adapter.SetViewRect(0, 0, 800, 200);
  EXPECT_TRUE(std::isfinite(adapter.GetScale()));
  auto canvas = Bitmap::Create(800, 200, PixelFormat::Argb32);
  // Green counts as ink in InkOnBlack(), so any part left unpainted would widen the box and push
  // its centre off.
  plat::FillRect(*canvas, {0, 0, 800, 200}, 0xFF00FF00);  // whatever was there is painted over
  adapter.Paint(*canvas);
  const CanvasInk ink = InkOnBlack(*canvas);
  ASSERT_GE(ink.right, 0) << "no text drawn";
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 400.0, 8.0);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 100.0, 8.0);
  EXPECT_EQ(canvas->PixelArgb(0, 0), 0xFF000000u);
  bool white = false;
  // Glyph edges may be blended with the black, so one fully white pixel inside the box is enough.
  for (std::uint32_t x = std::uint32_t(ink.left); x <= std::uint32_t(ink.right) && !white; ++x)
    for (std::uint32_t y = std::uint32_t(ink.top); y <= std::uint32_t(ink.bottom); ++y)
      if (canvas->PixelArgb(x, y) == 0xFFFFFFFFu) white = true;
  EXPECT_TRUE(white);
  // Nothing to preview or to send.
  auto preview = Bitmap::Create(50, 50, PixelFormat::Argb32);
  // Painting a preview without pixels only has to return; what it draws is not checked.
  adapter.PaintPreview(*preview, 0, 0, 50, 50);
  std::unique_ptr<Bitmap> screen;
  adapter.MakeScreenImage(screen);
  EXPECT_EQ(screen, nullptr);

  // A view too narrow for the text: cut with an ellipsis, still inside.
  adapter.SetViewRect(0, 0, 120, 40);
  auto narrow = Bitmap::Create(120, 40, PixelFormat::Argb32);
  adapter.Paint(*narrow);
  const CanvasInk cut = InkOnBlack(*narrow);
  EXPECT_GE(cut.left, 0);
  EXPECT_LT(cut.right, 120);
}

TEST(SelectionAdapter, EmptyFramesAZeroMaximumAndAHugeZoomPaintWithinTheirSizes) {
  nuvtest::TempDir dir("canvas-bounds");
  const auto strip = PlainPicture(dir, 10000, 100);
  auto canvas = Bitmap::Create(400, 300, PixelFormat::Argb32);
  auto preview = Bitmap::Create(100, 120, PixelFormat::Argb32);
  std::unique_ptr<Bitmap> screen;

  {  // a phone whose maximum reads 0: the picture shrinks to nothing
    CSelectionAdapter adapter;
    adapter.set_ScreenResWidth(0);
    adapter.set_ScreenResHeight(0);
    ASSERT_TRUE(adapter.LoadPicture(strip));
    EXPECT_EQ(adapter.GetFrame().GetWidth(), 0.0f);
    adapter.SetViewRect(0, 0, 400, 300);
    // The picture and the frame are empty here, and a scale computed from them must still be a
    // usable divisor.
    EXPECT_TRUE(std::isfinite(adapter.GetScale()));
    EXPECT_GT(adapter.GetScale(), 0.0f);
    adapter.Paint(*canvas);
    adapter.PaintPreview(*preview, 0, 0, 100, 120);
    EXPECT_EQ(adapter.GetRatioX(), 0.0f);
    adapter.MakeScreenImage(screen);
    EXPECT_EQ(screen, nullptr);
    adapter.Drag(5, 5, 2, CSelectionFrame::kBottomRight);  // grows to the minimum, within a 0 maximum's rule
    adapter.Drag(5, 5, 1, 8);
    // Panning divides the move by the scale, so a scale of 0 would show up here as an infinite
    // offset.
    EXPECT_TRUE(std::isfinite(adapter.GetPicture().GetOffsetX()));
  }
  {  // a frame of 0 × 0 on a picture, a view of 0 × 0
    CSelectionAdapter adapter;
    SetCanvasPhone(adapter);
    ASSERT_TRUE(adapter.LoadPicture(strip));
    // Set after the load, which gives the frame a size of its own.
    adapter.GetFrame().SetWidth(0.0f);
    adapter.GetFrame().SetHeight(0.0f);
    adapter.SetViewRect(0, 0, 0, 0);
    // With no frame there is nothing to fit, so the scale stays 1 even though the view has no room
    // either.
    EXPECT_EQ(adapter.GetScale(), 1.0f);
    adapter.Paint(*canvas);
    adapter.PaintPreview(*preview, 0, 0, 0, 0);
    adapter.MakeScreenImage(screen);
    EXPECT_EQ(screen, nullptr);
  }
  {  // zoom 16 on a 10000-pixel-wide picture: only the frame's and the view's bitmaps are made
    CSelectionAdapter adapter;
    SetCanvasPhone(adapter);
    ASSERT_TRUE(adapter.LoadPicture(strip));
    adapter.GetPicture().SetZoom(16.0f);  // 160000 × 1600 output pixels
    adapter.GetFrame().SetWidth(176.0f);
    adapter.GetFrame().SetHeight(220.0f);
    adapter.SetViewRect(0, 0, 400, 300);
    const std::size_t limit = plat::BitmapAllocationLimit();
    // The cap is 480000 bytes. The frame's buffer needs 176 × 220 × 4 = 154880, while the whole
    // enlarged picture would need 160000 × 1600 × 4, about a thousand million, so painting must
    // scale just the part that is seen.
    plat::SetBitmapAllocationLimit(std::size_t(400) * 300 * 4);  // the view's canvas, the largest bitmap
    adapter.Paint(*canvas);
    adapter.PaintPreview(*preview, 0, 0, 100, 120);
    adapter.MakeScreenImage(screen);
    // Put back before the next ASSERT, which could leave the test and let the low limit reach
    // later tests.
    plat::SetBitmapAllocationLimit(limit);
    const Bitmap* crop = adapter.GetFrame().GetCropBuffer();
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->Width(), 176u);
    // The middle of the picture, enlarged: its colours, opaque.
    EXPECT_EQ(crop->PixelArgb(88, 110) >> 24, 0xFFu);
    EXPECT_EQ(canvas->PixelArgb(200, 150) >> 24, 0xFFu);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Width(), 176u);
  }
}

TEST(SelectionAdapter, TracesItsLimitsAndTheScalingOfANewPicture) {
  std::vector<std::string> lines;
  System::Diagnostics::FLog::Init();
  // Keeps the returned level so that it can be put back at the end; the log is shared by the whole
  // process.
  const std::uint32_t verbose = System::Diagnostics::FLog::SetSeverityLevel(1, 3);
  // The unary plus turns the lambda into a plain function pointer. It can capture nothing, so the
  // vector arrives through the user pointer given at registration.
  auto proc = +[](void* user, std::uint32_t, std::uint64_t, const char* component, std::uint32_t, std::int32_t,
                  const char*, const char* message) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(component) + ": " + message);
  };
  System::Diagnostics::FLog::RegisterProc(proc, &lines);
  nuvtest::TempDir dir("canvas-trace");
  {
    CSelectionAdapter adapter;
    adapter.set_MaxResWidth(176);
    adapter.set_MaxResHeight(220);
    adapter.LoadPicture(PlainPicture(dir, 100, 400));
  }
  // The callback writes into the local `lines`, so it must be removed before that vector goes out
  // of scope.
  System::Diagnostics::FLog::UnregisterProc(proc, &lines);
  System::Diagnostics::FLog::SetSeverityLevel(1, verbose);
  System::Diagnostics::FLog::Terminate();
  // The comparison is exact in content and order, so any further line traced by the adapter would
  // fail it. With 100 × 400 just the height is over its limit, and the zoom traced is 220 / 400 =
  // 0.55.
  const std::vector<std::string> want = {
      "APP: CSelectionAdapter::set_MaxResWidth - value=176",
      "APP: CSelectionAdapter::set_MaxResHeight - value=220",
      "APP: CSelectionAdapter::AdaptImageOnNew - Height? true (Irh=400.000000 ; MaxResHeight=220) - Width? false (Irw=100.000000 ; MaxResWidth=176)",
      "APP: CSelectionAdapter::AdaptImageOnNew - Adapt H- Iah=400.000000, ZoomI=0.550000",
      "APP: OUT CSelectionAdapter::AdaptImageOnNew",
  };
  EXPECT_EQ(lines, want);
}

}  // namespace
