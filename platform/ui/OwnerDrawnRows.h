#pragma once
// Owner drawing for a report list whose view comes from a dialog template.
// A list made by CreateView with LVS_OWNERDRAWFIXED hands its rows to
// DrawItem itself; a template's view does so while an OwnerDrawnRows is
// attached to its list: every row the view paints is drawn by the list's
// DrawItem with the same DrawItemStruct (row rectangle, ODS_SELECTED,
// ODS_FOCUS, item data), and nothing else is painted but the background.
//
// The rows' texts stay in the list for GetItemText and the keyboard search.
// Destroying the OwnerDrawnRows (or Detach) gives the view its own painting
// back; it must go before the list it draws for.
#include <QPointer>

class QObject;
class QPainter;
class QTreeView;

namespace plat::ui {

class ReportList;

class OwnerDrawnRows {
 public:
  OwnerDrawnRows() = default;
  ~OwnerDrawnRows();
  OwnerDrawnRows(const OwnerDrawnRows&) = delete;
  OwnerDrawnRows& operator=(const OwnerDrawnRows&) = delete;

  // False when the list has no view (nothing attached then).
  bool Attach(ReportList& list);
  void Detach();
  [[nodiscard]] bool IsAttached() const { return !filter_.isNull(); }

 private:
  QPointer<QObject> filter_;
};

// One row of `view` painted through `owner`'s DrawItem (the owner-drawn
// lists' row painter, shared with CreateView's own view).
void PaintOwnerDrawnRow(const QTreeView& view, ReportList& owner, QPainter& painter, int row);

}  // namespace plat::ui
