#pragma once
// The version of Windows the phone manager behaves as: the platform's
// process-wide one (platform/core/SystemVersion.h), which the connection
// manager's device layer follows too.
#include "platform/core/SystemVersion.h"

namespace dravinsel {

using SystemVersion = plat::SystemVersion;

}  // namespace dravinsel
