/*
 * Implements the about box, the progress window, the confirmation and the synchronisation choice
 * on top of CNSWindow. Callers set texts, icon and flags on the object first; the WM_NS_INITDIALOG
 * handler copies them into the controls, and the command handler writes the user's answers back
 * before the dialog ends. The progress window differs: it is modeless, opens in its constructor
 * and only records a cancel request. The choice dialog reuses the confirmation's setup and
 * colouring but has its own command handling.
 */
#include "kvshx/shell/window/SmallDialogs.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "kvshx/shell/AppDatas.h"
#include "platform/image/Bitmap.h"
#include "platform/ui/DeviceContext.h"

namespace kvshx {
namespace {

constexpr int kNSIdOk = 1;
constexpr int kNSIdCancel = 2;

void FillNSClient(NSWindowHandle hWnd, const CNSBrush& brush) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  // NSBeginPaint can give no context; nothing is painted then.
  if (dc != nullptr) NSFillRect(*dc, NSGetClientRect(hWnd), brush);
}

// The top-most state goes before a confirmation ends.
void DropNSTopmost(NSWindowHandle hWnd) { NSSetTopmost(hWnd, false); }

}  // namespace

// Copies the pixels, so the image does not depend on the bitmap afterwards.
QImage NSPictureImage(const plat::Bitmap& bitmap) {
  QImage image(static_cast<int>(bitmap.Width()), static_cast<int>(bitmap.Height()), QImage::Format_ARGB32);
  for (std::uint32_t y = 0; y < bitmap.Height(); ++y) {
    // Each row is fetched through scanLine because QImage fixes the distance between rows itself.
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x) row[x] = bitmap.PixelArgb(x, y);
  }
  return image;
}

void CopyNSText(NSText260& field, std::u16string_view text) { CopyNSField(field, text); }

std::u16string_view NSTextOf(const NSText260& field) { return NSFieldText(field); }

// An unknown value gives 0, which InitCommon takes as "leave the template's icon".
int NSConfirmIconId(int icon) {
  switch (icon) {
    case 0: return 32514;  // IDI_QUESTION
    case 1: return 32515;  // IDI_WARNING
    case 2: return 32516;  // IDI_INFORMATION
    default: return 0;
  }
}

// --- About -------------------------------------------------------------------

CAboutDlg::CAboutDlg() : m_hBrush(NSCreateSolidBrush(kNSDialogBackground)) {}

CAboutDlg::~CAboutDlg() = default;

std::intptr_t CAboutDlg::DoModal(NSWindowHandle parent) { return CNSWindow::DoModal(parent, IDD_NS_ABOUT); }

plat::LResult CAboutDlg::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                    plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG:
      NSSetDlgItemText(hWnd, IDC_NS_ABOUT_NAME, kNSProductCaption);
      NSSetDlgItemText(hWnd, IDC_NS_ABOUT_VERSION, CAppDatas::GetInstance()->m_szVersion);
      return 0;
    case WM_NS_PAINT: {
      plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
      if (dc == nullptr) return 0;
      const plat::WindowRect client = NSGetClientRect(hWnd);
      NSFillRect(*dc, client, *m_hBrush);
      // A banner without width has nothing to tile; the logo is then left out too, since its place
      // depends on the banner's height.
      if (m_pBanner != nullptr && m_pBanner->Width() > 0) {
        const QImage banner = NSPictureImage(*m_pBanner);
        const int bannerHeight = banner.height();
        dc->painter().drawTiledPixmap(QRect(client.left, client.top, client.width(), bannerHeight),
                                      QPixmap::fromImage(banner));
        if (m_pLogo != nullptr) {
          const QImage logo = NSPictureImage(*m_pLogo);
          dc->painter().setRenderHint(QPainter::SmoothPixmapTransform, true);  // high-quality bicubic
          // Centred in the banner and raised by 2: banner 50 and logo 31 give 19 / 2 - 2 = 7.
          dc->painter().drawImage(QPoint(5, (bannerHeight - logo.height()) / 2 - 2), logo);
        }
      }
      return 0;
    }
    case WM_NS_SYNCPAINT:
      NSRedrawNow(hWnd);
      return 0;
    case WM_NS_CTLCOLORSTATIC: {
      const int id = NSCtlColorId(lParam);
      if (id != IDC_NS_ABOUT_NAME && id != IDC_NS_ABOUT_VERSION_LABEL && id != IDC_NS_ABOUT_VERSION &&
          id != IDC_NS_ABOUT_LINE)
        return 0;
      NSSetBkMode(wParam, plat::ui::TRANSPARENT);
      return NSBrushResult(m_hBrush.get());
    }
    case WM_NS_COMMAND:
      if (plat::ui::LoWord(wParam) == kNSIdOk) NSEndDialog(hWnd, 1);
      return 0;
    case WM_NS_CLOSE:
      // Closing gives the same result as OK, so the caller cannot tell them apart.
      NSEndDialog(hWnd, 1);
      return 0;
    default:
      return 0;
  }
}

// --- Please wait ---------------------------------------------------------------

CWaitDlg::CWaitDlg(NSWindowHandle parent, std::uint16_t templateId)
    : m_hBrush(NSCreateSolidBrush(kNSDialogBackground)) {
  // The window is made while the constructor runs, so WM_NS_INITDIALOG arrives before m_hDlg has
  // its value; that handler must use its hWnd argument. The brush is created earlier, in the
  // initialiser list, because painting needs it.
  m_hDlg = CreateModeless(parent, templateId, true);
}

CWaitDlg::~CWaitDlg() {
  // Done in the destructor's body, while m_hBrush still exists for a late paint message.
  DestroyWindowNow();
  m_hDlg = {};
}

void CWaitDlg::SetRange(int rangeEnd) {
  // Kept because SetProgress checks against it. The message packs both ends into 16-bit halves, 0
  // below and the end above: 100 becomes 0x00640000. An end above 65535 does not fit.
  m_nRangeEnd = rangeEnd;
  (void)NSSendDlgItemMessage(m_hDlg, IDC_NS_WAIT_PROGRESS, PBM_SETRANGE, 0,
                             static_cast<plat::LParam>(plat::ui::MakeWParam(0, static_cast<unsigned>(rangeEnd))));
}

int CWaitDlg::SetProgress(int position) {
  // A position past the end leaves the bar alone and is returned as given: with an end of 100, 120
  // returns 120. Otherwise the result is the bar's previous position, as PBM_SETPOS answers.
  if (position > m_nRangeEnd) return position;
  return static_cast<int>(NSSendDlgItemMessage(m_hDlg, IDC_NS_WAIT_PROGRESS, PBM_SETPOS,
                                               static_cast<plat::WParam>(position), 0));
}

int CWaitDlg::GetProgress() {
  return static_cast<int>(NSSendDlgItemMessage(m_hDlg, IDC_NS_WAIT_PROGRESS, PBM_GETPOS, 0, 0));
}

plat::LResult CWaitDlg::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                   plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG:
      NSSetWindowText(hWnd, kNSProductCaption);
      (void)NSSendDlgItemMessage(hWnd, IDC_NS_WAIT_PROGRESS, PBM_SETRANGE, 0,
                                 static_cast<plat::LParam>(plat::ui::MakeWParam(0, static_cast<unsigned>(m_nRangeEnd))));
      (void)NSSendDlgItemMessage(hWnd, IDC_NS_WAIT_PROGRESS, PBM_SETPOS, 0, 0);
      return 0;
    case WM_NS_PAINT:
      FillNSClient(hWnd, *m_hBrush);
      return 0;
    case WM_NS_SYNCPAINT:
      NSRedrawNow(hWnd);
      return 0;
    case WM_NS_COMMAND:
      if ((wParam & 0xFFFF) != plat::ui::IDCANCEL) return 0;
      // Only a flag: the window stays open, and the code doing the work has to look at it and
      // stop.
      m_bCancelled = 1;
      return 1;
    case WM_NS_CTLCOLORSTATIC:
      if (NSCtlColorId(lParam) != IDC_NS_WAIT_TEXT) return 0;
      NSSetBkMode(wParam, plat::ui::TRANSPARENT);
      // The hollow brush paints nothing, so the dialog's background shows behind the text.
      return NSBrushResult(NSHollowBrush());
    default:
      return 0;
  }
}

// --- Confirmation ----------------------------------------------------------------

CConfirmDlg::CConfirmDlg(int dontAsk) : m_bDontAsk(dontAsk), m_hBrush(NSCreateSolidBrush(kNSDialogBackground)) {}

CConfirmDlg::~CConfirmDlg() = default;

// The numbering is shifted: text 2 labels the OK button and text 3 the Cancel button. An empty
// text keeps the template's label.
void CConfirmDlg::SetText2(std::u16string_view text) { CopyNSText(m_szButton1, text); }

void CConfirmDlg::SetText3(std::u16string_view text) { CopyNSText(m_szButton2, text); }

std::intptr_t CConfirmDlg::DoModal(NSWindowHandle parent, std::uint16_t templateId, std::u16string_view message) {
  // Copied before the base call, because WM_NS_INITDIALOG arrives inside it and reads m_szMessage.
  CopyNSText(m_szMessage, message);
  return CNSWindow::DoModal(parent, templateId);
}

void CConfirmDlg::InitCommon(NSWindowHandle hWnd) {
  NSSetWindowText(hWnd, kNSProductCaption);
  NSSetDlgItemText(hWnd, IDC_NS_MESSAGE, NSTextOf(m_szMessage));
  if (m_bShowCheck == 0) NSShowDlgItem(hWnd, IDC_NS_DONT_ASK, false);
  // Set even when the box is hidden, so that OK reads back the value the caller gave rather than
  // an unchecked box.
  NSCheckDlgButton(hWnd, IDC_NS_DONT_ASK, m_bDontAsk != 0 ? 1 : 0);
  if (const int icon = NSConfirmIconId(m_nIcon); icon != 0)
    (void)NSSendDlgItemMessage(hWnd, IDC_NS_ICON, STM_SETICON, 0, icon);
  if (m_szCheck[0] != u'\0') NSSetDlgItemText(hWnd, IDC_NS_DONT_ASK, NSTextOf(m_szCheck));
}

plat::LResult CConfirmDlg::StaticColours(plat::WParam staticDC, int id, bool withChoice) const {
  // The message is drawn on the dialog's own background; the check box,
  // the icon and the choice's radio buttons on the blue-grey brush.
  const CNSBrush* brush = nullptr;
  if (id == IDC_NS_MESSAGE) {
    brush = NSHollowBrush();
  } else if (id == IDC_NS_DONT_ASK || id == IDC_NS_ICON ||
             (withChoice && (id == IDC_NS_KEEP_PC || id == IDC_NS_KEEP_MOBILE))) {
    brush = m_hBrush.get();
  }
  // Not one of the listed controls: 0 leaves it to the default colours.
  if (brush == nullptr) return 0;
  NSSetBkMode(staticDC, plat::ui::TRANSPARENT);
  return NSBrushResult(brush);
}

plat::LResult CConfirmDlg::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                      plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG:
      InitCommon(hWnd);
      if (m_szButton1[0] != u'\0') NSSetDlgItemText(hWnd, kNSIdOk, NSTextOf(m_szButton1));
      if (m_szButton2[0] != u'\0') NSSetDlgItemText(hWnd, kNSIdCancel, NSTextOf(m_szButton2));
      if (m_szButton4[0] != u'\0') NSSetDlgItemText(hWnd, IDC_NS_RETRY, NSTextOf(m_szButton4));
      return 0;
    case WM_NS_COMMAND:
      switch (plat::ui::LoWord(wParam)) {
        case kNSIdOk:
        case IDC_NS_RETRY:
          // Read while the controls still exist, before the dialog ends. Cancel skips this, so
          // m_bDontAsk keeps its former value.
          m_bDontAsk = NSIsDlgButtonChecked(hWnd, IDC_NS_DONT_ASK);
          DropNSTopmost(hWnd);
          // The button's own id is the result: 1 for OK, IDC_NS_RETRY for a retry.
          NSEndDialog(hWnd, plat::ui::LoWord(wParam));
          return 0;
        case kNSIdCancel:
          DropNSTopmost(hWnd);
          // Cancel ends with 0, not with its button id 2.
          NSEndDialog(hWnd, 0);
          return 0;
        default:
          return 0;
      }
    case WM_NS_PAINT:
      FillNSClient(hWnd, *m_hBrush);
      return 0;
    case WM_NS_CTLCOLORSTATIC:
      return StaticColours(wParam, NSCtlColorId(lParam), false);
    default:
      return 0;
  }
}

// --- Synchronisation choice --------------------------------------------------------

CSyncChoiceDlg::CSyncChoiceDlg(int dontAsk) : CConfirmDlg(dontAsk) {}

CSyncChoiceDlg::~CSyncChoiceDlg() = default;

plat::LResult CSyncChoiceDlg::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                         plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG: {
      // Button texts set with SetText2 or SetText3 are not applied in this dialog; only the shared
      // part is.
      InitCommon(hWnd);
      CAppDatas* app = CAppDatas::GetInstance();
      NSSetDlgItemText(hWnd, IDC_NS_KEEP_PC, app->LoadString(IDS_NS_KEEP_PC));
      NSSetDlgItemText(hWnd, IDC_NS_KEEP_MOBILE, app->LoadString(IDS_NS_KEEP_MOBILE));
      // Keeping the computer's version is preselected, so OK without a choice leaves m_bUseMobile
      // at 0.
      NSCheckRadioButton(hWnd, IDC_NS_KEEP_PC, IDC_NS_KEEP_MOBILE, IDC_NS_KEEP_PC);
      return 0;
    }
    case WM_NS_COMMAND:
      switch (plat::ui::LoWord(wParam)) {
        case kNSIdOk:
          m_bDontAsk = NSIsDlgButtonChecked(hWnd, IDC_NS_DONT_ASK);
          // Derived from the first radio button alone: checked gives 0, unchecked gives 1.
          m_bUseMobile = NSIsDlgButtonChecked(hWnd, IDC_NS_KEEP_PC) == 0 ? 1 : 0;
          NSEndDialog(hWnd, 1);
          return 0;
        case kNSIdCancel:
          NSEndDialog(hWnd, 0);
          return 0;
        default:
          return 0;
      }
    case WM_NS_PAINT:
      FillNSClient(hWnd, *m_hBrush);
      return 0;
    case WM_NS_CTLCOLORSTATIC:
      // The choice flag adds the two radio buttons to the controls coloured with the dialog's
      // brush.
      return StaticColours(wParam, NSCtlColorId(lParam), true);
    default:
      return 0;
  }
}

}  // namespace kvshx
