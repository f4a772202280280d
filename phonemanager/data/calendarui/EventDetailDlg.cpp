/*
 * Fills the event detail window in two steps. SetItem turns the item into five member texts, and
 * ShowTexts copies those members into the controls, so the window keeps no pointer to the item.
 */
#include "phonemanager/data/calendarui/EventDetailDlg.h"

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/CalendarListRows.h"
#include "phonemanager/data/calendarui/CalendarUiText.h"
#include "phonemanager/data/calendarui/Recurrence.h"
#include "platform/text/Conversion.h"
#include "ui_EventDetailDlg.h"

namespace dravinsel {

CEventDetailDlg::CEventDetailDlg() : CCalendarDetailWindow(plat::ui::UiTemplate<Ui::EventDetailDlg>(eventdetail::kTemplate)) {}

void CEventDetailDlg::SetItem(const CCalendarItem* item) {
  if (item == nullptr) {
    m_alarm.clear();
    m_category.clear();
    m_description.clear();
    m_recurrence.clear();
    m_summary.clear();
  } else {
    m_summary = FlattenCalendarText(item->GetDisplaySummary());
    m_category = CCalendarItem::GetCategoryDisplayName(item->category);
    m_description = item->description;
    m_alarm = item->alarmOn ? CCalendarItem::FormatDateTimeText(item->alarmTime, true)
                            : CalendarUiText(calendartext::kNoAlarm);
    m_recurrence = DescribeRecurrence(item->recurrenceRule, item->start);
    // DescribeRecurrence is also empty for a rule whose first letter is no known frequency, so
    // such an event shows the same text as one without a rule.
    if (m_recurrence.empty()) m_recurrence = CalendarUiText(calendartext::kNotRepeated);
  }
  // Before the controls are made the texts only wait in the members.
  if (ControlsMade()) ShowTexts();
}

void CEventDetailDlg::ShowTexts() {
  // The members hold ANSI text, and the controls are given UTF-8.
  SetDlgItemText(eventdetail::kAlarm, plat::AnsiToUtf8(m_alarm));
  SetDlgItemText(eventdetail::kCategory, plat::AnsiToUtf8(m_category));
  SetDlgItemText(eventdetail::kDescription, plat::AnsiToUtf8(m_description));
  SetDlgItemText(eventdetail::kRecurrence, plat::AnsiToUtf8(m_recurrence));
  SetDlgItemText(eventdetail::kSummary, plat::AnsiToUtf8(m_summary));
}

}  // namespace dravinsel
