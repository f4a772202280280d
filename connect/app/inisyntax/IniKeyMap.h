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
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

  // The value of the key; with IniLookup::Contained and no such key, the
  // value of the first stored key (in order) that occurs inside the
  // upper-cased key asked for. An empty stored key never matches that way.
  [[nodiscard]] const std::string* Find(std::string_view key, IniLookup lookup = IniLookup::Exact) const;

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace nuvini
