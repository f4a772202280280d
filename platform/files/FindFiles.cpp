/*
 * Reads a folder through one directory stream and reports failures through the last error. Both
 * searches open the folder with OpenFolder and walk it with ForEachEntry, which hands each name to
 * a small callback. FindFiles first collects and sorts the matching names, then looks up each
 * one's details while the stream is still open. FindFileNoCase walks the folder only when the
 * exact name is not there.
 */
#include "platform/files/FindFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/files/FileError.h"
#include "platform/files/Wildcard.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

DirPtr OpenFolder(const fs::path& folder) {
  DirPtr dir(::opendir(folder.c_str()));
  if (dir) return dir;
  if (errno == ENOENT) (void)Fail(err::PathNotFound);
  else if (errno == ENOTDIR) (void)Fail(fileerr::DirectoryName);
  else (void)FailErrno(errno, folder);
  return dir;
}

// Calls visit(name) for each entry but "." and "..".
template <typename Visit>
bool ForEachEntry(DIR* dir, const fs::path& folder, Visit visit) {
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared before every call, because the visitor may have left an old value in it.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(name);
    errno = 0;
  }
  if (errno != 0) return FailErrno(errno, folder);
  return true;
}

FoundFile Describe(int folderFd, std::string_view name) {
  FoundFile f;
  f.name = std::string(name);
  struct stat st {};
  // A link is described by what it points to; a dangling one falls back to the link itself. If
  // both lookups fail, for example because the entry was deleted after the listing, it is still
  // returned, with size and time 0.
  if (::fstatat(folderFd, f.name.c_str(), &st, 0) != 0 &&
      ::fstatat(folderFd, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    f.attributes = AttributesFromMode(name, 0);
    return f;
  }
  f.attributes = AttributesFromMode(name, st.st_mode);
  f.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  f.lastWrite = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return f;
}

bool ValidName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

bool FindFiles(const fs::path& folder, std::string_view pattern, std::vector<FoundFile>& found) {
  found.clear();
  DirPtr dir = OpenFolder(folder);
  if (!dir) return false;
  std::vector<std::string> names;
  const bool listed = ForEachEntry(dir.get(), folder, [&](std::string_view name) {
    if (WildcardMatch(pattern, name)) names.emplace_back(name);
  });
  if (!listed) return false;
  std::sort(names.begin(), names.end());
  // Names are looked up relative to the open descriptor, so they still refer to the listed folder
  // if its path is renamed meanwhile.
  for (const std::string& name : names) found.push_back(Describe(::dirfd(dir.get()), name));
  return true;
}

std::optional<fs::path> FindFileNoCase(const fs::path& folder, std::string_view name) {
  if (!ValidName(name)) {
    (void)Fail(err::InvalidName);
    return std::nullopt;
  }
  const fs::path exact = folder / std::string(name);
  struct stat st {};
  // lstat lets a dangling link with the exact name count as found.
  if (::lstat(exact.c_str(), &st) == 0) return exact;

  DirPtr dir = OpenFolder(folder);
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  const bool listed = ForEachEntry(dir.get(), folder, [&](std::string_view entry) {
    // readdir gives no useful order, so the smallest match is kept: for "readme", "README" beats
    // "Readme" because 'E' (0x45) sorts before 'e' (0x65).
    if (NamesEqualNoCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
  });
  if (!listed) return std::nullopt;
  if (!best) {
    (void)Fail(err::FileNotFound);
    return std::nullopt;
  }
  return folder / *best;
}

}  // namespace plat
