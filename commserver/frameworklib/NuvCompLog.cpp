/*
 * Writes the library's log messages as text lines to an .rlg file. A constructor works out the
 * path, opens the file with a header line and registers WriteProc with FLog, which from then on is
 * handed the messages together with this object's pointer. The destructor ends that registration.
 */
#include "commserver/frameworklib/NuvCompLog.h"

#include <cstdio>
#include <string>

#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/LogFileWriter.h"
#include "commserver/frameworklib/LogTime.h"
#include "platform/clock/Clock.h"

namespace System::Diagnostics {

namespace {

// Milliseconds since the previous .rlg line of the process (log lock held).
std::uint64_t g_lastLineTick = 0;
// Tells the first line, whose elapsed time is 0, from one that follows a line written at tick 0.
bool g_anyLine = false;

const char* RlgTag(std::uint32_t severity) {
  static const char* const kTags[4] = {"E0", "W0", "L1", "T2"};
  // The mask keeps the index inside the table: severity 5 gives W0.
  return kTags[severity & 3];
}

int FormatStamp(char* out, std::size_t size, const plat::SystemTime& t) {
  // The hundredths are a fixed .00, so the stamp shows whole seconds; the milliseconds are in the
  // elapsed field.
  return std::snprintf(out, size, "%04u/%02u/%02u %02u:%02u:%02u.00", t.year, t.month, t.day, t.hour, t.minute,
                       t.second);
}

void WriteHeaderTo(detail::LogFileWriter& file) {
  char stamp[48];
  FormatStamp(stamp, sizeof stamp, plat::LocalNow());
  char line[96];
  const int n = std::snprintf(line, sizeof line, "00000000-0000-00000000[%s]\r\n", stamp);
  (void)file.Append(line, static_cast<std::size_t>(n));
}

}  // namespace

FNuvCompLog::FNuvCompLog(const char16_t* path, std::uint32_t length) {
  const std::u16string full = detail::WriterPath(path, length, u".rlg");
  // Without a path m_File stays null, nothing is registered and IsOpen answers false.
  if (full.empty()) return;
  m_File = std::make_unique<detail::LogFileWriter>(full, kRollOverBytes, "_.rlg");
  InitCompLog();
}

FNuvCompLog::FNuvCompLog(const char* path, std::uint32_t length) {
  const std::u16string full = detail::WriterPathFromLocal(path, length, u".rlg");
  if (full.empty()) return;
  m_File = std::make_unique<detail::LogFileWriter>(full, kRollOverBytes, "_.rlg");
  InitCompLog();
}

FNuvCompLog::~FNuvCompLog() {
  // FLog holds a bare pointer to this object, so it must be unregistered before m_File is
  // destroyed.
  if (m_Registered) (void)FLog::UnregisterProc(&FNuvCompLog::WriteProc, this);
}

void FNuvCompLog::InitCompLog() {
  if (!m_File) return;
  if (m_File->Open()) WriteHeaderTo(*m_File);
  if (!m_Registered) {
    // Registered even when the file did not open; WriteProc drops messages as long as it is not
    // open.
    FLog::RegisterProc(&FNuvCompLog::WriteProc, this);
    m_Registered = true;
  }
}

bool FNuvCompLog::IsOpen() const { return m_File && m_File->IsOpen(); }


void FNuvCompLog::WriteProc(void* user, std::uint32_t severity, std::uint64_t, const char* component,
                            std::uint32_t threadId, std::int32_t time, const char* file, const char* message) {
  auto* self = static_cast<FNuvCompLog*>(user);
  if (self == nullptr || !self->IsOpen()) return;
  const std::uint64_t now = plat::TickCount64();
  // The comparison keeps the unsigned difference from wrapping if the clock has not advanced.
  const std::uint64_t elapsed = g_anyLine && now > g_lastLineTick ? now - g_lastLineTick : 0;
  g_anyLine = true;
  g_lastLineTick = now;

  char stamp[48];
  FormatStamp(stamp, sizeof stamp, detail::LocalTimeOf(time));
  // An elapsed time of 12345 ms is written as [012.345].
  self->m_File->AppendLine(&WriteHeaderTo, "00000000-0000-%s[%s][%03lu.%03lu] %X %s %s %s\r\n", RlgTag(severity), stamp,
                           static_cast<unsigned long>(elapsed / 1000), static_cast<unsigned long>(elapsed % 1000), threadId,
                           component, file, message);
}

}  // namespace System::Diagnostics
