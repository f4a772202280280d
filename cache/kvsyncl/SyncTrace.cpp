/*
 * Three printf-style functions differ only in the severity they pass, 0, 1 or 3, to one helper
 * that filters, formats and writes the line.
 */
#include "cache/kvsyncl/SyncTrace.h"

#include <cstdarg>
#include <cstdio>

#include "commserver/frameworklib/Log.h"

namespace kvcache {
namespace {

void PutSyncLine(std::uint32_t severity, const char* format, va_list args) {
  using System::Diagnostics::FLog;
  if (!FLog::Enabled(severity, kSyncLogCategory)) return;
  char message[1024];
  // Longer text is cut: 1500 formatted bytes leave the first 1023 and the terminator.
  std::vsnprintf(message, sizeof message, format, args);
  message[sizeof message - 1] = '\0';
  FLog::Put(severity, kSyncLogCategory, "SYNC", "-", message);
}

}  // namespace

void SyncLogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The helper uses args up, so only va_end may touch it afterwards.
  PutSyncLine(0, format, args);
  va_end(args);
}

void SyncLogWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PutSyncLine(1, format, args);
  va_end(args);
}

void SyncLogTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PutSyncLine(3, format, args);
  va_end(args);
}

}  // namespace kvcache
