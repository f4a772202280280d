#pragma once
// How the message lists order their rows: the comparison of two message
// records by the sort column, with the directions and the type mode the
// list keeps. Pure functions of the records, so that every column, mode and
// direction can be checked as a table.
//
// Columns: 0 type, 1 date and time, 2 correspondent number, 3 message text;
// -1 leaves the rows in the document's order. Date, number and text
// directions are 0 (ascending; for the date, the newest first) or 1. The
// type mode 0 to 3 orders the type categories (unread or draft 0, read or
// sent 1, pending action 2) as 0-1-2, 1-0-2, 2-1-0 or 2-0-1; records of one
// category are ordered by their storage (computer, SIM, phone) the same way.
// Ties of the type, number and text columns fall back to the date.
#include <string>

namespace dravinsel {

class CMessageRecord;

namespace msgsortcol {
inline constexpr int kNone = -1;
inline constexpr int kType = 0;
inline constexpr int kDate = 1;
inline constexpr int kNumber = 2;
inline constexpr int kText = 3;
inline constexpr int kCount = 4;
}  // namespace msgsortcol

struct MessageSortKeys {
  int column = msgsortcol::kDate;
  int dateDirection = 0;
  int numberDirection = 0;
  int textDirection = 0;
  int typeMode = 0;
  bool received = true;  // the received list (the categories of read and unread)
};

// Negative when a comes first.
[[nodiscard]] int CompareMessages(const CMessageRecord& a, const CMessageRecord& b, const MessageSortKeys& keys);
// 0 for equal dates; with direction 0 the newer first, with 1 the older.
[[nodiscard]] int CompareMessagesByDate(const CMessageRecord& a, const CMessageRecord& b, int direction);
[[nodiscard]] int CompareMessagesByType(const CMessageRecord& a, const CMessageRecord& b, int mode, bool received);
// The type category of a record in the received or the sent list.
[[nodiscard]] int MessageTypeCategory(const CMessageRecord& message, bool received);
// The header picture of the sort column: type mode + 1 for the type column,
// 6 for a descending column, 0 otherwise.
[[nodiscard]] int MessageSortHeaderImage(const MessageSortKeys& keys);

}  // namespace dravinsel
