#pragma once
// An extended combo box (CComboBoxEx): a combo box whose items carry a
// picture of the control's image list beside their text. Strings, item
// data and the selection are the combo box's (ComboBox.h).
#include <memory>
#include <string_view>

#include "platform/ui/ComboBox.h"
#include "platform/ui/ImageList.h"

namespace plat::ui {

class ComboBoxEx : public ComboBox {
 public:
  // The control keeps its own copy of the pictures (null: none).
  void SetImageList(const ImageList* images);
  [[nodiscard]] const ImageList* GetImageList() const { return images_.get(); }
  // Inserts `text` with picture `image` (-1: none) at `index` (beyond the
  // end or negative: appends); the index used, CB_ERR without a window.
  int InsertItem(int index, std::string_view text, int image);
  [[nodiscard]] int GetItemImage(int index) const;

 private:
  std::shared_ptr<const ImageList> images_;
};

}  // namespace plat::ui
