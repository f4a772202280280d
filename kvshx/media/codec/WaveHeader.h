#pragma once
// The WAVE container side of the phone sound codec: reading and checking a
// header, finding the data, writing the two output headers (the 44-byte PCM
// header and the phone's 70-byte header).
//
// Every size a file announces is checked against the bytes present: a chunk
// is looked at only while its 8-byte header lies inside the image, the "fmt "
// chunk must lie whole inside it, and a "data" chunk that claims more bytes
// than the image holds is cut to what is there. The block formats (0x0011,
// 0x0101) must state a block align that holds every channel's header and one
// word of codes, and the samples per block that this block align gives; any
// other value is malformed, since the decoder writes what the block holds.
//
// Results are the codec's error numbers (WaveInfo.h): 0, or 1 when the image
// is too short for a RIFF header, 8 for anything unsupported or malformed,
// 4 when memory runs out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kvshx/media/codec/WaveInfo.h"

namespace kvshx {

struct WaveChunk {
  std::size_t offset = 0;  // of the chunk's first data byte
  std::uint32_t size = 0;  // as the chunk header states it
};

// Walks the chunks from `start` (12 for the chunks of a RIFF WAVE image): a
// chunk that is not `id` is skipped with its pad byte when its size is odd;
// a size of 2^31 or more, or the end of the image, ends the walk.
[[nodiscard]] std::optional<WaveChunk> FindWaveChunk(std::span<const std::uint8_t> image, std::size_t start,
                                                     const char (&id)[5]) noexcept;

// "RIFF" size "WAVE", then the "fmt " chunk into `info`.
[[nodiscard]] int ReadWaveHeader(std::span<const std::uint8_t> image, WaveInfo& info) noexcept;

// What the codec can convert (mono, 8000/11025/16000/22050 Hz within 80 Hz,
// the sample sizes of each tag), and where the data lie: info.dataOffset and
// info.dataSize. `image` is what the header is read from; imageSize is the
// size of the whole image, which the RIFF size must not exceed and the data
// must lie in (the encoder reads the header from the first 128 bytes alone).
[[nodiscard]] int CheckWaveInfo(std::span<const std::uint8_t> image, WaveInfo& info,
                                std::size_t imageSize) noexcept;
[[nodiscard]] inline int CheckWaveInfo(std::span<const std::uint8_t> image, WaveInfo& info) noexcept {
  return CheckWaveInfo(image, info, image.size());
}

// The sample count of the data and the decoder's block buffer. MS ADPCM and
// GSM 6.10 cannot be decoded (8).
[[nodiscard]] int PrepareDecoding(WaveInfo& info) noexcept;

// Writes the output header of output.formatTag (1: 44 bytes; 0x0101: 70
// bytes, after completing the derived fields: block align 160 x channels
// when 0, samples per block, data size, sizes, average byte rate) into
// `target`, and for 0x0101 prepares the encoder state. The header length,
// or 0 for another tag, more than 2 channels, a block align too small, sizes
// past 32 bits or a target too short.
[[nodiscard]] std::size_t WriteWaveHeader(WaveOutput& output, std::span<std::uint8_t> target) noexcept;

// The samples per block of a 4-bit ADPCM block (the header sample counted).
[[nodiscard]] constexpr std::uint32_t AdpcmSamplesPerBlock(std::uint32_t blockAlign, std::uint32_t channels) {
  return channels == 0 || blockAlign < 4 * channels ? 0 : (blockAlign - 4 * channels) / (4 * channels) * 8 + 1;
}

}  // namespace kvshx
