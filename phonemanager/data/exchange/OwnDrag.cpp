/*
 * Records the running drag and turns its block back into entry pointers. Begin stores the entries,
 * raises the serial and writes the block; Resolve checks a block against that record and looks its
 * indexes up; End clears the record, after which no block resolves. The pointers are not owned, so
 * the entries must outlive the drag.
 */
#include "phonemanager/data/exchange/OwnDrag.h"

#include <unistd.h>

namespace dravinsel {

namespace {

constexpr std::uint32_t kOwnDragMagic = 0x4E565244;  // "DRVN"

void PutOwnDragWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Does not check bounds: the caller must make sure that four bytes exist from `at`.
std::uint32_t OwnDragWordAt(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
  return value;
}

}  // namespace

COwnDrag& COwnDrag::Instance() {
  static COwnDrag drag;
  return drag;
}

std::vector<std::uint8_t> COwnDrag::Begin(std::vector<CContactNumber*> entries) {
  ++serial_;
  active_ = true;
  entries_ = std::move(entries);
  std::vector<std::uint8_t> block;
  PutOwnDragWord(block, kOwnDragMagic);
  PutOwnDragWord(block, static_cast<std::uint32_t>(::getpid()));
  PutOwnDragWord(block, serial_);
  PutOwnDragWord(block, static_cast<std::uint32_t>(entries_.size()));
  for (std::size_t i = 0; i < entries_.size(); ++i) PutOwnDragWord(block, static_cast<std::uint32_t>(i));
  return block;
}

void COwnDrag::End() {
  active_ = false;
  entries_.clear();
}

std::vector<CContactNumber*> COwnDrag::Resolve(std::span<const std::uint8_t> block) const {
  if (!active_ || block.size() < 16 || block.size() % 4 != 0) return {};
  if (OwnDragWordAt(block, 0) != kOwnDragMagic) return {};
  if (OwnDragWordAt(block, 4) != static_cast<std::uint32_t>(::getpid())) return {};
  if (OwnDragWordAt(block, 8) != serial_) return {};
  const std::uint32_t count = OwnDragWordAt(block, 12);
  // Bounds the reads below: a 24-byte block must state count 2, since (24 - 16) / 4 = 2, and its
  // last word starts at byte 20.
  if (count != (block.size() - 16) / 4 || count > entries_.size()) return {};
  std::vector<CContactNumber*> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = OwnDragWordAt(block, 16 + 4 * i);
    if (id >= entries_.size()) return {};
    entries.push_back(entries_[id]);
  }
  return entries;
}

}  // namespace dravinsel
