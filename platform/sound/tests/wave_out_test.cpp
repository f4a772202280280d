// The null wave output: what it is given is recorded with the platform
// clock's ticks, a format that is not PCM is refused. The ALSA output, on
// ALSA's own file PCM (a real PCM of the library, over its null device):
// every byte handed over, frames split across writes included, reaches the
// file, and Python's wave module reads the format back; the device setting
// chooses between ALSA and the null device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/sound/WaveOut.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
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

// Sets NUV_WAVE_DEVICE for one test and puts the earlier value back.
class ScopedWaveDevice {
 public:
  explicit ScopedWaveDevice(const std::string& value) {
    if (const char* old = std::getenv("NUV_WAVE_DEVICE")) saved_ = old;
    setenv("NUV_WAVE_DEVICE", value.c_str(), 1);
  }
  ~ScopedWaveDevice() {
    if (saved_) setenv("NUV_WAVE_DEVICE", saved_->c_str(), 1);
    else unsetenv("NUV_WAVE_DEVICE");
  }
  ScopedWaveDevice(const ScopedWaveDevice&) = delete;
  ScopedWaveDevice& operator=(const ScopedWaveDevice&) = delete;

 private:
  std::optional<std::string> saved_;
};

std::string AlsaFilePcm(const std::filesystem::path& file, const char* format) {
  return "file:FILE='" + file.string() + "',FORMAT=" + format;
}

// Bytes of a rising pattern, so a lost, doubled or moved byte shows.
std::vector<std::uint8_t> WavePattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class AlsaWaveOutTest : public WaveOutTest {
 protected:
  void SetUp() override {
    WaveOutTest::SetUp();
    plat::WaveFormatEx probe = WaveOutPcm(8000, 16, 1);
    if (!plat::OpenAlsaWaveOut(probe, AlsaFilePcm(dir_ / "probe.raw", "raw").c_str())) {
      ASSERT_EQ(plat::LastError(), plat::err::NotSupported) << "ALSA is built in but its file PCM does not open";
      GTEST_SKIP() << "this build has no ALSA";
    }
  }
  nuvtest::TempDir dir_{"waveout"};
};

struct AlsaWaveCase {
  std::uint32_t rate;
  std::uint16_t bits;
  std::uint16_t channels;
  std::size_t chunk;  // bytes per write: not a multiple of the frame, so frames are split
};

TEST_F(AlsaWaveOutTest, EveryByteReachesTheDeviceInOrderWhateverTheWriteSizes) {
  const AlsaWaveCase cases[] = {
      {8000, 8, 1, 997}, {22050, 16, 1, 333}, {44100, 16, 2, 1001}, {48000, 24, 1, 1000}, {32000, 32, 2, 4097},
  };
  for (const AlsaWaveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bits << " bit, " << c.channels << " channel(s)");
    const plat::WaveFormatEx wf = WaveOutPcm(c.rate, c.bits, c.channels);
    const std::vector<std::uint8_t> sound = WavePattern(wf.nBlockAlign * (c.rate / 4));  // a quarter of a second
    const auto file = dir_ / ("out" + std::to_string(c.rate) + ".raw");
    {
      auto out = plat::OpenAlsaWaveOut(wf, AlsaFilePcm(file, "raw").c_str());
      ASSERT_NE(out, nullptr);
      for (std::size_t at = 0; at < sound.size(); at += c.chunk) {
        const std::size_t n = std::min(c.chunk, sound.size() - at);
        ASSERT_EQ(out->Write(std::span(sound).subspan(at, n)), n);
      }
      out->Drain();
    }
    const std::string written = nuvtest::ReadWholeFile(file);
    ASSERT_EQ(written.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), reinterpret_cast<const std::uint8_t*>(written.data())));
  }
}

TEST_F(AlsaWaveOutTest, TheFormatReachesTheDeviceAsAnotherProgramReadsIt) {
  const plat::WaveFormatEx wf = WaveOutPcm(11025, 16, 2);
  const auto file = dir_ / "out.wav";
  const std::vector<std::uint8_t> sound = WavePattern(wf.nAvgBytesPerSec / 2);
  {
    auto out = plat::OpenAlsaWaveOut(wf, AlsaFilePcm(file, "wav").c_str());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Write(sound), sound.size());
    out->Drain();
  }
  const auto oracle = nuvtest::RunOracle(
      {"/usr/bin/python3", "-c",
       "import sys, wave\nw = wave.open(sys.argv[1])\n"
       "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())",
       file.string()},
      dir_.path());
  ASSERT_EQ(oracle.exitCode, 0) << oracle.err;
  EXPECT_EQ(oracle.out, "2 2 11025 " + std::to_string(sound.size() / 4) + "\n");
}

TEST_F(AlsaWaveOutTest, AResetDropsTheHalfFrameItHolds) {
  // The file PCM keeps what it is handed, so what a reset drops from the
  // device's queue is not seen here; the half frame it held is.
  const plat::WaveFormatEx wf = WaveOutPcm(8000, 16, 2);
  const auto file = dir_ / "reset.raw";
  const std::vector<std::uint8_t> sound = WavePattern(4000);
  {
    auto out = plat::OpenAlsaWaveOut(wf, AlsaFilePcm(file, "raw").c_str());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Write(std::span(sound).first(402)), 402u);
    out->Reset();
    ASSERT_EQ(out->Write(std::span(sound).subspan(1000, 2000)), 2000u);
    out->Drain();
  }
  const std::string written = nuvtest::ReadWholeFile(file);
  ASSERT_EQ(written.size(), 2400u);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(written.data());
  EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + 400, bytes));
  EXPECT_TRUE(std::equal(sound.begin() + 1000, sound.begin() + 3000, bytes + 400));
}

TEST_F(AlsaWaveOutTest, FormatsTheDeviceCannotTakeAreRefused) {
  plat::WaveFormatEx twelve = WaveOutPcm(8000, 12, 1);
  twelve.nBlockAlign = 2;
  EXPECT_EQ(plat::OpenAlsaWaveOut(twelve, AlsaFilePcm(dir_ / "x.raw", "raw").c_str()), nullptr);
  EXPECT_EQ(plat::LastError(), plat::err::InvalidParameter);
  plat::WaveFormatEx misaligned = WaveOutPcm(8000, 16, 2);
  misaligned.nBlockAlign = 3;
  EXPECT_EQ(plat::OpenAlsaWaveOut(misaligned, AlsaFilePcm(dir_ / "y.raw", "raw").c_str()), nullptr);
  EXPECT_EQ(plat::OpenAlsaWaveOut(WaveOutPcm(8000, 16, 1), "nuv_no_such_pcm"), nullptr);
  EXPECT_EQ(plat::LastError(), plat::err::BadDevice);
}

TEST_F(AlsaWaveOutTest, TheDeviceSettingChoosesAlsaOrTheNullDevice) {
  const plat::WaveFormatEx wf = WaveOutPcm(8000, 8, 1);
  const std::vector<std::uint8_t> sound = WavePattern(800);
  const auto file = dir_ / "chosen.raw";
  {
    ScopedWaveDevice device(AlsaFilePcm(file, "raw"));
    auto out = plat::OpenWaveOut(wf);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write(sound), sound.size());
    out->Drain();
  }
  EXPECT_EQ(nuvtest::ReadWholeFile(file).size(), sound.size());
  EXPECT_TRUE(plat::NullWaveOutHistory().empty());
  // A PCM that does not open leaves the sound to the null device, so playback still runs.
  for (const char* setting : {"null", "nuv_no_such_pcm"}) {
    SCOPED_TRACE(setting);
    plat::ClearNullWaveOutHistory();
    ScopedWaveDevice device(setting);
    auto out = plat::OpenWaveOut(wf);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write(sound), sound.size());
    ASSERT_EQ(plat::NullWaveOutHistory().size(), 1u);
    EXPECT_EQ(plat::NullWaveOutHistory()[0].bytes, sound.size());
  }
}

}  // namespace
