// Saving an edited 12-megapixel photo: the editor's three files (the whole
// picture as JPEG, the frame's content as JPEG, the phone-screen preview
// as a 256-colour GIF) against PIL writing the same three files from the
// same picture. The editor's run reports "vs_pil", its median over PIL's.
// And the pane opening the photo from the cache to its first painted
// canvas (target: under 300 ms).
#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/media/picture/editor/tests/PaneHostFakes.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"
#include "kvshx/media/picture/editor/SelectionAdapter.h"
#include "platform/image/Encoders.h"
#include "testing/BenchmarkMain.h"
#include "testing/OracleBench.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace {

// Made at the first call and kept until the program ends, so the photo, PIL's files and the
// editor's files of all iterations share one folder.
nuvtest::TempDir& SaveBenchDir() {
  static nuvtest::TempDir dir("picture-save-bench");
  return dir;
}

const std::filesystem::path& SaveBenchPhoto() {
  // Built once, at the first call. The fixed seed gives the same noise on every run, so results
  // from different runs measure the same picture.
  static const std::filesystem::path path = [] {
    auto bitmap = plat::Bitmap::Create(4000, 3000, plat::PixelFormat::Rgb24);
    std::mt19937 random(11);
    for (std::uint32_t y = 0; y < 3000; ++y) {
      std::uint8_t* row = bitmap->Row(y);
      for (std::uint32_t x = 0; x < 4000; ++x) {
        // The three bytes of a pixel follow a diagonal, a vertical and a horizontal gradient, each
        // with 0 to 15 of noise added. Without noise the picture would be smooth and compress far
        // more easily than a photo.
        row[x * 3] = std::uint8_t((x + y) * 255 / 6999 + random() % 16);
        row[x * 3 + 1] = std::uint8_t(y * 255 / 2999 + random() % 16);
        row[x * 3 + 2] = std::uint8_t(x * 255 / 3999 + random() % 16);
      }
    }
    const auto file = SaveBenchDir() / "photo.jpg";
    plat::SaveToFile(*bitmap, file, "image/jpeg", {90});
    return file;
  }();
  return path;
}

// Written by the PIL benchmark and read by the editor's, so the PIL one must stay registered
// first. It remains 0 when a filter leaves PIL out, and the ratio is then not reported.
double g_pilMedian = 0;

void BM_PilWritesThreeFiles(benchmark::State& state) {
  // The script starts its clock after im.load() has decoded the photo, so neither Python's start
  // nor the decoding counts. It prints the seconds spent on the three files.
  g_pilMedian = nuvtest::TimeOracleRuns(
      state,
      {"/usr/bin/python3", "-c",
       "import sys, time\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.load()\nd = sys.argv[2]\n"
       "t = time.perf_counter()\n"
       "im.save(d + '/pil-W.jpg', quality=90)\n"
       "im.crop((0, 0, im.size[0], im.size[1])).save(d + '/pil-T.jpg', quality=90)\n"
       "im.resize((240, 180), Image.BILINEAR).quantize(256).save(d + '/pil-M.gif')\n"
       "print(time.perf_counter() - t)",
       SaveBenchPhoto().string(), SaveBenchDir().path().string()},
      SaveBenchDir().path(), "PIL failed");
}
BENCHMARK(BM_PilWritesThreeFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EditorWritesThreeFiles(benchmark::State& state) {
  static nuvtest::UiDriver ui;  // the canvas's fonts need the application object
  kvshx::CSelectionAdapter canvas;
  canvas.set_ScreenResWidth(240);
  canvas.set_ScreenResHeight(320);
  // The largest picture allowed is the photo's own 4000 × 3000.
  canvas.set_MaxResWidth(4000);
  canvas.set_MaxResHeight(3000);
  canvas.SetViewRect(0, 0, 560, 300);
  canvas.LoadPicture(SaveBenchPhoto());
  auto surface = plat::Bitmap::Create(560, 300, plat::PixelFormat::Argb32);
  canvas.Paint(*surface);  // the crop buffer, as the pane has it once shown
  kvshx::EditedPictureFiles files;
  files.work = SaveBenchDir() / "W.jpg";
  files.transferred = SaveBenchDir() / "T.jpg";
  files.preview = SaveBenchDir() / "M.gif";
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t size = 0;
    // Each iteration writes over the same three files. A failed write returns at once, before the
    // ratio is computed.
    if (!kvshx::WriteEditedPicture(canvas, files, {}, size)) {
      state.SkipWithError("the files were not written");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    times.push_back(seconds);
  }
  // Below 1 the editor is faster than PIL.
  if (g_pilMedian > 0) state.counters["vs_pil"] = nuvtest::MedianSeconds(times) / g_pilMedian;
}
BENCHMARK(BM_EditorWritesThreeFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PaneOpensToFirstPaint(benchmark::State& state) {
  static nuvtest::UiDriver ui;
  kvshxtest::FakePictureCache cache;
  cache.tempFolder = SaveBenchDir() / "temp";
  std::filesystem::create_directories(cache.tempFolder);
  // A record with default values under the id that the open notification carries.
  cache.objects[u"OID1"] = {};
  kvshx::CAppDatas* app = kvshx::CAppDatas::GetInstance();
  // The libraries are set on the application-wide object, while the cache is a local of this
  // function; they must be taken back before it returns.
  app->SetLibraries(nullptr, &cache);
  plat::EnsureMessageQueue();
  (void)plat::RegisterClass(plat::WindowClass{"PaneBenchView", [](plat::WindowHandle, plat::MessageId, plat::WParam,
                                                                  plat::LParam) -> plat::LResult { return 0; },
                                              false});
  kvshxtest::FakeViewHost host;
  host.window = plat::CreateWindow("PaneBenchView");
  kvshx::CViewNotification open;
  // The phone name has to equal FakePictureCache's phoneName, since the cache gives no device for
  // another name.
  open.m_Texts = {plat::Utf8ToWide(SaveBenchPhoto().string()), u"T.jpg", u"", u"OID1", u"My phone", u"photo.jpg"};
  open.m_nCode = kvshx::CPictures::kNotifyOpen;
  for (auto _ : state) {
    // A new pane for each iteration, built before the clock starts and destroyed after it stops.
    // Only the notification and the rendering are timed.
    kvshx::CPictures pane(&host, 0);
    const auto start = std::chrono::steady_clock::now();
    host.Notify(open);
    const QImage painted = kvshx::NSRenderWindow(pane.m_hPane);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!pane.IsPictureShown() || painted.isNull()) {
      state.SkipWithError("the photo was not shown");
      // Leaves the loop rather than the function, so that the window is still destroyed and the
      // libraries are reset.
      break;
    }
    state.SetIterationTime(seconds);
  }
  plat::DestroyWindow(host.window);
  app->SetLibraries(nullptr, nullptr);
}
BENCHMARK(BM_PaneOpensToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

NUV_BENCHMARK_MAIN();
