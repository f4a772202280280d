#pragma once
// CCalendarList: the list of the events tab (CEventList) or of the tasks
// tab (CTaskList). Each row shows one item of the document's calendar array
// of the list's kind; the list never owns items. Rows are owner-drawn: the
// place picture (in the phone or on the computer only), for tasks also
// whether they are overdue, and the column texts, overdue items in grey.
//
// A click on a header sorts by that column or, on the sort column, turns
// the order round (the task list's type column first turns the overdue
// order); sort column, order and column widths are settings (section
// Settings: SortVEvent, SortTypeVEvent, dxVEvent...; SortVTodo,
// SortTypeVTodo, dxVTodo...) read when the list is made and written back
// when it goes. Widths are taken from the header only at a header click.
//
// Every change made through the list (delete, store in or remove from the
// phone, properties, new item) is preceded by the document's undo snapshot
// and followed by the calendar-changed flag and a refill. Copy puts the
// items' vCalendar (the computer's variant) on the clipboard as text; a
// drag offers them as .vcs files of the private temporary folder.
//
// Failure modes: without a document or a selection the commands do
// nothing; an item whose .vcs file cannot be written is left out of the
// drag's file list.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "phonemanager/ui/lists/ReportList.h"
#include "platform/ui/DataObject.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CCalendarItem;

// What the calendar's windows need of the program around them.
struct CalendarUiEnvironment {
  // Whether the phone accepts a category (0-16) for a kind; empty: all.
  std::function<bool(int kind, int category)> acceptsCategory;
  // The program offers messages only (/SMSEMSOnly): nothing may change.
  bool messagesOnly = false;
  // The owner of the message boxes (null: none).
  plat::ui::Window* mainWindow = nullptr;
  // Runs a drag of the data from the list (none: plat::ui::DoDragDrop).
  std::function<void(plat::ui::Window& source, const plat::ui::DataObject& data)> startDrag;
};

// The detail window of a calendar list, as the list drives it.
class ICalendarDetail {
 public:
  virtual ~ICalendarDetail() = default;
  virtual void SetItem(const CCalendarItem* item) = 0;
};

namespace calendarimage {
inline constexpr int kEvent = 0;
inline constexpr int kTask = 1;
inline constexpr int kComputer = 2;
inline constexpr int kFutureTask = 3;
inline constexpr int kOutstandingTask = 4;
}  // namespace calendarimage

namespace calendarcmd {
inline constexpr unsigned kNewEvent = 32912;
inline constexpr unsigned kNewTask = 32913;
inline constexpr unsigned kDelete = 32917;
inline constexpr unsigned kRemoveFromPhone = 32924;
inline constexpr unsigned kStoreInPhone = 32938;
inline constexpr unsigned kProperties = 32916;
inline constexpr unsigned kCopy = 57634;
inline constexpr unsigned kPaste = 57637;
inline constexpr unsigned kInfoPanel = 32812;
}  // namespace calendarcmd

// One item of a calendar list's context menu (menu 330 for events, 331 for
// tasks); id 0 is a separator.
struct CalendarMenuItem {
  unsigned id;
  const char* text;
};
// The menu's items; in messages-only mode only properties, copy and the
// information panel stay (and no separator is left at an end or twice).
[[nodiscard]] std::vector<CalendarMenuItem> CalendarContextMenuItems(bool eventList, bool messagesOnly);

class CCalendarList : public CReportList {
 public:
  static constexpr std::uint32_t kHeaderBitmap = 153;
  static constexpr int kIconStep = 20;

  ~CCalendarList() override;

  bool Create(plat::ui::Window& parent, unsigned style) override;
  void Fill() override;
  void DrawItem(plat::ui::DrawItemStruct& item) override;
  void OnDelete() override;
  void OnRemoveFromPhone() override { RemoveFromPhone(); }
  void OnCopy() override;
  void OnProperties() override;
  plat::LResult OnItemChanged(const plat::ui::ListViewNotify& info) override;
  plat::LResult OnColumnClick(const plat::ui::ListViewNotify& info) override;
  plat::LResult OnDblClk(const plat::ui::ListViewNotify& info) override;
  plat::LResult OnBeginDrag(const plat::ui::ListViewNotify& info) override;
  // The context menu at the point when it lies inside the list; the chosen
  // command runs on the list (paste and the information panel go to the
  // main window).
  void ShowContextMenu(const plat::ui::ListHitTestInfo& hit) override;
  // A command of the context menu or of the frame; false for none of the
  // list's own.
  bool RunCommand(unsigned id);

  void Refresh();
  virtual void InsertColumns() {}
  virtual void SaveColumnWidths() {}
  void OnUpdateRemoveFromPhone(plat::ui::CmdUI& cmdUI);
  void OnUpdateStoreInPhone(plat::ui::CmdUI& cmdUI);
  void StoreInPhone();
  void RemoveFromPhone();

  void SetEnvironment(CalendarUiEnvironment environment) { environment_ = std::move(environment); }
  [[nodiscard]] const CalendarUiEnvironment& GetEnvironment() const { return environment_; }

  [[nodiscard]] bool IsEventList() const { return isEventList_; }
  [[nodiscard]] int GetKind() const;
  [[nodiscard]] CCalendarItem* GetItem(int row) const;
  [[nodiscard]] std::vector<CCalendarItem*> GetSelectedItems() const;
  [[nodiscard]] int GetSortColumn() const { return sortColumn_; }
  [[nodiscard]] bool IsDescending() const { return descending_; }
  [[nodiscard]] bool GetOverdueOrder() const { return overdueOrder_; }
  // Sorts by the settings, with the sort mark on the header.
  void SortRows();
  // The column click's work.
  void ClickColumn(int column);
  [[nodiscard]] int GetSavedWidth(int column) const;
  // The drag's data: the selected items as .vcs files in "dvz_ole" (the
  // document keeps the list of them).
  [[nodiscard]] plat::ui::DataObject MakeDragData();

 protected:
  // The settings' names and defaults of the kind's list.
  struct ColumnSetting {
    std::uint32_t title;
    const char* widthKey;
    int width;
  };
  CCalendarList(bool eventList, const char* sortKey, const char* sortTypeKey, std::vector<ColumnSetting> columns);
  // Runs the event and task dialog for an item (none: a new one); true on OK.
  bool RunItemDialog(CCalendarItem* item);
  void NewItem();
  void InsertOwnColumns();
  void SaveOwnColumnWidths();
  [[nodiscard]] unsigned UnsupportedFields() const;

 private:
  [[nodiscard]] ICalendarDetail* Detail() const;
  void SetPlace(bool inPhone);

  bool isEventList_;
  const char* sortKey_;
  const char* sortTypeKey_;
  std::vector<ColumnSetting> columns_;
  std::vector<int> widths_;
  plat::ui::ImageList itemImages_;
  plat::ui::ImageList headerImages_;
  int sortColumn_ = 1;
  bool descending_ = false;
  bool overdueOrder_ = false;
  bool refilling_ = false;
  CalendarUiEnvironment environment_;
};

}  // namespace dravinsel
