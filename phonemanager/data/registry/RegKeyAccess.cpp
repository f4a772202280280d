/*
 * Wraps one open registry key for typed reads and writes, and offers static operations on whole
 * key trees. The member operations use the key that Open stored and leave their outcome in error_,
 * so error() speaks of the latest one only. The static operations neither use that key nor change
 * error_; they open what they need from a root and a path and return the error number.
 */
#include "phonemanager/data/registry/RegKeyAccess.h"

#include "platform/text/CaseMapping.h"

namespace dravinsel {
namespace {

// Copies the values and sub-keys of `from` into `to`, depth first.
plat::ErrorCode CopyContent(const plat::RegKey& from, plat::RegKey& to) {
  // Stops at the first error and leaves what was already copied; CopyTree decides whether to
  // remove it.
  for (const std::string& name : from.ValueNames()) {
    plat::RegValueType type = 0;
    plat::RegBytes data;
    // Type and raw bytes are passed on as they are, so values of every type go through the same
    // path.
    if (const plat::ErrorCode e = from.Query(name, &type, &data); e != plat::err::Success) return e;
    if (const plat::ErrorCode e = to.Set(name, type, data); e != plat::err::Success) return e;
  }
  for (const std::string& name : from.SubKeyNames()) {
    const plat::RegKey source = plat::RegKey::Open(from.handle(), name, plat::regaccess::Read);
    if (!source) return source.error();
    plat::RegKey target = plat::RegKey::Create(to.handle(), name, plat::regaccess::AllAccess);
    if (!target) return target.error();
    if (const plat::ErrorCode e = CopyContent(source, target); e != plat::err::Success) return e;
  }
  return plat::err::Success;
}

// The character after the base must be a backslash: "A\Profile_1\Sub" is inside "A\Profile_1", but
// "A\Profile_10" is not. Expects both paths without outer backslashes.
bool IsSameOrInside(std::string_view path, std::string_view base) {
  if (path.size() < base.size() || !plat::AnsiEqualNoCase(path.substr(0, base.size()), base, plat::kCodePageUtf8)) {
    return false;
  }
  return path.size() == base.size() || path[base.size()] == '\\';
}

std::string_view TrimSlashes(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return path;
}

}  // namespace

// Replaces the key held before, even when opening fails.
bool CRegKeyAccess::Open(plat::HKey root, std::string_view subKey, plat::RegAccess access, bool create) {
  key_ = create ? plat::RegKey::Create(root, subKey, access | plat::regaccess::CreateSubKey)
                : plat::RegKey::Open(root, subKey, access);
  error_ = key_.error();
  return key_.valid();
}

// The default is returned for any failure, so only error() tells a missing value from a stored one
// that equals the default.
std::uint32_t CRegKeyAccess::ReadDword(std::string_view name, std::uint32_t defaultValue) {
  if (!key_) {
    error_ = kErrorBadKey;
    return defaultValue;
  }
  std::uint32_t value = 0;
  error_ = key_.QueryDword(name, &value);
  return error_ == plat::err::Success ? value : defaultValue;
}

std::string CRegKeyAccess::ReadString(std::string_view name, std::string_view defaultValue) {
  if (!key_) {
    error_ = kErrorBadKey;
    return std::string(defaultValue);
  }
  std::string value;
  error_ = key_.QueryString(name, &value);
  return error_ == plat::err::Success ? value : std::string(defaultValue);
}

bool CRegKeyAccess::WriteString(std::string_view name, std::string_view text) {
  error_ = key_ ? key_.SetString(name, text) : kErrorBadKey;
  return error_ == plat::err::Success;
}

bool CRegKeyAccess::WriteDword(std::string_view name, std::uint32_t value) {
  error_ = key_ ? key_.SetDword(name, value) : kErrorBadKey;
  return error_ == plat::err::Success;
}

bool CRegKeyAccess::DeleteValue(std::string_view name) {
  error_ = key_ ? key_.DeleteValue(name) : kErrorBadKey;
  return error_ == plat::err::Success;
}

bool CRegKeyAccess::DeleteValuesWithPrefix(std::string_view prefix) {
  if (!key_) {
    error_ = kErrorBadKey;
    return false;
  }
  // The names are asked for once, ahead of the deletions. The first failed deletion ends the loop,
  // with earlier ones already done.
  for (const std::string& name : key_.ValueNames()) {
    // The length test keeps a name shorter than the prefix from being compared; an empty prefix
    // matches every value.
    if (name.size() < prefix.size() ||
        !plat::AnsiEqualNoCase(std::string_view(name).substr(0, prefix.size()), prefix, plat::kCodePageUtf8)) {
      continue;
    }
    error_ = key_.DeleteValue(name);
    if (error_ != plat::err::Success) return false;
  }
  // Set here because, when no name matches, error_ would still hold the result of an earlier
  // operation.
  error_ = plat::err::Success;
  return true;
}

plat::ErrorCode CRegKeyAccess::DeleteTree(plat::HKey root, std::string_view subKey) {
  // An empty path, or one of backslashes only, names the root itself, and the call would then be
  // aimed at everything below it.
  if (TrimSlashes(subKey).empty()) return kErrorBadKey;
  const std::string path(subKey);
  return plat::RegDeleteTree(root, path.c_str());
}

plat::ErrorCode CRegKeyAccess::RenameSubKeys(plat::HKey root, std::string_view parentKey,
                                             std::span<const plat::SubKeyRename> renames) {
  const plat::RegKey parent = plat::RegKey::Open(root, TrimSlashes(parentKey), plat::regaccess::AllAccess);
  if (!parent) return parent.error();
  return plat::regcore::RenameSubKeys(parent.handle(), renames);
}

plat::ErrorCode CRegKeyAccess::CopyTree(plat::HKey sourceRoot, std::string_view sourceKey, plat::HKey targetRoot,
                                        std::string_view targetKey) {
  if (targetRoot == nullptr) targetRoot = sourceRoot;
  sourceKey = TrimSlashes(sourceKey);
  targetKey = TrimSlashes(targetKey);
  if (targetKey.empty()) return kErrorBadKey;
  // Compared after trimming, so outer backslashes cannot hide a match. Without this test the copy
  // would go on finding the keys it is just creating inside its own source.
  if (targetRoot == sourceRoot && IsSameOrInside(targetKey, sourceKey)) return kErrorBadKey;
  const plat::RegKey source = plat::RegKey::Open(sourceRoot, sourceKey, plat::regaccess::Read);
  if (!source) return source.error();
  plat::RegKey target = plat::RegKey::Create(targetRoot, targetKey, plat::regaccess::AllAccess);
  if (!target) return target.error();
  // Remembered so that a failed copy removes only a key this call created. A target that was there
  // before is merged into: equal names are overwritten, other values stay, and after a failure it
  // keeps what was copied so far.
  const bool madeTarget = target.created();
  const plat::ErrorCode error = CopyContent(source, target);
  if (error != plat::err::Success && madeTarget) {
    // The handle is given up before the key it refers to is deleted. The result of the deletion is
    // dropped, so the caller gets the copy's error.
    target.Close();
    (void)DeleteTree(targetRoot, targetKey);
  }
  return error;
}

}  // namespace dravinsel
