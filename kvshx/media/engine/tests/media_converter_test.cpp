// The media converter through its caller's protocol (prepare, settings,
// start, pump this thread's messages while running, stop) on virtual time,
// the graph's threads posting to its window meanwhile. Outputs are judged
// by ffprobe, SoX and FFmpeg's own decoder of the phone format's code
// stream; what is refused must leave every stored file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "kvshx/media/codec/PhoneSound.h"
#include "kvshx/media/codec/tests/WaveFixtures.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/engine/WavMediaObject.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "testing/MediaProbe.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"
#include "testing/VirtualTime.h"

namespace {

using mediaobjecttest::ProbeField;
using mediaobjecttest::WidePath;

// Fixture for the conversions below: each test gets its own folder, a trace capture, a snapshot of
// the system's filters and a two-second mono tone as source. The converters are locals of the
// tests, so they are destroyed before the snapshot and the trace client that they were given.
class MediaConverterTest : public nuvtest::VirtualTimeTest {
 protected:
  // The base class is set up first. The tone is made here rather than in the constructor because
  // ASSERT_TRUE needs a void function to return from.
  void SetUp() override {
    VirtualTimeTest::SetUp();
    ASSERT_TRUE(snapshot_.valid());
    tone_ = dir_ / "tone.wav";
    mediaobjecttest::MakeTone(tone_, 22050, 16, 1, 2, dir_.path());
  }

  // The caller's protocol; the StopConversion result, or -1 when a step failed.
  static int Convert(kvshx::CMediaConverter& converter, const std::filesystem::path& source,
                     const std::filesystem::path& target, const kvshx::CEncoderSettings& settings,
                     std::int64_t start = -1, std::int64_t stop = -1) {
    // A start or stop of -1 leaves that end of the sound open, so the defaults convert the whole
    // file. Other values are in units of 100 ns: 20'000'000 is 2 s.
    if (!converter.PrepareConversion(WidePath(source).c_str(), WidePath(target).c_str(), settings, start, stop))
      return -1;
    // Settings without an audio format block skip this step. It has to come between preparing and
    // starting.
    if (settings.audioFormatSize != 0 && !converter.SetEncodingParameters(settings)) return -1;
    if (!converter.StartConversion()) return -1;
    // The end of the conversion reaches the converter as a message to its window, so without
    // pumping on this thread running() would stay true. This is an EXPECT because ASSERT cannot be
    // used in a function returning int; after a timeout the StopConversion below still ends the
    // run.
    EXPECT_TRUE(mediaobjecttest::PumpUntil([&] { return !converter.running(); }));
    return converter.StopConversion();
  }

  nuvtest::TempDir dir_{"converter"};
  // Built from dir_.path(), so it must stay declared after dir_; it is then also destroyed before
  // the folder.
  nuvtest::TraceCapture trace_{dir_.path()};
  kvshx::CDSSysDevEnum snapshot_{nullptr};
  std::filesystem::path tone_;
};

struct PhoneRateCase {
  std::uint32_t rate;
};

// Joins the fixture to the rate parameter, so each rate runs with a fresh folder, snapshot and
// trace.
class MediaConverterPhoneRates : public MediaConverterTest, public ::testing::WithParamInterface<PhoneRateCase> {};

// A PCM sound whose every phone block starts on silence, so that FFmpeg's
// headerless decoder, which starts from silence, reads each block's codes
// as ours does.
TEST_P(MediaConverterPhoneRates, APcmWavBecomesAPhoneFileThatFfmpegDecodesAsWeDo) {
  const std::uint32_t rate = GetParam().rate;
  // A 164-byte block has a 4-byte header and 160 bytes of codes. At two 4-bit codes a byte that
  // gives 320 samples, and the sample held in the header makes 321.
  constexpr std::size_t kPerBlock = 321;
  // 6670 samples: twenty full blocks and 250 samples of a twenty-first, so the padding of a last,
  // partly filled block is tested too.
  const auto pcm = kvshxtest::ToneBursts(20 * kPerBlock + 250, kPerBlock, 160, 14000.0);
  const auto bytes = kvshxtest::Pcm16Wave(pcm, rate);
  const auto source = dir_ / "bursts.wav";
  nuvtest::WriteWholeFile(source, bytes.data(), bytes.size());
  const auto target = dir_ / "phone.wav";

  kvshx::CMediaConverter converter(&snapshot_, trace_.client());
  ASSERT_EQ(Convert(converter, source, target, mediaobjecttest::WavSettings(27, rate, 4, 1)), 1);
  const auto probed = nuvtest::ProbeAudioStream(target, {"codec_tag", "sample_rate", "channels"}, dir_.path());
  EXPECT_EQ(probed["codec_tag"], "0x0101");
  EXPECT_EQ(probed["sample_rate"], std::to_string(rate));
  EXPECT_EQ(probed["channels"], "1");

  const std::string phone = nuvtest::ReadWholeFile(target);
  const auto* p = reinterpret_cast<const std::uint8_t*>(phone.data());
  // Offset 32 is the block alignment field of a WAVE header whose fmt chunk comes first.
  const std::uint16_t blockAlign = kvshxtest::Le16At(p, 32);
  ASSERT_EQ(blockAlign, 164u);
  // The blocks start at byte 70 of the file, after its headers. The division drops any incomplete
  // block at the end; the 6670 samples need 21 blocks.
  const std::size_t blocks = (phone.size() - 70) / blockAlign;
  ASSERT_EQ(blocks, 21u);
  kvshxtest::Bytes codes;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint8_t* block = p + 70 + b * blockAlign;
    // These two checks guard the comparison itself. The headerless decoder carries its state from
    // one block into the next and cannot see the state a header sets, so a block starting from
    // anything but zero would make the two decodings differ with no fault in the codes.
    ASSERT_EQ(kvshxtest::Le16At(block, 0), 0u) << "block " << b;
    ASSERT_EQ(block[2], 0u) << "block " << b;
    // Leaves out the 4 header bytes, keeping 160 bytes of each block: 21 blocks give 3360 bytes of
    // codes.
    codes.insert(codes.end(), block + 4, block + blockAlign);
  }
  // Wraps the bare codes in the small 14-byte header that FFmpeg's kvag demuxer reads: the tag,
  // the size of the codes, the rate and a 16-bit zero. Numbers are little-endian.
  kvshxtest::Bytes kvag;
  kvshxtest::PutText(kvag, "KVAG");
  kvshxtest::PutLe32(kvag, static_cast<std::uint32_t>(codes.size()));
  kvshxtest::PutLe32(kvag, rate);
  kvshxtest::PutLe16(kvag, 0);
  kvag.insert(kvag.end(), codes.begin(), codes.end());
  nuvtest::WriteWholeFile(dir_ / "codes.kvag", kvag.data(), kvag.size());
  const auto decoded = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "kvag",
                                           "-i", (dir_ / "codes.kvag").string(), "-f", "s16le", "-c:a", "pcm_s16le",
                                           "-"},
                                          dir_.path());
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  // The decoder writes raw 16-bit samples to its standard output, with no header to skip. The 3360
  // bytes of codes give 6720 samples.
  const auto theirs = kvshxtest::SamplesOf(reinterpret_cast<const std::uint8_t*>(decoded.out.data()),
                                           decoded.out.size());

  kvshx::SoundBuffer ours;
  const std::size_t oursSize = kvshx::DecodePhoneSound(p, phone.size(), ours);
  ASSERT_GT(oursSize, 44u);
  // The decoded sound is a WAVE file in memory, its samples starting after a 44-byte header.
  const auto samples = kvshxtest::SamplesOf(ours.get() + 44, oursSize - 44);
  std::vector<std::int16_t> withoutHeaders;
  // The first sample of each block comes from its header, which FFmpeg was not given. Dropping
  // indexes 0, 321, 642 and so on leaves 6741 - 21 = 6720 samples, lined up with FFmpeg's.
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (i % kPerBlock != 0) withoutHeaders.push_back(samples[i]);
  ASSERT_EQ(theirs.size(), withoutHeaders.size());
  int worst = 0;
  // The 16-bit samples are promoted to int before the subtraction, so even opposite extremes do
  // not overflow.
  for (std::size_t i = 0; i < theirs.size(); ++i) worst = std::max(worst, std::abs(theirs[i] - withoutHeaders[i]));
  EXPECT_LE(worst, 1);
}

// The name generator ends each test's name with its rate, such as 8000, in place of an index.
// Names must stay unique, so a rate can be listed once.
INSTANTIATE_TEST_SUITE_P(Rates, MediaConverterPhoneRates,
                         ::testing::Values(PhoneRateCase{8000}, PhoneRateCase{11025}, PhoneRateCase{22050}),
                         [](const auto& info) { return std::to_string(info.param.rate); });

TEST_F(MediaConverterTest, APhoneFileBecomesAPcmWavThatFfprobeAndSoxRead) {
  const std::string pcm = nuvtest::ReadWholeFile(tone_);
  kvshx::SoundBuffer phone;
  // The source is made in memory by the encoder directly, so this test does not depend on the
  // converter's own way of writing phone files.
  const std::size_t size = kvshx::EncodePhoneSound(reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size(), phone);
  const auto source = dir_ / "phone.wav";
  nuvtest::WriteWholeFile(source, phone.get(), size);
  const auto target = dir_ / "back.wav";
  // Declared outside the block so that the path outlives the converter and can be checked after
  // its destruction.
  std::filesystem::path temp;
  {
    kvshx::CMediaConverter converter(&snapshot_, trace_.client());
    ASSERT_EQ(Convert(converter, source, target, mediaobjecttest::WavSettings(26, 11025, 16, 1)), 1);
    // The source's manager shows where the phone sound was decoded to. The pointer belongs to the
    // converter, so it is used only inside this block.
    auto* reader = dynamic_cast<kvshx::CZRQ_WAVManager*>(converter.sourceObject());
    ASSERT_NE(reader, nullptr);
    temp = reader->tempFile();
    EXPECT_TRUE(std::filesystem::exists(temp));  // read by the conversion until the next one
  }
  // Destroying the converter removes the decoded copy.
  EXPECT_FALSE(std::filesystem::exists(temp));
  const auto probed = nuvtest::ProbeAudioStream(target, {"codec_name", "sample_rate", "duration"}, dir_.path());
  EXPECT_EQ(probed["codec_name"], "pcm_s16le");
  EXPECT_EQ(probed["sample_rate"], "11025");
  const auto sox = nuvtest::SoxInfoFields(target, dir_.path());
  EXPECT_EQ(sox["Sample Rate"], "11025");
  EXPECT_EQ(sox["Channels"], "1");
  EXPECT_EQ(sox["Sample Encoding"], "16-bit Signed Integer PCM");
  // A missing duration reads as 0 through atof and so fails here as well.
  EXPECT_NEAR(std::atof(probed["duration"].c_str()), 2.0, 0.02);
}

TEST_F(MediaConverterTest, RefusedPreparationsLoseNothing) {
  kvshx::CMediaConverter converter(&snapshot_, trace_.client());
  const auto kept = dir_ / "kept.wav";
  nuvtest::WriteWholeFile(kept, "previous", 8);
  const std::string toneBefore = nuvtest::ReadWholeFile(tone_);

  // A first conversion prepared, to see which refusals drop it.
  ASSERT_TRUE(converter.PrepareConversion(WidePath(tone_).c_str(), WidePath(dir_ / "first.wav").c_str(),
                                          mediaobjecttest::WavSettings(26, 8000, 16, 1), -1, -1));
  // Kept as an identity to compare with: a refusal that leaves the prepared conversion alone must
  // leave this same object open.
  const kvshx::CMediaObject* first = converter.openObject();
  ASSERT_NE(first, nullptr);

  const auto readOnly = dir_ / "readonly.wav";
  nuvtest::WriteWholeFile(readOnly, "locked", 6);
  ::chmod(readOnly.c_str(), 0444);
  // keepsObject says whether the refusal comes before the converter lets go of the conversion
  // prepared earlier.
  struct Case {
    const char* name;
    std::filesystem::path source, target;
    kvshx::CEncoderSettings settings;
    std::int64_t start, stop;
    bool keepsObject;
  };
  // Order matters: the cases that keep the object come first, since each later one may drop it and
  // the loop requires it to be still open before a keeping case. The first target names the source
  // through an extra "." component, so comparing the paths as plain text would not find them
  // equal.
  const Case cases[] = {
      {"sameFile", tone_, dir_ / "." / "tone.wav", mediaobjecttest::WavSettings(26, 8000, 16, 1), -1, -1, true},
      {"type12", tone_, kept, mediaobjecttest::WavSettings(26, 8000, 16, 1, 12), -1, -1, true},
      {"aacIntoWav", tone_, kept, mediaobjecttest::WavSettings(20, 8000, 16, 1), -1, -1, false},
      {"readOnlyTarget", tone_, readOnly, mediaobjecttest::WavSettings(26, 8000, 16, 1), -1, -1, false},
      {"missingSource", dir_ / "missing.wav", kept, mediaobjecttest::WavSettings(26, 8000, 16, 1), -1, -1, false},
      // The tone lasts 2 s: nothing of it lies from 2 s to 5 s.
      {"range2to5s", tone_, kept, mediaobjecttest::WavSettings(26, 8000, 16, 1), 20'000'000, 50'000'000, false},
  };
  for (const Case& c : cases) {
    if (c.keepsObject) ASSERT_EQ(converter.openObject(), first) << c.name;
    EXPECT_FALSE(converter.PrepareConversion(WidePath(c.source).c_str(), WidePath(c.target).c_str(), c.settings,
                                             c.start, c.stop))
        << c.name;
    if (c.keepsObject) EXPECT_EQ(converter.openObject(), first) << c.name;
    // All three files are read after each case, not just the one it aims at, so damage is reported
    // under the case that caused it.
    EXPECT_EQ(nuvtest::ReadWholeFile(kept), "previous") << c.name;
    EXPECT_EQ(nuvtest::ReadWholeFile(readOnly), "locked") << c.name;
    EXPECT_EQ(nuvtest::ReadWholeFile(tone_), toneBefore) << c.name;
  }
  ::chmod(readOnly.c_str(), 0644);
}

// A range goes through the editing timeline; an MP3 through the system's
// source. Durations as ffprobe reads them.
TEST_F(MediaConverterTest, ARangeAndAnMp3BecomePcmOfTheLengthsOraclesRead) {
  // Six seconds, so that the range from 2 s to 5 s lies strictly inside the sound and the one from
  // 4 s leaves 2 s.
  const auto longTone = dir_ / "long.wav";
  mediaobjecttest::MakeTone(longTone, 22050, 16, 1, 6, dir_.path());
  const auto mp3 = dir_ / "song.mp3";
  const auto made = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=44100", "-t", "2.5", "-ac", "2", "-c:a",
                                        "libmp3lame", "-b:a", "128k", "-write_xing", "0", mp3.string()},
                                       dir_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // Without the encoder's gapless header, ffprobe's duration counts whole
  // frames, as a decoder gives them.
  const double mp3Seconds = mediaobjecttest::ProbeDuration(mp3, dir_.path());
  // The tolerance is one output sample at 8000 Hz for the WAV ranges, and about 26 ms for the MP3.
  struct Case {
    const char* name;
    std::filesystem::path source;
    std::int64_t start, stop;
    double seconds, within;
  } const cases[] = {
      {"2 s to 5 s of a WAV", longTone, 20'000'000, 50'000'000, 3.0, 1.0 / 8000},
      {"a WAV from 4 s to its end", longTone, 40'000'000, -1, 2.0, 1.0 / 8000},
      {"a whole MP3", mp3, -1, -1, mp3Seconds, 1152.0 / 44100},  // one MP3 frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = dir_ / "part.wav";
    // A new converter for each case, while the target path is reused, so each later case also
    // replaces an existing file.
    kvshx::CMediaConverter converter(&snapshot_, trace_.client());
    ASSERT_EQ(Convert(converter, c.source, target, mediaobjecttest::WavSettings(26, 8000, 16, 1), c.start, c.stop), 1);
    const auto probed = nuvtest::ProbeAudioStream(target, {"sample_rate", "channels", "duration"}, dir_.path());
    EXPECT_EQ(probed["sample_rate"], "8000");
    EXPECT_EQ(probed["channels"], "1");
    EXPECT_NEAR(std::atof(probed["duration"].c_str()), c.seconds, c.within);
  }
  // The trace gathers all three conversions: the two with a range log this line once each, and the
  // whole MP3 does not.
  EXPECT_EQ(trace_.Count("DirectShow : Setting DES Graph for output file"), 2u);
  EXPECT_EQ(trace_.Count("Error Method"), 0u);
}

TEST_F(MediaConverterTest, OnlyCompleteAndAbortEndAConversionAndAnAbortIsAFailure) {
  kvshx::CMediaConverter converter(&snapshot_, trace_.client());
  // Nothing prepared: no conversion, nothing running.
  EXPECT_EQ(converter.StopConversion(), 0);
  // With nothing prepared a start is refused, while the stop above simply reports 0.
  EXPECT_FALSE(converter.StartConversion());

  const auto target = dir_ / "out.wav";
  ASSERT_TRUE(converter.PrepareConversion(WidePath(tone_).c_str(), WidePath(target).c_str(),
                                          mediaobjecttest::WavSettings(26, 8000, 16, 1), -1, -1));
  EXPECT_EQ(converter.StopConversion(), 1);  // not running: touches nothing
  ASSERT_TRUE(converter.SetEncodingParameters(mediaobjecttest::WavSettings(26, 8000, 16, 1)));
  ASSERT_TRUE(converter.StartConversion());
  ASSERT_TRUE(converter.running());
  // A clock change, on the window or from the graph's events, leaves it running.
  plat::SendMessage(converter.eventWindow(), kvshx::kConversionEndMessage, plat::EC_CLOCK_CHANGED, 0);
  // The event callback gets its converter as an integer, the form in which a graph hands back
  // instance data; the next call passes 0 there.
  kvshx::CMediaConverter::OnGraphEvent(plat::EC_CLOCK_CHANGED, reinterpret_cast<std::intptr_t>(&converter), 0, 0);
  kvshx::CMediaConverter::OnGraphEvent(plat::EC_COMPLETE, 0, 0, 0);  // no converter: ignored
  EXPECT_TRUE(converter.running());
  // The real end of the stream still arrives after the events that were ignored, and the result is
  // then a success.
  ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return !converter.running(); }));
  EXPECT_EQ(converter.StopConversion(), 1);
  EXPECT_EQ(ProbeField(target, "sample_rate", dir_.path()), "8000");

  // An abort ends it as a failure.
  ASSERT_TRUE(converter.StartConversion());
  // SendMessage returns once the window has handled the message, so running() can be checked at
  // once, without pumping.
  plat::SendMessage(converter.eventWindow(), kvshx::kConversionEndMessage, plat::EC_USERABORT, 0);
  EXPECT_FALSE(converter.running());
  EXPECT_EQ(converter.StopConversion(), 0);
}

TEST_F(MediaConverterTest, AFailedFinalEncodingKeepsThePreviousTargetAndIsReported) {
  kvshx::CMediaConverter converter(&snapshot_, trace_.client());
  const auto target = dir_ / "phone.wav";
  nuvtest::WriteWholeFile(target, "previous", 8);
  // The phone's codec takes no 44100 Hz sound.
  EXPECT_EQ(Convert(converter, tone_, target, mediaobjecttest::WavSettings(27, 44100, 4, 1)), 0);
  EXPECT_EQ(nuvtest::ReadWholeFile(target), "previous");
  // The same converter then converts at a rate the phone takes.
  EXPECT_EQ(Convert(converter, tone_, target, mediaobjecttest::WavSettings(27, 11025, 4, 1)), 1);
  const auto probed = nuvtest::ProbeAudioStream(target, {"codec_tag", "sample_rate"}, dir_.path());
  EXPECT_EQ(probed["codec_tag"], "0x0101");
  EXPECT_EQ(probed["sample_rate"], "11025");
  // Run once more as prepared: the intermediate file is written and encoded again.
  auto* wav = dynamic_cast<kvshx::CZRQ_WAVManager*>(converter.openObject());
  ASSERT_NE(wav, nullptr);
  const std::filesystem::path temp = wav->tempFile();
  EXPECT_FALSE(std::filesystem::exists(temp));
  // Removed so that the file probed below can only come from the second run.
  std::filesystem::remove(target);
  ASSERT_TRUE(converter.StartConversion());
  ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return !converter.running(); }));
  EXPECT_EQ(converter.StopConversion(), 1);
  EXPECT_EQ(ProbeField(target, "codec_tag", dir_.path()), "0x0101");
  EXPECT_FALSE(std::filesystem::exists(temp));
}

// Rate and channel count both change on the way to the phone format, from 44100 Hz stereo to 8000
// Hz mono.
TEST_F(MediaConverterTest, StereoAt44kBecomesMonoAtThePhonesRate) {
  const auto stereo = dir_ / "stereo.wav";
  mediaobjecttest::MakeTone(stereo, 44100, 16, 2, 3, dir_.path());
  const auto target = dir_ / "phone.wav";
  kvshx::CMediaConverter converter(&snapshot_, trace_.client());
  ASSERT_EQ(Convert(converter, stereo, target, mediaobjecttest::WavSettings(27, 8000, 4, 1)), 1);
  const auto probed = nuvtest::ProbeAudioStream(target, {"codec_tag", "sample_rate", "channels", "duration"},
                                                dir_.path());
  EXPECT_EQ(probed["codec_tag"], "0x0101");
  EXPECT_EQ(probed["sample_rate"], "8000");
  EXPECT_EQ(probed["channels"], "1");
  // 0.05 s is 400 samples at 8000 Hz, which leaves room for a padded last block of 321: 24000
  // samples fill 75 blocks, or 24075 samples, about 3.009 s.
  EXPECT_NEAR(std::atof(probed["duration"].c_str()), 3.0, 0.05);
}

}  // namespace
