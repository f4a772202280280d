#pragma once
// CMessageRecList: the received messages' list (MessageList.h). Enter and
// a double click with the information panel shown reply; Copy puts the
// text reports of the selection on the clipboard.
#include "phonemanager/ui/messages/MessageList.h"

namespace dravinsel {

class CMessageRecList : public CMessageList {
 public:
  CMessageRecList() : CMessageList(true) {}

  void OnCopy() override;
  void OnProperties() override { Reply(); }
  bool RunCommand(unsigned id) override;

  // One composer per selected message, to its sender with its text (the
  // EMS composer for an EMS); the number of messages queued.
  int Reply();
  // One composer for the whole selection: the texts that are not empty
  // joined by line ends, no recipient, EMS when the last selected message
  // is one.
  int Forward();
};

// Copy of the lists: the reports of the selected messages on the
// clipboard as text; nothing when there is none.
void CopyMessageReports(const CMessageList& list);

}  // namespace dravinsel
