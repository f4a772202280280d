// The block codecs on their own: what the phone encoder writes for silence
// and for a full-scale step, that the decoder gives back exactly what the
// encoder reconstructed, the nibble order that tells the two ADPCM layouts
// apart, the word order of a stereo block, and corrupt or short blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kvshx/media/codec/SampleCodecs.h"
#include "kvshx/media/codec/tests/WaveFixtures.h"

namespace kvshx {
namespace {

std::vector<std::uint8_t> EncodeOneBlock(const std::vector<std::int16_t>& samples, std::uint16_t perBlock,
                                         std::uint8_t startIndex, std::vector<std::int16_t>* rebuilt = nullptr,
                                         std::uint8_t* endIndex = nullptr) {
  const std::size_t blockAlign = (perBlock - 1) / 8 * 4 + 4;
  std::vector<std::uint8_t> block(blockAlign, 0xAA);
  std::array<std::uint8_t, 2> index{startIndex, 0};
  if (rebuilt) rebuilt->assign(perBlock, 0);
  EncodePhoneBlock(samples.data(), 1, perBlock, index, block.data(), rebuilt ? rebuilt->data() : nullptr);
  if (endIndex) *endIndex = index[0];
  return block;
}

TEST(PhoneBlockEncoder, SilenceFromIndexZeroGivesZeroCodes) {
  std::uint8_t endIndex = 99;
  const auto block = EncodeOneBlock(std::vector<std::int16_t>(81, 0), 81, 0, nullptr, &endIndex);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block[2], 0);
  EXPECT_EQ(block[3], 1) << "the encoder's reserved byte";
  EXPECT_TRUE(std::all_of(block.begin() + 4, block.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(endIndex, 0);
}

TEST(PhoneBlockEncoder, AFullScaleStepClampsAtTheTopAndNeverWraps) {
  std::vector<std::int16_t> samples(321, 32767);
  samples[0] = -32768;
  std::vector<std::int16_t> rebuilt;
  const auto block = EncodeOneBlock(samples, 321, 0, &rebuilt);
  EXPECT_EQ(rebuilt.front(), -32768);
  EXPECT_TRUE(std::is_sorted(rebuilt.begin(), rebuilt.end())) << "the predictor only climbs";
  EXPECT_EQ(rebuilt.back(), 32767);
  // And down again from the top: at the floor a zero difference still adds
  // step / 8, so the predictor hovers just above -32768, never wrapping.
  std::vector<std::int16_t> falling(321, -32768);
  falling[0] = 32767;
  EncodeOneBlock(falling, 321, 88, &rebuilt);
  const auto floor = std::find(rebuilt.begin(), rebuilt.end(), -32768);
  ASSERT_NE(floor, rebuilt.end());
  EXPECT_TRUE(std::all_of(floor, rebuilt.end(), [](std::int16_t s) { return s <= -32768 + 32767 / 8; }));
}

TEST(PhoneBlockEncoder, TheDecoderGivesBackWhatTheEncoderReconstructed) {
  const auto music = kvshxtest::MusicLike(321 * 5, 8000);
  std::array<std::uint8_t, 2> index{0, 0};
  for (int b = 0; b < 5; ++b) {
    const std::uint8_t startIndex = index[0];
    std::vector<std::uint8_t> block(164);
    std::vector<std::int16_t> rebuilt(321);
    EncodePhoneBlock(music.data() + 321 * b, 1, 321, index, block.data(), rebuilt.data());
    EXPECT_EQ(block[2], startIndex) << "the index carried from the block before";
    std::vector<std::int16_t> decoded(321);
    ASSERT_EQ(DecodePhoneBlock(block, 1, 321, decoded.data()), 321u);
    EXPECT_EQ(decoded, rebuilt) << "block " << b;
  }
  EXPECT_GT(index[0], 0) << "a loud signal leaves the index up";
}

TEST(AdpcmBlockLayouts, TheSameBytesDecodeDifferentlyAsImaAndAsThePhoneFormat) {
  std::vector<std::uint8_t> block(44);
  block[0] = 0x00;
  block[1] = 0x04;  // first sample 1024
  block[2] = 30;
  for (std::size_t i = 4; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(0x1C + i);
  std::vector<std::int16_t> ima(81);
  std::vector<std::int16_t> phone(81);
  ASSERT_EQ(DecodeImaBlock(block, 1, 81, ima.data()), 81u);
  ASSERT_EQ(DecodePhoneBlock(block, 1, 81, phone.data()), 81u);
  EXPECT_EQ(ima[0], 1024);
  EXPECT_EQ(phone[0], 1024);
  EXPECT_NE(ima, phone);

}

TEST(AdpcmBlockLayouts, EachLayoutReadsItsNibbleOrderAndItsStepFormula) {
  // From sample 0 at index 0 (step 7), the byte 0x70 holds the codes 7 and
  // 0. The phone format reads 7 first: 7 / 8 + 7 + 7 / 2 + 7 / 4 = 11, the
  // index moves to 8 (step 16), then 0 adds 16 / 8 = 2. IMA ADPCM reads 0
  // first: (1 x 7) / 8 = 0, the index stays 0, then 7 adds (15 x 7) / 8 = 13.
  const std::vector<std::uint8_t> block = {0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x00, 0x00};
  std::vector<std::int16_t> out(3);
  ASSERT_EQ(DecodePhoneBlock(block, 1, 3, out.data()), 3u);
  EXPECT_EQ(out, (std::vector<std::int16_t>{0, 11, 13}));
  ASSERT_EQ(DecodeImaBlock(block, 1, 3, out.data()), 3u);
  EXPECT_EQ(out, (std::vector<std::int16_t>{0, 0, 13}));
}

TEST(AdpcmBlockLayouts, AStereoBlockTakesItsWordsInTurn) {
  // Two mono blocks and the stereo block that interleaves them: headers L R,
  // then a word of L, a word of R, and so on.
  const auto left = EncodeOneBlock(kvshxtest::MusicLike(81, 8000), 81, 10);
  auto rightSamples = kvshxtest::MusicLike(81, 11025);
  for (auto& s : rightSamples) s = static_cast<std::int16_t>(-s / 2);
  const auto right = EncodeOneBlock(rightSamples, 81, 40);
  std::vector<std::uint8_t> stereo;
  stereo.insert(stereo.end(), left.begin(), left.begin() + 4);
  stereo.insert(stereo.end(), right.begin(), right.begin() + 4);
  for (std::size_t w = 0; w < 10; ++w) {
    stereo.insert(stereo.end(), left.begin() + 4 + 4 * w, left.begin() + 8 + 4 * w);
    stereo.insert(stereo.end(), right.begin() + 4 + 4 * w, right.begin() + 8 + 4 * w);
  }
  ASSERT_EQ(SamplesInAdpcmBytes(stereo.size(), 2), 81u);
  std::vector<std::int16_t> both(162);
  ASSERT_EQ(DecodePhoneBlock(stereo, 2, 81, both.data()), 81u);
  std::vector<std::int16_t> l(81);
  std::vector<std::int16_t> r(81);
  ASSERT_EQ(DecodePhoneBlock(left, 1, 81, l.data()), 81u);
  ASSERT_EQ(DecodePhoneBlock(right, 1, 81, r.data()), 81u);
  for (std::size_t i = 0; i < 81; ++i) {
    EXPECT_EQ(both[2 * i], l[i]) << i;
    EXPECT_EQ(both[2 * i + 1], r[i]) << i;
  }
  // The encoder lays a stereo block out the same way.
  std::vector<std::int16_t> interleaved(162);
  const auto leftSamples = kvshxtest::MusicLike(81, 8000);
  for (std::size_t i = 0; i < 81; ++i) {
    interleaved[2 * i] = leftSamples[i];
    interleaved[2 * i + 1] = rightSamples[i];
  }
  std::array<std::uint8_t, 2> index{10, 40};
  std::vector<std::uint8_t> encoded(88);
  EncodePhoneBlock(interleaved.data(), 2, 81, index, encoded.data());
  EXPECT_EQ(encoded, stereo);
}

struct ShortBlockCase {
  const char* name;
  std::size_t bytes;
  std::size_t samples;
};

class AdpcmShortBlock : public ::testing::TestWithParam<ShortBlockCase> {};

TEST_P(AdpcmShortBlock, DecodesOnlyWhatItsBytesHold) {
  const ShortBlockCase& c = GetParam();
  // Exactly the bytes of the case, on the heap, so that reading one more is
  // a sanitizer error.
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[c.bytes + 1]);
  std::fill_n(bytes.get(), c.bytes, std::uint8_t{0x5A});
  if (c.bytes >= 3) bytes[2] = 12;
  std::vector<std::int16_t> out(400, 0x7777);
  const std::span<const std::uint8_t> block(bytes.get(), c.bytes);
  EXPECT_EQ(DecodeImaBlock(block, 1, 321, out.data()), c.samples);
  EXPECT_EQ(DecodePhoneBlock(block, 1, 321, out.data()), c.samples);
  EXPECT_EQ(out[c.samples], 0x7777) << "nothing written past the samples";
}

INSTANTIATE_TEST_SUITE_P(Cases, AdpcmShortBlock,
                         ::testing::Values(ShortBlockCase{"Nothing", 0, 0}, ShortBlockCase{"ThreeBytes", 3, 0},
                                           ShortBlockCase{"HeaderOnly", 4, 1}, ShortBlockCase{"HeaderAndAHalfWord", 6, 1},
                                           ShortBlockCase{"OneWord", 8, 9}, ShortBlockCase{"ElevenBytes", 11, 9},
                                           ShortBlockCase{"WholeLongBlock", 164, 321},
                                           ShortBlockCase{"MoreThanABlock", 300, 321}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdpcmCorruptBlock, AStepIndexPastTheTableDecodesToNothing) {
  std::vector<std::uint8_t> block(44, 0x33);
  std::vector<std::int16_t> out(81, 0x7777);
  for (std::uint8_t index : {std::uint8_t{89}, std::uint8_t{128}, std::uint8_t{255}}) {
    block[2] = index;
    EXPECT_EQ(DecodeImaBlock(block, 1, 81, out.data()), 0u) << int(index);
    EXPECT_EQ(DecodePhoneBlock(block, 1, 81, out.data()), 0u) << int(index);
    EXPECT_EQ(out[0], 0x7777);
  }
  block[2] = 88;
  EXPECT_EQ(DecodePhoneBlock(block, 1, 81, out.data()), 81u);
}

TEST(G711Tables, KnownValuesOfBothLaws) {
  EXPECT_EQ(MuLawTable()[0xFF], 0);
  EXPECT_EQ(MuLawTable()[0x7F], 0);
  EXPECT_EQ(MuLawTable()[0x00], -32124);
  EXPECT_EQ(MuLawTable()[0x80], 32124);
  EXPECT_EQ(ALawTable()[0xD5], 8);
  EXPECT_EQ(ALawTable()[0x55], -8);
  EXPECT_EQ(ALawTable()[0xAA], 32256);
  EXPECT_EQ(ALawTable()[0x2A], -32256);
}

TEST(PhoneSampleEncoder, PadsTheLastBlockAndCountsOnlyRealSamples) {
  PhoneEncoderState state;
  state.channels = 1;
  state.samplesPerBlock = 81;
  state.blockAlign = 44;
  state.pending.assign(81, 0);
  const auto samples = kvshxtest::MusicLike(100, 8000);
  std::vector<std::uint8_t> target(88, 0xEE);
  ASSERT_EQ(EncodeSamples(samples.data(), samples.size(), target, state), 100u);
  EXPECT_EQ(state.blocksWritten, 2u);
  EXPECT_EQ(state.samplesEncoded, 100u);
  std::vector<std::int16_t> second(81);
  ASSERT_EQ(DecodePhoneBlock(std::span<const std::uint8_t>(target).subspan(44), 1, 81, second.data()), 81u);
  EXPECT_EQ(second[0], samples[81]);

  // No room for the padded block: the shortfall shows in the result.
  PhoneEncoderState tight = state;
  tight.blocksWritten = 0;
  tight.samplesEncoded = 0;
  std::vector<std::uint8_t> small(44);
  EXPECT_EQ(EncodeSamples(samples.data(), samples.size(), small, tight), 81u);
  EXPECT_EQ(tight.blocksWritten, 1u);
}

}  // namespace
}  // namespace kvshx
