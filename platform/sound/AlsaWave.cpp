// Wave output on an ALSA PCM.
//
// The PCM is opened without blocking (a sound server that does not answer
// must not hang the player), then switched to blocking writes. About 100 ms
// are kept in the device's queue: playback starts once the queue is nearly
// full, so buffers that the renderer hands over at their presentation time
// never leave the device empty between them. An underrun (the caller fell
// behind) or a suspended device is recovered and the write carries on.
#include "platform/sound/WaveOut.h"

#include <string>

#include "platform/core/DebugOutput.h"
#include "platform/core/Errors.h"

#ifdef NUV_HAVE_ALSA
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/sound/AlsaErrors.h"
#endif

namespace plat {

#ifdef NUV_HAVE_ALSA
namespace {

constexpr unsigned kAlsaQueueMicroseconds = 100000;

snd_pcm_format_t AlsaSampleFormat(std::uint16_t bits) {
  switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

void TraceAlsaWave(const char* pcmName, const char* what, int error) {
  OutputDebugText(std::string("wave out: ALSA PCM \"") + pcmName + "\" " + what + ": " + snd_strerror(error) + "\n");
}

class AlsaWaveOut final : public WaveOut {
 public:
  AlsaWaveOut(snd_pcm_t* pcm, const WaveFormatEx& format) : pcm_(pcm), format_(format) {}
  ~AlsaWaveOut() override {
    (void)snd_pcm_drop(pcm_);
    (void)snd_pcm_close(pcm_);
  }

  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    if (failed_) return 0;
    const std::size_t frameBytes = format_.nBlockAlign;
    std::size_t used = 0;
    // A frame split across two writes is completed from the front of this one.
    if (!partial_.empty()) {
      const std::size_t take = std::min(frameBytes - partial_.size(), bytes.size());
      partial_.insert(partial_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      used = take;
      if (partial_.size() < frameBytes) return used;
      if (!WriteFrames(partial_.data(), 1)) return used;
      partial_.clear();
    }
    const std::size_t frames = (bytes.size() - used) / frameBytes;
    if (frames > 0 && !WriteFrames(bytes.data() + used, frames)) return used;
    used += frames * frameBytes;
    partial_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end());
    return bytes.size();
  }

  void Reset() override {
    partial_.clear();
    (void)snd_pcm_drop(pcm_);
    (void)snd_pcm_prepare(pcm_);
  }

  void Drain() override {
    if (failed_) return;
    // A sound shorter than the queue has not started yet: draining starts it.
    (void)snd_pcm_drain(pcm_);
    (void)snd_pcm_prepare(pcm_);
  }

  [[nodiscard]] const WaveFormatEx& format() const override { return format_; }

 private:
  bool WriteFrames(const std::uint8_t* data, std::size_t frames) {
    while (frames > 0) {
      snd_pcm_sframes_t written = snd_pcm_writei(pcm_, data, frames);
      if (written == -EAGAIN) {
        (void)snd_pcm_wait(pcm_, 100);
        continue;
      }
      if (written < 0) written = snd_pcm_recover(pcm_, static_cast<int>(written), 1);
      if (written < 0) {
        // Unplugged or otherwise gone: the rest of the sound is dropped, the
        // renderer keeps its time.
        failed_ = true;
        return false;
      }
      frames -= static_cast<std::size_t>(written);
      data += static_cast<std::size_t>(written) * format_.nBlockAlign;
    }
    return true;
  }

  snd_pcm_t* pcm_;
  WaveFormatEx format_;
  std::vector<std::uint8_t> partial_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<WaveOut> OpenAlsaWaveOut(const WaveFormatEx& format, const char* pcmName) {
  const snd_pcm_format_t sampleFormat = AlsaSampleFormat(format.wBitsPerSample);
  if (format.wFormatTag != kWaveFormatPcm || format.nChannels == 0 || format.nSamplesPerSec == 0 ||
      sampleFormat == SND_PCM_FORMAT_UNKNOWN ||
      format.nBlockAlign != format.nChannels * (format.wBitsPerSample / 8)) {
    SetLastError(err::InvalidParameter);
    return nullptr;
  }
  SilenceAlsaLibraryErrors();
  snd_pcm_t* pcm = nullptr;
  int error = snd_pcm_open(&pcm, pcmName, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (error < 0) {
    TraceAlsaWave(pcmName, "cannot be opened", error);
    SetLastError(err::BadDevice);
    return nullptr;
  }
  if ((error = snd_pcm_nonblock(pcm, 0)) < 0 ||
      (error = snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                                  format.nSamplesPerSec, 1, kAlsaQueueMicroseconds)) < 0) {
    TraceAlsaWave(pcmName, "refuses the format", error);
    (void)snd_pcm_close(pcm);
    SetLastError(err::BadDevice);
    return nullptr;
  }
  return std::make_unique<AlsaWaveOut>(pcm, format);
}

#else

std::unique_ptr<WaveOut> OpenAlsaWaveOut(const WaveFormatEx&, const char*) {
  SetLastError(err::NotSupported);
  return nullptr;
}

#endif

}  // namespace plat
