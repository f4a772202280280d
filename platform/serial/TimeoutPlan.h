#pragma once
// How long one read or write may take, worked out from the port's time-outs
// and the byte count (pure computation, no I/O).
//
// Reads (count n, all values in milliseconds):
//   interval MAXDWORD, multiplier 0, constant 0
//       return at once with what has arrived, possibly nothing;
//   interval MAXDWORD, multiplier MAXDWORD, 0 < constant < MAXDWORD
//       return at once with what has arrived; when nothing has, wait at most
//       `constant` for the first byte and return as soon as bytes come;
//   otherwise
//       the total time-out is multiplier * n + constant (none when both are
//       0); the interval time-out, counted from the latest byte once one has
//       come, is `interval` (none when 0). The read ends when n bytes are
//       there, or at whichever time-out comes first.
// Writes: the total time-out is multiplier * n + constant, none when both are
// 0. A total that does not fit 32 bits, or reaches MAXDWORD, is no limit.
// A read or write that ends at a time-out is not an error: it reports the
// bytes it moved, which may be none.
#include <cstdint>

#include "platform/serial/SerialTypes.h"

namespace plat {

struct TimeoutPlan {
  static constexpr std::uint32_t kNone = kMaxDword;

  bool immediate = false;        // never wait
  bool returnOnFirst = false;    // end as soon as some bytes are there
  std::uint32_t totalMs = kNone;     // from the start of the call
  std::uint32_t intervalMs = kNone;  // from the latest byte, once one came

  friend bool operator==(const TimeoutPlan&, const TimeoutPlan&) = default;
};

[[nodiscard]] TimeoutPlan PlanRead(const CommTimeouts& timeouts, std::uint32_t count) noexcept;
[[nodiscard]] TimeoutPlan PlanWrite(const CommTimeouts& timeouts, std::uint32_t count) noexcept;

}  // namespace plat
