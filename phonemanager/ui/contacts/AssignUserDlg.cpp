/*
 * Sorts the document's contacts for display and runs the dialog that picks no user, a new user or
 * one from the list. The number dialog uses the same sorted list. OnInitDialog fills users_ and
 * the rows in parallel, and OnOK turns the checked radio button and the selected row into m_choice
 * and m_user. The contact pointers are borrowed from the document, which keeps owning them.
 */
#include "phonemanager/ui/contacts/AssignUserDlg.h"

#include <algorithm>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "platform/text/CaseMapping.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ReportList.h"
#include "ui_AssignUserDlg.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

// The three radio ids must stay consecutive, as the group is addressed by its first and last id.
constexpr int kNoUserRadio = 1001;
constexpr int kNewUserRadio = 1002;
constexpr int kSelectedRadio = 1003;
constexpr int kAssignUserList = 1054;
constexpr int kMobileContactImage = 20;

}  // namespace

std::vector<CContact*> SortedUsers(const CGSMSyncDoc& document, bool byCompany, bool byFirstName) {
  std::vector<CContact*> users;
  for (const auto& contact : document.contacts()) {
    if (!contact->IsUnnamedGroup()) users.push_back(contact.get());
  }
  auto nameKey = [byFirstName](const CContact* c) {
    // The \x01 sorts before printable characters, so "LEE" comes before "LEES" whatever follows.
    // The full name behind it decides between equal names.
    return plat::AnsiUpper((byFirstName ? c->GetFirstName() : c->GetLastName()) + "\x01" + c->GetFullName());
  };
  std::stable_sort(users.begin(), users.end(), [&](const CContact* a, const CContact* b) {
    if (byCompany) {
      // Equal companies, including two empty ones, fall through to the name order; contacts
      // without a company come first.
      const int c = plat::AnsiUpper(a->GetCompany()).compare(plat::AnsiUpper(b->GetCompany()));
      if (c != 0) return c < 0;
    }
    return nameKey(a) < nameKey(b);
  });
  return users;
}

CAssignUserDlg::CAssignUserDlg(CGSMSyncDoc* document, Window* parent)
    : Dialog(UiTemplate<Ui::AssignUserDlg>(160), parent), document_(document) {
  messageMap().OnNotify(LVN_ITEMCHANGED, kAssignUserList, [this](NotifyHeader& header, plat::LResult&) {
    const auto& n = reinterpret_cast<ListViewNotify&>(header);
    // Picking a row also checks the matching radio button.
    if ((n.uNewState & LVIS_SELECTED) != 0) CheckRadioButton(kNoUserRadio, kSelectedRadio, kSelectedRadio);
  });
}

bool CAssignUserDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  auto& list = Item<ReportList>(kAssignUserList);
  (void)images_.Create(131, 16, 1, RGB(255, 0, 255));
  list.SetImageList(&images_);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  (void)list.InsertColumn(0, "Full name", LVCFMT_LEFT, 200);
  (void)list.InsertColumn(1, "Company", LVCFMT_LEFT, 140);
  if (document_ != nullptr) users_ = SortedUsers(*document_, m_sortByCompany, m_sortByFirstName);
  else GetDlgItem(kAssignUserList)->EnableWindow(false);
  // Row and index are equal here, with no "<No user>" row in front.
  for (std::size_t i = 0; i < users_.size(); ++i) {
    const int row = list.InsertItem(static_cast<int>(i), users_[i]->GetFullName(),
                                    users_[i]->GetStoredInVCardMemory() != 0 ? kMobileContactImage : -1);
    (void)list.SetItemText(row, 1, users_[i]->GetCompany());
  }
  CheckRadioButton(kNoUserRadio, kSelectedRadio, kNewUserRadio);
  return true;
}

void CAssignUserDlg::OnOK() {
  const int checked = GetCheckedRadioButton(kNoUserRadio, kSelectedRadio);
  const int row = Item<ReportList>(kAssignUserList).GetNextItem(-1, LVNI_SELECTED);
  // "Selected user" without a row beeps and stays open; this check also keeps the index below
  // within users_.
  if (checked == kSelectedRadio && (row < 0 || row >= static_cast<int>(users_.size()))) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  m_choice = checked == kNoUserRadio ? kNoUser : checked == kSelectedRadio ? kSelectedUser : kNewUser;
  m_user = m_choice == kSelectedUser ? users_[static_cast<std::size_t>(row)] : nullptr;
  EndDialog(IDOK);
}

}  // namespace dravinsel
