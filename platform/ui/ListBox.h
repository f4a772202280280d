#pragma once
// A list box (CListBox) on a QListWidget: strings with item data, the
// current selection by index (-1: none, LB_ERR), exact search without regard
// to case.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Window.h"

namespace plat::ui {

inline constexpr int LB_ERR = -1;

class ListBox : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  int AddString(std::string_view text);
  int InsertString(int index, std::string_view text);
  int DeleteString(int index);
  void ResetContent();
  [[nodiscard]] int GetCount() const;
  [[nodiscard]] int GetCurSel() const;
  int SetCurSel(int index);
  [[nodiscard]] std::string GetText(int index) const;
  bool SetItemData(int index, std::uintptr_t data);
  [[nodiscard]] std::uintptr_t GetItemData(int index) const;
  [[nodiscard]] int FindStringExact(int startAfter, std::string_view text) const;
};

}  // namespace plat::ui
