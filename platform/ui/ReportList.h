#pragma once
// A list control in report view (CListCtrl) on a QTreeView with a
// ReportListModel: columns with header text, alignment and width; rows with
// a text per column, a small image of the list's image list (transparent
// colour applied) and item data; selection single or multiple, optionally
// over the full row; sorting by a comparison of item data (SortItems) or,
// with the template property "sortAscending", by first-column text as rows
// are inserted (without regard to case).
//
// Template properties of the QTreeView: "singleSelection" (LVS_SINGLESEL),
// "sortAscending" (LVS_SORTASCENDING), "noSortHeader" (LVS_NOSORTHEADER).
//
// Notifications to the window that holds the list: LVN_ITEMCHANGED for
// every row whose selection state changes (from code or from the user, as
// in Win32), LVN_COLUMNCLICK, NM_CLICK, NM_DBLCLK (ListViewNotify).
//
// Speed: rows are plain values in the model, the view lays out lazily and
// every row has the same height, so filling ten thousand rows is a matter of
// milliseconds; SetRedraw(false) around a big fill saves the repaints too.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ImageList.h"
#include "platform/ui/Window.h"

class QTreeView;

namespace plat::ui {

class ReportListModel;

class ReportList : public Window {
 public:
  using CompareFunc = std::function<int(std::uint64_t data1, std::uint64_t data2, std::uint64_t param)>;

  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;

  int InsertColumn(int column, std::string_view heading, int format = LVCFMT_LEFT, int width = -1);
  bool DeleteColumn(int column);
  [[nodiscard]] int GetColumnCount() const;
  [[nodiscard]] int GetColumnWidth(int column) const;
  bool SetColumnWidth(int column, int width);

  // Returns the row index (its sorted place with "sortAscending"), -1 on failure.
  int InsertItem(int index, std::string_view text, int image = -1);
  bool SetItemText(int item, int subItem, std::string_view text);
  [[nodiscard]] std::string GetItemText(int item, int subItem) const;
  bool SetItemData(int item, std::uint64_t data);
  [[nodiscard]] std::uint64_t GetItemData(int item) const;
  bool SetItemImage(int item, int image);
  [[nodiscard]] int GetItemImage(int item) const;
  [[nodiscard]] int GetItemCount() const;
  bool DeleteItem(int item);
  bool DeleteAllItems();

  // LVIS_SELECTED and LVIS_FOCUSED, under `mask`.
  bool SetItemState(int item, unsigned state, unsigned mask);
  [[nodiscard]] unsigned GetItemState(int item, unsigned mask) const;
  // The next row after `start` (-1: from the top) that has the LVNI_ flags.
  [[nodiscard]] int GetNextItem(int start, unsigned flags) const;
  [[nodiscard]] int GetSelectedCount() const;
  bool EnsureVisible(int item);

  // The list keeps its own copy of the pictures.
  void SetImageList(const ImageList* images);
  unsigned SetExtendedStyle(unsigned style);
  [[nodiscard]] unsigned GetExtendedStyle() const { return extendedStyle_; }
  // Orders the rows by compare(data of a, data of b, param) < 0.
  bool SortItems(const CompareFunc& compare, std::uint64_t param);
  void SetRedraw(bool redraw);

 protected:
  void OnAttached() override;
  [[nodiscard]] QTreeView* view() const;
  [[nodiscard]] ReportListModel* model() const;

 private:
  void Wire(QTreeView& view);

  unsigned extendedStyle_ = 0;
};

}  // namespace plat::ui
