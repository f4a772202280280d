/*
 * Lists the document's numbers and leaves the user's choice as selection flags on the number
 * objects themselves. The caller sets the public members before the dialog opens, since
 * OnInitDialog reads them to choose the mode, the check box and the contacts. Fill rebuilds the
 * list and rows_ in step, and OnOK depends on that to turn a row index back into an entry. The
 * entries belong to the document's contacts, so these must not change while the dialog is open.
 */
#include "phonemanager/ui/contacts/SelectNumbersDlg.h"

#include <QAbstractItemView>

#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "platform/ui/ReportList.h"
#include "ui_SelectNumbersDlg.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

constexpr int kPrompt = 1005;
constexpr int kPickList = 1054;
constexpr int kModemOnly = 1006;
constexpr const char* kDisplayMobileValue = "DisplayMobile";

// Used both for the inserted item and for the drawing rule, so the two agree. Other storages fall
// back to picture 0.
int SelectRowImage(const CContactNumber& entry) {
  switch (entry.GetStorage()) {
    case storage::kSim: return 1;
    case storage::kPhone: return 2;
    case storage::kVCard: return 20;
    default: return 0;
  }
}

// A position of 0 or less is not shown, even for a SIM entry.
bool SelectRowPositioned(const CContactNumber& entry) {
  const int storage = entry.GetStorage();
  return (storage == storage::kSim || storage == storage::kPhone || storage == storage::kVCard) &&
         entry.GetPosition() > 0;
}

}  // namespace

CSelectNumbersDlg::CSelectNumbersDlg(CGSMSyncDoc* document, CPhoneProfile* profile, Window* parent)
    : Dialog(UiTemplate<Ui::SelectNumbersDlg>(194), parent), document_(document), profile_(profile) {
  messageMap().OnCommand(kModemOnly, [this] { OnModemOnly(); });
  messageMap().OnNotify(NM_DBLCLK, kPickList, [this](NotifyHeader&, plat::LResult&) { OnOK(); });
}

bool CSelectNumbersDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // Restricting the list to one contact forces single mode; the member itself is changed because
  // OnOK reads it again.
  if (m_single || m_onlyContact != nullptr) {
    m_single = true;
    SetDlgItemText(kPrompt, "Select a number:");
  }
  auto& list = Item<ReportList>(kPickList);
  (void)images_.Create(131, 16, 1, RGB(255, 0, 255));
  list.SetImageList(&images_);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  (void)list.InsertColumn(0, "Pos.", LVCFMT_LEFT, 60);
  (void)list.InsertColumn(1, "Phonebook entry", LVCFMT_LEFT, 180);
  (void)list.InsertColumn(2, "Number", LVCFMT_LEFT, 140);
  CNumberRowList::Rules rules;
  using Column = CNumberRowList::Column;
  rules.columns = {Column::Position, Column::Name, Column::Number};
  rules.image = [](const CContactNumber& e) { return SelectRowImage(e); };
  rules.positioned = [](const CContactNumber& e) { return SelectRowPositioned(e); };
  // The type rule captures this pointer, which must stay valid while rows are drawn. Without a
  // sync manager the rule stays empty and no number is marked as unsupported.
  const IDocumentSync* sync = document_ != nullptr ? document_->GetSyncManager() : nullptr;
  if (sync != nullptr) rules.typeMapped = [sync](int type) { return sync->IsNumberTypeMapped(type); };
  (void)numberRows_.Take(*this, kPickList, images_, std::move(rules));
  if (m_single) {
    if (auto* view = qobject_cast<QAbstractItemView*>(list.widget())) view->setSelectionMode(QAbstractItemView::SingleSelection);
  }
  bool modemOnly = false;
  if (profile_ != nullptr) {
    // Only the exact text "1" checks the box; without a profile it starts unchecked.
    modemOnly = profile_->ReadString(kDisplayMobileValue) == "1";
    if (!modemOnly) (void)profile_->WriteString(kDisplayMobileValue, "0");
  }
  CheckDlgButton(kModemOnly, modemOnly ? 1 : 0);
  // Besides hiding the box, this unchecks it, so a stored "1" cannot filter the list by a setting
  // the user doesn't see. The profile's value stays as it is.
  if (m_fromContactEditor) {
    // The list takes the check box's room.
    Window* box = GetDlgItem(kModemOnly);
    const Rect boxRect = ScreenToClient(box->GetWindowRect());
    box->ShowWindow(SW_HIDE);
    CheckDlgButton(kModemOnly, 0);
    Window* view = GetDlgItem(kPickList);
    const Rect r = ScreenToClient(view->GetWindowRect());
    // The list grows down to the box's lower edge: with its top at 10 and the box ending at 220,
    // the height becomes 210.
    view->MoveWindow(r.left, r.top, r.Width(), boxRect.bottom - r.top);
  }
  // Covers all contacts, including those the list leaves out, so no flag from an earlier use
  // survives. Cancelling therefore leaves nothing selected.
  if (document_ != nullptr) {
    for (const auto& contact : document_->contacts()) {
      for (int i = 0; i < contact->GetNumberCount(); ++i) contact->GetNumber(i).SetSelected(false);
    }
  }
  Fill();
  return true;
}

void CSelectNumbersDlg::Fill() {
  auto& list = Item<ReportList>(kPickList);
  (void)list.DeleteAllItems();
  // Emptied together with the list, before the early return, so that no pointer outlasts its row.
  rows_.clear();
  if (document_ == nullptr) return;
  const bool modemOnly = IsDlgButtonChecked(kModemOnly) != 0;
  for (const auto& contact : document_->contacts()) {
    // Contacts are compared by address. If the same contact is both the only one and the excluded
    // one, the list stays empty.
    if (m_onlyContact != nullptr && contact.get() != m_onlyContact) continue;
    if (contact.get() == m_excludedContact) continue;
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      CContactNumber& entry = contact->GetNumber(i);
      if (entry.IsPlaceholder()) continue;
      if (modemOnly && entry.GetNumberType() != numtype::kMobile) continue;
      // Appending at the end makes the row number equal to the entry's index in rows_.
      const int row = list.InsertItem(list.GetItemCount(),
                                      SelectRowPositioned(entry) ? std::to_string(entry.GetPosition()) : "",
                                      SelectRowImage(entry));
      (void)list.SetItemText(row, 1, entry.GetName());
      (void)list.SetItemText(row, 2, entry.GetDisplayNumber());
      (void)list.SetItemData(row, reinterpret_cast<std::uintptr_t>(&entry));
      rows_.push_back(&entry);
    }
  }
}

// Stores the new state first, then refills; the rebuilt list has lost any selection made before.
void CSelectNumbersDlg::OnModemOnly() {
  if (profile_ != nullptr) (void)profile_->WriteString(kDisplayMobileValue, IsDlgButtonChecked(kModemOnly) ? "1" : "0");
  Fill();
}

void CSelectNumbersDlg::OnOK() {
  auto& list = Item<ReportList>(kPickList);
  // Stays null when no row qualifies, yet the dialog still ends with IDOK, so a caller must be
  // ready for that.
  m_chosen = nullptr;
  for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
    const unsigned state = list.GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
    // Single mode compares both bits at once: a row that is only selected or only focused does not
    // count.
    const bool chosen = m_single ? state == (LVIS_SELECTED | LVIS_FOCUSED) : (state & LVIS_SELECTED) != 0;
    if (!chosen) continue;
    rows_[static_cast<std::size_t>(row)]->SetSelected(true);
    if (m_single && m_chosen == nullptr) m_chosen = rows_[static_cast<std::size_t>(row)];
  }
  EndDialog(IDOK);
}

}  // namespace dravinsel
