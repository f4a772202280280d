#include "phonemanager/access/models/GSMModels.h"

namespace dravinsel {

// The most derived class builds every virtual base, in the order the
// compiler takes them from the base lists (the initialisers only hand over
// the transport).

CGSM_KALDRUNQX3::CGSM_KALDRUNQX3(IPortChannel* transport)
    : CATPhoneChannel(transport),
      CGSMInfo_Generic(transport),
      GSMSMS_Generic(transport),
      GSMPhoneBook_Generic(transport),
      GSM_Generic(transport),
      CGSMInfo_KALDRUNQX3(transport) {
  TraceInstantiation("CGSM_KALDRUNQX3");
}

GSM_NOKIA7210::GSM_NOKIA7210(IPortChannel* transport)
    : CATPhoneChannel(transport),
      CGSMInfo_Generic(transport),
      GSMSMS_Generic(transport),
      GSMPhoneBook_Generic(transport),
      GSM_Generic(transport),
      GSMInfo_NOKIA7210(transport) {
  TraceInstantiation("GSM_NOKIA7210");
}

GSM_WavecomX50::GSM_WavecomX50(IPortChannel* transport)
    : CATPhoneChannel(transport),
      CGSMInfo_Generic(transport),
      GSMInfo_WavecomX50(transport),
      GSMSMS_Generic(transport),
      GSMPhoneBook_Generic(transport),
      GSM_Generic(transport) {
  TraceInstantiation("GSM_WavecomX50");
}

GSM_LGU8150::GSM_LGU8150(IPortChannel* transport)
    : CATPhoneChannel(transport),
      CGSMInfo_Generic(transport),
      GSMSMS_Generic(transport),
      GSMPhoneBook_Generic(transport),
      GSM_Generic(transport),
      GSMInfo_LGU8150(transport) {
  TraceInstantiation("GSM_LGU8150");
}

}  // namespace dravinsel
