/*
 * Takes over the painting of a tree view by an event filter on its viewport: the filter swallows
 * the paint event and has each visible row drawn by the list's DrawItem. Attach installs the
 * filter, Detach deletes it.
 */
#include "platform/ui/OwnerDrawnRows.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTreeView>

#include "platform/ui/DeviceContext.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/ReportListModel.h"

namespace plat::ui {
namespace {

// Paints the template view's rows instead of the view: the background, then
// every row in sight through the owner.
class OwnerDrawFilter : public QObject {
 public:
  // The view is the parent, so the filter dies with it and the QPointer in OwnerDrawnRows turns
  // null.
  OwnerDrawFilter(QTreeView& view, ReportList& owner) : QObject(&view), view_(&view), owner_(&owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || watched != view_->viewport()) return false;
    QWidget* viewport = view_->viewport();
    QPainter painter(viewport);
    painter.fillRect(viewport->rect(), view_->palette().base());
    const QAbstractItemModel* model = view_->model();
    const int rows = model != nullptr ? model->rowCount() : 0;
    // Starts at the row under the top edge, so a long scrolled list is not walked from its
    // beginning.
    const QModelIndex top = view_->indexAt(QPoint(0, 0));
    for (int row = top.isValid() ? top.row() : 0; row < rows; ++row) {
      const QRect visual = view_->visualRect(model->index(row, 0));
      if (visual.top() >= viewport->height()) break;
      if (visual.bottom() < 0) continue;
      PaintOwnerDrawnRow(*view_, *owner_, painter, row);
    }
    // Stops the event here; otherwise the view would paint its rows over these.
    return true;
  }

 private:
  QTreeView* view_;
  ReportList* owner_;
};

}  // namespace

void PaintOwnerDrawnRow(const QTreeView& view, ReportList& owner, QPainter& painter, int row) {
  const QRect visual = view.visualRect(view.model()->index(row, 0));
  DeviceContext dc(painter);
  DrawItemStruct draw{dc, -1, 0, Rect{}, 0};
  draw.itemID = row;
  const QHeaderView* header = view.header();
  // The rectangle spans all columns, shifted by the horizontal scroll: a header 400 long scrolled
  // by 30 gives -30 to 370. QRect's bottom is the last pixel inside, hence the 1 added.
  draw.rcItem = Rect{-header->offset(), visual.top(), header->length() - header->offset(), visual.bottom() + 1};
  if (view.selectionModel()->isRowSelected(row, QModelIndex())) draw.itemState |= ODS_SELECTED;
  if (view.selectionModel()->currentIndex().row() == row && view.hasFocus()) draw.itemState |= ODS_FOCUS;
  if (const auto* m = dynamic_cast<const ReportListModel*>(view.model())) {
    if (const ReportListModel::Row* r = m->RowAt(row)) draw.itemData = r->data;
  }
  // Keeps one row's pen, font or clipping from reaching the next.
  painter.save();
  owner.DrawItem(draw);
  painter.restore();
}

OwnerDrawnRows::~OwnerDrawnRows() { Detach(); }

bool OwnerDrawnRows::Attach(ReportList& list) {
  // Attaching again replaces the old filter, so two never paint the same view.
  Detach();
  auto* view = qobject_cast<QTreeView*>(list.widget());
  if (view == nullptr) return false;
  auto* filter = new OwnerDrawFilter(*view, list);
  view->viewport()->installEventFilter(filter);
  view->viewport()->update();
  filter_ = filter;
  return true;
}

void OwnerDrawnRows::Detach() {
  if (filter_.isNull()) return;
  delete filter_.data();  // leaves the viewport's filters with it
  filter_ = nullptr;
}

}  // namespace plat::ui
