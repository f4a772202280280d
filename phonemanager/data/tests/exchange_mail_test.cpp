// The mail client's items as contacts and calendar items: every property
// of the contact, number, appointment and task tables, the e-mail scan
// when the named properties are missing, items dropped on the wrong tab,
// long bodies, and whole folders read by the platform's mail stores.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/exchange/ExchangeImport.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/ExchangeFakes.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "platform/mapi/MailStore.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

using namespace plat::mapi;
using test::ExchangeOffer;
using test::FakeDocumentSync;
using test::FakeImportHost;

// Builds a UTC time from calendar parts; seconds keep the default of SystemTime. The converted
// value is dereferenced without a check, so pass real dates only.
plat::FileTime MailTestUtc(int y, int mo, int d, int h, int mi) {
  plat::SystemTime t;
  t.year = static_cast<std::uint16_t>(y);
  t.month = static_cast<std::uint16_t>(mo);
  t.day = static_cast<std::uint16_t>(d);
  t.hour = static_cast<std::uint16_t>(h);
  t.minute = static_cast<std::uint16_t>(mi);
  return *plat::ToFileTime(t);
}

// Runs with the time zone set to Paris, so UTC values in mail items and local values in the
// document differ and a missed conversion shows. The zone is declared first, which sets it before
// the document is built and restores it after the document is gone. Imports use the default
// settings, so contacts arrive in host_.review.applied without confirmation.
class MailImportTest : public nuvtest::DataRootFixture {
 protected:
  MailImportTest() {
    if (doc_.IsManageUsers()) (void)doc_.ToggleManageUsers();
  }
  CExchangeImport Import() { return CExchangeImport(doc_, host_, ImportSettings{}, &mapi_); }

  test::ScopedTz paris_{"Europe/Paris"};
  FakeDocumentSync sync_;
  CGSMSyncDoc doc_{&sync_};
  FakeImportHost host_;
  CMapiLoader mapi_;
};

// Fills one item with the contact properties and checks each field it lands in. The business
// address becomes the first address with type 1, and the home address, of which just the city is
// set, becomes the second with type 2.
TEST_F(MailImportTest, EveryContactPropertyAndNumberIsMapped) {
  // Pairs a mail property with the number type it must become. Several properties share a type:
  // car, pager and radio numbers all turn into type 1 like the mobile. The fax numbers come last
  // although their types are 2 and 6, so this order is that of reading and not of type.
  struct MailNumberCase {
    PropTag tag;
    int type;
  };
  // In the order they are read; each number different.
  const std::vector<MailNumberCase> numbers = {
      {PR_BUSINESS_TELEPHONE_NUMBER, 0}, {PR_PRIMARY_TELEPHONE_NUMBER, 0},  {PR_MOBILE_TELEPHONE_NUMBER, 1},
      {PR_CAR_TELEPHONE_NUMBER, 1},      {PR_PAGER_TELEPHONE_NUMBER, 1},    {PR_RADIO_TELEPHONE_NUMBER, 1},
      {PR_ASSISTANT_TELEPHONE_NUMBER, 3}, {PR_BUSINESS2_TELEPHONE_NUMBER, 4}, {PR_ISDN_NUMBER, 4},
      {PR_CALLBACK_TELEPHONE_NUMBER, 4}, {PR_OTHER_TELEPHONE_NUMBER, 4},    {PR_TELEX_NUMBER, 4},
      {PR_HOME_TELEPHONE_NUMBER, 5},     {PR_HOME2_TELEPHONE_NUMBER, 5},    {PR_BUSINESS_FAX_NUMBER, 2},
      {PR_PRIMARY_FAX_NUMBER, 2},        {PR_HOME_FAX_NUMBER, 6},
  };
  MailMessage item;
  // Written in lower case on purpose of the check: the other tests use "IPM.Contact", and both
  // spellings must be taken as a contact.
  item.SetString(PR_MESSAGE_CLASS, "ipm.contact");
  item.SetString(PR_GIVEN_NAME, "Ann");
  item.SetString(PR_SURNAME, "Dupont");
  item.SetString(PR_DISPLAY_NAME, "Ann Dupont");
  item.SetString(PR_COMPANY_NAME, "ACME");
  item.SetString(PR_COMMENT, "Met in Lyon");
  item.SetString(PR_BUSINESS_HOME_PAGE, "https://acme.example/");
  item.SetTime(PR_BIRTHDAY, MailTestUtc(1980, 5, 16, 22, 0));  // local midnight of the 17th in Paris
  item.SetString(PR_BUSINESS_ADDRESS_STREET, "1 Rue de la Paix");
  item.SetString(PR_BUSINESS_ADDRESS_POSTAL_CODE, "75002");
  item.SetString(PR_BUSINESS_ADDRESS_CITY, "Paris");
  item.SetString(PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE, "IDF");
  item.SetString(PR_BUSINESS_ADDRESS_COUNTRY, "France");
  item.SetString(PR_HOME_ADDRESS_CITY, "Lyon");
  item.SetNamed(PSETID_Address, kLidEmail1Address, PT_STRING8, std::string("ann@acme.example"));
  item.SetNamed(PSETID_Address, kLidEmail2Address, PT_STRING8, std::string("ann@home.example"));
  // The index is the tail of the number, so a wrong order shows at once: entry 0 is "+33100000000"
  // and entry 12 is "+331000000012".
  for (std::size_t i = 0; i < numbers.size(); ++i) item.SetString(numbers[i].tag, "+3310000000" + std::to_string(i));

  CExchangeImport import = Import();
  ASSERT_TRUE(import.ImportMailItem(item, exchangetab::kAddressBook));
  ASSERT_EQ(host_.review.applied.size(), 1u);
  const CContact& c = *host_.review.applied[0];
  EXPECT_EQ(c.GetFirstName(), "Ann");
  EXPECT_EQ(c.GetLastName(), "Dupont");
  EXPECT_EQ(c.GetFullName(), "Ann Dupont");
  EXPECT_EQ(c.GetCompany(), "ACME");
  EXPECT_EQ(c.GetComment(), "Met in Lyon");
  EXPECT_EQ(c.GetUrl(), "https://acme.example/");
  EXPECT_EQ(c.GetEmail(), "ann@acme.example");
  EXPECT_EQ(c.GetEmail2(), "ann@home.example");
  EXPECT_EQ(c.GetBirthday().year, 1980);
  EXPECT_EQ(c.GetBirthday().month, 5);
  // 22:00 UTC on the 16th is 0:00 on the 17th only with the summer offset of two hours. Without
  // the conversion the birthday would be a day early.
  EXPECT_EQ(c.GetBirthday().day, 17);
  EXPECT_EQ(c.GetBirthday().hour, 0);
  EXPECT_EQ(c.GetText(ContactField::Street), "1 Rue de la Paix");
  EXPECT_EQ(c.GetText(ContactField::PostalCode), "75002");
  EXPECT_EQ(c.GetText(ContactField::City), "Paris");
  EXPECT_EQ(c.GetText(ContactField::Region), "IDF");
  EXPECT_EQ(c.GetText(ContactField::Country), "France");
  EXPECT_EQ(c.GetAddress1Type(), 1);
  EXPECT_EQ(c.GetText(ContactField::City2), "Lyon");
  EXPECT_EQ(c.GetAddress2Type(), 2);
  // Every number, with its type, in the table's order.
  ASSERT_EQ(c.GetNumberCount(), static_cast<int>(numbers.size()));
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(c.GetNumber(static_cast<int>(i)).GetNumber(), "+3310000000" + std::to_string(i)) << i;
    EXPECT_EQ(c.GetNumber(static_cast<int>(i)).GetNumberType(), numbers[i].type) << i;
  }
}

// Covers two fallbacks. In the full item the home address went to the second place; here it moves
// up to the first but keeps type 2, so the type tells what the address is and not where it stands.
TEST_F(MailImportTest, AddressesAndEmailsWithoutTheirUsualProperties) {
  // A home address alone is the first address; unmapped e-mail names are
  // found by scanning for the "SMTP" address type.
  MailMessage item;
  item.SetString(PR_MESSAGE_CLASS, "IPM.Contact");
  item.SetString(PR_SURNAME, "Scan");
  item.SetString(PR_HOME_ADDRESS_STREET, "5 Home St");
  item.SetString(PR_MOBILE_TELEPHONE_NUMBER, "+33611");
  // The scan works on neighbouring property ids: the type "SMTP" at 0x8040 points to the address
  // at 0x8041, and the pair at 0x8060 and 0x8061 gives the second e-mail.
  item.SetString(PropTagOf(0x8040, PT_STRING8), "SMTP");
  item.SetString(PropTagOf(0x8041, PT_STRING8), "first@example.org");
  item.SetString(PropTagOf(0x8060, PT_STRING8), "SMTP");
  item.SetString(PropTagOf(0x8061, PT_STRING8), "second@example.org");
  CExchangeImport import = Import();
  // Calls the contact import directly, without the choice by message class and tab that
  // ImportMailItem makes.
  ASSERT_TRUE(import.ImportMailContact(item));
  const CContact& c = *host_.review.applied.at(0);
  EXPECT_EQ(c.GetEmail(), "first@example.org");
  EXPECT_EQ(c.GetEmail2(), "second@example.org");
  EXPECT_EQ(c.GetText(ContactField::Street), "5 Home St");
  EXPECT_EQ(c.GetAddress1Type(), 2);
}

// An appointment with fixed times in UTC, so that the tests can state the local result: 9:00 to
// 10:30, with a reminder at 8:45. Only the body varies, which lets a test tell two appointments
// apart or try a long text.
MailMessage MailAppointment(const std::string& body) {
  MailMessage item;
  item.SetString(PR_MESSAGE_CLASS, "IPM.Appointment");
  item.SetString(PR_NORMALIZED_SUBJECT, "Team meeting");
  item.SetNamed(PSETID_Appointment, kLidAppointmentStart, PT_SYSTIME, MailTestUtc(2024, 3, 5, 9, 0));
  item.SetNamed(PSETID_Appointment, kLidAppointmentEnd, PT_SYSTIME, MailTestUtc(2024, 3, 5, 10, 30));
  item.SetNamed(PSETID_Appointment, kLidLocation, PT_STRING8, std::string("Room 4"));
  item.SetTime(PR_CREATION_TIME, MailTestUtc(2024, 2, 1, 8, 0));
  item.SetNamed(PSETID_Common, kLidReminderSet, PT_BOOLEAN, true);
  item.SetNamed(PSETID_Common, kLidReminderSignalTime, PT_SYSTIME, MailTestUtc(2024, 3, 5, 8, 45));
  item.SetString(PR_BODY, body);
  return item;
}

// The tab passed in decides between event and task, while the message class decides whether the
// item fits the tab at all. One importer and one document serve the whole test, so the calendar
// grows from one item to three and the refused items at the end must leave it at three.
TEST_F(MailImportTest, AppointmentsAndTasksByTheTabShown) {
  CExchangeImport import = Import();
  ASSERT_TRUE(import.ImportMailItem(MailAppointment("Agenda"), exchangetab::kEvents));
  ASSERT_EQ(doc_.calendar().size(), 1u);
  const CCalendarItem& event = *doc_.calendar()[0];
  EXPECT_EQ(event.kind, CCalendarItem::kEvent);
  EXPECT_EQ(event.summary, "Team meeting");
  EXPECT_EQ(event.location, "Room 4");
  EXPECT_EQ(event.description, "Agenda");
  // Paris in March: UTC + 1.
  EXPECT_EQ(event.start.hour, 10);
  EXPECT_EQ(event.end.hour, 11);
  EXPECT_EQ(event.end.minute, 30);
  // Creation time and reminder are converted like the start: 8:00 UTC becomes 9:00, and 8:45
  // becomes 9:45.
  EXPECT_EQ(event.created.hour, 9);
  EXPECT_TRUE(event.alarmOn);
  EXPECT_EQ(event.alarmTime.hour, 9);
  EXPECT_EQ(event.alarmTime.minute, 45);
  // The item says nothing about a snooze time, so the nine minutes are supplied by the import.
  EXPECT_EQ(event.snoozeInterval.minute, 9);

  // The same appointment on the task tab is a task, without a due date.
  ASSERT_TRUE(import.ImportMailItem(MailAppointment("Agenda 2"), exchangetab::kTasks));
  ASSERT_EQ(doc_.calendar().size(), 2u);
  EXPECT_EQ(doc_.calendar()[1]->kind, CCalendarItem::kTask);
  EXPECT_FALSE(doc_.calendar()[1]->hasDue);

  // A task's due date is taken as it is stored.
  MailMessage task;
  task.SetString(PR_MESSAGE_CLASS, "IPM.Task");
  task.SetString(PR_NORMALIZED_SUBJECT, "Report");
  // Midnight must stay midnight. Converted like an appointment's start, the due time would become
  // 1:00.
  task.SetNamed(PSETID_Task, kLidTaskDueDate, PT_SYSTIME, MailTestUtc(2024, 3, 10, 0, 0));
  ASSERT_TRUE(import.ImportMailItem(task, exchangetab::kTasks));
  const CCalendarItem& report = *doc_.calendar()[2];
  EXPECT_TRUE(report.hasDue);
  EXPECT_EQ(report.due.day, 10);
  EXPECT_EQ(report.due.hour, 0);
  // Without a reminder property the alarm stays off; the import does not invent one from the due
  // date.
  EXPECT_FALSE(report.alarmOn);

  // A contact on the event tab, an appointment on the address book, and an
  // item of another class import nothing.
  MailMessage contact;
  contact.SetString(PR_MESSAGE_CLASS, "IPM.Contact");
  contact.SetString(PR_SURNAME, "Nobody");
  contact.SetString(PR_MOBILE_TELEPHONE_NUMBER, "+331");
  MailMessage note;
  note.SetString(PR_MESSAGE_CLASS, "IPM.StickyNote");
  EXPECT_FALSE(import.ImportMailItem(contact, exchangetab::kEvents));
  EXPECT_FALSE(import.ImportMailItem(MailAppointment("x"), exchangetab::kAddressBook));
  EXPECT_FALSE(import.ImportMailItem(note, exchangetab::kEvents));
  EXPECT_EQ(doc_.calendar().size(), 3u);
  EXPECT_TRUE(host_.review.applied.empty());
}

// The text has 9995 + 2 + 15000 = 24997 bytes, with the two-byte character at offsets 9995 and
// 9996. Comparing the whole string catches a cut, and also a character split or replaced on the
// way.
TEST_F(MailImportTest, LongBodiesAndCommentsComeInWhole) {
  CExchangeImport import = Import();
  // Past the old field length, with a two-byte character across its edge.
  const std::string body = std::string(9995, 'b') + "\xC3\xA9" + std::string(15000, 'c');
  MailMessage item = MailAppointment(body);
  ASSERT_TRUE(import.ImportMailItem(item, exchangetab::kEvents));
  EXPECT_EQ(doc_.calendar().back()->description, body);
}

// With the mail reader unavailable the import gives up before it talks to the host: not even the
// call that brings the window forward is recorded.
TEST_F(MailImportTest, WithoutTheMailReaderNothingIsImported) {
  mapi_.SetAvailable(false);
  CExchangeImport import = Import();
  EXPECT_FALSE(import.ImportMailItem(MailAppointment("x"), exchangetab::kEvents));
  EXPECT_TRUE(doc_.calendar().empty());
  EXPECT_TRUE(host_.calls.empty());
}

// Goes the whole way from files through MailMessage items to the document. The same offer is used
// twice, and each call takes the items that suit it: two contacts for ImportContacts, two calendar
// items for ImportCalendar.
TEST_F(MailImportTest, APreparedMailFolderAndAFolderOfVCardsComeIn) {
  nuvtest::TempDir dir;
  // As a temporary, the stream is closed at the end of the statement, so LoadMailFolder finds the
  // complete text.
  std::ofstream(dir.path() / "contacts.vcf", std::ios::binary)
      << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roux;Zoe;;;\r\nFN:Zoe Roux\r\nTEL;TYPE=CELL:+33601\r\n"
         "TEL;TYPE=WORK:+33102\r\nEMAIL:zoe@example.org\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Petit;Luc\r\nTEL;HOME:+33103\r\nEND:VCARD\r\n";
  std::ofstream(dir.path() / "calendar.ics", std::ios::binary)
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Dentist\r\nDTSTART:20240305T090000Z\r\n"
         "DTEND:20240305T093000Z\r\nEND:VEVENT\r\nBEGIN:VTODO\r\nSUMMARY:Taxes\r\nDUE:20240415\r\nEND:VTODO\r\n"
         "END:VCALENDAR\r\n";
  const std::vector<MailMessage> items = LoadMailFolder(dir.path());
  // One item for each object and not for each file: two cards, one event and one task from two
  // files.
  ASSERT_EQ(items.size(), 4u);

  ExchangeOffer offer;
  offer.mail = items;
  CExchangeImport import = Import();
  ASSERT_TRUE(import.ImportContacts(offer));  // the contacts; the calendar items are not for this tab
  ASSERT_EQ(host_.review.applied.size(), 2u);
  EXPECT_EQ(host_.review.applied[1]->GetLastName(), "Petit");
  EXPECT_EQ(host_.review.applied[0]->GetEmail(), "zoe@example.org");
  // The card lists the mobile number first, yet the work number comes out first. As mail
  // properties the numbers lose the order of the file and are read in the fixed order of the
  // number table.
  EXPECT_EQ(host_.review.applied[0]->GetNumber(0).GetNumberType(), numtype::kMain);
  EXPECT_EQ(host_.review.applied[0]->GetNumber(1).GetNumberType(), numtype::kMobile);
  ASSERT_TRUE(import.ImportCalendar(offer, exchangetab::kEvents));
  ASSERT_EQ(doc_.calendar().size(), 2u);
  EXPECT_EQ(doc_.calendar()[0]->summary, "Dentist");
  EXPECT_EQ(doc_.calendar()[0]->start.hour, 10);
  EXPECT_EQ(doc_.calendar()[1]->summary, "Taxes");
  // This differs from vCalendar text, where a VTODO stays a task: once it is a mail item, the tab
  // alone settles the kind.
  EXPECT_EQ(doc_.calendar()[1]->kind, CCalendarItem::kEvent);  // by the tab shown
}

}  // namespace
}  // namespace dravinsel
