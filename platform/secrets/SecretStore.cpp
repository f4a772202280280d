/*
 * Keeps named secrets for one scope, in the session's Secret Service when there is one and
 * otherwise in a private file. The choice is made anew in each operation, so a value may still be
 * in the file after a service has appeared; reads and removals therefore look in both places.
 * Changes to the file go through ChangeFile, which locks, reads, edits and replaces. Reading takes
 * no lock, since the rename shows a reader either the old file or the new one, whole.
 */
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
#include "platform/secrets/SecretService.h"

namespace plat {
namespace {

// The scope becomes part of a file name. Refusing '/' and a leading '.' keeps a scope such as
// "../up" from leaving the secrets folder.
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

// Reads errno, so it has to come straight after the failing call, before anything else can change
// it.
bool FailErrno() { return Fail(ErrorFromErrno(errno)); }

// Owned by us, not a link, nothing for group or others.
bool IsPrivate(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0; }

// Tries to create first and checks afterwards, so an existing folder and a new one pass the same
// test. Only the last part of the path is made.
bool EnsurePrivateFolder(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return FailErrno();
  struct stat st {};
  // lstat looks at a link itself, which then fails the directory test instead of being followed.
  if (::lstat(dir.c_str(), &st) != 0) return FailErrno();
  if (!S_ISDIR(st.st_mode) || !IsPrivate(st)) return Fail(err::AccessDenied);
  return true;
}

std::filesystem::path SecretsFolder() { return LocationPath(Location::UserConfig) / "secrets"; }

// Reads the file into `entries`; a missing file is an empty store.
bool ReadEntries(const std::filesystem::path& file, SecretEntries& entries) {
  entries.clear();
  // O_NOFOLLOW makes a link at the file's own name fail with ELOOP. Owner and mode are then read
  // from the open descriptor, so what is checked is the very file that is read, even if the name
  // is changed meanwhile.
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
    // Tested after each piece of at most 4096 bytes, so memory use stays bounded whatever the
    // file's size.
    if (text.size() > 4 * 1024 * 1024) return Fail(err::InvalidData);
  }
  // A file that exists but is empty has no header and counts as damaged, unlike a missing one.
  if (!ParseSecretFile(text, entries)) return Fail(err::InvalidData);
  return true;
}

// write may take fewer bytes than asked; the rest is tried again. On failure errno is left for the
// caller.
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

// The order matters: the text is written and flushed before the rename, so the real name does not
// come to stand for unfinished contents. The temporary file is in the same folder because rename
// cannot cross file systems.
bool ReplaceFile(const std::filesystem::path& dir, const std::filesystem::path& file, std::string_view text) {
  std::string temp = (dir / ".secrets-XXXXXX").string();
  // mkostemp writes the chosen name over the X's in temp, which the later unlink and rename use.
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));  // mode 0600
  if (!fd) return FailErrno();
  const bool written = WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
  // Closing and unlinking may overwrite the errno of a failed write or flush.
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
  // Flushes the folder entry, so the rename itself survives a crash. A failure here is not
  // reported, as the new file is already in place.
  if (dirFd) (void)::fsync(dirFd.get());
  return true;
}

// Holds the store's lock file for the length of one read-modify-write.
class StoreLock {
 public:
  // Waits until no other holder is left; a signal just restarts the wait. The lock is on a file of
  // its own because ReplaceFile puts a new file under the store's name, and a lock on the old one
  // would no longer keep others out. Closing the descriptor releases it.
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

// ValidScope reads the member, not the moved-from parameter; this relies on scope_ being declared
// before validScope_.
SecretStore::SecretStore(std::string scope) : scope_(std::move(scope)), validScope_(ValidScope(scope_)) {}

std::filesystem::path SecretStore::FilePath() const { return SecretsFolder() / (scope_ + ".secrets"); }

bool SecretStore::UsesSecretService() { return secretservice::Available(); }

std::optional<std::string> SecretStore::Get(std::string_view name) const {
  if (!validScope_) {
    Fail(err::InvalidName);
    return std::nullopt;
  }
  if (secretservice::Available()) {
    bool failed = false;
    auto value = secretservice::Get(scope_, name, &failed);
    // A service error ends the lookup here, so a possibly outdated copy in the file is not passed
    // off as the current value.
    if (value || failed) return value;
    // Not there: perhaps written by a run without the service.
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
  return PutMany({{std::string(name), std::string(value)}});
}

bool SecretStore::Remove(std::string_view name) { return RemoveMany({std::string(name)}); }

bool SecretStore::PutMany(const std::vector<std::pair<std::string, std::string>>& values) {
  if (!validScope_) return Fail(err::InvalidName);
  // All pairs are checked before the first is stored, so a bad one late in the list changes
  // nothing.
  for (const auto& [name, value] : values) {
    if (name.empty() || name.size() > kMaxNameBytes || value.size() > kMaxValueBytes) return Fail(err::InvalidParameter);
  }
  if (values.empty()) {
    SetLastError(err::Success);
    return true;
  }
  std::vector<Edit> edits;
  if (secretservice::Available()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!secretservice::Put(scope_, values[i].first, values[i].second)) {
        // Saved first, since the removals below set LastError() themselves.
        const ErrorCode error = LastError();
        for (std::size_t j = 0; j < i; ++j) (void)secretservice::Remove(scope_, values[j].first);
        return Fail(error);
      }
    }
    // An older copy in the file goes: the value is in the service now.
    for (const auto& value : values) edits.push_back({value.first, nullptr});
    (void)ChangeFile(edits);
    // Replaces an error that ChangeFile may have left: the values are in the service, whatever
    // became of the old copies.
    SetLastError(err::Success);
    return true;
  }
  std::vector<std::string_view> views;
  views.reserve(values.size());
  for (const auto& value : values) views.emplace_back(value.second);
  // Edits point into views, so the pointers are taken once it is completely filled, and it has to
  // outlive ChangeFile.
  for (std::size_t i = 0; i < values.size(); ++i) edits.push_back({values[i].first, &views[i]});
  return ChangeFile(edits);
}

bool SecretStore::RemoveMany(const std::vector<std::string>& names) {
  if (!validScope_) return Fail(err::InvalidName);
  for (const auto& name : names) {
    if (name.empty() || name.size() > kMaxNameBytes) return Fail(err::InvalidParameter);
  }
  if (names.empty()) {
    SetLastError(err::Success);
    return true;
  }
  // A failure in the service does not stop the loop: the other names and the copies in the file
  // are still removed, and the last service error is reported at the end.
  bool ok = true;
  ErrorCode error = err::Success;
  if (secretservice::Available()) {
    for (const auto& name : names) {
      if (!secretservice::Remove(scope_, name)) {
        ok = false;
        error = LastError();
      }
    }
  }
  std::vector<Edit> edits;
  for (const auto& name : names) edits.push_back({name, nullptr});
  if (!ChangeFile(edits)) return false;
  if (!ok) return Fail(error);
  return true;
}

bool SecretStore::ChangeFile(const std::vector<Edit>& edits) {
  const std::filesystem::path dir = SecretsFolder();
  const std::filesystem::path file = dir / (scope_ + ".secrets");
  bool writes = false;
  for (const Edit& edit : edits) writes = writes || edit.value != nullptr;
  if (!writes) {
    // Nothing to remove from a file that is not there: no folder is made.
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present and goes on to be
    // refused by ReadEntries.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
      SetLastError(err::Success);
      return true;
    }
  }
  if (!EnsurePrivateFolder(dir)) return false;
  // Taken before reading. Two programs that both read the old entries and then wrote would each
  // drop the other's change.
  StoreLock lock(dir / (scope_ + ".lock"));
  if (!lock.held()) return FailErrno();
  SecretEntries entries;
  if (!ReadEntries(file, entries)) return false;
  bool changed = false;
  for (const Edit& edit : edits) {
    if (edit.value == nullptr) {
      // erase stands left of the || so that it runs even when an earlier edit has already set
      // changed.
      changed = entries.erase(std::string(edit.name)) != 0 || changed;
    } else {
      entries[std::string(edit.name)] = std::string(*edit.value);
      changed = true;
    }
  }
  // Removing names that were not there leaves the file untouched, while a put rewrites it even
  // with an equal value.
  if (changed && !ReplaceFile(dir, file, FormatSecretFile(entries))) return false;
  SetLastError(err::Success);
  return true;
}

}  // namespace plat
