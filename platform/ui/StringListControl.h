#pragma once
// What combo boxes and list boxes share: strings with item data kept in the
// widget's item model, the current selection by index (-1: none, and the
// error value CB_ERR = LB_ERR = -1), exact search without regard to case.
// Each control says which widget it accepts, how a row is inserted (a combo
// box adjusts its current item itself) and how it reads and moves its
// current row.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Window.h"

class QAbstractItemModel;
class QString;

namespace plat::ui {

class StringListControl : public Window {
 public:
  int AddString(std::string_view text);
  // Beyond the end (or negative) appends; gives the index used.
  int InsertString(int index, std::string_view text);
  // Gives the number of strings left, -1 for an index out of range.
  int DeleteString(int index);
  void ResetContent();
  [[nodiscard]] int GetCount() const;
  [[nodiscard]] int GetCurSel() const;
  // A negative index clears the selection and gives -1, as Win32 does;
  // an index past the end changes nothing and gives -1.
  int SetCurSel(int index);
  bool SetItemData(int index, std::uintptr_t data);
  [[nodiscard]] std::uintptr_t GetItemData(int index) const;
  // The first string after `startAfter` (wrapping) equal to `text` without
  // regard to case, -1 when none is.
  [[nodiscard]] int FindStringExact(int startAfter, std::string_view text) const;

 protected:
  [[nodiscard]] std::string ItemText(int index) const;
  // The control's model, null while no widget of the right kind is attached.
  [[nodiscard]] virtual QAbstractItemModel* Model() const = 0;
  virtual void InsertRow(int index, const QString& text) = 0;
  [[nodiscard]] virtual int CurrentRow() const = 0;
  virtual void SetCurrentRow(int row) = 0;
};

}  // namespace plat::ui
