/*
 * Creates files and folders under random names, leaving it to the system call that creates them to
 * say whether a name is taken. One shared loop builds candidates and hands them to a callback that
 * opens or makes the entry; EEXIST brings a fresh name, and another error ends the attempt. The
 * caller's path is set only on success.
 */
#include "platform/files/TempNames.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/files/FileError.h"
#include "platform/files/Locations.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// Plenty for random names: a clash needs 2^48 files.
constexpr int kAttempts = 100;

// Six random bytes become twelve hex digits, 0xA7 giving "a7". getrandom may return fewer bytes
// than asked or be interrupted, hence the loop.
std::string RandomPart() {
  std::array<std::uint8_t, 6> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// A '/' would place the name in another folder, and a NUL would cut it short at the system call.
bool ValidPart(std::string_view part) {
  return part.find('/') == std::string_view::npos && part.find('\0') == std::string_view::npos;
}

std::string Extension(std::string_view ext) {
  if (ext.empty() || ext.front() == '.') return std::string(ext);
  return "." + std::string(ext);
}

// Calls make(candidate) with fresh names until one is not taken yet.
template <typename Make>
bool TryNames(const fs::path& folder, std::string_view prefix, std::string_view ext, fs::path& out, Make make) {
  if (!ValidPart(prefix) || !ValidPart(ext)) return Fail(err::InvalidName);
  const std::string extension = Extension(ext);
  for (int i = 0; i < kAttempts; ++i) {
    fs::path candidate = folder / (std::string(prefix) + RandomPart() + extension);
    if (make(candidate)) {
      out = std::move(candidate);
      return true;
    }
    // This reads the errno of the callback's own system call, so a callback must not disturb it
    // after failing.
    if (errno != EEXIST) return FailErrno(errno, candidate);
  }
  return Fail(err::FileExists);
}

}  // namespace

std::string TempFolderPath() {
  std::string path = LocationPath(Location::Temp).string();
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

UniqueFd CreateUniqueFile(const fs::path& folder, std::string_view prefix, std::string_view extension,
                          unsigned mode, fs::path& path) {
  UniqueFd fd;
  const bool ok = TryNames(folder, prefix, extension, path, [&](const fs::path& candidate) {
    // O_EXCL also fails with EEXIST on a link, even a dangling one. Assigning a failed descriptor
    // closes nothing, so errno survives for the caller.
    fd = UniqueFd(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    return static_cast<bool>(fd);
  });
  if (!ok) return UniqueFd();
  return fd;
}

std::optional<fs::path> CreateTempFile(std::string_view prefix, std::string_view extension) {
  fs::path path;
  UniqueFd fd = CreateUniqueFile(LocationPath(Location::Temp), prefix, extension, 0600, path);
  if (!fd) return std::nullopt;
  if (!fd.Close()) {
    // Saved first, since the unlink may overwrite errno.
    const int e = errno;
    ::unlink(path.c_str());
    (void)FailErrno(e, path);
    return std::nullopt;
  }
  return path;
}

std::optional<fs::path> CreateTempFolder(std::string_view prefix) {
  fs::path path;
  // mkdir fails with EEXIST on a taken name, so it needs no separate check.
  const bool ok = TryNames(LocationPath(Location::Temp), prefix, "", path,
                           [](const fs::path& candidate) { return ::mkdir(candidate.c_str(), 0700) == 0; });
  if (!ok) return std::nullopt;
  return path;
}

}  // namespace plat
