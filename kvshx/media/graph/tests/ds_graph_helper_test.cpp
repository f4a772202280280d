// The graph helper on the platform's media graph: playback in virtual time,
// its own play state, the seeking sequence, conversion through the wrapper
// with a reconnection, bad input, traces, graph files and video placement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kvshx/media/graph/DSGraphHelper.h"
#include "platform/com/ClassRegistry.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowGeometry.h"
#include "platform/sound/WaveOut.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"
#include "testing/VirtualTime.h"

namespace {

// Runs the graph helper on a two-second tone that sox makes afresh for each fixture test, and
// judges it by result codes, trace lines and what ffprobe reads from the files. A typical test
// builds a graph, runs it, waits for completion, stops it and then looks at the position or the
// output. Waits and sleeps move a virtual clock, which lets playing times be compared exactly. The
// trace gathers lines over the whole test, so a count is the total up to that point and not the
// number since the last call.
std::u16string HelperPath(const std::filesystem::path& path) {
  const std::string s = path.string();
  return std::u16string(s.begin(), s.end());
}

// Asks ffprobe for one field of the first audio stream with wrappers and keys switched off, so the
// output is the bare value once its line end is cut. It stays text: callers compare it as a string
// or pass it to atof.
std::string HelperProbe(const std::filesystem::path& path, const std::string& field, const std::filesystem::path& scratch) {
  auto run = nuvtest::RunOracle({NUV_FFPROBE, "-v", "error", "-select_streams", "a:0", "-show_entries",
                                 "stream=" + field, "-of", "default=noprint_wrappers=1:nokey=1", path.string()},
                                scratch);
  while (!run.out.empty() && (run.out.back() == '\n' || run.out.back() == '\r')) run.out.pop_back();
  return run.out;
}

// Walks the enumerator one filter at a time until Next stops returning S_OK. Next hands out a
// reference with each filter, which must be released here or the filter would outlive the graph's
// own hold on it.
std::size_t HelperFilterCount(plat::IGraphBuilder* graph) {
  plat::ComPtr<plat::IEnumFilters> e;
  graph->EnumFilters(e.Put());
  std::size_t n = 0;
  plat::IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == plat::S_OK) {
    f->Release();
    ++n;
  }
  return n;
}

class DSGraphHelperTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    // The history of the null sound device is kept outside the fixture. It is emptied here because
    // a later test expects to find exactly one playback in it.
    plat::ClearNullWaveOutHistory();
    tone_ = dir_ / "tone.wav";
    // Length and format are relied on below: 2 s is 20,000,000 units of 100 ns, and 22050 Hz, 16
    // bit, mono reappears in the saved graph.
    const auto run = nuvtest::RunOracle({NUV_SOX, "-n", "-D", "-r", "22050", "-b", "16", "-c", "1", tone_.string(),
                                         "synth", "2", "sine", "440", "vol", "0.5"},
                                        dir_.path());
    // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
    // tone.
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  // The directory must be declared before the trace, because members are built in order and the
  // trace takes its path.
  nuvtest::TempDir dir_{"helper"};
  nuvtest::TraceCapture trace_{dir_.path()};
  std::filesystem::path tone_;
};

TEST_F(DSGraphHelperTest, PlaysAFileToItsEndAndRewindsOnStop) {
  kvshx::CDSGraphHelper helper(trace_.client());
  ASSERT_TRUE(helper.valid());
  ASSERT_EQ(helper.RenderFile(HelperPath(tone_).c_str()), plat::S_OK);
  EXPECT_EQ(trace_.Count("L0 DirectShow : Building graph from file " + tone_.string()), 1u);
  EXPECT_TRUE(helper.IsSeekable());
  EXPECT_TRUE(helper.IsAudioOnly());
  std::int64_t duration = 0;
  ASSERT_EQ(helper.GetDuration(&duration), plat::S_OK);
  // Dividing by 1e7 turns 100 ns units into seconds, and ffprobe's own reading of the file is the
  // reference, to within a millisecond.
  EXPECT_NEAR(static_cast<double>(duration) / 1e7, std::atof(HelperProbe(tone_, "duration", dir_.path()).c_str()), 0.001);

  nuvtest::VirtualStopwatch watch;
  ASSERT_EQ(helper.Run(), plat::S_OK);
  // The helper's states as these tests see them are 2 after Run, 1 after Pause and 0 after Stop.
  EXPECT_EQ(helper.GetState(), 2);
  std::int32_t code = 0;
  ASSERT_EQ(helper.WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(code, plat::EC_COMPLETE);
  EXPECT_EQ(watch.ElapsedMs(), 2000u);
  EXPECT_EQ(helper.GetState(), 2);  // the end of the stream does not move the helper's state

  int completions = 0;
  // The lambda captures nothing; the counter's address travels through the user value instead.
  // Waiting for completion must not use up the event, since it is still expected here, once.
  auto count = [](std::int32_t event, std::intptr_t user, std::intptr_t, std::intptr_t) {
    if (event == plat::EC_COMPLETE) ++*reinterpret_cast<int*>(user);
  };
  ASSERT_EQ(helper.ProcessEvents(count, reinterpret_cast<std::intptr_t>(&completions)), plat::S_OK);
  EXPECT_EQ(completions, 1);

  ASSERT_EQ(helper.Stop(false), plat::S_OK);
  EXPECT_EQ(helper.GetState(), 0);
  // Starting from -1 makes sure that the 0 below was written by the call and not left over.
  std::int64_t position = -1;
  ASSERT_EQ(helper.GetCurrentPosition(&position), plat::S_OK);
  EXPECT_EQ(position, 0);
  // "Error Method" is the text shared by the failure traces, so a clean run has none.
  EXPECT_EQ(trace_.Count("Error Method"), 0u);
}

TEST_F(DSGraphHelperTest, PauseTwiceAndStopKeepOrRewindThePosition) {
  kvshx::CDSGraphHelper helper(trace_.client());
  ASSERT_EQ(helper.RenderFile(HelperPath(tone_).c_str()), plat::S_OK);
  ASSERT_EQ(helper.Run(), plat::S_OK);
  plat::Sleep(500);
  // The second Pause reports S_FALSE for a graph already paused but is traced all the same, hence
  // two lines below.
  EXPECT_EQ(helper.Pause(), plat::S_OK);
  EXPECT_EQ(helper.Pause(), plat::S_FALSE);
  EXPECT_EQ(trace_.Count("L0 DirectShow : Pausing graph"), 2u);
  EXPECT_EQ(helper.GetState(), 1);

  ASSERT_EQ(helper.Stop(true), plat::S_OK);
  std::int64_t position = -1;
  ASSERT_EQ(helper.GetCurrentPosition(&position), plat::S_OK);
  // 500 ms of virtual play at 10,000 units per millisecond gives 5,000,000, which Stop(true)
  // keeps.
  EXPECT_EQ(position, 5'000'000);

  // Stopping a stopped graph calls no stop, still rewinds.
  ASSERT_EQ(helper.Stop(false), plat::S_OK);
  ASSERT_EQ(helper.GetCurrentPosition(&position), plat::S_OK);
  EXPECT_EQ(position, 0);

  ASSERT_EQ(helper.SetCurrentPosition(12'000'000), plat::S_OK);
  EXPECT_EQ(trace_.Count("L1 DirectShow : Setting current position (12000000)"), 1u);
  ASSERT_EQ(helper.GetCurrentPosition(&position), plat::S_OK);
  EXPECT_EQ(position, 12'000'000);
  // From 12,000,000 to the end at 20,000,000 leaves 8,000,000 units, so the run takes 800 ms.
  nuvtest::VirtualStopwatch watch;
  ASSERT_EQ(helper.Run(), plat::S_OK);
  std::int32_t code = 0;
  ASSERT_EQ(helper.WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(watch.ElapsedMs(), 800u);

  // Reaching the end leaves the helper in its running state, so it is stopped before a new range
  // is set.
  ASSERT_EQ(helper.Stop(false), plat::S_OK);
  ASSERT_EQ(helper.SetStartStopPosition(5'000'000, 10'000'000), plat::S_OK);
  // The watch starts again so that the earlier 800 ms are not counted; the range of 5,000,000
  // units then lasts 500 ms.
  watch.Restart();
  ASSERT_EQ(helper.Run(), plat::S_OK);
  ASSERT_EQ(helper.WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(watch.ElapsedMs(), 500u);
  EXPECT_EQ(helper.Stop(false), plat::S_OK);
}

TEST_F(DSGraphHelperTest, ConvertsThroughTheWrapperAfterAReconnection) {
  kvshx::CDSGraphHelper helper(trace_.client());
  const auto target = dir_ / "phone.wav";
  plat::ComPtr<plat::IBaseFilter> source, wrapper, writer;
  // The chain of reader, wrapper and writer is put together by hand here, because RenderFile would
  // choose the filters itself.
  ASSERT_EQ(helper.graph()->AddSourceFilter(HelperPath(tone_).c_str(), u"ZRQ_FileReader", source.Put()), plat::S_OK);
  ASSERT_EQ(helper.AddFilterByCLSID(plat::CLSID_ACMWrapper, u"ZRQ_ACMWrapper", wrapper.Put()), plat::S_OK);
  ASSERT_EQ(helper.AddFilterByCLSID(plat::CLSID_FileWriter, u"ZRQ_FileWriter", writer.Put()), plat::S_OK);
  EXPECT_EQ(trace_.Count("T2 DirectShow : Adding filter ZRQ_ACMWrapper ({6A08CF80-0E18-11CF-A24D-0020AFD79767}) to graph"),
            1u);
  // The writer takes its target through a second interface, and the name is set before any pins
  // are connected.
  plat::ComPtr<plat::IFileSinkFilter> sink;
  ASSERT_EQ(writer.As(sink), plat::S_OK);
  ASSERT_EQ(sink->SetFileName(HelperPath(target).c_str(), nullptr), plat::S_OK);

  plat::ComPtr<plat::IPin> sourceOut, wrapperOut;
  ASSERT_EQ(helper.GetUnconnectedPin(source.Get(), plat::PINDIR_OUTPUT, sourceOut.Put()), plat::S_OK);
  ASSERT_EQ(helper.ConnectFilters(sourceOut.Get(), wrapper.Get()), plat::S_OK);
  // This output pin is kept beyond the connection, as the wrapper's output format is set through
  // it further down.
  ASSERT_EQ(helper.GetUnconnectedPin(wrapper.Get(), plat::PINDIR_OUTPUT, wrapperOut.Put()), plat::S_OK);
  ASSERT_EQ(helper.ConnectFilters(wrapperOut.Get(), writer.Get()), plat::S_OK);
  EXPECT_EQ(trace_.Count("L2 DirectShow : Connecting from pin Output to filter ZRQ_FileWriter"), 1u);

  plat::ComPtr<plat::IAMStreamConfig> config;
  ASSERT_EQ(wrapperOut.As(config), plat::S_OK);
  plat::MediaTypeHolder phone;
  plat::MediaType raw = plat::MakePcmMediaType(8000, 16, 1);
  phone.Take(raw);
  // The format changes on a pin that is already connected, so the links made above were agreed
  // without it. Reconnecting the stream from the source makes them again with 8000 Hz.
  ASSERT_EQ(config->SetFormat(&phone.get()), plat::S_OK);
  ASSERT_EQ(helper.ReconnectWholeStreamFromFilter(source.Get(), plat::PINDIR_OUTPUT), plat::S_OK);

  ASSERT_EQ(helper.Run(), plat::S_OK);
  std::int32_t code = 0;
  ASSERT_EQ(helper.WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(code, plat::EC_COMPLETE);
  ASSERT_EQ(helper.Stop(false), plat::S_OK);
  // The tone has 22050 Hz, so 8000 shows that a conversion took place, while the unchanged 2 s
  // shows that the samples were resampled and not merely relabelled.
  EXPECT_EQ(HelperProbe(target, "sample_rate", dir_.path()), "8000");
  EXPECT_EQ(HelperProbe(target, "channels", dir_.path()), "1");
  EXPECT_NEAR(std::atof(HelperProbe(target, "duration", dir_.path()).c_str()), 2.0, 0.001);

  ASSERT_EQ(helper.EraseGraph(), plat::S_OK);
  EXPECT_EQ(HelperFilterCount(helper.graph()), 0u);
  EXPECT_EQ(trace_.Count("L0 DirectShow : Erasing graph"), 1u);
}

TEST_F(DSGraphHelperTest, BadInputGivesTheGraphsResultOneTraceAndAnEmptyGraph) {
  kvshx::CDSGraphHelper helper(trace_.client());
  const auto text = dir_ / "notes.wav";
  // The name ends in .wav but the content does not, so the refusal has to come from looking at the
  // bytes.
  nuvtest::WriteWholeFile(text, "not a sound\n", 12);
  EXPECT_EQ(helper.RenderFile(HelperPath(text).c_str()), plat::VFW_E_UNSUPPORTED_STREAM);
  EXPECT_EQ(trace_.Count("E2 Error Method CDSGraphHelper::RenderFile / Function IGraphBuilder::RenderFile"), 1u);
  EXPECT_EQ(HelperFilterCount(helper.graph()), 0u);

  const std::string wave = nuvtest::ReadWholeFile(tone_);
  const auto cut = dir_ / "cut.wav";
  // Thirty bytes end inside the format chunk: 12 bytes of RIFF header and 8 of chunk header leave
  // only 10 of its body. The file is thus recognised as a wave but found broken, which gives a
  // different code from the text above.
  nuvtest::WriteWholeFile(cut, wave.data(), 30);
  EXPECT_EQ(helper.RenderFile(HelperPath(cut).c_str()), plat::VFW_E_INVALID_FILE_FORMAT);
  EXPECT_EQ(HelperFilterCount(helper.graph()), 0u);

  plat::ComPtr<plat::IBaseFilter> none;
  // The AMR file reader's row of the filter tables names no class.
  EXPECT_EQ(helper.AddFilterByCLSID(plat::CLSID{}, u"ZRQ_AmrFileReaderFilter", none.Put()),
            plat::REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(none);
  EXPECT_EQ(trace_.Count("E2 Error Method CDSGraphHelper::AddFilterByCLSID / Function CoCreateInstance"), 1u);
  EXPECT_EQ(HelperFilterCount(helper.graph()), 0u);
  // Three failures so far, the text, the cut wave and the unregistered class, each with one trace
  // line.
  EXPECT_EQ(trace_.Count("Error Method"), 3u);

  // A filter whose last pin is a free input: VFW_E_NOT_CONNECTED.
  plat::ComPtr<plat::IBaseFilter> writer;
  ASSERT_EQ(helper.AddFilterByCLSID(plat::CLSID_FileWriter, u"Writer", writer.Put()), plat::S_OK);
  EXPECT_EQ(helper.RenderFilterOutput(writer.Get()), plat::VFW_E_NOT_CONNECTED);
  plat::ComPtr<plat::IPin> output;
  // A search for a free output on the writer finds none, which gives E_FAIL and a trace that names
  // the filter.
  EXPECT_EQ(helper.GetUnconnectedPin(writer.Get(), plat::PINDIR_OUTPUT, output.Put()), plat::E_FAIL);
  EXPECT_EQ(trace_.Count("T2 DirectShow : No unconnected pin found on filter Writer"), 1u);
}

TEST_F(DSGraphHelperTest, EventsReachTheEventWindowAsTheGraphMessage) {
  plat::WindowClass windowClass;
  windowClass.name = "DSGraphHelperTestWindow";
  ASSERT_TRUE(plat::RegisterClass(windowClass));
  const plat::WindowHandle window = plat::CreateWindow("DSGraphHelperTestWindow");
  {
    // The inner scope destroys the helper before the window that it posts to is destroyed.
    kvshx::CDSGraphHelper helper(trace_.client());
    // A handle that belongs to no window is traced as an error, yet the call still returns S_OK,
    // so the result alone does not tell a caller about it.
    EXPECT_EQ(helper.SetEventWindow(plat::WindowHandle(0x7777)), plat::S_OK);
    EXPECT_EQ(trace_.Count("E2 Error Method CDSGraphHelper::SetEventWindow / Function ::IsWindow"), 1u);
    ASSERT_EQ(helper.SetEventWindow(window), plat::S_OK);
    ASSERT_EQ(helper.RenderFile(HelperPath(tone_).c_str()), plat::S_OK);
    ASSERT_EQ(helper.Run(), plat::S_OK);
    plat::Message msg;
    // The filter admits only WM_APP + 1, which is 0x8000 + 1 and so the 0x8001 checked next.
    ASSERT_EQ(plat::GetMessage(msg, window, plat::WM_APP + 1, plat::WM_APP + 1), 1);
    EXPECT_EQ(msg.message, 0x8001u);
    std::int32_t seen = 0;
    // Each event overwrites the last, so the value seen afterwards is that of the final event
    // delivered.
    auto record = [](std::int32_t event, std::intptr_t user, std::intptr_t, std::intptr_t) {
      *reinterpret_cast<std::int32_t*>(user) = event;
    };
    ASSERT_EQ(helper.ProcessEvents(record, reinterpret_cast<std::intptr_t>(&seen)), plat::S_OK);
    EXPECT_EQ(seen, plat::EC_COMPLETE);
    // Without a callback the events are still drained.
    EXPECT_EQ(helper.ProcessEvents(nullptr, 0), plat::S_OK);
  }
  plat::DestroyWindow(window);
  plat::UnregisterClass("DSGraphHelperTestWindow");
}

TEST_F(DSGraphHelperTest, ADestroyedHelperEndsAGraphThatWasRunning) {
  {
    kvshx::CDSGraphHelper helper(trace_.client());
    ASSERT_EQ(helper.RenderFile(HelperPath(tone_).c_str()), plat::S_OK);
    ASSERT_EQ(helper.Run(), plat::S_OK);
    // Only 250 ms of the 2 s have played when the scope ends, so the destructor meets a graph that
    // is still running.
    plat::Sleep(250);
  }
  const auto played = plat::NullWaveOutHistory();
  // SetUp emptied the history, so the single entry is this playback, and its closed flag shows
  // that the device was given back.
  ASSERT_EQ(played.size(), 1u);
  EXPECT_TRUE(played[0].closed);
  EXPECT_EQ(trace_.Count("L0 DirectShow : Stopping graph"), 1u);
}

TEST_F(DSGraphHelperTest, SavesTheGraphUnderItsStream) {
  kvshx::CDSGraphHelper helper(trace_.client());
  ASSERT_EQ(helper.RenderFile(HelperPath(tone_).c_str()), plat::S_OK);
  const auto file = dir_ / "graph.grf";
  ASSERT_EQ(helper.SaveGraphFile(HelperPath(file).c_str()), plat::S_OK);
  const std::string saved = nuvtest::ReadWholeFile(file);
  const std::string head = "NUV compound file 1\nstream \"ActiveMovieGraph\" ";
  ASSERT_EQ(saved.compare(0, head.size(), head), 0) << saved;
  // The first line ends with the length of the body, so the body starts just after the first line
  // break behind the fixed head.
  const std::size_t body = saved.find('\n', head.size()) + 1;
  // The text between the head and the line break is the byte count, which must equal what really
  // follows it.
  EXPECT_EQ(std::to_string(saved.size() - body), saved.substr(head.size(), body - 1 - head.size()));
  EXPECT_NE(saved.find("filter 0 {D51BD5A1-7548-11CF-A520-0080C77EF58A}"), std::string::npos) << saved;
  EXPECT_NE(saved.find("connect 0 \"Output\" 1 \"Audio Input pin (rendered)\" \"Audio tag 1 22050 Hz 16 bit 1 ch\""),
            std::string::npos)
      << saved;
  // Win32 error 3 means that the path was not found, as the directory does not exist. The single
  // trace counted below also shows that the successful save above left none.
  EXPECT_EQ(helper.SaveGraphFile(HelperPath(dir_ / "missing" / "graph.grf").c_str()), plat::HResultFromWin32(3));
  EXPECT_EQ(trace_.Count("Function StgCreateDocFile"), 1u);
}

struct PlacementCase {
  const char* what;
  std::int32_t w, h, W, H;
  kvshx::VideoPlacement expected;
};

// A video that fits keeps its size and is centred: 176 by 144 in 400 by 300 sits at (400 - 176) /
// 2 = 112 and (300 - 144) / 2 = 78. One too large in a direction is scaled as a whole: 640 by 240
// shrinks by 400 / 640 to 400 by 150, with 75 above it. Odd remainders are cut, so (400 - 177) / 2
// becomes 111.
TEST(VideoPlacementTest, SmallVideosAreCentredLargerOnesKeepTheirAspect) {
  const PlacementCase cases[] = {
      {"smaller in both", 176, 144, 400, 300, {112, 78, 176, 144}},
      {"no source rectangle", 0, 0, 400, 300, {200, 150, 0, 0}},
      {"wider than the window only", 640, 240, 400, 300, {0, 75, 400, 150}},
      {"taller than the window only", 160, 480, 400, 300, {150, 0, 100, 300}},
      {"same size", 400, 300, 400, 300, {0, 0, 400, 300}},
      {"odd remainder truncated", 177, 145, 400, 300, {111, 77, 177, 145}},
  };
  for (const PlacementCase& c : cases) {
    const kvshx::VideoPlacement p = kvshx::PlaceVideo(c.w, c.h, c.W, c.H);
    EXPECT_EQ(p.x, c.expected.x) << c.what;
    EXPECT_EQ(p.y, c.expected.y) << c.what;
    EXPECT_EQ(p.width, c.expected.width) << c.what;
    EXPECT_EQ(p.height, c.expected.height) << c.what;
  }
}

TEST_F(DSGraphHelperTest, VideoWindowCallsOnAnAudioGraphAreTracedAndGoOn) {
  kvshx::CDSGraphHelper helper(trace_.client());
  ASSERT_EQ(helper.RenderFile(HelperPath(tone_).c_str()), plat::S_OK);
  // An audio graph has no video window to offer, but the helper does not give up at the first
  // refusal: both the owner and the later foreground call leave a trace.
  EXPECT_EQ(helper.SetVideoWindow(plat::WindowHandle(0x4242)), plat::E_NOINTERFACE);
  EXPECT_EQ(trace_.Count("Error Method CDSGraphHelper::SetVideoWindow / Function IVideoWindow::put_Owner"), 1u);
  EXPECT_EQ(trace_.Count("Error Method CDSGraphHelper::SetVideoWindow / Function IVideoWindow::SetWindowForeground"), 1u);
  EXPECT_EQ(helper.SetVideoWindow({}), plat::E_NOINTERFACE);
  std::int32_t w = 0, h = 0;
  EXPECT_EQ(helper.GetVideoSize(&w, &h), plat::E_NOINTERFACE);
  // The null pointer is reported ahead of the missing video interface, hence a different code from
  // the line above.
  EXPECT_EQ(helper.GetVideoSize(nullptr, &h), plat::E_POINTER);
  EXPECT_EQ(helper.ShowVideoWindow(true), plat::E_NOINTERFACE);
}

TEST_F(DSGraphHelperTest, TheOwnerGetsTheClipChildrenStyleAndIsMeasured) {
  // The starting style lacks the clip-children bit, so its presence at the end must come from the
  // helper.
  std::uint32_t ownerStyle = 0x00C00000;
  int measured = 0;
  plat::WindowGeometryProvider owner;
  owner.clientRect = [&](plat::WindowHandle, plat::ClientRect& rect) {
    ++measured;
    rect = plat::ClientRect{0, 0, 400, 300};
    return true;
  };
  owner.getStyle = [&](plat::WindowHandle, std::uint32_t& style) {
    style = ownerStyle;
    return true;
  };
  owner.setStyle = [&](plat::WindowHandle, std::uint32_t style) {
    ownerStyle = style;
    return true;
  };
  // The provider's functions refer to locals of this test, so the previous provider has to be put
  // back before those go out of scope.
  const plat::WindowGeometryProvider previous = plat::SetWindowGeometryProvider(owner);
  kvshx::CDSGraphHelper helper(trace_.client());
  ASSERT_EQ(helper.RenderFile(HelperPath(tone_).c_str()), plat::S_OK);
  (void)helper.SetVideoWindow(plat::WindowHandle(0x4343));
  plat::SetWindowGeometryProvider(previous);
  // The new bit is added to the old style, whose other bits must survive.
  EXPECT_EQ(ownerStyle, 0x00C00000u | plat::WS_CLIPCHILDREN);
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(trace_.Count("Function ::SetWindowLong"), 0u);
  EXPECT_EQ(trace_.Count("Function ::GetClientRect"), 0u);
}

}  // namespace
