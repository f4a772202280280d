/*
 * Turns the name of a message field into its text and measures how wide such texts can get. A name
 * is first resolved to an index. Dates, the time and the number are then answered directly, while
 * the other fields go through the document's entry for the recipient's number and, for contact
 * fields, that entry's owner. ValuesFor wraps this path in a function that can outlive the object.
 * The width methods read contacts through the same helper as the expansion, so both see the same
 * texts.
 */
#include "phonemanager/data/document/InsertionFieldValues.h"

#include <algorithm>
#include <array>
#include <memory>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendar/CalendarTimeText.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/contacts/TextConv.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "platform/clock/Clock.h"

namespace dravinsel {
namespace {

// The fields in the order of the table's entries.
enum Field { kLongDate, kShortDate, kTime, kRecipient, kNumber, kFirst, kLast, kCompanyField, kAddressField, kEmailField };

// The index is used as a Field value, so the enum and the table's entries must keep the same
// order: a match at index 3 is taken as kRecipient. The table is built on the first call and
// shared afterwards. Names must match exactly, including case; -1 means no such field.
int FieldIndex(std::string_view name) {
  static const CInsertionFieldTable kNames;
  if (name.empty()) return -1;
  const auto& entries = kNames.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int Characters(std::string_view text) { return static_cast<int>(CTextConv(text).GetWide().size()); }

std::string ContactText(const CContact& contact, int kind) {
  switch (kind) {
    case CInsertionFieldValues::kFirstName:
      return contact.GetFirstName();
    case CInsertionFieldValues::kLastName:
      return contact.GetLastName();
    case CInsertionFieldValues::kCompany:
      return contact.GetCompany();
    case CInsertionFieldValues::kAddress:
      return contact.GetAddress1Text();
    case CInsertionFieldValues::kEmail:
      return contact.GetEmail();
    default:
      return {};
  }
}

}  // namespace

std::string CInsertionFieldValues::ExpandInsertionField(std::string_view name, const CMessageRecord* record,
                                                        std::string_view number) const {
  return ExpandInsertionField(name, record, number, plat::LocalNow());
}

std::string CInsertionFieldValues::ExpandInsertionField(std::string_view name, const CMessageRecord* record,
                                                        std::string_view number, const plat::SystemTime& now) const {
  const int field = FieldIndex(name);
  if (field < 0) return {};
  // A given record wins over `number`, even when the record's own number is empty.
  const std::string recipient = record != nullptr ? record->number() : std::string(number);
  switch (field) {
    case kLongDate:
      return FormatLocaleDate(now, false, CalendarDateFlags::kLongDate);
    case kShortDate:
      return FormatLocaleDate(now, false, CalendarDateFlags::kShortDate);
    case kTime:
      return FormatLocaleClock(now, CalendarTimeFlags::kForce24Hour);
    case kNumber:
      return recipient;
    default:
      break;
  }
  // Dates, the time and the bare number have returned by now, so the document is searched only for
  // fields that need an entry.
  const CContactNumber* entry = document_.FindNumber(recipient);
  if (field == kRecipient) return entry != nullptr && !entry->GetName().empty() ? entry->GetName() : recipient;
  if (entry == nullptr || entry->GetOwner() == nullptr) return {};
  // The last five Field values run in the order of the contact kinds, so a subtraction maps one to
  // the other: kCompanyField is 7 and kFirst is 5, which gives 2, kCompany.
  return ContactText(*entry->GetOwner(), field - kFirst);
}

CMessageRecord::FieldValue CInsertionFieldValues::ValuesFor(const CMessageRecord& record,
                                                            std::optional<plat::SystemTime> now) const {
  // The function keeps the document, not this object: a manager may hand it
  // out from a temporary.
  const CGSMSyncDoc* document = &document_;
  // Copied so that the function stays usable after the record is gone; it passes a null record and
  // lets this number decide.
  const std::string number = record.number();
  return [document, number, now](std::string_view name) {
    return CInsertionFieldValues(*document).ExpandInsertionField(name, nullptr, number,
                                                                 now.value_or(plat::LocalNow()));
  };
}

int CInsertionFieldValues::GetMaxContactFieldLength(int kind) const {
  int longest = 0;
  for (const std::unique_ptr<CContact>& contact : document_.contacts()) {
    longest = std::max(longest, Characters(ContactText(*contact, kind)));
  }
  return longest;
}

CInsertionFieldTable::Limits CInsertionFieldValues::FieldLimits(const PhonebookLimits& limits) const {
  CInsertionFieldTable::Limits out;
  out.longDateWidth = LongestLongDate();
  out.simNameLength = limits.simMaxName;
  out.phoneNameLength = limits.phoneMaxName;
  out.simNumberLength = limits.simMaxNumber;
  out.phoneNumberLength = limits.phoneMaxNumber;
  // Without contacts the five contact widths keep the defaults of Limits.
  if (!document_.IsManageUsers()) return out;
  out.firstName = GetMaxContactFieldLength(kFirstName);
  out.lastName = GetMaxContactFieldLength(kLastName);
  out.company = GetMaxContactFieldLength(kCompany);
  out.address = GetMaxContactFieldLength(kAddress);
  out.email = GetMaxContactFieldLength(kEmail);
  return out;
}

int CInsertionFieldValues::LongestLongDate() {
  // Every day of a leap year: each month name with a two-digit day, each
  // weekday name; a four-digit year like every year of this program's time.
  plat::SystemTime day{};
  day.year = 2000;
  int longest = 0;
  static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int weekday = 6;  // 1 January 2000 was a Saturday
  for (int month = 1; month <= 12; ++month) {
    for (int d = 1; d <= kDays[static_cast<std::size_t>(month - 1)]; ++d) {
      day.month = static_cast<std::uint16_t>(month);
      day.day = static_cast<std::uint16_t>(d);
      day.dayOfWeek = static_cast<std::uint16_t>(weekday);
      // Sunday counts as 0, so the weekday wraps after Saturday: 1 January gets 6, 2 January gets
      // 0.
      weekday = (weekday + 1) % 7;
      longest = std::max(longest, Characters(FormatLocaleDate(day, false, CalendarDateFlags::kLongDate)));
    }
  }
  return longest;
}

}  // namespace dravinsel
