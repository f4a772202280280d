/*
 * Orders message records for the lists and picks the header picture that shows the order.
 * CompareMessages dispatches on the sort column and settles ties of type, number and text by date.
 * The functions keep no state, so a result depends on the records and keys alone.
 */
#include "phonemanager/ui/messages/MessageListSort.h"

#include <algorithm>

#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel {
namespace {

// The rank of a category or storage value (0, 1, 2) under a type mode.
constexpr int kTypeModeRanks[4][3] = {
    {0, 1, 2},  // 0, 1, 2
    {1, 0, 2},  // 1, 0, 2
    {2, 1, 0},  // 2, 1, 0
    {1, 2, 0},  // 2, 0, 1
};

// The table gives the position of each value, not the sequence: mode 3 ranks 0, 1, 2 as 1, 2, 0,
// so value 2 comes first. Clamping keeps a mode or storage value out of range from reading outside
// the table.
int TypeModeRank(int mode, int value) {
  mode = std::clamp(mode, 0, 3);
  value = std::clamp(value, 0, 2);
  return kTypeModeRanks[mode][value];
}

int MessageOrderSign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Byte order, as the lists compare numbers and texts.
int CompareBytes(const std::string& a, const std::string& b, int direction) {
  // Bytes, not numeric values, decide, so "10" sorts before "9".
  const int order = MessageOrderSign(a.compare(b));
  return direction == 1 ? -order : order;
}

}  // namespace

int MessageTypeCategory(const CMessageRecord& message, bool received) {
  // A pending action outranks the status, in both lists.
  if (message.pendingAction != 0) return 2;
  if (received) return message.status == 1 ? 1 : 0;
  return message.status == 2 ? 0 : 1;
}

int CompareMessagesByDate(const CMessageRecord& a, const CMessageRecord& b, int direction) {
  if (a.timeStamp == b.timeStamp) return 0;
  // With direction 0, stamps 200 and 100 give -1, so the later one leads.
  const int newerFirst = a.timeStamp > b.timeStamp ? -1 : 1;
  return direction == 1 ? -newerFirst : newerFirst;
}

int CompareMessagesByType(const CMessageRecord& a, const CMessageRecord& b, int mode, bool received) {
  int va = MessageTypeCategory(a, received);
  int vb = MessageTypeCategory(b, received);
  if (va == vb) {
    // Within one category the storage value goes through the same mode table as the category did.
    va = a.memory;
    vb = b.memory;
    if (va == vb) return 0;
  }
  return MessageOrderSign(TypeModeRank(mode, va) - TypeModeRank(mode, vb));
}

int CompareMessages(const CMessageRecord& a, const CMessageRecord& b, const MessageSortKeys& keys) {
  int order = 0;
  switch (keys.column) {
    case msgsortcol::kType: order = CompareMessagesByType(a, b, keys.typeMode, keys.received); break;
    case msgsortcol::kDate: return CompareMessagesByDate(a, b, keys.dateDirection);
    case msgsortcol::kNumber: order = CompareBytes(a.number(), b.number(), keys.numberDirection); break;
    case msgsortcol::kText: order = CompareBytes(a.GetDisplayText(), b.GetDisplayText(), keys.textDirection); break;
    default: return 0;
  }
  // The tie uses the date column's own direction, whatever the direction of the sort column.
  return order != 0 ? order : CompareMessagesByDate(a, b, keys.dateDirection);
}

int MessageSortHeaderImage(const MessageSortKeys& keys) {
  switch (keys.column) {
    case msgsortcol::kType: return std::clamp(keys.typeMode, 0, 3) + 1;
    case msgsortcol::kDate: return keys.dateDirection == 1 ? 6 : 0;
    case msgsortcol::kNumber: return keys.numberDirection == 1 ? 6 : 0;
    case msgsortcol::kText: return keys.textDirection == 1 ? 6 : 0;
    default: return 0;
  }
}

}  // namespace dravinsel
