/*
 * Shows progress for work that runs in the caller's own loop. Title, animation and range have to
 * be set before Show, because they are applied while the window is created. Step pumps the waiting
 * messages, so a Cancel runs OnCancel inside Step, which then answers false. created_ stays true
 * after a Cancel, which is why the window itself is tested too.
 */
#include "connect/app/dialogs/WaitDlg.h"

#include "platform/ui/Animation.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/ProgressBar.h"
#include "ui_WaitDlg.h"

namespace nuvgprs {

CWaitDlg::CWaitDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::WaitDlg>(kTemplateId), parent), parent_(parent) {}

CWaitDlg::~CWaitDlg() { Close(); }

bool CWaitDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (!title_.empty()) SetWindowText(title_);
  if (animationId_ != 0) (void)Item<plat::ui::Animation>(kAnimation).Open(animationId_);
  if (HasRange()) {
    Item<plat::ui::ProgressBar>(kProgress).SetRange32(low_, high_);
  } else {
    GetDlgItem(kProgress)->ShowWindow(plat::ui::SW_HIDE);
  }
  CenterWindow(parent_);
  return true;
}

bool CWaitDlg::Show(bool disableParent) {
  created_ = Create(parent_);
  if (created_) {
    ShowWindow(plat::ui::SW_SHOW);
    if (disableParent && parent_ != nullptr && parent_->IsWindowVisible()) {
      parent_->EnableWindow(false);
      EnableWindow(true);
      parentDisabled_ = true;
    }
  }
  goOn_ = true;
  return created_;
}

bool CWaitDlg::Step(std::optional<std::string_view> text, int position) {
  if (!created_ || !IsWindow()) return goOn_;
  if (text) SetDlgItemText(kActionText, *text);
  if (position >= 0) {
    // Kept even when the bar does not move: with the range 0 to 16, position 20 is remembered
    // while the bar stays put.
    lastPos_ = position;
    if (HasRange() && position >= low_ && position <= high_) (void)Item<plat::ui::ProgressBar>(kProgress).SetPos(position);
  }
  // One round of what is waiting: a Cancel found there ends the round.
  if (goOn_) plat::ui::PumpWaitingMessages();
  return goOn_;
}

void CWaitDlg::EnableCancel(bool enable) {
  if (enable == cancelEnabled_) return;
  cancelEnabled_ = enable;
  if (IsWindow() && FindControl(plat::ui::IDCANCEL) != nullptr) GetDlgItem(plat::ui::IDCANCEL)->EnableWindow(enable);
}

void CWaitDlg::EnableParentAgain() {
  if (parentDisabled_ && parent_ != nullptr) parent_->EnableWindow(true);
  // Cleared so that Close after a Cancel does not enable the parent a second time.
  parentDisabled_ = false;
}

void CWaitDlg::OnCancel() {
  if (!cancelEnabled_) return;
  goOn_ = false;
  EnableParentAgain();
  DestroyWindow();
}

void CWaitDlg::Close() {
  if (!created_) return;
  EnableParentAgain();
  if (IsWindow()) DestroyWindow();
  created_ = false;
}

}  // namespace nuvgprs
