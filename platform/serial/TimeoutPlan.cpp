/*
 * Turns a port's time-outs and a byte count into the limits of one read or write. PlanRead settles
 * the two special MAXDWORD cases first; what is left shares the sum in Total with PlanWrite.
 */
#include "platform/serial/TimeoutPlan.h"

namespace plat {
namespace {

// Sums in 64 bits so that the product cannot wrap: 2 ms * 3 bytes + 100 gives 106.
std::uint32_t Total(std::uint32_t multiplier, std::uint32_t constant, std::uint32_t count) noexcept {
  if (multiplier == 0 && constant == 0) return TimeoutPlan::kNone;
  const std::uint64_t total = std::uint64_t{multiplier} * count + constant;
  return total >= TimeoutPlan::kNone ? TimeoutPlan::kNone : static_cast<std::uint32_t>(total);
}

}  // namespace

TimeoutPlan PlanRead(const CommTimeouts& t, std::uint32_t count) noexcept {
  TimeoutPlan plan;
  if (t.readIntervalTimeout == kMaxDword) {
    if (t.readTotalTimeoutMultiplier == 0 && t.readTotalTimeoutConstant == 0) {
      plan.immediate = true;
      return plan;
    }
    // A MAXDWORD interval that fits neither case falls through; it equals kNone, so no interval
    // limit applies.
    if (t.readTotalTimeoutMultiplier == kMaxDword && t.readTotalTimeoutConstant != 0 &&
        t.readTotalTimeoutConstant != kMaxDword) {
      plan.returnOnFirst = true;
      plan.totalMs = t.readTotalTimeoutConstant;
      return plan;
    }
  }
  plan.totalMs = Total(t.readTotalTimeoutMultiplier, t.readTotalTimeoutConstant, count);
  plan.intervalMs = t.readIntervalTimeout == 0 ? TimeoutPlan::kNone : t.readIntervalTimeout;
  return plan;
}

TimeoutPlan PlanWrite(const CommTimeouts& t, std::uint32_t count) noexcept {
  TimeoutPlan plan;
  plan.totalMs = Total(t.writeTotalTimeoutMultiplier, t.writeTotalTimeoutConstant, count);
  return plan;
}

}  // namespace plat
