#pragma once
// The local time that trace lines are stamped with.
//
// Every trace line carries the local date and time, and working out the
// zone's offset is by far the dearest part of a line (the C library looks at
// the zone file each time). Offsets change only on whole minutes, so each
// thread works the offset out once per minute of UTC and reuses it for the
// rest of that minute; a change of TZ takes effect at once, a new zone file
// within the minute. On the virtual clock the time is virtual, like every
// reading of the platform clock.
//
// Never fails: a time that can't be converted stamps as all zeros.
#include "platform/clock/SystemTime.h"

namespace nuvgprs::tracelog {

[[nodiscard]] plat::SystemTime LocalTimeForStamp();

}  // namespace nuvgprs::tracelog
