// restartmoves: carries out the moves and deletions the suite's programs put
// off until the next start (RestartMoves.h). Run once at the system's start,
// before the suite's programs (a boot unit of the machine's administrator);
// "--list" only shows what is pending. The list is the one of the current
// data locations (NUV_ROOT moves it, as for every program of the suite).
// Exit codes: 0 all done, 1 some entries failed (they are dropped all the
// same), 2 a bad command line.
#include <iostream>
#include <string_view>

#include "platform/files/RestartMoves.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && std::string_view(argv[1]) != "--list")) {
    std::cerr << "usage: restartmoves [--list]\n";
    return 2;
  }
  if (argc == 2) {
    for (const plat::RestartMove& move : plat::PendingRestartMoves()) {
      std::cout << (move.newName.empty() ? "delete " : "move ") << move.existing.string();
      if (!move.newName.empty()) std::cout << " -> " << move.newName.string() << (move.replace ? " (replace)" : "");
      std::cout << '\n';
    }
    return 0;
  }
  const plat::RestartMovesResult result = plat::ApplyRestartMoves();
  std::cout << result.done << " done, " << result.failed << " failed\n";
  return result.failed == 0 ? 0 : 1;
}
