#include "platform/library/TrustedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace plat {

namespace fs = std::filesystem;

namespace {

ErrorCode Refuse(ErrorCode code, std::string& why, std::string reason) {
  why = std::move(reason);
  return code;
}

std::string OwnerUnsafe(const fs::path& p, const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    return p.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  }
  return {};
}

// Empty when `p` is safe, else what is wrong with it. `stickyOk` says that
// the component below `p` on our path belongs to root or to us, which is
// what makes a sticky folder safe: others may add names to it, but may not
// rename, remove or replace one that is not theirs.
std::string Unsafe(const fs::path& p, const struct stat& st, bool stickyOk) {
  if (std::string bad = OwnerUnsafe(p, st); !bad.empty()) return bad;
  if ((st.st_mode & (S_IWOTH | S_IWGRP)) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && stickyOk) return {};
  if (st.st_mode & S_IWOTH) return p.string() + " can be written by every user";
  if (st.st_mode & S_IWGRP) return p.string() + " can be written by its group";
  return {};
}

}  // namespace

ErrorCode CheckTrustedCodePath(const fs::path& path, fs::path& resolved, std::string& why) {
  if (!path.is_absolute()) return Refuse(err::AccessDenied, why, "\"" + path.string() + "\" is not a full path");

  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) {
    const int e = errno;
    const ErrorCode code = (e == ENOENT || e == ENOTDIR) ? err::ModNotFound : err::AccessDenied;
    return Refuse(code, why, path.string() + ": " + std::strerror(e));
  }
  resolved = real.get();

  struct stat st {};
  if (::stat(resolved.c_str(), &st) != 0) return Refuse(err::ModNotFound, why, resolved.string() + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Refuse(err::AccessDenied, why, resolved.string() + " is not a file");
  if (std::string bad = Unsafe(resolved, st, false); !bad.empty()) return Refuse(err::AccessDenied, why, bad);

  // Every component below the folder being looked at has passed the owner
  // check by the time we get there (the walk goes upwards).
  for (fs::path dir = resolved.parent_path();; dir = dir.parent_path()) {
    if (::stat(dir.c_str(), &st) != 0) return Refuse(err::AccessDenied, why, dir.string() + ": " + std::strerror(errno));
    if (std::string bad = Unsafe(dir, st, true); !bad.empty()) return Refuse(err::AccessDenied, why, bad);
    if (dir == dir.root_path()) break;
  }
  return err::Success;
}

}  // namespace plat
