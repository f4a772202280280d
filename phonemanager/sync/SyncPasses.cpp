// The calendar passes of CSyncManager (events and tasks of the phone's
// object store). Their merge and write-back are not part of this build: a
// write-back answers false whenever the document holds an item for the
// phone, so it is never reported done.

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/sync/SyncManager.h"

namespace dravinsel {

bool CSyncManager::ReadEventsPass() { return device_ != nullptr && device_->ReadEvents() == 1; }
bool CSyncManager::ReadTasksPass() { return device_ != nullptr && device_->ReadTasks() == 1; }

// The object-store readings bring nothing into the buffers in this build.
bool CSyncManager::MergeEvents() { return false; }
bool CSyncManager::MergeTasks() { return false; }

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
