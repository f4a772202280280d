#pragma once
// Reading the records of a root's event stream back into events: the
// user value, the code and a1 to a4 rebuilt as the synchroniser passed
// them (numbers as stored, texts as pointers to their zero-terminated bytes
// inside the block, a failure's a1 pointing to a KvsErrorRecord built from
// the stored numbers and text).
//
// The stream is outside input: every length is checked before use. A
// record shorter than its 12 header bytes, longer than what remains of the
// block, or whose fields do not fill it exactly (a text without its zero
// byte, a number cut short, bytes left over) ends the walk: it and the rest
// of the block are refused and counted, since nothing after a bad length
// can be trusted to start a record.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "cache/kvcachc/CacheClientExport.h"
#include "kvcomml/KvsExports.h"

namespace kvcache {

struct SyncEvent {
  std::int32_t user = 0;
  std::uint32_t code = 0;
  std::uintptr_t a1 = 0;
  std::uintptr_t a2 = 0;
  std::uintptr_t a3 = 0;
  std::uintptr_t a4 = 0;
  KvsErrorRecord error{};  // what a1 points to for a failure
};

struct SyncEventWalk {
  std::size_t records = 0;        // delivered
  std::size_t refusedBytes = 0;   // from the first bad record to the end
};

// Calls `deliver` for each good record in order; the event and what it
// points to are valid during the call only.
KVCACHC_API SyncEventWalk DecodeSyncEvents(const unsigned char* data, std::size_t size,
                                           const std::function<void(const SyncEvent&)>& deliver);

}  // namespace kvcache
