#pragma once
// What the data fuzzers that read files share: the single-byte ANSI page
// (every byte of a file stands as it is) and a private folder of their own,
// made once per run and removed with everything in it when the run ends.
// The folder is in memory (/dev/shm) where the system has one: each run
// writes and syncs files, which on a disk costs far more than the reading
// that is fuzzed.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzfolder {

inline std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

// For LLVMFuzzerInitialize.
inline void Prepare(const char* prefix) {
  setenv("NUV_ANSI_CODEPAGE", "1252", 1);
  const std::string name = std::string(prefix) + "-XXXXXX";
  std::string templ = (std::filesystem::path("/dev/shm") / name).string();
  if (mkdtemp(templ.data()) == nullptr) {
    templ = (std::filesystem::temp_directory_path() / name).string();
    if (mkdtemp(templ.data()) == nullptr) std::abort();
  }
  Folder() = templ;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
}

}  // namespace fuzzfolder
