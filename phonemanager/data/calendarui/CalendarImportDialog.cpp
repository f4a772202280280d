/*
 * Shows one arriving item in a dialog made for that call and returns the dialog's action, which
 * stays kCancelled unless DoModalEx sets another.
 */
#include "phonemanager/data/calendarui/CalendarImportDialog.h"

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/VCalendarDlg.h"

namespace dravinsel {

int CCalendarImportDialog::Edit(CCalendarItem& item, bool sequence) {
  CVCalendarDlg dialog(item.kind, document_, environment_, parent_);
  dialog.LoadItem(item);
  int action = importanswer::kCancelled;
  (void)dialog.DoModalEx(sequence ? 1 : 0, &action);
  return action;
}

}  // namespace dravinsel
