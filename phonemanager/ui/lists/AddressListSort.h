#pragma once
// How the address book's list orders its rows: the comparison of two
// number entries by the sort column, in the view mode the list shows, and
// the sort key a row keeps for the type-ahead search. Pure functions of the
// entries and their owners, so that every column, mode and view can be
// checked as a table.
//
// Columns: 0 position, 1 name, 2 number, 3 full name, 4 company. Modes:
// position 0 (computer, SIM, phone) or 3 (the reverse); name, number and
// company 0 ascending or 1 descending; full name 0 to 3 (last name or first
// name, unassigned entries first or last).
#include <string>

namespace dravinsel {

class CContactNumber;

namespace viewmode {
inline constexpr int kClassic = -1;
inline constexpr int kNumbers = 0;
inline constexpr int kContacts = 1;
inline constexpr int kMixed = 2;
}  // namespace viewmode

namespace sortcol {
inline constexpr int kNone = -1;
inline constexpr int kPosition = 0;
inline constexpr int kName = 1;
inline constexpr int kNumber = 2;
inline constexpr int kFullName = 3;
inline constexpr int kCompany = 4;
inline constexpr int kCount = 5;
}  // namespace sortcol

struct AddressSortKeys {
  int viewMode = viewmode::kClassic;
  int column = sortcol::kNone;
  int modes[sortcol::kCount] = {0, 0, 0, 0, 0};
  bool vCardEnabled = false;  // the phone keeps contacts as vCards
  bool manageUsers = false;
};

// Negative when a comes first.
[[nodiscard]] int CompareAddressEntries(const CContactNumber& a, const CContactNumber& b, const AddressSortKeys& keys);

// Whether the entry belongs to nobody (no owner, or the unnamed group).
[[nodiscard]] bool IsUnassignedEntry(const CContactNumber& entry);
// In contacts view, whether the row stands for its contact (a named owner).
[[nodiscard]] bool IsContactRow(const CContactNumber& entry, int viewMode);
// The name a row shows in the second column.
[[nodiscard]] std::string DisplayedName(const CContactNumber& entry, int viewMode);
// The first five characters of the row's sort key for the type-ahead
// search, as UTF-8 (the entries' texts are ANSI).
[[nodiscard]] std::string TypeAheadKey(const CContactNumber& entry, const AddressSortKeys& keys);

}  // namespace dravinsel
