#pragma once
// FBootTime: the library stack's 64-bit millisecond clock.
//
// Milliseconds since the machine started, never decreasing, and the same
// clock in every process of the machine (the platform's TickCount64), so the
// port-lock stamp one program writes compares with another program's
// reading, also after the 32-bit tick count has wrapped. Tests on virtual
// time read virtual milliseconds.
#include <cstdint>

#include "commserver/frameworklib/FrameworkExport.h"

KVFRMKL_API std::uint64_t FBootTime();
