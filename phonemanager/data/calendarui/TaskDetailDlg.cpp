/*
 * Shows one task read-only and reports its expiry state on a status button. SetItem turns the item
 * into display strings held in the members, ShowTexts copies those to the controls, and
 * PaintStatus works out the button from the item itself. The strings therefore outlast a call made
 * before the controls exist, while the status is read through the stored pointer at each paint.
 */
#include "phonemanager/data/calendarui/TaskDetailDlg.h"

#include <QAbstractButton>
#include <QIcon>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/CalendarListRows.h"
#include "phonemanager/data/calendarui/CalendarUiText.h"
#include "platform/text/Conversion.h"
#include "platform/ui/ResourceImages.h"
#include "ui_TaskDetailDlg.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kFutureTaskIcon = 343;
constexpr std::uint32_t kOutstandingTaskIcon = 344;

}  // namespace

CTaskDetailDlg::CTaskDetailDlg() : CCalendarDetailWindow(plat::ui::UiTemplate<Ui::TaskDetailDlg>(taskdetail::kTemplate)) {}

// Keeps the bare pointer without owning the item, so the item has to stay alive until another call
// replaces it: PaintStatus reads hasDue and overdue through it. Null empties the texts and,
// through PaintStatus, the button.
void CTaskDetailDlg::SetItem(const CCalendarItem* item) {
  item_ = item;
  if (item == nullptr) {
    m_alarm.clear();
    m_category.clear();
    m_description.clear();
    m_due.clear();
    m_summary.clear();
  } else {
    m_summary = FlattenCalendarText(item->GetDisplaySummary());
    m_category = CCalendarItem::GetCategoryDisplayName(item->category);
    m_description = item->description;
    m_alarm = item->alarmOn ? CCalendarItem::FormatDateTimeText(item->alarmTime, true)
                            : CalendarUiText(calendartext::kNoAlarm);
    m_due = item->hasDue ? CCalendarItem::FormatDateTimeText(item->due, true)
                         : CalendarUiText(calendartext::kNoExpiryDate);
  }
  // Before the controls are made only the members are filled.
  if (ControlsMade()) ShowTexts();
}

void CTaskDetailDlg::ShowTexts() {
  SetDlgItemText(taskdetail::kAlarm, plat::AnsiToUtf8(m_alarm));
  SetDlgItemText(taskdetail::kCategory, plat::AnsiToUtf8(m_category));
  SetDlgItemText(taskdetail::kDescription, plat::AnsiToUtf8(m_description));
  SetDlgItemText(taskdetail::kDue, plat::AnsiToUtf8(m_due));
  SetDlgItemText(taskdetail::kSummary, plat::AnsiToUtf8(m_summary));
  PaintStatus();
}

// Reads the item's stored overdue flag and compares no clock here. Without an item or an expiry
// date, both text and icon end up empty, which wipes what the previous task left on the button.
void CTaskDetailDlg::PaintStatus() {
  auto* button = qobject_cast<QAbstractButton*>(&Control(taskdetail::kStatus));
  statusText_.clear();
  QIcon icon;
  if (item_ != nullptr && item_->hasDue) {
    const bool overdue = item_->overdue;
    statusText_ = CalendarUiText(overdue ? calendartext::kOutstandingTask : calendartext::kFutureTask);
    icon = QIcon(QPixmap::fromImage(plat::ui::LoadIconResource(overdue ? kOutstandingTaskIcon : kFutureTaskIcon)));
  }
  // The check comes after statusText_ is set, so GetStatusText is right even when the control is
  // not a button.
  if (button == nullptr) return;
  button->setIcon(icon);
  button->setText(QString::fromStdString(statusText_));
  button->update();
}

}  // namespace dravinsel
