#include "connect/app/inisyntax/IniKeyMap.h"

#include "platform/text/CaseMapping.h"

namespace nuvini {

std::string IniKeyMap::NormalizeKey(std::string_view key) { return plat::AnsiUpper(key); }

bool IniKeyMap::Set(std::string_view key, std::string_view value) {
  std::string upper = NormalizeKey(key);
  const auto it = index_.find(upper);
  if (it != index_.end()) {
    std::string& stored = entries_[it->second].second;
    if (stored == value) return false;
    stored = value;
    return true;
  }
  index_.emplace(upper, entries_.size());
  entries_.emplace_back(std::move(upper), std::string(value));
  return true;
}

bool IniKeyMap::Remove(std::string_view key) {
  const auto it = index_.find(NormalizeKey(key));
  if (it == index_.end()) return false;
  const std::size_t at = it->second;
  index_.erase(it);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  for (std::size_t i = at; i < entries_.size(); ++i) index_[entries_[i].first] = i;
  return true;
}

void IniKeyMap::Clear() {
  entries_.clear();
  index_.clear();
}

const std::string* IniKeyMap::Find(std::string_view key, IniLookup lookup) const {
  const std::string upper = NormalizeKey(key);
  if (const auto it = index_.find(upper); it != index_.end()) return &entries_[it->second].second;
  if (lookup == IniLookup::Exact) return nullptr;
  for (const auto& [stored, value] : entries_) {
    if (!stored.empty() && upper.find(stored) != std::string::npos) return &value;
  }
  return nullptr;
}

}  // namespace nuvini
