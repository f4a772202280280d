#include "phonemanager/data/changes/ObjectChangeList.h"

#include <algorithm>
#include <unordered_map>

namespace dravinsel {
namespace {

constexpr std::uint8_t kCodeAnchor = 0;
constexpr std::uint8_t kCR = 0x0D;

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

}  // namespace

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
  const std::size_t end = block.back() == kCR ? block.size() - 1 : block.size();

  // State by key, and the keys in the order they first appear.
  std::unordered_map<std::string, int> working;
  std::vector<std::string> order;
  for (std::size_t at = 0; at < end; at += kRecordSize) {
    const bool whole = at + kRecordSize <= end;
    const std::uint8_t code = block[at];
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
    found->second = MergeState(found->second, code);
  }
  for (std::string& key : order) {
    const int state = working.at(key);
    if (state != 0) records_.push_back(ChangeRecord{state, std::move(key)});
  }
}

int CObjectChangeList::CountState(int state) const {
  return static_cast<int>(std::count_if(records_.begin(), records_.end(),
                                        [state](const ChangeRecord& r) { return r.state == state; }));
}

}  // namespace dravinsel
