#pragma once
// Running another program to its end: started with an argument vector (no
// shell reads the words), its standard input empty, its standard output
// and error into a file of the caller's (mode 0600) or nowhere, waited for
// up to a bound in real time (the program runs in real time whatever clock
// the caller follows), its exit code returned.
//
//   auto run = plat::RunProgramToEnd("/usr/bin/netsh", {"-f", script}, logFile, 30000);
//   if (!run.started || run.timedOut || run.exitCode != 0) ...
//
// A program still running at the bound is killed (by its own process id)
// and reported as timed out. While it runs, the waiting thread's pump
// (platform/sync/ThreadWaitPump.h: the user-interface thread's is its message
// pump, so its windows keep painting and answering) runs between the looks
// at the program; a thread without one just sleeps. Failure to start: `started` false and `error`
// the Win32 number (2 missing, 5 not allowed, 87 an empty program or a
// word with a NUL byte, 31 otherwise).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace plat {

struct ProgramRunResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // the exit status, or 128 + the signal that ended it
  std::uint32_t error = 0;
};

[[nodiscard]] ProgramRunResult RunProgramToEnd(const std::string& program, const std::vector<std::string>& arguments,
                                               const std::filesystem::path& outputFile, std::uint32_t boundMs);

}  // namespace plat
