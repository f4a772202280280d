#pragma once
// An open registry key that closes itself, with typed reads and writes.
// This is the layer new code uses; Registry.h has the Win32-shaped calls
// and the rules both share (names, access, error numbers, databases).
//
//   auto key = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
//   std::string name = key.GetString("Name", "default");
//
// A RegKey that failed to open holds no key: error() says why, every read
// answers its default and every write answers that same error, so a chain
// of calls needs one check at the end.
//
// Reads with a default give the default when the value is missing, has
// another type or cannot be read; the Query* forms tell which. Types read:
//   GetString          String or ExpandString (not expanded), up to the first NUL
//   GetExpandedString  the same, with %VAR% of an ExpandString replaced from the environment
//   GetDword/GetQword  Dword / Qword values only
//   GetMultiString     MultiString, every item (empty ones too, see RegData.h)
//   GetBinary          the stored bytes of a value of any type
// A value of the wrong type gives err::InvalidData from the Query* forms.
// Strings written by SetString/SetExpandString carry their terminator.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"

namespace plat {

class RegKey {
 public:
  RegKey() = default;
  ~RegKey();
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  [[nodiscard]] static RegKey Open(HKey parent, std::string_view path, RegAccess access = regaccess::Read);
  // Opens the key, creating it and its missing parents first.
  [[nodiscard]] static RegKey Create(HKey parent, std::string_view path, RegAccess access = regaccess::AllAccess);

  [[nodiscard]] bool valid() const { return key_ != nullptr; }
  explicit operator bool() const { return valid(); }
  // Result of the open or create (err::InvalidHandle for a default-made key).
  [[nodiscard]] ErrorCode error() const { return error_; }
  // Whether Create made the key.
  [[nodiscard]] bool created() const { return created_; }
  [[nodiscard]] HKey handle() const { return key_; }
  void Close();

  [[nodiscard]] ErrorCode Query(std::string_view name, RegValueType* type, RegBytes* data) const;
  [[nodiscard]] ErrorCode QueryString(std::string_view name, std::string* out) const;
  [[nodiscard]] ErrorCode QueryDword(std::string_view name, std::uint32_t* out) const;
  [[nodiscard]] ErrorCode QueryQword(std::string_view name, std::uint64_t* out) const;
  [[nodiscard]] ErrorCode QueryMultiString(std::string_view name, std::vector<std::string>* out) const;
  [[nodiscard]] bool HasValue(std::string_view name) const;

  [[nodiscard]] std::string GetString(std::string_view name, std::string_view fallback = {}) const;
  [[nodiscard]] std::string GetExpandedString(std::string_view name, std::string_view fallback = {}) const;
  [[nodiscard]] std::uint32_t GetDword(std::string_view name, std::uint32_t fallback = 0) const;
  [[nodiscard]] std::uint64_t GetQword(std::string_view name, std::uint64_t fallback = 0) const;
  [[nodiscard]] std::vector<std::string> GetMultiString(std::string_view name, std::vector<std::string> fallback = {}) const;
  [[nodiscard]] RegBytes GetBinary(std::string_view name, RegBytes fallback = {}) const;

  [[nodiscard]] ErrorCode Set(std::string_view name, RegValueType type, const RegBytes& data);
  [[nodiscard]] ErrorCode SetString(std::string_view name, std::string_view value);
  [[nodiscard]] ErrorCode SetExpandString(std::string_view name, std::string_view value);
  [[nodiscard]] ErrorCode SetDword(std::string_view name, std::uint32_t value);
  [[nodiscard]] ErrorCode SetQword(std::string_view name, std::uint64_t value);
  [[nodiscard]] ErrorCode SetMultiString(std::string_view name, const std::vector<std::string>& items);
  [[nodiscard]] ErrorCode SetBinary(std::string_view name, const RegBytes& data);

  [[nodiscard]] ErrorCode DeleteValue(std::string_view name);
  [[nodiscard]] ErrorCode DeleteSubKey(std::string_view path);  // refused when it has subkeys
  [[nodiscard]] ErrorCode DeleteSubTree(std::string_view path);
  [[nodiscard]] ErrorCode Flush();

  // By index, as RegEnumKey/RegEnumValue: err::NoMoreItems past the end.
  [[nodiscard]] ErrorCode EnumSubKey(std::uint32_t index, std::string* name) const;
  [[nodiscard]] ErrorCode EnumValue(std::uint32_t index, std::string* name, RegValueType* type, RegBytes* data) const;
  // Names at the time of the call; empty when the key cannot be listed.
  [[nodiscard]] std::vector<std::string> SubKeyNames() const;
  [[nodiscard]] std::vector<std::string> ValueNames() const;

 private:
  RegKey(HKey key, ErrorCode error, bool created) : key_(key), error_(error), created_(created) {}
  HKey key_ = nullptr;
  ErrorCode error_ = err::InvalidHandle;
  bool created_ = false;
};

}  // namespace plat
