/*
 * Compares two call records and works out header state from the sort keys, keeping nothing between
 * calls: the column picks the field, its mode the direction, and the date comparison settles what
 * is left equal.
 */
#include "phonemanager/ui/calls/DialListSort.h"

#include "phonemanager/data/document/CallJournalRecord.h"
#include "platform/text/CaseMapping.h"

namespace dravinsel {
namespace {

int CompareCallDates(const CCallJournalRecord& a, const CCallJournalRecord& b, int flag) {
  if (a.time == b.time) return 0;
  // Equal times were answered above, so the flag only turns the test round: times 5 and 9 give 1
  // with flag 0 and -1 with flag 1.
  const bool aFirst = flag == 0 ? a.time > b.time : a.time < b.time;
  return aFirst ? -1 : 1;
}

// Reduced to -1, 0 or 1, so that negating the result for a descending mode cannot overflow.
int Signed(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

}  // namespace

int CompareCallRecords(const CCallJournalRecord& a, const CCallJournalRecord& b, const DialSortKeys& keys) {
  int result = 0;
  switch (keys.column) {
    case 0:
      if (keys.modes[0] == 0) result = a.state - b.state;
      if (keys.modes[0] == 1) result = b.state - a.state;
      break;
    case 1: return CompareCallDates(a, b, keys.modes[1]);
    case 2:
      result = Signed(a.number.compare(b.number));
      if (keys.modes[2] == 1) result = -result;
      break;
    case 3:
      result = Signed(plat::AnsiCompareNoCase(a.GetSummary(), b.GetSummary()));
      if (keys.modes[3] == 1) result = -result;
      break;
    default: break;
  }
  return result != 0 ? result : CompareCallDates(a, b, keys.modes[1]);
}

int NextDialSortMode(int mode) { return mode == 1 ? 0 : mode + 1; }

int DialSortImage(const DialSortKeys& keys) {
  if (keys.column < 0 || keys.column > 3) return -1;
  const int mode = keys.modes[static_cast<std::size_t>(keys.column)];
  if (keys.column == 0) return mode + 1;
  return mode == 1 ? 6 : 0;
}

}  // namespace dravinsel
