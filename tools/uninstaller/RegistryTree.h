#pragma once
// The registry side of the removal: the script's root numbers as keys, and
// deleting a key with everything below it the way the uninstaller always
// did: first subkey after first subkey, each tree by the same procedure,
// then the key itself, stopping at the first error.
#include <cstdint>
#include <string_view>

#include "platform/registry/Registry.h"

namespace uninstaller {

// The key of a record's root number; null for any other number.
[[nodiscard]] plat::HKey ScriptRootKey(std::uint32_t root);

// 0 on success; 1010 (bad key) for an empty subkey name; else the error of
// the first call that failed.
[[nodiscard]] std::uint32_t DeleteRegistryTree(plat::HKey root, std::string_view subKey);

}  // namespace uninstaller
