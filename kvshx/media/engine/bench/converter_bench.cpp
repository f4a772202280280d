// The media converter on a 3-minute 44.1 kHz stereo WAVE file converted to
// the phone's format at 11025 Hz, through the caller's whole protocol
// (prepare, settings, start, pump the thread's messages while running,
// stop), against FFmpeg doing the same conversion (resampled to 11025 Hz
// mono, its headerless IMA ADPCM code stream) as a separate process. Each
// reports "realtime" (seconds of sound per second of work); the
// converter's run also reports "vs_ffmpeg", its time over FFmpeg's median.
// The same for a 3-minute 44.1 kHz stereo MP3 through the catalogue's
// Convert, into the phone's format at 8000 Hz mono (the lowest setting the
// lists offer), against `ffmpeg -ar 8000 -ac 1 -c:a adpcm_ima_ssi`.
// And a 30-second camera clip (MP4: H.264 at 320x240, 25 frames a second,
// stereo AAC at 44.1 kHz) converted for the phone by the 3GP family's
// media object (H.263 at QCIF, 15 frames a second, 128 kbit/s, and AMR
// narrowband at 8 kHz mono, 12.2 kbit/s), against FFmpeg making the same
// video stream; this FFmpeg has no AMR-NB encoder, so its sound is AAC at
// the same rate, channels and bit rate, the nearest job it can do.
// The graph runs on a virtual clock, as in the tests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "kvshx/media/engine/ClipMediaObject.h"
#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/clock/VirtualClock.h"
#include "testing/BenchmarkMain.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

constexpr double kConverterBenchSeconds = 180.0;

nuvtest::TempDir& ConverterBenchDir() {
  static nuvtest::TempDir dir("converter-bench");
  return dir;
}

const std::filesystem::path& ConverterBenchWave() {
  static const std::filesystem::path wave = [] {
    const auto path = ConverterBenchDir() / "three-minutes.wav";
    const auto run = nuvtest::RunOracle({NUV_SOX, "-n", "-D", "-r", "44100", "-b", "16", "-c", "2", path.string(),
                                         "synth", "180", "pinknoise", "vol", "0.3"},
                                        ConverterBenchDir().path());
    return run.exitCode == 0 ? path : std::filesystem::path();
  }();
  return wave;
}

std::u16string ConverterBenchWide(const std::filesystem::path& path) {
  const std::string s = path.string();
  return std::u16string(s.begin(), s.end());
}

const std::filesystem::path& ConverterBenchMp3() {
  static const std::filesystem::path mp3 = [] {
    const auto path = ConverterBenchDir() / "three-minutes.mp3";
    const auto run = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "anoisesrc=color=pink:amplitude=0.3:duration=180:sample_rate=44100", "-ac",
                                         "2", "-c:a", "libmp3lame", "-b:a", "128k", path.string()},
                                        ConverterBenchDir().path());
    return run.exitCode == 0 ? path : std::filesystem::path();
  }();
  return mp3;
}

double& FfmpegMedianSeconds() {
  static double seconds = 0;
  return seconds;
}
double& FfmpegMp3MedianSeconds() {
  static double seconds = 0;
  return seconds;
}

// FFmpeg's conversion of `source` to the phone format's code stream at `rate`.
void RunFfmpegToPhone(benchmark::State& state, const std::filesystem::path& source, const char* rate,
                      double& median) {
  if (source.empty()) {
    state.SkipWithError("the sound could not be made");
    return;
  }
  const auto out = ConverterBenchDir() / "ffmpeg.kvag";
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto run = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", source.string(), "-ar",
                                         rate, "-ac", "1", "-c:a", "adpcm_ima_ssi", "-f", "kvag", out.string()},
                                        ConverterBenchDir().path());
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (run.exitCode != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  std::sort(times.begin(), times.end());
  median = times[times.size() / 2];
  state.counters["realtime"] = kConverterBenchSeconds / median;
}

// The phone format's settings at `rate`, mono.
kvshx::CEncoderSettings PhoneBenchSettings(std::uint32_t rate) {
  kvshx::CEncoderSettings settings;
  settings.SetManager(2, 1, u"wav");
  settings.audioCodec = 27;
  std::uint8_t block[12] = {};
  const std::uint16_t bits = 4;
  const std::uint16_t channels = 1;
  std::memcpy(block, &rate, 4);
  std::memcpy(block + 4, &bits, 2);
  std::memcpy(block + 6, &channels, 2);
  settings.SetAudioFormat(block);
  return settings;
}

// `seconds`: the length of the source converted.
void ReportAgainstFfmpeg(benchmark::State& state, std::vector<double>& times, double ffmpegMedian,
                         double seconds = kConverterBenchSeconds) {
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  state.counters["realtime"] = seconds / median;
  if (ffmpegMedian > 0) state.counters["vs_ffmpeg"] = median / ffmpegMedian;
}

void BM_FfmpegToPhoneAdpcm11025(benchmark::State& state) {
  RunFfmpegToPhone(state, ConverterBenchWave(), "11025", FfmpegMedianSeconds());
}
BENCHMARK(BM_FfmpegToPhoneAdpcm11025)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConvertThreeMinutesToPhoneAdpcm11025(benchmark::State& state) {
  if (ConverterBenchWave().empty()) {
    state.SkipWithError("sox could not make the sound");
    return;
  }
  kvshx::CDSSysDevEnum snapshot(nullptr);
  const std::u16string source = ConverterBenchWide(ConverterBenchWave());
  const std::u16string target = ConverterBenchWide(ConverterBenchDir() / "phone.wav");
  const kvshx::CEncoderSettings settings = PhoneBenchSettings(11025);

  std::vector<double> times;
  for (auto _ : state) {
    plat::VirtualClock clock(plat::VirtualClock::Options{});
    const auto start = std::chrono::steady_clock::now();
    {
      kvshx::CMediaConverter converter(&snapshot, nullptr);
      if (!converter.PrepareConversion(source.c_str(), target.c_str(), settings, -1, -1) ||
          !converter.SetEncodingParameters(settings) || !converter.StartConversion()) {
        state.SkipWithError("the conversion could not be started");
        return;
      }
      while (converter.running()) {
        plat::Message msg;
        if (plat::GetMessage(msg) <= 0) break;
        plat::DispatchMessage(msg);
      }
      if (converter.StopConversion() != 1) {
        state.SkipWithError("the conversion failed");
        return;
      }
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ReportAgainstFfmpeg(state, times, FfmpegMedianSeconds());
}
BENCHMARK(BM_ConvertThreeMinutesToPhoneAdpcm11025)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FfmpegMp3ToPhoneAdpcm8000(benchmark::State& state) {
  RunFfmpegToPhone(state, ConverterBenchMp3(), "8000", FfmpegMp3MedianSeconds());
}
BENCHMARK(BM_FfmpegMp3ToPhoneAdpcm8000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConvertMp3ToPhoneAdpcm8000(benchmark::State& state) {
  if (ConverterBenchMp3().empty()) {
    state.SkipWithError("ffmpeg could not make the MP3");
    return;
  }
  kvshx::CDSSysDevEnum snapshot(nullptr);
  const std::u16string source = ConverterBenchWide(ConverterBenchMp3());
  const std::u16string target = ConverterBenchWide(ConverterBenchDir() / "phone-from-mp3.wav");
  const kvshx::CEncoderSettings settings = PhoneBenchSettings(8000);
  std::vector<double> times;
  for (auto _ : state) {
    plat::VirtualClock clock(plat::VirtualClock::Options{});
    const auto start = std::chrono::steady_clock::now();
    {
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
  ReportAgainstFfmpeg(state, times, FfmpegMp3MedianSeconds());
}
BENCHMARK(BM_ConvertMp3ToPhoneAdpcm8000)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr double kClipBenchSeconds = 30.0;

const std::filesystem::path& ConverterBenchClip() {
  static const std::filesystem::path clip = [] {
    const auto path = ConverterBenchDir() / "camera.mp4";
    const auto run = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=320x240:rate=25:duration=30", "-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=44100:duration=30", "-c:v", "libx264",
                                         "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest", path.string()},
                                        ConverterBenchDir().path());
    return run.exitCode == 0 ? path : std::filesystem::path();
  }();
  return clip;
}

double& FfmpegClipMedianSeconds() {
  static double seconds = 0;
  return seconds;
}

void BM_FfmpegMp4ToPhone3gp(benchmark::State& state) {
  if (ConverterBenchClip().empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const auto out = ConverterBenchDir() / "ffmpeg-phone.3gp";
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto run = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", ConverterBenchClip().string(),
                                         "-c:v", "h263", "-s", "176x144", "-r", "15", "-b:v", "128k", "-c:a", "aac",
                                         "-ar", "8000", "-ac", "1", "-b:a", "12.2k", out.string()},
                                        ConverterBenchDir().path());
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (run.exitCode != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  std::sort(times.begin(), times.end());
  FfmpegClipMedianSeconds() = times[times.size() / 2];
  state.counters["realtime"] = kClipBenchSeconds / FfmpegClipMedianSeconds();
}
BENCHMARK(BM_FfmpegMp4ToPhone3gp)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertMp4ToPhone3gp(benchmark::State& state) {
  if (ConverterBenchClip().empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  kvshx::CDSSysDevEnum snapshot(nullptr);
  const std::u16string source = ConverterBenchWide(ConverterBenchClip());
  const std::u16string target = ConverterBenchWide(ConverterBenchDir() / "phone.3gp");
  std::vector<double> times;
  for (auto _ : state) {
    plat::VirtualClock clock(plat::VirtualClock::Options{});
    const auto start = std::chrono::steady_clock::now();
    {
      kvshx::CZRQ_3GPManager clip(kvshx::MakeClipFamilyManager(4, &snapshot), nullptr);
      std::int32_t code = 0;
      // H.263 and AMR narrowband, the phone's 3GP.
      if (clip.PrepareConversion(source.c_str(), target.c_str(), 0x200, 0x1, -1, -1) != plat::S_OK ||
          clip.Run() != plat::S_OK || clip.WaitForCompletion(-1, &code) != plat::S_OK || code != plat::EC_COMPLETE ||
          clip.Stop(true) != plat::S_OK) {
        state.SkipWithError("the conversion failed");
        return;
      }
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ReportAgainstFfmpeg(state, times, FfmpegClipMedianSeconds(), kClipBenchSeconds);
}
BENCHMARK(BM_ConvertMp4ToPhone3gp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

NUV_BENCHMARK_MAIN();
