#pragma once
// The sample codecs of the phone sound codec: WAVE data that passed the
// header checks (WaveHeader.h) into 16-bit samples, and 16-bit samples into
// the blocks of the phone's ADPCM format (tag 0x0101).
//
// The phone's ADPCM is IMA/DVI ADPCM (the 89 IMA step sizes and the IMA
// index table) laid out in the blocks of the IMA WAVE format, except that the
// first code of every byte is in the high nibble, and our encoder writes 1
// into the reserved byte of each block header. A 4-bit block for N channels
// and block align B holds per channel a 4-byte header (the first sample,
// 16-bit signed; the step index; a reserved byte), then 4-byte words of 8
// codes, one word per channel in turn: (B - 4N) / (4N) * 8 + 1 samples per
// channel.
//
// Everything is integer arithmetic on the caller's buffers; nothing here
// allocates per sample or per block. A block whose header index lies outside
// the step table (above 88) is corrupt and decodes to nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "kvshx/media/codec/WaveInfo.h"

namespace kvshx {

extern const std::array<std::int16_t, 89> kImaStepTable;
extern const std::array<std::int8_t, 16> kImaIndexTable;

// The ITU-T G.711 expansions, all 256 bytes each.
[[nodiscard]] const std::array<std::int16_t, 256>& ALawTable() noexcept;
[[nodiscard]] const std::array<std::int16_t, 256>& MuLawTable() noexcept;

// Samples per channel that `bytes` bytes of a 4-bit block hold (the header
// sample counted); 0 when they do not hold every channel's header.
[[nodiscard]] std::uint32_t SamplesInAdpcmBytes(std::size_t bytes, std::uint16_t channels) noexcept;

// Decode one block, or the first bytes of one (`block` may be cut short):
// at most maxSamples samples per channel, interleaved into `out` (room for
// channels x maxSamples). Returns the samples per channel written; 0 for a
// block too short for its headers or with a step index above 88.
[[nodiscard]] std::size_t DecodeImaBlock(std::span<const std::uint8_t> block, std::uint16_t channels,
                                         std::size_t maxSamples, std::int16_t* out) noexcept;
[[nodiscard]] std::size_t DecodePhoneBlock(std::span<const std::uint8_t> block, std::uint16_t channels,
                                           std::size_t maxSamples, std::int16_t* out) noexcept;

// Encodes channels x samplesPerBlock interleaved samples into one block of
// `out` (blockAlign bytes, (samplesPerBlock - 1) / 8 * 4 * channels + 4 *
// channels at least), starting each channel from its stepIndex and leaving
// there the index the next block starts from. `reconstructed`, when given,
// receives what a decoder of the block will give back (interleaved).
void EncodePhoneBlock(const std::int16_t* samples, std::uint16_t channels, std::uint16_t samplesPerBlock,
                      std::array<std::uint8_t, 2>& stepIndex, std::uint8_t* out,
                      std::int16_t* reconstructed = nullptr) noexcept;

// Decodes up to `count` samples per channel of `data` (which starts at a
// sample, or for the block formats at a block) into `target`, interleaved,
// never more than info.remaining, which it lowers by what it wrote. A block
// that decodes to nothing ends the decoding: remaining becomes 0. The block
// formats need info.blockSamples to hold channels x samplesPerBlock.
[[nodiscard]] std::size_t DecodeSamples(std::span<const std::uint8_t> data, WaveInfo& info, std::int16_t* target,
                                        std::size_t count) noexcept;

// Appends `count` samples per channel to the pending block, writing a block
// to `target` each time it fills and once more, padded with zero samples, for
// what is left at the end of the call. Returns the samples consumed: fewer
// than count only when `target` has no room for the next block.
[[nodiscard]] std::size_t EncodeSamples(const std::int16_t* samples, std::size_t count, std::span<std::uint8_t> target,
                                        PhoneEncoderState& state) noexcept;

}  // namespace kvshx
