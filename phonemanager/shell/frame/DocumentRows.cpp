/*
 * Turns the document's messages and calendar items into plain tables of text for the report lists.
 * RowsForTab picks one of two builders by the kind of tab, and each builder sets the columns first
 * and then adds a row for every record that matches. The document is only read, and the rows refer
 * back to its records by address.
 */
#include "phonemanager/shell/frame/DocumentRows.h"

#include <cstdio>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/clock/SystemTime.h"

namespace dravinsel {
namespace {

// The number is a plain address without ownership. It is good only while the record exists, so
// rows must be built again once a record has been removed.
std::uint64_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

std::string DateTimeText(const plat::SystemTime& t) {
  // Year 0 stands for a time that was not set and gives an empty cell.
  if (t.year == 0) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

void Messages(const CGSMSyncDoc& document, bool received, DocumentRows& out) {
  out.columns = {received ? "From" : "To", "Date", "Message", "Memory"};
  out.widths = {140, 130, 320, 80};
  for (const auto& message : document.messages()) {
    if (message->IsReceived() != received) continue;
    const int memory = message->memory;
    // Memory 1 reads "SIM", 2 reads "Phone", and any other value reads "Computer".
    out.rows.push_back({{message->number(), message->FormatDateTime(0, true), message->GetDisplayText(),
                         memory == 1 ? "SIM" : memory == 2 ? "Phone" : "Computer"},
                        Address(message.get())});
  }
}

void Calendar(const CGSMSyncDoc& document, int kind, DocumentRows& out) {
  const bool tasks = kind == CCalendarItem::kTask;
  // Headings, widths and the texts of each row must agree in number and order: two for tasks,
  // three for events.
  out.columns = tasks ? std::vector<std::string>{"Task", "Due"} : std::vector<std::string>{"Event", "Start", "End"};
  out.widths = tasks ? std::vector<int>{320, 140} : std::vector<int>{320, 140, 140};
  for (const auto& item : document.calendar()) {
    if (item->kind != kind) continue;
    DocumentRow row;
    row.texts.push_back(item->GetDisplaySummary());
    if (tasks) {
      // A task without a due date still gets an empty text, so that its row keeps two cells.
      row.texts.push_back(item->hasDue ? DateTimeText(item->due) : std::string());
    } else {
      row.texts.push_back(DateTimeText(item->start));
      row.texts.push_back(DateTimeText(item->end));
    }
    row.data = Address(item.get());
    out.rows.push_back(std::move(row));
  }
}

}  // namespace

DocumentRows RowsForTab(const CGSMSyncDoc& document, int kind) {
  DocumentRows out;
  switch (kind) {
    case tabkind::kReceived: Messages(document, true, out); break;
    case tabkind::kSent: Messages(document, false, out); break;
    case tabkind::kEvents: Calendar(document, CCalendarItem::kEvent, out); break;
    case tabkind::kTasks: Calendar(document, CCalendarItem::kTask, out); break;
    // Other kinds return a table without columns or rows.
    default: break;
  }
  return out;
}

}  // namespace dravinsel
