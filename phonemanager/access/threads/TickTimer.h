#pragma once
// CTickTimer: a millisecond stopwatch on the platform's 32-bit tick count,
// as the ring thread and the call windows use it. Start takes the tick and
// runs; Stop takes the stop tick and stops; GetElapsed is now (running) or
// the stop tick (stopped) minus the start tick, in unsigned 32-bit
// arithmetic, so a tick counter that wrapped once in between still gives
// the right time.
#include <cstdint>

namespace dravinsel {

struct CTickTimer {
  bool running = false;
  std::uint32_t startTick = 0;
  std::uint32_t stopTick = 0;
  void Start();
  void Stop();
  [[nodiscard]] std::uint32_t GetElapsed() const;
};

}  // namespace dravinsel
