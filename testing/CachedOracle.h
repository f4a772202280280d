#pragma once
// Runs a tool that makes one file (ffmpeg writing its last argument) once
// per test run, however many test processes ask for the same file.
//
// ctest runs every test case in its own process, so a suite's fixture that
// encodes a corpus in SetUpTestSuite would encode it again for each case.
// With NUV_ORACLE_CACHE naming a folder (scripts/test.sh sets it to a fresh
// folder of the build), the first process to ask makes the file there
// under a lock and the others copy it; without it the tool simply runs.
//
// The cache key is the command line with the scratch folder's path taken
// out and the contents of every existing input file in that folder, so a command
// that reads a file the test wrote itself is made again when that file
// differs. The output (the last argument) keeps its extension in the cache,
// as ffmpeg chooses the container by it. The test gets its own copy, which
// it may change freely.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "testing/OracleProcess.h"

namespace nuvtest {

namespace cachedoracle {

inline std::uint64_t Fnv1a(std::uint64_t hash, const std::string& bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

inline std::string KeyOf(const std::vector<std::string>& argv, const std::filesystem::path& scratch) {
  const std::string prefix = scratch.string() + "/";
  std::uint64_t hash = 14695981039346656037ULL;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    std::string arg = argv[i];
    const bool input = i + 1 < argv.size();
    const bool inScratch = arg.compare(0, prefix.size(), prefix) == 0;
    std::error_code ec;
    const bool isFile = input && inScratch && std::filesystem::is_regular_file(arg, ec);
    if (inScratch) arg = "@/" + arg.substr(prefix.size());
    hash = Fnv1a(hash, arg);
    hash = Fnv1a(hash, std::string(1, '\0'));
    if (isFile) hash = Fnv1a(hash, ReadWholeFile(argv[i]));
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Holds an exclusive lock on a file for its life.
class KeyLock {
 public:
  explicit KeyLock(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~KeyLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  KeyLock(const KeyLock&) = delete;
  KeyLock& operator=(const KeyLock&) = delete;
  [[nodiscard]] bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace cachedoracle

// `argv`'s last element is the file the tool writes; `scratch` is the
// test's own folder (the run's captured output goes there too).
inline OracleRun RunOracleCached(std::vector<std::string> argv, const std::filesystem::path& scratch) {
  const char* folder = std::getenv("NUV_ORACLE_CACHE");
  if (folder == nullptr || *folder == '\0' || argv.size() < 2) return RunOracle(argv, scratch);
  std::error_code ec;
  const std::filesystem::path cache(folder);
  std::filesystem::create_directories(cache, ec);
  if (ec) return RunOracle(argv, scratch);
  const std::filesystem::path output = argv.back();
  const std::string key = cachedoracle::KeyOf(argv, scratch);
  const std::filesystem::path made = cache / (key + output.extension().string());
  cachedoracle::KeyLock lock(cache / (key + ".lock"));
  if (!lock.Held()) return RunOracle(argv, scratch);
  OracleRun run;
  if (!std::filesystem::exists(made, ec)) {
    const std::filesystem::path partial = cache / (key + ".partial" + output.extension().string());
    argv.back() = partial.string();
    run = RunOracle(argv, scratch);
    if (run.exitCode != 0) return run;
    std::filesystem::rename(partial, made, ec);
    if (ec) {
      run.exitCode = -1;
      run.err += "\ncannot keep " + made.string() + ": " + ec.message();
      return run;
    }
  } else {
    run.exitCode = 0;
  }
  std::filesystem::copy_file(made, output, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    run.exitCode = -1;
    run.err += "\ncannot copy " + made.string() + ": " + ec.message();
  }
  return run;
}

}  // namespace nuvtest
