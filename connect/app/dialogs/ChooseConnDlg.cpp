/*
 * Fills a combo box with the application's profiles and turns the position chosen into a result
 * for the caller. The names are added in OnInitDialog in profile order, and OnOK relies on that
 * order to get from position back to index. The profiles must therefore not be added, removed or
 * reordered while either dialog is open.
 */
#include "connect/app/dialogs/ChooseConnDlg.h"

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/records/ProfileRecord.h"
#include "platform/text/Format.h"
#include "platform/ui/ComboBox.h"
#include "ui_ChooseConnDlg.h"
#include "ui_DefaultConnDlg.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kChooseNoPreviousConnection = 5001;
constexpr std::uint32_t kChooseDefaultProfileEntry = 7040;

void AddProfileNames(CNUVGPRSApp& app, plat::ui::ComboBox& list) {
  for (int i = 0; i < app.GetProfileCount(); ++i) list.AddString(ProfileText(app.GetProfile(i).szName));
}

}  // namespace

CChooseConnDlg::CChooseConnDlg(CNUVGPRSApp& app, std::string profileName, std::string shortcutName,
                               plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::ChooseConnDlg>(kTemplateId), parent),
      app_(app),
      profileName_(std::move(profileName)),
      shortcutName_(std::move(shortcutName)) {}

bool CChooseConnDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  auto& list = Item<plat::ui::ComboBox>(kList);
  // These two entries must stay first and in this order, because OnOK tells them by position.
  list.AddString(LoadAppText(kChooseNoPreviousConnection));
  list.AddString(LoadAppText(kChooseDefaultProfileEntry));
  AddProfileNames(app_, list);
  (void)list.SetCurSel(0);
  // The control's template text is itself the format, so it is read before being replaced; the
  // profile name comes first, then the shortcut's.
  SetDlgItemText(kText, plat::Format(GetDlgItemText(kText), profileName_, shortcutName_));
  return true;
}

void CChooseConnDlg::OnOK() {
  const int position = Item<plat::ui::ComboBox>(kList).GetCurSel();
  // Nothing selected (-1) counts as no connection, like position 0. Position 4 gives profile 2,
  // after the two fixed entries.
  m_nResult = position <= 0 ? kNoConnection : position == 1 ? kDefaultConnection : position - 2;
  EndDialog(plat::ui::IDOK);
}

CDefaultConnDlg::CDefaultConnDlg(CNUVGPRSApp& app, std::string shortcutName, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::DefaultConnDlg>(kTemplateId), parent),
      app_(app),
      shortcutName_(std::move(shortcutName)) {}

bool CDefaultConnDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  auto& list = Item<plat::ui::ComboBox>(kList);
  AddProfileNames(app_, list);
  (void)list.SetCurSel(0);
  SetDlgItemText(kText, plat::Format(GetDlgItemText(kText), shortcutName_));
  return true;
}

void CDefaultConnDlg::OnOK() {
  // Without any profile there is nothing to choose: the dialog stays.
  const int position = Item<plat::ui::ComboBox>(kList).GetCurSel();
  if (position < 0) return;
  // No fixed entries come first here, so the position is already the profile's index.
  m_nResult = position;
  EndDialog(plat::ui::IDOK);
}

}  // namespace nuvgprs
