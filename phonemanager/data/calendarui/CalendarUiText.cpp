/*
 * Looks up a window text by id in the program's string resources.
 */
#include "phonemanager/data/calendarui/CalendarUiText.h"

#include "platform/resources/ResourceTable.h"

namespace dravinsel {

std::string CalendarUiText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(std::string()); }

}  // namespace dravinsel
