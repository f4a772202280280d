#pragma once
// CPhoneObjectStore: the object-store object of the phone family with a
// maker's object store, built by the identifier beside the model object
// after "+KPSV?" answered (CDeviceIdentifier::CreateObjectStore). One AT
// channel of its own on the model's transport and one CObjectStore, shared
// by every part as virtual bases, built in this order: the channel,
// CObjectStore, CVCardContacts, CObjectStoreCommands, CVCardContactMemory,
// CCalendarFieldMaps, CFamilyCalendarFieldMaps, CObjectStoreView. The
// device object keeps it as its CObjectStoreView.
//
// Construction asks the phone which categories it offers ("+KPSL=?") and,
// from version 2.03 on, the capabilities of its contacts ("+KPSCAP"); no
// constructor writes a trace line.
#include "phonemanager/access/models/FamilyCalendarFieldMaps.h"
#include "phonemanager/access/models/ObjectStoreView.h"
#include "phonemanager/access/models/VCardContactMemory.h"

namespace dravinsel {

class CPhoneObjectStore : public virtual CATPhoneChannel,
                          public virtual CObjectStore,
                          public virtual CVCardContacts,
                          public virtual CObjectStoreCommands,
                          public virtual CVCardContactMemory,
                          public virtual CCalendarFieldMaps,
                          public virtual CFamilyCalendarFieldMaps,
                          public virtual CObjectStoreView {
 public:
  // `model`: the model object the store belongs to (not owned).
  CPhoneObjectStore(float version, int profileNumber, IPortChannel* transport, GSM_Generic* model)
      : CATPhoneChannel(transport),
        CObjectStore(model),
        CVCardContacts(),
        CObjectStoreCommands(version, profileNumber, transport, model),
        CVCardContactMemory(version, profileNumber, transport, model),
        CCalendarFieldMaps(),
        CFamilyCalendarFieldMaps(version, profileNumber, transport, model),
        CObjectStoreView() {}
  ~CPhoneObjectStore() override = default;
};

}  // namespace dravinsel
