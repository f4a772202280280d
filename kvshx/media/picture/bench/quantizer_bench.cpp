// The quantizer on a photo-sized picture (4000 × 3000, smooth gradients with
// noise, far more than 256 colour groups) to 256 colours, and the halftone
// mapping of the same picture.
#include <random>

#include "kvshx/media/picture/ColorQuantizer.h"
#include "testing/BenchmarkMain.h"

namespace {

std::unique_ptr<plat::Bitmap> PhotoSized() {
  auto bitmap = plat::Bitmap::Create(4000, 3000, plat::PixelFormat::Rgb24);
  std::mt19937 random(11);
  for (std::uint32_t y = 0; y < 3000; ++y) {
    std::uint8_t* row = bitmap->Row(y);
    for (std::uint32_t x = 0; x < 4000; ++x) {
      row[x * 3] = std::uint8_t((x + y) * 255 / 6999 + random() % 16);
      row[x * 3 + 1] = std::uint8_t(y * 255 / 2999 + random() % 16);
      row[x * 3 + 2] = std::uint8_t(x * 255 / 3999 + random() % 16);
    }
  }
  return bitmap;
}

void BM_QuantizeOctree256(benchmark::State& state) {
  static const auto picture = PhotoSized();
  for (auto _ : state) {
    auto out = kvshx::QColorQuantizer().Quantize(picture.get(), kvshx::QColorQuantizer::kModeOctree, 256);
    if (!out) state.SkipWithError("no result");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_QuantizeOctree256)->Unit(benchmark::kMillisecond);

void BM_QuantizeHalftone(benchmark::State& state) {
  static const auto picture = PhotoSized();
  for (auto _ : state) {
    auto out = kvshx::QColorQuantizer().Quantize(picture.get(), kvshx::QColorQuantizer::kModeHalftone, 0);
    if (!out) state.SkipWithError("no result");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_QuantizeHalftone)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
