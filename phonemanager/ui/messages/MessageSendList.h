#pragma once
// CMessageSendList: the sent, stored and draft messages' list
// (MessageList.h). It also opens new messages: empty or with a preset
// text (the frame's and the document's request), or to the correspondents
// of the selection; Enter and a double click with the information panel
// shown resend.
#include <string_view>

#include "phonemanager/ui/messages/MessageList.h"

namespace dravinsel {

class CMessageSendList : public CMessageList {
 public:
  CMessageSendList() : CMessageList(false) {}

  void OnCopy() override;
  void OnProperties() override { Resend(); }
  // Enabled while a selected message has a number.
  void OnUpdateNumberCommand(plat::ui::CmdUI& cmdUI) override;
  bool RunCommand(unsigned id) override;

  // The composer (EMS with `ems`) with the text when it is not empty; 1
  // when a message was queued.
  int NewMessage(std::string_view presetText, bool ems);
  // A new message to the distinct numbers of the selection: kind 0 SMS,
  // 1 EMS, 2 the outside multimedia-message program.
  int DisplayEMSDialog(int kind);
  // One composer per selected message, to its number with its text. A
  // draft kept only on the computer that comes back without recipients
  // (saved again) replaces the old record.
  int Resend();
};

}  // namespace dravinsel
