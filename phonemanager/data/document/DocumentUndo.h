#pragma once
// CDocumentUndo: the document's one-level undo copy: deep copies of the
// contacts, the calendar and the messages, taken before imports, restores
// and edits, and put back whole by Undo. Messages are in it too, so that an
// import or restore that replaced them can be taken back.
//
// Failure modes: none; Restore without a snapshot changes nothing (false).
#include <memory>
#include <vector>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel {

using ContactList = std::vector<std::unique_ptr<CContact>>;
using MessageList = std::vector<std::unique_ptr<CMessageRecord>>;
using CalendarList = std::vector<std::unique_ptr<CCalendarItem>>;

[[nodiscard]] ContactList CopyContacts(const ContactList& from);
[[nodiscard]] MessageList CopyMessages(const MessageList& from);
[[nodiscard]] CalendarList CopyCalendar(const CalendarList& from);

class CDocumentUndo {
 public:
  void Take(const ContactList& contacts, const CalendarList& calendar, const MessageList& messages);
  void Drop();
  [[nodiscard]] bool IsPresent() const { return present_; }
  // Replaces the three lists by copies of the snapshot, which stays.
  bool Restore(ContactList& contacts, CalendarList& calendar, MessageList& messages) const;

 private:
  bool present_ = false;
  ContactList contacts_;
  CalendarList calendar_;
  MessageList messages_;
};

}  // namespace dravinsel
