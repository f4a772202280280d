// The picture pane's window: its class, its window procedure (commands of
// the popup menu and the buttons, the private messages of the hosts and
// the slider), the title, and the lock a synchronisation puts on the
// controls.
#include <cstdio>

#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ControlClasses.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

constexpr char kPaneClass[] = "Picture_NSClass";
constexpr std::uint32_t kPictureWindowStyle = plat::WS_CHILD | plat::WS_VISIBLE;
constexpr int kLongTitle = 30;

int NudgeStep(plat::WParam wParam) { return wParam == 0 ? -1 : wParam == 1 ? 1 : 0; }

}  // namespace

void CPictures::CreatePaneWindow() {
  CNSViewBase* host = GetHost();
  const NSWindowHandle parent = host != nullptr ? host->GetViewWindow() : NSWindowHandle{};
  if (!parent) return;
  (void)RegisterOwnWindowClass(kPaneClass, &NSWindowProc, kCursorArrow, 0, 0);
  m_hPane = CreateAt(kPaneClass, 0, 0, kPaneWidth, kPaneHeight, kPaneChildId, parent, kPictureWindowStyle);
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
    return;
  }
  if (!locked_) return;
  enabled_ = lockedStates_;
  locked_ = false;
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
    case plat::WM_COMMAND: OnCommand(unsigned(wParam & 0xFFFF)); return 0;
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
    case kMsgLanguageChanged: ++tooltipBuilds_; return 0;
    case kMsgLock: Lock(wParam == 0); return 0;
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx
