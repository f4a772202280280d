/*
 * Lists the matching files of a media folder and reads one of them within a size limit. The two
 * functions share no state, so reading checks the type and size of the path again rather than
 * relying on an earlier listing.
 */
#include "phonemanager/ui/ems/EmsMediaFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/files/FileContent.h"

namespace dravinsel {

namespace {

bool EmsNameStartsWith(std::string_view name, std::string_view start, bool atEnd) {
  if (name.size() < start.size()) return false;
  const std::string_view part = atEnd ? name.substr(name.size() - start.size()) : name.substr(0, start.size());
  return std::equal(part.begin(), part.end(), start.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::vector<std::filesystem::path> ListEmsMediaFiles(const std::filesystem::path& folder, std::string_view prefix,
                                                     std::string_view extension) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Prefix and extension must not share characters of the name, so it has to be at least as long
    // as both together.
    if (name.size() < prefix.size() + extension.size()) continue;
    if (!EmsNameStartsWith(name, prefix, false) || !EmsNameStartsWith(name, extension, true)) continue;
    // A separate error code, so that one entry whose type cannot be told is skipped without ending
    // the listing.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    files.push_back(it->path());
  }
  // Directory iteration has no defined order.
  std::sort(files.begin(), files.end());
  return files;
}

bool ReadEmsMediaFile(const std::filesystem::path& path, std::string& content) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::size_t>(st.st_size) > kMaxEmsMediaFile) return false;
  if (!plat::ReadWholeFile(path, content)) return false;
  // The file may have grown between the stat and the read.
  return content.size() <= kMaxEmsMediaFile;
}

}  // namespace dravinsel
