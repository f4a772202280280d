/*
 * Writes log messages as tab-separated lines to a file. A constructor builds the path and the
 * writer, then InitCompLog opens the file, writes the START line and registers WriteProc with
 * FLog, passing the object as its user pointer. FLog therefore holds a raw pointer to the object
 * until the destructor unregisters it.
 */
#include "commserver/frameworklib/TolviLog.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/LogFileWriter.h"
#include "commserver/frameworklib/LogTime.h"
#include "platform/clock/Clock.h"
#include "platform/sync/ThreadId.h"

namespace System::Diagnostics {

namespace {

// Shared by all FTolviLog objects: the last one to open its file sets the thread shown in later
// START lines.
std::atomic<std::uint32_t> g_logStartThread{0};

// The time has whole seconds only, so the millisecond column is a constant 000. The year keeps two
// digits: 2024 becomes 24.
int TolviLogFormatStamp(char* out, std::size_t size, const plat::SystemTime& t) {
  return std::snprintf(out, size, "%02u %02u %02u\t%02u:%02u:%02u:000", t.year % 100u, t.month, t.day, t.hour,
                       t.minute, t.second);
}

void TolviLogWriteHeaderTo(detail::LogFileWriter& file) {
  char stamp[48];
  TolviLogFormatStamp(stamp, sizeof stamp, plat::LocalNow());
  char line[128];
  // snprintf returns the length it wanted to write; a stamp of at most 47 characters and 8 hex
  // digits keep that at 74 or less, so n is the real length.
  const int n = std::snprintf(line, sizeof line, "0\t!\tMain:%X\t%s\t-\tSTART\n", g_logStartThread.load(), stamp);
  (void)file.Append(line, static_cast<std::size_t>(n));
}

}  // namespace

FTolviLog::FTolviLog(const char16_t* path, std::uint32_t length) {
  const std::u16string full = detail::WriterPath(path, length, u".cr_log");
  // Without a path m_File stays null and IsOpen() is false.
  if (full.empty()) return;
  m_File = std::make_unique<detail::LogFileWriter>(full, kRollOverBytes, "_.cr_log");
  InitCompLog();
}

FTolviLog::FTolviLog(const char* path, std::uint32_t length) {
  const std::u16string full = detail::WriterPathFromLocal(path, length, u".cr_log");
  if (full.empty()) return;
  m_File = std::make_unique<detail::LogFileWriter>(full, kRollOverBytes, "_.cr_log");
  InitCompLog();
}

FTolviLog::~FTolviLog() {
  // Runs before m_File is destroyed, and needs the same procedure and pointer pair that was
  // registered.
  if (m_Registered) (void)FLog::UnregisterProc(&FTolviLog::WriteProc, this);
}

void FTolviLog::InitCompLog() {
  if (!m_File || !m_File->Open()) return;
  g_logStartThread.store(plat::CurrentThreadId());
  // Comes before registration, so that START precedes this object's first message.
  TolviLogWriteHeaderTo(*m_File);
  // InitCompLog is public and may be called again; the flag prevents a second registration.
  if (!m_Registered) {
    FLog::RegisterProc(&FTolviLog::WriteProc, this);
    m_Registered = true;
  }
}

bool FTolviLog::IsOpen() const { return m_File && m_File->IsOpen(); }


void FTolviLog::WriteProc(void* user, std::uint32_t severity, std::uint64_t, const char* component,
                          std::uint32_t threadId, std::int32_t time, const char* file, const char* message) {
  auto* self = static_cast<FTolviLog*>(user);
  if (self == nullptr || !self->IsOpen()) return;
  char name[256];
  Threading::CComThread::CopyThreadName(threadId, name, sizeof name);
  char stamp[48];
  TolviLogFormatStamp(stamp, sizeof stamp, detail::LocalTimeOf(time));
  // The mask keeps the digit within 0 to 3: severity 2 gives '2', and 6 gives '2' as well.
  self->m_File->AppendLine(&TolviLogWriteHeaderTo, "%c\t%s\t%s:%X\t%s\t%s\t%s\n", static_cast<char>('0' + (severity & 3)),
                           component, name, threadId, stamp, file, message);
}

}  // namespace System::Diagnostics
