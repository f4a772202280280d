/*
 * Maps errno to a Win32 number, looking at the parent folder again when a name is missing and
 * leaving the ordinary cases to ErrorFromErrno.
 */
#include "platform/files/FileError.h"

#include <sys/stat.h>

#include <cerrno>

namespace plat {

ErrorCode ErrorForPath(int errnoValue, const std::filesystem::path& path) {
  switch (errnoValue) {
    case ENOENT: {
      const std::filesystem::path parent = path.parent_path();
      struct stat st {};
      // A bare name has no parent to test, so it counts as a missing file.
      if (!parent.empty() && ::stat(parent.c_str(), &st) != 0) return err::PathNotFound;
      return err::FileNotFound;
    }
    case EISDIR: return err::AccessDenied;
    case EFBIG: return err::DiskFull;
    case ELOOP: return err::BadPathname;
    default: return ErrorFromErrno(errnoValue);
  }
}

}  // namespace plat
