// The capability snapshot as the view, the import wizard and the
// synchronisation make it for each question: a phone with 50 media formats
// copied (target: under 10 µs), and a 640 × 480 JPEG judged against the
// phone's picture formats (target: under 5 ms).
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>
#include <filesystem>
#include <memory>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "testing/BenchmarkMain.h"

namespace {

// Fills a raw driver record and passes it through FillFromDriver(), so the benchmarks get a device
// built by the same conversion as one read from a driver.
std::unique_ptr<kvshx::CDevice> FiftyFormatPhone() {
  auto driver = std::make_unique<KvsDrvInfoRecord>();
  // Clearing the whole record first gives every field not set below the value zero.
  std::memset(driver.get(), 0, sizeof(KvsDrvInfoRecord));
  driver->cbSize = sizeof(KvsDrvInfoRecord);
  driver->SizeCount = 3;
  driver->SoundFormatCount = 50;
  driver->FormatCount = 50;
  const char* extensions[] = {".JPG", ".JPEG", ".PNG", ".GIF", ".BMP"};
  for (int i = 0; i < 50; ++i) {
    KvsFormatRecord& f = driver->Formats[i];
    f.FormatId = 100 + std::uint32_t(i % 5);
    // Entries 0 to 4 get category 1, then even entries get 2 and odd ones 8. That makes 5, 22 and
    // 23 formats, 50 in all.
    f.Category = i < 5 ? 1 : (i % 2 == 0 ? 2 : 8);
    std::strcpy(f.Extension, i < 5 ? extensions[i] : ".X");
    f.MaxBytes = 200000;
    f.MaxWidth = 640;
    f.MaxHeight = 480;
    f.IsDefault = i == 0 ? 1 : 0;
    driver->SoundFormats[i] = KvsSoundFormat{26, std::uint32_t(i % 5), std::uint32_t(i % 3), std::uint32_t(i % 2)};
  }
  auto device = std::make_unique<kvshx::CDevice>();
  device->FillFromDriver(*driver);
  return device;
}

void BM_SnapshotOfFiftyFormats(benchmark::State& state) {
  (void)kvshx::CAppDatas::GetInstance();
  const auto device = FiftyFormatPhone();
  for (auto _ : state) {
    // Made inside the loop, so both the copying and the destruction of the snapshot are timed.
    kvshx::CDeviceCaps caps(device.get());
    benchmark::DoNotOptimize(caps.FormatCount());
  }
}
BENCHMARK(BM_SnapshotOfFiftyFormats)->Unit(benchmark::kMicrosecond);

// The JPEG is written once before the loop, and the snapshot is made once too, so only the
// judgement of the file is timed. The picture is exactly as large as the 640 × 480 limit in the
// formats.
void BM_JudgeJpeg640x480(benchmark::State& state) {
  const auto device = FiftyFormatPhone();
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "device_caps_bench_640x480.jpg";
  QImage picture(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
  if (!picture.save(QString::fromStdString(file.string()), "JPEG", 85)) {
    state.SkipWithError("cannot write the picture");
    return;
  }
  const std::u16string path = file.u16string();
  kvshx::CDeviceCaps caps(device.get());
  for (auto _ : state) {
    // A fresh answer for each run, so that a status left by the run before cannot pass for this
    // one's.
    kvshx::CFormatAnswer answer;
    benchmark::DoNotOptimize(caps.IsFormatSupported(path, answer));
    if (answer.status != kvshx::kFormatAccepted) state.SkipWithError("the picture was not accepted");
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_JudgeJpeg640x480)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
