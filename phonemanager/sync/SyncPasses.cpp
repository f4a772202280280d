// The per-category passes of CSyncManager: reading the phone into the
// phone-read buffers, merging the buffers into the document, and writing
// the document's changes back. What is here reads and writes the positional
// SIM and phone phone books and the messages; the vCard contact memory, the
// events and the tasks go through the phone's object store, whose passes
// are not part of this build: a pass of theirs answers false whenever the
// document holds something for that memory, so it is never reported done.
#include <map>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/sync/SyncManager.h"

namespace dravinsel {

namespace {

constexpr int kMemoryCodes[2][4] = {
    // size, first, last, message size
    {0, 8, 9, 4},
    {2, 12, 13, 6},
};

}  // namespace

// The vCard contact memory: the contacts arrive through OnVCardContactRead.
bool CSyncManager::ReadVCardMemory() {
  if (device_ == nullptr) return false;
  vCardRead_ = 0;
  readStopped_ = false;
  return device_->ReadContactObjects(memory_[18], memory_[19]) == 1 && !readStopped_;
}

void CSyncManager::RebuildVCardReadList() {}

bool CSyncManager::ReadMessagesPass() {
  messagesRead_.clear();
  messagesReadCount_[0] = messagesReadCount_[1] = 0;
  if (!readMessages_ && !IsVirtualProfile(-1)) {
    (void)LoadPartOnce(profilepart::kMessages);
    return true;
  }
  if (device_ == nullptr) return false;
  for (int memory = 1; memory <= 2; ++memory) {
    const int size = memory_[kMemoryCodes[memory - 1][3]];
    if (device_->CanReadAllMessages(memory) != 0) {
      if (device_->ReadMessages(memory) != 1) return false;
      continue;
    }
    for (int index = 1; index <= size; ++index) {
      RawMessageRecord message;
      if (device_->ReadMessage(memory, index, message) == 1) {
        message.memory = static_cast<std::uint16_t>(memory);
        message.index = static_cast<std::uint16_t>(index);
        if (OnMessageRead(message) == 0) return false;
      } else if (progress_ != nullptr && !progress_->Step(std::nullopt, -1)) {
        return false;
      }
    }
  }
  return true;
}

bool CSyncManager::ReadEventsPass() { return device_ != nullptr && device_->ReadEvents() == 1; }
bool CSyncManager::ReadTasksPass() { return device_ != nullptr && device_->ReadTasks() == 1; }

bool CSyncManager::MergeMessages() {
  if (document_ == nullptr) return false;
  const bool modified = document_->AreMessagesModified();
  const int added = document_->AddMessages(messagesRead_);
  document_->SetMessagesModified(modified);
  return added > 0;
}

// The object-store readings bring nothing into the buffers in this build.
bool CSyncManager::MergeVCardContacts() { return false; }
bool CSyncManager::MergeEvents() { return false; }
bool CSyncManager::MergeTasks() { return false; }

// Every message with a pending action goes to the phone; the device leaves
// the action in place (and says why in the record's status text) when it
// was not done, which fails the pass.
bool CSyncManager::WriteMessagesPass() {
  if (device_ == nullptr || document_ == nullptr) return false;
  bool ok = true;
  for (const auto& message : document_->messages()) {
    if (message->pendingAction == 0 || message->pendingAction == 8) continue;
    if (progress_ != nullptr && !progress_->Step(std::nullopt, -1)) return false;
    (void)device_->ProcessMessage(message.get());
    if (message->pendingAction != 0 && message->pendingAction != 8) ok = false;
  }
  document_->RemoveDeletedMessages();
  return ok;
}

int CSyncManager::CountPendingMessageParts() const {
  int parts = 0;
  if (document_ == nullptr) return 0;
  for (const auto& message : document_->messages()) {
    if (message->pendingAction != 0 && message->pendingAction != 8) ++parts;
  }
  return parts;
}

bool CSyncManager::WriteVCardContactsPass() {
  if (document_ == nullptr) return false;
  for (const auto& contact : document_->contacts()) {
    if (contact->GetStoredInVCardMemory() != 0) {
      nuvgprs::LogTrace(log_, 'W', 0, "vCard contacts are not written to the phone in this build");
      return false;
    }
  }
  return true;
}

bool CSyncManager::WriteEventsPass() {
  if (document_ == nullptr) return false;
  for (const auto& item : document_->calendar()) {
    if (item->kind == CCalendarItem::kEvent && item->inPhone) {
      nuvgprs::LogTrace(log_, 'W', 0, "events are not written to the phone in this build");
      return false;
    }
  }
  return true;
}

bool CSyncManager::WriteTasksPass() {
  if (document_ == nullptr) return false;
  for (const auto& item : document_->calendar()) {
    if (item->kind == CCalendarItem::kTask && item->inPhone) {
      nuvgprs::LogTrace(log_, 'W', 0, "tasks are not written to the phone in this build");
      return false;
    }
  }
  return true;
}

}  // namespace dravinsel
