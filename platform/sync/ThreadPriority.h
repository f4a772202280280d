#pragma once
// Scheduling of a running thread: its priority in the Windows steps and the
// processors it may run on.
//
// Priorities (kThreadPriorityLowest -2 ... kThreadPriorityHighest 2) map to
// the thread's nice value (-2: 10, -1: 5, 0: 0, 1: -5, 2: -10). Raising a
// priority above what the process started with needs a privilege most users
// do not have; without it the call fails with AccessDenied (5) and the thread
// keeps its priority. A thread that has ended gives InvalidHandle (6).
// ThreadPriority() answers the step nearest to the thread's nice value, or
// nullopt when the thread is gone.
//
// SetThreadAffinity restricts the thread to the processors whose bits are set
// (bit 0: the first processor); a mask with no processor of the machine fails
// with InvalidParameter (87).
#include <cstdint>
#include <optional>

#include "platform/sync/ThreadId.h"

namespace plat {

inline constexpr int kThreadPriorityLowest = -2;
inline constexpr int kThreadPriorityBelowNormal = -1;
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityAboveNormal = 1;
inline constexpr int kThreadPriorityHighest = 2;

[[nodiscard]] bool SetThreadPriority(ThreadId thread, int priority);
[[nodiscard]] std::optional<int> ThreadPriority(ThreadId thread);
[[nodiscard]] bool SetThreadAffinity(ThreadId thread, std::uint64_t processorMask);

}  // namespace plat
