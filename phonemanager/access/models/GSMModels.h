#pragma once
// The model objects GSM_<model> whose parts are all built so far: each
// combines its model information class with GSM_Generic, which brings the
// generic short-message and phone-book parts the model does not replace.
// The other model classes join this family as their short-message and
// phone-book model classes arrive; until then the factory
// (ModelFactory.h) serves those phones with GSM_Generic.
//
//   CGSM_KALDRUNQX3 phone(&serialChannel);
//   // traces GSMInfo_Generic, GSMSMS_Generic, GSMPhoneBook_Generic, GSM_Generic,
//   //        CGSMInfo_KALDRUNQX3, CGSM_KALDRUNQX3
//
// Every base is virtual (one channel, one information part); the base lists
// keep the order of the model family, which fixes the order of the
// constructors' trace lines. No class adds members or operations.
//
// Failure modes: those of GSM_Generic.
#include "phonemanager/access/info/InfoModels.h"
#include "phonemanager/access/models/GSMGeneric.h"

namespace dravinsel {

class CGSM_KALDRUNQX3 : public virtual GSM_Generic, public virtual CGSMInfo_KALDRUNQX3 {
 public:
  explicit CGSM_KALDRUNQX3(IPortChannel* transport);
};

class GSM_NOKIA7210 : public virtual GSM_Generic, public virtual GSMInfo_NOKIA7210 {
 public:
  explicit GSM_NOKIA7210(IPortChannel* transport);
};

// The information class comes first in this one's base list.
class GSM_WavecomX50 : public virtual GSMInfo_WavecomX50, public virtual GSM_Generic {
 public:
  explicit GSM_WavecomX50(IPortChannel* transport);
};

class GSM_LGU8150 : public virtual GSM_Generic, public virtual GSMInfo_LGU8150 {
 public:
  explicit GSM_LGU8150(IPortChannel* transport);
};

}  // namespace dravinsel
