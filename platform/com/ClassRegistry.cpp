/*
 * Keeps a process-wide list of factories behind a mutex and makes objects from it. Each
 * registration appends an entry under a fresh token and keeps the token to remove that entry
 * later. Lookup walks back from the newest entry, and creation turns to the server libraries when
 * it finds none.
 */
#include "platform/com/ClassRegistry.h"

#include "platform/com/InprocServer.h"

#include <mutex>
#include <utility>
#include <vector>

namespace plat {
namespace {

struct ClassEntry {
  std::uint64_t token;
  CLSID clsid;
  ClassFactory factory;
};

struct ClassTable {
  std::mutex mutex;
  std::vector<ClassEntry> entries;  // newest last
  std::uint64_t nextToken = 1;
};

ClassTable& Classes() {
  // Not deleted, so a static ClassRegistration destroyed at exit still finds the mutex and the
  // list.
  static ClassTable* table = new ClassTable;  // lives until the process ends
  return *table;
}

// Returns a copy, so the factory runs after the lock is released and may itself register or create
// classes without a deadlock.
ClassFactory FindFactory(const CLSID& clsid) {
  ClassTable& table = Classes();
  std::lock_guard lock(table.mutex);
  for (auto it = table.entries.rbegin(); it != table.entries.rend(); ++it)
    if (it->clsid == clsid) return it->factory;
  return {};
}

}  // namespace

ClassRegistration::ClassRegistration(const CLSID& clsid, ClassFactory factory) {
  ClassTable& table = Classes();
  std::lock_guard lock(table.mutex);
  token_ = table.nextToken++;
  table.entries.push_back(ClassEntry{token_, clsid, std::move(factory)});
}

ClassRegistration::ClassRegistration(ClassRegistration&& other) noexcept : token_(std::exchange(other.token_, 0)) {}

ClassRegistration& ClassRegistration::operator=(ClassRegistration&& other) noexcept {
  if (this != &other) {
    // Takes over the old token and removes its entry when the block ends; overwriting token_ alone
    // would leave that entry with no owner.
    ClassRegistration gone(std::move(*this));
    token_ = std::exchange(other.token_, 0);
  }
  return *this;
}

ClassRegistration::~ClassRegistration() {
  // Zero marks a default-made or moved-from object; tokens start at 1.
  if (token_ == 0) return;
  ClassTable& table = Classes();
  std::lock_guard lock(table.mutex);
  std::erase_if(table.entries, [&](const ClassEntry& e) { return e.token == token_; });
}

bool IsClassRegistered(const CLSID& clsid) { return static_cast<bool>(FindFactory(clsid)); }

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t /*context*/, const IID& iid,
                         void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  ClassFactory factory = FindFactory(clsid);
  if (!factory) return CreateFromInprocServer(clsid, iid, out);  // a server library named in the registry
  const HRESULT hr = factory(iid, out);
  if (Failed(hr)) *out = nullptr;
  return hr;
}

}  // namespace plat
