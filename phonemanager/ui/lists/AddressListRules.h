#pragma once
// Pure rules of the address book's commands.
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel {

// The memories a new position is looked for in, by the memory preference
// (setting AddressUseMemory): 0 the SIM then the phone memory, 1 the phone
// memory then the SIM, 2 the SIM only, 3 the phone memory only; any other
// value reads as 0. Storage codes 1 (SIM) and 2 (phone memory).
[[nodiscard]] std::vector<int> MemoryOrder(int preference);

// The names of a mobile contact made from a number's name (at most 255
// characters of it): split at the first blank, "(" or ":"; with order 1
// ("First Name Name") the part before is the first name and the part after
// the last name, with order 0 the reverse; a name without a separator is
// the last name whole. The separator itself belongs to neither part.
struct ContactNameSplit {
  std::string lastName;
  std::string firstName;
};
[[nodiscard]] ContactNameSplit SplitMobileContactName(std::string_view name, int order);

}  // namespace dravinsel
