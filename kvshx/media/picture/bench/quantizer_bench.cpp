// The quantizer on a photo-sized picture (4000 × 3000, smooth gradients with
// noise, far more than 256 colour groups) to 256 colours, and the halftone
// mapping of the same picture.
// And the whole job a GIF export of a photo is: the 12-megapixel JPEG file
// decoded, written as a 256-colour GIF by the picture writer, against PIL
// doing the same with its fast octree (`quantize(256, FASTOCTREE)`) in a
// separate process, timed from opening the JPEG to the GIF written. The
// writer's run reports "vs_pil" (its median over PIL's), and both GIFs'
// RMS error against the JPEG as PIL decodes it ("rms", "pil_rms").
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kvshx/media/picture/ColorQuantizer.h"
#include "kvshx/media/picture/ImageWriter.h"
#include "platform/image/Decoders.h"
#include "platform/image/Encoders.h"
#include "platform/text/Unicode.h"
#include "testing/BenchmarkMain.h"
#include "testing/OracleBench.h"
#include "testing/TempDir.h"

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

// --- the JPEG to GIF job beside PIL ---------------------------------------------

nuvtest::TempDir& GifJobDir() {
  static nuvtest::TempDir dir("quantizer-bench");
  return dir;
}

const std::filesystem::path& GifJobPhoto() {
  static const std::filesystem::path path = [] {
    const auto file = GifJobDir() / "photo.jpg";
    plat::SaveToFile(*PhotoSized(), file, "image/jpeg", {90});
    return file;
  }();
  return path;
}

double g_pilGifMedian = 0;

void BM_PilFastOctreeJpegToGif(benchmark::State& state) {
  g_pilGifMedian = nuvtest::TimeOracleRuns(
      state,
      {"/usr/bin/python3", "-c",
       "import sys, time\nfrom PIL import Image\n"
       "t = time.perf_counter()\n"
       "im = Image.open(sys.argv[1]); im.load()\n"
       "im.quantize(256, method=Image.Quantize.FASTOCTREE).save(sys.argv[2])\n"
       "print(time.perf_counter() - t)",
       GifJobPhoto().string(), (GifJobDir() / "pil.gif").string()},
      GifJobDir().path(), "PIL failed");
}
BENCHMARK(BM_PilFastOctreeJpegToGif)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Each GIF's RMS error over the three components against the JPEG as PIL decodes it.
bool GifJobErrors(double& ours, double& pil) {
  const auto run = nuvtest::RunOracle(
      {"/usr/bin/python3", "-c",
       "import sys\nimport numpy as np\nfrom PIL import Image\n"
       "src = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.float64)\n"
       "for f in sys.argv[2:]:\n"
       "    q = Image.open(f)\n"
       "    assert q.mode == 'P' and len(q.getcolors(256)) <= 256\n"
       "    print(np.sqrt(((np.asarray(q.convert('RGB'), dtype=np.float64) - src) ** 2).mean()))",
       GifJobPhoto().string(), (GifJobDir() / "ours.gif").string(), (GifJobDir() / "pil.gif").string()},
      GifJobDir().path());
  if (run.exitCode != 0) return false;
  std::istringstream in(run.out);
  return static_cast<bool>(in >> ours >> pil);
}

void BM_WriterJpegToGif(benchmark::State& state) {
  const std::filesystem::path photo = GifJobPhoto();
  const std::u16string target = plat::Utf8ToWide((GifJobDir() / "ours.gif").string());
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(photo, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    plat::DecodeLimits limits;
    limits.maxWidth = limits.maxHeight = 8192;
    const plat::DecodedImage decoded = plat::DecodeImage(bytes, limits);
    kvshx::CImageWriter writer(target);
    if (!decoded.bitmap || !writer.SaveAs(decoded.bitmap.get(), 96, 96, 0)) {
      state.SkipWithError("not written");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    times.push_back(seconds);
  }
  if (g_pilGifMedian > 0) state.counters["vs_pil"] = nuvtest::MedianSeconds(times) / g_pilGifMedian;
  double ours = 0, pil = 0;
  if (GifJobErrors(ours, pil)) {
    state.counters["rms"] = ours;
    state.counters["pil_rms"] = pil;
  }
}
BENCHMARK(BM_WriterJpegToGif)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

NUV_BENCHMARK_MAIN();
