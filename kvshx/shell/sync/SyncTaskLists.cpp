/*
 * Keeps two tree-list pages of task records, one for tasks and one for errors, inside a host
 * widget. A page owns its records, and each row's item only points at one; redrawing a row asks
 * the derived page for its columns and cell texts, and sorting goes through the item's comparison
 * to the page's Compare. CreatePage leads to the init message, which binds the list and sets up
 * its columns; until then, and again after the destroy message, the row methods do nothing or
 * return -1, 0 or null. One progress bar is lent to a cell of column 2 and has to be taken back
 * before the list deletes that cell.
 */
#include "kvshx/shell/sync/SyncTaskLists.h"

#include <QHeaderView>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <charconv>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/IconIndex.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Dialog.h"

namespace kvshx {
namespace {

// Pairs an error number with the id of its text. The number is signed because the table holds a
// negative one, -100.
struct ErrorTextRow {
  std::int32_t error;
  std::uint32_t string;
};
// Several errors share one text: 65501, 65524 and 65525 all give 23001. The rows are grouped by
// text and not sorted by error, so a lookup has to scan them.
constexpr ErrorTextRow kSyncErrorTexts[] = {
    {-100, 22000},  {65001, 23015}, {65501, 23001}, {65524, 23001}, {65525, 23001}, {65502, 23002},
    {65521, 23002}, {65503, 23003}, {65529, 23003}, {65504, 22020}, {65523, 22020}, {65534, 22020},
    {65505, 22022}, {65528, 22022}, {65506, 23004}, {65507, 23005}, {65532, 23005}, {65508, 23006},
    {65533, 23006}, {65509, 23007}, {65535, 23007}, {65510, 23008}, {65511, 23009}, {65512, 22021},
    {65522, 23014}, {65526, 23013}, {65530, 23013}, {65531, 23010},
};
constexpr std::uint32_t kUnknownErrorString = 22100;
// The picture for a name that has no extension.
constexpr int kDefaultTaskIcon = 20;

// Gives an empty text while there is no context, so titles and cells are then blank instead of
// failing.
std::u16string TaskString(std::uint32_t id) {
  const CAppDatas* context = CAppDatas::PeekInstance();
  return context != nullptr ? context->LoadString(id) : std::u16string();
}

// Compares rather than subtracts: with unsigned values 1 - 2 would wrap to a large positive number
// and reverse the order.
int CompareNumbers(std::uint32_t a, std::uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Case is ignored but the order is that of character codes, not of the user's language: "é" comes
// after "z".
int CompareTextsNoCase(std::u16string_view a, std::u16string_view b) {
  return QString::fromUtf16(a.data(), qsizetype(a.size()))
      .compare(QString::fromUtf16(b.data(), qsizetype(b.size())), Qt::CaseInsensitive);
}

// The length is passed because a view need not end with a null character.
QString TaskQText(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// An index without a picture gives a null icon, for which the status cell's delegate draws
// nothing.
QIcon TaskIcon(const plat::BitmapList& list, int index) {
  const plat::Bitmap* picture = list.Image(index);
  if (picture == nullptr) return {};
  return QIcon(QPixmap::fromImage(NSPictureImage(*picture)));
}

// The icon of a row's state in the context's small icons (state 1 → 7, 2 → 6, 3 → 4, 4 → 5).
int StateIconOf(std::uint32_t state) {
  switch (state) {
    case 1: return 7;
    case 2: return 6;
    case 3: return 4;
    case 4: return 5;
    default: return 0;
  }
}

// The "Status" cell draws its state's icon alone, centred in the column:
// the state's text ("Reçu", "Envoyé", ...) is the cell's text for whoever
// asks and its tip, as beside the icon it would not fit the narrow column.
class SyncStateIconDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The icon is copied before the cell is emptied; the style then draws only the background,
    // selection and focus, and the icon is painted over them in the centre.
    const QIcon icon = cell.icon;
    cell.text.clear();
    cell.icon = QIcon();
    cell.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    // The style is asked with the widget so that the cell looks like the rest of its list; a cell
    // with no widget falls back to the application's style.
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (icon.isNull()) return;
    const QRect place = QStyle::alignedRect(cell.direction, Qt::AlignCenter, cell.decorationSize, cell.rect);
    icon.paint(painter, place, Qt::AlignCenter, (cell.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled);
  }
};

}  // namespace

// The first matching row wins, and an error the table lacks gets the general text: 65510 gives
// 23008, 12 gives 22100.
std::uint32_t SyncErrorStringId(std::int32_t error) {
  for (const ErrorTextRow& row : kSyncErrorTexts) {
    if (row.error == error) return row.string;
  }
  return kUnknownErrorString;
}

// A non-zero extError wins outright. Otherwise the number after the last comma of the text is
// read: "failed, 65502" gives 65502. No comma, no digits there, or a number too large for 32 bits
// gives kTaskPhoneFailure.
std::int32_t SyncFailurePhoneError(std::uint32_t extError, std::string_view text) {
  if (extError != 0) return static_cast<std::int32_t>(extError);
  const std::size_t comma = text.rfind(',');
  if (comma == std::string_view::npos) return kTaskPhoneFailure;
  std::string_view digits = text.substr(comma + 1);
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Only the start has to be a number: "65502)" is still read as 65502, while "+5" is refused,
  // since from_chars takes a minus sign but no plus.
  if (error != std::errc() || end == digits.data()) return kTaskPhoneFailure;
  return value;
}

// The extension is looked up in upper case with its dot, and only the last one counts: "a.tar.gz"
// asks for ".GZ".
int SyncTaskIconOf(std::u16string_view name) {
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return kDefaultTaskIcon;
  return GetIconIndexForExtension(plat::WideUpper(name.substr(dot)));
}

// Rounds down but never below 1, so that a small or empty file does not show as 0: 500 gives 1,
// 2047 gives 1, 2048 gives 2.
std::uint32_t SyncTaskKilobytes(std::uint32_t bytes) { return std::max<std::uint32_t>(1, bytes / 1024); }

// A failed record has one text whatever its nFinished holds; nFinished is looked at only once the
// state is kTaskDone. Any other state has no text.
std::u16string SyncTaskStateText(const SyncTaskRecord& record) {
  if (record.nState == kTaskFailed) return TaskString(4033);
  if (record.nState != kTaskDone) return {};
  switch (record.nFinished) {
    case kTaskReceived: return TaskString(4030);
    case kTaskSent: return TaskString(4031);
    case kTaskDeleted: return TaskString(4032);
    case kTaskArchived: return TaskString(4034);
    default: return {};
  }
}

// A row: its record and the page's order.
class CSyncListPage::Item : public QTreeWidgetItem {
 public:
  Item(CSyncListPage& page, SyncTaskRecord* record) : page_(page), record_(record) {}
  [[nodiscard]] SyncTaskRecord* Record() const { return record_; }
  // Qt calls this while sorting. The cast holds because AddRecord puts only Items in the list; the
  // direction is left to sortItems, so Compare always answers for ascending order.
  bool operator<(const QTreeWidgetItem& other) const override {
    const auto& that = static_cast<const Item&>(other);
    return page_.Compare(*record_, *that.record_, treeWidget() != nullptr ? treeWidget()->sortColumn() : 0) < 0;
  }

 private:
  CSyncListPage& page_;
  // Not owned: the page's m_Records holds the record, which has to outlive this item.
  SyncTaskRecord* record_;
};

CSyncListPage::CSyncListPage(std::uint16_t templateId, int listId) : m_nTemplate(templateId), m_nListId(listId) {}

CSyncListPage::~CSyncListPage() { DestroyPage(); }

// A second call while the page exists changes nothing, not even the host.
bool CSyncListPage::CreatePage(NSWindowHandle dialog, QWidget* host) {
  if (m_hWnd) return true;
  // Set before the dialog is created, because InitList calls Layout, which gives up without a
  // host.
  m_pHost = host;
  const NSWindowHandle page = CreateModeless(dialog, m_nTemplate, false);
  plat::ui::Dialog* window = NSDialogOf(page);
  if (!page || window == nullptr || window->widget() == nullptr) return false;
  QWidget* widget = window->widget();
  // Makes the dialog a plain child of the host. Qt hides a widget when its parent changes, hence
  // the show() after the layout.
  widget->setParent(host, Qt::Widget);
  Layout();
  widget->show();
  return true;
}

// Places the page in the host and the list in the page; a host of 400 x 300 gives a page of 390 x
// 270 at 5, 25 and a list of 386 x 266. The floor of 10 keeps the sizes positive in a tiny host.
void CSyncListPage::Layout() {
  plat::ui::Dialog* window = NSDialogOf(m_hWnd);
  if (window == nullptr || window->widget() == nullptr || m_pHost == nullptr) return;
  QWidget* widget = window->widget();
  widget->setGeometry(5, 25, std::max(10, m_pHost->width() - 10), std::max(10, m_pHost->height() - 30));
  if (m_pList != nullptr) m_pList->setGeometry(2, 2, std::max(10, widget->width() - 4), std::max(10, widget->height() - 4));
}

void CSyncListPage::DestroyPage() {
  if (!m_hWnd) return;
  (void)DestroyWindowNow();
}

void CSyncListPage::ShowPage(bool show) {
  plat::ui::Dialog* window = NSDialogOf(m_hWnd);
  if (window == nullptr || window->widget() == nullptr) return;
  window->widget()->setVisible(show);
}

plat::LResult CSyncListPage::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam, plat::LParam) {
  switch (message) {
    case WM_NS_INITDIALOG:
      // Stored before InitList, which finds the dialog and its list through m_hWnd.
      m_hWnd = hWnd;
      InitList();
      return 1;
    case WM_NS_DESTROY:
      DeleteRows();
      // Cleared after the rows are deleted, as DeleteRows needs the list; from here on the null
      // checks stop the other methods.
      m_pList = nullptr;
      return 0;
    default:
      return 0;
  }
}

void CSyncListPage::InitList() {
  plat::ui::Dialog* window = NSDialogOf(m_hWnd);
  m_pList = window != nullptr ? qobject_cast<QTreeWidget*>(window->FindControl(m_nListId)) : nullptr;
  if (m_pList == nullptr) return;
  const std::vector<Column> columns = Columns();
  m_pList->setColumnCount(int(columns.size()));
  m_pList->setRootIsDecorated(false);
  // The list then takes the height of all rows from the first one, so a tall widget put in a cell
  // does not make its own row higher.
  m_pList->setUniformRowHeights(true);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  QStringList titles;
  for (const Column& column : columns) titles << TaskQText(TaskString(column.title));
  m_pList->setHeaderLabels(titles);
  QHeaderView* header = m_pList->header();
  header->setMinimumSectionSize(20);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  for (int i = 0; i < int(columns.size()); ++i) {
    m_pList->setColumnWidth(i, columns[std::size_t(i)].width);
    const Qt::Alignment align = columns[std::size_t(i)].alignment == 1   ? Qt::AlignHCenter
                                : columns[std::size_t(i)].alignment == 2 ? Qt::AlignRight
                                                                         : Qt::AlignLeft;
    m_pList->headerItem()->setTextAlignment(i, align | Qt::AlignVCenter);
  }
  // A view does not own its delegate, so the list is made its parent and deletes it.
  m_pList->setItemDelegateForColumn(0, new SyncStateIconDelegate(m_pList));
  // The list is the connection's context, so both handlers are dropped with it and cannot be
  // called for a list that is gone.
  QObject::connect(header, &QHeaderView::sectionClicked, m_pList, [this](int column) { SortBy(column); });
  // A double click on a divider gives the column its first width back.
  QObject::connect(header, &QHeaderView::sectionHandleDoubleClicked, m_pList, [this](int column) {
    const std::vector<Column> all = Columns();
    if (column >= 0 && column < int(all.size())) m_pList->setColumnWidth(column, all[std::size_t(column)].width);
  });
  Layout();
}

// The order matters: the progress bar leaves its cell, then the items go, then the records they
// point at. Clearing the list first would delete the bar along with the cell holding it.
void CSyncListPage::DeleteRows() {
  if (m_pList != nullptr) {
    TakeProgressBack();
    m_pList->setUpdatesEnabled(false);
    m_pList->clear();
  }
  m_nProgressRow = -1;
  m_Records.clear();
}

int CSyncListPage::RowCount() const { return m_pList != nullptr ? m_pList->topLevelItemCount() : 0; }

SyncTaskRecord* CSyncListPage::Record(int row) const {
  if (m_pList == nullptr) return nullptr;
  auto* item = static_cast<Item*>(m_pList->topLevelItem(row));
  return item != nullptr ? item->Record() : nullptr;
}

// An empty id finds nothing; without this test it would match the first row that has no id.
int CSyncListPage::FindRow(std::u16string_view objectId) const {
  if (objectId.empty()) return -1;
  for (int row = 0; row < RowCount(); ++row) {
    if (NSFieldText(Record(row)->szObjectId) == objectId) return row;
  }
  return -1;
}

// Matches by address, so two records with equal contents are told apart.
int CSyncListPage::RowOf(const SyncTaskRecord* record) const {
  if (record == nullptr) return -1;
  for (int row = 0; row < RowCount(); ++row) {
    if (Record(row) == record) return row;
  }
  return -1;
}

// Takes ownership of the record and returns its row. Without a list it returns -1 and the record
// is destroyed.
int CSyncListPage::AddRecord(std::unique_ptr<SyncTaskRecord> record) {
  if (m_pList == nullptr) return -1;
  // The pointer is taken before the move. It stays good as m_Records grows, because only the
  // owning pointers move, not the records.
  auto* item = new Item(*this, record.get());
  m_Records.push_back(std::move(record));
  m_pList->addTopLevelItem(item);
  const int row = m_pList->indexOfTopLevelItem(item);
  RedrawRow(row);
  if (m_nBatch > 0)
    m_bScrollToEnd = true;
  else
    m_pList->scrollToItem(item);
  return row;
}

// Batches nest, and only the end of the outermost one scrolls, once, however many rows were added.
// The flag is tested after the count so that an inner end leaves it set; an end without a batch
// leaves the count at 0.
void CSyncListPage::EndBatch() {
  if (m_nBatch > 0) --m_nBatch;
  if (m_nBatch > 0 || !std::exchange(m_bScrollToEnd, false) || m_pList == nullptr) return;
  if (QTreeWidgetItem* last = m_pList->topLevelItem(RowCount() - 1); last != nullptr) m_pList->scrollToItem(last);
}

// Rewrites the texts, tips and icons of a row from its record; a row out of range is ignored. The
// widget in a cell is not touched, so a progress bar stays in place.
void CSyncListPage::RedrawRow(int row) {
  if (m_pList == nullptr) return;
  auto* item = static_cast<Item*>(m_pList->topLevelItem(row));
  if (item == nullptr) return;
  const SyncTaskRecord& record = *item->Record();
  const std::vector<Column> columns = Columns();
  const CAppDatas* context = CAppDatas::PeekInstance();
  for (int column = 0; column < int(columns.size()); ++column) {
    item->setText(column, TaskQText(CellText(record, column)));
    item->setToolTip(column, item->text(column));
    const int align = columns[std::size_t(column)].alignment;
    item->setTextAlignment(column, (align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft) |
                                       Qt::AlignVCenter);
  }
  if (context != nullptr) {
    item->setIcon(0, Icon(context->SmallIcons(), StateIconOf(record.nState)));
    const std::u16string_view name = NSFieldText(record.szName);
    item->setIcon(1, Icon(context->SmallIcons(), record.nKind == kTaskKindNothing ? 0 : SyncTaskIconOf(name)));
  }
  // The row telling there was nothing to do shows its whole text.
  if (record.nKind == kTaskKindNothing) {
    // The width is measured by the cell's own delegate, with its icon included. The column is only
    // ever widened here, never narrowed.
    QStyleOptionViewItem option;
    option.initFrom(m_pList);
    option.decorationSize = m_pList->iconSize().isValid() ? m_pList->iconSize() : QSize(16, 16);
    const QModelIndex cell = m_pList->model()->index(row, 1);
    const int whole = m_pList->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
    if (whole > m_pList->columnWidth(1)) m_pList->setColumnWidth(1, whole);
  }
}

// The icons are made once a page: a row is redrawn at every step of its transfer.
const QIcon& CSyncListPage::Icon(const plat::BitmapList& list, int index) {
  // The index alone is the key, so a page has to pass the same picture list at every call, as
  // RedrawRow does with the small icons.
  auto found = m_Icons.find(index);
  if (found == m_Icons.end()) found = m_Icons.emplace(index, TaskIcon(list, index)).first;
  return found->second;
}

void CSyncListPage::RedrawAll() {
  for (int row = 0; row < RowCount(); ++row) RedrawRow(row);
}

// A click on the column already sorted turns the order round; another column starts ascending.
// Clicking 1, 1, 3 gives 1 ascending, 1 descending, 3 ascending.
void CSyncListPage::SortBy(int column) {
  if (m_pList == nullptr) return;
  m_bSortAscending = column == m_nSortColumn ? !m_bSortAscending : true;
  m_nSortColumn = column;
  // The item is remembered across the sort because the row number is not: if it moves from row 4
  // to row 0, m_nProgressRow has to follow for TakeProgressBack to find the bar's cell.
  QTreeWidgetItem* progressItem = m_nProgressRow >= 0 ? m_pList->topLevelItem(m_nProgressRow) : nullptr;
  m_pList->header()->setSortIndicatorShown(true);
  m_pList->sortItems(column, m_bSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  if (progressItem != nullptr) m_nProgressRow = m_pList->indexOfTopLevelItem(progressItem);
}

// The status text is included although the list draws only its icon. A row out of range gives an
// empty vector.
std::vector<std::u16string> CSyncListPage::RowTexts(int row) const {
  std::vector<std::u16string> texts;
  const SyncTaskRecord* record = Record(row);
  if (record == nullptr || m_pList == nullptr) return texts;
  const QTreeWidgetItem* item = m_pList->topLevelItem(row);
  for (int column = 0; column < m_pList->columnCount(); ++column) texts.push_back(item->text(column).toStdU16String());
  return texts;
}

// The progress control leaves its row's cell (whose widget the list then
// deletes) and waits hidden in the list.
void CSyncListPage::TakeProgressBack() {
  if (m_pList == nullptr || m_pProgress == nullptr || m_nProgressRow < 0 || m_nProgressRow >= RowCount()) return;
  QTreeWidgetItem* item = m_pList->topLevelItem(m_nProgressRow);
  // No widget there means the bar was already taken back, so a repeated call does nothing.
  if (m_pList->itemWidget(item, 2) == nullptr) return;
  m_pProgress->hide();
  // The bar has to change parent before the cell is removed, or it would be deleted as the cell's
  // child. m_nProgressRow is left for the callers to reset.
  m_pProgress->setParent(m_pList);
  m_pList->removeItemWidget(item, 2);
}

// Moves the bar to a row's column 2, first freeing the cell it was in. A row out of range, such as
// -1, just hides it.
void CSyncListPage::PlaceProgress(QProgressBar* progress, int row) {
  if (m_pList == nullptr) return;
  TakeProgressBack();
  m_pProgress = progress;
  m_nProgressRow = -1;
  if (progress == nullptr || row < 0 || row >= RowCount()) {
    if (progress != nullptr) progress->hide();
    return;
  }
  QTreeWidgetItem* item = m_pList->topLevelItem(row);
  auto* cell = new QWidget;
  auto* layout = new QVBoxLayout(cell);
  layout->setContentsMargins(2, 2, 2, 2);
  progress->setParent(cell);
  layout->addWidget(progress);
  progress->show();
  // The list now owns the cell, and through it the bar, until TakeProgressBack runs.
  m_pList->setItemWidget(item, 2, cell);
  m_nProgressRow = row;
}

// --- the tasks page ----------------------------------------------------------

std::vector<CSyncListPage::Column> CSyncTasksPage::Columns() const {
  // Each entry is the title's string id, the width in pixels and the alignment: 0 left, 1 centre,
  // 2 right. Column 2 has no text of its own, as the progress bar is shown there.
  return {{4010, 70, 1}, {4011, 200, 0}, {4012, 140, 0}, {4013, 100, 2}};
}

void CSyncTasksPage::SetTransfer(int row, std::uint32_t kilobytes, std::uint32_t totalKilobytes) {
  // Kept only to be compared by address in CellText, which shows the running amounts for this
  // record and no other. A row out of range stores null, which matches no record.
  m_pTransferRecord = Record(row);
  m_nTransferKb = kilobytes;
  m_nTransferTotalKb = totalKilobytes;
  RedrawRow(row);
}

std::u16string CSyncTasksPage::CellText(const SyncTaskRecord& record, int column) const {
  switch (column) {
    case 0: return SyncTaskStateText(record);
    case 1:
      if (record.nKind == kTaskKindNothing) return TaskString(4036);
      return std::u16string(NSFieldText(record.szName));
    case 3: {
      if (record.nState == 0 || record.nKind == kTaskKindNothing) return {};
      // The amount is capped at the total, so 130 of 120 shows as 120 of 120. A total of 0 shows
      // nothing while the task runs.
      if (record.nFinished == kTaskRunning && &record == m_pTransferRecord && m_nTransferTotalKb > 0) {
        return plat::FormatWide(TaskString(4035), std::min(m_nTransferKb, m_nTransferTotalKb), m_nTransferTotalKb);
      }
      if (record.nFinished == kTaskRunning) return {};
      return plat::FormatWide(TaskString(5115), SyncTaskKilobytes(record.nSize));
    }
    default: return {};
  }
}

// Sorts by the stored values, not the texts shown: 1100 and 2000 bytes both show as 1 but still
// sort apart, and column 2 sorts by nFinished though it has no text.
int CSyncTasksPage::Compare(const SyncTaskRecord& a, const SyncTaskRecord& b, int column) const {
  switch (column) {
    case 0: return CompareNumbers(a.nState, b.nState);
    case 1: return CompareTextsNoCase(NSFieldText(a.szName), NSFieldText(b.szName));
    case 2: return CompareNumbers(a.nFinished, b.nFinished);
    default: return CompareNumbers(a.nSize, b.nSize);
  }
}

// --- the errors page ---------------------------------------------------------

std::vector<CSyncListPage::Column> CSyncErrorsPage::Columns() const {
  return {{4010, 70, 1}, {4011, 180, 0}, {4014, 260, 0}};
}

std::u16string CSyncErrorsPage::CellText(const SyncTaskRecord& record, int column) const {
  switch (column) {
    case 0: return SyncTaskStateText(record);
    case 1: return std::u16string(NSFieldText(record.szName));
    case 2: return std::u16string(NSFieldText(record.szDetail));
    default: return {};
  }
}

// Records that are done tie in column 0 even when their texts differ, since only nState is
// compared.
int CSyncErrorsPage::Compare(const SyncTaskRecord& a, const SyncTaskRecord& b, int column) const {
  switch (column) {
    case 0: return CompareNumbers(a.nState, b.nState);
    case 1: return CompareTextsNoCase(NSFieldText(a.szName), NSFieldText(b.szName));
    default: return CompareTextsNoCase(NSFieldText(a.szDetail), NSFieldText(b.szDetail));
  }
}

}  // namespace kvshx
