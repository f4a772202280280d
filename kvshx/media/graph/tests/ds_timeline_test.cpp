// The editing timeline: a range of a file put on the timeline, rendered by
// the engine's front end and written or shown through the graph it gives;
// the output held against the input's own samples, ffprobe and the traces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kvshx/media/graph/DSTimeLine.h"
#include "platform/com/ClassRegistry.h"
#include "platform/media/MediaFileSource.h"
#include "platform/media/VideoSurface.h"
#include "platform/media/tests/MediaTestFiles.h"
#include "platform/sound/WaveOut.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"
#include "testing/VirtualTime.h"

namespace {

using mediatest::FirstPin;
using mediatest::WidePath;

// Runs CDSTimeLine as a caller would: sources are added with a kind (2 for sound, 1 for pictures)
// and a start and stop in units of 100 ns, the timeline is rendered, and then the graph and the
// group pins are fetched. WriteGroup joins a pin to a file writer in that same graph and runs it;
// the tests compare the written file with the input, with ffprobe's answers and with trace counts.
// Pictures end on recording surfaces that share the fixture's log.
constexpr char kAudioMajorText[] = "{73647561-0000-0010-8000-00AA00389B71}";
constexpr char kVideoMajorText[] = "{73646976-0000-0010-8000-00AA00389B71}";
// The fixture's surface provider does not look at the handle it gets, so the test creates no
// window for this owner.
constexpr plat::WindowHandle kTimelineOwner{0x0000000100000071ull};

class DSTimeLineTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    // The lambda holds the fixture's this pointer and its surfaces write to log_, so the provider
    // it replaces is kept in previous_ and has to be put back before the fixture goes.
    previous_ = plat::SetVideoSurfaceProvider([this](plat::WindowHandle) -> std::unique_ptr<plat::VideoSurface> {
      return std::make_unique<mediatest::RecordingSurface>(log_);
    });
  }
  void TearDown() override {
    plat::SetVideoSurfaceProvider(std::move(previous_));
    VirtualTimeTest::TearDown();
  }

  std::filesystem::path Tone(const std::string& name, std::uint32_t rate, int bits, int channels, double seconds) {
    const auto path = dir_ / name;
    // EXPECT and not ASSERT: the ASSERT macros return without a value and cannot stand in a
    // function that returns a path. The test therefore goes on after a failure here.
    EXPECT_TRUE(mediatest::MakeToneWave(path, rate, bits, channels, seconds, dir_.path()));
    return path;
  }

  // Connects the pin to a file writer in the timeline's graph, runs the graph
  // to its end and gives the file written.
  std::filesystem::path WriteGroup(plat::IGraphBuilder* graph, plat::IPin* pin, const std::string& name) {
    const auto out = dir_ / name;
    plat::ComPtr<plat::IBaseFilter> writer;
    EXPECT_EQ(plat::CreateInstance(plat::CLSID_FileWriter, writer), plat::S_OK);
    // The graph connects pins of filters it holds, so the writer is added before Connect is called
    // on its input pin.
    EXPECT_EQ(graph->AddFilter(writer.Get(), u"Writer"), plat::S_OK);
    plat::ComPtr<plat::IFileSinkFilter> sink;
    EXPECT_EQ(writer.As(sink), plat::S_OK);
    EXPECT_EQ(sink->SetFileName(WidePath(out).c_str(), nullptr), plat::S_OK);
    // The temporary that FirstPin returns lives to the end of the full expression, so the raw
    // pointer stays good for the whole call.
    EXPECT_EQ(graph->Connect(pin, FirstPin(writer.Get(), plat::PINDIR_INPUT).Get()), plat::S_OK);
    EXPECT_EQ(mediatest::RunGraphToEnd(graph), plat::EC_COMPLETE);
    return out;
  }

  // Takes the first media type the pin offers, or gives an empty holder when there is none; the
  // tests therefore check the format before they read through it.
  static plat::MediaTypeHolder PinType(plat::IPin* pin) {
    plat::ComPtr<plat::IEnumMediaTypes> types;
    plat::MediaTypeHolder holder;
    if (plat::Failed(pin->EnumMediaTypes(types.Put()))) return holder;
    plat::MediaType* mt = nullptr;
    if (types->Next(1, &mt, nullptr) == plat::S_OK) {
      (void)holder.Assign(*mt);
      // The caller of Next owns the type it is handed, so it is freed here, after the holder has
      // been filled from it.
      plat::DeleteMediaType(mt);
    }
    return holder;
  }

  nuvtest::TempDir dir_{"timeline"};
  nuvtest::TraceCapture trace_{dir_.path()};
  mediatest::SurfaceLog log_;
  plat::VideoSurfaceProvider previous_;
};

TEST_F(DSTimeLineTest, TwoToFiveSecondsArePlacedAtZeroAndComeOutAsTheFilesOwnSamples) {
  const auto in = Tone("tone.wav", 22050, 16, 1, 6.0);
  kvshx::CDSTimeLine timeline(trace_.client());
  ASSERT_TRUE(timeline.IsValid());
  ASSERT_EQ(timeline.ClearAll(), plat::S_OK);
  // 20'000'000 units of 100 ns are 2 s and 50'000'000 are 5 s, so 3 s of the 6 s tone are asked
  // for.
  ASSERT_EQ(timeline.AddFileAsSource(WidePath(in).c_str(), 2, 20'000'000, 50'000'000), plat::S_OK);
  ASSERT_EQ(timeline.RenderTimeLine(), plat::S_OK);
  plat::ComPtr<plat::IGraphBuilder> graph;
  ASSERT_EQ(timeline.GetFilterGraph(graph.Put()), plat::S_OK);
  plat::ComPtr<plat::IPin> pin;
  ASSERT_EQ(timeline.GetAudioOutputPin(pin.Put()), plat::S_OK);
  ASSERT_TRUE(pin);
  // A PCM file keeps its exact format through the group.
  const plat::MediaTypeHolder type = PinType(pin.Get());
  const plat::WaveFormatEx* wf = plat::WaveFormatOf(type.get());
  ASSERT_NE(wf, nullptr);
  EXPECT_EQ(wf->nSamplesPerSec, 22050u);
  EXPECT_EQ(wf->wBitsPerSample, 16);
  EXPECT_EQ(wf->nChannels, 1);

  const auto out = WriteGroup(graph.Get(), pin.Get(), "cut.wav");
  const double seconds = std::atof(mediatest::ProbeStream(out, "duration", dir_.path()).c_str());
  // The slack is one sample at 22050 Hz. Text from ffprobe that is no number becomes 0 in atof and
  // fails here.
  EXPECT_NEAR(seconds, 3.0, 1.0 / 22050);
  const std::vector<std::int16_t> whole = mediatest::ReadPcm16Samples(in);
  const std::vector<std::int16_t> cut = mediatest::ReadPcm16Samples(out);
  // One channel, so 3 s are 66150 values. This has to hold before the next check, because
  // std::equal with three iterators does not watch the end of the second range: it reads from
  // 44100 up to 110250, inside the input's 132300 samples.
  ASSERT_EQ(cut.size(), 3u * 22050u);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin() + 2 * 22050));

  EXPECT_EQ(trace_.Count("L1 DirectShow ES : Clearing timeline"), 1u);
  EXPECT_EQ(trace_.Count("L1 DirectShow ES : Adding file " + in.string() + " to timeline"), 1u);
  EXPECT_EQ(trace_.Count(std::string("L2 DirectShow ES : Getting group output pin for type ") + kAudioMajorText), 1u);
  EXPECT_EQ(trace_.Count("Error Method"), 0u);
}

TEST_F(DSTimeLineTest, TheWholeStreamWithoutBoundsAndAnotherExactPcmFormat) {
  const auto in = Tone("stereo8.wav", 11025, 8, 2, 1.5);
  kvshx::CDSTimeLine timeline(trace_.client());
  // With -1 for both bounds the whole stream is taken. A new timeline accepts its first source
  // without a ClearAll before it.
  ASSERT_EQ(timeline.AddFileAsSource(WidePath(in).c_str(), 2, -1, -1), plat::S_OK);
  ASSERT_EQ(timeline.RenderTimeLine(), plat::S_OK);
  plat::ComPtr<plat::IGraphBuilder> graph;
  plat::ComPtr<plat::IPin> pin;
  ASSERT_EQ(timeline.GetFilterGraph(graph.Put()), plat::S_OK);
  ASSERT_EQ(timeline.GetAudioOutputPin(pin.Put()), plat::S_OK);
  const auto out = WriteGroup(graph.Get(), pin.Get(), "whole.wav");
  EXPECT_EQ(mediatest::ProbeStream(out, "codec_name", dir_.path()), "pcm_u8");
  EXPECT_EQ(mediatest::ProbeStream(out, "sample_rate", dir_.path()), "11025");
  EXPECT_EQ(mediatest::ProbeStream(out, "channels", dir_.path()), "2");
  // 44 bytes is the length of a plain WAVE header; starting behind it compares the sample data
  // byte for byte and leaves the headers out.
  EXPECT_EQ(nuvtest::ReadWholeFile(out).substr(44), nuvtest::ReadWholeFile(in).substr(44));
}

// A clip: its stream 0 is the H.263 video, so both groups get only a major
// type and the engine chooses their uncompressed forms; the range cuts both.
TEST_F(DSTimeLineTest, AClipsSoundAndPicturesAreCutToTheRangeInTheEnginesOwnForms) {
  const auto clip = dir_ / "clip.3gp";
  const auto made = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc=size=176x144:rate=15", "-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=16000", "-t", "1.5", "-c:v", "h263", "-c:a",
                                        "aac", "-ar", "16000", "-ac", "1", clip.string()},
                                       dir_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  kvshx::CDSTimeLine timeline(trace_.client());
  // Sound and pictures get the same range, 0.2 s to 0.8 s, which is where the 0.6 s and the nine
  // pictures expected below come from.
  ASSERT_EQ(timeline.AddFileAsSource(WidePath(clip).c_str(), 2, 2'000'000, 8'000'000), plat::S_OK);
  ASSERT_EQ(timeline.AddFileAsSource(WidePath(clip).c_str(), 1, 2'000'000, 8'000'000), plat::S_OK);
  ASSERT_EQ(timeline.RenderTimeLine(), plat::S_OK);
  plat::ComPtr<plat::IGraphBuilder> graph;
  plat::ComPtr<plat::IPin> audio, video;
  ASSERT_EQ(timeline.GetFilterGraph(graph.Put()), plat::S_OK);
  ASSERT_EQ(timeline.GetAudioOutputPin(audio.Put()), plat::S_OK);
  ASSERT_EQ(timeline.GetVideoOutputPin(video.Put()), plat::S_OK);
  EXPECT_EQ(trace_.Count(std::string("Getting group output pin for type ") + kVideoMajorText), 1u);

  const plat::MediaTypeHolder picture = PinType(video.Get());
  // This has to stop the test on failure, as the next line reads through the pointer to the video
  // header.
  ASSERT_TRUE(plat::IsRgbVideo(picture.get()));
  EXPECT_EQ(plat::VideoInfoOf(picture.get())->biWidth, 176);
  const plat::MediaTypeHolder sound = PinType(audio.Get());
  ASSERT_TRUE(plat::IsPcmAudio(sound.get()));
  EXPECT_EQ(plat::WaveFormatOf(sound.get())->nSamplesPerSec, 16000u);

  // The picture branch is completed before WriteGroup runs the graph, since that single run has to
  // carry both the pictures and the sound.
  ASSERT_EQ(graph->Render(video.Get()), plat::S_OK);
  plat::ComPtr<plat::IVideoWindow> window;
  ASSERT_EQ(graph.As(window), plat::S_OK);
  ASSERT_EQ(window->put_Owner(kTimelineOwner), plat::S_OK);
  const auto out = WriteGroup(graph.Get(), audio.Get(), "clip-cut.wav");
  const double seconds = std::atof(mediatest::ProbeStream(out, "duration", dir_.path()).c_str());
  EXPECT_NEAR(seconds, 0.6, 1.0 / 16000);
  // The surfaces write to this log, so its mutex is held while the frames are counted.
  std::lock_guard lock(log_.mutex);
  // Picture k starts at k/15 s: k = 3 is 0.2 s and k = 12 is 0.8 s, which is already outside, so 3
  // to 11 remain.
  EXPECT_EQ(log_.frames.size(), 9u) << "the pictures starting at 0.2 s up to 0.8 s, at 15 a second";
}

TEST_F(DSTimeLineTest, PinsBeforeRenderingAndKindsWithoutAGroupAreRefused) {
  const auto in = Tone("short.wav", 8000, 16, 1, 1.0);
  kvshx::CDSTimeLine timeline(trace_.client());
  plat::ComPtr<plat::IPin> pin;
  EXPECT_EQ(timeline.GetAudioOutputPin(pin.Put()), plat::E_FAIL);
  EXPECT_FALSE(pin);
  // Before rendering, the refusal comes without this warning. The warning belongs to a rendered
  // timeline that has no group of the kind asked for, as the video request further down shows.
  EXPECT_EQ(trace_.Count("Group output pin not found"), 0u);
  plat::ComPtr<plat::IGraphBuilder> graph;
  EXPECT_EQ(timeline.GetFilterGraph(graph.Put()), plat::E_UNEXPECTED);
  EXPECT_FALSE(graph);

  ASSERT_EQ(timeline.AddFileAsSource(WidePath(in).c_str(), 2, -1, -1), plat::S_OK);
  ASSERT_EQ(timeline.RenderTimeLine(), plat::S_OK);
  EXPECT_EQ(timeline.GetVideoOutputPin(pin.Put()), plat::E_FAIL);
  EXPECT_FALSE(pin);
  EXPECT_EQ(trace_.Count(std::string("W2 DirectShow ES : Group output pin not found for type ") + kVideoMajorText), 1u);

  // Reused for another range: cleared, then rendered again from scratch.
  ASSERT_EQ(timeline.ClearAll(), plat::S_OK);
  ASSERT_EQ(timeline.AddFileAsSource(WidePath(in).c_str(), 2, 0, 5'000'000), plat::S_OK);
  ASSERT_EQ(timeline.RenderTimeLine(), plat::S_OK);
  ASSERT_EQ(timeline.GetFilterGraph(graph.Put()), plat::S_OK);
  ASSERT_EQ(timeline.GetAudioOutputPin(pin.Put()), plat::S_OK);
  const auto out = WriteGroup(graph.Get(), pin.Get(), "again.wav");
  // 5'000'000 units are 0.5 s, which is 4000 samples at 8000 Hz. Had the first source survived
  // ClearAll, its full second would show up as a different count.
  EXPECT_EQ(mediatest::ReadPcm16Samples(out).size(), 4000u);
}

TEST_F(DSTimeLineTest, FilesWithoutMediaAndATimelineThatCouldNotBeMadeAreTraced) {
  const auto text = dir_ / "notes.wav";
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // the timeline opens the file.
  std::ofstream(text) << "not a sound";
  {
    kvshx::CDSTimeLine timeline(trace_.client());
    EXPECT_TRUE(plat::Failed(timeline.AddFileAsSource(WidePath(text).c_str(), 2, -1, -1)));
    EXPECT_EQ(trace_.Count("E2 Error Method CDSTimeLine::AddFileAsSource / Function IMediaDet::put_Filename"), 1u);
  }
  // Creating the timeline class fails from here to the end of the test. The registration has to
  // come before the constructor below, which is where the creation is tried and traced.
  plat::ClassRegistration failing(plat::CLSID_AMTimeline, [](const plat::IID&, void** out) {
    *out = nullptr;
    return plat::E_OUTOFMEMORY;
  });
  kvshx::CDSTimeLine invalid(trace_.client());
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(trace_.Count("E2 Error Method CDSTimeLine::CreateTimeLine / Function CoCreateInstance"), 1u);
  const auto in = Tone("any.wav", 8000, 16, 1, 0.5);
  // Adding and clearing answer S_OK even without a timeline, so a caller learns of the failure
  // from IsValid or from the pin request and not from these codes.
  EXPECT_EQ(invalid.AddFileAsSource(WidePath(in).c_str(), 2, -1, -1), plat::S_OK);
  EXPECT_EQ(invalid.ClearAll(), plat::S_OK);
  plat::ComPtr<plat::IPin> pin;
  EXPECT_EQ(invalid.GetAudioOutputPin(pin.Put()), plat::E_FAIL);
}

}  // namespace
