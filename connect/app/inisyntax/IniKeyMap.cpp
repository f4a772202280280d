/*
 * Keeps key and value views in stored order, with a hash table of their places beside them. The
 * views point into the map's own buffer or into a shared file text. Set and Store go through
 * Locate to replace a value or append a pair, and Keep copies text into room that MakeRoom has
 * made before. SetViewing may take pairs unindexed and leave settled_ false; Settle must then run
 * before the table is used, which is why lookups, changes and copies call it first.
 */
#include "connect/app/inisyntax/IniKeyMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/text/CaseMapping.h"

namespace nuvini {
namespace {

// Keys are a few characters long ("LN", "12", "Action_3"): a byte-wise
// hash, its high bits folded into the low ones the table's mask keeps.
std::size_t HashOf(std::string_view key) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

std::size_t SlotsFor(std::size_t keys) {
  // The result is a power of two, so size - 1 serves as a mask, and at least one slot stays free,
  // which ends the probing in Locate. 5 keys need 5 + 2 + 1 = 8 slots and get 8; 6 keys need 10
  // and get 16.
  std::size_t size = 8;
  while (size < keys + keys / 2 + 1) size *= 2;
  return size;
}

// Whether the key is upper-cased already: most keys are written so ("NB",
// "LN"), and no page maps such ASCII text to anything else.
bool IsPlainKey(std::string_view key) {
  return std::none_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
  });
}

// The key upper-cased, in `holder` when it had to change.
std::string_view Normalized(std::string_view key, std::string& holder) {
  // The result views either the key itself or the holder, so both must outlive it. SetViewing
  // tells the two cases apart by the data pointer.
  if (IsPlainKey(key)) return key;
  holder = IniKeyMap::NormalizeKey(key);
  return holder;
}

}  // namespace

IniKeyMap::IniKeyMap(const IniKeyMap& other) { *this = other; }

IniKeyMap& IniKeyMap::operator=(const IniKeyMap& other) {
  if (this == &other) return *this;
  Clear();
  // Repeated keys must be gone before the copy, because Reindex does not look for them.
  other.Settle();
  std::size_t bytes = 0;
  for (const auto& [key, value] : other.entries_) bytes += key.size() + value.size();
  // Texts viewed in a file are counted and copied too, so the copy does not hold the other map's
  // file text.
  MakeRoom(bytes);
  entries_.reserve(other.entries_.size());
  for (const auto& [key, value] : other.entries_) {
    const std::string_view k = Keep(key);
    entries_.emplace_back(k, Keep(value));
  }
  Reindex();
  return *this;
}

// The buffer moves as it is, so the views stay valid in the new owner.
IniKeyMap::IniKeyMap(IniKeyMap&& other) noexcept { *this = std::move(other); }

IniKeyMap& IniKeyMap::operator=(IniKeyMap&& other) noexcept {
  if (this == &other) return *this;
  entries_ = std::move(other.entries_);
  text_ = std::move(other.text_);
  viewed_ = std::move(other.viewed_);
  slots_ = std::move(other.slots_);
  // The source ends up settled, without entries or slots, and so works as an empty map.
  settled_.store(other.settled_.exchange(true));
  used_ = std::exchange(other.used_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  other.entries_.clear();
  other.slots_.clear();
  return *this;
}

std::string IniKeyMap::NormalizeKey(std::string_view key) { return plat::AnsiUpper(key); }

bool IniKeyMap::Holds(std::string_view text) const {
  // std::less_equal and std::less order pointers into unrelated buffers consistently, which the
  // built-in operators do not promise.
  return !text.empty() && text_ != nullptr && std::less_equal<const char*>{}(text_.get(), text.data()) &&
         std::less<const char*>{}(text.data(), text_.get() + capacity_);
}

bool IniKeyMap::Views(std::string_view text) const {
  // An empty text needs no bytes kept alive, so it counts as viewed even without a file text.
  if (text.empty() || viewed_ == nullptr) return text.empty();
  const char* begin = viewed_->data();
  return std::less_equal<const char*>{}(begin, text.data()) &&
         std::less_equal<const char*>{}(text.data() + text.size(), begin + viewed_->size());
}

void IniKeyMap::MakeRoom(std::size_t bytes) {
  if (used_ + bytes <= capacity_) return;
  std::size_t live = 0;
  for (const auto& [key, value] : entries_) {
    if (Holds(key)) live += key.size();
    if (Holds(value)) live += value.size();
  }
  // Only texts still in use are counted, so bytes of replaced or removed ones are dropped here.
  // With 100 live bytes and 10 more wanted the buffer becomes 200; with 10 live and 20 wanted it
  // becomes 64.
  const std::size_t capacity = std::max({live + bytes, 2 * live, std::size_t{64}});
  auto text = std::make_unique<char[]>(capacity);
  std::size_t used = 0;
  const auto move = [&](std::string_view& view) {
    if (!Holds(view)) return;  // empty, or a view of the file text
    std::memcpy(text.get() + used, view.data(), view.size());
    view = std::string_view(text.get() + used, view.size());
    used += view.size();
  };
  for (auto& [key, value] : entries_) {
    move(key);
    move(value);
  }
  // The old buffer is freed only now, after every view of it has been moved. Places and key
  // contents are unchanged, so the table stays valid.
  text_ = std::move(text);
  used_ = used;
  capacity_ = capacity;
}

// Does not check the capacity: MakeRoom must have been called for at least this many bytes.
std::string_view IniKeyMap::Keep(std::string_view text) {
  if (text.empty()) return {};
  char* at = text_.get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

std::size_t IniKeyMap::Locate(std::string_view upper) const {
  if (slots_.empty()) return entries_.size();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = HashOf(upper) & mask;; i = (i + 1) & mask) {
    const std::uint32_t at = slots_[i];
    if (at == kEmpty) return entries_.size();
    if (entries_[at].first == upper) return at;
  }
}

// Takes the first free slot without comparing keys, so the key must not be in the table yet.
void IniKeyMap::Index(std::size_t at) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = HashOf(entries_[at].first) & mask;
  while (slots_[i] != kEmpty) i = (i + 1) & mask;
  slots_[i] = static_cast<std::uint32_t>(at);
}

void IniKeyMap::Reindex() {
  slots_.assign(SlotsFor(entries_.size()), kEmpty);
  for (std::size_t at = 0; at < entries_.size(); ++at) Index(at);
}

void IniKeyMap::Reserve(std::size_t keys, std::size_t textBytes) {
  Settle();
  entries_.reserve(entries_.size() + keys);
  MakeRoom(textBytes);
  if (SlotsFor(entries_.size() + keys) > slots_.size()) {
    // Sized for the keys to come, where Reindex would size for those present.
    slots_.assign(SlotsFor(entries_.size() + keys), kEmpty);
    for (std::size_t at = 0; at < entries_.size(); ++at) Index(at);
  }
}

void IniKeyMap::SetViewing(const std::vector<Entry>& pairs, std::shared_ptr<const std::string> text) {
  if (pairs.empty()) return;
  // The map can hold one file text at a time, so pairs of a second one, or without one, are copied
  // through Set.
  if (text == nullptr || (viewed_ != nullptr && viewed_ != text)) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : pairs) bytes += key.size() + value.size();
    Reserve(pairs.size(), bytes);
    for (const auto& [key, value] : pairs) (void)Set(key, value);
    return;
  }
  if (entries_.empty()) {
    // A section of a file, read once: its pairs stand as they are read.
    viewed_ = text;
    entries_.reserve(pairs.size());
    for (const auto& [key, value] : pairs) {
      // Stopping early leaves fewer entries than pairs, which sends the whole list to the copying
      // path below.
      if (!IsPlainKey(key) || !Views(key) || !Views(value)) break;
      entries_.emplace_back(key, value);
    }
    if (entries_.size() == pairs.size()) {
      // Fewer than two pairs cannot repeat a key, so they are indexed at once; more are left for
      // Settle.
      settled_.store(entries_.size() < 2);
      if (entries_.size() < 2) Reindex();
      return;
    }
    entries_.clear();
  }
  viewed_ = std::move(text);
  // What has to be copied is counted first, so that the buffer is made once.
  std::size_t copied = 0;
  for (const auto& [key, value] : pairs) {
    std::string normalized;
    const std::string_view upper = Normalized(key, normalized);
    if (upper.data() != key.data() || !Views(key)) copied += upper.size();
    if (!Views(value)) copied += value.size();
  }
  // Settles the map and makes all the room now, so that no Keep in the loop below outruns the
  // buffer. Repeated keys only make the count too high.
  Reserve(pairs.size(), copied);
  for (const auto& [key, value] : pairs) {
    std::string normalized;
    const std::string_view upper = Normalized(key, normalized);
    Store(upper.data() == key.data() && Views(key) ? key : Keep(upper), Views(value) ? value : Keep(value));
  }
}

// The pair, both texts already where they stay; no buffer grows here.
void IniKeyMap::Store(std::string_view upper, std::string_view value) {
  if (const std::size_t at = Locate(upper); at != entries_.size()) {
    entries_[at].second = value;
    return;
  }
  entries_.emplace_back(upper, value);
  // The new entry is already counted, and Reindex places it along with the others.
  if (SlotsFor(entries_.size()) > slots_.size()) {
    Reindex();
  } else {
    Index(entries_.size() - 1);
  }
}

bool IniKeyMap::Set(std::string_view key, std::string_view value) {
  Settle();
  std::string normalized;
  std::string_view upper = Normalized(key, normalized);
  // A text viewing this map's own buffer would move with it.
  std::string ownKey;
  if (Holds(upper)) {
    ownKey.assign(upper);
    upper = ownKey;
  }
  std::string own;
  if (Holds(value)) {
    own.assign(value);
    value = own;
  }
  const std::size_t at = Locate(upper);
  if (at != entries_.size()) {
    if (entries_[at].second == value) return false;
    // The old value's bytes stay unused in the buffer until it next grows.
    MakeRoom(value.size());
    entries_[at].second = Keep(value);
    return true;
  }
  // Room for both texts is made at once; growing between the two Keep calls would leave storedKey
  // pointing into the freed buffer.
  MakeRoom(upper.size() + value.size());
  const std::string_view storedKey = Keep(upper);
  entries_.emplace_back(storedKey, Keep(value));
  if (SlotsFor(entries_.size()) > slots_.size()) {
    Reindex();
  } else {
    Index(entries_.size() - 1);
  }
  return true;
}

bool IniKeyMap::Remove(std::string_view key) {
  Settle();
  std::string normalized;
  const std::size_t at = Locate(Normalized(key, normalized));
  if (at == entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  // Erasing moves every later entry down one place, so the stored places have to be rebuilt.
  Reindex();
  return true;
}

void IniKeyMap::Clear() {
  entries_.clear();
  settled_.store(true);
  slots_.clear();
  text_.reset();
  viewed_.reset();
  used_ = capacity_ = 0;
}

void IniKeyMap::Settle() const {
  // Pairs with the release store at the end: a thread that sees true also sees the finished
  // entries and slots.
  if (settled_.load(std::memory_order_acquire)) return;
  // Rare (once for a section looked up by key), so one lock for all maps.
  static std::mutex settling;
  const std::lock_guard<std::mutex> lock(settling);
  // Another thread may have settled this map while this one waited for the lock.
  if (settled_.load(std::memory_order_relaxed)) return;
  slots_.assign(SlotsFor(entries_.size()), kEmpty);
  const std::size_t mask = slots_.size() - 1;
  std::size_t kept = 0;
  // Compacts in place: kept never passes at, so no unread entry is overwritten, and slots hold
  // places in the compacted list. A=1, B=2, A=3 becomes A=3, B=2.
  for (std::size_t at = 0; at < entries_.size(); ++at) {
    std::size_t i = HashOf(entries_[at].first) & mask;
    for (; slots_[i] != kEmpty; i = (i + 1) & mask) {
      if (entries_[slots_[i]].first == entries_[at].first) break;
    }
    if (slots_[i] != kEmpty) {
      entries_[slots_[i]].second = entries_[at].second;
      continue;
    }
    entries_[kept] = entries_[at];
    slots_[i] = static_cast<std::uint32_t>(kept++);
  }
  entries_.resize(kept);
  settled_.store(true, std::memory_order_release);
}

const std::string_view* IniKeyMap::Find(std::string_view key, IniLookup lookup) const {
  Settle();
  std::string normalized;
  const std::string_view upper = Normalized(key, normalized);
  if (const std::size_t at = Locate(upper); at != entries_.size()) return &entries_[at].second;
  if (lookup == IniLookup::Exact) return nullptr;
  // The first match in order wins, not the longest: with "20" stored before "208", asking for
  // "20810" gives the value of "20".
  for (const auto& [stored, value] : entries_) {
    if (!stored.empty() && upper.find(stored) != std::string_view::npos) return &value;
  }
  return nullptr;
}

}  // namespace nuvini
