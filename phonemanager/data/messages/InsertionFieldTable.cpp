/*
 * Holds the ten insertion field names, loaded as strings in the constructor, with a width for
 * each. LoadInsertionFields replaces the widths alone, and the lookups walk the entries for an
 * exact name match.
 */
#include "phonemanager/data/messages/InsertionFieldTable.h"

#include <algorithm>

#include "phonemanager/data/contacts/ContactStrings.h"

namespace dravinsel {

CInsertionFieldTable::CInsertionFieldTable()
    : entries_{{
          {LoadContactString(600), 600, kDefaultLongDateWidth},
          {LoadContactString(601), 601, 8},
          {LoadContactString(602), 602, 8},
          {LoadContactString(603), 603, -1},
          {LoadContactString(604), 604, -1},
          {LoadContactString(606), 606, 0},
          {LoadContactString(605), 605, 0},
          {LoadContactString(609), 609, 0},
          {LoadContactString(607), 607, 0},
          {LoadContactString(608), 608, 0},
      }} {}

void CInsertionFieldTable::LoadInsertionFields(const Limits& limits) {
  // The order has to match the constructor's entries, since widths are assigned by index: string
  // 606 stands before 605 there, so 606 takes firstName and 605 lastName. Taking the larger of two
  // memory limits lets a known one win over -1.
  const int widths[kFieldCount] = {
      limits.longDateWidth,
      8,
      8,
      std::max(limits.simNameLength, limits.phoneNameLength),
      std::max(limits.simNumberLength, limits.phoneNumberLength),
      limits.firstName,
      limits.lastName,
      limits.company,
      limits.address,
      limits.email,
  };
  for (int i = 0; i < kFieldCount; ++i) entries_[i].width = widths[i];
}

const CInsertionFieldTable::Entry* CInsertionFieldTable::Find(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const Entry& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

int CInsertionFieldTable::GetInsertionFieldWidth(std::string_view name) const {
  const Entry* e = Find(name);
  return e == nullptr ? -1 : e->width;
}

bool CInsertionFieldTable::IsInsertionField(std::string_view name) const { return Find(name) != nullptr; }

}  // namespace dravinsel
