#pragma once
// CTickTimer: a millisecond stopwatch on the platform's tick counter (32
// bits: elapsed times are computed modulo 2^32, so one wrap of the counter
// between start and stop still gives the right span).
#include <cstdint>

namespace nuvgprs {

class CTickTimer {
 public:
  // Running from construction.
  CTickTimer() { Start(); }
  void Start();
  void Stop();
  // From the start to now (running) or to the stop.
  [[nodiscard]] std::uint32_t GetElapsed() const;
  [[nodiscard]] bool IsRunning() const { return running_ != 0; }

 private:
  std::uint32_t running_ = 0;
  std::uint32_t start_ = 0;
  std::uint32_t stop_ = 0;
};

}  // namespace nuvgprs
