// SaveAs of a 1600 × 1200 photo-like picture (gradients with noise) to JPEG
// and to PNG: the redraw at the asked resolution and the write (target:
// under 150 ms each); GIF, with its reduction to 256 colours, beside them.
#include <random>

#include "kvshx/media/picture/ImageWriter.h"
#include "platform/text/Unicode.h"
#include "testing/BenchmarkMain.h"
#include "testing/TempDir.h"

namespace {

std::unique_ptr<plat::Bitmap> BenchPicture() {
  auto bitmap = plat::Bitmap::Create(1600, 1200, plat::PixelFormat::Argb32);
  std::mt19937 random(5);
  for (std::uint32_t y = 0; y < 1200; ++y) {
    std::uint8_t* row = bitmap->Row(y);
    for (std::uint32_t x = 0; x < 1600; ++x) {
      row[x * 4] = std::uint8_t(x * 255 / 1599 + random() % 12);
      row[x * 4 + 1] = std::uint8_t(y * 255 / 1199 + random() % 12);
      row[x * 4 + 2] = std::uint8_t((x + y) * 255 / 2798 + random() % 12);
      row[x * 4 + 3] = 0xFF;
    }
  }
  return bitmap;
}

void SaveAsBench(benchmark::State& state, const char* name) {
  static const auto picture = BenchPicture();
  nuvtest::TempDir dir("imagewriterbench");
  const std::u16string target = plat::Utf8ToWide((dir / name).string());
  for (auto _ : state) {
    kvshx::CImageWriter writer(target);
    if (!writer.SaveAs(picture.get(), 96, 96, 0)) state.SkipWithError("not written");
  }
}

void BM_SaveAsJpeg(benchmark::State& state) { SaveAsBench(state, "bench.jpg"); }
void BM_SaveAsPng(benchmark::State& state) { SaveAsBench(state, "bench.png"); }
void BM_SaveAsGif(benchmark::State& state) { SaveAsBench(state, "bench.gif"); }
BENCHMARK(BM_SaveAsJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsGif)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
