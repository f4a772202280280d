#pragma once
// FNuvCompLog: a log output writing ".rlg" files.
//
// Constructed with the path of the file without extension (wide, or in the
// local code page) and its length in characters; a null path or length 0
// makes an inactive writer. The file is opened for appending (a new one is
// the user's only, a link is never followed), gets the header line
//   00000000-0000-00000000[2024/03/01 13:00:00.00]\r\n
// and then one line per message:
//   00000000-0000-<tag>[<local time>.00][<s>.<ms>] <thread id> <component> <file> <message>\r\n
// with the tags "E0", "W0", "L1", "T2" for severities 0 to 3 and the time
// since the previous line of any .rlg writer of the process. Past 10 485 760
// bytes the file becomes "<name>_.rlg" and a new one starts. The writer is
// registered with FLog whether or not the file opened; a file that cannot be
// opened makes it silent. Create writers after InitFramework and destroy them
// before ExitFramework.
#include <cstdint>
#include <memory>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Diagnostics {

namespace detail {
class LogFileWriter;
}

class KVFRMKL_API FNuvCompLog {
 public:
  static constexpr std::uint64_t kRollOverBytes = 10'485'760;

  FNuvCompLog(const char16_t* path, std::uint32_t length);
  FNuvCompLog(const char* path, std::uint32_t length);
  ~FNuvCompLog();
  FNuvCompLog(const FNuvCompLog&) = delete;
  FNuvCompLog& operator=(const FNuvCompLog&) = delete;

  void InitCompLog();
  [[nodiscard]] bool IsOpen() const;

  static void WriteProc(void* user, std::uint32_t severity, std::uint64_t category, const char* component,
                        std::uint32_t threadId, std::int32_t time, const char* file, const char* message);

 private:
  std::unique_ptr<detail::LogFileWriter> m_File;
  bool m_Registered = false;
};

}  // namespace System::Diagnostics
