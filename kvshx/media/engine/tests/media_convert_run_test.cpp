// One conversion through the catalogue, on virtual time, with the system's
// filters: real sound files converted at every setting the lists offer and
// read back by ffprobe; the selection, the wait dialog's bar, its Cancel,
// and the stop of a conversion that never ends (a stand-in WAV destination
// that swallows the end of the stream), none of which may leave a target.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "kvshx/media/engine/FilterTables.h"
#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/engine/MediaTypeManagers.h"
#include "kvshx/media/engine/tests/ConvertFixtures.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "kvshx/media/engine/tests/WavDestFakes.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/com/ClassRegistry.h"
#include "platform/media/FilterBase.h"
#include "platform/media/MediaType.h"
#include "platform/media/PhoneClipFilters.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace {

using converttest::ListLines;
using mediaobjecttest::WidePath;

constexpr std::int64_t kRunSecond = 10'000'000;

struct ProbedSound {
  std::string codecTag;
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  std::uint32_t bits = 0;
  double seconds = 0;
};

ProbedSound ProbeConvertedSound(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  const auto run = nuvtest::RunOracle({NUV_FFPROBE, "-v", "error", "-select_streams", "a:0", "-show_entries",
                                       "stream=codec_tag_string,codec_tag,sample_rate,channels,bits_per_sample,"
                                       "duration",
                                       "-of", "default=noprint_wrappers=1", file.string()},
                                      scratch);
  ProbedSound probed;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "codec_tag") probed.codecTag = value;
    if (key == "sample_rate") probed.rate = static_cast<std::uint32_t>(std::stoul(value));
    if (key == "channels") probed.channels = static_cast<std::uint32_t>(std::stoul(value));
    if (key == "bits_per_sample") probed.bits = static_cast<std::uint32_t>(std::stoul(value));
    if (key == "duration" && value != "N/A") probed.seconds = std::stod(value);
  }
  return probed;
}

// The first audio stream of each of `files`, as ffmpeg's demuxers read them,
// in one run: ffmpeg opens every input and lists its streams before it
// finds no output to write (its only complaint, which ends the run).
// Starting an ffprobe for each file cost far more than the conversions
// themselves. A file ffmpeg cannot open ends the listing there, so it and
// those after it come back unread (an empty codec tag). Durations are left
// out: the listing rounds them to a hundredth of a second.
std::vector<ProbedSound> ProbeConvertedSounds(const std::vector<std::filesystem::path>& files,
                                              const std::filesystem::path& scratch, std::string& listing) {
  std::vector<std::string> argv{NUV_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "info"};
  for (const auto& file : files) argv.insert(argv.end(), {"-i", file.string()});
  listing = nuvtest::RunOracle(argv, scratch).err;
  std::vector<ProbedSound> probed(files.size());
  std::vector<bool> seen(files.size(), false);
  // "  Stream #3:0: Audio: pcm_u8 ([1][0][0][0] / 0x0001), 11025 Hz, stereo, u8, 176 kb/s"
  const std::regex stream(R"(^ *Stream #(\d+):\d+.*: Audio: (\S+) \(.*/ (0x[0-9a-f]{4})\), (\d+) Hz, ([^,]+))");
  const std::regex pcmBits(R"(^pcm_[suf](\d+))");
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, stream)) continue;
    const std::size_t index = std::stoul(m[1].str());
    if (index >= files.size() || seen[index]) continue;
    seen[index] = true;
    ProbedSound& sound = probed[index];
    sound.codecTag = m[3].str();
    sound.rate = static_cast<std::uint32_t>(std::stoul(m[4].str()));
    const std::string layout = m[5].str();
    if (layout == "mono") {
      sound.channels = 1;
    } else if (layout == "stereo") {
      sound.channels = 2;
    } else if (layout.find(" channels") != std::string::npos) {
      sound.channels = static_cast<std::uint32_t>(std::stoul(layout));
    }
    const std::string codec = m[2].str();
    std::smatch bits;
    if (std::regex_search(codec, bits, pcmBits)) sound.bits = static_cast<std::uint32_t>(std::stoul(bits[1].str()));
  }
  return probed;
}

class MediaConvertRunTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    root_.emplace();
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kvshx::kMultimediaSettingsKey);
    ASSERT_TRUE(key);
    ASSERT_EQ(key.SetBinary(kvshx::kEnableDXCodecsValue, plat::RegBytes{1, 0, 0, 0}), plat::err::Success);
    snapshot_ = std::make_unique<kvshx::CDSSysDevEnum>(nullptr);
    ASSERT_TRUE(snapshot_->valid());
    probe_ = std::make_unique<kvshx::CMediaProbe>(snapshot_.get(), nullptr);
    converter_ = std::make_unique<kvshx::CMediaConverter>(snapshot_.get(), nullptr);
    lists_ = std::make_unique<converttest::ConvertLists>();
    tone_ = dir_ / "tone.wav";
    mediaobjecttest::MakeTone(tone_, 22050, 16, 2, 2, dir_.path());
  }
  void TearDown() override {
    convert_.reset();
    converter_.reset();
    probe_.reset();
    snapshot_.reset();
    lists_.reset();
    root_.reset();
    VirtualTimeTest::TearDown();
  }

  kvshx::CMediaConvert& MakeConvert(bool rangeEditing = false) {
    auto context = converttest::ConvertContext(probe_.get(), converter_.get(), {{27, 0, 0, 0}}, &wait_, &messages_);
    context.rangeEditing = rangeEditing;
    convert_ = std::make_unique<kvshx::CMediaConvert>(std::move(context));
    lists_->BindTo(*convert_);
    return *convert_;
  }

  // Every settings record the catalogue lists for the WAV type and `formatId`.
  std::vector<kvshx::CEncoderSettings> ListedSettings(kvshx::CMediaConvert& convert, std::uint32_t formatId) {
    convert.formatType = converter_->FindManager(u"x.wav")->GetType();
    convert.FillAudioEncoderList();
    int encoder = -1;
    EXPECT_TRUE(convert.FindEncoderIndex(2, formatId, encoder));
    convert.SetAudioEncoder(encoder);
    convert.RefreshAudioAttributs();
    std::vector<kvshx::CEncoderSettings> listed;
    for (int i = 0; i < lists_->attributes.GetCount(); ++i) {
      convert.SetAttribute(i);
      convert.UpdateSelectedSettings();
      EXPECT_EQ(convert.selectedValid, 1);
      listed.push_back(convert.selectedSettings);
    }
    return listed;
  }

  void MakeWithFfmpeg(const std::filesystem::path& target, const std::vector<std::string>& codecArgs) {
    std::vector<std::string> argv{NUV_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                  "-f",       "lavfi",    "-i",           "sine=frequency=440:duration=2:sample_rate=44100"};
    argv.insert(argv.end(), codecArgs.begin(), codecArgs.end());
    argv.push_back(target.string());
    const auto run = nuvtest::RunOracle(argv, dir_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  [[nodiscard]] std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) const {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    return files;
  }

  std::optional<nuvtest::ScopedDataRoot> root_;
  nuvtest::TempDir dir_{"convert-run"};
  std::unique_ptr<kvshx::CDSSysDevEnum> snapshot_;
  std::unique_ptr<kvshx::CMediaProbe> probe_;
  std::unique_ptr<kvshx::CMediaConverter> converter_;
  std::unique_ptr<kvshx::CMediaConvert> convert_;
  std::unique_ptr<converttest::ConvertLists> lists_;
  converttest::WaitRecord wait_;
  std::vector<std::u16string> messages_;
  std::filesystem::path tone_;
};

// Many conversions, each read by ffprobe: kept out of the slow
// ThreadSanitizer run, which runs the MediaConvertRunTest cases.
class MediaConvertOracleTest : public MediaConvertRunTest {};

TEST_F(MediaConvertOracleTest, RealSoundsBecomeExactlyTheSettingsTheListsOffer) {
  const auto alaw = dir_ / "alaw.wav";
  {
    const auto run = nuvtest::RunOracle({NUV_SOX, "-n", "-D", "-r", "8000", "-e", "a-law", "-c", "1", alaw.string(),
                                         "synth", "2", "sine", "440", "vol", "0.5"},
                                        dir_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const auto mp3 = dir_ / "song.mp3";
  MakeWithFfmpeg(mp3, {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"});
  const auto clip = dir_ / "clip.3gp";
  MakeWithFfmpeg(clip, {"-ac", "1", "-ar", "16000", "-c:a", "aac", "-b:a", "32k"});

  kvshx::CMediaConvert& convert = MakeConvert();
  const auto pcm = ListedSettings(convert, kvshx::encodingformat::kPcm);
  const auto phone = ListedSettings(convert, kvshx::encodingformat::kPhoneAdpcm);
  ASSERT_FALSE(pcm.empty());
  ASSERT_EQ(phone.size(), 3u) << "8000, 11025 and 22050 Hz";

  struct RunSource {
    const char* name;
    std::filesystem::path path;
  };
  const RunSource sources[] = {{"PCM WAV", tone_}, {"A-law WAV", alaw}, {"MP3", mp3}, {"3GP with AAC", clip}};
  // Every rate of the PCM list for each source, its bits and channels taken
  // in turn from source to source; every phone-format setting for each.
  std::map<std::uint32_t, std::vector<const kvshx::CEncoderSettings*>> pcmByRate;
  for (const kvshx::CEncoderSettings& s : pcm) pcmByRate[converttest::BlockRate(s)].push_back(&s);
  struct Made {
    std::string name;
    std::filesystem::path target;
    std::uint32_t codec, rate, bits, channels;
  };
  std::vector<Made> made;
  std::size_t sourceIndex = 0;
  for (const RunSource& source : sources) {
    std::vector<const kvshx::CEncoderSettings*> chosen;
    for (const auto& [rate, group] : pcmByRate) chosen.push_back(group[sourceIndex % group.size()]);
    for (const kvshx::CEncoderSettings& s : phone) chosen.push_back(&s);
    ++sourceIndex;
    for (const kvshx::CEncoderSettings* chosenSettings : chosen) {
      const kvshx::CEncoderSettings& settings = *chosenSettings;
      std::uint16_t bits = 0, channels = 0;
      std::memcpy(&bits, settings.audioFormat.get() + 4, 2);
      std::memcpy(&channels, settings.audioFormat.get() + 6, 2);
      const std::uint32_t rate = converttest::BlockRate(settings);
      Made m{std::string(source.name) + " to codec " + std::to_string(settings.audioCodec) + " " +
                 std::to_string(rate) + " Hz " + std::to_string(bits) + " bits " + std::to_string(channels) + " ch",
             dir_ / ("out" + std::to_string(made.size()) + ".wav"), settings.audioCodec, rate, bits, channels};
      SCOPED_TRACE(m.name);
      ASSERT_EQ(convert.Convert(nullptr, false, WidePath(source.path).c_str(), WidePath(m.target).c_str(), settings,
                                -1, -1, 0),
                1);
      made.push_back(std::move(m));
    }
  }
  // Every target read back at once (see ProbeConvertedSounds).
  std::vector<std::filesystem::path> targets;
  for (const Made& m : made) targets.push_back(m.target);
  std::string listing;
  const std::vector<ProbedSound> probed = ProbeConvertedSounds(targets, dir_.path(), listing);
  for (std::size_t i = 0; i < made.size(); ++i) {
    const Made& m = made[i];
    SCOPED_TRACE(m.name);
    ASSERT_FALSE(probed[i].codecTag.empty()) << "ffmpeg did not read " << m.target << ":\n" << listing;
    EXPECT_EQ(probed[i].rate, m.rate);
    EXPECT_EQ(probed[i].channels, m.channels);
    if (m.codec == kvshx::codec::kPcm) {
      EXPECT_EQ(probed[i].bits, m.bits);
      EXPECT_EQ(probed[i].codecTag, "0x0001");
    } else {
      EXPECT_EQ(probed[i].codecTag, "0x0101");
    }
  }
  EXPECT_TRUE(messages_.empty());
}

// A WAVE file whose data ends within its last sample (as a cut-off copy or
// a careless writer leaves it) plays, so it converts; the converted file
// gets the mode a new file of the user gets (the umask), not a private one.
TEST_F(MediaConvertOracleTest, AWaveEndingMidSampleConvertsAndTheTargetFollowsTheUmask) {
  // 8192 samples of 16-bit mono: four whole packets of the WAVE reader, so
  // that a stray byte comes as a packet of its own, smaller than a sample.
  std::string whole = "RIFF....WAVEfmt ";
  const auto put = [&whole](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) whole.push_back(char((value >> (8 * i)) & 0xFF));
  };
  put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
  whole += "data";
  put(16384, 4);
  for (int i = 0; i < 8192; ++i) put(std::uint32_t(std::int16_t(8000.0 * std::sin(i * 0.3454))) & 0xFFFF, 2);
  struct CutCase {
    const char* name;
    std::size_t extraBytes;  // bytes of a sample after the last whole one
    mode_t umask;
  };
  const CutCase cases[] = {{"one byte of a 16-bit sample", 1, 022}, {"whole samples", 0, 077}, {"umask 002", 1, 002}};
  kvshx::CMediaConvert& convert = MakeConvert();
  const auto pcm = ListedSettings(convert, kvshx::encodingformat::kPcm);
  ASSERT_FALSE(pcm.empty());
  int n = 0;
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The tone with a stray byte after its samples, the sizes saying so.
    std::string bytes = whole + std::string(c.extraBytes, '\x7f');
    const std::uint32_t riff = std::uint32_t(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &riff, 4);
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    const std::uint32_t dataSize = std::uint32_t(bytes.size() - data - 8);
    std::memcpy(bytes.data() + data + 4, &dataSize, 4);
    const auto source = dir_ / ("cut" + std::to_string(n) + ".wav");
    nuvtest::WriteWholeFile(source, bytes.data(), bytes.size());
    const auto target = dir_ / ("converted" + std::to_string(n++) + ".wav");
    const mode_t previous = ::umask(c.umask);
    const int converted =
        convert.Convert(nullptr, false, WidePath(source).c_str(), WidePath(target).c_str(), pcm.front(), -1, -1, 0);
    ::umask(previous);
    ASSERT_EQ(converted, 1);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~c.umask);
    const auto run = nuvtest::RunOracle({NUV_FFPROBE, "-v", "error", "-show_entries", "format=duration", "-of",
                                         "default=noprint_wrappers=1:nokey=1", target.string()},
                                        dir_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GT(std::stod(run.out), 0.5) << "the whole tone, not a piece of it";
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MediaConvertRunTest, ASelectionIsConvertedOnlyWhenItIsNotTheWholeFileAndRangesCanBeEdited) {
  struct SelectionCase {
    const char* name;
    bool rangeEditing;
    std::int64_t start, end;
    double seconds;
  };
  const std::int64_t length = 2 * kRunSecond;
  const SelectionCase cases[] = {
      {"0 to the length is the whole file", true, 0, length, 2.0},
      {"a part of it", true, kRunSecond / 2, 3 * kRunSecond / 2, 1.0},
      {"a part, without range editing", false, kRunSecond / 2, 3 * kRunSecond / 2, 2.0},
      {"no selection", true, -1, -1, 2.0},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvshx::CMediaConvert& convert = MakeConvert(c.rangeEditing);
    const auto target = dir_ / "part.wav";
    ASSERT_EQ(convert.Convert(nullptr, false, WidePath(tone_).c_str(), WidePath(target).c_str(),
                              mediaobjecttest::WavSettings(26, 22050, 16, 1), c.start, c.end, length),
              1);
    EXPECT_NEAR(ProbeConvertedSound(target, dir_.path()).seconds, c.seconds, 0.01);
    std::filesystem::remove(target);
  }
}

TEST_F(MediaConvertRunTest, AConversionEndingBeforeTheFirstStepFillsTheBarAndClosesItAfterATenthOfASecond) {
  kvshx::CMediaConvert& convert = MakeConvert();
  const auto target = dir_ / "quick.wav";
  const std::uint64_t start = plat::TickCount64();
  ASSERT_EQ(convert.Convert(nullptr, true, WidePath(tone_).c_str(), WidePath(target).c_str(),
                            mediaobjecttest::WavSettings(26, 11025, 16, 1), -1, -1, 0),
            1);
  ASSERT_LT(wait_.fullAt - start, kvshx::kWaitDialogStepMs) << "the conversion itself took a step's time";
  EXPECT_EQ(wait_.made, 1);
  EXPECT_EQ(wait_.positions, (std::vector<int>{kvshx::kWaitDialogRangeEnd}));
  EXPECT_TRUE(wait_.closed);
  EXPECT_GE(wait_.closedAt - wait_.fullAt, 100u);
  EXPECT_EQ(ProbeConvertedSound(target, dir_.path()).rate, 11025u);
}

// Conversions refused before they start: settings the encoder refuses (the
// wrapper writes no 4-bit PCM), and a clip with pictures and no sound aimed
// at a sound, which is told it holds no sound rather than that the settings
// are wrong. Each shows its message, no wait dialog, and makes no target.
TEST_F(MediaConvertRunTest, ConversionsRefusedBeforeTheyStartShowTheirMessageAndMakeNothing) {
  const auto silent = dir_ / "silent.mp4";
  const auto made = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc=size=176x144:rate=10:duration=1", "-c:v", "mpeg4", silent.string()},
                                       dir_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  struct Case {
    std::filesystem::path source;
    std::uint16_t bits;
    std::u16string message;
  };
  for (const Case& c : {Case{tone_, 4, u"Paramètres d'encodage incorrects. Réessayez avec d'autres paramètres."},
                        Case{silent, 16, u"Ce fichier ne contient pas de son : il ne peut pas être converti en son."}}) {
    SCOPED_TRACE(c.source.filename().string());
    messages_.clear();
    kvshx::CMediaConvert& convert = MakeConvert();
    const auto target = dir_ / "refused.wav";
    EXPECT_EQ(convert.Convert(nullptr, true, WidePath(c.source).c_str(), WidePath(target).c_str(),
                              mediaobjecttest::WavSettings(26, 11025, c.bits, 1), -1, -1, 0),
              0);
    EXPECT_EQ(messages_, std::vector<std::u16string>{c.message});
    EXPECT_EQ(wait_.made, 0);
    EXPECT_FALSE(std::filesystem::exists(target));
  }

  // Without a converter nothing happens at all.
  messages_.clear();
  kvshx::CMediaConvert none(converttest::ConvertContext(nullptr, nullptr, {}, &wait_, &messages_));
  EXPECT_EQ(none.Convert(nullptr, true, WidePath(tone_).c_str(), WidePath(dir_ / "refused.wav").c_str(),
                         mediaobjecttest::WavSettings(26, 11025, 16, 1), -1, -1, 0),
            0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MediaConvertRunTest, AConversionThatNeverEndsIsStoppedAndLeavesNoTarget) {
  const auto stuck = converttest::InstallWavDestFake(converttest::WavDestFake::Stuck);
  kvshx::CMediaConvert& convert = MakeConvert();
  const auto target = dir_ / "never.wav";
  const auto before = FilesIn(dir_.path());
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(convert.Convert(nullptr, true, WidePath(tone_).c_str(), WidePath(target).c_str(),
                            mediaobjecttest::WavSettings(26, 11025, 16, 1), -1, -1, 0),
            0);
  // The sound's two seconds, then ten without progress.
  EXPECT_GE(watch.ElapsedMs(), kvshx::kConvertStallMs);
  EXPECT_LT(watch.ElapsedMs(), 2000 + kvshx::kConvertStallMs + 2000);
  EXPECT_FALSE(converter_->running());
  EXPECT_EQ(converter_->StopConversion(), 0);
  EXPECT_TRUE(wait_.closed);
  EXPECT_EQ(wait_.positions.back(), kvshx::kWaitDialogRangeEnd);
  EXPECT_EQ(FilesIn(dir_.path()), before);
}

TEST_F(MediaConvertRunTest, CancelInTheWaitDialogStopsTheConversionAndKeepsThePreviousTarget) {
  const auto stuck = converttest::InstallWavDestFake(converttest::WavDestFake::Stuck);
  kvshx::CMediaConvert& convert = MakeConvert();
  const auto target = dir_ / "kept.wav";
  nuvtest::WriteWholeFile(target, "previous", 8);
  const auto before = FilesIn(dir_.path());
  wait_.cancelAt = 3;
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(convert.Convert(nullptr, true, WidePath(tone_).c_str(), WidePath(target).c_str(),
                            mediaobjecttest::WavSettings(26, 11025, 16, 1), -1, -1, 0),
            0);
  EXPECT_LT(watch.ElapsedMs(), kvshx::kConvertStallMs);
  EXPECT_EQ(wait_.positions, (std::vector<int>{1, 2, 3, kvshx::kWaitDialogRangeEnd}));
  EXPECT_FALSE(converter_->running());
  EXPECT_EQ(nuvtest::ReadWholeFile(target), "previous");
  EXPECT_EQ(FilesIn(dir_.path()), before);
}

}  // namespace
