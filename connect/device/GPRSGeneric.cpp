/*
 * Joins the channel with its two parts; a further derived class must initialise these virtual
 * bases itself.
 */
#include "connect/device/GPRSGeneric.h"

#include "connect/device/DeviceStrings.h"

namespace nuvgprs {

GPRS_Generic::GPRS_Generic(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GPRSInfo_Generic(transport) {
  TraceInstantiation(transport, 'L', "GPRS_Generic");
}

}  // namespace nuvgprs
