#pragma once
// CInsertionFieldValues: what the insertion fields of a message ("[Recipient]",
// "[Date (long format)]" ...) stand for, taken from the document, and the
// widths of the field table that the synchronisation manager loads at every
// connection. The manager answers ISyncManager::InsertionFieldValues with
// ValuesFor and fills its CInsertionFieldTable with FieldLimits.
//
//   CInsertionFieldValues values(document);
//   table.LoadInsertionFields(values.FieldLimits(GetPhonebookLimits()));
//   std::string text = message.ExpandFields(values.ValuesFor(message));
//
// Values (ExpandInsertionField): the recipient's number is the record's, or
// the number given without a record; its entry is the first of the
// document with that number (CGSMSyncDoc::FindNumber).
//  - "Date (long format)", "Date (short format)": today in the locale's long
//    and short date forms; "Time": now, 24-hour form with seconds;
//  - "Recipient": the entry's name, or the number when no entry has it (or
//    the entry has no name);
//  - "Number": the number;
//  - the five contact fields: that text of the contact owning the entry;
//    empty without an entry.
// An unknown or empty name gives an empty text.
//
// Widths: the longest first name, last name, company, first address text
// and e-mail of the document's contacts (0 while the document does not
// group numbers into contacts), the larger SIM or phone name and number
// lengths of the last connection (-1 unknown), and the longest long date the
// locale writes (measured over every day of a year, so every month and
// weekday name counts). Lengths are in characters (UTF-16 units).
//
// The document must outlive the object and the value functions it hands
// out (they hold the document, not the object). Failure modes: none.
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/messages/InsertionFieldTable.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/clock/SystemTime.h"

namespace dravinsel {

class CGSMSyncDoc;

class CInsertionFieldValues {
 public:
  // Field kinds of GetMaxContactFieldLength.
  static constexpr int kFirstName = 0;
  static constexpr int kLastName = 1;
  static constexpr int kCompany = 2;
  static constexpr int kAddress = 3;
  static constexpr int kEmail = 4;

  explicit CInsertionFieldValues(const CGSMSyncDoc& document) : document_(document) {}

  // The value of field `name` for the recipient, at the local time `now`
  // (the platform clock's when none is given).
  [[nodiscard]] std::string ExpandInsertionField(std::string_view name, const CMessageRecord* record,
                                                 std::string_view number) const;
  [[nodiscard]] std::string ExpandInsertionField(std::string_view name, const CMessageRecord* record,
                                                 std::string_view number, const plat::SystemTime& now) const;
  // The values for `record`'s recipient, as CMessageRecord::ExpandFields
  // takes them: at `now`, or at the time each field is expanded.
  [[nodiscard]] CMessageRecord::FieldValue ValuesFor(const CMessageRecord& record,
                                                     std::optional<plat::SystemTime> now = std::nullopt) const;

  // The longest text of that kind among the document's contacts; 0 for
  // another kind.
  [[nodiscard]] int GetMaxContactFieldLength(int kind) const;
  // Everything CInsertionFieldTable::LoadInsertionFields needs.
  [[nodiscard]] CInsertionFieldTable::Limits FieldLimits(const PhonebookLimits& limits) const;

  // The longest long date the current LC_TIME locale writes, in characters.
  [[nodiscard]] static int LongestLongDate();

 private:
  const CGSMSyncDoc& document_;
};

}  // namespace dravinsel
