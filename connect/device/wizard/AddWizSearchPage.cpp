/*
 * Receives captions, status text and progress for the pages that run a search, and decides what
 * Cancel means meanwhile. Controls are looked up with FindControl first, so a template may lack
 * some of them and the calls then do nothing. The derived page keeps m_running true during its
 * search and reads m_stopped afterwards to learn whether the user ended it.
 */
#include "connect/device/wizard/AddWizSearchPage.h"

#include "connect/device/wizard/AddWizardBase.h"
#include "platform/ui/ProgressBar.h"

namespace nuvgprs {
namespace {
constexpr std::uint32_t kStoppingSearchText = 17500;  // "Stop search for peripherals. Please wait..."
}  // namespace

CAddWizSearchPage::CAddWizSearchPage(plat::ui::DialogTemplate dialogTemplate, int progressId, int statusId)
    : PropertyPage(std::move(dialogTemplate)), progressId_(progressId), statusId_(statusId) {}

void CAddWizSearchPage::SetItemText(int id, std::string_view text) {
  if (FindControl(id) != nullptr) SetDlgItemText(id, text);
}

void CAddWizSearchPage::EnableItem(int id, bool enable) {
  if (FindControl(id) != nullptr) GetDlgItem(id)->EnableWindow(enable);
}

bool CAddWizSearchPage::HandleDialogMessage(const plat::Message&) { return false; }

void CAddWizSearchPage::SetRange(int low, int high) {
  if (FindControl(progressId_) != nullptr) Item<plat::ui::ProgressBar>(progressId_).SetRange32(low, high);
}

void CAddWizSearchPage::SetPos(int position) {
  if (FindControl(progressId_) != nullptr) (void)Item<plat::ui::ProgressBar>(progressId_).SetPos(position);
}

void CAddWizSearchPage::Show() { ShowItem(progressId_, true); }

void CAddWizSearchPage::ShowItem(int id, bool show) {
  if (FindControl(id) != nullptr) GetDlgItem(id)->ShowWindow(show ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
}

void CAddWizSearchPage::EnableCancel(bool enable) {
  if (m_sheet != nullptr && m_sheet->FindControl(plat::ui::IDCANCEL) != nullptr) {
    m_sheet->GetDlgItem(plat::ui::IDCANCEL)->EnableWindow(enable);
  }
}

// A page without a sheet counts as the first.
bool CAddWizSearchPage::IsFirstPage() const { return m_sheet == nullptr || m_sheet->GetPageIndex(this) == 0; }

// Null tells the search that there is no bar to drive.
IDetectProgress* CAddWizSearchPage::ProgressOrNone() {
  return FindControl(progressId_) != nullptr ? static_cast<IDetectProgress*>(this) : nullptr;
}

bool CAddWizSearchPage::OnQueryCancel() {
  // With no search running, true lets the cancel go ahead.
  if (!m_running) return true;
  // The jobs end at their next step; the page stays until they did.
  if (m_sheet != nullptr) m_sheet->StopDetection();
  m_stopped = true;
  SetItemText(statusId_, AddWizardText(kStoppingSearchText));
  OnSearchStopping();
  // Prevents a second Cancel while the jobs end; a derived page has to enable the button again.
  EnableCancel(false);
  return false;
}

}  // namespace nuvgprs
