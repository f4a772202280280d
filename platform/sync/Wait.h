#pragma once
// Waits for one object, for any of several, or for all of several, with a
// time-out in milliseconds (kInfinite from platform/clock/Clock.h waits
// forever; 0 only tests). The results are the numbers of the Windows waits:
//
//   kWaitObject0 + i     object i satisfied the wait (wait for any: the lowest
//                        index that is signalled; wait for all: 0)
//   kWaitAbandoned0 + i  as above, and object i is a mutex whose owner ended
//                        holding it: the caller owns it now, but what it
//                        guards may be half-changed
//   kWaitTimeout         the time-out passed; nothing was taken
//   kWaitFailed          bad arguments; plat::LastError() says why
//
// A wait for all takes every object in one step or none of them. At most
// kMaxWaitObjects objects per wait. Every wait runs on the platform clock and
// is idle for the virtual clock (platform/clock/VirtualClock.h).
//
// Failure modes (kWaitFailed, LastError() = err::InvalidParameter): no
// objects, more than kMaxWaitObjects, a null pointer, or the same object
// twice in a wait for all.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/core/Errors.h"
#include "platform/sync/Waitable.h"

namespace plat {

using WaitResult = std::uint32_t;

inline constexpr WaitResult kWaitObject0 = 0;
inline constexpr WaitResult kWaitAbandoned0 = 0x80;
inline constexpr WaitResult kWaitTimeout = 258;
inline constexpr WaitResult kWaitFailed = 0xFFFFFFFFu;
inline constexpr std::size_t kMaxWaitObjects = 64;

// Error numbers of this area's calls that Errors.h does not name.
inline constexpr ErrorCode kErrorNotOwner = 288;      // releasing a mutex one does not own
inline constexpr ErrorCode kErrorTooManyPosts = 298;  // a semaphore released past its maximum

[[nodiscard]] WaitResult WaitOne(Waitable& object, std::uint32_t timeoutMs);
[[nodiscard]] WaitResult WaitAny(std::span<Waitable* const> objects, std::uint32_t timeoutMs);
[[nodiscard]] WaitResult WaitAll(std::span<Waitable* const> objects, std::uint32_t timeoutMs);
[[nodiscard]] WaitResult WaitMultiple(std::span<Waitable* const> objects, bool waitAll, std::uint32_t timeoutMs);

[[nodiscard]] inline WaitResult WaitAny(std::initializer_list<Waitable*> objects, std::uint32_t timeoutMs) {
  return WaitAny(std::span<Waitable* const>(objects.begin(), objects.size()), timeoutMs);
}
[[nodiscard]] inline WaitResult WaitAll(std::initializer_list<Waitable*> objects, std::uint32_t timeoutMs) {
  return WaitAll(std::span<Waitable* const>(objects.begin(), objects.size()), timeoutMs);
}

}  // namespace plat
