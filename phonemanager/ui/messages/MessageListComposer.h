#pragma once
// The SMS composer run for a message list's composition: the caption, the
// preset text and the recipients go in; after OK the record and the
// recipients' numbers come back in the composition. The result is the
// composer's (1 OK, 2 Cancel, -1 failed).
#include "phonemanager/ui/messages/MessageList.h"
#include "phonemanager/ui/messages/MessageSendProp.h"

namespace dravinsel {

class CGSMSyncDoc;

int RunSmsComposition(MessageComposition& composition, CGSMSyncDoc* document, SmsComposerServices services,
                      plat::ui::Window* parent);

}  // namespace dravinsel
