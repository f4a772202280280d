// Playing WAVE files: files made by sox (an independent writer), as they
// are and with the chunk layouts other writers produce (a list chunk of odd
// size before the samples, a cut data chunk), are read with their format
// and every sample, and reach the wave output whole; files that are no
// WAVE, hold no samples or hold compressed ones play nothing and say why;
// a new sound stops the one playing, and stopping leaves no player behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/sound/WaveFile.h"
#include "platform/sound/WaveOut.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

class WaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::ClearNullWaveOutHistory(); }
  void TearDown() override { plat::StopWaveSound(); }

  // A tone written by sox: `seconds` of 8 kHz, 16-bit, mono.
  std::vector<std::uint8_t> SoxTone(const char* name, const char* seconds, const char* rate = "8000",
                                    const char* channels = "1") {
    const auto file = dir.path() / name;
    const auto run = nuvtest::RunOracle({"/usr/bin/sox", "-n", "-r", rate, "-c", channels, "-b", "16", "-e",
                                         "signed-integer", file.string(), "synth", seconds, "sine", "440"},
                                        dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string bytes = nuvtest::ReadWholeFile(file);
    return {bytes.begin(), bytes.end()};
  }
  std::filesystem::path Write(const char* name, const std::vector<std::uint8_t>& bytes) {
    const auto file = dir.path() / name;
    nuvtest::WriteWholeFile(file, bytes.data(), bytes.size());
    return file;
  }

  nuvtest::TempDir dir;
};

std::uint32_t WaveTestLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Where the named chunk of a RIFF file starts (its id), 0 when absent.
std::size_t WaveTestChunk(const std::vector<std::uint8_t>& bytes, const char* id) {
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    if (std::memcmp(bytes.data() + at, id, 4) == 0) return at;
    const std::uint32_t size = WaveTestLe32(bytes.data() + at + 4);
    at += 8 + size + (size & 1U);
  }
  return 0;
}

TEST_F(WaveFileTest, FilesOfOtherWritersAreReadWithEverySample) {
  const std::vector<std::uint8_t> sox = SoxTone("tone.wav", "0.5");
  const std::size_t data = WaveTestChunk(sox, "data");
  ASSERT_NE(data, 0u);
  const std::uint32_t sampleBytes = WaveTestLe32(sox.data() + data + 4);
  ASSERT_EQ(sampleBytes, 8000u);  // half a second of 16-bit mono at 8 kHz
  const std::vector<std::uint8_t> samples(sox.begin() + static_cast<std::ptrdiff_t>(data + 8), sox.end());

  // A list chunk of odd size (with its pad byte) between the format and the samples.
  std::vector<std::uint8_t> listed(sox.begin(), sox.begin() + static_cast<std::ptrdiff_t>(data));
  for (int b : {int{'L'}, int{'I'}, int{'S'}, int{'T'}, 3, 0, 0, 0, int{'a'}, int{'b'}, int{'c'}, 0}) listed.push_back(static_cast<std::uint8_t>(b));
  listed.insert(listed.end(), sox.begin() + static_cast<std::ptrdiff_t>(data), sox.end());
  // A data chunk that claims more than the file holds, and a cut last frame.
  std::vector<std::uint8_t> cut(sox.begin(), sox.end() - 1001);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t expectedBytes;
  } const cases[] = {
      {"as written", sox, 8000},
      {"list chunk first", listed, 8000},
      {"cut", cut, 6998},
  };
  for (const Case& c : cases) {
    const auto read = plat::ReadWaveFile(Write("case.wav", c.bytes));
    ASSERT_TRUE(read.has_value()) << c.name;
    EXPECT_EQ(read->format.wFormatTag, plat::kWaveFormatPcm) << c.name;
    EXPECT_EQ(read->format.nSamplesPerSec, 8000u) << c.name;
    EXPECT_EQ(read->format.nChannels, 1u) << c.name;
    EXPECT_EQ(read->format.wBitsPerSample, 16u) << c.name;
    ASSERT_EQ(read->samples.size(), c.expectedBytes) << c.name;
    EXPECT_TRUE(std::equal(read->samples.begin(), read->samples.end(), samples.begin())) << c.name;
  }
}

TEST_F(WaveFileTest, WhatCannotBePlayedPlaysNothingAndSaysWhy) {
  const std::vector<std::uint8_t> sox = SoxTone("tone.wav", "0.1");
  std::vector<std::uint8_t> adpcm = sox;
  const std::size_t fmt = WaveTestChunk(adpcm, "fmt ");
  adpcm[fmt + 8] = 0x11;  // IMA ADPCM
  std::vector<std::uint8_t> noData(sox.begin(), sox.begin() + static_cast<std::ptrdiff_t>(WaveTestChunk(sox, "data")));
  std::vector<std::uint8_t> notWave = sox;
  std::memcpy(notWave.data() + 8, "AVI ", 4);
  // Samples before any format: nothing says how to play them.
  std::vector<std::uint8_t> dataFirst(sox.begin(), sox.begin() + 12);
  const std::size_t data = WaveTestChunk(sox, "data");
  dataFirst.insert(dataFirst.end(), sox.begin() + static_cast<std::ptrdiff_t>(data), sox.end());
  dataFirst.insert(dataFirst.end(), sox.begin() + static_cast<std::ptrdiff_t>(fmt),
                   sox.begin() + static_cast<std::ptrdiff_t>(data));

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    plat::ErrorCode error;
  } const cases[] = {
      {"compressed", adpcm, plat::err::NotSupported},
      {"no samples", noData, plat::err::InvalidData},
      {"not a wave", notWave, plat::err::InvalidData},
      {"samples first", dataFirst, plat::err::InvalidData},
      {"empty", {}, plat::err::InvalidData},
  };
  for (const Case& c : cases) {
    plat::SetLastError(0);
    EXPECT_FALSE(plat::PlayWaveFile(Write("bad.wav", c.bytes), plat::kSoundAsync)) << c.name;
    EXPECT_EQ(plat::LastError(), c.error) << c.name;
  }
  plat::SetLastError(0);
  EXPECT_FALSE(plat::PlayWaveFile(dir.path() / "missing.wav", plat::kSoundSync));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
  EXPECT_TRUE(plat::NullWaveOutHistory().empty()) << "no default sound in place of a bad file";
}

TEST_F(WaveFileTest, ASoundReachesTheOutputWholeAndANewOneStopsTheOld) {
  const auto ring = Write("ring.wav", SoxTone("ring-source.wav", "1", "22050", "2"));
  ASSERT_TRUE(plat::PlayWaveFile(ring, plat::kSoundSync));
  EXPECT_FALSE(plat::IsWaveSoundPlaying()) << "a synchronous sound has been heard when the call returns";
  auto history = plat::NullWaveOutHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].bytes, 22050u * 4);
  EXPECT_EQ(history[0].format.nChannels, 2u);
  EXPECT_TRUE(history[0].closed);

  ASSERT_TRUE(plat::PlayWaveFile(ring, plat::kSoundAsync));
  ASSERT_TRUE(plat::PlayWaveFile(ring, plat::kSoundAsync));
  plat::StopWaveSound();
  EXPECT_FALSE(plat::IsWaveSoundPlaying());
  history = plat::NullWaveOutHistory();
  ASSERT_EQ(history.size(), 3u);
  for (const auto& record : history) EXPECT_TRUE(record.closed) << "each player let its output go";
}

}  // namespace
