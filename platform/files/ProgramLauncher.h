#pragma once
// Starting other programs and opening documents and links, as the shell's
// "open" verb does for the programs of the suite.
//
// LaunchProgram starts a program file with an argument vector: no shell
// ever reads the words, so a name or an argument holding blanks, quotes,
// ";" or "$(...)" reaches the program exactly as given. The child keeps the
// caller's environment and does not inherit descriptors marked
// close-on-exec. OpenDocument hands a file or a link to the desktop's
// opener ("xdg-open", found on PATH) in the same way.
//
// Failure modes: false with the last error: err::FileNotFound (2) for a
// program that is not there, err::AccessDenied (5) for one that may not be
// run, err::InvalidParameter (87) for an empty program or a word with a
// NUL byte, err::GenFailure (31) when the system refuses the process.
// Nothing waits for the program to end. A caller that asks for its process
// id (`started`) collects its end itself (waitpid); otherwise the end is
// collected in the background, so a program that quit leaves no zombie,
// and LaunchedProgramExitStatus tells how it ended (its exit code, or 128
// plus the signal that ended it), once it has.
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace plat {

[[nodiscard]] bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 pid_t* started = nullptr);
[[nodiscard]] bool OpenDocument(const std::string& target, pid_t* started = nullptr);
[[nodiscard]] std::optional<int> LaunchedProgramExitStatus(pid_t pid);

}  // namespace plat
