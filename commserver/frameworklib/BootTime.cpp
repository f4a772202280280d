/*
 * Passes on the platform's tick count with no state or conversion.
 */
#include "commserver/frameworklib/BootTime.h"

#include "platform/clock/Clock.h"

std::uint64_t FBootTime() { return plat::TickCount64(); }
