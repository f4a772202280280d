#pragma once
// Start and stop of the framework library.
//
// Every library of the stack brackets its use of the framework with
// InitFramework and ExitFramework; the calls are counted, so each library may
// make its own pair. The first start brings up the components in order (the
// thread registry, the log, the trace interface, then the text converters);
// the stop that brings the count back to zero takes them down again. Both
// always answer true. An ExitFramework without a matching start is reported
// as the failed assertion "s_InitCount > 0" and changes nothing. Start and
// stop are called by one thread at a time (the host's start-up and
// shut-down), and every framework thread must have ended before the last
// stop.
#include "commserver/frameworklib/FrameworkExport.h"

KVFRMKL_API bool InitFramework();
KVFRMKL_API bool ExitFramework();
