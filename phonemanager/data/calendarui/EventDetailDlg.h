#pragma once
// CEventDetailDlg: the detail window of the event list (dialog 730), a
// read-only child of the information panel that shows the focused event:
// summary (one line), category, description, alarm and the recurrence in
// words ("Not repeated" without a rule). No item empties all five.
#include <string>

#include "phonemanager/data/calendarui/CalendarDetailWindow.h"

namespace dravinsel {

namespace eventdetail {
inline constexpr int kTemplate = 730;
inline constexpr int kAlarm = 1026;
inline constexpr int kCategory = 1254;
inline constexpr int kDescription = 1215;
inline constexpr int kRecurrence = 3;
inline constexpr int kSummary = 1214;
}  // namespace eventdetail

class CEventDetailDlg : public CCalendarDetailWindow {
 public:
  CEventDetailDlg();
  void SetItem(const CCalendarItem* item) override;

  std::string m_alarm;
  std::string m_category;
  std::string m_description;
  std::string m_recurrence;
  std::string m_summary;

 protected:
  void ShowTexts() override;

 private:
};

}  // namespace dravinsel
