#pragma once
// The rows the tab view's lists show of the document, one function per kind
// of tab: column headings, and per row its texts and the address of the
// record it shows (the item data of the list row). The message lists of
// their own issue replace these report lists; until then those tabs show
// the document's records through them. The address book, the calendar and
// the call tabs have their own lists (phonemanager/ui/lists, calendarui,
// ui/calls): they get no rows here.
#include <cstdint>
#include <string>
#include <vector>

namespace dravinsel {

class CGSMSyncDoc;

// The document's current tab values (the call tabs have 5 and 6 of their
// own, so that they are reachable beside the calendar tabs).
namespace tabkind {
inline constexpr int kAddressBook = 0;
inline constexpr int kReceived = 1;
inline constexpr int kSent = 2;
inline constexpr int kEvents = 3;
inline constexpr int kTasks = 4;
inline constexpr int kIncomingCalls = 5;
inline constexpr int kOutgoingCalls = 6;
inline constexpr int kCount = 7;
}  // namespace tabkind

struct DocumentRow {
  std::vector<std::string> texts;
  std::uint64_t data = 0;  // the record's address
};

struct DocumentRows {
  std::vector<std::string> columns;
  std::vector<int> widths;
  std::vector<DocumentRow> rows;
};

[[nodiscard]] DocumentRows RowsForTab(const CGSMSyncDoc& document, int kind);

}  // namespace dravinsel
