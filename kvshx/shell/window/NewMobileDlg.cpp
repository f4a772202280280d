/*
 * Runs the modal dialog that names a newly detected phone, and holds the two name checks behind
 * its OK button. The caller fills the manufacturer, model, IMEI and any pictures before DoModal,
 * because the fields are read when the dialog initialises. OK copies the typed name into m_szName,
 * tests its form and then whether it is in use, and ends the dialog only if both tests pass.
 * Painting fills the background first and lays the banner and logo over it.
 */
#include "kvshx/shell/window/NewMobileDlg.h"

#include <QPainter>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/image/Bitmap.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/MessageBox.h"

namespace kvshx {
namespace {

std::string NewMobileUtf8(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size())).toStdString();
}

}  // namespace

bool IsValidPhoneName(std::u16string_view name) {
  // The comparison with the caption is exact, so a spelling with other capitals passes.
  if (name.empty() || name == kNSProductCaption) return false;
  return name.find_first_of(u"\\/:*?\"<>|") == std::u16string_view::npos;
}

bool IsPhoneNameTaken(std::u16string_view name) {
  // The length is given in bytes: a name of 5 characters passes 10.
  CDeviceCaps detected(name.data(), name.size() * sizeof(char16_t));
  if (detected.HasDevice()) return true;
  CAppDatas* app = CAppDatas::GetInstance();
  ICacheClient* cache = app->GetCacheClient();
  // Without a cache client only detected phones count, so the name is reported as free.
  if (cache == nullptr) return false;
  const std::string utf8 = NewMobileUtf8(name.substr(0, 260));
  return cache->KvcGetDevicePtr(app->get_CacheRoot(), utf8.c_str()) != nullptr;
}

CNewMobileDlg::CNewMobileDlg() : m_hBrush(NSCreateSolidBrush(kNSDialogBackground)) {}

CNewMobileDlg::~CNewMobileDlg() = default;

bool CNewMobileDlg::DoModal(NSWindowHandle parent) {
  // Loaded once and kept for later runs, and only when the caller gave no banner.
  if (m_pBanner == nullptr && !m_hBannerBitmap) m_hBannerBitmap = CAppDatas::GetInstance()->LoadInterfaceImage(u"bandhaut.bmp");
  // Cancel (2) and a dialog that could not be made (-1) both come out as false.
  return CNSWindow::DoModal(parent, IDD_NS_NEW_MOBILE) == 1;
}

void CNewMobileDlg::Paint(NSWindowHandle hWnd) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return;
  const plat::WindowRect client = NSGetClientRect(hWnd);
  NSFillRect(*dc, client, *m_hBrush);
  plat::ui::Graphics g(dc->painter());
  if (m_pBanner == nullptr) {
    // The fallback bitmap as a pattern across the band of its own height.
    if (m_hBannerBitmap)
      g.FillTiled(plat::ui::RectF{0, 0, float(client.width()), float(m_hBannerBitmap->Height())}, *m_hBannerBitmap);
    return;
  }
  const float bannerHeight = float(m_pBanner->Height());
  g.FillTiled(plat::ui::RectF{0, 0, float(client.width()), bannerHeight}, *m_pBanner);
  if (m_pLogo != nullptr) {
    g.SetInterpolationMode(plat::InterpolationMode::HighQualityBicubic);
    // The heights are made signed before subtracting, so a logo taller than the banner gives a
    // negative offset instead of wrapping: banner 40 and logo 60 give -12.
    g.DrawImageAt(*m_pLogo, 5, float((std::int32_t(m_pBanner->Height()) - std::int32_t(m_pLogo->Height())) / 2 - 2));
  }
}

plat::LResult CNewMobileDlg::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                        plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG: {
      std::u16string text = CAppDatas::GetInstance()->LoadString(IDS_NS_NEW_MOBILE_TEXT);
      // Only the first "%s" is replaced; a text without one is shown as it is.
      if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, kNSProductCaption);
      NSSetDlgItemText(hWnd, IDC_NS_NEW_TEXT, text);
      NSSetDlgItemText(hWnd, IDC_NS_NEW_MANUFACTURER, NSFieldText(m_szManufacturer));
      NSSetDlgItemText(hWnd, IDC_NS_NEW_MODEL, NSFieldText(m_szModel));
      NSSetDlgItemText(hWnd, IDC_NS_NEW_IMEI, NSFieldText(m_szImei));
      (void)NSSendDlgItemMessage(hWnd, IDC_NS_NEW_NAME, EM_LIMITTEXT, kNSPhoneNameLimit, 0);
      // EM_LIMITTEXT restrains typing, not text set by the program, so the proposed model is cut
      // here as well.
      NSSetDlgItemText(hWnd, IDC_NS_NEW_NAME, NSFieldText(m_szModel).substr(0, kNSPhoneNameLimit));
      NSShowDlgItem(hWnd, IDC_NS_NEW_SYNC, false);
      NSSetFocusItem(hWnd, IDC_NS_NEW_NAME);
      return 0;
    }
    case WM_NS_COMMAND:
      if (plat::ui::LoWord(wParam) == 1) {
        const std::u16string typed = NSGetDlgItemText(hWnd, IDC_NS_NEW_NAME);
        // Stored before the checks: after a refused OK followed by Cancel, m_szName still holds
        // the refused name. Use it only when DoModal returned true.
        CopyNSField(m_szName, std::u16string_view(typed).substr(0, kNSPhoneNameLimit));
        const std::u16string_view name = NSFieldText(m_szName);
        // Form is tested first, so IsPhoneNameTaken is not asked about an empty or malformed name.
        const std::uint32_t refusal = !IsValidPhoneName(name) ? IDS_NS_NAME_INVALID
                                      : IsPhoneNameTaken(name) ? IDS_NS_NAME_TAKEN
                                                               : 0;
        if (refusal == 0) {
          NSEndDialog(hWnd, 1);
          return 0;
        }
        (void)plat::ui::MessageBox(NSDialogOf(hWnd), NewMobileUtf8(CAppDatas::GetInstance()->LoadString(refusal)),
                                   NewMobileUtf8(kNSProductCaption),
                                   plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
        return 0;
      }
      if (plat::ui::LoWord(wParam) == 2) NSEndDialog(hWnd, 2);
      return 0;
    case WM_NS_PAINT:
      Paint(hWnd);
      return 0;
    case WM_NS_SYNCPAINT:
      NSRedrawNow(hWnd);
      return 0;
    case WM_NS_CTLCOLORSTATIC: {
      const int id = NSCtlColorId(lParam);
      // These controls get the dialog's own brush so that they blend into the background; 0 leaves
      // the others to their default colours.
      const bool ours = (id >= 1121 && id <= 1126) || (id >= 1103 && id <= 1105) || id == IDC_NS_NEW_SYNC;
      if (!ours) return 0;
      NSSetBkMode(wParam, plat::ui::TRANSPARENT);
      return NSBrushResult(m_hBrush.get());
    }
    default:
      return 0;
  }
}

}  // namespace kvshx
