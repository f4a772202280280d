// The mail client's contacts, appointments and tasks (Extended MAPI
// properties, through CMapiLoader) as contacts and calendar items.
#include <array>
#include <string_view>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/exchange/ExchangeImport.h"
#include "platform/clock/TimeZone.h"
#include "platform/mapi/MailMessage.h"
#include "platform/text/CaseMapping.h"

namespace dravinsel {

namespace {

using namespace plat::mapi;

// Several rows may share a type, and their order then sets the ordinals: a business number gets
// the plain main label and a primary number ordinal 2. If the business number is missing, the
// primary one takes the plain label.
struct MailNumberProperty {
  int type;
  PropTag tag;
};

// The phone number properties in the order they are read.
constexpr std::array<MailNumberProperty, 17> kMailNumberProperties = {{
    {numtype::kMain, PR_BUSINESS_TELEPHONE_NUMBER},
    {numtype::kMain, PR_PRIMARY_TELEPHONE_NUMBER},
    {numtype::kMobile, PR_MOBILE_TELEPHONE_NUMBER},
    {numtype::kMobile, PR_CAR_TELEPHONE_NUMBER},
    {numtype::kMobile, PR_PAGER_TELEPHONE_NUMBER},
    {numtype::kMobile, PR_RADIO_TELEPHONE_NUMBER},
    {numtype::kAssistant, PR_ASSISTANT_TELEPHONE_NUMBER},
    {numtype::kSwitchboard, PR_BUSINESS2_TELEPHONE_NUMBER},
    {numtype::kSwitchboard, PR_ISDN_NUMBER},
    {numtype::kSwitchboard, PR_CALLBACK_TELEPHONE_NUMBER},
    {numtype::kSwitchboard, PR_OTHER_TELEPHONE_NUMBER},
    {numtype::kSwitchboard, PR_TELEX_NUMBER},
    {numtype::kHome, PR_HOME_TELEPHONE_NUMBER},
    {numtype::kHome, PR_HOME2_TELEPHONE_NUMBER},
    {numtype::kMainFax, PR_BUSINESS_FAX_NUMBER},
    {numtype::kMainFax, PR_PRIMARY_FAX_NUMBER},
    {numtype::kHomeFax, PR_HOME_FAX_NUMBER},
}};

struct MailAddressProperties {
  PropTag street, postalCode, city, region, country;
};
// Filled by position as street, postal code, city, region, country; two tags exchanged here would
// still compile and put text in the wrong field.
constexpr MailAddressProperties kMailBusinessAddress = {
    PR_BUSINESS_ADDRESS_STREET, PR_BUSINESS_ADDRESS_POSTAL_CODE, PR_BUSINESS_ADDRESS_CITY,
    PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE, PR_BUSINESS_ADDRESS_COUNTRY};
constexpr MailAddressProperties kMailHomeAddress = {PR_HOME_ADDRESS_STREET, PR_HOME_ADDRESS_POSTAL_CODE,
                                                    PR_HOME_ADDRESS_CITY, PR_HOME_ADDRESS_STATE_OR_PROVINCE,
                                                    PR_HOME_ADDRESS_COUNTRY};

constexpr int kMailAddressWork = 1;
constexpr int kMailAddressHome = 2;

// The whole class is compared, apart from case, so a longer class that merely begins with the
// expected one does not match.
bool IsMailClass(std::string_view value, std::string_view expected) {
  return plat::AnsiEqualNoCase(value, expected);
}

// A time of the mail system (UTC) in local time; the zero time when absent
// or not a time.
plat::SystemTime MailLocalTime(std::optional<plat::FileTime> utc) {
  // A missing value, a failed shift to local time and a failed split into date and time all end as
  // the zero time, so callers need no error path.
  if (!utc) return plat::SystemTime{};
  const std::optional<plat::FileTime> local = plat::UtcToLocal(*utc);
  if (!local) return plat::SystemTime{};
  return plat::ToSystemTime(*local).value_or(plat::SystemTime{});
}

}  // namespace

// Sends an item on by its message class, and only if the tab can take it: contacts on the address
// book, appointments and tasks on either calendar tab. A message without a class reads as empty
// text and is refused.
bool CExchangeImport::ImportMailItem(const MailMessage& message, int tab) {
  if (mapi_ == nullptr) return false;
  const std::string itemClass = mapi_->GetStringProperty(message, PR_MESSAGE_CLASS).value_or("");
  if (IsMailClass(itemClass, "IPM.CONTACT")) {
    return tab == exchangetab::kAddressBook && ImportMailContact(message);
  }
  if (IsMailClass(itemClass, "IPM.APPOINTMENT") || IsMailClass(itemClass, "IPM.TASK")) {
    return (tab == exchangetab::kEvents || tab == exchangetab::kTasks) && ImportMailCalendarItem(message, tab);
  }
  return false;
}

// The class is tested again because this can be called without ImportMailItem. Fields are gathered
// in a local contact and numbers in a separate list, as TakeIncomingContact expects; the result is
// true once the item was read, even if that contact is then not kept.
bool CExchangeImport::ImportMailContact(const MailMessage& message) {
  if (mapi_ == nullptr || !IsMailClass(mapi_->GetStringProperty(message, PR_MESSAGE_CLASS).value_or(""), "IPM.CONTACT")) {
    return false;
  }
  // An absent property reads as empty text, so the code below tests for emptiness instead of
  // presence.
  auto text = [&](PropTag tag) { return mapi_->GetStringProperty(message, tag).value_or(""); };
  host_.BringMainWindowToFront();

  CContact fields;
  fields.SetText(ContactField::FirstName, text(PR_GIVEN_NAME));
  fields.SetText(ContactField::LastName, text(PR_SURNAME));
  fields.SetText(ContactField::FullName, text(PR_DISPLAY_NAME));
  fields.SetText(ContactField::Url, text(PR_BUSINESS_HOME_PAGE));
  fields.SetBirthday(MailLocalTime(mapi_->GetTimeProperty(message, PR_BIRTHDAY)));
  fields.SetText(ContactField::Company, text(PR_COMPANY_NAME));
  // The comment, whole: the mail stores here give plain comments and no
  // rich-text body (whose conversion alone was cut to a field's length).
  fields.SetText(ContactField::Comment, text(PR_COMMENT));

  // E-mail addresses: the address set's named properties, else the scan of
  // the item's own property identifiers for an "SMTP" type followed by its
  // address.
  const auto first = mapi_->GetNamedPropertyTag(message, PSETID_Address, kLidEmail1Address);
  // What counts below is whether a tag was found; a tag with an empty value still prevents the
  // scan for that address.
  const auto second = mapi_->GetNamedPropertyTag(message, PSETID_Address, kLidEmail2Address);
  std::string email1 = first ? text(*first) : "";
  std::string email2 = second ? text(*second) : "";
  // Shared by both calls of scanSmtp, so the second search goes on behind the first find instead
  // of returning the same address. Identifiers from 0x8000 up are those MAPI gives to named
  // properties.
  std::uint16_t scan = 0x8000;
  auto scanSmtp = [&]() -> std::string {
    for (; scan <= 0x80AE; ++scan) {
      if (text(PropTagOf(scan, PT_STRING8)) == "SMTP") {
        const std::uint16_t next = scan + 1;
        // Steps over the type and its address: with "SMTP" at 0x8005 the address is read from
        // 0x8006 and the next search starts at 0x8007.
        scan += 2;
        return text(PropTagOf(next, PT_STRING8));
      }
    }
    return {};
  };
  // The scan runs only when the first address has no tag. If just the second lacks one, it stays
  // empty, as the scan could find the first address again.
  if (!first) {
    email1 = scanSmtp();
    if (!second) email2 = scanSmtp();
  }
  fields.SetText(ContactField::Email, email1);
  fields.SetText(ContactField::Email2, email2);

  // Addresses: the business address first, then the home address.
  auto hasAddress = [&](const MailAddressProperties& a) {
    // One filled field is enough, so an address holding only a country is taken.
    for (PropTag tag : {a.street, a.postalCode, a.city, a.region, a.country}) {
      if (!text(tag).empty()) return true;
    }
    return false;
  };
  auto setAddress = [&](const MailAddressProperties& a, bool second) {
    fields.SetText(second ? ContactField::Street2 : ContactField::Street, text(a.street));
    fields.SetText(second ? ContactField::PostalCode2 : ContactField::PostalCode, text(a.postalCode));
    fields.SetText(second ? ContactField::City2 : ContactField::City, text(a.city));
    fields.SetText(second ? ContactField::Region2 : ContactField::Region, text(a.region));
    fields.SetText(second ? ContactField::Country2 : ContactField::Country, text(a.country));
  };
  // Keeps the first slot from staying empty: with only a home address, that address goes to the
  // first slot with the home type; with both, it goes to the second.
  bool firstTaken = false;
  if (hasAddress(kMailBusinessAddress)) {
    setAddress(kMailBusinessAddress, false);
    fields.SetAddress1Type(kMailAddressWork);
    firstTaken = true;
  }
  if (hasAddress(kMailHomeAddress)) {
    setAddress(kMailHomeAddress, firstTaken);
    if (firstTaken) {
      fields.SetAddress2Type(kMailAddressHome);
    } else {
      fields.SetAddress1Type(kMailAddressHome);
    }
  }

  std::vector<std::pair<int, std::string>> numbers;
  for (const MailNumberProperty& p : kMailNumberProperties) {
    std::string number = text(p.tag);
    // Empty numbers are left out here, so they use up neither an ordinal nor a free place.
    if (!number.empty()) numbers.emplace_back(p.type, std::move(number));
  }
  TakeIncomingContact(fields, numbers);
  return true;
}

// Builds the item from named properties, whose tags must be looked up for each message, and passes
// it to the same review as items from vCalendar text.
bool CExchangeImport::ImportMailCalendarItem(const MailMessage& message, int tab) {
  if (mapi_ == nullptr) return false;
  const std::string itemClass = mapi_->GetStringProperty(message, PR_MESSAGE_CLASS).value_or("");
  if (!IsMailClass(itemClass, "IPM.APPOINTMENT") && !IsMailClass(itemClass, "IPM.TASK")) return false;
  // The tab decides the kind, not the message class: an appointment dropped on the task tab
  // becomes a task.
  const int kind = tab == exchangetab::kEvents ? CCalendarItem::kEvent : CCalendarItem::kTask;
  auto item = std::make_unique<CCalendarItem>(kind);
  auto named = [&](const plat::GUID& set, std::uint32_t lid, std::uint16_t type) -> std::optional<PropTag> {
    const auto tag = mapi_->GetNamedPropertyTag(message, set, lid);
    if (!tag) return std::nullopt;
    // The lookup supplies the identifier; the type half of the tag is set to the one the following
    // read asks for.
    return ChangePropType(*tag, type);
  };
  item->summary = mapi_->GetStringProperty(message, PR_NORMALIZED_SUBJECT).value_or("");
  // Start, end and location come from the appointment set whatever the class, so a task without
  // them gets zero times.
  if (auto tag = named(PSETID_Appointment, kLidAppointmentStart, PT_SYSTIME)) {
    item->start = MailLocalTime(mapi_->GetTimeProperty(message, *tag));
  } else {
    item->start = plat::SystemTime{};
  }
  if (auto tag = named(PSETID_Appointment, kLidAppointmentEnd, PT_SYSTIME)) {
    item->end = MailLocalTime(mapi_->GetTimeProperty(message, *tag));
  } else {
    item->end = plat::SystemTime{};
  }
  if (auto tag = named(PSETID_Appointment, kLidLocation, PT_STRING8)) {
    item->location = mapi_->GetStringProperty(message, *tag).value_or("");
  }
  item->created = MailLocalTime(mapi_->GetTimeProperty(message, PR_CREATION_TIME));

  const auto reminderTag = named(PSETID_Common, kLidReminderSet, PT_BOOLEAN);
  // A missing tag and a missing value both count as no reminder.
  const bool reminder = reminderTag && mapi_->GetBoolProperty(message, *reminderTag).value_or(false);
  if (reminder) {
    const auto signalTag = named(PSETID_Common, kLidReminderSignalTime, PT_SYSTIME);
    const plat::SystemTime signal =
        signalTag ? MailLocalTime(mapi_->GetTimeProperty(message, *signalTag)) : plat::SystemTime{};
    item->alarmOn = true;
    // The item's own repeat count is handed back unchanged; only the time and the snooze interval
    // are new. Without a signal time the alarm gets the zero time.
    item->SetAlarm(signal, item->alarmRepeatCount, CCalendarItem::DefaultSnoozeInterval());
  } else {
    item->alarmOn = false;
  }
  // Follows the kind chosen above, so a task dropped on the event tab has no due date looked up.
  if (auto tag = kind == CCalendarItem::kTask ? named(PSETID_Task, kLidTaskDueDate, PT_SYSTIME) : std::nullopt) {
    if (auto due = mapi_->GetTimeProperty(message, *tag)) {
      item->hasDue = true;
      // Not shifted to local time, unlike start and end: a task's due date is stored as a local
      // date, and a shift could move midnight to the day before.
      item->due = plat::ToSystemTime(*due).value_or(plat::SystemTime{});
    }
  }
  // The plain body, whole, as when no rich-text conversion is at hand.
  item->description = mapi_->GetStringProperty(message, PR_BODY).value_or("");
  // Summary and description must be set by now, because an item lacking both is shown even when
  // the rest are accepted unasked.
  TakeCalendarItem(std::move(item), tab);
  // True tells that an item was read; the user may still have refused it.
  return true;
}

}  // namespace dravinsel
