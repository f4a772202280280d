#pragma once
// CEMSSendProp: the EMS composer, the SMS composer's sheet with the EMS
// pages - the message with inline media (dialog 259, CEMSPageMain) and its
// options (dialog 260, CEMSPageSettings). Recipients, the disposition
// rules, the insertion-field button, the service centres of csca.inf and
// the validity are the SMS composer's (CMessageSendProp); the message
// record is marked EMS (kind 1).
//
//   CEMSSendProp sheet("New message", services);
//   sheet.mainPage().m_text = preset;
//   if (sheet.Run(&document) == 1) document.AddSentMessage(sheet.message(), sheet.RecipientNumbers());
//
// The text keeps to the GSM alphabet: a change that needs UCS-2, typed or
// pasted, is undone. A phone of EMS ability 1 or 2 (standard subdivision
// only) cannot take an EMS from the program, so OK stays disabled. The
// chosen service centre is remembered in the phone profile (ProfileServer,
// ProfileServerString) for the next composer.
#include "phonemanager/ui/messages/MessageSendProp.h"

namespace dravinsel {

class CEMSSendProp : public CMessageSendProp {
 public:
  // The media come in the services (emsMedia).
  CEMSSendProp(std::string_view caption, SmsComposerServices services, plat::ui::Window* parent = nullptr);
  ~CEMSSendProp() override;

  [[nodiscard]] const EmsMediaLibraries& media() const { return services().emsMedia; }
};

}  // namespace dravinsel
