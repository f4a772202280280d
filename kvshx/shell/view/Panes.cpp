/*
 * Paints and runs three child panes of the view: a blank one, an info panel with three buttons,
 * and a phone panel with a phone's name and identity. The two larger panes load their data in the
 * constructor, build their child controls on WM_CREATE, place them on WM_SIZE and draw behind them
 * on WM_PAINT. The info panel's buttons act on the application data or post commands to the view
 * window. Its remove button is steered both by the host's notifications and by the list's
 * selection, which is read again at each paint. The phone panel passes synchronisation requests to
 * one callback shared by its instances.
 */
#include "kvshx/shell/view/Panes.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/view/ViewMessages.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"

namespace kvshx {
namespace {


// A null host gives an empty name, so callers can pass the result on without testing the host
// themselves.
std::u16string CurrentMobile(CNSViewBase* host) {
  std::u16string name;
  if (host != nullptr) host->GetCurrentMobileName(name, kViewNameBytes);
  return name;
}

NSWindowHandle ViewWindowOf(CNSViewBase* host) { return host != nullptr ? host->GetViewWindow() : NSWindowHandle{}; }

// "%s" of a description: the product's display name.
std::u16string WithDisplayName(std::u16string text) {
  // Replaces the first "%s" and leaves any later one in place. The result is cut to 259 UTF-16
  // units after the replacement, so a long display name counts towards the limit.
  const std::size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, u"Dravinsel Multimedia");
  return text.substr(0, 259);
}

// Three quarters of a picture's pixel size, halves rounded away from zero: 40 gives 30, 50 gives
// 38 (from 37.5).
std::int32_t Scaled(std::uint32_t size) { return std::int32_t(std::lround(0.75 * double(size))); }

}  // namespace

// --- the blank pane ------------------------------------------------------------

CBlankPane::CBlankPane(CNSViewBase* host) : CPreviewBase(host) {
  m_hPane = CreateModeless(ViewWindowOf(host), kBlankPaneTemplate, true);
}

CBlankPane::~CBlankPane() { DestroyWindowNow(); }

plat::LResult CBlankPane::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam,
                                     plat::LParam) {
  // A dialog: what it does not handle gives 0.
  if (message != plat::WM_PAINT) return 0;
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return 0;
  const plat::WindowRect client = NSClientRect(hWnd);
  plat::ui::Graphics g(dc->painter());
  const plat::ui::RectF all{0, 0, float(client.width()), float(client.height())};
  // Without a background picture the pane is filled with opaque white, so the client area is
  // covered either way.
  if (m_pBackground != nullptr)
    g.FillTiled(all, *m_pBackground);
  else
    g.FillRectangle(0xFFFFFFFFu, all);
  return 0;
}

// --- the info panel --------------------------------------------------------------

namespace {

// One row of the panel: the control ids of its button and two labels, its pictures in the order
// normal, pointer over, disabled, and the string ids of its texts. OnCreate depends on that
// picture order.
struct InfoRow {
  std::uint32_t button, title, description;
  std::u16string_view pictures[3];
  std::uint32_t tip, titleText, descriptionText;
};
// The row index ties this table to m_Buttons, m_Labels and m_Images. Row 1 must stay the remove
// button, because other methods address it as m_Buttons[1] and OnCreate disables it by that index.
constexpr InfoRow kInfoRows[3] = {
    {kInfoShowButton, 1111, 1112, {u"btconnno.png", u"btconnov.png", u"btconndi.png"}, 5040, 5500, 5510},
    {kInfoRemoveButton, 1114, 1115, {u"btsuptel.png", u"btsupov.png", u"btsuptdi.png"}, 5041, 5520, 5530},
    {kInfoSettingsButton, 1140, 1141, {u"btpara.png", u"btparaov.png", u"btparadi.png"}, 5001, 5540, 5550},
};
constexpr std::uint32_t kInfoPaneId = 512;

}  // namespace

CInfos::CInfos(CNSViewBase* host) : CPreviewBase(host) {
  CAppDatas* context = CAppDatas::GetInstance();
  // Picture i of row r goes to slot r * 3 + i, so the disabled picture of row 1 is slot 5. The
  // pictures are loaded before the window is created because OnCreate hands their addresses to the
  // buttons.
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 3; ++i)
      m_Images[std::size_t(row * 3 + i)] = context->LoadInterfaceImage(kInfoRows[row].pictures[i]);
  m_Splitter.SetResizeCursor(false);
  m_Splitter.m_bResizable = false;
  // Equal minimum and maximum heights, with a splitter that cannot be dragged, keep the pane at
  // one height.
  m_nMinHeight = m_nMaxHeight = kInfoPaneHeight;
  m_hPane = Create("Info_NSClass", kInfoPaneId, ViewWindowOf(host), kViewChildStyle);
  m_Buttons[0].Click().Bind(this, &CInfos::OnShowDetected);
  m_Buttons[1].Click().Bind(this, &CInfos::OnRemoveMobile);
  m_Buttons[2].Click().Bind(this, &CInfos::OnSettings);
}

CInfos::~CInfos() {
  // The pane's window goes first, while the buttons and the tool tip are still live members: its
  // WM_DESTROY runs RemoveToolTips, which walks them.
  DestroyWindowNow();
  for (CNSButton& b : m_Buttons) b.DestroyWindowNow();
  for (CNSLabel& l : m_Labels) l.DestroyWindowNow();
}

void CInfos::OnCreate(NSWindowHandle hWnd) {
  CAppDatas* context = CAppDatas::GetInstance();
  // Titles first, then descriptions, as the tab order wants.
  for (int row = 0; row < 3; ++row) {
    CNSLabel& title = m_Labels[std::size_t(row)];
    if (title.Create("Label_NSClass", kInfoRows[row].title, hWnd, kViewChildStyle))
      title.SetText(context->LoadString(kInfoRows[row].titleText));
  }
  for (int row = 0; row < 3; ++row) {
    // Descriptions occupy slots 3 to 5, so the label at r + 3 belongs to the title at r. OnSize
    // pairs them the same way.
    CNSLabel& description = m_Labels[std::size_t(row) + 3];
    if (description.Create("Label_NSClass", kInfoRows[row].description, hWnd, kViewChildStyle))
      description.SetText(WithDisplayName(context->LoadString(kInfoRows[row].descriptionText)));
  }
  m_pLogo = context->LoadInterfaceImage(u"dv_mm.png");
  for (int row = 0; row < 3; ++row) {
    CNSButton& button = m_Buttons[std::size_t(row)];
    // A button that cannot be created is skipped and the remaining rows still get theirs. Later
    // code therefore tests m_hWnd before using a button.
    if (!button.Create("Button_NSClass", kInfoRows[row].button, hWnd, kViewChildStyle)) continue;
    // Normal, pressed (the pointer-over picture serves both), disabled, hover.
    button.m_pImages = {m_Images[std::size_t(row * 3)].get(), m_Images[std::size_t(row * 3 + 1)].get(),
                        m_Images[std::size_t(row * 3 + 2)].get(), m_Images[std::size_t(row * 3 + 1)].get()};
    // The remove button starts disabled, in step with m_bRemovePhone below, until a phone is known
    // to be selected.
    button.Enable(row != 1);
  }
  m_bRemovePhone = 0;
}

void CInfos::OnSize(std::int32_t width, std::int32_t height) {
  // The height is raised to at least 1 so that a pane sized to zero does not ask for an empty
  // bitmap.
  m_pButtonBack = plat::Bitmap::Create(100, std::uint32_t(std::max(height, 1)), plat::PixelFormat::Argb32);
  if (m_pButtonBack) {
    // The panel's own gradient, so that each button's piece of it is what
    // the panel paints around the button.
    QImage pixels(m_pButtonBack->Row(0), int(m_pButtonBack->Width()), int(m_pButtonBack->Height()),
                  int(m_pButtonBack->Stride()), QImage::Format_ARGB32);
    // A QImage built over existing memory does not copy it, so this painter draws straight into
    // m_pButtonBack's rows. The painter ends with this block, before the buttons are given the
    // bitmap.
    QPainter painter(&pixels);
    plat::ui::Graphics(painter).FillVerticalGradient({0, 0, 100, float(std::max(height, 1))}, 0xFF428EB6u, 0xFFC7DDE8u,
                                                     NSPanelBlend());
  }
  // The first row starts 14 pixels below the scaled logo height: a logo 80 pixels high gives 60 +
  // 14 = 74. Without a logo it starts at 16.
  std::int32_t y = 2;
  if (m_pLogo) y = Scaled(m_pLogo->Height());
  y += 14;
  for (int row = 0; row < 3; ++row) {
    const plat::Bitmap* picture = m_Images[std::size_t(row * 3)].get();
    // A missing picture leaves its button undrawn; its texts keep a row of their own.
    const std::uint32_t pw = picture != nullptr ? picture->Width() : 0, ph = picture != nullptr ? picture->Height() : 40;
    CNSButton& button = m_Buttons[std::size_t(row)];
    // Each resize replaces m_pButtonBack, and the button holds a plain pointer to it, so the
    // pointer has to be renewed here every time.
    button.m_pBackImage = m_pButtonBack.get();
    button.SetBackgroundColour(0xFF428EB6u);
    button.SetBottomColour(0xFFC7DDE8u);
    if (button.m_hWnd) button.Move(30, y, Scaled(pw), picture != nullptr ? Scaled(ph) : 0, y);
    // The text column uses the unscaled picture width. A picture 40 wide gives a button from 30 to
    // 60 and texts from 100.
    const std::int32_t x = std::int32_t(pw) + 60;
    for (CNSLabel* label : {&m_Labels[std::size_t(row)], &m_Labels[std::size_t(row) + 3]}) {
      const bool isTitle = label == &m_Labels[std::size_t(row)];
      label->m_rcLayout = {float(x), float(isTitle ? y : y + 15), float(width - x), float(Scaled(ph))};
      // The two rectangles overlap: with a picture 40 high both are 30 high and the description
      // starts 15 lower. The description paints no background, so it does not wipe out the lower
      // part of the title.
      label->m_nBackMode = isTitle ? CNSLabel::kGradient : CNSLabel::kNoBackground;
      label->m_clrBack1 = 0xFF428EB6u;
      label->m_clrBack2 = 0xFFC7DDE8u;
      if (!isTitle) {
        // For example, a title line spacing of 18 gives a padding of 3, and one of 15 or less
        // gives none.
        label->m_fFontSize = 8;
        // The description's label starts 15 pixels below the title's, less
        // than one line of the title's larger text: its text begins under
        // that line, so the two never draw over each other.
        label->m_fPadY = std::max(0.0f, m_Labels[std::size_t(row)].LineSpacing() - 15);
      }
      label->Move();
    }
    y += 2 + Scaled(ph);
  }
  // The tool tips wait for a resize because CreateToolTips needs both m_hPane and the buttons. The
  // flag is cleared there, so later resizes do not add the tools again.
  if (m_bCreateToolTips != 0) CreateToolTips();
}

void CInfos::OnPaint(NSWindowHandle hWnd) {
  if (plat::ui::DeviceContext* dc = NSBeginPaint(hWnd)) {
    const plat::WindowRect client = NSClientRect(hWnd);
    plat::ui::Graphics g(dc->painter());
    g.FillVerticalGradient({0, 0, float(client.width()), float(client.height())}, 0xFF428EB6u, 0xFFC7DDE8u,
                           NSPanelBlend());
    if (m_pLogo) {
      g.SetInterpolationMode(plat::InterpolationMode::HighQualityBicubic);
      const float w = 0.75f * float(m_pLogo->Width()), h = 0.75f * float(m_pLogo->Height());
      g.DrawImage(*m_pLogo, {std::abs(float(client.width()) - w) / 2, 2, w, h});
    }
  }
  // The remove button follows the list's selection while one view is open.
  CNSButton& remove = m_Buttons[1];
  // From here on the method updates state instead of drawing, and it does so even when no device
  // context was obtained. Repainting the pane is thus also how the remove button catches up with
  // the list.
  if (!remove.m_hWnd) return;
  const bool enabled = plat::IsWindowEnabled(remove.m_hWnd);
  const NSWindowHandle list = m_hListWindow;
  const bool hasItems = list && plat::SendMessage(list, 0x1004 /* LVM_GETITEMCOUNT */, 0, 0) > 0;
  const bool selected = hasItems && plat::SendMessage(list, 0x1032 /* LVM_GETSELECTEDCOUNT */, 0, 0) > 0;
  // The phone menu's "Supprimer un mobile" reads whether a phone is selected.
  m_bPhoneSelected = selected ? 1 : 0;
  // With more than one view open, or with no list or an empty one, the button is disabled whatever
  // is selected. Enable is called only when the state differs, so a repaint that finds nothing new
  // leaves the button alone.
  if (CAppDatas::GetInstance()->get_ShellViewOpen() <= 1 && hasItems) {
    if (selected != enabled) remove.Enable(selected);
  } else if (enabled) {
    remove.Enable(false);
  }
  // Read back from the window after the changes above, so the flag matches what the button really
  // shows.
  m_bRemovePhone = plat::IsWindowEnabled(remove.m_hWnd) ? 1 : 0;
}

void CInfos::EnableRemoveButton(bool enable) {
  // The limit on open views applies to the button alone; the two flags take the caller's request
  // as given. The next OnPaint recomputes both from the list and the button.
  const bool allowed = enable && CAppDatas::GetInstance()->get_ShellViewOpen() <= 1;
  if (m_Buttons[1].m_hWnd) m_Buttons[1].Enable(allowed);
  m_bRemovePhone = enable ? 1 : 0;
  m_bPhoneSelected = enable ? 1 : 0;
}

void CInfos::SetSelectedMobile(std::u16string_view name) { m_szSelected = std::u16string(name.substr(0, 259)); }

void CInfos::CreateToolTips() {
  // While m_hPane is not yet set the method leaves the flag standing, so a later resize tries
  // again. Once the flag is cleared, further calls do nothing until it is set back to 1.
  if (m_bCreateToolTips == 0 || !m_hPane) return;
  m_bCreateToolTips = 0;
  m_ToolTip.Create(m_hPane);
  for (int row = 0; row < 3; ++row)
    if (m_Buttons[std::size_t(row)].m_hWnd) m_ToolTip.AddTool(m_Buttons[std::size_t(row)].m_hWnd, {}, kInfoRows[row].tip);
}

void CInfos::RemoveToolTips() {
  for (CNSButton& b : m_Buttons)
    if (b.m_hWnd) m_ToolTip.DelTool(b.m_hWnd);
}

int CInfos::OnShowDetected(CNSWindow*) {
  CAppDatas::GetInstance()->ShowDetectionDialog();
  return 1;
}

// The command is posted, not sent, so the view handles it after this click handler has returned.
// OnSettings works the same way.
int CInfos::OnRemoveMobile(CNSWindow*) {
  (void)plat::PostMessage(ViewWindowOf(GetHost()), plat::WM_COMMAND, kCmdRemoveMobile, 0);
  return 1;
}

int CInfos::OnSettings(CNSWindow*) {
  (void)plat::PostMessage(ViewWindowOf(GetHost()), plat::WM_COMMAND, kCmdPreferences, 0);
  return 1;
}

void CInfos::OnNotify(CNSNotifier* sender, CViewNotification notification) {
  // Notifications from any sender but this pane's own host are ignored, so another view cannot
  // change this remove button.
  if (sender != GetHost()) return;
  switch (notification.m_nCode) {
    case 1:
    case 7: {
      // Text 4 is taken as the selected phone's name. An empty one disables the button but leaves
      // m_szSelected with its former value.
      const std::u16string& name = notification.m_Texts[4];
      if (!name.empty()) {
        SetSelectedMobile(name);
        EnableRemoveButton(!m_szSelected.empty());
      } else {
        EnableRemoveButton(false);
      }
      break;
    }
    case 8: EnableRemoveButton(false); break;
    case 14:
      if (m_ItemState[6] > 1) EnableRemoveButton(false);
      break;
    default: break;
  }
}

plat::LResult CInfos::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                 plat::LParam lParam) {
  switch (message) {
    case plat::WM_CREATE: OnCreate(hWnd); return 0;
    case plat::WM_DESTROY: RemoveToolTips(); return 0;
    // The low word is the width and the high word the height: 0x00C80140 gives 320 by 200.
    case plat::WM_SIZE: OnSize(std::int32_t(lParam & 0xFFFF), std::int32_t((lParam >> 16) & 0xFFFF)); return 0;
    case plat::WM_PAINT: OnPaint(hWnd); return 0;
    // Invalidating and then updating repaints the pane before this message returns, which also
    // refreshes the remove button's state through OnPaint.
    case WM_NS_SYNCPAINT:
      NSInvalidateRect(hWnd, nullptr, true);
      NSUpdateWindow(hWnd);
      return 0;
    case plat::WM_COMMAND: return 0;
    case WM_NS_CTLCOLORDLG: return kNullBrushIndex;
    case WM_SV_LANGUAGE_CHANGED:
      RemoveToolTips();
      // The flag must be raised again between the two calls; otherwise CreateToolTips would return
      // at once and the buttons would be left without tips.
      m_bCreateToolTips = 1;
      CreateToolTips();
      return 0;
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

// --- the phone panel -------------------------------------------------------------

namespace {
CMobile::PhoneSynchronizer& Synchronizer() {
  // A function-local static is built on first use, so a callback can be installed at any point of
  // start-up. The phone panes share this one.
  static CMobile::PhoneSynchronizer synchronizer;
  return synchronizer;
}
}  // namespace

CMobile::PhoneSynchronizer CMobile::SetPhoneSynchronizer(PhoneSynchronizer synchronizer) {
  // Returns the callback that was installed before, so a caller can put it back later. An empty
  // one is accepted and makes synchronisation requests do nothing.
  return std::exchange(Synchronizer(), std::move(synchronizer));
}

CMobile::CMobile(CNSViewBase* host) : CPreviewBase(host) {
  m_Splitter.SetResizeCursor(false);
  m_Splitter.m_bResizable = false;
  // The identity is read once, before the window exists. When no detected device matches the
  // host's current name, these fields are not filled and OnPaint draws the captions beside
  // whatever they hold.
  if (const CDevice* device = FindDetectedDevice(CurrentMobile(host))) {
    m_szManufacturer = std::u16string(device->GetManufacturer());
    m_szModel = std::u16string(device->GetPhoneName());
    m_szImei = std::u16string(device->GetIMEI());
    const CResolution native = device->GetWallpaperSize(), high = device->GetResolution(4), max = device->GetResolution(1);
    // The IMEI goes through MaskImei for the log, while OnPaint draws m_szImei unmasked in the
    // pane.
    LogVerbose("CMobile::CMobile Manu=%s * Model=%s * IMEI=%s * DevRef=%d * NativeRes=%dx%d * HighRes=%dx%d * MaxRes=%dx%d",
               plat::WideToUtf8(m_szManufacturer), plat::WideToUtf8(m_szModel), MaskImei(plat::WideToUtf8(m_szImei)),
               int(device->GetDeviceRef()), native.width, native.height, high.width, high.height, max.width, max.height);
  }
  m_nMinHeight = m_nMaxHeight = kMobilePaneHeight;
  m_hPane = Create("Mobile_NSClass", kMobilePaneId, ViewWindowOf(host), kViewChildStyle);
}

CMobile::~CMobile() {
  DestroyWindowNow();
  m_NameLabel.DestroyWindowNow();
  m_TitleLabel.DestroyWindowNow();
  m_Picture.DestroyWindowNow();
  m_Logo.DestroyWindowNow();
}

void CMobile::OnCreate(NSWindowHandle hWnd) {
  if (m_Picture.Create("Image_NSClass", kMobilePictureId, hWnd, kViewChildStyle)) {
    m_Picture.m_pImage = GetPhoneImage();
    m_Picture.m_nMode = 0;
  }
  if (m_NameLabel.Create("Label_NSClass", kMobileNameId, hWnd, kViewChildStyle)) {
    m_NameLabel.m_nBackMode = CNSLabel::kNoBackground;
    const std::u16string name = CurrentMobile(GetHost());
    m_NameLabel.SetText(name);
    // A name of 30 UTF-16 units keeps the label's own font size; from 31 on it drops to 9.
    if (name.size() > 30) m_NameLabel.m_fFontSize = 9;
    m_NameLabel.m_bCenterVert = 1;
  }
  // This label has the same control id as the name label, so the id cannot tell them apart; use
  // the members instead.
  if (m_TitleLabel.Create("Label_NSClass", kMobileNameId, hWnd, kViewChildStyle)) {
    m_TitleLabel.m_nBackMode = CNSLabel::kNoBackground;
    m_TitleLabel.m_bCenterVert = 1;
    m_TitleLabel.SetText(m_szTitle);
  }
  if (m_Logo.Create("Image_NSClass", kMobileLogoId, hWnd, kViewChildStyle)) {
    m_Logo.m_pImage = CAppDatas::GetInstance()->GetInterfaceImage(u"oem.png");
    m_Logo.m_nMode = 0;
  }
}

void CMobile::OnSize(NSWindowHandle hWnd) {
  const plat::WindowRect client = NSClientRect(hWnd);
  const plat::Bitmap* phone = GetPhoneImage();
  const plat::Bitmap* band = CAppDatas::GetInstance()->GetInterfaceImage(u"bandhaut.png");
  const plat::Bitmap* logo = m_Logo.m_pImage;
  // A missing picture counts as size 0, so the placement below needs no separate case for it.
  const std::int32_t P = phone != nullptr ? std::int32_t(phone->Height()) : 0;
  const std::int32_t B = band != nullptr ? std::int32_t(band->Height()) : 0;
  const std::int32_t W = logo != nullptr ? std::int32_t(logo->Width()) : 0;
  const std::int32_t H = logo != nullptr ? std::int32_t(logo->Height()) : 0;
  if (m_Picture.m_hWnd) {
    // Under the band at the right end, clear of the identity lines it would
    // otherwise cover (the side panel shows the same picture on the left).
    const std::int32_t width = phone != nullptr ? std::int32_t(phone->Width()) : 0;
    // The identity values end at 115 + 400 = 515, hence the lower bound of 520. With a picture 100
    // wide, a client width of 800 puts it at 695; a width of 600 would give 495, so 520 is used
    // and the picture runs past the right edge.
    m_Picture.Move(std::max(client.right - width - 5, 520), B + 2, width, P);
    (void)plat::EnableWindow(m_Picture.m_hWnd, false);
  }
  // Two pixels above the middle of the band: a band of 40 and a logo of 20 give a top of 8.
  if (m_Logo.m_hWnd) m_Logo.Move(client.right - W - 5, (B - H) / 2 - 2, W, H);
  for (CNSLabel* label : {&m_NameLabel, &m_TitleLabel}) {
    if (!label->m_hWnd) continue;
    // Both labels get the same rectangle, the band less the logo's width. That works because
    // OnCreate gave neither a background, so the one drawn later does not hide the other.
    label->m_rcLayout = {0, 0, float(client.width() - W), float(B)};
    label->Move();
  }
}

void CMobile::OnPaint(NSWindowHandle hWnd) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return;
  PaintBackground(hWnd, dc);
  CAppDatas* context = CAppDatas::GetInstance();
  plat::ui::Graphics g(dc->painter());
  plat::ui::StringFormat right;
  right.horizontal = plat::ui::StringAlignment::Far;
  right.noWrap = true;
  plat::ui::StringFormat left;
  left.noWrap = true;
  const struct {
    float top;
    std::uint32_t caption;
    // A reference to the member, not a copy; the table lives only for the length of this paint.
    const std::u16string& value;
  } lines[3] = {{50, 5017, m_szManufacturer}, {70, 5018, m_szModel}, {90, 5019, m_szImei}};
  for (const auto& line : lines) {
    // Captions end at 110, right-aligned, and values begin at 115, which leaves a gap of 5. The
    // caption is loaded at each paint, so a language change needs no more than a repaint.
    g.DrawString(context->LoadString(line.caption), u"MS Sans Serif", 8, plat::ui::kFontStyleBold, 0xFF000000u,
                 {20, line.top, 90, 15}, right);
    g.DrawString(line.value, u"MS Sans Serif", 8, plat::ui::kFontStyleBold, 0xFF000000u, {115, line.top, 400, 15},
                 left);
  }
}

plat::LResult CMobile::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                  plat::LParam lParam) {
  switch (message) {
    case plat::WM_CREATE: OnCreate(hWnd); return 0;
    case plat::WM_DESTROY:
    case plat::WM_COMMAND: return 0;
    case plat::WM_SIZE: OnSize(hWnd); return 0;
    case plat::WM_PAINT: OnPaint(hWnd); return 0;
    case WM_NS_SYNCPAINT:
    case WM_SV_LANGUAGE_CHANGED:
      NSInvalidateRect(hWnd, nullptr, true);
      NSUpdateWindow(hWnd);
      return 0;
    case WM_NS_CTLCOLORDLG: return kNullBrushIndex;
    case WM_SV_SYNC_REQUEST: {
      // Works on a copy, so a call to SetPhoneSynchronizer made while the callback runs does not
      // destroy the one being executed.
      const PhoneSynchronizer synchronize = Synchronizer();
      // The synchroniser sets the running flag and locks the views itself,
      // before its worker starts, so a quick failure cannot leave them locked.
      if (synchronize) (void)synchronize(CurrentMobile(GetHost()));
      return 0;
    }
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx
