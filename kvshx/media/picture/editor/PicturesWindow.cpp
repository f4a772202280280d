// The picture pane's window: its class, its window procedure (commands of
// the popup menu and the buttons, the private messages of the hosts and
// the slider), the title, and the lock a synchronisation puts on the
// controls.
#include <array>
#include <cstdio>
#include <tuple>

#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/InterfaceArt.h"
#include "kvshx/shell/ControlClasses.h"
#include "kvshx/shell/window/NSButton.h"
#include "kvshx/shell/window/NSControls.h"
#include "kvshx/shell/window/NSCursor.h"
#include "kvshx/shell/ResourceModule.h"
#include "platform/image/Decoders.h"
#include "platform/image/Draw.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/ui/BitmapText.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr char kPaneClass[] = "Picture_NSClass";
constexpr std::uint32_t kPictureWindowStyle = plat::WS_CHILD | plat::WS_VISIBLE;
constexpr int kLongTitle = 30;
constexpr std::uint32_t kNSWordBreakFormat = 0x0010;

// 0 moves one step back and 1 one step forward; other values give 0, a nudge that moves nothing.
int NudgeStep(plat::WParam wParam) { return wParam == 0 ? -1 : wParam == 1 ? 1 : 0; }

// The 36 interface pictures, four a button (normal, pressed, disabled, hover).
constexpr std::array<const char16_t*, CPictures::kInterfacePictures> kPaneInterfaceFiles = {
    u"rotltnor.png", u"rotltdow.png", u"rotltdis.png", u"rotltove.png", u"rotrtnor.png", u"rotrtdow.png",
    u"rotrtdis.png", u"rotrtove.png", u"lightnor.png", u"lightdow.png", u"lightdis.png", u"lightove.png",
    u"save_nor.png", u"save_dow.png", u"save_dis.png", u"save_ove.png", u"saveasno.png", u"saveasdo.png",
    u"saveasdi.png", u"saveasov.png", u"cancelno.png", u"canceldo.png", u"canceldi.png", u"cancelov.png",
    u"btsuppno.png", u"btsuppdo.png", u"btsuppdi.png", u"btsuppov.png", u"btrestno.png", u"btrestdo.png",
    u"btrestdi.png", u"btrestov.png", u"selautno.png", u"selautdo.png", u"selautdi.png", u"selautov.png"};

// The buttons: id, first picture, tooltip text, folder view only.
struct PaneButtonRow {
  unsigned id;
  // Index into kPaneInterfaceFiles of the first of four pictures in a row, in the order normal,
  // pressed, disabled, hover.
  int firstPicture;
  std::uint32_t tooltip;
  bool folderOnly;
};
// The save button, for example, starts at 12 and uses 12 to 15, "save_nor.png" to "save_ove.png".
// Rows marked folderOnly get no button in the import wizard, so GetButton returns null for them
// there.
constexpr PaneButtonRow kPaneButtons[] = {
    {CPictures::kRotateLeft, 0, 5011, false},  {CPictures::kRotateRight, 4, 5012, false},
    {CPictures::kColourButton, 8, 5022, false}, {CPictures::kCmdSave, 12, 5042, true},
    {CPictures::kCancelButton, 20, 5043, true}, {CPictures::kDeleteButton, 24, 5048, true},
    {CPictures::kAutoFitButton, 32, 5050, false},
};
// The delete button shows 28 to 31, the "btrest" pictures, in place of 24 to 27 while the picture
// is marked for deletion.
constexpr int kRestorePictures = 28;
constexpr std::uint32_t kRestoreTooltip = 5049;

std::u16string PaneTooltipText(std::uint32_t id) { return CAppDatas::GetInstance()->LoadStringOrOwn(id); }

// The pane's other controls.
constexpr unsigned kBannerId = 1084, kBottomBarId = 1082, kTitleId = 1101, kSliderBackId = 1075, kLogoId = 1072,
                   kLineId = 1131, kZoomTextId = 1057, kMouseTextId = 1066, kSizeTextId = 1098,
                   kFrameTextId = 1100, kMouseIconId = 1104, kFrameIconId = 1099, kSizeIconId = 1105,
                   kZoomTextIconId = 1056, kMinusId = 1129, kPlusId = 1130, kZoomIconId = 1107;
constexpr plat::ui::Color kStatusInk = plat::ui::RGB(5, 251, 202), kStatusBack = plat::ui::RGB(12, 61, 89);
constexpr plat::ui::Color kLineColour = plat::ui::RGB(87, 142, 169);
constexpr std::uint32_t kOpenElsewhereText = 9005;
// What a status text shows before any picture tells it more, written as the
// status line writes it later, so the zoom never reads "100%" then "100 %".
std::u16string InitialStatusText(unsigned id) { return id == kZoomTextId ? u"100 %" : u"0 x 0"; }
// Without its picture (an installation missing it) a band keeps this
// height, so the controls under it still clear the canvas.
constexpr int kBannerFallback = 24, kBottomFallback = 56;
constexpr int kButtonSide = 24;
constexpr int kStatusIconSide = 16;

// The status icons: control, the extension's icon, the text beside it.
struct StatusRow {
  unsigned icon;
  std::uint32_t resource;
  std::uint32_t tooltip;
  unsigned text;
  // Left edge of the icon; the text starts 18 to the right of it, which is the icon's 16 and a gap
  // of 2.
  int x;
  // True puts the pair in the upper of the bar's two rows, false in the lower.
  bool upper;
  int textWidth;
};
constexpr StatusRow kStatusRows[] = {
    {kMouseIconId, 566, 5044, kMouseTextId, 220, true, 50},
    {kFrameIconId, 567, 5047, kFrameTextId, 220, false, 80},
    {kSizeIconId, 569, 5046, kSizeTextId, 320, true, 80},
    {kZoomTextIconId, 568, 5045, kZoomTextId, 320, false, 50},
};
constexpr std::uint32_t kSliderTooltip = 5039;

// Null when there is no resource module, no such picture or one that cannot be decoded; the status
// icon then simply has no picture.
std::unique_ptr<plat::Bitmap> LoadOwnIcon(std::uint32_t id) {
  const CResourceModule* module = CAppDatas::GetInstance()->GetModuleInstance();
  if (module == nullptr) return nullptr;
  const std::optional<std::string> bytes = module->LoadPicture(id);
  if (!bytes) return nullptr;
  plat::DecodeLimits limits;
  // 1 << 20 is 1048576 bytes. The limits keep a wrong or damaged resource from being decoded into
  // a large bitmap where a small icon is expected.
  limits.maxBytes = 1u << 20;
  limits.maxWidth = limits.maxHeight = 256;
  plat::DecodedImage decoded =
      plat::DecodeImage({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, limits);
  return decoded.status == plat::DecodeStatus::Ok ? std::move(decoded.bitmap) : nullptr;
}

// A band of one colour, for an installation without the band's picture.
std::unique_ptr<plat::Bitmap> SolidBand(int width, int height, std::uint32_t argb) {
  // A side of 0 is raised to 1, as a pane that has no size yet can ask for an empty band.
  // CreateForOverwrite leaves the pixels unset, so the fill has to cover the whole bitmap. Null
  // comes back if it cannot be made.
  auto band = plat::Bitmap::CreateForOverwrite(std::uint32_t(std::max(width, 1)), std::uint32_t(std::max(height, 1)),
                                               plat::PixelFormat::Argb32);
  if (band) plat::FillRect(*band, {0, 0, int(band->Width()), int(band->Height())}, argb);
  return band;
}

int HeightOf(const plat::Bitmap* picture, int fallback) {
  return picture != nullptr && picture->Height() > 0 ? int(picture->Height()) : fallback;
}

// The wizard's check box: a box and its text on the pane's colour; a
// click turns it and tells the pane (WM_COMMAND with its id).
constexpr char kCheckClass[] = "Picture_Check";
constexpr std::uint32_t kCheckText = 9923;
class PaneCheckBox : public CNSWindow {
 public:
  // The window ends here, while this class's WindowProc is still in place; in the base's
  // destructor the override would no longer be reached.
  ~PaneCheckBox() override { DestroyWindowNow(); }
  // Only the box's look changes. The pane is not told, so ShowWizardCheck can set it from the host
  // without a command going back to the host.
  void SetChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    if (m_hWnd) NSInvalidateRect(m_hWnd, nullptr, false);
  }
  [[nodiscard]] bool IsChecked() const { return checked_; }
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override {
    switch (message) {
      case plat::WM_PAINT: {
        plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
        if (dc == nullptr) return 0;
        const plat::WindowRect client = NSClientRect(hWnd);
        // The pane chooses the box's background, as a dialog's parent does
        // for its static controls.
        NSStaticDC look;
        // The address of a local can be passed because SendMessage returns only after the parent
        // has answered. CPictures::WindowProc answers through AnswerPaneLook.
        const auto* brush = reinterpret_cast<const CNSBrush*>(
            plat::SendMessage(plat::GetParent(hWnd), plat::WM_CTLCOLORSTATIC, reinterpret_cast<plat::WParam>(&look),
                              plat::LParam(plat::GetDlgCtrlID(hWnd))));
        // A solid brush gives its colour. Without one the ground is white, unless the parent set
        // the transparent mode, in which case nothing is filled.
        if (brush != nullptr && !brush->hollow)
          dc->FillSolidRect({0, 0, client.width(), client.height()}, brush->color);
        else if (look.bkMode != plat::ui::TRANSPARENT)
          dc->FillSolidRect({0, 0, client.width(), client.height()}, plat::ui::RGB(255, 255, 255));
        // Centres the 13 pixel box: a height of 16 gives (16 - 13) / 2 = 1. Three squares make it
        // up, 13 black for the border, 11 white inside it and 7 black for the tick.
        const int top = (client.height() - 13) / 2;
        dc->FillSolidRect({0, top, 13, top + 13}, plat::ui::RGB(0, 0, 0));
        dc->FillSolidRect({1, top + 1, 12, top + 12}, plat::ui::RGB(255, 255, 255));
        if (checked_) dc->FillSolidRect({3, top + 3, 10, top + 10}, plat::ui::RGB(0, 0, 0));
        plat::ui::Font font;
        (void)font.CreateFont(12, 400, false, "MS Sans Serif");
        // The former font is put back below because the one selected here ends with this block.
        const plat::ui::Font previous = dc->SelectFont(font);
        dc->SetBkMode(plat::ui::TRANSPARENT);
        dc->SetTextColor(plat::ui::RGB(0, 0, 0));
        dc->DrawText(plat::WideToUtf8(text_), {18, 0, client.width(), client.height()},
                     plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER);
        dc->SelectFont(previous);
        return 0;
      }
      case plat::WM_LBUTTONUP:
        // Turned before the command is sent, since the pane's handler reads the box through
        // IsWizardCheckChecked and needs the new state.
        SetChecked(!checked_);
        (void)plat::SendMessage(plat::GetParent(hWnd), plat::WM_COMMAND, plat::WParam(CPictures::kWizardCheck), 0);
        return 0;
      default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
    }
  }
  std::u16string text_;

 private:
  bool checked_ = false;
};

constexpr char kEditClass[] = "Picture_Edit";
// The canvas has 15 on the left and 15 on the right, together 30. Of the 25 in height, 5 lie above
// it and 20 below, where the wizard's check box and the line over the bottom bar find their room.
constexpr int kEditLeft = 15, kEditTopGap = 5, kEditSideGaps = 30, kEditHeightGaps = 25;
constexpr std::uint32_t kCursorSizeAll = 32646;

std::int32_t PointerX(plat::LParam lParam) { return plat::ui::PointXOf(lParam); }
std::int32_t PointerY(plat::LParam lParam) { return plat::ui::PointYOf(lParam); }

}  // namespace

// The canvas window (class Picture_Edit): paints the pane's canvas and
// hands the mouse to the pane's handlers.
class CPictures::CEditWindow : public CNSWindow {
 public:
  explicit CEditWindow(CPictures& pane) : pane_(pane) {}
  ~CEditWindow() override { DestroyWindowNow(); }
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override {
    switch (message) {
      case plat::WM_PAINT: {
        plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
        if (dc == nullptr) return 0;
        const plat::WindowRect client = NSClientRect(hWnd);
        plat::ui::Graphics g(dc->painter());
        const plat::ui::RectF all{0, 0, float(client.width()), float(client.height())};
        // Drawn again at each paint and before the surface is fetched, so invalidating the window
        // is enough to show a changed picture.
        pane_.PaintCanvasSurface();
        // The surface is stretched over the whole client area. Without a surface or an open
        // picture the window is black.
        if (const plat::Bitmap* canvas = pane_.GetCanvasSurface(); canvas != nullptr && pane_.IsPictureShown()) {
          g.DrawImage(*canvas, all);
        } else {
          g.FillRectangle(0xFF000000u, all);
        }
        pane_.UpdateStatusTexts(-1, -1);
        return 0;
      }
      case plat::WM_MOUSEMOVE: pane_.OnMouseMove(unsigned(wParam), PointerX(lParam), PointerY(lParam)); return 0;
      case plat::WM_LBUTTONDOWN: pane_.OnLButtonDown(unsigned(wParam), PointerX(lParam), PointerY(lParam)); return 0;
      case plat::WM_LBUTTONUP: pane_.OnLButtonUp(unsigned(wParam), PointerX(lParam), PointerY(lParam)); return 0;
      default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
    }
  }

 private:
  CPictures& pane_;
};

// The phone-screen preview (class Picture_Preview) in the view's side
// panel: shows the pane's preview picture at the screen's size.
class CPictures::CPreviewWindow : public CNSWindow {
 public:
  CPreviewWindow(CPictures& pane, int width, int height) : pane_(pane), width_(width), height_(height) {}
  ~CPreviewWindow() override { DestroyWindowNow(); }
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override {
    switch (message) {
      case plat::WM_SIZE: {
        // It keeps its place and the phone screen's size.
        plat::WindowRect place;
        // The size is compared first because MoveWindow can bring another WM_SIZE; without the
        // test the two would keep calling each other.
        if (plat::GetWindowRect(hWnd, place) && (place.width() != width_ || place.height() != height_))
          (void)plat::MoveWindow(hWnd, place.left, place.top, width_, height_, false);
        return 0;
      }
      case plat::WM_PAINT: {
        plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
        if (dc == nullptr) return 0;
        plat::ui::Graphics g(dc->painter());
        const plat::ui::RectF all{0, 0, float(width_), float(height_)};
        // The surface is only shown here and not drawn again, unlike the canvas. PaintPreview has
        // to draw it before it invalidates this window.
        if (const plat::Bitmap* preview = pane_.GetPreviewSurface(); preview != nullptr && pane_.IsPictureShown())
          g.DrawImage(*preview, all);
        else
          g.FillRectangle(0xFF000000u, all);
        return 0;
      }
      default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
    }
  }

 private:
  CPictures& pane_;
  int width_, height_;
};

// Defined where CPreviewWindow is a complete type, so the class declaration can own one without
// knowing its members.
void CPictures::PreviewWindowDeleter::operator()(CPreviewWindow* window) const noexcept { delete window; }

constexpr char kPreviewClass[] = "Picture_Preview";

void CPictures::CreatePanelPreview(NSWindowHandle panel, int left, int top) {
  // The preview's size comes from the phone's limits, so a pane without a known phone gets no
  // preview window.
  if (!panel || previewWidth_ <= 0 || previewHeight_ <= 0) return;
  (void)RegisterOwnWindowClass(kPreviewClass, &NSWindowProc, kCursorArrow, 0, 0);
  previewWindow_.reset(new CPreviewWindow(*this, previewWidth_, previewHeight_));
  if (!previewWindow_->CreateAt(kPreviewClass, left, top, previewWidth_, previewHeight_, 0, panel, kPictureWindowStyle)) {
    // The pointer is dropped when the window could not be made, so GetPreviewWindow answers an
    // empty handle and later paints leave it alone.
    previewWindow_.reset();
    return;
  }
  m_hPreview = previewWindow_->m_hWnd;
  PaintPreview();
}

NSWindowHandle CPictures::GetPreviewWindow() const { return previewWindow_ ? previewWindow_->m_hWnd : NSWindowHandle{}; }

// The surface is drawn at once and not left to WM_PAINT, because Save_Picture and SavePictureFiles
// write from it right after this call. It works without an edit window too.
void CPictures::PaintCanvas() {
  PaintCanvasSurface();
  if (editWindow_ && editWindow_->m_hWnd) NSInvalidateRect(editWindow_->m_hWnd, nullptr, false);
}

void CPictures::PaintPreview() {
  // First the surface, then the window, since the window's paint only shows what the surface
  // holds.
  PaintPreviewSurface();
  if (const NSWindowHandle preview = GetPreviewWindow()) NSInvalidateRect(preview, nullptr, false);
}

// The controls of the pane besides its buttons and the edit window.
struct CPictures::PaneControls {
  CNSImage banner, bottomBar, sliderBack, logo, zoomIcon;
  CNSLabel title;
  CNSFrame line;
  CNSText message, minus, plus;
  CNSCursor slider;
  std::unique_ptr<PaneCheckBox> wizardCheck;
  // A map keeps its entries at a fixed address when others are added, which the references taken
  // while the controls are created rely on.
  std::map<unsigned, CNSText> statusTexts;
  std::map<unsigned, CNSImage> statusIcons;
  std::map<unsigned, std::unique_ptr<plat::Bitmap>> statusPictures;
  // These own the bitmaps; the controls above hold plain pointers to them. Whoever replaces one
  // has to set the control's pointer again.
  std::unique_ptr<plat::Bitmap> logoPicture, sliderBar, sliderBarOff, sliderThumb, sliderThumbOff, sliderBackPicture,
      zoomStrip, solidBanner, solidBar, solidSliderBack;

  // Looks the id up with find and not with [], which would add an empty control for an unknown id.
  // The buttons and the wizard's check box are not known here, and an id that is not found gives
  // null.
  CNSWindow* Find(unsigned id) {
    switch (id) {
      case kBannerId: return &banner;
      case kBottomBarId: return &bottomBar;
      case kSliderBackId: return &sliderBack;
      case kLogoId: return &logo;
      case kZoomIconId: return &zoomIcon;
      case kTitleId: return &title;
      case kLineId: return &line;
      case CPictures::kMessageText: return &message;
      case kMinusId: return &minus;
      case kPlusId: return &plus;
      case CPictures::kZoomSlider: return &slider;
      default: break;
    }
    if (auto text = statusTexts.find(id); text != statusTexts.end()) return &text->second;
    if (auto icon = statusIcons.find(id); icon != statusIcons.end()) return &icon->second;
    return nullptr;
  }
};

void CPictures::PaneControlsDeleter::operator()(PaneControls* controls) const noexcept { delete controls; }

// The controls start at 1 by 1 in the corner and get their places from LayoutPaneControls. What
// stands on a band is created after it: logo and title after the banner, line, status and slider
// after the bottom bar. The message is not created here, as it has to come after the edit window.
void CPictures::CreatePaneControls() {
  controls_.reset(new PaneControls);
  PaneControls& c = *controls_;
  CAppDatas* context = CAppDatas::GetInstance();
  for (const char* name : {"Image_NSClass", "Label_NSClass", "Text_NSClass", "Frame_NSClass", "Cursor_NSClass"})
    (void)RegisterNSClass(name, kCursorArrow, 0, 0);
  const NSWindowHandle pane = m_hPane;
  // The banner is the pane base's band (its picture tiled), with the
  // pane's own colour where it has none.
  (void)c.banner.CreateAt("Image_NSClass", 0, 0, 1, 1, kBannerId, pane, kPictureWindowStyle);
  // Borrowed from the pane's base and null when there is no band; LayoutPaneControls then puts a
  // solid one in its place.
  c.banner.m_pImage = GetBand();
  c.banner.m_hBackBrush = std::make_unique<CNSBrush>(CNSBrush{plat::ui::RGB(94, 159, 193)});
  (void)c.logo.CreateAt("Image_NSClass", 0, 0, 1, 1, kLogoId, pane, kPictureWindowStyle);
  c.logoPicture = context->LoadInterfaceImage(u"oem.png");
  c.logo.m_pImage = c.logoPicture.get();
  c.logo.m_hBackBrush = std::make_unique<CNSBrush>(CNSBrush{plat::ui::RGB(94, 159, 193)});
  (void)c.title.CreateAt("Label_NSClass", 0, 0, 1, 1, kTitleId, pane, kPictureWindowStyle);
  c.title.m_clrText = 0xFFFFFFFFu;
  c.title.m_nBackMode = CNSLabel::kSolid;
  // The same colour as the banner's brush: 5E, 9F and C1 are 94, 159 and 193, so the title's
  // ground does not stand out.
  c.title.m_clrBack1 = 0xFF5E9FC1u;
  c.title.m_bCenterVert = 1;
  c.title.m_bWrap = 0;
  c.title.m_nFontStyle = 1;
  // The title is only hidden in the wizard; it still exists, so the layout can fill and move it
  // without a special case.
  if (InImportWizard()) (void)plat::ShowWindow(c.title.m_hWnd, false);
  (void)c.bottomBar.CreateAt("Image_NSClass", 0, 0, 1, 1, kBottomBarId, pane, kPictureWindowStyle);
  // GetInterfaceImage lends its picture, while LoadInterfaceImage gives one to own, which is why
  // only the loaded ones are kept in PaneControls.
  c.bottomBar.m_pImage = context->GetInterfaceImage(u"bandbas.png");
  c.bottomBar.m_hBackBrush = std::make_unique<CNSBrush>(CNSBrush{plat::ui::RGB(138, 185, 210)});
  (void)c.line.CreateAt("Frame_NSClass", 0, 0, 1, 1, kLineId, pane, kPictureWindowStyle);
  c.line.m_clrFill = kLineColour;
  (void)c.sliderBack.CreateAt("Image_NSClass", 0, 0, 1, 1, kSliderBackId, pane, kPictureWindowStyle);
  c.sliderBackPicture = context->LoadInterfaceImage(u"fdaffimg.png");
  c.sliderBack.m_pImage = c.sliderBackPicture.get();
  c.sliderBack.m_hBackBrush = std::make_unique<CNSBrush>(CNSBrush{plat::ui::RGB(138, 185, 210)});
  (void)plat::EnableWindow(c.sliderBack.m_hWnd, false);
  for (const StatusRow& row : kStatusRows) {
    CNSImage& icon = c.statusIcons[row.icon];
    (void)icon.CreateAt("Image_NSClass", 0, 0, 1, 1, row.icon, pane, kPictureWindowStyle);
    c.statusPictures[row.icon] = LoadOwnIcon(row.resource);
    // The icon only borrows the bitmap that statusPictures owns; null means the resource was not
    // there.
    icon.m_hIcon = c.statusPictures[row.icon].get();
    icon.m_nMode = 1;
    icon.m_hBackBrush = std::make_unique<CNSBrush>(CNSBrush{kStatusBack});
    CNSText& text = c.statusTexts[row.text];
    (void)text.CreateAt("Text_NSClass", 0, 0, 1, 1, row.text, pane, kPictureWindowStyle);
    text.m_clrText = kStatusInk;
    text.m_clrBack = kStatusBack;
    text.m_uFormat = plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER;
    text.SetText(InitialStatusText(row.text), false);
  }
  const std::tuple<CNSText*, unsigned, const char16_t*> ends[] = {{&c.minus, kMinusId, u"-"}, {&c.plus, kPlusId, u"+"}};
  for (const auto& [text, id, label] : ends) {
    (void)text->CreateAt("Text_NSClass", 0, 0, 1, 1, id, pane, kPictureWindowStyle);
    text->SetFont(u"", true, false, 12);
    text->m_nBkMode = plat::ui::TRANSPARENT;
    text->m_clrText = kStatusInk;
    text->m_uFormat = plat::ui::DT_CENTER | plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER;
    text->SetText(label, false);
  }
  c.sliderBar = context->LoadInterfaceImage(u"fdvolume.png");
  c.sliderBarOff = context->LoadInterfaceImage(u"fdvolumd.png");
  c.sliderThumb = context->LoadInterfaceImage(u"cur_volu.png");
  c.sliderThumbOff = context->LoadInterfaceImage(u"cur_vold.png");
  // Without the installation's pictures: the same pictures drawn here.
  for (auto& [picture, file] : {std::pair{&c.sliderBar, u"fdvolume.png"}, {&c.sliderBarOff, u"fdvolumd.png"},
                                {&c.sliderThumb, u"cur_volu.png"}, {&c.sliderThumbOff, u"cur_vold.png"},
                                {&c.sliderBackPicture, u"fdaffimg.png"}, {&c.logoPicture, u"oem.png"}})
    if (!*picture) *picture = DrawInterfacePicture(file);
  // Set a second time because the loop above may just have made these two pictures, after the
  // controls were given null.
  c.sliderBack.m_pImage = c.sliderBackPicture.get();
  c.logo.m_pImage = c.logoPicture.get();
  (void)c.slider.CreateAt("Cursor_NSClass", 0, 0, 1, 1, kZoomSlider, pane, kPictureWindowStyle);
  c.slider.m_pBarImage = c.sliderBar.get();
  c.slider.m_pThumbImage = c.sliderThumb.get();
  c.slider.m_nMin = 0;
  // The slider's positions are the indexes of the zoom levels, from 0 to kZoomLevelCount - 1;
  // SetZoomIndex gets the reported position as it is.
  c.slider.m_nMax = kZoomLevelCount - 1;
  c.slider.SetPosition(0);
  (void)c.zoomIcon.CreateAt("Image_NSClass", 0, 0, 1, 1, kZoomIconId, pane, kPictureWindowStyle);
  c.zoomIcon.m_hBackBrush = std::make_unique<CNSBrush>(CNSBrush{plat::ui::RGB(138, 185, 210)});
  c.zoomStrip = context->LoadInterfaceImage(u"loupes.png");
  if (!c.zoomStrip) c.zoomStrip = DrawInterfacePicture(u"loupes.png");
  if (c.zoomStrip) SetZoomStrip(c.zoomStrip.get());
  else (void)plat::ShowWindow(c.zoomIcon.m_hWnd, false);  // no strip, no icon to show
  CNSViewBase* host = GetHost();
  // For a single item there is no box: GetWizardCheckWindow then gives an empty handle and
  // IsWizardCheckChecked gives false.
  if (InImportWizard() && host != nullptr && host->GetItemCount() > 1) {
    (void)RegisterOwnWindowClass(kCheckClass, &NSWindowProc, kCursorArrow, 0, 0);
    c.wizardCheck = std::make_unique<PaneCheckBox>();
    c.wizardCheck->text_ = PaneTooltipText(kCheckText);
    (void)c.wizardCheck->CreateAt(kCheckClass, 5, 0, 170, 16, kWizardCheck, pane, kPictureWindowStyle);
  }
}

// hB is the height of the banner and hb that of the bottom bar. It runs at each change of size and
// places everything anew from the width and height alone, so it can be repeated at will.
void CPictures::LayoutPaneControls(int width, int height, int hB, int hb) {
  if (!controls_) return;
  PaneControls& c = *controls_;
  // The solid band is made again at each layout because it has to be as wide as the pane. The
  // assignment frees the old bitmap, so the control's pointer has to be set right after it.
  if (GetBand() == nullptr) {
    c.solidBanner = SolidBand(width, hB, 0xFF5E9FC1u);
    c.banner.m_pImage = c.solidBanner.get();
  }
  if (CAppDatas::GetInstance()->GetInterfaceImage(u"bandbas.png") == nullptr) {
    c.solidBar = SolidBand(width, hb, 0xFF3C7EA2u);
    c.bottomBar.m_pImage = c.solidBar.get();
  }
  c.banner.Move(0, 0, width, hB);
  const int logoWidth = c.logoPicture ? int(c.logoPicture->Width()) : 0;
  const int logoHeight = c.logoPicture ? int(c.logoPicture->Height()) : 0;
  // 5 from the right edge and centred in the banner; a logo taller than the banner starts at 0 and
  // not above it.
  c.logo.Move(width - logoWidth - 5, std::max(0, (hB - logoHeight) / 2), logoWidth, logoHeight);
  c.title.m_fFontSize = GetTitleFontSize();
  c.title.m_rcLayout = {10.0f, 0.0f, float(std::max(0, width - logoWidth - 20)), float(hB)};
  CopyNSField(c.title.m_szText, GetTitleText());
  c.title.Move();
  const int barTop = height - hb;
  c.bottomBar.Move(0, barTop, width, hb);
  c.line.Move(0, barTop - 2, width, 2);
  // Two rows around the bar's middle.
  const int middle = barTop + hb / 2;
  // With a height of 400 and a bar of 56 the bar starts at 344 and its middle is 372. The upper
  // row then runs from 347 to 371 and the lower one starts at 373, which leaves 2 between them.
  const int upper = middle - kButtonSide - 1, lower = middle + 1;
  const auto place = [&](unsigned id, int x, int y) {
    // Buttons the wizard does not have are passed over.
    if (CNSButton* button = GetButton(id)) (void)plat::MoveWindow(button->m_hWnd, x, y, kButtonSide, kButtonSide, true);
  };
  // The columns start at 85, 109 and 133. The auto fit button stands at 133 in the lower row,
  // under the colour button; cancel, save and delete share the left corner.
  place(kRotateLeft, 85, upper);
  place(kRotateRight, 85 + kButtonSide, upper);
  place(kColourButton, 85 + 2 * kButtonSide, upper);
  place(kCancelButton, 5, upper);
  place(kCmdSave, 5, lower);
  place(kDeleteButton, 5 + kButtonSide, lower);
  place(kAutoFitButton, 85 + 2 * kButtonSide, lower);
  // On the pane's colour between the canvas and the line.
  if (c.wizardCheck) (void)plat::MoveWindow(c.wizardCheck->m_hWnd, 5, barTop - 2 - 17, 200, 16, true);
  for (const StatusRow& row : kStatusRows) {
    // Centres the 16 pixel icon in the 24 pixel row, (24 - 16) / 2 = 4 down. The text, 12 high,
    // starts 2 lower and so shares the icon's middle.
    const int top = (row.upper ? upper : lower) + (kButtonSide - kStatusIconSide) / 2;
    c.statusIcons[row.icon].Move(row.x, top, kStatusIconSide, kStatusIconSide);
    c.statusTexts[row.text].Move(row.x + 18, top + 2, row.textWidth, 12);
  }
  // The zoom row: "-", the slider, "+" and the zoom icon, right of the status.
  const int sliderWidth = c.sliderBar ? int(c.sliderBar->Width()) + (c.sliderThumb ? int(c.sliderThumb->Width()) : 0) : 100;
  // Without the thumb's picture a height of 16 keeps the slider visible.
  const int sliderHeight = c.sliderThumb ? int(c.sliderThumb->Height()) : 16;
  const int sliderX = 420, iconSide = 32;
  const int sliderY = middle - sliderHeight / 2;
  if (!c.sliderBackPicture) {
    c.solidSliderBack = SolidBand(sliderWidth + 28 + iconSide + 4, iconSide + 4, 0xFF0C3D59u);
    c.sliderBack.m_pImage = c.solidSliderBack.get();
  }
  // The background reaches 14 to the left of the slider and takes in the zoom icon on the right.
  // With a slider 100 wide it runs from 406 to 570, and the icon from 534 to 566.
  c.sliderBack.Move(sliderX - 14, middle - iconSide / 2 - 2, sliderWidth + 28 + iconSide + 4, iconSide + 4);
  c.minus.Move(sliderX - 12, middle - 5, 10, 10);
  // The last argument is the slider's distance from the top of its background: with a slider 16
  // high it is (middle - 8) - (middle - 18) = 10.
  c.slider.Move(sliderX, sliderY, sliderWidth, sliderHeight, sliderY - (middle - iconSide / 2 - 2));
  c.plus.Move(sliderX + sliderWidth + 2, middle - 5, 10, 10);
  c.zoomIcon.Move(sliderX + sliderWidth + 14, middle - iconSide / 2, iconSide, iconSide);
  // The message over the phone-screen preview; without one, over the canvas's middle.
  c.message.Move(kEditLeft + 10, hB + kEditTopGap + 10, std::max(0, width - kEditSideGaps - 20), 40);
}

// Carries the model's texts, slider position and message to the controls. It is called after each
// command and each step of the slider, so every part is compared first and touched only when it
// differs, which avoids needless redrawing.
void CPictures::ShowPaneState() {
  if (!controls_) return;
  PaneControls& c = *controls_;
  const auto setText = [](CNSText& text, std::u16string_view value) {
    if (NSFieldText(text.m_szText) != value) text.SetText(value, false);
  };
  // Colons and blanks are taken off the front and blanks off the end, so ": 320 x 240 " is shown
  // as "320 x 240".
  const auto shown = [](const std::string& status) {
    // The model keeps ": 320 x 240 " as the window framework writes it.
    std::string text = status;
    while (!text.empty() && (text.front() == ':' || text.front() == ' ')) text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return plat::Utf8ToWide(text);
  };
  // A text the model cleared (a picture opened that cannot be edited) shows
  // the control's first look again, never what the last picture was.
  const auto status = [&](unsigned id, const std::string& text) {
    setText(c.statusTexts[id], text.empty() ? InitialStatusText(id) : shown(text));
  };
  status(kMouseTextId, mouseText_);
  status(kFrameTextId, frameSizeText_);
  status(kSizeTextId, pictureSizeText_);
  status(kZoomTextId, zoomText_);
  // While the slider is dragged it already stands at the position it reported, and it is not set
  // to it a second time.
  if (c.slider.GetValue() != std::uint32_t(sliderPosition_)) c.slider.SetPosition(std::uint32_t(sliderPosition_));
  const bool sliderOn = enabled_.zoomSlider;
  // Without a picture for the disabled look the normal one stays.
  c.slider.m_pBarImage = sliderOn || !c.sliderBarOff ? c.sliderBar.get() : c.sliderBarOff.get();
  c.slider.m_pThumbImage = sliderOn || !c.sliderThumbOff ? c.sliderThumb.get() : c.sliderThumbOff.get();
  if (plat::IsWindowEnabled(c.slider.m_hWnd) != sliderOn) c.slider.Enable(sliderOn);
  // The pointers are compared, so the icon is redrawn only when the zoom has moved on to another
  // one.
  if (c.zoomIcon.m_pImage != GetZoomIconBitmap()) {
    c.zoomIcon.m_pImage = GetZoomIconBitmap();
    c.zoomIcon.Redraw();
  }
  // A picture another program holds, or one the phone does not let be
  // edited: the preview is black, this text says why.
  const bool notEditable = IsPictureShown() && !openElsewhere_ && !editable_ && notEditableText_ != 0;
  const bool warn = (IsPictureShown() && openElsewhere_) || notEditable;
  if (warn) {
    std::u16string text = PaneTooltipText(notEditable ? notEditableText_ : kOpenElsewhereText);
    // Cut to 255 characters before setText compares it with what the control holds.
    if (text.size() > 255) text.resize(255);
    setText(c.message, text);
  }
  if (plat::IsWindowVisible(c.message.m_hWnd) != warn) {
    (void)plat::ShowWindow(c.message.m_hWnd, warn);
  }
}

// A ticked box means that the item is left out of the import. The click goes the other way:
// OnCommand hands the host 0 when the box is ticked and 1 when it is not.
void CPictures::ShowWizardCheck() {
  if (controls_ && controls_->wizardCheck && GetHost() != nullptr)
    controls_->wizardCheck->SetChecked(GetHost()->IsItemExcluded() != 0);
}

NSWindowHandle CPictures::GetWizardCheckWindow() const {
  return controls_ && controls_->wizardCheck ? controls_->wizardCheck->m_hWnd : NSWindowHandle{};
}

bool CPictures::IsWizardCheckChecked() const { return controls_ && controls_->wizardCheck && controls_->wizardCheck->IsChecked(); }

// The buttons are asked first, as Find does not know them. The wizard's check box has its own
// accessor.
NSWindowHandle CPictures::GetControlWindow(unsigned id) const {
  if (CNSButton* button = GetButton(id)) return button->m_hWnd;
  // An id of 0 is refused because it names no control; the edit and preview windows are created
  // with it.
  if (id == 0 || !controls_) return {};
  CNSWindow* control = controls_->Find(id);
  return control != nullptr ? control->m_hWnd : NSWindowHandle{};
}

std::u16string CPictures::GetControlText(unsigned id) const {
  if (!controls_) return {};
  CNSWindow* control = controls_->Find(id);
  // A dynamic_cast of null gives null, so an unknown id, like a control without text, ends in the
  // empty answer.
  if (auto* text = dynamic_cast<CNSText*>(control)) return std::u16string(NSFieldText(text->m_szText));
  if (auto* label = dynamic_cast<CNSLabel*>(control)) return std::u16string(NSFieldText(label->m_szText));
  return {};
}

// The one place where the pane's parts get their size. With a client area of 600 by 400, a banner
// of 24 and a bar of 56, the canvas stands at 15, 29 and measures 570 by 400 - 56 - 24 - 25 = 295.
// A pane too small for that gets a size of 0 and not a negative one.
void CPictures::LayoutPane() {
  if (!m_hPane) return;
  const plat::WindowRect client = NSClientRect(m_hPane);
  CAppDatas* context = CAppDatas::GetInstance();
  // The heights come from the band pictures, so the layout follows the installation's own
  // pictures.
  const int hB = HeightOf(context->GetInterfaceImage(u"bandhaut.png"), kBannerFallback);
  const int hb = HeightOf(context->GetInterfaceImage(u"bandbas.png"), kBottomFallback);
  LayoutPaneControls(client.width(), client.height(), hB, hb);
  const int width = std::max(0, client.width() - kEditSideGaps);
  const int height = std::max(0, client.height() - hb - hB - kEditHeightGaps);
  if (editWindow_ && editWindow_->m_hWnd) (void)plat::MoveWindow(editWindow_->m_hWnd, kEditLeft, hB + kEditTopGap, width, height, true);
  // Told even when there is no edit window, since the canvas is also drawn for saving. The window
  // is invalidated after this, so its next paint uses the new size.
  SetEditWindowSize(width, height);
  if (editWindow_ && editWindow_->m_hWnd) NSInvalidateRect(editWindow_->m_hWnd, nullptr, false);
}

// The order counts: the pane window, the pictures, the controls on the bands, the buttons, the
// edit window, the message over it, and only then layout, tooltips and states, which need all of
// these. Without a host window there is no pane window either, and the methods that use its
// controls test for that.
void CPictures::CreatePaneWindow() {
  CNSViewBase* host = GetHost();
  const NSWindowHandle parent = host != nullptr ? host->GetViewWindow() : NSWindowHandle{};
  if (!parent) return;
  (void)RegisterOwnWindowClass(kPaneClass, &NSWindowProc, kCursorArrow, 0, 0);
  m_hPane = CreateAt(kPaneClass, 0, 0, kPaneWidth, kPaneHeight, kPaneChildId, parent, kPictureWindowStyle);
  if (!m_hPane) return;
  CAppDatas* context = CAppDatas::GetInstance();
  for (int i = 0; i < kInterfacePictures; ++i) {
    interfacePictures_[std::size_t(i)] = context->LoadInterfaceImage(kPaneInterfaceFiles[std::size_t(i)]);
    // One the installation lacks is drawn as the installation's own is.
    if (!interfacePictures_[std::size_t(i)])
      interfacePictures_[std::size_t(i)] = DrawInterfacePicture(kPaneInterfaceFiles[std::size_t(i)]);
  }
  CreatePaneControls();  // first: the buttons stand on the bottom bar
  (void)RegisterNSClass("Button_NSClass", kCursorHand, 5, 0);
  for (const PaneButtonRow& row : kPaneButtons) {
    if (row.folderOnly && InImportWizard()) continue;
    // A button enters the map only after its window was made, so a button that GetButton returns
    // has a window.
    auto button = std::make_unique<CNSButton>();
    if (!button->CreateAt("Button_NSClass", 0, 0, kButtonSide, kButtonSide, row.id, m_hPane, kPictureWindowStyle))
      continue;
    button->Click().Bind(this, &CPictures::OnButtonClick);
    // The map owns the button; OnButtonClick finds the id again by comparing addresses.
    buttons_[row.id] = std::move(button);
  }
  (void)RegisterOwnWindowClass(kEditClass, &NSWindowProc, kCursorSizeAll, 0, 0);
  editWindow_ = std::make_unique<CEditWindow>(*this);
  (void)editWindow_->CreateAt(kEditClass, 11, 29, 181, 181, 0, m_hPane, kPictureWindowStyle);
  // Over the edit window.
  if (controls_) {
    PaneControls& c = *controls_;
    const NSWindowHandle pane = m_hPane;
    (void)c.message.CreateAt("Text_NSClass", 0, 0, 1, 1, kMessageText, pane, kPictureWindowStyle);
    c.message.m_clrText = plat::ui::RGB(255, 0, 0);
    c.message.m_clrBack = plat::ui::RGB(0, 0, 0);
    // Centred and broken into lines, as the reasons can be longer than the canvas is wide.
    c.message.m_uFormat = plat::ui::DT_CENTER | kNSWordBreakFormat;
    c.message.m_bCenterVert = 1;
    (void)plat::ShowWindow(c.message.m_hWnd, false);
  }
  // The controls still have their first sizes until this call.
  LayoutPane();
  // Tooltips are tied to window handles, so they come after the last control was made.
  tooltips_ = std::make_unique<CNSToolTip>();
  tooltips_->Create(m_hPane);
  BuildTooltips();
  ApplyControlStates();
}

// Null for a button that does not exist, as for save, cancel and delete in the wizard; callers
// have to test for it.
CNSButton* CPictures::GetButton(unsigned id) const {
  const auto found = buttons_.find(id);
  return found == buttons_.end() ? nullptr : found->second.get();
}

// Runs at creation, after a change of language and when the delete button changes its look. Each
// tool is removed before it is added again, so a window does not end up with two.
void CPictures::BuildTooltips() {
  if (!tooltips_) return;
  ++tooltipBuilds_;
  for (const PaneButtonRow& row : kPaneButtons) {
    CNSButton* button = GetButton(row.id);
    if (button == nullptr) continue;
    tooltips_->DelTool(button->m_hWnd);
    // The same button deletes and restores, so its text follows the deletion mark.
    const std::uint32_t text = row.id == kDeleteButton && deleted_ ? kRestoreTooltip : row.tooltip;
    tooltips_->AddTool(button->m_hWnd, PaneTooltipText(text), text);
  }
  if (!controls_) return;
  // Room for the four status icons and the slider. Another entry below needs a larger array.
  std::pair<NSWindowHandle, std::uint32_t> others[std::size(kStatusRows) + 1];
  std::size_t n = 0;
  for (const StatusRow& row : kStatusRows) others[n++] = {controls_->statusIcons[row.icon].m_hWnd, row.tooltip};
  others[n++] = {controls_->slider.m_hWnd, kSliderTooltip};
  for (const auto& [window, text] : others) {
    if (!window) continue;
    tooltips_->DelTool(window);
    tooltips_->AddTool(window, PaneTooltipText(text), text);
  }
}

void CPictures::EnableCancelAll() {
  enabled_.cancelAll = true;
  if (locked_) return;
  if (CNSButton* button = GetButton(kCancelButton)) button->Enable(true);
}

// Brings the buttons in line with enabled_ and deleted_, which the handlers only set. The pictures
// are given before the buttons are enabled, so a redraw caused by Enable already uses the right
// ones.
void CPictures::ApplyControlStates() {
  const std::pair<unsigned, bool> states[] = {
      {kRotateLeft, enabled_.rotateLeft},     {kRotateRight, enabled_.rotateRight}, {kColourButton, enabled_.colourSettings},
      {kCmdSave, enabled_.save},              {kCancelButton, enabled_.cancelAll},  {kDeleteButton, enabled_.remove},
      {kAutoFitButton, enabled_.autoFit}};
  for (const PaneButtonRow& row : kPaneButtons) {
    CNSButton* button = GetButton(row.id);
    if (button == nullptr) continue;
    // The four pictures follow the deletion mark: 28 to 31 when it is set, 24 to 27 when it is
    // not.
    const int first = row.id == kDeleteButton && deleted_ ? kRestorePictures : row.firstPicture;
    for (int i = 0; i < 4; ++i) button->m_pImages[std::size_t(i)] = interfacePictures_[std::size_t(first + i)].get();
  }
  for (const auto& [id, enable] : states) {
    if (CNSButton* button = GetButton(id)) button->Enable(enable);
  }
  // shownDeleted_ remembers the look the tooltips were built for, so they are rebuilt only when it
  // changes and not at each call.
  if (shownDeleted_ != deleted_) {
    shownDeleted_ = deleted_;
    BuildTooltips();  // the delete button's text follows its look
  }
  ShowPaneState();
}

// Returns 1 when the control is one of the pane's buttons and 0 otherwise. The states are applied
// after the action, since most actions change what is allowed next.
int CPictures::OnButtonClick(CNSWindow* control) {
  for (const auto& [id, button] : buttons_) {
    if (button.get() != control) continue;
    switch (id) {
      case kColourButton: AdjustColours(); break;
      // The save button opens a menu and saves nothing itself. The same id saves when it reaches
      // OnCommand.
      case kCmdSave: (void)ShowSaveMenuAtPointer(m_hPane); break;
      case kCancelButton:
        if (GetHost() != nullptr) GetHost()->CancelAllChanges();
        break;
      case kDeleteButton:
        // The restore look takes the deletion mark back.
        if (GetHost() != nullptr) GetHost()->DeleteSelection(deleted_ ? 1 : 0);
        break;
      case kAutoFitButton: ToggleAutoFit(); break;
      // The rotation buttons share their code with the menu and go through OnCommand.
      default: OnCommand(id); break;
    }
    ApplyControlStates();
    return 1;
  }
  return 0;
}

std::u16string CPictures::GetTitleText() const {
  std::u16string phone;
  // 520 is the size in bytes, 260 characters of two bytes. Without a host the phone's part stays
  // empty and the title starts with " - ".
  if (CNSViewBase* host = GetHost()) host->GetCurrentMobileName(phone, 520);
  return phone + u" - " + CAppDatas::GetInstance()->GetCurrentFolderName();
}

// A title of 30 characters is still written at 14; from 31 on it is written at 9, so that it fits
// the banner better.
float CPictures::GetTitleFontSize() const { return GetTitleText().size() > std::size_t(kLongTitle) ? 9.0f : 14.0f; }

void CPictures::Lock(bool lock) {
  if (lock) {
    // A second lock is ignored; it would otherwise store the emptied states over the real ones,
    // and unlocking would bring back a pane with everything off.
    if (locked_) return;
    lockedStates_ = enabled_;
    enabled_ = EnableStates{};
    locked_ = true;
    ApplyControlStates();
    return;
  }
  if (!locked_) return;
  // Puts back the states as they were when the lock began. An unlock without a lock returns before
  // this, so unset states are not applied.
  enabled_ = lockedStates_;
  locked_ = false;
  ApplyControlStates();
}

void CPictures::PostToCommandWindow(plat::MessageId message, plat::WParam wParam) {
  // The pane's own view window is preferred and the host's is the substitute. The message is
  // posted, so the command runs after the present one has ended.
  const NSWindowHandle target = m_hViewWindow ? m_hViewWindow : (GetHost() ? GetHost()->GetViewWindow() : NSWindowHandle{});
  if (target) (void)plat::PostMessage(target, message, wParam, 0);
}

void CPictures::OnCommand(unsigned id) {
  switch (id) {
    case kCmdSaveAs: (void)SaveAs(); return;
    case kCmdSave:
      // Choosing save is answer enough, so no question is asked. An unmodified picture is not
      // written again.
      if (modified_) {
        (void)Save_Picture(true, false, true);
        SetModified(false, true);
      }
      return;
    case kCmdRename: PostToCommandWindow(kMsgRename, 0); return;
    case kCmdExport:
    case kCmdExportButton: (void)Export(); return;
    // Renaming and storing are the view's work; the pane only passes the command on.
    case kCmdStore: PostToCommandWindow(plat::WM_COMMAND, kCmdStore); return;
    case kRotateLeft: RotateLeft(); return;
    case kRotateRight: RotateRight(); return;
    case kZoomIn: ZoomIn(); return;
    case kZoomOut: ZoomOut(); return;
    case kWizardCheck:
      // The box reads "left out", so a ticked box gives 0 for added and an empty one gives 1.
      if (GetHost() != nullptr && InImportWizard()) GetHost()->SetItemAdded(IsWizardCheckChecked() ? 0 : 1);
      return;
    default: return;
  }
}

plat::LResult CPictures::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                    plat::LParam lParam) {
  switch (message) {
    case plat::WM_COMMAND:
      // The id is the low 16 bits of wParam; the rest is ignored, so 0x00010455 is the command
      // 0x0455.
      OnCommand(unsigned(wParam & 0xFFFF));
      ApplyControlStates();
      return 0;
    case kMsgSliderMoved:
    case WM_NS_VALUE:  // the slider's own report while it is dragged
      // wParam is the slider's position, which is also the index of the zoom level. Only the texts
      // and the slider need a refresh afterwards, not the buttons.
      SetZoomIndex(int(wParam), true);
      ShowPaneState();
      return 0;
    case kMsgNudgeHorizontal: NudgePicture(NudgeStep(wParam), 0); return 0;
    case kMsgNudgeVertical: NudgePicture(0, NudgeStep(wParam)); return 0;
    case kMsgSaveBeforeChange:
      // A wParam other than 0 asks the user before saving; 0 saves without a question.
      if (modified_) {
        (void)Save_Picture(true, wParam != 0, true);
        SetModified(false, true);
      }
      return 0;
    case kMsgClose:
      // The mark is cleared before the question opens, as in OpenPicture, and nothing is redrawn
      // because the pane is about to close.
      if (InFolderView() && modified_) {
        SetModified(false, true);
        (void)Save_Picture(false, true, true);
      }
      // Posted after the save, so the host closes the pane once this message is done and not in
      // the middle of it.
      if (GetHost() != nullptr && GetHost()->GetViewWindow())
        (void)plat::PostMessage(GetHost()->GetViewWindow(), plat::WM_COMMAND, kCmdClosePane, 0);
      return 0;
    case kMsgSaveAs: (void)SaveAs(); return 0;
    case kMsgLanguageChanged: BuildTooltips(); return 0;
    // The sense is turned round: 0 locks the controls and any other value unlocks them.
    case kMsgLock: Lock(wParam == 0); return 0;
    case plat::WM_SIZE: LayoutPane(); return 0;
    case plat::WM_PAINT: PaintBackground(hWnd, NSBeginPaint(hWnd)); return 0;
    case plat::WM_SYNCPAINT:
    case plat::WM_CTLCOLORSTATIC: return AnswerPaneLook(hWnd, message, wParam, lParam, kWizardCheck);
    case plat::WM_CTLCOLORDLG: return NSBrushResult(NSHollowBrush());
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx

namespace kvshx {

// Made and ended here, where the edit window, the buttons and the tooltip
// the pane owns are complete types.
CPictures::CPictures(CNSViewBase* host, int /*reserved*/) : CPreviewBase(host), colours_(DefaultColourSettings()) {
  m_nPaneMode = kModePicture;
  // The adapter is a member of this object, so the pointer stays valid as long as the pane does.
  SetSelectionAdapter(&canvas_);
  const EditorPhoneLimits limits = EditorLimitsOf(GetDevice());
  // The phone's sizes are set before the window is created, since the first layout and the preview
  // depend on them. Without a known phone the pane keeps its initial sizes.
  if (limits.found)
    SetPhone(limits.screenWidth, limits.screenHeight, limits.maxWidth, limits.maxHeight, limits.previewWidth,
             limits.previewHeight);
  CreatePaneWindow();
  UpdateStatusTexts(-1, -1);
}

CPictures::~CPictures() {
  // The last chance to save: it has to come before the members and windows below go, because the
  // save still draws the canvas and reads the paths. Nothing is redrawn on the screen.
  if (InFolderView() && modified_) {
    modified_ = false;
    enabled_.cancelAll = true;
    (void)Save_Picture(false, true, true);
  }
  DeleteTemporaryCopy();
  // The preview stands in the view's side panel and not in the pane, so ending the pane's window
  // would not take it along.
  previewWindow_.reset();
  m_hPreview = {};
  // While this object's window procedure is still the one in place.
  DestroyWindowNow();
}

NSWindowHandle CPictures::GetEditWindow() const { return editWindow_ ? editWindow_->m_hWnd : NSWindowHandle{}; }

}  // namespace kvshx
