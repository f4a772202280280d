/*
 * Hands a list's composition to the SMS composer and turns the outcome into the host's result
 * codes, moving the record and the numbers back only after OK.
 */
#include "phonemanager/ui/messages/MessageListComposer.h"

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/ui/messages/MessageComposer.h"

namespace dravinsel {

int RunSmsComposition(MessageComposition& composition, CGSMSyncDoc* document, SmsComposerServices services,
                      plat::ui::Window* parent) {
  if (document == nullptr) return -1;
  ComposerRequest request;
  request.caption = composition.caption;
  request.text = composition.text;
  for (const auto& recipient : composition.recipients) request.recipients.push_back(*recipient);
  // The request holds copies by now, so the owned entries are freed here and the composition has
  // no recipients left, even after Cancel.
  composition.recipients.clear();
  std::optional<ComposerResult> composed = RunMessageComposer(*document, request, std::move(services), parent);
  if (!composed) return 2;
  composition.message = std::move(composed->message);
  composition.recipientNumbers = std::move(composed->recipients);
  return 1;
}

}  // namespace dravinsel
