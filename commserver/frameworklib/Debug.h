#pragma once
// CDebug::Assert: how the library stack reports a broken internal rule.
//
// The caller tests its condition and, when it does not hold, calls Assert
// with the condition's text, the source file and the line. The report
// "<expression> (<file>:<line>)" (cut to 1023 bytes) goes to the log with
// component "ERR", file "-" and category 1, at error severity when `error` is
// true and warning severity otherwise. Execution goes on: no dialog, no stop.
// Any thread may call it; the log serialises the reports.
#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Diagnostics {

class KVFRMKL_API CDebug {
 public:
  static void Assert(bool error, const char* expression, const char* file, int line);
};

}  // namespace System::Diagnostics
