/*
 * Tracks which numbered positions of a memory are taken and hands out free ones. Init sizes the
 * slots and resets them; from then on a position is taken either by entries in its column
 * (SetOccupant, Release) or by a mark (SetUsed). Apart from a reset, usedCount_ moves only when a
 * position gains its first of these or loses its last. Allocate builds on IsFree and SetOccupant
 * and records its choice in entryMap_, which ReleaseEntry and MarkEntryUsed consult later.
 */
#include "phonemanager/data/memory/MemorySlots.h"

#include <algorithm>

namespace dravinsel {

bool CMemorySlots::Init(int count, bool notIndexed, int entriesPerPosition) {
  slots_.clear();
  slotCount_ = 0;
  first_ = last_ = 0;
  unlimited_ = count == -1;
  sizeKnown_ = true;
  indexed_ = !notIndexed;
  entriesPerPosition_ = std::clamp(entriesPerPosition, 1, kMaxEntriesPerPosition);
  // Replaced before the bounds below, so that -1 does not end up in the branch for an empty
  // memory.
  if (unlimited_) count = kUnlimitedSlots;
  count = std::min(count, kMaxSlots);
  if (count <= 0) {
    Clear();
    return true;
  }
  slotCount_ = count;
  slots_.assign(static_cast<std::size_t>(count), Slot{});
  // Clear sizes columns_ from slots_, so it has to come after the assign.
  Clear();
  SetRange(1, count);
  return true;
}

void CMemorySlots::SetRange(int first, int last) {
  if (slotCount_ <= 0) return;
  if (unlimited_) {
    first_ = 1;
    last_ = kUnlimitedLast;
    return;
  }
  first_ = first;
  // With 10 slots and first 5, a last of 20 or -1 becomes 14, while 8 stays 8. This keeps position
  // - first_ inside slots_.
  last_ = (last < 0 || last >= first + slotCount_) ? first + slotCount_ - 1 : last;
}

std::span<SlotEntry> CMemorySlots::Column(const Slot& s) {
  const auto n = static_cast<std::size_t>(entriesPerPosition_);
  // The slot's index comes from its address, so s must be an element of slots_, not a copy. With 4
  // entries a position, slot 3 owns columns_[12] to columns_[15].
  return std::span<SlotEntry>(columns_).subspan(static_cast<std::size_t>(&s - slots_.data()) * n, n);
}

std::span<const SlotEntry> CMemorySlots::Column(const Slot& s) const {
  const auto n = static_cast<std::size_t>(entriesPerPosition_);
  return std::span<const SlotEntry>(columns_).subspan(static_cast<std::size_t>(&s - slots_.data()) * n, n);
}

void CMemorySlots::Clear() {
  for (Slot& s : slots_) {
    s.free = true;
    s.markedUsed = false;
  }
  columns_.assign(slots_.size() * static_cast<std::size_t>(entriesPerPosition_), nullptr);
  current_ = -1;
  usedCount_ = 0;
  entryMap_.clear();
}

CMemorySlots::Slot* CMemorySlots::At(int position) {
  return InRange(position) ? &slots_[static_cast<std::size_t>(position - first_)] : nullptr;
}

const CMemorySlots::Slot* CMemorySlots::At(int position) const {
  return InRange(position) ? &slots_[static_cast<std::size_t>(position - first_)] : nullptr;
}

int CMemorySlots::CountEntriesAt(int offset) const {
  if (offset < 0 || offset >= slotCount_) return 0;
  const Slot& s = slots_[static_cast<std::size_t>(offset)];
  const std::span<const SlotEntry> column = Column(s);
  return static_cast<int>(std::count_if(column.begin(), column.end(), [](SlotEntry e) { return e != nullptr; }));
}

bool CMemorySlots::IsMarkedUsed(int position) const {
  const Slot* s = At(Resolve(position));
  return s == nullptr || s->markedUsed;
}

bool CMemorySlots::IsFree(int position) const {
  position = Resolve(position);
  const Slot* s = At(position);
  if (s == nullptr || s->markedUsed) return false;
  return s->free || CountEntriesAt(position - first_) == 0;
}

int CMemorySlots::SetOccupant(int position, SlotEntry entry) {
  Slot* s = At(position);
  if (s == nullptr || s->markedUsed || entry == nullptr) return 1;
  const std::span<SlotEntry> column = Column(*s);
  // Tested before the search for space, so an entry already present succeeds even in a full
  // column.
  if (std::find(column.begin(), column.end(), entry) != column.end()) return 0;
  const auto empty = std::find(column.begin(), column.end(), nullptr);
  if (empty == column.end()) return 1;
  const bool wasEmpty = CountEntriesAt(position - first_) == 0;
  *empty = entry;
  if (wasEmpty) usedCount_ = std::min(usedCount_ + 1, slotCount_);
  s->free = false;
  return 0;
}

void CMemorySlots::SetUsed(int position, bool used) {
  position = Resolve(position);
  Slot* s = At(position);
  if (s == nullptr || s->markedUsed == used) return;
  s->markedUsed = used;
  // An occupied position is already counted, so a mark changes the count only where the column is
  // empty.
  if (CountEntriesAt(position - first_) != 0) return;
  usedCount_ = std::clamp(usedCount_ + (used ? 1 : -1), 0, slotCount_);
}

int CMemorySlots::FindFreePosition(bool fromStart) const {
  if (slotCount_ <= 0) return -1;
  // The current position is passed over even when free, so the result is -1 if it is the only free
  // one.
  const auto freeOther = [&](int p) { return p != current_ && IsFree(p); };
  if (fromStart || current_ < first_ || current_ > last_) {
    for (int p = first_; p <= last_; ++p) {
      if (freeOther(p)) return p;
    }
    return -1;
  }
  for (int p = current_ + 1; p <= last_; ++p) {
    if (freeOther(p)) return p;
  }
  for (int p = first_; p < current_; ++p) {
    if (freeOther(p)) return p;
  }
  return -1;
}

int CMemorySlots::Allocate(SlotEntry entry) {
  if (entry == nullptr) return -1;
  // Release leaves the mapping in place, which is how a returning entry gets its former position.
  // If that position is now marked or its column is full, the scan below picks another and
  // overwrites the mapping.
  if (const auto mapped = MappedPosition(entry); mapped && SetOccupant(*mapped, entry) == 0) return *mapped;
  for (int p = first_; slotCount_ > 0 && p <= last_; ++p) {
    if (!IsFree(p) || SetOccupant(p, entry) != 0) continue;
    entryMap_[entry] = p - first_;
    return p;
  }
  return -1;
}

void CMemorySlots::Release(int position, SlotEntry entry) {
  Slot* s = At(position);
  if (s == nullptr || entry == nullptr) return;
  const std::span<SlotEntry> column = Column(*s);
  const auto it = std::find(column.begin(), column.end(), entry);
  if (it == column.end()) return;
  *it = nullptr;
  if (CountEntriesAt(position - first_) != 0) return;
  s->free = true;
  // A marked position stays counted.
  if (!s->markedUsed) usedCount_ = std::max(usedCount_ - 1, 0);
}

void CMemorySlots::ReleaseEntry(SlotEntry entry) {
  if (const auto mapped = MappedPosition(entry)) Release(*mapped, entry);
}

void CMemorySlots::MarkEntryUsed(SlotEntry entry, bool used) {
  if (const auto mapped = MappedPosition(entry)) SetUsed(*mapped, used);
}

std::optional<int> CMemorySlots::MappedPosition(SlotEntry entry) const {
  const auto it = entryMap_.find(entry);
  if (it == entryMap_.end()) return std::nullopt;
  return first_ + it->second;
}

}  // namespace dravinsel
