// The picture pane's window: its class, its window procedure (commands of
// the popup menu and the buttons, the private messages of the hosts and
// the slider), the title, and the lock a synchronisation puts on the
// controls.
#include <array>
#include <cstdio>

#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ControlClasses.h"
#include "kvshx/shell/window/NSButton.h"
#include "kvshx/shell/window/NSControls.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"
#include "platform/resources/ResourceTable.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr char kPaneClass[] = "Picture_NSClass";
constexpr std::uint32_t kPictureWindowStyle = plat::WS_CHILD | plat::WS_VISIBLE;
constexpr int kLongTitle = 30;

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
  int firstPicture;
  std::uint32_t tooltip;
  bool folderOnly;
};
constexpr PaneButtonRow kPaneButtons[] = {
    {CPictures::kRotateLeft, 0, 5011, false},  {CPictures::kRotateRight, 4, 5012, false},
    {CPictures::kColourButton, 8, 5022, false}, {CPictures::kCmdSave, 12, 5042, true},
    {CPictures::kCancelButton, 20, 5043, true}, {CPictures::kDeleteButton, 24, 5048, true},
    {CPictures::kAutoFitButton, 32, 5050, false},
};
constexpr int kRestorePictures = 28;
constexpr std::uint32_t kRestoreTooltip = 5049;

std::u16string PaneTooltipText(std::uint32_t id) {
  std::u16string text = CAppDatas::GetInstance()->LoadString(id);
  if (text.empty()) {
    if (std::optional<std::string> own = plat::LoadResourceString(id)) text = plat::Utf8ToWide(*own);
  }
  return text;
}

constexpr char kEditClass[] = "Picture_Edit";
constexpr int kEditLeft = 15, kEditTopGap = 5, kEditSideGaps = 30, kEditHeightGaps = 25;
constexpr std::uint32_t kCursorSizeAll = 32646;

std::int32_t PointerX(plat::LParam lParam) { return std::int16_t(lParam & 0xFFFF); }
std::int32_t PointerY(plat::LParam lParam) { return std::int16_t((lParam >> 16) & 0xFFFF); }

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
        pane_.PaintCanvas();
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

void CPictures::LayoutPane() {
  if (!m_hPane) return;
  const plat::WindowRect client = NSClientRect(m_hPane);
  CAppDatas* context = CAppDatas::GetInstance();
  const plat::Bitmap* banner = context->GetInterfaceImage(u"bandhaut.png");
  const plat::Bitmap* bottom = context->GetInterfaceImage(u"bandbas.png");
  const int hB = banner != nullptr ? int(banner->Height()) : 0;
  const int hb = bottom != nullptr ? int(bottom->Height()) : 0;
  const int width = std::max(0, client.width() - kEditSideGaps);
  const int height = std::max(0, client.height() - hb - hB - kEditHeightGaps);
  if (editWindow_ && editWindow_->m_hWnd) (void)plat::MoveWindow(editWindow_->m_hWnd, kEditLeft, hB + kEditTopGap, width, height, true);
  SetEditWindowSize(width, height);
  if (editWindow_ && editWindow_->m_hWnd) NSInvalidateRect(editWindow_->m_hWnd, nullptr, false);
}

void CPictures::CreatePaneWindow() {
  CNSViewBase* host = GetHost();
  const NSWindowHandle parent = host != nullptr ? host->GetViewWindow() : NSWindowHandle{};
  if (!parent) return;
  (void)RegisterOwnWindowClass(kPaneClass, &NSWindowProc, kCursorArrow, 0, 0);
  m_hPane = CreateAt(kPaneClass, 0, 0, kPaneWidth, kPaneHeight, kPaneChildId, parent, kPictureWindowStyle);
  if (!m_hPane) return;
  CAppDatas* context = CAppDatas::GetInstance();
  for (int i = 0; i < kInterfacePictures; ++i) interfacePictures_[std::size_t(i)] = context->LoadInterfaceImage(kPaneInterfaceFiles[std::size_t(i)]);
  (void)RegisterNSClass("Button_NSClass", kCursorHand, 5, 0);
  int x = 5;
  for (const PaneButtonRow& row : kPaneButtons) {
    if (row.folderOnly && InImportWizard()) continue;
    auto button = std::make_unique<CNSButton>();
    if (!button->CreateAt("Button_NSClass", x, kPaneHeight - 30, 24, 24, row.id, m_hPane, kPictureWindowStyle)) continue;
    x += 26;
    button->Click().Bind(this, &CPictures::OnButtonClick);
    buttons_[row.id] = std::move(button);
  }
  (void)RegisterOwnWindowClass(kEditClass, &NSWindowProc, kCursorSizeAll, 0, 0);
  editWindow_ = std::make_unique<CEditWindow>(*this);
  (void)editWindow_->CreateAt(kEditClass, 11, 29, 181, 181, 0, m_hPane, kPictureWindowStyle);
  LayoutPane();
  tooltips_ = std::make_unique<CNSToolTip>();
  tooltips_->Create(m_hPane);
  BuildTooltips();
  ApplyControlStates();
}

CNSButton* CPictures::GetButton(unsigned id) const {
  const auto found = buttons_.find(id);
  return found == buttons_.end() ? nullptr : found->second.get();
}

void CPictures::BuildTooltips() {
  if (!tooltips_) return;
  ++tooltipBuilds_;
  for (const PaneButtonRow& row : kPaneButtons) {
    CNSButton* button = GetButton(row.id);
    if (button == nullptr) continue;
    tooltips_->DelTool(button->m_hWnd);
    const std::uint32_t text = row.id == kDeleteButton && deleted_ ? kRestoreTooltip : row.tooltip;
    tooltips_->AddTool(button->m_hWnd, PaneTooltipText(text), text);
  }
}

void CPictures::ApplyControlStates() {
  const std::pair<unsigned, bool> states[] = {
      {kRotateLeft, enabled_.rotateLeft},     {kRotateRight, enabled_.rotateRight}, {kColourButton, enabled_.colourSettings},
      {kCmdSave, enabled_.save},              {kCancelButton, enabled_.cancelAll},  {kDeleteButton, enabled_.remove},
      {kAutoFitButton, enabled_.autoFit}};
  for (const PaneButtonRow& row : kPaneButtons) {
    CNSButton* button = GetButton(row.id);
    if (button == nullptr) continue;
    const int first = row.id == kDeleteButton && deleted_ ? kRestorePictures : row.firstPicture;
    for (int i = 0; i < 4; ++i) button->m_pImages[std::size_t(i)] = interfacePictures_[std::size_t(first + i)].get();
  }
  for (const auto& [id, enable] : states) {
    if (CNSButton* button = GetButton(id)) button->Enable(enable);
  }
  if (shownDeleted_ != deleted_) {
    shownDeleted_ = deleted_;
    BuildTooltips();  // the delete button's text follows its look
  }
}

int CPictures::OnButtonClick(CNSWindow* control) {
  for (const auto& [id, button] : buttons_) {
    if (button.get() != control) continue;
    switch (id) {
      case kColourButton: AdjustColours(); break;
      case kCmdSave: (void)ShowSaveMenu(m_hPane, 0, 0); break;
      case kCancelButton:
        if (GetHost() != nullptr) GetHost()->CancelAllChanges();
        break;
      case kDeleteButton:
        if (GetHost() != nullptr) GetHost()->DeleteSelection();
        break;
      case kAutoFitButton: ToggleAutoFit(); break;
      default: OnCommand(id); break;
    }
    ApplyControlStates();
    return 1;
  }
  return 0;
}

std::u16string CPictures::GetTitleText() const {
  std::u16string phone;
  if (CNSViewBase* host = GetHost()) host->GetCurrentMobileName(phone, 520);
  return phone + u" - " + CAppDatas::GetInstance()->GetCurrentFolderName();
}

float CPictures::GetTitleFontSize() const { return GetTitleText().size() > std::size_t(kLongTitle) ? 9.0f : 14.0f; }

void CPictures::Lock(bool lock) {
  if (lock) {
    if (locked_) return;
    lockedStates_ = enabled_;
    enabled_ = EnableStates{};
    locked_ = true;
    ApplyControlStates();
    return;
  }
  if (!locked_) return;
  enabled_ = lockedStates_;
  locked_ = false;
  ApplyControlStates();
}

void CPictures::PostToCommandWindow(plat::MessageId message, plat::WParam wParam) {
  const NSWindowHandle target = m_hViewWindow ? m_hViewWindow : (GetHost() ? GetHost()->GetViewWindow() : NSWindowHandle{});
  if (target) (void)plat::PostMessage(target, message, wParam, 0);
}

void CPictures::OnCommand(unsigned id) {
  switch (id) {
    case kCmdSaveAs: (void)SaveAs(); return;
    case kCmdSave:
      if (modified_) {
        (void)Save_Picture(true, false, true);
        SetModified(false, true);
      }
      return;
    case kCmdRename: PostToCommandWindow(kMsgRename, 0); return;
    case kCmdExport:
    case kCmdExportButton: (void)Export(); return;
    case kCmdStore: PostToCommandWindow(plat::WM_COMMAND, kCmdStore); return;
    case kRotateLeft: RotateLeft(); return;
    case kRotateRight: RotateRight(); return;
    case kZoomIn: ZoomIn(); return;
    case kZoomOut: ZoomOut(); return;
    default: return;
  }
}

plat::LResult CPictures::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                    plat::LParam lParam) {
  switch (message) {
    case plat::WM_COMMAND:
      OnCommand(unsigned(wParam & 0xFFFF));
      ApplyControlStates();
      return 0;
    case kMsgSliderMoved: SetZoomIndex(int(wParam), true); return 0;
    case kMsgNudgeHorizontal: NudgePicture(NudgeStep(wParam), 0); return 0;
    case kMsgNudgeVertical: NudgePicture(0, NudgeStep(wParam)); return 0;
    case kMsgSaveBeforeChange:
      if (modified_) {
        (void)Save_Picture(true, wParam != 0, true);
        SetModified(false, true);
      }
      return 0;
    case kMsgClose:
      if (InFolderView() && modified_) {
        SetModified(false, true);
        (void)Save_Picture(false, true, true);
      }
      if (GetHost() != nullptr && GetHost()->GetViewWindow())
        (void)plat::PostMessage(GetHost()->GetViewWindow(), plat::WM_COMMAND, kCmdClosePane, 0);
      return 0;
    case kMsgSaveAs: (void)SaveAs(); return 0;
    case kMsgLanguageChanged: BuildTooltips(); return 0;
    case kMsgLock: Lock(wParam == 0); return 0;
    case plat::WM_SIZE: LayoutPane(); return 0;
    case plat::WM_PAINT: PaintBackground(hWnd, NSBeginPaint(hWnd)); return 0;
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx

namespace kvshx {

NSWindowHandle CPictures::GetEditWindow() const { return editWindow_ ? editWindow_->m_hWnd : NSWindowHandle{}; }

}  // namespace kvshx
