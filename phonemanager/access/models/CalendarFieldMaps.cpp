/*
 * Seeds both maps alike, thirteen entries each, which a derived constructor may replace
 * afterwards.
 */
#include "phonemanager/access/models/CalendarFieldMaps.h"

namespace dravinsel {

CCalendarFieldMaps::CCalendarFieldMaps() {
  for (std::int32_t field = -1; field <= 11; ++field) {
    eventMap_.push_back(field);
    taskMap_.push_back(field);
  }
}

}  // namespace dravinsel
