#include "connect/device/UISubject.h"

#include <vector>

#include "connect/device/DeviceLayerServices.h"

namespace nuvgprs {

void CUISubject::AddObserver(CUIObserver* observer) { DeviceLayerServices().AppendObserver(observer); }

void CUISubject::NotifyObservers() {
  // A copy: an observer may add another while it is told.
  const std::vector<CUIObserver*> observers = DeviceLayerServices().Observers();
  for (CUIObserver* observer : observers)
    if (observer != nullptr) observer->OnUIStateChanged(this);
}

IconMenuItemSize MeasureIconMenuItem(const IconMenuItemRecord* record) {
  if (record == nullptr) return kIconMenuItemWithoutRecord;
  return {record->width, record->height};
}

}  // namespace nuvgprs
