/*
 * Carries out the commands of the sent, stored and draft messages' list: resending, and new
 * messages with or without the selection's numbers. RunCommand maps each id to one method and
 * leaves unknown ids to CMessageList. The SMS and EMS paths fill a MessageComposition and pass it
 * to Compose; the multimedia path skips the composer and gives plain numbers to the document.
 * Resend also compares the document before and after the composer, to see whether an edited draft
 * has to replace its old record.
 */
#include "phonemanager/ui/messages/MessageSendList.h"

#include <algorithm>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/messages/MessageRecList.h"

namespace dravinsel {
namespace {

bool IsEmsSentMessage(const CMessageRecord& message) { return message.ems || message.kind == 1; }

constexpr char kSendListEmsPlace[] = "CMessageSendList::DisplayEMSDialog";

}  // namespace

void CMessageSendList::OnCopy() { CopyMessageReports(*this); }

void CMessageSendList::OnUpdateNumberCommand(plat::ui::CmdUI& cmdUI) {
  const std::vector<CMessageRecord*> selected = GetSelectedMessages();
  // An empty selection disables the command too, since any_of over nothing is false.
  cmdUI.Enable(std::any_of(selected.begin(), selected.end(),
                           [](const CMessageRecord* m) { return !m->number().empty(); }));
}

bool CMessageSendList::RunCommand(unsigned id) {
  switch (id) {
    case msgcmd::kResend: (void)Resend(); return true;
    case msgcmd::kNewSms: (void)NewMessage({}, false); return true;
    case msgcmd::kNewEms: (void)NewMessage({}, true); return true;
    case msgcmd::kNewSmsForSelection: (void)DisplayEMSDialog(0); return true;
    case msgcmd::kNewEmsForSelection: (void)DisplayEMSDialog(1); return true;
    case msgcmd::kNewMmsForSelection: (void)DisplayEMSDialog(2); return true;
    default: return CMessageList::RunCommand(id);
  }
}

int CMessageSendList::NewMessage(std::string_view presetText, bool ems) {
  if (GetDocument() == nullptr || host_ == nullptr) return 0;
  MessageComposition composition;
  composition.ems = ems;
  composition.caption = CommandCaption(0);
  composition.text = std::string(presetText);
  return Compose(composition, kSendListEmsPlace) ? 1 : 0;
}

int CMessageSendList::DisplayEMSDialog(int kind) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || host_ == nullptr) return 0;
  const std::vector<CMessageRecord*> selected = GetSelectedMessages();
  if (kind == 2) {
    std::vector<std::string> numbers;
    for (const CMessageRecord* message : selected) {
      if (message->number().empty()) continue;
      const CContactNumber* entry = doc->FindNumber(message->number());
      // The number of the entry found replaces the message's own, so two messages whose numbers
      // lead to the same entry add one string. Numbers without an entry are told apart by plain
      // string comparison.
      std::string number = entry != nullptr ? entry->GetNumber() : message->number();
      if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(std::move(number));
    }
    // The program is started even when no number was collected; the list passed is then empty.
    return doc->StartMMSApp(numbers, host_->ProgramFolder()) ? 1 : 0;
  }
  MessageComposition composition;
  composition.ems = kind == 1;
  composition.caption = CommandCaption(0);
  for (const CMessageRecord* message : selected) {
    // Duplicates are judged by CompareNumber rather than by string equality, and the first message
    // with a number supplies the recipient.
    const bool known = std::any_of(composition.recipients.begin(), composition.recipients.end(),
                                   [&](const auto& r) { return r->CompareNumber(message->number()) == 0; });
    if (known) continue;
    if (auto recipient = RecipientFor(message->number())) composition.recipients.push_back(std::move(recipient));
  }
  return Compose(composition, kSendListEmsPlace) ? 1 : 0;
}

int CMessageSendList::Resend() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || host_ == nullptr) return 0;
  int queued = 0;
  bool replaced = false;
  for (CMessageRecord* message : GetSelectedMessages()) {
    MessageComposition composition;
    composition.ems = IsEmsSentMessage(*message);
    composition.caption = CommandCaption(msgcmd::kResend);
    composition.text = message->text();
    if (auto recipient = RecipientFor(message->number())) composition.recipients.push_back(std::move(recipient));
    bool accepted = false;
    // The count is taken before the composer runs, as growth of the document's list is the sign
    // used below that a new record was stored.
    const std::size_t before = doc->messages().size();
    if (Compose(composition, kSendListEmsPlace, &accepted)) ++queued;
    // A draft saved again without recipients is the edited draft: the old
    // record goes, once the new one is there (the document may refuse it,
    // an emptied text or one this computer cannot show).
    const bool stored = doc->messages().size() > before;
    // The old record goes only if the composer was accepted, a new record exists, the old one is
    // kept only on the computer (memory 0) and no recipient was given. With 5 messages before and
    // 6 after, the draft is deleted; with 5 and 5 it stays, so a refused save loses nothing. The
    // message pointer must not be used after the deletion.
    if (accepted && stored && message->memory == 0 && composition.recipientNumbers.empty()) {
      (void)doc->DeleteMessage(message);
      replaced = true;
    }
  }
  // The modified mark and the refresh come once, after the loop, however many drafts were
  // replaced.
  if (replaced) {
    doc->SetMessagesModified(true);
    Refresh();
  }
  return queued;
}

}  // namespace dravinsel
