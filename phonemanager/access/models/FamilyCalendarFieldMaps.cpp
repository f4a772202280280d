/*
 * Events and tasks share one path into the object store: reads differ only in the category passed
 * on, and writes add the calendar format.
 */
#include "phonemanager/access/models/FamilyCalendarFieldMaps.h"

#include "phonemanager/access/models/GSMGeneric.h"
#include "platform/text/CaseMapping.h"

namespace dravinsel {

CFamilyCalendarFieldMaps::CFamilyCalendarFieldMaps(float version, int profileNumber, IPortChannel* transport,
                                                   GSM_Generic* model)
    : CATPhoneChannel(transport),
      CObjectStore(model),
      CCalendarFieldMaps(),
      CObjectStoreCommands(version, profileNumber, transport, model) {
  // The base constructor has already filled both maps, so these assignments replace its lists; -1
  // stays the first entry.
  eventMap_ = {-1, 0, 10, 12, 3, 4, 13};
  taskMap_ = {-1, 7, 14, 1, 15, 6, 16};
  unsupportedFields_ = kFamilyMask;
  // With no model object to ask, the family mask stays in force.
  if (modelObject() == nullptr) return;
  const std::string designation = modelObject()->GetModel();
  for (std::string_view third : kThirdGenerationModels) {
    // Bit n marks field n: against 0x1884, 0x08C4 clears bit 12 and sets bit 6. Letter case is
    // ignored, so "mx-380" matches too.
    if (plat::AnsiCompareNoCase(designation, third) == 0) unsupportedFields_ = kThirdGenerationMask;
  }
}

int CFamilyCalendarFieldMaps::IsVEventEnabled() { return version() >= 2.0f ? 1 : 0; }

int CFamilyCalendarFieldMaps::ReadEventObjects(const ObjectCallback& callback, bool full, int maximum) {
  return ReadObjects(callback, kCategoryEvents, full, maximum);
}

int CFamilyCalendarFieldMaps::ReadTaskObjects(const ObjectCallback& callback, bool full, int maximum) {
  return ReadObjects(callback, kCategoryTasks, full, maximum);
}

int CFamilyCalendarFieldMaps::WriteCalendarObject(std::string_view vcalendar, std::string& name, int outputSize) {
  return WriteObject(vcalendar, kFormatVCalendar, name, outputSize);
}

}  // namespace dravinsel
