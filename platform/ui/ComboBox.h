/*
 * Declares the combo box control, which hands the shared string-list code its Qt model and rows
 * through protected overrides, so the list operations are inherited instead of written again here.
 */
#pragma once
// A combo box (CComboBox) on a QComboBox.
#include <string>

#include "platform/ui/StringListControl.h"

namespace plat::ui {

inline constexpr int CB_ERR = -1;

class ComboBox : public StringListControl {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  [[nodiscard]] std::string GetLBText(int index) const { return ItemText(index); }

 protected:
  [[nodiscard]] QAbstractItemModel* Model() const override;
  void InsertRow(int index, const QString& text) override;
  [[nodiscard]] int CurrentRow() const override;
  void SetCurrentRow(int row) override;
};

}  // namespace plat::ui
