#pragma once
// CObjectStoreView: what the device object keeps of the object-store object
// of the phones that have a maker's object store ("+KPS" commands): one
// object reached through its three interfaces, the object store
// (CObjectStore), its vCard contact memory (CVCardContacts) and its
// calendar (CCalendarFieldMaps). The identifier creates it beside the model
// object (CPhoneObjectStore) and owns it; destroying it through this view
// releases the whole object.
//
// Failure modes: none.
#include "phonemanager/access/models/CalendarFieldMaps.h"
#include "phonemanager/access/models/VCardContacts.h"
#include "phonemanager/access/sms/ObjectStore.h"

namespace dravinsel {

class CObjectStoreView : public virtual CObjectStore, public virtual CVCardContacts, public virtual CCalendarFieldMaps {
 public:
  ~CObjectStoreView() override = default;
};

}  // namespace dravinsel
