#pragma once
// CInfoView: the information panel below the tab view's list, a scrolling
// view that shows the detail window of the current tab. Until the lists and
// detail windows of their own issues land, the detail window of every tab
// shows the selected row's fields, one "heading: value" line each.
#include <QScrollArea>
#include <string>
#include <string_view>

#include "platform/ui/Window.h"

class QLabel;

namespace dravinsel {

class CInfoView : public plat::ui::Window {
 public:
  static constexpr int kDetailHeight = 96;

  CInfoView();
  ~CInfoView() override;

  bool Create(QWidget* parent, int id);
  // The detail text to show; an empty text shows the "no selection" line.
  void SetDetailText(std::string_view text);
  [[nodiscard]] std::string GetDetailText() const;
  // Link positions of the detail window (control ids, -1 unset).
  void SetLinkPositions(int first, int second) {
    firstLink_ = first;
    secondLink_ = second;
  }
  [[nodiscard]] bool HasLinkPositions() const { return firstLink_ >= 0 && secondLink_ >= 0 && IsWindowVisible(); }

 private:
  QLabel* detail_ = nullptr;
  int firstLink_ = -1;
  int secondLink_ = -1;
};

}  // namespace dravinsel
