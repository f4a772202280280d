/*
 * Turns PCM, A-law, mu-law and two 4-bit ADPCM layouts into 16-bit samples, and 16-bit samples
 * into the phone's ADPCM blocks. DecodeSamples chooses by format tag and counts info.remaining
 * down; ADPCM blocks pass through info.blockSamples, decoded by one shared walk that takes the
 * nibble order and the step arithmetic as parameters. EncodeSamples collects samples in a
 * PhoneEncoderState and hands full or padded blocks to EncodePhoneBlock. What lasts between calls
 * is kept in those two caller-owned structs, so one stream must keep using the same one.
 */
#include "kvshx/media/codec/SampleCodecs.h"

#include <algorithm>
#include <cstring>

namespace kvshx {

// Eight entries up roughly double the step: index 0 is 7, index 8 is 16, index 16 is 34. An index
// must be within 0 to 88 before it is used here.
const std::array<std::int16_t, 89> kImaStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Codes 0 to 3 make the step smaller and 4 to 7 make it larger. The second half repeats the first
// because bit 3 is only the sign, so looking up the full code or its low three bits gives the same
// result.
const std::array<std::int8_t, 16> kImaIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

namespace {

// The XOR undoes the inversion of every other bit that A-law applies. Byte 0xAA becomes 0xFF: 15
// << 4 is 240, plus 0x108 is 504, shifted by 6 is 32256, and the set top bit makes it positive.
// Byte 0x55 becomes 0 and gives -8, so no code means exactly zero.
constexpr std::int16_t ExpandALaw(std::uint8_t byte) {
  const int value = byte ^ 0x55;
  int magnitude = (value & 0x0F) << 4;
  const int segment = (value & 0x70) >> 4;
  if (segment == 0) {
    magnitude += 8;
  } else {
    magnitude += 0x108;
    magnitude <<= segment - 1;
  }
  return static_cast<std::int16_t>((value & 0x80) != 0 ? magnitude : -magnitude);
}

// Mu-law bytes are stored inverted and carry a bias of 0x84 (132) that is removed after the shift.
// Byte 0xFF becomes 0 and gives 132 - 132 = 0; byte 0x00 becomes 0xFF, so (120 + 132) << 7 is
// 32256 and the result is 132 - 32256 = -32124.
constexpr std::int16_t ExpandMuLaw(std::uint8_t byte) {
  const int value = ~byte & 0xFF;
  int magnitude = ((value & 0x0F) << 3) + 0x84;
  magnitude <<= (value & 0x70) >> 4;
  return static_cast<std::int16_t>((value & 0x80) != 0 ? 0x84 - magnitude : magnitude - 0x84);
}

template <std::int16_t (*Expand)(std::uint8_t)>
constexpr std::array<std::int16_t, 256> MakeLawTable() {
  std::array<std::int16_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = Expand(static_cast<std::uint8_t>(i));
  return table;
}

constexpr std::array<std::int16_t, 256> kALaw = MakeLawTable<ExpandALaw>();
constexpr std::array<std::int16_t, 256> kMuLaw = MakeLawTable<ExpandMuLaw>();

inline int ClampIndex(int index) noexcept { return index < 0 ? 0 : (index > 88 ? 88 : index); }
inline int ClampSample(int value) noexcept { return value < -32768 ? -32768 : (value > 32767 ? 32767 : value); }

inline std::int16_t ReadLe16(const std::uint8_t* p) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// The shared walk of both 4-bit block layouts. Next(code, predictor, index)
// advances one channel's state; highFirst says which nibble of a byte holds
// the earlier code.
template <bool highFirst, typename Next>
std::size_t DecodeAdpcmBlock(std::span<const std::uint8_t> block, std::uint16_t channels, std::size_t maxSamples,
                             std::int16_t* out, Next next) noexcept {
  const std::size_t perChannel = std::min<std::size_t>(SamplesInAdpcmBytes(block.size(), channels), maxSamples);
  if (perChannel == 0) return 0;
  const std::uint8_t* const data = block.data();
  const std::size_t wordStride = 4u * channels;
  for (std::uint16_t c = 0; c < channels; ++c) {
    // Each header byte is read once: a mapped file may change under us, and
    // the index checked must be the index used.
    int index = data[4 * c + 2];
    // With several channels, an earlier one may already have been written to out when a later
    // header is refused, so out means nothing after a result of 0.
    if (index > 88) return 0;
    // The header's predictor is itself the first sample, which is why only perChannel - 1 codes
    // follow.
    int predictor = ReadLe16(data + 4 * c);
    std::int16_t* sample = out + c;
    *sample = static_cast<std::int16_t>(predictor);
    sample += channels;
    // Channels alternate in groups of 4 bytes, 8 codes each. In stereo, channel 0 has its codes at
    // bytes 8, 16 and so on, and channel 1 at 12, 20 and so on.
    const std::uint8_t* word = data + wordStride + 4 * c;
    std::size_t left = perChannel - 1;
    while (left > 0) {
      const std::size_t codes = std::min<std::size_t>(left, 8);
      for (std::size_t k = 0; k < codes; ++k) {
        const std::uint8_t byte = word[k >> 1];
        // For byte 0x2C, the walk gives code 2 and then 12 with highFirst, and 12 and then 2
        // without it.
        const bool high = ((k & 1) == 0) == highFirst;
        const int code = high ? byte >> 4 : byte & 0x0F;
        next(code, predictor, index);
        *sample = static_cast<std::int16_t>(predictor);
        sample += channels;
      }
      left -= codes;
      word += wordStride;
    }
  }
  return perChannel;
}

}  // namespace

const std::array<std::int16_t, 256>& ALawTable() noexcept { return kALaw; }
const std::array<std::int16_t, 256>& MuLawTable() noexcept { return kMuLaw; }

std::uint32_t SamplesInAdpcmBytes(std::size_t bytes, std::uint16_t channels) noexcept {
  const std::size_t header = 4u * channels;
  if (channels == 0 || bytes < header) return 0;
  // The header gives one sample and each full group of 4 bytes per channel gives eight: 164 mono
  // bytes make 160 / 4 * 8 + 1 = 321. Bytes of an incomplete group are dropped, so 46 bytes give
  // 81, just as 44 do.
  const std::size_t samples = (bytes - header) / header * 8 + 1;
  return samples > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(samples);
}

std::size_t DecodeImaBlock(std::span<const std::uint8_t> block, std::uint16_t channels, std::size_t maxSamples,
                           std::int16_t* out) noexcept {
  return DecodeAdpcmBlock<false>(block, channels, maxSamples, out, [](int code, int& predictor, int& index) {
    // The step belongs to the old index, so it must be read before the index moves on.
    const int step = kImaStepTable[index];
    const int magnitude = code & 7;
    const int difference = ((2 * magnitude + 1) * step) >> 3;
    index = ClampIndex(index + kImaIndexTable[magnitude]);
    predictor = ClampSample((code & 8) != 0 ? predictor - difference : predictor + difference);
  });
}

std::size_t DecodePhoneBlock(std::span<const std::uint8_t> block, std::uint16_t channels, std::size_t maxSamples,
                             std::int16_t* out) noexcept {
  // The difference is summed from separately truncated shifts, unlike the single product in
  // DecodeImaBlock. At step 7, code 7 gives 0 + 7 + 3 + 1 = 11 here and (15 * 7) >> 3 = 13 there,
  // so the two are not interchangeable. EncodePhoneBlock builds its prediction with these same
  // shifts.
  return DecodeAdpcmBlock<true>(block, channels, maxSamples, out, [](int code, int& predictor, int& index) {
    const int step = kImaStepTable[index];
    index = ClampIndex(index + kImaIndexTable[code]);
    int difference = step >> 3;
    if ((code & 4) != 0) difference += step;
    if ((code & 2) != 0) difference += step >> 1;
    if ((code & 1) != 0) difference += step >> 2;
    predictor = ClampSample((code & 8) != 0 ? predictor - difference : predictor + difference);
  });
}

void EncodePhoneBlock(const std::int16_t* samples, std::uint16_t channels, std::uint16_t samplesPerBlock,
                      std::array<std::uint8_t, 2>& stepIndex, std::uint8_t* out,
                      std::int16_t* reconstructed) noexcept {
  const std::size_t wordStride = 4u * channels;
  // Codes are rounded up to full groups of eight per channel: 81 mono samples need 10 groups, 40
  // bytes, after the 4-byte header. out must have room for all of it. The clearing below is needed
  // because codes are later ORed into their bytes.
  const std::size_t codeBytes = (samplesPerBlock > 0 ? (samplesPerBlock - 1 + 7) / 8 : 0) * wordStride;
  std::memset(out, 0, wordStride + codeBytes);
  for (std::uint16_t c = 0; c < channels; ++c) {
    // The first sample is stored exactly, so prediction errors do not pass from one block to the
    // next; only the step index does.
    int predictor = samples[c];
    int index = ClampIndex(stepIndex[c]);
    int step = kImaStepTable[index];
    std::uint8_t* header = out + 4 * c;
    header[0] = static_cast<std::uint8_t>(predictor & 0xFF);
    header[1] = static_cast<std::uint8_t>((predictor >> 8) & 0xFF);
    header[2] = static_cast<std::uint8_t>(index);
    header[3] = 1;
    if (reconstructed != nullptr) reconstructed[c] = static_cast<std::int16_t>(predictor);
    std::uint8_t* word = out + wordStride + 4 * c;
    for (std::size_t j = 1; j < samplesPerBlock; ++j) {
      // The difference is taken from the rebuilt predictor, not from the previous input sample, so
      // rounding errors do not pile up in the decoder. With step 16 and a difference of 21, bit 4
      // is set and 5 is left, 8 does not fit, 4 does: the code is 5 and the predictor moves by 2 +
      // 16 + 4 = 22.
      int difference = samples[j * channels + c] - predictor;
      int code = 0;
      if (difference < 0) {
        code = 8;
        difference = -difference;
      }
      int rebuilt = step >> 3;
      if (difference >= step) {
        code |= 4;
        difference -= step;
        rebuilt += step;
      }
      const int half = step >> 1;
      if (difference >= half) {
        code |= 2;
        difference -= half;
        rebuilt += half;
      }
      const int quarter = step >> 2;
      if (difference >= quarter) {
        code |= 1;
        rebuilt += quarter;
      }
      predictor = ClampSample((code & 8) != 0 ? predictor - rebuilt : predictor + rebuilt);
      index = ClampIndex(index + kImaIndexTable[code]);
      step = kImaStepTable[index];
      if (reconstructed != nullptr) reconstructed[j * channels + c] = static_cast<std::int16_t>(predictor);
      const std::size_t k = (j - 1) & 7;
      word[k >> 1] |= static_cast<std::uint8_t>((k & 1) == 0 ? code << 4 : code);
      if (k == 7) word += wordStride;
    }
    stepIndex[c] = static_cast<std::uint8_t>(index);
  }
}

std::size_t DecodeSamples(std::span<const std::uint8_t> data, WaveInfo& info, std::int16_t* target,
                          std::size_t count) noexcept {
  // count is per channel, so target needs room for count times channels values.
  count = std::min<std::size_t>(count, info.remaining);
  const std::uint16_t channels = info.channels == 0 ? 1 : info.channels;
  std::size_t written = 0;
  switch (info.formatTag) {
    case kWaveTagPcm:
      if (info.bitsPerSample == 8) {
        written = std::min(count, data.size() / channels);
        for (std::size_t i = 0; i < written * channels; ++i) {
          // 8-bit PCM is unsigned with its middle at 0x80. Flipping the top bit makes it signed:
          // 0x80 gives 0, 0xFF gives 32512 and 0x00 gives -32768.
          target[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((data[i] ^ 0x80) << 8));
        }
      } else {
        written = std::min(count, data.size() / (2u * channels));
        for (std::size_t i = 0; i < written * channels; ++i) target[i] = ReadLe16(data.data() + 2 * i);
      }
      break;
    case kWaveTagALaw:
    case kWaveTagMuLaw: {
      const auto& table = info.formatTag == kWaveTagALaw ? kALaw : kMuLaw;
      written = std::min(count, data.size() / channels);
      for (std::size_t i = 0; i < written * channels; ++i) target[i] = table[data[i]];
      break;
    }
    case kWaveTagImaAdpcm:
    case kWaveTagPhoneAdpcm: {
      const std::size_t blockAlign = info.blockAlign;
      const std::size_t perBlock = info.samplesPerBlock;
      // A block is decoded in full even when fewer samples are wanted, so the scratch buffer must
      // hold a whole one.
      if (blockAlign == 0 || perBlock == 0 || info.blockSamples.size() < perBlock * channels) {
        info.remaining = 0;
        return 0;
      }
      const bool phone = info.formatTag == kWaveTagPhoneAdpcm;
      std::size_t offset = 0;
      while (written < count && offset < data.size()) {
        const auto block = data.subspan(offset, std::min(blockAlign, data.size() - offset));
        const std::size_t got = phone ? DecodePhoneBlock(block, channels, perBlock, info.blockSamples.data())
                                      : DecodeImaBlock(block, channels, perBlock, info.blockSamples.data());
        if (got == 0) {
          // Setting remaining to 0 stops the caller's loop for good, while the samples already
          // written stay valid.
          info.remaining = 0;
          return written;
        }
        // Samples of the block beyond count are dropped, not kept for the next call, so callers
        // ask for whole blocks except at the end.
        const std::size_t take = std::min(got, count - written);
        std::memcpy(target + written * channels, info.blockSamples.data(), take * channels * sizeof(std::int16_t));
        written += take;
        offset += blockAlign;
      }
      break;
    }
    default:
      info.remaining = 0;
      return 0;
  }
  info.remaining -= static_cast<std::uint32_t>(written);
  return written;
}

std::size_t EncodeSamples(const std::int16_t* samples, std::size_t count, std::span<std::uint8_t> target,
                          PhoneEncoderState& state) noexcept {
  const std::size_t channels = state.channels;
  const std::size_t perBlock = state.samplesPerBlock;
  // A state that is not set up takes nothing, which a caller sees as a shortfall.
  if (channels == 0 || perBlock == 0 || state.pending.size() < perBlock * channels) return 0;
  std::size_t consumed = 0;
  std::size_t written = 0;
  auto emit = [&]() -> bool {
    // Space is tested before the state is touched, so a refused block leaves the counters as they
    // were.
    if (target.size() - written < state.blockAlign) return false;
    std::fill(state.pending.begin() + static_cast<std::ptrdiff_t>(state.fill * channels), state.pending.end(), 0);
    EncodePhoneBlock(state.pending.data(), state.channels, state.samplesPerBlock, state.stepIndex,
                     target.data() + written);
    // Only real samples are counted, not the padding: 100 samples at 81 per block write two
    // blocks, the second with 62 zeros, and add 100.
    state.samplesEncoded += static_cast<std::uint32_t>(state.fill);
    written += state.blockAlign;
    ++state.blocksWritten;
    state.fill = 0;
    return true;
  };
  while (consumed < count) {
    const std::size_t take = std::min(count - consumed, perBlock - state.fill);
    std::memcpy(state.pending.data() + state.fill * channels, samples + consumed * channels,
                take * channels * sizeof(std::int16_t));
    state.fill += take;
    if (state.fill == perBlock && !emit()) {
      state.fill -= take;  // not taken: the caller sees the shortfall
      return consumed;
    }
    consumed += take;
  }
  // A remainder is padded and written in this same call, so input split anywhere but at a block
  // boundary would get zeros in the middle of the sound.
  if (state.fill > 0) {
    const std::size_t unwritten = state.fill;
    if (!emit()) {
      state.fill = 0;
      return consumed - std::min(consumed, unwritten);  // the padded block did not fit
    }
  }
  return consumed;
}

}  // namespace kvshx
