#pragma once
// Moves and deletions put off until the next system start (what Windows
// keeps as its pending file renames): a file or folder that cannot go now
// (in use, or refused) is listed, and the next start carries the list out
// before any program of the suite runs.
//
// The list is one file in the machine configuration folder
// ("restart-moves.list"), appended to under an exclusive flock so that
// several programs may schedule at once. Each entry is three fields, each
// closed by a NUL byte: the existing path, the new path (empty: delete) and
// the flags ("R" when an existing target may be replaced). Paths hold no
// NUL, so every path survives unchanged.
//
// A guarded deletion (ScheduleGuardedRestartDeletion) also keeps the folder
// it must stay in, the owner and the kind (file, folder, link) the entry
// had when it was scheduled, in the flags field ("u<uid>;t<f|d|l>;w<folder>",
// the folder last, so it may hold any character but NUL). Whoever could
// write a folder on the way between the scheduling and the start must not
// choose what goes: the start opens that folder (its canonical path, each
// name with O_NOFOLLOW), walks from its handle down to the entry's folder
// the same way, and removes the entry there with unlinkat, only when it is
// still of the same owner and kind. A link on the way, a changed owner or
// kind: refused (counted as failed), nothing touched.
//
// ApplyRestartMoves is what the system start runs (the `restartmoves` tool,
// or a test standing for the restart): entries in the order they were made;
// a deletion removes a file, a link (never what it points to) or an empty
// folder; a move renames, replacing the target only with "R". An entry that
// fails is dropped all the same (Windows forgets it too) and counted. The
// list is emptied afterwards.
//
// Failures: ScheduleRestartMove refuses a relative or empty path (87),
// ScheduleGuardedRestartDeletion also a path not inside its folder (87) or
// an entry that is not there (2), and
// gives the reason the list could not be written (the errno's Win32 number)
// as the last error.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct RestartMove {
  std::filesystem::path existing;
  std::filesystem::path newName;  // empty: delete
  bool replace = false;
  // A guarded deletion's folder, owner and kind ('f', 'd' or 'l').
  std::filesystem::path within;
  std::optional<uid_t> owner;
  char kind = 0;
  friend bool operator==(const RestartMove&, const RestartMove&) = default;
};

[[nodiscard]] bool ScheduleRestartMove(const std::filesystem::path& existing, const std::filesystem::path& newName = {},
                                       bool replace = false);
// Deletion of `existing` (its owner and kind as they are now), which must lie
// in the canonical folder `within` (or be that folder).
[[nodiscard]] bool ScheduleGuardedRestartDeletion(const std::filesystem::path& existing,
                                                  const std::filesystem::path& within);

// What is listed now, in order.
[[nodiscard]] std::vector<RestartMove> PendingRestartMoves();

struct RestartMovesResult {
  std::size_t done = 0;
  std::size_t failed = 0;
};
RestartMovesResult ApplyRestartMoves();

// The list's file (for the start-up tool and tests).
[[nodiscard]] std::filesystem::path RestartMovesListPath();

}  // namespace plat
