#include "commserver/frameworklib/FrameworkLib.h"

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/Debug.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/Trace.h"

namespace {

int s_InitCount = 0;

using Step = void (*)();

// The components in the order they start, and in the order they stop (not
// quite the reverse: the converters stop in an order of their own). The text
// converters join both lists with their Init and Terminate.
constexpr Step kStartOrder[] = {
    &System::Threading::CComThread::Init,
    &System::Diagnostics::FLog::Init,
    &System::Diagnostics::CTrace::Init,
};
constexpr Step kStopOrder[] = {
    &System::Diagnostics::CTrace::Terminate,
    &System::Diagnostics::FLog::Terminate,
    &System::Threading::CComThread::Terminate,
};

}  // namespace

bool InitFramework() {
  if (s_InitCount == 0) {
    for (Step step : kStartOrder) step();
  }
  ++s_InitCount;
  return true;
}

bool ExitFramework() {
  if (s_InitCount <= 0) {
    System::Diagnostics::CDebug::Assert(true, "s_InitCount > 0", __FILE__, __LINE__);
    return true;
  }
  if (--s_InitCount == 0) {
    for (Step step : kStopOrder) step();
  }
  return true;
}
