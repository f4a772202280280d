#include "testing/phonesim/ObjectStoreState.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace nuvtest {
namespace {

std::string HexToBytes(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) break;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

}  // namespace

std::string ObjectStoreState::NewId() {
  char id[21];
  std::snprintf(id, sizeof id, "%020llx", static_cast<unsigned long long>(nextId++));
  return id;
}

void ObjectStoreState::Log(int category, int state, const std::string& id) { changes[category].emplace_back(state, id); }

std::string ObjectStoreState::Add(int category, std::string data, std::string name, std::string format) {
  StoredObject object{NewId(), category, std::move(format), std::move(name), std::move(data)};
  Log(category, 1, object.id);
  objects.push_back(object);
  return object.id;
}

bool ObjectStoreState::Modify(const std::string& id, std::string data) {
  StoredObject* object = Find(id);
  if (object == nullptr) return false;
  object->data = std::move(data);
  Log(object->category, 3, id);
  return true;
}

bool ObjectStoreState::Remove(const std::string& id) {
  const auto at = std::find_if(objects.begin(), objects.end(), [&](const StoredObject& o) { return o.id == id; });
  if (at == objects.end()) return false;
  Log(at->category, 2, id);
  objects.erase(at);
  return true;
}

StoredObject* ObjectStoreState::Find(const std::string& id) {
  for (StoredObject& o : objects) {
    if (o.id == id) return &o;
  }
  return nullptr;
}

std::vector<const StoredObject*> ObjectStoreState::InCategory(int category) const {
  std::vector<const StoredObject*> found;
  for (const StoredObject& o : objects) {
    if (o.category == category) found.push_back(&o);
  }
  return found;
}

std::string ObjectStoreState::ChangeLog(int category) const {
  std::string block(1, '\0');
  const auto anchor = anchors.find(category);
  std::string anchorBytes = anchor != anchors.end() ? HexToBytes(anchor->second) : std::string();
  anchorBytes.resize(10, '\0');
  block += anchorBytes;
  const auto log = changes.find(category);
  if (log == changes.end()) return block;
  for (const auto& [state, id] : log->second) {
    std::string idBytes = HexToBytes(id);
    idBytes.resize(10, '\0');
    block.push_back(static_cast<char>(state));
    block += idBytes;
  }
  return block;
}

std::optional<int> ObjectStoreState::CategoryOf(const std::string& text) {
  for (int i = 0; i <= kAll; ++i) {
    if (strcasecmp(text.c_str(), kCategories[i]) == 0) return i;
  }
  return std::nullopt;
}

}  // namespace nuvtest
