/*
 * Formats printf-style messages into a fixed buffer on the stack and hands them to the framework
 * log, errors at severity 0 and warnings at severity 1.
 */
#include "cache/kvcachs/CacheServerTrace.h"

#include <cstdarg>
#include <cstdio>

#include "commserver/frameworklib/Log.h"

namespace kvcache {
namespace {

void PutCacheServerLine(std::uint32_t severity, const char* format, va_list args) {
  using System::Diagnostics::FLog;
  // Asked before formatting, so a severity or category that is switched off costs no vsnprintf.
  if (!FLog::Enabled(severity, kCacheServerLogCategory)) return;
  char message[1024];
  std::vsnprintf(message, sizeof message, format, args);
  message[sizeof message - 1] = '\0';
  FLog::Put(severity, kCacheServerLogCategory, "CACHSERV", "-", message);
}

}  // namespace

void CacheServerLogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PutCacheServerLine(0, format, args);
  va_end(args);
}

void CacheServerLogWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PutCacheServerLine(1, format, args);
  va_end(args);
}

}  // namespace kvcache
