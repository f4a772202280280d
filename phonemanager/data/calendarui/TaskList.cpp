/*
 * Configures the shared calendar list for tasks: the constructor hands CCalendarList two sort
 * names and five column entries, each made of a title text, a name and a number.
 */
#include "phonemanager/data/calendarui/TaskList.h"

#include "phonemanager/data/calendarui/CalendarUiText.h"

namespace dravinsel {

CTaskList::CTaskList()
    : CCalendarList(false, "SortVTodo", "SortTypeVTodo",
                    {{calendartext::kType, "dxVTodoType", 60},
                     {calendartext::kObject, "dxVTodoSummary", 200},
                     {calendartext::kCategory, "dxVTodoCategorie", 150},
                     {calendartext::kExpires, "dxVTodoDTDue", 100},
                     {calendartext::kAlarmDate, "dxVTodoDTAAlarm", 100}}) {}

}  // namespace dravinsel
