#pragma once
// One open registry key for as long as the object lives, with the 32-bit
// reads and writes the application's start-up and shut-down need (the
// install values such as WiFiOption).
//
// Failure modes: when the key cannot be opened or created, no key is held,
// error() keeps the registry's error number (2 for a missing key without
// create), every GetDWORD answers its default and every SetDWORD answers 1.
#include <cstdint>
#include <string_view>

#include "platform/registry/RegKey.h"

namespace nuvgprs {

class CRegistryKey {
 public:
  // With `create`, the key is created when missing (and may then hold
  // sub-keys: the right to create them is added to `access`); without, an
  // existing key is opened.
  CRegistryKey(plat::HKey root, std::string_view subKey, plat::RegAccess access, bool create);

  [[nodiscard]] bool IsOpen() const { return key_.valid(); }
  [[nodiscard]] plat::ErrorCode error() const { return error_; }

  // The value as a 32-bit number; the default without a key, when the value
  // is missing or is not a 32-bit number.
  [[nodiscard]] std::uint32_t GetDWORD(std::string_view name, std::uint32_t defaultValue) const;
  // Writes a 32-bit number: 0, the registry's error number, or 1 without a key.
  [[nodiscard]] plat::ErrorCode SetDWORD(std::string_view name, std::uint32_t value);

 private:
  plat::RegKey key_;
  plat::ErrorCode error_ = plat::err::Success;
};

}  // namespace nuvgprs
