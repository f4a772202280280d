#pragma once
// The keys and values of one INI section, as both programs keep them.
//
// Keys are stored upper-cased in the ANSI code page, so lookups ignore
// case; a key set again keeps its place and takes the new value. Keys keep
// the order in which they were first stored (file order), which is also the
// order they are written in and the order in which the contained-key
// fallback looks for a match, so results never depend on hashing.
//
// Failure modes: none (std::bad_alloc aside).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connect/app/inisyntax/IniSyntax.h"

namespace nuvini {

class IniKeyMap {
 public:
  using Entry = std::pair<std::string, std::string>;  // upper-cased key, value

  [[nodiscard]] static std::string NormalizeKey(std::string_view key);

  // Stores the value; true when the key was new or its value differed.
  bool Set(std::string_view key, std::string_view value);
  // Removes the key; true when it was there.
  bool Remove(std::string_view key);
  void Clear();
  // Room for this many keys, so that a section read whole takes its memory
  // at once.
  void Reserve(std::size_t keys);

  // The value of the key; with IniLookup::Contained and no such key, the
  // value of the first stored key (in order) that occurs inside the
  // upper-cased key asked for. An empty stored key never matches that way.
  [[nodiscard]] const std::string* Find(std::string_view key, IniLookup lookup = IniLookup::Exact) const;

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

 private:
  // The place of a stored key, or entries_.size() when it is not stored.
  [[nodiscard]] std::size_t Locate(std::string_view upper) const;
  void Index(std::size_t at);
  void Reindex();

  std::vector<Entry> entries_;
  // An open-addressing table of places in entries_ (kEmpty where free),
  // twice as many slots as keys or more: a profile holds thousands of
  // sections of a few dozen keys each, and a table of plain numbers costs
  // one allocation per section where a node per key would cost dozens.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::vector<std::uint32_t> slots_;
};

}  // namespace nuvini
