#include "phonemanager/ui/messages/ComposerRules.h"

#include "phonemanager/access/device/MessageCodes.h"

namespace dravinsel {

void UpdateComposerDisposition(ComposerDisposition& d, bool hasRecipients, bool multiPart, bool phoneCanStore) {
  if (!hasRecipients) {
    d.send = false;
    d.sendForced = false;
    if (!d.store && !d.save) d.save = true;
  } else if (!d.sendForced || (!d.store && !d.save)) {
    d.send = true;
    d.sendForced = true;
  }
  const bool cannotStore = multiPart || !phoneCanStore;
  if (!d.saveForced && cannotStore && d.store && !d.save) {
    d.save = true;
    d.saveForced = true;
  }
}

int ComposerPendingAction(const ComposerDisposition& d, bool hasRecipients, bool multiPart, bool phoneCanStore) {
  const bool canStore = !multiPart && phoneCanStore;
  if (d.send && hasRecipients) {
    if (d.store) return canStore ? msgaction::kStoreAndSend : msgaction::kSendAndKeep;
    return d.save ? msgaction::kSendAndKeep : msgaction::kSend;
  }
  if (d.store && canStore) return msgaction::kStore;
  return kComposerSaveOnComputer;
}

}  // namespace dravinsel
