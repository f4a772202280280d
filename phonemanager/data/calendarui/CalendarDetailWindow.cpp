#include "phonemanager/data/calendarui/CalendarDetailWindow.h"

#include <QDialog>

namespace dravinsel {

bool CCalendarDetailWindow::Create(plat::ui::Window& parent) {
  if (!Dialog::Create(&parent)) return false;
  QDialog* widget = dialogWidget();
  // A child of the information panel, not a window of its own.
  widget->setWindowFlags(Qt::Widget);
  widget->setParent(parent.widget());
  widget->setAutoFillBackground(true);
  ShowWindow(plat::ui::SW_SHOW);
  return true;
}

bool CCalendarDetailWindow::OnInitDialog() {
  Dialog::OnInitDialog();
  controlsMade_ = true;
  ShowTexts();
  return true;
}

}  // namespace dravinsel
