#pragma once
// A tab control (CTabCtrl) on a QTabBar: tabs with text and an image of the
// control's image list. A tab inserted beyond the end goes to the end.
// Choosing a tab sends the parent TCN_SELCHANGE; SetCurSel from code sends
// nothing, as in Win32.
#include <string>
#include <string_view>

#include "platform/ui/ImageList.h"
#include "platform/ui/Window.h"

namespace plat::ui {

class TabControl : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  // The tabs keep their own copy of the pictures.
  void SetImageList(const ImageList* images) { images_ = images != nullptr ? *images : ImageList(); }
  int InsertItem(int index, std::string_view text, int image = -1);
  bool DeleteItem(int index);
  [[nodiscard]] int GetItemCount() const;
  [[nodiscard]] int GetCurSel() const;
  int SetCurSel(int index);  // the previous selection
  [[nodiscard]] std::string GetItemText(int index) const;
  [[nodiscard]] Rect GetItemRect(int index) const;

 private:
  ImageList images_;
};

}  // namespace plat::ui
