#pragma once
// The registry: hives of keys with typed values, in the shape of the Win32
// registry calls, so that code translated from the callers keeps its logic
// and its error numbers. New code mostly uses the typed RegKey (RegKey.h).
//
// Hives and roots. HKeyCurrentUser, HKeyLocalMachine and HKeyClassesRoot
// are kept (RegistryHives.h says where; the classes root is a hive of its
// own). HKeyUsers and HKeyCurrentConfig exist so that callers can name
// them, but hold nothing: every call on them gives err::InvalidHandle.
//
// Text. Key names, value names and string data are UTF-8 (std::string /
// char*): the callers' ANSI strings, converted by the caller where they are
// not plain ASCII. Sizes are in bytes. Key names compare without regard to
// case and keep the case they were first written with; a backslash
// separates levels (KeyName.h has the path rules). A value name may hold
// any character; a null or empty value name is the key's default value.
//
// Handles. RegOpenKey/RegCreateKey give a handle that RegCloseKey frees
// (RegKey does that for you). A null, closed or unknown handle, or one from
// before the last SelectRegistryBackend(), gives err::InvalidHandle. A
// handle keeps the access it was opened with: a call the access does not
// allow gives err::AccessDenied (values need regaccess::QueryValue to read,
// SetValue to write or delete; listing subkeys needs EnumerateSubKeys;
// creating a subkey needs CreateSubKey on the parent). Deleting needs no
// particular access. A handle whose key was deleted, here or by another
// program, gives err::KeyDeleted.
//
// Buffers follow the Win32 rules:
//  * data == nullptr with a size pointer: the size is returned, result 0;
//  * a buffer smaller than the data: err::MoreData (234), the needed size
//    in *dataSize, the buffer untouched;
//  * data without a size pointer: err::InvalidParameter.
// Strings are always terminated on a successful read, which the Win32 calls
// do not promise: a String or ExpandString value stored without its NUL is
// read with one NUL added, a MultiString value is read ending in two NULs
// (or as a single NUL when it is empty), and the size reported - also when
// only the size is asked for - counts those added NULs. So a buffer of the
// reported size always holds a terminated string, and data stored with its
// terminators reads back byte for byte. Every other type reads back exactly.
// Names in enumeration: *nameSize is the buffer's capacity including the
// terminator; on success it becomes the name's length without it; when the
// name does not fit, err::MoreData and *nameSize the capacity it needs.
//
// Writing. Each change is one transaction of the hive's database; two
// programs writing at once both keep their changes. A Dword value must be
// exactly 4 bytes and a Qword value 8 (else err::InvalidParameter); other
// types take any bytes. Enumeration ends with err::NoMoreItems (259),
// distinct from errors; subkeys come in case-insensitive name order, values
// in the order they were first written; each call sees the key as it is
// then (to delete while enumerating, keep reading index 0).
//
// Database failures: err::BadDbFormat (1009) when a hive's file is damaged
// or is not a registry database, err::RegistryIoFailed (1016) when it cannot
// be opened, read or written. RegLastErrorText() then names the file. A
// damaged file is never rewritten, replaced or deleted.
//
// Thread-safe. A process started with fork may use the registry (it opens
// its own database connections) unless it forked while another thread was
// inside a registry call.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/registry/RegData.h"
#include "platform/registry/RegistryHives.h"

namespace plat {

struct RegKeyObject;
using HKey = RegKeyObject*;

namespace detail {
extern RegKeyObject g_hkeyClassesRoot;
extern RegKeyObject g_hkeyCurrentUser;
extern RegKeyObject g_hkeyLocalMachine;
extern RegKeyObject g_hkeyUsers;
extern RegKeyObject g_hkeyCurrentConfig;
}  // namespace detail

inline constexpr HKey HKeyClassesRoot = &detail::g_hkeyClassesRoot;
inline constexpr HKey HKeyCurrentUser = &detail::g_hkeyCurrentUser;
inline constexpr HKey HKeyLocalMachine = &detail::g_hkeyLocalMachine;
inline constexpr HKey HKeyUsers = &detail::g_hkeyUsers;
inline constexpr HKey HKeyCurrentConfig = &detail::g_hkeyCurrentConfig;

using RegAccess = std::uint32_t;
namespace regaccess {
inline constexpr RegAccess QueryValue = 0x0001;
inline constexpr RegAccess SetValue = 0x0002;
inline constexpr RegAccess CreateSubKey = 0x0004;
inline constexpr RegAccess EnumerateSubKeys = 0x0008;
inline constexpr RegAccess Notify = 0x0010;
inline constexpr RegAccess CreateLink = 0x0020;
inline constexpr RegAccess Wow64_64Key = 0x0100;  // accepted and ignored: there is one view
inline constexpr RegAccess Wow64_32Key = 0x0200;
inline constexpr RegAccess Read = 0x20019;
inline constexpr RegAccess Write = 0x20006;
inline constexpr RegAccess AllAccess = 0xF003F;
}  // namespace regaccess

enum class RegDisposition : std::uint32_t { CreatedNewKey = 1, OpenedExistingKey = 2 };

// Opens `subKey` below `key` (null or empty: the key itself, as a new
// handle). *result is null on failure. Missing key: err::FileNotFound.
[[nodiscard]] ErrorCode RegOpenKey(HKey key, const char* subKey, RegAccess access, HKey* result);
// Opens `subKey`, creating it and any missing parent first.
[[nodiscard]] ErrorCode RegCreateKey(HKey key, const char* subKey, RegAccess access, HKey* result,
                                     RegDisposition* disposition = nullptr);
ErrorCode RegCloseKey(HKey key);

[[nodiscard]] ErrorCode RegQueryValue(HKey key, const char* valueName, RegValueType* type, void* data,
                                      std::uint32_t* dataSize);
[[nodiscard]] ErrorCode RegSetValue(HKey key, const char* valueName, RegValueType type, const void* data,
                                    std::uint32_t dataSize);
[[nodiscard]] ErrorCode RegDeleteValue(HKey key, const char* valueName);

// Deletes `subKey` (which must be named) and its values; a key with
// subkeys is refused with err::AccessDenied, as is a root.
[[nodiscard]] ErrorCode RegDeleteKey(HKey key, const char* subKey);
// Deletes `subKey` with everything below it; null or empty: deletes the
// values and subkeys of `key` itself and keeps the key.
[[nodiscard]] ErrorCode RegDeleteTree(HKey key, const char* subKey);

[[nodiscard]] ErrorCode RegEnumKey(HKey key, std::uint32_t index, char* name, std::uint32_t* nameSize);
[[nodiscard]] ErrorCode RegEnumValue(HKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                                     RegValueType* type, void* data, std::uint32_t* dataSize);
[[nodiscard]] ErrorCode RegQueryInfoKey(HKey key, RegKeyInfo* info);
// Makes the hive's committed changes durable in its file.
[[nodiscard]] ErrorCode RegFlushKey(HKey key);

// A readable text for the calling thread's last failed registry call; for
// database failures it names the hive's file.
[[nodiscard]] std::string RegLastErrorText();

// "HKEY_CURRENT_USER" or "HKCU" and the other roots, in any case; null for
// anything else. RegRootName gives the long name, or null for a non-root.
[[nodiscard]] HKey RegRootFromName(std::string_view name);
[[nodiscard]] const char* RegRootName(HKey root);
// Splits "HKCU\Software\NUV" into the root and "Software\NUV"; false when
// the text does not start with a root name.
[[nodiscard]] bool RegSplitRootPath(std::string_view text, HKey* root, std::string_view* path);

// Chooses where hives are kept (see RegistryHives.h); drops every hive.
void SelectRegistryBackend(RegistryBackend backend);
[[nodiscard]] RegistryBackend SelectedRegistryBackend();
// The database file of a root's hive (file backend); empty for a root that
// is not kept. Throws std::system_error when the folder cannot be made.
[[nodiscard]] std::filesystem::path RegistryHiveFile(HKey root);

}  // namespace plat
