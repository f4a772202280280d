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

std::vector<RestartMove> ParseRestartList(std::string_view text) {
  std::vector<RestartMove> moves;
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    const std::size_t end = text.find('\0');
    if (end == std::string_view::npos) break;  // a torn last entry is dropped
    fields.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (fields.size() == 3) {
      RestartMove move;
      move.existing = std::string(fields[0]);
      move.newName = std::string(fields[1]);
      move.replace = fields[2] == "R";
      if (!move.existing.empty()) moves.push_back(std::move(move));
      fields.clear();
    }
  }
  return moves;
}

bool CarryOutRestartMove(const RestartMove& move) {
  if (move.newName.empty()) {
    struct stat st {};
    if (::lstat(move.existing.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) ? ::rmdir(move.existing.c_str()) == 0 : ::unlink(move.existing.c_str()) == 0;
  }
  if (!move.replace) {
    return ::renameat2(AT_FDCWD, move.existing.c_str(), AT_FDCWD, move.newName.c_str(), RENAME_NOREPLACE) == 0;
  }
  return ::rename(move.existing.c_str(), move.newName.c_str()) == 0;
}

}  // namespace

std::filesystem::path RestartMovesListPath() { return LocationPath(Location::MachineConfig) / kRestartMovesFile; }

bool ScheduleRestartMove(const std::filesystem::path& existing, const std::filesystem::path& newName, bool replace) {
  if (existing.empty() || !existing.is_absolute() || (!newName.empty() && !newName.is_absolute()))
    return FailRestartMoves(err::InvalidParameter);
  const std::string a = existing.string();
  const std::string b = newName.string();
  if (a.find('\0') != std::string::npos || b.find('\0') != std::string::npos)
    return FailRestartMoves(err::InvalidParameter);
  UniqueFd fd = OpenLockedRestartList(O_WRONLY | O_CREAT | O_APPEND);
  if (!fd) return FailRestartMoves(ErrorFromErrno(errno));
  std::string entry = a;
  entry.push_back('\0');
  entry += b;
  entry.push_back('\0');
  if (replace) entry += "R";
  entry.push_back('\0');
  if (!WriteAllRestart(fd.get(), entry) || !fd.Close()) return FailRestartMoves(ErrorFromErrno(errno));
  SetLastError(err::Success);
  return true;
}

std::vector<RestartMove> PendingRestartMoves() {
  UniqueFd fd = OpenLockedRestartList(O_RDONLY);
  if (!fd) return {};
  return ParseRestartList(ReadAllRestart(fd.get()));
}

RestartMovesResult ApplyRestartMoves() {
  RestartMovesResult result;
  UniqueFd fd = OpenLockedRestartList(O_RDWR);
  if (!fd) return result;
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
