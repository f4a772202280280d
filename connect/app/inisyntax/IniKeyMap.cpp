#include "connect/app/inisyntax/IniKeyMap.h"

#include <functional>

#include "platform/text/CaseMapping.h"

namespace nuvini {

std::string IniKeyMap::NormalizeKey(std::string_view key) { return plat::AnsiUpper(key); }

namespace {

std::size_t HashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

std::size_t IniKeyMap::Locate(std::string_view upper) const {
  if (slots_.empty()) return entries_.size();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = HashOf(upper) & mask;; i = (i + 1) & mask) {
    const std::uint32_t at = slots_[i];
    if (at == kEmpty) return entries_.size();
    if (entries_[at].first == upper) return at;
  }
}

void IniKeyMap::Index(std::size_t at) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = HashOf(entries_[at].first) & mask;
  while (slots_[i] != kEmpty) i = (i + 1) & mask;
  slots_[i] = static_cast<std::uint32_t>(at);
}

void IniKeyMap::Reindex() {
  std::size_t size = 16;
  while (size < 2 * entries_.size() + 2) size *= 2;
  slots_.assign(size, kEmpty);
  for (std::size_t at = 0; at < entries_.size(); ++at) Index(at);
}

bool IniKeyMap::Set(std::string_view key, std::string_view value) {
  std::string upper = NormalizeKey(key);
  const std::size_t at = Locate(upper);
  if (at != entries_.size()) {
    std::string& stored = entries_[at].second;
    if (stored == value) return false;
    stored = value;
    return true;
  }
  entries_.emplace_back(std::move(upper), std::string(value));
  if (2 * entries_.size() + 2 > slots_.size()) {
    Reindex();
  } else {
    Index(entries_.size() - 1);
  }
  return true;
}

bool IniKeyMap::Remove(std::string_view key) {
  const std::size_t at = Locate(NormalizeKey(key));
  if (at == entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  Reindex();
  return true;
}

void IniKeyMap::Reserve(std::size_t keys) {
  entries_.reserve(keys);
  std::size_t size = 16;
  while (size < 2 * keys + 2) size *= 2;
  if (size > slots_.size()) {
    slots_.assign(size, kEmpty);
    for (std::size_t at = 0; at < entries_.size(); ++at) Index(at);
  }
}

void IniKeyMap::Clear() {
  entries_.clear();
  slots_.clear();
}

const std::string* IniKeyMap::Find(std::string_view key, IniLookup lookup) const {
  const std::string upper = NormalizeKey(key);
  if (const std::size_t at = Locate(upper); at != entries_.size()) return &entries_[at].second;
  if (lookup == IniLookup::Exact) return nullptr;
  for (const auto& [stored, value] : entries_) {
    if (!stored.empty() && upper.find(stored) != std::string::npos) return &value;
  }
  return nullptr;
}

}  // namespace nuvini
