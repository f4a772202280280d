/*
 * Binds the driver update entry at construction; a failed load leaves it null.
 */
#include "connect/app/dynalink/NewDevLink.h"

namespace nuvgprs {

CNewDevLink::CNewDevLink(CLogClient* log) : CDynaLink(log) {
  if (!LoadLibrary("NewDev.dll")) return;
  Bind(pUpdateDriverForPlugAndPlayDevicesA, "UpdateDriverForPlugAndPlayDevicesA");
}

}  // namespace nuvgprs
