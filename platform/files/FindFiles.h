#pragma once
// Listing a folder by wildcard, and finding a file whatever the case of its
// name, as callers written against Windows' file system expect.
//
// Failures return false (or std::nullopt) with the Win32 error number as the
// last error: 3 for a missing folder, 267 for something that is no folder,
// 123 for a name holding '/' or NUL, 2 when no file of that name exists.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FileAttributes.h"

namespace plat {

struct FoundFile {
  std::string name;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  FileTime lastWrite = 0;
};

// The entries of `folder` whose names match `pattern` (Wildcard.h), sorted
// by name; "." and ".." are left out. No match is success with an empty list.
[[nodiscard]] bool FindFiles(const std::filesystem::path& folder, std::string_view pattern,
                             std::vector<FoundFile>& found);

// The path of the entry of `folder` called `name`: the exact name when it
// exists, else the first (by byte order) whose name differs only in the case
// of ASCII letters.
[[nodiscard]] std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& folder,
                                                                  std::string_view name);

}  // namespace plat
