#pragma once
// What the data fuzzers that read files share: the single-byte ANSI page
// (every byte of a file stands as it is) and a private folder of their own,
// made once per run and removed with everything in it when the run ends.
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
  std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(templ.data()) == nullptr) std::abort();
  Folder() = templ;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
}

}  // namespace fuzzfolder
