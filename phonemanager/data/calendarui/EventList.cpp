/*
 * Configures the shared calendar list for events: its sort setting names and its six columns. The
 * position of an entry is the column number that CalendarColumnText and CompareCalendarRows switch
 * on, so the order must match theirs.
 */
#include "phonemanager/data/calendarui/EventList.h"

#include "phonemanager/data/calendarui/CalendarUiText.h"

namespace dravinsel {

CEventList::CEventList()
    : CCalendarList(true, "SortVEvent", "SortTypeVEvent",
                    {{calendartext::kType, "dxVEventType", 30},
                     {calendartext::kObject, "dxVEventSummary", 100},
                     {calendartext::kCategory, "dxVEventCategorie", 120},
                     {calendartext::kStartDate, "dxVEventDTStart", 100},
                     {calendartext::kEndDate, "dxVEventDTEnd", 100},
                     {calendartext::kAlarmDate, "dxVEventDTAAlarm", 100}}) {}

}  // namespace dravinsel
