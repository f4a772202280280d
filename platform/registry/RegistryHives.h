#pragma once
// The hives of this process and where they are kept.
//
// With the file backend (the default) each hive is one database file:
//   current user   Location::UserConfig / "user.hive.db"     (mode 0600)
//   local machine  Location::MachineConfig / "machine.hive.db" (mode 0644)
//   classes root   Location::MachineConfig / "classes.hive.db" (mode 0644)
// The classes root is a hive of its own; it is not a view of the machine's
// Software\Classes key. With the memory backend every hive starts empty and
// lives until the next selection. Selecting a backend (again) drops every
// hive and makes every open key handle invalid (err::InvalidHandle), which
// is how each test starts from a fresh registry.
//
// Thread-safe. Failures: the folder of a hive cannot be had: the hive is not
// returned and the call gives err::RegistryIoFailed with the reason in
// RegistryErrorText().
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/core/Errors.h"

namespace plat {

class Hive;

enum class RegistryBackend { Files, Memory };

enum class HiveIndex : int { CurrentUser = 0, LocalMachine = 1, ClassesRoot = 2 };
inline constexpr int kHiveCount = 3;

class RegistryHives {
 public:
  static RegistryHives& Instance();

  // The hive, and the selection generation it belongs to.
  [[nodiscard]] ErrorCode Get(HiveIndex hive, std::shared_ptr<Hive>* out, std::uint64_t* generation);
  [[nodiscard]] std::uint64_t generation();

  void Select(RegistryBackend backend);
  [[nodiscard]] RegistryBackend selected();

  // Where a hive's file is (for the file backend); throws std::system_error
  // when its folder cannot be made.
  [[nodiscard]] static std::filesystem::path FileOf(HiveIndex hive);

 private:
  RegistryHives() = default;
  std::mutex mutex_;
  RegistryBackend backend_ = RegistryBackend::Files;
  std::uint64_t generation_ = 1;
  std::array<std::shared_ptr<Hive>, kHiveCount> hives_;
};

}  // namespace plat
