/*
 * Turns the memory preference into a search order and a number's name into two contact names; both
 * functions work from their arguments alone, so they can be called in any order.
 */
#include "phonemanager/ui/lists/AddressListRules.h"

#include "phonemanager/data/contacts/ContactNumber.h"

namespace dravinsel {

std::vector<int> MemoryOrder(int preference) {
  switch (preference) {
    case 1: return {storage::kPhone, storage::kSim};
    case 2: return {storage::kSim};
    case 3: return {storage::kPhone};
    default: return {storage::kSim, storage::kPhone};
  }
}

ContactNameSplit SplitMobileContactName(std::string_view name, int order) {
  constexpr std::size_t kMaxName = 255;
  if (name.size() > kMaxName) name = name.substr(0, kMaxName);
  // Only this first separator is dropped: "Ann (Work)" splits at the blank into "Ann" and
  // "(Work)".
  const std::size_t at = name.find_first_of(" (:");
  ContactNameSplit out;
  if (at == std::string_view::npos) {
    out.lastName = std::string(name);
    return out;
  }
  const std::string before(name.substr(0, at));
  const std::string after(name.substr(at + 1));
  if (order == 1) {
    out.firstName = before;
    out.lastName = after;
  } else {
    out.lastName = before;
    out.firstName = after;
  }
  return out;
}

}  // namespace dravinsel
