#pragma once
// GSM_Generic: the model object of a phone that no model class serves, and
// the common base through which every model object is handed out. It
// combines, over one shared AT channel and one device-information part, the
// generic short-message part and the generic phone-book part; it adds no
// members and no operations of its own.
//
//   GSM_Generic phone(&serialChannel);   // traces GSMInfo_Generic, GSMSMS_Generic,
//                                        // GSMPhoneBook_Generic, GSM_Generic
//   phone.GetPinState();                 // the device-information part
//   phone.MapErrorCode(code);            // "+CMS ERROR" numbers too (the SMS part's)
//
// Every base is virtual, so that a model class GSM_<model> deriving from its
// SMS and phone-book model classes and from GSM_Generic still holds one
// channel and one information part. The most derived class builds them.
//
// Failure modes: construction never talks to the phone and cannot fail but
// for lack of memory.
#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/access/phonebook/GSMPhoneBookGeneric.h"
#include "phonemanager/access/sms/GSMSMSGeneric.h"

namespace dravinsel {

class GSM_Generic : public virtual CATPhoneChannel,
                    public virtual CGSMInfo_Generic,
                    public virtual GSMSMS_Generic,
                    public virtual GSMPhoneBook_Generic {
 public:
  explicit GSM_Generic(IPortChannel* transport);
  ~GSM_Generic() override = default;
};

}  // namespace dravinsel
