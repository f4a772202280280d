/*
 * Turns four check boxes and two COM port lists into the arguments of a device search.
 * OnInitDialog arranges the rows once, OnSetActive restores the page and refills the port lists at
 * each activation, and the message handlers end in UpdateButtons, which decides whether Next is
 * available. Next leads to RunDetection, which records the boxes in m_enabled and passes parallel
 * arrays of kinds and flags to the sheet's StartDetection. That call returns when the search is
 * over; if m_stopped is set by then, the page is restored and stays. A null sheet is allowed
 * throughout.
 */
#include "connect/device/wizard/AddWizTypePage.h"

#include <QGuiApplication>
#include <QWidget>
#include <utility>

#include "connect/device/DeviceDetector.h"
#include "connect/device/PortExclusion.h"
#include "connect/device/SerialPort.h"
#include "connect/device/wizard/AddWizardBase.h"
#include "connect/device/wizard/AddWizardTemplates.h"
#include "platform/text/Format.h"
#include "platform/ui/ComboBox.h"

namespace nuvgprs {
namespace {

using plat::ui::PSWIZB_BACK;
using plat::ui::PSWIZB_NEXT;

constexpr std::uint32_t kSearchingDevicesText = 169;  // "Searching for devices ... "
constexpr std::uint32_t kSearchingKindText = 170;     // "Searching ..."
// These positions index typeBoxes, savedCaptions_ and m_enabled alike. The sheet stores m_enabled
// in this order as Item1 to Item4, so renumbering them would change the meaning of choices already
// in the registry.
constexpr std::size_t kTypeTapiBox = 0;
constexpr std::size_t kTypeSerialBox = 1;
constexpr std::size_t kTypeIrdaBox = 2;
constexpr std::size_t kTypeWiFiBox = 3;

// The wait cursor while the port list is read.
class TypePageWaitCursor {
 public:
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair to
  // a scope ensures that, and the deleted copy operations prevent a second restore.
  TypePageWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TypePageWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TypePageWaitCursor(const TypePageWaitCursor&) = delete;
  TypePageWaitCursor& operator=(const TypePageWaitCursor&) = delete;
};

}  // namespace

// The base is built before ids_, so its arguments come from the parameter ids and not from the
// member.
CAddWizTypePage::CAddWizTypePage(plat::ui::DialogTemplate dialogTemplate, const AddWizardIds& ids)
    : CAddWizSearchPage(std::move(dialogTemplate), ids.typeProgress, ids.typeStatus), ids_(ids) {
  messageMap().OnCommand(ids_.typeBoxes[kTypeTapiBox], [this] { UpdateButtons(); });
  messageMap().OnCommand(ids_.typeBoxes[kTypeIrdaBox], [this] { UpdateButtons(); });
  messageMap().OnCommand(ids_.typeBoxes[kTypeSerialBox], [this] { OnSerialBox(); });
  messageMap().OnCommand(ids_.typeBoxes[kTypeWiFiBox], [this] { OnWiFiBox(); });
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, ids_.rangeStart, [this] { OnRangeChange(); });
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, ids_.rangeEnd, [this] { OnRangeChange(); });
}

// A control that the template lacks counts as unchecked, so callers can ask about a box without
// looking for it first.
bool CAddWizTypePage::Checked(int id) const {
  return FindControl(id) != nullptr &&
         const_cast<CAddWizTypePage*>(this)->IsDlgButtonChecked(id) == plat::ui::BST_CHECKED;
}

bool CAddWizTypePage::OnInitDialog() {
  CAddWizSearchPage::OnInitDialog();
  // Without a sheet neither kind counts as offered, and both rows are hidden.
  const bool irda = m_sheet != nullptr && m_sheet->m_irda;
  const bool wifi = m_sheet != nullptr && m_sheet->m_wifi;
  if (!irda) {
    ShowItem(ids_.typeBoxes[kTypeIrdaBox], false);
    ShowItem(ids_.irdaIcon, false);
  }
  if (!wifi) {
    ShowItem(ids_.typeBoxes[kTypeWiFiBox], false);
    ShowItem(ids_.wifiIcon, false);
  }
  // The wireless LAN row and the warnings take the infrared row's place.
  if (!irda && wifi && FindControl(ids_.typeBoxes[kTypeIrdaBox]) != nullptr &&
      FindControl(ids_.typeBoxes[kTypeWiFiBox]) != nullptr) {
    // Controls are siblings on the page: their geometry is in page units.
    const int shift = GetDlgItem(ids_.typeBoxes[kTypeWiFiBox])->widget()->y() -
                      GetDlgItem(ids_.typeBoxes[kTypeIrdaBox])->widget()->y();
    // With the wireless LAN box at y 120 and the infrared box at y 90, shift is 30 and each
    // control found moves up by 30. The shift has to be taken before the loop, because the loop
    // moves the very box it is measured from.
    for (const int id : {ids_.typeBoxes[kTypeWiFiBox], ids_.wifiIcon, ids_.warnings[0], ids_.warnings[1]}) {
      if (FindControl(id) == nullptr) continue;
      QWidget* control = GetDlgItem(id)->widget();
      control->move(control->x(), control->y() - shift);
    }
  }
  return true;
}

bool CAddWizTypePage::OnSetActive() {
  EnableCancel(true);
  // The first activation keeps the label and captions before a search can overwrite them, and
  // takes the check marks from m_enabled, which the sheet's DoModal has filled by then. Later
  // activations leave the check marks alone, so the user's choice survives a stopped search or a
  // return to the page.
  if (firstActivation_) {
    firstActivation_ = false;
    savedLabel_ = GetDlgItemText(statusId_);
    for (std::size_t i = 0; i < 4; ++i) {
      if (FindControl(ids_.typeBoxes[i]) == nullptr) continue;
      savedCaptions_[i] = GetDlgItemText(ids_.typeBoxes[i]);
      CheckDlgButton(ids_.typeBoxes[i], m_enabled[i] != 0 ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
    }
  } else {
    // A search wrote its counts over the captions and disabled the boxes.
    SetDlgItemText(statusId_, savedLabel_);
    for (std::size_t i = 0; i < 4; ++i) {
      if (FindControl(ids_.typeBoxes[i]) == nullptr) continue;
      SetDlgItemText(ids_.typeBoxes[i], savedCaptions_[i]);
      GetDlgItem(ids_.typeBoxes[i])->EnableWindow(true);
    }
  }
  FillRanges();
  ShowItem(progressId_, false);
  UpdateButtons();
  m_running = false;
  return true;
}

void CAddWizTypePage::FillRanges() {
  auto& start = Item<plat::ui::ComboBox>(ids_.rangeStart);
  auto& end = Item<plat::ui::ComboBox>(ids_.rangeEnd);
  // The selections are read before ResetContent empties the lists. They are row numbers, so if the
  // set of ports has changed the same row may now show another port.
  const int previousStart = start.GetCurSel();
  const int previousEnd = end.GetCurSel();
  start.ResetContent();
  end.ResetContent();
  CLogClient* log = m_sheet != nullptr ? m_sheet->GetLogClient() : nullptr;
  {
    // The inner block limits the wait cursor to the enumeration.
    const TypePageWaitCursor wait;
    (void)CSerialPort::EnumPorts(&ports_, log, false);
  }
  const CPortExclusion exclusion(log);
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    // Excluded ports get no row, so a row number can differ from the position in ports_; the item
    // data keeps that position. With ports 1, 3 and 5 and port 3 excluded, the rows are COM1 and
    // COM5 with item data 0 and 2.
    if (exclusion.IsPortExcluded(ports_[i]) != 0) continue;
    const std::string text = plat::Format("COM%hu", ports_[i]);
    (void)start.SetItemData(start.AddString(text), i);
    (void)end.SetItemData(end.AddString(text), i);
  }
  const int added = start.GetCount();
  // A previous row is kept only if it still exists; otherwise the start falls back to the first
  // row and the end to the last, which spans the whole list. With three rows, an earlier end row
  // of 4 becomes 2.
  if (added > 0) {
    (void)start.SetCurSel(previousStart >= 0 && previousStart < added ? previousStart : 0);
    (void)end.SetCurSel(previousEnd >= 0 && previousEnd < added ? previousEnd : added - 1);
  }
  start.EnableWindow(added > 0);
  end.EnableWindow(added > 0);
}

bool CAddWizTypePage::Offered(std::size_t box) const {
  if (box == kTypeIrdaBox) return m_sheet != nullptr && m_sheet->m_irda;
  if (box == kTypeWiFiBox) return m_sheet != nullptr && m_sheet->m_wifi;
  return true;
}

void CAddWizTypePage::UpdateButtons() {
  // A hidden box keeps its stored state but offers nothing to search.
  bool any = false;
  // Offered must be asked as well as Checked: m_enabled defaults to 1, so a hidden infrared box is
  // normally checked and would alone keep Next available.
  for (std::size_t i = 0; i < 4; ++i) any = any || (Offered(i) && Checked(ids_.typeBoxes[i]));
  if (m_sheet != nullptr) m_sheet->PostWizardButtons(any ? (PSWIZB_BACK | PSWIZB_NEXT) : PSWIZB_BACK);
  // The warnings stand while the TAPI box is clear.
  const bool tapi = Checked(ids_.typeBoxes[kTypeTapiBox]);
  for (const int id : ids_.warnings) ShowItem(id, !tapi);
}

void CAddWizTypePage::OnSerialBox() {
  auto& start = Item<plat::ui::ComboBox>(ids_.rangeStart);
  auto& end = Item<plat::ui::ComboBox>(ids_.rangeEnd);
  if (start.GetCount() > 0 && end.GetCurSel() != 0) (void)start.SetCurSel(0);
  UpdateButtons();
}

void CAddWizTypePage::OnWiFiBox() {
  if (m_sheet != nullptr) m_sheet->m_wifi = !m_sheet->m_wifi;
  UpdateButtons();
}

void CAddWizTypePage::OnRangeChange() {
  // Picking a range implies a search of the serial ports. The box is checked first because
  // UpdateButtons reads it.
  CheckDlgButton(ids_.typeBoxes[kTypeSerialBox], plat::ui::BST_CHECKED);
  UpdateButtons();
}

void CAddWizTypePage::RunDetection() {
  // Both flags must be set before StartDetection, which dispatches messages and so lets Cancel
  // arrive during the search. Clearing m_stopped keeps an earlier stop from counting against this
  // run.
  m_running = true;
  m_stopped = false;
  if (m_sheet != nullptr) m_sheet->SetWizardButtons(0);
  SetDlgItemText(statusId_, AddWizardText(kSearchingDevicesText));
  for (std::size_t i = 0; i < 4; ++i) {
    const int id = ids_.typeBoxes[i];
    const bool checked = Checked(id);
    // Recorded before the test for a missing control, so a box the template lacks is stored as 0.
    m_enabled[i] = checked ? 1 : 0;
    if (FindControl(id) == nullptr) continue;
    if (checked) {
      SetDlgItemText(id, AddWizardText(kSearchingKindText));
    } else {
      GetDlgItem(id)->EnableWindow(false);
    }
  }
  std::vector<std::uint16_t> listed;
  (void)CSerialPort::EnumPorts(&listed, m_sheet != nullptr ? m_sheet->GetLogClient() : nullptr, true);
  auto& start = Item<plat::ui::ComboBox>(ids_.rangeStart);
  auto& end = Item<plat::ui::ComboBox>(ids_.rangeEnd);
  int from = start.GetCurSel();
  int to = end.GetCurSel();
  start.EnableWindow(false);
  end.EnableWindow(false);
  // A range chosen backwards is turned round: start row 4 and end row 1 search rows 1 to 4. Both
  // lists hold the same rows, so a swapped row number is valid in either.
  if (from > to) std::swap(from, to);
  // Both ends stay at kAllPorts when no port is listed or either list has no selection.
  std::uint16_t first = CDeviceDetector::kAllPorts;
  std::uint16_t last = CDeviceDetector::kAllPorts;
  if (!listed.empty() && from >= 0 && to >= 0) {
    const auto at = [&listed](std::uint64_t position) {
      return position < listed.size() ? listed[position] : CDeviceDetector::kAllPorts;
    };
    first = at(start.GetItemData(from));
    last = at(end.GetItemData(to));
  }
  // The kinds: TAPI and COM, then infrared and wireless LAN when offered,
  // each searched when its box is checked.
  m_kinds = {CDeviceDetector::kKindTapi, CDeviceDetector::kKindCom};
  // This runs parallel to m_kinds, entry by entry, so each kind and its flag must be added
  // together. With wireless LAN offered but not infrared, the kinds are TAPI, COM and wireless
  // LAN, and the flags are m_enabled[0], [1] and [3].
  std::vector<std::uint32_t> enabled = {m_enabled[kTypeTapiBox], m_enabled[kTypeSerialBox]};
  if (m_sheet != nullptr && m_sheet->m_irda) {
    m_kinds.push_back(CDeviceDetector::kKindIrda);
    enabled.push_back(m_enabled[kTypeIrdaBox]);
  }
  if (m_sheet != nullptr && m_sheet->m_wifi) {
    m_kinds.push_back(CDeviceDetector::kKindWiFi);
    enabled.push_back(m_enabled[kTypeWiFiBox]);
  }
  if (m_sheet != nullptr) {
    m_sheet->StartDetection(enabled.data(), m_kinds.data(), m_kinds.size(), this, ProgressOrNone(), first, last);
  }
  start.EnableWindow(true);
  end.EnableWindow(true);
  if (m_sheet != nullptr) m_sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  m_running = false;
}

int CAddWizTypePage::OnWizardNext() {
  // RunDetection returns only when the search has ended, so m_stopped is final here. After a stop,
  // calling OnSetActive directly puts back the captions and boxes the search changed, and the -1
  // keeps the wizard on this page.
  RunDetection();
  if (m_stopped) {
    (void)OnSetActive();
    return -1;
  }
  return 0;
}

CAddWiz2Dlg::CAddWiz2Dlg(const AddWizardIds& ids) : CAddWizTypePage(TypePageTemplate(ids.typePage), ids) {}

}  // namespace nuvgprs
