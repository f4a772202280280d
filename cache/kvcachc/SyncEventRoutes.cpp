/*
 * Hands out handles for pairs of handler and receiver and resolves them again, under one mutex.
 * Remove frees a slot but keeps its generation, and Add raises it, so an old handle does not match
 * the slot's next user. Find copies the route out, so a handler runs without the mutex and may
 * itself add or remove routes.
 */
#include "cache/kvcachc/SyncEventRoutes.h"

namespace kvcache {

std::uint32_t CSyncEventRoutes::Add(KvcEventHandler handler, void* receiver) {
  if (!handler) return 0;
  const std::lock_guard<std::mutex> hold(m_lock);
  std::size_t index = 0;
  while (index < m_slots.size() && m_slots[index].used) ++index;
  if (index == m_slots.size()) {
    if (m_slots.size() >= kMaxSlots) return 0;
    m_slots.emplace_back();
  }
  Slot& slot = m_slots[index];
  slot.used = true;
  slot.route = {handler, receiver};
  if (++slot.generation == 0) slot.generation = 1;
  // The first slot's first use gives 0x00010001; after a Remove, the next Add reuses it as
  // 0x00020001. Storing index + 1 keeps the low half from being 0.
  return static_cast<std::uint32_t>(slot.generation) << 16 | static_cast<std::uint32_t>(index + 1);
}

void CSyncEventRoutes::Remove(std::uint32_t handle) {
  const std::lock_guard<std::mutex> hold(m_lock);
  const std::uint32_t index = (handle & 0xFFFF);
  if (index == 0 || index > m_slots.size()) return;
  Slot& slot = m_slots[index - 1];
  if (slot.used && slot.generation == (handle >> 16)) slot = Slot{{}, slot.generation, false};
}

bool CSyncEventRoutes::Find(std::uint32_t handle, SyncEventRoute& route) const {
  const std::lock_guard<std::mutex> hold(m_lock);
  const std::uint32_t index = (handle & 0xFFFF);
  if (index == 0 || index > m_slots.size()) return false;
  const Slot& slot = m_slots[index - 1];
  if (!slot.used || slot.generation != (handle >> 16)) return false;
  route = slot.route;
  return true;
}

}  // namespace kvcache
