// One drag step of the picture editor on a 12-megapixel photo: the mouse
// moves with the button held, the picture pans (or a handle resizes the
// frame), the canvas is laid out and painted into an 800 × 600 edit window
// and the phone-screen preview is painted. For phones whose largest
// picture is 176 × 220 and 1280 × 960, and at the largest zoom level.
#include <random>

#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/media/picture/editor/tests/PaneHostFakes.h"
#include "platform/image/Encoders.h"
#include "testing/BenchmarkMain.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace {


const std::filesystem::path& TwelveMegapixelPhoto() {
  static nuvtest::TempDir dir("drag-bench");
  static const std::filesystem::path path = [] {
    auto bitmap = plat::Bitmap::Create(4000, 3000, plat::PixelFormat::Rgb24);
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < 3000; ++y) {
      std::uint8_t* row = bitmap->Row(y);
      for (std::uint32_t x = 0; x < 4000; ++x) {
        row[x * 3] = std::uint8_t((x + y) * 255 / 6999 + random() % 16);
        row[x * 3 + 1] = std::uint8_t(y * 255 / 2999 + random() % 16);
        row[x * 3 + 2] = std::uint8_t(x * 255 / 3999 + random() % 16);
      }
    }
    const auto file = dir / "photo.jpg";
    plat::SaveToFile(*bitmap, file, "image/jpeg", {90});
    return file;
  }();
  return path;
}

// args: the phone's largest picture (width, height), the zoom level index
// (-1: the picture's own), 1 to drag the right handle instead of the picture.
void BM_DragStep(benchmark::State& state) {
  static nuvtest::UiDriver ui;  // fonts need the application object
  kvshxtest::FakeViewHost host;
  kvshx::CPictures pane(&host, 0);
  pane.SetPhone(176, 220, int(state.range(0)), int(state.range(1)), 176, 220);
  pane.SetEditWindowSize(800, 600);
  pane.LoadForEditing(TwelveMegapixelPhoto());
  if (!pane.IsEditingAllowed()) {
    state.SkipWithError("the photo did not load");
    return;
  }
  if (state.range(2) >= 0) pane.SetZoomIndex(int(state.range(2)), true);
  const bool handle = state.range(3) == 1;
  const auto& frame = pane.GetCanvas().GetFrame();
  const int startX = handle ? int(frame.GetScreenX() + frame.GetScreenWidth()) : 400;
  const int y = 300;
  pane.OnMouseMove(0, startX, y);
  pane.OnLButtonDown(kvshx::CPictures::kLeftButton, startX, y);
  int x = startX, step = 1;
  for (auto _ : state) {
    // Back and forth, so the frame neither grows to its limit nor vanishes.
    x += step;
    if (x > startX + 20 || x < startX - 20) step = -step;
    pane.OnMouseMove(kvshx::CPictures::kLeftButton, x, y);
    benchmark::DoNotOptimize(pane.GetCanvasSurface());
  }
  pane.OnLButtonUp(0, x, y);
}
BENCHMARK(BM_DragStep)
    ->Args({176, 220, -1, 0})
    ->Args({1280, 960, -1, 0})
    ->Args({176, 220, 17, 0})
    ->Args({1280, 960, -1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
