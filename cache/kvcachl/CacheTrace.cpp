/*
 * Formats printf-style messages for the framework log: the three entry points differ only in the
 * severity they pass, and one helper asks the log first, then formats into a stack buffer and
 * hands the line over.
 */
#include "cache/kvcachl/CacheTrace.h"

#include <cstdarg>
#include <cstdio>

#include "commserver/frameworklib/Log.h"

namespace kvcache {
namespace {

void PutCacheLine(std::uint32_t severity, const char* format, va_list args) {
  using System::Diagnostics::FLog;
  // Asked before formatting, so a line the log would drop costs no vsnprintf.
  if (!FLog::Enabled(severity, kCacheLogCategory)) return;
  char message[1024];
  std::vsnprintf(message, sizeof message, format, args);
  message[sizeof message - 1] = '\0';
  FLog::Put(severity, kCacheLogCategory, "CACHE", "-", message);
}

}  // namespace

void CacheLogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PutCacheLine(0, format, args);
  va_end(args);
}

void CacheLogWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PutCacheLine(1, format, args);
  va_end(args);
}

void CacheLogTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PutCacheLine(3, format, args);
  va_end(args);
}

bool CacheTraceEnabled() { return System::Diagnostics::FLog::Enabled(3, kCacheLogCategory); }

}  // namespace kvcache
