#pragma once
// The keys and values of one INI section, as both programs keep them.
//
// Keys are stored upper-cased in the ANSI code page, so lookups ignore
// case; a key set again keeps its place and takes the new value. Keys keep
// the order in which they were first stored (file order), which is also the
// order they are written in and the order in which the contained-key
// fallback looks for a match, so results never depend on hashing.
//
// The texts live in one buffer of the map's own, which entries() and Find
// view: a profile holds thousands of sections of a few dozen keys each, and
// a buffer and a table of places cost a few allocations a section where a
// string and a hash node per key cost dozens. A view stays valid until the
// map is next changed.
//
// A map filled from a file's pairs (SetViewing into an empty map, every key
// upper-case already and every text viewing the file) takes them as they
// stand and sorts out a key read twice only when it is first looked up,
// changed, copied or listed: most sections of a profile are read once,
// straight through pairsAsRead(), and never looked up by key.
//
// Threads: readers may share a map (the first lookup of a map filled from a
// file settles it under a lock, as readers of any other map expect); a
// writer has it to itself.
//
// Failure modes: none (std::bad_alloc aside).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connect/app/inisyntax/IniSyntax.h"

namespace nuvini {

class IniKeyMap {
 public:
  using Entry = std::pair<std::string_view, std::string_view>;  // upper-cased key, value

  IniKeyMap() = default;
  IniKeyMap(const IniKeyMap& other);
  IniKeyMap& operator=(const IniKeyMap& other);
  IniKeyMap(IniKeyMap&& other) noexcept;
  IniKeyMap& operator=(IniKeyMap&& other) noexcept;
  ~IniKeyMap() = default;

  [[nodiscard]] static std::string NormalizeKey(std::string_view key);

  // Stores the value; true when the key was new or its value differed.
  bool Set(std::string_view key, std::string_view value);
  // Removes the key; true when it was there.
  bool Remove(std::string_view key);
  void Clear();
  // Room for this many more keys and bytes of text, so that a section read
  // whole takes its memory at once.
  void Reserve(std::size_t keys, std::size_t textBytes);
  // Stores the pairs in order as Set would (a later key of the same name
  // wins), keeping those that view `text` as views of it instead of copies:
  // the map holds `text` for as long as it lives. Pairs that view anything
  // else, and keys that change when upper-cased, are copied. Into an empty
  // map, pairs that all view `text` under upper-case keys are kept as they
  // stand (see pairsAsRead).
  void SetViewing(const std::vector<Entry>& pairs, std::shared_ptr<const std::string> text);

  // The value of the key; with IniLookup::Contained and no such key, the
  // value of the first stored key (in order) that occurs inside the
  // upper-cased key asked for. An empty stored key never matches that way.
  [[nodiscard]] const std::string_view* Find(std::string_view key, IniLookup lookup = IniLookup::Exact) const;

  [[nodiscard]] const std::vector<Entry>& entries() const {
    Settle();
    return entries_;
  }
  [[nodiscard]] std::size_t size() const { return entries().size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  // The pairs in the order stored, as entries() gives them, except that a
  // map filled from a file and not yet looked up holds a key read twice at
  // each place it was read (upper-case, the later value being the key's):
  // for one pass over a section read once.
  [[nodiscard]] const std::vector<Entry>& pairsAsRead() const { return entries_; }

 private:
  // Drops the repeated keys of pairs taken as they stand (the first place
  // keeping the last value) and indexes the keys.
  void Settle() const;
  // The place of a stored key, or entries_.size() when it is not stored.
  [[nodiscard]] std::size_t Locate(std::string_view upper) const;
  void Index(std::size_t at);
  void Reindex();
  // Room for `bytes` more of text; the texts move (and every view of the
  // buffer with them) when the buffer has to grow. Views of viewed_ stay.
  void MakeRoom(std::size_t bytes);
  std::string_view Keep(std::string_view text);
  [[nodiscard]] bool Holds(std::string_view text) const;
  [[nodiscard]] bool Views(std::string_view text) const;
  void Store(std::string_view upper, std::string_view value);

  // Settling changes only the places of keys, never a text: views stay.
  mutable std::vector<Entry> entries_;
  mutable std::atomic<bool> settled_{true};
  std::unique_ptr<char[]> text_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  // The file text entries may view in place of copies in text_.
  std::shared_ptr<const std::string> viewed_;
  // An open-addressing table of places in entries_ (kEmpty where free),
  // at least half again as many slots as keys.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  mutable std::vector<std::uint32_t> slots_;
};

}  // namespace nuvini
