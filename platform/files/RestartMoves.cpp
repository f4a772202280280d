/*
 * Keeps renames and deletions in a list file and carries them out later. Scheduling checks the
 * paths and appends one record of three NUL-closed fields; reading splits the text back into
 * moves, and applying runs them in list order before emptying the file. Both sides open the list
 * through one helper that takes an exclusive lock, held until the descriptor closes, so an append
 * cannot fall between the reading and the emptying. Plain entries act on path strings, while
 * guarded deletions walk down through folder handles.
 */
#include "platform/files/RestartMoves.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/files/Locations.h"
#include "platform/files/UniqueFd.h"

namespace plat {
namespace {

constexpr char kRestartMovesFile[] = "restart-moves.list";

bool FailRestartMoves(ErrorCode code) {
  SetLastError(code);
  return false;
}

// Waits until another holder lets go. The lock lives as long as the open descriptor, so a caller
// must keep the returned object until its reading or writing is finished. A lock that fails gives
// an empty descriptor, just as a failed open does.
UniqueFd OpenLockedRestartList(int flags) {
  UniqueFd fd(::open(RestartMovesListPath().c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd && ::flock(fd.get(), LOCK_EX) != 0) fd.Reset();
  return fd;
}

bool WriteAllRestart(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take fewer bytes than asked, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string ReadAllRestart(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// "R", or the guard "u<uid>;t<kind>;w<folder>" (the folder last).
void ParseRestartFlags(std::string_view flags, RestartMove& move) {
  while (!flags.empty()) {
    const char tag = flags.front();
    // The folder takes the whole rest before any ';' is looked for. "u1000;tf;w/srv/a;b" gives
    // owner 1000, kind 'f' and the folder "/srv/a;b".
    if (tag == 'w') {
      move.within = std::string(flags.substr(1));
      return;
    }
    const std::size_t end = flags.find(';');
    const std::string_view item = flags.substr(0, end);
    if (item == "R") {
      move.replace = true;
    } else if (tag == 'u' && item.size() > 1) {
      uid_t uid = 0;
      for (char c : item.substr(1)) uid = uid * 10 + static_cast<uid_t>(c - '0');
      move.owner = uid;
    } else if (tag == 't' && item.size() == 2) {
      move.kind = item[1];
    }
    if (end == std::string_view::npos) return;
    flags.remove_prefix(end + 1);
  }
}

char EntryKind(const struct stat& st) {
  // The link test relies on a stat that did not follow links. Whatever is neither link nor folder,
  // such as a socket, counts as 'f'.
  if (S_ISLNK(st.st_mode)) return 'l';
  return S_ISDIR(st.st_mode) ? 'd' : 'f';
}

// Every name of `path` (relative to the folder `fd`) opened as a folder,
// never through a link.
UniqueFd OpenFoldersNoFollow(UniqueFd fd, const std::filesystem::path& path) {
  for (const std::filesystem::path& name : path) {
    if (!fd) break;
    // An absolute path yields "/" as its first name, and a trailing slash yields an empty one; the
    // handle already stands there.
    if (name.empty() || name == "/") continue;
    // O_NOFOLLOW does not stop "..", which would climb out of the folder, so dot names end the
    // walk with an empty descriptor.
    if (name == "." || name == "..") return UniqueFd();
    // The next folder is opened from the old handle before the assignment closes that handle.
    fd = UniqueFd(::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return fd;
}

// A guarded deletion: from the folder's handle, the entry as it was.
bool CarryOutGuardedDeletion(const RestartMove& move) {
  const std::filesystem::path& within = move.within;
  // Parsing leaves the owner unset and the kind 0 when their items are absent, so an incomplete
  // guard deletes nothing.
  if (!within.is_absolute() || !move.owner || move.kind == 0) return false;
  // For "/srv/a/b/c" within "/srv/a" this is "b/c": the walk opens "b" and the entry removed is
  // "c". A ".." further along in the folder part is refused by the walk.
  const std::filesystem::path relative = move.existing.lexically_relative(within);
  if (relative.empty() || *relative.begin() == "..") return false;
  UniqueFd top = OpenFoldersNoFollow(UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), within);
  if (!top) return false;
  UniqueFd parent;
  std::string name;
  if (relative == ".") {
    // The folder itself: removed from its own parent, reached the same way.
    parent = OpenFoldersNoFollow(UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), within.parent_path());
    name = within.filename().string();
  } else {
    parent = OpenFoldersNoFollow(std::move(top), relative.parent_path());
    name = relative.filename().string();
  }
  if (!parent || name.empty()) return false;
  struct stat st {};
  // Looked up from the parent's handle without following a link, so a link is compared by its own
  // owner and kind, not its target's.
  if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (st.st_uid != *move.owner || EntryKind(st) != move.kind) return false;
  // unlinkat removes a folder only with AT_REMOVEDIR, and then only an empty one.
  return ::unlinkat(parent.get(), name.c_str(), move.kind == 'd' ? AT_REMOVEDIR : 0) == 0;
}

std::vector<RestartMove> ParseRestartList(std::string_view text) {
  std::vector<RestartMove> moves;
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    const std::size_t end = text.find('\0');
    if (end == std::string_view::npos) break;  // a torn last entry is dropped
    // Empty fields are kept too, since an empty second field means deletion and the count of three
    // must hold. The views stay valid because remove_prefix moves the view, not the bytes.
    fields.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (fields.size() == 3) {
      RestartMove move;
      move.existing = std::string(fields[0]);
      move.newName = std::string(fields[1]);
      ParseRestartFlags(fields[2], move);
      if (!move.existing.empty()) moves.push_back(std::move(move));
      fields.clear();
    }
  }
  return moves;
}

bool CarryOutRestartMove(const RestartMove& move) {
  // One guard item is enough to choose the guarded way, so a damaged guard is refused instead of
  // falling back to a plain deletion. A guarded entry with a new name is refused as well.
  if (!move.within.empty() || move.owner) return move.newName.empty() && CarryOutGuardedDeletion(move);
  if (move.newName.empty()) {
    struct stat st {};
    // lstat makes a link to a folder look like a link, so it is unlinked and its target stays.
    if (::lstat(move.existing.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) ? ::rmdir(move.existing.c_str()) == 0 : ::unlink(move.existing.c_str()) == 0;
  }
  if (!move.replace) {
    // The kernel checks for an existing target and renames in one step, so no file can appear in
    // between and be overwritten.
    return ::renameat2(AT_FDCWD, move.existing.c_str(), AT_FDCWD, move.newName.c_str(), RENAME_NOREPLACE) == 0;
  }
  return ::rename(move.existing.c_str(), move.newName.c_str()) == 0;
}

}  // namespace

std::filesystem::path RestartMovesListPath() { return LocationPath(Location::MachineConfig) / kRestartMovesFile; }

namespace {

bool AppendRestartEntry(const std::filesystem::path& existing, const std::filesystem::path& newName,
                        const std::string& flags) {
  const std::string a = existing.string();
  const std::string b = newName.string();
  // A NUL inside a field would add a field to the record and shift the entries after it.
  if (a.find('\0') != std::string::npos || b.find('\0') != std::string::npos ||
      flags.find('\0') != std::string::npos)
    return FailRestartMoves(err::InvalidParameter);
  UniqueFd fd = OpenLockedRestartList(O_WRONLY | O_CREAT | O_APPEND);
  if (!fd) return FailRestartMoves(ErrorFromErrno(errno));
  std::string entry = a;
  entry.push_back('\0');
  entry += b;
  entry.push_back('\0');
  entry += flags;
  entry.push_back('\0');
  // Close is checked because a delayed write error may show only there; it also releases the lock.
  if (!WriteAllRestart(fd.get(), entry) || !fd.Close()) return FailRestartMoves(ErrorFromErrno(errno));
  SetLastError(err::Success);
  return true;
}

}  // namespace

bool ScheduleRestartMove(const std::filesystem::path& existing, const std::filesystem::path& newName, bool replace) {
  // A relative path would be resolved against the working folder of whichever process later
  // applies the list.
  if (existing.empty() || !existing.is_absolute() || (!newName.empty() && !newName.is_absolute()))
    return FailRestartMoves(err::InvalidParameter);
  return AppendRestartEntry(existing, newName, replace ? "R" : "");
}

bool ScheduleGuardedRestartDeletion(const std::filesystem::path& existing, const std::filesystem::path& within) {
  if (existing.empty() || !existing.is_absolute() || !within.is_absolute()) return FailRestartMoves(err::InvalidParameter);
  const std::filesystem::path relative = existing.lexically_relative(within);
  // "/srv/b" against "/srv/a" gives "../b" and is refused. The comparison with the normal form
  // also refuses "/srv/a/x/../y", whose dots the later walk would not accept.
  if (relative.empty() || *relative.begin() == ".." || existing.lexically_normal() != existing)
    return FailRestartMoves(err::InvalidParameter);
  struct stat st {};
  if (::lstat(existing.c_str(), &st) != 0) return FailRestartMoves(ErrorFromErrno(errno));
  const std::string flags = "u" + std::to_string(st.st_uid) + ";t" + EntryKind(st) + ";w" + within.string();
  return AppendRestartEntry(existing, {}, flags);
}

std::vector<RestartMove> PendingRestartMoves() {
  // Without O_CREAT a list that does not exist reads as no moves and is not created by asking.
  UniqueFd fd = OpenLockedRestartList(O_RDONLY);
  if (!fd) return {};
  return ParseRestartList(ReadAllRestart(fd.get()));
}

RestartMovesResult ApplyRestartMoves() {
  RestartMovesResult result;
  // Opened for writing too, because the same locked descriptor empties the list after the loop.
  UniqueFd fd = OpenLockedRestartList(O_RDWR);
  if (!fd) return result;
  // The moves own copies of their strings, so they outlive the text they were parsed from.
  for (const RestartMove& move : ParseRestartList(ReadAllRestart(fd.get()))) {
    if (CarryOutRestartMove(move)) {
      ++result.done;
    } else {
      ++result.failed;
    }
  }
  (void)::ftruncate(fd.get(), 0);
  return result;
}

}  // namespace plat
