#include "commserver/frameworklib/Directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text/Unicode.h"

namespace System::IO {
namespace {

// The entries of a directory (without "." and ".."), with whether each is a
// real directory (lstat: a link to one is not).
struct DirectoryEntryInfo {
  std::string name;
  bool directory;
};

std::optional<std::vector<DirectoryEntryInfo>> ListDirectoryEntries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<DirectoryEntryInfo> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::lstat((folder + name).c_str(), &info) != 0) continue;
    entries.push_back({name, S_ISDIR(info.st_mode)});
  }
  ::closedir(dir);
  return entries;
}

bool DeleteDirectoryTree(const std::string& path) {
  std::string folder = path;
  if (folder.empty() || folder.back() != '/') folder += '/';
  struct stat self {};
  if (::lstat(folder.substr(0, folder.size() - 1).c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) {
    // Not a directory (a link to one included): nothing of the tree is touched.
    return false;
  }
  const auto entries = ListDirectoryEntries(folder);
  if (!entries) return false;
  for (const DirectoryEntryInfo& entry : *entries) {
    if (!entry.directory) {
      (void)::unlink((folder + entry.name).c_str());  // failures are ignored
    } else if (entry.name.front() != '.') {
      (void)DeleteDirectoryTree(folder + entry.name);
    }
  }
  return ::rmdir(folder.c_str()) == 0;
}

// The wide form of a UTF-8 path within the length limit.
std::optional<std::u16string> WidePathWithinLimit(const char* path) {
  if (path == nullptr) return std::nullopt;
  auto wide = plat::Utf8ToWideStrict(path);
  if (!wide || wide->empty() || wide->size() > FDirectory::kMaxPathChars) return std::nullopt;
  return wide;
}

}  // namespace

bool FDirectory::Delete(const char* path, bool recursive) {
  const auto wide = WidePathWithinLimit(path);
  if (!wide) return false;
  if (recursive) return DeleteT(wide->c_str());
  struct stat info {};
  if (::lstat(path, &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return ::unlink(path) == 0;
}

bool FDirectory::DeleteT(const char16_t* path) {
  if (path == nullptr) return false;
  return DeleteDirectoryTree(plat::WideToUtf8(std::u16string_view(path)));
}

}  // namespace System::IO
