/*
 * Runs a QTreeView as a Win32-style report list. Calls by row and column number go to the
 * ReportListModel set on the view, while Qt's selection, header, mouse and key events go out as
 * Win32 notification structures to the Window that WindowFromWidget finds for the view. The view
 * is either made by CreateView or attached ready-made; OnAttached gives it model and wiring once,
 * marked on the view itself, so another list attached to the same view meets the rows already
 * there. Selection and focus live in Qt's selection model and the other state bits in the model's
 * rows. Rows can be held back while redrawing is off, so methods that need the view's indexes or
 * geometry flush the model first.
 */
#include "platform/ui/ReportList.h"

#include <QAbstractItemDelegate>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QCursor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTreeView>

#include "platform/ui/DeviceContext.h"

#include "platform/ui/Notify.h"
#include "platform/ui/OwnerDrawnRows.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/ReportListModel.h"

namespace plat::ui {
namespace {

// These marks sit on the view and not in the ReportList, so a second list attached to the same
// view does not connect the signals again.
constexpr char kWiredProperty[] = "nuvReportWired";
constexpr char kLabelWiredProperty[] = "nuvReportLabelWired";

// Sends a list notification to the window that holds the view when it
// happens (the wrapper that wired the view may be gone by then).
void NotifyHolder(QTreeView* view, int code, int item, int subItem, unsigned newState, unsigned oldState) {
  Window* target = WindowFromWidget(view);
  if (target == nullptr) return;
  ListViewNotify info;
  // The window handle stays empty; the holder tells its lists apart by the control id, which reads
  // as 0 when the view has no such property.
  info.hdr = NotifyHeader{WindowHandle{}, static_cast<std::uintptr_t>(view->property(kControlIdProperty).toInt()), code};
  info.iItem = item;
  info.iSubItem = subItem;
  info.uNewState = newState;
  info.uOldState = oldState;
  info.uChanged = code == LVN_ITEMCHANGED ? LVIF_STATE : 0;
  // The row's data travels along as lParam, as in the common control; when the model finds no row
  // for the item, lParam keeps its initial value.
  if (auto* model = dynamic_cast<ReportListModel*>(view->model())) {
    if (const ReportListModel::Row* row = model->RowAt(item)) info.lParam = static_cast<LParam>(row->data);
  }
  // Just the header is passed, as with WM_NOTIFY: its code tells the receiver which structure
  // surrounds it.
  target->ReportNotify(info.hdr);
}

// Key presses of a list as LVN_KEYDOWN to its holder, before the view
// handles them.
class ReportListKeys : public QObject {
 public:
  // The view is the parent, so the filter is deleted together with it and the reference stays good
  // for the filter's whole life.
  explicit ReportListKeys(QTreeView& view) : QObject(&view), view_(view) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // 0 means a key that is not reported. Letters and digits need no table, because Qt's values
    // for them equal the virtual key codes: Key_A is 65 and so is the key code of A.
    std::uint16_t vk = 0;
    if (key == Qt::Key_Delete) vk = kVkDelete;
    else if (key == Qt::Key_Return || key == Qt::Key_Enter) vk = kVkReturn;
    else if (key == Qt::Key_F2) vk = kVkF2;
    else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) vk = static_cast<std::uint16_t>(key);
    // Keys outside the set, such as the arrows, go on to the view without a notification.
    if (vk == 0) return false;
    Window* target = WindowFromWidget(&view_);
    if (target == nullptr) return false;
    ListKeyNotify info;
    info.hdr = NotifyHeader{WindowHandle{}, static_cast<std::uintptr_t>(view_.property(kControlIdProperty).toInt()),
                            LVN_KEYDOWN};
    info.wVKey = vk;
    // A nonzero answer from the holder consumes the key, so the view does not act on it as well.
    return target->ReportNotify(info.hdr) != 0;
  }

 private:
  QTreeView& view_;
};

// The view a ReportList makes itself (CreateView): it hands the painting of
// its rows to the list when the list is owner-drawn, and its context-menu
// requests always.
class OwnedReportView : public QTreeView {
 public:
  OwnedReportView(ReportList& owner, bool ownerDraw, QWidget* parent)
      : QTreeView(parent), owner_(&owner), ownerDraw_(ownerDraw) {}
  // Called by the list's destructor. From then on QTreeView paints the rows itself, and drags and
  // menu requests are dropped instead of reaching a list that is gone.
  void ForgetOwner() { owner_ = nullptr; }

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!ownerDraw_ || owner_ == nullptr) {
      QTreeView::drawRow(painter, option, index);
      return;
    }
    PaintOwnerDrawnRow(*this, *owner_, *painter, index.row());
  }
  // The button went down on a row and the mouse moved beyond the drag
  // distance: the list's holder hears LVN_BEGINDRAG for that row and runs
  // the drag itself (it knows what the rows carry); the view offers none.
  void startDrag(Qt::DropActions) override {
    // The press that began the drag has already made its row current, so the current index names
    // the row being dragged.
    const QModelIndex pressed = currentIndex();
    if (owner_ == nullptr || !pressed.isValid()) return;
    NotifyHolder(this, LVN_BEGINDRAG, pressed.row(), 0, 0, 0);
  }
  // The keyboard focus coming to a list without a focused row focuses none
  // (the view would take the first row for current, and a holder would
  // hear that row focused though the user chose nothing).
  void focusInEvent(QFocusEvent* event) override {
    if (currentIndex().isValid()) {
      QTreeView::focusInEvent(event);
      return;
    }
    // Going to the scroll area's handler skips the item view's step that picks a current row. The
    // item view's handler would also have repainted the viewport, so that is done by hand.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (owner_ == nullptr) return;
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QPoint at = event->globalPos();
    // As with WM_CONTEXTMENU, (-1, -1) tells the handler that the menu was asked for by keyboard
    // and that it has to choose the place itself; otherwise the point is in screen coordinates.
    owner_->OnContextMenu(keyboard ? Point{-1, -1} : Point{at.x(), at.y()});
    event->accept();
  }

 private:
  ReportList* owner_;
  bool ownerDraw_;
};

}  // namespace

// The context-menu requests of a list on a dialog's template (a view the
// list did not make), to the list that looks at it: the right button on the
// rows, the menu key and Shift+F10 on the view.
class ReportList::ContextMenuForwarder : public QObject {
 public:
  // The list owns this filter and the filter refers back to the list, so ~ReportList takes it off
  // the view before both go.
  explicit ContextMenuForwarder(ReportList& owner) : owner_(owner) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ContextMenu) return false;
    auto* menu = static_cast<QContextMenuEvent*>(event);
    const bool keyboard = menu->reason() == QContextMenuEvent::Keyboard;
    const QPoint at = menu->globalPos();
    owner_.OnContextMenu(keyboard ? Point{-1, -1} : Point{at.x(), at.y()});
    // Accepted and swallowed, so the request neither reaches the view's own handler nor travels up
    // to a parent that might open a second menu.
    event->accept();
    return true;
  }

 private:
  ReportList& owner_;
};

ReportList::ReportList() = default;

ReportList::~ReportList() {
  // For a view made by CreateView, both ways back to this list are cut first, the owner pointer
  // and the window mapping, since the view can still get events until it is deleted.
  if (auto* own = dynamic_cast<OwnedReportView*>(view())) {
    own->ForgetOwner();
    SetWindowForWidget(own, nullptr);
  }
  // The filter is removed from the view it was installed on, which is remembered apart from
  // view(). That pointer turns null by itself when the view was destroyed first, and then there is
  // nothing to remove.
  if (contextMenu_ != nullptr && !contextView_.isNull()) {
    contextView_->removeEventFilter(contextMenu_.get());
    contextView_->viewport()->removeEventFilter(contextMenu_.get());
  }
}

// Makes the view and attaches it; false without a parent or when a widget is already attached. The
// order matters: the style bits become properties before Attach because OnAttached reads them, and
// the selection model is connected after Attach because it exists only once the view has its
// model.
bool ReportList::CreateView(QWidget* parent, unsigned style, int id) {
  if (parent == nullptr || widget() != nullptr) return false;
  auto* v = new OwnedReportView(*this, (style & LVS_OWNERDRAWFIXED) != 0, parent);
  v->setProperty(kControlIdProperty, id);
  v->setProperty("singleSelection", (style & LVS_SINGLESEL) != 0);
  v->setProperty("noSortHeader", (style & LVS_NOSORTHEADER) != 0);
  // Pressing a row of a selection keeps the selection until the button is
  // released, so the whole selection can be dragged, as in the common control.
  v->setDragEnabled((style & LVS_NODRAGDROP) == 0);
  style_ = style;
  // The list's own notifications come back to the list (as the framework
  // reflects them to the control).
  SetWindowForWidget(v, this);
  Attach(v);
  SetOwnsWidget(true);  // the view goes with the list
  // The focus moves with the current row: the row that lost it and the one
  // that got it each report the change, as the common control does (lists
  // on templates keep reporting selection changes only).
  QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, v,
                   [v](const QModelIndex& current, const QModelIndex& previous) {
                     // Moving the focus from row 2 to row 5 sends two notifications: row 2 with
                     // LVIS_FOCUSED as old state, then row 5 with it as new state. The first is
                     // left out when no row had the focus, the second when none gets it.
                     if (previous.isValid()) NotifyHolder(v, LVN_ITEMCHANGED, previous.row(), 0, 0, LVIS_FOCUSED);
                     if (current.isValid()) NotifyHolder(v, LVN_ITEMCHANGED, current.row(), 0, LVIS_FOCUSED, 0);
                   });
  return true;
}

bool ReportList::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QTreeView*>(&widget) != nullptr; }

QTreeView* ReportList::view() const { return qobject_cast<QTreeView*>(widget()); }

// Null without a view, and also when the view's model is of another kind.
ReportListModel* ReportList::model() const {
  QTreeView* v = view();
  return v != nullptr ? dynamic_cast<ReportListModel*>(v->model()) : nullptr;
}

// Works in two parts. The menu filter belongs to this list and is installed for each list that
// attaches; the model, the settings and the signals belong to the view and are set up the first
// time only, so attaching again does not replace the rows.
void ReportList::OnAttached() {
  QTreeView* v = view();
  // A view from CreateView handles its menu requests in contextMenuEvent, so it needs no filter.
  if (v != nullptr && dynamic_cast<OwnedReportView*>(v) == nullptr && contextMenu_ == nullptr) {
    contextMenu_ = std::make_unique<ContextMenuForwarder>(*this);
    contextView_ = v;
    v->installEventFilter(contextMenu_.get());
    v->viewport()->installEventFilter(contextMenu_.get());
  }
  if (v == nullptr || v->property(kWiredProperty).toBool()) return;
  v->setProperty(kWiredProperty, true);
  // The model is a child of the view, so the rows live as long as the view does, even when this
  // list goes earlier.
  auto* rows = new ReportListModel(v);
  rows->FollowSortProperty(*v);
  v->setModel(rows);
  v->setRootIsDecorated(false);
  v->setItemsExpandable(false);
  // Lets the view measure one row and use that height for the rest, which keeps long lists quick;
  // it holds only while all rows are equally high.
  v->setUniformRowHeights(true);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setSelectionMode(v->property("singleSelection").toBool() ? QAbstractItemView::SingleSelection
                                                               : QAbstractItemView::ExtendedSelection);
  // No click or key opens an editor; EditLabel does so by calling edit(), which works without
  // triggers.
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->header()->setStretchLastSection(false);
  // Sections that cannot be clicked emit no sectionClicked, so a list with noSortHeader sends no
  // LVN_COLUMNCLICK.
  v->header()->setSectionsClickable(!v->property("noSortHeader").toBool());
  v->header()->setSectionsMovable(false);
  // Must come after setModel, which creates the selection model that Wire connects to.
  Wire(*v);
}

// Connects the view's signals to NotifyHolder. The lambdas hold the view's pointer and not this
// list, and the view is the context of each connection, so they keep working after the list has
// gone and end with the view.
void ReportList::Wire(QTreeView& v) {
  QTreeView* viewPtr = &v;
  v.installEventFilter(new ReportListKeys(v));
  auto notify = [viewPtr](int code, int item, unsigned newState, unsigned oldState) {
    NotifyHolder(viewPtr, code, item, 0, newState, oldState);
  };
  QObject::connect(v.selectionModel(), &QItemSelectionModel::selectionChanged, &v,
                   [notify](const QItemSelection& selected, const QItemSelection& deselected) {
                     // Rows are selected whole, so a changed row turns up once per column; looking
                     // at column 0 alone gives one notification per row. Lost selections go first:
                     // a click that moves the selection from row 1 to row 4 reports row 1 with
                     // LVIS_SELECTED as old state, then row 4 with it as new state.
                     for (const QModelIndex& index : deselected.indexes()) {
                       if (index.column() == 0) notify(LVN_ITEMCHANGED, index.row(), 0, LVIS_SELECTED);
                     }
                     for (const QModelIndex& index : selected.indexes()) {
                       if (index.column() == 0) notify(LVN_ITEMCHANGED, index.row(), LVIS_SELECTED, 0);
                     }
                   });
  // A heading belongs to no row, so the item is -1 and the column goes as iSubItem.
  QObject::connect(v.header(), &QHeaderView::sectionClicked, &v,
                   [viewPtr](int section) { NotifyHolder(viewPtr, LVN_COLUMNCLICK, -1, section, 0, 0); });
  // Clicks report the row alone; iSubItem is 0 whichever column was hit, and SubItemHitTest can
  // find the column.
  QObject::connect(&v, &QTreeView::clicked, &v, [notify](const QModelIndex& index) { notify(NM_CLICK, index.row(), 0, 0); });
  QObject::connect(&v, &QTreeView::doubleClicked, &v, [notify](const QModelIndex& index) { notify(NM_DBLCLK, index.row(), 0, 0); });
}

int ReportList::InsertColumn(int column, std::string_view heading, int format, int width) {
  ReportListModel* m = model();
  if (m == nullptr) return -1;
  const int at = m->InsertColumn(column, ReportListModel::Column{ToQString(heading), format, width});
  // The width goes to the place the model answered, which need not be the one asked for. A
  // negative width leaves the column at the header's default.
  if (width >= 0) view()->setColumnWidth(at, width);
  return at;
}

std::string ReportList::GetColumnText(int column) const {
  ReportListModel* m = model();
  const ReportListModel::Column* c = m != nullptr ? m->ColumnAt(column) : nullptr;
  return c != nullptr ? ToUtf8(c->text) : std::string();
}

bool ReportList::SetColumnText(int column, std::string_view heading) {
  ReportListModel* m = model();
  return m != nullptr && m->SetColumnText(column, ToQString(heading));
}

// A missing column reads as LVCFMT_LEFT, just as a left-aligned one does.
int ReportList::GetColumnFormat(int column) const {
  ReportListModel* m = model();
  const ReportListModel::Column* c = m != nullptr ? m->ColumnAt(column) : nullptr;
  return c != nullptr ? c->format : LVCFMT_LEFT;
}

void ReportList::SetHeaderImageList(const ImageList* images) {
  if (ReportListModel* m = model()) m->SetHeaderImageList(images);
}

bool ReportList::SetColumnImage(int column, int image) {
  ReportListModel* m = model();
  return m != nullptr && m->SetColumnImage(column, image);
}

int ReportList::GetColumnImage(int column) const {
  ReportListModel* m = model();
  const ReportListModel::Column* c = m != nullptr ? m->ColumnAt(column) : nullptr;
  return c != nullptr ? c->image : -1;
}

bool ReportList::DeleteColumn(int column) {
  ReportListModel* m = model();
  return m != nullptr && m->RemoveColumn(column);
}

// Found by asking for columns from 0 upwards until the model has none, so each call costs one
// lookup per column.
int ReportList::GetColumnCount() const {
  ReportListModel* m = model();
  int count = 0;
  while (m != nullptr && m->ColumnAt(count) != nullptr) ++count;
  return count;
}

int ReportList::GetColumnWidth(int column) const {
  QTreeView* v = view();
  return v != nullptr && model()->ColumnAt(column) != nullptr ? v->columnWidth(column) : 0;
}

bool ReportList::SetColumnWidth(int column, int width) {
  QTreeView* v = view();
  if (v == nullptr || model()->ColumnAt(column) == nullptr) return false;
  v->setColumnWidth(column, width);
  return true;
}

int ReportList::InsertItem(int index, std::string_view text, int image) {
  ReportListModel* m = model();
  if (m == nullptr) return -1;
  ReportListModel::Row row;
  row.texts.push_back(ToQString(text));
  row.image = image;
  // In an ascending list the caller's index is ignored, so later calls for this row must use the
  // returned index. The search relies on the rows already being in this order.
  if (m->SortAscending()) {
    // The sorted place: after every row whose text does not come later.
    int low = 0;
    int high = m->RowTotal();
    // With rows Anna, bob, Carl and a new Bob: mid is 1 and bob equals Bob without case, so low
    // becomes 2; then mid is 2 and Carl comes later, so high becomes 2. Bob goes in at 2, after
    // its equal.
    while (low < high) {
      const int mid = (low + high) / 2;
      if (m->RowAt(mid)->texts[0].compare(row.texts[0], Qt::CaseInsensitive) <= 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    index = low;
  }
  return m->InsertRow(index, std::move(row));
}

bool ReportList::SetItemText(int item, int subItem, std::string_view text) {
  ReportListModel* m = model();
  return m != nullptr && m->SetText(item, subItem, ToQString(text));
}

std::string ReportList::GetItemText(int item, int subItem) const {
  ReportListModel* m = model();
  const ReportListModel::Row* row = m != nullptr ? m->RowAt(item) : nullptr;
  if (row == nullptr || subItem < 0) return {};
  return ToUtf8(m->CellText(*row, subItem));
}

void ReportList::SetDisplayCallback(DisplayCallback callback) {
  ReportListModel* m = model();
  if (m == nullptr) return;
  // An empty callback has to be passed on as null: wrapped in the lambda below it would look like
  // a real one and throw when called.
  if (!callback) {
    m->SetDisplayCallback(nullptr);
    return;
  }
  // Converts between the caller's UTF-8 and the model's QString. The cell starts empty, so a
  // callback that writes nothing gives an empty text; the image is handed through by reference.
  m->SetDisplayCallback([callback = std::move(callback)](std::uint64_t data, int column, QString& text, int& image) {
    std::string cell;
    callback(data, column, cell, image);
    text = ToQString(cell);
  });
}

// The row carries no text of its own, just the data by which the display callback knows it. Unlike
// InsertItem this does not look for a sorted place but passes the index on as given.
int ReportList::InsertCallbackItem(int index, std::uint64_t data) {
  ReportListModel* m = model();
  if (m == nullptr) return -1;
  ReportListModel::Row row;
  row.callback = true;
  row.data = data;
  return m->InsertRow(index, std::move(row));
}

// Makes room for rows that are about to be added; GetItemCount does not change. Zero and negative
// counts are ignored.
void ReportList::SetItemCount(int count) {
  if (ReportListModel* m = model(); m != nullptr && count > 0) m->Reserve(static_cast<std::size_t>(count));
}

bool ReportList::SetItemData(int item, std::uint64_t data) {
  ReportListModel* m = model();
  return m != nullptr && m->SetData(item, data);
}

// 0 stands both for a missing row and for a row whose data is 0.
std::uint64_t ReportList::GetItemData(int item) const {
  ReportListModel* m = model();
  const ReportListModel::Row* row = m != nullptr ? m->RowAt(item) : nullptr;
  return row != nullptr ? row->data : 0;
}

bool ReportList::SetItemImage(int item, int image) {
  ReportListModel* m = model();
  return m != nullptr && m->SetImage(item, image);
}

int ReportList::GetItemImage(int item) const {
  ReportListModel* m = model();
  const ReportListModel::Row* row = m != nullptr ? m->RowAt(item) : nullptr;
  return row != nullptr ? m->CellImage(*row) : -1;
}

int ReportList::GetItemCount() const {
  ReportListModel* m = model();
  return m != nullptr ? m->RowTotal() : 0;
}

bool ReportList::DeleteItem(int item) {
  ReportListModel* m = model();
  return m != nullptr && m->RemoveRow(item);
}

bool ReportList::DeleteAllItems() {
  ReportListModel* m = model();
  if (m == nullptr) return false;
  m->Clear();
  return true;
}

// The mask names the bits to change and the state gives their new values: mask LVIS_SELECTED with
// state 0 deselects, while a bit outside the mask stays as it is.
bool ReportList::SetItemState(int item, unsigned state, unsigned mask) {
  QTreeView* v = view();
  ReportListModel* m = model();
  if (v == nullptr || m == nullptr || (item >= 0 && m->RowAt(item) == nullptr)) return false;
  m->Flush();  // the view selects only rows it knows
  QItemSelectionModel* selection = v->selectionModel();
  // Widens each change to the whole row, so no single cells stay selected or unselected.
  const auto rowFlags = QItemSelectionModel::Rows;
  // These bits are kept in the model's row. Selected and focused are left to the view's selection
  // model, and GetItemState puts the two together again.
  constexpr unsigned kRowBits = LVIS_DROPHILITED | LVIS_OVERLAYMASK | LVIS_STATEIMAGEMASK;
  auto apply = [&](int row) {
    const QModelIndex index = m->index(row, 0);
    if ((mask & kRowBits) != 0) (void)m->SetState(row, state, mask & kRowBits);
    if ((mask & LVIS_SELECTED) != 0) {
      selection->select(index, ((state & LVIS_SELECTED) != 0 ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | rowFlags);
    }
    if ((mask & LVIS_FOCUSED) != 0 && (state & LVIS_FOCUSED) != 0) {
      // NoUpdate moves the focus without touching the selection. There is one current row, so
      // giving the focus to every row leaves it on the last.
      selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    } else if ((mask & LVIS_FOCUSED) != 0 && selection->currentIndex().row() == row) {
      selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);  // the row loses the focus
    }
  };
  if (item >= 0) {
    apply(item);
  } else {
    for (int row = 0; row < m->rowCount(); ++row) apply(row);  // -1: every row
  }
  return true;
}

unsigned ReportList::GetItemState(int item, unsigned mask) const {
  QTreeView* v = view();
  ReportListModel* m = model();
  if (v == nullptr || m == nullptr || m->RowAt(item) == nullptr) return 0;
  // Starts from the bits stored in the row and adds selected and focused from the selection model,
  // so changes the user made with mouse or keys are seen too.
  unsigned state = m->RowAt(item)->state;
  if (v->selectionModel()->isRowSelected(item, QModelIndex())) state |= LVIS_SELECTED;
  if (v->selectionModel()->currentIndex().row() == item) state |= LVIS_FOCUSED;
  return state & mask;
}

// The search begins after `start`, so -1 begins at the first row and passing each result back
// walks through the matches. With rows 1 and 4 selected, LVNI_SELECTED gives 1 from -1, 4 from 1,
// and -1 from 4.
int ReportList::GetNextItem(int start, unsigned flags) const {
  const int count = GetItemCount();
  for (int item = start + 1; item < count; ++item) {
    if (flags == LVNI_ALL) return item;
    unsigned wanted = 0;
    if ((flags & LVNI_SELECTED) != 0) wanted |= LVIS_SELECTED;
    if ((flags & LVNI_FOCUSED) != 0) wanted |= LVIS_FOCUSED;
    // With several flags a row must have all the wanted states, not just one of them.
    if (GetItemState(item, wanted) == wanted) return item;
  }
  return -1;
}

int ReportList::GetSelectedCount() const {
  QTreeView* v = view();
  return v != nullptr ? static_cast<int>(v->selectionModel()->selectedRows().size()) : 0;
}

bool ReportList::EnsureVisible(int item) {
  QTreeView* v = view();
  ReportListModel* m = model();
  if (v == nullptr || m == nullptr || m->RowAt(item) == nullptr) return false;
  // RowAt can find a row that the view has not been told of yet; scrolling needs one the view
  // knows.
  m->Flush();
  v->scrollTo(m->index(item, 0));
  return true;
}

void ReportList::SetImageList(const ImageList* images, int which) {
  if (which == LVSIL_STATE) {
    // The state images are kept here as a copy of the ImageList object, and null drops them. For
    // other kinds the pointer goes on to the model.
    stateImages_ = images != nullptr ? std::make_shared<const ImageList>(*images) : nullptr;
    return;
  }
  SetImageList(images);
}

const ImageList* ReportList::GetImageList(int which) const {
  if (which == LVSIL_STATE) return stateImages_.get();
  ReportListModel* m = model();
  return m != nullptr ? m->imageList() : nullptr;
}

int ReportList::GetTopIndex() const {
  QTreeView* v = view();
  if (v == nullptr || GetItemCount() == 0) return 0;
  // A point just inside the viewport's corner, so a row that is partly scrolled off still counts
  // as the top one.
  const QModelIndex top = v->indexAt(QPoint(1, 1));
  return top.isValid() ? top.row() : 0;
}

int ReportList::GetCountPerPage() const {
  QTreeView* v = view();
  ReportListModel* m = model();
  if (v == nullptr || m == nullptr) return 0;
  m->Flush();
  int height = m->rowCount() > 0 ? v->visualRect(m->index(GetTopIndex(), 0)).height() : 0;
  // Without a row to measure, the height is estimated from the font.
  if (height <= 0) height = v->fontMetrics().height() + 4;
  // Counts whole rows: a viewport 200 high with rows of 18 gives 11. The minimum of 1 keeps paging
  // moving in a very low view.
  return std::max(1, v->viewport()->height() / height);
}

bool ReportList::GetItemRect(int item, Rect& rect, int area) const {
  return GetSubItemRect(item, 0, area, rect);
}

bool ReportList::GetSubItemRect(int item, int subItem, int area, Rect& rect) const {
  QTreeView* v = view();
  ReportListModel* m = model();
  if (v == nullptr || m == nullptr || m->RowAt(item) == nullptr) return false;
  m->Flush();
  QHeaderView* header = v->header();
  // A list without columns is treated as having one, so sub-item 0 is still accepted.
  const int columns = std::max(1, GetColumnCount());
  if (subItem < 0 || subItem >= columns) return false;
  const QRect visual = v->visualRect(m->index(item, 0));
  const int top = visual.top();
  // QRect's bottom is the last row of pixels, while Rect's is one beyond: top 20 and height 18
  // give 37 from Qt and 38 here.
  const int bottom = visual.bottom() + 1;
  // The bounds of sub-item 0 mean the whole row across all columns, not the first cell. With
  // columns 300 wide in total, scrolled right by 30, it runs from -30 to 270.
  if (area == LVIR_BOUNDS && subItem == 0) {
    rect = Rect{-header->offset(), top, header->length() - header->offset(), bottom};
    return true;
  }
  const int left = header->sectionViewportPosition(subItem);
  rect = Rect{left, top, left + header->sectionSize(subItem), bottom};
  if (subItem == 0 && (area == LVIR_ICON || area == LVIR_LABEL)) {
    const ImageList* images = m->imageList();
    const int iconWidth = images != nullptr && images->valid() ? images->ImageSize().cx : 0;
    // Splits the first cell at the icon's width: a cell from 0 to 100 with icons of 16 gives an
    // icon from 0 to 16 and a label from 16 to 100. The minimum keeps a column narrower than the
    // icon from giving a rectangle turned inside out; without images the icon part is empty.
    if (area == LVIR_ICON) rect.right = std::min(rect.right, rect.left + iconWidth);
    else rect.left = std::min(rect.right, rect.left + iconWidth);
  }
  return true;
}

int ReportList::SubItemHitTest(ListHitTestInfo& info) const {
  // Set before anything is looked up, so a miss leaves no stale values in the caller's structure.
  info.iItem = -1;
  info.iSubItem = -1;
  info.flags = LVHT_NOWHERE;
  QTreeView* v = view();
  if (v == nullptr) return -1;
  const QModelIndex index = v->indexAt(QPoint(info.pt.x, info.pt.y));
  if (!index.isValid()) return -1;
  info.iItem = index.row();
  // The point is in viewport coordinates, which the header also expects, so sideways scrolling is
  // allowed for.
  info.iSubItem = v->header()->logicalIndexAt(info.pt.x);
  info.flags = LVHT_ONITEM;
  return info.iItem;
}

void ReportList::RedrawItems(int first, int last) {
  QTreeView* v = view();
  ReportListModel* m = model();
  if (v == nullptr || m == nullptr) return;
  Rect a;
  Rect b;
  // A `last` before `first` redraws `first` alone. When either row does not exist the whole
  // viewport is redrawn.
  if (!GetItemRect(first, a, LVIR_BOUNDS) || !GetItemRect(std::max(first, last), b, LVIR_BOUNDS)) {
    v->viewport()->update();
    return;
  }
  // Runs from the top of the first row to the bottom of the last, over the full width: rows 2 to
  // 4, each 18 high in an unscrolled list, give 54 pixels from 36.
  v->viewport()->update(QRect(0, a.top, v->viewport()->width(), b.bottom - a.top));
}

void ReportList::SetImageList(const ImageList* images) {
  ReportListModel* m = model();
  if (m == nullptr) return;
  m->SetImageList(images);
  if (images != nullptr && images->valid()) {
    // The view would otherwise draw the icons at its default size. A model is found only through a
    // view, so view() is not null here.
    view()->setIconSize(QSize(images->ImageSize().cx, images->ImageSize().cy));
  }
}

// Keeps all the bits and returns the earlier ones, so a caller can add to them;
// LVS_EX_FULLROWSELECT is the one acted on here, extending the focus mark over all columns.
unsigned ReportList::SetExtendedStyle(unsigned style) {
  const unsigned previous = extendedStyle_;
  extendedStyle_ = style;
  if (QTreeView* v = view()) v->setAllColumnsShowFocus((style & LVS_EX_FULLROWSELECT) != 0);
  return previous;
}

bool ReportList::SortItems(const CompareFunc& compare, std::uint64_t param) {
  ReportListModel* m = model();
  if (m == nullptr || !compare) return false;
  // The compare function gets the two rows' data, not their texts, so the data must be set before
  // sorting. Its negative, zero or positive answer becomes "comes before"; it must be consistent,
  // giving opposite signs when the two are swapped.
  m->Sort([&](const ReportListModel::Row& a, const ReportListModel::Row& b) { return compare(a.data, b.data, param) < 0; });
  return true;
}

// Redrawing off is a refill: its rows reach the view in one piece when it
// comes back on.
void ReportList::SetRedraw(bool redraw) {
  // The order matters when redrawing comes back on: the held rows go to the view while its updates
  // are still off, and a single repaint follows.
  if (ReportListModel* m = model()) m->SetBatching(!redraw);
  if (QTreeView* v = view()) v->setUpdatesEnabled(redraw);
}

// Opens the editor on a row's first column and returns at once; the result arrives later through
// the function given to BeginLabelEdit. False when the row does not exist.
bool ReportList::EditLabel(int item) {
  QTreeView* v = view();
  ReportListModel* m = model();
  if (v == nullptr || m == nullptr || m->RowAt(item) == nullptr) return false;
  // Connected once per view, however often labels are edited.
  if (!v->property(kLabelWiredProperty).toBool() && v->itemDelegate() != nullptr) {
    // An editor closed without a confirmed text (Escape) leaves the row as
    // it was and no longer editable.
    v->setProperty(kLabelWiredProperty, true);
    QObject::connect(v->itemDelegate(), &QAbstractItemDelegate::closeEditor, v, [v] {
      if (auto* model = dynamic_cast<ReportListModel*>(v->model())) model->BeginLabelEdit(-1, nullptr);
    });
  }
  // The text may be confirmed after the view has been destroyed; the guarded pointer is then null
  // and the callback does nothing.
  QPointer<QTreeView> guard(v);
  m->BeginLabelEdit(item, [guard](int row, const QString& text) {
    if (guard.isNull()) return;
    Window* target = WindowFromWidget(guard);
    if (target == nullptr) return;
    LabelEditNotify info;
    info.hdr = NotifyHeader{WindowHandle{}, static_cast<std::uintptr_t>(guard->property(kControlIdProperty).toInt()),
                            LVN_ENDLABELEDIT};
    info.iItem = row;
    info.text = text.toStdString();
    // The new text is stored only when the holder answers LVN_ENDLABELEDIT with nonzero; on 0, or
    // without a holder, the row keeps its old text.
    if (target->ReportNotify(info.hdr) != 0) {
      if (auto* model = dynamic_cast<ReportListModel*>(guard->model())) (void)model->SetText(row, 0, text);
    }
  });
  v->setFocus();
  const QModelIndex index = m->index(item, 0);
  v->setCurrentIndex(index);
  // Comes after BeginLabelEdit, which makes the row editable; the view opens no editor on a row
  // that its model does not call editable.
  v->edit(index);
  return true;
}

// Starts the edit as above, then adjusts the open editor. Without an initial text the editor keeps
// the row's own, whereas an empty one clears it; a limit of 0 or less sets none.
bool ReportList::EditLabel(int item, int limitText, const std::optional<std::string>& initialText) {
  if (!EditLabel(item)) return false;
  QTreeView* v = view();
  for (QLineEdit* editor : v->viewport()->findChildren<QLineEdit*>()) {
    // Passes over line edits that are hidden and without the focus, such as one left from an
    // earlier edit that Qt has yet to delete.
    if (!editor->isVisible() && !editor->hasFocus()) continue;
    if (initialText) editor->setText(ToQString(*initialText));
    // Also cuts a text that is already too long: with a limit of 5, "Meeting" becomes "Meeti".
    if (limitText > 0) editor->setMaxLength(limitText);
    // With everything selected, the first key typed replaces the old text.
    editor->selectAll();
  }
  return true;
}

}  // namespace plat::ui
