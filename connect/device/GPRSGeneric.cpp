#include "connect/device/GPRSGeneric.h"

#include "connect/device/DeviceStrings.h"

namespace nuvgprs {

GPRS_Generic::GPRS_Generic(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GPRSInfo_Generic(transport) {
  LogTraceRes(transport != nullptr ? transport->GetLogger() : nullptr, 'L', 1, device_strings::kInstantiating,
              "GPRS_Generic");
}

}  // namespace nuvgprs
