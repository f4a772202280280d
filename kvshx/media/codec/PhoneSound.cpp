/*
 * Converts WAVE images held in memory, one way into the phone's ADPCM format and the other into
 * 16-bit PCM. Both ways check the header and fill a WaveInfo through OpenInput, then let
 * DecodeInChunks produce 16-bit samples for a sink that either copies them out or feeds the
 * encoder. WaveInfo counts down the samples still to come, so the data has to be decoded in order
 * and only once. The output buffer reaches the caller after the last check, which leaves the
 * caller's buffer empty on failure.
 */
#include "kvshx/media/codec/PhoneSound.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "kvshx/media/codec/SampleCodecs.h"
#include "kvshx/media/codec/WaveHeader.h"
#include "kvshx/media/codec/WaveInfo.h"

namespace kvshx {
namespace {

static_assert(std::endian::native == std::endian::little, "PCM samples are copied out as little-endian");

// The encoder reads the input's header from its first bytes only.
constexpr std::size_t kEncoderHeaderWindow = 128;
// Fixed work sizes, whatever the file: 4096 bytes of input per chunk and
// 4096 decoded samples (8192 bytes).
constexpr std::size_t kChunkInputBytes = 4096;
constexpr std::size_t kChunkSamples = 4096;
constexpr std::uint32_t kLongBlockSamples = 321;
constexpr std::uint16_t kLongBlockAlign = 164;
constexpr std::uint16_t kShortBlockAlign = 44;

// Both numbers must describe the same stretch of input. DecodeInChunks moves on by bytes whatever
// was decoded, so a smaller samples value would lose sound, and for ADPCM bytes must be a whole
// number of blocks so that each chunk starts at a block header.
struct ChunkPlan {
  std::size_t bytes = 0;    // input bytes per chunk
  std::size_t samples = 0;  // samples per channel they give
};

// Runs the decoder over the data chunk by chunk, handing each chunk's
// samples to `sink` (false from it stops with that error).
template <typename Sink>
int DecodeInChunks(std::span<const std::uint8_t> data, WaveInfo& info, const ChunkPlan& plan,
                   std::vector<std::int16_t>& samples, Sink sink) {
  std::size_t offset = 0;
  while (info.remaining > 0 && offset < data.size()) {
    const auto chunk = data.subspan(offset, std::min(plan.bytes, data.size() - offset));
    const std::size_t got = DecodeSamples(chunk, info, samples.data(), plan.samples);
    // Running dry is not an error here; the callers look at their own totals afterwards. A corrupt
    // block sets info.remaining to 0, so samples decoded before it still reach the sink and the
    // loop then ends.
    if (got == 0) break;
    const int error = sink(samples.data(), got);
    if (error != kSoundCodecOk) return error;
    offset += plan.bytes;
  }
  return kSoundCodecOk;
}

// The steps both entries start with: the header read and checked from the
// first `headerBytes` of the image, the decoding prepared.
int OpenInput(const std::uint8_t* image, std::size_t size, std::size_t headerBytes, SoundBuffer& output,
              std::size_t& outputSize, WaveInfo& info) {
  // The image must not lie in the buffer that output owns, since this frees it before the header
  // is read.
  output.reset();
  outputSize = 0;
  if (image == nullptr || size == 0) return kSoundCodecNoHeader;
  const std::span<const std::uint8_t> header(image, std::min(size, headerBytes));
  int error = ReadWaveHeader(header, info);
  // The header may be cut to its window, but the check gets the full image size.
  if (error == kSoundCodecOk) error = CheckWaveInfo(header, info, size);
  if (error == kSoundCodecOk) error = PrepareDecoding(info);
  return error;
}

}  // namespace

int DecodePhoneSoundImage(const std::uint8_t* image, std::size_t size, SoundBuffer& output,
                          std::size_t& outputSize) {
  WaveInfo info;
  int error = OpenInput(image, size, size, output, outputSize, info);
  if (error != kSoundCodecOk) return error;
  const std::span<const std::uint8_t> whole(image, size);
  const std::size_t channels = info.channels;
  // The 64-bit factor keeps the product from wrapping: 3,000,000,000 mono samples need
  // 6,000,000,000 bytes plus the header, which the next line refuses.
  const std::uint64_t bytes = kPcmHeaderSize + std::uint64_t{2} * channels * info.sampleCount;
  if (info.sampleCount == 0 || bytes > 0xFFFFFFFFull) return kSoundCodecBadInput;

  ChunkPlan plan;
  if (info.formatTag == kWaveTagImaAdpcm || info.formatTag == kWaveTagPhoneAdpcm) {
    // At least one block is taken even if it holds more than 4096 samples. With 321 samples in 164
    // bytes, 4096 / 321 gives 12 blocks, so a chunk is 1968 bytes and 3852 samples.
    // samplesPerBlock must not be 0 here.
    const std::size_t blocks = std::max<std::size_t>(1, kChunkSamples / info.samplesPerBlock);
    plan = {blocks * info.blockAlign, blocks * info.samplesPerBlock};
  } else {
    plan = {kChunkSamples * info.bytesPerSample * channels, kChunkSamples};
  }
  SoundBuffer buffer(new (std::nothrow) std::uint8_t[bytes]);
  std::vector<std::int16_t> samples;
  try {
    samples.resize(plan.samples * channels);
  } catch (const std::bad_alloc&) {
    return kSoundCodecNoMemory;
  }
  if (!buffer) return kSoundCodecNoMemory;

  std::uint8_t* out = buffer.get() + kPcmHeaderSize;
  std::size_t decoded = 0;
  // The sink copies without a bounds check. DecodeSamples never gives more than info.remaining in
  // total, so that count must start no higher than the sampleCount the buffer was sized from.
  error = DecodeInChunks(whole.subspan(info.dataOffset, info.dataSize), info, plan, samples,
                         [&](const std::int16_t* chunk, std::size_t count) {
                           std::memcpy(out, chunk, count * channels * sizeof(std::int16_t));
                           out += count * channels * sizeof(std::int16_t);
                           decoded += count;
                           return int{kSoundCodecOk};
                         });
  if (error != kSoundCodecOk) return error;
  if (decoded == 0) return kSoundCodecBadInput;

  WaveOutput header;
  header.formatTag = kWaveTagPcm;
  header.channels = info.channels;
  header.sampleRate = info.sampleRate;
  // This count covers all channels: 100 decoded samples in stereo are stated as 200. It comes from
  // what was decoded, so after a corrupt block the file is shorter than the buffer.
  header.sampleCount = static_cast<std::uint32_t>(decoded * channels);
  if (WriteWaveHeader(header, {buffer.get(), kPcmHeaderSize}) != kPcmHeaderSize) return kSoundCodecWriteFailed;
  outputSize = kPcmHeaderSize + 2 * decoded * channels;
  output = std::move(buffer);
  return kSoundCodecOk;
}

int EncodePhoneSoundImage(const std::uint8_t* image, std::size_t size, std::uint16_t extra, SoundBuffer& output,
                          std::size_t& outputSize) {
  WaveInfo info;
  int error = OpenInput(image, size, kEncoderHeaderWindow, output, outputSize, info);
  if (error != kSoundCodecOk) return error;
  const std::span<const std::uint8_t> whole(image, size);
  if (info.formatTag == kWaveTagPhoneAdpcm || info.sampleCount == 0) return kSoundCodecBadInput;

  WaveOutput target;
  target.formatTag = kWaveTagPhoneAdpcm;
  target.channels = info.channels;
  target.sampleRate = info.sampleRate;
  target.bitsPerSample = 4;
  target.sampleCount = info.sampleCount;
  target.factCount = info.sampleCount;
  target.phoneField16 = extra;
  target.phoneField32 = 0;
  ChunkPlan plan;
  if (info.formatTag == kWaveTagImaAdpcm) {
    // A block larger than a chunk would make one of the quotients below 0, and the plan would then
    // hold no input at all.
    if (info.blockAlign > kChunkInputBytes || info.samplesPerBlock > kChunkSamples) return kSoundCodecBadInput;
    // Each input block becomes one output block with the same number of samples: 505 mono samples
    // need 504 / 2 + 4 = 256 bytes.
    target.blockAlign =
        static_cast<std::uint16_t>((info.samplesPerBlock - 1) * info.channels / 2 + 4 * info.channels);
    const std::size_t blocks =
        std::min(kChunkInputBytes / info.blockAlign, kChunkSamples / info.samplesPerBlock);
    plan = {blocks * info.blockAlign, blocks * info.samplesPerBlock};
  } else {
    // 850 samples leave 208 after two long blocks and get long blocks; 1000 leave 37 and get short
    // ones. An exact multiple leaves 0 and also gets short blocks.
    const bool longBlocks = info.sampleCount % kLongBlockSamples >= 200;
    target.blockAlign = longBlocks ? kLongBlockAlign : kShortBlockAlign;
    const std::size_t perBlock = AdpcmSamplesPerBlock(target.blockAlign, info.channels);
    // Chunks must hold whole output blocks, because EncodeSamples pads an unfinished block at the
    // end of each call. For 16-bit mono with 81 samples per block, that is 162 bytes per block, 25
    // blocks and 4050 bytes per chunk.
    const std::size_t blockBytes = perBlock * info.bytesPerSample * info.channels;
    const std::size_t blocks = std::max<std::size_t>(1, kChunkInputBytes / blockBytes);
    plan = {blocks * blockBytes, blocks * perBlock};
  }

  std::array<std::uint8_t, kPhoneHeaderSize> header{};
  // This has to run before the allocation: target.dataSize and target.encoder are used below and
  // are not set by this function itself.
  if (WriteWaveHeader(target, header) != kPhoneHeaderSize) return kSoundCodecBadInput;
  const std::size_t total = kPhoneHeaderSize + target.dataSize;
  SoundBuffer buffer(new (std::nothrow) std::uint8_t[total]);
  std::vector<std::int16_t> samples;
  try {
    samples.resize(plan.samples * info.channels);
  } catch (const std::bad_alloc&) {
    return kSoundCodecNoMemory;
  }
  if (!buffer) return kSoundCodecNoMemory;
  std::memcpy(buffer.get(), header.data(), header.size());

  const std::span<std::uint8_t> blocks(buffer.get() + kPhoneHeaderSize, target.dataSize);
  std::size_t written = 0;
  PhoneEncoderState& encoder = target.encoder;
  error = DecodeInChunks(whole.subspan(info.dataOffset, info.dataSize), info, plan, samples,
                         [&](const std::int16_t* chunk, std::size_t count) {
                           const std::size_t before = encoder.blocksWritten;
                           if (EncodeSamples(chunk, count, blocks.subspan(written), encoder) != count) {
                             return int{kSoundCodecWriteFailed};
                           }
                           // EncodeSamples reports samples, not bytes, so the bytes follow from
                           // the blocks it added: 25 blocks of 44 bytes move written by 1100.
                           written += (encoder.blocksWritten - before) * encoder.blockAlign;
                           return int{kSoundCodecOk};
                         });
  if (error != kSoundCodecOk) return error;
  if (encoder.samplesEncoded == 0) return kSoundCodecBadInput;

  // Decoding stops at a corrupt input block: the header then states what
  // was really encoded, so the file stays consistent.
  if (encoder.samplesEncoded != target.sampleCount) {
    // Working on a copy leaves target.encoder, which encoder refers to, untouched.
    WaveOutput shorter = target;
    shorter.sampleCount = encoder.samplesEncoded;
    shorter.factCount = encoder.samplesEncoded;
    if (WriteWaveHeader(shorter, {buffer.get(), kPhoneHeaderSize}) != kPhoneHeaderSize) {
      return kSoundCodecWriteFailed;
    }
    target.dataSize = shorter.dataSize;
  }
  // The size stated in the header must match the blocks really written, or the file is not handed
  // out.
  if (written != target.dataSize) return kSoundCodecWriteFailed;
  outputSize = kPhoneHeaderSize + written;
  output = std::move(buffer);
  return kSoundCodecOk;
}

std::size_t EncodePhoneSound(const std::uint8_t* image, std::size_t size, SoundBuffer& output, std::uint16_t extra) {
  std::size_t outputSize = 0;
  // A size of 0 can stand for failure because a successful output includes at least its header.
  return EncodePhoneSoundImage(image, size, extra, output, outputSize) == kSoundCodecOk ? outputSize : 0;
}

std::size_t DecodePhoneSound(const std::uint8_t* image, std::size_t size, SoundBuffer& output) {
  std::size_t outputSize = 0;
  return DecodePhoneSoundImage(image, size, output, outputSize) == kSoundCodecOk ? outputSize : 0;
}

}  // namespace kvshx
