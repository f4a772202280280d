/*
 * Reduces a phone's change block to one record per object and converts those records to and from a
 * flat byte archive. Both constructors end in Parse, which walks the block in fixed steps, turns
 * each id into a text key with HexKey and lets MergeState fold repeated reports before records_ is
 * filled. SerializeRecords and ReadRecords mirror each other and share the layout constants, so a
 * change to one side needs the same change on the other. ReadRecords replaces records_ alone; the
 * anchor and the length stay as the constructor left them.
 */
#include "phonemanager/data/changes/ObjectChangeList.h"

#include <algorithm>
#include <unordered_map>

namespace dravinsel {
namespace {

constexpr std::uint8_t kCodeAnchor = 0;
constexpr std::uint8_t kCR = 0x0D;

// Writes the high half of each byte first, so 0x4F becomes "4f" and the key reads in the same
// order as the id bytes.
std::string HexKey(std::span<const std::uint8_t> id) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  key.reserve(id.size() * 2);
  for (const std::uint8_t b : id) {
    key += kDigits[b >> 4];
    key += kDigits[b & 0x0F];
  }
  return key;
}

constexpr std::size_t kKeyDigits = 2 * CObjectChangeList::kIdSize;
// 4 state bytes, 20 digits and the NUL make 25 bytes, so an archive of two records is 4 + 50 = 54
// bytes long.
constexpr std::size_t kArchivedRecordSize = 4 + kKeyDigits + 1;

void PutNumber(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reads four bytes without a check of its own; callers must pass at least that many.
std::uint32_t GetNumber(std::span<const std::uint8_t> in) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return value;
}

bool IsKey(std::span<const std::uint8_t> digits) {
  return std::all_of(digits.begin(), digits.end(),
                     [](std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::vector<std::uint8_t> CObjectChangeList::SerializeRecords() const {
  std::vector<std::uint8_t> out;
  out.reserve(4 + records_.size() * kArchivedRecordSize);
  PutNumber(out, static_cast<std::uint32_t>(records_.size()));
  for (const ChangeRecord& r : records_) {
    PutNumber(out, static_cast<std::uint32_t>(r.state));
    out.insert(out.end(), r.key.begin(), r.key.end());
    out.push_back(0);
  }
  return out;
}

bool CObjectChangeList::ReadRecords(std::span<const std::uint8_t> archive) {
  if (archive.size() < 4) return false;
  // Held in 64 bits so that the product with the record size below cannot wrap, even for the
  // largest 32-bit count.
  const std::uint64_t count = GetNumber(archive);
  // The count is checked against the bytes present before anything is made.
  if (archive.size() - 4 != count * kArchivedRecordSize) return false;
  // Records are gathered here and moved to records_ after the last one has passed, so an early
  // return leaves the old list whole.
  std::vector<ChangeRecord> read;
  read.reserve(static_cast<std::size_t>(count));
  for (std::size_t at = 4; at < archive.size(); at += kArchivedRecordSize) {
    const std::span<const std::uint8_t> record = archive.subspan(at, kArchivedRecordSize);
    const std::uint32_t state = GetNumber(record);
    const std::span<const std::uint8_t> digits = record.subspan(4, kKeyDigits);
    if (state < kAdded || state > kModified || !IsKey(digits) || record.back() != 0) return false;
    read.push_back({static_cast<int>(state), std::string(digits.begin(), digits.end())});
  }
  records_ = std::move(read);
  return true;
}

CObjectChangeList::CObjectChangeList(const std::uint8_t* block, int length) : length_(length) {
  if (block == nullptr || length <= 0) return;
  Parse(std::span<const std::uint8_t>(block, static_cast<std::size_t>(length)));
}

CObjectChangeList::CObjectChangeList(std::string_view block)
    : CObjectChangeList(reinterpret_cast<const std::uint8_t*>(block.data()), static_cast<int>(block.size())) {}

int CObjectChangeList::MergeState(int stored, int reported) {
  if (stored == 0) return reported;  // left out before: start again
  if (stored == reported) return stored;
  if (stored == kAdded) return reported == kDeleted ? 0 : kAdded;
  if (stored == kDeleted) return reported == kAdded ? kModified : kDeleted;
  return reported;  // modified, then added or deleted
}

void CObjectChangeList::Parse(std::span<const std::uint8_t> block) {
  if (block.size() <= kIdSize || block[0] != kCodeAnchor) return;
  anchor_.fill(0);
  records_.clear();
  // A final CR is not counted: a 23-byte block ending in CR gives an end of 22, which is two whole
  // records.
  const std::size_t end = block.back() == kCR ? block.size() - 1 : block.size();

  // State by key, and the keys in the order they first appear.
  std::unordered_map<std::string, int> working;
  std::vector<std::string> order;
  for (std::size_t at = 0; at < end; at += kRecordSize) {
    const bool whole = at + kRecordSize <= end;
    const std::uint8_t code = block[at];
    // A later anchor record replaces the earlier anchor. One that is cut short ends parsing before
    // records_ is filled, so the list stays empty.
    if (code == kCodeAnchor) {
      if (!whole) {
        anchor_.fill(0);
        return;
      }
      std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(at + 1), kIdSize, anchor_.begin());
      continue;
    }
    if (code > kModified || !whole) continue;
    std::string key = HexKey(block.subspan(at + 1, kIdSize));
    const auto found = working.find(key);
    if (found == working.end()) {
      working.emplace(key, code);
      order.push_back(std::move(key));
      continue;
    }
    // A state of 0 stays in the map instead of being erased, so a later report finds the key and
    // does not enter it in the order twice. Added, deleted, added runs 1, 0, 1 and keeps the
    // object's first place.
    found->second = MergeState(found->second, code);
  }
  for (std::string& key : order) {
    // The state must be looked up before the key is moved into the record.
    const int state = working.at(key);
    if (state != 0) records_.push_back(ChangeRecord{state, std::move(key)});
  }
}

int CObjectChangeList::CountState(int state) const {
  return static_cast<int>(std::count_if(records_.begin(), records_.end(),
                                        [state](const ChangeRecord& r) { return r.state == state; }));
}

}  // namespace dravinsel
