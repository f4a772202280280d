// The null wave output: what it is given is recorded with the platform
// clock's ticks, a format that is not PCM is refused.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Errors.h"
#include "platform/sound/WaveOut.h"
#include "testing/VirtualTime.h"

namespace {

class WaveOutTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    plat::ClearNullWaveOutHistory();
  }
};

plat::WaveFormatEx WaveOutPcm(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels) {
  plat::WaveFormatEx wf;
  wf.wFormatTag = plat::kWaveFormatPcm;
  wf.nChannels = channels;
  wf.nSamplesPerSec = rate;
  wf.wBitsPerSample = bits;
  wf.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  wf.nAvgBytesPerSec = rate * wf.nBlockAlign;
  return wf;
}

TEST_F(WaveOutTest, RecordsWhatItPlaysWithTheTicksOfTheWrites) {
  const std::vector<std::uint8_t> block(882, 0);
  {
    auto out = plat::OpenWaveOut(WaveOutPcm(22050, 16, 1));
    ASSERT_NE(out, nullptr);
    const std::uint64_t first = plat::TickCount64();
    EXPECT_EQ(out->Write(block), block.size());
    plat::Sleep(20);
    EXPECT_EQ(out->Write(block), block.size());
    const auto history = plat::NullWaveOutHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].bytes, 2 * block.size());
    EXPECT_EQ(history[0].writes, 2u);
    EXPECT_EQ(history[0].firstWriteTick, first);
    EXPECT_EQ(history[0].lastWriteTick, first + 20);
    EXPECT_FALSE(history[0].closed);
    EXPECT_EQ(history[0].format.nSamplesPerSec, 22050u);
  }
  EXPECT_TRUE(plat::NullWaveOutHistory()[0].closed);
}

TEST_F(WaveOutTest, RefusesFormatsItCannotPlay) {
  plat::WaveFormatEx adpcm = WaveOutPcm(8000, 4, 1);
  adpcm.wFormatTag = 0x11;
  EXPECT_EQ(plat::OpenWaveOut(adpcm), nullptr);
  EXPECT_EQ(plat::LastError(), plat::err::InvalidParameter);
  plat::WaveFormatEx empty = WaveOutPcm(8000, 16, 0);
  EXPECT_EQ(plat::OpenWaveOut(empty), nullptr);
  EXPECT_TRUE(plat::NullWaveOutHistory().empty());
}

}  // namespace
