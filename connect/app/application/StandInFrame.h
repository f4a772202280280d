#pragma once
// CStandInFrame: the window of class "NUVGPRS" that takes the main frame's
// messages until the main frame itself exists. Other programs of the suite
// find the running connection manager by this class: a second start posts
// it WM_USER + 3 (come to the front), the deployer sends WM_USER + 4
// (import the files it left, answered 1), the uninstaller posts WM_QUIT.
//
// It shows the program's title and the connection profiles by name, carries
// the notification-area icon (icon 101, picture 129, tip 1001, callback
// WM_USER + 1; a click or double click brings the window forward) and adds
// that icon again when the notification area comes back ("TaskbarCreated").
//
// UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "connect/app/application/MainFrameWindow.h"
#include "connect/app/application/TrayIcon.h"
#include "platform/ui/Window.h"

class QLabel;
class QListWidget;

namespace nuvgprs {

class CNUVGPRSApp;

class CStandInFrame : public plat::ui::Window, public IMainFrameWindow {
 public:
  static constexpr plat::MessageId kTrayMessage = plat::WM_USER + 1;
  static constexpr plat::MessageId kShowMessage = plat::WM_USER + 3;
  static constexpr plat::MessageId kImportMessage = plat::WM_USER + 4;
  static constexpr std::uint32_t kTrayIconId = 101;

  explicit CStandInFrame(CNUVGPRSApp& app);
  ~CStandInFrame() override;

  plat::ui::Window& window() override { return *this; }
  // The widget and the window handle of class "NUVGPRS" (registered before).
  bool Create(const std::string& title) override;
  // The notification-area icon; false when the desktop has none.
  bool AddTrayIcon() override;
  [[nodiscard]] CTrayIcon* GetTrayIcon() const { return tray_.get(); }
  // Shows, raises and activates the window.
  void BringForward() override;
  // The profiles' names again.
  void RefreshConnections() override;

 protected:
  void OnClose() override;

 public:
  plat::LResult WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) override;

 private:
  CNUVGPRSApp& app_;
  std::unique_ptr<QWidget> widget_;
  QLabel* title_ = nullptr;
  QListWidget* list_ = nullptr;
  std::unique_ptr<CTrayIcon> tray_;
};

}  // namespace nuvgprs
