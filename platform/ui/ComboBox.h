#pragma once
// A combo box (CComboBox) on a QComboBox: strings with item data, the
// current selection by index (-1: none, CB_ERR), exact search without regard
// to case.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Window.h"

namespace plat::ui {

inline constexpr int CB_ERR = -1;

class ComboBox : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  int AddString(std::string_view text);
  int InsertString(int index, std::string_view text);
  int DeleteString(int index);
  void ResetContent();
  [[nodiscard]] int GetCount() const;
  [[nodiscard]] int GetCurSel() const;
  int SetCurSel(int index);
  [[nodiscard]] std::string GetLBText(int index) const;
  bool SetItemData(int index, std::uintptr_t data);
  [[nodiscard]] std::uintptr_t GetItemData(int index) const;
  [[nodiscard]] int FindStringExact(int startAfter, std::string_view text) const;
};

}  // namespace plat::ui
