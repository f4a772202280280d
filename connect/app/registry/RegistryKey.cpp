/*
 * Opens or creates the key once, in the constructor, and checks before each read or write that it
 * is held.
 */
#include "connect/app/registry/RegistryKey.h"

namespace nuvgprs {

// error_ copies key_'s error, so key_ must stay declared first: members are initialised in
// declaration order.
CRegistryKey::CRegistryKey(plat::HKey root, std::string_view subKey, plat::RegAccess access, bool create)
    : key_(create ? plat::RegKey::Create(root, subKey, access | plat::regaccess::CreateSubKey)
                  : plat::RegKey::Open(root, subKey, access)),
      error_(key_.error()) {}

std::uint32_t CRegistryKey::GetDWORD(std::string_view name, std::uint32_t defaultValue) const {
  if (!key_.valid()) return defaultValue;
  return key_.GetDword(name, defaultValue);
}

plat::ErrorCode CRegistryKey::SetDWORD(std::string_view name, std::uint32_t value) {
  if (!key_.valid()) return plat::err::InvalidFunction;
  return key_.SetDword(name, value);
}

}  // namespace nuvgprs
