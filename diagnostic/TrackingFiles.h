#pragma once
// The suite's tracking files (the trace logs in the temporary folder), as
// the diagnostic wizard lists them, and the paths it archives.
//
//   std::vector<nuvdiag::TrackingListing> rows = nuvdiag::ListTrackingFiles(temp);
//   std::vector<std::filesystem::path> files = nuvdiag::FilesToSend(temp, {0, 3});
//
// Seven rows, each a base name (relative to the temporary folder, without
// ".rlg") and its description's string id. The names are matched without
// regard to letter case, name by name, as on the system the table was
// written for: the programs write "Dravinsel.rlg", "NUVGPRS.rlg",
// "Pelxan.rlg" and "Velmoran/Log/kv_dvm.rlg" (the exact name wins when two
// differ only in case). A row is listed when its main
// file exists, and its previous generation ("<base>_.rlg") goes with it when
// that exists too (remembered for the run). The size is (s + 512) >> 10 KB,
// at least 1; a file that exists but can't be read is listed with the size
// "?" (and the error's text), so the page goes on. Files are looked at
// without following a link: a link is listed as unreadable and never sent.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nuvdiag {

struct TrackingFileRow {
  std::string_view baseName;
  std::uint32_t descriptionId;
};

inline constexpr std::array<TrackingFileRow, 7> kTrackingFiles = {{
    {"dravinsel", 7026},
    {"nuvgprs", 7027},
    {"WiFiStartup", 7027},
    {"NUVWDIAG", 7028},
    {"dravinselinst", 7029},
    {"velmoran/log/kv_dvm", 7040},
    {"pelxan", 7041},
}};

struct TrackingListing {
  int row = 0;
  std::string fileText;  // base name + ".rlg", lower case
  std::string sizeText;  // "N KB" or "?"
  bool readable = true;
  std::string error;     // the reason when not readable
  bool hasPrevious = false;
};

// The rows present in `temp`, in table order; `kbText` is the unit's text.
[[nodiscard]] std::vector<TrackingListing> ListTrackingFiles(const std::filesystem::path& temp,
                                                             std::string_view kbText = "KB");
// "N KB" for a file of `bytes`.
[[nodiscard]] std::string TrackingSizeText(std::uint64_t bytes, std::string_view kbText = "KB");
// The main file and, with `withPrevious`, the previous generation of each
// row given, in that order, under the names found in `temp`.
[[nodiscard]] std::vector<std::filesystem::path> FilesToSend(const std::filesystem::path& temp,
                                                             const std::vector<TrackingListing>& chosen);
[[nodiscard]] std::filesystem::path TrackingMainFile(const std::filesystem::path& temp, int row);
[[nodiscard]] std::filesystem::path TrackingPreviousFile(const std::filesystem::path& temp, int row);

}  // namespace nuvdiag
