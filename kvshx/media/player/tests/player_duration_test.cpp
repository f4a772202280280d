// The duration the player panel shows for a file, from the media probe,
// against ffprobe's reading of the same file (to 1 ms), and its time text.
#include <gtest/gtest.h>

#include <cmath>

#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "kvshx/media/player/PlayerSelection.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace {

class PlayerDurationTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    clock_.emplace();
  }
  void TearDown() override {
    clock_.reset();
    DataRootFixture::TearDown();
  }
  std::optional<nuvtest::VirtualTimeScope> clock_;
  nuvtest::TempDir dir_{"playerduration"};
};

TEST_F(PlayerDurationTest, TheProbesDurationEqualsFfprobesToTheMillisecond) {
  struct DurationFixture {
    const char* file;
    std::vector<std::string> make;  // after the tool's name; the file is appended
    bool ffmpeg;                    // made by ffmpeg rather than sox
  };
  const DurationFixture fixtures[] = {
      {"pcm16.wav", {"-n", "-D", "-r", "22050", "-b", "16", "-c", "1"}, false},
      {"stereo.wav", {"-n", "-D", "-r", "44100", "-b", "16", "-c", "2"}, false},
      {"alaw.wav", {"-n", "-D", "-r", "8000", "-e", "a-law", "-c", "1"}, false},
      {"song.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=3.2", "-c:a", "libmp3lame", "-b:a", "128k"}, true},
  };
  kvshx::CDSSysDevEnum snapshot(nullptr);
  ASSERT_TRUE(snapshot.valid());
  for (const DurationFixture& f : fixtures) {
    SCOPED_TRACE(f.file);
    const auto file = dir_ / f.file;
    std::vector<std::string> argv{f.ffmpeg ? NUV_FFMPEG : NUV_SOX};
    if (f.ffmpeg) argv.insert(argv.end(), {"-v", "error", "-y"});
    argv.insert(argv.end(), f.make.begin(), f.make.end());
    argv.push_back(file.string());
    if (!f.ffmpeg) argv.insert(argv.end(), {"synth", "1.2345678", "sine", "440"});
    const auto made = nuvtest::RunOracle(argv, dir_.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;

    kvshx::CMediaProbe probe(&snapshot, nullptr);
    ASSERT_EQ(probe.OpenFile(mediaobjecttest::WidePath(file).c_str()), plat::S_OK);
    std::int64_t duration = 0;
    ASSERT_EQ(probe.GetDuration(&duration), plat::S_OK);
    const double oracle = mediaobjecttest::ProbeDuration(file, dir_.path());
    ASSERT_GT(oracle, 0.0);
    EXPECT_NEAR(double(duration) / 1e7, oracle, 0.001);
    // The text is the probe's time, truncated to the millisecond.
    const std::int64_t ms = duration / 10000;
    char expected[64];
    std::snprintf(expected, sizeof expected, "00h 00mn %02ds %03dms", int(ms / 1000), int(ms % 1000));
    EXPECT_EQ(kvshx::FormatMediaTime(duration), expected);
  }
}

}  // namespace
