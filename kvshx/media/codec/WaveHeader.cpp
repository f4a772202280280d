/*
 * Turns the bytes of a RIFF WAVE image into a checked WaveInfo, and a WaveOutput into header
 * bytes. On the way in, ReadWaveHeader copies the "fmt " fields, CheckWaveInfo refuses what the
 * codec does not take and locates the data, and PrepareDecoding counts the samples and sizes the
 * block buffer; each step relies on fields the one before it filled. On the way out,
 * WriteWaveHeader picks a writer by tag, which completes the derived fields first and then emits
 * them through one advancing pointer.
 */
#include "kvshx/media/codec/WaveHeader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kvshx/media/codec/SampleCodecs.h"

namespace kvshx {
namespace {

constexpr std::size_t kRiffHeaderSize = 12;

std::uint16_t Le16(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit.
std::uint32_t Le32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The pointer is taken by reference and left after the field, so the order of the Put calls is the
// layout of the header.
void PutLe16(std::uint8_t*& p, std::uint32_t v) noexcept {
  *p++ = static_cast<std::uint8_t>(v & 0xFF);
  *p++ = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void PutLe32(std::uint8_t*& p, std::uint32_t v) noexcept {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p, v >> 16);
}
void PutId(std::uint8_t*& p, const char* id) noexcept {
  std::memcpy(p, id, 4);
  p += 4;
}

// "RIFF" size "WAVE", then the "fmt " chunk up to its bits per sample.
void PutRiffAndFormat(std::uint8_t*& p, const WaveOutput& out, std::uint16_t tag) noexcept {
  // Emits 36 bytes (12 of RIFF header, 8 of chunk header, 16 of format), so the caller goes on at
  // offset 36. The sizes and rates in `out` must be final by now.
  PutId(p, "RIFF");
  PutLe32(p, out.riffSize);
  PutId(p, "WAVE");
  PutId(p, "fmt ");
  PutLe32(p, out.fmtSize);
  PutLe16(p, tag);
  PutLe16(p, out.channels);
  PutLe32(p, out.sampleRate);
  PutLe32(p, out.avgBytesPerSec);
  PutLe16(p, out.blockAlign);
  PutLe16(p, out.bitsPerSample);
}

bool IsPhoneRate(std::uint32_t rate) noexcept {
  for (std::uint32_t nominal : {8000u, 11025u, 16000u, 22050u}) {
    // Adding 80 to the rate instead of subtracting it keeps a small unsigned rate from wrapping.
    // For 8000 the band is 7920 to 8080, both ends included.
    if (rate + 80 >= nominal && rate <= nominal + 80) return true;
  }
  return false;
}

bool IsBlockFormat(std::uint16_t tag) noexcept { return tag == kWaveTagImaAdpcm || tag == kWaveTagPhoneAdpcm; }

std::size_t WritePcmHeader(WaveOutput& out, std::span<std::uint8_t> target) noexcept {
  if (target.size() < kPcmHeaderSize || out.channels == 0) return 0;
  // Keeps 44 + 2 x sampleCount within 32 bits, so neither the data size nor the RIFF size below
  // can wrap.
  if (out.sampleCount > (0xFFFFFFFFu - kPcmHeaderSize) / 2) return 0;
  out.dataSize = out.sampleCount * 2;
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36. 100 samples give 200 data bytes
  // and a RIFF size of 236.
  out.riffSize = 36 + out.dataSize;
  out.fmtSize = 16;
  out.blockAlign = 2;
  out.bitsPerSample = 16;
  out.avgBytesPerSec = 2 * out.sampleRate;
  std::uint8_t* p = target.data();
  PutRiffAndFormat(p, out, kWaveTagPcm);
  PutId(p, "data");
  PutLe32(p, out.dataSize);
  return kPcmHeaderSize;
}

std::size_t WritePhoneHeader(WaveOutput& out, std::span<std::uint8_t> target) noexcept {
  // The encoder state keeps step indices for two channels, hence the upper limit.
  if (target.size() < kPhoneHeaderSize || out.channels == 0 || out.channels > 2) return 0;
  if (out.blockAlign == 0) out.blockAlign = static_cast<std::uint16_t>(160 * out.channels);
  // Besides refusing tiny blocks, this makes perBlock at least 1, so the divisions by it below are
  // defined.
  if (out.blockAlign < 4u * out.channels + 4u) return 0;
  const std::uint32_t perBlock = AdpcmSamplesPerBlock(out.blockAlign, out.channels);
  // samplesPerBlock is a 16-bit field. In mono a block align of 32768 gives 65529 samples and
  // passes; 32772 gives 65537 and is refused.
  if (perBlock > 0xFFFF) return 0;
  out.samplesPerBlock = static_cast<std::uint16_t>(perBlock);
  // One header word plus the code words, rounded up, per channel: 313 mono samples give 327 / 8 =
  // 40 words, 160 bytes.
  out.bytesPerBlock = static_cast<std::uint16_t>((perBlock + 14) / 8 * 4 * out.channels);
  // Rounds up, since a partly filled last block is still written whole: 314 samples at 313 per
  // block take 2 blocks. The sum is 64-bit so that a large sample count cannot wrap it.
  const std::uint64_t blocks = (static_cast<std::uint64_t>(out.sampleCount) + perBlock - 1) / perBlock;
  const std::uint64_t dataSize = blocks * out.blockAlign;
  if (dataSize > 0xFFFFFFFFull - kPhoneHeaderSize) return 0;
  out.dataSize = static_cast<std::uint32_t>(dataSize);
  out.riffSize = 62 + out.dataSize;
  // 16 format bytes, the 2-byte extension size and the 12 extension bytes: samples per block, the
  // two phone fields and a zero word.
  out.fmtSize = 30;
  out.factSize = 4;
  out.extSize = 12;
  out.bitsPerSample = 4;
  // Rounded to the nearest byte by adding half the divisor: 160 x 22050 / 313 is 11271.57 and
  // becomes 11272.
  out.avgBytesPerSec = static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(out.blockAlign) * out.sampleRate + perBlock / 2) / perBlock);
  std::uint8_t* p = target.data();
  PutRiffAndFormat(p, out, kWaveTagPhoneAdpcm);
  PutLe16(p, out.extSize);
  PutLe16(p, out.samplesPerBlock);
  PutLe16(p, out.phoneField16);
  PutLe32(p, out.phoneField32);
  PutLe32(p, 0);
  PutId(p, "fact");
  PutLe32(p, out.factSize);
  PutLe32(p, out.factCount);
  PutId(p, "data");
  PutLe32(p, out.dataSize);

  // A full reset, so that a WaveOutput used before starts again with an empty block and step index
  // 0.
  PhoneEncoderState& state = out.encoder;
  state.channels = out.channels;
  state.samplesPerBlock = out.samplesPerBlock;
  state.blockAlign = out.blockAlign;
  state.fill = 0;
  state.stepIndex = {0, 0};
  state.samplesEncoded = 0;
  state.blocksWritten = 0;
  try {
    state.pending.assign(static_cast<std::size_t>(out.channels) * out.samplesPerBlock, 0);
  } catch (const std::bad_alloc&) {
    // The function is noexcept, so the exception has to end here. The header bytes and the fields
    // of `out` are already written at this point; only the returned 0 marks the failure.
    return 0;
  }
  return kPhoneHeaderSize;
}

}  // namespace

std::optional<WaveChunk> FindWaveChunk(std::span<const std::uint8_t> image, std::size_t start,
                                       const char (&id)[5]) noexcept {
  std::size_t at = start;
  // A skipped chunk can carry `at` past the end, so it is compared first; otherwise the
  // subtraction would wrap to a huge count.
  while (at <= image.size() && image.size() - at >= 8) {
    const std::uint8_t* header = image.data() + at;
    const std::uint32_t size = Le32(header + 4);
    if (size >= 0x80000000u) return std::nullopt;
    // The size goes out as stated, even when it reaches past the image; the callers compare it
    // with the bytes present.
    if (std::memcmp(header, id, 4) == 0) return WaveChunk{at + 8, size};
    // A chunk of 5 bytes at offset 12 moves the walk to 12 + 8 + 5 + 1 = 26.
    at += 8 + static_cast<std::size_t>(size) + (size & 1u);
  }
  return std::nullopt;
}

int ReadWaveHeader(std::span<const std::uint8_t> image, WaveInfo& info) noexcept {
  if (image.size() < kRiffHeaderSize) return kSoundCodecNoHeader;
  const std::uint8_t* base = image.data();
  if (std::memcmp(base, "RIFF", 4) != 0 || std::memcmp(base + 8, "WAVE", 4) != 0) return kSoundCodecBadInput;
  info.riffSize = Le32(base + 4);
  const auto fmt = FindWaveChunk(image, kRiffHeaderSize, "fmt ");
  if (!fmt || fmt->size < 16 || fmt->size > image.size() - fmt->offset) return kSoundCodecBadInput;
  const std::uint8_t* f = base + fmt->offset;
  info.fmtSize = fmt->size;
  info.formatTag = Le16(f);
  info.channels = Le16(f + 2);
  info.sampleRate = Le32(f + 4);
  info.avgBytesPerSec = Le32(f + 8);
  info.blockAlign = Le16(f + 12);
  info.bitsPerSample = Le16(f + 14);
  // The fields that only some tags carry are cleared, so a reused WaveInfo keeps nothing from an
  // earlier file.
  info.extSize = 0;
  info.samplesPerBlock = 0;
  info.phoneField16 = 0;
  info.phoneField32 = 0;
  info.bytesPerSample = 0;
  if (info.formatTag != kWaveTagPcm) {
    // The extension size sits at bytes 16 and 17, so 18 bytes must be there before it is read; the
    // subtraction below depends on this too. Together the two tests keep every read through `ext`
    // inside the chunk.
    if (info.fmtSize < 18) return kSoundCodecBadInput;
    info.extSize = Le16(f + 16);
    if (info.extSize > info.fmtSize - 18) return kSoundCodecBadInput;
  }
  const std::uint8_t* ext = f + 18;
  switch (info.formatTag) {
    case kWaveTagImaAdpcm:
      if (info.extSize >= 2) info.samplesPerBlock = Le16(ext);
      return kSoundCodecOk;
    case kWaveTagPcm:
    case kWaveTagALaw:
    case kWaveTagMuLaw:
      // Rounds up to whole bytes: 8 bits take 1, 12 take 2. A stated 0 stays 0, which
      // PrepareDecoding refuses.
      info.bytesPerSample = static_cast<std::uint16_t>((info.bitsPerSample + 7u) / 8u);
      return kSoundCodecOk;
    case kWaveTagGsm610:
      if (info.extSize < 2) return kSoundCodecBadInput;
      info.samplesPerBlock = Le16(ext);
      return info.samplesPerBlock == 320 && info.blockAlign == 65 ? kSoundCodecOk : kSoundCodecBadInput;
    case kWaveTagPhoneAdpcm:
      if (info.extSize >= 2) info.samplesPerBlock = Le16(ext);
      if (info.extSize >= 4) info.phoneField16 = Le16(ext + 2);
      if (info.extSize >= 8) info.phoneField32 = Le32(ext + 4);
      return kSoundCodecOk;
    default:
      return kSoundCodecBadInput;
  }
}

int CheckWaveInfo(std::span<const std::uint8_t> image, WaveInfo& info, std::size_t imageSize) noexcept {
  // The RIFF size omits the first 8 bytes; the 64-bit sum keeps a size near 2^32 from wrapping to
  // a small one.
  if (static_cast<std::uint64_t>(info.riffSize) + 8 > imageSize) return kSoundCodecBadInput;
  switch (info.formatTag) {
    case kWaveTagPcm:
      if (info.bitsPerSample != 8 && info.bitsPerSample != 16) return kSoundCodecBadInput;
      break;
    case kWaveTagMsAdpcm:
      if (info.bitsPerSample != 4) return kSoundCodecBadInput;
      break;
    case kWaveTagALaw:
    case kWaveTagMuLaw:
      if (info.bitsPerSample != 8) return kSoundCodecBadInput;
      break;
    case kWaveTagImaAdpcm:
    case kWaveTagPhoneAdpcm:
      if (info.bitsPerSample != 4 || info.extSize < 2) return kSoundCodecBadInput;
      break;
    case kWaveTagGsm610:
      if (info.sampleRate < 7920 || info.sampleRate > 8080) return kSoundCodecBadInput;
      break;
    default:
      return kSoundCodecBadInput;
  }
  if (info.channels != 1) return kSoundCodecBadInput;
  if (!IsPhoneRate(info.sampleRate)) return kSoundCodecBadInput;
  if (IsBlockFormat(info.formatTag)) {
    // The decoder writes what a block holds: a block align too small for a
    // word of codes, or samples per block other than the block's, would make
    // it write past its buffer.
    if (info.blockAlign < 4u * info.channels + 4u) return kSoundCodecBadInput;
    // For a mono block align of 160 the only value accepted is 156 / 4 x 8 + 1 = 313.
    if (info.samplesPerBlock != AdpcmSamplesPerBlock(info.blockAlign, info.channels)) return kSoundCodecBadInput;
  }
  const auto data = FindWaveChunk(image, kRiffHeaderSize, "data");
  if (!data || data->size == 0 || data->offset >= imageSize) return kSoundCodecBadInput;
  info.dataOffset = data->offset;
  // A chunk at offset 44 that claims 1000 bytes of a 500-byte image is cut to 456. The offset test
  // above keeps the difference positive.
  info.dataSize = std::min<std::size_t>(data->size, imageSize - data->offset);
  return kSoundCodecOk;
}

int PrepareDecoding(WaveInfo& info) noexcept {
  // Cleared before any test, so a refused input leaves nothing for DecodeSamples to give.
  info.blockSamples.clear();
  info.sampleCount = 0;
  info.remaining = 0;
  const std::uint64_t channels = info.channels == 0 ? 1 : info.channels;
  std::uint64_t samples = 0;
  switch (info.formatTag) {
    case kWaveTagPcm:
    case kWaveTagALaw:
    case kWaveTagMuLaw:
      if (info.bytesPerSample == 0) return kSoundCodecBadInput;
      // The division drops an incomplete last sample: 101 bytes of 16-bit mono count as 50.
      samples = info.dataSize / (info.bytesPerSample * channels);
      break;
    case kWaveTagImaAdpcm:
    case kWaveTagPhoneAdpcm: {
      if (info.blockAlign == 0 || info.samplesPerBlock == 0) return kSoundCodecBadInput;
      try {
        info.blockSamples.assign(static_cast<std::size_t>(channels) * info.samplesPerBlock, 0);
      } catch (const std::bad_alloc&) {
        return kSoundCodecNoMemory;
      }
      // Whole blocks first, then what the cut last one holds: 400 bytes at block align 160 give 2
      // x 313 samples, and the remaining 80 bytes add 153, 779 in all.
      samples = static_cast<std::uint64_t>(info.dataSize / info.blockAlign) * info.samplesPerBlock;
      const std::size_t rest = info.dataSize % info.blockAlign;
      samples += std::min<std::uint32_t>(SamplesInAdpcmBytes(rest, info.channels), info.samplesPerBlock);
      break;
    }
    default:
      return kSoundCodecBadInput;
  }
  if (samples > 0xFFFFFFFFull) {
    info.blockSamples.clear();
    return kSoundCodecBadInput;
  }
  info.sampleCount = static_cast<std::uint32_t>(samples);
  info.remaining = info.sampleCount;
  return kSoundCodecOk;
}

// On a 0 return the fields of `output` may already have been changed, for example a block align of
// 0 filled in.
std::size_t WriteWaveHeader(WaveOutput& output, std::span<std::uint8_t> target) noexcept {
  switch (output.formatTag) {
    case kWaveTagPcm:
      return WritePcmHeader(output, target);
    case kWaveTagPhoneAdpcm:
      return WritePhoneHeader(output, target);
    default:
      return 0;
  }
}

}  // namespace kvshx
