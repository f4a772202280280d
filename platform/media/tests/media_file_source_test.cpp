// The system media source against ffmpeg: MP3, AVI, MPEG, WMV and GIF files
// made by ffmpeg are read through the graph, their sound written by the file
// writer and their pictures shown on a recording surface; both must match
// ffmpeg's own decoding of the same file (sound within 1 LSB RMS, pictures
// with a PSNR of at least 45 dB). Files it must not take, and damaged ones,
// give the graph's results.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/media/MediaFileSource.h"
#include "platform/media/PhoneClipFilters.h"
#include "platform/media/SystemFilters.h"
#include "platform/media/VideoSurface.h"
#include "platform/media/tests/MediaTestFiles.h"
#include "platform/sound/WaveOut.h"
#include "testing/CachedOracle.h"
#include "testing/MediaProbe.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace {

using mediatest::FirstPin;
using mediatest::NewGraph;
using mediatest::WidePath;

// Any owner will do here: the provider installed in SetUp ignores the handle it is given and
// returns a recording surface for whatever window is asked about.
constexpr plat::WindowHandle kSourceOwner{0x0000000100000061ull};

// One file to make and what must come out of it. The flags drive both sides: sound adds a tone to
// ffmpeg's inputs and demands an "Audio" pin, a width above 0 adds a test picture and demands a
// "Video" pin, and where either is unset the test expects that pin to be absent.
struct SourceFileCase {
  const char* name;
  std::vector<std::string> encode;  // ffmpeg's arguments after the inputs
  bool sound;
  int width, height;  // 0: no pictures
  // A file of the tests' data folder instead of one ffmpeg makes.
  const char* fixture = nullptr;
};

// The order matters: Mp3File takes the first entry and the damaged-file test takes the AVI by
// index 1. New cases belong at the end.
std::vector<SourceFileCase> SourceFileCases() {
  return {
      {"tone.mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-ac", "2", "-ar", "44100"}, true, 0, 0},
      {"clip.avi", {"-c:v", "mpeg4", "-c:a", "pcm_s16le", "-ac", "1", "-ar", "22050"}, true, 160, 120},
      {"clip.mpg", {"-c:v", "mpeg1video", "-c:a", "mp2", "-ac", "2", "-ar", "44100", "-f", "mpeg"}, true, 176, 144},
      {"clip.wmv", {"-c:v", "wmv2", "-c:a", "wmav2", "-ac", "1", "-ar", "22050"}, true, 160, 120},
      {"anim.gif", {"-c:v", "gif"}, false, 64, 48},
      // ffmpeg's MPEG muxer sometimes leaves the last pictures without a
      // presentation time: the container's duration then reads 35 ms short
      // of what the file holds, and the whole file must still play.
      {"untimed-tail.mpg", {}, true, 176, 144, "clip-untimed-tail.mpg"},
  };
}

// The folder is shared by the whole suite, so a file made for one test serves the later ones; the
// surface log and the saved provider belong to a single test.
class MediaFileSourceTest : public nuvtest::VirtualTimeTest {
 protected:
  static void SetUpTestSuite() { dir_ = new nuvtest::TempDir("sources"); }
  // The case's file, made by ffmpeg the first time a test of this process asks.
  static std::filesystem::path SourceFile(const SourceFileCase& c) {
    // The name alone decides whether a file is already made, so two cases with different arguments
    // must not share a name.
    const auto path = dir_->path() / c.name;
    if (std::filesystem::exists(path)) return path;
    // The fixture is copied under the case's own name because FfmpegDecoded looks for its input in
    // this folder by that name. Its encode arguments stay empty, as they are never reached.
    if (c.fixture != nullptr) {
      std::filesystem::copy_file(std::filesystem::path(NUV_MEDIA_TEST_DATA) / c.fixture, path);
      return path;
    }
    std::vector<std::string> args = {NUV_FFMPEG, "-nostdin", "-v", "error", "-y"};
    if (c.width > 0) {
      const std::string name = c.name;
      // MPEG-1 allows only a fixed set of picture rates, 25 among them but not 10 or 5. GIF counts
      // delays in hundredths of a second, which 5 a second fits exactly. With the 1.2 seconds
      // below this makes 30 pictures for clip.mpg, 6 for anim.gif and 12 for the AVI and WMV.
      const std::string rate = name.ends_with(".mpg") ? "25" : name.ends_with(".gif") ? "5" : "10";
      args.insert(args.end(), {"-f", "lavfi", "-i",
                               "testsrc=size=" + std::to_string(c.width) + "x" + std::to_string(c.height) + ":rate=" + rate});
    }
    if (c.sound) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"});
    // Both generated inputs are endless, so this limit is what makes ffmpeg stop. It stands after
    // the inputs and therefore applies to the output file.
    args.insert(args.end(), {"-t", "1.2"});
    // ffmpeg applies options to the file named next, so the case's arguments must come before the
    // output path.
    args.insert(args.end(), c.encode.begin(), c.encode.end());
    args.push_back(path.string());
    const auto run = nuvtest::RunOracleCached(args, dir_->path());
    // An EXPECT and not an ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that has a result.
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    return path;
  }
  static std::filesystem::path Mp3File() { return SourceFile(SourceFileCases().front()); }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // The sound history outlives a single graph, and tests here demand exactly one entry in it, so
  // it is emptied before each test. The provider gives out a new surface per request, all of them
  // recording into this test's log_.
  void SetUp() override {
    VirtualTimeTest::SetUp();
    plat::ClearNullWaveOutHistory();
    // The lambda holds this fixture's address, so it must not stay installed after the test; the
    // provider it replaces is kept for TearDown to put back.
    previous_ = plat::SetVideoSurfaceProvider([this](plat::WindowHandle) -> std::unique_ptr<plat::VideoSurface> {
      return std::make_unique<mediatest::RecordingSurface>(log_);
    });
  }
  void TearDown() override {
    plat::SetVideoSurfaceProvider(std::move(previous_));
    VirtualTimeTest::TearDown();
  }

  // ffmpeg's own decoding of the file: pictures as BGRA, sound as 16-bit
  // samples at the stream's rate and channels.
  static std::vector<std::uint8_t> FfmpegDecoded(const std::string& name, bool pictures) {
    // The suffix is added to the full file name, so the two decodings of clip.avi become
    // clip.avi.bgra and clip.avi.s16 and do not overwrite each other.
    const auto raw = dir_->path() / (name + (pictures ? ".bgra" : ".s16"));
    std::vector<std::string> args = {NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", (dir_->path() / name).string()};
    if (pictures) {
      // Passthrough writes the decoded pictures as they come, with none repeated or dropped to
      // even out the rate; otherwise the picture count could not be compared. The scaler flags fix
      // how colours are converted, on which the pixel comparison depends.
      args.insert(args.end(), {"-an", "-fps_mode", "passthrough", "-sws_flags", "bilinear+accurate_rnd", "-f",
                               "rawvideo", "-pix_fmt", "bgra"});
    } else {
      // No rate or channel count is given, so ffmpeg keeps the stream's own and the samples line
      // up with ours one to one.
      args.insert(args.end(), {"-vn", "-f", "s16le", "-c:a", "pcm_s16le"});
    }
    args.push_back(raw.string());
    const auto run = nuvtest::RunOracleCached(args, dir_->path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string bytes = nuvtest::ReadWholeFile(raw);
    return {bytes.begin(), bytes.end()};
  }

  static nuvtest::TempDir* dir_;
  // The surfaces add to this log while a graph runs, so the tests hold its mutex whenever they
  // touch the frames.
  mediatest::SurfaceLog log_;
  plat::VideoSurfaceProvider previous_;
};

nuvtest::TempDir* MediaFileSourceTest::dir_ = nullptr;

// The result of FindPin is dropped on purpose: callers test the pointer, which is empty when the
// filter has no pin of that name.
plat::ComPtr<plat::IPin> PinNamed(plat::IBaseFilter* filter, const char16_t* name) {
  plat::ComPtr<plat::IPin> pin;
  (void)filter->FindPin(name, pin.Put());
  return pin;
}

TEST_F(MediaFileSourceTest, SoundAndPicturesComeOutAsFfmpegDecodesThem) {
  for (const SourceFileCase& c : SourceFileCases()) {
    SCOPED_TRACE(c.name);
    {
      // One log serves all the cases of the loop, so pictures of the case before would spoil the
      // count. The block ends the lock before the graph runs.
      std::lock_guard lock(log_.mutex);
      log_.frames.clear();
    }
    auto graph = NewGraph();
    plat::ComPtr<plat::IBaseFilter> source;
    ASSERT_EQ(graph->AddSourceFilter(WidePath(SourceFile(c)).c_str(), u"Source", source.Put()), plat::S_OK);
    // The graph picks the source filter itself from the file, so the class is checked before the
    // comparison means anything.
    EXPECT_EQ(mediatest::ClassOf(source.Get()), plat::CLSID_MediaFileSource);
    const auto written = dir_->path() / (std::string(c.name) + ".ours.wav");
    if (c.sound) {
      plat::ComPtr<plat::IBaseFilter> writer;
      ASSERT_EQ(plat::CreateInstance(plat::CLSID_FileWriter, writer), plat::S_OK);
      ASSERT_EQ(graph->AddFilter(writer.Get(), u"Writer"), plat::S_OK);
      plat::ComPtr<plat::IFileSinkFilter> sink;
      ASSERT_EQ(writer.As(sink), plat::S_OK);
      ASSERT_EQ(sink->SetFileName(WidePath(written).c_str(), nullptr), plat::S_OK);
      auto audio = PinNamed(source.Get(), u"Audio");
      ASSERT_TRUE(audio);
      // The writer is connected straight to the sound pin, so the samples reach a file and can be
      // compared, instead of going to a sound device.
      ASSERT_EQ(graph->Connect(audio.Get(), FirstPin(writer.Get(), plat::PINDIR_INPUT).Get()), plat::S_OK);
    } else {
      EXPECT_FALSE(PinNamed(source.Get(), u"Audio"));
    }
    if (c.width > 0) {
      auto video = PinNamed(source.Get(), u"Video");
      ASSERT_TRUE(video);
      // Rendering only this pin leaves the sound path to the writer as it was connected above.
      ASSERT_EQ(graph->Render(video.Get()), plat::S_OK);
      plat::ComPtr<plat::IVideoWindow> window;
      ASSERT_EQ(graph.As(window), plat::S_OK);
      ASSERT_EQ(window->put_Owner(kSourceOwner), plat::S_OK);
    } else {
      EXPECT_FALSE(PinNamed(source.Get(), u"Video")) << "a sound file's cover is no video";
    }
    ASSERT_EQ(mediatest::RunGraphToEnd(graph.Get()), plat::EC_COMPLETE);

    if (c.sound) {
      const std::vector<std::uint8_t> theirsBytes = FfmpegDecoded(c.name, false);
      // Two bytes make one sample; copying them into a vector of 16-bit values avoids reading the
      // byte buffer through a pointer of another type.
      std::vector<std::int16_t> theirs(theirsBytes.size() / 2);
      std::memcpy(theirs.data(), theirsBytes.data(), theirs.size() * 2);
      const std::vector<std::int16_t> ours = mediatest::ReadPcm16Samples(written);
      ASSERT_FALSE(ours.empty());
      // The counts are compared as well as the difference, so sound that is missing or added at
      // the end is caught. As an EXPECT it still lets the difference be reported.
      EXPECT_EQ(ours.size(), theirs.size());
      EXPECT_LE(mediatest::RmsDifference(ours, theirs), 1.0);
    }
    if (c.width > 0) {
      const std::vector<std::uint8_t> reference = FfmpegDecoded(c.name, true);
      // Four bytes a pixel: 160 by 120 gives 76800 bytes, so the 12 pictures of clip.avi make a
      // reference of 921600 bytes.
      const std::size_t pictureBytes = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 4;
      ASSERT_GT(reference.size(), 0u);
      std::lock_guard lock(log_.mutex);
      // This must stop the test on a mismatch, since the loop below uses the frame index to step
      // through the reference and would run past its end with too many frames.
      ASSERT_EQ(log_.frames.size(), reference.size() / pictureBytes);
      for (std::size_t i = 0; i < log_.frames.size(); ++i) {
        // A recorded pixel is one element while the reference counts bytes, hence the factor 4.
        // The size is settled before the two pictures are compared.
        ASSERT_EQ(log_.frames[i]->pixels.size() * 4, pictureBytes);
        EXPECT_GE(mediatest::PictureSnr(*log_.frames[i], reference.data() + i * pictureBytes), 45.0) << "picture " << i;
      }
    }
  }
}

// An AAC sound in an M4A file is the clip reader's, decoded by the clip
// AAC decoder; its first sound is whole (the encoder's priming packet, before
// time 0, is read and dropped, not skipped).
TEST_F(MediaFileSourceTest, AnM4aIsTheClipReadersAndDecodesAsFfmpegDecodesIt) {
  // Kept out of SourceFileCases because the graph gives this file to another source class, whose
  // output is still encoded and needs a decoder before the writer.
  const SourceFileCase m4a{"sound.m4a", {"-c:a", "aac", "-b:a", "96k", "-ac", "2", "-ar", "44100"}, true, 0, 0};
  auto graph = NewGraph();
  plat::ComPtr<plat::IBaseFilter> source;
  ASSERT_EQ(graph->AddSourceFilter(WidePath(SourceFile(m4a)).c_str(), u"Source", source.Put()), plat::S_OK);
  EXPECT_EQ(mediatest::ClassOf(source.Get()), plat::CLSID_ZRQ_Mp4FileReaderFilter);
  plat::ComPtr<plat::IBaseFilter> writer;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_FileWriter, writer), plat::S_OK);
  ASSERT_EQ(graph->AddFilter(writer.Get(), u"Writer"), plat::S_OK);
  plat::ComPtr<plat::IFileSinkFilter> sink;
  ASSERT_EQ(writer.As(sink), plat::S_OK);
  const auto written = dir_->path() / "sound.m4a.ours.wav";
  ASSERT_EQ(sink->SetFileName(WidePath(written).c_str(), nullptr), plat::S_OK);
  // The writer takes any stream, so the decoder is put in by hand.
  plat::ComPtr<plat::IBaseFilter> decoder;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_ZRQ_Mp4AACAudDecFilter, decoder), plat::S_OK);
  ASSERT_EQ(graph->AddFilter(decoder.Get(), u"ZRQ_Mp4AACAudDecFilter"), plat::S_OK);
  ASSERT_EQ(graph->Connect(FirstPin(source.Get(), plat::PINDIR_OUTPUT).Get(),
                           FirstPin(decoder.Get(), plat::PINDIR_INPUT).Get()),
            plat::S_OK);
  ASSERT_EQ(graph->Connect(FirstPin(decoder.Get(), plat::PINDIR_OUTPUT).Get(),
                           FirstPin(writer.Get(), plat::PINDIR_INPUT).Get()),
            plat::S_OK);
  ASSERT_EQ(mediatest::RunGraphToEnd(graph.Get()), plat::EC_COMPLETE);
  const std::vector<std::uint8_t> theirsBytes = FfmpegDecoded("sound.m4a", false);
  std::vector<std::int16_t> theirs(theirsBytes.size() / 2);
  std::memcpy(theirs.data(), theirsBytes.data(), theirs.size() * 2);
  const std::vector<std::int16_t> ours = mediatest::ReadPcm16Samples(written);
  ASSERT_FALSE(ours.empty());
  // Equal counts show that dropping the priming packet neither removed real sound nor left extra
  // samples in front.
  EXPECT_EQ(ours.size(), theirs.size());
  EXPECT_LE(mediatest::RmsDifference(ours, theirs), 1.0);
}

// The length is checked twice against ffprobe: as the graph states it before playing, and as the
// bytes that reached the sound output.
TEST_F(MediaFileSourceTest, AnMp3PlaysThroughRenderFileAsLongAsFfprobeSays) {
  auto graph = NewGraph();
  const auto file = Mp3File();
  ASSERT_EQ(graph->RenderFile(WidePath(file).c_str(), nullptr), plat::S_OK);
  plat::ComPtr<plat::IMediaSeeking> seeking;
  ASSERT_EQ(graph.As(seeking), plat::S_OK);
  std::int64_t duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), plat::S_OK);
  const double probed = std::atof(mediatest::ProbeStream(file, "duration", dir_->path()).c_str());
  // Durations count units of 100 ns, 10,000,000 to the second. The tolerance of 0.03 s is a little
  // over one MP3 frame, 1152 samples at 44100 Hz or about 26 ms.
  EXPECT_NEAR(static_cast<double>(duration) / plat::kUnitsPerSecond, probed, 0.03);
  ASSERT_EQ(mediatest::RunGraphToEnd(graph.Get()), plat::EC_COMPLETE);
  const auto played = plat::NullWaveOutHistory();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].format.nSamplesPerSec, 44100u);
  EXPECT_EQ(played[0].format.nChannels, 2);
  // Bytes divided by the format's bytes per second give the seconds played, whatever the sample
  // size.
  EXPECT_NEAR(static_cast<double>(played[0].bytes) / played[0].format.nAvgBytesPerSec, probed, 0.05);
}

// What it must refuse: no media at all, text that libavformat would show as
// a picture, files cut short. Damaged files never crash; a file cut inside
// its data still plays what is there.
TEST_F(MediaFileSourceTest, FilesWithoutMediaAreRefusedAndDamagedOnesPlayWhatIsThere) {
  // The stream is a temporary, so the file is closed at the end of the statement and complete
  // before anything loads it. Binary mode keeps the bytes unchanged.
  const auto write = [](const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  };
  const std::string mp3 = nuvtest::ReadWholeFile(Mp3File());
  const std::string avi = nuvtest::ReadWholeFile(SourceFile(SourceFileCases()[1]));
  write(dir_->path() / "empty.mp3", "");
  write(dir_->path() / "notes.txt", "Shopping list\n\x1b[31mred\x1b[0m milk, bread\n");
  // An AVI's main header chunk reaches past byte 64, so this file starts like a real one but ends
  // before any stream is described.
  write(dir_->path() / "header.avi", avi.substr(0, 64));
  // The MP3 has a constant bit rate, so half its bytes hold about half its 1.2 seconds, the 0.6
  // expected at the end of this test.
  write(dir_->path() / "half.mp3", mp3.substr(0, mp3.size() / 2));
  for (const char* refused : {"empty.mp3", "notes.txt", "header.avi"}) {
    SCOPED_TRACE(refused);
    plat::ComPtr<plat::IBaseFilter> source;
    // Each file is tried twice: loaded directly into the source, and rendered by a graph, which
    // could choose another filter for it.
    ASSERT_EQ(plat::CreateInstance(plat::CLSID_MediaFileSource, source), plat::S_OK);
    plat::ComPtr<plat::IFileSourceFilter> load;
    ASSERT_EQ(source.As(load), plat::S_OK);
    EXPECT_TRUE(plat::Failed(load->Load(WidePath(dir_->path() / refused).c_str(), nullptr)));
    auto graph = NewGraph();
    EXPECT_TRUE(plat::Failed(graph->RenderFile(WidePath(dir_->path() / refused).c_str(), nullptr)));
    // A failed RenderFile must also take back the filters it added while trying.
    EXPECT_TRUE(mediatest::GraphFilters(graph.Get()).empty());
  }
  plat::ComPtr<plat::IBaseFilter> source;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_MediaFileSource, source), plat::S_OK);
  plat::ComPtr<plat::IFileSourceFilter> load;
  ASSERT_EQ(source.As(load), plat::S_OK);
  // Win32 error 2 is "file not found"; a missing file has to be told apart from one that cannot be
  // read as media.
  EXPECT_EQ(load->Load(WidePath(dir_->path() / "missing.mp3").c_str(), nullptr), plat::HResultFromWin32(2));

  auto graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(WidePath(dir_->path() / "half.mp3").c_str(), nullptr), plat::S_OK);
  ASSERT_EQ(mediatest::RunGraphToEnd(graph.Get()), plat::EC_COMPLETE);
  const auto played = plat::NullWaveOutHistory();
  // A single entry also shows that none of the refused files above got as far as the sound output.
  ASSERT_EQ(played.size(), 1u);
  EXPECT_NEAR(static_cast<double>(played[0].bytes) / played[0].format.nAvgBytesPerSec, 0.6, 0.1);
}

// The range source the editing services put in front of a group: a part of
// a file, moved on the output's time line, in the group's exact format.
TEST_F(MediaFileSourceTest, ARangeIsCutToTheSampleAndMovedToItsPlace) {
  // Four seconds at 8000 Hz, one channel, so the whole file holds 32000 samples.
  const auto in = dir_->path() / "range.wav";
  ASSERT_TRUE(mediatest::MakeToneWave(in, 8000, 16, 1, 4.0, dir_->path()));
  const std::vector<std::int16_t> whole = mediatest::ReadPcm16Samples(in);
  struct RangeCase {
    const char* name;
    // Times are in units of 100 ns, and a stop of -1 means the end of the file: from 25,000,000,
    // or 2.5 s, to the end at 4 s leaves 1.5 s.
    plat::ReferenceTime mediaStart, mediaStop, outputStart;
    std::uint32_t rate;
    std::uint16_t bits, channels;
    double seconds;  // what the writer's file holds
  } const cases[] = {
      {"exact format", 10'000'000, 30'000'000, 0, 8000, 16, 1, 2.0},
      {"to the end", 25'000'000, -1, 0, 8000, 16, 1, 1.5},
      {"resampled and widened", 0, 10'000'000, 0, 22050, 16, 2, 1.0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::MediaFileRange range;
    range.major = plat::kMediaTypeAudio;
    range.segments.push_back({WidePath(in), c.mediaStart, c.mediaStop, c.outputStart});
    plat::MediaType pcm = plat::MakePcmMediaType(c.rate, c.bits, c.channels);
    range.format.Take(pcm);
    plat::ComPtr<plat::IBaseFilter> source;
    ASSERT_EQ(plat::CreateMediaRangeSource(range, source.Put()), plat::S_OK);
    auto graph = NewGraph();
    ASSERT_EQ(graph->AddFilter(source.Get(), u"Range"), plat::S_OK);
    plat::ComPtr<plat::IBaseFilter> writer;
    ASSERT_EQ(plat::CreateInstance(plat::CLSID_FileWriter, writer), plat::S_OK);
    ASSERT_EQ(graph->AddFilter(writer.Get(), u"Writer"), plat::S_OK);
    plat::ComPtr<plat::IFileSinkFilter> sink;
    ASSERT_EQ(writer.As(sink), plat::S_OK);
    const auto out = dir_->path() / "range-out.wav";
    ASSERT_EQ(sink->SetFileName(WidePath(out).c_str(), nullptr), plat::S_OK);
    // A direct connection puts no converter between the two, so the rate and channels found in the
    // written file are the range source's own work.
    ASSERT_EQ(graph->ConnectDirect(FirstPin(source.Get(), plat::PINDIR_OUTPUT).Get(),
                                   FirstPin(writer.Get(), plat::PINDIR_INPUT).Get(), nullptr),
              plat::S_OK);
    ASSERT_EQ(mediatest::RunGraphToEnd(graph.Get()), plat::EC_COMPLETE);
    const auto probed = nuvtest::ProbeAudioStream(out, {"sample_rate", "channels"}, dir_->path());
    EXPECT_EQ(probed["sample_rate"], std::to_string(c.rate));
    EXPECT_EQ(probed["channels"], std::to_string(c.channels));
    const std::vector<std::int16_t> cut = mediatest::ReadPcm16Samples(out);
    // The sample count covers all channels, so it is divided by them first: 44100 samples in 2
    // channels at 22050 Hz are 1.0 s. The cut may be off by one sample period at most.
    EXPECT_NEAR(static_cast<double>(cut.size()) / c.channels / c.rate, c.seconds, 1.0 / c.rate);
    // Only cases at the file's own rate can be compared sample by sample. One sample at 8000 Hz
    // lasts 1250 units, so a start of 25,000,000 is sample 20000, and the 12000 samples that
    // follow end exactly at 32000.
    if (c.rate == 8000) {
      // The very samples of the part, none shifted.
      const std::size_t first = static_cast<std::size_t>(c.mediaStart / 1250);
      // Stops the test before the comparison could read past the end of the whole file's samples.
      ASSERT_LE(first + cut.size(), whole.size());
      EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin() + static_cast<std::ptrdiff_t>(first)));
    }
  }
}

// One range is changed step by step, so each refusal has a single cause and its own error code: a
// kind of stream the file lacks, a start after its end, and no segments at all.
TEST_F(MediaFileSourceTest, ARangeOutsideItsFileOrOfAKindTheFileLacksIsRefused) {
  plat::MediaFileRange range;
  range.major = plat::kMediaTypeVideo;
  range.segments.push_back({WidePath(Mp3File()), 0, -1, 0});
  plat::ComPtr<plat::IBaseFilter> source;
  EXPECT_EQ(plat::CreateMediaRangeSource(range, source.Put()), plat::VFW_E_UNSUPPORTED_STREAM);
  // A refused range must leave the caller's pointer empty, not holding a half-built filter.
  EXPECT_FALSE(source);
  range.major = plat::kMediaTypeAudio;
  // The MP3 lasts about 1.2 s, so both ends of 50 to 60 s lie beyond it, while the range itself is
  // in order.
  range.segments[0].mediaStart = 50 * plat::kUnitsPerSecond;  // past its end
  range.segments[0].mediaStop = 60 * plat::kUnitsPerSecond;
  EXPECT_EQ(plat::CreateMediaRangeSource(range, source.Put()), plat::VFW_E_START_TIME_AFTER_END);
  range.segments.clear();
  EXPECT_EQ(plat::CreateMediaRangeSource(range, source.Put()), plat::E_INVALIDARG);
}

}  // namespace
