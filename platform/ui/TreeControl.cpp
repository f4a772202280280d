/*
 * Passes tree calls on to a QTreeWidget, with Qt's own item pointers as the handles. The tree owns
 * the items, so a handle is good only until its item, an ancestor or the whole content is deleted.
 * A walk starts with GetChildItem(kTreeRoot) and goes on through GetChildItem and
 * GetNextSiblingItem until they give null.
 */
#include "platform/ui/TreeControl.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "platform/ui/QtConvert.h"

namespace plat::ui {

bool TreeControl::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QTreeWidget*>(&widget) != nullptr; }

TreeItem TreeControl::InsertItem(std::string_view text, TreeItem parent) {
  auto* tree = qobject_cast<QTreeWidget*>(widget());
  if (tree == nullptr) return nullptr;
  // The constructor itself links the item in, after the last child or the last top-level item.
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, ToQString(text));
  return item;
}

bool TreeControl::DeleteItem(TreeItem item) {
  if (item == nullptr || widget() == nullptr) return false;
  // The destructor takes the item out of the tree and deletes its children, so handles to those
  // end here too.
  delete item;
  return true;
}

void TreeControl::DeleteAllItems() {
  if (auto* tree = qobject_cast<QTreeWidget*>(widget())) tree->clear();
}

std::string TreeControl::GetItemText(TreeItem item) const { return item != nullptr ? ToUtf8(item->text(0)) : std::string(); }

bool TreeControl::SetItemData(TreeItem item, std::uintptr_t data) {
  if (item == nullptr) return false;
  item->setData(0, kItemDataRole, QVariant::fromValue<qulonglong>(data));
  return true;
}

// 0 can mean no item, no data set or a stored 0.
std::uintptr_t TreeControl::GetItemData(TreeItem item) const {
  return item != nullptr ? static_cast<std::uintptr_t>(item->data(0, kItemDataRole).toULongLong()) : 0;
}

TreeItem TreeControl::GetSelectedItem() const {
  auto* tree = qobject_cast<QTreeWidget*>(widget());
  return tree != nullptr ? tree->currentItem() : nullptr;
}

bool TreeControl::SelectItem(TreeItem item) {
  auto* tree = qobject_cast<QTreeWidget*>(widget());
  if (tree == nullptr) return false;
  // Null clears the current item. Signals are not blocked here, unlike in TabControl::SetCurSel.
  tree->setCurrentItem(item);
  return true;
}

bool TreeControl::Expand(TreeItem item, bool expand) {
  if (item == nullptr) return false;
  item->setExpanded(expand);
  return true;
}

TreeItem TreeControl::GetChildItem(TreeItem item) const {
  if (item != nullptr) return item->childCount() > 0 ? item->child(0) : nullptr;
  auto* tree = qobject_cast<QTreeWidget*>(widget());
  return tree != nullptr && tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
}

TreeItem TreeControl::GetNextSiblingItem(TreeItem item) const {
  if (item == nullptr) return nullptr;
  // A top-level item has no parent() and is looked up in the tree itself. Among 3 siblings, the
  // one at 2 gives null, as 3 < 3 fails.
  if (QTreeWidgetItem* parent = item->parent()) {
    const int at = parent->indexOfChild(item);
    return at + 1 < parent->childCount() ? parent->child(at + 1) : nullptr;
  }
  QTreeWidget* tree = item->treeWidget();
  const int at = tree->indexOfTopLevelItem(item);
  return at + 1 < tree->topLevelItemCount() ? tree->topLevelItem(at + 1) : nullptr;
}

int TreeControl::GetCount() const {
  auto* tree = qobject_cast<QTreeWidget*>(widget());
  if (tree == nullptr) return 0;
  int count = 0;
  // Visits items at every depth, collapsed or not, so the cost grows with the tree.
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) ++count;
  return count;
}

}  // namespace plat::ui
