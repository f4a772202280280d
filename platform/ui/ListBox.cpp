#include "platform/ui/ListBox.h"

#include <QListWidget>

namespace plat::ui {

bool ListBox::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QListWidget*>(&widget) != nullptr; }

QAbstractItemModel* ListBox::Model() const {
  auto* list = qobject_cast<QListWidget*>(widget());
  return list != nullptr ? list->model() : nullptr;
}

void ListBox::InsertRow(int index, const QString& text) { qobject_cast<QListWidget*>(widget())->insertItem(index, text); }

int ListBox::CurrentRow() const { return qobject_cast<QListWidget*>(widget())->currentRow(); }

void ListBox::SetCurrentRow(int row) { qobject_cast<QListWidget*>(widget())->setCurrentRow(row); }

}  // namespace plat::ui
