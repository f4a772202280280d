// Decoding a 60-s 176 x 144 H.263 + AMR clip through the graph (the clip
// reader and its decoders, into sinks that take every picture and sound as
// fast as they come) against `ffmpeg -f null` decoding the same file as a
// separate process; and a 15-s range of it through the range source the
// editing timeline uses, against the whole file through the same source.
// ffmpeg's own time is what its -benchmark line reports for the decoding
// (its process start, which costs it more than the decoding of this clip,
// is left out); ours is the process's processor time over the run, all
// threads, and the run's wall time.
// Counters: "realtime" (seconds of clip per second of wall time), "cpu_s"
// and "wall_s" (medians), "vs_ffmpeg_cpu" and "vs_ffmpeg_wall" (the graph's
// over ffmpeg's, plain -f null and with the pictures converted to BGRA as
// ours are), "share" (the range's median over the whole file's through the
// same source, where 0.25 is its share of the clip).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/media/FilterBase.h"
#include "platform/media/MediaFileSource.h"
#include "platform/media/PhoneClipFilters.h"
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"
#include "testing/BenchmarkMain.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

constexpr double kClipBenchSeconds = 60.0;

nuvtest::TempDir& ClipBenchDir() {
  static nuvtest::TempDir dir("clip-bench");
  return dir;
}

const std::filesystem::path& ClipBenchFile() {
  static const std::filesystem::path clip = [] {
    const auto amr = ClipBenchDir() / "speech.amr";
    const auto path = ClipBenchDir() / "minute.3gp";
    const auto sound = nuvtest::RunOracle({NUV_SOX, "-n", "-r", "8000", "-c", "1", "-t", "amr-nb", amr.string(),
                                           "synth", "60", "sine", "300-3000", "vol", "0.5"},
                                          ClipBenchDir().path());
    if (sound.exitCode != 0) return std::filesystem::path();
    const auto made = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=size=176x144:rate=15", "-i", amr.string(), "-t", "60", "-c:v",
                                          "h263", "-c:a", "copy", path.string()},
                                         ClipBenchDir().path());
    return made.exitCode == 0 ? path : std::filesystem::path();
  }();
  return clip;
}

std::u16string ClipBenchWide(const std::filesystem::path& path) {
  const std::string s = path.string();
  return std::u16string(s.begin(), s.end());
}

// The medians of ffmpeg's decoding: processor and wall seconds, plain and
// with the pictures converted.
struct ClipFfmpegTimes {
  double cpu = 0, wall = 0, cpuBgra = 0, wallBgra = 0;
};
ClipFfmpegTimes& ClipFfmpegMedians() {
  static ClipFfmpegTimes times;
  return times;
}

double ClipProcessCpuSeconds() {
  rusage usage{};
  (void)getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ClipMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double& ClipWholeRangeMedian() {
  static double seconds = 0;
  return seconds;
}

class BenchSinkPin final : public plat::BasePin {
 public:
  explicit BenchSinkPin(plat::BaseFilter& filter) : BasePin(filter, plat::PINDIR_INPUT, u"In") {}
  plat::HRESULT CheckMediaType(const plat::MediaType& mt) override {
    return mt.subtype == plat::kMediaSubtypePcm || mt.subtype == plat::kMediaSubtypeRgb32 ? plat::S_OK : plat::S_FALSE;
  }
  plat::HRESULT Receive(const plat::MediaSample& sample) override {
    bytes += sample.data.size();
    return plat::S_OK;
  }
  plat::HRESULT EndOfStream() override {
    ended.Set();
    return plat::S_OK;
  }
  plat::HRESULT BeginFlush() override { return plat::S_OK; }
  plat::HRESULT EndFlush() override { return plat::S_OK; }
  plat::Event ended{plat::EventReset::Manual};
  std::size_t bytes = 0;
};

class BenchSinkFilter final : public plat::RefCounted<plat::BaseFilter> {
 public:
  BenchSinkFilter() { pin = static_cast<BenchSinkPin*>(&AddPin(std::make_unique<BenchSinkPin>(*this))); }
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IBaseFilter, plat::IMediaFilter>(iid, out);
  }
  BenchSinkPin* pin = nullptr;
};

std::vector<plat::ComPtr<plat::IPin>> BenchOutputs(plat::IBaseFilter* filter) {
  std::vector<plat::ComPtr<plat::IPin>> pins;
  plat::ComPtr<plat::IEnumPins> e;
  if (plat::Failed(filter->EnumPins(e.Put()))) return pins;
  plat::IPin* pin = nullptr;
  while (e->Next(1, &pin, nullptr) == plat::S_OK) {
    auto held = plat::ComPtr<plat::IPin>::Adopt(pin);
    plat::PinDirection dir{};
    (void)held->QueryDirection(&dir);
    if (dir == plat::PINDIR_OUTPUT) pins.push_back(held);
  }
  return pins;
}

// Connects every output of the source (intelligently: the graph adds the
// decoders) to a sink, runs the graph until every sink had its end and
// stops it; false when something did not connect or end.
bool DecodeThroughGraph(plat::IGraphBuilder* graph, plat::IBaseFilter* source) {
  std::vector<plat::ComPtr<BenchSinkFilter>> sinks;
  for (const plat::ComPtr<plat::IPin>& out : BenchOutputs(source)) {
    auto sink = plat::MakeComObject<BenchSinkFilter>();
    if (plat::Failed(graph->AddFilter(sink.Get(), u"Sink"))) return false;
    if (plat::Failed(graph->Connect(out.Get(), sink->pin))) return false;
    sinks.push_back(sink);
  }
  if (sinks.empty()) return false;
  plat::ComPtr<plat::IMediaControl> control;
  if (plat::Failed(graph->QueryInterface(plat::IMediaControl::kIid, control.PutVoid()))) return false;
  if (plat::Failed(control->Run())) return false;
  bool ended = true;
  for (const auto& sink : sinks) ended = ended && plat::WaitOne(sink->pin->ended, 600000) == plat::kWaitObject0;
  (void)control->Stop();
  return ended;
}

// state.range(0): 1 converts the pictures to BGRA, as the graph does.
void BM_FfmpegNullDecodesTheClip(benchmark::State& state) {
  if (ClipBenchFile().empty()) {
    state.SkipWithError("the clip could not be made");
    return;
  }
  const bool bgra = state.range(0) == 1;
  std::vector<double> cpu, wall;
  for (auto _ : state) {
    std::vector<std::string> args = {NUV_FFMPEG, "-nostdin", "-v", "info", "-benchmark", "-threads", "1", "-i",
                                     ClipBenchFile().string()};
    if (bgra) args.insert(args.end(), {"-sws_flags", "bilinear+accurate_rnd", "-pix_fmt", "bgra"});
    args.insert(args.end(), {"-f", "null", "-"});
    const auto run = nuvtest::RunOracle(args, ClipBenchDir().path());
    double utime = 0, stime = 0, rtime = 0;
    const std::size_t at = run.err.find("bench: utime=");
    if (run.exitCode != 0 || at == std::string::npos ||
        std::sscanf(run.err.c_str() + at, "bench: utime=%lfs stime=%lfs rtime=%lfs", &utime, &stime, &rtime) != 3) {
      state.SkipWithError("ffmpeg failed or gave no -benchmark line");
      return;
    }
    cpu.push_back(utime + stime);
    wall.push_back(rtime);
  }
  ClipFfmpegTimes& medians = ClipFfmpegMedians();
  (bgra ? medians.cpuBgra : medians.cpu) = ClipMedian(cpu);
  (bgra ? medians.wallBgra : medians.wall) = ClipMedian(wall);
  state.counters["cpu_s"] = ClipMedian(cpu);
  state.counters["wall_s"] = ClipMedian(wall);
  state.counters["realtime"] = kClipBenchSeconds / ClipMedian(wall);
}
BENCHMARK(BM_FfmpegNullDecodesTheClip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GraphDecodesTheClip(benchmark::State& state) {
  if (ClipBenchFile().empty()) {
    state.SkipWithError("the clip could not be made");
    return;
  }
  std::vector<double> cpu, wall;
  for (auto _ : state) {
    const double cpuStart = ClipProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    plat::ComPtr<plat::IGraphBuilder> graph;
    plat::ComPtr<plat::IBaseFilter> source;
    if (plat::Failed(plat::CreateInstance(plat::CLSID_FilterGraph, graph)) ||
        plat::Failed(graph->AddSourceFilter(ClipBenchWide(ClipBenchFile()).c_str(), u"Clip", source.Put())) ||
        !DecodeThroughGraph(graph.Get(), source.Get())) {
      state.SkipWithError("the graph did not decode the clip");
      return;
    }
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(ClipProcessCpuSeconds() - cpuStart);
  }
  const ClipFfmpegTimes& ffmpeg = ClipFfmpegMedians();
  state.counters["cpu_s"] = ClipMedian(cpu);
  state.counters["wall_s"] = ClipMedian(wall);
  state.counters["realtime"] = kClipBenchSeconds / ClipMedian(wall);
  if (ffmpeg.cpu > 0) state.counters["vs_ffmpeg_cpu"] = ClipMedian(cpu) / ffmpeg.cpu;
  if (ffmpeg.wall > 0) state.counters["vs_ffmpeg_wall"] = ClipMedian(wall) / ffmpeg.wall;
  if (ffmpeg.cpuBgra > 0) state.counters["vs_ffmpeg_bgra_cpu"] = ClipMedian(cpu) / ffmpeg.cpuBgra;
}
BENCHMARK(BM_GraphDecodesTheClip)->Unit(benchmark::kMillisecond)->Iterations(5);

// The range source on both streams of the clip: state.range(0) is the
// range's length in seconds, starting at 30 s (or 0 for the whole clip).
void BM_RangeSourceDecodes(benchmark::State& state) {
  if (ClipBenchFile().empty()) {
    state.SkipWithError("the clip could not be made");
    return;
  }
  const bool whole = state.range(0) >= 60;
  const plat::ReferenceTime from = whole ? 0 : 30 * plat::kUnitsPerSecond;
  const plat::ReferenceTime to = whole ? -1 : from + state.range(0) * plat::kUnitsPerSecond;
  std::vector<double> times;
  for (auto _ : state) {
    const double start = ClipProcessCpuSeconds();
    plat::ComPtr<plat::IGraphBuilder> graph;
    if (plat::Failed(plat::CreateInstance(plat::CLSID_FilterGraph, graph))) {
      state.SkipWithError("no graph");
      return;
    }
    std::vector<plat::ComPtr<plat::IBaseFilter>> sources;
    for (const plat::GUID& major : {plat::kMediaTypeVideo, plat::kMediaTypeAudio}) {
      plat::MediaFileRange range;
      range.major = major;
      range.segments.push_back({ClipBenchWide(ClipBenchFile()), from, to, 0});
      plat::ComPtr<plat::IBaseFilter> source;
      if (plat::Failed(plat::CreateMediaRangeSource(range, source.Put())) ||
          plat::Failed(graph->AddFilter(source.Get(), major == plat::kMediaTypeVideo ? u"Group 0" : u"Group 1"))) {
        state.SkipWithError("the range source was refused");
        return;
      }
      sources.push_back(source);
    }
    // One run for both groups: connect both, then run once.
    std::vector<plat::ComPtr<BenchSinkFilter>> sinks;
    for (const auto& source : sources) {
      auto sink = plat::MakeComObject<BenchSinkFilter>();
      (void)graph->AddFilter(sink.Get(), u"Sink");
      if (plat::Failed(graph->Connect(BenchOutputs(source.Get()).front().Get(), sink->pin))) {
        state.SkipWithError("a group did not connect");
        return;
      }
      sinks.push_back(sink);
    }
    plat::ComPtr<plat::IMediaControl> control;
    (void)graph->QueryInterface(plat::IMediaControl::kIid, control.PutVoid());
    (void)control->Run();
    for (const auto& sink : sinks) (void)plat::WaitOne(sink->pin->ended, 600000);
    (void)control->Stop();
    times.push_back(ClipProcessCpuSeconds() - start);
  }
  const double median = ClipMedian(times);
  state.counters["cpu_s"] = median;
  if (whole) {
    ClipWholeRangeMedian() = median;
  } else if (ClipWholeRangeMedian() > 0) {
    state.counters["share"] = median / ClipWholeRangeMedian();
  }
}
BENCHMARK(BM_RangeSourceDecodes)->Arg(60)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

NUV_BENCHMARK_MAIN();
