#pragma once
// CEventList: the events tab's list (the document's items of kind 0):
// type, object, category, start, end and alarm columns; New event (32912).
#include "phonemanager/data/calendarui/CalendarList.h"

namespace dravinsel {

class CEventList : public CCalendarList {
 public:
  CEventList();
  void InsertColumns() override { InsertOwnColumns(); }
  void SaveColumnWidths() override { SaveOwnColumnWidths(); }
  void NewEvent() { NewItem(); }
};

}  // namespace dravinsel
