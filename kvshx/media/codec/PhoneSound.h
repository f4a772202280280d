#pragma once
// The phone sound codec's two entries: whole WAVE file images in memory
// turned into the phone's own sound format (WAVE tag 0x0101, mono IMA ADPCM
// with the high nibble first, a 12-byte extension and a "fact" chunk) and
// back into 16-bit PCM WAVE.
//
// Both take an image and its size and give the size of the whole output file
// with the output in `output` (owned by the caller from then on), or 0 when
// the input is unsupported or malformed or memory ran out; `output` is then
// empty. The input is only read. There is no state between calls.
//
// EncodePhoneSound takes 8- or 16-bit PCM, A-law, mu-law or IMA ADPCM
// (tag 0x0011), mono, at 8000, 11025, 16000 or 22050 Hz, whose "data" chunk
// header lies within the first 128 bytes; a phone-format file is refused.
// The blocks are 164 bytes (321 samples) when the sample count modulo 321 is
// at least 200, else 44 bytes (81 samples); IMA ADPCM keeps its samples per
// block. `extra` goes into the header's first phone field.
//
// DecodePhoneSound takes the same formats and the phone's format, with the
// data anywhere in the image. A corrupt block (a step index past the table)
// ends the decoding there: the PCM file holds what came before it, and an
// input that yields no sample at all is a failure.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kvshx {

using SoundBuffer = std::unique_ptr<std::uint8_t[]>;

[[nodiscard]] std::size_t EncodePhoneSound(const std::uint8_t* image, std::size_t size, SoundBuffer& output,
                                           std::uint16_t extra = 0);

[[nodiscard]] std::size_t DecodePhoneSound(const std::uint8_t* image, std::size_t size, SoundBuffer& output);

// The same conversions with the codec's error number (WaveInfo.h) instead
// of a bare 0, for callers and tests that tell the reasons apart.
[[nodiscard]] int EncodePhoneSoundImage(const std::uint8_t* image, std::size_t size, std::uint16_t extra,
                                        SoundBuffer& output, std::size_t& outputSize);
[[nodiscard]] int DecodePhoneSoundImage(const std::uint8_t* image, std::size_t size, SoundBuffer& output,
                                        std::size_t& outputSize);

}  // namespace kvshx
