#pragma once
// Fixtures of the media graph's tests: sounds made by SoX, read back by
// ffprobe and SoX, PCM samples of a WAVE file, a graph made through the
// class registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/media/MediaInterfaces.h"
#include "platform/media/VideoSurface.h"
#include "testing/OracleProcess.h"

namespace mediatest {

// A sine tone made by sox: `seconds` long at the rate, width and channels asked.
inline bool MakeToneWave(const std::filesystem::path& path, std::uint32_t rate, int bits, int channels,
                         double seconds, const std::filesystem::path& scratch) {
  const auto run = nuvtest::RunOracle({NUV_SOX, "-n", "-D", "-r", std::to_string(rate), "-b", std::to_string(bits),
                                       "-c", std::to_string(channels), path.string(), "synth",
                                       std::to_string(seconds), "sine", "440", "sine", "1250", "vol", "0.5"},
                                      scratch);
  return run.exitCode == 0;
}

// One field of ffprobe's first audio stream ("sample_rate", "channels", ...), or of the format ("duration").
inline std::string ProbeStream(const std::filesystem::path& path, const std::string& field,
                               const std::filesystem::path& scratch) {
  const auto run = nuvtest::RunOracle({NUV_FFPROBE, "-v", "error", "-select_streams", "a:0", "-show_entries",
                                       "stream=" + field, "-of", "default=noprint_wrappers=1:nokey=1",
                                       path.string()},
                                      scratch);
  std::string out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return run.exitCode == 0 ? out : "ffprobe failed: " + run.err;
}

// What "sox --i" says after "<label>:".
inline std::string SoxInfo(const std::filesystem::path& path, const std::string& label,
                           const std::filesystem::path& scratch) {
  const auto run = nuvtest::RunOracle({NUV_SOX, "--i", path.string()}, scratch);
  const std::size_t at = run.out.find(label);
  if (at == std::string::npos) return "not in sox --i: " + run.out + run.err;
  std::size_t value = run.out.find(':', at) + 1;
  while (value < run.out.size() && run.out[value] == ' ') ++value;
  return run.out.substr(value, run.out.find('\n', value) - value);
}

// The 16-bit samples of a PCM WAVE file (every channel, interleaved); the chunks are walked.
inline std::vector<std::int16_t> ReadPcm16Samples(const std::filesystem::path& path) {
  const std::string bytes = nuvtest::ReadWholeFile(path);
  std::vector<std::int16_t> samples;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      const std::size_t n = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
      samples.resize(n);
      std::memcpy(samples.data(), bytes.data() + at + 8, n * 2);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// Root mean square of the differences, over the samples both have.
inline double RmsDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(n));
}

inline plat::ComPtr<plat::IGraphBuilder> NewGraph() {
  plat::ComPtr<plat::IGraphBuilder> graph;
  EXPECT_EQ(plat::CreateInstance(plat::CLSID_FilterGraph, graph), plat::S_OK);
  return graph;
}

inline std::vector<plat::ComPtr<plat::IBaseFilter>> GraphFilters(plat::IGraphBuilder* graph) {
  std::vector<plat::ComPtr<plat::IBaseFilter>> list;
  plat::ComPtr<plat::IEnumFilters> e;
  if (plat::Failed(graph->EnumFilters(e.Put()))) return list;
  plat::IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == plat::S_OK) list.push_back(plat::ComPtr<plat::IBaseFilter>::Adopt(f));
  return list;
}

inline plat::CLSID ClassOf(plat::IBaseFilter* filter) {
  plat::CLSID clsid{};
  (void)filter->GetClassID(&clsid);
  return clsid;
}

// The first pin of a filter in that direction.
inline plat::ComPtr<plat::IPin> FirstPin(plat::IBaseFilter* filter, plat::PinDirection dir) {
  plat::ComPtr<plat::IEnumPins> e;
  if (plat::Failed(filter->EnumPins(e.Put()))) return {};
  plat::IPin* pin = nullptr;
  while (e->Next(1, &pin, nullptr) == plat::S_OK) {
    auto held = plat::ComPtr<plat::IPin>::Adopt(pin);
    plat::PinDirection d{};
    held->QueryDirection(&d);
    if (d == dir) return held;
  }
  return {};
}

inline std::u16string WidePath(const std::filesystem::path& path) {
  const std::string s = path.string();
  return std::u16string(s.begin(), s.end());
}

// Runs a built graph until it reports its end, then stops it; the end code
// (EC_COMPLETE for a graph that ran through).
inline std::int32_t RunGraphToEnd(plat::IGraphBuilder* graph) {
  plat::ComPtr<plat::IMediaControl> control;
  plat::ComPtr<plat::IMediaEventEx> events;
  if (plat::Failed(graph->QueryInterface(plat::IMediaControl::kIid, control.PutVoid())) ||
      plat::Failed(graph->QueryInterface(plat::IMediaEventEx::kIid, events.PutVoid()))) {
    ADD_FAILURE() << "the graph has no control or events";
    return 0;
  }
  const plat::HRESULT run = control->Run();
  EXPECT_EQ(run, plat::S_OK);
  std::int32_t code = 0;
  if (plat::Succeeded(run)) EXPECT_EQ(events->WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(control->Stop(), plat::S_OK);
  return code;
}

// The pictures a video renderer showed.
struct SurfaceLog {
  std::mutex mutex;
  std::vector<std::shared_ptr<const plat::VideoFrame>> frames;
};

class RecordingSurface final : public plat::VideoSurface {
 public:
  explicit RecordingSurface(SurfaceLog& log) : log_(log) {}
  void Place(const plat::VideoPlacement&) override {}
  void Show(std::shared_ptr<const plat::VideoFrame> frame) override {
    std::lock_guard lock(log_.mutex);
    log_.frames.push_back(std::move(frame));
  }

 private:
  SurfaceLog& log_;
};

// PSNR of one of our RGB32 pictures against BGRA bytes (ffmpeg's -pix_fmt bgra).
inline double PictureSnr(const plat::VideoFrame& ours, const std::uint8_t* theirs) {
  double squared = 0;
  const std::size_t n = ours.pixels.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = ours.pixels[i];
    const int b = static_cast<int>(p & 0xFF) - theirs[i * 4];
    const int g = static_cast<int>((p >> 8) & 0xFF) - theirs[i * 4 + 1];
    const int r = static_cast<int>((p >> 16) & 0xFF) - theirs[i * 4 + 2];
    squared += b * b + g * g + r * r;
  }
  const double mse = squared / (3.0 * static_cast<double>(n));
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace mediatest
