#pragma once
// The list-of-choices dialog (224): the values of one list of choices of
// the insertion fields (registry key MessageList, values "<list>[n]"),
// edited in place, or one of them picked.
//
// Edit mode (no result wanted, caption "Edit List of choices: %s"): New
// adds an empty value (the highest index + 1) and opens its editor, Edit
// opens the selected row's, a confirmed text rewrites that value, Delete
// asks "Delete value '%s' for List of choices '%s' ?" and removes the
// list's value holding that text; the Delete key of the list does the
// same. Select mode ("Select a value from the
// list: %s"): OK or a double click gives the selected value.
//
// Rows are the list's values, the highest index first (a new value comes
// first); an empty first row opens its editor at once. Every change is
// written to the registry at once and the rows reloaded from it.
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CListOfChoicesDlg : public plat::ui::Dialog {
 public:
  struct Value {
    std::string text;
    int index = 0;
  };

  // `result` null: edit mode.
  CListOfChoicesDlg(std::string listName, std::string* result, plat::ui::Window* parent = nullptr);

  // The list's values as the registry holds them, highest index first.
  [[nodiscard]] static std::vector<Value> LoadValues(const std::string& listName);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Reload();
  void OnNew();
  void OnEdit();
  void OnDelete();
  void OnLabelEdited(int row, const std::string& text);
  [[nodiscard]] int SelectedRow();

  std::string name_;
  std::string* result_;
  std::vector<Value> values_;
  plat::ui::ImageList images_;  // icon 222, on every row
};

}  // namespace dravinsel
