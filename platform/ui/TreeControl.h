#pragma once
// A tree control (CTreeCtrl) on a QTreeWidget. Items are handles (null:
// none; kTreeRoot and kTreeLast as the Win32 TVI_ROOT and TVI_LAST).
// Selecting an item sends the parent TVN_SELCHANGED.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Window.h"

class QTreeWidgetItem;

namespace plat::ui {

using TreeItem = QTreeWidgetItem*;
inline const TreeItem kTreeRoot = nullptr;

class TreeControl : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  // Appends a child of `parent` (kTreeRoot: a top-level item).
  TreeItem InsertItem(std::string_view text, TreeItem parent = kTreeRoot);
  bool DeleteItem(TreeItem item);
  void DeleteAllItems();
  [[nodiscard]] std::string GetItemText(TreeItem item) const;
  bool SetItemData(TreeItem item, std::uintptr_t data);
  [[nodiscard]] std::uintptr_t GetItemData(TreeItem item) const;
  [[nodiscard]] TreeItem GetSelectedItem() const;
  bool SelectItem(TreeItem item);
  bool Expand(TreeItem item, bool expand = true);
  [[nodiscard]] TreeItem GetChildItem(TreeItem item) const;
  [[nodiscard]] TreeItem GetNextSiblingItem(TreeItem item) const;
  [[nodiscard]] int GetCount() const;
};

}  // namespace plat::ui
