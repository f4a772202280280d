/*
 * Turns one calendar item into the text of a list cell and orders two items for sorting. Column
 * numbers mean different things for events and tasks, so the eventList flag travels with the
 * column through CalendarColumnText and, inside the sort keys, through CompareCalendarRows to
 * RowSortText. Times take two forms: a readable text for the cell and a fixed-width digit text for
 * the comparison. The column cases of RowSortText and CalendarColumnText must therefore stay in
 * step, or a column would sort by something it does not show.
 */
#include "phonemanager/data/calendarui/CalendarListRows.h"

#include <cstdio>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/CalendarUiText.h"
#include "platform/text/StringUtil.h"

namespace dravinsel {
namespace {

std::string SortableTime(const plat::SystemTime& t) {
  char text[32];
  // The precisions pad with zeros, so 5 March 2024 09:07:00 becomes 20240305090700 and comparing
  // the texts compares the times.
  std::snprintf(text, sizeof text, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// The time a column sorts by, or the text shown in its place.
std::string RowSortText(const CCalendarItem& item, int column, bool eventList) {
  if (eventList) {
    if (column == 3) return SortableTime(item.start);
    if (column == 4) return SortableTime(item.end);
    if (column == 5) return item.alarmOn ? SortableTime(item.alarmTime) : CalendarUiText(calendartext::kNoAlarm);
    return {};
  }
  if (column == 3) return item.hasDue ? SortableTime(item.due) : CalendarUiText(calendartext::kNoExpiryDate);
  if (column == 4) return item.alarmOn ? SortableTime(item.alarmTime) : CalendarUiText(calendartext::kNoAlarm);
  return {};
}

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

}  // namespace

std::string FlattenCalendarText(std::string_view text) {
  // Text that needs Unicode is returned as it is, with its line breaks.
  if (CCalendarItem::NeedsUnicodeText(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') continue;
    if (text[i] == '\r') {
      // The CR of a CR LF pair stands for the whole break: "a\r\nb" gives "a b", while "\r\na"
      // gives "a".
      if (i != 0) out += ' ';
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string CalendarObjectText(const CCalendarItem& item, unsigned unsupportedFields) {
  std::string text = item.GetDisplaySummary();
  if (text.empty() || (unsupportedFields & CalendarFieldMask::kSummary) != 0) text = item.description;
  return FlattenCalendarText(text);
}

std::string CalendarColumnText(const CCalendarItem& item, int column, bool eventList, unsigned unsupportedFields) {
  const auto timeText = [](const plat::SystemTime& t) { return CCalendarItem::FormatDateTimeText(t, true); };
  switch (column) {
    case 1: return CalendarObjectText(item, unsupportedFields);
    case 2: return CCalendarItem::GetCategoryDisplayName(item.category);
    case 3:
      if (eventList) return timeText(item.start);
      return item.hasDue ? timeText(item.due) : CalendarUiText(calendartext::kNoExpiryDate);
    case 4:
      if (eventList) return timeText(item.end);
      return item.alarmOn ? timeText(item.alarmTime) : CalendarUiText(calendartext::kNoAlarm);
    case 5:
      if (!eventList) return {};
      return item.alarmOn ? timeText(item.alarmTime) : CalendarUiText(calendartext::kNoAlarm);
    default: return {};
  }
}

int CompareCalendarRows(const CCalendarItem& first, const CCalendarItem& second, const CalendarSortKeys& keys) {
  // Swapping the operands reverses the order for descending, so the cases below are written for
  // ascending only.
  const CCalendarItem& a = keys.descending ? second : first;
  const CCalendarItem& b = keys.descending ? first : second;
  switch (keys.column) {
    case 0: {
      const int place = static_cast<int>(a.inPhone) - static_cast<int>(b.inPhone);
      // Events stop at the place; tasks in the same place go on to the overdue flag, read from
      // first and second so that descending does not turn it.
      if (place != 0 || keys.eventList) return place;
      // Equal places: by the overdue flag, in the overdue order's direction.
      const int overdue = static_cast<int>(first.overdue) - static_cast<int>(second.overdue);
      return keys.overdueOrder ? -overdue : overdue;
    }
    case 1: return Sign(plat::AsciiCompareNoCase(a.summary, b.summary));
    case 2:
      return Sign(plat::AsciiCompareNoCase(CCalendarItem::GetCategoryDisplayName(a.category),
                                           CCalendarItem::GetCategoryDisplayName(b.category)));
    default:
      // An unhandled column gives two empty texts, which compare as equal.
      return Sign(plat::AsciiCompareNoCase(RowSortText(a, keys.column, keys.eventList),
                                           RowSortText(b, keys.column, keys.eventList)));
  }
}

}  // namespace dravinsel
