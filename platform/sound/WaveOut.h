#pragma once
// Wave output: where the media graph's audio renderer sends PCM.
//
// OpenWaveOut gives the process's output device for a format. This build
// has one kind: the null device, which takes every byte at once and keeps a
// record of what it was given (format, bytes, writes, the platform-clock
// ticks of the first and last write), so tests and benchmarks see what was
// played. Pacing is the caller's: the renderer presents each buffer at its
// time on the graph clock, so playback lasts as long as the sound (in
// virtual time under tests). Null for a format that is not PCM
// (err::InvalidParameter).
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
  [[nodiscard]] virtual const WaveFormatEx& format() const = 0;
};

[[nodiscard]] std::unique_ptr<WaveOut> OpenWaveOut(const WaveFormatEx& format);

// The null device's records, one per opened output, oldest first.
[[nodiscard]] std::vector<WaveOutRecord> NullWaveOutHistory();
void ClearNullWaveOutHistory();

}  // namespace plat
