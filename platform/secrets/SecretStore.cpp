#include "platform/secrets/SecretStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/core/Errors.h"
#include "platform/files/Locations.h"
#include "platform/files/UniqueFd.h"
#include "platform/secrets/SecretFileFormat.h"

namespace plat {
namespace {

bool ValidScope(std::string_view scope) {
  if (scope.empty() || scope.size() > 64 || scope.front() == '.') return false;
  for (char c : scope) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool Fail(ErrorCode code) {
  SetLastError(code);
  return false;
}

bool FailErrno() { return Fail(ErrorFromErrno(errno)); }

// Owned by us, not a link, nothing for group or others.
bool IsPrivate(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0; }

bool EnsurePrivateFolder(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return FailErrno();
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return FailErrno();
  if (!S_ISDIR(st.st_mode) || !IsPrivate(st)) return Fail(err::AccessDenied);
  return true;
}

std::filesystem::path SecretsFolder() { return LocationPath(Location::UserConfig) / "secrets"; }

// Reads the file into `entries`; a missing file is an empty store.
bool ReadEntries(const std::filesystem::path& file, SecretEntries& entries) {
  entries.clear();
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return true;
    if (errno == ELOOP) return Fail(err::AccessDenied);
    return FailErrno();
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FailErrno();
  if (!S_ISREG(st.st_mode) || !IsPrivate(st)) return Fail(err::AccessDenied);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno();
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 4 * 1024 * 1024) return Fail(err::InvalidData);
  }
  if (!ParseSecretFile(text, entries)) return Fail(err::InvalidData);
  return true;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReplaceFile(const std::filesystem::path& dir, const std::filesystem::path& file, std::string_view text) {
  std::string temp = (dir / ".secrets-XXXXXX").string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));  // mode 0600
  if (!fd) return FailErrno();
  const bool written = WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
  const int savedErrno = errno;
  if (!fd.Close() || !written) {
    ::unlink(temp.c_str());
    return Fail(ErrorFromErrno(written ? errno : savedErrno));
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(temp.c_str());
    return Fail(ErrorFromErrno(renameErrno));
  }
  UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd) (void)::fsync(dirFd.get());
  return true;
}

// Holds the store's lock file for the length of one read-modify-write.
class StoreLock {
 public:
  explicit StoreLock(const std::filesystem::path& lockFile)
      : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (!fd_) return;
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        fd_.Reset();
        return;
      }
    }
  }
  [[nodiscard]] bool held() const { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;
};

}  // namespace

SecretStore::SecretStore(std::string scope) : scope_(std::move(scope)), validScope_(ValidScope(scope_)) {}

std::filesystem::path SecretStore::FilePath() const { return SecretsFolder() / (scope_ + ".secrets"); }

std::optional<std::string> SecretStore::Get(std::string_view name) const {
  if (!validScope_) {
    Fail(err::InvalidName);
    return std::nullopt;
  }
  const std::filesystem::path dir = SecretsFolder();
  if (!EnsurePrivateFolder(dir)) return std::nullopt;
  SecretEntries entries;
  if (!ReadEntries(dir / (scope_ + ".secrets"), entries)) return std::nullopt;
  const auto it = entries.find(std::string(name));
  if (it == entries.end()) {
    Fail(err::FileNotFound);
    return std::nullopt;
  }
  SetLastError(err::Success);
  return it->second;
}

bool SecretStore::Put(std::string_view name, std::string_view value) {
  if (value.size() > kMaxValueBytes) return Fail(err::InvalidParameter);
  return Change(name, &value);
}

bool SecretStore::Remove(std::string_view name) { return Change(name, nullptr); }

bool SecretStore::Change(std::string_view name, const std::string_view* value) {
  if (!validScope_) return Fail(err::InvalidName);
  if (name.empty() || name.size() > kMaxNameBytes) return Fail(err::InvalidParameter);
  const std::filesystem::path dir = SecretsFolder();
  if (!EnsurePrivateFolder(dir)) return false;
  StoreLock lock(dir / (scope_ + ".lock"));
  if (!lock.held()) return FailErrno();
  const std::filesystem::path file = dir / (scope_ + ".secrets");
  SecretEntries entries;
  if (!ReadEntries(file, entries)) return false;
  const std::string key(name);
  if (value == nullptr) {
    if (entries.erase(key) == 0) {
      SetLastError(err::Success);
      return true;  // nothing to rewrite
    }
  } else {
    entries[key] = std::string(*value);
  }
  if (!ReplaceFile(dir, file, FormatSecretFile(entries))) return false;
  SetLastError(err::Success);
  return true;
}

}  // namespace plat
