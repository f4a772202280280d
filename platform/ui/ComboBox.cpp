/*
 * Adapts the string-list control to a QComboBox by supplying the item model, row insertion and
 * current row. Model() answers null without one; the row methods dereference the cast unchecked,
 * so a QComboBox must be attached first.
 */
#include "platform/ui/ComboBox.h"

#include <QComboBox>

namespace plat::ui {

bool ComboBox::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QComboBox*>(&widget) != nullptr; }

QAbstractItemModel* ComboBox::Model() const {
  auto* combo = qobject_cast<QComboBox*>(widget());
  return combo != nullptr ? combo->model() : nullptr;
}

void ComboBox::InsertRow(int index, const QString& text) { qobject_cast<QComboBox*>(widget())->insertItem(index, text); }

int ComboBox::CurrentRow() const { return qobject_cast<QComboBox*>(widget())->currentIndex(); }

void ComboBox::SetCurrentRow(int row) { qobject_cast<QComboBox*>(widget())->setCurrentIndex(row); }

}  // namespace plat::ui
