// Phone clips written through encoding graphs the tests assemble as the
// media objects do: the clip reader and one decoder per stream connected by
// hand, the writer, the multiplexer and the encoders added by class, and
// the decoders' outputs rendered into them. ffprobe must read what was
// written with the right codecs, sizes, rates and duration, ffmpeg must
// decode it without a complaint, and our own reader and decoders must play
// it back (AMR included, which nothing else here can make).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/PhoneClipFilters.h"
#include "platform/media/tests/MediaTestFiles.h"
#include "platform/sound/WaveOut.h"
#include "testing/CachedOracle.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace {

using mediatest::NewGraph;
using mediatest::WidePath;

// Lists the pins of one direction in the order the filter enumerates them. If the pins cannot be
// enumerated the list is empty, so a loop over it does nothing and reports nothing.
std::vector<plat::ComPtr<plat::IPin>> EncodingPinsOf(plat::IBaseFilter* filter, plat::PinDirection dir) {
  std::vector<plat::ComPtr<plat::IPin>> pins;
  plat::ComPtr<plat::IEnumPins> e;
  if (plat::Failed(filter->EnumPins(e.Put()))) return pins;
  plat::IPin* pin = nullptr;
  // The end of the list is reported with S_FALSE, a success code, so the loop has to compare with
  // S_OK.
  while (e->Next(1, &pin, nullptr) == plat::S_OK) {
    // Next hands over a reference of its own. Adopt takes it without adding another, so the pin is
    // released when the last holder goes.
    auto held = plat::ComPtr<plat::IPin>::Adopt(pin);
    plat::PinDirection d{};
    held->QueryDirection(&d);
    if (d == dir) pins.push_back(held);
  }
  return pins;
}

// Judges a pin by the first media type it offers. A pin that offers none gives the null GUID,
// which Encode treats as not video and so as sound.
plat::GUID MajorTypeOfPin(plat::IPin* pin) {
  plat::ComPtr<plat::IEnumMediaTypes> types;
  if (plat::Failed(pin->EnumMediaTypes(types.Put()))) return {};
  plat::MediaType* mt = nullptr;
  if (types->Next(1, &mt, nullptr) != plat::S_OK) return {};
  // Copied out first, because the media type is deleted before the function returns.
  const plat::GUID major = mt->majortype;
  plat::DeleteMediaType(mt);
  return major;
}

// Failures are recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. When the class cannot be created the caller gets an empty pointer.
plat::ComPtr<plat::IBaseFilter> AddEncodingFilter(plat::IGraphBuilder* graph, const plat::CLSID& clsid,
                                                  const char16_t* name) {
  plat::ComPtr<plat::IBaseFilter> filter;
  EXPECT_EQ(plat::CreateInstance(clsid, filter), plat::S_OK);
  if (filter) {
    EXPECT_EQ(graph->AddFilter(filter.Get(), name), plat::S_OK);
  }
  return filter;
}

// One encoding: what to add for each stream (a null class leaves the
// stream out), and what to do once the graph is built.
struct ClipEncoding {
  // The default is the null GUID, which Encode compares with to decide whether the stream takes
  // part.
  plat::CLSID videoEncoder{};
  const char16_t* videoName = u"";
  plat::CLSID audioEncoder{};
  // Worth keeping exact: the narrow-band and wide-band AMR cases below use the same class and
  // differ in this name and in their source, with amr_nb at 8000 Hz expected from one and amr_wb
  // at 16000 Hz from the other.
  const char16_t* audioName = u"";
  // Called after all streams are rendered and before the graph runs. The encoder pointer is null
  // when no audio class was given.
  std::function<void(plat::IGraphBuilder*, plat::IBaseFilter* audioEncoder)> configure;
};

// The source clips are made once for the whole suite in a shared directory, and each test writes
// its own target beside them, so target names must differ between tests.
class ClipEncodingTest : public nuvtest::VirtualTimeTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new nuvtest::TempDir("encoding");
    const auto make = [](std::vector<std::string> args) {
      args.insert(args.begin(), {NUV_FFMPEG, "-nostdin", "-v", "error", "-y"});
      const auto run = nuvtest::RunOracleCached(args, dir_->path());
      ASSERT_EQ(run.exitCode, 0) << run.err;
    };
    const std::string d = dir_->path().string() + "/";
    // The small source: 176 x 144 pictures, a size H.263 allows, at 15 per second, with mono AAC
    // at 16000 Hz.
    make({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=15", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=16000", "-t", "2", "-c:v", "h263", "-c:a", "aac", "-ar", "16000", "-ac", "1",
          d + "source.3gp"});
    // The larger source, in stereo. No sample rate is given, so the sine source's default of 44100
    // Hz holds, and the AAC case below expects that rate.
    make({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "2",
          "-c:v", "mpeg4", "-c:a", "aac", "-ac", "2", d + "source.mp4"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Builds the graph, runs it to its end and stops it; the graph's result
  // of the run (EC_COMPLETE, or the error's event code), or the failure of
  // a rendering.
  static std::int32_t Encode(const std::string& source, const std::string& target, const ClipEncoding& how) {
    auto graph = NewGraph();
    // Writer, multiplexer and encoders are added before anything is rendered, because Render tries
    // filters already in the graph first. That is how the decoders' outputs find their way to the
    // file.
    auto writer = AddEncodingFilter(graph.Get(), plat::CLSID_ZRQ_Mp4FileWriterFilter, u"ZRQ_Mp4FileWriterFilter");
    plat::ComPtr<plat::IFileSinkFilter> sink;
    EXPECT_EQ(writer.As(sink), plat::S_OK);
    EXPECT_EQ(sink->SetFileName(WidePath(dir_->path() / target).c_str(), nullptr), plat::S_OK);
    AddEncodingFilter(graph.Get(), plat::CLSID_ZRQ_Mp4Mux, u"ZRQ_Mp4Mux");
    plat::ComPtr<plat::IBaseFilter> audioEncoder;
    if (how.videoEncoder != plat::CLSID{}) AddEncodingFilter(graph.Get(), how.videoEncoder, how.videoName);
    if (how.audioEncoder != plat::CLSID{}) audioEncoder = AddEncodingFilter(graph.Get(), how.audioEncoder, how.audioName);

    auto reader = AddEncodingFilter(graph.Get(), plat::CLSID_ZRQ_Mp4FileReaderFilter, u"ZRQ_Mp4FileReaderFilter");
    plat::ComPtr<plat::IFileSourceFilter> load;
    EXPECT_EQ(reader.As(load), plat::S_OK);
    EXPECT_EQ(load->Load(WidePath(dir_->path() / source).c_str(), nullptr), plat::S_OK);
    // Takes each stream of the source in turn: skip it or give it a decoder, connect that by hand,
    // and leave the way from the decoder to the writer to Render.
    for (const auto& pin : EncodingPinsOf(reader.Get(), plat::PINDIR_OUTPUT)) {
      const bool video = MajorTypeOfPin(pin.Get()) == plat::kMediaTypeVideo;
      // A stream without an encoder stays unconnected. Rendering it would send it somewhere other
      // than the file.
      if ((video ? how.videoEncoder : how.audioEncoder) == plat::CLSID{}) continue;
      auto decoder = AddEncodingFilter(graph.Get(), video ? plat::CLSID_ZRQ_Mp4VidDecFilter : plat::CLSID_ZRQ_Mp4AACAudDecFilter,
                                       video ? u"ZRQ_Mp4VidDecFilter" : u"ZRQ_Mp4AACAudDecFilter");
      EXPECT_EQ(graph->Connect(pin.Get(), mediatest::FirstPin(decoder.Get(), plat::PINDIR_INPUT).Get()), plat::S_OK);
      const plat::HRESULT rendered = graph->Render(mediatest::FirstPin(decoder.Get(), plat::PINDIR_OUTPUT).Get());
      // A failed HRESULT is negative and the event codes are positive, so a caller that expects
      // EC_COMPLETE cannot take one for the other.
      if (plat::Failed(rendered)) return rendered;
    }
    // The connections already exist at this point, so a setting that changes the encoder's output
    // format needs a reconnection to take effect.
    if (how.configure) how.configure(graph.Get(), audioEncoder.Get());
    plat::ComPtr<plat::IMediaControl> control;
    plat::ComPtr<plat::IMediaEventEx> events;
    EXPECT_EQ(graph.As(control), plat::S_OK);
    EXPECT_EQ(graph.As(events), plat::S_OK);
    EXPECT_EQ(control->Run(), plat::S_OK);
    std::int32_t code = 0;
    EXPECT_EQ(events->WaitForCompletion(-1, &code), plat::S_OK);
    // The graph is stopped before the code is returned, as callers open the written file straight
    // afterwards.
    EXPECT_EQ(control->Stop(), plat::S_OK);
    return code;
  }

  // "codec_name,width,height" of the video stream, "codec_name,sample_rate,channels" of the audio one.
  static std::string Probe(const std::string& file, const char* stream, const char* fields) {
    const auto run = nuvtest::RunOracle({NUV_FFPROBE, "-v", "error", "-select_streams", stream, "-show_entries",
                                         std::string("stream=") + fields, "-of", "csv=p=0", (dir_->path() / file).string()},
                                        dir_->path());
    // ffprobe ends its line with a newline and may leave a trailing comma. A stream that does not
    // exist prints nothing, which leaves the empty string the table uses for "none".
    std::string out = run.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ',')) out.pop_back();
    // The text keeps a failed ffprobe from looking like an absent stream, which is expected as an
    // empty string.
    return run.exitCode == 0 ? out : "ffprobe failed: " + run.err;
  }
  // Reads the duration of the container, not of one stream. Output that is no number becomes 0,
  // which then misses the expected duration.
  static double Duration(const std::string& file) {
    const auto run = nuvtest::RunOracle({NUV_FFPROBE, "-v", "error", "-show_entries", "format=duration", "-of",
                                         "default=noprint_wrappers=1:nokey=1", (dir_->path() / file).string()},
                                        dir_->path());
    return std::atof(run.out.c_str());
  }
  // What ffmpeg says when it decodes the whole file (nothing: no fault).
  // -nostdin: without it ffmpeg reads keys from its standard input while it
  // runs, and an "h" there turns on packet dumps at debug level, which this
  // check would take for complaints.
  static std::string DecodeComplaints(const std::string& file) {
    // The null output makes ffmpeg decode every stream and throw the result away, so only the
    // messages are left.
    const auto run = nuvtest::RunOracle(
        {NUV_FFMPEG, "-nostdin", "-v", "error", "-i", (dir_->path() / file).string(), "-f", "null", "-"}, dir_->path());
    // The exit code is put in front so that a failure without any message does not pass for a
    // clean decode.
    return run.exitCode == 0 ? run.err : "exit " + std::to_string(run.exitCode) + ": " + run.err;
  }

  // Set for the time between the suite's set-up and tear-down and shared by all its tests; null
  // otherwise.
  static nuvtest::TempDir* dir_;
};

nuvtest::TempDir* ClipEncodingTest::dir_ = nullptr;

// Runs each row through Encode and checks codec, format, duration and decoding. The rows cover
// both streams together, sound alone and pictures alone; a stream left out must be absent from the
// file.
TEST_F(ClipEncodingTest, EncodedClipsAreReadByFfprobeAndDecodedByFfmpegWithoutComplaint) {
  struct {
    const char* name;
    const char* source;
    ClipEncoding how;
    const char* video;  // ffprobe's "codec,width,height", or "" for none
    const char* audio;  // ffprobe's "codec,rate,channels"
  } const cases[] = {
      {"h263-amrnb.3gp", "source.3gp",
       {plat::CLSID_ZRQ_H263VidEncFilter, u"ZRQ_H263VidEncFilter", plat::CLSID_ZRQ_AmrAudEncFilter,
        u"ZRQ_AmrNbAudEncFilter", {}},
       "h263,176,144", "amr_nb,8000,1"},
      {"mpeg4-aac.mp4", "source.mp4",
       {plat::CLSID_ZRQ_Mp4VidEncFilter, u"ZRQ_Mp4VidEncFilter", plat::CLSID_ZRQ_Mp4AACAudEncFilter,
        u"ZRQ_Mp4AACAudEncFilter", {}},
       "mpeg4,320,240", "aac,44100,2"},
      {"amrwb.3gp", "source.mp4",
       {{}, u"", plat::CLSID_ZRQ_AmrAudEncFilter, u"ZRQ_AmrWbAudEncFilter", {}}, "", "amr_wb,16000,1"},
      {"mpeg4-only.mp4", "source.3gp",
       {plat::CLSID_ZRQ_Mp4VidEncFilter, u"ZRQ_Mp4VidEncFilter", {}, u"", {}}, "mpeg4,176,144", ""},
  };
  for (const auto& c : cases) {
    // Adds the row's file name to each failure message inside the loop.
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Encode(c.source, c.name, c.how), plat::EC_COMPLETE);
    EXPECT_EQ(Probe(c.name, "v:0", "codec_name,width,height"), c.video);
    EXPECT_EQ(Probe(c.name, "a:0", "codec_name,sample_rate,channels"), c.audio);
    // Both sources last 2 seconds. The tolerance has room for one picture at 10 per second, which
    // is 0.1 s.
    EXPECT_NEAR(Duration(c.name), 2.0, 0.15);
    EXPECT_EQ(DecodeComplaints(c.name), "");
  }
}

// The source's sound is 44100 Hz stereo, so a file that reads as 16000 Hz mono shows that the
// settings reached the encoder after its connections had been made.
TEST_F(ClipEncodingTest, AacSettingsMadeAfterRenderingReachTheFileThroughAReconnection) {
  // 32000 bit/s, 16000 Hz, mono, set in the order the media object sets them.
  const ClipEncoding how{{}, u"", plat::CLSID_ZRQ_Mp4AACAudEncFilter, u"ZRQ_Mp4AACAudEncFilter",
                         [](plat::IGraphBuilder* graph, plat::IBaseFilter* encoder) {
                           plat::ComPtr<plat::IMpeg4AudEnc> settings;
                           // An ASSERT in here leaves only the lambda. Encode then carries on and
                           // runs the graph, and the checks on the written file still follow.
                           ASSERT_EQ(plat::ComPtr<plat::IBaseFilter>(encoder).As(settings), plat::S_OK);
                           ASSERT_EQ(settings->setChannels(1), plat::S_OK);
                           ASSERT_EQ(settings->setSamplesPerSec(16000), plat::S_OK);
                           ASSERT_EQ(settings->setBitrate(32000), plat::S_OK);
                           // 32000 / 16000 + 1 = 3, the value the next steps build on.
                           const std::uint16_t bits = 32000 / 16000 + 1;
                           ASSERT_EQ(settings->setBitsPerSample(bits), plat::S_OK);
                           std::uint32_t unit = 1u * bits;
                           (void)settings->exchangeBlockUnit(&unit);
                           // The call's result is ignored and only the unit is checked: it must
                           // still be 3. The block align is then 2 * 3 = 6 and the bytes per
                           // second 16000 * 2 * 3 = 96000.
                           EXPECT_EQ(unit, 3u);
                           ASSERT_EQ(settings->setBlockAlign(2 * unit), plat::S_OK);
                           ASSERT_EQ(settings->setAvgBytesPerSec(16000 * 2 * unit), plat::S_OK);
                           std::uint32_t rate = 0;
                           EXPECT_EQ(settings->getSamplesPerSec(&rate), plat::S_OK);
                           EXPECT_EQ(rate, 16000u);
                           // The output was connected with the format agreed on while rendering.
                           // Reconnecting negotiates it again, now with the settings above.
                           ASSERT_EQ(graph->Reconnect(mediatest::FirstPin(encoder, plat::PINDIR_OUTPUT).Get()), plat::S_OK);
                         }};
  ASSERT_EQ(Encode("source.mp4", "set.m4a", how), plat::EC_COMPLETE);
  EXPECT_EQ(Probe("set.m4a", "a:0", "codec_name,sample_rate,channels"), "aac,16000,1");
  const double kbps = std::atof(Probe("set.m4a", "a:0", "bit_rate").c_str()) / 1000;
  // The encoder was asked for 32 kbit/s and may miss it somewhat. If ffprobe fails, its text
  // converts to 0, which the lower limit catches.
  EXPECT_GT(kbps, 20);
  EXPECT_LT(kbps, 40);
  EXPECT_EQ(DecodeComplaints("set.m4a"), "");
}

TEST_F(ClipEncodingTest, SettingsAndPicturesTheEncodersCannotTakeAreRefused) {
  plat::ComPtr<plat::IBaseFilter> aac;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_ZRQ_Mp4AACAudEncFilter, aac), plat::S_OK);
  plat::ComPtr<plat::IMpeg4AudEnc> settings;
  ASSERT_EQ(aac.As(settings), plat::S_OK);
  EXPECT_EQ(settings->setSamplesPerSec(12345), plat::E_INVALIDARG);
  // 0 and 3 are the values on either side of mono and stereo.
  EXPECT_EQ(settings->setChannels(0), plat::E_INVALIDARG);
  EXPECT_EQ(settings->setChannels(3), plat::E_INVALIDARG);
  EXPECT_EQ(settings->setBitrate(1000), plat::E_INVALIDARG);
  EXPECT_EQ(settings->exchangeBlockUnit(nullptr), plat::E_POINTER);
  // Only the AAC encoder has the settings.
  plat::ComPtr<plat::IBaseFilter> amr;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_ZRQ_AmrAudEncFilter, amr), plat::S_OK);
  EXPECT_EQ(amr.As(settings), plat::E_NOINTERFACE);

  // H.263 has its own picture sizes: 320 x 240 pictures are taken and
  // encoded at the largest phone size they cover, 176 x 144.
  auto graph = NewGraph();
  auto reader = AddEncodingFilter(graph.Get(), plat::CLSID_ZRQ_Mp4FileReaderFilter, u"reader");
  plat::ComPtr<plat::IFileSourceFilter> load;
  ASSERT_EQ(reader.As(load), plat::S_OK);
  ASSERT_EQ(load->Load(WidePath(dir_->path() / "source.mp4").c_str(), nullptr), plat::S_OK);
  auto decoder = AddEncodingFilter(graph.Get(), plat::CLSID_ZRQ_Mp4VidDecFilter, u"decoder");
  auto h263 = AddEncodingFilter(graph.Get(), plat::CLSID_ZRQ_H263VidEncFilter, u"ZRQ_H263VidEncFilter");
  for (const auto& pin : EncodingPinsOf(reader.Get(), plat::PINDIR_OUTPUT)) {
    if (MajorTypeOfPin(pin.Get()) != plat::kMediaTypeVideo) continue;
    // ConnectDirect puts no other filter in between, so success means that the two pins agree by
    // themselves. Connect could hide a refusal behind a converter.
    ASSERT_EQ(graph->ConnectDirect(pin.Get(), mediatest::FirstPin(decoder.Get(), plat::PINDIR_INPUT).Get(), nullptr),
              plat::S_OK);
  }
  ASSERT_EQ(graph->ConnectDirect(mediatest::FirstPin(decoder.Get(), plat::PINDIR_OUTPUT).Get(),
                                 mediatest::FirstPin(h263.Get(), plat::PINDIR_INPUT).Get(), nullptr),
            plat::S_OK);
  {
    // The scope releases the enumerator before the pins are disconnected.
    plat::ComPtr<plat::IEnumMediaTypes> types;
    ASSERT_EQ(mediatest::FirstPin(h263.Get(), plat::PINDIR_OUTPUT)->EnumMediaTypes(types.Put()), plat::S_OK);
    plat::MediaType* mt = nullptr;
    ASSERT_EQ(types->Next(1, &mt, nullptr), plat::S_OK);
    const plat::VideoInfoHeader* vi = plat::VideoInfoOf(*mt);
    ASSERT_NE(vi, nullptr);
    EXPECT_EQ(vi->biWidth, 176);
    // The sign of the height only tells the order of the rows, so the size is compared without it.
    EXPECT_EQ(std::abs(vi->biHeight), 144);
    plat::DeleteMediaType(mt);
  }
  // Disconnect frees only the pin it is given, so both ends of the connection are taken apart
  // before the decoder is used again.
  ASSERT_EQ(graph->Disconnect(mediatest::FirstPin(decoder.Get(), plat::PINDIR_OUTPUT).Get()), plat::S_OK);
  ASSERT_EQ(graph->Disconnect(mediatest::FirstPin(h263.Get(), plat::PINDIR_INPUT).Get()), plat::S_OK);
  // The MPEG-4 encoder takes them as they are.
  auto mpeg4 = AddEncodingFilter(graph.Get(), plat::CLSID_ZRQ_Mp4VidEncFilter, u"ZRQ_Mp4VidEncFilter");
  EXPECT_EQ(graph->ConnectDirect(mediatest::FirstPin(decoder.Get(), plat::PINDIR_OUTPUT).Get(),
                                 mediatest::FirstPin(mpeg4.Get(), plat::PINDIR_INPUT).Get(), nullptr),
            plat::S_OK);
}

// The source's sound has 16000 Hz, and narrow-band AMR brings it down to 8000 Hz. Playing the file
// at that rate for 2 seconds shows that the reader and the decoder understand what the encoder
// wrote.
TEST_F(ClipEncodingTest, OurAmrPlaysBackThroughTheReaderAndItsDecoder) {
  ASSERT_EQ(Encode("source.3gp", "speech.3gp",
                   {{}, u"", plat::CLSID_ZRQ_AmrAudEncFilter, u"ZRQ_AmrNbAudEncFilter", {}}),
            plat::EC_COMPLETE);
  // The history outlives a graph, so it is emptied to make the single entry below the one from
  // this playback.
  plat::ClearNullWaveOutHistory();
  auto graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(WidePath(dir_->path() / "speech.3gp").c_str(), nullptr), plat::S_OK);
  ASSERT_EQ(mediatest::RunGraphToEnd(graph.Get()), plat::EC_COMPLETE);
  const auto played = plat::NullWaveOutHistory();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].format.nSamplesPerSec, 8000u);
  EXPECT_EQ(played[0].format.nChannels, 1);
  // Bytes divided by bytes per second give seconds. The 0.1 s allowed are five AMR frames of 20
  // ms.
  EXPECT_NEAR(static_cast<double>(played[0].bytes) / played[0].format.nAvgBytesPerSec, 2.0, 0.1);
}

}  // namespace
