/*
 * Keeps one process-wide registry of the entries of the live ResourceTable objects and answers
 * lookups from it. A table's constructor checks its entries against the registry and adds them
 * once the whole list has passed; its destructor takes them out again. The registry holds pointers
 * into the tables' entry arrays, not copies, so an array must outlive its table. One shared_mutex
 * guards both maps: lookups share it, while constructor and destructor hold it alone.
 */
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
  // The owner, needed to name the other table in a clash message and to let the destructor
  // recognise its own slots.
  const ResourceTable* table;
};

struct Registry {
  std::shared_mutex mutex;
  // Keyed by kind and id together, so string 128 and icon 128 are separate slots.
  std::map<Key, Slot> slots;
  std::map<std::string, Slot> named;  // by NamedResourceKey
};

// Never destroyed: a library's table may go away after the program's statics.
Registry& TheRegistry() {
  // Built on first use, so a static table in another source file finds it ready whatever the order
  // of static initialisation.
  static Registry* registry = new Registry;
  return *registry;
}

std::string Describe(const ResourceEntry& e) {
  if (e.kind == ResourceKind::Named) return std::string("resource ") + e.type + " " + e.name;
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
  std::map<std::string, Slot> addedNamed;
  for (const ResourceEntry& e : entries_) {
    if (e.kind == ResourceKind::Named) {
      // Checked before NamedResourceKey, since a string_view cannot be made from a null pointer.
      // It also lets the destructor use both pointers unchecked.
      if (e.type == nullptr || e.name == nullptr) throw std::invalid_argument("a named resource of " + name_ + " has no name");
      const std::string key = NamedResourceKey(e.type, e.name);
      if (auto it = r.named.find(key); it != r.named.end()) {
        throw std::invalid_argument(Describe(e) + " of " + name_ + " is already registered by " +
                                    it->second.table->name());
      }
      // The registry does not hold this table's own entries yet, so a repeat within the table
      // shows up here, as an emplace that inserts nothing.
      if (!addedNamed.emplace(key, Slot{&e, this}).second) {
        throw std::invalid_argument(Describe(e) + " is given twice in " + name_);
      }
      continue;
    }
    const Key key{e.kind, e.id};
    if (auto it = r.slots.find(key); it != r.slots.end()) {
      throw std::invalid_argument(Describe(e) + " of " + name_ + " is already registered by " +
                                  it->second.table->name());
    }
    if (!added.emplace(key, Slot{&e, this}).second) {
      throw std::invalid_argument(Describe(e) + " is given twice in " + name_);
    }
  }
  // Reached when no entry clashed; a throw above leaves the registry untouched. merge moves the
  // map nodes over without allocating, so it cannot run out of memory half way.
  r.slots.merge(added);
  r.named.merge(addedNamed);
}

ResourceTable::~ResourceTable() {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  for (const ResourceEntry& e : entries_) {
    if (e.kind == ResourceKind::Named) {
      auto it = r.named.find(NamedResourceKey(e.type, e.name));
      if (it != r.named.end() && it->second.table == this) r.named.erase(it);
      continue;
    }
    auto it = r.slots.find({e.kind, e.id});
    if (it != r.slots.end() && it->second.table == this) r.slots.erase(it);
  }
}

std::optional<std::string> LoadResourceString(std::uint32_t id) {
  auto text = Find(ResourceKind::String, id);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string> LoadNamedResource(std::string_view type, std::string_view name) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  auto it = r.named.find(NamedResourceKey(type, name));
  if (it == r.named.end()) return std::nullopt;
  // Copied while the shared lock is held, because a table's destructor needs the lock alone to
  // remove the entry.
  return std::string(it->second.entry->data, it->second.entry->size);
}

std::optional<ResourceImage> LoadResourceImage(ResourceKind kind, std::uint32_t id) {
  if (kind == ResourceKind::String || kind == ResourceKind::Named) return std::nullopt;
  auto bytes = Find(kind, id);
  if (!bytes) return std::nullopt;
  return ResourceImage{DetectImageFormat(*bytes), std::string(*bytes)};
}

}  // namespace plat
