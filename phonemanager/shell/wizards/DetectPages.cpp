/*
 * Drives the detection wizard from the choice of search to the chosen device. The start page
 * either runs a full search itself or passes on to the parameter page, which searches only the
 * ticked kinds and port range. Both run the search through the sheet, which keeps the detector,
 * and the device page lists that detector's results when it becomes active. A run blocks its
 * caller while messages are still handled, so buttons are disabled during it, and a cancel request
 * only sets a flag that the page reads once the run has returned.
 */
#include "phonemanager/shell/wizards/DetectPages.h"

#include <QImage>
#include <QPainter>

#include "phonemanager/access/connection/PortExclusion.h"
#include "phonemanager/access/transport/SerialPort.h"
#include "phonemanager/shell/wizards/AddWizardBase.h"
#include "phonemanager/shell/wizards/DetectDiagDlg.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Font.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/StaticControl.h"

namespace dravinsel {
namespace {

using plat::ui::PSWIZB_BACK;
using plat::ui::PSWIZB_DISABLEDFINISH;
using plat::ui::PSWIZB_FINISH;
using plat::ui::PSWIZB_NEXT;

constexpr int kDetectPicture = 1209;
constexpr std::uint32_t kDetectWizardBitmap = 138;
constexpr int kDetectStatus = 1007;
constexpr int kDetectProgressBar = 1100;
constexpr int kDetectWaitText = 1303;
constexpr int kDetectAutomatic = 3015;
constexpr int kDetectManual = 3016;
// The box, box icon and kind icon arrays share one index with m_kinds: TAPI, serial, infrared.
// Infrared has to stay last, because a sheet without it simply uses a count of 2 instead of 3.
constexpr int kDetectBoxes[3] = {1001, 1004, 1003};
constexpr int kDetectBoxIcons[3] = {1309, 1310, 1311};
constexpr std::uint32_t kDetectKindIcons[3] = {131, 130, 133};
constexpr std::uint32_t kEmptySlotIcon = 136;
constexpr int kRangeStart = 1011;
constexpr int kRangeEnd = 1012;
// This is the same number as kRangeEnd. The two controls sit in different dialogs, and an id has
// to be unique only within its own dialog.
constexpr int kDeviceList = 1012;
constexpr int kDiagnosisButton = 1013;
constexpr std::uint32_t kStoppingText = 17500;
constexpr std::uint32_t kSearchingText = 169;
constexpr std::uint32_t kSearchingBoxText = 170;
constexpr std::uint32_t kSerialConnection = 181;
constexpr std::uint32_t kTapiType = 180;
constexpr std::uint32_t kSerialType = 185;
constexpr std::uint32_t kInfraredConnection = 184;
constexpr std::uint32_t kInfraredType = 183;
constexpr std::uint32_t kNoDeviceText = 187;
constexpr std::uint32_t kSharedPortQuestion = 190;
constexpr std::uint32_t kFirstColumnText = 2001;
// Passed as both first and last port when no range applies. FillRanges stops at this value, so it
// cannot enter ports_ as a real port.
constexpr std::uint16_t kNoPortLimit = 0xFFFF;

std::string DetectText(std::uint32_t id) {
  const std::optional<std::string> text = plat::LoadResourceString(id);
  return text ? *text : std::string();
}

}  // namespace

// Makes the magenta pixels fully transparent. The conversion to ARGB32 comes first so that each
// pixel can be handled as one 32-bit value; the mask ignores alpha, so 0xFFFF00FF matches and
// becomes 0. A missing icon stays a null image, which callers test for.
QImage DetectIconPicture(std::uint32_t id) {
  QImage image = plat::ui::LoadIconResource(id).convertToFormat(QImage::Format_ARGB32);
  // Magenta is the icons' transparent colour.
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((row[x] & 0x00FFFFFF) == 0x00FF00FF) row[x] = 0;
    }
  }
  return image;
}

namespace {

// Fits an icon to one 16 by 16 cell of the image strip. The aspect ratio is given up so that the
// cell is filled; a null image passes through for the caller to skip.
QImage SixteenPixels(const QImage& image) {
  if (image.isNull()) return image;
  return image.size() == QSize(16, 16) ? image : image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// --- shared ----------------------------------------------------------------------

CDetectPageBase::CDetectPageBase(plat::ui::DialogTemplate dialogTemplate, CAddWizardBase* sheet)
    : PropertyPage(std::move(dialogTemplate)), sheet_(sheet) {}

// The page classes take their template from outside, and a template may lack a control, so the
// helpers here look for it first and do nothing when it is absent.
void CDetectPageBase::SetItemText(int id, std::string_view text) {
  if (FindControl(id) != nullptr) SetDlgItemText(id, text);
}

void CDetectPageBase::EnableItem(int id, bool enable) {
  if (FindControl(id) != nullptr) GetDlgItem(id)->EnableWindow(enable);
}

bool CDetectPageBase::HandleDialogMessage(const plat::Message&) { return false; }

void CDetectPageBase::SetRange(int low, int high) {
  if (FindControl(kDetectProgressBar) != nullptr) Item<plat::ui::ProgressBar>(kDetectProgressBar).SetRange32(low, high);
}

void CDetectPageBase::SetPos(int position) {
  if (FindControl(kDetectProgressBar) != nullptr) (void)Item<plat::ui::ProgressBar>(kDetectProgressBar).SetPos(position);
}

void CDetectPageBase::Show() { ShowControl(kDetectProgressBar, true); }

void CDetectPageBase::ShowControl(int id, bool show) {
  if (FindControl(id) != nullptr) GetDlgItem(id)->ShowWindow(show ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
}

// A page without a sheet counts as the first.
bool CDetectPageBase::FirstPage() const { return sheet_ == nullptr || sheet_->GetPageIndex(this) == 0; }

// Reached from the messages handled while RunDetection is still on the stack, so the page must not
// close yet: false refuses the cancel, and OnWizardNext or OnWizardFinish finds m_cancelled set
// once the run returns. Cancel is disabled so that the request is not repeated; Prepare, or the
// parameter page's OnSetActive, enables it again.
bool CDetectPageBase::OnQueryCancel() {
  if (!m_running) return true;
  // The probes end at their next step; the page stays until they did.
  if (sheet_ != nullptr) sheet_->StopDetection();
  m_cancelled = true;
  SetItemText(kDetectStatus, DetectText(kStoppingText));
  ShowControl(kDetectWaitText, false);
  if (sheet_ != nullptr) sheet_->GetDlgItem(plat::ui::IDCANCEL)->EnableWindow(false);
  return false;
}

// --- start page ----------------------------------------------------------------------

CDetectStartPage::CDetectStartPage(plat::ui::DialogTemplate dialogTemplate, CAddWizardBase* sheet, int jumpTarget)
    : CDetectPageBase(std::move(dialogTemplate), sheet), jumpTarget_(jumpTarget) {
  messageMap().OnCommand(kDetectAutomatic, [this] { OnRadio(); });
  messageMap().OnCommand(kDetectManual, [this] { OnRadio(); });
}

bool CDetectStartPage::OnInitDialog() {
  CDetectPageBase::OnInitDialog();
  const QImage picture = plat::ui::LoadBitmapResource(kDetectWizardBitmap);
  if (!picture.isNull() && FindControl(kDetectPicture) != nullptr) {
    Item<plat::ui::StaticControl>(kDetectPicture).SetBitmap(picture);
  }
  // m_automatic was already filled by the sheet's DoModal, before this dialog existed.
  CheckRadioButton(kDetectAutomatic, kDetectManual, m_automatic == 1 ? kDetectAutomatic : kDetectManual);
  return true;
}

void CDetectStartPage::OnRadio() {
  m_automatic = IsDlgButtonChecked(kDetectAutomatic) == plat::ui::BST_CHECKED ? 1 : 0;
}

// Puts the page in its idle state, both on activation and after a cancelled run, where it also
// gives back the Cancel button that OnQueryCancel disabled.
void CDetectStartPage::Prepare() {
  if (sheet_ != nullptr) {
    sheet_->SetWizardButtonsPosted(FirstPage() ? PSWIZB_NEXT : (PSWIZB_BACK | PSWIZB_NEXT));
    sheet_->GetDlgItem(plat::ui::IDCANCEL)->EnableWindow(true);
  }
  ShowControl(kDetectProgressBar, false);
  ShowControl(kDetectStatus, false);
  ShowControl(kDetectWaitText, false);
  m_running = false;
}

bool CDetectStartPage::OnSetActive() {
  Prepare();
  return true;
}

// Searches every kind the sheet offers, with no port limits. The radio buttons and wizard buttons
// are off for the duration, since the user could otherwise change the choice or leave the page
// during the run.
void CDetectStartPage::RunDetection() {
  m_running = true;
  m_cancelled = false;
  if (sheet_ != nullptr) sheet_->SetWizardButtons(0);
  GetDlgItem(kDetectAutomatic)->EnableWindow(false);
  GetDlgItem(kDetectManual)->EnableWindow(false);
  ShowControl(kDetectProgressBar, true);
  ShowControl(kDetectStatus, true);
  ShowControl(kDetectWaitText, true);
  const std::uint32_t kinds[3] = {1, 1, 1};
  if (sheet_ != nullptr) {
    const bool progress = FindControl(kDetectProgressBar) != nullptr;
    // The kind count of 2 leaves out the third flag, infrared, although it is set. A template
    // without a progress bar gets a null progress receiver.
    sheet_->RunDetection(kinds, sheet_->OffersInfrared() ? 3 : 2, this, progress ? this : nullptr, kNoPortLimit,
                         kNoPortLimit);
  }
  GetDlgItem(kDetectAutomatic)->EnableWindow(true);
  GetDlgItem(kDetectManual)->EnableWindow(true);
  m_running = false;
  if (sheet_ != nullptr) sheet_->SetWizardButtons(FirstPage() ? PSWIZB_NEXT : (PSWIZB_BACK | PSWIZB_NEXT));
}

// The result steers the sheet: 0 goes to the following page, -1 stays here, and another value is
// the id of the page to show. In the add wizard a manual choice thus leads from 139 to 140, while
// a completed automatic run leads from 139 straight to 141.
int CDetectStartPage::OnWizardNext() {
  OnRadio();
  if (m_automatic == 0) return 0;
  RunDetection();
  if (m_cancelled) {
    Prepare();
    return -1;
  }
  return jumpTarget_;
}

// The counterpart for a sheet that ends on this page: a manual choice finishes without a search,
// and a cancelled search keeps the wizard open.
bool CDetectStartPage::OnWizardFinish() {
  OnRadio();
  if (m_automatic == 0) return true;
  RunDetection();
  if (m_cancelled) {
    Prepare();
    return false;
  }
  return true;
}

// --- parameter page -------------------------------------------------------------------

CDetectParamsPage::CDetectParamsPage(plat::ui::DialogTemplate dialogTemplate, CAddWizardBase* sheet)
    : CDetectPageBase(std::move(dialogTemplate), sheet) {
  messageMap().OnCommand(kDetectBoxes[0], [this] { UpdateButtons(); });
  messageMap().OnCommand(kDetectBoxes[2], [this] { UpdateButtons(); });
  // The serial box has a handler of its own because a click on it also resets the port range.
  messageMap().OnCommand(kDetectBoxes[1], [this] { OnSerialBox(); });
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kRangeStart, [this] { OnRangeChange(); });
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kRangeEnd, [this] { OnRangeChange(); });
}

bool CDetectParamsPage::OnInitDialog() {
  CDetectPageBase::OnInitDialog();
  const QImage picture = plat::ui::LoadBitmapResource(kDetectWizardBitmap);
  if (!picture.isNull() && FindControl(kDetectPicture) != nullptr) {
    Item<plat::ui::StaticControl>(kDetectPicture).SetBitmap(picture);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const QImage icon = DetectIconPicture(kDetectKindIcons[i]);
    if (!icon.isNull() && FindControl(kDetectBoxIcons[i]) != nullptr) {
      Item<plat::ui::StaticControl>(kDetectBoxIcons[i]).SetBitmap(icon);
    }
  }
  if (sheet_ != nullptr && !sheet_->OffersInfrared()) {
    ShowControl(kDetectBoxes[2], false);
    ShowControl(kDetectBoxIcons[2], false);
  }
  return true;
}

// Runs on each visit and again after a cancelled search, when OnWizardNext calls it to restore the
// page. The first visit saves the template's texts before RunDetection can replace them; later
// visits put them back.
bool CDetectParamsPage::OnSetActive() {
  if (sheet_ != nullptr) sheet_->GetDlgItem(plat::ui::IDCANCEL)->EnableWindow(true);
  const int boxes = sheet_ != nullptr && sheet_->OffersInfrared() ? 3 : 2;
  if (firstActivation_) {
    firstActivation_ = false;
    savedStatus_ = GetDlgItemText(kDetectStatus);
    for (int i = 0; i < 3; ++i) {
      savedLabels_[i] = GetDlgItemText(kDetectBoxes[i]);
      // m_kinds sets the ticks on the first visit only. Afterwards the boxes hold the user's
      // choice, and RunDetection copies it back to m_kinds.
      if (i < boxes) CheckDlgButton(kDetectBoxes[i], m_kinds[i] != 0 ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
    }
  } else {
    // A detection run wrote its results over the template's texts.
    SetDlgItemText(kDetectStatus, savedStatus_);
    for (int i = 0; i < 3; ++i) {
      SetDlgItemText(kDetectBoxes[i], savedLabels_[i]);
      // RunDetection disables the boxes that were not ticked; without this they could not be
      // ticked for another search.
      GetDlgItem(kDetectBoxes[i])->EnableWindow(true);
    }
  }
  FillRanges();
  ShowControl(kDetectProgressBar, false);
  UpdateButtons();
  m_running = false;
  return true;
}

// Rebuilds both port lists while keeping the chosen range where possible. Each item's data is an
// index into ports_, so ports_ and the two lists must change together.
void CDetectParamsPage::FillRanges() {
  // The ports present now, without those the exclusion library keeps away.
  std::vector<std::uint16_t> present;
  nuvgprs::CLogClient* log = sheet_ != nullptr ? sheet_->GetLogger() : nullptr;
  (void)CSerialPort::EnumPorts(&present, log, false);
  CPortExclusion exclusion(log);
  // The old list is kept because the items still in the combo boxes index into it. The selections
  // have to be turned into port numbers before ResetContent drops them.
  const std::vector<std::uint16_t> previousPorts = std::move(ports_);
  ports_.clear();
  for (const std::uint16_t port : present) {
    if (port == kNoPortLimit) break;
    if (exclusion.IsPortExcluded(port) == 0) ports_.push_back(port);
  }
  auto& start = Item<plat::ui::ComboBox>(kRangeStart);
  auto& end = Item<plat::ui::ComboBox>(kRangeEnd);
  // The range chosen before (by its port numbers: the list may have
  // changed since), whether or not a detection ran with it.
  const auto chosenPort = [&](plat::ui::ComboBox& combo, int& port) {
    const int item = combo.GetCurSel();
    // With nothing selected the remembered port stays as it was, so a visit without ports does not
    // lose the earlier range.
    if (item < 0) return;
    const auto at = static_cast<std::size_t>(combo.GetItemData(item));
    if (at < previousPorts.size()) port = previousPorts[at];
  };
  chosenPort(start, previousStart_);
  chosenPort(end, previousEnd_);
  start.ResetContent();
  end.ResetContent();
  // The whole list is the default range. With COM1, COM3 and COM7 and a remembered end of COM3,
  // endItem becomes 1; if COM3 has gone, it stays 2, which is COM7. For an empty list it is -1,
  // but then nothing is selected.
  int startItem = 0;
  int endItem = static_cast<int>(ports_.size()) - 1;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    const std::string text = plat::Format("COM%hu", ports_[i]);
    (void)start.SetItemData(start.AddString(text), i);
    (void)end.SetItemData(end.AddString(text), i);
    if (ports_[i] == previousStart_) startItem = static_cast<int>(i);
    if (ports_[i] == previousEnd_) endItem = static_cast<int>(i);
  }
  const bool any = !ports_.empty();
  if (any) {
    (void)start.SetCurSel(startItem);
    (void)end.SetCurSel(endItem);
  }
  start.EnableWindow(any);
  end.EnableWindow(any);
}

// Next is offered only while at least one offered kind is ticked, as a search over no kind could
// find nothing.
void CDetectParamsPage::UpdateButtons() {
  const int boxes = sheet_ != nullptr && sheet_->OffersInfrared() ? 3 : 2;
  bool any = false;
  for (int i = 0; i < boxes; ++i) any = any || IsDlgButtonChecked(kDetectBoxes[i]) == plat::ui::BST_CHECKED;
  if (sheet_ != nullptr) sheet_->SetWizardButtonsPosted(any ? (PSWIZB_BACK | PSWIZB_NEXT) : PSWIZB_BACK);
}

void CDetectParamsPage::OnRangeChange() {
  // Choosing a range only makes sense for a serial search, so the serial box is ticked along with
  // it.
  CheckDlgButton(kDetectBoxes[1], plat::ui::BST_CHECKED);
  UpdateButtons();
}

// A click on the serial box, whether it sets or clears the tick, widens the range to the whole
// list again.
void CDetectParamsPage::OnSerialBox() {
  auto& start = Item<plat::ui::ComboBox>(kRangeStart);
  auto& end = Item<plat::ui::ComboBox>(kRangeEnd);
  if (start.GetCount() > 0) {
    (void)start.SetCurSel(0);
    (void)end.SetCurSel(end.GetCount() - 1);
  }
  UpdateButtons();
}

// Searches the ticked kinds and takes the ticks over into m_kinds, which the sheet stores on
// Finish. The changed labels and disabled boxes remain after the run until OnSetActive restores
// them.
void CDetectParamsPage::RunDetection() {
  m_running = true;
  m_cancelled = false;
  if (sheet_ != nullptr) sheet_->SetWizardButtons(0);
  SetDlgItemText(kDetectStatus, DetectText(kSearchingText));
  const int boxes = sheet_ != nullptr && sheet_->OffersInfrared() ? 3 : 2;
  for (int i = 0; i < boxes; ++i) {
    const bool checked = IsDlgButtonChecked(kDetectBoxes[i]) == plat::ui::BST_CHECKED;
    m_kinds[i] = checked ? 1 : 0;
    if (checked) {
      SetDlgItemText(kDetectBoxes[i], DetectText(kSearchingBoxText));
    } else {
      GetDlgItem(kDetectBoxes[i])->EnableWindow(false);
    }
  }
  auto& start = Item<plat::ui::ComboBox>(kRangeStart);
  auto& end = Item<plat::ui::ComboBox>(kRangeEnd);
  std::uint16_t first = kNoPortLimit;
  std::uint16_t last = kNoPortLimit;
  if (!ports_.empty() && start.GetCurSel() >= 0 && end.GetCurSel() >= 0) {
    std::size_t from = static_cast<std::size_t>(start.GetItemData(start.GetCurSel()));
    std::size_t to = static_cast<std::size_t>(end.GetItemData(end.GetCurSel()));
    // The user may pick the ends in either order. With COM1, COM3 and COM7, a start of COM7 and an
    // end of COM3 give from 2 and to 1; after the swap the search covers COM3 to COM7.
    if (from > to) std::swap(from, to);
    // The clamp keeps the index inside ports_. The subtraction cannot wrap, because the enclosing
    // test excludes an empty list.
    first = ports_[std::min(from, ports_.size() - 1)];
    last = ports_[std::min(to, ports_.size() - 1)];
  }
  start.EnableWindow(false);
  end.EnableWindow(false);
  ShowControl(kDetectProgressBar, true);
  if (sheet_ != nullptr) sheet_->RunDetection(m_kinds, static_cast<std::size_t>(boxes), this, this, first, last);
  // The lists come back only if there are ports to choose from, the same rule as in FillRanges.
  start.EnableWindow(!ports_.empty());
  end.EnableWindow(!ports_.empty());
  if (sheet_ != nullptr) sheet_->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  m_running = false;
}

int CDetectParamsPage::OnWizardNext() {
  RunDetection();
  // The page stays after a cancel, so its activation code is run by hand to restore labels, boxes,
  // buttons and m_running.
  if (m_cancelled) {
    (void)OnSetActive();
    return -1;
  }
  return 0;
}

// --- device page ----------------------------------------------------------------------

CDeviceChoicePage::CDeviceChoicePage(plat::ui::DialogTemplate dialogTemplate, CAddWizardBase* sheet, int backTarget)
    : PropertyPage(std::move(dialogTemplate)), sheet_(sheet), backTarget_(backTarget) {
  messageMap().OnNotify(plat::ui::LVN_ITEMCHANGED, kDeviceList,
                        [this](plat::ui::NotifyHeader&, plat::LResult&) { UpdateButtons(); });
  messageMap().OnNotify(plat::ui::NM_DBLCLK, kDeviceList,
                        [this](plat::ui::NotifyHeader&, plat::LResult&) { OnDoubleClick(); });
  messageMap().OnCommand(kDiagnosisButton, [this] { OnDiagnosis(); });
}

bool CDeviceChoicePage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  const QImage picture = plat::ui::LoadBitmapResource(kDetectWizardBitmap);
  if (!picture.isNull() && FindControl(kDetectPicture) != nullptr) {
    Item<plat::ui::StaticControl>(kDetectPicture).SetBitmap(picture);
  }
  auto& list = Item<plat::ui::ReportList>(kDeviceList);
  const plat::ui::Font font = list.GetFont();
  for (int column = 0; column < 3; ++column) {
    // The first character of a column text gives the alignment and is dropped: '>' is right, '|'
    // is centred, anything else is left. The width is measured before trimming, so trailing blanks
    // in the resource widen the column: ">Port   " shows "Port" right-aligned in a column as wide
    // as "Port   " plus 8.
    const std::string spec = DetectText(kFirstColumnText + static_cast<std::uint32_t>(column));
    int format = plat::ui::LVCFMT_LEFT;
    if (!spec.empty() && spec.front() == '>') format = plat::ui::LVCFMT_RIGHT;
    if (!spec.empty() && spec.front() == '|') format = plat::ui::LVCFMT_CENTER;
    const std::string rest = spec.empty() ? std::string() : spec.substr(1);
    list.InsertColumn(column, plat::TrimRight(rest, " "), format, font.TextWidth(rest) + 8);
  }
  list.SetExtendedStyle(list.GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT);
  return true;
}

// Without a sheet the page counts as the last.
bool CDeviceChoicePage::IsLastPage() const {
  return sheet_ == nullptr || sheet_->GetPageIndex(this) == sheet_->GetPageCount() - 1;
}

// Fills the list anew from the sheet's current detector, since another search may have replaced
// the results since the last visit. It refuses activation when there is nothing to list.
bool CDeviceChoicePage::OnSetActive() {
  UpdateButtons();
  auto& list = Item<plat::ui::ReportList>(kDeviceList);
  (void)list.DeleteAllItems();
  const CDeviceDetector* detector = sheet_ != nullptr ? sheet_->Detector() : nullptr;
  // The kinds' icons and five empty places, then each TAPI line's own icon.
  std::vector<QImage> icons;
  // The position in this vector is the image index of a row: 0 TAPI, 1 serial, 2 infrared, 3 to 7
  // the empty places. The first icon a TAPI line brings along therefore gets index 8.
  for (const std::uint32_t id : kDetectKindIcons) icons.push_back(SixteenPixels(plat::ui::LoadIconResource(id)));
  for (int i = 0; i < 5; ++i) icons.push_back(SixteenPixels(plat::ui::LoadIconResource(kEmptySlotIcon)));
  int row = 0;
  std::vector<std::pair<int, int>> tapiIcons;  // row, icon index
  if (detector != nullptr) {
    for (std::size_t i = 0; i < detector->tapiResults().size(); ++i) {
      const TapiDetectResult& r = detector->tapiResults()[i];
      // Unlisted results get no row, so a row number is not a result index. The item data carries
      // the index instead: the second TAPI result is stored as 65537, even if it stands in the
      // first row.
      if (r.listed == 0) continue;
      int image = 0;
      if (r.icon != nullptr) {
        const QImage own = SixteenPixels(QImage::fromData(reinterpret_cast<const uchar*>(r.icon->bytes.data()),
                                                          static_cast<int>(r.icon->bytes.size())));
        // An icon that cannot be decoded leaves the row with the general TAPI image 0.
        if (!own.isNull()) {
          image = static_cast<int>(icons.size());
          icons.push_back(own);
        }
      }
      const int item = list.InsertItem(row++, r.name, image);
      list.SetItemText(item, 1, plat::Format(DetectText(kSerialConnection), r.comPort));
      list.SetItemText(item, 2, DetectText(kTapiType));
      (void)list.SetItemData(item, (static_cast<std::uint64_t>(i) << 16) | devicekind::kTapi);
    }
    for (std::size_t i = 0; i < detector->serialResults().size(); ++i) {
      const SerialDetectResult& r = detector->serialResults()[i];
      if (r.listed == 0) continue;
      const int item = list.InsertItem(row++, r.label, 1);
      list.SetItemText(item, 1, plat::Format(DetectText(kSerialConnection), r.comPort));
      list.SetItemText(item, 2, DetectText(kSerialType));
      (void)list.SetItemData(item, (static_cast<std::uint64_t>(i) << 16) | devicekind::kSerial);
    }
    for (std::size_t i = 0; i < detector->irdaResults().size(); ++i) {
      const IrDADetectResult& r = detector->irdaResults()[i];
      if (r.listed == 0) continue;
      const int item = list.InsertItem(row++, r.name, 2);
      // The device index counts from 0 and is shown counting from 1.
      list.SetItemText(item, 1, plat::Format(DetectText(kInfraredConnection), r.deviceIndex + 1));
      list.SetItemText(item, 2, DetectText(kInfraredType));
      (void)list.SetItemData(item, (static_cast<std::uint64_t>(i) << 16) | devicekind::kInfrared);
    }
  }
  // Each icon takes a 16-pixel cell, so 10 icons make a strip 160 wide. The strip has no alpha
  // channel; magenta stands for transparent, and a null icon leaves its cell magenta so that the
  // later indexes still fit.
  QImage strip(16 * static_cast<int>(icons.size()), 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  {
    // The inner scope ends the painter before the strip is used as the source of the image list.
    QPainter painter(&strip);
    for (std::size_t i = 0; i < icons.size(); ++i) {
      if (!icons[i].isNull()) painter.drawImage(16 * static_cast<int>(i), 0, icons[i]);
    }
  }
  (void)images_.Create(strip, 16, plat::ui::RGB(255, 0, 255));
  // images_ is a member, so the address given to the list remains valid as long as the page.
  list.SetImageList(&images_);
  // With no rows the user is told so, sees the diagnosis, and false keeps this page from becoming
  // active.
  if (list.GetItemCount() == 0) {
    const std::string caption = sheet_ != nullptr ? sheet_->AppTitle() : std::string();
    const std::string text = sheet_ != nullptr ? sheet_->NoDeviceText() : DetectText(kNoDeviceText);
    (void)plat::ui::MessageBox(sheet_, text, caption, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
    OnDiagnosis();
    return false;
  }
  (void)list.SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                          plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  // The buttons depend on the selection count, so they are set again now that the first row is
  // selected.
  UpdateButtons();
  return true;
}

void CDeviceChoicePage::UpdateButtons() {
  if (sheet_ == nullptr) return;
  const int selected = FindControl(kDeviceList) != nullptr ? Item<plat::ui::ReportList>(kDeviceList).GetSelectedCount() : 0;
  // Back is always offered. With one row selected, a middle page adds Next and a last page Finish;
  // with none, the last page shows a disabled Finish.
  unsigned flags = PSWIZB_BACK;
  if (!IsLastPage()) {
    if (selected == 1) flags |= PSWIZB_NEXT;
  } else {
    flags |= selected == 1 ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH;
  }
  sheet_->SetWizardButtonsPosted(flags);
}

// Checks the selection and stores it in m_chosenEntry, which stays unchanged on each failing path.
// It also fails without a sheet, which is why its callers use sheet_ unchecked after it succeeds.
bool CDeviceChoicePage::Validate() {
  if (FindControl(kDeviceList) == nullptr || sheet_ == nullptr) return false;
  auto& list = Item<plat::ui::ReportList>(kDeviceList);
  const int row = list.GetNextItem(-1, plat::ui::LVNI_SELECTED);
  if (row < 0) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    return false;
  }
  const auto entry = static_cast<std::uint32_t>(list.GetItemData(row));
  const CDeviceDetector* detector = sheet_->Detector();
  // A serial port may also belong to a TAPI device found in the same run, so the user has to
  // confirm using it directly. The question comes up for each TAPI result on that port, listed or
  // not; one No, the default button, rejects the choice.
  if ((entry & 0xFFFF) == devicekind::kSerial && detector != nullptr) {
    const std::size_t index = entry >> 16;
    if (index < detector->serialResults().size()) {
      const std::uint16_t port = detector->serialResults()[index].comPort;
      for (const TapiDetectResult& tapi : detector->tapiResults()) {
        if (tapi.comPort != port) continue;
        const std::string question = plat::Format(DetectText(kSharedPortQuestion), port, tapi.name.c_str());
        const int answer = plat::ui::MessageBox(sheet_, question, sheet_->AppTitle(),
                                                plat::ui::MB_YESNO | plat::ui::MB_ICONINFORMATION |
                                                    plat::ui::MB_DEFBUTTON2);
        if (answer == plat::ui::IDNO) return false;
      }
    }
  }
  sheet_->m_chosenEntry = entry;
  return true;
}

// An automatic search skipped the parameter page on the way here, so Back skips it too; 0 means
// the page before this one.
int CDeviceChoicePage::OnWizardBack() {
  if (sheet_ != nullptr && sheet_->m_startPage != nullptr && sheet_->m_startPage->m_automatic == 1) return backTarget_;
  return 0;
}

int CDeviceChoicePage::OnWizardNext() {
  if (!Validate()) return -1;
  // SelectDevice copies the result into the sheet's record, so the record holds its own values
  // when a later search replaces the detector.
  sheet_->SelectDevice(sheet_->m_chosenEntry);
  return 0;
}

bool CDeviceChoicePage::OnWizardFinish() {
  if (!Validate()) return false;
  sheet_->SelectDevice(sheet_->m_chosenEntry);
  return true;
}

void CDeviceChoicePage::OnDoubleClick() {
  // The count is tested first so that a double click with nothing selected is ignored silently;
  // Validate would beep.
  if (sheet_ == nullptr || Item<plat::ui::ReportList>(kDeviceList).GetSelectedCount() < 1 || !Validate()) return;
  sheet_->SelectDevice(sheet_->m_chosenEntry);
  // Ending with the Finish code makes the sheet's DoModal store the choices just as the Finish
  // button does.
  sheet_->EndDialog(plat::ui::ID_WIZFINISH);
}

// Opened by its button and by OnSetActive when no device is listed. Without a sheet the infrared
// row is shown and the texts stay empty.
void CDeviceChoicePage::OnDiagnosis() {
  CDetectDiagDlg dlg(sheet_ == nullptr || sheet_->OffersInfrared(), sheet_ != nullptr ? static_cast<plat::ui::Window*>(sheet_) : this);
  if (sheet_ != nullptr) {
    dlg.m_tapi = sheet_->m_diagnosis[0];
    dlg.m_serial = sheet_->m_diagnosis[1];
    dlg.m_infrared = sheet_->m_diagnosis[2];
  }
  (void)dlg.DoModal();
}

}  // namespace dravinsel
