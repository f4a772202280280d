// The messages of CSyncManager: reading the SIM and phone message memories
// into the read list (long messages joined from their parts), merging the
// read list into the document (placing the document's messages where the
// phone holds them, taking the status reports to their sent messages), and
// carrying out the document's pending actions: deletions first, then
// sending and storing.
#include <algorithm>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/document/MessageGrouping.h"
#include "phonemanager/data/text/NumberConversionParams.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

namespace {

// Memory information codes of the two message memories: size, used.
constexpr int kMessageCodes[2][2] = {{4, 5}, {6, 7}};

bool IsDeletion(int action) { return action == msgaction::kDeleteFromPhone || action == msgaction::kDelete; }
// Sending and storing; saving on the computer is done by the device at once.
bool IsSendOrStore(int action) { return action >= msgaction::kSendAndKeep && action <= 5; }
bool StillPending(int action) { return action != msgaction::kNone && action != msgaction::kDone; }
int PartsOf(const CMessageRecord& message) {
  return message.IsSubdivided() ? std::max(message.GetPartCount(), 1) : 1;
}

// The recipients named in the question before queued messages go out, at
// most this many (then "...").
constexpr std::size_t kRecipientsShown = 10;

}  // namespace

// --- reading -----------------------------------------------------------------------------

bool CSyncManager::ReadMessagesPass() {
  messagesRead_.clear();
  rawMessagesRead_.clear();
  messagesReadCount_[0] = messagesReadCount_[1] = 0;
  if (!readMessages_ && !IsVirtualProfile(-1)) {
    (void)LoadPartOnce(profilepart::kMessages);
    return true;
  }
  if (device_ == nullptr) return false;
  readStopped_ = false;
  bool ok = true;
  for (int memory = 1; memory <= 2 && ok; ++memory) {
    const int size = memory_[kMessageCodes[memory - 1][0]];
    const int used = memory_[kMessageCodes[memory - 1][1]];
    if (size <= 0 || used == 0) continue;
    if (device_->CanReadAllMessages(memory) != 0) {
      ok = device_->ReadMessages(memory) == 1 && !readStopped_;
    } else {
      for (int index = 1; index <= size && ok; ++index) {
        if (ReadMessage(memory, index)) {
          ok = !readStopped_;
        } else if (progress_ != nullptr) {
          ok = progress_->Step(std::nullopt, used < 0 ? MessageProgressBase(memory) + index : -1);
        }
      }
    }
    DecodeReadMessages(memory);
  }
  if (progress_ != nullptr) progress_->AddDetail("");
  return ok;
}

bool CSyncManager::ReadMessage(int memory, int position) {
  if (device_ == nullptr) return false;
  RawMessageRecord message;
  if (device_->ReadMessage(memory, position, message) != 1) return false;
  message.memory = static_cast<std::uint16_t>(memory);
  message.index = static_cast<std::uint16_t>(position);
  if (OnMessageRead(message) == 0) readStopped_ = true;
  return true;
}

int CSyncManager::MessageProgressBase(int memory) const {
  int before = PartSize(1, 0) + PartSize(3, 2) +
               (device_ != nullptr && device_->IsVCardEnabled() != 0 ? PartSize(17, 16) : 0);
  if (memory == 2) before += PartSize(5, 4);
  return before;
}

// The parts of long messages become one record each (the first part takes
// the whole text, the others are further parts); each complete group is
// listed for the memory. Parts join only when sender, reference and count
// agree, so two senders who chose the same reference stay two messages.
void CSyncManager::DecodeReadMessages(int memory) {
  std::vector<RawMessageRecord> parts;
  for (const RawMessageRecord& raw : rawMessagesRead_) {
    if (raw.memory == memory && raw.hasHeader) parts.push_back(raw);
  }
  if (parts.empty()) return;
  const EmsElementText elementText = document_ != nullptr ? document_->GetEmsElementText() : EmsElementText{};
  const std::vector<MessageGroup> groups = CMessageGrouping::GroupRecords(parts, memory, elementText);
  for (const MessageGroup& group : groups) {
    if (!group.complete || group.positions.size() < 2) continue;
    MultipartGroup record;
    record.key = group.key;
    record.parts = group.positions;
    (void)AddMultipartGroup(record, memory);
  }
  CMessageGrouping::Apply(groups, memory, messagesRead_);
}

// --- multipart groups ------------------------------------------------------------------

bool CSyncManager::AddMultipartGroup(const MultipartGroup& group, int memory) {
  std::vector<MultipartGroup>* list = GetMultipartGroups(memory);
  if (list == nullptr) return false;
  for (const MultipartGroup& listed : *list) {
    if (listed.key == group.key) return false;
  }
  list->push_back(group);
  return true;
}

void CSyncManager::RemoveMultipartGroup(int key, int memory) {
  if (std::vector<MultipartGroup>* list = GetMultipartGroups(memory)) {
    std::erase_if(*list, [key](const MultipartGroup& g) { return g.key == key; });
  }
}

void CSyncManager::ClearMultipartGroups(int memory) {
  if (std::vector<MultipartGroup>* list = GetMultipartGroups(memory)) list->clear();
}

std::vector<MultipartGroup>* CSyncManager::GetMultipartGroups(int memory) {
  return memory == 1 ? &multipartGroups_[0] : memory == 2 ? &multipartGroups_[1] : nullptr;
}

// The device stores a long message in several parts: the first index is the key.
bool CSyncManager::AddMultipartGroup(int memory, const std::vector<int>& indices) {
  if (indices.empty()) return false;
  return AddMultipartGroup(MultipartGroup{indices.front(), indices}, memory);
}

void CSyncManager::AddMultipartGroup(int memory, int key, const std::vector<int>& otherPositions) {
  MultipartGroup group{key, {key}};
  group.parts.insert(group.parts.end(), otherPositions.begin(), otherPositions.end());
  (void)AddMultipartGroup(group, memory);
}

bool CSyncManager::HasFreeSmsSlot(int memory) const {
  if (memory != 1 && memory != 2) return false;
  const int size = memory_[kMessageCodes[memory - 1][0]];
  const int used = memory_[kMessageCodes[memory - 1][1]];
  if (size < 0) return true;
  return size > 0 && used < size;
}

// --- merging -----------------------------------------------------------------------------

CMessageRecord* CSyncManager::FindDocumentMessageWithContent(const CMessageRecord& message) const {
  for (const auto& held : document_->messages()) {
    if (held->CompareContent(message) == 0) return held.get();
  }
  return nullptr;
}

bool CSyncManager::MergeMessages() {
  if (document_ == nullptr) return false;
  const bool modified = document_->AreMessagesModified();
  bool changed = false;
  for (const auto& held : document_->messages()) held->placed = false;
  for (auto& read : messagesRead_) read->placed = false;
  std::size_t left = messagesRead_.size();
  const auto place = [&](CMessageRecord& held, CMessageRecord& read) {
    const int memory = held.memory, position = held.position, action = held.pendingAction, status = held.status;
    held.MarkPlaced(read);
    // Still where the phone holds it: a deletion asked for while the phone
    // was away has not been done yet and waits for the next synchronisation.
    if (IsDeletion(action)) held.pendingAction = action;
    changed = changed || memory != held.memory || position != held.position || action != held.pendingAction ||
              status != held.status;
    read.placed = true;
    --left;
  };
  // 1. The document's message at the phone's place.
  for (auto& read : messagesRead_) {
    if (left == 0) break;
    if (read->placed) continue;
    CMessageRecord* held = document_->FindMessage(read->memory, read->position);
    if (held == nullptr || held->placed) continue;
    held->placed = true;
    if (held->IsSameMessage(*read) != 0 && FindDocumentMessageWithContent(*read) == nullptr) {
      // No longer on the phone: a deletion has nothing left to delete.
      held->memory = msgmemory::kNone;
      held->position = kMessageNoIndex;
      if (IsDeletion(held->pendingAction)) held->pendingAction = msgaction::kNone;
      changed = true;
    } else {
      place(*held, *read);
    }
  }
  // 2. The same message elsewhere in the document.
  for (auto& read : messagesRead_) {
    if (left == 0) break;
    if (read->placed) continue;
    const auto& list = document_->messages();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if ((*it)->placed || (*it)->IsSameMessage(*read) != 0) continue;
      place(**it, *read);
      break;
    }
  }
  // 3. What the phone no longer holds.
  pendingMessageParts_ = 0;
  std::vector<const CMessageRecord*> gone;
  for (const auto& held : document_->messages()) {
    if (held->placed) continue;
    if (held->memory != msgmemory::kNone) changed = true;
    held->memory = msgmemory::kNone;
    held->position = kMessageNoIndex;
    held->placed = true;
    if (IsDeletion(held->pendingAction)) {
      held->pendingAction = msgaction::kNone;
      changed = true;
    } else if (StillPending(held->pendingAction) && held->statusTextId == 0) {
      pendingMessageParts_ += PartsOf(*held);
    }
    if (held->status == msgtype::kFurtherPart) gone.push_back(held.get());
  }
  for (const CMessageRecord* message : gone) (void)document_->DeleteMessage(message);
  changed = changed || !gone.empty();
  // 4. New messages.
  std::vector<const CMessageRecord*> reports;
  for (auto& read : messagesRead_) {
    if (read->statusReport) reports.push_back(read.get());
    if (read->placed) continue;
    read->placed = true;
    (void)document_->AddMessage(std::make_unique<CMessageRecord>(*read));
    changed = true;
  }
  // 5. Status reports reach the messages they report on.
  const std::string countryCode = GetNumberConversionParams().internationalCode;
  for (const CMessageRecord* report : reports) {
    for (const auto& held : document_->messages()) {
      if (held->statusReport || held->CompareWithStatusReport(*report, countryCode) != 0) continue;
      held->deliveryStatus = report->deliveryStatus;
      held->secondTimeStamp = report->secondTimeStamp;
      changed = true;
    }
  }
  // 6.
  messagesRead_.clear();
  rawMessagesRead_.clear();
  document_->SetMessagesModified(modified);
  // 7. Messages waiting for the phone: the user is told to whom they go.
  if (pendingMessageParts_ > 0) {
    if (AskToSendPending() == plat::ui::IDYES) {
      (void)DoSynchronize(false, synccat::kMessages);
    } else {
      document_->SetMessagesModified(true);
    }
  }
  return changed;
}

int CSyncManager::AskToSendPending() {
  if (frame_ == nullptr) return plat::ui::IDNO;
  std::string text = LoadText(synctext::kSendPending);
  std::vector<std::string> recipients;
  for (const auto& held : document_->messages()) {
    if (!StillPending(held->pendingAction) || IsDeletion(held->pendingAction) || held->statusTextId != 0) continue;
    if (held->number().empty()) continue;
    if (std::find(recipients.begin(), recipients.end(), held->number()) == recipients.end()) {
      recipients.push_back(held->number());
    }
  }
  for (std::size_t i = 0; i < recipients.size() && i < kRecipientsShown; ++i) text += "\n" + recipients[i];
  if (recipients.size() > kRecipientsShown) text += "\n...";
  return frame_->MessageBoxStr(text, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION);
}

// --- sending -------------------------------------------------------------------------------

int CSyncManager::CountPendingMessageParts() const {
  if (document_ == nullptr) return 0;
  int parts = 0;
  for (const auto& message : document_->messages()) {
    message->placed = false;
    if (StillPending(message->pendingAction) && message->statusTextId == 0) parts += PartsOf(*message);
  }
  return parts;
}

bool CSyncManager::CountPendingSends() {
  pendingMessageParts_ = CountPendingMessageParts();
  return pendingMessageParts_ > 0;
}

// Deletions first (they free places), then sends and stores. A message
// whose last attempt failed (its status text says why) waits for the user;
// one the device could not carry out stops the pass with its action kept.
bool CSyncManager::SendPendingMessages() {
  if (device_ == nullptr || document_ == nullptr) return false;
  if (pendingMessageParts_ <= 0) return true;
  bool ok = true;
  for (const auto& runs : {IsDeletion, IsSendOrStore}) {
    for (const auto& message : document_->messages()) {
      if (!ok || pendingMessageParts_ <= 0) break;
      if (message->placed) continue;
      if (!runs(message->pendingAction) || message->statusTextId != 0) continue;
      message->placed = true;
      std::string text;
      (void)message->GetActionText(&text);
      if (!ProgressStep(text.empty() ? std::nullopt : std::optional<std::string_view>(text), -1, false)) {
        ok = false;
        break;
      }
      (void)device_->ProcessMessage(message.get());
      if (StillPending(message->pendingAction)) ok = false;
      pendingMessageParts_ -= PartsOf(*message);
    }
  }
  document_->RemoveDeletedMessages();
  return ok;
}

bool CSyncManager::HasUndoneMessages() const {
  if (document_ == nullptr) return false;
  return std::any_of(document_->messages().begin(), document_->messages().end(), [](const auto& message) {
    return StillPending(message->pendingAction) && message->statusTextId != 0;
  });
}

bool CSyncManager::WriteMessagesPass() {
  pendingMessageParts_ = CountPendingMessageParts();
  return SendPendingMessages();
}

}  // namespace dravinsel
