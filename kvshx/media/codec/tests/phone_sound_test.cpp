// The phone sound codec's entries on whole WAVE images: the block choice,
// the phone header and the PCM header they write, what they refuse, the
// header window of the encoder and the corrupt inputs that must neither
// crash nor pass as good.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kvshx/media/codec/PhoneSound.h"
#include "kvshx/media/codec/SampleCodecs.h"
#include "kvshx/media/codec/WaveInfo.h"
#include "kvshx/media/codec/tests/WaveFixtures.h"

namespace kvshx {
namespace {

using kvshxtest::Bytes;
using kvshxtest::BuildRiff;
using kvshxtest::FmtBody;
using kvshxtest::Le16At;
using kvshxtest::Le32At;

std::size_t Encode(const Bytes& in, SoundBuffer& out, std::uint16_t extra = 0) {
  return EncodePhoneSound(in.data(), in.size(), out, extra);
}
std::size_t Decode(const Bytes& in, SoundBuffer& out) { return DecodePhoneSound(in.data(), in.size(), out); }

// Checks every field of a 70-byte phone header against what it must say.
void ExpectPhoneHeader(const std::uint8_t* h, std::size_t size, std::uint32_t rate, std::uint16_t blockAlign,
                       std::uint16_t perBlock, std::uint32_t samples, std::uint16_t extra) {
  const std::uint32_t blocks = (samples + perBlock - 1) / perBlock;
  ASSERT_EQ(size, 70u + blocks * blockAlign);
  EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
  EXPECT_EQ(Le32At(h, 4), 62u + blocks * blockAlign);
  EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le32At(h, 16), 30u);
  EXPECT_EQ(Le16At(h, 20), 0x0101);
  EXPECT_EQ(Le16At(h, 22), 1);
  EXPECT_EQ(Le32At(h, 24), rate);
  EXPECT_EQ(Le32At(h, 28), static_cast<std::uint32_t>(std::lround(double(blockAlign) * rate / perBlock)));
  EXPECT_EQ(Le16At(h, 32), blockAlign);
  EXPECT_EQ(Le16At(h, 34), 4);
  EXPECT_EQ(Le16At(h, 36), 12);
  EXPECT_EQ(Le16At(h, 38), perBlock);
  EXPECT_EQ(Le16At(h, 40), extra);
  EXPECT_EQ(Le32At(h, 42), 0u);
  EXPECT_EQ(Le32At(h, 46), 0u);
  EXPECT_EQ(std::memcmp(h + 50, "fact", 4), 0);
  EXPECT_EQ(Le32At(h, 54), 4u);
  EXPECT_EQ(Le32At(h, 58), samples);
  EXPECT_EQ(std::memcmp(h + 62, "data", 4), 0);
  EXPECT_EQ(Le32At(h, 66), blocks * blockAlign);
}

void ExpectPcmHeader(const std::uint8_t* h, std::size_t size, std::uint32_t rate, std::uint32_t samples) {
  ASSERT_EQ(size, 44u + 2 * samples);
  EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
  EXPECT_EQ(Le32At(h, 4), 36u + 2 * samples);
  EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le32At(h, 16), 16u);
  EXPECT_EQ(Le16At(h, 20), 1);
  EXPECT_EQ(Le16At(h, 22), 1);
  EXPECT_EQ(Le32At(h, 24), rate);
  EXPECT_EQ(Le32At(h, 28), 2 * rate);
  EXPECT_EQ(Le16At(h, 32), 2);
  EXPECT_EQ(Le16At(h, 34), 16);
  EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
  EXPECT_EQ(Le32At(h, 40), 2 * samples);
}

// A phone-format image written by hand: blocks of 44 bytes (81 samples)
// whose headers and codes the case chooses.
Bytes PhoneImage(const Bytes& blocks, std::uint32_t samples, std::uint16_t blockAlign = 44) {
  Bytes ext;
  kvshxtest::PutLe16(ext, (blockAlign - 4) / 4 * 8 + 1);
  kvshxtest::PutLe16(ext, 0);
  kvshxtest::PutLe32(ext, 0);
  kvshxtest::PutLe32(ext, 0);
  Bytes fact;
  kvshxtest::PutLe32(fact, samples);
  return BuildRiff({{"fmt ", FmtBody(0x0101, 1, 8000, blockAlign, 4, ext)}, {"fact", fact}, {"data", blocks}});
}

Bytes ImaImage(const Bytes& blocks, std::uint16_t blockAlign, std::vector<kvshxtest::ChunkSpec> before = {}) {
  Bytes ext;
  kvshxtest::PutLe16(ext, (blockAlign - 4) / 4 * 8 + 1);
  std::vector<kvshxtest::ChunkSpec> chunks = {{"fmt ", FmtBody(0x0011, 1, 8000, blockAlign, 4, ext)}};
  chunks.insert(chunks.end(), before.begin(), before.end());
  chunks.push_back({"data", blocks});
  return BuildRiff(chunks);
}

struct BlockChoiceCase {
  const char* name;
  std::uint16_t tag;  // 1 with 16 or 8 bits, 7 mu-law
  std::uint16_t bits;
  std::uint32_t samples;
  std::uint32_t rate;
  std::uint16_t blockAlign;
  std::uint16_t perBlock;
  std::size_t fileSize;
};

class PhoneSoundBlockChoice : public ::testing::TestWithParam<BlockChoiceCase> {};

TEST_P(PhoneSoundBlockChoice, EncoderPicksTheBlockByTheRemainderOf321) {
  const BlockChoiceCase& c = GetParam();
  Bytes input;
  if (c.tag == 1 && c.bits == 16) {
    input = kvshxtest::Pcm16Wave(kvshxtest::MusicLike(c.samples, c.rate), c.rate);
  } else {
    Bytes data(c.samples);
    for (std::uint32_t i = 0; i < c.samples; ++i) data[i] = static_cast<std::uint8_t>(0x80 + 40 * std::sin(i * 0.1));
    input = kvshxtest::ByteWave(c.tag, data, c.rate);
  }
  SoundBuffer out;
  const std::size_t size = Encode(input, out, 0x1234);
  ASSERT_EQ(size, c.fileSize);
  ExpectPhoneHeader(out.get(), size, c.rate, c.blockAlign, c.perBlock, c.samples, 0x1234);

  // Every block header carries the reserved byte 1 and a step index in range.
  for (std::size_t at = 70; at < size; at += c.blockAlign) {
    EXPECT_LE(out[at + 2], 88) << "block at " << at;
    EXPECT_EQ(out[at + 3], 1) << "block at " << at;
  }
  // It decodes back to what the blocks hold: the samples, then the zero
  // samples that completed the last block.
  SoundBuffer pcm;
  const std::size_t pcmSize = DecodePhoneSound(out.get(), size, pcm);
  const std::uint32_t blocks = (c.samples + c.perBlock - 1) / c.perBlock;
  ExpectPcmHeader(pcm.get(), pcmSize, c.rate, blocks * c.perBlock);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneSoundBlockChoice,
    ::testing::Values(
        // 1000 mod 321 = 37: 44-byte blocks, 13 of them, 572 data bytes, 642 in all.
        BlockChoiceCase{"Pcm16_1000", 1, 16, 1000, 8000, 44, 81, 642},
        // 1100 mod 321 = 137: still 44-byte blocks (14).
        BlockChoiceCase{"Pcm16_1100", 1, 16, 1100, 8000, 44, 81, 70 + 14 * 44},
        // 1163 mod 321 = 200: 164-byte blocks of 321 samples, 4 of them.
        BlockChoiceCase{"Pcm16_1163", 1, 16, 1163, 8000, 164, 321, 70 + 4 * 164},
        BlockChoiceCase{"Pcm16_1162", 1, 16, 1162, 8000, 44, 81, 70 + 15 * 44},
        BlockChoiceCase{"Pcm8_1163", 1, 8, 1163, 8000, 164, 321, 70 + 4 * 164},
        BlockChoiceCase{"MuLaw_1000", 7, 8, 1000, 8000, 44, 81, 642},
        BlockChoiceCase{"ALaw_1163", 6, 8, 1163, 11025, 164, 321, 70 + 4 * 164},
        // Longer than one 4096-byte chunk of input, at each rate.
        BlockChoiceCase{"Pcm16_Long22050", 1, 16, 22050 * 3 + 7, 22050, 44, 81, 70 + 817 * 44},
        BlockChoiceCase{"Pcm16_Long16000", 1, 16, 321 * 99 + 250, 16000, 164, 321, 70 + 100 * 164},
        BlockChoiceCase{"Pcm8_Long11025", 1, 8, 11025 * 2, 11025, 164, 321, 70 + 69 * 164}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhoneSoundHeader, LongBlocksAt8000HzState4087BytesPerSecond) {
  SoundBuffer out;
  const std::size_t size = Encode(kvshxtest::Pcm16Wave(std::vector<std::int16_t>(1163, 0)), out);
  ASSERT_GT(size, 70u);
  EXPECT_EQ(Le16At(out.get(), 32), 164);
  EXPECT_EQ(Le32At(out.get(), 28), 4087u);
}

struct RefusedCase {
  const char* name;
  std::uint16_t tag;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint16_t bits;
};

class PhoneSoundRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PhoneSoundRefused, BothEntriesGiveZeroAndNoBuffer) {
  const RefusedCase& c = GetParam();
  const std::uint16_t align = static_cast<std::uint16_t>(c.channels * ((c.bits + 7) / 8));
  std::optional<Bytes> ext;
  if (c.tag != 1) ext = Bytes{};
  const Bytes input = BuildRiff({{"fmt ", FmtBody(c.tag, c.channels, c.rate, align, c.bits, ext)},
                                 {"data", Bytes(4000, 0x11)}});
  SoundBuffer out(new std::uint8_t[1]);
  EXPECT_EQ(Encode(input, out), 0u);
  EXPECT_EQ(out, nullptr);
  out.reset(new std::uint8_t[1]);
  EXPECT_EQ(Decode(input, out), 0u);
  EXPECT_EQ(out, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhoneSoundRefused,
                         ::testing::Values(RefusedCase{"Stereo", 1, 2, 8000, 16},
                                           RefusedCase{"At44100Hz", 1, 1, 44100, 16},
                                           RefusedCase{"At8081Hz", 1, 1, 8081, 16},
                                           RefusedCase{"Pcm12Bit", 1, 1, 8000, 12},
                                           RefusedCase{"Pcm24Bit", 1, 1, 8000, 24},
                                           RefusedCase{"MuLaw16Bit", 7, 1, 8000, 16},
                                           RefusedCase{"MsAdpcm", 2, 1, 8000, 4},
                                           RefusedCase{"Mp3", 0x55, 1, 8000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhoneSoundRates, EveryRateWindowIsTakenWithin80Hz) {
  for (std::uint32_t rate : {7920u, 8080u, 10945u, 11105u, 15920u, 16080u, 21970u, 22130u}) {
    SoundBuffer out;
    EXPECT_GT(Encode(kvshxtest::Pcm16Wave(std::vector<std::int16_t>(500, 100), rate), out), 0u) << rate;
  }
  for (std::uint32_t rate : {7919u, 8081u, 12000u, 21969u, 22131u, 32000u}) {
    SoundBuffer out;
    EXPECT_EQ(Encode(kvshxtest::Pcm16Wave(std::vector<std::int16_t>(500, 100), rate), out), 0u) << rate;
  }
}

TEST(PhoneSoundWindow, TheEncoderReadsTheHeaderFromTheFirst128BytesOnly) {
  const auto samples = kvshxtest::MusicLike(400, 8000);
  // RIFF header (12) + "fmt " (8 + 16) + LIST (8 + n): the "data" header
  // ends at byte 52 + n.
  auto withList = [&](std::size_t listBytes) {
    return BuildRiff({{"fmt ", FmtBody(1, 1, 8000, 2, 16)},
                      {"LIST", Bytes(listBytes, 'x')},
                      {"data", kvshxtest::SampleBytes(samples)}});
  };
  SoundBuffer out;
  EXPECT_GT(Encode(withList(76), out), 0u) << "data header ends at byte 128";
  EXPECT_EQ(Encode(withList(77), out), 0u) << "data header ends past byte 128 (odd LIST padded)";
  EXPECT_EQ(Encode(withList(300), out), 0u);
  // The decoder finds the data wherever they are.
  const std::size_t size = Decode(withList(300), out);
  ExpectPcmHeader(out.get(), size, 8000, 400);
  EXPECT_EQ(kvshxtest::SamplesOf(out.get() + 44, size - 44), samples);
}

TEST(PhoneSoundWindow, AnImageShorterThanTheWindowIsReadWhole) {
  SoundBuffer out;
  const Bytes input = kvshxtest::Pcm16Wave({1, 2, 3, 4, 5});
  ASSERT_LT(input.size(), 128u);
  EXPECT_EQ(Encode(input, out), 70u + 44u);
}

TEST(PhoneSoundChunks, OddChunksBeforeFmtAndDataAreSkippedWithTheirPadByte) {
  const auto samples = kvshxtest::MusicLike(300, 8000);
  const Bytes padded = BuildRiff({{"junk", Bytes(3, 0xEE)},
                                  {"fmt ", FmtBody(1, 1, 8000, 2, 16)},
                                  {"cue ", Bytes(5, 0xDD)},
                                  {"data", kvshxtest::SampleBytes(samples)}});
  SoundBuffer out;
  const std::size_t size = Decode(padded, out);
  ExpectPcmHeader(out.get(), size, 8000, 300);
  EXPECT_EQ(kvshxtest::SamplesOf(out.get() + 44, size - 44), samples);
  EXPECT_GT(Encode(padded, out), 0u);

  // A writer that forgot the pad byte throws the walk off by one: the image
  // is refused, not misread.
  const Bytes unpadded = BuildRiff({{"junk", Bytes(3, 0xEE), std::nullopt, false},
                                    {"fmt ", FmtBody(1, 1, 8000, 2, 16)},
                                    {"data", kvshxtest::SampleBytes(samples)}});
  EXPECT_EQ(Decode(unpadded, out), 0u);
  EXPECT_EQ(Encode(unpadded, out), 0u);
}

TEST(PhoneSoundPhoneFormat, TheEncoderRefusesItAndTheDecoderTurnsItIntoPcm) {
  SoundBuffer phone;
  const std::size_t phoneSize = Encode(kvshxtest::Pcm16Wave(kvshxtest::MusicLike(1163, 8000)), phone);
  ASSERT_GT(phoneSize, 0u);
  SoundBuffer again(new std::uint8_t[1]);
  EXPECT_EQ(EncodePhoneSound(phone.get(), phoneSize, again), 0u);
  EXPECT_EQ(again, nullptr);
  SoundBuffer pcm;
  const std::size_t pcmSize = DecodePhoneSound(phone.get(), phoneSize, pcm);
  ExpectPcmHeader(pcm.get(), pcmSize, 8000, 4 * 321);
}

TEST(PhoneSoundPhoneFormat, ARoundTripKeepsTheSoundWithinAdpcmNoise) {
  const auto original = kvshxtest::MusicLike(22050, 22050);
  SoundBuffer phone;
  const std::size_t phoneSize = Encode(kvshxtest::Pcm16Wave(original, 22050), phone);
  SoundBuffer pcm;
  const std::size_t pcmSize = DecodePhoneSound(phone.get(), phoneSize, pcm);
  const auto decoded = kvshxtest::SamplesOf(pcm.get() + 44, pcmSize - 44);
  ASSERT_EQ(decoded.size(), 69u * 321u) << "22050 samples in 69 blocks of 321";
  double signal = 0;
  double noise = 0;
  for (std::size_t i = 0; i < original.size(); ++i) {
    signal += double(original[i]) * original[i];
    noise += double(original[i] - decoded[i]) * (original[i] - decoded[i]);
  }
  EXPECT_GT(10 * std::log10(signal / noise), 20.0) << "4-bit ADPCM of a steady tone mix";
}

TEST(PhoneSoundG711, EightBitLawsAreAcceptedByBothEntries) {
  Bytes data(256);
  for (int i = 0; i < 256; ++i) data[i] = static_cast<std::uint8_t>(i);
  for (std::uint16_t tag : {std::uint16_t{6}, std::uint16_t{7}}) {
    const Bytes input = kvshxtest::ByteWave(tag, data);
    SoundBuffer out;
    const std::size_t size = Decode(input, out);
    ExpectPcmHeader(out.get(), size, 8000, 256);
    const auto& table = tag == 6 ? ALawTable() : MuLawTable();
    const auto samples = kvshxtest::SamplesOf(out.get() + 44, size - 44);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), table.begin())) << "tag " << tag;
    EXPECT_EQ(Encode(input, out), 70u + 164u) << "tag " << tag;
  }
}

TEST(PhoneSoundPcm8, UnsignedBytesBecomeSignedSamples) {
  SoundBuffer out;
  const std::size_t size = Decode(kvshxtest::ByteWave(1, {0x00, 0x80, 0xFF, 0x7F, 0x81}), out);
  EXPECT_EQ(kvshxtest::SamplesOf(out.get() + 44, size - 44),
            (std::vector<std::int16_t>{-32768, 0, 32512, -256, 256}));
}

TEST(PhoneSoundCorrupt, ABlockWithAStepIndexPastTheTableEndsTheDecodingThere) {
  Bytes blocks(3 * 44, 0x35);
  for (int b = 0; b < 3; ++b) {
    blocks[b * 44 + 0] = 0x10;
    blocks[b * 44 + 1] = 0x00;
    blocks[b * 44 + 2] = 20;
    blocks[b * 44 + 3] = 1;
  }
  SoundBuffer out;
  ASSERT_EQ(Decode(PhoneImage(blocks, 243), out), 44u + 2 * 243);

  blocks[44 + 2] = 89;  // the second block is corrupt
  std::size_t size = Decode(PhoneImage(blocks, 243), out);
  ExpectPcmHeader(out.get(), size, 8000, 81);

  blocks[2] = 200;  // and now the first: nothing to give
  EXPECT_EQ(Decode(PhoneImage(blocks, 243), out), 0u);
  EXPECT_EQ(out, nullptr);

  // The same in IMA ADPCM, in the decoder and through the encoder, whose
  // header then states what it really encoded.
  Bytes ima(3 * 44, 0x53);
  for (int b = 0; b < 3; ++b) ima[b * 44 + 2] = 10;
  ima[2 * 44 + 2] = 90;
  size = Decode(ImaImage(ima, 44), out);
  ExpectPcmHeader(out.get(), size, 8000, 162);
  size = Encode(ImaImage(ima, 44), out);
  ExpectPhoneHeader(out.get(), size, 8000, 44, 81, 162, 0);
}

TEST(PhoneSoundCorrupt, DataPastTheEndOfTheImageAreCutToWhatIsThere) {
  auto samples = kvshxtest::MusicLike(500, 8000);
  Bytes input = BuildRiff({{"fmt ", FmtBody(1, 1, 8000, 2, 16)},
                           {"data", kvshxtest::SampleBytes(samples), 100000}});
  SoundBuffer out;
  std::size_t size = Decode(input, out);
  ExpectPcmHeader(out.get(), size, 8000, 500);
  size = Encode(input, out);
  ExpectPhoneHeader(out.get(), size, 8000, 44, 81, 500, 0);

  // A RIFF size past the image is refused, as the file is incomplete.
  input = BuildRiff({{"fmt ", FmtBody(1, 1, 8000, 2, 16)}, {"data", kvshxtest::SampleBytes(samples)}},
                    static_cast<std::uint32_t>(input.size()));
  EXPECT_EQ(Decode(input, out), 0u);
  EXPECT_EQ(Encode(input, out), 0u);
}

TEST(PhoneSoundCorrupt, APartialLastBlockGivesTheSamplesItsBytesHold) {
  // Two whole IMA blocks and 13 bytes: the header and two words of codes,
  // 17 samples (the last byte is not a whole word).
  Bytes ima(2 * 44 + 13, 0x21);
  for (int b = 0; b < 3; ++b) ima[b * 44 + 2] = 0;
  SoundBuffer out;
  std::size_t size = Decode(ImaImage(ima, 44), out);
  ExpectPcmHeader(out.get(), size, 8000, 2 * 81 + 17);
  // 3 bytes are not even a block header: only the whole blocks.
  ima.resize(2 * 44 + 3);
  size = Decode(ImaImage(ima, 44), out);
  ExpectPcmHeader(out.get(), size, 8000, 2 * 81);
}

TEST(PhoneSoundSize, AnOutputAsLargeAsTheInputIsAResultNotAFailure) {
  // IMA ADPCM in 44-byte blocks becomes phone blocks of the same size; with
  // a "fact" chunk and a 2-byte chunk the input is exactly the output's 642
  // bytes.
  Bytes ima(13 * 44, 0x42);
  for (int b = 0; b < 13; ++b) ima[b * 44 + 2] = 30;
  Bytes fact;
  kvshxtest::PutLe32(fact, 13 * 81);
  const Bytes input = ImaImage(ima, 44, {{"fact", fact}, {"pad ", Bytes(2, 0)}});
  ASSERT_EQ(input.size(), 70u + 13 * 44);
  SoundBuffer out;
  const std::size_t size = Encode(input, out);
  ExpectPhoneHeader(out.get(), size, 8000, 44, 81, 13 * 81, 0);
}

TEST(PhoneSoundIma, ItsSamplesPerBlockAreKeptInThePhoneBlocks) {
  // 256-byte IMA blocks hold 505 samples; the phone block that keeps them
  // is (505 - 1) / 2 + 4 = 256 bytes.
  Bytes ima(4 * 256, 0x77);
  for (int b = 0; b < 4; ++b) ima[b * 256 + 2] = 5;
  SoundBuffer out;
  const std::size_t size = Encode(ImaImage(ima, 256), out);
  ExpectPhoneHeader(out.get(), size, 8000, 256, 505, 4 * 505, 0);

  // A block larger than 4096 bytes is refused by the encoder, not by the decoder.
  Bytes big(8200, 0x12);
  big[2] = 0;
  big[4100 + 2] = 0;
  EXPECT_EQ(Encode(ImaImage(big, 4100), out), 0u);
  EXPECT_EQ(Decode(ImaImage(big, 4100), out), 44u + 2 * 2 * 8193);
}

TEST(PhoneSoundInput, NoImageAndNoBytesAreRefused) {
  SoundBuffer out;
  EXPECT_EQ(EncodePhoneSound(nullptr, 100, out), 0u);
  EXPECT_EQ(DecodePhoneSound(nullptr, 100, out), 0u);
  const std::uint8_t byte = 'R';
  EXPECT_EQ(EncodePhoneSound(&byte, 0, out), 0u);
  EXPECT_EQ(DecodePhoneSound(&byte, 0, out), 0u);
}

}  // namespace
}  // namespace kvshx
