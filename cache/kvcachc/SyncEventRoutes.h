#pragma once
// CSyncEventRoutes: where the events of a synchronisation go. A caller
// registers {handler, receiver} and passes the 32-bit handle it gets as the
// user value of BeginSynchronization; the reader looks each record's user
// value up here. A handle is a slot number and a generation, so a handle
// that was never given, or whose route was removed, finds nothing: a
// record never makes the client call through an address it carries.
#include <cstdint>
#include <mutex>
#include <vector>

#include "cache/kvcachc/CacheClientExport.h"

namespace kvcache {

typedef void (*KvcEventHandler)(void* receiver, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                                std::uintptr_t a3, std::uintptr_t a4);

struct SyncEventRoute {
  KvcEventHandler handler = nullptr;
  void* receiver = nullptr;
};

class KVCACHC_API CSyncEventRoutes {
 public:
  // A handle that is never 0; 0 when the table is full.
  std::uint32_t Add(KvcEventHandler handler, void* receiver);
  void Remove(std::uint32_t handle);
  // False for a handle that names no route.
  bool Find(std::uint32_t handle, SyncEventRoute& route) const;

 private:
  struct Slot {
    SyncEventRoute route;
    std::uint16_t generation = 0;
    bool used = false;
  };
  static constexpr std::uint32_t kMaxSlots = 0xFFFF;
  mutable std::mutex m_lock;
  std::vector<Slot> m_slots;
};

}  // namespace kvcache
