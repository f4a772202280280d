#pragma once
// The record of one synchroniser event in a root's event stream: little-
// endian 32-bit length (the whole record), user value and event code, then
// the event's arguments by its group:
//
//   Conflict (bit 0x1000000)            text a1
//   per-object progress (0x1001..0x2004) text a1, uint32 a2, uint32 a3, text a4
//   channel progress (0x4100..0x4800)    uint32 a1, a2, a3
//   FileSyncDone (0x8002)                uint32 a1, uint32 a2, text a3
//   FileSyncStart (0x8001)               uint32 a1, text a2
//   SyncDone (bit 0x100000)              uint32 a1
//   SyncFail (bit 0x200000)              int32 Error, int32 ExtError, text
//                                        AddInfo of the record a1 points to,
//                                        int32 a2
// A text is its bytes and one zero byte. A code of no group gives the 12
// header bytes alone. Pure: nothing but the arguments is read.
#include <cstdint>
#include <vector>

#include "cache/kvcachs/CacheServerExport.h"

namespace kvcache {

inline constexpr std::uint32_t kSyncEventHeaderSize = 12;

// The record; empty when its buffer could not be had.
[[nodiscard]] KVCACHS_API std::vector<unsigned char> BuildSyncEventRecord(std::int32_t user, std::uint32_t code,
                                                                          std::uintptr_t a1, std::uintptr_t a2,
                                                                          std::uintptr_t a3, std::uintptr_t a4);

// Conflicts, failures and the end must reach the reader (the synchroniser
// or the dialog waits for them); progress may be dropped.
[[nodiscard]] KVCACHS_API bool SyncEventMustArrive(std::uint32_t code);

}  // namespace kvcache
