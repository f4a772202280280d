/*
 * Finds the trace logs of a fixed table in a temporary folder, describes them for a list and
 * returns the paths to archive. ListTrackingFiles walks the table, and FilesToSend later takes the
 * chosen listings back. A listing carries its row number and no path, so both calls need the same
 * folder, and names are looked up again each time through the same case-blind search.
 */
#include "diagnostic/TrackingFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

namespace nuvdiag {
namespace {

bool TrackingExists(const std::filesystem::path& path) {
  // lstat looks at the entry itself, so a link whose target is missing still counts as existing.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal gets no end for b. The unsigned char
  // parameters matter, since tolower is undefined for negative values other than EOF.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// The entry of `folder` named `name` whatever its letter case: the exact
// name first, else the first of the others in name order (so the choice
// does not depend on the directory's order).
std::optional<std::string> FindNameNoCase(const std::filesystem::path& folder, const std::string& name) {
  if (TrackingExists(folder / name)) return name;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    // Keeps the smallest name in byte order, where capitals come first: "NUVGPRS.rlg" wins over
    // "Nuvgprs.rlg".
    if (SameNameNoCase(candidate, name) && (!found || candidate < *found)) found = candidate;
  }
  ::closedir(dir);
  return found;
}

// `relative` (names separated by "/") found in `temp` name by name without
// regard to case, the folders on the way real folders (never links); the
// path as written in the table when nothing matches.
std::filesystem::path ResolveNoCase(const std::filesystem::path& temp, std::string_view relative) {
  std::filesystem::path path = temp;
  const std::filesystem::path wanted{std::string(relative)};
  for (auto it = wanted.begin(); it != wanted.end(); ++it) {
    const bool last = std::next(it) == wanted.end();
    const std::optional<std::string> name = FindNameNoCase(path, it->string());
    if (!name) return temp / wanted;
    path /= *name;
    struct stat info {};
    // Each folder on the way must be a real directory, as lstat would report a link as a link. The
    // last name isn't checked here; callers examine it themselves.
    if (!last && (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) return temp / wanted;
  }
  return path;
}

}  // namespace

std::filesystem::path TrackingMainFile(const std::filesystem::path& temp, int row) {
  // at() throws std::out_of_range for a bad row, including a negative one, which the cast turns
  // into a huge index.
  return ResolveNoCase(temp, std::string(kTrackingFiles.at(static_cast<std::size_t>(row)).baseName) + ".rlg");
}

std::filesystem::path TrackingPreviousFile(const std::filesystem::path& temp, int row) {
  return ResolveNoCase(temp, std::string(kTrackingFiles.at(static_cast<std::size_t>(row)).baseName) + "_.rlg");
}

std::string TrackingSizeText(std::uint64_t bytes, std::string_view kbText) {
  // 1536 bytes give 2 KB, and an empty file gives 1 because of the lower bound.
  const std::uint64_t kb = std::max<std::uint64_t>((bytes + 512) >> 10, 1);
  return std::to_string(kb) + " " + std::string(kbText);
}

std::vector<TrackingListing> ListTrackingFiles(const std::filesystem::path& temp, std::string_view kbText) {
  std::vector<TrackingListing> rows;
  for (int r = 0; r < static_cast<int>(kTrackingFiles.size()); ++r) {
    const std::filesystem::path main = TrackingMainFile(temp, r);
    if (!TrackingExists(main)) continue;
    TrackingListing listing;
    listing.row = r;
    listing.fileText = std::string(kTrackingFiles[static_cast<std::size_t>(r)].baseName) + ".rlg";
    std::transform(listing.fileText.begin(), listing.fileText.end(), listing.fileText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    struct stat previous {};
    listing.hasPrevious = ::lstat(TrackingPreviousFile(temp, r).c_str(), &previous) == 0 && S_ISREG(previous.st_mode);
    // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO from blocking until a
    // writer appears. Type and size then come from the open descriptor, so they belong to the very
    // file that was opened.
    const int fd = ::open(main.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      listing.readable = false;
      listing.sizeText = "?";
      listing.error = fd < 0 ? std::strerror(errno) : "not a regular file";
    } else {
      listing.sizeText = TrackingSizeText(static_cast<std::uint64_t>(info.st_size), kbText);
    }
    if (fd >= 0) ::close(fd);
    rows.push_back(std::move(listing));
  }
  return rows;
}

std::vector<std::filesystem::path> FilesToSend(const std::filesystem::path& temp,
                                               const std::vector<TrackingListing>& chosen) {
  std::vector<std::filesystem::path> files;
  for (const TrackingListing& listing : chosen) {
    // Unreadable rows were listed for the user to see but are left out here, together with their
    // previous generation.
    if (!listing.readable) continue;
    files.push_back(TrackingMainFile(temp, listing.row));
    if (listing.hasPrevious) files.push_back(TrackingPreviousFile(temp, listing.row));
  }
  return files;
}

}  // namespace nuvdiag
