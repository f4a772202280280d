#include "platform/ui/LocaleDateForms.h"

#include <QDate>
#include <QLocale>

#include "platform/clock/LocaleDates.h"

namespace plat::ui {

void InstallLocaleDateForms() {
  (void)plat::SetLocaleDateFormatter([](const plat::SystemTime& t, plat::DateForm form) {
    const QDate date(t.year, t.month, t.day);
    // QLocale() is the default locale at the time of the call: the
    // environment's, unless the program chose another.
    const QString text = QLocale().toString(date, form == plat::DateForm::Long ? QLocale::LongFormat : QLocale::ShortFormat);
    return text.toStdString();
  });
}

}  // namespace plat::ui
