/*
 * Builds the panel's buttons and tooltips, places them, paints the background and passes clicks
 * on. WindowProc drives it: creation makes the buttons, a size change runs OnSize, painting runs
 * OnPaint, and the view's messages switch the buttons or renew the tooltips. Whether a pane
 * picture is set decides between two layouts, and OnSize, OnPaint and PaneImageTop ask the same
 * IsTitleBar so that buttons and picture agree. Sizes come from the pictures. The handler for
 * adding files is held once for the whole process, outside the panels.
 */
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
#include "platform/ui/MessageBox.h"
#include "platform/ui/MultipleFileDialog.h"
#include "platform/ui/Notify.h"
#include "platform/ui/SystemColors.h"
#include "platform/text/Unicode.h"
#include "platform/ui/WindowFromHandle.h"

namespace kvshx {
namespace {

constexpr std::int32_t kFallbackButtonWidth = 120, kFallbackButtonHeight = 24, kFallbackBand = 40, kStackGap = 6;
// The system colours of the frame.
constexpr int kColor3DLight = 22, kColorHighlight = 20, kColorShadow = 16, kColor3DDarkShadow = 21;

std::uint32_t ArgbOf(plat::ui::Color c) {
  return 0xFF000000u | (plat::ui::GetRValue(c) << 16) | (plat::ui::GetGValue(c) << 8) | plat::ui::GetBValue(c);
}

std::int32_t WidthOf(const plat::Bitmap* picture, std::int32_t fallback) {
  return picture != nullptr ? std::int32_t(picture->Width()) : fallback;
}

// A function-local static is built at first use and starts empty, which OnAddFilesClicked tests.
CTitlePanel::AddFilesHandler& AddFiles() {
  static CTitlePanel::AddFilesHandler handler;
  return handler;
}

std::int32_t HeightOf(const plat::Bitmap* picture) { return picture != nullptr ? std::int32_t(picture->Height()) : 0; }
std::int32_t HeightOr(const plat::Bitmap* picture, std::int32_t fallback) {
  return picture != nullptr ? std::int32_t(picture->Height()) : fallback;
}

// The order in m_pImages is normal, pressed, disabled, hover; ButtonWidth and ButtonHeight measure
// entry 0, so the normal picture must stay first.
void SetPictures(CNSButton& button, std::u16string_view normal, std::u16string_view pressed,
                 std::u16string_view disabled, std::u16string_view hover) {
  CAppDatas* context = CAppDatas::GetInstance();
  button.m_pImages = {context->GetInterfaceImage(normal), context->GetInterfaceImage(pressed),
                      context->GetInterfaceImage(disabled), context->GetInterfaceImage(hover)};
}

}  // namespace

// With width 400, band 40, logo 100 and three buttons of 120 by 24, about starts at 115, 5,
// synchronise spans 75 to 195 and add files 205 to 325, both from 50 down, and pictureTop is 50 +
// 24 + 10 = 84. Nothing is clamped: at width 200 synchronise would start at -25.
TitlePanelLayout LayOutTitlePanel(std::int32_t width, std::int32_t bandHeight, std::int32_t logoWidth,
                                  std::int32_t syncWidth, std::int32_t syncHeight, std::int32_t addWidth,
                                  std::int32_t addHeight, std::int32_t aboutWidth, std::int32_t aboutHeight) {
  TitlePanelLayout l;
  l.bandHeight = bandHeight;
  // Beside the logo, centred in the band and raised by 3 pixels.
  const std::int32_t aboutLeft = logoWidth > 0 ? logoWidth + 15 : 25;
  const std::int32_t aboutTop = (bandHeight - aboutHeight) / 2 - 3;
  l.about = {aboutLeft, aboutTop, aboutLeft + aboutWidth, aboutTop + aboutHeight};
  // 10 pixels under the band, 5 pixels on either side of the centre.
  const std::int32_t top = bandHeight + 10, centre = width / 2;
  l.sync = {centre - 5 - syncWidth, top, centre - 5, top + syncHeight};
  l.addFiles = {centre + 5, top, centre + 5 + addWidth, top + addHeight};
  l.pictureTop = top + std::max(syncHeight, addHeight) + 10;
  return l;
}

// Hands back the handler it replaces, so that a caller can restore it.
CTitlePanel::AddFilesHandler CTitlePanel::SetAddFilesHandler(AddFilesHandler handler) {
  return std::exchange(AddFiles(), std::move(handler));
}

CTitlePanel::CTitlePanel() {
  m_Sync.Click().Bind(this, &CTitlePanel::OnSyncClicked);
  m_AddFiles.Click().Bind(this, &CTitlePanel::OnAddFilesClicked);
  m_About.Click().Bind(this, &CTitlePanel::OnAboutClicked);
}

// The buttons go before the panel. The windows are destroyed in this body because the object is
// still a CTitlePanel here; from the base destructor a virtual WindowProc call would no longer
// reach this class.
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

// Lays the buttons out itself instead of counting on a size message from the move, then repaints
// everything, since band and frame depend on the size.
void CTitlePanel::MoveTo(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (!m_hWnd) return;
  (void)plat::MoveWindow(m_hWnd, x, y, width, height, true);
  OnSize(width, height);
  NSInvalidateRect(m_hWnd, nullptr, true);
}

// The show flags count only at this moment; the layout and tooltip code skips a button without a
// window. Synchronise starts disabled until a view message enables it. Positions come later, from
// OnSize.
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

// Runs again after a language change, so an existing tooltip window is kept and only the tools are
// added anew.
void CTitlePanel::CreateToolTips() {
  if (!m_ToolTip.HasWindow()) m_ToolTip.Create(m_hWnd);
  if (m_Sync.m_hWnd) m_ToolTip.AddTool(m_Sync.m_hWnd, {}, kTextSyncTip);
  if (m_AddFiles.m_hWnd) m_ToolTip.AddTool(m_AddFiles.m_hWnd, {}, kTextAddFilesTip);
  if (m_About.m_hWnd) {
    std::u16string about = CAppDatas::GetInstance()->LoadString(kTextAboutTip);
    // Only the first %s is replaced, two characters long; a translation without it is shown as it
    // stands.
    if (const std::size_t at = about.find(u"%s"); at != std::u16string::npos)
      about.replace(at, 2, plat::Utf8ToWide(kMessageBoxCaption));
    m_ToolTip.AddTool(m_About.m_hWnd, about, kTextAboutTip);
  }
}

// Must run before CreateToolTips is called a second time, or each button would be registered
// twice.
void CTitlePanel::RemoveToolTips() {
  for (CNSButton* button : {&m_Sync, &m_AddFiles, &m_About})
    if (button->m_hWnd) m_ToolTip.DelTool(button->m_hWnd);
}

std::int32_t CTitlePanel::ButtonWidth(const CNSButton& button) {
  return WidthOf(button.m_pImages[0], kFallbackButtonWidth);
}
std::int32_t CTitlePanel::ButtonHeight(const CNSButton& button) {
  return HeightOr(button.m_pImages[0], kFallbackButtonHeight);
}

bool CTitlePanel::IsTitleBar(std::int32_t) const {
  // With the phone's picture the panel is the view's column beside its
  // pane, the buttons stacked under the picture (the pane's preview lies
  // over that picture from the panel's creation on); without it the panel
  // is a title bar.
  return m_pPaneImage == nullptr;
}

void CTitlePanel::OnSize(std::int32_t width, std::int32_t) {
  if (IsTitleBar(width)) {
    const TitlePanelLayout l = LayOutTitlePanel(
        width, HeightOr(m_pBanner, kFallbackBand), HeightOf(m_pLogo) > 0 ? WidthOf(m_pLogo, 0) : 0,
        ButtonWidth(m_Sync), ButtonHeight(m_Sync), ButtonWidth(m_AddFiles), ButtonHeight(m_AddFiles),
        ButtonWidth(m_About), ButtonHeight(m_About));
    const std::pair<CNSButton*, plat::WindowRect> places[] = {
        {&m_Sync, l.sync}, {&m_AddFiles, l.addFiles}, {&m_About, l.about}};
    for (const auto& [button, r] : places)
      if (button->m_hWnd) button->Move(r.left, r.top, r.width(), r.height(), 0);
    return;
  }
  // The band, the phone's picture, then the buttons one under the other, centred.
  std::int32_t y = HeightOf(m_pBanner) + 5 + HeightOf(m_pPaneImage) + 10;
  // With a band of 40, a picture 200 high, a width of 130 and buttons of 120 by 24, the first
  // stands at x 5, y 255 and the next ones at y 285 and 315. A button without a window leaves no
  // gap, and one wider than the column starts at 0 and runs out on the right.
  for (CNSButton* button : {&m_Sync, &m_AddFiles, &m_About}) {
    if (!button->m_hWnd) continue;
    const std::int32_t w = ButtonWidth(*button), h = ButtonHeight(*button);
    button->Move(std::max(0, (width - w) / 2), y, w, h, 0);
    y += h + kStackGap;
  }
}

void CTitlePanel::OnPaint(NSWindowHandle hWnd) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return;
  const plat::WindowRect client = NSClientRect(hWnd);
  plat::ui::Graphics g(dc->painter());
  const float w = float(client.width()), h = float(client.height());
  // Painted from back to front: the gradient fills the whole client area, the pictures lie on it,
  // and the frame comes last so that none of them covers it.
  g.FillVerticalGradient({0, 0, w, h}, 0xFF428EB6u, 0xFFC7DDE8u, NSPanelBlend());
  if (m_pBanner != nullptr && m_pBanner->Height() > 0) g.FillTiled({0, 0, w, float(m_pBanner->Height())}, *m_pBanner);
  if (m_pLogo != nullptr && m_pLogo->Height() > 0 && IsTitleBar(client.width())) {
    const float band = float(HeightOr(m_pBanner, kFallbackBand));
    g.DrawImageAt(*m_pLogo, 5, std::max(0.0f, (band - float(m_pLogo->Height())) / 2));
  }
  if (m_pPaneImage != nullptr) g.DrawImageAt(*m_pPaneImage, float(PaneImageLeft()), float(PaneImageTop()));
  // The frame: light and highlight outside and inside at the top left,
  // dark shadow and shadow at the bottom right.
  if (w >= 4 && h >= 4) {
    // At width 100 the outer light line covers x 0 to 98 and leaves 99 to the dark shadow, so the
    // bottom and right lines own the corners they share. Below 4 pixels the line pairs would
    // overlap and w - 3 could fall to 0 or less.
    const auto line = [&](int colour, float x, float y, float lw, float lh) {
      g.FillRectangle(ArgbOf(plat::ui::GetSysColor(colour)), {x, y, lw, lh});
    };
    line(kColor3DLight, 0, 0, w - 1, 1);
    line(kColor3DLight, 0, 0, 1, h - 1);
    line(kColorHighlight, 1, 1, w - 3, 1);
    line(kColorHighlight, 1, 1, 1, h - 3);
    line(kColor3DDarkShadow, 0, h - 1, w, 1);
    line(kColor3DDarkShadow, w - 1, 0, 1, h);
    line(kColorShadow, 1, h - 2, w - 2, 1);
    line(kColorShadow, w - 2, 1, 1, h - 2);
  }
}

// OnPaint asks only with a picture set and so gets the first result, which must match the start
// height to which OnSize adds the picture's height.
std::int32_t CTitlePanel::PaneImageTop() const {
  if (!IsTitleBar(NSClientRect(m_hWnd).width())) return HeightOf(m_pBanner) + 5;
  // Under the synchronise and add buttons, as LayOutTitlePanel puts them.
  return HeightOr(m_pBanner, kFallbackBand) + 10 + std::max(ButtonHeight(m_Sync), ButtonHeight(m_AddFiles)) + 10;
}

int CTitlePanel::OnSyncClicked(CNSWindow*) {
  CAppDatas* context = CAppDatas::GetInstance();
  if (context->IsImportWizardOpen() || context->get_SynchroRunning()) return 0;
  (void)plat::PostMessage(plat::GetParent(m_hWnd), WM_SV_SYNC_REQUEST, 0, 0);
  return 1;
}

int CTitlePanel::OnAddFilesClicked(CNSWindow*) {
  // A copy, so that the handler may replace itself through SetAddFilesHandler without destroying
  // the function that is running.
  const AddFilesHandler handler = AddFiles();
  if (!handler) return 0;
  handler(*this);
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
    case plat::WM_NOTIFY: {
      // Each tooltip stands over its own button, not wherever the pointer came in.
      const auto* header = reinterpret_cast<const plat::ui::NotifyHeader*>(lParam);
      if (header == nullptr || header->code != plat::ui::TTN_SHOW || header->hwndFrom != m_ToolTip.m_hWnd) return 0;
      plat::WindowRect button;
      // idFrom carries the button's window handle. Returning 1 tells the tooltip that its place
      // has been set; 0 leaves it at its default place.
      if (!plat::GetWindowRect(NSWindowHandle(std::uint64_t(header->idFrom)), button)) return 0;
      return plat::MoveWindow(m_ToolTip.m_hWnd, button.left, button.top, button.width(), button.height(), false) ? 1 : 0;
    }
    case WM_NS_SYNCPAINT:
      NSInvalidateRect(hWnd, nullptr, true);
      NSUpdateWindow(hWnd);
      return 0;
    case WM_SV_PANEL_ENABLE:
      m_Sync.Enable(wParam != 0);
      m_AddFiles.Enable(wParam != 0);
      return 0;
    case WM_SV_PANEL_CONNECTED:
      // The last message wins: after a disabling WM_SV_PANEL_ENABLE, this one still enables add
      // files, even with wParam 0. Neither touches the about button.
      m_Sync.Enable(wParam != 0);
      m_AddFiles.Enable(true);
      return 0;
    case WM_SV_LANGUAGE_CHANGED:
      RemoveToolTips();
      CreateToolTips();
      return 0;
    // The width is in the low word, the height in the high one: 0x00C80190 gives 400 by 200.
    case plat::WM_SIZE: OnSize(std::int32_t(lParam & 0xFFFF), std::int32_t((lParam >> 16) & 0xFFFF)); return 0;
    case plat::WM_PAINT: OnPaint(hWnd); return 0;
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

void ShowOpenFileError(NSWindowHandle panel, std::uint32_t code) {
  if (code != plat::ui::FNERR_BUFFERTOOSMALL) return;
  (void)plat::ui::MessageBox(plat::ui::WindowFromUiHandle(panel), plat::ui::FileDialogErrorText(code),
                             kMessageBoxCaption, plat::ui::MB_ICONERROR | plat::ui::MB_TOPMOST);
}

}  // namespace kvshx
