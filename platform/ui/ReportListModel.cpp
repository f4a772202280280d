/*
 * Answers a Qt view's queries from two vectors, rows and columns, and announces changes to them
 * through the model signals. The views know only the first `announced_` rows. While batching is
 * on, appended rows and changed cells pile up silently, and Flush tells them as one change range
 * and one insertion. Operations that need views and vectors to agree, such as removing a row or
 * changing the columns, flush first. Callback rows store no text, so their cells are asked from
 * the display callback at each query.
 */
#include "platform/ui/ReportListModel.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>

#include <algorithm>
#include <numeric>

#include "platform/ui/ImageList.h"
#include "platform/ui/UiTypes.h"

namespace plat::ui {
namespace {

constexpr char kSortAscendingProperty[] = "sortAscending";

// Only the low two bits of the format choose the alignment; higher bits are ignored, and a value
// that is neither right nor centre falls back to left.
Qt::Alignment AlignmentOf(int format) {
  switch (format & 3) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

void ReportListModel::SetImageList(const ImageList* images) {
  // The signal below spans every row, and index() yields an invalid index for a row beyond
  // rowCount(), so pending rows must be announced first.
  Flush();
  // The old copy is released here, so a pointer taken earlier from imageList() must not be kept
  // across this call.
  images_ = images != nullptr ? std::make_shared<const ImageList>(*images) : nullptr;
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, 0), {Qt::DecorationRole});
}

int ReportListModel::rowCount(const QModelIndex& parent) const {
  // Reports the announced rows, not rows_.size(), because Qt requires the count to change only
  // between the begin and end signals. A valid parent has no children in a table.
  return parent.isValid() ? 0 : static_cast<int>(announced_);
}

void ReportListModel::SetBatching(bool on) {
  if (!on) Flush();
  batching_ = on;
}

// Outside a batch `announced_` equals rows_.size() and no change range is pending, so calling this
// then does nothing.
void ReportListModel::Flush() {
  if (changedFirst_ >= 0) {
    const int first = changedFirst_;
    const int last = std::min(changedLast_, static_cast<int>(announced_) - 1);
    // Cleared before the signal goes out, so that a slot which leads back into Flush does not send
    // the same range again.
    changedFirst_ = changedLast_ = -1;
    if (first <= last) emit dataChanged(index(first, 0), index(last, std::max(0, static_cast<int>(columns_.size()) - 1)));
  }
  if (announced_ < rows_.size()) {
    // With 3 rows announced and 5 held, this announces rows 3 to 4. The rows are in the vector
    // already; raising `announced_` before endInsertRows is what makes them visible to views.
    beginInsertRows(QModelIndex(), static_cast<int>(announced_), static_cast<int>(rows_.size()) - 1);
    announced_ = rows_.size();
    endInsertRows();
  }
}

// A change of a known row during a batch is told with the others at its
// end; one of a row not told yet needs no word.
void ReportListModel::MarkChanged(int row) {
  if (static_cast<std::size_t>(row) >= announced_) return;
  // One range covers all changes: rows 7 and then 2 give 2..7, so untouched rows in between are
  // refreshed too.
  changedFirst_ = changedFirst_ < 0 ? row : std::min(changedFirst_, row);
  changedLast_ = std::max(changedLast_, row);
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
  // Never less than 1: with no columns defined, a single unnamed column stands in, so rows can
  // still show their first text.
  return parent.isValid() ? 0 : std::max(1, static_cast<int>(columns_.size()));
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
  const Row* row = RowAt(index.row());
  if (row == nullptr) return {};
  const auto column = static_cast<std::size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return CellText(*row, index.column());
    case Qt::TextAlignmentRole: {
      const Column* c = ColumnAt(index.column());
      return QVariant::fromValue(AlignmentOf(c != nullptr ? c->format : LVCFMT_LEFT));
    }
    case Qt::DecorationRole:
      if (column == 0 && images_ != nullptr) {
        const int image = CellImage(*row);
        if (image >= 0) return images_->Image(image);
      }
      return {};
    default: return {};
  }
}

void ReportListModel::SetDisplayCallback(DisplayCallback callback) {
  Flush();
  display_ = std::move(callback);
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// A callback row without a callback gives an empty text. A stored row may hold fewer texts than
// there are columns; the missing ones read as empty.
QString ReportListModel::CellText(const Row& row, int column) const {
  if (row.callback) {
    QString text;
    int image = -1;
    if (display_) display_(row.data, column, text, image);
    return text;
  }
  const auto at = static_cast<std::size_t>(column);
  return column >= 0 && at < row.texts.size() ? row.texts[at] : QString();
}

int ReportListModel::CellImage(const Row& row) const {
  if (!row.callback) return row.image;
  QString text;
  int image = -1;
  if (display_) display_(row.data, 0, text, image);
  return image;
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Any row may start a drag (only views with drags enabled start one).
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  // Only the first cell of the row being label-edited is editable, so a view opens no editor
  // elsewhere.
  if (index.isValid() && index.column() == 0 && index.row() == labelRow_) f |= Qt::ItemIsEditable;
  return f;
}

// Accepts a text only for the row set by BeginLabelEdit, and only once. The row itself stays
// unchanged; the commit function decides what becomes of the text.
bool ReportListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != 0 || index.row() != labelRow_ || labelRow_ < 0) return false;
  labelRow_ = -1;
  // The edit is closed before the commit runs, so a commit that calls BeginLabelEdit again does
  // not have its new edit wiped out.
  const auto commit = std::move(labelCommit_);
  labelCommit_ = nullptr;
  if (commit) commit(index.row(), value.toString());
  return true;
}

void ReportListModel::BeginLabelEdit(int row, std::function<void(int, const QString&)> commit) {
  Flush();
  // A row that does not exist ends any pending edit instead of starting one.
  labelRow_ = RowAt(row) != nullptr ? row : -1;
  labelCommit_ = labelRow_ >= 0 ? std::move(commit) : nullptr;
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  const Column* column = ColumnAt(section);
  if (column == nullptr) return {};
  if (role == Qt::DisplayRole) return column->text;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(column->format));
  if (role == Qt::DecorationRole && headerImages_ != nullptr && column->image >= 0) return headerImages_->Image(column->image);
  return {};
}

int ReportListModel::InsertColumn(int index, Column column) {
  Flush();
  index = std::clamp(index, 0, static_cast<int>(columns_.size()));
  const bool placeholder = columns_.empty();  // one unnamed column stands in while there is none
  if (!placeholder) beginInsertColumns(QModelIndex(), index, index);
  columns_.insert(columns_.begin() + index, std::move(column));
  for (Row& row : rows_) {
    if (!placeholder && static_cast<std::size_t>(index) <= row.texts.size()) row.texts.insert(row.texts.begin() + index, QString());
  }
  if (!placeholder) endInsertColumns();
  else emit headerDataChanged(Qt::Horizontal, 0, 0);
  return index;
}

bool ReportListModel::RemoveColumn(int index) {
  if (ColumnAt(index) == nullptr) return false;
  Flush();
  const bool last = columns_.size() == 1;
  if (!last) beginRemoveColumns(QModelIndex(), index, index);
  columns_.erase(columns_.begin() + index);
  for (Row& row : rows_) {
    if (static_cast<std::size_t>(index) < row.texts.size()) row.texts.erase(row.texts.begin() + index);
  }
  if (!last) endRemoveColumns();
  else emit headerDataChanged(Qt::Horizontal, 0, 0);
  return true;
}

// The pointer goes into the vector and is valid only until columns are inserted or removed.
const ReportListModel::Column* ReportListModel::ColumnAt(int index) const {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return nullptr;
  return &columns_[static_cast<std::size_t>(index)];
}

void ReportListModel::FollowSortProperty(QObject& view) {
  // The filter reports later changes only, so the current value is read here once.
  sortAscending_ = view.property(kSortAscendingProperty).toBool();
  view.installEventFilter(this);
}

bool ReportListModel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kSortAscendingProperty) {
    sortAscending_ = watched->property(kSortAscendingProperty).toBool();
  }
  // Never consumes the event; the view still handles it.
  return false;
}

int ReportListModel::InsertRow(int index, Row row) {
  index = std::clamp(index, 0, static_cast<int>(rows_.size()));
  // Only an append can wait for the batch's end, since the unannounced rows must form the tail of
  // the vector. An insertion elsewhere flushes and is announced at once.
  if (batching_ && static_cast<std::size_t>(index) == rows_.size()) {
    rows_.push_back(std::move(row));
    return index;
  }
  Flush();
  beginInsertRows(QModelIndex(), index, index);
  rows_.insert(rows_.begin() + index, std::move(row));
  announced_ = rows_.size();
  endInsertRows();
  return index;
}

bool ReportListModel::RemoveRow(int index) {
  if (RowAt(index) == nullptr) return false;
  Flush();
  beginRemoveRows(QModelIndex(), index, index);
  rows_.erase(rows_.begin() + index);
  announced_ = rows_.size();
  endRemoveRows();
  return true;
}

void ReportListModel::Clear() {
  // The reset makes views drop all they know, so pending rows and changes are discarded without a
  // Flush. Columns and the batching mode stay.
  beginResetModel();
  rows_.clear();
  announced_ = 0;
  changedFirst_ = changedLast_ = -1;
  endResetModel();
}

// Covers unannounced rows too. The pointer does not survive insertions, removals or a sort.
const ReportListModel::Row* ReportListModel::RowAt(int index) const {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(index)];
}

bool ReportListModel::SetText(int row, int column, const QString& text) {
  if (RowAt(row) == nullptr || column < 0 || column >= std::max(1, static_cast<int>(columns_.size()))) return false;
  auto& texts = rows_[static_cast<std::size_t>(row)].texts;
  // Texts grow on demand: setting column 3 of a row with one text makes four, with 1 and 2 empty.
  if (texts.size() <= static_cast<std::size_t>(column)) texts.resize(static_cast<std::size_t>(column) + 1);
  texts[static_cast<std::size_t>(column)] = text;
  if (batching_ || static_cast<std::size_t>(row) >= announced_) {
    MarkChanged(row);
    return true;
  }
  emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
  return true;
}

bool ReportListModel::SetData(int row, std::uint64_t data) {
  if (RowAt(row) == nullptr) return false;
  rows_[static_cast<std::size_t>(row)].data = data;
  return true;
}

bool ReportListModel::SetImage(int row, int image) {
  if (RowAt(row) == nullptr) return false;
  rows_[static_cast<std::size_t>(row)].image = image;
  if (batching_ || static_cast<std::size_t>(row) >= announced_) {
    MarkChanged(row);
    return true;
  }
  emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
  return true;
}

bool ReportListModel::SetState(int row, unsigned state, unsigned mask) {
  if (RowAt(row) == nullptr) return false;
  unsigned& kept = rows_[static_cast<std::size_t>(row)].state;
  // Bits outside `mask` are kept: with 1001 held, state 0110 and mask 0010 give 1011.
  kept = (kept & ~mask) | (state & mask);
  if (batching_ || static_cast<std::size_t>(row) >= announced_) {
    MarkChanged(row);
    return true;
  }
  emit dataChanged(index(row, 0), index(row, std::max(0, static_cast<int>(columns_.size()) - 1)));
  return true;
}

bool ReportListModel::SetColumnText(int column, const QString& text) {
  if (ColumnAt(column) == nullptr) return false;
  columns_[static_cast<std::size_t>(column)].text = text;
  emit headerDataChanged(Qt::Horizontal, column, column);
  return true;
}

bool ReportListModel::SetColumnImage(int column, int image) {
  if (ColumnAt(column) == nullptr) return false;
  columns_[static_cast<std::size_t>(column)].image = image;
  emit headerDataChanged(Qt::Horizontal, column, column);
  return true;
}

void ReportListModel::SetHeaderImageList(const ImageList* images) {
  headerImages_ = images != nullptr ? std::make_shared<const ImageList>(*images) : nullptr;
  if (!columns_.empty()) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columns_.size()) - 1);
}

// Stable, so rows that compare equal keep their order. `less` must be a strict weak ordering, as
// std::stable_sort demands.
void ReportListModel::Sort(const std::function<bool(const Row&, const Row&)>& less) {
  if (announced_ == 0) {
    // No view knows any row yet: they are put in order before it does.
    std::stable_sort(rows_.begin(), rows_.end(), less);
    return;
  }
  Flush();
  // Must come before the rows move: views save their selection and current row as persistent
  // indexes on this signal.
  emit layoutAboutToBeChanged();
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts row numbers rather than rows, because the old positions are needed to remap the indexes.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return less(rows_[static_cast<std::size_t>(a)], rows_[static_cast<std::size_t>(b)]);
  });
  std::vector<int> newPlace(rows_.size());
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The inverse of `order`: rows C, A, B give order 1, 2, 0 and newPlace 2, 0, 1, so old row 0
    // is now row 2.
    newPlace[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    sorted.push_back(std::move(rows_[static_cast<std::size_t>(order[i])]));
  }
  rows_ = std::move(sorted);
  QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  // The persistent indexes still carry the old row numbers here; each is pointed to its row's new
  // place, column unchanged.
  for (const QModelIndex& old : from) to.append(index(newPlace[static_cast<std::size_t>(old.row())], old.column()));
  changePersistentIndexList(from, to);
  emit layoutChanged();
}

}  // namespace plat::ui
