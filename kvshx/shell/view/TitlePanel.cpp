#include "kvshx/shell/view/TitlePanel.h"

#include <algorithm>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/view/ViewMessages.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"

namespace kvshx {
namespace {

constexpr std::int32_t kButtonGap = 6;

CTitlePanel::AddFilesHandler& AddFiles() {
  static CTitlePanel::AddFilesHandler handler;
  return handler;
}

std::int32_t HeightOf(const plat::Bitmap* picture) { return picture != nullptr ? std::int32_t(picture->Height()) : 0; }

void SetPictures(CNSButton& button, std::u16string_view normal, std::u16string_view pressed,
                 std::u16string_view disabled, std::u16string_view hover) {
  CAppDatas* context = CAppDatas::GetInstance();
  button.m_pImages = {context->GetInterfaceImage(normal), context->GetInterfaceImage(pressed),
                      context->GetInterfaceImage(disabled), context->GetInterfaceImage(hover)};
}

}  // namespace

CTitlePanel::AddFilesHandler CTitlePanel::SetAddFilesHandler(AddFilesHandler handler) {
  return std::exchange(AddFiles(), std::move(handler));
}

CTitlePanel::CTitlePanel() {
  m_Sync.Click().Bind(this, &CTitlePanel::OnSyncClicked);
  m_AddFiles.Click().Bind(this, &CTitlePanel::OnAddFilesClicked);
  m_About.Click().Bind(this, &CTitlePanel::OnAboutClicked);
}

CTitlePanel::~CTitlePanel() {
  m_ToolTip.DelTool(m_Sync.m_hWnd);
  m_Sync.DestroyWindowNow();
  m_AddFiles.DestroyWindowNow();
  m_About.DestroyWindowNow();
  DestroyWindowNow();
}

NSWindowHandle CTitlePanel::CreatePanel(NSWindowHandle parent, std::uint32_t childId) {
  return Create(kTitlePanelClass, childId, parent, kViewChildStyle);
}

void CTitlePanel::MoveTo(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (!m_hWnd) return;
  (void)plat::MoveWindow(m_hWnd, x, y, width, height, true);
  OnSize(width, height);
  NSInvalidateRect(m_hWnd, nullptr, true);
}

void CTitlePanel::OnCreate(NSWindowHandle hWnd) {
  if (m_bShowSync != 0 && m_Sync.Create("Button_NSClass", kSyncButtonId, hWnd, kViewChildStyle)) {
    SetPictures(m_Sync, u"btsync.png", u"btsyncdo.png", u"btsyncdi.png", u"btsyncov.png");
    m_Sync.SetBackgroundColour(0xFF5298BCu);
    m_Sync.SetBottomColour(0xFF5E9FC1u);
    m_Sync.Enable(false);
  }
  if (m_bShowAddFiles != 0 && m_AddFiles.Create("Button_NSClass", kAddFilesButtonId, hWnd, kViewChildStyle)) {
    SetPictures(m_AddFiles, u"btmul.png", u"btmuldow.png", u"btmuldis.png", u"btmulove.png");
    m_AddFiles.SetBackgroundColour(0xFF5298BCu);
    m_AddFiles.SetBottomColour(0xFF5E9FC1u);
    m_AddFiles.Enable(true);
  }
  if (m_About.Create("Button_NSClass", kAboutButtonId, hWnd, kViewChildStyle)) {
    SetPictures(m_About, u"btabouno.png", u"btaboudo.png", u"btaboudi.png", u"btabouov.png");
    m_About.m_pBackImage = m_pAboutBackground;
    m_About.Enable(true);
  }
  CreateToolTips();
}

void CTitlePanel::CreateToolTips() {
  if (!m_ToolTip.HasWindow()) m_ToolTip.Create(m_hWnd);
  if (m_Sync.m_hWnd) m_ToolTip.AddTool(m_Sync.m_hWnd, {}, kTextSyncTip);
  if (m_AddFiles.m_hWnd) m_ToolTip.AddTool(m_AddFiles.m_hWnd, {}, kTextAddFilesTip);
  if (m_About.m_hWnd) m_ToolTip.AddTool(m_About.m_hWnd, {}, kTextAboutTip);
}

void CTitlePanel::RemoveToolTips() {
  for (CNSButton* button : {&m_Sync, &m_AddFiles, &m_About})
    if (button->m_hWnd) m_ToolTip.DelTool(button->m_hWnd);
}

void CTitlePanel::OnSize(std::int32_t width, std::int32_t) {
  // The band, the phone's picture, then the buttons one under the other, centred.
  std::int32_t y = HeightOf(m_pBanner) + 5 + HeightOf(m_pPaneImage) + 10;
  for (CNSButton* button : {&m_Sync, &m_AddFiles, &m_About}) {
    if (!button->m_hWnd) continue;
    const plat::Bitmap* picture = button->m_pImages[0];
    const std::int32_t w = picture != nullptr ? std::int32_t(picture->Width()) : 120;
    const std::int32_t h = picture != nullptr ? std::int32_t(picture->Height()) : 24;
    button->Move(std::max(0, (width - w) / 2), y, w, h, 0);
    y += h + kButtonGap;
  }
}

void CTitlePanel::OnPaint(NSWindowHandle hWnd) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return;
  const plat::WindowRect client = NSClientRect(hWnd);
  plat::ui::Graphics g(dc->painter());
  const plat::ui::RectF all{0, 0, float(client.width()), float(client.height())};
  g.FillVerticalGradient(all, 0xFF428EB6u, 0xFFC7DDE8u, NSPanelBlend());
  if (m_pBanner != nullptr && m_pBanner->Height() > 0)
    g.FillTiled({0, 0, float(client.width()), float(m_pBanner->Height())}, *m_pBanner);
  if (m_pPaneImage != nullptr) g.DrawImageAt(*m_pPaneImage, float(PaneImageLeft()), float(PaneImageTop()));
}

std::int32_t CTitlePanel::PaneImageTop() const { return HeightOf(m_pBanner) + 5; }

int CTitlePanel::OnSyncClicked(CNSWindow*) {
  CAppDatas* context = CAppDatas::GetInstance();
  if (context->IsImportWizardOpen() || context->get_SynchroRunning()) return 0;
  (void)plat::PostMessage(plat::GetParent(m_hWnd), WM_SV_SYNC_REQUEST, 0, 0);
  return 1;
}

int CTitlePanel::OnAddFilesClicked(CNSWindow*) {
  const AddFilesHandler handler = AddFiles();
  if (!handler) return 0;
  handler(m_hWnd);
  return 1;
}

int CTitlePanel::OnAboutClicked(CNSWindow*) {
  CAppDatas* context = CAppDatas::GetInstance();
  CAboutDlg about;
  about.m_pBanner = context->GetInterfaceImage(u"bandhaut.png");
  about.m_pLogo = context->GetInterfaceImage(u"teskor.png");
  (void)about.DoModal(m_hWnd);
  return 1;
}

plat::LResult CTitlePanel::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                      plat::LParam lParam) {
  switch (message) {
    case plat::WM_CREATE: OnCreate(hWnd); return 0;
    case plat::WM_DESTROY: RemoveToolTips(); return 0;
    case plat::WM_NOTIFY: return 0;
    case WM_NS_SYNCPAINT:
      NSInvalidateRect(hWnd, nullptr, true);
      NSUpdateWindow(hWnd);
      return 0;
    case WM_SV_PANEL_ENABLE:
      m_Sync.Enable(wParam != 0);
      m_AddFiles.Enable(wParam != 0);
      return 0;
    case WM_SV_PANEL_CONNECTED:
      m_Sync.Enable(wParam != 0);
      m_AddFiles.Enable(true);
      return 0;
    case WM_SV_LANGUAGE_CHANGED:
      RemoveToolTips();
      CreateToolTips();
      return 0;
    case plat::WM_SIZE: OnSize(std::int32_t(lParam & 0xFFFF), std::int32_t((lParam >> 16) & 0xFFFF)); return 0;
    case plat::WM_PAINT: OnPaint(hWnd); return 0;
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx
