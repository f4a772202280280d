#include "phonemanager/data/messages/InsertionFieldTable.h"

#include <algorithm>

namespace dravinsel {

CInsertionFieldTable::CInsertionFieldTable()
    : entries_{{
          {"Date (long format)", 600, kDefaultLongDateWidth},
          {"Date (short format)", 601, 8},
          {"Time", 602, 8},
          {"Recipient", 603, -1},
          {"Number", 604, -1},
          {"Contact first name", 606, 0},
          {"Contact last name", 605, 0},
          {"Contact company", 609, 0},
          {"Contact address", 607, 0},
          {"Contact email address", 608, 0},
      }} {}

void CInsertionFieldTable::LoadInsertionFields(const Limits& limits) {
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
