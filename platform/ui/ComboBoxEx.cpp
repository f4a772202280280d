/*
 * Gives combo box items pictures by storing each item's image index in the Qt item and deriving
 * its icon from the control's image list. Because the index is kept apart from the icon, pictures
 * and items may arrive in either order: a new list rebuilds the icons from the stored indexes.
 */
#include "platform/ui/ComboBoxEx.h"

#include <QComboBox>

#include "platform/ui/QtConvert.h"

namespace plat::ui {
namespace {

constexpr int kImageRole = Qt::UserRole + 2;

}  // namespace

void ComboBoxEx::SetImageList(const ImageList* images) {
  images_ = images != nullptr ? std::make_shared<const ImageList>(*images) : nullptr;
  auto* combo = qobject_cast<QComboBox*>(widget());
  if (combo == nullptr) return;
  if (images_ != nullptr && images_->valid()) combo->setIconSize(QSize(images_->ImageSize().cx, images_->ImageSize().cy));
  // Items inserted before this list existed get their icon here; a null list or an index of -1
  // clears it.
  for (int i = 0; i < combo->count(); ++i) {
    const int image = GetItemImage(i);
    combo->setItemIcon(i, images_ != nullptr && image >= 0 ? QIcon(images_->Image(image)) : QIcon());
  }
}

int ComboBoxEx::InsertItem(int index, std::string_view text, int image) {
  auto* combo = qobject_cast<QComboBox*>(widget());
  if (combo == nullptr) return CB_ERR;
  // The row really used can differ from `index`, so the data and icon below go to `at`.
  const int at = InsertString(index, text);
  if (at < 0) return CB_ERR;
  combo->setItemData(at, image, kImageRole);
  if (images_ != nullptr && image >= 0) combo->setItemIcon(at, QIcon(images_->Image(image)));
  return at;
}

int ComboBoxEx::GetItemImage(int index) const {
  auto* combo = qobject_cast<QComboBox*>(widget());
  if (combo == nullptr || index < 0 || index >= combo->count()) return -1;
  const QVariant v = combo->itemData(index, kImageRole);
  return v.isValid() ? v.toInt() : -1;
}

}  // namespace plat::ui
