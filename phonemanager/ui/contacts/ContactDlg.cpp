/*
 * Runs the contact editor for a new contact, an existing one, or an incoming one handed over
 * singly or in a sequence. Texts and addresses stay in the dialog until OnOK has checked them and
 * SaveFields writes them to the contact. Changes to numbers reach the contact and document at
 * once, so a single undo snapshot is taken before the first of them. When the dialog is not
 * accepted, the entry point that opened it calls RestoreDocument. The number list holds plain
 * pointers to the contact's entries and is refilled after every change to them.
 */
#include "phonemanager/ui/contacts/ContactDlg.h"

#include <algorithm>
#include <tuple>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/ui/contacts/AddNumberDlg.h"
#include "phonemanager/ui/contacts/ContactDialogRules.h"
#include "phonemanager/ui/contacts/ContactPhotoDlg.h"
#include "phonemanager/ui/contacts/DetachNumbers.h"
#include "phonemanager/ui/contacts/SelectNumbersDlg.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/ReportList.h"
#include "ui_ContactDlg.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

constexpr int kStoreInMobile = 1016;
constexpr int kEditorLastName = 1005;
constexpr int kEditorFirstName = 1006;
constexpr int kEditorFullName = 1023;
constexpr int kEditorCompany = 1007;
constexpr int kEditorEmail = 1008;
constexpr int kEmail2 = 1010;
constexpr int kEditorAddressButton = 1020;
constexpr int kAddressLabel = 1038;
constexpr int kEditorAddressText = 1009;
constexpr int kCallGroup = 1258;
constexpr int kCallGroupLabel = 1259;
constexpr int kPhoto = 1255;
constexpr int kPhotoFrame = 1017;
constexpr int kRingtone = 1261;
constexpr int kRingtoneLabel = 1260;
constexpr int kUrl = 1011;
constexpr int kBirthdayCheck = 1319;
constexpr int kBirthday = 1318;
constexpr int kEditorComment = 1021;
constexpr int kCommentPublic = 1203;
constexpr int kCommentPrivate = 1204;
constexpr int kComment2 = 1022;
constexpr int kComment2Public = 1205;
constexpr int kComment2Private = 1206;
constexpr int kNumbersGroup = 1211;
constexpr int kNewNumber = 1025;
constexpr int kAddNumber = 1067;
constexpr int kAddressBook = 1082;
constexpr int kNumberList = 1013;
constexpr int kProperties = 1018;
constexpr int kDetach = 1019;
constexpr int kDeleteNumbers = 1130;
constexpr int kEditorContactMemoryImage = 20;

// The order of the editor's numbers: phone memory, contact memory, SIM,
// computer, and by position within one.
int EditorStorageRank(int storage) {
  // The rank decides first and the position second, so a phone entry at 200 stands before a SIM
  // entry at 1. Codes without a case are listed with the computer's.
  switch (storage) {
    case storage::kPhone: return 0;
    case storage::kVCard: return 1;
    case storage::kSim: return 2;
    default: return 3;
  }
}

int EditorStorageImage(int storage) {
  switch (storage) {
    case storage::kSim: return 1;
    case storage::kPhone: return 2;
    case storage::kVCard: return kEditorContactMemoryImage;
    default: return 0;
  }
}

std::string EditorAddressTypeText(int type) {
  // Types outside 0 to 2 are pulled to the nearest end, so only the strings 900 to 902 are asked
  // for; a missing string gives an empty text.
  return plat::LoadResourceString(900 + static_cast<std::uint32_t>(std::clamp(type, 0, 2))).value_or(std::string());
}

void BeepContactDlg() { MessageBeep(MB_ICONEXCLAMATION); }

}  // namespace

CContactDlg::CContactDlg(CGSMSyncDoc* document, const ContactPhoneFormat& phone, Window* parent)
    : Dialog(UiTemplate<Ui::ContactDlg>(164), parent), document_(document), phone_(phone) {
  messageMap().OnCommand(kStoreInMobile, [this] { OnStoreInMobile(); });
  messageMap().OnCommand(kAddNumber, [this] { OnAddNumber(); });
  messageMap().OnCommand(kAddressBook, [this] { OnAddressBook(); });
  messageMap().OnCommand(kProperties, [this] { OnProperties(); });
  messageMap().OnCommand(kDetach, [this] { OnDetach(); });
  messageMap().OnCommand(kDeleteNumbers, [this] { OnDeleteNumbers(); });
  messageMap().OnCommand(kEditorAddressButton, [this] { OnAddress(); });
  messageMap().OnCommand(kPhoto, [this] { OnPhoto(); });
  messageMap().OnCommand(kAcceptFollowing, [this] {
    // OnOK passes okResult_ to EndDialog, so this button gets the same checks and saving as OK.
    // The value is put back afterwards because OnOK can return with the dialog still open, and a
    // later plain OK must then end with IDOK.
    okResult_ = kAcceptFollowing;
    OnOK();
    okResult_ = IDOK;
  });
  messageMap().OnCommand(kCancelFollowing, [this] { EndDialog(kCancelFollowing); });
  messageMap().OnCommand(kBirthdayCheck, [this] {
    GetDlgItem(kBirthday)->EnableWindow(IsDlgButtonChecked(kBirthdayCheck) != 0);
  });
  messageMap().OnControl(EN_CHANGE, kEditorLastName, [this] { FollowFullName(); });
  messageMap().OnControl(EN_CHANGE, kEditorFirstName, [this] { FollowFullName(); });
  // Tells typing from filling: FollowFullName also changes this box, but the focus is then in a
  // name box. Once the typed text differs from what the names give, fullNameTyped_ stops the box
  // from following them.
  messageMap().OnControl(EN_CHANGE, kEditorFullName, [this] {
    if (loading_ || !GetDlgItem(kEditorFullName)->HasFocus()) return;
    const std::string following = contactrules::FollowingFullName(GetDlgItemText(kEditorLastName), GetDlgItemText(kEditorFirstName));
    if (GetDlgItemText(kEditorFullName) != following) fullNameTyped_ = true;
  });
  messageMap().OnNotify(LVN_ITEMCHANGED, kNumberList, [this](NotifyHeader&, plat::LResult&) { UpdateNumberButtons(); });
  messageMap().OnNotify(NM_DBLCLK, kNumberList, [this](NotifyHeader&, plat::LResult&) { OnProperties(); });
}

// Decides whether an incoming contact can be added without asking. A full name alone is not
// enough, which is why SetContact derives the names from it first.
bool CContactDlg::IsRecognisable(const CContact& c) {
  if (!c.GetFirstName().empty() || !c.GetLastName().empty() || !c.GetCompany().empty() || !c.GetEmail().empty())
    return true;
  for (int i = 0; i < c.GetNumberCount(); ++i) {
    if (c.GetNumber(i).GetStorage() == storage::kVCard) return true;
  }
  return false;
}

// Fills the names only when both are empty. The full name is read before and written back after
// they are set: "Anna SMITH" gives last name "SMITH" and first name "Anna", from which the full
// name would otherwise follow as "SMITH Anna".
void CContactDlg::DeriveNamesFromFullName(CContact& contact) {
  if (!contact.GetFirstName().empty() || !contact.GetLastName().empty()) return;
  const std::string full = contact.GetFullName();
  const contactrules::SplitName split = contactrules::SplitFullName(full);
  contact.SetText(ContactField::LastName, split.lastName);
  contact.SetText(ContactField::FirstName, split.firstName);
  contact.SetFullName(full);
}

// The new contact belongs to this method until the user accepts; only then does the document take
// it over, and the returned pointer refers to the document's contact. Null means there was no
// document or the user did not accept.
CContact* CContactDlg::RunNew(bool& changed, CContactNumber* templateEntry, const CContact* templateContact,
                              bool inCompany) {
  changed = false;
  if (document_ == nullptr) return nullptr;
  auto owned = std::make_unique<CContact>();
  CContact& contact = *owned;
  if (templateEntry != nullptr) {
    const contactrules::SplitName split = contactrules::SplitEntryName(templateEntry->GetName());
    contact.SetText(ContactField::LastName, split.lastName);
    contact.SetText(ContactField::FirstName, split.firstName);
    contact.SetFullName(templateEntry->GetName());
    fullNameTyped_ = true;
  }
  if (templateContact != nullptr && inCompany) {
    // The masks count only for a phone that keeps vCards; for others they are 0 and every field
    // below is copied.
    const unsigned a = phone_.vCardContacts ? phone_.caps.unsupportedContactFields : 0;
    const unsigned b = phone_.vCardContacts ? phone_.caps.unsupportedContactFields2 : 0;
    auto copy = [&](ContactField field, unsigned bit, unsigned mask) {
      if ((mask & bit) == 0) contact.SetText(field, templateContact->GetText(field));
    };
    copy(ContactField::Company, fieldmask::kCompany, a);
    copy(ContactField::Comment, fieldmask::kComment, a);
    copy(ContactField::Comment2, fieldmask::kComment2, a);
    copy(ContactField::Url, fieldmask::kUrl, a);
    if ((a & 0x800) == 0) contact.SetCommentType(templateContact->GetCommentType());
    if ((a & 0x1000) == 0) contact.SetComment2Type(templateContact->GetComment2Type());
    if (!contactrules::AddressUnsupported(a, b)) {
      SetContactAddress(contact, 0, ContactAddress(*templateContact, 0));
      SetContactAddress(contact, 1, ContactAddress(*templateContact, 1));
    }
    // Colleagues usually share the part from "@" on, so only that is copied and the user types the
    // rest before it. The second e-mail is looked at only when the first contains an "@".
    const std::string& mail = templateContact->GetEmail();
    const auto at = mail.find('@');
    if (at != std::string::npos) {
      contact.SetText(ContactField::Email, mail.substr(at));
      if ((a & fieldmask::kEmail2) == 0 && !templateContact->GetEmail2().empty()) {
        const auto at2 = templateContact->GetEmail2().find('@');
        if (at2 != std::string::npos) contact.SetText(ContactField::Email2, templateContact->GetEmail2().substr(at2));
      }
    }
  }
  CContactMemoryRules& rules = document_->GetContactMemoryRules();
  if (phone_.vCardContacts && !ContactMemoryFull()) {
    // Marked before the entry is transferred below, so the transfer already sees a contact that is
    // kept in the phone's contact memory. A phone without indexed vCards gets position -1.
    contact.SetStoredInVCardMemory(1);
    contact.SetVCardPosition(phone_.vCardIndexed ? rules.FindFreePosition(true) : -1);
  }
  // An entry that belongs to a contact is moved out of it, which changes the document before the
  // dialog opens, so the snapshot has to be taken first. An entry without an owner only lends its
  // name.
  if (templateEntry != nullptr && templateEntry->GetOwner() != nullptr) {
    MarkChanged();
    (void)rules.TransferEntries({templateEntry}, contact, false, true);
  }
  const int result = Run(contact, 0, false);
  changed = changed_;
  if (result != IDOK) {
    // From here contact_ points to a deleted contact and must not be used until the next Run sets
    // it again. The undo then returns a transferred entry to where it was.
    owned.reset();
    RestoreDocument();
    return nullptr;
  }
  CContact& added = document_->AddUser(std::move(owned));
  document_->SetContactsModified(true);
  changed = true;
  return &added;
}

// Edits the contact in place. When 0 is returned after number changes, the document has been put
// back by its undo, so the caller should look the contact up again rather than go on using the
// reference.
int CContactDlg::RunEdit(bool& changed, CContact& contact) {
  changed = false;
  const int result = Run(contact, kUserCaption, false);
  changed = changed_;
  if (result != IDOK) {
    // The numbers changed the document on the way: its undo puts it back.
    RestoreDocument();
    return 0;
  }
  if (document_ != nullptr && changed_) document_->SetContactsModified(true);
  return 1;
}

// Returns 0 for accepted, 1 for cancelled or nothing to add, 2 for accepting this and the
// following contacts and 3 for cancelling them all. A recognisable contact is added without a
// dialog unless forceDialog is set, and then gives 0.
int CContactDlg::SetContact(std::unique_ptr<CContact> contact, bool forceDialog, bool sequence) {
  if (contact == nullptr) return 1;
  if (document_ == nullptr) return 1;  // the contact goes with the pointer
  DeriveNamesFromFullName(*contact);
  int result = IDOK;
  if (forceDialog || !IsRecognisable(*contact)) {
    // A full name that came with the contact is treated as typed, so that correcting a name in the
    // dialog does not overwrite it.
    fullNameTyped_ = !contact->GetFullName().empty();
    result = Run(*contact, 0, sequence);
  }
  const bool accepted = result == IDOK || result == kAcceptFollowing;
  if (!accepted) {
    RestoreDocument();
    return result == kCancelFollowing ? 3 : 1;
  }
  (void)document_->AddContact(std::move(contact));
  document_->SetContactsModified(true);
  return result == kAcceptFollowing ? 2 : 0;
}

// Prepares one showing of the dialog. changed_ and snapshotTaken_ are deliberately not reset here:
// RunNew may have set both already by transferring an entry, and a Cancel must still undo that.
int CContactDlg::Run(CContact& contact, int captionId, bool sequence) {
  restored_ = false;
  contact_ = &contact;
  captionId_ = captionId;
  sequence_ = sequence;
  return DoModal();
}

// The order matters: LoadFields enables and ticks controls from the contact, ApplyPhoneFormat then
// switches off what the phone does not keep, and the SMS-only step comes last because it overrides
// both.
bool CContactDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (captionId_ == kUserCaption) SetWindowText("User - " + contact_->GetFullName());
  (void)storageImages_.Create(131, 16, 1, RGB(255, 0, 255));
  auto& list = Item<ReportList>(kNumberList);
  list.SetImageList(&storageImages_);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  (void)list.InsertColumn(0, "Pos.", LVCFMT_LEFT, 60);
  (void)list.InsertColumn(1, "Number", LVCFMT_LEFT, 150);
  (void)list.InsertColumn(2, "Phonebook entry", LVCFMT_LEFT, 170);
  CNumberRowList::Rules rules;
  using Column = CNumberRowList::Column;
  rules.columns = {Column::Position, Column::Number, Column::Name};
  rules.image = [](const CContactNumber& e) { return EditorStorageImage(e.GetStorage()); };
  rules.positioned = [](const CContactNumber& e) {
    const int s = e.GetStorage();
    return (s == storage::kSim || s == storage::kPhone || s == storage::kVCard) && e.GetPosition() > 0;
  };
  // A contact-memory number is named by its contact.
  rules.nameShown = [](const CContactNumber& e) { return e.GetStorage() != storage::kVCard; };
  const IDocumentSync* sync = document_ != nullptr ? document_->GetSyncManager() : nullptr;
  // The lambda keeps the plain pointer, so the synchronisation manager must outlive the rows of
  // this dialog.
  if (phone_.vCardContacts && sync != nullptr) rules.typeMapped = [sync](int type) { return sync->IsNumberTypeMapped(type); };
  (void)numberRows_.Take(*this, kNumberList, storageImages_, std::move(rules));
  (void)Item<DateTimePicker>(kBirthday);
  LoadFields();
  ApplyPhoneFormat();
  if (!sequence_) {
    GetDlgItem(kAcceptFollowing)->ShowWindow(SW_HIDE);
    GetDlgItem(kCancelFollowing)->ShowWindow(SW_HIDE);
  }
  FillNumbers();
  // SMS-only mode makes the editor a viewer: every control with an id except Cancel is disabled,
  // OK is hidden and Cancel reads "Close". UpdateNumberButtons tests the mode again, as a later
  // selection would otherwise enable its buttons.
  if (phone_.smsOnly) {
    for (QWidget* child : widget()->findChildren<QWidget*>()) {
      const QVariant id = child->property(kControlIdProperty);
      if (id.isValid() && id.toInt() != IDCANCEL) child->setEnabled(false);
    }
    GetDlgItem(IDOK)->ShowWindow(SW_HIDE);
    SetDlgItemText(IDCANCEL, "&Close");
  }
  return true;
}

void CContactDlg::LoadFields() {
  // While this is set, the change handlers ignore the texts written here; otherwise filling the
  // last name would already rewrite the full name.
  loading_ = true;
  const CContact& c = *contact_;
  SetDlgItemText(kEditorLastName, c.GetLastName());
  SetDlgItemText(kEditorFirstName, c.GetFirstName());
  SetDlgItemText(kEditorFullName, c.GetFullName());
  SetDlgItemText(kEditorCompany, c.GetCompany());
  SetDlgItemText(kEditorEmail, c.GetEmail());
  SetDlgItemText(kEmail2, c.GetEmail2());
  SetDlgItemText(kUrl, c.GetUrl());
  SetDlgItemText(kEditorComment, c.GetComment());
  SetDlgItemText(kComment2, c.GetComment2());
  CheckRadioButton(kCommentPublic, kCommentPrivate, c.GetCommentType() == 1 ? kCommentPrivate : kCommentPublic);
  CheckRadioButton(kComment2Public, kComment2Private, c.GetComment2Type() == 1 ? kComment2Private : kComment2Public);
  addresses_ = {ContactAddress(c, 0), ContactAddress(c, 1)};
  UpdateAddressText();
  const bool hasBirthday = c.GetBirthday().year != 0;
  // The mask is consulted only for phones with vCards. For others the box keeps its tick even
  // though ApplyPhoneFormat disables it, so SaveFields writes the birthday back instead of
  // clearing it.
  const bool birthdaySupported = phone_.vCardContacts ? (phone_.caps.unsupportedContactFields2 & 0x1) == 0 : true;
  CheckDlgButton(kBirthdayCheck, hasBirthday && birthdaySupported ? 1 : 0);
  if (hasBirthday) (void)Item<DateTimePicker>(kBirthday).SetTime(c.GetBirthday());
  GetDlgItem(kBirthday)->EnableWindow(hasBirthday && birthdaySupported);
  CheckDlgButton(kStoreInMobile, c.GetStoredInVCardMemory() != 0 && (phone_.vCardContacts) ? 1 : 0);
  FillCallGroups();
  FillRingtones();
  ShowPhoto();
  // A full name the names do not give was typed by someone: it stays.
  if (c.GetFullName() != contactrules::FollowingFullName(c.GetLastName(), c.GetFirstName())) fullNameTyped_ = true;
  loading_ = false;
}

// Each row's item data is its index in phone_.callGroups, or -1 for "< None >"; SaveFields finds
// the group by that number and not by the row. A group matches by its id or by its name, and when
// several match the last one is selected.
void CContactDlg::FillCallGroups() {
  auto& combo = Item<ComboBox>(kCallGroup);
  combo.ResetContent();
  (void)combo.SetItemData(combo.AddString("< None >"), static_cast<std::uintptr_t>(-1));
  int selected = 0;
  for (std::size_t i = 0; i < phone_.callGroups.size(); ++i) {
    const int row = combo.AddString(phone_.callGroups[i].name);
    (void)combo.SetItemData(row, i);
    const bool byId = !contact_->GetText(ContactField::CallerGroup).empty() &&
                      phone_.callGroups[i].id == contact_->GetText(ContactField::CallerGroup);
    if (byId || (!contact_->GetText(ContactField::CallerGroupName).empty() &&
                 phone_.callGroups[i].name == contact_->GetText(ContactField::CallerGroupName)))
      selected = row;
  }
  (void)combo.SetCurSel(selected);
}

// A contact that has a ring tone gets an extra "Other" row with item data -2, selected unless the
// tone's name is in the phone's list. SaveFields leaves the tone alone for that row, so a tone the
// phone does not list survives an OK.
void CContactDlg::FillRingtones() {
  auto& combo = Item<ComboBox>(kRingtone);
  combo.ResetContent();
  (void)combo.SetItemData(combo.AddString("< None >"), static_cast<std::uintptr_t>(-1));
  int selected = 0;
  const std::string& name = contact_->GetText(ContactField::RingtoneName);
  const bool hasRingtone = !contact_->GetText(ContactField::Ringtone).empty() || !name.empty();
  if (hasRingtone) selected = combo.AddString("Other");
  if (hasRingtone) (void)combo.SetItemData(selected, static_cast<std::uintptr_t>(-2));
  for (std::size_t i = 0; i < phone_.ringtones.size(); ++i) {
    const int row = combo.AddString(phone_.ringtones[i]);
    (void)combo.SetItemData(row, i);
    if (!name.empty() && phone_.ringtones[i] == name) selected = row;
  }
  (void)combo.SetCurSel(selected);
}

void CContactDlg::ApplyPhoneFormat() {
  const unsigned a = phone_.caps.unsupportedContactFields;
  const unsigned b = phone_.caps.unsupportedContactFields2;
  GetDlgItem(kAddressLabel)->ShowWindow(SW_HIDE);
  // Without vCards the masks have no meaning, so this branch switches off the phone's fields as a
  // whole and returns before they are read.
  if (!phone_.vCardContacts) {
    GetDlgItem(kStoreInMobile)->EnableWindow(false);
    for (const int id : {kPhoto, kCallGroup, kCallGroupLabel, kRingtone, kRingtoneLabel, kBirthday, kBirthdayCheck,
                         kCommentPublic, kCommentPrivate, kComment2Public, kComment2Private}) {
      GetDlgItem(id)->EnableWindow(false);
    }
    // The numbers are managed in the contact list: their group goes and
    // the dialog shrinks by its height.
    Window* group = GetDlgItem(kNumbersGroup);
    const Rect g = ScreenToClient(group->GetWindowRect());
    for (const int id : {kNumbersGroup, kNewNumber, kAddNumber, kAddressBook, kNumberList, kProperties, kDetach,
                         kDeleteNumbers}) {
      GetDlgItem(id)->ShowWindow(SW_HIDE);
    }
    if (QWidget* label = widget()->findChild<QWidget*>("newNumberLabel")) label->hide();
    // The buttons move up and the window gets shorter by the same amount, so their distance to the
    // lower edge stays: a group 120 high moves both by 128.
    const int shrink = g.Height() + 8;
    for (const int id : {IDOK, IDCANCEL, kAcceptFollowing, kCancelFollowing}) {
      Window* button = GetDlgItem(id);
      const Rect r = ScreenToClient(button->GetWindowRect());
      button->MoveWindow(r.left, r.top - shrink, r.Width(), r.Height());
    }
    const Rect me = GetWindowRect();
    MoveWindow(me.left, me.top, me.Width(), me.Height() - shrink);
    return;
  }
  for (const int id : contactrules::MaskedEditorControls({a, b, phone_.callGroupsEditable, phone_.ringtonesEditable})) {
    // SaveFields looks at the tick and not at whether the box is enabled, so disabling alone would
    // not be enough.
    if (id == kBirthdayCheck) CheckDlgButton(kBirthdayCheck, 0);
    GetDlgItem(id)->EnableWindow(false);
  }
  if (contactrules::AddressUnsupported(a, b)) {
    GetDlgItem(kEditorAddressButton)->ShowWindow(SW_HIDE);
    GetDlgItem(kEditorAddressText)->EnableWindow(false);
  }
}

// Empty parts leave no blank line, and postcode and town share one: "1010" and "Wien" give "1010
// Wien". The first address gets a heading only for a type above 0, while the second is shown with
// its heading whenever two addresses are in use.
void CContactDlg::UpdateAddressText() {
  const bool two = GetPhonebookLimits().addressMode == 2;
  std::string text;
  auto lines = [](const PostalAddress& a) {
    std::string out;
    for (const std::string* part : {&a.poBox, &a.extended, &a.street}) {
      if (!part->empty()) out += *part + "\r\n";
    }
    std::string town = a.postcode;
    if (!a.city.empty()) town += (town.empty() ? "" : " ") + a.city;
    if (!town.empty()) out += town + "\r\n";
    for (const std::string* part : {&a.region, &a.country}) {
      if (!part->empty()) out += *part + "\r\n";
    }
    return out;
  };
  if (addresses_[0].type > 0) text = EditorAddressTypeText(addresses_[0].type) + ": \r\n";
  text += lines(addresses_[0]);
  if (two) text += "\r\n\r\n" + EditorAddressTypeText(addresses_[1].type) + ": \r\n" + lines(addresses_[1]);
  SetDlgItemText(kEditorAddressText, text);
}

// Undoes at most once per run, since a second undo would go back past the state in which the
// editor was opened. changed_ without a snapshot means only values held in the dialog were edited,
// so there is nothing in the document to put back.
void CContactDlg::RestoreDocument() {
  // A dialog opened from here may have done it already.
  if (restored_ || !changed_ || !snapshotTaken_ || document_ == nullptr) return;
  (void)document_->Undo(false);
  restored_ = true;
}

void CContactDlg::ShowPhoto() {
  // The last argument tells that the contact refers to a picture by reference or as a phone
  // picture, even when it holds no photo data itself.
  DrawContactPhoto(*GetDlgItem(kPhotoFrame), contact_->GetPhoto(), contact_->GetPhotoType(),
                   !contact_->GetText(ContactField::PhotoReference).empty() ||
                       !contact_->GetText(ContactField::PhonePicture).empty());
}

// Rebuilds rows_ and the list together; list row i must show rows_[i], because SelectedNumbers
// translates one into the other. It has to run after every addition, removal or transfer, as the
// old pointers may no longer be the contact's entries.
void CContactDlg::FillNumbers() {
  auto& list = Item<ReportList>(kNumberList);
  (void)list.DeleteAllItems();
  rows_.clear();
  for (int i = 0; i < contact_->GetNumberCount(); ++i) {
    CContactNumber& entry = contact_->GetNumber(i);
    if (!entry.IsPlaceholder()) rows_.push_back(&entry);
  }
  // A stable sort keeps entries of equal rank and position, such as several on the computer
  // without a position, in the contact's own order.
  std::stable_sort(rows_.begin(), rows_.end(), [](const CContactNumber* x, const CContactNumber* y) {
    const int rx = EditorStorageRank(x->GetStorage());
    const int ry = EditorStorageRank(y->GetStorage());
    return rx != ry ? rx < ry : x->GetPosition() < y->GetPosition();
  });
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const CContactNumber& e = *rows_[i];
    const int s = e.GetStorage();
    const bool positioned = (s == storage::kSim || s == storage::kPhone || s == storage::kVCard) && e.GetPosition() > 0;
    const int row = list.InsertItem(static_cast<int>(i), positioned ? std::to_string(e.GetPosition()) : "",
                                    EditorStorageImage(s));
    (void)list.SetItemText(row, 1, e.GetDisplayNumber());
    (void)list.SetItemText(row, 2, s == storage::kVCard ? std::string() : e.GetName());
    (void)list.SetItemData(row, reinterpret_cast<std::uintptr_t>(rows_[i]));
  }
  UpdateNumberButtons();
}

// Returns a copy of the pointers, so callers can change the numbers while going through it without
// depending on the list's selection.
std::vector<CContactNumber*> CContactDlg::SelectedNumbers() {
  std::vector<CContactNumber*> out;
  auto& list = Item<ReportList>(kNumberList);
  for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED)) {
    if (row < static_cast<int>(rows_.size())) out.push_back(rows_[static_cast<std::size_t>(row)]);
  }
  return out;
}

void CContactDlg::UpdateNumberButtons() {
  const bool any = !phone_.smsOnly && Item<ReportList>(kNumberList).GetSelectedCount() > 0;
  for (const int id : {kProperties, kDetach, kDeleteNumbers}) GetDlgItem(id)->EnableWindow(any);
}

void CContactDlg::FollowFullName() {
  if (loading_ || fullNameTyped_) return;
  SetDlgItemText(kEditorFullName, contactrules::FollowingFullName(GetDlgItemText(kEditorLastName), GetDlgItemText(kEditorFirstName)));
}

// One snapshot serves the whole editor. A second one, taken after some changes, would make the
// undo on Cancel return to the middle of the work instead of its start.
void CContactDlg::TakeSnapshotOnce() {
  if (!snapshotTaken_ && document_ != nullptr) {
    document_->TakeUndoSnapshot(true);
    snapshotTaken_ = true;
  }
}

// Call this before the change, not after it: the snapshot has to hold the old state.
void CContactDlg::MarkChanged() {
  TakeSnapshotOnce();
  changed_ = true;
}

// A slot count of 0 sets no limit, so the memory then counts as having room. Without a document
// there is nowhere to store, which counts as full.
bool CContactDlg::ContactMemoryFull() const {
  if (document_ == nullptr) return true;
  const CContactMemoryRules& rules = document_->GetContactMemoryRules();
  return rules.GetSlotCount() > 0 && !rules.HasRoom();
}

// The box has already changed its tick when this runs, so each way out that stores nothing sets it
// back.
void CContactDlg::OnStoreInMobile() {
  const bool on = IsDlgButtonChecked(kStoreInMobile) != 0;
  if (document_ == nullptr) return CheckDlgButton(kStoreInMobile, on ? 0 : 1);
  if (on && contact_->GetStoredInVCardMemory() == 0 && ContactMemoryFull()) {
    BeepContactDlg();
    return CheckDlgButton(kStoreInMobile, 0);
  }
  MarkChanged();
  CContactMemoryRules& rules = document_->GetContactMemoryRules();
  const int done = on ? rules.AttachToVCardMemory(*contact_, false) : rules.DetachFromVCardMemory(*contact_, false);
  // The memory rules may refuse; the tick is then returned to the state the contact is still in.
  if (done <= 0) CheckDlgButton(kStoreInMobile, on ? 0 : 1);
  FillNumbers();
}

void CContactDlg::OnAddNumber() {
  std::string number = GetDlgItemText(kNewNumber);
  // Letters would be dropped and another number stored than the one typed.
  if (HoldsCharactersNotDialled(number)) {
    GetDlgItem(kNewNumber)->SetFocus();
    (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), contactrules::NumberNotDialledText(number),
                                MB_OK | MB_ICONEXCLAMATION);
    GetDlgItem(kNewNumber)->SetFocus();
    return;
  }
  // Separators and the like are removed here, which can leave nothing; an empty result is dropped
  // before the document is marked as changed.
  CleanDialString(number);
  if (number.empty() || document_ == nullptr) return;
  MarkChanged();
  const int type = contact_->IsMobileNumber(number) ? numtype::kMobile : numtype::kMain;
  // A temporary number on the computer that serves only to ask where such a number would go; the
  // real entry is created with the storage and position of the answer.
  const CContactNumber probe("", number, storage::kComputer, -1, type);
  const MemoryPlacement place = document_->GetContactMemoryRules().QueryTransferTarget(probe, *contact_, false);
  CContactNumber& entry = contact_->AddNumber({}, number, place.storage, place.position, type);
  entry.ApplyPhoneEntryName();
  SetDlgItemText(kNewNumber, "");
  GetDlgItem(kNewNumber)->SetFocus();
  FillNumbers();
}

// The picker reports its choice through the selection mark on the document's own entries. They are
// all collected before the transfer, because moving entries between contacts would disturb the
// loops that look for them.
void CContactDlg::OnAddressBook() {
  if (document_ == nullptr) return;
  CSelectNumbersDlg picker(document_, profile_, this);
  picker.m_fromContactEditor = true;
  picker.m_excludedContact = contact_;
  if (picker.DoModal() != IDOK) return;
  std::vector<CContactNumber*> chosen;
  for (const auto& c : document_->contacts()) {
    for (int i = 0; i < c->GetNumberCount(); ++i) {
      if (c->GetNumber(i).IsSelected() && !c->GetNumber(i).IsPlaceholder()) chosen.push_back(&c->GetNumber(i));
    }
  }
  if (chosen.empty()) return;
  MarkChanged();
  (void)document_->GetContactMemoryRules().TransferEntries(chosen, *contact_, false, false);
  FillNumbers();
}

// Opens one dialog after another for the selected entries; cancelling one only skips that entry.
// The dialog works on its own values, which are written to the entry here after IDOK.
void CContactDlg::OnProperties() {
  const std::vector<CContactNumber*> selected = SelectedNumbers();
  for (CContactNumber* entry : selected) {
    CAddNumberDlg dlg(document_, phone_, this);
    dlg.m_entry = entry;
    dlg.m_captionId = CAddNumberDlg::kPropertiesCaption;
    dlg.m_offerContactMemory = contact_->GetStoredInVCardMemory() != 0;
    dlg.m_proposedUser = contact_;
    // Tells the dialog whether this editor already holds a snapshot, as the undo of both goes back
    // to the same one.
    dlg.m_undoHeld = snapshotTaken_;
    const int answer = dlg.DoModal();
    // Moving an occupant took the snapshot this editor's Cancel goes back to.
    if (dlg.m_occupantMoved) snapshotTaken_ = changed_ = true;
    if (dlg.m_documentRestored) {
      // The contact and its numbers are stale: this editor ends too.
      restored_ = true;
      return EndDialog(IDCANCEL);
    }
    if (answer != IDOK) continue;
    // Must stand before the setters, so that the snapshot still has the entry's old storage,
    // position and number.
    MarkChanged();
    entry->SetStorage(dlg.m_location);
    entry->SetPosition(dlg.m_position);
    (void)entry->SetNumberType(dlg.m_type);
    entry->SetNumber(dlg.m_number);
    entry->SetName(dlg.m_name);
  }
  FillNumbers();
}

void CContactDlg::OnDetach() {
  if (document_ == nullptr) return;
  const std::vector<CContactNumber*> selected = SelectedNumbers();
  if (selected.empty()) return;
  MarkChanged();
  (void)DetachNumbersFromUser(*document_, selected, this);
  FillNumbers();
}

// Asks only when several numbers are selected; a single one goes at once and can still be brought
// back by cancelling the editor.
void CContactDlg::OnDeleteNumbers() {
  const std::vector<CContactNumber*> selected = SelectedNumbers();
  if (selected.empty()) return;
  if (selected.size() > 1 &&
      StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), "Delete the selected numbers?",
                            MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  MarkChanged();
  // The removed entries' pointers remain in rows_ until FillNumbers rebuilds it, so nothing may
  // read the list in between.
  for (CContactNumber* entry : selected) (void)contact_->RemoveEntry(entry);
  FillNumbers();
}

void CContactDlg::OnAddress() {
  const int pages = GetPhonebookLimits().addressMode == 2 ? 2 : 1;
  // The sheet edits a copy, so its Cancel leaves addresses_ untouched. The contact gets the
  // addresses only in SaveFields, which is why changed_ is set directly here and no snapshot is
  // needed.
  std::array<PostalAddress, 2> edited = addresses_;
  CPostalAddressSheet sheet(pages, edited, phone_.vCardContacts, phone_.caps.unsupportedContactFields,
                            phone_.caps.unsupportedContactFields2, this);
  if (sheet.DoModal() != IDOK) return;
  if (edited != addresses_) changed_ = true;
  addresses_ = edited;
  UpdateAddressText();
}

void CContactDlg::OnPhoto() {
  // The photo dialog sets the contact itself on OK: the undo copy is taken
  // first, the contact counts as changed only when its photo did change.
  TakeSnapshotOnce();
  const auto photoOf = [this] {
    // std::tuple deduces value types here, so `before` holds copies and not references into the
    // contact that the photo dialog is about to change.
    return std::tuple(contact_->GetPhoto(), contact_->GetPhotoType(), contact_->GetText(ContactField::PhotoReference),
                      contact_->GetText(ContactField::PhonePicture));
  };
  const auto before = photoOf();
  CContactPhotoDlg dlg(*contact_, phone_, this);
  if (dlg.DoModal() != IDOK) return;
  if (photoOf() != before) changed_ = true;
  ShowPhoto();
}

// Writes the controls back to the contact and runs only after OnOK has accepted the input. The
// texts are compared before they are written, so an OK without edits does not mark them as
// changed.
void CContactDlg::SaveFields() {
  CContact& c = *contact_;
  auto set = [&](ContactField field, int id) {
    const std::string text = GetDlgItemText(id);
    if (text != c.GetText(field)) changed_ = true;
    c.SetText(field, text);
  };
  set(ContactField::LastName, kEditorLastName);
  set(ContactField::FirstName, kEditorFirstName);
  set(ContactField::Company, kEditorCompany);
  set(ContactField::Email, kEditorEmail);
  set(ContactField::Email2, kEmail2);
  set(ContactField::Url, kUrl);
  set(ContactField::Comment, kEditorComment);
  set(ContactField::Comment2, kComment2);
  const std::string full = GetDlgItemText(kEditorFullName);
  if (full != c.GetFullName()) changed_ = true;
  // An emptied box passes no value instead of an empty text, which keeps "no full name given"
  // apart from a typed one.
  c.SetFullName(full.empty() ? std::nullopt : std::optional<std::string_view>(full));
  c.SetCommentType(IsDlgButtonChecked(kCommentPrivate) != 0 ? 1 : 0);
  c.SetComment2Type(IsDlgButtonChecked(kComment2Private) != 0 ? 1 : 0);
  SetContactAddress(c, 0, addresses_[0]);
  SetContactAddress(c, 1, addresses_[1]);
  if (IsDlgButtonChecked(kBirthdayCheck) != 0) {
    plat::SystemTime day = Item<DateTimePicker>(kBirthday).GetTime();
    // A birthday is a date only; without this the time of day in the control would be stored with
    // it and make equal days differ.
    day.hour = day.minute = day.second = day.milliseconds = 0;
    c.SetBirthday(day);
  } else {
    c.SetBirthday(plat::SystemTime{});
  }
  auto& groups = Item<ComboBox>(kCallGroup);
  const int g = groups.GetCurSel();
  // A disabled list means the phone does not let the group be edited, so the contact's present
  // group is left as it is.
  if (g >= 0 && groups.IsWindowEnabled()) {
    const auto data = static_cast<std::intptr_t>(groups.GetItemData(g));
    c.SetText(ContactField::CallerGroup, data >= 0 ? phone_.callGroups[static_cast<std::size_t>(data)].id : "");
    c.SetText(ContactField::CallerGroupName, data >= 0 ? phone_.callGroups[static_cast<std::size_t>(data)].name : "");
  }
  auto& tones = Item<ComboBox>(kRingtone);
  const int t = tones.GetCurSel();
  if (t >= 0 && tones.IsWindowEnabled()) {
    // The cast to a signed type brings back the -1 and -2 stored by FillRingtones. -1 clears the
    // tone, 0 and above is an index, and -2 ("Other") matches neither branch and so leaves the
    // contact's tone untouched.
    const auto data = static_cast<std::intptr_t>(tones.GetItemData(t));
    // A tone chosen here replaces the line the phone gave (its reference),
    // which would otherwise be sent back in its place.
    if (data == -1) {
      c.SetText(ContactField::Ringtone, "");
      c.SetText(ContactField::RingtoneName, "");
      c.SetText(ContactField::RingtoneReference, "");
    } else if (data >= 0) {
      const auto index = static_cast<std::size_t>(data);
      const std::string& name = phone_.ringtones[index];
      // Choosing the tone the contact already has, with its id present, keeps the phone's
      // reference; only a different tone, or one whose id is missing, replaces it.
      if (name != c.GetText(ContactField::RingtoneName) || c.GetText(ContactField::Ringtone).empty()) {
        if (index < phone_.ringtoneIds.size()) c.SetText(ContactField::Ringtone, phone_.ringtoneIds[index]);
        c.SetText(ContactField::RingtoneReference, "");
      }
      c.SetText(ContactField::RingtoneName, name);
    }
  }
}

void CContactDlg::OnOK() {
  // Enter triggers OK wherever the focus is. In a filled number box the number is handed to
  // OnAddNumber first, and on a selected number it opens the properties and the editor stays open.
  if (GetDlgItem(kNewNumber)->HasFocus() && !GetDlgItemText(kNewNumber).empty()) OnAddNumber();
  else if (GetDlgItem(kNumberList)->HasFocus() && !SelectedNumbers().empty()) return OnProperties();
  if (GetDlgItemText(kEditorFirstName).empty() && GetDlgItemText(kEditorLastName).empty()) {
    const contactrules::SplitName split = contactrules::SplitFullName(GetDlgItemText(kEditorFullName));
    // Without this, writing the last name would let FollowFullName replace the full name just
    // split: "Anna SMITH" would turn into "SMITH".
    loading_ = true;
    SetDlgItemText(kEditorLastName, split.lastName);
    SetDlgItemText(kEditorFirstName, split.firstName);
    loading_ = false;
  }
  bool contactMemoryNumber = false;
  for (int i = 0; i < contact_->GetNumberCount(); ++i) {
    if (contact_->GetNumber(i).GetStorage() == storage::kVCard) contactMemoryNumber = true;
  }
  // Applies the test of IsRecognisable to the texts in the controls, plus the contact's numbers. A
  // full name counts only if the split above got a name out of it; otherwise the editor beeps and
  // stays open.
  if (GetDlgItemText(kEditorFirstName).empty() && GetDlgItemText(kEditorLastName).empty() && GetDlgItemText(kEditorCompany).empty() &&
      GetDlgItemText(kEditorEmail).empty() && !contactMemoryNumber) {
    BeepContactDlg();
    GetDlgItem(kEditorLastName)->SetFocus();
    return;
  }
  // The fields must be saved before the dialog ends, because RunNew and SetContact hand the
  // contact to the document as soon as it returns.
  SaveFields();
  EndDialog(okResult_);
}

// Only ends the dialog. Undoing the number changes is left to the entry point that called Run,
// once the dialog has closed.
void CContactDlg::OnCancel() { EndDialog(IDCANCEL); }

}  // namespace dravinsel
