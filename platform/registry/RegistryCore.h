#pragma once
// The registry operations behind Registry.h and RegKey.h, taking names as
// string views and giving stored data whole (no caller buffers). Handles,
// access rights and error numbers are as Registry.h describes; a name
// holding a NUL byte gives err::InvalidParameter.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/Hive.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegValueBatch.h"

namespace plat::regcore {

[[nodiscard]] ErrorCode Open(HKey key, std::string_view subKey, RegAccess access, HKey* result);
[[nodiscard]] ErrorCode Create(HKey key, std::string_view subKey, RegAccess access, HKey* result, bool* created);
ErrorCode Close(HKey key);

// The value as stored (no terminators added).
[[nodiscard]] ErrorCode Query(HKey key, std::string_view name, RegValueType* type, RegBytes* data);
[[nodiscard]] ErrorCode Set(HKey key, std::string_view name, RegValueType type, const void* data, std::size_t size);
[[nodiscard]] ErrorCode DeleteValue(HKey key, std::string_view name);
[[nodiscard]] ErrorCode ApplyValueChanges(HKey key, std::span<const RegValueChange> changes);
[[nodiscard]] ErrorCode DeleteKey(HKey key, std::string_view subKey);
[[nodiscard]] ErrorCode DeleteTree(HKey key, std::string_view subKey);
// Renames subkeys of `key` as one change (Hive.h): all or none. Each name
// is one level: empty, or holding a backslash: err::InvalidParameter.
[[nodiscard]] ErrorCode RenameSubKeys(HKey key, std::span<const SubKeyRename> renames);
[[nodiscard]] ErrorCode EnumKey(HKey key, std::uint32_t index, std::string* name);
[[nodiscard]] ErrorCode EnumValue(HKey key, std::uint32_t index, std::string* name, RegValueType* type, RegBytes* data);
[[nodiscard]] ErrorCode QueryInfo(HKey key, RegKeyInfo* info);
[[nodiscard]] ErrorCode Flush(HKey key);

// The hive a root handle stands for; false for HKeyUsers, HKeyCurrentConfig
// and any handle that is not a root.
[[nodiscard]] bool HiveOfRoot(HKey root, HiveIndex* hive);

}  // namespace plat::regcore
