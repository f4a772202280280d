#pragma once
// The application's profile in the registry: named sections (sub-keys) of
// the user's application key, with integer and text entries, read and
// written the way every Part of the phone manager does through the
// application object.
//
//   CAppProfile profile;  // HKCU "Software\NUV\Dravinsel"
//   int period = profile.GetProfileInt("Settings", "BackInfoTimeout", 50000);
//
// Integers are 32-bit numbers (negative ones stored as their unsigned
// form), texts are strings. A read gives its default when the entry is
// missing, has another type or the registry cannot be read.
//
// Failure modes: writes return the registry's error number (0 on success).
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/RegKey.h"

namespace dravinsel {

inline constexpr const char* kAppRegistryKey = "Software\\NUV\\Dravinsel";

class CAppProfile {
 public:
  explicit CAppProfile(plat::HKey root = plat::HKeyCurrentUser, std::string appKey = kAppRegistryKey);

  [[nodiscard]] int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const;
  [[nodiscard]] std::string GetProfileString(std::string_view section, std::string_view entry,
                                             std::string_view defaultValue) const;
  [[nodiscard]] plat::ErrorCode WriteProfileInt(std::string_view section, std::string_view entry, int value);
  // No value deletes the entry.
  [[nodiscard]] plat::ErrorCode WriteProfileString(std::string_view section, std::string_view entry,
                                                   std::optional<std::string_view> value);

  [[nodiscard]] std::string SectionPath(std::string_view section) const;
  [[nodiscard]] plat::HKey root() const { return root_; }

 private:
  plat::HKey root_;
  std::string appKey_;
};

}  // namespace dravinsel
