/*
 * Chooses where PCM sound goes and supplies the silent output used when no ALSA device takes it.
 * OpenWaveOut checks the format, tries ALSA under the name from the environment, and otherwise
 * hands out a NullWaveOut. Each null output adds one record to a process-wide log under its mutex
 * and updates it by index until it is destroyed; the history functions copy or empty that same
 * log.
 */
#include "platform/sound/WaveOut.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"

namespace plat {
namespace {

struct NullWaveOutLog {
  std::mutex mutex;
  std::vector<WaveOutRecord> records;
};

NullWaveOutLog& NullLog() {
  static NullWaveOutLog* log = new NullWaveOutLog;  // lives until the process ends
  return *log;
}

class NullWaveOut final : public WaveOut {
 public:
  explicit NullWaveOut(const WaveFormatEx& format) : format_(format) {
    NullWaveOutLog& log = NullLog();
    std::lock_guard lock(log.mutex);
    // The index is taken before the push, so it is the new record's own position; both happen
    // under one lock.
    index_ = log.records.size();
    log.records.push_back(WaveOutRecord{format, 0, 0, 0, 0, false});
  }
  ~NullWaveOut() override {
    NullWaveOutLog& log = NullLog();
    std::lock_guard lock(log.mutex);
    if (index_ < log.records.size()) log.records[index_].closed = true;
  }
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    const std::uint64_t now = TickCount64();
    NullWaveOutLog& log = NullLog();
    std::lock_guard lock(log.mutex);
    // Still reports everything as taken, since a caller such as PlaySamples reads 0 as the device
    // giving up.
    if (index_ >= log.records.size()) return bytes.size();  // the history was cleared meanwhile
    WaveOutRecord& r = log.records[index_];
    if (r.writes == 0) r.firstWriteTick = now;
    r.lastWriteTick = now;
    ++r.writes;
    r.bytes += bytes.size();
    return bytes.size();
  }
  void Reset() override {}
  void Drain() override {}
  [[nodiscard]] const WaveFormatEx& format() const override { return format_; }

 private:
  WaveFormatEx format_;
  std::size_t index_ = 0;
};

}  // namespace

std::unique_ptr<WaveOut> OpenWaveOut(const WaveFormatEx& format) {
  if (format.wFormatTag != kWaveFormatPcm || format.nChannels == 0 || format.nBlockAlign == 0 ||
      format.nSamplesPerSec == 0) {
    SetLastError(err::InvalidParameter);
    return nullptr;
  }
  const char* device = std::getenv("NUV_WAVE_DEVICE");
  // An empty setting counts as unset.
  if (device == nullptr || *device == '\0') device = "default";
  if (std::strcmp(device, "null") != 0) {
    // A failed ALSA attempt may leave its last error set although an output is returned, so judge
    // success by the pointer.
    if (auto alsa = OpenAlsaWaveOut(format, device)) return alsa;
  }
  return std::make_unique<NullWaveOut>(format);
}

std::vector<WaveOutRecord> NullWaveOutHistory() {
  NullWaveOutLog& log = NullLog();
  std::lock_guard lock(log.mutex);
  return log.records;
}

void ClearNullWaveOutHistory() {
  NullWaveOutLog& log = NullLog();
  std::lock_guard lock(log.mutex);
  log.records.clear();
}

}  // namespace plat
