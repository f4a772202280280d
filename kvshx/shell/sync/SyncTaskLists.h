#pragma once
// The synchronisation dialog's two pages: "Tâches" (template 620, list
// 1158), one row per object a phone operation ran on, with its state, name,
// a progress bar while it is transferred and its size; "Erreurs" (template
// 621, list 1161), the rows whose operation failed, with the error text.
//
// Each row carries a SyncTaskRecord the page owns. The pages are modeless
// dialogs of their templates embedded in the dialog's tab control; they
// live on the user-interface thread, as the dialog does.
#include <QIcon>
#include <array>
#include <cstddef>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvshx/shell/window/NSWindow.h"

namespace plat {
class BitmapList;
}

class QProgressBar;
class QTreeWidget;
class QWidget;

namespace kvshx {

inline constexpr std::uint16_t IDD_SYNC_TASKS = 620;
inline constexpr std::uint16_t IDD_SYNC_ERRORS = 621;
inline constexpr int IDC_SYNC_TASK_LIST = 1158;
inline constexpr int IDC_SYNC_ERROR_LIST = 1161;

// Row states.
inline constexpr std::uint32_t kTaskDone = 1, kTaskFailed = 2, kTaskWriting = 3, kTaskReading = 4,
                               kTaskDeleting = 5;
// Finished operations (4 while it runs) and kinds (4: the row telling that nothing was to do).
inline constexpr std::uint32_t kTaskReceived = 1, kTaskSent = 2, kTaskDeleted = 3, kTaskRunning = 4;
// An object the cache archived (the phone had deleted it): no phone operation.
inline constexpr std::uint32_t kTaskArchived = 5;
inline constexpr std::uint32_t kTaskKindRead = 1, kTaskKindWrite = 2, kTaskKindDelete = 3, kTaskKindNothing = 4;
// The error number of a failure whose phone gave none.
inline constexpr std::int32_t kTaskPhoneFailure = -100;

using TaskText = std::array<char16_t, 256>;

struct SyncTaskRecord {
  TaskText szObjectId{};
  std::uint32_t nState = 0;
  TaskText szName{};
  std::uint32_t nFinished = 0;
  std::uint32_t nSize = 0;
  std::uint32_t nError = 0;
  TaskText szDetail{};
  std::uint32_t nKind = 0;
};
static_assert(sizeof(SyncTaskRecord) == 1556);
static_assert(offsetof(SyncTaskRecord, nState) == 512 && offsetof(SyncTaskRecord, szName) == 516 &&
              offsetof(SyncTaskRecord, nFinished) == 1028 && offsetof(SyncTaskRecord, szDetail) == 1040 &&
              offsetof(SyncTaskRecord, nKind) == 1552);

// The string of a phone error number in the task lists (22100 "Erreur
// inconnue" for a number the table lacks).
[[nodiscard]] std::uint32_t SyncErrorStringId(std::int32_t error);
// The phone's error number of a failure: ExtError when the record has one,
// else the decimal number after the text's last comma, else -100.
[[nodiscard]] std::int32_t SyncFailurePhoneError(std::uint32_t extError, std::string_view text);
// "%ld Ko" of a size in bytes: at least 1.
[[nodiscard]] std::uint32_t SyncTaskKilobytes(std::uint32_t bytes);
// The file-type icon of a row's name: its extension (from the last "."
// on) in upper case, as the icon table names them; 20 without one.
[[nodiscard]] int SyncTaskIconOf(std::u16string_view name);

class CSyncListPage : public CNSWindow {
 public:
  CSyncListPage(std::uint16_t templateId, int listId);
  ~CSyncListPage() override;

  // The page dialog inside `host` (the tab control's area), placed with
  // margins of 5 on the sides and the bottom and 25 at the top.
  bool CreatePage(NSWindowHandle dialog, QWidget* host);
  void DestroyPage();
  void ShowPage(bool show);
  void Layout();
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  [[nodiscard]] QTreeWidget* List() const { return m_pList; }
  [[nodiscard]] int RowCount() const;
  [[nodiscard]] SyncTaskRecord* Record(int row) const;
  // The first row of that object id exactly; -1 when none or the id is empty.
  [[nodiscard]] int FindRow(std::u16string_view objectId) const;
  // Appended, made visible (in a batch: at its end); the row's index.
  int AddRecord(std::unique_ptr<SyncTaskRecord> record);
  // Rows added between the two are scrolled to once, at the end: the list
  // lays its rows out again for each scroll.
  void BeginBatch() { ++m_nBatch; }
  void EndBatch();
  // The row that shows the record now (-1: none); rows move when sorted.
  [[nodiscard]] int RowOf(const SyncTaskRecord* record) const;
  // Writes the row's cells again from its record.
  void RedrawRow(int row);
  void RedrawAll();
  // A header click: that column ascending first, reversed by further clicks.
  void SortBy(int column);
  [[nodiscard]] int SortColumn() const { return m_nSortColumn; }
  [[nodiscard]] bool SortAscending() const { return m_bSortAscending; }
  // The texts the row shows, column by column (what the owner drawing writes).
  [[nodiscard]] std::vector<std::u16string> RowTexts(int row) const;

  // The dialog's progress control over a row's "Progression" cell (-1: none).
  void PlaceProgress(QProgressBar* progress, int row);
  [[nodiscard]] int ProgressRow() const { return m_nProgressRow; }

  int m_bFinished = 0;

 protected:
  struct Column {
    std::uint32_t title;
    int width;
    int alignment;  // 0 left, 1 centred, 2 right
  };
  [[nodiscard]] virtual std::vector<Column> Columns() const = 0;
  [[nodiscard]] virtual std::u16string CellText(const SyncTaskRecord& record, int column) const = 0;
  // Negative, 0 or positive, by the page's key of that column.
  [[nodiscard]] virtual int Compare(const SyncTaskRecord& a, const SyncTaskRecord& b, int column) const = 0;

 private:
  class Item;
  void InitList();
  void DeleteRows();
  void TakeProgressBack();
  const QIcon& Icon(const plat::BitmapList& list, int index);

  std::uint16_t m_nTemplate;
  int m_nListId;
  QTreeWidget* m_pList = nullptr;
  QWidget* m_pHost = nullptr;
  QProgressBar* m_pProgress = nullptr;
  int m_nProgressRow = -1;
  int m_nBatch = 0;
  bool m_bScrollToEnd = false;
  int m_nSortColumn = -1;
  bool m_bSortAscending = true;
  std::vector<std::unique_ptr<SyncTaskRecord>> m_Records;
  std::map<int, QIcon> m_Icons;
};

class CSyncTasksPage : public CSyncListPage {
 public:
  CSyncTasksPage() : CSyncListPage(IDD_SYNC_TASKS, IDC_SYNC_TASK_LIST) {}

  // The transfer a row shows while it runs (its size cell "%d Ko / %d Ko").
  void SetTransfer(int row, std::uint32_t kilobytes, std::uint32_t totalKilobytes);

 protected:
  [[nodiscard]] std::vector<Column> Columns() const override;
  [[nodiscard]] std::u16string CellText(const SyncTaskRecord& record, int column) const override;
  [[nodiscard]] int Compare(const SyncTaskRecord& a, const SyncTaskRecord& b, int column) const override;

 private:
  const SyncTaskRecord* m_pTransferRecord = nullptr;
  std::uint32_t m_nTransferKb = 0, m_nTransferTotalKb = 0;
};

class CSyncErrorsPage : public CSyncListPage {
 public:
  CSyncErrorsPage() : CSyncListPage(IDD_SYNC_ERRORS, IDC_SYNC_ERROR_LIST) {}

 protected:
  [[nodiscard]] std::vector<Column> Columns() const override;
  [[nodiscard]] std::u16string CellText(const SyncTaskRecord& record, int column) const override;
  [[nodiscard]] int Compare(const SyncTaskRecord& a, const SyncTaskRecord& b, int column) const override;
};

// The state text of a tasks row for list views that ask ("Reçu", "Envoyé",
// "Supprimé" by its finished operation, "Echec"), empty otherwise.
[[nodiscard]] std::u16string SyncTaskStateText(const SyncTaskRecord& record);

}  // namespace kvshx
