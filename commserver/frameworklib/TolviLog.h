#pragma once
// FTolviLog: a log output writing tab-separated ".cr_log" files.
//
// Constructed like FNuvCompLog (NuvCompLog.h). The file gets the header line
//   0\t!\tMain:<start thread id>\t<yy mm dd>\t<HH:MM:SS>:000\t-\tSTART\n
// and one line per message:
//   <severity digit>\t<component>\t<thread name>:<thread id>\t<yy mm dd>\t<HH:MM:SS>:000\t<file>\t<message>\n
// where the thread name is "Main", a framework thread's name or "Unknown"
// (CComThread::ThreadName) and the digit is "0" to "3". Past 20 971 520
// bytes the file becomes "<name>_.cr_log" and a new one starts. The writer
// registers with FLog only when its file opened, and the constructing thread
// becomes the log's start thread.
#include <cstdint>
#include <memory>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Diagnostics {

namespace detail {
class LogFileWriter;
}

class KVFRMKL_API FTolviLog {
 public:
  static constexpr std::uint64_t kRollOverBytes = 20'971'520;

  FTolviLog(const char16_t* path, std::uint32_t length);
  FTolviLog(const char* path, std::uint32_t length);
  ~FTolviLog();
  FTolviLog(const FTolviLog&) = delete;
  FTolviLog& operator=(const FTolviLog&) = delete;

  void InitCompLog();
  [[nodiscard]] bool IsOpen() const;

  static void WriteProc(void* user, std::uint32_t severity, std::uint64_t category, const char* component,
                        std::uint32_t threadId, std::int32_t time, const char* file, const char* message);

 private:
  std::unique_ptr<detail::LogFileWriter> m_File;
  bool m_Registered = false;
};

}  // namespace System::Diagnostics
