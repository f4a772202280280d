/*
 * Shows a message with an icon, a matching sound and a check box whose state can be kept as a
 * profile setting. The text and the box travel through the data exchange members, and a click on
 * the box is stored at once rather than when the dialog closes.
 */
#include "phonemanager/shell/dialogs/NoticeDlg.h"

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"
#include "platform/ui/Beep.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/StaticControl.h"
#include "ui_NoticeDlg.h"

namespace dravinsel {
namespace {

constexpr int kText = 1161;
constexpr int kIcon = 1162;
constexpr int kCheckBox = 1016;
constexpr std::uint32_t kAppTitle = 57344;

}  // namespace

CNoticeDlg::CNoticeDlg(MainFrameServices& parent, std::string message, int iconKind, std::string settingName)
    : Dialog(plat::ui::UiTemplate<Ui::NoticeDlg>(207), parent.MainWindow()),
      frame_(parent),
      message_(std::move(message)),
      iconKind_(iconKind),
      settingName_(std::move(settingName)) {
  messageMap().OnCommand(kCheckBox, [this] { OnCheck(); });
}

bool CNoticeDlg::OnInitDialog() {
  // Filled before the base call, so that a data exchange made there already finds the message.
  m_strText = message_;
  Dialog::OnInitDialog();
  // Any kind other than question or information gets the exclamation icon and sound.
  int icon = plat::ui::IDI_EXCLAMATION;
  unsigned beep = plat::ui::MB_ICONEXCLAMATION;
  if (iconKind_ == kQuestion) {
    icon = plat::ui::IDI_QUESTION;
    beep = plat::ui::MB_ICONQUESTION;
  } else if (iconKind_ == kInformation) {
    icon = plat::ui::IDI_ASTERISK;
    beep = plat::ui::MB_ICONASTERISK;
  }
  Item<plat::ui::StaticControl>(kIcon).SetIcon(plat::ui::StandardIcon(icon));
  plat::ui::MessageBeep(beep);
  SetWindowText(frame_.EditionTexts().LoadString(kAppTitle));
  return true;
}

void CNoticeDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, kText, m_strText);
  plat::ui::DDX_Check(dx, kCheckBox, m_nCheck);
}

void CNoticeDlg::OnCheck() {
  // Brings the box's state into m_nCheck before it is used, and does so even without a setting
  // name.
  UpdateData(true);
  if (settingName_.empty()) return;
  SyncManagerServices* sync = frame_.ActiveSyncManager();
  // Clearing the box writes 0. Without an active sync manager the choice is not stored.
  if (sync != nullptr) sync->WriteProfileInt(settingName_, m_nCheck == plat::ui::BST_CHECKED ? 1 : 0);
}

}  // namespace dravinsel
