/*
 * Keeps one shared hive for each index, builds it at first use and hands it out with the number of
 * the selection it belongs to. Get() and Select() work under the same mutex, so a hive and its
 * generation always match. Callers hold their own reference, which lets Select() empty the table
 * while calls are running.
 */
#include "platform/registry/RegistryHives.h"

#include <system_error>

#include "platform/files/Locations.h"
#include "platform/registry/Hive.h"
#include "platform/registry/SqliteDb.h"

namespace plat {

RegistryHives& RegistryHives::Instance() {
  static RegistryHives instance;
  return instance;
}

std::filesystem::path RegistryHives::FileOf(HiveIndex hive) {
  switch (hive) {
    case HiveIndex::CurrentUser: return LocationPath(Location::UserConfig) / "user.hive.db";
    case HiveIndex::LocalMachine: return LocationPath(Location::MachineConfig) / "machine.hive.db";
    case HiveIndex::ClassesRoot: return LocationPath(Location::MachineConfig) / "classes.hive.db";
  }
  return {};
}

ErrorCode RegistryHives::Get(HiveIndex hive, std::shared_ptr<Hive>* out, std::uint64_t* generation) {
  std::lock_guard lock(mutex_);
  auto& slot = hives_[static_cast<int>(hive)];
  if (!slot) {
    if (backend_ == RegistryBackend::Memory) {
      // SqliteDb::Open() takes an empty path as a database in memory; there is no file, hence no
      // mode.
      slot = std::make_shared<Hive>(std::filesystem::path(), 0);
    } else {
      try {
        const mode_t mode = hive == HiveIndex::CurrentUser ? 0600 : 0644;
        slot = std::make_shared<Hive>(FileOf(hive), mode);
      } catch (const std::system_error& e) {
        SetRegistryErrorText(std::string("registry folder: ") + e.what() + " (" + ErrorText(err::RegistryIoFailed) + ")");
        // The slot is still empty here, so the next call tries the folder again.
        return err::RegistryIoFailed;
      }
    }
  }
  *out = slot;
  *generation = generation_;
  return err::Success;
}

std::uint64_t RegistryHives::generation() {
  std::lock_guard lock(mutex_);
  return generation_;
}

void RegistryHives::Select(RegistryBackend backend) {
  std::array<std::shared_ptr<Hive>, kHiveCount> old;
  {
    std::lock_guard lock(mutex_);
    backend_ = backend;
    // Counts up even when the same backend is chosen again, which is what outdates the open
    // handles.
    ++generation_;
    old.swap(hives_);
  }
  // The hives close here, outside the lock (a call still running keeps its
  // hive alive until it returns).
}

RegistryBackend RegistryHives::selected() {
  std::lock_guard lock(mutex_);
  return backend_;
}

}  // namespace plat
