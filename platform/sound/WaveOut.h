#pragma once
// Wave output: where the media graph's audio renderer sends PCM.
//
// OpenWaveOut gives the process's output device for a format. Which one is
// the NUV_WAVE_DEVICE setting's: an ALSA PCM name ("default" when unset, so
// sound goes where the desktop's other programs send theirs), or "null".
// Where the build has no ALSA, or the PCM cannot be opened for the format
// (no sound card, a busy device), the null device takes the sound instead,
// so playback still runs its course in silence.
//
// The null device takes every byte at once and keeps a record of what it was
// given (format, bytes, writes, the platform-clock ticks of the first and
// last write), so tests and benchmarks see what was played. Test programs
// ask for it (NUV_WAVE_DEVICE=null) unless told otherwise.
//
// Pacing is the caller's: the renderer presents each buffer at its time on
// the graph clock, so playback lasts as long as the sound (in virtual time
// under tests). An ALSA device keeps about a tenth of a second queued ahead
// of what is heard, and blocks a write only while its queue is full.
// Null for a format that is not PCM (err::InvalidParameter).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/sound/WaveFormat.h"

namespace plat {

struct WaveOutRecord {
  WaveFormatEx format;
  std::uint64_t bytes = 0;
  std::uint32_t writes = 0;
  std::uint64_t firstWriteTick = 0;
  std::uint64_t lastWriteTick = 0;
  bool closed = false;
};

class WaveOut {
 public:
  virtual ~WaveOut() = default;
  // Bytes taken (all of them for whole frames; a partial frame is kept for the next write).
  virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;
  // Drops what is queued (nothing for the null device).
  virtual void Reset() = 0;
  // Blocks until everything written has been heard (at once for the null
  // device). Closing the device without it drops what is still queued.
  virtual void Drain() = 0;
  [[nodiscard]] virtual const WaveFormatEx& format() const = 0;
};

[[nodiscard]] std::unique_ptr<WaveOut> OpenWaveOut(const WaveFormatEx& format);

// An output on the ALSA PCM `pcmName` (any name ALSA knows, such as
// "default", "hw:1,0" or "file:FILE=/tmp/out.wav,FORMAT=wav"); null when
// the build has no ALSA (err::NotSupported) or the PCM refuses to open or
// to take the format (err::BadDevice; the reason goes to the debugger output).
[[nodiscard]] std::unique_ptr<WaveOut> OpenAlsaWaveOut(const WaveFormatEx& format, const char* pcmName);

// The null device's records, one per opened output, oldest first.
[[nodiscard]] std::vector<WaveOutRecord> NullWaveOutHistory();
void ClearNullWaveOutHistory();

}  // namespace plat
