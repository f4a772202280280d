#pragma once
// The device installer provider ("NewDev.dll") bound by name: the driver
// update entry the modem driver installer calls, none when missing.
#include "connect/app/dynalink/DynaLink.h"

namespace nuvgprs {

class CNewDevLink : public CDynaLink {
 public:
  using UpdateDriver = int (*)(void* window, const char* hardwareId, const char* fullInfPath,
                               std::uint32_t installFlags, int* rebootRequired);

  explicit CNewDevLink(CLogClient* log);

  UpdateDriver pUpdateDriverForPlugAndPlayDevicesA = nullptr;
};

}  // namespace nuvgprs
