/*
 * Keeps the open profile's contacts, messages, calls and calendar in memory and connects them to
 * the phone, to files and to the screen. Phone records and file contents end up in the same owned
 * lists; the slot maps hold bare pointers to list items and are refilled from the lists by the
 * memory-status updates. One change flag per part decides what closing or synchronising has to
 * write. A file is first read into a separate content object and only then appended, merged or put
 * in place of the lists, so a refused file changes none of them.
 */
#include "phonemanager/data/document/GSMSyncDoc.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <set>

#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/data/contacts/ContactText.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/data/exportfile/ExportFileWriter.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/data/versit/ContactVCardWriter.h"
#include "platform/clock/Clock.h"
#include "platform/files/FileContent.h"
#include "platform/files/Locations.h"
#include "platform/files/TempNames.h"
#include "platform/registry/RegKey.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"

namespace dravinsel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsKey = "Software\\NUV\\Dravinsel\\Settings";
constexpr const char* kPathKey = "Software\\NUV\\Dravinsel\\Path";
constexpr std::uint32_t kTraceEmsError = 10047;  // "An error occurs during EMS process : %s"

// Message stamps and the age limit of calls share this clock: the platform's file time converted
// to Unix seconds.
std::time_t Now() { return static_cast<std::time_t>(plat::FileTimeToUnix(plat::FileTimeNow())); }

// The memory of a storage code: 1 SIM, 2 phone, 0 for the others.
int MemoryOf(int storageCode) {
  // Over-limit and fax numbers take a slot of the same memory as ordinary ones, so the three codes
  // of a memory fall together. Numbers of the vCard memory give 0 here and are handled apart by
  // the callers.
  switch (storageCode) {
    case storage::kSim:
    case storage::kSimOverLimit:
    case storage::kSimFax: return storage::kSim;
    case storage::kPhone:
    case storage::kPhoneOverLimit:
    case storage::kPhoneFax: return storage::kPhone;
    default: return 0;
  }
}

// This contact owns the numbers that belong to no person. Each place that empties contacts_ puts a
// new one in straight away, because the rest of the code expects to find it.
std::unique_ptr<CContact> NewUnnamedGroup() {
  auto group = std::make_unique<CContact>();
  group->SetUnnamedGroup(true);
  return group;
}

// Compares addresses only, so a pointer to an object that is already gone is not dereferenced and
// gives false, as null does. After true the object is destroyed and the caller's pointer dangles.
template <typename T>
bool EraseOwned(std::vector<std::unique_ptr<T>>& list, const T* item) {
  const auto it = std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

// Any of the three pointers may be null, as in tests, and the methods check before they use one.
// The contact list starts with its unnamed group, the state that DeleteContents leaves as well.
CGSMSyncDoc::CGSMSyncDoc(IDocumentSync* sync, IDocumentPrompts* prompts, IDocumentViews* views)
    : sync_(sync), prompts_(prompts), views_(views) {
  contacts_.push_back(NewUnnamedGroup());
  LoadSettings();
  // The EMS media loader finds the program's pictures, sounds and
  // animations through these values.
  try {
    // With the error code, a folder that cannot be examined counts as no directory; the registry
    // values then stay as they were.
    std::error_code ec;
    const fs::path install = plat::LocationPath(plat::Location::Install);
    if (fs::is_directory(install, ec)) WriteMediaFolders(install);
  } catch (const std::exception&) {
    // No install folder: the media loader goes without its folders.
  }
}

CGSMSyncDoc::~CGSMSyncDoc() {
  // The kept clipboard and drop data go before the folders are looked at, since a folder can only
  // be empty once their files are released. Nothing may be thrown out of a destructor, hence the
  // catch around it all.
  try {
    SaveSettings();
    ReleaseClipboardData();
    ReleaseDropFiles();
    // The folders that dragging and the clipboard fill with temporary files
    // go once they are empty; one still holding a file another program may
    // be reading stays (the kept drop and clipboard data own their files).
    std::error_code ec;
    const fs::path temp = plat::TempFolderPath();
    for (const char* name : {"dvz_ole", "dvz_clp"}) {
      const fs::path folder = temp / name;
      // symlink_status examines the entry itself, so a link carrying one of these names is no
      // directory here and stays. A file that arrives between the test and the removal makes
      // remove fail through ec, and the folder stays too.
      if (fs::is_directory(fs::symlink_status(folder, ec)) && fs::is_empty(folder, ec)) (void)fs::remove(folder, ec);
    }
  } catch (const std::exception&) {
    // Nothing of the document's data is lost; the settings keep their values.
  }
}

// --- settings ---------------------------------------------------------------

void CGSMSyncDoc::LoadSettings() {
  // Values that are missing fall back to tab 0, numbers not grouped by user and a hidden address
  // panel.
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kSettingsKey);
  currentTab_ = static_cast<int>(key.GetDword("Select", 0));
  manageUsers_ = key.GetDword("ManageUsers", 0) != 0;
  showAddress_ = key.GetDword("ShowAddress", 0) != 0;
}

void CGSMSyncDoc::SaveSettings() const {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kSettingsKey);
  (void)key.SetDword("Select", static_cast<std::uint32_t>(currentTab_));
  (void)key.SetDword("ManageUsers", manageUsers_ ? 1 : 0);
  (void)key.SetDword("VCardView", static_cast<std::uint32_t>(vCardView_));
}

void CGSMSyncDoc::WriteMediaFolders(const fs::path& programFolder) {
  // Overwritten at each start that finds the install folder, so the three values follow a program
  // that was moved.
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kPathKey);
  (void)key.SetString("Image", (programFolder / "res" / "Image").string());
  (void)key.SetString("Sound", (programFolder / "res" / "Sons").string());
  (void)key.SetString("Animations", (programFolder / "res" / "Animation").string());
}

// A negative tab keeps the current one and only shows it again. currentTab_ is stored before the
// counters are computed, because the contact and call updates send theirs only while their own tab
// is current. Tabs 1 and 2 share the message counters, 3 and 4 the event and task counters.
void CGSMSyncDoc::SetCurrentTab(int tab) {
  tabDirty_ = false;
  if (tab >= 0) currentTab_ = tab;
  if (views_ != nullptr) views_->ShowCurrentTab();
  switch (currentTab_) {
    case 0: UpdateContactMemoryStatus(); break;
    case 1:
    case 2: UpdateMessageCounters(); break;
    case 3:
    case 4:
      UpdateEventMemoryStatus();
      UpdateTaskMemoryStatus();
      break;
    default: UpdateCallStatus(); break;
  }
}

bool CGSMSyncDoc::ToggleManageUsers() {
  // The panel's visibility is read from the view before grouping is switched off, because the code
  // below then hides the panel. Switching grouping on again shows the panel only if it was visible
  // at that moment.
  if (manageUsers_ && views_ != nullptr) showAddress_ = views_->IsAddressPanelShown();
  manageUsers_ = !manageUsers_;
  if (views_ != nullptr) {
    if (!manageUsers_) {
      views_->ShowAddressPanel(false);
    } else if (showAddress_) {
      views_->ShowAddressPanel(true);
    }
    views_->SetAddressGrouping(manageUsers_);
  }
  return manageUsers_;
}

void CGSMSyncDoc::ApplyAddressListOption() {
  if (views_ != nullptr) views_->SetAddressViewMode(vCardView_);
}

void CGSMSyncDoc::AddToAddressList(const CContactNumber& entry) {
  if (currentTab_ == 0 && views_ != nullptr) views_->InsertAddressEntry(entry);
}

// --- change flags -----------------------------------------------------------

void CGSMSyncDoc::UpdateModified() { modified_ = contactsChanged_ || messagesChanged_ || calendarChanged_; }

// modified_ is computed again as the OR of the three part flags. Clearing the contacts while
// messages are still changed therefore leaves the document modified.
void CGSMSyncDoc::SetContactsModified(bool value) {
  contactsChanged_ = value;
  UpdateModified();
}

void CGSMSyncDoc::SetMessagesModified(bool value) {
  messagesChanged_ = value;
  UpdateModified();
}

void CGSMSyncDoc::SetCalendarModified(bool value) {
  calendarChanged_ = value;
  UpdateModified();
}

void CGSMSyncDoc::ClearModified() {
  contactsChanged_ = messagesChanged_ = calendarChanged_ = false;
  modified_ = false;
}

void CGSMSyncDoc::Refresh(DocumentPart part) {
  if (views_ != nullptr) views_->Refresh(part);
}

void CGSMSyncDoc::Tell(std::string_view text) {
  if (prompts_ != nullptr) prompts_->Tell(text);
}

// --- lifecycle --------------------------------------------------------------

void CGSMSyncDoc::DeleteContents() {
  // Empty, not only cleared: the next profile's phone (or none) gives the
  // memories their sizes again; the last phone's ranges must not place
  // anything meanwhile.
  for (CMemorySlots* map : {&vCardNumberMap_, &eventMap_, &taskMap_, &simMap_, &phoneMap_}) {
    (void)map->Init(0, true, 1);
  }
  // The maps and these rules are reset before the lists are cleared, as they hold pointers to
  // contacts, numbers and calendar items that the clearing destroys.
  memoryRules_.Configure(&simMap_, &phoneMap_, &vCardNumberMap_, 0, true, CContactMemoryRules::Limits{});
  simGroups_.clear();
  phoneGroups_.clear();
  contacts_.clear();
  contacts_.push_back(NewUnnamedGroup());
  messages_.clear();
  // The selection is a set of message addresses. Left in place, an address could be given to a
  // later message, which would then appear selected.
  selectedMessages_.clear();
  calls_.clear();
  calendar_.clear();
  simPdus_.clear();
  phonePdus_.clear();
  sendBuffers_.clear();
  // The views are told after all the lists are empty, so none of them redraws from a half-cleared
  // document.
  for (const DocumentPart part : {DocumentPart::Contacts, DocumentPart::Messages, DocumentPart::Calls,
                                  DocumentPart::Calendar}) {
    Refresh(part);
  }
}

bool CGSMSyncDoc::ReopenProfile(int /*unused*/) { return OnNewDocument(true, false); }

void CGSMSyncDoc::RefreshTitle() {
  // Until a profile was opened the title stays at the text set by OnNewDocument; an empty name
  // from the manager leaves the present title alone.
  if (sync_ == nullptr || !profileOpened_) return;
  const std::string name = sync_->GetProfileName();
  if (!name.empty()) title_ = name;
}

bool CGSMSyncDoc::OnNewDocument(bool applicationInitialised, bool emergencyMode) {
  title_ = "No profile selected";
  profileOpened_ = false;
  // The undo copy, the contents and the change flags of the previous profile go before the next
  // one is opened, so nothing of it can be undone or saved into the new one. A change flag raised
  // while OpenProfile fills the document is kept, because the flags are not cleared again
  // afterwards.
  undo_.Drop();
  DeleteContents();
  ClearModified();
  if (!applicationInitialised || sync_ == nullptr) return true;
  (void)sync_->OpenProfile(emergencyMode);
  title_ = sync_->GetProfileName();
  profileOpened_ = true;
  return true;
}

bool CGSMSyncDoc::CanCloseFrame() {
  // Without changes the lists can go at once. With changes they must outlive the question, so
  // closePending_ leaves their end to SaveModified, which destroys them only when the closing goes
  // on.
  if (modified_) {
    closePending_ = true;
  } else if (views_ != nullptr) {
    views_->DestroyLists();
  }
  return SaveModified();
}

bool CGSMSyncDoc::SaveModified() {
  const bool mayGo = AskToSave();
  // The lists of a closing program go once the question is answered; a
  // close that did not happen leaves them, and nothing pending for later.
  if (closePending_) {
    closePending_ = false;
    if (mayGo && views_ != nullptr) views_->DestroyLists();
  }
  return mayGo;
}

bool CGSMSyncDoc::AskToSave() {
  if (!modified_) return true;
  if (sync_ == nullptr) return true;
  if (!contactsChanged_ && !messagesChanged_ && !calendarChanged_) {
    // Only the window moved or the like: the profile file is saved, the
    // phone is not contacted for that.
    return sync_->SaveProfileFile();
  }
  // Without prompts the answer counts as No: the profile file is saved and nothing is
  // synchronised.
  const PromptAnswer answer = prompts_ != nullptr
                                  ? prompts_->Ask(prompt::kSynchronizeChanges, prompt::kSynchronizeChangesText)
                                  : PromptAnswer::No;
  if (answer == PromptAnswer::Yes) return sync_->SynchronizeAllAndSave(true);
  // Any answer other than Yes and No stops the closing, with flags and data untouched.
  if (answer != PromptAnswer::No) return false;
  // The profile file is about to hold changes that the phone did not get. Forgetting the change
  // counters makes the next opening read those memories again instead of taking them as unchanged.
  // calendarChanged_ does not tell events from tasks, so both calendar counters go.
  if (sync_->GetDeviceCaps().vObjectMarvo) {
    if (contactsChanged_) sync_->DeleteProfileAlea(4);
    if (calendarChanged_) {
      sync_->DeleteProfileAlea(5);
      sync_->DeleteProfileAlea(6);
    }
  }
  return sync_->SaveProfileFile();
}

bool CGSMSyncDoc::OnSynchronizeNow() {
  // Unmodified, there is nothing to write; but after a connection that
  // failed the phone was never read, and the command is the user's retry.
  if (sync_ == nullptr || (!modified_ && !sync_->NeedsConnectionRetry())) return true;
  // A pass that failed keeps the flags and the undo copy, so the command can be given again. After
  // a complete pass the undo copy goes, since it describes a state older than the one just written
  // to the phone.
  if (!sync_->SynchronizeAllAndSave(false)) return false;
  ClearModified();
  undo_.Drop();
  return true;
}

// --- contacts ---------------------------------------------------------------

CContact& CGSMSyncDoc::AddUser(std::unique_ptr<CContact> contact) {
  contacts_.push_back(std::move(contact));
  return *contacts_.back();
}

// Makes the group at the front when the list has none, so the reference is valid in either case.
// That insertion shifts contacts_, so do not call this while iterating over the list; references
// to the contacts themselves stay good because the list holds pointers.
CContact& CGSMSyncDoc::GetUnassignedNumbersEntry() {
  for (const auto& c : contacts_) {
    if (c->IsUnnamedGroup()) return *c;
  }
  contacts_.insert(contacts_.begin(), NewUnnamedGroup());
  return *contacts_.front();
}

bool CGSMSyncDoc::DeleteContact(const CContact* contact) {
  // The unnamed group and contacts that still hold real numbers are refused, so numbers cannot
  // vanish together with their person. They have to be removed or moved to another owner first.
  if (contact == nullptr || contact->IsUnnamedGroup() || !contact->HasOnlyPlaceholder()) return false;
  return EraseOwned(contacts_, contact);
}

namespace {

// Merging keeps the held contact's texts and adds only the numbers of the
// one that arrives: that loses nothing when both have the same full name
// and every text and the birthday that the arriving one sets are held
// already (ignoring case).
bool HoldsEverythingOf(const CContact& held, const CContact& arriving) {
  if (held.GetFullName().empty() || !plat::AnsiEqualNoCase(held.GetFullName(), arriving.GetFullName())) return false;
  for (int f = 0; f < kContactFieldCount; ++f) {
    const auto field = static_cast<ContactField>(f);
    const std::string& theirs = arriving.GetText(field);
    // An empty arriving text brings nothing and cannot conflict. A held "Anna" accepts an arriving
    // "ANNA" but not "Ann", while two pictures that differ in a single byte count as different.
    if (theirs.empty() || held.GetText(field) == theirs) continue;
    // Pictures and the phone's own lines are data: only the same bytes are the same.
    const bool data = field == ContactField::Photo || field == ContactField::PhotoReference ||
                      field == ContactField::PhonePicture || field == ContactField::RingtoneReference;
    if (data || !plat::AnsiEqualNoCase(held.GetText(field), theirs)) return false;
  }
  const plat::SystemTime unset{};
  // A birthday still at its default value counts as not given and does not stand in the way; one
  // that is given must be equal.
  return arriving.GetBirthday() == unset || arriving.GetBirthday() == held.GetBirthday();
}

}  // namespace

// The likeness points of a contact come to 34 at the most, so a score above
// the threshold alone would take only identical contacts: a contact that
// holds everything the new one brings (a file exported here and read back
// after its numbers changed) is taken as well, the best scored first.
CContact* CGSMSyncDoc::FindSimilarContact(const CContact& contact, int threshold) const {
  CContact* best = nullptr;
  int bestScore = -1;
  for (const auto& c : contacts_) {
    if (c->IsUnnamedGroup() || c.get() == &contact) continue;
    // Matches returns 0 for equality, so a full match is taken at once, whatever the contacts
    // before it scored.
    if (c->Matches(contact, matchkind::kFull) == 0) return c.get();
    const int score = c->MatchScore(contact);
    // With a threshold of 30 and scores of 28, 31 and 31, the first contact counts only if it
    // holds everything of the new one, and the second is returned: the comparison below is strict,
    // so the earlier contact wins a tie. bestScore starts at -1 so that a contact scoring 0 can
    // still be chosen through HoldsEverythingOf.
    if (score <= threshold && !HoldsEverythingOf(*c, contact)) continue;
    if (score > bestScore) {
      bestScore = score;
      best = c.get();
    }
  }
  return best;
}

// Takes only a full match and looks at no score. Unlike FindSimilarContact it does not pass over
// the argument itself, so a contact that is already in the list can find itself.
CContact* CGSMSyncDoc::FindEqualContact(const CContact& contact) const {
  for (const auto& c : contacts_) {
    if (!c->IsUnnamedGroup() && c->Matches(contact, matchkind::kFull) == 0) return c.get();
  }
  return nullptr;
}

// Ignores the case of ASCII letters, while FindVCardContactByName further down wants the name byte
// for byte.
CContact* CGSMSyncDoc::FindContactByName(std::string_view fullName) const {
  for (const auto& c : contacts_) {
    if (!c->IsUnnamedGroup() && plat::AsciiEqualNoCase(c->GetFullName(), fullName)) return c.get();
  }
  return nullptr;
}

CContact* CGSMSyncDoc::FindVCardContactByPosition(int position) const {
  for (const auto& c : contacts_) {
    // A contact outside the vCard memory is passed over even when its position happens to have the
    // wanted value.
    if (c->GetStoredInVCardMemory() != 0 && c->GetVCardPosition() == position) return c.get();
  }
  return nullptr;
}

CContact* CGSMSyncDoc::FindVCardContactByName(std::string_view fullName) const {
  for (const auto& c : contacts_) {
    if (c->GetStoredInVCardMemory() != 0 && c->GetFullName() == fullName) return c.get();
  }
  return nullptr;
}

CContactNumber* CGSMSyncDoc::FindNumber(std::string_view number) const {
  // Refused at the start, so that an empty number cannot match an entry that has none.
  if (number.empty()) return nullptr;
  for (const auto& c : contacts_) {
    if (CContactNumber* e = c->FindNumberEntry(number)) return e;
  }
  return nullptr;
}

CContactNumber* CGSMSyncDoc::FindEntryByName(std::string_view name) const {
  for (const auto& c : contacts_) {
    if (CContactNumber* e = c->FindEntryByName(name)) return e;
  }
  return nullptr;
}

CContactNumber* CGSMSyncDoc::FindEntryLike(const CContactNumber& entry) const {
  const bool inPhone = MemoryOf(entry.GetStorage()) != 0;
  using Finder = CContactNumber* (CContact::*)(const CContactNumber&, bool, bool, bool) const;
  // The finder outranks the order of the contacts: each one goes through the whole list before the
  // next is tried. An entry in SIM or phone memory is searched with the restricted flag first and
  // without it afterwards, which makes up to six passes; any other entry gets three.
  for (const Finder finder : {&CContact::FindMatchingEntry, &CContact::FindSameEntry, &CContact::FindEntryByNumber}) {
    for (const bool restricted : {true, false}) {
      if (restricted && !inPhone) continue;
      for (const auto& c : contacts_) {
        if (CContactNumber* e = ((*c).*finder)(entry, restricted, false, true)) return e;
      }
    }
  }
  return nullptr;
}

// Expects a memory as MemoryOf returns it, not a raw storage code. The vCard memory and the
// computer have no map here and give null, which callers must test.
CMemorySlots* CGSMSyncDoc::GetPhonebookMap(int memory) {
  if (memory == storage::kSim) return &simMap_;
  if (memory == storage::kPhone) return &phoneMap_;
  return nullptr;
}

const CMemorySlots* CGSMSyncDoc::MapOf(int memory) const {
  if (memory == storage::kSim) return &simMap_;
  if (memory == storage::kPhone) return &phoneMap_;
  return nullptr;
}

void CGSMSyncDoc::UpdateContactMemoryStatus() {
  // The maps hold bare pointers into the lists, so they are emptied and filled again from
  // contacts_. After contacts or numbers were deleted or replaced, this has to run before the maps
  // are asked for free places.
  simMap_.Clear();
  phoneMap_.Clear();
  vCardNumberMap_.Clear();
  memoryRules_.Clear();
  for (const auto& c : contacts_) {
    if (c->GetStoredInVCardMemory() != 0 && !c->IsUnnamedGroup()) {
      // With indexed positions the contact is recorded at the position it names; otherwise the
      // rules pick a place, which is needed here only for the count. The contacts themselves are
      // not moved by this pass.
      if (memoryRules_.IsIndexed()) {
        (void)memoryRules_.SetOccupant(c->GetVCardPosition(), c.get());
      } else {
        (void)memoryRules_.Allocate(c.get());
      }
    }
    if (c->HasOnlyPlaceholder()) continue;
    for (int i = 0; i < c->GetNumberCount(); ++i) {
      const CContactNumber& e = c->GetNumber(i);
      if (e.GetStorage() == storage::kVCard) {
        (void)vCardNumberMap_.SetOccupant(e.GetPosition(), &e);
      } else if (CMemorySlots* map = GetPhonebookMap(MemoryOf(e.GetStorage()))) {
        (void)map->SetOccupant(e.GetPosition(), &e);
      }
    }
  }
  // The maps are brought up to date whatever tab is shown; only the display is limited to the
  // address book. A phone without a vCard memory gets a counter with both values unknown.
  if (currentTab_ != 0 || views_ == nullptr) return;
  const bool vCard = sync_ != nullptr && sync_->GetDeviceCaps().vCardEnabled;
  views_->ShowContactCounters(CounterOf(simMap_), CounterOf(phoneMap_),
                              vCard ? CounterOf(memoryRules_) : MemoryCounter{});
}

MemoryCounter CGSMSyncDoc::CounterOf(const CMemorySlots& map) {
  // A map without slots gives -1 for both values. The bounds are inclusive: a map from 1 to 250
  // with 30 places used gives 30 of 250, and an unlimited map with 30 used gives 30 with capacity
  // -1.
  if (map.GetSlotCount() == 0) return {};
  const int capacity = map.IsUnlimited() ? -1 : map.GetLast() - map.GetFirst() + 1;
  return {map.GetUsedCount(), capacity};
}

void CGSMSyncDoc::MarkSelectedItems() {
  if (views_ == nullptr) return;
  for (const auto& c : contacts_) {
    // In the contacts view one row stands for the whole contact: its other
    // numbers have no row and go with it.
    int rows = 0;
    bool rowSelected = false;
    std::vector<CContactNumber*> withoutRow;
    for (int i = 0; i < c->GetNumberCount(); ++i) {
      CContactNumber& e = c->GetNumber(i);
      if (const std::optional<bool> selected = views_->IsSelectedInList(e)) {
        e.SetSelected(*selected);
        ++rows;
        rowSelected = *selected;
      } else {
        withoutRow.push_back(&e);
      }
    }
    // Exactly one visible row speaks for the whole contact: with three numbers, one row and that
    // row selected, all three become selected. With several rows or none, the numbers without a
    // row keep their flags. Numbers of the unnamed group do not belong together, so none follows
    // another there.
    if (rows != 1 || c->IsUnnamedGroup()) continue;
    for (CContactNumber* e : withoutRow) e->SetSelected(rowSelected);
  }
  for (const auto& m : messages_) {
    if (const std::optional<bool> selected = views_->IsSelectedInList(*m)) SetMessageSelected(m.get(), *selected);
  }
  for (const auto& item : calendar_) {
    if (const std::optional<bool> selected = views_->IsSelectedInList(*item)) item->selected = *selected;
  }
}

bool CGSMSyncDoc::AddNumberToContact(const CCallJournalRecord& call) {
  // A call carries no name (its text is the user's comment): the dialog
  // proposes the number alone.
  return AddNumberToContact(call.number, std::string_view{});
}

bool CGSMSyncDoc::AddNumberToContact(const CMessageRecord& message) {
  return AddNumberToContact(message.number(), std::string_view{});
}

bool CGSMSyncDoc::AddNumberToContact(std::string_view number, std::string_view name) {
  if (prompts_ == nullptr) return false;
  NumberDialogRequest request;
  request.number = std::string(number);
  request.name = std::string(name);
  // A number that is already held turns the dialog into an edit of that entry. The answer then
  // changes the entry in place instead of adding the same number a second time.
  CContactNumber* found = FindNumber(number);
  if (found != nullptr) {
    found->SetSelected(true);
    request.entry = found;
    request.page = NumberDialogRequest::kEntryPage;
  }
  const std::optional<NumberDialogResult> answer = prompts_->EditNumber(request);
  if (!answer) return false;
  // The dialog may name a contact the document does not hold (any more):
  // the number then goes to the numbers without a person.
  CContact* target = answer->contact;
  // Only addresses are compared, so a contact that was deleted while the dialog was open is not
  // dereferenced.
  if (target == nullptr ||
      std::none_of(contacts_.begin(), contacts_.end(), [target](const auto& c) { return c.get() == target; })) {
    target = &GetUnassignedNumbersEntry();
  }
  // A snapshot the dialog took before its own change is the state before
  // the whole operation: one Undo takes both back.
  if (!answer->undoTaken || !undo_.IsPresent()) TakeUndoSnapshot(true);
  // The snapshot copies; the entry found is still the document's own.
  if (found != nullptr) {
    found->SetStorage(answer->storage);
    found->SetPosition(answer->position);
    (void)found->SetNumberType(answer->type);
    found->SetName(answer->name);
    found->SetNumber(answer->number);
    // The entry changes hands last, with its new values already set, and only when the dialog
    // named another contact than its present owner.
    if (found->GetOwner() != target) (void)found->SetOwner(*target, true);
  } else {
    (void)target->AddNumber(answer->name, answer->number, answer->storage, answer->position, answer->type);
  }
  SetContactsModified(true);
  Refresh(DocumentPart::Contacts);
  return true;
}

void CGSMSyncDoc::SelectInAddressList(const CContactNumber& entry) {
  if (currentTab_ == 0 && views_ != nullptr) views_->SelectInAddressList(entry);
}

void CGSMSyncDoc::FindFreeSlot(int& memory, int& position) const {
  // The wanted memory is tried first and the other one after it; anything but the phone starts
  // with the SIM. With the phone wanted but full and SIM place 12 free, the answer is SIM and 12.
  // With both full it is the computer and -1. The place is not reserved: the caller must record it
  // before it asks again.
  const int first = memory == storage::kPhone ? storage::kPhone : storage::kSim;
  for (const int m : {first, first == storage::kSim ? storage::kPhone : storage::kSim}) {
    const int p = MapOf(m)->FindFreePosition(true);
    if (p >= 0) {
      memory = m;
      position = p;
      return;
    }
  }
  memory = storage::kComputer;
  position = -1;
}

// A number in a phone memory whose position another entry holds moves to
// the next free slot (or to the computer); where it stays, it is recorded.
// A memory whose map has no slots is not known yet: its numbers stay.
void CGSMSyncDoc::PlaceInFreeSlot(CContactNumber& entry) {
  CMemorySlots* map = GetPhonebookMap(MemoryOf(entry.GetStorage()));
  if (map == nullptr || map->GetSlotCount() == 0) return;
  // A result of 0 means that the entry now holds the position it asked for; anything else sends it
  // looking for another place.
  if (map->SetOccupant(entry.GetPosition(), &entry) == 0) return;
  int m = MemoryOf(entry.GetStorage());
  int p = -1;
  // m comes back as a plain memory code, so a number with an over-limit or fax storage takes the
  // plain one when it has to move. The computer has no map, so nothing is recorded for a number
  // that ends there.
  FindFreeSlot(m, p);
  entry.SetStorage(m);
  entry.SetPosition(p);
  if (CMemorySlots* target = GetPhonebookMap(m)) (void)target->SetOccupant(p, &entry);
}

namespace {

// The contact and its vCard-memory numbers take the position (-1: they go to
// the computer).
void MoveVCardContact(CContact& contact, int position) {
  // The stored flag goes together with the position, so a later rebuild of the maps no longer
  // counts the contact in the vCard memory. Numbers in the SIM, the phone or the computer stay
  // where they are in both cases.
  if (position < 0) {
    contact.SetStoredInVCardMemory(0);
    contact.SetVCardPosition(-1);
  } else {
    contact.SetVCardPosition(position);
  }
  if (contact.HasOnlyPlaceholder()) return;
  for (int i = 0; i < contact.GetNumberCount(); ++i) {
    CContactNumber& e = contact.GetNumber(i);
    if (e.GetStorage() != storage::kVCard) continue;
    if (position < 0) e.SetStorage(storage::kComputer);
    e.SetPosition(position);
  }
}

}  // namespace

// A contact of the vCard memory whose position is taken gets the first free
// one, or goes to the computer when there is none (or its position lies
// outside the memory); a memory whose map has no slots is not known yet.
void CGSMSyncDoc::PlaceVCardContact(CContact& contact) {
  if (contact.GetStoredInVCardMemory() == 0 || contact.IsUnnamedGroup() || memoryRules_.GetSlotCount() == 0) return;
  // Without indexed positions the rules choose the place, whatever position the contact brings. A
  // negative result means that none was left, and MoveVCardContact then turns the contact into one
  // of the computer.
  if (!memoryRules_.IsIndexed()) {
    MoveVCardContact(contact, memoryRules_.Allocate(&contact));
    return;
  }
  const int wanted = contact.GetVCardPosition();
  if (memoryRules_.SetOccupant(wanted, &contact) == 0) return;
  // In a memory from 1 to 500, a contact wanting the occupied position 20 moves to the first free
  // one, while a contact wanting 600 goes to the computer even if places are free.
  const bool inRange = wanted >= memoryRules_.GetFirst() && wanted <= memoryRules_.GetLast();
  const int free = inRange ? memoryRules_.FindFreePosition(true) : -1;
  if (free >= 0) (void)memoryRules_.SetOccupant(free, &contact);
  MoveVCardContact(contact, free);
}

void CGSMSyncDoc::AssignPhoneContactPositions(bool indexed) {
  // The rules must know the positions already in use before free ones are given out. Contacts that
  // have a position keep it; only those of the vCard memory with a negative one are treated below.
  UpdateContactMemoryStatus();
  for (const auto& c : contacts_) {
    if (c->IsUnnamedGroup() || c->GetStoredInVCardMemory() == 0 || c->GetVCardPosition() >= 0) continue;
    if (!indexed) {
      // The phone gives the positions itself when the contact is written.
      c->SetVCardPosition(-1);
      if (c->HasOnlyPlaceholder()) continue;
      for (int i = 0; i < c->GetNumberCount(); ++i) {
        if (c->GetNumber(i).GetStorage() == storage::kVCard) c->GetNumber(i).SetPosition(-1);
      }
      continue;
    }
    const int free = memoryRules_.FindFreePosition(true);
    // Recorded at once, so that the next contact in this loop is not offered the same position.
    if (free >= 0) (void)memoryRules_.SetOccupant(free, c.get());
    MoveVCardContact(*c, free);
  }
}

// The entry takes the other's name, number and type; an entry that was in
// no phone memory also its memory and position, moved on when taken.
void CGSMSyncDoc::TakeEntry(CContactNumber& target, const CContactNumber& from) {
  // An entry held in SIM place 3 stays there and changes only its texts and type. An entry held on
  // the computer that meets an incoming one in SIM place 5 becomes SIM place 5, or the next free
  // place when 5 is occupied.
  const bool wasInPhone = MemoryOf(target.GetStorage()) != 0;
  target.SetName(from.GetName());
  target.SetNumber(from.GetNumber());
  (void)target.SetNumberType(from.GetNumberType());
  if (wasInPhone) return;
  target.SetStorage(from.GetStorage());
  target.SetPosition(from.GetPosition());
  PlaceInFreeSlot(target);
}

void CGSMSyncDoc::MergeNumberEntry(const CContactNumber& entry) {
  // The entry's own slot holding the same number: that entry is updated.
  if (const int memory = MemoryOf(entry.GetStorage()); memory != 0 && entry.GetPosition() >= 0) {
    for (const auto& c : contacts_) {
      if (c->HasOnlyPlaceholder()) continue;
      for (int i = 0; i < c->GetNumberCount(); ++i) {
        CContactNumber& held = c->GetNumber(i);
        // Memory, position and number must all agree. A place that now holds a different number is
        // no match, and the entry goes on to the wider search below. CompareNumber returns 0 for
        // equal numbers.
        if (MemoryOf(held.GetStorage()) != memory || held.GetPosition() != entry.GetPosition() ||
            held.CompareNumber(entry.GetNumber()) != 0) {
          continue;
        }
        held.SetName(entry.GetName());
        held.SetNumber(entry.GetNumber());
        (void)held.SetNumberType(entry.GetNumberType());
        return;
      }
    }
  }
  CContactNumber* like = FindEntryLike(entry);
  // TakeEntry would give a number of the vCard memory the incoming storage and so pull it out of
  // its contact's vCard. In that case, and when the entry found has a different number after all,
  // a separate entry is added to the unnamed group.
  const bool movesOut = like != nullptr && like->GetStorage() == storage::kVCard && entry.GetStorage() != storage::kVCard;
  if (like == nullptr || movesOut || like->CompareNumber(entry.GetNumber()) != 0) {
    CContactNumber& added = GetUnassignedNumbersEntry().AddCopyOfNumber(entry);
    PlaceInFreeSlot(added);
    return;
  }
  TakeEntry(*like, entry);
}

void CGSMSyncDoc::MergeInto(CContact& similar, const CContact& incoming) {
  if (incoming.HasOnlyPlaceholder()) return;
  for (int i = 0; i < incoming.GetNumberCount(); ++i) {
    const CContactNumber& entry = incoming.GetNumber(i);
    // The search stays within this one contact and goes by number, so a number that some other
    // contact holds as well is still added here.
    CContactNumber* found = similar.FindEntryByNumber(entry, false, false, true);
    if (found == nullptr) {
      CContactNumber& added = similar.AddCopyOfNumber(entry);
      PlaceInFreeSlot(added);
      RecordVCardNumber(added);
      continue;
    }
    // An entry that was in the vCard memory before already has its place in the number map, and a
    // second allocation could count it twice. Only one that came into that memory through
    // TakeEntry is recorded.
    const bool wasVCard = found->GetStorage() == storage::kVCard;
    TakeEntry(*found, entry);
    if (!wasVCard) RecordVCardNumber(*found);
  }
}

CContact& CGSMSyncDoc::AddContact(std::unique_ptr<CContact> contact) {
  // When a similar contact exists, it takes over the numbers and the object passed in is destroyed
  // on return. Callers must go on with the returned reference, not with a pointer they kept.
  if (CContact* similar = FindSimilarContact(*contact)) {
    MergeInto(*similar, *contact);
    return *similar;
  }
  if (!contact->HasOnlyPlaceholder()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) PlaceInFreeSlot(contact->GetNumber(i));
  }
  PlaceVCardContact(*contact);
  // The vCard numbers are recorded where the contact's place left them.
  if (!contact->HasOnlyPlaceholder()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) RecordVCardNumber(contact->GetNumber(i));
  }
  // Moving the contact into the list moves its ownership and not the object, so the pointers just
  // recorded in the maps stay valid.
  return AddUser(std::move(contact));
}

// A number of the vCard memory is recorded in the vCard-number map: at its
// position when the map has fixed slots, else by allocation.
void CGSMSyncDoc::RecordVCardNumber(CContactNumber& entry) {
  if (entry.GetStorage() != storage::kVCard || vCardNumberMap_.GetSlotCount() == 0) return;
  if (vCardNumberMap_.IsIndexed()) {
    (void)vCardNumberMap_.SetOccupant(entry.GetPosition(), &entry);
  } else {
    (void)vCardNumberMap_.Allocate(&entry);
  }
}

// --- messages ---------------------------------------------------------------

CMessageRecord& CGSMSyncDoc::AddMessage(std::unique_ptr<CMessageRecord> message) {
  // Inserted fields are measured with the widths of the manager's table, so a message that came
  // without a table gets it before it joins the list, and its length is worked out again. A
  // message that has a table keeps it.
  if (message->GetInsertionFieldTable() == nullptr) {
    if (const CInsertionFieldTable* table = GetInsertionFieldTable()) {
      message->SetInsertionFieldTable(table);
      // Only a text with a bracket can hold a field: the rest keep their length.
      if (message->text().find('[') != std::string::npos) message->Recalculate();
    }
  }
  messages_.push_back(std::move(message));
  return *messages_.back();
}

std::function<bool(int kind, int category)> CGSMSyncDoc::GetCalendarCategoryFilter() const {
  // An empty function means that there is no manager to ask, so callers have to test it before
  // they call it.
  if (sync_ == nullptr) return {};
  // The function captures the manager's pointer and not the document: it may outlive the document,
  // but not the manager.
  const IDocumentSync* sync = sync_;
  return [sync](int kind, int category) { return sync->AcceptsCalendarCategory(kind, category); };
}

const CInsertionFieldTable* CGSMSyncDoc::GetInsertionFieldTable() const {
  return sync_ != nullptr ? sync_->GetInsertionFieldTable() : nullptr;
}

void CGSMSyncDoc::RemeasureInsertionFields() {
  // The messages refer to the table itself, so new widths in it reach them without a change here.
  // The lengths worked out with the old widths do not follow by themselves and are computed again,
  // for texts that can hold a field.
  for (const auto& m : messages_) {
    if (m->GetInsertionFieldTable() != nullptr && m->text().find('[') != std::string::npos) m->Recalculate();
  }
}

bool CGSMSyncDoc::DeleteMessage(const CMessageRecord* message) {
  // The address leaves the selection before the object is destroyed, so a later message at the
  // same address does not inherit it. An address that is not in the set is ignored.
  selectedMessages_.erase(message);
  return EraseOwned(messages_, message);
}

void CGSMSyncDoc::RemoveDeletedMessages() {
  // Pending action 8 marks a message that is to leave the list. The predicate sees each message
  // while it still exists, so its address can be taken out of the selection here.
  std::erase_if(messages_, [this](const auto& m) {
    if (m->pendingAction != 8) return false;
    selectedMessages_.erase(m.get());
    return true;
  });
}

CMessageRecord* CGSMSyncDoc::FindMessage(int memory, int position) const {
  // Searched from the end: when two messages name the same memory and position, the one added last
  // is found.
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if ((*it)->memory == memory && (*it)->position == position) return it->get();
  }
  return nullptr;
}

CMessageRecord* CGSMSyncDoc::FindSameMessage(const CMessageRecord& message) const {
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if ((*it)->IsSameMessage(message) == 0) return it->get();
  }
  return nullptr;
}

CMessageRecord* CGSMSyncDoc::FindMessageLike(const CMessageRecord& message, bool skipPlaced) const {
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    // When the caller marks each match as placed, the next call passes over it and finds the next
    // equal message. Several equal messages can be paired one by one in this way.
    if (skipPlaced && (*it)->placed) continue;
    if ((*it)->IsSameMessage(message) == 0) return it->get();
  }
  return nullptr;
}

void CGSMSyncDoc::UpdateMessageCounters() {
  // The used counts come from the list and are written back to the manager's memory block, while
  // the capacities are read from it. Without a manager the capacities stay at -1. Messages kept on
  // the computer count in neither memory.
  int sim = 0;
  int phone = 0;
  for (const auto& m : messages_) {
    sim += m->memory == storage::kSim ? 1 : 0;
    phone += m->memory == storage::kPhone ? 1 : 0;
  }
  MemoryCounter simCounter{sim, -1};
  MemoryCounter phoneCounter{phone, -1};
  if (sync_ != nullptr) {
    sync_->SetMemoryUsed(memoryinfo::kSimMessageUsed, sim);
    sync_->SetMemoryUsed(memoryinfo::kPhoneMessageUsed, phone);
    simCounter.capacity = sync_->GetMemoryInfo(memoryinfo::kSimMessageSize);
    phoneCounter.capacity = sync_->GetMemoryInfo(memoryinfo::kPhoneMessageSize);
  }
  if (views_ != nullptr) views_->ShowMessageCounters(simCounter, phoneCounter, currentTab_ == 1 || currentTab_ == 2);
}

CMessageRecord* CGSMSyncDoc::FindMessageByReference(const CMessageRecord& statusReport) const {
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    // The reference of a GSM message is a single octet and comes round again after 256 messages.
    // The number has to agree too, and the search from the end prefers the message added last.
    if (!(*it)->IsReceived() && (*it)->messageReference == statusReport.messageReference &&
        (*it)->number() == statusReport.number()) {
      return it->get();
    }
  }
  return nullptr;
}

int CGSMSyncDoc::AddMessages(std::span<const RawMessageRecord> records) {
  int added = 0;
  for (const RawMessageRecord& raw : records) {
    if (raw.status == RawMessageRecord::kDropped) continue;
    // The record's own constructor gives the kind (1 for a part with a
    // user-data header, which the grouping joins), the line ends and the
    // times as every other reader of phone messages sees them.
    auto message = std::make_unique<CMessageRecord>(raw);
    // The list already holds the records added earlier in this loop, so a record that occurs twice
    // in the same batch is taken once. Records skipped here are not counted as added.
    if (FindSameMessage(*message) != nullptr) continue;
    if (raw.statusReport) {
      // The report passes its delivery state and second time on to the sent message it belongs to.
      // It is then stored as a message of its own as well, whether or not that message was found.
      if (CMessageRecord* sent = FindMessageByReference(*message)) {
        sent->deliveryStatus = message->deliveryStatus;
        sent->secondTimeStamp = message->secondTimeStamp;
      }
    }
    AddMessage(std::move(message));
    ++added;
  }
  if (added > 0) {
    SetMessagesModified(true);
    Refresh(DocumentPart::Messages);
  }
  return added;
}

std::vector<CMessageRecord*> CGSMSyncDoc::AddPolledMessages(std::span<const RawMessageRecord> records) {
  // AddMessages only appends, so the messages from this index on are the ones that this poll
  // brought.
  const std::size_t before = messages_.size();
  std::vector<CMessageRecord*> fresh;
  if (AddMessages(records) == 0) return fresh;
  for (const int memory : {storage::kSim, storage::kPhone}) {
    std::set<int> added;
    for (std::size_t i = before; i < messages_.size(); ++i) {
      if (messages_[i]->memory == memory) added.insert(messages_[i]->position);
    }
    std::vector<RawMessageRecord> parts;
    for (const RawMessageRecord& raw : records) {
      if (raw.memory == memory && raw.hasHeader) parts.push_back(raw);
    }
    if (added.empty() || parts.empty()) continue;
    // All polled parts with a header are grouped, including those the document held before, so a
    // new part can find its earlier companions. Groups without a new position are then dropped:
    // with only position 4 new, the group of 3 and 4 stays and one of 7 and 8 goes.
    std::vector<MessageGroup> groups = CMessageGrouping::GroupRecords(parts, memory, emsMedia_.elementText);
    std::erase_if(groups, [&added](const MessageGroup& g) {
      return std::none_of(g.positions.begin(), g.positions.end(), [&added](int p) { return added.count(p) != 0; });
    });
    CMessageGrouping::Apply(groups, memory, messages_);
  }
  // Collected after the grouping, so the status tested is the one it leaves; messages with status
  // 4 are left out. The pointers belong to messages_ and are good only as long as the messages
  // stay in it.
  for (std::size_t i = before; i < messages_.size(); ++i) {
    if (messages_[i]->status != 4) fresh.push_back(messages_[i].get());
  }
  return fresh;
}

bool CGSMSyncDoc::AddSentMessage(const CMessageRecord& message, std::span<const std::string> recipients) {
  if (message.text().empty()) return false;
  // A received text read with '?' for what the page lacks would go out with
  // the '?': the user is told and nothing is queued.
  if (message.IsTextLossy()) {
    Tell("The message holds characters that this computer's character set cannot show; it was not sent, so that "
         "they do not arrive as \"?\".");
    return false;
  }
  const std::time_t now = Now();
  bool lastPending = false;
  // Pending action 4, which QueueStoreMessage sets for a message that is to be stored, needs no
  // recipient: one copy without a number is added, even if recipients were given.
  if (recipients.empty() || message.pendingAction == 4) {
    auto copy = std::make_unique<CMessageRecord>(CMessageRecord::CopyForRecipient(&message, nullptr, now));
    lastPending = copy->pendingAction != 0;
    AddMessage(std::move(copy));
  } else {
    // A copy, because its pending action changes between the recipients. With action 3 and three
    // numbers, the first copy is made from action 3 and the other two from action 1.
    CMessageRecord source = message;
    for (const std::string& number : recipients) {
      auto copy = std::make_unique<CMessageRecord>(CMessageRecord::CopyForRecipient(&source, &number, now));
      copy->timeStamp = now;
      lastPending = copy->pendingAction != 0;
      AddMessage(std::move(copy));
      if (source.pendingAction == 3) source.pendingAction = 1;
    }
  }
  SetMessagesModified(true);
  Refresh(DocumentPart::Messages);
  // The result speaks for the last copy: true when that one waits with a pending action.
  return lastPending;
}

void CGSMSyncDoc::QueueStoreMessage(CMessageRecord& message, int storageChoice, bool keepTitle) {
  // A message that already lies in SIM or phone memory is left untouched. The list is not
  // refreshed here, so the caller has to see to that.
  if (message.memory != 0) return;
  message.pendingAction = 4;
  message.status = 2;
  message.storageChoice = storageChoice;
  message.timeStamp = Now();
  if (!keepTitle) message.SetSubdivisionHeader("");
  SetMessagesModified(true);
}

void CGSMSyncDoc::SetMessageSelected(const CMessageRecord* message, bool selected) {
  if (selected) {
    selectedMessages_.insert(message);
  } else {
    selectedMessages_.erase(message);
  }
}

bool CGSMSyncDoc::IsMessageSelected(const CMessageRecord& message) const {
  return selectedMessages_.count(&message) != 0;
}

// --- raw PDUs ---------------------------------------------------------------

PduArray* CGSMSyncDoc::GetPduArray(int memory) {
  if (memory == storage::kSim) return &simPdus_;
  if (memory == storage::kPhone) return &phonePdus_;
  return nullptr;
}

void CGSMSyncDoc::AddPdus(int memory, std::span<const RawPdu> pdus) {
  if (PduArray* array = GetPduArray(memory)) array->insert(array->end(), pdus.begin(), pdus.end());
}

bool CGSMSyncDoc::RemovePdu(int position, int memory) {
  PduArray* array = GetPduArray(memory);
  if (array == nullptr) return false;
  // Removes each PDU of that position, should there be several, and tells whether there was one.
  return std::erase_if(*array, [position](const RawPdu& p) { return p.position == position; }) != 0;
}

void CGSMSyncDoc::ClearPdus(int memory) {
  // A negative memory stands for both arrays. A memory that has no array is ignored.
  if (memory < 0) {
    simPdus_.clear();
    phonePdus_.clear();
  } else if (PduArray* array = GetPduArray(memory)) {
    array->clear();
  }
}

int CGSMSyncDoc::DecodePdus(int memory, const EmsElementText& elementText) {
  const PduArray* array = GetPduArray(memory);
  if (array == nullptr) return 0;
  return Decode(*array, memory, messages_, elementText);
}

int CGSMSyncDoc::DecodePdusInto(const PduArray& pdus, int memory, const EmsElementText& elementText) {
  // The PDUs come from the caller, so no array lookup turns a wrong memory away here. Without this
  // test Decode would file the groups of any other memory as those of the phone.
  if (memory != storage::kSim && memory != storage::kPhone) return 0;
  return Decode(pdus, memory, messages_, elementText);
}

int CGSMSyncDoc::DecodePdusInto(int memory, std::vector<std::unique_ptr<CMessageRecord>>& target,
                                const EmsElementText& elementText) {
  const PduArray* array = GetPduArray(memory);
  if (array == nullptr) return 0;
  return Decode(*array, memory, target, elementText);
}

void CGSMSyncDoc::GetMultipartParts(int key, int memory, std::vector<CMessageRecord*>& parts) const {
  parts.clear();
  const std::vector<MessageGroup>& groups = memory == storage::kSim ? simGroups_ : phoneGroups_;
  // A key without a group stands for itself, so a single message gives one part. The groups are
  // those of the last decoding of that memory; a position whose message is no longer in the list
  // is skipped, which can make the result shorter than the group.
  std::vector<int> positions = {key};
  if (memory == storage::kSim || memory == storage::kPhone) {
    const auto group = std::find_if(groups.begin(), groups.end(), [key](const MessageGroup& g) { return g.key == key; });
    if (group != groups.end()) positions = group->positions;
  }
  for (const int position : positions) {
    if (CMessageRecord* record = FindMessage(memory, position)) parts.push_back(record);
  }
}

int CGSMSyncDoc::Decode(const PduArray& pdus, int memory, std::vector<std::unique_ptr<CMessageRecord>>& target,
                        const EmsElementText& elementText) {
  // The groups are also kept as the memory's current ones, in place of those of its previous
  // decoding, for GetMultipartParts to look up later. An empty elementText falls back to the
  // function of the document's own media.
  const std::vector<MessageGroup> groups =
      CMessageGrouping::Group(pdus, memory, elementText ? elementText : emsMedia_.elementText);
  (memory == storage::kSim ? simGroups_ : phoneGroups_) = groups;
  int handed = 0;
  for (const MessageGroup& g : groups) {
    // Only complete groups of two or more parts go to the manager. A group with key 5 and
    // positions 5, 6 and 9 is handed over as key 5 with the others 6 and 9. The count returned
    // covers these groups even when there is no manager to take them.
    if (!g.complete || g.positions.size() < 2) continue;
    std::vector<int> others;
    for (const int p : g.positions) {
      if (p != g.key) others.push_back(p);
    }
    if (sync_ != nullptr) sync_->AddMultipartGroup(memory, g.key, others);
    ++handed;
  }
  // The target gets all the groups, incomplete and single ones included.
  CMessageGrouping::Apply(groups, memory, target);
  return handed;
}

bool CGSMSyncDoc::BuildSendPdus(std::string_view text) {
  // Buffers, header flag and coding form one result and must come from the same text, so each call
  // sets all three again. The coding is chosen once, kept for the sender and given to the encoder.
  sendBuffers_.clear();
  sendNeedsHeader_ = false;
  bool needsHeader = false;
  // A text the GSM alphabet cannot carry goes as UCS-2, never as blanks.
  const EmsSendCoding coding = EmsCodingFor(text);
  sendCoding_ = coding == EmsSendCoding::Ucs2 ? EmsCoding::Ucs2 : EmsCoding::SevenBit;
  const bool built = EmsEncodeText(text, coding, emsMedia_.animations, emsMedia_.pictures, emsMedia_.melodies,
                                   sendBuffers_, needsHeader);
  sendNeedsHeader_ = needsHeader;
  return built;
}

// --- calls and calendar -----------------------------------------------------

CCallJournalRecord* CGSMSyncDoc::AddCallRecord(std::unique_ptr<CCallJournalRecord> call) {
  // A call without a valid time is refused, as is one older than the limit below. The record is
  // then destroyed and the caller gets null.
  if (call->time <= 0) return nullptr;
  // The days count from today's local midnight.
  const std::time_t now = Now();
  std::tm local{};
  (void)::localtime_r(&now, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // With -1 mktime finds out by itself whether summer time applied on the resulting date. It also
  // accepts days below 1: on 3 March with a limit of 10 days the day becomes -7, which is 21
  // February in a year without a leap day.
  local.tm_isdst = -1;
  local.tm_mday -= dialListMaxDay_;
  const std::time_t oldest = std::mktime(&local);
  if (call->time < oldest) return nullptr;
  calls_.push_back(std::move(call));
  return calls_.back().get();
}

bool CGSMSyncDoc::DeleteCall(const CCallJournalRecord* call) { return EraseOwned(calls_, call); }

bool CGSMSyncDoc::DeleteCalendarItem(const CCalendarItem* item) { return EraseOwned(calendar_, item); }

void CGSMSyncDoc::UpdateCallStatus() {
  // The call tabs' values: 5 received calls, 6 dialled calls.
  if ((currentTab_ != 5 && currentTab_ != 6) || views_ == nullptr) return;
  const int direction = currentTab_ == 5 ? CCallJournalRecord::kReceived : CCallJournalRecord::kDialled;
  int stateZero = 0;
  int stateOne = 0;
  for (const auto& call : calls_) {
    if (call->direction != direction) continue;
    stateZero += call->state == 0 ? 1 : 0;
    stateOne += call->state == 1 ? 1 : 0;
  }
  views_->ShowCallCounters(stateZero, stateOne, stateZero + stateOne);
}

CCalendarItem* CGSMSyncDoc::AddCalendarItem(std::unique_ptr<CCalendarItem> item) {
  // With a phone that keeps events or tasks, the fields it cannot keep are left out of the
  // comparison. Otherwise an item read back from the phone would differ from its fuller original
  // and be added again. When an equal item of the same kind exists, the new one is destroyed and
  // null returned.
  unsigned mask = 0;
  if (sync_ != nullptr) {
    const DocumentDeviceCaps caps = sync_->GetDeviceCaps();
    if (caps.vEventEnabled || caps.vTodoEnabled) mask = caps.calendarFieldMask;
  }
  for (const auto& existing : calendar_) {
    if (existing->kind == item->kind && existing->IsDifferent(*item, mask) == 0) return nullptr;
  }
  calendar_.push_back(std::move(item));
  return calendar_.back().get();
}

CCalendarItem* CGSMSyncDoc::FindCalendarItem(std::string_view phoneId, bool phoneOnly) const {
  for (const auto& item : calendar_) {
    // With phoneOnly set, an item kept on the computer is passed over even if its identifier is
    // the wanted one.
    if (phoneOnly && !item->inPhone) continue;
    if (plat::AsciiEqualNoCase(item->phoneId, phoneId)) return item.get();
  }
  return nullptr;
}

void CGSMSyncDoc::UpdateEventMemoryStatus() { UpdateCalendarMemoryStatus(CCalendarItem::kEvent); }

void CGSMSyncDoc::UpdateTaskMemoryStatus() { UpdateCalendarMemoryStatus(CCalendarItem::kTask); }

void CGSMSyncDoc::UpdateCalendarMemoryStatus(int kind) {
  const bool events = kind == CCalendarItem::kEvent;
  CMemorySlots& map = events ? eventMap_ : taskMap_;
  // Emptied and filled again from the list, because the map holds item pointers. Events and tasks
  // have separate maps, and the one of the other kind is not touched.
  map.Clear();
  int inPhone = 0;
  int computerOnly = 0;
  for (const auto& item : calendar_) {
    if (item->kind != kind) continue;
    if (!item->inPhone) {
      ++computerOnly;
      continue;
    }
    ++inPhone;
    (void)map.Allocate(item.get());
  }
  MemoryCounter counter = CounterOf(map);
  // A memory whose size is not known still shows what the phone holds.
  if (map.GetSlotCount() == 0) counter.used = inPhone;
  if (sync_ == nullptr) return;
  // The count reaches the manager before the views are considered, so its memory block is brought
  // up to date without views too, or when the phone lacks this memory and nothing is shown.
  sync_->SetMemoryUsed(events ? memoryinfo::kEventUsed : memoryinfo::kTaskUsed, counter.used);
  const DocumentDeviceCaps caps = sync_->GetDeviceCaps();
  if (views_ == nullptr || !(events ? caps.vEventEnabled : caps.vTodoEnabled)) return;
  if (events) {
    views_->ShowEventCounters(counter, computerOnly);
  } else {
    views_->ShowTaskCounters(counter, computerOnly);
  }
}

// --- undo -------------------------------------------------------------------

void CGSMSyncDoc::TakeUndoSnapshot(bool take) {
  // Dropped before the copying starts, so a copy that fails leaves no snapshot instead of an
  // outdated one. With take false this is all that happens.
  undo_.Drop();
  if (take) undo_.Take(contacts_, calendar_, messages_);
}

bool CGSMSyncDoc::Undo(bool markModified) {
  if (!undo_.Restore(contacts_, calendar_, messages_)) return false;
  // Restoring has destroyed the previous messages, so the addresses in the selection no longer
  // mean anything.
  selectedMessages_.clear();
  (void)GetUnassignedNumbersEntry();
  // The calls are not part of the snapshot, so their list has nothing new to show.
  Refresh(DocumentPart::Contacts);
  Refresh(DocumentPart::Messages);
  Refresh(DocumentPart::Calendar);
  if (markModified) {
    SetCalendarModified(true);
    SetContactsModified(true);
    SetMessagesModified(true);
  }
  return true;
}

bool CGSMSyncDoc::OnUndoAll() {
  // Message changes alone are no reason to reload, and the messages themselves are left as they
  // are.
  if (sync_ == nullptr || (!contactsChanged_ && !calendarChanged_)) return false;
  // Emptied before the reload, so that no edited item remains beside what the profile file brings.
  contacts_.clear();
  contacts_.push_back(NewUnnamedGroup());
  calendar_.clear();
  const bool reloaded = sync_->ReloadContactsAndCalendar();
  // Cleared after the reload, so that flags raised while loading do not count as the user's
  // changes. messagesChanged_ keeps its value and can still leave the document modified.
  contactsChanged_ = calendarChanged_ = false;
  UpdateModified();
  undo_.Drop();
  Refresh(DocumentPart::Contacts);
  Refresh(DocumentPart::Calendar);
  return reloaded;
}

// --- files ------------------------------------------------------------------

ExportPositions CGSMSyncDoc::CurrentPositions() const {
  return sync_ != nullptr ? sync_->GetExportPositions() : ExportPositions{};
}

bool CGSMSyncDoc::WriteExportFile(const fs::path& path, int mode, bool selectedOnly) {
  // The writer asks for a message's selection through this function, because it is kept in
  // selectedMessages_ and not in the message.
  ExportSource source{contacts_, messages_, calls_, calendar_,
                      [this](const CMessageRecord& m) { return IsMessageSelected(m); }};
  ExportWriteOptions options;
  options.mode = mode;
  options.selectedOnly = selectedOnly;
  options.vCardView = vCardView_;
  options.positions = CurrentPositions();
  std::string error;
  if (CExportFileWriter::Write(path, source, options, &error)) return true;
  Tell(error);
  return false;
}

bool CGSMSyncDoc::DeleteExportFile(const fs::path& path) { return CExportFileWriter::DeleteExportFile(path); }

bool CGSMSyncDoc::ReadFile(const fs::path& path, int type, bool intoComputer, bool ownFile, ExportFileContent& out,
                           std::optional<ExportParts> only) {
  // Reads into out and leaves the document's lists alone, so the callers can refuse a file without
  // having to take anything back.
  ExportReadOptions options;
  options.only = only;
  options.type = type;
  options.messagesIntoComputer = intoComputer;
  options.ownFile = ownFile;
  options.current = CurrentPositions();
  if (sync_ != nullptr) {
    options.device = sync_->GetContactDevice();
    options.isNumberTypeMapped = [this](int t) { return sync_->IsNumberTypeMapped(t); };
  }
  std::string error;
  const ExportReadStatus status = CExportFileReader::Read(path, options, out, &error);
  if (status != ExportReadStatus::Read) {
    // Only a refusal is told to the user; any other failure is left to the caller, who gets false.
    // Notices about a file that was read are shown and do not stop it.
    if (status == ExportReadStatus::Refused) Tell(error);
    return false;
  }
  for (const std::string& notice : out.notices) Tell(notice);
  return true;
}

void CGSMSyncDoc::Append(ExportFileContent& content) {
  // Adds without looking for equal entries, which is what Merge does instead. Numbers without a
  // person join the existing unnamed group, so the document keeps a single one.
  if (content.unnamedNumbers != nullptr && !content.unnamedNumbers->HasOnlyPlaceholder()) {
    CContact& group = GetUnassignedNumbersEntry();
    for (int i = 0; i < content.unnamedNumbers->GetNumberCount(); ++i) {
      (void)group.AddCopyOfNumber(content.unnamedNumbers->GetNumber(i));
    }
  }
  for (auto& c : content.contacts) {
    // Settles the vCard position against the contacts placed so far, before the contact joins
    // them.
    PlaceVCardContact(*c);
    AddUser(std::move(c));
  }
  for (auto& m : content.messages) AddMessage(std::move(m));
  for (auto& call : content.calls) (void)AddCallRecord(std::move(call));
  for (auto& item : content.calendar) {
    KeepCalendarPlace(*item);
    calendar_.push_back(std::move(item));
  }
  // The elements were moved out, but the vector still has its length, so empty() still tells
  // whether the file brought contacts.
  if (!content.contacts.empty() && sync_ != nullptr) AssignPhoneContactPositions(sync_->GetDeviceCaps().vCardIndexed);
}

// An item kept in the phone stays so only while its memory has room; a
// memory whose size is not known yet (no phone was ever set up) keeps it, a
// phone without that memory (size 0) has no room.
void CGSMSyncDoc::KeepCalendarPlace(CCalendarItem& item) {
  if (!item.inPhone) return;
  CMemorySlots& map = item.kind == CCalendarItem::kEvent ? eventMap_ : taskMap_;
  if (!map.IsSizeKnown()) return;
  // In a memory with 100 slots the first 100 items keep their place, and the next one becomes an
  // item of the computer. Allocate also records the item, so each one kept makes the room smaller.
  if (map.GetSlotCount() == 0 || map.Allocate(&item) < 0) item.inPhone = false;
}

void CGSMSyncDoc::Merge(ExportFileContent& content) {
  // The steps below ask the maps for free places, so these must match the lists first. From here
  // on each number that is placed is recorded as it comes, and two incoming ones do not get the
  // same place.
  UpdateContactMemoryStatus();
  if (content.unnamedNumbers != nullptr && !content.unnamedNumbers->HasOnlyPlaceholder()) {
    for (int i = 0; i < content.unnamedNumbers->GetNumberCount(); ++i) {
      MergeNumberEntry(content.unnamedNumbers->GetNumber(i));
    }
  }
  for (auto& c : content.contacts) AddContact(std::move(c));
  for (auto& m : content.messages) AddMessage(std::move(m));
  for (auto& call : content.calls) (void)AddCallRecord(std::move(call));
  // Only items kept in the phone are merged; an equal item already here wins.
  for (auto& item : content.calendar) {
    if (!item->inPhone) continue;
    KeepCalendarPlace(*item);
    (void)AddCalendarItem(std::move(item));
  }
}

void CGSMSyncDoc::ReplaceWith(ExportFileContent& content) {
  contacts_.clear();
  contacts_.push_back(NewUnnamedGroup());
  messages_.clear();
  selectedMessages_.clear();
  calendar_.clear();
  Append(content);
}

bool CGSMSyncDoc::LoadExportFile(const fs::path& path, int type, bool ownFile) {
  ExportFileContent content;
  // A file that cannot be read leaves the document as it was. The change flags are not raised
  // here, so loading a profile does not by itself count as a change.
  if (!ReadFile(path, type, type == readtype::kRestoreReplace, ownFile, content)) return false;
  Append(content);
  for (const DocumentPart part : {DocumentPart::Contacts, DocumentPart::Messages, DocumentPart::Calls,
                                  DocumentPart::Calendar}) {
    Refresh(part);
  }
  return true;
}

bool CGSMSyncDoc::LoadParts(const fs::path& path, int type, const ExportParts& only) {
  ExportFileContent content;
  // The file is read as the profile's own, restricted to the parts asked for. Only the views of
  // these parts are refreshed below; events and tasks share one.
  if (!ReadFile(path, type, type == readtype::kRestoreReplace, true, content, only)) return false;
  Append(content);
  if (only.contacts) Refresh(DocumentPart::Contacts);
  if (only.messages) Refresh(DocumentPart::Messages);
  if (only.calls) Refresh(DocumentPart::Calls);
  if (only.events || only.tasks) Refresh(DocumentPart::Calendar);
  return true;
}

bool CGSMSyncDoc::LoadContactSections(const fs::path& path, int type) {
  return LoadParts(path, type, {.contacts = true});
}

bool CGSMSyncDoc::LoadMessageSection(const fs::path& path, int type) {
  return LoadParts(path, type, {.messages = true});
}

bool CGSMSyncDoc::LoadCallSection(const fs::path& path) { return LoadParts(path, readtype::kAll, {.calls = true}); }

bool CGSMSyncDoc::LoadCalendarSection(const fs::path& path) {
  return LoadParts(path, readtype::kAll, {.events = true, .tasks = true});
}

bool CGSMSyncDoc::LoadEventSection(const fs::path& path) { return LoadParts(path, readtype::kAll, {.events = true}); }

bool CGSMSyncDoc::LoadTaskSection(const fs::path& path) { return LoadParts(path, readtype::kAll, {.tasks = true}); }

bool CGSMSyncDoc::MergeExportFile(const fs::path& path, int type, bool toComputer, bool ownFile) {
  ExportFileContent content;
  // Neither an undo snapshot nor a change flag is set here; a caller that wants them has to see to
  // it.
  if (!ReadFile(path, type, toComputer, ownFile, content)) return false;
  Merge(content);
  Refresh(DocumentPart::Contacts);
  Refresh(DocumentPart::Messages);
  Refresh(DocumentPart::Calendar);
  return true;
}

ImportResult CGSMSyncDoc::ImportExportFile(const fs::path& path, int type, bool noQuestion) {
  if (!CExportFileReader::IsExportFile(path)) {
    std::string error;
    bool unreadable = false;
    // NotThisFormat leaves the caller free to try another reader. A file that fails the bounds
    // check is reported and refused instead, so that no other reader is asked to take it.
    if (!CExportFileReader::CheckBounds(path, &error, &unreadable)) {
      Tell(error);
      return ImportResult::Refused;
    }
    return ImportResult::NotThisFormat;
  }
  if (sync_ == nullptr) return ImportResult::Refused;
  if (!noQuestion) TakeUndoSnapshot(true);
  // Yes adds the file to the document and No replaces the document by it. Without a question or
  // without prompts the file is added, the answer that keeps what is there.
  const PromptAnswer answer = noQuestion || prompts_ == nullptr
                                  ? PromptAnswer::Yes
                                  : prompts_->Ask(prompt::kAddOrReplace, prompt::kAddOrReplaceText);
  if (answer == PromptAnswer::Cancel) return ImportResult::Cancelled;
  ExportFileContent content;
  // The user's file is never the profile's own: its messages come into the
  // computer, without pending actions.
  const int readType = answer == PromptAnswer::No ? readtype::kAll : type;
  if (!ReadFile(path, readType, true, false, content)) return ImportResult::Refused;
  return TakeContent(content, answer == PromptAnswer::No);
}

ImportResult CGSMSyncDoc::OnRestore(const fs::path& backupPath) {
  if (sync_ == nullptr) return ImportResult::Refused;
  TakeUndoSnapshot(true);
  // Without prompts the restore is cancelled, whereas an import then goes on and adds: a restore
  // does not run unasked.
  const PromptAnswer answer =
      prompts_ != nullptr ? prompts_->Ask(prompt::kAddOrReplace, prompt::kAddOrReplaceText) : PromptAnswer::Cancel;
  if (answer == PromptAnswer::Cancel) return ImportResult::Cancelled;
  ExportFileContent content;
  const bool replace = answer == PromptAnswer::No;
  // A restore that replaces brings the messages into the computer. One that adds reads them
  // without that setting.
  if (!ReadFile(backupPath, replace ? readtype::kRestoreReplace : readtype::kAll, replace, true, content)) {
    return ImportResult::Refused;
  }
  // Done only after the backup was read, so a refused one leaves the raw messages in place. They
  // belong to the messages that are replaced next, and would otherwise remain beside the restored
  // ones.
  if (replace) {
    sync_->ClearRawMessageLists();
    ClearPdus(-1);
  }
  return TakeContent(content, replace);
}

ImportResult CGSMSyncDoc::TakeContent(ExportFileContent& content, bool replace) {
  if (replace) {
    ReplaceWith(content);
  } else {
    Merge(content);
  }
  for (const DocumentPart part : {DocumentPart::Contacts, DocumentPart::Messages, DocumentPart::Calendar}) {
    Refresh(part);
  }
  SetContactsModified(true);
  return ImportResult::Done;
}

bool CGSMSyncDoc::WriteTextFile(const fs::path& path, const std::string& text) {
  if (plat::WriteWholeFile(path, text)) return true;
  Tell(plat::Format("The file \"%s\" could not be saved: %s (error %u).", path.string(),
                    plat::ErrorText(plat::LastError()), plat::LastError()));
  return false;
}

// A contact with a selected number is written whole while the vCard view is
// on, as the own file format does.
NumberSelection CGSMSyncDoc::ContactSelection(bool selectedOnly) const {
  // With vCardView_ at 1 the result is All even for an export of the selection. The callers still
  // leave out contacts without a selected number, so this widens what is written of a contact and
  // not which contacts are written.
  return selectedOnly && vCardView_ != 1 ? NumberSelection::SelectedOnly : NumberSelection::All;
}

bool CGSMSyncDoc::ExportContactsVcf(const fs::path& path, bool selectedOnly) {
  const NumberSelection selection = ContactSelection(selectedOnly);
  std::string text;
  // Numbers without a person have no contact card to go into, so each is written as a card of its
  // own, ahead of the contacts. The selection counts for each of them singly, in the vCard view
  // too.
  CContact& group = GetUnassignedNumbersEntry();
  if (!group.HasOnlyPlaceholder()) {
    for (int i = 0; i < group.GetNumberCount(); ++i) {
      CContactNumber& e = group.GetNumber(i);
      if (!selectedOnly || e.IsSelected()) text += e.GetVCardText();
    }
  }
  for (const auto& c : contacts_) {
    if (c->IsUnnamedGroup() || (selectedOnly && !c->HasSelectedNumbers())) continue;
    text += c->GetVCard(selection);
  }
  return WriteTextFile(path, text);
}

bool CGSMSyncDoc::ExportCalendarVcs(const fs::path& path, int mode, bool selectedOnly) {
  // One file holds either events or tasks; any other mode is refused before a file is written.
  if (mode != exportmode::kEvents && mode != exportmode::kTasks) return false;
  const int kind = mode == exportmode::kEvents ? CCalendarItem::kEvent : CCalendarItem::kTask;
  const bool marvo = sync_ != nullptr && sync_->GetDeviceCaps().vObjectMarvo;
  std::string text;
  for (const auto& item : calendar_) {
    if (item->kind != kind || (selectedOnly && !item->selected)) continue;
    text += item->ToVCalendar(marvo);
  }
  return WriteTextFile(path, text);
}

ExportChoices CGSMSyncDoc::LoadExportChoices() {
  ExportChoices c;
  const plat::RegKey settings = plat::RegKey::Open(plat::HKeyCurrentUser, kSettingsKey);
  c.content = static_cast<int>(settings.GetDword("ModeExport", exportmode::kContacts));
  c.selectedOnly = settings.GetDword("ModeExportSelect", 0) != 0;
  c.fileKind = static_cast<int>(settings.GetDword("ModeExportType", exportkind::kOwn));
  const plat::RegKey paths = plat::RegKey::Open(plat::HKeyCurrentUser, kPathKey);
  // Until a folder for exports was saved, the one last used for imports is proposed. It is empty
  // when neither is known.
  std::string folder = paths.GetString("Export");
  if (folder.empty()) folder = paths.GetString("Import");
  c.folder = folder;
  return c;
}

void CGSMSyncDoc::SaveExportChoices(const ExportRequest& request) {
  plat::RegKey paths = plat::RegKey::Create(plat::HKeyCurrentUser, kPathKey);
  (void)paths.SetString("Export", request.path.parent_path().string());
  // The kind of file is stored as its export kind and not as the filter's index, since the same
  // index means another kind when the calendar filter is not offered.
  plat::RegKey settings = plat::RegKey::Create(plat::HKeyCurrentUser, kSettingsKey);
  (void)settings.SetDword("ModeExport", static_cast<std::uint32_t>(request.content));
  (void)settings.SetDword("ModeExportSelect", request.selectedOnly ? 1 : 0);
  (void)settings.SetDword("ModeExportType",
                          static_cast<std::uint32_t>(ExportKindOf(request.filterIndex, request.calendarOffered)));
}

int CGSMSyncDoc::ExportKindOf(int filterIndex, bool calendarOffered) {
  // Without the calendar filter the entries after it move up by one. Index kVCalendar - 1 keeps
  // its meaning, while index kVCalendar then stands for the kind kVCalendar + 1.
  if (!calendarOffered && filterIndex >= exportkind::kVCalendar) return filterIndex + 1;
  return filterIndex;
}

bool CGSMSyncDoc::ExportByKind(const ExportRequest& r) {
  // Messages cannot go into a vCard or CSV file, so those combinations give false without writing
  // one. The calendar export makes the corresponding check of its mode itself.
  switch (ExportKindOf(r.filterIndex, r.calendarOffered)) {
    case exportkind::kOwn: return WriteExportFile(r.path, r.content, r.selectedOnly);
    case exportkind::kVCard:
      return r.content != exportmode::kMessages && ExportContactsVcf(r.path, r.selectedOnly);
    case exportkind::kText: return ExportText(r.path, r.content, r.selectedOnly);
    case exportkind::kCsv: return r.content != exportmode::kMessages && ExportPhonebookCsv(r.path, r.selectedOnly);
    case exportkind::kVCalendar: return ExportCalendarVcs(r.path, r.content, r.selectedOnly);
    default: return false;
  }
}

// The address book as its text summary, then the messages as their reports.
bool CGSMSyncDoc::ExportText(const fs::path& path, int mode, bool selectedOnly) {
  const NumberSelection selection = ContactSelection(selectedOnly);
  // Gives an empty text when the contact has no number or none that was selected, which lets the
  // caller leave out the heading of the unnamed block.
  const auto numberLines = [selectedOnly](const CContact& c) {
    std::string lines;
    if (c.HasOnlyPlaceholder()) return lines;
    for (int i = 0; i < c.GetNumberCount(); ++i) {
      const CContactNumber& e = c.GetNumber(i);
      if (!selectedOnly || e.IsSelected()) lines += e.GetUnnamedTextLine();
    }
    return lines;
  };
  std::string text;
  if (mode == exportmode::kContacts || mode == exportmode::kAll) {
    for (const auto& c : contacts_) {
      // Without management by users each contact contributes just its number lines. With it,
      // persons give their text summary, and the numbers without a person follow in a headed block
      // of their own wherever the unnamed group stands in the list.
      if (!manageUsers_) {
        text += numberLines(*c);
      } else if (c->IsUnnamedGroup()) {
        const std::string lines = numberLines(*c);
        if (!lines.empty()) text += "Numbers not attached to a user:\r\n" + lines + "=======================\r\n";
      } else if (!selectedOnly || c->HasSelectedNumbers()) {
        text += c->GetTextSummary(selection);
      }
    }
  }
  if (mode == exportmode::kMessages || mode == exportmode::kAll) {
    for (const auto& m : messages_) {
      if (!selectedOnly || IsMessageSelected(*m)) text += m->FormatReport();
    }
  }
  return WriteTextFile(path, text);
}

bool CGSMSyncDoc::ExportPhonebookCsv(const fs::path& path, bool selectedOnly) {
  const NumberSelection selection = ContactSelection(selectedOnly);
  // Header and lines must have the same layout, so manageUsers_ decides both: the full header goes
  // with the full lines and the unnamed lines, the simple header with the simple ones. Change them
  // together.
  std::string text = manageUsers_ ? GetFullPhonebookHeader() : GetSimplePhonebookHeader();
  for (const auto& c : contacts_) {
    // A user's line holds its texts even when it has no number.
    if (manageUsers_ && !c->IsUnnamedGroup()) {
      if (!selectedOnly || c->HasSelectedNumbers()) text += c->GetFullPhonebookLine(selection);
      continue;
    }
    if (c->HasOnlyPlaceholder()) continue;
    for (int i = 0; i < c->GetNumberCount(); ++i) {
      const CContactNumber& e = c->GetNumber(i);
      if (selectedOnly && !e.IsSelected()) continue;
      text += manageUsers_ ? e.GetUnnamedPhonebookLine() : e.GetPhonebookLine();
    }
  }
  return WriteTextFile(path, text);
}

}  // namespace dravinsel

namespace dravinsel {

namespace {

bool IsDialText(std::string_view text) {
  // Every character has to be a digit or one of the dialling and separating characters below. "+12
  // (3) 45p6" passes, "Anna" does not, and neither does an empty recipient.
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || std::string_view("+*#pPwW -().").find(c) != std::string_view::npos;
  });
}

}  // namespace

std::vector<std::string> CGSMSyncDoc::MMSAppArguments(const fs::path& program, int port, const fs::path& profile,
                                                      std::span<const std::string> recipients) {
  // The order is fixed, and MMSAppCommandLine counts on it: the program at index 0, the profile at
  // 4, and from 6 on a pair of "-to" and number for each recipient. Port 3 becomes COM3 behind the
  // device prefix.
  std::vector<std::string> args = {program.string(), "-port", plat::Format("\\\\.\\COM%d", port), "-dvz",
                                   profile.string(), "called-from-dv1"};
  for (const std::string& r : recipients) {
    args.push_back("-to");
    args.push_back(r);
  }
  return args;
}

std::string CGSMSyncDoc::MMSAppCommandLine(std::span<const std::string> arguments) {
  // As the program reads it: the program, the profile and each recipient in
  // double quotation marks, the rest as it is.
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The first recipient stands at index 7, behind its "-to" at 6, which is why the search begins
    // after 6. In StartMMSApp this line serves only the trace; the program gets its arguments one
    // by one and needs no quotation marks there.
    const bool quoted = i == 0 || i == 4 || (i > 6 && arguments[i - 1] == "-to");
    if (i > 0) line += ' ';
    line += quoted ? "\"" + arguments[i] + "\"" : arguments[i];
  }
  return line;
}

bool CGSMSyncDoc::StartMMSApp(std::span<const std::string> recipients, const fs::path& programFolder) {
  const fs::path program = programFolder / "Dravinsel2.exe";
  std::error_code ec;
  // The program file and the recipients are checked before the port is released, so a refusal at
  // this stage does not cost the phone its connection.
  if (!fs::is_regular_file(program, ec)) {
    nuvgprs::LogTraceRes(log_, 'E', 1, kTraceEmsError, "CGSMSyncDoc::StartMMSApp : Can't start application, file missing");
    return false;
  }
  nuvgprs::LogTrace(log_, 'D', 1, "CGSMSyncDoc::StartMMSApp : MMS Application found");
  for (const std::string& r : recipients) {
    if (!IsDialText(r)) {
      Tell(plat::Format("The recipient \"%s\" is not a phone number; the multimedia message program was not started.",
                        r));
      return false;
    }
  }
  if (sync_ == nullptr) return false;
  const fs::path profile = sync_->GetProfileFilePath();
  nuvgprs::LogTrace(log_, 'D', 1, "CGSMSyncDoc::StartMMSApp profile full path : \"%s\"", profile.string());
  const int port = sync_->ReleasePortForMMSApp();
  // The phone was not connected, so the program could work only with the data on the computer, and
  // the user has to agree to that. Without prompts this counts as a refusal.
  if (port == -1) {
    const PromptAnswer answer = prompts_ != nullptr
                                    ? prompts_->Ask(prompt::kUseComputerData, prompt::kUseComputerDataText)
                                    : PromptAnswer::Cancel;
    if (answer != PromptAnswer::Ok && answer != PromptAnswer::Yes) return false;
  }
  nuvgprs::LogTrace(log_, 'D', 1, "CGSMSyncDoc::StartMMSApp COM port : %d", port);
  for (const std::string& r : recipients) nuvgprs::LogTrace(log_, 'D', 1, "CGSMSyncDoc::StartMMSApp sending MMS to %s", r);
  std::vector<std::string> args = MMSAppArguments(program, port, profile, recipients);
  nuvgprs::LogTrace(log_, 'D', 1, "CGSMSyncDoc::StartMMSApp command line : \"%s\"", MMSAppCommandLine(args));
  // The pointers lead into the strings of args, which must stay unchanged until the program was
  // started. execv needs the null pointer at the end. The array is built before the fork, because
  // allocating in the child of a program with several threads can block for ever.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Started through an intermediate child that ends at once, so the
  // program belongs to nobody here and nobody has to wait for it.
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The children leave through _exit, so neither runs the exit handlers nor writes out the
    // buffered output inherited from this process.
    const pid_t program_pid = ::fork();
    if (program_pid == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::_exit(program_pid < 0 ? 1 : 0);
  }
  int status = 0;
  // Waits for the intermediate child alone, which ends straight after its own fork; a signal that
  // interrupts the wait only repeats it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit code 0 says that the second fork worked. A failing execv ends the inner child with 127,
  // which is not seen here, so true means that the start was handed on and not that the program is
  // running.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return true;
}

}  // namespace dravinsel
