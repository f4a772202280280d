/*
 * Maps section and entry names to registry values below one application key. The object holds just
 * the root and the key's path; each read or write opens the section's key anew, so no state is
 * carried between calls. Reads turn every failure into the caller's default, while writes hand the
 * error number back.
 */
#include "phonemanager/shell/settings/AppProfile.h"

namespace dravinsel {

CAppProfile::CAppProfile(plat::HKey root, std::string appKey) : root_(root), appKey_(std::move(appKey)) {}

std::string CAppProfile::SectionPath(std::string_view section) const { return appKey_ + "\\" + std::string(section); }

int CAppProfile::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const {
  const plat::RegKey key = plat::RegKey::Open(root_, SectionPath(section), plat::regaccess::QueryValue);
  std::uint32_t value = 0;
  if (!key || key.QueryDword(entry, &value) != plat::err::Success) return defaultValue;
  // The stored number is unsigned, so the cast restores the sign: 4294967276 comes back as -20.
  return static_cast<int>(value);
}

std::string CAppProfile::GetProfileString(std::string_view section, std::string_view entry,
                                          std::string_view defaultValue) const {
  const plat::RegKey key = plat::RegKey::Open(root_, SectionPath(section), plat::regaccess::QueryValue);
  std::string value;
  if (!key || key.QueryString(entry, &value) != plat::err::Success) return std::string(defaultValue);
  return value;
}

plat::ErrorCode CAppProfile::WriteProfileInt(std::string_view section, std::string_view entry, int value) {
  // Create instead of Open lets the first write into a section make its key.
  plat::RegKey key = plat::RegKey::Create(root_, SectionPath(section), plat::regaccess::Write);
  if (!key) return key.error();
  return key.SetDword(entry, static_cast<std::uint32_t>(value));
}

plat::ErrorCode CAppProfile::WriteProfileString(std::string_view section, std::string_view entry,
                                                std::optional<std::string_view> value) {
  // Deletion uses Open so that it does not create a section just to remove something from it. A
  // missing key or entry is already the wanted result and counts as success. An empty text is a
  // value, not a deletion, and is stored below.
  if (!value) {
    plat::RegKey key = plat::RegKey::Open(root_, SectionPath(section), plat::regaccess::SetValue);
    if (!key) return key.error() == plat::err::FileNotFound ? plat::err::Success : key.error();
    const plat::ErrorCode e = key.DeleteValue(entry);
    return e == plat::err::FileNotFound ? plat::err::Success : e;
  }
  plat::RegKey key = plat::RegKey::Create(root_, SectionPath(section), plat::regaccess::Write);
  if (!key) return key.error();
  return key.SetString(entry, *value);
}

}  // namespace dravinsel
