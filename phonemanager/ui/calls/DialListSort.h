#pragma once
// The order of the call lists' rows: a comparison of two journal records by
// the list's sort column and that column's mode, ties by date.
//
//   column 0 type     mode 0 completed calls first, 1 not completed first,
//                     any other value leaves the order to the dates
//   column 1 date     flag 0 newest first, 1 oldest first
//   column 2 number   flag 0 ascending, 1 descending (bytes, case counts)
//   column 3 comment  flag 0 ascending, 1 descending (the summaries,
//                     without regard to case)
//
// A tie on columns 0, 2 and 3 is settled by the date column's rule.
#include <array>

namespace dravinsel {

class CCallJournalRecord;

struct DialSortKeys {
  int column = 1;
  std::array<int, 4> modes{};  // type mode, date, number and comment flags
};

// Negative when a comes first, positive when b does, 0 when equal.
[[nodiscard]] int CompareCallRecords(const CCallJournalRecord& a, const CCallJournalRecord& b,
                                     const DialSortKeys& keys);
// A click on the sort column's header: 1 becomes 0, any other value + 1.
[[nodiscard]] int NextDialSortMode(int mode);
// The header picture of the sort column: type mode + 1; 6 for a flag of 1
// on the other columns, else 0.
[[nodiscard]] int DialSortImage(const DialSortKeys& keys);

}  // namespace dravinsel
