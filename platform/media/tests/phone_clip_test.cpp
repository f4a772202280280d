// Phone clips through the graph: ffmpeg-made 3GP (H.263 + AAC) and MP4
// (MPEG-4 visual + AAC) files rendered by RenderFile through the clip
// reader and its decoders to the video and audio renderers, on virtual
// time. The pictures must match ffmpeg's own decoding and conversion of the
// same file (PSNR of at least 45 dB), the sound must last as long as
// ffprobe says; files that are not clips, and clips cut short, give the
// graph's results and leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/media/PhoneClipFilters.h"
#include "platform/media/VideoSurface.h"
#include "platform/media/tests/MediaTestFiles.h"
#include "platform/sound/WaveOut.h"
#include "testing/CachedOracle.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace {

using mediatest::NewGraph;
using mediatest::WidePath;

// Plays encoded clips through a whole graph and compares what comes out with what the ffmpeg tools
// make of the same files. The suite encodes both clips once into a shared folder; each test then
// installs a provider whose surfaces record pictures into its log, while the null wave output
// keeps a history of the sound. Log and history are cleared before each clip, so their counts
// belong to one run. The owner window is set before Run, and the recorded pictures are read after
// Stop, under the log's mutex.
constexpr plat::WindowHandle kClipOwner{0x0000000100000051ull};

// Joins two lifetimes: the folder with the clips belongs to the suite, while the picture log and
// the surface provider belong to a single test.
class PhoneClipTest : public nuvtest::VirtualTimeTest {
 protected:
  // Runs once, before the first SetUp. The tests share these clips, so they must leave them
  // unchanged and write under other names.
  static void SetUpTestSuite() {
    dir_ = new nuvtest::TempDir("clips");
    const auto make = [](std::vector<std::string> args) {
      // The path and common flags go in front of the caller's arguments; -nostdin keeps ffmpeg
      // from waiting on input, and -y lets it overwrite without asking.
      args.insert(args.begin(), {NUV_FFMPEG, "-nostdin", "-v", "error", "-y"});
      const auto run = nuvtest::RunOracleCached(args, dir_->path());
      // A fatal assertion leaves just the lambda, which therefore has to return void; the next
      // clip is still attempted.
      ASSERT_EQ(run.exitCode, 0) << run.err;
    };
    const std::string d = dir_->path().string() + "/";
    // Plain H.263 knows a few fixed picture sizes, and 176 x 144 is one of them.
    make({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=15", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=16000", "-t", "1", "-c:v", "h263", "-c:a", "aac", "-ar", "16000", "-ac", "1",
          d + "clip.3gp"});
    // The sine source runs at 44100 Hz unless told otherwise, which is the rate the case table
    // expects. The faststart flag moves the index ahead of the media data; the test of cut clips
    // depends on that.
    make({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "1",
          "-c:v", "mpeg4", "-c:a", "aac", "-ac", "2", "-movflags", "+faststart", d + "clip.mp4"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // The base class goes first here and last in TearDown, so the provider is swapped and restored
    // while virtual time is in force.
    VirtualTimeTest::SetUp();
    plat::ClearNullWaveOutHistory();
    // The lambda holds this fixture's address, so it must be replaced before the fixture is
    // destroyed; TearDown puts the earlier provider back.
    previous_ = plat::SetVideoSurfaceProvider([this](plat::WindowHandle) -> std::unique_ptr<plat::VideoSurface> {
      return std::make_unique<mediatest::RecordingSurface>(log_);
    });
  }
  void TearDown() override {
    plat::SetVideoSurfaceProvider(std::move(previous_));
    VirtualTimeTest::TearDown();
  }

  // ffmpeg's own pictures of the clip, converted as ours are.
  static std::vector<std::uint8_t> FfmpegPictures(const std::string& name) {
    const auto raw = dir_->path() / (name + ".bgra");
    // The output has no headers: pictures lie back to back at four bytes a pixel, so picture i
    // starts at i * width * height * 4.
    const auto run = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", (dir_->path() / name).string(),
                                         "-sws_flags", "bilinear+accurate_rnd", "-f", "rawvideo", "-pix_fmt", "bgra",
                                         raw.string()},
                                        dir_->path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string bytes = nuvtest::ReadWholeFile(raw);
    return {bytes.begin(), bytes.end()};
  }

  // A static pointer, because the folder must exist before the first fixture object and outlast
  // the last one.
  static nuvtest::TempDir* dir_;
  mediatest::SurfaceLog log_;
  plat::VideoSurfaceProvider previous_;
};

nuvtest::TempDir* PhoneClipTest::dir_ = nullptr;

// Takes each clip from file to renderers and compares filters, size, pictures and sound. The graph
// is built anew for each clip, while the fixture's log is shared by both.
TEST_F(PhoneClipTest, ClipsPlayThroughTheReaderAndDecodersAsFfmpegDecodesThem) {
  struct {
    const char* name;
    int width, height;
    std::uint32_t rate;
    std::uint16_t channels;
  } const cases[] = {{"clip.3gp", 176, 144, 16000, 1}, {"clip.mp4", 320, 240, 44100, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner braces release the lock before playback; held any longer, it would block
      // whatever records pictures under this mutex.
      std::lock_guard lock(log_.mutex);
      log_.frames.clear();
    }
    // Without this the first clip's sound would still be listed, and the check for exactly one
    // output below would fail on the second.
    plat::ClearNullWaveOutHistory();
    auto graph = NewGraph();
    ASSERT_EQ(graph->RenderFile(WidePath(dir_->path() / c.name).c_str(), nullptr), plat::S_OK);
    std::vector<plat::CLSID> classes;
    for (const auto& f : mediatest::GraphFilters(graph.Get())) classes.push_back(mediatest::ClassOf(f.Get()));
    // These five must be present, in whatever order the graph lists them; other filters are not
    // ruled out.
    for (const plat::CLSID& wanted : {plat::CLSID_ZRQ_Mp4FileReaderFilter, plat::CLSID_ZRQ_Mp4VidDecFilter,
                                      plat::CLSID_ZRQ_Mp4AACAudDecFilter, plat::CLSID_VideoRenderer, plat::CLSID_AudioRender})
      EXPECT_NE(std::find(classes.begin(), classes.end(), wanted), classes.end());

    plat::ComPtr<plat::IMediaControl> control;
    plat::ComPtr<plat::IMediaEventEx> events;
    plat::ComPtr<plat::IVideoWindow> window;
    plat::ComPtr<plat::IBasicVideo> video;
    ASSERT_EQ(graph.As(control), plat::S_OK);
    ASSERT_EQ(graph.As(events), plat::S_OK);
    ASSERT_EQ(graph.As(window), plat::S_OK);
    ASSERT_EQ(graph.As(video), plat::S_OK);
    std::int32_t w = 0, h = 0;
    // The size is known once RenderFile has connected the pins, before anything runs.
    ASSERT_EQ(video->GetVideoSize(&w, &h), plat::S_OK);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // Set before Run, since the number of recorded pictures must equal ffmpeg's from the first
    // picture on.
    ASSERT_EQ(window->put_Owner(kClipOwner), plat::S_OK);
    ASSERT_EQ(control->Run(), plat::S_OK);
    std::int32_t code = 0;
    // A timeout of -1 waits without limit, so the test relies on the graph to signal its end.
    ASSERT_EQ(events->WaitForCompletion(-1, &code), plat::S_OK);
    EXPECT_EQ(code, plat::EC_COMPLETE);
    ASSERT_EQ(control->Stop(), plat::S_OK);

    const std::vector<std::uint8_t> reference = FfmpegPictures(c.name);
    // For the 3GP clip this is 176 * 144 * 4 = 101376 bytes a picture.
    const std::size_t pictureBytes = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 4;
    // With an empty reference, a graph that showed nothing would match it, zero pictures against
    // zero.
    ASSERT_GT(reference.size(), 0u);
    std::lock_guard lock(log_.mutex);
    ASSERT_EQ(log_.frames.size(), reference.size() / pictureBytes);
    for (std::size_t i = 0; i < log_.frames.size(); ++i) {
      // Pixels are counted as 32-bit values, hence the factor of 4. The check is fatal because the
      // comparison reads a whole picture from the reference.
      ASSERT_EQ(log_.frames[i]->pixels.size() * 4, pictureBytes);
      EXPECT_GE(mediatest::PictureSnr(*log_.frames[i], reference.data() + i * pictureBytes), 45.0) << "picture " << i;
    }
    const auto played = plat::NullWaveOutHistory();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].format.nSamplesPerSec, c.rate);
    EXPECT_EQ(played[0].format.nChannels, c.channels);
    // Bytes divided by the format's bytes a second give the playing time without a clock. The
    // allowance of 0.07 s is slightly more than one AAC frame of 1024 samples at 16000 Hz, which
    // lasts 64 ms.
    const double seconds = static_cast<double>(played[0].bytes) / played[0].format.nAvgBytesPerSec;
    const double probed = std::atof(mediatest::ProbeStream(dir_->path() / c.name, "duration", dir_->path()).c_str());
    EXPECT_NEAR(seconds, probed, 0.07);
  }
}

// Covers failure at three levels: the reader by itself, the graph around it, and playback that
// runs out of data.
TEST_F(PhoneClipTest, FilesThatAreNotClipsAndClipsCutShortLeaveNothingBehind) {
  // The name has a clip's extension, so the content has to be what gets it refused.
  const auto text = dir_->path() / "notes.3gp";
  const std::string words = "these are not the frames you are looking for\n";
  nuvtest::WriteWholeFile(text, words.data(), words.size());
  plat::ComPtr<plat::IBaseFilter> reader;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_ZRQ_Mp4FileReaderFilter, reader), plat::S_OK);
  plat::ComPtr<plat::IFileSourceFilter> load;
  ASSERT_EQ(reader.As(load), plat::S_OK);
  EXPECT_TRUE(plat::Failed(load->Load(WidePath(text).c_str(), nullptr)));
  // A fresh reader keeps the earlier failed load from influencing this one; As then points load at
  // the new filter.
  plat::ComPtr<plat::IBaseFilter> other;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_ZRQ_Mp4FileReaderFilter, other), plat::S_OK);
  ASSERT_EQ(other.As(load), plat::S_OK);
  // Win32 error 2 means file not found, so a missing file is told apart from one that cannot be
  // understood.
  EXPECT_EQ(load->Load(WidePath(dir_->path() / "missing.3gp").c_str(), nullptr), plat::HResultFromWin32(2));

  auto graph = NewGraph();
  EXPECT_TRUE(plat::Failed(graph->RenderFile(WidePath(text).c_str(), nullptr)));
  // A failed render must also take out filters it had added while trying, leaving the graph as
  // empty as before.
  EXPECT_TRUE(mediatest::GraphFilters(graph.Get()).empty());

  // Cut in the middle of its media data: what is there plays, then the stream ends.
  const std::string whole = nuvtest::ReadWholeFile(dir_->path() / "clip.mp4");
  // Half and nine tenths of the file are kept; the second pass overwrites the first cut file, and
  // a new graph opens it.
  for (const double part : {0.5, 0.9}) {
    SCOPED_TRACE(part);
    const auto cut = dir_->path() / "cut.mp4";
    nuvtest::WriteWholeFile(cut, whole.data(), static_cast<std::size_t>(static_cast<double>(whole.size()) * part));
    auto g = NewGraph();
    // The clip's index is at its start, so a cut clip still opens.
    ASSERT_EQ(g->RenderFile(WidePath(cut).c_str(), nullptr), plat::S_OK);
    plat::ComPtr<plat::IMediaControl> control;
    plat::ComPtr<plat::IMediaEventEx> events;
    ASSERT_EQ(g.As(control), plat::S_OK);
    ASSERT_EQ(g.As(events), plat::S_OK);
    ASSERT_EQ(control->Run(), plat::S_OK);
    std::int32_t code = 0;
    // The wait must succeed within 5000 ms; the event code is not compared, so the test demands an
    // end but not a particular one.
    ASSERT_EQ(events->WaitForCompletion(5000, &code), plat::S_OK);
    ASSERT_EQ(control->Stop(), plat::S_OK);
  }
}

}  // namespace
