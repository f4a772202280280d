#pragma once
// "Assign the selected number(s)to:" (dialog 160): no user, a new user, or
// the user selected in the list (the document's users after the unnamed
// group, full name and company, sorted as in the number dialog). Choosing a
// user in the list switches to "Selected user"; OK with "Selected user" and
// no user selected beeps and stays.
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CGSMSyncDoc;
class CContact;

class CAssignUserDlg : public plat::ui::Dialog {
 public:
  enum Choice { kNoUser = 0, kNewUser = 1, kSelectedUser = 2 };
  explicit CAssignUserDlg(CGSMSyncDoc* document, plat::ui::Window* parent = nullptr);

  bool m_sortByCompany = false;
  bool m_sortByFirstName = false;
  Choice m_choice = kNewUser;
  CContact* m_user = nullptr;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CGSMSyncDoc* document_;
  std::vector<CContact*> users_;
  plat::ui::ImageList images_;
};

// The document's users (the unnamed group left out) in the number dialogs'
// order: by full name (last name, or first name when asked, then the full
// name), or by company first.
[[nodiscard]] std::vector<CContact*> SortedUsers(const CGSMSyncDoc& document, bool byCompany, bool byFirstName);

}  // namespace dravinsel
