/*
 * Maps root numbers to registry keys and deletes a key with all its subkeys, depth first. An error
 * ends the work at once, and what was deleted before it stays deleted.
 */
#include "tools/uninstaller/RegistryTree.h"

#include <string>

#include "platform/registry/RegKey.h"

namespace uninstaller {
namespace {
constexpr std::uint32_t kBadKey = 1010;
constexpr std::uint32_t kMaxKeyName = 260;
}  // namespace

plat::HKey ScriptRootKey(std::uint32_t root) {
  switch (root) {
    case 0x80000000u: return plat::HKeyClassesRoot;
    case 0x80000001u: return plat::HKeyCurrentUser;
    case 0x80000002u: return plat::HKeyLocalMachine;
    case 0x80000003u: return plat::HKeyUsers;
    default: return nullptr;
  }
}

std::uint32_t DeleteRegistryTree(plat::HKey root, std::string_view subKey) {
  if (subKey.empty()) return kBadKey;
  const std::string path(subKey);
  plat::RegKey key = plat::RegKey::Open(root, path, plat::regaccess::AllAccess);
  if (!key) return key.error();
  for (;;) {
    char name[kMaxKeyName + 1];
    std::uint32_t size = sizeof name;
    // The index stays 0 because the child found there is deleted before the next pass, which moves
    // the following one up. Counting upwards would skip every second subkey.
    const plat::ErrorCode error = plat::RegEnumKey(key.handle(), 0, name, &size);
    if (error == plat::err::NoMoreItems) break;
    if (error != plat::err::Success) return error;
    const std::uint32_t child = DeleteRegistryTree(key.handle(), name);
    if (child != plat::err::Success) return child;
  }
  key.Close();
  return plat::RegDeleteKey(root, path.c_str());
}

}  // namespace uninstaller
