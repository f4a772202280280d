// The phone's events and tasks in CSyncManager: objects of the phone's
// object store addressed by the identifier the phone gives each one.
//
// Reading fills the kind's read list (and, in a change-only read, its change
// map); the merge brings the read list into the document; the write-back
// makes the phone hold the document's items of the kind that are on the
// phone and keeps the read list equal to what the phone now holds. Kinds:
// CCalendarItem::kEvent (index 0 of the per-kind members), kTask (1).
#include <algorithm>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/sync/SyncMemoryIndex.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"

namespace dravinsel {

namespace {

// Values of the change argument given to the read callbacks. An object read with zero or less does
// not enter the change map.
constexpr int kCalendarChangeNew = 1, kCalendarChangeDeleted = 2, kCalendarChangeModified = 3;
// The object-store categories of events and tasks.
constexpr int kEventCategory = 5, kTaskCategory = 6;

// Any kind other than kTask falls into slot 0, the events.
int CalendarSlot(int kind) { return kind == CCalendarItem::kTask ? 1 : 0; }

// Identifiers compare without regard to letter case. An empty one matches nothing, not even
// another empty one, so two items the phone has not named yet are never taken for the same.
bool SameCalendarId(std::string_view a, std::string_view b) { return !a.empty() && plat::AnsiEqualNoCase(a, b); }

}  // namespace

// --- accepted values ----------------------------------------------------------------------

// The phone names no accepted categories of its own: while a phone with an
// object store gives none, every category of the calendar is accepted for
// both kinds.
void CSyncManager::ReadCalendarCapabilities() {
  // Both lists are emptied first, so without a device they stay empty. The readers differ on that:
  // AcceptsCalendarCategory takes an empty list as no restriction, while the two IsSupported
  // functions then refuse every value.
  acceptedCalendarValues_[0].clear();
  acceptedCalendarValues_[1].clear();
  if (device_ == nullptr) return;
  const bool events = device_->IsVEventEnabled() != 0;
  const bool tasks = device_->IsVTodoEnabled() != 0;
  if (device_->IsVCardEnabled() != 0 || events || tasks) {
    for (int value = 0; value < CCalendarItem::kCategoryCount; ++value) {
      acceptedCalendarValues_[0].push_back(value);
      acceptedCalendarValues_[1].push_back(value);
    }
  }
  // Starts from the defaults, and the field mask is asked for only when the phone has events or
  // tasks. The settings are passed on even when no mask was obtained.
  CalendarPhoneSettings settings;
  settings.utcCompatible = device_->IsUTCCompatible() != 0;
  int mask = 0;
  if ((events || tasks) && device_->GetUnsupportedCalendarFields(mask) != 0) {
    settings.unsupportedCalendarFields = static_cast<unsigned>(mask);
  }
  SetCalendarPhoneSettings(settings);
}

bool CSyncManager::IsSupportedEventValue(int value) const {
  const auto& values = acceptedCalendarValues_[0];
  return std::find(values.begin(), values.end(), value) != values.end();
}

bool CSyncManager::AcceptsCalendarCategory(int kind, int category) const {
  const auto& values = acceptedCalendarValues_[kind == CCalendarItem::kTask ? 1 : 0];
  return values.empty() || std::find(values.begin(), values.end(), category) != values.end();
}

bool CSyncManager::IsSupportedTaskValue(int value) const {
  const auto& values = acceptedCalendarValues_[1];
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Zero means that no field is known to be unsupported. DescribeCalendarChange passes the mask to
// the comparison that decides whether an item must be written again.
unsigned CSyncManager::CalendarFieldMask() const {
  int mask = 0;
  if (device_ == nullptr || device_->GetUnsupportedCalendarFields(mask) == 0) return 0;
  return static_cast<unsigned>(mask);
}

// --- reading ------------------------------------------------------------------------------

bool CSyncManager::ReadEventsPass() { return ReadCalendarKind(CCalendarItem::kEvent); }
bool CSyncManager::ReadTasksPass() { return ReadCalendarKind(CCalendarItem::kTask); }

// Reads one kind and returns whether the pass may count as done. A kind switched off in a real
// profile is filled from the stored profile instead, and a phone without the kind also gives true,
// since there is nothing to read. A virtual profile goes through the device even when the kind is
// switched off.
bool CSyncManager::ReadCalendarKind(int kind) {
  const int slot = CalendarSlot(kind);
  const bool tasks = slot == 1;
  (tasks ? tasksRead_ : eventsRead_) = 0;
  if (!(tasks ? readTasks_ : readEvents_) && !IsVirtualProfile(-1)) {
    (void)LoadCalendarFromProfile(kind);
    return true;
  }
  if (device_ == nullptr) return false;
  if ((tasks ? device_->IsVTodoEnabled() : device_->IsVEventEnabled()) == 0) return true;
  const int compatible = tasks ? device_->IsPSTaskCompatible() : device_->IsPSEventCompatible();
  // The device's own compatibility answer is the default for the profile setting. This block only
  // adds to the sync report; a failed query does not stop the read.
  if (GetProfileInt(tasks ? "PSTaskEnabled" : "PSEventEnabled", -1, compatible) != 0) {
    int valid = 0, added = 0, modified = 0, deleted = 0;
    if (device_->GetObjectChanges(tasks ? kTaskCategory : kEventCategory, valid, added, modified, deleted) != 0 &&
        progress_ != nullptr) {
      progress_->AddSyncReport(tasks ? 2 : 1, valid != 0, added, modified, deleted);
    }
  }
  // The three are emptied together, because the change map holds bare pointers to items owned by
  // the read list and the stub list.
  calendarRead_[slot].clear();
  calendarChanges_[slot].clear();
  calendarDeletedStubs_[slot].clear();
  readStopped_ = false;
  const int read = tasks ? device_->ReadTasks() : device_->ReadEvents();
  // The device must report 1 and no stop may have been noted since the flag was reset above.
  return read == 1 && !readStopped_;
}

int CSyncManager::OnEventRead(const std::string* vcalendar, std::string_view identifier, int change) {
  return OnCalendarRead(CCalendarItem::kEvent, vcalendar, identifier, change);
}

int CSyncManager::OnTaskRead(const std::string* vcalendar, std::string_view identifier, int change) {
  return OnCalendarRead(CCalendarItem::kTask, vcalendar, identifier, change);
}

// Takes one object of a read: its items go to the read list, and a change above zero is also noted
// in the change map. A missing text with the deleted change becomes a stub that carries only the
// identifier. Returns 1 to go on, or the result of Stop() when the progress step refuses.
int CSyncManager::OnCalendarRead(int kind, const std::string* vcalendar, std::string_view identifier, int change) {
  if (device_ == nullptr) return 1;
  const int slot = CalendarSlot(kind);
  if ((slot == 1 ? device_->IsVTodoEnabled() : device_->IsVEventEnabled()) == 0) return 1;
  if (vcalendar != nullptr) {
    // The category is checked against the list of the item's own kind, not the kind being read,
    // because one text can hold both events and tasks.
    const auto accepts = [this](int itemKind, int category) {
      return itemKind == CCalendarItem::kTask ? IsSupportedTaskValue(category) : IsSupportedEventValue(category);
    };
    CCalendarVCalendar::ReadResult result =
        CCalendarVCalendar::ReadVCalendar(*vcalendar, device_->IsVObjectMarvo() != 0, accepts);
    for (const std::string& error : result.errors) {
      // The identifier is a view without a sure terminating zero, so its length is passed along
      // with the pointer.
      nuvgprs::LogTrace(log_, 'W', 0, "calendar object %.*s: %s", static_cast<int>(identifier.size()),
                        identifier.data(), error.c_str());
    }
    for (const std::string& note : result.notes) {
      nuvgprs::LogTrace(log_, 'W', 0, "calendar object %.*s: %s", static_cast<int>(identifier.size()),
                        identifier.data(), note.c_str());
    }
    for (auto& item : result.items) {
      // An object of the other kind under this kind's listing is not this
      // kind's item; the other kind's own listing brings it.
      if (item->kind != kind) continue;
      item->SetPhoneId(identifier);
      item->inPhone = true;
      item->merged = false;
      // The pointer is taken before the item is moved. Moving the unique_ptr leaves the item at
      // the same address, so the entry stays valid while the read list owns it.
      if (change > 0) calendarChanges_[slot].emplace_back(item.get(), change);
      calendarRead_[slot].push_back(std::move(item));
    }
  } else if (change == kCalendarChangeDeleted) {
    auto stub = std::make_unique<CCalendarItem>(kind);
    stub->SetPhoneId(identifier);
    calendarChanges_[slot].emplace_back(stub.get(), kCalendarChangeDeleted);
    // Keeps the stub alive for the change map, which does not own it; the change-only merge
    // releases both.
    calendarDeletedStubs_[slot].push_back(std::move(stub));
  }
  // Progress runs over the whole sync, so calendar steps start after the phonebook and message
  // parts, and tasks also after the events. With 300 for those parts and 12 events, the third task
  // reports 300 + 12 + 3 = 315.
  int before = PartSize(kSimUsed, kSimSize) + PartSize(kPhoneUsed, kPhoneSize) +
               (device_->IsVCardEnabled() != 0 ? PartSize(kVCardUsed, kVCardSize) : 0) +
               PartSize(kSimMsgUsed, kSimMsgSize) + PartSize(kPhoneMsgUsed, kPhoneMsgSize);
  if (slot == 1) before += eventsRead_;
  // Counts objects, not items: a stub, or a text that yields no item of this kind, still moves the
  // progress on by one.
  const int count = ++(slot == 1 ? tasksRead_ : eventsRead_);
  return ProgressStep(LoadText(synctext::kReadingCalendar), before + count, false) ? 1 : Stop();
}

// Searches both kinds, events first, and returns the first match. The pointer belongs to the read
// list and is lost when that entry is erased or the list is cleared.
CCalendarItem* CSyncManager::FindReadCalendarItem(std::string_view identifier) {
  if (identifier.empty()) return nullptr;
  for (const auto& list : calendarRead_) {
    for (const auto& item : list) {
      if (SameCalendarId(item->phoneId, identifier)) return item.get();
    }
  }
  return nullptr;
}

bool CSyncManager::LoadEventsFromProfile() { return LoadCalendarFromProfile(CCalendarItem::kEvent); }
bool CSyncManager::LoadTasksFromProfile() { return LoadCalendarFromProfile(CCalendarItem::kTask); }

// Fills the read list from the document instead of the phone. The result tells whether the part
// was loaded; whether the merge changed anything is ignored.
bool CSyncManager::LoadCalendarFromProfile(int kind) {
  if (document_ == nullptr) return false;
  const int slot = CalendarSlot(kind);
  const bool loaded = LoadPartOnce(slot == 1 ? profilepart::kTasks : profilepart::kEvents);
  calendarRead_[slot].clear();
  calendarChanges_[slot].clear();
  calendarDeletedStubs_[slot].clear();
  for (const auto& item : document_->calendar()) {
    if (item->kind != kind || !item->inPhone) continue;
    // Separate copies, so a later edit in the document shows up as a difference from what the
    // phone is taken to hold.
    calendarRead_[slot].push_back(std::make_unique<CCalendarItem>(*item));
  }
  CalendarChangeMap none;
  (void)CalendarMerge(none, false, kind);
  return loaded;
}

// --- merging ------------------------------------------------------------------------------

bool CSyncManager::MergeEvents() {
  if (device_ == nullptr || device_->IsVEventEnabled() == 0) return false;
  return CalendarMerge(calendarChanges_[0], device_->WasEventReadIncremental() != 0, CCalendarItem::kEvent);
}

bool CSyncManager::MergeTasks() {
  if (device_ == nullptr || device_->IsVTodoEnabled() == 0) return false;
  return CalendarMerge(calendarChanges_[1], device_->WasTaskReadIncremental() != 0, CCalendarItem::kTask);
}

// Brings the read list or the change map into the document. The result says whether the document
// changed, so false is also the normal answer when everything already agreed.
bool CSyncManager::CalendarMerge(CalendarChangeMap& changes, bool changeOnly, int kind) {
  if (document_ == nullptr) return false;
  const int slot = CalendarSlot(kind);
  auto& read = calendarRead_[slot];
  bool changed = false;
  // Looks at all document items of the kind, including those no longer marked as on the phone, so
  // an item that comes back is joined to its old entry.
  const auto findHeld = [this, kind](std::string_view identifier) -> CCalendarItem* {
    if (identifier.empty()) return nullptr;
    for (const auto& item : document_->calendar()) {
      if (item->kind == kind && SameCalendarId(item->phoneId, identifier)) return item.get();
    }
    return nullptr;
  };
  const auto addCopy = [this, &changed](const CCalendarItem& item) {
    auto copy = std::make_unique<CCalendarItem>(item);
    copy->merged = true;
    if (document_->AddCalendarItem(std::move(copy)) != nullptr) changed = true;
  };
  // The merged mark is the working state of one merge: it shows which items have already found a
  // partner. Only items of this kind are reset.
  for (const auto& item : document_->calendar()) {
    if (item->kind == kind) item->merged = false;
  }
  if (changeOnly) {
    for (const auto& [item, change] : changes) {
      CCalendarItem* held = findHeld(item->phoneId);
      if (change == kCalendarChangeDeleted) {
        if (held != nullptr && held->inPhone) {
          // The item stays in the document; it only stops counting as held by the phone.
          held->inPhone = false;
          changed = true;
        }
      } else if (held != nullptr && (change == kCalendarChangeModified || change == kCalendarChangeNew)) {
        // A new object whose identifier the document already holds is that
        // item again (written from here before), never a second copy.
        changed = held->MergeFrom(*item, true) || changed;
      } else if (change == kCalendarChangeNew || change == kCalendarChangeModified) {
        // A modified object the document does not know is taken in as if it were new.
        addCopy(*item);
      }
    }
    // The map is cleared before the stubs and read items it points to. A change-only read brought
    // just the changed objects, so the read list is then rebuilt from every document item on the
    // phone, giving the write-back a full picture.
    changes.clear();
    calendarDeletedStubs_[slot].clear();
    read.clear();
    for (const auto& item : document_->calendar()) {
      if (item->kind == kind && item->inPhone) read.push_back(std::make_unique<CCalendarItem>(*item));
    }
  } else {
    for (const auto& item : read) item->merged = false;
    // All read items are tried at level 1 before any is tried at level 2, then 3. Within a level
    // the identifier goes first, and contents are compared only if the document does not hold it.
    // A result of 0 from Matches means a match.
    for (int level = 1; level <= 3; ++level) {
      for (const auto& item : read) {
        if (item->merged) continue;
        CCalendarItem* held = findHeld(item->phoneId);
        if (held == nullptr) {
          for (const auto& candidate : document_->calendar()) {
            if (candidate->merged || candidate->Matches(*item, level) != 0) continue;
            // An item the phone holds under another identifier is not this one.
            if (!candidate->phoneId.empty() && candidate->inPhone && FindReadCalendarItem(candidate->phoneId) != nullptr) {
              continue;
            }
            held = candidate.get();
            break;
          }
        }
        // A document item takes at most one read item in a merge.
        if (held == nullptr || held->merged) continue;
        changed = held->MergeFrom(*item, true) || changed;
        // After a match by contents the document item takes over the phone's identifier, so the
        // next merge finds it directly.
        if (held->phoneId != item->phoneId) {
          held->SetPhoneId(item->phoneId);
          changed = true;
        }
        item->merged = true;
      }
    }
    // Whatever found no partner is no longer on the phone. This needs the full listing, which is
    // why the change-only branch relies on deletion entries instead.
    for (const auto& held : document_->calendar()) {
      if (held->kind != kind || held->merged || !held->inPhone) continue;
      held->inPhone = false;
      changed = true;
    }
    for (const auto& item : read) {
      if (!item->merged) addCopy(*item);
    }
  }
  if (kind == CCalendarItem::kTask) {
    document_->UpdateTaskMemoryStatus();
  } else {
    document_->UpdateEventMemoryStatus();
  }
  return changed;
}

// --- writing back -------------------------------------------------------------------------

void CSyncManager::KeepCalendarReadCopy(const CCalendarItem& item, int kind) {
  auto& read = calendarRead_[CalendarSlot(kind)];
  CCalendarItem* copy = nullptr;
  for (const auto& candidate : read) {
    if (SameCalendarId(candidate->phoneId, item.phoneId)) copy = candidate.get();
  }
  if (copy == nullptr) {
    read.push_back(std::make_unique<CCalendarItem>(item));
    copy = read.back().get();
    ++(CalendarSlot(kind) == 1 ? tasksRead_ : eventsRead_);
  } else {
    copy->CopyFrom(item);
  }
  copy->merged = true;
}

// Writes a document item over its existing object on the phone. The read copy is refreshed only
// after the phone accepted it, so a failed write still shows as a difference next time.
bool CSyncManager::WriteCalendarItemById(std::string_view identifier, int kind) {
  if (document_ == nullptr || device_ == nullptr) return false;
  CCalendarItem* held = document_->FindCalendarItem(identifier, true);
  if (held == nullptr || held->kind != kind) return false;
  std::string name(identifier);
  if (device_->WriteCalendarObject(name, 0, held->ToPhoneVCalendar(device_->IsVObjectMarvo() != 0)) != 1) return false;
  KeepCalendarReadCopy(*held, kind);
  return true;
}

// Creates an object and lets the phone name it: the identifier goes in empty and comes back
// filled, cut to 30 characters. It is set on the item before the read copy is made, so both carry
// the same identifier.
bool CSyncManager::WriteNewCalendarItem(CCalendarItem& item, int kind) {
  if (device_ == nullptr || item.kind != kind) return false;
  std::string identifier;
  if (device_->WriteCalendarObject(identifier, 30, item.ToPhoneVCalendar(device_->IsVObjectMarvo() != 0)) != 1) {
    return false;
  }
  if (identifier.size() > 30) identifier.resize(30);
  if (!identifier.empty()) item.SetPhoneId(identifier);
  KeepCalendarReadCopy(item, kind);
  return true;
}

bool CSyncManager::DeleteCalendarItem(std::string_view identifier, int kind) {
  if (device_ == nullptr) return false;
  const int slot = CalendarSlot(kind);
  if ((slot == 1 ? device_->IsVTodoEnabled() : device_->IsVEventEnabled()) == 0) return false;
  auto& read = calendarRead_[slot];
  const auto found =
      std::find_if(read.begin(), read.end(), [&](const auto& item) { return SameCalendarId(item->phoneId, identifier); });
  // An object missing from the read list counts as already gone, and the phone is not asked.
  if (found == read.end()) return true;
  if (device_->DeleteCalendarObject(identifier) != 1) return false;
  // Erasing destroys the item, so the identifier passed in must not be a view into it;
  // CalendarWriteBack passes its own copies.
  read.erase(found);
  int& count = slot == 1 ? tasksRead_ : eventsRead_;
  count = std::max(count - 1, 0);
  return true;
}

// Decides what one identifier needs and fills the status line only when there is something to do.
// The read side reports deletions: on the phone but not in the document. The other side reports
// writes: in the document only gives kNew, in both but different gives kUpdate, in both and equal
// gives kNothing.
int CSyncManager::DescribeCalendarChange(std::string_view identifier, std::string& status, bool readSide) {
  status.clear();
  if (document_ == nullptr || identifier.empty()) return objectchange::kNothing;
  const CCalendarItem* held = document_->FindCalendarItem(identifier, true);
  const CCalendarItem* read = FindReadCalendarItem(identifier);
  if (readSide) {
    if (read == nullptr || held != nullptr) return objectchange::kNothing;
    status = plat::Format(LoadText(synctext::kDeletingCalendar).c_str(), read->GetDisplaySummary().c_str());
    return objectchange::kDelete;
  }
  if (held == nullptr) return objectchange::kNothing;
  if (read != nullptr && held->IsDifferent(*read, CalendarFieldMask()) == 0) return objectchange::kNothing;
  status = plat::Format(LoadText(synctext::kWritingCalendar).c_str(), held->GetDisplaySummary().c_str());
  return read != nullptr ? objectchange::kUpdate : objectchange::kNew;
}

// With perform false this only counts the pending changes; with true it also carries them out.
// Deletions come before writes, and the first failure or refused progress step ends the work.
bool CSyncManager::CalendarWriteBack(int kind, bool perform) {
  if (document_ == nullptr || device_ == nullptr) return false;
  const int slot = CalendarSlot(kind);
  if ((slot == 1 ? device_->IsVTodoEnabled() : device_->IsVEventEnabled()) == 0) return true;
  int& pending = pendingCalendarChanges_[slot];
  pending = 0;
  bool ok = true;
  // The identifiers are copied first, because each deletion erases from the read list and would
  // upset a loop running over it.
  std::vector<std::string> onPhone;
  for (const auto& item : calendarRead_[slot]) {
    if (item->inPhone && !item->phoneId.empty()) onPhone.push_back(item->phoneId);
  }
  for (const std::string& identifier : onPhone) {
    if (!ok) break;
    std::string status;
    if (DescribeCalendarChange(identifier, status, true) != objectchange::kDelete) continue;
    ++pending;
    // The progress step comes first, so a cancelled sync deletes nothing further.
    if (perform) ok = ProgressStep(status, -1, false) && DeleteCalendarItem(identifier, kind);
  }
  std::vector<CCalendarItem*> held;
  for (const auto& item : document_->calendar()) {
    if (item->kind == kind && item->inPhone) held.push_back(item.get());
  }
  for (CCalendarItem* item : held) {
    if (!ok) break;
    std::string status;
    // An item without an identifier cannot be looked up on the phone, so it is new by definition.
    int action = objectchange::kNew;
    if (!item->phoneId.empty()) {
      action = DescribeCalendarChange(item->phoneId, status, false);
    } else {
      status = plat::Format(LoadText(synctext::kWritingCalendar).c_str(), item->GetDisplaySummary().c_str());
    }
    if (action == objectchange::kNothing) continue;
    ++pending;
    if (!perform) continue;
    ok = ProgressStep(status, -1, false);
    if (!ok) break;
    // An item whose identifier is no longer in the read list also counts as new, so it is created
    // again and takes the identifier the phone returns.
    ok = action == objectchange::kUpdate ? WriteCalendarItemById(item->phoneId, kind) : WriteNewCalendarItem(*item, kind);
  }
  if (kind == CCalendarItem::kTask) {
    document_->UpdateTaskMemoryStatus();
  } else {
    document_->UpdateEventMemoryStatus();
  }
  return ok;
}

// Runs the write-back for both kinds without touching the phone and reports whether either has
// work. The counts stay in pendingCalendarChanges_.
bool CSyncManager::CountCalendarChanges() {
  (void)CalendarWriteBack(CCalendarItem::kEvent, false);
  (void)CalendarWriteBack(CCalendarItem::kTask, false);
  return pendingCalendarChanges_[0] + pendingCalendarChanges_[1] > 0;
}

bool CSyncManager::WriteEventsPass() { return CalendarWriteBack(CCalendarItem::kEvent, true); }
bool CSyncManager::WriteTasksPass() { return CalendarWriteBack(CCalendarItem::kTask, true); }

}  // namespace dravinsel
