/*
 * Lists the detector's results in three columns and turns the chosen row into the sheet's line
 * record. FillList packs each result's index and kind into the row's item data; ValidateSelection
 * unpacks it to look for shared ports and stores the first selected value in m_selectedItem, which
 * ApplySelection then receives. Next, Finish and a double click all follow this order, so
 * ApplySelection runs only after a successful validation. The list is rebuilt each time the page
 * becomes active.
 */
#include "connect/device/wizard/AddWizDevicePage.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <vector>

#include "connect/device/DeviceDetector.h"
#include "connect/device/wizard/AddWizDetectPage.h"
#include "connect/device/wizard/AddWizardBase.h"
#include "connect/device/wizard/AddWizardTemplates.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Font.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/ResourceImages.h"

namespace nuvgprs {
namespace {

using plat::ui::PSWIZB_BACK;
using plat::ui::PSWIZB_DISABLEDFINISH;
using plat::ui::PSWIZB_FINISH;
using plat::ui::PSWIZB_NEXT;

constexpr std::uint32_t kDeviceTapiType = 180;        // "Windows - TAPI"
constexpr std::uint32_t kDeviceSerialPort = 181;      // "Serial COM%hu"
constexpr std::uint32_t kDeviceIrdaType = 183;        // "Modem on Infrared"
constexpr std::uint32_t kDeviceIrdaPort = 184;        // "IRDA %u"
constexpr std::uint32_t kDeviceComType = 185;         // "Modem on serial port"
constexpr std::uint32_t kNoDeviceDetected = 187;
constexpr std::uint32_t kSharedPortQuestion = 190;    // the COM row alone
constexpr std::uint32_t kBothSelectedQuestion = 191;  // the COM row and the TAPI row
// Id of the first header text; the three columns use 2005, 2006 and 2007.
constexpr std::uint32_t kFirstDeviceColumn = 2005;
constexpr std::uint32_t kDeviceWiFiType = 62136;      // "WiFi"
// The kinds' pictures (TAPI, serial port, infrared, wireless LAN) and four
// empty places, then every TAPI line's own icon.
constexpr std::uint32_t kDeviceKindIcons[4] = {131, 130, 152, 226};
constexpr std::uint32_t kDeviceEmptyIcon = 136;
// The kind values fill the low byte of a row's item data, where ValidateSelection looks for them.
constexpr std::uint32_t kWizardTapiKind = 1;
constexpr std::uint32_t kWizardIrdaKind = 3;
constexpr std::uint32_t kWizardComKind = 4;
constexpr std::uint32_t kWizardWiFiKind = 7;

// Index 2 with kind 4 gives 0x00020004. The index is cut to 16 bits, so the value fits in 32 bits
// and survives the cast to m_selectedItem.
std::uint64_t DeviceItemData(std::size_t index, std::uint32_t kind) {
  return (static_cast<std::uint64_t>(index & 0xFFFF) << 16) | kind;
}

QImage DeviceListPicture(const QImage& image) {
  if (image.isNull()) return image;
  // ARGB32 stores every pixel as one 32-bit QRgb, which the row access below depends on, and has
  // the alpha channel that the cleared pixels need.
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  // Magenta is the pictures' transparent colour.
  for (int y = 0; y < argb.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      // The mask ignores alpha, so 0xFFFF00FF matches and becomes 0, fully transparent.
      if ((row[x] & 0x00FFFFFF) == 0x00FF00FF) row[x] = 0;
    }
  }
  // Scaling comes after the colour test because smooth scaling would blend magenta into
  // neighbouring pixels, which the exact comparison would then miss. The aspect ratio is given up
  // so that each picture fills its 16 by 16 cell.
  return argb.size() == QSize(16, 16) ? argb : argb.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Starts before the first row with -1 and continues from each hit until the list answers a
// negative number. An empty result means that nothing is selected.
std::vector<int> SelectedDeviceRows(const plat::ui::ReportList& list) {
  std::vector<int> rows;
  for (int row = list.GetNextItem(-1, plat::ui::LVNI_SELECTED); row >= 0;
       row = list.GetNextItem(row, plat::ui::LVNI_SELECTED)) {
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

CAddWizDevicePage::CAddWizDevicePage(plat::ui::DialogTemplate dialogTemplate, int backPage, const AddWizardIds& ids)
    : PropertyPage(std::move(dialogTemplate)), m_backPage(backPage), ids_(ids) {
  messageMap().OnNotify(plat::ui::LVN_ITEMCHANGED, ids_.deviceList,
                        [this](plat::ui::NotifyHeader&, plat::LResult&) { UpdateButtons(); });
  messageMap().OnNotify(plat::ui::NM_DBLCLK, ids_.deviceList,
                        [this](plat::ui::NotifyHeader&, plat::LResult&) { OnDoubleClick(); });
  messageMap().OnCommand(ids_.diagnosisButton, [this] { OnDiagnosis(); });
}

bool CAddWizDevicePage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  auto& list = Item<plat::ui::ReportList>(ids_.deviceList);
  const plat::ui::Font font = list.GetFont();
  for (int column = 0; column < 3; ++column) {
    // The first character of a header text is an alignment mark: '>' for right, '|' for centre,
    // anything else for left. It is dropped in each case, so ">Port  " becomes a right-aligned
    // "Port" whose width is measured with the two blanks, plus 8.
    const std::string spec = AddWizardText(kFirstDeviceColumn + static_cast<std::uint32_t>(column));
    int format = plat::ui::LVCFMT_LEFT;
    if (!spec.empty() && spec.front() == '>') format = plat::ui::LVCFMT_RIGHT;
    if (!spec.empty() && spec.front() == '|') format = plat::ui::LVCFMT_CENTER;
    // The blanks after the header set the column's width.
    const std::string header = spec.empty() ? std::string() : spec.substr(1);
    list.InsertColumn(column, plat::TrimRight(header, " "), format, font.TextWidth(header) + 8);
  }
  list.SetExtendedStyle(list.GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT);
  return true;
}

// Exactly one selected row is needed to go on; none or several leave Next off or Finish greyed.
// The last page of the sheet gets Finish in place of Next.
void CAddWizDevicePage::UpdateButtons() {
  if (m_sheet == nullptr) return;
  const int selected =
      FindControl(ids_.deviceList) != nullptr ? Item<plat::ui::ReportList>(ids_.deviceList).GetSelectedCount() : 0;
  unsigned flags = PSWIZB_BACK;
  const bool last = m_sheet->GetPageIndex(this) == m_sheet->GetPageCount() - 1;
  if (!last) {
    if (selected == 1) flags |= PSWIZB_NEXT;
  } else {
    flags |= selected == 1 ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH;
  }
  m_sheet->PostWizardButtons(flags);
}

// Adds the rows in the order TAPI, serial, infrared, WiFi. A row's image number is a position in
// pictures: 0 to 3 are the kinds, 4 to 7 the empty places, and the lines' own icons start at 8.
// Changing the order of the first entries would also change what the fixed numbers 1, 2 and 3
// below show.
void CAddWizDevicePage::FillList() {
  auto& list = Item<plat::ui::ReportList>(ids_.deviceList);
  (void)list.DeleteAllItems();
  const CDeviceDetector* detector = m_sheet != nullptr ? m_sheet->Detector() : nullptr;
  std::vector<QImage> pictures;
  for (const std::uint32_t id : kDeviceKindIcons) pictures.push_back(DeviceListPicture(plat::ui::LoadIconResource(id)));
  for (int i = 0; i < 4; ++i) pictures.push_back(DeviceListPicture(plat::ui::LoadIconResource(kDeviceEmptyIcon)));
  int row = 0;
  if (detector != nullptr) {
    const auto& tapi = detector->tapiResults();
    for (std::size_t i = 0; i < tapi.size(); ++i) {
      // Hidden results take no row but keep their index: with result 0 hidden, result 1 stands in
      // row 0 and its item data still says 1. For this reason the data is built from i and not
      // from row.
      if (tapi[i].shown == 0) continue;
      int image = 0;
      if (tapi[i].icon != nullptr) {
        const QImage own = DeviceListPicture(QImage::fromData(
            reinterpret_cast<const uchar*>(tapi[i].icon->bytes.data()), static_cast<int>(tapi[i].icon->bytes.size())));
        if (!own.isNull()) {
          // The size before push_back is the new picture's position. A line without an icon, or
          // with one that cannot be decoded, keeps image 0, the TAPI picture.
          image = static_cast<int>(pictures.size());
          pictures.push_back(own);
        }
      }
      const int item = list.InsertItem(row++, tapi[i].lineName, image);
      list.SetItemText(item, 1, plat::Format(AddWizardText(kDeviceSerialPort), tapi[i].port));
      list.SetItemText(item, 2, AddWizardText(kDeviceTapiType));
      (void)list.SetItemData(item, DeviceItemData(i, kWizardTapiKind));
    }
    const auto& com = detector->comResults();
    for (std::size_t i = 0; i < com.size(); ++i) {
      if (com[i].shown == 0) continue;
      // With m_hide set, a serial port that a TAPI result also uses is left out, so the same port
      // is not offered twice.
      if (m_sheet->m_hide) {
        bool tapiPort = false;
        for (const TapiDetectResult& t : tapi) tapiPort = tapiPort || t.port == com[i].port;
        if (tapiPort) continue;
      }
      const int item = list.InsertItem(row++, com[i].description, 1);
      list.SetItemText(item, 1, plat::Format(AddWizardText(kDeviceSerialPort), com[i].port));
      list.SetItemText(item, 2, AddWizardText(kDeviceComType));
      (void)list.SetItemData(item, DeviceItemData(i, kWizardComKind));
    }
    const auto& irda = detector->irdaResults();
    for (std::size_t i = 0; i < irda.size(); ++i) {
      if (irda[i].shown == 0) continue;
      const int item = list.InsertItem(row++, irda[i].description, 2);
      // The device index counts from 0 and the display from 1, so device 0 is shown as number 1.
      list.SetItemText(item, 1, plat::Format(AddWizardText(kDeviceIrdaPort), irda[i].deviceIndex + 1));
      list.SetItemText(item, 2, AddWizardText(kDeviceIrdaType));
      (void)list.SetItemData(item, DeviceItemData(i, kWizardIrdaKind));
    }
    const auto& wifi = detector->wifiResults();
    for (std::size_t i = 0; i < wifi.size(); ++i) {
      if (wifi[i].shown == 0) continue;
      const auto& a = wifi[i].address;
      const int item = list.InsertItem(row++, wifi[i].adapterName, 3);
      list.SetItemText(item, 1,
                       plat::Format("%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X", a[0], a[1], a[2], a[3], a[4], a[5]));
      list.SetItemText(item, 2, AddWizardText(kDeviceWiFiType));
      (void)list.SetItemData(item, DeviceItemData(i, kWizardWiFiKind));
    }
  }
  // One 16-pixel cell for each picture, so the eight fixed ones alone make a strip 128 pixels
  // wide. Transparent pixels and missing pictures let the magenta ground show, and the image list
  // takes that colour as its mask.
  QImage strip(16 * static_cast<int>(pictures.size()), 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  {
    // The inner block ends the painter before the strip is handed to the image list.
    QPainter painter(&strip);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      if (!pictures[i].isNull()) painter.drawImage(16 * static_cast<int>(i), 0, pictures[i]);
    }
  }
  (void)images_.Create(strip, 16, plat::ui::RGB(255, 0, 255));
  // images_ is a member, so the address passed here stays valid after this method returns.
  list.SetImageList(&images_);
}

bool CAddWizDevicePage::OnSetActive() {
  UpdateButtons();
  FillList();
  auto& list = Item<plat::ui::ReportList>(ids_.deviceList);
  if (list.GetItemCount() == 0) {
    plat::ui::Window* owner = m_sheet != nullptr ? static_cast<plat::ui::Window*>(m_sheet) : this;
    (void)plat::ui::MessageBox(owner, AddWizardText(kNoDeviceDetected), AddWizardText(CAddWizardBase::kProductNameId),
                               plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
    OnDiagnosis();
    return false;
  }
  (void)list.SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                          plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  // Row 0 is now selected, so this second call can turn on Next or Finish; the first one ran
  // before the list was refilled.
  UpdateButtons();
  return true;
}

// Returns false without a sheet, so callers may use m_sheet freely after a true result. On any
// refusal m_selectedItem keeps its former value.
bool CAddWizDevicePage::ValidateSelection() {
  if (m_sheet == nullptr || FindControl(ids_.deviceList) == nullptr) return false;
  const auto& list = Item<plat::ui::ReportList>(ids_.deviceList);
  const std::vector<int> rows = SelectedDeviceRows(list);
  if (rows.empty()) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    return false;
  }
  std::vector<std::uint64_t> selected;
  for (const int row : rows) selected.push_back(list.GetItemData(row));
  const CDeviceDetector* detector = m_sheet->Detector();
  if (detector != nullptr) {
    const auto& com = detector->comResults();
    const auto& tapi = detector->tapiResults();
    for (const std::uint64_t data : selected) {
      const std::size_t index = (data >> 16) & 0xFFFF;
      // Only serial rows can raise the question. The index is checked against the results before
      // it is used.
      if ((data & 0xFF) != kWizardComKind || index >= com.size()) continue;
      const std::uint16_t port = com[index].port;
      for (std::size_t t = 0; t < tapi.size(); ++t) {
        if (tapi[t].port != port) continue;
        bool tapiSelected = false;
        // Compares index and kind together, so only the row of this very TAPI line counts as
        // selected, not another kind's row with the same index.
        for (const std::uint64_t other : selected) tapiSelected = tapiSelected || other == DeviceItemData(t, kWizardTapiKind);
        const std::string question = plat::Format(
            AddWizardText(tapiSelected ? kBothSelectedQuestion : kSharedPortQuestion), port, tapi[t].lineName.c_str());
        // Asked once for each TAPI line on the port: two lines on COM3 mean two questions, and the
        // first answer other than Yes ends the validation.
        const int answer = plat::ui::MessageBox(
            m_sheet, question, AddWizardText(CAddWizardBase::kProductNameId),
            plat::ui::MB_YESNO | plat::ui::MB_ICONINFORMATION | plat::ui::MB_DEFBUTTON2);
        if (answer != plat::ui::IDYES) return false;
      }
    }
  }
  // The rows were collected from the top, so with several selected the uppermost one is taken.
  m_sheet->m_selectedItem = static_cast<std::uint32_t>(selected.front());
  return true;
}

// After an automatic search the device-type page was skipped on the way here, so Back names the
// page to return to. 0 leaves the sheet to its normal order.
int CAddWizDevicePage::OnWizardBack() {
  if (m_sheet != nullptr && m_sheet->m_page1 != nullptr && m_sheet->m_page1->m_automatic != 0) return m_backPage;
  return 0;
}

int CAddWizDevicePage::OnWizardNext() {
  // -1 keeps the page open, so the user can correct the selection.
  if (!ValidateSelection()) return -1;
  (void)m_sheet->ApplySelection(m_sheet->m_selectedItem, m_sheet->m_line);
  return 0;
}

bool CAddWizDevicePage::OnWizardFinish() {
  if (!ValidateSelection()) return false;
  (void)m_sheet->ApplySelection(m_sheet->m_selectedItem, m_sheet->m_line);
  return true;
}

void CAddWizDevicePage::OnDoubleClick() {
  // A double click with no row selected is ignored here, before ValidateSelection would beep.
  if (m_sheet == nullptr || Item<plat::ui::ReportList>(ids_.deviceList).GetSelectedCount() < 1) return;
  if (!ValidateSelection()) return;
  (void)m_sheet->ApplySelection(m_sheet->m_selectedItem, m_sheet->m_line);
  // Closes the sheet directly with the Finish result, wherever this page stands in it, which is
  // why the selection is applied just above.
  m_sheet->EndDialog(plat::ui::ID_WIZFINISH);
}

// Serves both the diagnosis button and an empty list in OnSetActive. Without a callback in
// m_runDiagnosis it does nothing. The two shown flags are the same sheet settings that decide
// whether the first page searches infrared and WiFi.
void CAddWizDevicePage::OnDiagnosis() {
  if (m_sheet == nullptr || !m_sheet->m_runDiagnosis) return;
  DetectDiagnosisRequest request;
  request.tapi = m_sheet->m_tapiReport;
  request.com = m_sheet->m_comReport;
  request.irda = m_sheet->m_irdaReport;
  request.wifi = m_sheet->m_wifiReport;
  request.irdaShown = m_sheet->m_irda;
  request.wifiShown = m_sheet->m_wifi;
  m_sheet->m_runDiagnosis(request, m_sheet);
}

CAddWiz3Dlg::CAddWiz3Dlg(const AddWizardIds& ids)
    : CAddWizDevicePage(DevicePageTemplate(ids.devicePage), static_cast<int>(ids.detectPage), ids) {}

}  // namespace nuvgprs
