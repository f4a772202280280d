// libFuzzer entry for the phone sound codec: any bytes as a WAVE image
// through the header walk and both entries. What an entry accepts must come
// out as a file the codec itself reads back: a PCM file of as many samples as
// its size says, a phone file that decodes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kvshx/media/codec/PhoneSound.h"
#include "kvshx/media/codec/WaveHeader.h"
#include "kvshx/media/codec/WaveInfo.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckWalk(const std::uint8_t* data, std::size_t size) {
  kvshx::WaveInfo info;
  const std::span<const std::uint8_t> image(data, size);
  if (kvshx::ReadWaveHeader(image, info) != kvshx::kSoundCodecOk) return;
  if (kvshx::CheckWaveInfo(image, info) != kvshx::kSoundCodecOk) return;
  Require(info.dataOffset + info.dataSize <= size);
  if (kvshx::PrepareDecoding(info) != kvshx::kSoundCodecOk) return;
  Require(info.remaining == info.sampleCount);
}

void CheckPcmOutput(const kvshx::SoundBuffer& pcm, std::size_t size) {
  Require(size >= 46 && (size - 44) % 2 == 0);
  kvshx::WaveInfo info;
  const std::span<const std::uint8_t> image(pcm.get(), size);
  Require(kvshx::ReadWaveHeader(image, info) == kvshx::kSoundCodecOk);
  Require(kvshx::CheckWaveInfo(image, info) == kvshx::kSoundCodecOk);
  Require(info.formatTag == kvshx::kWaveTagPcm && info.dataOffset == 44 && info.dataSize == size - 44);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-sized copy, so that one byte read past the input is caught.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  CheckWalk(copy.get(), size);

  kvshx::SoundBuffer pcm;
  const std::size_t pcmSize = kvshx::DecodePhoneSound(copy.get(), size, pcm);
  Require((pcmSize == 0) == (pcm == nullptr));
  if (pcmSize > 0) CheckPcmOutput(pcm, pcmSize);

  kvshx::SoundBuffer phone;
  const std::uint16_t extra = size > 0 ? data[size - 1] : 0;
  const std::size_t phoneSize = kvshx::EncodePhoneSound(copy.get(), size, phone, extra);
  Require((phoneSize == 0) == (phone == nullptr));
  if (phoneSize > 0) {
    Require(phoneSize > kvshx::kPhoneHeaderSize);
    kvshx::SoundBuffer again;
    const std::size_t againSize = kvshx::DecodePhoneSound(phone.get(), phoneSize, again);
    Require(againSize > 0);
    CheckPcmOutput(again, againSize);
    kvshx::SoundBuffer refused;
    Require(kvshx::EncodePhoneSound(phone.get(), phoneSize, refused) == 0);
  }
  return 0;
}
