#pragma once
// Runs Debian's Python (or another program) as an independent oracle: a
// script is written to a file and run with /usr/bin/python3; its standard
// output is the answer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/TempDir.h"

namespace dravinsel::test {

inline constexpr const char* kPython = "/usr/bin/python3";

// Runs a shell command line; returns its standard output, and its exit
// status in `status`.
inline std::string RunCommandOutput(const std::string& command, int* status = nullptr) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = ::pclose(pipe);
  if (status != nullptr) *status = rc;
  return out;
}

// Runs `script` with `args` (already quoted for the shell); returns its
// output (standard error included), and its exit status in `status`.
inline std::string RunPython(const nuvtest::TempDir& dir, const std::string& script, const std::string& args,
                             int* status = nullptr) {
  const std::filesystem::path file = dir / "oracle.py";
  std::ofstream(file) << script;
  return RunCommandOutput(std::string(kPython) + " '" + file.string() + "' " + args + " 2>&1", status);
}

}  // namespace dravinsel::test
