#pragma once
// Thread ids: the kernel's id of a thread (gettid), as a 32-bit number like
// the ids the programs show in traces and compare with owners. Ids are unique
// among the live threads of the system and may be reused after a thread ends.
#include <cstdint>

namespace plat {

using ThreadId = std::uint32_t;

[[nodiscard]] ThreadId CurrentThreadId() noexcept;

}  // namespace plat
