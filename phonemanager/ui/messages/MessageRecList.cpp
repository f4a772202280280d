/*
 * Carries out the received list's own commands: reply, forward and copy of the text reports.
 * RunCommand takes the reply and forward ids and passes the rest to CMessageList. Both fill a
 * MessageComposition from the selected records and hand it to Compose, whose result tells whether
 * a message was queued.
 */
#include "phonemanager/ui/messages/MessageRecList.h"

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "platform/ui/DataObject.h"

namespace dravinsel {
namespace {

bool IsEmsMessage(const CMessageRecord& message) { return message.ems || message.kind == 1; }

}  // namespace

void CopyMessageReports(const CMessageList& list) {
  CGSMSyncDoc* doc = list.GetDocument();
  if (doc == nullptr) return;
  std::string text;
  for (const CMessageRecord* message : list.GetSelectedMessages()) text += message->FormatReport();
  // With no report to copy, the clipboard keeps what it held.
  if (text.empty()) return;
  std::vector<std::uint8_t> block(text.begin(), text.end());
  // CF_TEXT is null-terminated, so the terminator has to be part of the block.
  block.push_back(0);
  (void)doc->SetClipboard(plat::ui::CF_TEXT, std::move(block));
}

void CMessageRecList::OnCopy() { CopyMessageReports(*this); }

bool CMessageRecList::RunCommand(unsigned id) {
  switch (id) {
    case msgcmd::kReply: (void)Reply(); return true;
    case msgcmd::kForward: (void)Forward(); return true;
    default: return CMessageList::RunCommand(id);
  }
}

int CMessageRecList::Reply() {
  if (GetDocument() == nullptr || host_ == nullptr) return 0;
  int queued = 0;
  for (const CMessageRecord* message : GetSelectedMessages()) {
    MessageComposition composition;
    composition.ems = IsEmsMessage(*message);
    composition.caption = CommandCaption(msgcmd::kReply);
    composition.text = message->text();
    // Without a recipient the composer still opens, with the text alone.
    if (auto recipient = RecipientFor(message->number())) composition.recipients.push_back(std::move(recipient));
    if (Compose(composition, "CMessageRecList::DisplayEMSDialog")) ++queued;
  }
  return queued;
}

int CMessageRecList::Forward() {
  if (GetDocument() == nullptr || host_ == nullptr) return 0;
  const std::vector<CMessageRecord*> selected = GetSelectedMessages();
  if (selected.empty()) return 0;
  MessageComposition composition;
  composition.ems = IsEmsMessage(*selected.back());
  composition.caption = CommandCaption(msgcmd::kForward);
  for (const CMessageRecord* message : selected) {
    if (message->text().empty()) continue;
    // The separator goes only between texts already joined: "A", "" and "B" give "A\r\nB", with no
    // blank line for the empty one.
    if (!composition.text.empty()) composition.text += "\r\n";
    composition.text += message->text();
  }
  return Compose(composition, "CMessageRecList::DisplayEMSDialog") ? 1 : 0;
}

}  // namespace dravinsel
