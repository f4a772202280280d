#include "platform/ui/ComboBox.h"

#include <QComboBox>

#include "platform/ui/QtConvert.h"

namespace plat::ui {
namespace {

constexpr int kDataRole = kItemDataRole;

}  // namespace

bool ComboBox::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QComboBox*>(&widget) != nullptr; }

int ComboBox::AddString(std::string_view text) { return InsertString(GetCount(), text); }

int ComboBox::InsertString(int index, std::string_view text) {
  auto* combo = qobject_cast<QComboBox*>(widget());
  if (combo == nullptr) return CB_ERR;
  if (index < 0 || index > combo->count()) index = combo->count();
  combo->insertItem(index, ToQString(text));
  return index;
}

int ComboBox::DeleteString(int index) {
  auto* combo = qobject_cast<QComboBox*>(widget());
  if (combo == nullptr || index < 0 || index >= combo->count()) return CB_ERR;
  combo->removeItem(index);
  return combo->count();
}

void ComboBox::ResetContent() {
  if (auto* combo = qobject_cast<QComboBox*>(widget())) combo->clear();
}

int ComboBox::GetCount() const {
  auto* combo = qobject_cast<QComboBox*>(widget());
  return combo != nullptr ? combo->count() : 0;
}

int ComboBox::GetCurSel() const {
  auto* combo = qobject_cast<QComboBox*>(widget());
  return combo != nullptr ? combo->currentIndex() : CB_ERR;
}

int ComboBox::SetCurSel(int index) {
  auto* combo = qobject_cast<QComboBox*>(widget());
  if (combo == nullptr || index >= combo->count()) return CB_ERR;
  combo->setCurrentIndex(index < 0 ? -1 : index);
  return index < 0 ? CB_ERR : index;
}

std::string ComboBox::GetLBText(int index) const {
  auto* combo = qobject_cast<QComboBox*>(widget());
  return combo != nullptr ? ToUtf8(combo->itemText(index)) : std::string();
}

bool ComboBox::SetItemData(int index, std::uintptr_t data) {
  auto* combo = qobject_cast<QComboBox*>(widget());
  if (combo == nullptr || index < 0 || index >= combo->count()) return false;
  combo->setItemData(index, QVariant::fromValue<qulonglong>(data), kDataRole);
  return true;
}

std::uintptr_t ComboBox::GetItemData(int index) const {
  auto* combo = qobject_cast<QComboBox*>(widget());
  return combo != nullptr ? static_cast<std::uintptr_t>(combo->itemData(index, kDataRole).toULongLong()) : 0;
}

int ComboBox::FindStringExact(int startAfter, std::string_view text) const {
  auto* combo = qobject_cast<QComboBox*>(widget());
  if (combo == nullptr) return CB_ERR;
  return FindListText(combo->count(), startAfter, ToQString(text), [combo](int i) { return combo->itemText(i); });
}

}  // namespace plat::ui
