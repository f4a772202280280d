#pragma once
// A registry key with typed reads and writes, deletion of values by name
// prefix, and copying and deleting of whole key trees: what the profile
// store needs to keep "Profile_%d" sections in the user's key.
//
// Results: the operations keep the last error (0, a registry error number,
// or kErrorBadKey (1010) when no key is open or a name is empty); the tree
// operations return their error number.
//
// CopyTree copies every value whatever its size, and every sub-key. When a
// value or key cannot be copied it stops, removes what it had made of a
// target that did not exist before, and returns the error: the source is
// never touched, so a caller that deletes the source after a successful
// copy never loses data. A copy onto itself, or into its own sub-tree, is
// refused with 1010.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry/RegKey.h"
#include "platform/registry/RegistryCore.h"

namespace dravinsel {

inline constexpr plat::ErrorCode kErrorBadKey = 1010;

class CRegKeyAccess {
 public:
  CRegKeyAccess() = default;

  // With `create`, creates the key when missing (adding the right to create
  // sub-keys to `access`); else opens an existing one. False on error, with
  // the key closed.
  bool Open(plat::HKey root, std::string_view subKey, plat::RegAccess access, bool create);
  void Close() { key_.Close(); }
  [[nodiscard]] bool IsOpen() const { return key_.valid(); }
  [[nodiscard]] plat::ErrorCode error() const { return error_; }

  [[nodiscard]] std::uint32_t ReadDword(std::string_view name, std::uint32_t defaultValue);
  [[nodiscard]] std::string ReadString(std::string_view name, std::string_view defaultValue);
  bool WriteString(std::string_view name, std::string_view text);
  bool WriteDword(std::string_view name, std::uint32_t value);
  bool DeleteValue(std::string_view name);
  // Deletes every value whose name begins with `prefix`, without regard to
  // case; true when all values were looked at.
  bool DeleteValuesWithPrefix(std::string_view prefix);

  [[nodiscard]] static plat::ErrorCode DeleteTree(plat::HKey root, std::string_view subKey);
  // Renames sub-keys of `parentKey` as one change: all are renamed or none
  // is. Moving a run of sections down by one index is one such change, so a
  // failure can never leave a gap in the run.
  [[nodiscard]] static plat::ErrorCode RenameSubKeys(plat::HKey root, std::string_view parentKey,
                                                     std::span<const plat::SubKeyRename> renames);
  // `targetRoot` nullptr: the source's root.
  [[nodiscard]] static plat::ErrorCode CopyTree(plat::HKey sourceRoot, std::string_view sourceKey,
                                                plat::HKey targetRoot, std::string_view targetKey);

 private:
  plat::RegKey key_;
  plat::ErrorCode error_ = plat::err::Success;
};

}  // namespace dravinsel
