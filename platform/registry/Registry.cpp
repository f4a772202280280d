/*
 * Puts calls with C strings and caller-owned buffers in front of regcore, which does the work on
 * keys and values. Reads pass through a buffer kept per thread, then CopyOut and CopyName fill the
 * caller's memory or report the size it needs. Refusals made here go through Refuse, which also
 * stores the error text. The rest translates between root names and handles and passes the choice
 * of backend to RegistryHives.
 */
#include "platform/registry/Registry.h"

#include <strings.h>

#include <cstring>
#include <limits>

#include "platform/registry/RegistryCore.h"
#include "platform/registry/SqliteDb.h"

namespace plat {

namespace {

// A string_view must not be built from a null pointer, so null becomes the empty name.
std::string_view NameOf(const char* name) { return name ? std::string_view(name) : std::string_view(); }

ErrorCode Refuse(ErrorCode code) {
  SetRegistryErrorText(ErrorText(code));
  return code;
}

// Hands stored data to a Win32-style buffer, adding the terminators a
// string value lacks (see the header for the rule).
ErrorCode CopyOut(RegValueType type, const RegBytes& stored, void* data, std::uint32_t* dataSize) {
  // Without a size pointer the caller wants no data, and *data is not touched.
  if (!dataSize) return err::Success;
  const std::size_t padding = regdata::ReadPadding(type, stored.data(), stored.size());
  const std::size_t needed = stored.size() + padding;
  // Checked before the casts below, which would otherwise cut the size to 32 bits.
  if (needed > std::numeric_limits<std::uint32_t>::max()) return Refuse(err::MoreData);
  // The buffer stays untouched and *dataSize tells what to allocate. With a null data pointer the
  // call skips this and succeeds as a plain size query.
  if (data && *dataSize < needed) {
    *dataSize = static_cast<std::uint32_t>(needed);
    return Refuse(err::MoreData);
  }
  if (data) {
    auto* out = static_cast<std::uint8_t*>(data);
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes.
    if (!stored.empty()) std::memcpy(out, stored.data(), stored.size());
    std::memset(out + stored.size(), 0, padding);
  }
  *dataSize = static_cast<std::uint32_t>(needed);
  return err::Success;
}

// Copies a name with its terminator when it fits in *nameSize bytes.
ErrorCode CopyName(const std::string& text, char* name, std::uint32_t* nameSize) {
  // On input and on failure *nameSize counts the terminator, on success it does not: abc needs 4
  // and reports 3.
  if (text.size() + 1 > *nameSize) {
    *nameSize = static_cast<std::uint32_t>(text.size() + 1);
    return Refuse(err::MoreData);
  }
  std::memcpy(name, text.data(), text.size());
  name[text.size()] = '\0';
  *nameSize = static_cast<std::uint32_t>(text.size());
  return err::Success;
}

// The scratch buffer a read goes through before it reaches the caller's.
RegBytes& Scratch() {
  // One buffer per thread needs no lock and keeps its capacity between reads. Its content lasts
  // only until the next read on the same thread.
  thread_local RegBytes bytes;
  return bytes;
}

struct RootName {
  HKey key;
  const char* longName;
  const char* shortName;
};

constexpr RootName kRoots[] = {
    {HKeyClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},   {HKeyCurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {HKeyLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"}, {HKeyUsers, "HKEY_USERS", "HKU"},
    {HKeyCurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
};

// The length check comes first because the view need not end in a NUL.
bool SameAscii(std::string_view a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

}  // namespace

ErrorCode RegOpenKey(HKey key, const char* subKey, RegAccess access, HKey* result) {
  return regcore::Open(key, NameOf(subKey), access, result);
}

ErrorCode RegCreateKey(HKey key, const char* subKey, RegAccess access, HKey* result, RegDisposition* disposition) {
  bool created = false;
  const ErrorCode rc = regcore::Create(key, NameOf(subKey), access, result, &created);
  // After a failure *disposition keeps its old value.
  if (rc == err::Success && disposition) {
    *disposition = created ? RegDisposition::CreatedNewKey : RegDisposition::OpenedExistingKey;
  }
  return rc;
}

ErrorCode RegCloseKey(HKey key) { return regcore::Close(key); }

ErrorCode RegQueryValue(HKey key, const char* valueName, RegValueType* type, void* data, std::uint32_t* dataSize) {
  // Without a size there is no telling how much the buffer holds.
  if (data && !dataSize) return Refuse(err::InvalidParameter);
  RegValueType stored = 0;
  RegBytes& bytes = Scratch();
  // Without dataSize the scratch buffer is not filled and may still hold an earlier value; CopyOut
  // then returns before looking at it.
  const ErrorCode rc = regcore::Query(key, NameOf(valueName), &stored, dataSize ? &bytes : nullptr);
  if (rc != err::Success) return rc;
  // Set before the copy, so a caller whose buffer is too small still learns the type.
  if (type) *type = stored;
  return CopyOut(stored, bytes, data, dataSize);
}

ErrorCode RegSetValue(HKey key, const char* valueName, RegValueType type, const void* data, std::uint32_t dataSize) {
  return regcore::Set(key, NameOf(valueName), type, data, dataSize);
}

ErrorCode RegDeleteValue(HKey key, const char* valueName) { return regcore::DeleteValue(key, NameOf(valueName)); }

ErrorCode RegDeleteKey(HKey key, const char* subKey) {
  // A null name is refused here, whereas RegDeleteTree passes it on as an empty one.
  if (!subKey) return Refuse(err::InvalidParameter);
  return regcore::DeleteKey(key, subKey);
}

ErrorCode RegDeleteTree(HKey key, const char* subKey) { return regcore::DeleteTree(key, NameOf(subKey)); }

ErrorCode RegEnumKey(HKey key, std::uint32_t index, char* name, std::uint32_t* nameSize) {
  if (!name || !nameSize) return Refuse(err::InvalidParameter);
  std::string found;
  const ErrorCode rc = regcore::EnumKey(key, index, &found);
  if (rc != err::Success) return rc;
  return CopyName(found, name, nameSize);
}

ErrorCode RegEnumValue(HKey key, std::uint32_t index, char* name, std::uint32_t* nameSize, RegValueType* type,
                       void* data, std::uint32_t* dataSize) {
  if (!name || !nameSize || (data && !dataSize)) return Refuse(err::InvalidParameter);
  std::string found;
  RegValueType stored = 0;
  RegBytes& bytes = Scratch();
  const ErrorCode rc = regcore::EnumValue(key, index, &found, &stored, dataSize ? &bytes : nullptr);
  if (rc != err::Success) return rc;
  if (type) *type = stored;
  // The name goes first; when it does not fit, no data is copied, so the caller can repeat the
  // same index.
  const ErrorCode named = CopyName(found, name, nameSize);
  if (named != err::Success) {
    // Still tell the data size, so one retry with both buffers grown fits.
    (void)CopyOut(stored, bytes, nullptr, dataSize);
    return named;
  }
  return CopyOut(stored, bytes, data, dataSize);
}

ErrorCode RegQueryInfoKey(HKey key, RegKeyInfo* info) { return regcore::QueryInfo(key, info); }

ErrorCode RegFlushKey(HKey key) { return regcore::Flush(key); }

std::string RegLastErrorText() { return RegistryErrorText(); }

// Takes long and short names in any case; null means the name is no root.
HKey RegRootFromName(std::string_view name) {
  for (const auto& root : kRoots) {
    if (SameAscii(name, root.longName) || SameAscii(name, root.shortName)) return root.key;
  }
  return nullptr;
}

const char* RegRootName(HKey root) {
  for (const auto& r : kRoots) {
    if (r.key == root) return r.longName;
  }
  return nullptr;
}

// HKCU\Software\X gives the root HKCU and the path Software\X; without a backslash the path is
// empty. *path points into text, which must outlive it, and both outputs stay unchanged on
// failure.
bool RegSplitRootPath(std::string_view text, HKey* root, std::string_view* path) {
  const std::size_t slash = text.find('\\');
  const HKey found = RegRootFromName(text.substr(0, slash));
  if (!found) return false;
  *root = found;
  *path = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  return true;
}

void SelectRegistryBackend(RegistryBackend backend) { RegistryHives::Instance().Select(backend); }

RegistryBackend SelectedRegistryBackend() { return RegistryHives::Instance().selected(); }

std::filesystem::path RegistryHiveFile(HKey root) {
  HiveIndex hive;
  // A handle that is not a root gives an empty path.
  if (!regcore::HiveOfRoot(root, &hive)) return {};
  return RegistryHives::FileOf(hive);
}

}  // namespace plat
