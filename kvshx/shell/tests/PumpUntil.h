#pragma once
// Pumps the user-interface thread until a condition holds; each turn is a
// platform wait, so virtual time goes on meanwhile. Bounded in real time so
// that a broken test or benchmark cannot hang.
#include <chrono>
#include <functional>

#include "platform/clock/Clock.h"
#include "platform/ui/MessagePump.h"

namespace kvshxtest {

inline bool PumpUntil(const std::function<bool()>& done, std::chrono::minutes bound = std::chrono::minutes(3)) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (done()) return true;
    plat::ui::PumpWaitingMessages();
    plat::Sleep(2);
  }
  return done();
}

}  // namespace kvshxtest
