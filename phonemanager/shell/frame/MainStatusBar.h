#pragma once
// CMainStatusBar: the status bar at the bottom of the main frame. Pane 0 is
// the prompt ("Ready", the menu prompts, the background reading text); five
// owner-drawn panes follow, each with a small icon of bitmap 172: the first
// and second memory counters of the current tab, the vCard contact memory,
// the battery and the signal (StatusPanes.h says what each shows). The
// frame and the document push values in; every setter stores them and
// repaints only its own pane, at once.
//
// The panes are sized by their indicator texts (" 9999/9999", " 999/999",
// " 100%", ".") plus 16 pixels for the icon; the bar is at least 20 pixels
// high.
#include <QStatusBar>
#include <functional>
#include <string>
#include <string_view>

#include "phonemanager/shell/frame/StatusPanes.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Window.h"

class QLabel;

namespace dravinsel {

class CMainStatusBar : public plat::ui::Window {
 public:
  static constexpr int kStatusBarId = 59393;  // AFX_IDW_STATUS_BAR
  static constexpr int kMinHeight = 20;
  static constexpr int kIconSpace = 16;

  CMainStatusBar();
  ~CMainStatusBar() override;

  // Builds the bar as the frame's status bar. `tab` and `caps` are asked at
  // every paint (the document's current tab, the device's capabilities).
  bool Create(QWidget* parentFrame, std::function<int()> tab, std::function<StatusCaps()> caps);
  [[nodiscard]] QStatusBar* bar() const;

  void SetPhoneState(int registered, int charging, int battery, int signal);
  void SetSIMCount(int used, int total);
  void SetPhoneCount(int used, int total);
  void SetCallCount(int count, int total);
  void SetMissedCallCount(int count, int total);
  void SetVCardCount(int used, int total);
  void SetEventCount(int count, int capacity);
  void SetTaskCount(int count, int capacity);
  void SetEventPCOnlyCount(int count);
  void SetTaskPCOnlyCount(int count);
  void SetConnected(bool connected);

  void SetPaneText(int pane, std::string_view text);
  [[nodiscard]] std::string GetPaneText(int pane) const;

  [[nodiscard]] const StatusValues& values() const { return values_; }
  // What a pane shows now.
  [[nodiscard]] PaneContent Content(unsigned pane) const;
  [[nodiscard]] const plat::ui::ImageList& images() const { return images_; }
  // Repaints every pane (a tab change).
  void RepaintPanes();

 private:
  class Pane;
  void RepaintPane(unsigned pane);

  StatusValues values_;
  plat::ui::ImageList images_;
  std::function<int()> tab_;
  std::function<StatusCaps()> caps_;
  QLabel* prompt_ = nullptr;
  std::vector<Pane*> panes_;
};

}  // namespace dravinsel
