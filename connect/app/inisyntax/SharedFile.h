#pragma once
// A file held open with the sharing rules the INI readers and writers were
// written for: a reader shares the file with other readers, a writer holds
// it alone. Another program of the suite that holds the file the other way
// makes the open fail with a sharing violation (32), as it did on Windows,
// so a writer never replaces a file that someone is reading, and two
// writers never interleave.
//
// The rule is kept with flock(2) locks, which every program of the suite
// takes; a program that takes none is not kept out.
//
// Failures return false with the Win32 error number as the last error:
// 2 the file is missing (readers, or writers without create), 3 a folder on
// the way is missing, 5 the file may not be opened or is a folder, 32
// another program holds it.
#include <filesystem>
#include <string>

#include "platform/files/UniqueFd.h"

namespace nuvini {

class SharedFile {
 public:
  enum class Access { SharedRead, ExclusiveReadWrite };

  [[nodiscard]] bool Open(const std::filesystem::path& path, Access access, bool createWhenMissing);
  // The whole content from the start; false with the error as last error.
  [[nodiscard]] bool ReadAll(std::string& content) const;
  void Close() { fd_.Reset(); }
  [[nodiscard]] bool isOpen() const { return static_cast<bool>(fd_); }

 private:
  plat::UniqueFd fd_;
};

}  // namespace nuvini
