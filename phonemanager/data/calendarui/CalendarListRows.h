#pragma once
// What a row of the event and task lists shows and how two rows compare:
// pure functions of the items, so that every column's text and order can be
// tested as tables.
//
// Columns: events 0 type, 1 object, 2 category, 3 start, 4 end, 5 alarm;
// tasks 0 type, 1 object, 2 category, 3 expiry, 4 alarm. A missing time
// shows (and sorts as) string 490 "No expiry date" or 491 "No alarm";
// dated rows compare as 14-digit texts, so in ascending order they come
// before the rows without a date.
#include <string>

namespace dravinsel {

class CCalendarItem;

struct CalendarSortKeys {
  bool eventList = true;
  int column = 1;
  bool descending = false;
  // The task list's type column: overdue tasks after (0) or before (1) the
  // others of the same place.
  bool overdueOrder = false;
};

// The summary as one line: unless it needs Unicode, every CR becomes a
// blank (one at the start is removed) and every LF goes.
[[nodiscard]] std::string FlattenCalendarText(std::string_view text);

// The object column: the display summary flattened, or the description
// when the summary is empty or the phone does not keep summaries.
[[nodiscard]] std::string CalendarObjectText(const CCalendarItem& item, unsigned unsupportedFields);

// The text of a column from 1 on (column 0 draws only pictures: "").
[[nodiscard]] std::string CalendarColumnText(const CCalendarItem& item, int column, bool eventList,
                                             unsigned unsupportedFields);

// Negative, 0 or positive as a sorts before, with or after b.
[[nodiscard]] int CompareCalendarRows(const CCalendarItem& a, const CCalendarItem& b, const CalendarSortKeys& keys);

}  // namespace dravinsel
