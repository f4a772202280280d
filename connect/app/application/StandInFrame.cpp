/*
 * Shows a plain Qt window listing the profile names and answers the messages that reach the
 * program's window class. Create builds the widget and the handle; AddTrayIcon ties an icon to
 * this window, and the icon's mouse messages come back through WindowProc as kTrayMessage and are
 * passed on to the icon object. The profiles belong to the application object; the list is a copy
 * of their names that RefreshConnections refills.
 */
#include "connect/app/application/StandInFrame.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/core/SystemVersion.h"
#include "platform/messages/Messages.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/StandInTray.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

// Until the connection controller answers the icon's mouse messages with
// its menus, a click on the icon brings the window forward, so that a
// program started in the tray can always be reached.
class CStandInTrayIcon : public CTrayIcon {
 public:
  CStandInTrayIcon(CStandInFrame& frame, const std::string& tip, bool smallIcon)
      : CTrayIcon(&frame, CStandInFrame::kTrayIconId, apptext::kTrayIconResource, tip.c_str(),
                  CStandInFrame::kTrayMessage, smallIcon),
        frame_(frame) {}

 protected:
  int OnTrayNotification(plat::LParam mouseMessage) override {
    if (mouseMessage == plat::WM_LBUTTONDOWN || mouseMessage == plat::WM_LBUTTONDBLCLK) frame_.BringForward();
    return 1;
  }

 private:
  CStandInFrame& frame_;
};

}  // namespace

CStandInFrame::CStandInFrame(CNUVGPRSApp& app) : app_(app) {}

CStandInFrame::~CStandInFrame() {
  // The icon goes first, while its owner still exists, because its destructor may kill a timer on
  // this window.
  tray_.reset();
  widget_.reset();
}

bool CStandInFrame::Create(const std::string& title) {
  widget_ = std::make_unique<QWidget>();
  widget_->setObjectName("NUVGPRSFrame");
  widget_->resize(360, 240);
  // The layout, label and list are children of widget_, which deletes them; title_ and list_ only
  // borrow.
  auto* layout = new QVBoxLayout(widget_.get());
  title_ = new QLabel(widget_.get());
  list_ = new QListWidget(widget_.get());
  layout->addWidget(title_);
  layout->addWidget(list_);
  Attach(widget_.get());
  SetWindowText(title);
  title_->setText(plat::ui::ToQString(title));
  RefreshConnections();
  return CreateHandleOfClass(CNUVGPRSApp::kWindowClass);
}

bool CStandInFrame::AddTrayIcon() {
  // The small picture on Windows XP and Vista, as their taskbars draw it.
  const plat::SystemVersion version = plat::SystemVersion::Current();
  // On an NT platform 5.1, 5.2 and every 6.x get the small picture; 5.0 fails the minor test and
  // 10.0 matches neither major number, so they get the large one.
  const bool smallIcon = version.ntPlatform && ((version.major == 5 && version.minor >= 1) || version.major == 6);
  tray_ = std::make_unique<CStandInTrayIcon>(*this, LoadAppText(apptext::kTrayTip), smallIcon);
  return !tray_->IsRemoved();
}

void CStandInFrame::BringForward() {
  if (!widget_) return;
  (void)ShowWindow(plat::ui::SW_SHOW);
  widget_->raise();
  widget_->activateWindow();
}

void CStandInFrame::RefreshConnections() {
  if (list_ == nullptr) return;
  list_->clear();
  for (int i = 0; i < app_.GetProfileCount(); ++i) {
    list_->addItem(plat::ui::ToQString(std::string(ProfileText(app_.GetProfile(i).szName))));
  }
}

void CStandInFrame::OnClose() {
  (void)DestroyWindow();
  plat::PostQuitMessage(0);
}

plat::LResult CStandInFrame::WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  if (message == kShowMessage) {
    LogTrace(app_.GetLog(), 'T', 2, "Asked to come to the front (WM_USER+3)");
    BringForward();
    return 0;
  }
  if (message == kTrayMessage) {
    return tray_ ? tray_->OnNotifyMessage(this, wParam, lParam) : 0;
  }
  if (message == plat::WM_COPYDATA) {
    // A zero lParam is answered 0 before it could be dereferenced; otherwise the answer is 1 only
    // when the application takes the files.
    return lParam != 0 && app_.TakeHandedFiles(*reinterpret_cast<const plat::CopyData*>(lParam)) ? 1 : 0;
  }
  if (message == kImportMessage) {
    // Both imports run before the handed files are forgotten, and the list is refilled last so
    // that it shows the new profiles. The answer is 1 whatever was imported.
    app_.ImportDroppedProfiles();
    app_.ImportDroppedShortCuts();
    app_.ForgetHandedFiles();
    RefreshConnections();
    return 1;
  }
  // This message's number is obtained by a call at run time, so it is compared here and cannot be
  // a constant like the others.
  if (message == plat::ui::TaskbarCreatedMessage()) {
    if (tray_) (void)tray_->OnTaskbarCreated();
    return 0;
  }
  return Window::WindowProc(message, wParam, lParam);
}

}  // namespace nuvgprs
