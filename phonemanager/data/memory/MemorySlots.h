#pragma once
// A numbered range of positions of one phone memory (the SIM phone book, the
// phone's phone book, the vCard contact memory and its number positions, the
// event and task memories) and the entries of the document that occupy
// them. The document keeps one map per memory to know which positions are
// free when it places something new.
//
// Positions run from first to last; position p is slot p - first. A slot
// holds up to "entries per position" entries (1 for phone books; a
// contact's numbers share one position of the vCard number memory), a free
// flag (set when its last entry left) and a marked-used flag (something the
// document does not hold, such as an entry only the phone has, takes it).
// The used count counts occupied or marked positions.
//
// Indexed maps take positions from the entries themselves (the phone gives
// each entry its position); the others hand positions out through Allocate
// and remember in the entry map which position an entry got, so that it
// gets the same one back.
//
// Entries are identified by their address only; the map never reads or
// owns them.
//
// Failure modes: positions outside the range are refused (SetOccupant
// fails, IsMarkedUsed is true, IsFree is false, Release ignores them);
// SetOccupant also fails on a marked position and on a position with no
// column left; Allocate and FindFreePosition give -1 when no position is
// free. A position argument of -1 stands for the current position where the
// contract says so.
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <span>
#include <vector>

namespace dravinsel {

using SlotEntry = const void*;

class CMemorySlots {
 public:
  // Positions of an unlimited memory: 1 to kUnlimitedLast.
  static constexpr int kUnlimitedSlots = 10000;
  static constexpr int kUnlimitedLast = 9999;
  static constexpr int kCurrent = -1;
  static constexpr int kMaxSlots = kUnlimitedSlots;
  static constexpr int kMaxEntriesPerPosition = 64;

  CMemorySlots() = default;
  virtual ~CMemorySlots() = default;
  CMemorySlots(const CMemorySlots&) = default;
  CMemorySlots& operator=(const CMemorySlots&) = default;

  // Frees the old slots. count -1: unlimited (positions 1 to 9999); count 0
  // or below: no slots; else `count` empty slots, positions 1 to count.
  // Indexed = !notIndexed. The sizes come from the phone, so they are
  // bounded: at most kMaxSlots slots of kMaxEntriesPerPosition entries.
  bool Init(int count, bool notIndexed, int entriesPerPosition);
  // Without slots nothing; unlimited: 1 to 9999; else first as given, last
  // as given or, when negative or not below first + count, first + count - 1.
  void SetRange(int first, int last);
  // Every slot empty and free, no marks, no current position, used 0, the
  // entry map emptied.
  void Clear();

  [[nodiscard]] int CountEntriesAt(int offset) const;
  [[nodiscard]] bool IsMarkedUsed(int position = kCurrent) const;
  [[nodiscard]] bool IsFree(int position = kCurrent) const;
  // 0 when the entry is (or already was) at the position; nonzero when it
  // cannot go there.
  [[nodiscard]] int SetOccupant(int position, SlotEntry entry);
  void SetUsed(int position, bool used);
  // The first free position other than the current one: from the first
  // position on (fromStart), else circularly after the current one. -1.
  [[nodiscard]] int FindFreePosition(bool fromStart) const;
  // Puts the entry at the position the entry map gives it, else at the
  // first free one, and remembers it; the position, or -1 (nothing done).
  int Allocate(SlotEntry entry);
  void Release(int position, SlotEntry entry);
  void ReleaseEntry(SlotEntry entry);
  void MarkEntryUsed(SlotEntry entry, bool used);
  // The position the entry map gives the entry.
  [[nodiscard]] std::optional<int> MappedPosition(SlotEntry entry) const;

  [[nodiscard]] int GetSlotCount() const { return slotCount_; }
  [[nodiscard]] int GetFirst() const { return first_; }
  [[nodiscard]] int GetLast() const { return last_; }
  [[nodiscard]] int GetUsedCount() const { return usedCount_; }
  // Whether a position is left by the used count: an unlimited map always
  // has room while one of its positions is free.
  [[nodiscard]] bool HasRoom() const { return slotCount_ > 0 && usedCount_ < Capacity(); }
  [[nodiscard]] int GetCurrent() const { return current_; }
  void SetCurrent(int position) { current_ = position; }
  [[nodiscard]] int GetEntriesPerPosition() const { return entriesPerPosition_; }
  [[nodiscard]] bool IsIndexed() const { return indexed_; }
  [[nodiscard]] bool IsUnlimited() const { return unlimited_; }
  // True once Init gave the map its memory's size (0 included): a map never
  // set up stands for a memory not known yet.
  [[nodiscard]] bool IsSizeKnown() const { return sizeKnown_; }

 private:
  struct Slot {
    bool free = true;
    bool markedUsed = false;
  };
  // The entries of a slot (nullptr: none): its part of columns_, one
  // vector for all slots rather than one for each of up to 10 000.
  [[nodiscard]] std::span<SlotEntry> Column(const Slot& s);
  [[nodiscard]] std::span<const SlotEntry> Column(const Slot& s) const;
  [[nodiscard]] bool InRange(int position) const { return slotCount_ > 0 && position >= first_ && position <= last_; }
  [[nodiscard]] int Resolve(int position) const { return position == kCurrent ? current_ : position; }
  [[nodiscard]] Slot* At(int position);
  [[nodiscard]] const Slot* At(int position) const;
  [[nodiscard]] int Capacity() const { return last_ - first_ + 1; }

  std::vector<Slot> slots_;
  std::vector<SlotEntry> columns_;  // entriesPerPosition_ a slot
  int slotCount_ = 0;
  int first_ = 0;
  int last_ = 0;
  int usedCount_ = 0;
  int current_ = -1;
  int entriesPerPosition_ = 1;
  bool indexed_ = false;
  bool unlimited_ = false;
  bool sizeKnown_ = false;
  std::unordered_map<SlotEntry, int> entryMap_;  // entry -> offset from the first position
};

}  // namespace dravinsel
