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

struct PhonebookSlot {
  std::string name;
  std::string number;
};

}  // namespace

bool CSyncManager::ReadPhonebookPass() {
  if (device_ == nullptr) return false;
  phonebookRead_.clear();
  phonebookReadCount_[0] = phonebookReadCount_[1] = 0;
  for (int memory = 1; memory <= 2; ++memory) {
    const int size = memory_[kMemoryCodes[memory - 1][0]];
    const int first = memory_[kMemoryCodes[memory - 1][1]];
    const int last = memory_[kMemoryCodes[memory - 1][2]];
    if (size <= 0 || first < 0 || last < first) continue;
    if (device_->CanReadWholePhoneBook(memory) != 0) {
      if (device_->ReadPhoneBook(memory, first, last) != 1) return false;
      continue;
    }
    for (int index = first; index <= last; ++index) {
      std::string text;
      std::string number;
      if (device_->ReadPhoneBookEntry(memory, index, text, number) == 1 && (!text.empty() || !number.empty())) {
        if (OnPhonebookEntryRead(memory, index, text, number) == 0) return false;
      } else if (progress_ != nullptr && !progress_->Step(std::nullopt, -1)) {
        return false;
      }
    }
  }
  if (device_->IsVCardEnabled() != 0) {
    vCardRead_ = 0;
    if (device_->ReadContactObjects(memory_[18], memory_[19]) != 1) return false;
  }
  return true;
}

bool CSyncManager::ReadMessagesPass() {
  if (device_ == nullptr) return false;
  messagesRead_.clear();
  messagesReadCount_[0] = messagesReadCount_[1] = 0;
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

// The phone's entries come into the document; what the user changed on the
// computer since is kept by the document's own merge rules. Reading the
// phone is no change of the user's.
bool CSyncManager::MergePhonebookEntries() {
  if (document_ == nullptr) return false;
  const bool modified = document_->AreContactsModified();
  // The entries the document holds already as the phone gave them change
  // nothing; only the others are merged.
  std::map<std::pair<int, int>, const CContactNumber*> held;
  for (const auto& contact : document_->contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      const CContactNumber& entry = contact->GetNumber(i);
      held.emplace(std::make_pair(entry.GetStorage(), entry.GetPosition()), &entry);
    }
  }
  bool changed = false;
  for (const CContactNumber& entry : phonebookRead_) {
    const auto it = held.find({entry.GetStorage(), entry.GetPosition()});
    if (it != held.end() && it->second->GetName() == entry.GetName() && it->second->GetNumber() == entry.GetNumber()) {
      continue;
    }
    document_->MergeNumberEntry(entry);
    changed = true;
  }
  document_->SetContactsModified(modified);
  return changed;
}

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

// Positional write-back: the document is the reference for the SIM and
// phone memories. Each position whose entry differs from what the phone
// gave is written; a position the phone holds and the document no longer
// does is deleted. The buffer follows each confirmed change, so a pass
// stopped half-way and started again does only what is left.
bool CSyncManager::WritePhonebookPass() {
  if (device_ == nullptr || document_ == nullptr) return false;
  for (int memory = 1; memory <= 2; ++memory) {
    const int first = memory_[kMemoryCodes[memory - 1][1]];
    const int last = memory_[kMemoryCodes[memory - 1][2]];
    if (memory_[kMemoryCodes[memory - 1][0]] <= 0 || first < 0 || last < first) continue;
    const int storageCode = memory == 1 ? storage::kSim : storage::kPhone;
    std::map<int, PhonebookSlot> wanted;
    for (const auto& contact : document_->contacts()) {
      for (int i = 0; i < contact->GetNumberCount(); ++i) {
        const CContactNumber& entry = contact->GetNumber(i);
        if (entry.GetStorage() != storageCode || entry.GetPosition() < first || entry.GetPosition() > last) continue;
        wanted.emplace(entry.GetPosition(), PhonebookSlot{entry.GetName(), entry.GetNumber()});
      }
    }
    std::map<int, CContactNumber*> onPhone;
    for (CContactNumber& entry : phonebookRead_) {
      if (entry.GetStorage() == storageCode) onPhone[entry.GetPosition()] = &entry;
    }
    for (int position = first; position <= last; ++position) {
      const auto want = wanted.find(position);
      const auto have = onPhone.find(position);
      if (want == wanted.end() && have == onPhone.end()) continue;
      if (progress_ != nullptr && !progress_->Step(std::nullopt, -1)) return false;
      if (want == wanted.end()) {
        if (device_->DeletePhoneBookEntry(memory, position) != 1) return false;
        have->second->SetStorage(storage::kComputer);
        continue;
      }
      if (have != onPhone.end() && have->second->GetName() == want->second.name &&
          have->second->GetNumber() == want->second.number) {
        continue;
      }
      if (device_->WritePhoneBookEntry(memory, position, &want->second.name, &want->second.number) != 1) return false;
      if (have != onPhone.end()) {
        have->second->SetName(want->second.name);
        have->second->SetNumber(want->second.number);
      } else {
        phonebookRead_.emplace_back(want->second.name, want->second.number, storageCode, position, numtype::kMain);
      }
    }
  }
  return true;
}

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
