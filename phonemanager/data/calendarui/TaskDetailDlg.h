#pragma once
// CTaskDetailDlg: the detail window of the task list (dialog 731), a
// read-only child of the information panel that shows the focused task:
// summary, category, description, alarm and expiry, and on the status
// button whether a task with an expiry date is outstanding (icon 344,
// "Outstanding task") or still to come (icon 343, "Future task").
#include <string>

#include "phonemanager/data/calendarui/CalendarDetailWindow.h"

namespace dravinsel {

namespace taskdetail {
inline constexpr int kTemplate = 731;
inline constexpr int kAlarm = 1026;
inline constexpr int kCategory = 1254;
inline constexpr int kDescription = 1215;
inline constexpr int kDue = 1027;
inline constexpr int kSummary = 1214;
inline constexpr int kStatus = 1017;
}  // namespace taskdetail

class CTaskDetailDlg : public CCalendarDetailWindow {
 public:
  CTaskDetailDlg();
  void SetItem(const CCalendarItem* item) override;
  [[nodiscard]] const CCalendarItem* GetItem() const { return item_; }
  // The status button's text as last drawn ("" when it shows nothing).
  [[nodiscard]] std::string GetStatusText() const { return statusText_; }

  std::string m_alarm;
  std::string m_category;
  std::string m_description;
  std::string m_due;
  std::string m_summary;

 protected:
  void ShowTexts() override;

 private:
  void PaintStatus();
  const CCalendarItem* item_ = nullptr;
  std::string statusText_;
};

}  // namespace dravinsel
