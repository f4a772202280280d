#include "platform/resources/ResourceTable.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

namespace plat {

namespace {

using Key = std::pair<ResourceKind, std::uint32_t>;

struct Slot {
  const ResourceEntry* entry;
  const ResourceTable* table;
};

struct Registry {
  std::shared_mutex mutex;
  std::map<Key, Slot> slots;
};

// Never destroyed: a library's table may go away after the program's statics.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

std::string Describe(const ResourceEntry& e) {
  return std::string(ResourceKindName(e.kind)) + " id " + std::to_string(e.id);
}

std::optional<std::string_view> Find(ResourceKind kind, std::uint32_t id) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  auto it = r.slots.find({kind, id});
  if (it == r.slots.end()) return std::nullopt;
  return std::string_view(it->second.entry->data, it->second.entry->size);
}

}  // namespace

ResourceTable::ResourceTable(std::string name, std::span<const ResourceEntry> entries)
    : name_(std::move(name)), entries_(entries) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  std::map<Key, Slot> added;
  for (const ResourceEntry& e : entries_) {
    const Key key{e.kind, e.id};
    if (auto it = r.slots.find(key); it != r.slots.end()) {
      throw std::invalid_argument(Describe(e) + " of " + name_ + " is already registered by " +
                                  it->second.table->name());
    }
    if (!added.emplace(key, Slot{&e, this}).second) {
      throw std::invalid_argument(Describe(e) + " is given twice in " + name_);
    }
  }
  r.slots.merge(added);
}

ResourceTable::~ResourceTable() {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  for (const ResourceEntry& e : entries_) {
    auto it = r.slots.find({e.kind, e.id});
    if (it != r.slots.end() && it->second.table == this) r.slots.erase(it);
  }
}

std::optional<std::string> LoadResourceString(std::uint32_t id) {
  auto text = Find(ResourceKind::String, id);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<ResourceImage> LoadResourceImage(ResourceKind kind, std::uint32_t id) {
  if (kind == ResourceKind::String) return std::nullopt;
  auto bytes = Find(kind, id);
  if (!bytes) return std::nullopt;
  return ResourceImage{DetectImageFormat(*bytes), std::string(*bytes)};
}

}  // namespace plat
