/*
 * Wraps a QTabBar in calls that name tabs by index. Each call on the tabs casts the attached
 * widget afresh and answers -1, 0, false or an empty value when there is no tab bar. Calls that
 * change the tabs block the bar's signals while they work.
 */
#include "platform/ui/TabControl.h"

#include <QTabBar>

#include "platform/ui/QtConvert.h"

namespace plat::ui {

bool TabControl::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QTabBar*>(&widget) != nullptr; }

int TabControl::InsertItem(int index, std::string_view text, int image) {
  auto* tabs = qobject_cast<QTabBar*>(widget());
  if (tabs == nullptr) return -1;
  // With 3 tabs, an index of -1 or 7 becomes 3, the end.
  if (index < 0 || index > tabs->count()) index = tabs->count();
  // Qt makes the first tab of an empty bar current and would signal it.
  const QSignalBlocker quiet(tabs);
  const QIcon icon = image >= 0 && image < images_.GetImageCount() ? QIcon(images_.Image(image)) : QIcon();
  return tabs->insertTab(index, icon, ToQString(text));
}

bool TabControl::DeleteItem(int index) {
  auto* tabs = qobject_cast<QTabBar*>(widget());
  if (tabs == nullptr || index < 0 || index >= tabs->count()) return false;
  // Removing the current tab makes Qt choose another without a signal, so the caller has to ask
  // GetCurSel afterwards.
  const QSignalBlocker quiet(tabs);
  tabs->removeTab(index);
  return true;
}

int TabControl::GetItemCount() const {
  auto* tabs = qobject_cast<QTabBar*>(widget());
  return tabs != nullptr ? tabs->count() : 0;
}

int TabControl::GetCurSel() const {
  auto* tabs = qobject_cast<QTabBar*>(widget());
  return tabs != nullptr ? tabs->currentIndex() : -1;
}

int TabControl::SetCurSel(int index) {
  auto* tabs = qobject_cast<QTabBar*>(widget());
  if (tabs == nullptr || index < 0 || index >= tabs->count()) return -1;
  const int previous = tabs->currentIndex();
  const QSignalBlocker quiet(tabs);
  tabs->setCurrentIndex(index);
  return previous;
}

std::string TabControl::GetItemText(int index) const {
  auto* tabs = qobject_cast<QTabBar*>(widget());
  return tabs != nullptr ? ToUtf8(tabs->tabText(index)) : std::string();
}

Rect TabControl::GetItemRect(int index) const {
  auto* tabs = qobject_cast<QTabBar*>(widget());
  return tabs != nullptr ? ToRect(tabs->tabRect(index)) : Rect{};
}

}  // namespace plat::ui
