#pragma once
// The rows and columns behind a report list (ReportList.h): texts per
// column, a small image per row, the row's item data, column headers with
// alignment and width. Rows live in one vector, so that a list of thousands
// of rows costs one allocation per row and the view asks only for what it
// shows.
#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plat::ui {

class ImageList;

class ReportListModel : public QAbstractTableModel {
 public:
  struct Column {
    QString text;
    int format = 0;  // LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER
    int width = 0;
    int image = -1;  // of the header image list, -1 none
  };
  struct Row {
    std::vector<QString> texts;
    int image = -1;
    std::uint64_t data = 0;
    // The state bits the view does not keep itself: drop highlighting, the
    // overlay and the state image (LVIS_DROPHILITED, LVIS_OVERLAYMASK,
    // LVIS_STATEIMAGEMASK).
    unsigned state = 0;
    // The texts and the image come from the display callback.
    bool callback = false;
  };
  // A callback row's cell text and, for column 0, its image.
  using DisplayCallback = std::function<void(std::uint64_t data, int column, QString& text, int& image)>;

  explicit ReportListModel(QObject* parent) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Label editing: the first column of `row` becomes editable until the
  // editor confirms a text, which goes to `commit` (not into the row).
  void BeginLabelEdit(int row, std::function<void(int row, const QString& text)> commit);
  [[nodiscard]] int LabelEditRow() const { return labelRow_; }

  int InsertColumn(int index, Column column);
  bool RemoveColumn(int index);
  [[nodiscard]] const Column* ColumnAt(int index) const;
  int InsertRow(int index, Row row);
  // While a list is refilled with its redrawing off, the rows appended and
  // the cells changed are told to the views at once when it ends (Flush),
  // not one by one: a view then lays out thousands of rows once. Rows not
  // told yet are the model's own (RowTotal, RowAt) and no view's.
  void SetBatching(bool on);
  void Flush();
  [[nodiscard]] int RowTotal() const { return static_cast<int>(rows_.size()); }
  void Reserve(std::size_t rows) { rows_.reserve(rows); }
  void SetDisplayCallback(DisplayCallback callback);
  // The text of a cell as the view shows it (the callback's for a callback row).
  [[nodiscard]] QString CellText(const Row& row, int column) const;
  [[nodiscard]] int CellImage(const Row& row) const;
  bool RemoveRow(int index);
  void Clear();
  [[nodiscard]] const Row* RowAt(int index) const;
  bool SetText(int row, int column, const QString& text);
  bool SetData(int row, std::uint64_t data);
  bool SetImage(int row, int image);
  bool SetState(int row, unsigned state, unsigned mask);
  bool SetColumnText(int column, const QString& text);
  bool SetColumnImage(int column, int image);
  void SetHeaderImageList(const ImageList* images);
  [[nodiscard]] const ImageList* imageList() const { return images_.get(); }
  // Keeps a copy of the pictures (null: none), so the list never depends on
  // the lifetime of the caller's image list.
  void SetImageList(const ImageList* images);
  // Reorders the rows by `less`, keeping the view's selection on the same rows.
  void Sort(const std::function<bool(const Row&, const Row&)>& less);

  // Whether inserted rows go to their sorted place: the view's
  // "sortAscending" property, read once and again whenever it changes, so
  // that filling thousands of rows does not look it up by name each time.
  [[nodiscard]] bool SortAscending() const { return sortAscending_; }
  void FollowSortProperty(QObject& view);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;

  void MarkChanged(int row);

  bool sortAscending_ = false;
  bool batching_ = false;
  // The rows the views know: the first `announced_` of `rows_`; the others
  // were appended during a batch.
  std::size_t announced_ = 0;
  // The known rows whose cells changed during a batch.
  int changedFirst_ = -1;
  int changedLast_ = -1;
  std::vector<Column> columns_;
  std::vector<Row> rows_;
  std::shared_ptr<const ImageList> images_;
  std::shared_ptr<const ImageList> headerImages_;
  DisplayCallback display_;
  int labelRow_ = -1;
  std::function<void(int, const QString&)> labelCommit_;
};

}  // namespace plat::ui
