/*
 * Deep-copies the document's contact, calendar and message lists into one snapshot and copies them
 * back on request. Both directions copy, so snapshot and live lists share no element, and pointers
 * to live items dangle after a restore.
 */
#include "phonemanager/data/document/DocumentUndo.h"

namespace dravinsel {

ContactList CopyContacts(const ContactList& from) {
  ContactList out;
  out.reserve(from.size());
  for (const auto& c : from) {
    auto copy = std::make_unique<CContact>();
    copy->CopyFrom(*c);
    out.push_back(std::move(copy));
  }
  return out;
}

MessageList CopyMessages(const MessageList& from) {
  MessageList out;
  out.reserve(from.size());
  for (const auto& m : from) out.push_back(std::make_unique<CMessageRecord>(*m));
  return out;
}

CalendarList CopyCalendar(const CalendarList& from) {
  CalendarList out;
  out.reserve(from.size());
  for (const auto& item : from) out.push_back(std::make_unique<CCalendarItem>(*item));
  return out;
}

void CDocumentUndo::Take(const ContactList& contacts, const CalendarList& calendar, const MessageList& messages) {
  contacts_ = CopyContacts(contacts);
  calendar_ = CopyCalendar(calendar);
  messages_ = CopyMessages(messages);
  // Set only after all three copies succeeded: if one throws after a Drop, Restore still refuses
  // the half-filled snapshot.
  present_ = true;
}

void CDocumentUndo::Drop() {
  contacts_.clear();
  calendar_.clear();
  messages_.clear();
  present_ = false;
}

bool CDocumentUndo::Restore(ContactList& contacts, CalendarList& calendar, MessageList& messages) const {
  if (!present_) return false;
  contacts = CopyContacts(contacts_);
  calendar = CopyCalendar(calendar_);
  messages = CopyMessages(messages_);
  return true;
}

}  // namespace dravinsel
