// Media information of large phone clips: a 200 MB 3GP whose sample
// entries sit near its start (found without touching the media data), and
// a video-only one, which the scan reads to its end looking for sound
// (reported in bytes per second). The media data are pseudo-random bytes,
// as compressed streams look.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kvshx/media/engine/MediaInfoReaders.h"
#include "testing/BenchmarkMain.h"
#include "testing/TempDir.h"

namespace {

constexpr std::size_t kClipBytes = 200u << 20;

std::filesystem::path MakeBenchClip(const nuvtest::TempDir& dir, const std::string& name, bool withSound) {
  const auto path = dir / name;
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint8_t> head(4096, 0);
  std::memcpy(head.data() + 104, "s263", 4);
  if (withSound) std::memcpy(head.data() + 404, "samr", 4);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::mt19937 random(7);
  std::vector<std::uint32_t> chunk(1 << 18);
  for (std::size_t written = head.size(); written < kClipBytes; written += chunk.size() * 4) {
    for (std::uint32_t& w : chunk) w = random();
    // No tag may appear by chance: the scan must run to the end.
    auto* bytes = reinterpret_cast<std::uint8_t*>(chunk.data());
    for (std::size_t i = 0; i < chunk.size() * 4; ++i)
      if (bytes[i] == 's' || bytes[i] == 'm' || bytes[i] == '#') bytes[i] ^= 0x80;
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 4));
  }
  return path;
}

std::u16string BenchPath(const std::filesystem::path& p) {
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

void BM_MediaInfoOfAPhoneClip(benchmark::State& state) {
  const nuvtest::TempDir dir("mediainfobench");
  const std::u16string path = BenchPath(MakeBenchClip(dir, "clip.3gp", true));
  for (auto _ : state) {
    kvshx::CEncoderSettings info;
    kvshx::Read3gpMediaInfo({1, 4, u"3gp"}, path, info);
    if (info.audioCodec != 22 || info.videoCodec != 18) state.SkipWithError("codecs not found");
    benchmark::DoNotOptimize(info.audioCodec);
  }
}
BENCHMARK(BM_MediaInfoOfAPhoneClip)->Unit(benchmark::kMillisecond);

void BM_MediaInfoOfAVideoOnlyClip(benchmark::State& state) {
  const nuvtest::TempDir dir("mediainfobench");
  const std::u16string path = BenchPath(MakeBenchClip(dir, "silent.3gp", false));
  for (auto _ : state) {
    kvshx::CEncoderSettings info;
    kvshx::Read3gpMediaInfo({1, 4, u"3gp"}, path, info);
    if (info.audioCodec != 0 || info.kind != 1) state.SkipWithError("unexpected codecs");
    benchmark::DoNotOptimize(info.kind);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kClipBytes));
}
BENCHMARK(BM_MediaInfoOfAVideoOnlyClip)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
