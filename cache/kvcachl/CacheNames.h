#pragma once
// What the cache accepts as the names it turns into files and folders, and
// as identifiers it keeps. A phone reports its serial number, its objects'
// ids and extensions; the root and device files name folders and files.
// None of them may lead outside the cache's folders.
#include <filesystem>
#include <string>
#include <string_view>

#include "cache/kvcachl/CacheExport.h"

namespace kvcache::names {

// An IMEI names the device file: 1 to 63 of [0-9A-Za-z-].
[[nodiscard]] KVCACHL_API bool IsAcceptedImei(std::string_view imei);
// An extension (one leading "." allowed) ends the object's four file names:
// 1 to 16 of [A-Za-z0-9_] after the dot.
[[nodiscard]] KVCACHL_API bool IsAcceptedExtension(std::string_view extension);
// An object id: 1 to 254 bytes, valid UTF-8, no control character, no
// double quote and no square bracket.
[[nodiscard]] KVCACHL_API bool IsAcceptedObjectId(std::string_view id);
// A name of a file inside a folder: not empty, no "/" or "\", not "." or "..".
[[nodiscard]] KVCACHL_API bool IsPlainFileName(std::string_view name);
// A folder path relative to the cache root ("\" or "/" separators): not
// empty, not absolute, no drive, no "." or ".." step.
[[nodiscard]] KVCACHL_API bool IsRelativeInside(std::string_view path);

// Where the files of a phone that the cache can no longer list are set
// aside, below the root folder: never inside a phone's folder, which goes
// with the phone.
inline constexpr const char* kSetAsideFolder = "set-aside\\";
// Tells whoever opens the root next that a phone's files were set aside:
// "<folder>.notice" beside the folder, lines "imei=", "screen-name=" and
// "folder=" (UTF-8); the reader shows it once and removes it.
KVCACHL_API bool WriteSetAsideNotice(const std::filesystem::path& notice, const std::string& imei,
                                     const std::string& screenName, const std::filesystem::path& folder);

}  // namespace kvcache::names
