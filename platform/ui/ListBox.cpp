/*
 * Gives the string-list base class its row operations on a QListWidget, and adds pictures to rows.
 * Rows live in the widget; nothing is stored here.
 */
#include "platform/ui/ListBox.h"

#include <QIcon>
#include <QListWidget>
#include <QPixmap>

namespace plat::ui {

bool ListBox::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QListWidget*>(&widget) != nullptr; }

QAbstractItemModel* ListBox::Model() const {
  auto* list = qobject_cast<QListWidget*>(widget());
  return list != nullptr ? list->model() : nullptr;
}

// Needs an attached QListWidget, as do the two current-row methods below; only Model and
// SetItemPicture check for one.
void ListBox::InsertRow(int index, const QString& text) { qobject_cast<QListWidget*>(widget())->insertItem(index, text); }

int ListBox::CurrentRow() const { return qobject_cast<QListWidget*>(widget())->currentRow(); }

void ListBox::SetCurrentRow(int row) { qobject_cast<QListWidget*>(widget())->setCurrentRow(row); }

bool ListBox::SetItemPicture(int index, const QPixmap& picture) {
  auto* list = qobject_cast<QListWidget*>(widget());
  QListWidgetItem* item = list != nullptr ? list->item(index) : nullptr;
  if (item == nullptr) return false;
  item->setIcon(picture.isNull() ? QIcon() : QIcon(picture));
  // The icon size belongs to the whole list, so the picture set last decides it for every row.
  if (!picture.isNull()) list->setIconSize(picture.size());
  return true;
}

}  // namespace plat::ui
