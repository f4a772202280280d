/*
 * Shows the progress of a removal in a window and carries the uninstaller's messages and beeps to
 * the platform. The window exists between CreateProgress and DestroyProgress; outside that time
 * the setters leave out the window but still handle events. Since the removal blocks this thread,
 * each setter ends by letting Qt work off its queue.
 */
#include "tools/uninstaller/ProgressWnd.h"

#include <QApplication>
#include <QWidget>

#include "platform/ui/Beep.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/UiTypes.h"
#include "ui_ProgressWnd.h"

namespace uninstaller {

CProgressWnd::CProgressWnd(std::string caption)
    : Dialog(plat::ui::UiTemplate<Ui::ProgressWnd>(kTemplateId)), caption_(std::move(caption)) {}

bool CProgressWnd::OnInitDialog() {
  Dialog::OnInitDialog();
  SetWindowText(caption_);
  // Qt hides a visible window when its flags change, so this is done here, before CreateProgress
  // shows it.
  if (QWidget* self = widget()) self->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  CenterWindow();
  auto& bar = Item<plat::ui::ProgressBar>(kBar);
  bar.SetRange32(0, 100);
  bar.SetStep(1);
  SetDlgItemText(kStep, "");
  SetDlgItemText(kItem, "");
  bar.SetPos(0);
  return true;
}

// The position wraps at 100: 99 stays 99, 100 gives 0 and 250 gives 50.
void CProgressWnd::SetPos(int position) { Item<plat::ui::ProgressBar>(kBar).SetPos(position % 100); }
void CProgressWnd::SetStep(std::string_view text) { SetDlgItemText(kStep, text); }
void CProgressWnd::SetItem(std::string_view text) { SetDlgItemText(kItem, text); }
void CProgressWnd::ShowBar(bool show) { Item<plat::ui::ProgressBar>(kBar).ShowWindow(show ? plat::ui::SW_SHOW : plat::ui::SW_HIDE); }

int CUninstallWindows::MessageBox(std::string_view text, std::string_view caption, unsigned style) {
  return plat::ui::MessageBox(progress_.get(), text, caption, style);
}

void CUninstallWindows::Beep(unsigned type) { plat::ui::MessageBeep(type); }

void CUninstallWindows::CreateProgress(std::string_view caption) {
  progress_ = std::make_unique<CProgressWnd>(std::string(caption));
  // A window that cannot be created is dropped at once, so the removal goes on without one and the
  // setters find a null pointer.
  if (!progress_->Create()) {
    progress_.reset();
    return;
  }
  progress_->ShowWindow(plat::ui::SW_SHOW);
  Refresh();
}

void CUninstallWindows::DestroyProgress() {
  if (progress_) progress_->DestroyWindow();
  progress_.reset();
}

void CUninstallWindows::SetStepText(std::string_view text) {
  if (progress_) progress_->SetStep(text);
  Refresh();
}

void CUninstallWindows::SetItemText(std::string_view text) {
  if (progress_) progress_->SetItem(text);
  Refresh();
}

void CUninstallWindows::SetProgressPos(int position) {
  if (progress_) progress_->SetPos(position);
  Refresh();
}

void CUninstallWindows::ShowProgressBar(bool show) {
  if (progress_) progress_->ShowBar(show);
  Refresh();
}

void CUninstallWindows::Refresh() {
  // The removal runs on this thread: let the window paint what changed.
  QApplication::processEvents();
}

}  // namespace uninstaller
