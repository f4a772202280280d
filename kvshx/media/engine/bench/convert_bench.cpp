// One conversion through the catalogue's Convert: a 3-minute 44.1 kHz
// stereo MP3 into the phone's format at 8000 Hz mono (the lowest setting
// the lists offer), against FFmpeg doing the same conversion as a separate
// process (`-ar 8000 -ac 1 -c:a adpcm_ima_ssi`, its headerless code
// stream). Each reports "realtime" (seconds of sound per second of work);
// Convert's run also reports "vs_ffmpeg", its median time over FFmpeg's.
// The graph runs on a virtual clock, as in the tests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/clock/VirtualClock.h"
#include "testing/BenchmarkMain.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

// Must equal the duration=180 given to the noise source in ConvertBenchMp3, since both "realtime"
// counters divide it by a median: 0.5 s of work gives 180 / 0.5 = 360.
constexpr double kConvertBenchSeconds = 180.0;

nuvtest::TempDir& ConvertBenchDir() {
  static nuvtest::TempDir dir("convert-bench");
  return dir;
}

// The MP3 is encoded on the first call, which each benchmark makes before its timed loop. A
// failure is kept too, as an empty path, so both benchmarks then skip without trying again.
const std::filesystem::path& ConvertBenchMp3() {
  static const std::filesystem::path mp3 = [] {
    const auto path = ConvertBenchDir() / "three-minutes.mp3";
    const auto run = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "anoisesrc=color=pink:amplitude=0.3:duration=180:sample_rate=44100", "-ac",
                                         "2", "-c:a", "libmp3lame", "-b:a", "128k", path.string()},
                                        ConvertBenchDir().path());
    return run.exitCode == 0 ? path : std::filesystem::path();
  }();
  return mp3;
}

// Widens byte by byte without decoding, so the path has to be ASCII.
std::u16string ConvertBenchWide(const std::filesystem::path& path) {
  const std::string s = path.string();
  return std::u16string(s.begin(), s.end());
}

// Hands FFmpeg's median to the Convert benchmark; 0 means that no FFmpeg run has finished.
double& ConvertBenchFfmpegSeconds() {
  static double seconds = 0;
  return seconds;
}

void BM_FfmpegMp3ToPhoneAdpcm8000(benchmark::State& state) {
  if (ConvertBenchMp3().empty()) {
    state.SkipWithError("ffmpeg could not make the MP3");
    return;
  }
  const auto out = ConvertBenchDir() / "ffmpeg.kvag";
  std::vector<double> times;
  for (auto _ : state) {
    // The time taken includes starting the FFmpeg process and waiting for its exit.
    const auto start = std::chrono::steady_clock::now();
    const auto run = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-i",
                                         ConvertBenchMp3().string(), "-ar", "8000", "-ac", "1", "-c:a",
                                         "adpcm_ima_ssi", "-f", "kvag", out.string()},
                                        ConvertBenchDir().path());
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (run.exitCode != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  // Sorting puts the median in the middle: with 5 iterations, index 5 / 2 = 2, the third fastest.
  std::sort(times.begin(), times.end());
  ConvertBenchFfmpegSeconds() = times[times.size() / 2];
  state.counters["realtime"] = kConvertBenchSeconds / ConvertBenchFfmpegSeconds();
}
// Registered ahead of the Convert benchmark because that one reads the median stored here.
BENCHMARK(BM_FfmpegMp3ToPhoneAdpcm8000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConvertMp3ToPhoneAdpcm8000(benchmark::State& state) {
  if (ConvertBenchMp3().empty()) {
    state.SkipWithError("ffmpeg could not make the MP3");
    return;
  }
  kvshx::CDSSysDevEnum snapshot(nullptr);
  const std::u16string source = ConvertBenchWide(ConvertBenchMp3());
  const std::u16string target = ConvertBenchWide(ConvertBenchDir() / "phone.wav");
  kvshx::CEncoderSettings settings;
  settings.SetManager(2, 1, u"wav");
  settings.audioCodec = 27;
  // Layout: rate in bytes 0 to 3, bits per sample in 4 and 5, channels in 6 and 7, the last four
  // left zero. The values are copied in the machine's byte order, so 8000 (0x1F40) starts 40 1F on
  // a little-endian one.
  std::uint8_t block[12] = {};
  const std::uint32_t rate = 8000;
  const std::uint16_t bits = 4;
  const std::uint16_t channels = 1;
  std::memcpy(block, &rate, 4);
  std::memcpy(block + 4, &bits, 2);
  std::memcpy(block + 6, &channels, 2);
  settings.SetAudioFormat(block);

  std::vector<double> times;
  for (auto _ : state) {
    // Made anew for each iteration and outside the inner block, so it outlives the objects that
    // run on it. The measurement itself uses steady_clock, which is real time.
    plat::VirtualClock clock(plat::VirtualClock::Options{});
    const auto start = std::chrono::steady_clock::now();
    {
      // The context holds plain pointers to the probe and the converter, so both are declared
      // before convert and destroyed after it. The block closes before the time is taken, which
      // counts their teardown as work.
      kvshx::CMediaProbe probe(&snapshot, nullptr);
      kvshx::CMediaConverter converter(&snapshot, nullptr);
      kvshx::MediaConvertContext context;
      context.probe = &probe;
      context.converter = &converter;
      kvshx::CMediaConvert convert(std::move(context));
      if (convert.Convert(nullptr, false, source.c_str(), target.c_str(), settings, -1, -1, 0) != 1) {
        state.SkipWithError("the conversion failed");
        return;
      }
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  state.counters["realtime"] = kConvertBenchSeconds / median;
  // Below 1 means Convert was faster: 0.5 s against 2 s gives 0.25. Without an FFmpeg median, as
  // when a filter runs this benchmark alone, the counter is left out rather than divided by zero.
  if (ConvertBenchFfmpegSeconds() > 0) state.counters["vs_ffmpeg"] = median / ConvertBenchFfmpegSeconds();
}
BENCHMARK(BM_ConvertMp3ToPhoneAdpcm8000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

NUV_BENCHMARK_MAIN();
