// FFmpeg, run as a separate process, as the independent judge of the codec:
// its "adpcm_ima_ssi" codec is IMA ADPCM with the high nibble first and no
// block headers, so the code stream of our phone blocks with the headers
// taken out must decode to our samples and our encoder's codes must be its
// codes. That holds where every block starts from sample 0 at step index 0,
// as FFmpeg's stream starts: the fixtures are tone bursts followed by enough
// silence before each block boundary, and the test checks the headers to
// be sure. Its IMA ADPCM WAVE decoder, G.711 tables, ffprobe and SoX check
// the rest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvshx/media/codec/PhoneSound.h"
#include "kvshx/media/codec/SampleCodecs.h"
#include "kvshx/media/codec/WaveHeader.h"
#include "testing/OracleProcess.h"
#include "kvshx/media/codec/tests/WaveFixtures.h"
#include "testing/TempDir.h"

namespace kvshx {
namespace {

using kvshxtest::Bytes;
using nuvtest::RunOracle;

bool HaveTool(const std::string& path) { return !path.empty() && std::filesystem::exists(path); }

#define REQUIRE_ORACLE(tool)                                                                  \
  if (!HaveTool(tool)) {                                                                      \
    FAIL() << #tool " is missing (" << tool << "): scripts/setup.sh installs ffmpeg and sox"; \
  }

std::vector<std::int16_t> RawSamples(const std::string& bytes) {
  return kvshxtest::SamplesOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A Simon & Schuster VAG file, the container FFmpeg keeps its SSI codes in:
// "KVAG", the data size, the rate, a stereo flag, then the codes.
Bytes KvagFile(const Bytes& codes, std::uint32_t rate) {
  Bytes out;
  kvshxtest::PutText(out, "KVAG");
  kvshxtest::PutLe32(out, static_cast<std::uint32_t>(codes.size()));
  kvshxtest::PutLe32(out, rate);
  kvshxtest::PutLe16(out, 0);
  out.insert(out.end(), codes.begin(), codes.end());
  return out;
}

struct SsiCase {
  const char* name;
  std::uint32_t rate;
  std::uint32_t samples;
  std::uint16_t blockAlign;  // what the encoder must choose
  std::uint16_t perBlock;
  std::size_t toneSamples;
  double amplitude;
};

class PhoneSoundFfmpegSsi : public ::testing::TestWithParam<SsiCase> {};

TEST_P(PhoneSoundFfmpegSsi, OurCodeStreamIsFfmpegsBothWays) {
  REQUIRE_ORACLE(NUV_FFMPEG);
  const SsiCase& c = GetParam();
  nuvtest::TempDir dir("ssi");
  const auto pcm = kvshxtest::ToneBursts(c.samples, c.perBlock, c.toneSamples, c.amplitude);
  SoundBuffer phone;
  const std::size_t phoneSize = EncodePhoneSound(kvshxtest::Pcm16Wave(pcm, c.rate).data(),
                                                 kvshxtest::Pcm16Wave(pcm, c.rate).size(), phone);
  ASSERT_GT(phoneSize, 70u);
  ASSERT_EQ(kvshxtest::Le16At(phone.get(), 32), c.blockAlign);
  const std::size_t blocks = (phoneSize - 70) / c.blockAlign;
  ASSERT_EQ(blocks, (c.samples + c.perBlock - 1) / c.perBlock);

  // Every block starts where FFmpeg's stream does; the codes without the
  // headers are the SSI stream.
  Bytes codes;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint8_t* block = phone.get() + 70 + b * c.blockAlign;
    ASSERT_EQ(kvshxtest::Le16At(block, 0), 0) << "block " << b << " starts on a silent sample";
    ASSERT_EQ(block[2], 0) << "block " << b << " starts at step index 0: lengthen the silence";
    codes.insert(codes.end(), block + 4, block + c.blockAlign);
  }

  // FFmpeg decodes our codes to our samples (the header samples, all 0, are
  // not in its stream).
  SoundBuffer decoded;
  const std::size_t decodedSize = DecodePhoneSound(phone.get(), phoneSize, decoded);
  const auto ours = kvshxtest::SamplesOf(decoded.get() + 44, decodedSize - 44);
  ASSERT_EQ(ours.size(), blocks * c.perBlock);
  std::vector<std::int16_t> oursWithoutHeaders;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (i % c.perBlock != 0) oursWithoutHeaders.push_back(ours[i]);
  }
  const Bytes kvag = KvagFile(codes, c.rate);
  nuvtest::WriteWholeFile(dir / "ours.kvag", kvag.data(), kvag.size());
  const auto decode = RunOracle({NUV_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "kvag", "-i",
                                 (dir / "ours.kvag").string(), "-f", "s16le", "-c:a", "pcm_s16le", "-"},
                                dir.path());
  ASSERT_EQ(decode.exitCode, 0) << decode.err;
  EXPECT_EQ(RawSamples(decode.out), oursWithoutHeaders);

  // FFmpeg encodes the same samples (each block's first one left out, the
  // last block completed with zeros as ours is) to our codes.
  std::vector<std::int16_t> input;
  for (std::size_t i = 0; i < blocks * c.perBlock; ++i) {
    if (i % c.perBlock != 0) input.push_back(i < pcm.size() ? pcm[i] : 0);
  }
  const Bytes raw = kvshxtest::SampleBytes(input);
  nuvtest::WriteWholeFile(dir / "in.raw", raw.data(), raw.size());
  const auto encode =
      RunOracle({NUV_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "s16le", "-ar",
                 std::to_string(c.rate), "-ac", "1", "-i", (dir / "in.raw").string(), "-c:a", "adpcm_ima_ssi", "-f",
                 "kvag", "-y", (dir / "theirs.kvag").string()},
                dir.path());
  ASSERT_EQ(encode.exitCode, 0) << encode.err;
  const std::string made = nuvtest::ReadWholeFile(dir / "theirs.kvag");
  ASSERT_GE(made.size(), 14 + codes.size());
  EXPECT_EQ(std::memcmp(made.data(), "KVAG", 4), 0);
  const Bytes theirs(made.begin() + 14, made.begin() + 14 + static_cast<std::ptrdiff_t>(codes.size()));
  EXPECT_EQ(theirs, codes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneSoundFfmpegSsi,
    ::testing::Values(
        // 3240 samples (mod 321 = 30): 40 blocks of 81 samples.
        SsiCase{"ShortBlocks8000Hz", 8000, 40 * 81, 44, 81, 24, 2500.0},
        // 3139 samples (mod 321 = 250): 10 blocks of 321, the last one padded.
        SsiCase{"LongBlocks8000Hz", 8000, 9 * 321 + 250, 164, 321, 160, 14000.0},
        SsiCase{"LongBlocks22050Hz", 22050, 30 * 321 + 220, 164, 321, 200, 30000.0},
        SsiCase{"ShortBlocks16000Hz", 16000, 100 * 81, 44, 81, 30, 1500.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhoneSoundFfprobe, ReadsOurPhoneHeaderAsTag0101MonoAtItsRate) {
  REQUIRE_ORACLE(NUV_FFPROBE);
  nuvtest::TempDir dir("probe");
  for (std::uint32_t rate : {8000u, 11025u, 22050u}) {
    const auto wave = kvshxtest::Pcm16Wave(kvshxtest::MusicLike(rate, rate), rate);
    SoundBuffer phone;
    const std::size_t size = EncodePhoneSound(wave.data(), wave.size(), phone);
    ASSERT_GT(size, 0u);
    nuvtest::WriteWholeFile(dir / "phone.wav", phone.get(), size);
    const auto probe = RunOracle({NUV_FFPROBE, "-v", "error", "-show_entries",
                                  "stream=codec_tag,sample_rate,channels", "-of", "default=noprint_wrappers=1",
                                  (dir / "phone.wav").string()},
                                 dir.path());
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("codec_tag=0x0101"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("sample_rate=" + std::to_string(rate) + "\n"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("channels=1\n"), std::string::npos) << probe.out;
  }
}

TEST(PhoneSoundFfmpegIma, OurImaDecoderIsFfmpegsOnAnFfmpegMadeFile) {
  REQUIRE_ORACLE(NUV_FFMPEG);
  nuvtest::TempDir dir("ima");
  for (std::uint32_t rate : {8000u, 22050u}) {
    SCOPED_TRACE(rate);
    const auto pcm = kvshxtest::Pcm16Wave(kvshxtest::MusicLike(rate * 2 + 333, rate), rate);
    nuvtest::WriteWholeFile(dir / "pcm.wav", pcm.data(), pcm.size());
    const auto make = RunOracle({NUV_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                 (dir / "pcm.wav").string(), "-c:a", "adpcm_ima_wav", (dir / "ima.wav").string()},
                                dir.path());
    ASSERT_EQ(make.exitCode, 0) << make.err;
    const std::string ima = nuvtest::ReadWholeFile(dir / "ima.wav");
    const auto* image = reinterpret_cast<const std::uint8_t*>(ima.data());
    // FFmpeg's writer puts a LIST chunk before the data: the walk skips it.
    const std::size_t list = ima.find("LIST");
    ASSERT_NE(list, std::string::npos);
    ASSERT_LT(list, ima.find("data"));
    WaveInfo info;
    ASSERT_EQ(ReadWaveHeader({image, ima.size()}, info), kSoundCodecOk);
    EXPECT_EQ(info.formatTag, kWaveTagImaAdpcm);

    SoundBuffer decoded;
    const std::size_t size = DecodePhoneSound(image, ima.size(), decoded);
    ASSERT_GT(size, 44u);
    const auto theirs = RunOracle({NUV_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                                   (dir / "ima.wav").string(), "-f", "s16le", "-c:a", "pcm_s16le", "-"},
                                  dir.path());
    ASSERT_EQ(theirs.exitCode, 0) << theirs.err;
    EXPECT_EQ(kvshxtest::SamplesOf(decoded.get() + 44, size - 44), RawSamples(theirs.out));

    // And through our encoder: a phone file that keeps the blocks' samples.
    SoundBuffer phone;
    ASSERT_GT(EncodePhoneSound(image, ima.size(), phone), 70u);
    EXPECT_EQ(kvshxtest::Le16At(phone.get(), 38), info.samplesPerBlock);
  }
}

TEST(PhoneSoundFfmpegG711, BothLawTablesAreFfmpegsForAll256Bytes) {
  REQUIRE_ORACLE(NUV_FFMPEG);
  nuvtest::TempDir dir("g711");
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  nuvtest::WriteWholeFile(dir / "all.raw", all.data(), all.size());
  for (const auto& [format, table] : {std::pair{"alaw", &ALawTable()}, std::pair{"mulaw", &MuLawTable()}}) {
    const auto run = RunOracle({NUV_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-f", format, "-ar",
                                "8000", "-ac", "1", "-i", (dir / "all.raw").string(), "-f", "s16le", "-"},
                               dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(RawSamples(run.out), std::vector<std::int16_t>(table->begin(), table->end())) << format;
  }
}

TEST(PhoneSoundPcmOutput, FfprobeAndSoxReadItsRateAndLength) {
  REQUIRE_ORACLE(NUV_FFPROBE);
  REQUIRE_ORACLE(NUV_SOX);
  nuvtest::TempDir dir("pcmout");
  const auto wave = kvshxtest::Pcm16Wave(kvshxtest::MusicLike(11025 + 500, 11025), 11025);
  SoundBuffer phone;
  const std::size_t phoneSize = EncodePhoneSound(wave.data(), wave.size(), phone);
  SoundBuffer pcm;
  const std::size_t pcmSize = DecodePhoneSound(phone.get(), phoneSize, pcm);
  ASSERT_GT(pcmSize, 44u);
  const std::size_t samples = (pcmSize - 44) / 2;
  nuvtest::WriteWholeFile(dir / "out.wav", pcm.get(), pcmSize);

  const auto probe = RunOracle({NUV_FFPROBE, "-v", "error", "-show_entries",
                                "stream=codec_name,sample_rate,channels,duration_ts", "-of",
                                "default=noprint_wrappers=1", (dir / "out.wav").string()},
                               dir.path());
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_NE(probe.out.find("codec_name=pcm_s16le\n"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("sample_rate=11025\n"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("channels=1\n"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("duration_ts=" + std::to_string(samples) + "\n"), std::string::npos) << probe.out;

  const auto rate = RunOracle({NUV_SOX, "--i", "-r", (dir / "out.wav").string()}, dir.path());
  ASSERT_EQ(rate.exitCode, 0) << rate.err;
  EXPECT_EQ(rate.out, "11025\n");
  const auto length = RunOracle({NUV_SOX, "--i", "-s", (dir / "out.wav").string()}, dir.path());
  ASSERT_EQ(length.exitCode, 0) << length.err;
  EXPECT_EQ(length.out, std::to_string(samples) + "\n");
  const auto channels = RunOracle({NUV_SOX, "--i", "-c", (dir / "out.wav").string()}, dir.path());
  EXPECT_EQ(channels.out, "1\n");
}

}  // namespace
}  // namespace kvshx
