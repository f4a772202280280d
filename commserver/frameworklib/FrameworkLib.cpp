/*
 * Runs the start steps of the framework's components on the first InitFramework and their stop
 * steps on the last matching ExitFramework. Both walk a fixed table of functions, and s_InitCount
 * decides whether the walk happens. The count is a plain int, so the callers must not overlap.
 */
#include "commserver/frameworklib/FrameworkLib.h"

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/Debug.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/GsmConv.h"
#include "commserver/frameworklib/Latin1Conv.h"
#include "commserver/frameworklib/NativeConv.h"
#include "commserver/frameworklib/Trace.h"
#include "commserver/frameworklib/UcsConv.h"
#include "commserver/frameworklib/UcsHexConv.h"

namespace {

int s_InitCount = 0;

using Step = void (*)();

// The components in the order they start, and in the order they stop (not
// quite the reverse: the converters stop in an order of their own).
constexpr Step kStartOrder[] = {
    &System::Threading::CComThread::Init,
    &System::Diagnostics::FLog::Init,
    &System::Diagnostics::CTrace::Init,
    &System::Text::UcsConv::Init,
    &System::Text::UcsHexConv::Init,
    &System::Text::GsmConv::Init,
    &System::Text::Latin1Conv::Init,
    &System::Text::NativeConv::Init,
};
// The log and the thread registry go last, so both are still up while the converters and the trace
// stop.
constexpr Step kStopOrder[] = {
    &System::Text::NativeConv::Terminate,
    &System::Text::Latin1Conv::Terminate,
    &System::Text::UcsHexConv::Terminate,
    &System::Text::UcsConv::Terminate,
    &System::Text::GsmConv::Terminate,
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
  // Returning before the decrement keeps the count from going negative, so the next InitFramework
  // still finds 0 and starts the components.
  if (s_InitCount <= 0) {
    System::Diagnostics::CDebug::Assert(true, "s_InitCount > 0", __FILE__, __LINE__);
    return true;
  }
  // After two starts, the first exit only lowers the count from 2 to 1; the second reaches 0 and
  // runs the stop steps.
  if (--s_InitCount == 0) {
    for (Step step : kStopOrder) step();
  }
  return true;
}
