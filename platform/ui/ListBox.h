#pragma once
// A list box (CListBox) on a QListWidget.
#include <string>

#include "platform/ui/StringListControl.h"

class QPixmap;

namespace plat::ui {

inline constexpr int LB_ERR = -1;

class ListBox : public StringListControl {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  [[nodiscard]] std::string GetText(int index) const { return ItemText(index); }
  // A picture before the row's text (a list box drawn with pictures; a null
  // picture takes it away); false for a row that does not exist.
  bool SetItemPicture(int index, const QPixmap& picture);

 protected:
  [[nodiscard]] QAbstractItemModel* Model() const override;
  void InsertRow(int index, const QString& text) override;
  [[nodiscard]] int CurrentRow() const override;
  void SetCurrentRow(int row) override;
};

}  // namespace plat::ui
