#pragma once
// CTaskList: the tasks tab's list (the document's items of kind 1): type
// (with the overdue picture), object, category, expiry and alarm columns;
// New task (32913).
#include "phonemanager/data/calendarui/CalendarList.h"

namespace dravinsel {

class CTaskList : public CCalendarList {
 public:
  CTaskList();
  void InsertColumns() override { InsertOwnColumns(); }
  void SaveColumnWidths() override { SaveOwnColumnWidths(); }
  void NewTask() { NewItem(); }
};

}  // namespace dravinsel
