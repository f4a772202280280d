#pragma once
// The wave format record of sound output and of the media graph's audio
// types, laid out byte for byte as stored in WAVE files and format blocks
// (18 bytes).
#include <cstdint>

namespace plat {

inline constexpr std::uint16_t kWaveFormatPcm = 1;

#pragma pack(push, 1)
struct WaveFormatEx {
  std::uint16_t wFormatTag = 0;
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;
  std::uint32_t nAvgBytesPerSec = 0;
  std::uint16_t nBlockAlign = 0;
  std::uint16_t wBitsPerSample = 0;
  std::uint16_t cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18);

}  // namespace plat
