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


// The vCard contact memory: the contacts arrive through OnVCardContactRead.
bool CSyncManager::ReadVCardMemory() {
  if (device_ == nullptr) return false;
  vCardRead_ = 0;
  readStopped_ = false;
  return device_->ReadContactObjects(memory_[18], memory_[19]) == 1 && !readStopped_;
}

void CSyncManager::RebuildVCardReadList() {}

bool CSyncManager::ReadEventsPass() { return device_ != nullptr && device_->ReadEvents() == 1; }
bool CSyncManager::ReadTasksPass() { return device_ != nullptr && device_->ReadTasks() == 1; }

// The object-store readings bring nothing into the buffers in this build.
bool CSyncManager::MergeVCardContacts() { return false; }
bool CSyncManager::MergeEvents() { return false; }
bool CSyncManager::MergeTasks() { return false; }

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
