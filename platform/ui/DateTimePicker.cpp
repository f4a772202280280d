/*
 * Reads and sets a QDateTimeEdit through SystemTime, converting field by field in both directions.
 * Without such a widget, reading gives a default SystemTime and the setters answer false.
 */
#include "platform/ui/DateTimePicker.h"

#include <QDateTimeEdit>

namespace plat::ui {
namespace {

// dayOfWeek is not read, as the date already determines it.
QDateTime ToQDateTime(const SystemTime& t) {
  return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, t.milliseconds));
}

SystemTime FromQDateTime(const QDateTime& q) {
  SystemTime t;
  t.year = static_cast<std::uint16_t>(q.date().year());
  t.month = static_cast<std::uint16_t>(q.date().month());
  t.day = static_cast<std::uint16_t>(q.date().day());
  // The remainder turns Qt's Sunday, 7, into 0 and leaves Monday to Saturday at 1 to 6.
  t.dayOfWeek = static_cast<std::uint16_t>(q.date().dayOfWeek() % 7);  // Qt: 7 = Sunday
  t.hour = static_cast<std::uint16_t>(q.time().hour());
  t.minute = static_cast<std::uint16_t>(q.time().minute());
  t.second = static_cast<std::uint16_t>(q.time().second());
  t.milliseconds = static_cast<std::uint16_t>(q.time().msec());
  return t;
}

}  // namespace

bool DateTimePicker::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QDateTimeEdit*>(&widget) != nullptr; }

SystemTime DateTimePicker::GetTime() const {
  auto* edit = qobject_cast<QDateTimeEdit*>(widget());
  return edit != nullptr ? FromQDateTime(edit->dateTime()) : SystemTime{};
}

bool DateTimePicker::SetTime(const SystemTime& time) {
  auto* edit = qobject_cast<QDateTimeEdit*>(widget());
  if (edit == nullptr || !IsValidSystemTime(time)) return false;
  // Keeps the widget's signals silent until return, so a time set by the program does not look
  // like a change by the user.
  const QSignalBlocker quiet(edit);
  edit->setDateTime(ToQDateTime(time));
  return true;
}

bool DateTimePicker::SetRange(const SystemTime& earliest, const SystemTime& latest) {
  auto* edit = qobject_cast<QDateTimeEdit*>(widget());
  // Both ends are checked before the widget is touched, so one invalid end leaves the old range in
  // place.
  if (edit == nullptr || !IsValidSystemTime(earliest) || !IsValidSystemTime(latest)) return false;
  edit->setDateTimeRange(ToQDateTime(earliest), ToQDateTime(latest));
  return true;
}

}  // namespace plat::ui
