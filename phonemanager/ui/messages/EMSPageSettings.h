#pragma once
// CEMSPageSettings: the EMS composer's options page (dialog 260): the SMS
// composer's validity, service centre (csca.inf, a typed "Name [number]"
// kept for next time) and delivery report; leaving it also remembers the
// chosen centre in the phone profile (ProfileServer, the index, and
// ProfileServerString, the item's text).
#include "phonemanager/ui/messages/MessagePageSettings.h"

namespace dravinsel {

class CEMSSendProp;

class CEMSPageSettings : public CMessagePageSettings {
 public:
  explicit CEMSPageSettings(CEMSSendProp& sheet);

  bool OnApply() override;
  bool OnKillActive() override { return true; }

 protected:
  bool OnInitDialog() override;
};

}  // namespace dravinsel
