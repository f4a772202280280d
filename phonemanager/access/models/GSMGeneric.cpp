/*
 * Hands the same transport to every base, then traces its own name once they are built.
 */
#include "phonemanager/access/models/GSMGeneric.h"

namespace dravinsel {

GSM_Generic::GSM_Generic(IPortChannel* transport)
    : CATPhoneChannel(transport),
      CGSMInfo_Generic(transport),
      GSMSMS_Generic(transport),
      GSMPhoneBook_Generic(transport) {
  TraceInstantiation("GSM_Generic");
}

}  // namespace dravinsel
