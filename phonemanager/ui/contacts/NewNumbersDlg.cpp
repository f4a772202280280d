/*
 * Lets the user review incoming numbers before they enter the document. The numbers sit in one of
 * two contacts, one for the computer and one for the phone's contact memory; inMobile_ says which
 * is current, and SwapContactStorage moves everything across. The handlers change the entries of
 * the current contact directly and then call FillList, whose rows_ links list rows to entries.
 * OnOK only copies the fields into the contact; Apply, called separately, settles each number's
 * storage and hands the result to the document.
 */
#include "phonemanager/ui/contacts/NewNumbersDlg.h"

#include <algorithm>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/ui/contacts/ContactDialogRules.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ReportList.h"
#include "ui_NewNumbersDlg.h"

namespace dravinsel {
namespace {

using namespace plat::ui;
using contactrules::IncomingChoice;

constexpr int kReviewList = 1013;
constexpr int kReviewNumber = 1025;
constexpr int kReviewName = 1026;
constexpr int kReviewModify = 1069;
constexpr int kReviewLocation = 1000;
constexpr int kReviewType = 1056;
constexpr int kReviewToContact = 1201;
constexpr int kReviewToNobody = 1202;
constexpr int kReviewInMobile = 1203;
constexpr int kReviewInComputer = 1204;
constexpr int kReviewAddressButton = 1020;
constexpr int kReviewAddressText = 1009;
constexpr int kReviewComment = 1021;
constexpr int kReviewFullName = 1023;
constexpr int kReviewLastName = 1005;
constexpr int kReviewFirstName = 1006;
constexpr int kReviewCompany = 1007;
constexpr int kReviewEmail = 1008;
// These controls describe the contact, so OnAssign disables them when the numbers go to nobody.
constexpr int kReviewContactFields[] = {kReviewFullName, kReviewLastName, kReviewFirstName, kReviewCompany, kReviewEmail, kReviewAddressButton, kReviewComment};

// Location choices by their item data.
constexpr int kReviewChoiceComputer = 0;
constexpr int kReviewChoicePhoneOrSim = 1;
constexpr int kReviewChoiceIgnore = 4;
// Two different labels can carry this value; OnLocation tells them apart by the text of the chosen
// row.
constexpr int kReviewChoiceContactMemory = 9;

// The review code's picture: computer for the kept-on-computer codes, the
// ignore picture for the ignored ones, the contact memory's for 9.
int ReviewImage(int code) {
  switch (code) {
    case storage::kSimOverLimit:
    case storage::kPhoneOverLimit:
    case storage::kVCardOverLimit: return 0;
    case storage::kComputerFax:
    case storage::kSimFax:
    case storage::kPhoneFax:
    case storage::kVCardFax: return 5;
    case storage::kVCard: return 20;
    // The other codes serve as picture index themselves.
    default: return code;
  }
}

// The type is an offset into consecutive string resources: type 3 reads string 32805, and if that
// is missing the text is "3".
std::string ReviewTypeText(int type) {
  return plat::LoadResourceString(32802 + static_cast<std::uint32_t>(type)).value_or(std::to_string(type));
}

}  // namespace

CNewNumbersDlg::CNewNumbersDlg(CGSMSyncDoc* document, const ContactPhoneFormat& phone, Window* parent)
    : Dialog(UiTemplate<Ui::NewNumbersDlg>(170), parent), document_(document), phone_(phone) {
  messageMap().OnControl(CBN_SELCHANGE, kReviewLocation, [this] { OnLocation(); });
  messageMap().OnControl(CBN_SELCHANGE, kReviewType, [this] { OnType(); });
  messageMap().OnCommand(kReviewToContact, [this] { OnAssign(true); });
  messageMap().OnCommand(kReviewToNobody, [this] { OnAssign(false); });
  messageMap().OnCommand(kReviewInMobile, [this] { OnStorage(true); });
  messageMap().OnCommand(kReviewInComputer, [this] { OnStorage(false); });
  messageMap().OnCommand(kReviewModify, [this] { OnModify(); });
  messageMap().OnCommand(kReviewAddressButton, [this] { OnAddress(); });
  messageMap().OnNotify(LVN_ITEMCHANGED, kReviewList, [this](NotifyHeader&, plat::LResult&) { OnSelection(); });
}

CNewNumbersDlg::~CNewNumbersDlg() = default;

// Created on first use, and again as an empty contact after DetachContact has given the previous
// one away.
CContact& CNewNumbersDlg::GetContact() {
  if (!contact_) contact_ = std::make_unique<CContact>();
  return *contact_;
}

CContact& CNewNumbersDlg::GetMobileContact() {
  if (!mobile_) {
    mobile_ = std::make_unique<CContact>();
    mobile_->SetStoredInVCardMemory(1);
  }
  return *mobile_;
}

// Replaces the contact by a fresh one, so references to the old one and pointers to its entries
// must not be used afterwards.
void CNewNumbersDlg::ResetMobileContact() {
  mobile_.reset();
  (void)GetMobileContact();
}

CContact& CNewNumbersDlg::Current() { return inMobile_ ? GetMobileContact() : GetContact(); }

// Moves the review to the other contact: fields are copied, numbers are moved with their codes
// adapted, and the source ends without numbers.
void CNewNumbersDlg::SwapContactStorage() {
  CContact& from = Current();
  // Current() depends on this flag, so the source has to be taken before it flips and the target
  // after.
  inMobile_ = !inMobile_;
  CContact& to = Current();
  to.CopyFrom(from);  // the fields; the numbers follow below
  // The numbers are moved one by one below; any that came with the copy would otherwise appear
  // twice.
  to.DeleteAllNumbers();
  int position = -1;
  // A position is looked up only for a phone with indexed vCards; in the other cases it stays -1.
  if (inMobile_ && document_ != nullptr && phone_.vCardIndexed) {
    position = document_->GetContactMemoryRules().FindFreePosition(true);
  }
  to.SetStoredInVCardMemory(inMobile_ ? 1 : 0);
  to.SetVCardPosition(inMobile_ ? position : -1);
  // Each pass takes the first entry out, so index 0 is the next one until the placeholder is left.
  // The break ends the loop should nothing come out.
  while (!from.HasOnlyPlaceholder()) {
    std::unique_ptr<CContactNumber> entry = from.GetNumber(0).Detach();
    if (!entry) break;
    // Review codes of the contact memory go with the contact, and back.
    const int code = entry->GetStorage();
    // Towards the phone, computer and over-limit codes become kVCard and share the contact's
    // position; other codes, such as the fax ones, pass unchanged. On the way back kVCard becomes
    // kVCardOverLimit with position -1. A kComputer number swapped there and back thus ends as
    // kVCardOverLimit, and a further swap makes it kVCard again.
    if (inMobile_ && (code == storage::kComputer || code == storage::kSimOverLimit ||
                      code == storage::kPhoneOverLimit || code == storage::kVCardOverLimit)) {
      entry->SetStorage(storage::kVCard);
      entry->SetPosition(position);
    } else if (!inMobile_ && code == storage::kVCard) {
      entry->SetStorage(storage::kVCardOverLimit);
      entry->SetPosition(-1);
    }
    (void)to.AttachNumber(std::move(entry));
  }
  from.DeleteAllNumbers();
}

// The caller becomes the owner of the current contact, and the member is left null until
// GetContact or GetMobileContact makes a new one.
std::unique_ptr<CContact> CNewNumbersDlg::DetachContact() {
  if (inMobile_) return std::move(mobile_);
  return std::move(contact_);
}

bool CNewNumbersDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  (void)images_.Create(131, 16, 1, RGB(255, 0, 255));
  auto& list = Item<ReportList>(kReviewList);
  list.SetImageList(&images_);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  (void)list.InsertColumn(0, "Pos.", LVCFMT_LEFT, 60);
  (void)list.InsertColumn(1, "Phonebook entry", LVCFMT_LEFT, 220);
  (void)list.InsertColumn(2, "Number", LVCFMT_LEFT, 200);
  CNumberRowList::Rules rules;
  using Column = CNumberRowList::Column;
  rules.columns = {Column::Position, Column::Name, Column::Number};
  rules.image = [](const CContactNumber& e) { return ReviewImage(e.GetStorage()); };
  rules.positioned = [](const CContactNumber& e) { return e.GetPosition() > 0; };
  const IDocumentSync* sync = document_ != nullptr ? document_->GetSyncManager() : nullptr;
  // The lambda keeps the raw sync pointer, so the sync manager must outlive the number list.
  // Without one, or without vCard contacts, the rule stays unset.
  if (phone_.vCardContacts && sync != nullptr) rules.typeMapped = [sync](int type) { return sync->IsNumberTypeMapped(type); };
  (void)numberRows_.Take(*this, kReviewList, images_, std::move(rules));
  auto& locations = Item<ComboBox>(kReviewLocation);
  auto addLocation = [&](const char* text, int data) {
    (void)locations.SetItemData(locations.AddString(text), static_cast<std::uintptr_t>(data));
  };
  addLocation("Computer only", kReviewChoiceComputer);
  addLocation("Ignore the number", kReviewChoiceIgnore);
  // A vCard phone gets at most one phone-side choice. With vCardAllowedPerContactNb at -1 and
  // simAllowedPerContactNb at 2, it is "Phone or SIM card" with data 9; if all three limits allow
  // nothing, only the computer and ignore choices remain.
  if (phone_.vCardContacts) {
    if (phone_.caps.vCardAllowedPerContactNb >= 0) addLocation("Mobile contact memory", kReviewChoiceContactMemory);
    else if (phone_.caps.simAllowedPerContactNb > 0 || phone_.caps.telAllowedPerContactNb > 0)
      addLocation("Phone or SIM card", kReviewChoiceContactMemory);
  } else {
    addLocation("Phone or SIM card", kReviewChoicePhoneOrSim);
  }
  (void)locations.SetCurSel(-1);
  auto& types = Item<ComboBox>(kReviewType);
  // The rows must stay in type order, because OnSelection and OnType use the row number itself as
  // the type.
  for (int t = numtype::kMain; t <= numtype::kHomeFax; ++t) (void)types.AddString(ReviewTypeText(t));
  CheckRadioButton(kReviewToContact, kReviewToNobody, kReviewToContact);
  // Moving between computer and phone needs vCard contacts, a contact memory with slots and a free
  // place in it. Otherwise both storage buttons are disabled and the contact stays where it is.
  const bool mobileRoom = phone_.vCardContacts && document_ != nullptr &&
                          document_->GetContactMemoryRules().GetSlotCount() > 0 &&
                          document_->GetContactMemoryRules().HasRoom();
  CheckRadioButton(kReviewInMobile, kReviewInComputer, inMobile_ ? kReviewInMobile : kReviewInComputer);
  GetDlgItem(kReviewInMobile)->EnableWindow(mobileRoom);
  GetDlgItem(kReviewInComputer)->EnableWindow(mobileRoom);
  const CContact& c = Current();
  SetDlgItemText(kReviewFullName, c.GetFullName());
  SetDlgItemText(kReviewLastName, c.GetLastName());
  SetDlgItemText(kReviewFirstName, c.GetFirstName());
  SetDlgItemText(kReviewCompany, c.GetCompany());
  SetDlgItemText(kReviewEmail, c.GetEmail());
  SetDlgItemText(kReviewComment, c.GetComment());
  addresses_ = {ContactAddress(c, 0), ContactAddress(c, 1)};
  SetDlgItemText(kReviewAddressText, c.GetAddress1Text());
  // With no document there are no contact memory rules to check a location against, and Apply does
  // nothing.
  if (document_ == nullptr) {
    GetDlgItem(kReviewLocation)->EnableWindow(false);
  }
  FillList();
  return true;
}

void CNewNumbersDlg::FillList() {
  auto& list = Item<ReportList>(kReviewList);
  // The rows chosen stay chosen across the refill: the next choice acts on them too.
  const std::vector<CContactNumber*> keep = SelectedEntries();
  (void)list.DeleteAllItems();
  rows_.clear();
  CContact& c = Current();
  for (int i = 0; i < c.GetNumberCount(); ++i) {
    CContactNumber& e = c.GetNumber(i);
    // Placeholders get no row, so a row number can differ from the entry's index in the contact;
    // rows_ gives the link.
    if (e.IsPlaceholder()) continue;
    const int row = list.InsertItem(static_cast<int>(rows_.size()),
                                    e.GetPosition() > 0 ? std::to_string(e.GetPosition()) : "",
                                    ReviewImage(e.GetStorage()));
    (void)list.SetItemText(row, 1, e.GetName());
    (void)list.SetItemText(row, 2, e.GetDisplayNumber());
    (void)list.SetItemData(row, reinterpret_cast<std::uintptr_t>(&e));
    rows_.push_back(&e);
    // The pointers kept are only compared, not followed, so an entry that is gone is simply not
    // selected again.
    if (std::find(keep.begin(), keep.end(), &e) != keep.end()) (void)list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  }
}

std::vector<CContactNumber*> CNewNumbersDlg::SelectedEntries() {
  std::vector<CContactNumber*> out;
  auto& list = Item<ReportList>(kReviewList);
  for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED)) {
    // While FillList adds a row, the list is briefly one ahead of rows_; a row without an entry is
    // passed over.
    if (row < static_cast<int>(rows_.size())) out.push_back(rows_[static_cast<std::size_t>(row)]);
  }
  return out;
}

// Fills the type, name and number fields from the selected rows. An empty selection leaves them as
// they are.
void CNewNumbersDlg::OnSelection() {
  const std::vector<CContactNumber*> selected = SelectedEntries();
  if (selected.empty()) return;
  // Their common type, and the common name up to ":" as directory name.
  const int type = selected.front()->GetNumberType();
  const bool sameType = std::all_of(selected.begin(), selected.end(), [type](auto* e) { return e->GetNumberType() == type; });
  (void)Item<ComboBox>(kReviewType).SetCurSel(sameType ? type : -1);
  std::string prefix = selected.front()->GetName();
  // A name without a colon counts whole. "Office:1" and "Office:2" show "Office"; with "Depot:1"
  // among them the field is emptied.
  prefix = prefix.substr(0, prefix.find(':'));
  for (const CContactNumber* e : selected) {
    if (e->GetName().substr(0, e->GetName().find(':')) != prefix) prefix.clear();
  }
  SetDlgItemText(kReviewName, prefix);
  // Several rows show no number, and OnModify then leaves their numbers alone.
  SetDlgItemText(kReviewNumber, selected.size() == 1 ? selected.front()->GetDisplayNumber() : std::string());
}

// Recodes the selected numbers for the chosen location. A number refused by a limit keeps its
// code, and the loop goes on with the next.
void CNewNumbersDlg::OnLocation() {
  auto& combo = Item<ComboBox>(kReviewLocation);
  const int row = combo.GetCurSel();
  if (row < 0) return;
  const int data = static_cast<int>(combo.GetItemData(row));
  IncomingChoice choice = IncomingChoice::Computer;
  if (data == kReviewChoiceIgnore) choice = IncomingChoice::Ignore;
  if (data == kReviewChoicePhoneOrSim) choice = IncomingChoice::PhoneOrSim;
  // Data 9 is the phone's side for a phone with vCards: its contact memory,
  // or its SIM and phone memories when contacts keep their numbers there.
  if (data == kReviewChoiceContactMemory) {
    choice = combo.GetLBText(row) == "Phone or SIM card" ? IncomingChoice::PhoneOrSim : IncomingChoice::ContactMemory;
  }
  for (CContactNumber* e : SelectedEntries()) {
    const int code = contactrules::RecodeIncoming(e->GetStorage(), choice);
    // The limits matter only for a number that newly enters the contact memory while the contact
    // itself is there.
    if (choice == IncomingChoice::ContactMemory && code != e->GetStorage() && document_ != nullptr && inMobile_) {
      CContactMemoryRules& rules = document_->GetContactMemoryRules();
      int limit = 0;
      // The probe carries the new code with the old name, number and type, so the rules judge the
      // number as if moved while the entry is still untouched.
      const CContactNumber probe(e->GetName(), e->GetNumber(), code, -1, e->GetNumberType());
      if (rules.IsContactStorageFull(probe, Current(), limit) != 0) {
        (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(),
                                    plat::Format("For this contact you can no longer assign %d location numbers \"%s\".",
                                                 limit, "Mobile contact memory"),
                                    MB_ICONEXCLAMATION);
        continue;
      }
      // Room for one more number is not enough: its type may have a limit of its own for this
      // contact.
      if (rules.IsTypeLimitReached(e->GetNumberType(), probe, Current(), limit) != 0) {
        (void)StandardMessageBoxStr(
            this, nuvedition::GetEditionTexts(),
            plat::Format("You no longer have %d number(s) of the type \"%s\" for the contact \"%s\".", limit,
                         ReviewTypeText(e->GetNumberType()), Current().GetFullName()),
            MB_ICONEXCLAMATION);
        continue;
      }
    }
    e->SetStorage(code);
  }
  FillList();
}

// Gives the selected numbers another type. In the contact memory each is checked first, and one
// that would pass the type's limit keeps its old type.
void CNewNumbersDlg::OnType() {
  const int type = Item<ComboBox>(kReviewType).GetCurSel();
  if (type < 0) return;
  for (CContactNumber* e : SelectedEntries()) {
    if (inMobile_ && document_ != nullptr) {
      int limit = 0;
      if (document_->GetContactMemoryRules().IsTypeLimitReached(type, *e, Current(), limit) != 0) {
        (void)StandardMessageBoxStr(
            this, nuvedition::GetEditionTexts(),
            plat::Format("You no longer have %d number(s) of the type \"%s\" for the contact \"%s\".", limit,
                         ReviewTypeText(type), Current().GetFullName()),
            MB_ICONEXCLAMATION);
        continue;
      }
    }
    (void)e->SetNumberType(type);
  }
  FillList();
}

// Records whether the numbers join a contact or nobody, which Apply reads later, and enables the
// controls to match.
void CNewNumbersDlg::OnAssign(bool toContact) {
  toContact_ = toContact;
  for (const int id : kReviewContactFields) GetDlgItem(id)->EnableWindow(toContact);
  const bool mobileRoom = phone_.vCardContacts && document_ != nullptr &&
                          document_->GetContactMemoryRules().GetSlotCount() > 0 &&
                          document_->GetContactMemoryRules().HasRoom();
  GetDlgItem(kReviewInMobile)->EnableWindow(toContact && mobileRoom);
  GetDlgItem(kReviewInComputer)->EnableWindow(toContact && mobileRoom);
  if (!toContact) {
    (void)Item<ComboBox>(kReviewLocation).SetCurSel(-1);
    (void)Item<ComboBox>(kReviewType).SetCurSel(-1);
  }
  FillList();
}

void CNewNumbersDlg::OnStorage(bool mobile) {
  // SwapContactStorage toggles, so choosing the storage already in use must stop here or the
  // contact would move away from it. Text typed in the fields is not lost by a swap: CopyFields
  // writes it to whichever contact is current then.
  if (mobile == inMobile_) return;
  SwapContactStorage();
  FillList();
}

void CNewNumbersDlg::OnModify() {
  const std::vector<CContactNumber*> selected = SelectedEntries();
  if (selected.empty()) return;
  const std::string number = GetDlgItemText(kReviewNumber);
  // A single number may not be emptied; with several rows the number field is not used, and only
  // the name is given to all.
  if (selected.size() == 1 && number.empty()) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  std::string name = GetDlgItemText(kReviewName);
  // With no name typed, the entries take the contact's sort name.
  if (name.empty()) name = Current().GetSortName();
  for (CContactNumber* e : selected) {
    if (selected.size() == 1) e->SetNumber(number);
    e->SetName(name);
  }
  FillList();
}

void CNewNumbersDlg::OnAddress() {
  // The sheet works on a copy, so cancelling it leaves addresses_ unchanged.
  std::array<PostalAddress, 2> edited = addresses_;
  CPostalAddressSheet sheet(1, edited, phone_.vCardContacts, phone_.caps.unsupportedContactFields,
                            phone_.caps.unsupportedContactFields2, this);
  if (sheet.DoModal() != IDOK) return;
  addresses_ = edited;
  SetContactAddress(Current(), 0, addresses_[0]);
  SetDlgItemText(kReviewAddressText, Current().GetAddress1Text());
}

void CNewNumbersDlg::CopyFields() {
  // When the review is applied unseen there are no fields to read, and the contact keeps what the
  // import put in.
  if (!IsWindow()) return;
  CContact& c = Current();
  c.SetText(ContactField::LastName, GetDlgItemText(kReviewLastName));
  c.SetText(ContactField::FirstName, GetDlgItemText(kReviewFirstName));
  c.SetText(ContactField::Company, GetDlgItemText(kReviewCompany));
  c.SetText(ContactField::Email, GetDlgItemText(kReviewEmail));
  c.SetText(ContactField::Comment, GetDlgItemText(kReviewComment));
  const std::string full = GetDlgItemText(kReviewFullName);
  // An empty field is passed as no full name at all, not as an empty text. The view points into
  // full, which lives until the call is done.
  c.SetFullName(full.empty() ? std::nullopt : std::optional<std::string_view>(full));
  SetContactAddress(c, 0, addresses_[0]);
}

// Commits the review: fields first, then the undo snapshot unless it is held by the caller, then
// the storage of each number, and last the move into the document.
void CNewNumbersDlg::Apply() {
  if (document_ == nullptr) return;
  CopyFields();
  if (!undoHeld_) document_->TakeUndoSnapshot(true);
  CContact& c = Current();
  // The entries are collected first because RemoveEntry changes the contact's numbers, which would
  // upset a loop by index.
  std::vector<CContactNumber*> entries;
  for (int i = 0; i < c.GetNumberCount(); ++i) {
    if (!c.GetNumber(i).IsPlaceholder()) entries.push_back(&c.GetNumber(i));
  }
  for (CContactNumber* e : entries) {
    int kept = 0;
    // A number that is not kept leaves the contact here; for the others kept receives the final
    // storage in place of the review code.
    if (!contactrules::KeepsIncoming(e->GetStorage(), kept)) {
      (void)c.RemoveEntry(e);
      continue;
    }
    e->SetStorage(kept);
    if (kept == storage::kComputer) e->SetPosition(-1);
  }
  // A contact or a number the document holds already (a file this program
  // wrote, imported again) is merged into it, not added a second time.
  if (toContact_ && document_->IsManageUsers()) {
    (void)document_->AddContact(DetachContact());
  } else {
    // Without a contact to join, each number is taken out and merged on its own. The detached
    // entry is freed at the end of its pass.
    while (!c.HasOnlyPlaceholder()) {
      std::unique_ptr<CContactNumber> entry = c.GetNumber(0).Detach();
      if (!entry) break;
      // A contact memory number needs a contact around it, so one that goes to nobody is stored on
      // the computer without a position.
      if (entry->GetStorage() == storage::kVCard) {
        entry->SetStorage(storage::kComputer);
        entry->SetPosition(-1);
      }
      document_->MergeNumberEntry(*entry);
    }
  }
  // From here c is not used: its contact may have been handed to the document above.
  document_->SetContactsModified(true);
  document_->UpdateContactMemoryStatus();
}

void CNewNumbersDlg::OnOK() {
  // The fields must be read while the window still exists; the document stays untouched until
  // Apply.
  CopyFields();
  EndDialog(IDOK);
}

}  // namespace dravinsel
