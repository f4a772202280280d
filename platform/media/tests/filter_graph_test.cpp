// The graph manager on the system filters: a WAVE file rendered and played
// on the null sound device in virtual time, its positions, events posted to
// a window, teardown while running, bad files and intelligent connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/media/tests/MediaTestFiles.h"
#include "platform/messages/Messages.h"
#include "platform/sound/WaveOut.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace {

using mediatest::GraphFilters;
using mediatest::NewGraph;
using mediatest::WidePath;

// Every test starts with an empty playback history and the same tone of 22050 Hz, 16 bits, mono
// and 2 seconds, which is 44100 bytes per second and 88200 in all. The numbers in the tests derive
// from these.
class FilterGraphTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    // The base class sets up virtual time and has to come first.
    VirtualTimeTest::SetUp();
    plat::ClearNullWaveOutHistory();
    tone_ = dir_ / "tone.wav";
    ASSERT_TRUE(mediatest::MakeToneWave(tone_, 22050, 16, 1, 2.0, dir_.path()));
  }

  // Renders a file, runs it until the graph reports its end, and stops it.
  static void PlayGraphFileToTheEnd(const std::filesystem::path& file) {
    // An ASSERT that fails here returns only from this helper, so the calling test goes on with
    // its next line.
    auto graph = NewGraph();
    ASSERT_EQ(graph->RenderFile(WidePath(file).c_str(), nullptr), plat::S_OK);
    EXPECT_EQ(mediatest::RunGraphToEnd(graph.Get()), plat::EC_COMPLETE);
  }

  nuvtest::TempDir dir_{"graph"};
  std::filesystem::path tone_;
};

TEST_F(FilterGraphTest, RendersAWaveFileAndPlaysItToTheEndOnTheClock) {
  auto graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(WidePath(tone_).c_str(), nullptr), plat::S_OK);
  const auto filters = GraphFilters(graph.Get());
  // The parser and the renderer connect directly, without a converter between them.
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(mediatest::ClassOf(filters[0].Get()), plat::CLSID_WavParser);
  EXPECT_EQ(mediatest::ClassOf(filters[1].Get()), plat::CLSID_AudioRender);

  plat::ComPtr<plat::IMediaControl> control;
  plat::ComPtr<plat::IMediaEventEx> events;
  plat::ComPtr<plat::IMediaSeeking> seeking;
  ASSERT_EQ(graph.As(control), plat::S_OK);
  ASSERT_EQ(graph.As(events), plat::S_OK);
  ASSERT_EQ(graph.As(seeking), plat::S_OK);
  std::int64_t duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), plat::S_OK);
  const double probed = std::atof(mediatest::ProbeStream(tone_, "duration", dir_.path()).c_str());
  // Positions and durations count units of 100 ns, so 1e7 of them are one second.
  EXPECT_NEAR(static_cast<double>(duration) / 1e7, probed, 0.001);

  nuvtest::VirtualStopwatch watch;
  ASSERT_EQ(control->Run(), plat::S_OK);
  std::int32_t code = 0;
  ASSERT_EQ(events->WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(code, plat::EC_COMPLETE);
  // Virtual time moves only as far as the waits ask for, so the run can be held to exactly 2000 ms
  // without a tolerance.
  EXPECT_EQ(watch.ElapsedMs(), 2000u);

  const auto played = plat::NullWaveOutHistory();
  ASSERT_EQ(played.size(), 1u);
  const double rendered = static_cast<double>(played[0].bytes) / played[0].format.nAvgBytesPerSec;
  EXPECT_NEAR(rendered, probed, 0.001);
  // The device must have been given all its data within the time the clip plays.
  EXPECT_LE(played[0].lastWriteTick - played[0].firstWriteTick, 2000u);

  std::int64_t position = 0;
  ASSERT_EQ(seeking->GetCurrentPosition(&position), plat::S_OK);
  EXPECT_EQ(position, duration);
  std::int32_t eventCode = 0;
  std::intptr_t p1 = 0, p2 = 0;
  // Waiting for completion leaves the event in the queue, so it can still be fetched once. The
  // second call finds the queue empty and, with a timeout of 0, returns E_ABORT at once.
  ASSERT_EQ(events->GetEvent(&eventCode, &p1, &p2, 0), plat::S_OK);
  EXPECT_EQ(eventCode, plat::EC_COMPLETE);
  EXPECT_EQ(events->GetEvent(&eventCode, &p1, &p2, 0), plat::E_ABORT);
  EXPECT_EQ(control->Stop(), plat::S_OK);
}

TEST_F(FilterGraphTest, PlaysOnAnAlsaDeviceEverySampleTheFileHolds) {
  // ALSA's file PCM keeps what the renderer hands it; sox's own reading of
  // the file is the reference.
  const auto heard = dir_ / "heard.raw";
  const std::string pcm = "file:FILE='" + heard.string() + "',FORMAT=raw";
  // 22050 samples of 2 bytes each give the 44100 bytes per second and the block align of 2.
  const plat::WaveFormatEx wf{plat::kWaveFormatPcm, 1, 22050, 44100, 2, 16, 0};
  // Opens the device once only to learn whether ALSA is there; the handle is dropped immediately.
  if (!plat::OpenAlsaWaveOut(wf, pcm.c_str())) GTEST_SKIP() << "no ALSA in this build";
  // Removes what that trial may have written, so the file holds nothing but the playback.
  std::filesystem::remove(heard);
  const char* saved = std::getenv("NUV_WAVE_DEVICE");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer is used
  // only to tell whether the variable was set.
  const std::string savedDevice = saved != nullptr ? saved : "";
  setenv("NUV_WAVE_DEVICE", pcm.c_str(), 1);
  PlayGraphFileToTheEnd(tone_);
  // Puts the variable back as it was, or removes it if it was not set, so later tests in the
  // process use their usual device.
  if (saved != nullptr) setenv("NUV_WAVE_DEVICE", savedDevice.c_str(), 1);
  else unsetenv("NUV_WAVE_DEVICE");
  // An empty history shows that the sound went to ALSA and not to the null device.
  EXPECT_TRUE(plat::NullWaveOutHistory().empty());
  const auto reference = dir_ / "reference.raw";
  ASSERT_EQ(nuvtest::RunOracle({NUV_SOX, tone_.string(), "-t", "raw", reference.string()}, dir_.path()).exitCode, 0);
  const std::string expected = nuvtest::ReadWholeFile(reference);
  EXPECT_EQ(expected.size(), 88200u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print 88200 bytes of sound twice.
  EXPECT_TRUE(nuvtest::ReadWholeFile(heard) == expected);
}

TEST_F(FilterGraphTest, PositionFollowsTheClockThroughPauseAndSeek) {
  auto graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(WidePath(tone_).c_str(), nullptr), plat::S_OK);
  plat::ComPtr<plat::IMediaControl> control;
  plat::ComPtr<plat::IMediaSeeking> seeking;
  plat::ComPtr<plat::IMediaEventEx> events;
  ASSERT_EQ(graph.As(control), plat::S_OK);
  ASSERT_EQ(graph.As(seeking), plat::S_OK);
  ASSERT_EQ(graph.As(events), plat::S_OK);
  std::int64_t at = -1;

  ASSERT_EQ(control->Run(), plat::S_OK);
  plat::Sleep(500);
  ASSERT_EQ(seeking->GetCurrentPosition(&at), plat::S_OK);
  // 500 ms at 10,000 units each.
  EXPECT_EQ(at, 5'000'000);

  ASSERT_EQ(control->Pause(), plat::S_OK);
  plat::Sleep(300);
  ASSERT_EQ(seeking->GetCurrentPosition(&at), plat::S_OK);
  // The 300 ms that pass while paused must not count.
  EXPECT_EQ(at, 5'000'000);
  const std::uint64_t bytesWhilePaused = plat::NullWaveOutHistory().at(0).bytes;
  plat::Sleep(300);
  // The renderer must also hand nothing more to the device during a pause, not merely hold the
  // position still.
  EXPECT_EQ(plat::NullWaveOutHistory().at(0).bytes, bytesWhilePaused);

  ASSERT_EQ(control->Run(), plat::S_OK);
  plat::Sleep(200);
  ASSERT_EQ(seeking->GetCurrentPosition(&at), plat::S_OK);
  // 500 ms before the pause and 200 ms after it make 7,000,000; the 600 ms spent paused are left
  // out.
  EXPECT_EQ(at, 7'000'000);

  std::int64_t target = 15'000'000;
  // Seeks while the graph runs. Only the current position is given, and the stop position stays as
  // it was.
  ASSERT_EQ(seeking->SetPositions(&target, plat::AM_SEEKING_AbsolutePositioning, nullptr,
                                  plat::AM_SEEKING_NoPositioning),
            plat::S_OK);
  ASSERT_EQ(seeking->GetCurrentPosition(&at), plat::S_OK);
  EXPECT_EQ(at, 15'000'000);
  nuvtest::VirtualStopwatch rest;
  std::int32_t code = 0;
  ASSERT_EQ(events->WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(code, plat::EC_COMPLETE);
  // From 1.5 seconds to the end at 2.0 seconds.
  EXPECT_EQ(rest.ElapsedMs(), 500u);
  ASSERT_EQ(control->Stop(), plat::S_OK);
}

TEST_F(FilterGraphTest, EventsArePostedToTheNotificationWindow) {
  plat::WindowClass windowClass;
  windowClass.name = "FilterGraphTestSink";
  ASSERT_TRUE(plat::RegisterClass(windowClass));
  const plat::WindowHandle window = plat::CreateWindow("FilterGraphTestSink");
  ASSERT_TRUE(window);
  {
    auto graph = NewGraph();
    ASSERT_EQ(graph->RenderFile(WidePath(tone_).c_str(), nullptr), plat::S_OK);
    plat::ComPtr<plat::IMediaControl> control;
    plat::ComPtr<plat::IMediaEventEx> events;
    ASSERT_EQ(graph.As(control), plat::S_OK);
    ASSERT_EQ(graph.As(events), plat::S_OK);
    // The graph will post this message when an event arrives, with 77 passed back in lParam.
    ASSERT_EQ(events->SetNotifyWindow(window, plat::WM_APP + 1, 77), plat::S_OK);
    nuvtest::VirtualStopwatch watch;
    ASSERT_EQ(control->Run(), plat::S_OK);
    plat::Message msg;
    // Blocks until the message comes, which also lets virtual time run on. The result is 1 for an
    // ordinary message, and the range admits only this one.
    ASSERT_EQ(plat::GetMessage(msg, window, plat::WM_APP + 1, plat::WM_APP + 1), 1);
    EXPECT_EQ(msg.lParam, 77);
    EXPECT_EQ(watch.ElapsedMs(), 2000u);
    std::int32_t code = 0;
    std::intptr_t p1 = 0, p2 = 0;
    // The message is only a notice; the event itself still has to be fetched from the queue.
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), plat::S_OK);
    EXPECT_EQ(code, plat::EC_COMPLETE);
    // Ends the notification before the graph is released and the window destroyed, so nothing is
    // posted to a window that is gone.
    ASSERT_EQ(events->SetNotifyWindow({}, 0, 0), plat::S_OK);
  }
  plat::DestroyWindow(window);
  plat::UnregisterClass("FilterGraphTestSink");
}

TEST_F(FilterGraphTest, AGraphReleasedWhileRunningEndsItsStreaming) {
  {
    auto graph = NewGraph();
    ASSERT_EQ(graph->RenderFile(WidePath(tone_).c_str(), nullptr), plat::S_OK);
    plat::ComPtr<plat::IMediaControl> control;
    ASSERT_EQ(graph.As(control), plat::S_OK);
    ASSERT_EQ(control->Run(), plat::S_OK);
    plat::Sleep(300);
  }
  // Both references ended with the scope above, without a Stop, so the graph had to end its own
  // streaming.
  const auto played = plat::NullWaveOutHistory();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_TRUE(played[0].closed);
  // The limit is one second of sound. Only 300 ms were played, but the renderer may have written
  // ahead.
  EXPECT_LT(played[0].bytes, 22050u * 2);
}

TEST_F(FilterGraphTest, AFileThatCannotBePlayedLeavesNothingInTheGraph) {
  struct BadFileCase {
    const char* name;
    std::string content;  // empty with `missing`: the file is not there
    bool missing;
    plat::HRESULT expected;
  };
  // Its first 30 bytes hold the RIFF header but end within the format chunk, whose content runs
  // from byte 20 to 36. That case expects another error than files that are no WAVE at all.
  const std::string wave = nuvtest::ReadWholeFile(tone_);
  const BadFileCase cases[] = {
      {"cut inside the header", wave.substr(0, 30), false, plat::VFW_E_INVALID_FILE_FORMAT},
      {"a text file", "Dies ist kein Ton.\r\n", false, plat::VFW_E_UNSUPPORTED_STREAM},
      {"an empty file", "", false, plat::VFW_E_UNSUPPORTED_STREAM},
      {"no such file", "", true, plat::HResultFromWin32(2)},
  };
  for (const BadFileCase& c : cases) {
    // The distance to the first element is the row's index, so the files are bad-0.wav, bad-1.wav
    // and so on. This works only while c is a reference into the array.
    const auto path = dir_ / (std::string("bad-") + std::to_string(&c - cases) + ".wav");
    if (!c.missing) nuvtest::WriteWholeFile(path, c.content.data(), c.content.size());
    auto graph = NewGraph();
    EXPECT_EQ(graph->RenderFile(WidePath(path).c_str(), nullptr), c.expected) << c.name;
    // The failed rendering must also take back the filters it had added.
    EXPECT_TRUE(GraphFilters(graph.Get()).empty()) << c.name;
  }
}

TEST_F(FilterGraphTest, AWaveFileWithItsDataCutShortPlaysWhatItHolds) {
  const std::string wave = nuvtest::ReadWholeFile(tone_);
  const auto cut = dir_ / "cut.wav";
  const std::string half = wave.substr(0, 44 + 22050);  // half a second of the two announced
  nuvtest::WriteWholeFile(cut, half.data(), half.size());
  PlayGraphFileToTheEnd(cut);
  // The header still announces 88200 bytes, but only the 22050 that are there may reach the
  // device, and the run must end normally.
  EXPECT_EQ(plat::NullWaveOutHistory().at(0).bytes, 22050u);
}

TEST_F(FilterGraphTest, UnregisteredClassesAndFreePinsGiveTheirResults) {
  plat::ComPtr<plat::IBaseFilter> filter;
  EXPECT_EQ(plat::CreateInstance(plat::ParseGuid("{00000000-1111-2222-3333-444444444444}"), filter),
            plat::REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(filter);

  auto graph = NewGraph();
  plat::ComPtr<plat::IBaseFilter> writer;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_FileWriter, writer), plat::S_OK);
  ASSERT_EQ(graph->AddFilter(writer.Get(), u"Writer"), plat::S_OK);
  auto in = mediatest::FirstPin(writer.Get(), plat::PINDIR_INPUT);
  ASSERT_TRUE(in);
  plat::ComPtr<plat::IPin> peer;
  // A free pin answers with an error and leaves the pointer empty.
  EXPECT_EQ(in->ConnectedTo(peer.Put()), plat::VFW_E_NOT_CONNECTED);
  EXPECT_FALSE(peer);

  plat::ComPtr<plat::IVideoWindow> video;
  ASSERT_EQ(graph.As(video), plat::S_OK);
  plat::WindowHandle drain;
  EXPECT_EQ(video->get_MessageDrain(&drain), plat::E_NOINTERFACE);

  plat::ComPtr<plat::IBaseFilter> second;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_FileWriter, second), plat::S_OK);
  // The code has its top bit clear, so it is a success: the filter was added, though not under the
  // name given. Comparing with S_OK alone would take it for a failure.
  EXPECT_EQ(graph->AddFilter(second.Get(), u"Writer"), 0x0004022D);  // renamed "Writer 0001"
  plat::ComPtr<plat::IBaseFilter> found;
  EXPECT_EQ(graph->FindFilterByName(u"Writer 0001", found.Put()), plat::S_OK);
  EXPECT_EQ(found.Get(), second.Get());
}

// The first test shows that this tone can go straight to the renderer. Here a wrapper set to 8000
// Hz and 8 bits is waiting in the graph, and Render must lead the sound through it.
TEST_F(FilterGraphTest, RenderUsesAFilterAlreadyInTheGraphFirst) {
  auto graph = NewGraph();
  plat::ComPtr<plat::IBaseFilter> wrapper;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_ACMWrapper, wrapper), plat::S_OK);
  ASSERT_EQ(graph->AddFilter(wrapper.Get(), u"Wrapper"), plat::S_OK);
  plat::ComPtr<plat::IAMStreamConfig> config;
  auto wrapperOut = mediatest::FirstPin(wrapper.Get(), plat::PINDIR_OUTPUT);
  ASSERT_EQ(wrapperOut.As(config), plat::S_OK);
  plat::MediaTypeHolder eightBit;
  plat::MediaType raw = plat::MakePcmMediaType(8000, 8, 1);
  eightBit.Take(raw);
  // Set while the wrapper has no connections, so both of them are negotiated with this format in
  // place.
  ASSERT_EQ(config->SetFormat(&eightBit.get()), plat::S_OK);

  plat::ComPtr<plat::IBaseFilter> source;
  ASSERT_EQ(graph->AddSourceFilter(WidePath(tone_).c_str(), u"Source", source.Put()), plat::S_OK);
  ASSERT_EQ(graph->Render(mediatest::FirstPin(source.Get(), plat::PINDIR_OUTPUT).Get()), plat::S_OK);
  const auto filters = GraphFilters(graph.Get());
  // Source, wrapper and renderer: Render added only the last one.
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(mediatest::ClassOf(filters[2].Get()), plat::CLSID_AudioRender);
  plat::MediaType rendered;
  auto rendererIn = mediatest::FirstPin(filters[2].Get(), plat::PINDIR_INPUT);
  ASSERT_EQ(rendererIn->ConnectionMediaType(&rendered), plat::S_OK);
  // The connection's media type is a copy the caller must free, which the holder does.
  plat::MediaTypeHolder held;
  held.Take(rendered);
  // The tone has 22050 Hz and 16 bits, so this format can have come only from the wrapper.
  EXPECT_EQ(plat::DescribeMediaType(held.get()), "Audio tag 1 8000 Hz 8 bit 1 ch");
}

}  // namespace
