// The encoder settings lists: the AMR and AAC lists of the 3GP, AAC and AMR
// families with their block layouts, the capacity rule, and the WAV
// manager's PCM and phone ADPCM lists from what the audio compression
// wrapper offers (chosen types, and the platform's own wrapper).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kvshx/media/engine/MediaTypeManagers.h"
#include "kvshx/media/engine/tests/ChosenFilters.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/media/MediaInterfaces.h"

namespace {

using enginetest::ChosenFilters;

// Puts four bytes together from the lowest up, so the bytes 40 1F 00 00 read as 0x1F40, which is
// 8000. The index is not checked: the block must hold at least `at + 4` bytes, which is why the
// tests mostly assert the block's size before reading it.
std::uint32_t SettingsLe32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}
// Widened to 32 bits so that a 16-bit field compares directly with the unsigned literals in the
// tests. The block must hold `at + 2` bytes.
std::uint32_t SettingsLe16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

TEST(EncoderSettingsLists, AmrListsGiveEveryModeAtTheirRate) {
  const kvshx::CAMRTypeManager amr(nullptr);
  // `last` is the value expected at offset 8 of the final entry, and `rate` the value expected at
  // offset 12 of each entry.
  struct {
    std::uint32_t formatId, count, codec, rate, last;
  } const cases[] = {{0x1, 8, 22, 8000, 12200}, {0x2, 9, 24, 16000, 23850}};
  for (const auto& c : cases) {
    // The count sizes the vector, so a wrong count has to end the test before the list is filled.
    ASSERT_EQ(amr.GetEncoderSettingsCount(c.formatId), c.count);
    std::vector<kvshx::CEncoderSettings> list(c.count);
    ASSERT_EQ(amr.GetEncoderSettings(c.formatId, list.data(), c.count), c.count);
    for (const kvshx::CEncoderSettings& e : list) {
      EXPECT_EQ(e.kind, 2u);
      EXPECT_EQ(e.type, 2);
      EXPECT_EQ(e.extensionText(), u"amr");
      EXPECT_EQ(e.audioCodec, c.codec);
      ASSERT_EQ(e.audioFormatSize, 20u);
      EXPECT_EQ(SettingsLe32(e.audioFormatBytes(), 0), 0u);
      EXPECT_EQ(SettingsLe32(e.audioFormatBytes(), 4), 0u);
      EXPECT_EQ(SettingsLe32(e.audioFormatBytes(), 12), c.rate);
      EXPECT_EQ(SettingsLe16(e.audioFormatBytes(), 16), 1u);
      EXPECT_EQ(e.videoFormatSize, 0u);
    }
    // The list closes with the highest mode, 12200 for format 0x1 and 23850 for 0x2. The loop
    // above has already asserted that this entry's block is 20 bytes long.
    EXPECT_EQ(SettingsLe32(list.back().audioFormatBytes(), 8), c.last);
  }
  // A format id for which this manager has no list gives a count of zero.
  EXPECT_EQ(amr.GetEncoderSettingsCount(0x8), 0u);
}

TEST(EncoderSettingsLists, TheAacListIsOrderedByBitRateThenRateThenChannelsAndNeedsRoomForAll) {
  const kvshx::C3GPTypeManager gp(nullptr);
  // 8 bit rates times 8 sample rates times 2 channel counts make 128. The index formula further
  // down rests on the same three factors.
  ASSERT_EQ(gp.GetEncoderSettingsCount(0x4), 128u);
  std::vector<kvshx::CEncoderSettings> list(128);
  // A marker value: if the refused call below wrote even its first entry, the 77 would be gone.
  list[0].audioCodec = 77;
  // One slot short of 128. The call is all or nothing: it returns 0 instead of filling the 127
  // entries that would fit.
  EXPECT_EQ(gp.GetEncoderSettings(0x4, list.data(), 127), 0u);
  EXPECT_EQ(list[0].audioCodec, 77u);  // nothing written
  ASSERT_EQ(gp.GetEncoderSettings(0x4, list.data(), 128), 128u);
  // Entry (bit rate 5 = 56000, sample rate 6 = 44100, stereo): (5 * 8 + 6) * 2 + 1.
  const kvshx::CEncoderSettings& e = list[(5 * 8 + 6) * 2 + 1];
  // The entry examined is number 93. The bit rate varies slowest and the channel count fastest, so
  // an odd index is a stereo entry.
  EXPECT_EQ(e.audioCodec, 20u);
  EXPECT_EQ(e.kind, 1u);
  EXPECT_EQ(e.extensionText(), u"3gp");
  ASSERT_EQ(e.audioFormatSize, 16u);
  EXPECT_EQ(SettingsLe32(e.audioFormatBytes(), 0), 0u);
  EXPECT_EQ(SettingsLe32(e.audioFormatBytes(), 4), 56000u);
  EXPECT_EQ(SettingsLe32(e.audioFormatBytes(), 8), 44100u);
  EXPECT_EQ(SettingsLe16(e.audioFormatBytes(), 12), 2u);
  EXPECT_EQ(SettingsLe32(list.front().audioFormatBytes(), 8), 9600u);
  EXPECT_EQ(SettingsLe32(list.back().audioFormatBytes(), 4), 96000u);
  EXPECT_EQ(gp.NeedsEncoderSettings(0x4), 1u);
  EXPECT_EQ(gp.NeedsEncoderSettings(0x200), 0u);
}

TEST(EncoderSettingsLists, PhoneAdpcmRowsAreThoseTheWrapperCanFeed) {
  ChosenFilters filters{plat::CLSID_ACMWrapper};
  filters.OfferWave(plat::CLSID_ACMWrapper, 8000, 16, 1);
  filters.OfferWave(plat::CLSID_ACMWrapper, 11025, 16, 1);
  filters.OfferWave(plat::CLSID_ACMWrapper, 22050, 16, 2);  // stereo: feeds no row
  filters.OfferWave(plat::CLSID_ACMWrapper, 22050, 24, 1);  // 24 bit: feeds no row
  const kvshx::CWAVTypeManager wav(&filters);
  // Of the four offers only 8000 and 11025 at 16 bits mono count, which leaves two rows.
  ASSERT_EQ(wav.GetEncoderSettingsCount(0x10), 2u);
  // One slot more than there are rows, so that the check on `list[2]` can show that nothing is
  // written past the rows returned.
  std::vector<kvshx::CEncoderSettings> list(3);
  ASSERT_EQ(wav.GetEncoderSettings(0x10, list.data(), 3), 2u);
  const std::uint32_t rates[] = {8000, 11025};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list[i].audioCodec, 27u);
    ASSERT_EQ(list[i].audioFormatSize, 12u);
    EXPECT_EQ(SettingsLe32(list[i].audioFormatBytes(), 0), rates[i]);
    // The row describes the encoded sound, 4 bits a sample, although the wrapper's offer that
    // feeds it has 16.
    EXPECT_EQ(SettingsLe16(list[i].audioFormatBytes(), 4), 4u);
    EXPECT_EQ(SettingsLe16(list[i].audioFormatBytes(), 6), 1u);
    EXPECT_EQ(SettingsLe16(list[i].audioFormatBytes(), 8), 0u);
    EXPECT_EQ(SettingsLe16(list[i].audioFormatBytes(), 10), 0u);
  }
  EXPECT_EQ(list[2].audioCodec, 0u);
  // Having a list and needing settings are separate answers: format 0x10 has two rows here and
  // still needs none, while 0x8 does.
  EXPECT_EQ(wav.NeedsEncoderSettings(0x10), 0u);
  EXPECT_EQ(wav.NeedsEncoderSettings(0x8), 1u);
  // No snapshot: no list.
  const kvshx::CWAVTypeManager blind(nullptr);
  EXPECT_EQ(blind.GetEncoderSettingsCount(0x8), 0u);
  EXPECT_EQ(blind.GetEncoderSettingsCount(0x10), 0u);
}

TEST(EncoderSettingsLists, APcmEntryWhoseTypeIsNoWaveFormatIsLeftAsTheCallerGaveIt) {
  ChosenFilters filters{plat::CLSID_ACMWrapper};
  filters.OfferWave(plat::CLSID_ACMWrapper, 44100, 16, 2);
  filters.OfferWave(plat::CLSID_ACMWrapper, 22050, 8, 1);
  filters.OfferWave(plat::CLSID_ACMWrapper, 8000, 16, 1, 16);  // a 16-byte block: not a WAVEFORMATEX
  filters.OfferWave(plat::CLSID_ACMWrapper, 96000, 16, 2);
  const kvshx::CWAVTypeManager wav(&filters);
  // The count covers each offered type, including the third, whose block cannot be turned into
  // settings.
  ASSERT_EQ(wav.GetEncoderSettingsCount(0x8), 4u);
  std::vector<kvshx::CEncoderSettings> list(4);
  // A marker that must survive the call, because the third offer is the one with the 16-byte
  // block.
  list[2].audioCodec = 55;
  // The return value also counts the entry that was skipped, so positions in the list stay equal
  // to positions in the wrapper's offer.
  ASSERT_EQ(wav.GetEncoderSettings(0x8, list.data(), 4), 4u);
  EXPECT_EQ(list[2].audioCodec, 55u);
  EXPECT_EQ(list[2].audioFormatSize, 0u);
  EXPECT_EQ(list[0].audioCodec, 26u);
  EXPECT_EQ(SettingsLe32(list[0].audioFormatBytes(), 0), 44100u);
  // Bytes per sample frame: 2 channels of 16 bits make 4.
  EXPECT_EQ(SettingsLe16(list[0].audioFormatBytes(), 8), 4u);
  // 44100 frames of 4 bytes are 176400 bytes a second, too many for the 16-bit field; 176400 - 2 *
  // 65536 leaves 45328.
  EXPECT_EQ(SettingsLe16(list[0].audioFormatBytes(), 10), 176400u & 0xFFFF);  // the low 16 bits
  // 96000 * 4 = 384000, and taking off 5 * 65536 leaves 56320.
  EXPECT_EQ(SettingsLe16(list[3].audioFormatBytes(), 10), 384000u & 0xFFFF);
  EXPECT_EQ(SettingsLe16(list[1].audioFormatBytes(), 4), 8u);
}

TEST(EncoderSettingsLists, ThePlatformsWrapperFeedsEveryPhoneRate) {
  kvshx::CDSSysDevEnum snapshot(nullptr);
  ASSERT_TRUE(snapshot.valid());
  const kvshx::CWAVTypeManager wav(&snapshot);
  const kvshx::DSMediaTypeRecord* types = nullptr;
  const std::uint32_t offered = snapshot.GetFilterMediaTypes(plat::CLSID_ACMWrapper, &types);
  ASSERT_GT(offered, 0u);
  // Compared with the snapshot's own answer, not a fixed number, since the number of PCM types
  // depends on the platform's wrapper.
  EXPECT_EQ(wav.GetEncoderSettingsCount(0x8), offered);
  EXPECT_EQ(wav.GetEncoderSettingsCount(0x10), 3u);
}

TEST(EncoderSettingsRecord, CopiesOwnTheirBlocks) {
  kvshx::CEncoderSettings a;
  a.SetManager(2, 1, u"a-long-extension");
  EXPECT_EQ(a.extensionText(), u"a-long-ex");  // nine characters and the terminator
  const std::uint8_t block[] = {1, 2, 3};
  a.SetAudioFormat(block);
  kvshx::CEncoderSettings b = a;
  ASSERT_EQ(b.audioFormatSize, 3u);
  // Different pointers prove that the copy has its own block, so clearing `a` below cannot take
  // the bytes away from `b`.
  EXPECT_NE(b.audioFormat.get(), a.audioFormat.get());
  a.Clear();
  EXPECT_EQ(b.audioFormatBytes()[2], 3);
  // Assigning a record to itself through a second name: an assignment that released the old block
  // before copying would lose the three bytes.
  const kvshx::CEncoderSettings& same = b;
  b = same;
  EXPECT_EQ(b.audioFormatSize, 3u);
}

}  // namespace
