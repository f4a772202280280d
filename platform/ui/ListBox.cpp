#include "platform/ui/ListBox.h"

#include <QListWidget>

#include "platform/ui/QtConvert.h"

namespace plat::ui {
namespace {

constexpr int kDataRole = kItemDataRole;

}  // namespace

bool ListBox::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QListWidget*>(&widget) != nullptr; }

int ListBox::AddString(std::string_view text) { return InsertString(GetCount(), text); }

int ListBox::InsertString(int index, std::string_view text) {
  auto* list = qobject_cast<QListWidget*>(widget());
  if (list == nullptr) return LB_ERR;
  if (index < 0 || index > list->count()) index = list->count();
  list->insertItem(index, ToQString(text));
  return index;
}

int ListBox::DeleteString(int index) {
  auto* list = qobject_cast<QListWidget*>(widget());
  if (list == nullptr || index < 0 || index >= list->count()) return LB_ERR;
  delete list->takeItem(index);
  return list->count();
}

void ListBox::ResetContent() {
  if (auto* list = qobject_cast<QListWidget*>(widget())) list->clear();
}

int ListBox::GetCount() const {
  auto* list = qobject_cast<QListWidget*>(widget());
  return list != nullptr ? list->count() : 0;
}

int ListBox::GetCurSel() const {
  auto* list = qobject_cast<QListWidget*>(widget());
  return list != nullptr ? list->currentRow() : LB_ERR;
}

int ListBox::SetCurSel(int index) {
  auto* list = qobject_cast<QListWidget*>(widget());
  if (list == nullptr || index >= list->count()) return LB_ERR;
  list->setCurrentRow(index);
  return index;
}

std::string ListBox::GetText(int index) const {
  auto* list = qobject_cast<QListWidget*>(widget());
  QListWidgetItem* item = list != nullptr ? list->item(index) : nullptr;
  return item != nullptr ? ToUtf8(item->text()) : std::string();
}

bool ListBox::SetItemData(int index, std::uintptr_t data) {
  auto* list = qobject_cast<QListWidget*>(widget());
  QListWidgetItem* item = list != nullptr ? list->item(index) : nullptr;
  if (item == nullptr) return false;
  item->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
  return true;
}

std::uintptr_t ListBox::GetItemData(int index) const {
  auto* list = qobject_cast<QListWidget*>(widget());
  QListWidgetItem* item = list != nullptr ? list->item(index) : nullptr;
  return item != nullptr ? static_cast<std::uintptr_t>(item->data(kDataRole).toULongLong()) : 0;
}

int ListBox::FindStringExact(int startAfter, std::string_view text) const {
  auto* list = qobject_cast<QListWidget*>(widget());
  if (list == nullptr) return LB_ERR;
  return FindListText(list->count(), startAfter, ToQString(text), [list](int i) { return list->item(i)->text(); });
}

}  // namespace plat::ui
