#pragma once
// What the phone sound codec reads from a WAVE image (WaveInfo) and what it
// writes as an output header (WaveOutput), with the codec's error numbers.
//
// Format tags the codec knows: 1 PCM (8 or 16 bits), 6 A-law, 7 mu-law,
// 0x0011 IMA ADPCM, 0x0101 the phone's own ADPCM; 0x0031 GSM 6.10 passes the
// header checks but cannot be converted.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvshx {

// 0 success, 1 the header cannot be read, 2 an output write failed, 4 memory
// exhausted, 8 unsupported or malformed input. The entries give 0 for all.
enum SoundCodecError : int {
  kSoundCodecOk = 0,
  kSoundCodecNoHeader = 1,
  kSoundCodecWriteFailed = 2,
  kSoundCodecNoMemory = 4,
  kSoundCodecBadInput = 8,
};

inline constexpr std::uint16_t kWaveTagPcm = 0x0001;
inline constexpr std::uint16_t kWaveTagMsAdpcm = 0x0002;
inline constexpr std::uint16_t kWaveTagALaw = 0x0006;
inline constexpr std::uint16_t kWaveTagMuLaw = 0x0007;
inline constexpr std::uint16_t kWaveTagImaAdpcm = 0x0011;
inline constexpr std::uint16_t kWaveTagGsm610 = 0x0031;
inline constexpr std::uint16_t kWaveTagPhoneAdpcm = 0x0101;

inline constexpr std::size_t kPcmHeaderSize = 44;
inline constexpr std::size_t kPhoneHeaderSize = 70;

struct WaveInfo {
  std::uint32_t riffSize = 0;
  std::uint32_t fmtSize = 0;
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extSize = 0;
  std::uint16_t samplesPerBlock = 0;
  std::uint16_t phoneField16 = 0;
  std::uint32_t phoneField32 = 0;
  std::uint16_t bytesPerSample = 0;
  std::size_t dataOffset = 0;
  std::size_t dataSize = 0;
  // Samples per channel the data hold (PrepareDecoding), and how many of
  // them the decoder has still to give (DecodeSamples lowers it).
  std::uint32_t sampleCount = 0;
  std::uint32_t remaining = 0;
  // One block of decoded samples, for the block codecs.
  std::vector<std::int16_t> blockSamples;
};

// The phone encoder's state: the block being filled and each channel's step
// index, carried from block to block.
struct PhoneEncoderState {
  std::uint16_t channels = 1;
  std::uint16_t samplesPerBlock = 0;
  std::uint16_t blockAlign = 0;
  std::vector<std::int16_t> pending;  // channels x samplesPerBlock
  std::size_t fill = 0;
  std::array<std::uint8_t, 2> stepIndex{};
  std::uint32_t samplesEncoded = 0;  // per channel, the padding not counted
  std::size_t blocksWritten = 0;
};

struct WaveOutput {
  std::uint32_t sampleCount = 0;
  std::uint32_t dataSize = 0;
  std::uint16_t formatTag = 0;
  std::uint16_t samplesPerBlock = 0;
  std::uint16_t blockAlign = 0;
  std::uint32_t riffSize = 0;
  std::uint32_t fmtSize = 0;
  std::uint32_t factSize = 0;
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t bytesPerBlock = 0;
  std::uint16_t extSize = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint32_t factCount = 0;
  std::uint32_t phoneField32 = 0;
  std::uint16_t phoneField16 = 0;
  PhoneEncoderState encoder;
};

}  // namespace kvshx
