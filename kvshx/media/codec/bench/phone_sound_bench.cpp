// Throughput of the phone sound codec on a 3-minute 22050 Hz recording:
// PCM WAVE to the phone's format and the phone's format back to PCM, with
// the real-time factor as a counter ("realtime": seconds of sound per second
// of work). The FFmpeg runs do the same with its adpcm_ima_ssi codec, timed
// by its own -benchmark report (the transcoding loop, not the start of the
// process), for comparison on the same samples.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "kvshx/media/codec/PhoneSound.h"
#include "testing/OracleProcess.h"
#include "kvshx/media/codec/tests/WaveFixtures.h"
#include "testing/BenchmarkMain.h"
#include "testing/TempDir.h"

namespace {

constexpr std::uint32_t kBenchRate = 22050;
// 3,969,000 samples. kBenchSeconds is this count over the rate, so the length has to be changed in
// both places or the real-time factor is wrong.
constexpr std::size_t kBenchSamples = 3 * 60 * kBenchRate;
constexpr double kBenchSeconds = 180.0;

// Built on the first call and kept for the whole run. The benchmarks call it before their loops,
// so making the tones is not timed.
const kvshxtest::Bytes& BenchPcmWave() {
  static const kvshxtest::Bytes wave = kvshxtest::Pcm16Wave(kvshxtest::MusicLike(kBenchSamples, kBenchRate), kBenchRate);
  return wave;
}

const kvshxtest::Bytes& BenchPhoneWave() {
  // The sound buffer ends with the lambda, so the encoded bytes are copied into a vector that
  // lasts as long as the process.
  static const kvshxtest::Bytes phone = [] {
    kvshx::SoundBuffer out;
    const std::size_t size = kvshx::EncodePhoneSound(BenchPcmWave().data(), BenchPcmWave().size(), out);
    return kvshxtest::Bytes(out.get(), out.get() + size);
  }();
  return phone;
}

void BM_EncodePhoneSound(benchmark::State& state) {
  const auto& wave = BenchPcmWave();
  for (auto _ : state) {
    // Declared inside the loop, so each iteration starts with an empty buffer and its release
    // counts as work.
    kvshx::SoundBuffer out;
    const std::size_t size = kvshx::EncodePhoneSound(wave.data(), wave.size(), out);
    if (size == 0) state.SkipWithError("the encoder refused the recording");
    benchmark::DoNotOptimize(out.get());
  }
  // The library multiplies the value by the iterations and divides by the measured time: 10
  // iterations in 0.5 s give 180 x 10 / 0.5 = 3600 times real time.
  state.counters["realtime"] = benchmark::Counter(kBenchSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBenchSamples));
}
BENCHMARK(BM_EncodePhoneSound)->Unit(benchmark::kMillisecond);

void BM_DecodePhoneSound(benchmark::State& state) {
  // Fetched before the loop, so the encoding that makes this file stays out of the decoder's time.
  const auto& phone = BenchPhoneWave();
  for (auto _ : state) {
    kvshx::SoundBuffer out;
    const std::size_t size = kvshx::DecodePhoneSound(phone.data(), phone.size(), out);
    if (size == 0) state.SkipWithError("the decoder refused the phone file");
    benchmark::DoNotOptimize(out.get());
  }
  state.counters["realtime"] = benchmark::Counter(kBenchSeconds, benchmark::Counter::kIsIterationInvariantRate);
  // Counts the samples of the recording, as the encoder's benchmark does, so the two rates compare
  // directly.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBenchSamples));
}
BENCHMARK(BM_DecodePhoneSound)->Unit(benchmark::kMillisecond);

// ffmpeg -benchmark ends with "bench: utime=...s stime=...s rtime=...s".
void RunFfmpegTimed(benchmark::State& state, const std::vector<std::string>& args,
                    const std::filesystem::path& scratch) {
  static const std::regex rtime("rtime=([0-9.]+)s");
  for (auto _ : state) {
    const auto run = nuvtest::RunOracle(args, scratch);
    std::smatch m;
    // A run that fails or prints no rtime has no time to report, so the loop is left before `m` is
    // read.
    if (run.exitCode != 0 || !std::regex_search(run.err, m, rtime)) {
      state.SkipWithError("ffmpeg did not run");
      break;
    }
    // Replaces the library's own clock for this iteration, which works only with UseManualTime in
    // the registration. "rtime=0.250s" counts as 0.25 s, a real-time factor of 720.
    state.SetIterationTime(std::stod(m[1].str()));
  }
  state.counters["realtime"] = benchmark::Counter(kBenchSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FfmpegSsiEncode(benchmark::State& state) {
  nuvtest::TempDir dir("bench-ssi");
  const auto& wave = BenchPcmWave();
  nuvtest::WriteWholeFile(dir / "in.wav", wave.data(), wave.size());
  // The log level stays at its default because ffmpeg prints the bench line as information;
  // "-loglevel error" would hide it. "-y" lets each iteration overwrite the same output file.
  RunFfmpegTimed(state,
                 {NUV_FFMPEG, "-nostdin", "-hide_banner", "-nostats", "-benchmark", "-i",
                  (dir / "in.wav").string(), "-c:a", "adpcm_ima_ssi", "-f", "kvag", "-y", (dir / "out.kvag").string()},
                 dir.path());
}
// Each iteration starts a process, so the count is fixed at 5 instead of being left to the library
// to choose.
BENCHMARK(BM_FfmpegSsiEncode)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_FfmpegSsiDecode(benchmark::State& state) {
  nuvtest::TempDir dir("bench-ssi");
  const auto& wave = BenchPcmWave();
  nuvtest::WriteWholeFile(dir / "in.wav", wave.data(), wave.size());
  // Makes the decoder's input once, outside the timed loop. Its timing is not needed, so here the
  // log can be cut to errors.
  const auto made = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-loglevel", "error", "-i", (dir / "in.wav").string(),
                                          "-c:a", "adpcm_ima_ssi", "-f", "kvag", "-y", (dir / "in.kvag").string()},
                                         dir.path());
  if (made.exitCode != 0) {
    state.SkipWithError("ffmpeg could not make the SSI file");
    return;
  }
  // "-f kvag" stands before "-i" and so names the format of the input; the output is 16-bit PCM,
  // the sample format the recording began with.
  RunFfmpegTimed(state,
                 {NUV_FFMPEG, "-nostdin", "-hide_banner", "-nostats", "-benchmark", "-f", "kvag", "-i",
                  (dir / "in.kvag").string(), "-c:a", "pcm_s16le", "-y", (dir / "out.wav").string()},
                 dir.path());
}
BENCHMARK(BM_FfmpegSsiDecode)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
