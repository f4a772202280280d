/*
 * Shows three diagnosis texts that the caller puts in the public fields before DoModal. The dialog
 * is laid out for all three kinds, and OnInitDialog closes the gap when infrared is not offered.
 */
#include "phonemanager/shell/wizards/DetectDiagDlg.h"

#include "phonemanager/shell/wizards/DetectPages.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/StaticControl.h"
#include "ui_DetectDiagDlg.h"

namespace dravinsel {
namespace {

constexpr int kDiagTapiText = 1001;
constexpr int kDiagSerialText = 1004;
constexpr int kDiagInfraredText = 1003;
// Both icon arrays run in the order TAPI, serial, infrared and are read with the same index.
constexpr int kDiagIcons[3] = {1309, 1310, 1311};
constexpr std::uint32_t kDiagIconIds[3] = {131, 130, 133};

}  // namespace

CDetectDiagDlg::CDetectDiagDlg(bool infrared, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::DetectDiagDlg>(142), parent), infrared_(infrared) {}

bool CDetectDiagDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  for (std::size_t i = 0; i < 3; ++i) {
    const QImage icon = DetectIconPicture(kDiagIconIds[i]);
    if (!icon.isNull()) Item<plat::ui::StaticControl>(kDiagIcons[i]).SetBitmap(icon);
  }
  if (!infrared_) {
    Window* edit = GetDlgItem(kDiagInfraredText);
    Window* close = GetDlgItem(plat::ui::IDCANCEL);
    const plat::ui::Rect row = ScreenToClient(edit->GetWindowRect());
    const plat::ui::Rect button = ScreenToClient(close->GetWindowRect());
    // Both rectangles are taken before anything moves. With the row at 90 and the button at 130,
    // shift is 40: the button goes to 90 and the dialog loses 40 of its height.
    const int shift = button.top - row.top;
    edit->ShowWindow(plat::ui::SW_HIDE);
    GetDlgItem(kDiagIcons[2])->ShowWindow(plat::ui::SW_HIDE);
    close->MoveWindow(button.left, row.top, button.Width(), button.Height());
    widget()->resize(widget()->width(), widget()->height() - shift);
  }
  return true;
}

void CDetectDiagDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, kDiagTapiText, m_tapi);
  plat::ui::DDX_Text(dx, kDiagSerialText, m_serial);
  plat::ui::DDX_Text(dx, kDiagInfraredText, m_infrared);
}

}  // namespace dravinsel
