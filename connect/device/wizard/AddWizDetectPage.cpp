/*
 * Lets the user choose between an automatic device search and the manual way, and runs the search
 * inside the handling of Next or Finish. Both handlers reread the radio buttons, call
 * RunAutoDetection and then test m_stopped, which the base page's OnQueryCancel sets when Cancel
 * is pressed during a search. After a stopped search they reset the page through OnSetActive and
 * refuse to leave it.
 */
#include "connect/device/wizard/AddWizDetectPage.h"

#include "connect/device/DeviceDetector.h"
#include "connect/device/wizard/AddWizardBase.h"
#include "connect/device/wizard/AddWizardTemplates.h"

namespace nuvgprs {

using plat::ui::PSWIZB_BACK;
using plat::ui::PSWIZB_NEXT;

CAddWizDetectPage::CAddWizDetectPage(plat::ui::DialogTemplate dialogTemplate, int nextPage, const AddWizardIds& ids)
    : CAddWizSearchPage(std::move(dialogTemplate), ids.detectProgress, ids.detectStatus),
      m_nextPage(nextPage),
      automaticRadio_(ids.automaticRadio),
      manualRadio_(ids.manualRadio),
      notice_(ids.detectNotice) {
  messageMap().OnCommand(automaticRadio_, [this] { OnChoice(); });
  messageMap().OnCommand(manualRadio_, [this] { OnChoice(); });
}

bool CAddWizDetectPage::OnInitDialog() {
  CAddWizSearchPage::OnInitDialog();
  // m_automatic starts as 1, so the automatic button is preselected; 0 selects the manual one.
  CheckRadioButton(automaticRadio_, manualRadio_, m_automatic != 0 ? automaticRadio_ : manualRadio_);
  return true;
}

void CAddWizDetectPage::OnChoice() {
  m_automatic = IsDlgButtonChecked(automaticRadio_) == plat::ui::BST_CHECKED ? 1 : 0;
}

void CAddWizDetectPage::SetNextButtons() {
  if (m_sheet != nullptr) m_sheet->PostWizardButtons(IsFirstPage() ? PSWIZB_NEXT : (PSWIZB_BACK | PSWIZB_NEXT));
}

// Also the reset after a stopped search: it turns on again the Cancel button that OnQueryCancel
// disabled. m_stopped is left alone here, as RunAutoDetection clears it when the next search
// begins.
bool CAddWizDetectPage::OnSetActive() {
  SetNextButtons();
  ShowItem(progressId_, false);
  ShowItem(statusId_, false);
  ShowItem(notice_, false);
  EnableCancel(true);
  m_running = false;
  return true;
}

void CAddWizDetectPage::OnSearchStopping() { ShowItem(notice_, false); }

void CAddWizDetectPage::RunAutoDetection() {
  // Must be set before the search starts, or OnQueryCancel would let Cancel close the wizard
  // instead of stopping the search.
  m_running = true;
  m_stopped = false;
  if (m_sheet != nullptr) m_sheet->SetWizardButtons(0);
  GetDlgItem(automaticRadio_)->EnableWindow(false);
  GetDlgItem(manualRadio_)->EnableWindow(false);
  for (const int id : {progressId_, statusId_, notice_}) {
    ShowItem(id, true);
    if (FindControl(id) != nullptr) GetDlgItem(id)->UpdateWindow();
  }
  std::uint32_t enabled[CDeviceDetector::kMaxEntries] = {1, 1, 1, 1};
  // The kinds are packed without gaps and count says how many are valid: with m_irda off and
  // m_wifi on, WiFi takes index 2 and count becomes 3.
  std::uint8_t kinds[CDeviceDetector::kMaxEntries] = {CDeviceDetector::kKindTapi, CDeviceDetector::kKindCom};
  std::size_t count = 2;
  if (m_sheet != nullptr && m_sheet->m_irda) kinds[count++] = CDeviceDetector::kKindIrda;
  if (m_sheet != nullptr && m_sheet->m_wifi) kinds[count++] = CDeviceDetector::kKindWiFi;
  if (m_sheet != nullptr) {
    m_sheet->StartDetection(enabled, kinds, count, this, ProgressOrNone(), CDeviceDetector::kAllPorts,
                            CDeviceDetector::kAllPorts);
  }
  GetDlgItem(automaticRadio_)->EnableWindow(true);
  GetDlgItem(manualRadio_)->EnableWindow(true);
  m_running = false;
  SetNextButtons();
}

int CAddWizDetectPage::OnWizardNext() {
  OnChoice();
  if (m_automatic == 0) return 0;
  RunAutoDetection();
  if (m_stopped) {
    (void)OnSetActive();
    return -1;
  }
  return m_nextPage;
}

bool CAddWizDetectPage::OnWizardFinish() {
  OnChoice();
  if (m_automatic == 0) return true;
  RunAutoDetection();
  if (m_stopped) {
    (void)OnSetActive();
    return false;
  }
  return true;
}

CAddWiz1Dlg::CAddWiz1Dlg(const AddWizardIds& ids)
    : CAddWizDetectPage(DetectPageTemplate(ids.detectPage), static_cast<int>(ids.devicePage), ids) {}

}  // namespace nuvgprs
