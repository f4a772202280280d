/*
 * Runs the dialog that enters a new number or edits an existing one. OnInitDialog fills the lists
 * and seeds the m_ fields, either from m_entry or from a free position, and the control handlers
 * then keep m_location, m_position and m_type in step with what is chosen. The number, the name
 * and a typed position stay in the controls until Validate copies them out, so handlers read the
 * controls for those. OK and Add both go through End, which needs Validate to pass before
 * SettleConflict looks at the position. Until then the document changes only through the contact
 * editor opened from the user list.
 */
#include "phonemanager/ui/contacts/AddNumberDlg.h"

#include <algorithm>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/ui/contacts/AssignUserDlg.h"
#include "phonemanager/ui/contacts/ChangePositionDlg.h"
#include "phonemanager/ui/contacts/ContactDialogRules.h"
#include "phonemanager/ui/contacts/ContactDlg.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBoxEx.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/SpinButton.h"
#include "ui_AddNumberDlg.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

constexpr int kNumDlgNumber = 1025;
constexpr int kNumDlgType = 1056;
constexpr int kNumDlgName = 1026;
constexpr int kNumDlgLocation = 1000;
constexpr int kPosition = 1001;
constexpr int kSpin = 1002;
constexpr int kUsedMarker = 1064;
constexpr int kFreeOnly = 1065;
constexpr int kUserLabel = 1053;
constexpr int kNumDlgUserList = 1054;
constexpr int kNewUser = 1068;
constexpr int kModifyUser = 1069;
constexpr int kAdd = 1067;
constexpr int kNumberCounter = 1017;
constexpr int kNameCounter = 1018;
constexpr std::size_t kNumDlgMaxNumberChars = 31;
constexpr std::uint32_t kNumDlgStorageBitmap = 131;
constexpr std::uint32_t kNumDlgTypeBitmap = 149;
// Text ids follow the type codes in order, so type 3 loads string 32802 + 3 = 32805.
constexpr std::uint32_t kFirstTypeText = 32802;
constexpr int kNumDlgContactMemoryImage = 20;

void BeepNumberDlg() { MessageBeep(MB_ICONEXCLAMATION); }

// A type without a string resource shows its bare code, so the combo never gets a blank row.
std::string NumberTypeText(int type) {
  return plat::LoadResourceString(kFirstTypeText + static_cast<std::uint32_t>(type)).value_or(std::to_string(type));
}

std::string LocationText(int location) {
  switch (location) {
    case storage::kSim: return "SIM card";
    case storage::kPhone: return "Phone memory";
    case storage::kVCard: return "Mobile contact memory";
    default: return "Computer only";
  }
}

}  // namespace

CAddNumberDlg::CAddNumberDlg(CGSMSyncDoc* document, const ContactPhoneFormat& phone, Window* parent)
    : Dialog(UiTemplate<Ui::AddNumberDlg>(161), parent), document_(document), phone_(phone) {
  messageMap().OnControl(CBN_SELCHANGE, kNumDlgLocation, [this] { OnLocationChange(); });
  messageMap().OnControl(CBN_SELCHANGE, kNumDlgType, [this] { OnTypeChange(); });
  messageMap().OnControl(EN_CHANGE, kNumDlgNumber, [this] { UpdateCounters(); });
  messageMap().OnControl(EN_CHANGE, kNumDlgName, [this] { UpdateCounters(); });
  messageMap().OnControl(EN_CHANGE, kPosition, [this] { UpdateMarker(); });
  messageMap().OnCommand(kFreeOnly, [this] { OnFreeOnly(); });
  messageMap().OnCommand(kAdd, [this] { End(true); });
  messageMap().OnCommand(kNewUser, [this] { OnNewUser(); });
  messageMap().OnCommand(kModifyUser, [this] { OnModifyUser(); });
  // A double click on "<No user>" ends up here too; OnModifyUser returns at once because
  // SelectedUser gives null for that row.
  messageMap().OnNotify(NM_DBLCLK, kNumDlgUserList, [this](NotifyHeader&, plat::LResult&) { OnModifyUser(); });
  // The full-name heading again flips last and first name; the other sorts by company.
  messageMap().OnNotify(LVN_COLUMNCLICK, kNumDlgUserList, [this](NotifyHeader& header, plat::LResult&) {
    const int column = reinterpret_cast<ListViewNotify&>(header).iSubItem;
    if (column == 0) {
      // Coming back from the company order, the first click on this heading keeps the former name
      // order; only a further click flips it.
      if (!m_sortByCompany) m_sortByFirstName = !m_sortByFirstName;
      m_sortByCompany = false;
    } else {
      m_sortByCompany = true;
    }
    // The chosen user is remembered as a pointer because FillUsers deletes the rows and sorts
    // anew, so the old row number may belong to someone else afterwards.
    CContact* chosen = SelectedUser();
    FillUsers();
    SelectUserRow(chosen);
  });
  // A nonzero result for UDN_DELTAPOS keeps the spin control from moving its own value; OnSpin
  // works out the next position instead.
  messageMap().OnNotify(UDN_DELTAPOS, kSpin, [this](NotifyHeader& header, plat::LResult& result) {
    OnSpin(reinterpret_cast<UpDownNotify&>(header).iDelta);
    result = 1;  // the position lives in the edit
  });
  messageMap().OnNotify(LVN_ITEMCHANGED, kNumDlgUserList, [this](NotifyHeader& header, plat::LResult&) {
    const auto& n = reinterpret_cast<ListViewNotify&>(header);
    // The list sends this message for focus changes and deselection as well. Only the step from
    // unselected to selected counts, which SelectUserRow also causes from code.
    if ((n.uNewState & LVIS_SELECTED) != 0 && (n.uOldState & LVIS_SELECTED) == 0) OnUserChange();
  });
}

bool CAddNumberDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (m_captionId == kPropertiesCaption) SetWindowText("Number properties");
  (void)storageImages_.Create(kNumDlgStorageBitmap, 16, 1, RGB(255, 0, 255));
  (void)typeImages_.Create(kNumDlgTypeBitmap, 24, 1, RGB(255, 0, 255));
  (void)Item<SpinButton>(kSpin);  // attached, so its arrows report
  FillLocations();
  FillTypes();
  // FillUsers dereferences document_ without a check, so this flag must stay false when there is
  // no document. SelectedUser relies on it too, to know whether the list or m_user holds the
  // answer.
  userSection_ = document_ != nullptr && document_->IsManageUsers() && !phone_.vCardContacts;
  if (userSection_) FillUsers();
  else HideUserSection();

  if (m_entry != nullptr) {
    m_number = m_entry->GetDisplayNumber();
    m_name = m_entry->GetName();
    m_location = m_entry->GetStorage();
    m_position = m_entry->GetPosition();
    // The type is used as a row index in the type combo, so a negative one becomes 0.
    m_type = std::max(0, m_entry->GetNumberType());
    // An owner that is an unnamed group counts as no user, in line with SortedUsers, which leaves
    // such groups out of the list.
    m_user = m_entry->GetOwner() != nullptr && !m_entry->GetOwner()->IsUnnamedGroup() ? m_entry->GetOwner() : nullptr;
    GetDlgItem(kAdd)->ShowWindow(SW_HIDE);
  } else {
    m_user = m_proposedUser;
    m_type = m_numberGiven ? numtype::kMobile : numtype::kMain;
    if (m_numberGiven) GetDlgItem(kAdd)->ShowWindow(SW_HIDE);
    // A new number goes to the first free SIM position, else the phone's,
    // else the computer.
    int memory = storage::kSim;
    // FindFreeSlot gets both variables to fill in; without a document the position stays -1 and
    // the number goes to the computer.
    int position = -1;
    if (document_ != nullptr) document_->FindFreeSlot(memory, position);
    else memory = storage::kComputer;
    m_location = memory;
    m_position = position;
    // For a series of numbers the search starts after the last one used: with 12 as the current
    // position, 13 taken and 14 free, the proposal is 14. If the step finds nothing, the position
    // from FindFreeSlot stands.
    if (m_startAfterCurrent && IsPhoneMemory(memory) && document_ != nullptr) {
      const int next = PhoneMemoryView(*document_, memory).Step(m_currentPosition, 1, true, nullptr);
      if (next > 0) m_position = next;
    }
    // A name given by the caller is kept; only an empty one is replaced by a generated name.
    if (m_name.empty()) m_name = GeneratedName(m_user, m_type);
  }
  // The starting place is kept because SettleConflict puts an edited number back there when its
  // user decides to leave the occupant alone.
  originalLocation_ = m_location;
  originalPosition_ = m_position;
  previousUser_ = m_user;
  previousType_ = m_type;

  auto& types = Item<ComboBoxEx>(kNumDlgType);
  (void)types.SetCurSel(m_type);
  SetDlgItemText(kNumDlgNumber, m_number);
  SetDlgItemText(kNumDlgName, m_name);
  // The combo is set first, then the rules are applied without announcing. That way opening the
  // dialog shows no limit message and does not move the number to another memory.
  SelectLocation(m_location);
  (void)ApplyLocation(m_location, false);
  if (m_entry != nullptr || m_position > 0) ShowPosition();
  if (userSection_) {
    SelectUserRow(m_user);
  }
  UpdateCounters();
  if (phone_.smsOnly) DisableEverything();
  return true;
}

// The rows depend on which memories exist, so a row number says nothing about the location.
// Without a SIM, for example, phone memory is row 1. The location code is therefore kept as item
// data, and readers of the combo must use that.
void CAddNumberDlg::FillLocations() {
  auto& combo = Item<ComboBoxEx>(kNumDlgLocation);
  combo.SetImageList(&storageImages_);
  auto add = [&](int location, int image) {
    const int row = combo.InsertItem(combo.GetCount(), LocationText(location), image);
    (void)combo.SetItemData(row, static_cast<std::uintptr_t>(location));
  };
  add(storage::kComputer, 0);
  if (document_ != nullptr && PhoneMemoryView(*document_, storage::kSim).Exists()) add(storage::kSim, 1);
  if (document_ != nullptr && PhoneMemoryView(*document_, storage::kPhone).Exists()) add(storage::kPhone, 2);
  // Contact memory is offered only if the caller asks for it, the phone keeps its contacts that
  // way and the per-contact limit is not negative.
  if (phone_.vCardContacts && phone_.caps.vCardAllowedPerContactNb >= 0 && m_offerContactMemory)
    add(storage::kVCard, kNumDlgContactMemoryImage);
}

void CAddNumberDlg::FillTypes() {
  auto& combo = Item<ComboBoxEx>(kNumDlgType);
  combo.SetImageList(&typeImages_);
  // Each type is inserted at the row equal to its code, and the rest of the dialog uses GetCurSel
  // and SetCurSel directly as the type. Sorting the rows or leaving one out would break that.
  for (int type = numtype::kMain; type <= numtype::kHomeFax; ++type) {
    // A type the sync manager has no mapping for stays selectable but gets the picture ten places
    // further on, so type 3 shows image 13.
    const bool unsupported = phone_.vCardContacts && m_location == storage::kVCard && document_ != nullptr &&
                             document_->GetSyncManager() != nullptr &&
                             !document_->GetSyncManager()->IsNumberTypeMapped(type);
    (void)combo.InsertItem(type, NumberTypeText(type), unsupported ? type + 10 : type);
  }
}

void CAddNumberDlg::FillUsers() {
  auto& list = Item<ReportList>(kNumDlgUserList);
  // The list is refilled after sorting and after editing a user, so the columns and styles are set
  // up only on the first call.
  if (list.GetColumnCount() == 0) {
    list.SetImageList(&storageImages_);
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    (void)list.InsertColumn(0, "Full name", LVCFMT_LEFT, 160);
    (void)list.InsertColumn(1, "Company", LVCFMT_LEFT, 120);
  }
  (void)list.DeleteAllItems();
  // The vector and the rows are rebuilt together and must stay in the same order. Row 0 is "<No
  // user>", so users_[0] is row 1 and users_[4] is row 5.
  users_ = SortedUsers(*document_, m_sortByCompany, m_sortByFirstName);
  (void)list.InsertItem(0, "<No user>", -1);
  for (std::size_t i = 0; i < users_.size(); ++i) {
    const CContact* c = users_[i];
    const int row = list.InsertItem(static_cast<int>(i) + 1, c->GetFullName(),
                                    c->GetStoredInVCardMemory() != 0 ? kNumDlgContactMemoryImage : -1);
    (void)list.SetItemText(row, 1, c->GetCompany());
  }
}

void CAddNumberDlg::HideUserSection() {
  for (const int id : {kUserLabel, kNumDlgUserList, kNewUser, kModifyUser}) GetDlgItem(id)->ShowWindow(SW_HIDE);
  // The dialog shrinks by the section; OK, Cancel and Add move up with it.
  const Rect list = ScreenToClient(GetDlgItem(kNumDlgUserList)->GetWindowRect());
  const Rect label = ScreenToClient(GetDlgItem(kUserLabel)->GetWindowRect());
  // The height removed runs from the top of the label to the bottom of the list plus a gap of 6.
  // With the label at 200 and the list ending at 320 this is 126.
  const int shrink = list.bottom - label.top + 6;
  for (const int id : {kAdd, IDOK, IDCANCEL}) {
    Window* button = GetDlgItem(id);
    // Child windows are moved in client coordinates while GetWindowRect answers in screen
    // coordinates, hence the conversion; the dialog's own rectangle below is used unconverted.
    const Rect r = ScreenToClient(button->GetWindowRect());
    button->MoveWindow(r.left, r.top - shrink, r.Width(), r.Height());
  }
  const Rect me = GetWindowRect();
  MoveWindow(me.left, me.top, me.Width(), me.Height() - shrink);
}

// Read-only form of the dialog for phones with smsOnly set. The handlers that enable fields test
// the same flag, so a later refresh does not open them again.
void CAddNumberDlg::DisableEverything() {
  for (const int id : {kNumDlgNumber, kNumDlgType, kNumDlgName, kNumDlgLocation, kPosition, kSpin, kFreeOnly, kNumDlgUserList, kNewUser,
                       kModifyUser, kAdd}) {
    GetDlgItem(id)->EnableWindow(false);
  }
  GetDlgItem(IDOK)->ShowWindow(SW_HIDE);
  SetDlgItemText(IDCANCEL, "&Close");
}

// Selecting a row from code sends no CBN_SELCHANGE, so OnLocationChange does not run and the
// caller has to apply the location itself. A location that is not offered falls back to row 0, the
// computer.
void CAddNumberDlg::SelectLocation(int location) {
  auto& combo = Item<ComboBoxEx>(kNumDlgLocation);
  for (int i = 0; i < combo.GetCount(); ++i) {
    if (static_cast<int>(combo.GetItemData(i)) == location) {
      (void)combo.SetCurSel(i);
      return;
    }
  }
  (void)combo.SetCurSel(0);
}

void CAddNumberDlg::OnLocationChange() {
  auto& combo = Item<ComboBoxEx>(kNumDlgLocation);
  const int row = combo.GetCurSel();
  if (row < 0) return;
  const int wanted = static_cast<int>(combo.GetItemData(row));
  // The old location is read before ApplyLocation, which overwrites m_location when it accepts.
  // After a refusal the combo already shows the new choice, so it is set back to this one.
  const int previous = m_location;
  if (!ApplyLocation(wanted, true)) {
    SelectLocation(previous);
    (void)ApplyLocation(previous, false);
  }
  UpdateCounters();
}

// Sets the location's position rules; false (nothing changed) when the
// location cannot take the number.
bool CAddNumberDlg::ApplyLocation(int location, bool announce) {
  // The limit checks below run only for a user's own choice (announce) and only with a chosen
  // contact, as the limits are counted per contact.
  CContact* user = SelectedUser();
  if (location == storage::kVCard && announce && user != nullptr && document_ != nullptr) {
    CContactMemoryRules& rules = document_->GetContactMemoryRules();
    // The probe has no number or name; the location and the type are what it brings to the rules.
    const CContactNumber probe("", "", storage::kVCard, -1, m_type);
    int limit = 0;
    if (rules.IsContactStorageFull(probe, *user, limit) != 0) {
      (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(),
                                  plat::Format("For this contact you can no longer assign %d location numbers \"%s\".",
                                               limit, LocationText(storage::kVCard)),
                                  MB_ICONEXCLAMATION);
      return false;
    }
    if (rules.IsTypeLimitReached(m_type, probe, *user, limit) != 0) {
      (void)StandardMessageBoxStr(
          this, nuvedition::GetEditionTexts(),
          plat::Format("You no longer have %d number(s) of the type \"%s\" for the contact \"%s\".", limit,
                       NumberTypeText(m_type), user->GetFullName()),
          MB_ICONEXCLAMATION);
      return false;
    }
  }
  const bool free = IsDlgButtonChecked(kFreeOnly) != 0;
  if (IsPhoneMemory(location) && document_ != nullptr) {
    PhoneMemoryView memory(*document_, location);
    const CContactNumber* skip = m_entry;
    // A position already held in this same memory is kept; on a change of memory the first free
    // one is proposed. The entry being edited is passed as skip so that its own place does not
    // count as taken.
    int position = location == m_location && m_position > 0 ? m_position : memory.FirstFree(skip);
    // This redirection needs announce, so the call below, which passes false, cannot come back
    // here and the recursion ends after one level.
    if (announce && position < 0 && free && memory.IsFull(skip)) {
      // No room: the other memory, else the computer.
      BeepNumberDlg();
      const int other = location == storage::kSim ? storage::kPhone : storage::kSim;
      PhoneMemoryView otherMemory(*document_, other);
      const int otherFree = otherMemory.FirstFree(skip);
      // With the SIM full and phone position 57 free, m_location becomes the phone and m_position
      // 57. Both are set before the nested call, which then keeps 57 instead of searching again.
      m_location = otherFree > 0 ? other : storage::kComputer;
      m_position = otherFree > 0 ? otherFree : -1;
      SelectLocation(m_location);
      return ApplyLocation(m_location, false);
    }
    // With no free position the first one is shown although it is in use; SettleConflict asks
    // about its occupant on OK.
    if (position < 0) position = memory.First();
    m_location = location;
    m_position = position;
    auto& spin = Item<SpinButton>(kSpin);
    spin.SetRange(memory.First(), memory.Last());
    spin.SetPos(position);
    GetDlgItem(kPosition)->EnableWindow(!phone_.smsOnly);
    GetDlgItem(kSpin)->EnableWindow(!phone_.smsOnly);
    GetDlgItem(kFreeOnly)->EnableWindow(!phone_.smsOnly);
    GetDlgItem(kNumDlgName)->EnableWindow(!phone_.smsOnly);
    ShowPosition();
    return true;
  }
  m_location = location;
  if (location == storage::kVCard) {
    // In contact memory the position belongs to the contact as a whole, so it comes from the user
    // and not from a search for a free place.
    m_position = user != nullptr ? user->GetVCardPosition() : -1;
    const bool editable = phone_.vCardIndexed && !phone_.smsOnly;
    GetDlgItem(kPosition)->EnableWindow(editable);
    GetDlgItem(kSpin)->EnableWindow(editable);
    GetDlgItem(kNumDlgName)->EnableWindow(false);
    if (m_position > 0) ShowPosition();
    else SetDlgItemText(kPosition, "");
  } else {
    // Numbers kept on the computer have no position: -1 is stored and the position controls are
    // emptied and disabled.
    m_position = -1;
    for (const int id : {kPosition, kSpin, kFreeOnly}) GetDlgItem(id)->EnableWindow(false);
    GetDlgItem(kNumDlgName)->EnableWindow(!phone_.smsOnly);
    SetDlgItemText(kPosition, "");
  }
  UpdateMarker();
  return true;
}

void CAddNumberDlg::ShowPosition() {
  SetDlgItemText(kPosition, m_position > 0 ? std::to_string(m_position) : std::string());
  UpdateMarker();
}

// Returns 0 for anything that is not a usable position: empty text, a sign or letter ("12a"), or
// more than six digits. The length limit also keeps std::stoi from throwing on overflow, as 999999
// is the largest value it gets.
int CAddNumberDlg::ReadPosition() {
  const std::string text = GetDlgItemText(kPosition);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6) return 0;
  return std::stoi(text);
}

void CAddNumberDlg::UpdateMarker() {
  bool used = false;
  // The marker follows the text in the edit and not m_position, because typed digits reach
  // m_position only in Validate. The entry being edited does not count as a user of its own
  // position.
  if (IsPhoneMemory(m_location) && document_ != nullptr) {
    used = PhoneMemoryView(*document_, m_location).IsUsed(ReadPosition(), m_entry);
  }
  GetDlgItem(kUsedMarker)->ShowWindow(used ? SW_SHOW : SW_HIDE);
}

void CAddNumberDlg::OnSpin(int delta) {
  if (!IsPhoneMemory(m_location) || document_ == nullptr) return;
  PhoneMemoryView memory(*document_, m_location);
  // A typed position is the starting point; m_position serves only when the edit holds nothing
  // usable.
  const int from = ReadPosition() > 0 ? ReadPosition() : m_position;
  // Only the direction of the delta matters, so an accelerated delta of 5 still moves one step. A
  // result of 0 or less means there is nowhere to go, and the position stays.
  const int next = memory.Step(from, delta > 0 ? 1 : -1, IsDlgButtonChecked(kFreeOnly) != 0, m_entry);
  if (next <= 0) return;
  m_position = next;
  ShowPosition();
}

void CAddNumberDlg::OnFreeOnly() {
  // Clearing the box changes nothing. Checking it moves on only if the shown position is taken, so
  // a free position the user typed is kept.
  if (IsDlgButtonChecked(kFreeOnly) == 0 || !IsPhoneMemory(m_location) || document_ == nullptr) return;
  PhoneMemoryView memory(*document_, m_location);
  const int position = ReadPosition();
  if (!memory.IsUsed(position, m_entry)) return;
  const int next = memory.Step(position, 1, true, m_entry);
  if (next > 0) {
    m_position = next;
    ShowPosition();
  }
}

void CAddNumberDlg::OnTypeChange() {
  const int type = Item<ComboBoxEx>(kNumDlgType).GetCurSel();
  if (type < 0) return;
  CContact* user = SelectedUser();
  if (user != nullptr && m_location == storage::kVCard && document_ != nullptr &&
      document_->GetSyncManager() != nullptr && !document_->GetSyncManager()->IsNumberTypeMapped(type)) {
    const std::string text = plat::Format(
        "Type \"%s\" is not currently associated with a type supported by the modem.. If you continue, the number "
        "will not be synchronized.",
        NumberTypeText(type));
    if (StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), text, MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
      (void)Item<ComboBoxEx>(kNumDlgType).SetCurSel(m_type);
      return;
    }
  }
  const std::string name = GetDlgItemText(kNumDlgName);
  // A name is replaced only when it is empty or still equals the one generated for the old type; a
  // name typed by hand survives. The comparison needs the old m_type, so the assignment must come
  // after it.
  if (name.empty() || name == GeneratedName(user, m_type)) SetDlgItemText(kNumDlgName, GeneratedName(user, type));
  m_type = type;
  previousType_ = type;
  UpdateCounters();
}

void CAddNumberDlg::OnUserChange() {
  CContact* user = SelectedUser();
  const int row = Item<ReportList>(kNumDlgUserList).GetNextItem(-1, LVNI_SELECTED);
  // Row 0 is "<No user>", which has no contact to modify.
  GetDlgItem(kModifyUser)->EnableWindow(row > 0 && !phone_.smsOnly);
  const std::string name = GetDlgItemText(kNumDlgName);
  // The same rule as for a type change, measured against the user chosen before. previousUser_
  // must be updated last, or a generated name would be taken for a typed one and stay. Choosing
  // "<No user>" clears a generated name.
  if (name.empty() || name == GeneratedName(previousUser_, m_type)) SetDlgItemText(kNumDlgName, GeneratedName(user, m_type));
  previousUser_ = user;
}

void CAddNumberDlg::SelectUserRow(const CContact* user) {
  auto& list = Item<ReportList>(kNumDlgUserList);
  // Null, or a user who is not in the list, selects row 0.
  int row = 0;
  for (std::size_t i = 0; i < users_.size(); ++i) {
    if (users_[i] == user) row = static_cast<int>(i) + 1;
  }
  (void)list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  GetDlgItem(kModifyUser)->EnableWindow(row > 0 && !phone_.smsOnly);
}

// A new user, prefilled from the number being entered; it joins the list
// and is chosen.
void CAddNumberDlg::OnNewUser() {
  if (document_ == nullptr) return;
  const CContactNumber probe(GetDlgItemText(kNumDlgName), GetDlgItemText(kNumDlgNumber), m_location, ReadPosition(),
                             std::max(0, Item<ComboBoxEx>(kNumDlgType).GetCurSel()));
  CContactDlg editor(document_, phone_, this);
  bool changed = false;
  CContact* user = editor.RunNew(changed, const_cast<CContactNumber*>(&probe), nullptr, false);
  // After a restore no record pointer may be used any more, so this test comes before user is
  // looked at.
  if (editor.DocumentRestored()) return EndAfterRestore();
  if (user == nullptr) return;
  m_usersChanged = true;
  document_->RefreshViews(DocumentPart::Contacts);
  // The new user has to be in users_ before SelectUserRow can find the row.
  FillUsers();
  SelectUserRow(user);
}

void CAddNumberDlg::OnModifyUser() {
  CContact* user = SelectedUser();
  if (user == nullptr || document_ == nullptr) return;
  CContactDlg editor(document_, phone_, this);
  bool changed = false;
  if (editor.RunEdit(changed, *user) != 0 && changed) {
    m_usersChanged = true;
    document_->RefreshViews(DocumentPart::Contacts);
  }
  if (editor.DocumentRestored()) return EndAfterRestore();
  // The list is filled again because an edited name or company can move the user to another row.
  FillUsers();
  SelectUserRow(user);
}

// The editor's Cancel put the document back through its undo: the entries
// and users this dialog points at are gone, so it ends as cancelled.
void CAddNumberDlg::EndAfterRestore() {
  m_documentRestored = true;
  EndDialog(IDCANCEL);
}

CContact* CAddNumberDlg::SelectedUser() {
  // Without the list the owner settled in OnInitDialog stays in force.
  if (!userSection_) return m_user;
  const int row = Item<ReportList>(kNumDlgUserList).GetNextItem(-1, LVNI_SELECTED);
  // No selection gives -1 and "<No user>" gives 0; both mean no user.
  if (row <= 0 || row > static_cast<int>(users_.size())) return nullptr;
  return users_[static_cast<std::size_t>(row) - 1];
}

std::string CAddNumberDlg::GeneratedName(const CContact* user, int type) const {
  if (user == nullptr || user->IsUnnamedGroup()) return {};
  // A number that already belongs to this user with this type keeps its own counter. If it is the
  // user's second and the next free counter is 3, the name is built with 2, so it is not
  // renumbered merely by being edited.
  int counter = user->NextFreeCounter(type);
  if (m_entry != nullptr && m_entry->GetOwner() == user && m_entry->GetNumberType() == type)
    counter = m_entry->GetTypeCounter();
  return user->GetPhoneEntryName(type, counter);
}

void CAddNumberDlg::UpdateCounters() {
  std::string numberText;
  std::string nameText;
  // Only SIM and phone memory have these length limits; for the computer and contact memory both
  // texts are cleared.
  if (IsPhoneMemory(m_location)) {
    const PhonebookLimits limits = GetPhonebookLimits();
    numberText = contactrules::NotStoredText(
        contactrules::NumberCharsNotStored(GetDlgItemText(kNumDlgNumber), limits.MaxNumberFor(m_location)));
    nameText = contactrules::NotStoredText(
        contactrules::NameCharsNotStored(GetDlgItemText(kNumDlgName), limits.MaxNameFor(m_location), limits.UsesUcs2()));
  }
  SetDlgItemText(kNumberCounter, numberText);
  SetDlgItemText(kNameCounter, nameText);
}

bool CAddNumberDlg::Validate() {
  std::string number = GetDlgItemText(kNumDlgNumber);
  // Characters past the limit are cut without a message: of 35 typed, the first 31 are kept.
  if (number.size() > kNumDlgMaxNumberChars) number.resize(kNumDlgMaxNumberChars);
  // A number without a single dial character ("abc") is no number a phone
  // can hold: it would be written to the phone as an empty entry.
  if (HoldsCharactersNotDialled(number)) {
    // Letters would be dropped and another number stored than the one typed.
    // The focus goes to the number first, so that it comes back there.
    GetDlgItem(kNumDlgNumber)->SetFocus();
    (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), contactrules::NumberNotDialledText(number),
                                MB_OK | MB_ICONEXCLAMATION);
    GetDlgItem(kNumDlgNumber)->SetFocus();
    return false;
  }
  // The cleaning works on a copy used only for the test, so m_number keeps the text as it was
  // typed.
  std::string dialable = number;
  if (!CleanDialString(dialable)) {
    BeepNumberDlg();
    GetDlgItem(kNumDlgNumber)->SetFocus();
    return false;
  }
  CContact* user = SelectedUser();
  int position = ReadPosition();
  // An indexed contact memory holds the whole contact at one position, so a number cannot be given
  // a place other than its contact's.
  if (m_location == storage::kVCard && phone_.vCardIndexed && user != nullptr && user->GetVCardPosition() != position) {
    BeepNumberDlg();
    return false;
  }
  if (m_location == storage::kComputer) position = -1;
  const bool positioned = IsPhoneMemory(m_location) || (m_location == storage::kVCard && phone_.vCardIndexed);
  // ReadPosition answers 0 for empty or malformed text, so this test catches those as well as a
  // typed 0.
  if (positioned && position <= 0) {
    BeepNumberDlg();
    GetDlgItem(kPosition)->SetFocus();
    return false;
  }
  std::string name = GetDlgItemText(kNumDlgName);
  const int type = std::max(0, Item<ComboBoxEx>(kNumDlgType).GetCurSel());
  // An empty name can be made up from the user; without a user there is nothing to build it from.
  if (name.empty()) {
    if (user == nullptr) {
      BeepNumberDlg();
      GetDlgItem(kNumDlgName)->SetFocus();
      return false;
    }
    name = GeneratedName(user, type);
  }
  // The outputs are written only after every check has passed, so a rejected attempt leaves the
  // earlier values in place.
  m_number = number;
  m_name = name;
  m_position = m_location == storage::kVCard && !phone_.vCardIndexed ? -1 : position;
  m_type = type;
  m_user = user;
  return true;
}

// A SIM or phone position someone else holds: the user decides in 169.
bool CAddNumberDlg::SettleConflict() {
  if (!IsPhoneMemory(m_location) || document_ == nullptr) return true;
  PhoneMemoryView memory(*document_, m_location);
  // The edited entry is skipped, so saving it at its own position is no conflict.
  CContactNumber* occupant = memory.Occupant(m_position, m_entry);
  if (occupant == nullptr) return true;
  PositionConflict conflict;
  conflict.occupant = occupant;
  conflict.newNumber = m_entry == nullptr;
  conflict.sim = m_location == storage::kSim;
  conflict.position = m_position;
  conflict.formerStorage = originalLocation_;
  conflict.formerPosition = originalPosition_;
  conflict.firstFree = memory.FirstFree(m_entry, m_position);
  conflict.nextFree = memory.Step(m_position, 1, true, m_entry);
  // A search that ends where it began found no other free position, which the dialog is told as
  // -1.
  if (conflict.nextFree == m_position) conflict.nextFree = -1;
  const int other = conflict.sim ? storage::kPhone : storage::kSim;
  conflict.otherFirstFree = PhoneMemoryView(*document_, other).FirstFree(nullptr);
  CChangePositionDlg dlg(conflict, this);
  // Cancelling the question returns false, so End stops and the number dialog stays open with its
  // input.
  if (dlg.DoModal() != IDOK) return false;
  using contactrules::ConflictChoice;
  // The occupant stays where it is and the number gives way: a new one goes to the computer, an
  // edited one returns to its starting place.
  if (dlg.m_choice == ConflictChoice::KeepOrComputer) {
    if (m_entry == nullptr) {
      m_location = storage::kComputer;
      m_position = -1;
    } else {
      m_location = originalLocation_;
      m_position = originalPosition_;
    }
    return true;
  }
  const auto [storage, position] = CChangePositionDlg::OccupantPlace(conflict, dlg.m_choice);
  // The snapshot has to come before the occupant is changed, or undo would bring back the moved
  // position.
  if (!m_undoHeld) document_->TakeUndoSnapshot(true);
  occupant->SetStorage(storage);
  occupant->SetPosition(position);
  document_->SetContactsModified(true);
  m_occupantMoved = true;
  return true;
}

void CAddNumberDlg::End(bool add) {
  // SettleConflict works with the m_position that Validate has just stored, so the order matters.
  // Both buttons close with IDOK, and m_addPressed tells the caller which one it was.
  if (!Validate()) return;
  if (!SettleConflict()) return;
  m_addPressed = add;
  EndDialog(IDOK);
}

void CAddNumberDlg::OnOK() { End(false); }

}  // namespace dravinsel
