// The address book's commands on numbers and users: new, delete, remove
// from the phone, swap, detach and assign, types and formats, moving
// numbers between the computer, the SIM, the phone memory and the phone's
// contact memory, the reorganisation of positions, properties and the
// contact editor. Sending and dialling are in AddressListSend.cpp.
#include <algorithm>
#include <set>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/contacts/ContactStrings.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/contacts/AddNumberDlg.h"
#include "phonemanager/ui/contacts/AssignUserDlg.h"
#include "phonemanager/ui/contacts/ContactDlg.h"
#include "phonemanager/ui/contacts/DetachNumbers.h"
#include "phonemanager/ui/contacts/NameOrderDlg.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/lists/AddressListRules.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

namespace {

// Carries out the list's editing commands on the document's contacts and numbers. A command
// typically collects the entries behind the selected rows, filters out those it cannot treat, asks
// the user where needed, takes an undo snapshot and then changes the document. BeginChange and
// EndChange frame many of these changes: the snapshot has to come before the first change, the
// modified mark and the rebuilt rows after the last. Moves that touch the phone's contact memory
// go through the document's memory rules, which are lent a message box prompt for some of them.
// Commands that open an editor must also cope with a document put back by its Cancel.
constexpr char kDeleteNumbersQuestion[] = "Delete the selected numbers?";
// Contact rows take every number of their contact with them: the question
// says so, and No is the default.
constexpr char kDeleteContactsQuestion[] = "Delete the selected contacts with all their numbers?";
constexpr char kRemoveContactsQuestion[] = "Are you sure you want to remove these contacts from the mobile?";
// Shown when the selection is not exactly two numbers that can trade places; see OnSwapPositions.
constexpr char kSwapMessage[] = "Select only the two phone numbers to swap. ";
constexpr char kTypeLimitMessage[] = "You no longer have %d number(s) of the type \"%s\" for the contact \"%s\".";
// The three escaped bytes are the UTF-8 form of a curly apostrophe. The last escape ends at the s
// because s is no hex digit; a letter from a to f there would be read as part of the escape.
constexpr char kToNumbersQuestion[] =
    "If you continue, only the contact\xE2\x80\x99s name and number(s) will be preserved.";
constexpr char kToMobileQuestion[] =
    "Are you sure you want to transfer this (these) number(s) and/or contact(s) to the mobile memory? The storage "
    "locations will be modified to prioritize the mobile memory.";
constexpr char kSameNameUnassigned[] =
    "A number without a user is already named \"%s\": the number %s was not added.";
constexpr char kSameNameOfUser[] = "\"%s\" already has a number named \"%s\": the number %s was not added.";
// Asked by NewUser while the user columns are off; any answer but Yes leaves everything as it is.
constexpr char kEnableUsersQuestion[] =
    "User management is not enabled. Do you want to enable it and create the new user? ";

// Both row states are cleared together before an editor or a transfer, so no old row stays
// selected or focused.
constexpr unsigned kBothMarks = plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED;

// True for the three storages on the phone's side. Placeholders are not filtered out here, so
// callers that mind them test for that themselves.
bool InPhoneMemory(const CContactNumber& entry) {
  const int s = entry.GetStorage();
  return s == storage::kSim || s == storage::kPhone || s == storage::kVCard;
}

// Accepts null and answers false for it. The group that holds the unowned numbers never counts as
// a mobile contact.
bool IsMobileContact(const CContact* contact) {
  return contact != nullptr && !contact->IsUnnamedGroup() && contact->GetStoredInVCardMemory() != 0;
}

// The numbers a contact keeps in the phone's contact memory are named by it.
void NameContactMemoryNumbers(CContact& contact) {
  for (int i = 0; i < contact.GetNumberCount(); ++i) {
    CContactNumber& n = contact.GetNumber(i);
    // Numbers in other storages keep their own names. Callers run this after an edit or a move,
    // when the full name or a number's storage may have changed.
    if (n.GetStorage() == storage::kVCard) n.SetName(contact.GetFullName());
  }
}

// Compares addresses only and never reads through the pointer, so it can be asked about a contact
// that may have been deleted in the meantime. Callers test this first and only then use the
// contact.
bool DocumentHolds(const CGSMSyncDoc& doc, const CContact* contact) {
  return std::any_of(doc.contacts().begin(), doc.contacts().end(),
                     [contact](const auto& c) { return c.get() == contact; });
}

// The contact memory rules ask their questions through message boxes of
// the list's window while a command of the list runs.
class ListRulesPrompt : public IMemoryRulesPrompt {
 public:
  explicit ListRulesPrompt(plat::ui::Window* owner) : owner_(owner) {}
  [[nodiscard]] PromptAnswer Ask(std::uint32_t, std::string_view text, PromptButtons buttons) override {
    // Two kinds of question exist here: OK/Cancel is shown as a warning, everything else as
    // Yes/No/Cancel with a question mark.
    const bool okCancel = buttons == PromptButtons::OkCancel;
    const unsigned type = okCancel ? plat::ui::MB_OKCANCEL | plat::ui::MB_ICONEXCLAMATION
                                   : plat::ui::MB_YESNOCANCEL | plat::ui::MB_ICONQUESTION;
    switch (StandardMessageBoxStr(owner_, nuvedition::GetEditionTexts(), text, type)) {
      case plat::ui::IDOK: return PromptAnswer::Ok;
      case plat::ui::IDYES: return PromptAnswer::Yes;
      case plat::ui::IDNO: return PromptAnswer::No;
      // Cancel and any unexpected result end here, so a question is never taken as agreed to
      // without OK or Yes.
      default: return PromptAnswer::Cancel;
    }
  }

 private:
  plat::ui::Window* owner_;
};

// Lends the rules the list's prompt for one command. The document's rules
// have no prompt of their own in this program: their questions are asked
// by whoever moves numbers, through the rules, for as long as it does.
class ScopedRulesPrompt {
 public:
  // The rules receive the address of a member of this object, so the object has to live as long as
  // the rules may ask. A named local variable does that; an unnamed temporary would be gone before
  // the transfer starts.
  ScopedRulesPrompt(CContactMemoryRules& rules, plat::ui::Window* owner) : rules_(rules), prompt_(owner) {
    rules.SetPrompt(&prompt_);
  }
  // Sets the prompt to null and does not bring back an earlier one. Two of these nested on the
  // same rules would leave the outer one without its prompt once the inner one ends.
  ~ScopedRulesPrompt() { rules_.SetPrompt(nullptr); }
  // A copy would clear the prompt in its destructor while the first object still counts on it.
  ScopedRulesPrompt(const ScopedRulesPrompt&) = delete;
  ScopedRulesPrompt& operator=(const ScopedRulesPrompt&) = delete;

 private:
  CContactMemoryRules& rules_;
  ListRulesPrompt prompt_;
};

}  // namespace

// --- helpers ----------------------------------------------------------------

plat::ui::Window* CAddressList::Owner() { return services_.mainWindow != nullptr ? services_.mainWindow : this; }

// Returns the identifier of the pressed button, so callers compare with IDYES or IDOK and treat
// everything else as a refusal.
int CAddressList::Ask(std::string_view text, unsigned type) {
  return StandardMessageBoxStr(Owner(), nuvedition::GetEditionTexts(), text, type);
}

void CAddressList::Tell(std::string_view text, unsigned type) { (void)Ask(text, type); }

void CAddressList::Beep() { plat::ui::MessageBeep(plat::ui::kSimpleBeep); }

// Walks the selected rows from top to bottom. With rows 2 and 5 selected, the search started at -1
// gives 2, then 5, then a negative value that ends the loop. The result is a list of its own, so
// it stays the same when a command clears the selection or rebuilds the rows, but the pointers
// last only as long as the entries themselves.
std::vector<CContactNumber*> CAddressList::SelectedEntries() const {
  std::vector<CContactNumber*> out;
  for (int row = GetNextItem(-1, plat::ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, plat::ui::LVNI_SELECTED)) {
    if (CContactNumber* e = GetEntry(row)) out.push_back(e);
  }
  return out;
}

// In the contacts view a row with a named owner stands for the whole contact, not for the one
// number it is tied to. In the numbers view this is false for every row.
bool CAddressList::IsNamedContactRow(const CContactNumber& entry) const {
  return ContactsView() && entry.GetOwner() != nullptr && !entry.GetOwner()->IsUnnamedGroup();
}

bool CAddressList::IsMultiNumberContactRow(const CContactNumber& entry) const {
  return IsNamedContactRow(entry) && entry.GetOwner()->GetNumberCount() > 1;
}

// The flag belongs to the running command, which starts it as false and passes it to each call.
// Only the first call takes the snapshot, so one Undo takes back the whole command: with three
// numbers changed, the second and third call do nothing. Call it before the change, or the
// snapshot would already contain it.
void CAddressList::BeginChange(bool& started) {
  if (started) return;
  TakeUndoSnapshot(true);
  started = true;
}

// Without a change neither the modified mark nor the rows are touched, so callers can pass their
// result on unchecked.
void CAddressList::EndChange(bool changed) {
  if (!changed) return;
  SetContactsModified(true);
  Refresh();
}

// Gives the numbers of the focused entry's owner in the contact's order. The list is empty when
// nothing is focused, the entry has no owner, or the owner has just its placeholder.
std::vector<CContactNumber*> CAddressList::FocusedUserNumbers() const {
  std::vector<CContactNumber*> out;
  const CContactNumber* focused = GetFocusedEntry();
  CContact* owner = focused != nullptr ? focused->GetOwner() : nullptr;
  if (owner == nullptr || owner->HasOnlyPlaceholder()) return out;
  for (int i = 0; i < owner->GetNumberCount(); ++i) out.push_back(&owner->GetNumber(i));
  return out;
}

// --- delete and remove --------------------------------------------------------

bool CAddressList::DeleteEntry(CContactNumber& entry) {
  CGSMSyncDoc* doc = GetDocument();
  CContact* owner = entry.GetOwner();
  if (doc == nullptr || owner == nullptr) return false;
  // A placeholder stands for its user, so the contact itself is deleted. Deleting a plain number
  // leaves its owner in the document, even when that was the last number.
  if (entry.IsPlaceholder()) return doc->DeleteContact(owner);
  return owner->RemoveEntry(&entry) != nullptr;
}

void CAddressList::OnDelete() { (void)DeleteSelection(); }

// Returns true only after the selection was deleted. False covers no document, messages-only mode,
// an empty selection and a question not answered with Yes; OnDeleteUserAndNumbers relies on this
// to keep the user.
bool CAddressList::DeleteSelection() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || services_.messagesOnly) return false;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  if (entries.empty()) return false;
  // A row that stands for a contact (a contact row, or the placeholder of a
  // user without numbers) takes the contact itself with it.
  const bool contactRows = std::any_of(entries.begin(), entries.end(), [this](const CContactNumber* e) {
    return IsNamedContactRow(*e) || e->IsPlaceholder();
  });
  const unsigned type = plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION;
  const int answer = contactRows ? Ask(kDeleteContactsQuestion, type | plat::ui::MB_DEFBUTTON2)
                                 : Ask(kDeleteNumbersQuestion, type);
  if (answer != plat::ui::IDYES) return false;
  // Ends up as the lowest selected row, which is where the search for the next entry to select
  // starts once the rows are rebuilt.
  int lastRow = -1;
  for (int row = GetNextItem(-1, plat::ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, plat::ui::LVNI_SELECTED)) {
    lastRow = row;
    (void)SetItemData(row, 0);  // no row points at what goes
  }
  // A single number of a contact: its placeholder is what is left to select.
  CContact* soleOwner = nullptr;
  // Only a single plain number of a named user qualifies. The owner is noted now because the entry
  // cannot be asked for it after the deletion.
  if (entries.size() == 1 && !entries[0]->IsPlaceholder() && !IsNamedContactRow(*entries[0]) &&
      entries[0]->GetOwner() != nullptr && !entries[0]->GetOwner()->IsUnnamedGroup()) {
    soleOwner = entries[0]->GetOwner();
  }
  // Taken after the question, so a No leaves the last Undo as it was.
  TakeUndoSnapshot(true);
  std::vector<CContact*> users;  // placeholders and contact rows: their users go last
  for (CContactNumber* entry : entries) {
    CContact* owner = entry->GetOwner();
    if (IsNamedContactRow(*entry)) {
      // The user is only noted here, and once even when several entries lead to it. Its numbers go
      // at once: number 0 is removed until just the placeholder is left, so three numbers take
      // three passes.
      if (std::find(users.begin(), users.end(), owner) == users.end()) users.push_back(owner);
      while (!owner->HasOnlyPlaceholder()) (void)owner->RemoveEntry(&owner->GetNumber(0));
    } else if (entry->IsPlaceholder()) {
      if (std::find(users.begin(), users.end(), owner) == users.end()) users.push_back(owner);
    } else {
      (void)DeleteEntry(*entry);
    }
  }
  // Deleted after the loop, because a later entry of the selection could belong to the same user
  // and is still asked for its owner there.
  for (CContact* user : users) (void)doc->DeleteContact(user);
  // The rows must be rebuilt before the nearest entry is looked up, since the old rows were cut
  // off from their entries above.
  Refresh();
  SetContactsModified(true);
  const CContactNumber* next = FindNearestEntry(lastRow);
  // The order of the tests matters: the document is asked for the contact by address before the
  // contact itself is read.
  if (soleOwner != nullptr && DocumentHolds(*doc, soleOwner) && soleOwner->HasOnlyPlaceholder() &&
      FindRow(&soleOwner->GetPlaceholder()) >= 0) {
    next = &soleOwner->GetPlaceholder();
  }
  if (next != nullptr) (void)SelectEntry(next, true, true);
  return true;
}

// The numbers stay with their owners and only lose their place: storage becomes the computer and
// the position -1. Returns whether at least one was in the phone.
bool CAddressList::RemoveEntriesFromPhone(const std::vector<CContactNumber*>& entries) {
  bool changed = false;
  for (CContactNumber* entry : entries) {
    if (!InPhoneMemory(*entry)) continue;
    entry->SetStorage(storage::kComputer);
    entry->SetPosition(-1);
    changed = true;
  }
  return changed;
}

// Each mobile contact is listed once, in row order. In the numbers view the list is empty, since a
// row there stands for a number and not for its contact.
std::vector<CContact*> CAddressList::SelectedMobileContacts(const std::vector<CContactNumber*>& entries) const {
  std::vector<CContact*> mobiles;
  if (!ContactsView()) return mobiles;
  for (CContactNumber* entry : entries) {
    CContact* owner = entry->GetOwner();
    if (IsMobileContact(owner) && std::find(mobiles.begin(), mobiles.end(), owner) == mobiles.end()) {
      mobiles.push_back(owner);
    }
  }
  return mobiles;
}

// Changes the document without a snapshot or a refresh; both are up to the caller, which has to
// take the snapshot first.
bool CAddressList::TakeOutOfPhone(const std::vector<CContactNumber*>& entries) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return false;
  bool changed = RemoveEntriesFromPhone(entries);
  // In the contacts view a row stands for its contact: a mobile contact
  // leaves the contact memory whole, once the user agrees.
  const std::vector<CContact*> mobiles = SelectedMobileContacts(entries);
  if (!mobiles.empty() && Ask(kRemoveContactsQuestion, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) == plat::ui::IDYES) {
    CContactMemoryRules& rules = doc->GetContactMemoryRules();
    // The combined assignment calls the rules for every contact, also after an earlier success. A
    // short-circuit or would stop detaching after the first one.
    for (CContact* contact : mobiles) changed |= rules.DetachFromVCardMemory(*contact, true) == 1;
  }
  return changed;
}

void CAddressList::OnRemoveFromPhone() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || services_.messagesOnly) return;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  // Nothing in the phone: the user's last Undo stays as it was.
  const bool inPhone =
      std::any_of(entries.begin(), entries.end(), [](const CContactNumber* e) { return InPhoneMemory(*e); });
  // In the contacts view the selected entry may itself be on the computer while its contact is in
  // the contact memory, so both are checked.
  if (!inPhone && SelectedMobileContacts(entries).empty()) return;
  TakeUndoSnapshot(true);
  EndChange(TakeOutOfPhone(entries));
}

// --- positions ------------------------------------------------------------

void CAddressList::OnSwapPositions() {
  if (GetDocument() == nullptr || services_.messagesOnly) return;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  // A number in the contact memory is held there through its contact and cannot trade its place
  // alone; a placeholder has no place to trade.
  const auto swappable = [](const CContactNumber* e) {
    return !e->IsPlaceholder() && e->GetStorage() != storage::kVCard;
  };
  if (entries.size() != 2 || !std::all_of(entries.begin(), entries.end(), swappable)) {
    Tell(kSwapMessage, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  TakeUndoSnapshot(true);
  CContactNumber& a = *entries[0];
  CContactNumber& b = *entries[1];
  // The first number's place is kept aside because the next two calls overwrite it. With one
  // number at SIM 5 and the other at phone 12, the first ends at phone 12 and the second at SIM 5.
  const int storageA = a.GetStorage();
  const int positionA = a.GetPosition();
  a.SetStorage(b.GetStorage());
  a.SetPosition(b.GetPosition());
  b.SetStorage(storageA);
  b.SetPosition(positionA);
  EndChange(true);
}

// Works in two steps: the selected numbers are first taken out of the phone, then every selected
// number that is on the computer gets a new place in row order. Numbers that were on the computer
// before the command are therefore placed too.
void CAddressList::OnReorganisePositions() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || services_.messagesOnly) return;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  if (entries.empty()) {
    Beep();
    return;
  }
  TakeUndoSnapshot(true);
  bool changed = TakeOutOfPhone(entries);
  // Has to follow the removal and precede the search, so that room is judged after the selected
  // numbers gave up their places.
  doc->UpdateContactMemoryStatus();
  // SIM first for this command only: the user's memory preference stays.
  const std::vector<int> order = MemoryOrder(0);
  // Remembers which memories were already used in this run, so that only the first search in each
  // is marked as the first.
  std::set<int> started;
  for (CContactNumber* entry : entries) {
    if (entry->GetStorage() != storage::kComputer || entry->IsPlaceholder()) continue;
    CMemorySlots* map = nullptr;
    int memory = 0;
    // The first memory in the order that has a map and room wins, and it is chosen anew for each
    // number. If the SIM has room for one and two numbers wait, the first goes to the SIM and the
    // second to the next memory with room.
    for (const int m : order) {
      CMemorySlots* candidate = doc->GetPhonebookMap(m);
      if (candidate != nullptr && candidate->HasRoom()) {
        map = candidate;
        memory = m;
        break;
      }
    }
    if (map == nullptr) break;  // the rest stay on the computer
    const bool first = started.insert(memory).second;
    const int position = map->FindFreePosition(first);
    // A number without a free position, or whose slot cannot be taken, stays on the computer, and
    // the loop goes on with the next. Storage and position are written only after the slot was
    // taken, so the entry never names a place it did not get.
    if (position < 0 || map->SetOccupant(position, entry) != 0) continue;
    map->SetCurrent(position);
    entry->SetStorage(memory);
    entry->SetPosition(position);
    changed = true;
  }
  if (!changed) {
    TakeUndoSnapshot(false);
    return;
  }
  EndChange(true);
}

// --- users ------------------------------------------------------------------

void CAddressList::DetachFromUser() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || services_.messagesOnly) return;
  std::vector<CContactNumber*> entries;
  // Placeholders and numbers nobody owns have no user to be detached from. If nothing else is
  // selected, the command ends without a snapshot.
  for (CContactNumber* e : SelectedEntries()) {
    if (!e->IsPlaceholder() && !e->IsUnassigned()) entries.push_back(e);
  }
  if (entries.empty()) return;
  bool started = false;
  // The snapshot is handed over as a callback, so a run in which it is not called leaves the last
  // Undo alone.
  const DetachOutcome outcome = DetachNumbersFromUser(*doc, entries, Owner(), [&] { BeginChange(started); });
  EndChange(outcome.detached > 0);
}

// Keeps the numbers: they are detached from the user first, and only then is the user deleted.
void CAddressList::OnDeleteUser() {
  CGSMSyncDoc* doc = GetDocument();
  const CContactNumber* focused = GetFocusedEntry();
  if (doc == nullptr || services_.messagesOnly || focused == nullptr || focused->IsUnassigned()) return;
  CContact* user = focused->GetOwner();
  SelectUserNumbers();
  std::vector<CContactNumber*> numbers;
  if (!user->HasOnlyPlaceholder()) {
    for (int i = 0; i < user->GetNumberCount(); ++i) numbers.push_back(&user->GetNumber(i));
  }
  bool started = false;
  const DetachOutcome outcome = DetachNumbersFromUser(*doc, numbers, Owner(), [&] { BeginChange(started); });
  bool changed = outcome.detached > 0;
  // The user goes only when the detaching was not stopped and no number is left with it; otherwise
  // it stays with what it still has.
  if (!outcome.stopped && user->HasOnlyPlaceholder()) {
    // Needed for a user who had no numbers, where no snapshot was taken yet. After a detach that
    // took one, this call does nothing.
    BeginChange(started);
    changed |= doc->DeleteContact(user);
  }
  EndChange(changed);
}

// A number nobody owns is simply deleted. For a user, the user's rows are selected and go through
// DeleteSelection, question included, before the user itself is removed.
void CAddressList::OnDeleteUserAndNumbers() {
  CGSMSyncDoc* doc = GetDocument();
  CContactNumber* focused = GetFocusedEntry();
  if (doc == nullptr || services_.messagesOnly || focused == nullptr) return;
  if (focused->IsUnassigned()) {
    TakeUndoSnapshot(true);
    EndChange(DeleteEntry(*focused));
    return;
  }
  CContact* user = focused->GetOwner();
  SelectUserNumbers();
  // The question's No keeps both, a user without numbers too; a contact
  // row took its user already.
  if (!DeleteSelection()) return;
  // In the numbers view the user is still there, now without numbers, and goes here under the
  // snapshot DeleteSelection took. In the contacts view it is already gone and the address test
  // says so.
  if (DocumentHolds(*doc, user) && doc->DeleteContact(user)) EndChange(true);
}

void CAddressList::OnAssignToUser() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || services_.messagesOnly) return;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  if (entries.empty()) return;
  CAssignUserDlg dlg(doc, Owner());
  dlg.m_sortByCompany = sortColumn_ == sortcol::kCompany;
  dlg.m_sortByFirstName = modes_[sortcol::kFullName] == 1 || modes_[sortcol::kFullName] == 3;
  if (dlg.DoModal() != plat::ui::IDOK) return;
  if (dlg.m_choice == CAssignUserDlg::kNoUser) {
    DetachFromUser();
    return;
  }
  // With vCard contacts the numbers move through the memory rules and the contact editor. Without
  // them, further down, the numbers simply change owner.
  if (IsVCardEnabled()) {
    if (dlg.m_choice == CAssignUserDlg::kNewUser) {
      NewUserWithNumbers(entries);
    } else if (dlg.m_user != nullptr) {
      (void)DropEntriesOnContact(entries, *dlg.m_user);
    }
    return;
  }
  if (dlg.m_choice == CAssignUserDlg::kNewUser) {
    NewUserFromNumbers(false, kAttachAll);
    return;
  }
  if (dlg.m_user == nullptr) return;
  bool started = false;
  bool changed = false;
  for (CContactNumber* entry : entries) {
    // Numbers the user already has are skipped before the snapshot, so assigning them again
    // changes nothing and keeps the last Undo.
    if (entry->IsPlaceholder() || entry->GetOwner() == dlg.m_user) continue;
    BeginChange(started);
    changed |= entry->SetOwner(*dlg.m_user, false) != 0;
  }
  EndChange(changed);
}

// The messages-only setting is applied even without a document, in which case the rest keeps its
// default values.
ContactPhoneFormat CAddressList::PhoneFormat() const {
  ContactPhoneFormat phone;
  if (const CGSMSyncDoc* doc = GetDocument()) phone = ContactPhoneFormatOf(*doc);
  phone.smsOnly = services_.messagesOnly;
  return phone;
}

// Moves the numbers to the contact and then opens the contact's editor, as one step for the user.
// A refused transfer or a cancelled editor puts the numbers back and returns no effect; the move
// effect is returned only after the editor was confirmed. An empty list of numbers to move still
// opens the editor.
plat::ui::DropEffect CAddressList::DropEntriesOnContact(const std::vector<CContactNumber*>& entries,
                                                        CContact& contact) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || services_.messagesOnly || !DocumentHolds(*doc, &contact) || contact.IsUnnamedGroup()) {
    return plat::ui::DROPEFFECT_NONE;
  }
  std::vector<CContactNumber*> moving;
  for (CContactNumber* e : entries) {
    // Null entries, placeholders and numbers the contact already has are left out, so only real
    // moves reach the rules.
    if (e != nullptr && !e->IsPlaceholder() && e->GetOwner() != &contact) moving.push_back(e);
  }
  SaveSelectionMarks();
  TakeUndoSnapshot(true);
  bool moved = false;
  if (!moving.empty()) {
    CContactMemoryRules& rules = doc->GetContactMemoryRules();
    // Lives just for the transfer: it ends with this block, before the editor opens.
    const ScopedRulesPrompt prompt(rules, Owner());
    // Anything but 1 means that the move did not go through. The snapshot is put back and the rows
    // are rebuilt, since they would otherwise show the state from before the Undo.
    if (rules.TransferEntries(moving, contact, false, false) != 1) {
      (void)doc->Undo(false);
      Refresh();
      return plat::ui::DROPEFFECT_NONE;
    }
    moved = true;
    Refresh();
  }
  CContactDlg dlg(doc, PhoneFormat(), Owner());
  dlg.SetProfile(services_.profile);
  // The snapshot from before the transfer has to remain the one the editor goes back to, so that
  // its Cancel takes back the move as well.
  if (moved) dlg.HoldUndo();
  bool changed = false;
  if (dlg.RunEdit(changed, contact) == 0) {
    // The editor's Cancel put the document back, the numbers with it.
    Refresh();
    ApplySavedSelection();
    return plat::ui::DROPEFFECT_NONE;
  }
  NameContactMemoryNumbers(contact);
  EndChange(true);
  SelectContactRows(contact);
  return plat::ui::DROPEFFECT_MOVE;
}

// Opens the editor of the entry's owner. Numbers passed along are moved to that contact first, by
// way of DropEntriesOnContact; an entry nobody owns leads to a new user instead.
void CAddressList::EditUser(CContactNumber& entry, const std::vector<CContactNumber*>& numbers) {
  CGSMSyncDoc* doc = GetDocument();
  CContact* contact = entry.GetOwner();
  if (doc == nullptr || contact == nullptr) return;
  if (contact->IsUnnamedGroup()) {
    NewUser(false);
    return;
  }
  if (!numbers.empty()) {
    (void)DropEntriesOnContact(numbers, *contact);
    return;
  }
  // The marks are saved before they are cleared, because ApplySavedSelection brings them back on
  // both ways out.
  SaveSelectionMarks();
  ClearStateOfSelected(kBothMarks);
  SetDrawingOff(true);
  CContactDlg dlg(doc, PhoneFormat(), Owner());
  dlg.SetProfile(services_.profile);
  bool changed = false;
  const int ok = dlg.RunEdit(changed, *contact);
  // Drawing comes back on right after the editor and before the result is looked at, so no return
  // can leave the list frozen.
  SetDrawingOff(false);
  if (ok == 0) {
    if (dlg.DocumentRestored()) Refresh();
    ApplySavedSelection();
    return;
  }
  NameContactMemoryNumbers(*contact);
  if (changed) {
    SetContactsModified(true);
    Refresh();
  } else {
    // An editor confirmed without changes needs no rebuilt rows and no modified mark; just the
    // panel is brought up to date.
    ShowInPanel(GetFocusedEntry());
  }
  ApplySavedSelection();
}

void CAddressList::ModifyUser() {
  CContactNumber* focused = GetFocusedEntry();
  if (GetDocument() == nullptr || focused == nullptr) return;
  if (focused->IsUnassigned()) {
    NewUser(false);
    return;
  }
  EditUser(*focused);
}

// Turns user management on first if the user agrees. Then it either opens the editor for a new
// contact, or, without vCard contacts, goes through NewUserFromNumbers so that selected unowned
// numbers can join.
void CAddressList::NewUser(bool inCompany) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || services_.messagesOnly) return;
  if (!manageUsers_) {
    if (Ask(kEnableUsersQuestion, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES) return;
    if (!doc->IsManageUsers()) (void)doc->ToggleManageUsers();
    ShowUserColumns(true);
  }
  if (!IsVCardEnabled()) {
    NewUserFromNumbers(inCompany, inCompany ? kAttachNone : kAttachUnassigned);
    return;
  }
  const CContactNumber* focused = GetFocusedEntry();
  // The focused user serves as the model for the company only when asked for and when it is a
  // named one; otherwise this is null and the new contact starts without it.
  const CContact* company = inCompany && focused != nullptr && !focused->IsUnassigned() ? focused->GetOwner() : nullptr;
  CContactDlg dlg(doc, PhoneFormat(), Owner());
  dlg.SetProfile(services_.profile);
  bool changed = false;
  CContact* made = dlg.RunNew(changed, nullptr, company, company != nullptr);
  if (made == nullptr) {
    // No contact came back, but the editor may have altered or restored the document, and then the
    // rows no longer match it.
    if (changed || dlg.DocumentRestored()) Refresh();
    return;
  }
  NameContactMemoryNumbers(*made);
  EndChange(true);
  SelectContactRows(*made);
}

// The attach value decides which selected numbers join the new user. With two unowned numbers and
// one owned number selected, kAttachUnassigned takes the two, kAttachAll takes all three and
// kAttachNone takes none.
void CAddressList::NewUserFromNumbers(bool inCompany, int attach) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  CContactNumber* focused = GetFocusedEntry();
  const CContact* company = nullptr;
  CContactNumber* prefill = nullptr;
  if (inCompany) {
    if (focused != nullptr && !focused->IsUnassigned()) company = focused->GetOwner();
  } else if (attach != kAttachNone) {
    const auto suitable = [attach](const CContactNumber* e) {
      return e != nullptr && !e->IsPlaceholder() && (attach == kAttachAll || e->IsUnassigned());
    };
    // The focused number is preferred as the one shown in the editor; without a suitable one, the
    // first suitable selected number takes its place.
    if (suitable(focused)) prefill = focused;
    for (CContactNumber* e : entries) {
      if (prefill == nullptr && suitable(e)) prefill = e;
    }
  }
  CContactDlg dlg(doc, PhoneFormat(), Owner());
  dlg.SetProfile(services_.profile);
  bool changed = false;
  CContact* made = dlg.RunNew(changed, prefill, company, company != nullptr);
  if (made == nullptr) {
    if (changed || dlg.DocumentRestored()) Refresh();
    return;
  }
  if (attach != kAttachNone) {
    for (CContactNumber* e : entries) {
      // The prefilled number is left to the editor, and numbers that already belong to the new
      // user need no move.
      if (e == prefill || e->IsPlaceholder() || e->GetOwner() == made) continue;
      if (attach == kAttachUnassigned && !e->IsUnassigned()) continue;
      (void)e->SetOwner(*made, false);
    }
  }
  EndChange(true);
  SelectContactRows(*made);
}

// The first number goes into the editor and the others follow through the memory rules once the
// user exists. Of four numbers, one is prefilled and three are transferred.
void CAddressList::NewUserWithNumbers(const std::vector<CContactNumber*>& numbers) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return;
  std::vector<CContactNumber*> moving;
  for (CContactNumber* e : numbers) {
    if (!e->IsPlaceholder()) moving.push_back(e);
  }
  CContactDlg dlg(doc, PhoneFormat(), Owner());
  dlg.SetProfile(services_.profile);
  bool changed = false;
  CContact* made = dlg.RunNew(changed, moving.empty() ? nullptr : moving.front(), nullptr, false);
  if (made == nullptr) {
    if (changed || dlg.DocumentRestored()) Refresh();
    return;
  }
  if (moving.size() > 1) {
    CContactMemoryRules& rules = doc->GetContactMemoryRules();
    const ScopedRulesPrompt prompt(rules, Owner());
    // The first number is left out because the editor dealt with it. The result of the transfer is
    // not checked, so the new user stays even if the others were refused.
    std::vector<CContactNumber*> rest(moving.begin() + 1, moving.end());
    (void)rules.TransferEntries(rest, *made, false, true);
  }
  NameContactMemoryNumbers(*made);
  EndChange(true);
  SelectContactRows(*made);
}

// --- types and formats ---------------------------------------------------

void CAddressList::OnSetNumberType(int type) {
  CGSMSyncDoc* doc = GetDocument();
  // Valid types run from 0 to kHomeFax, both included; anything else is ignored.
  if (doc == nullptr || services_.messagesOnly || type < 0 || type > numtype::kHomeFax) return;
  const bool vCard = IsVCardEnabled();
  CContactMemoryRules& rules = doc->GetContactMemoryRules();
  bool started = false;
  bool changed = false;
  for (CContactNumber* entry : SelectedEntries()) {
    if (entry->IsPlaceholder() || entry->GetNumberType() == type) continue;
    // The row of a contact with several numbers does not say which of them is meant, so it is
    // skipped. A contact with one number is clear and gets the type.
    if (ContactsView() && IsMultiNumberContactRow(*entry)) continue;
    CContact* owner = entry->GetOwner();
    // The limit is checked only for contacts in the phone's contact memory and before the
    // snapshot. A refused number is reported and the remaining ones are still handled.
    if (vCard && IsMobileContact(owner)) {
      int limit = 0;
      if (rules.IsTypeLimitReached(type, *entry, *owner, limit) != 0) {
        Tell(plat::Format(kTypeLimitMessage, limit, NumberTypeLabel(type), owner->GetFullName()),
             plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
        continue;
      }
    }
    BeginChange(started);
    (void)entry->SetNumberType(type);
    (void)entry->BuildVCardTelLine();
    changed = true;
  }
  EndChange(changed);
}

void CAddressList::OnNumberFormat(int mode) {
  if (GetDocument() == nullptr || services_.messagesOnly) return;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  if (entries.empty()) return;
  bool started = false;
  bool changed = false;
  // Numbers already in that form leave the user's last Undo as it was: the
  // snapshot comes before the first number that really changes.
  const auto convert = [&](CContactNumber& n) {
    // The conversion is tried on a temporary copy, whose result tells whether this number would
    // change. The number itself is converted only after the snapshot.
    if (n.IsPlaceholder() || !CContactNumber(n).ConvertNumberFormat(mode)) return;
    BeginChange(started);
    changed |= n.ConvertNumberFormat(mode);
  };
  for (CContactNumber* entry : entries) {
    // A contact row stands for the whole contact, so all of its numbers are converted and not just
    // the one behind the row.
    if (IsNamedContactRow(*entry)) {
      CContact& contact = *entry->GetOwner();
      for (int i = 0; i < contact.GetNumberCount(); ++i) convert(contact.GetNumber(i));
    } else {
      convert(*entry);
    }
  }
  EndChange(changed);
}

// --- moving between memories ---------------------------------------------------

void CAddressList::OnTransferToSIM() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || services_.messagesOnly) return;
  CContact& unnamed = doc->GetUnassignedNumbersEntry();
  std::vector<CContact*> owners;
  for (CContactNumber* e : SelectedEntries()) {
    if (e->IsPlaceholder() || e->IsUnassigned()) continue;
    // One selected number is enough to take its whole contact along, and each contact is listed
    // once however many of its numbers are selected.
    if (std::find(owners.begin(), owners.end(), e->GetOwner()) == owners.end()) owners.push_back(e->GetOwner());
  }
  if (owners.empty()) return;
  if (Ask(kToNumbersQuestion, plat::ui::MB_OKCANCEL | plat::ui::MB_ICONEXCLAMATION) != plat::ui::IDOK) return;
  TakeUndoSnapshot(true);
  ClearStateOfSelected(kBothMarks);
  CContactMemoryRules& rules = doc->GetContactMemoryRules();
  const ScopedRulesPrompt prompt(rules, Owner());
  bool changed = false;
  // Tells the rules whether an earlier contact already went through, so it is false up to the
  // first successful transfer and true from then on.
  bool confirmed = false;
  for (CContact* owner : owners) {
    std::vector<CContactNumber*> numbers;
    if (!owner->HasOnlyPlaceholder()) {
      // The numbers are collected before the transfer, because it changes the owner and with it
      // the list that is walked here.
      for (int i = 0; i < owner->GetNumberCount(); ++i) numbers.push_back(&owner->GetNumber(i));
    }
    if (!numbers.empty()) {
      // A refusal ends the command, but contacts handled before it stay transferred and are
      // reported through EndChange.
      if (rules.TransferEntries(numbers, unnamed, true, confirmed) != 1) break;
      confirmed = true;
      for (CContactNumber* n : numbers) {
        // Numbers already on the SIM keep their place; for the others the rules name a storage and
        // a position.
        if (n->GetStorage() != storage::kSim) {
          const MemoryPlacement place = rules.QueryTransferTarget(*n, unnamed, false);
          n->SetStorage(place.storage);
          n->SetPosition(place.position);
        }
        n->SetSavedFlags(n->GetSavedFlags() | static_cast<int>(plat::ui::LVIS_SELECTED));
      }
      changed = true;
    }
    // The contact gives up its place in the contact memory before it is deleted. By then its
    // numbers belong to the unnamed group, so they outlive it.
    if (IsMobileContact(owner)) (void)rules.DetachFromVCardMemory(*owner, true);
    changed |= doc->DeleteContact(owner);
  }
  EndChange(changed);
}

// Runs twice over the selection: first each number nobody owns becomes a contact of its own in the
// contact memory, then, in the contacts view, named contacts still on the computer are attached
// after a question.
void CAddressList::OnTransferToPhoneMemory() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || services_.messagesOnly) return;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  CContactMemoryRules& rules = doc->GetContactMemoryRules();
  CContact& unnamed = doc->GetUnassignedNumbersEntry();
  bool started = false;
  bool changed = false;
  // A negative value means that the order of the names was not asked yet. The dialog appears once,
  // at the first suitable number, so its Cancel can return before anything was changed.
  int order = -1;
  for (CContactNumber* entry : entries) {
    if (entry->IsPlaceholder() || !entry->IsUnassigned()) continue;
    if (order < 0) {
      // Stands in when the program has no settings to offer; it lasts until the dialog is done.
      CAppProfile fallback;
      CNameOrderDlg dlg(services_.settings != nullptr ? *services_.settings : fallback, Owner());
      if (dlg.DoModal() != plat::ui::IDOK) return;
      order = dlg.m_order;
    }
    if (rules.FindFreePosition(true) < 0) continue;  // no room in the contact memory
    BeginChange(started);
    const ContactNameSplit names = SplitMobileContactName(entry->GetName(), order);
    auto contact = std::make_unique<CContact>(names.lastName, names.firstName, "");
    contact->SetFullName();
    (void)entry->SetOwner(*contact, false);
    // If the contact memory refuses, the number goes back to the unnamed group before the new
    // contact is destroyed at the end of this pass. Only an attached contact is handed to the
    // document.
    if (rules.AttachToVCardMemory(*contact, true) != 1) {
      (void)entry->SetOwner(unnamed, false);
      continue;
    }
    NameContactMemoryNumbers(*contact);
    (void)doc->AddUser(std::move(contact));
    changed = true;
  }
  if (ContactsView()) {
    std::vector<CContact*> computerContacts;
    for (CContactNumber* entry : entries) {
      CContact* owner = entry->GetOwner();
      // Numbers turned into contacts by the first loop now have a mobile owner and are skipped
      // here.
      if (!IsNamedContactRow(*entry) || IsMobileContact(owner)) continue;
      if (std::find(computerContacts.begin(), computerContacts.end(), owner) == computerContacts.end()) {
        computerContacts.push_back(owner);
      }
    }
    if (!computerContacts.empty() && Ask(kToMobileQuestion, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) == plat::ui::IDYES) {
      for (CContact* contact : computerContacts) {
        BeginChange(started);
        if (rules.AttachToVCardMemory(*contact, true) != 1) continue;
        NameContactMemoryNumbers(*contact);
        changed = true;
      }
    }
  }
  EndChange(changed);
}

// --- numbers ----------------------------------------------------------------

void CAddressList::OnNewNumber() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || services_.messagesOnly) return;
  // Without vCard contacts, the focused entry's user is offered as the owner of the new number.
  CContact* proposed = nullptr;
  if (!IsVCardEnabled() && manageUsers_) {
    const CContactNumber* focused = GetFocusedEntry();
    if (focused != nullptr && !focused->IsUnassigned()) proposed = focused->GetOwner();
  }
  bool started = false;
  // Each pass shows a fresh dialog, and only its Add button leads to another one. The snapshot
  // flag lives outside the loop, so one Undo takes back all numbers added in this run.
  for (;;) {
    CAddNumberDlg dlg(doc, PhoneFormat(), Owner());
    dlg.m_sortByCompany = sortColumn_ == sortcol::kCompany;
    dlg.m_sortByFirstName = modes_[sortcol::kFullName] == 1 || modes_[sortcol::kFullName] == 3;
    dlg.m_proposedUser = proposed;
    dlg.m_undoHeld = started;
    const int answer = dlg.DoModal();
    // The dialog moved another number out of the way and changed the document by that, so the
    // snapshot counts as taken.
    if (dlg.m_occupantMoved) started = true;
    // After a restore, the pointers held here may belong to contacts that no longer exist, so the
    // command ends without using them.
    if (dlg.m_documentRestored) {
      Refresh();
      return;
    }
    if (answer != plat::ui::IDOK) {
      // A cancelled dialog may still have moved a number or changed users, and these changes stay.
      if (dlg.m_occupantMoved || dlg.m_usersChanged) EndChange(true);
      return;
    }
    CContact& owner = dlg.m_user != nullptr ? *dlg.m_user : doc->GetUnassignedNumbersEntry();
    // Numbers in the contact memory are exempt, because there all numbers of a contact carry its
    // full name.
    const bool sameName = dlg.m_location != storage::kVCard && owner.FindEntryByName(dlg.m_name) != nullptr;
    if (!sameName) {
      BeginChange(started);
      CContactNumber& entry = owner.AddNumber(dlg.m_name, dlg.m_number, dlg.m_location, dlg.m_position, dlg.m_type);
      (void)entry.BuildVCardTelLine();
      // The new number has no row until the list is rebuilt, so the refresh comes before the
      // selection.
      Refresh();
      (void)SelectEntry(&entry, true, true);
      SetContactsModified(true);
    } else {
      // An entry name is unique within its user: the phone tells the
      // numbers of a contact apart by it.
      Tell(owner.IsUnnamedGroup()
               ? plat::Format(kSameNameUnassigned, dlg.m_name, dlg.m_number)
               : plat::Format(kSameNameOfUser, owner.GetFullName(), dlg.m_name, dlg.m_number),
           plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
      if (dlg.m_usersChanged || dlg.m_occupantMoved) Refresh();
    }
    if (!dlg.m_addPressed) return;
    // The next dialog offers the user just chosen; null stands for no user.
    proposed = dlg.m_user;
  }
}

// Returns false when the caller must stop, because the document was put back and its entry
// pointers no longer hold. A plain Cancel returns true, so the next selected number still gets its
// dialog. The rows are left to the caller after a confirmed change.
bool CAddressList::RunNumberDialog(CContactNumber* entry, bool& started) {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr || entry == nullptr) return false;
  CAddNumberDlg dlg(doc, PhoneFormat(), Owner());
  dlg.m_entry = entry;
  dlg.m_captionId = CAddNumberDlg::kPropertiesCaption;
  dlg.m_sortByCompany = sortColumn_ == sortcol::kCompany;
  dlg.m_sortByFirstName = modes_[sortcol::kFullName] == 1 || modes_[sortcol::kFullName] == 3;
  // One snapshot for the whole command: a later dialog keeps the one taken
  // before the first change.
  dlg.m_undoHeld = started;
  const int answer = dlg.DoModal();
  if (dlg.m_occupantMoved) started = true;
  if (dlg.m_documentRestored) {
    Refresh();
    return false;
  }
  if (answer != plat::ui::IDOK) {
    if (dlg.m_occupantMoved || dlg.m_usersChanged) EndChange(true);
    return true;
  }
  BeginChange(started);
  entry->SetStorage(dlg.m_location);
  entry->SetPosition(dlg.m_position);
  (void)entry->SetNumberType(dlg.m_type);
  entry->SetNumber(dlg.m_number);
  entry->SetName(dlg.m_name);
  (void)entry->BuildVCardTelLine();
  CContact& target = dlg.m_user != nullptr ? *dlg.m_user : doc->GetUnassignedNumbersEntry();
  // The owner changes last and only if it differs; no chosen user means the group of the unowned
  // numbers.
  if (entry->GetOwner() != &target) (void)entry->SetOwner(target, false);
  SetContactsModified(true);
  return true;
}

void CAddressList::OnProperties() {
  CGSMSyncDoc* doc = GetDocument();
  if (doc == nullptr) return;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  if (entries.empty()) {
    Beep();
    return;
  }
  CContactNumber* focused = GetFocusedEntry();
  // Rows can be selected without one being focused; the topmost selected entry then decides which
  // way to go.
  if (focused == nullptr) focused = entries.front();
  if (IsVCardEnabled()) {
    // With vCard contacts, an owned number is edited in its contact's editor, and only unowned
    // numbers get the number dialog.
    if (focused->IsPlaceholder() || !focused->IsUnassigned()) {
      ModifyUser();
      return;
    }
    SaveSelectionMarks();
    bool started = false;
    for (CContactNumber* e : entries) {
      if (!e->IsPlaceholder() && e->IsUnassigned() && DocumentHolds(*doc, e->GetOwner()) &&
          !RunNumberDialog(e, started)) {
        break;  // the document was put back: the other entries are gone
      }
    }
  } else {
    // A user without numbers has nothing to show properties of, so the command offers a new number
    // instead.
    if (entries.size() == 1 && focused->IsPlaceholder()) {
      OnNewNumber();
      return;
    }
    SaveSelectionMarks();
    bool started = false;
    for (CContactNumber* e : entries) {
      if (!e->IsPlaceholder() && DocumentHolds(*doc, e->GetOwner()) && !RunNumberDialog(e, started)) break;
    }
  }
  // One rebuild for all dialogs, and before the saved marks are applied, as these need the new
  // rows.
  Refresh();
  ApplySavedSelection();
}

plat::LResult CAddressList::OnDblClk(const plat::ui::ListViewNotify& info) {
  if (GetDocument() == nullptr) return 0;
  // A double click beside the rows reports a negative index; it leads to a new number, as does a
  // row without an entry.
  CContactNumber* entry = info.iItem >= 0 ? GetEntry(info.iItem) : nullptr;
  if (entry == nullptr) {
    OnNewNumber();
    return 0;
  }
  // In the numbers view, columns from 3 on belong to the user, so a click on column 2 opens the
  // number and one on column 3 the user. The contacts view makes no such difference.
  const bool userColumn = !ContactsView() && info.iSubItem >= 3;
  const bool namedVCard = IsVCardEnabled() && !entry->IsUnassigned();
  if (userColumn || namedVCard) {
    // ModifyUser works on the focused entry, while the branches below go by the entry that was
    // clicked.
    if (IsVCardEnabled()) {
      ModifyUser();
    } else if (entry->IsUnassigned()) {
      NewUser(false);
    } else {
      EditUser(*entry);
    }
    return 0;
  }
  OnProperties();
  return 0;
}

}  // namespace dravinsel
