#include "phonemanager/ui/messages/MessageListComposer.h"

#include "phonemanager/data/contacts/ContactNumber.h"

namespace dravinsel {

int RunSmsComposition(MessageComposition& composition, CGSMSyncDoc* document, SmsComposerServices services,
                      plat::ui::Window* parent) {
  CMessageSendProp sheet(composition.caption, std::move(services), parent);
  sheet.mainPage().m_text = composition.text;
  for (auto& recipient : composition.recipients) (void)sheet.AddRecipient(std::move(recipient));
  composition.recipients.clear();
  const int result = sheet.Run(document);
  if (result != 1) return result;
  composition.message = sheet.message();
  composition.recipientNumbers = sheet.RecipientNumbers();
  return 1;
}

}  // namespace dravinsel
