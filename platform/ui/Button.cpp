#include "platform/ui/Button.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>

namespace plat::ui {

bool Button::AcceptsWidget(const QWidget& widget) const {
  return qobject_cast<const QAbstractButton*>(&widget) != nullptr || qobject_cast<const QGroupBox*>(&widget) != nullptr;
}

int Button::GetCheck() const {
  auto* button = qobject_cast<QAbstractButton*>(widget());
  if (button == nullptr) return BST_UNCHECKED;
  if (auto* box = qobject_cast<QCheckBox*>(button); box != nullptr && box->checkState() == Qt::PartiallyChecked) {
    return BST_INDETERMINATE;
  }
  return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void Button::SetCheck(int state) {
  auto* button = qobject_cast<QAbstractButton*>(widget());
  if (button == nullptr) return;
  if (auto* box = qobject_cast<QCheckBox*>(button); box != nullptr && state == BST_INDETERMINATE) {
    box->setTristate(true);
    return box->setCheckState(Qt::PartiallyChecked);
  }
  button->setChecked(state == BST_CHECKED);
}

void Button::Click() {
  if (auto* button = qobject_cast<QAbstractButton*>(widget())) button->click();
}

}  // namespace plat::ui
