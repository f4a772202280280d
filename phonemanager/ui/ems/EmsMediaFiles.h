#pragma once
// The files of the EMS media folders: which files a folder offers and how
// one is read.
//
// Failure modes: a missing or unreadable folder lists nothing; a file that
// is not a regular file or is larger than kMaxEmsMediaFile is not read (no
// media file of the libraries comes near that size).
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel {

inline constexpr std::size_t kMaxEmsMediaFile = 64 * 1024;

// The regular files of `folder` whose name starts with `prefix` and ends in
// `extension` (".bmp"; both without regard to case), sorted by name.
[[nodiscard]] std::vector<std::filesystem::path> ListEmsMediaFiles(const std::filesystem::path& folder,
                                                                   std::string_view prefix,
                                                                   std::string_view extension);

[[nodiscard]] bool ReadEmsMediaFile(const std::filesystem::path& path, std::string& content);

}  // namespace dravinsel
