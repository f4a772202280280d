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
// in Win32), LVN_COLUMNCLICK, NM_CLICK, NM_DBLCLK (ListViewNotify), and
// for a list made by CreateView without LVS_NODRAGDROP, LVN_BEGINDRAG when
// the left button pressed on a row moves beyond the drag distance (the
// holder starts the drag; pressing a row of a selection keeps the
// selection until the button is released).
//
// Owner drawing. A list made by CreateView with LVS_OWNERDRAWFIXED draws
// nothing of a row itself: for every row it paints it calls DrawItem with a
// device context on the view's painter, the row's rectangle, its state
// (ODS_SELECTED, ODS_FOCUS) and item data, and the cell rectangles come from
// GetSubItemRect. The row texts then serve only the type-ahead search (the
// view's keyboard search on the first column) and GetItemText.
//
// The context menu (the right button, the menu key, Shift+F10) reaches
// OnContextMenu with the screen point, (-1, -1) when it came from the
// keyboard, as WM_CONTEXTMENU does; for a list on a dialog's template too,
// so a derived list taken with Item<T> sees its own requests.
//
// Speed: rows are plain values in the model, the view lays out lazily and
// every row has the same height, so filling ten thousand rows is a matter of
// milliseconds; SetRedraw(false) around a big fill saves the repaints too.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "platform/ui/ImageList.h"
#include "platform/ui/Notify.h"
#include "platform/ui/Window.h"

class QTreeView;

namespace plat::ui {

class DeviceContext;
class ReportListModel;

// What DrawItem gets for one row (the framework's DRAWITEMSTRUCT).
struct DrawItemStruct {
  DeviceContext& dc;
  int itemID = -1;
  unsigned itemState = 0;  // ODS_SELECTED, ODS_FOCUS
  Rect rcItem;             // the whole row, in the list's client coordinates
  std::uint64_t itemData = 0;
};

// A sub-item hit test (LVHITTESTINFO): the point in client coordinates in,
// the row and column found out (-1 each when none), flags LVHT_*.
struct ListHitTestInfo {
  Point pt;
  unsigned flags = 0;
  int iItem = -1;
  int iSubItem = -1;
};

// LVN_ENDLABELEDIT: the label editor of row iItem confirmed `text` (the
// holder's nonzero result gives the row the text).
inline constexpr int LVN_ENDLABELEDIT = -106;
struct LabelEditNotify {
  NotifyHeader hdr;
  int iItem = -1;
  std::string text;
};

class ReportList : public Window {
 public:
  using CompareFunc = std::function<int(std::uint64_t data1, std::uint64_t data2, std::uint64_t param)>;

  ReportList();
  ~ReportList() override;

  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  // Makes the list's own view as a child of `parent` with the LVS_ style
  // (LVS_OWNERDRAWFIXED, LVS_SINGLESEL, LVS_SHOWSELALWAYS,
  // LVS_NOSORTHEADER) and control id, and attaches to it; the view is
  // destroyed with the list. False when the list has a window already or
  // there is no parent.
  bool CreateView(QWidget* parent, unsigned style, int id);
  [[nodiscard]] unsigned GetStyle() const { return style_; }
  // The owner-drawn list's row painter; the base draws nothing.
  virtual void DrawItem(DrawItemStruct& item) {}
  // The context-menu request at a screen point ((-1, -1): from the keyboard).
  virtual void OnContextMenu(Point screen) {}

  int InsertColumn(int column, std::string_view heading, int format = LVCFMT_LEFT, int width = -1);
  bool DeleteColumn(int column);
  [[nodiscard]] int GetColumnCount() const;
  [[nodiscard]] int GetColumnWidth(int column) const;
  bool SetColumnWidth(int column, int width);
  [[nodiscard]] std::string GetColumnText(int column) const;
  bool SetColumnText(int column, std::string_view heading);
  [[nodiscard]] int GetColumnFormat(int column) const;
  // The header's pictures (the sort marks): image -1 shows none.
  void SetHeaderImageList(const ImageList* images);
  bool SetColumnImage(int column, int image);
  [[nodiscard]] int GetColumnImage(int column) const;

  // Returns the row index (its sorted place with "sortAscending"), -1 on failure.
  int InsertItem(int index, std::string_view text, int image = -1);
  // The display callback (LVN_GETDISPINFO): the text of a cell of a callback
  // row, from the row's item data and the column, and for column 0 its
  // image. Asked whenever the view paints the cell and by GetItemText and
  // GetItemImage, so the list keeps no copy of those texts. What the
  // callback reads must live as long as the list's window, or the callback
  // be cleared (an empty one) before it goes.
  using DisplayCallback = std::function<void(std::uint64_t data, int subItem, std::string& text, int& image)>;
  void SetDisplayCallback(DisplayCallback callback);
  // A row whose texts and image come from the display callback; the row
  // index, -1 on failure.
  int InsertCallbackItem(int index, std::uint64_t data);
  // Room for `count` rows (LVM_SETITEMCOUNT), so a big fill does not regrow.
  void SetItemCount(int count);
  bool SetItemText(int item, int subItem, std::string_view text);
  [[nodiscard]] std::string GetItemText(int item, int subItem) const;
  bool SetItemData(int item, std::uint64_t data);
  [[nodiscard]] std::uint64_t GetItemData(int item) const;
  bool SetItemImage(int item, int image);
  [[nodiscard]] int GetItemImage(int item) const;
  [[nodiscard]] int GetItemCount() const;
  bool DeleteItem(int item);
  bool DeleteAllItems();

  // LVIS_SELECTED and LVIS_FOCUSED (kept by the view), LVIS_DROPHILITED,
  // the overlay and the state image (kept with the row), under `mask`.
  bool SetItemState(int item, unsigned state, unsigned mask);
  [[nodiscard]] unsigned GetItemState(int item, unsigned mask) const;
  // The next row after `start` (-1: from the top) that has the LVNI_ flags.
  [[nodiscard]] int GetNextItem(int start, unsigned flags) const;
  [[nodiscard]] int GetSelectedCount() const;
  bool EnsureVisible(int item);
  // The first row shown at the top (0 for an empty list) and how many rows
  // fit in the view.
  [[nodiscard]] int GetTopIndex() const;
  [[nodiscard]] int GetCountPerPage() const;
  // A row's rectangle (LVIR_BOUNDS the row, LVIR_ICON its small image,
  // LVIR_LABEL the rest of the first column) and a cell's (the column's
  // span on the row; LVIR_ICON and LVIR_LABEL as for the row in column 0).
  // Client coordinates; false for a row or column that does not exist.
  bool GetItemRect(int item, Rect& rect, int area) const;
  bool GetSubItemRect(int item, int subItem, int area, Rect& rect) const;
  // The row and column under the point; the row, or -1.
  int SubItemHitTest(ListHitTestInfo& info) const;
  // Repaints the rows first..last.
  void RedrawItems(int first, int last);

  // The list keeps its own copy of the pictures: the small images of the
  // rows (LVSIL_SMALL, also the one-argument form) or the state images
  // (LVSIL_STATE, drawn by owner-drawn lists themselves).
  void SetImageList(const ImageList* images);
  void SetImageList(const ImageList* images, int which);
  [[nodiscard]] const ImageList* GetImageList(int which) const;
  unsigned SetExtendedStyle(unsigned style);
  [[nodiscard]] unsigned GetExtendedStyle() const { return extendedStyle_; }
  // Orders the rows by compare(data of a, data of b, param) < 0.
  bool SortItems(const CompareFunc& compare, std::uint64_t param);
  // Opens the editor of the row's first column (the list gets the focus).
  // A confirmed text (Enter, or the focus leaving) is sent to the holder as
  // LVN_ENDLABELEDIT; Escape ends it with nothing sent. False for a row
  // that does not exist.
  bool EditLabel(int item);
  // The same with the editor limited to `limitText` characters (0: no
  // limit) and, when given, starting on `initialText` instead of the row's.
  bool EditLabel(int item, int limitText, const std::optional<std::string>& initialText);
  void SetRedraw(bool redraw);

 protected:
  void OnAttached() override;
  [[nodiscard]] QTreeView* view() const;
  [[nodiscard]] ReportListModel* model() const;

 private:
  class ContextMenuForwarder;
  void Wire(QTreeView& view);

  std::unique_ptr<ContextMenuForwarder> contextMenu_;
  QPointer<QTreeView> contextView_;
  unsigned extendedStyle_ = 0;
  unsigned style_ = 0;
  std::shared_ptr<const ImageList> stateImages_;
};

}  // namespace plat::ui
