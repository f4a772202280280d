/*
 * Runs a modeless window that lists phones and lets the user ask the detection object to install
 * one. The owner fills the list through AddDevice and ClearList, which do nothing without a
 * window; user actions arrive in WindowProc and go on to the list, install and paint handlers. A
 * row carries only its imei, and the handlers look the phone up through m_pUpdater, which the
 * owner sets and must keep alive while it is set. Closing by command, message or installation
 * passes through EndWindow, which stops the timer first.
 */
#include "kvshx/shell/window/DetectionDlg.h"

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/image/Bitmap.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"

namespace kvshx {
namespace {

constexpr std::uintptr_t kDetectionTimerId = 1;

std::u16string DetectionText(std::uint32_t id) { return CAppDatas::GetInstance()->LoadString(id); }

void DrawDetectionBanner(plat::ui::Graphics& g, const plat::WindowRect& client, const plat::Bitmap* banner,
                         const plat::Bitmap* logo) {
  // Without a banner the logo is not drawn either, since its position is taken from the banner's
  // height.
  if (banner == nullptr) return;
  g.FillTiled(plat::ui::RectF{0, 0, float(client.width()), float(banner->Height())}, *banner);
  if (logo == nullptr) return;
  g.SetInterpolationMode(plat::InterpolationMode::HighQualityBicubic);
  // Centres the logo vertically, then lifts it 2 pixels: banner 60 and logo 40 give (60 - 40) / 2
  // - 2 = 8. The casts keep the subtraction signed, so a logo taller than the banner gets a
  // negative offset instead of a huge one.
  g.DrawImageAt(*logo, 5, float((std::int32_t(banner->Height()) - std::int32_t(logo->Height())) / 2 - 2));
}

}  // namespace

// Lack of support wins over being added: (false, true) gives 3, not 2.
int DetectedPhoneState(bool isSupported, bool isAdded) {
  if (!isSupported) return 3;
  return isAdded ? 2 : 1;
}

std::uint32_t DetectedPhoneStateStringId(int state) {
  switch (state) {
    case 1: return IDS_NS_DETECT_NOT_INSTALLED;
    case 2: return IDS_NS_DETECT_INSTALLED;
    case 3: return IDS_NS_DETECT_NOT_SUPPORTED;
    // DetectedPhoneState gives only 1 to 3, so AddDevice does not get here; CurrentRowState's 0
    // would.
    default: return 9021;
  }
}

CDetectionDlg::CDetectionDlg() = default;

CDetectionDlg::~CDetectionDlg() {
  // Sent from this destructor because WindowProc is virtual: once the base destructor runs, calls
  // no longer reach this class, and EndWindow would not stop the timer.
  if (m_hWnd) (void)plat::SendMessage(m_hWnd, WM_NS_CLOSE, 0, 0);
  // A window still there (its close was only asked for) goes with the object.
  (void)DestroyWindowNow();
}

bool CDetectionDlg::Create(NSWindowHandle parent) {
  return bool(CreateModeless(parent, IDD_NS_DETECTION, true));
}

void CDetectionDlg::Show() { NSShowDialog(m_hWnd, true); }

void CDetectionDlg::Hide() { NSShowDialog(m_hWnd, false); }

void CDetectionDlg::ClearList() {
  if (!m_hWnd) return;
  NSListViewDeleteAllItems(m_hWnd, IDC_NS_DETECT_LIST);
  // The waiting look comes back only once the list is really empty; if rows remain, the bar stays
  // hidden and the status text is kept.
  if (NSListViewGetItemCount(m_hWnd, IDC_NS_DETECT_LIST) != 0) return;
  NSShowDlgItem(m_hWnd, IDC_NS_DETECT_PROGRESS, true);
  NSSetDlgItemText(m_hWnd, IDC_NS_DETECT_STATUS, DetectionText(IDS_NS_DETECT_WAITING));
  NSRedrawNow(m_hWnd);
}

void CDetectionDlg::AddDevice(const DetectedPhoneRow& row) {
  // A phone lacking a manufacturer or model is not listed. An empty imei is accepted here, but
  // such a row can't be installed, as both lookups stop on it.
  if (!m_hWnd || row.manufacturer.empty() || row.model.empty()) return;
  const int at = NSListViewInsertItem(m_hWnd, IDC_NS_DETECT_LIST, 0, row.manufacturer, row.imei);
  if (at < 0) return;
  NSListViewSetItemText(m_hWnd, IDC_NS_DETECT_LIST, at, 1, row.model);
  NSListViewSetItemText(m_hWnd, IDC_NS_DETECT_LIST, at, 2,
                        DetectionText(DetectedPhoneStateStringId(DetectedPhoneState(row.isSupported, row.isAdded))));
  if (NSListViewGetItemCount(m_hWnd, IDC_NS_DETECT_LIST) < 1) return;
  NSShowDlgItem(m_hWnd, IDC_NS_DETECT_PROGRESS, false);
  NSSetDlgItemText(m_hWnd, IDC_NS_DETECT_STATUS, DetectionText(IDS_NS_DETECT_LISTED));
  NSRedrawNow(m_hWnd);
}

// Matches the row's imei against the updater's present list, so the answer can differ from the
// state text written when the row was added. A result of 0 keeps the install button disabled.
int CDetectionDlg::CurrentRowState(NSWindowHandle hWnd, int row) {
  if (m_pUpdater == nullptr) return 0;
  const std::u16string imei = NSListViewGetItemData(hWnd, IDC_NS_DETECT_LIST, row);
  if (imei.empty()) return 0;
  for (const DetectedPhoneRow& phone : m_pUpdater->DetectedPhones()) {
    if (phone.imei == imei) return DetectedPhoneState(phone.isSupported, phone.isAdded);
  }
  return 0;
}

void CDetectionDlg::OnListNotify(NSWindowHandle hWnd, const NSListNotify& notify) {
  if (notify.idFrom != IDC_NS_DETECT_LIST) return;
  if (notify.code == NS_LVN_ITEMCHANGED) {
    const bool selected = NSListViewGetSelectedCount(hWnd, IDC_NS_DETECT_LIST) > 0;
    // Only state 1 enables the button: a supported phone not yet added does, while an installed
    // (2), unsupported (3) or vanished (0) one does not.
    NSEnableDlgItem(hWnd, IDC_NS_DETECT_INSTALL, selected && CurrentRowState(hWnd, notify.iItem) == 1);
  } else if (notify.code == NS_NM_RETURN || notify.code == NS_NM_DBLCLK) {
    // Return and double-click follow the button's enabled state, so they can't install what the
    // button refuses. The command is posted, not sent, so the list's notification returns before
    // Install begins to close the window.
    if (NSIsDlgItemEnabled(hWnd, IDC_NS_DETECT_INSTALL)) {
      (void)plat::PostMessage(hWnd, WM_NS_COMMAND, plat::ui::MakeWParam(IDC_NS_DETECT_INSTALL, 0),
                              IDC_NS_DETECT_INSTALL);
    }
  }
}

void CDetectionDlg::EndWindow(NSWindowHandle hWnd) {
  if (m_nTimer != 0) {
    (void)NSKillTimer(hWnd, m_nTimer);
    // Zero marks the timer as stopped, so a second call, such as the destructor's close after a
    // command, does not kill it again.
    m_nTimer = 0;
  }
  NSDestroyDialogSoon(hWnd);
}

void CDetectionDlg::Install(NSWindowHandle hWnd) {
  const int row = NSListViewGetSelectedItem(hWnd, IDC_NS_DETECT_LIST);
  if (row < 0 || m_pUpdater == nullptr) return;
  const std::u16string imei = NSListViewGetItemData(hWnd, IDC_NS_DETECT_LIST, row);
  if (imei.empty()) return;
  // Disabled before the request, so a further Return or double-click finds the button off while
  // the window is still closing.
  NSEnableDlgItem(hWnd, IDC_NS_DETECT_INSTALL, false);
  NSListViewSetItemText(hWnd, IDC_NS_DETECT_LIST, row, 2, DetectionText(IDS_NS_DETECT_INSTALLING));
  // The phone may have left the list since the row was drawn: then nothing is queued.
  (void)m_pUpdater->ForceInstall(imei);
  // The window closes whether or not ForceInstall accepted the phone.
  EndWindow(hWnd);
}

void CDetectionDlg::Paint(NSWindowHandle hWnd) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return;
  const plat::WindowRect client = NSGetClientRect(hWnd);
  plat::ui::Graphics g(dc->painter());
  if (m_pBackground != nullptr) {
    g.FillTiled(plat::ui::RectF{0, 0, float(client.width()), float(client.height())}, *m_pBackground);
  } else {
    // With no background bitmap, a plain colour fills the client area; the banner is drawn
    // afterwards in both cases so that it lies on top.
    dc->FillSolidRect(plat::ui::Rect{client.left, client.top, client.right, client.bottom}, kNSDialogBackground);
  }
  DrawDetectionBanner(g, client, m_pBanner, m_pLogo);
}

plat::LResult CDetectionDlg::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                        plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG:
      NSSetDlgItemText(hWnd, IDC_NS_DETECT_STATUS, DetectionText(IDS_NS_DETECT_WAITING));
      (void)NSSendDlgItemMessage(hWnd, IDC_NS_DETECT_PROGRESS, PBM_SETRANGE, 0,
                                 static_cast<plat::LParam>(plat::ui::MakeWParam(0, 100)));
      (void)NSSendDlgItemMessage(hWnd, IDC_NS_DETECT_PROGRESS, PBM_SETPOS, 0, 0);
      NSListViewInsertColumn(hWnd, IDC_NS_DETECT_LIST, 0, DetectionText(IDS_NS_DETECT_COLUMN_NAME), 120);
      NSListViewInsertColumn(hWnd, IDC_NS_DETECT_LIST, 1, DetectionText(IDS_NS_DETECT_COLUMN_MODEL), 120);
      NSListViewInsertColumn(hWnd, IDC_NS_DETECT_LIST, 2, DetectionText(IDS_NS_DETECT_COLUMN_STATE), 240);
      NSListViewSetExtendedStyle(hWnd, IDC_NS_DETECT_LIST, NS_LVS_EX_GRIDLINES | NS_LVS_EX_FULLROWSELECT);
      // A timer already running is kept, so a repeated initialisation neither starts a second one
      // nor resets the bar.
      if (m_nTimer == 0) {
        m_nTick = 0;
        m_nTimer = NSSetTimer(hWnd, kDetectionTimerId, kNSDetectionTimerPeriodMs);
      }
      // Shows the stored setting, which the check box's command below writes back.
      NSCheckDlgButton(hWnd, IDC_NS_DETECT_BUILTIN_PORTS, ProbesBuiltInPorts() ? 1 : 0);
      return 0;
    case WM_NS_TIMER:
      // The position runs from 0 to 10 and wraps: 9 gives 10, then 10 + 1 exceeds 10 and gives 0.
      // At 500 ms a tick, one sweep of 11 positions takes 5.5 seconds.
      m_nTick = m_nTick + 1 > 10 ? 0 : m_nTick + 1;
      (void)NSSendDlgItemMessage(hWnd, IDC_NS_DETECT_PROGRESS, PBM_SETRANGE, 0,
                                 static_cast<plat::LParam>(plat::ui::MakeWParam(0, 10)));
      (void)NSSendDlgItemMessage(hWnd, IDC_NS_DETECT_PROGRESS, PBM_SETPOS, static_cast<plat::WParam>(m_nTick), 0);
      return 0;
    case WM_NS_NOTIFY:
      if (const auto* notify = reinterpret_cast<const NSListNotify*>(lParam)) OnListNotify(hWnd, *notify);
      return 0;
    case WM_NS_COMMAND:
      if (plat::ui::LoWord(wParam) == 2) {
        EndWindow(hWnd);
      } else if (plat::ui::LoWord(wParam) == IDC_NS_DETECT_INSTALL) {
        Install(hWnd);
      } else if (plat::ui::LoWord(wParam) == IDC_NS_DETECT_BUILTIN_PORTS) {
        // A phone on a built-in serial port or IrDA is looked for from the
        // library's next detection cycle on.
        (void)SetProbesBuiltInPorts(NSIsDlgButtonChecked(hWnd, IDC_NS_DETECT_BUILTIN_PORTS) != 0);
      }
      return 0;
    case WM_NS_CLOSE:
      EndWindow(hWnd);
      return 0;
    case WM_NS_PAINT:
      Paint(hWnd);
      return 0;
    case WM_NS_SYNCPAINT:
      NSRedrawNow(hWnd);
      return 0;
    case WM_NS_CTLCOLORSTATIC:
      // Only the status label gets a transparent background and hollow brush, letting the painted
      // dialog background show behind its text.
      if (NSCtlColorId(lParam) != IDC_NS_DETECT_STATUS) return 0;
      NSSetBkMode(wParam, plat::ui::TRANSPARENT);
      return NSBrushResult(NSHollowBrush());
    default:
      return 0;
  }
}

}  // namespace kvshx
