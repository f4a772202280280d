#pragma once
// CObjectStoreView: what the device object keeps of the object-store object
// of the phones that have a maker's object store ("+KPS" commands): one
// object reached through its object-store interface (CObjectStore,
// sms/ObjectStore.h), and, with the object-store part, its vCard-contact and
// calendar interfaces. The identifier creates it beside the model object and
// owns it; destroying it through this view releases the whole object.
//
// The object-store commands, the phone-memory contacts and the calendar come
// with the object-store part; until then no phone gets such an object and
// the identifier answers none.
//
// Failure modes: none.
#include "phonemanager/access/sms/ObjectStore.h"

namespace dravinsel {

class CObjectStoreView : public virtual CObjectStore {
 public:
  ~CObjectStoreView() override = default;
};

}  // namespace dravinsel
