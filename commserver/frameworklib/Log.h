#pragma once
// FLog: the category and severity log of the library stack.
//
// A message carries a severity (0 error "E", 1 warning "W", 2 information
// "I", 3 verbose "V"; above 3 counts as 3 for the test) and a 64-bit category
// mask, and passes when the mask of its severity, s_Mask[severity], has any
// bit of the category. Passing messages go to every registered output
// procedure, newest registration first, one message at a time under the log
// lock (recursive: a procedure may itself Put). Callers test s_Mask before
// they format a message, so a disabled message costs a few instructions.
//
// Masks after Init: error, warning and information all ones, verbose none.
// SetSeverityLevel(text) reads one letter per category bit ("e", "w", "i",
// "v", any case; anything else leaves the bit), GetSeverityLevel(buffer)
// writes 64 letters back; a category never reads below "W".
//
// Repeated messages are written each time. Put never fails; before Init and
// after the last Terminate it writes nothing.
#include <cstdint>
#include <cstdio>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Threading {
class CMonitor;
}

namespace System::Diagnostics {

using LogProc = void (*)(void* user, std::uint32_t severity, std::uint64_t category, const char* component,
                         std::uint32_t threadId, std::int32_t time, const char* file, const char* message);

class KVFRMKL_API FLog {
 public:
  static std::uint64_t s_Mask[4];

  static void Init();
  static void Terminate();

  [[nodiscard]] static bool Enabled(std::uint32_t severity, std::uint64_t category) {
    return (s_Mask[severity > 3 ? 3 : severity] & category) != 0;
  }
  static std::uint32_t GetSeverityLevel(std::uint64_t category);
  static std::uint32_t SetSeverityLevel(std::uint64_t category, std::uint32_t level);
  static void SetSeverityLevel(const char* text);
  static void SetSeverityLevel(const char16_t* text);
  // `buffer` holds at least 65 bytes.
  static void GetSeverityLevel(char* buffer);

  static void RegisterProc(LogProc proc, void* user);
  static bool UnregisterProc(LogProc proc, void* user);
  static std::uint32_t RegisteredProcCount();

  static void Put(std::uint32_t severity, std::uint64_t category, const char* component, const char* file,
                  const char* message);

  // Ready-made procedures: one line to the open stream `user`, or to the
  // debugger output.
  static void PrintProc(void* user, std::uint32_t severity, std::uint64_t category, const char* component,
                        std::uint32_t threadId, std::int32_t time, const char* file, const char* message);
  static void OutputDebugProc(void* user, std::uint32_t severity, std::uint64_t category, const char* component,
                              std::uint32_t threadId, std::int32_t time, const char* file, const char* message);

  // The systems the stack once had its own branches for; never this one.
  static bool IsWin98();
  static bool IsWinME();

  // Last message put out (for tests and the writers).
  [[nodiscard]] static std::uint64_t LastCategory();
  [[nodiscard]] static std::int32_t LastSeverity();

 private:
  struct Registration;
  static Registration* s_Registrations;
  static Threading::CMonitor* s_Lock;
  static int s_InitCount;
  static std::uint64_t s_LastCategory;
  static std::int32_t s_LastSeverity;
};

}  // namespace System::Diagnostics
