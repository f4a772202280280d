// Media types: deep copies of format blocks, the PCM records and their checks.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/media/MediaType.h"

namespace {

// Builds PCM media types and probes them through the helpers of MediaType.h, with format blocks
// that the tests handle by hand. A record passed to MediaTypeHolder::Take is not freed by the
// test, while one kept as a plain MediaType ends in FreeMediaType. The broken formats start from a
// valid record and are spoiled in place, so one changed field decides the answer.
TEST(MediaTypeTest, PcmTypesCarryAConsistentWaveFormat) {
  plat::MediaTypeHolder mt;
  plat::MediaType raw = plat::MakePcmMediaType(22050, 16, 2);
  mt.Take(raw);
  ASSERT_TRUE(plat::IsPcmAudio(mt.get()));
  const plat::WaveFormatEx* wf = plat::WaveFormatOf(mt.get());
  ASSERT_NE(wf, nullptr);
  // Two channels of 16 bits make 2 * 16 / 8 = 4 bytes a block, and 22050 blocks a second make
  // 88200 bytes.
  EXPECT_EQ(wf->nBlockAlign, 4);
  EXPECT_EQ(wf->nAvgBytesPerSec, 88200u);
  EXPECT_EQ(mt.get().lSampleSize, 4u);
  EXPECT_EQ(plat::DescribeMediaType(mt.get()), "Audio tag 1 22050 Hz 16 bit 2 ch");
}

TEST(MediaTypeTest, CopiesOwnTheirFormatBlock) {
  plat::MediaType a = plat::MakePcmMediaType(8000, 8, 1);
  plat::MediaType b;
  ASSERT_EQ(plat::CopyMediaType(b, a), plat::S_OK);
  // A shared block would be released twice by the two FreeMediaType calls below.
  EXPECT_NE(a.pbFormat, b.pbFormat);
  EXPECT_TRUE(plat::MediaTypesEqual(a, b));
  // Writing through b alone shows that equality looks into the block and that a does not follow
  // the change.
  reinterpret_cast<plat::WaveFormatEx*>(b.pbFormat)->nSamplesPerSec = 11025;
  EXPECT_FALSE(plat::MediaTypesEqual(a, b));
  plat::FreeMediaType(a);
  plat::FreeMediaType(b);
  EXPECT_EQ(b.pbFormat, nullptr);
  EXPECT_EQ(b.cbFormat, 0u);
}

TEST(MediaTypeTest, BrokenWaveFormatsAreNotPcm) {
  struct BrokenPcmCase {
    const char* what;
    void (*spoil)(plat::WaveFormatEx&);
  };
  // The base is 8000 Hz, 16 bit, mono with a block align of 2, so an align of 3 contradicts the
  // other fields.
  const BrokenPcmCase cases[] = {
      {"no channels", [](plat::WaveFormatEx& wf) { wf.nChannels = 0; }},
      {"12 bits", [](plat::WaveFormatEx& wf) { wf.wBitsPerSample = 12; }},
      {"block align of another width", [](plat::WaveFormatEx& wf) { wf.nBlockAlign = 3; }},
      {"compressed tag", [](plat::WaveFormatEx& wf) { wf.wFormatTag = 0x0101; }},
      {"no rate", [](plat::WaveFormatEx& wf) { wf.nSamplesPerSec = 0; }},
  };
  for (const BrokenPcmCase& c : cases) {
    plat::MediaTypeHolder mt;
    plat::MediaType raw = plat::MakePcmMediaType(8000, 16, 1);
    c.spoil(*reinterpret_cast<plat::WaveFormatEx*>(raw.pbFormat));
    mt.Take(raw);
    EXPECT_FALSE(plat::IsPcmAudio(mt.get())) << c.what;
  }
  plat::MediaType shortBlock = plat::MakePcmMediaType(8000, 16, 1);
  // The block itself stays whole; the shortened size alone must make WaveFormatOf answer null. The
  // 18 bytes are put back before the block is freed.
  shortBlock.cbFormat = 12;
  EXPECT_EQ(plat::WaveFormatOf(shortBlock), nullptr);
  shortBlock.cbFormat = 18;
  plat::FreeMediaType(shortBlock);
}

}  // namespace
