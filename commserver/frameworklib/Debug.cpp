/*
 * Formats a failed-rule report and passes it to the log, skipping the formatting when that
 * severity is disabled; null texts print as empty.
 */
#include "commserver/frameworklib/Debug.h"

#include <cstdio>

#include "commserver/frameworklib/Log.h"

namespace System::Diagnostics {

void CDebug::Assert(bool error, const char* expression, const char* file, int line) {
  const std::uint32_t severity = error ? 0 : 1;
  if (!FLog::Enabled(severity, 1)) return;
  char text[1024];
  std::snprintf(text, sizeof text, "%s (%s:%i)", expression ? expression : "", file ? file : "", line);
  FLog::Put(severity, 1, "ERR", "-", text);
}

}  // namespace System::Diagnostics
