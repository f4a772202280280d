// The mail client's files as mail items: a folder of vCards and iCalendar
// files as Evolution and Thunderbird export them, Thunderbird's address
// book database written by Python's sqlite3, and files that must be passed
// over (too big, not text, links, cut short).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock/SystemTime.h"
#include "platform/mapi/MailContentLines.h"
#include "platform/mapi/MailStore.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/TempDir.h"

namespace {

using namespace plat::mapi;

// The temporary stream is closed at the end of the statement, so the file is complete before a
// reader opens it. Binary mode writes the CR LF pairs as given.
void WriteMailFixture(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// An absent property and an empty one both read as "" here, so the tests that mean "absent" call
// has_value() on the item instead.
std::string MailText(const MailMessage& item, PropTag tag) { return item.GetString(tag).value_or(""); }

// A named property has no fixed tag: the item is asked which tag it gave to this set and
// identifier, and the value is then read by that tag. An unknown name gives "".
std::string NamedText(const MailMessage& item, const plat::GUID& set, std::uint32_t lid) {
  const auto tag = item.GetIDsFromName(set, lid);
  return tag ? item.GetString(*tag).value_or("") : "";
}

// Gives nullopt both when the item does not know the name and when the property holds no time, so
// comparing the result with a time fails in either case.
std::optional<plat::FileTime> NamedTime(const MailMessage& item, const plat::GUID& set, std::uint32_t lid) {
  const auto tag = item.GetIDsFromName(set, lid);
  if (!tag) return std::nullopt;
  return item.GetTime(*tag);
}

// The fields not set here keep their defaults. The result is dereferenced without a check, so
// callers must pass a real calendar date.
plat::FileTime MailUtcOf(int y, int mo, int d, int h, int mi) {
  plat::SystemTime t;
  t.year = static_cast<std::uint16_t>(y);
  t.month = static_cast<std::uint16_t>(mo);
  t.day = static_cast<std::uint16_t>(d);
  t.hour = static_cast<std::uint16_t>(h);
  t.minute = static_cast<std::uint16_t>(mi);
  return *plat::ToFileTime(t);
}

// As Evolution writes a contact (vCard 3.0, folded lines, escapes).
constexpr char kEvolutionCard[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann M\xc3\xbcller\r\nN:M\xc3\xbcller;Ann;;;\r\n"
    "ORG:ACME\\, Inc.;Sales\r\nNOTE:First line\\nsecond\\, with comma\r\nURL:https://acme.example/\r\n"
    "BDAY:1980-05-17\r\nEMAIL;TYPE=WORK:ann@acme.example\r\nEMAIL;TYPE=HOME,PREF:ann@home.example\r\n"
    "TEL;TYPE=WORK,VOICE:+33 1 11\r\nTEL;TYPE=HOME,VOICE:+33 1 22\r\nTEL;TYPE=CELL:+33 6 33\r\n"
    "TEL;TYPE=WORK,FAX:+33 1 44\r\nTEL;TYPE=HOME,FAX:+33 1 55\r\nTEL;TYPE=PAGER:+33 1 66\r\n"
    "TEL;TYPE=CAR:+33 6 77\r\nTEL;TYPE=X-EVOLUTION-ASSISTANT:+33 1 88\r\nTEL;TYPE=ISDN:+33 1 99\r\n"
    "TEL;TYPE=X-EVOLUTION-CALLBACK:+33 1 00\r\nTEL;TYPE=X-EVOLUTION-TELEX:+33 1 01\r\n"
    "ADR;TYPE=WORK:;Building 2;1 Rue de la Paix;Paris;IDF;75002;France\r\n"
    "ADR;TYPE=HOME:;;5 Home St;Lyon;;69001;France\r\n"
    "NOTE:a second note is not taken\r\nEND:VCARD\r\n";

// As a phone's backup writes one (vCard 2.1, quoted-printable, 1252).
constexpr char kPhoneCard[] =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Dupr=E9;L=\r\nou\r\n"
    "TEL;CELL;PREF:+33612345678\r\nTEL:+33198765432\r\nEND:VCARD\r\n";

// As Thunderbird's calendar exports (UTC times, an alarm 15 minutes before).
constexpr char kMailCalendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//\r\n"
    "BEGIN:VEVENT\r\nUID:1\r\nCREATED:20240201T080000Z\r\nDTSTAMP:20240202T080000Z\r\n"
    "SUMMARY:Team meeting\r\nLOCATION:Room 4\\, 2nd floor\r\nDESCRIPTION:Agenda:\\n1. budget\r\n"
    "DTSTART:20240305T090000Z\r\nDTEND:20240305T103000Z\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DURATION:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VTODO\r\nUID:2\r\nSUMMARY:Send report\r\nDUE;VALUE=DATE:20240310\r\nEND:VTODO\r\n"
    "END:VCALENDAR\r\n";

TEST(MailStore, AFolderOfCardsAndCalendarsGivesItsItems) {
  // The expected texts below are page 1252 bytes, such as \xfc for the u with two dots, so the
  // test fixes that page instead of relying on the machine's.
  nuvtest::ScopedAnsiPage page(1252);
  ::setenv("TZ", "UTC", 1);
  nuvtest::TempDir dir;
  WriteMailFixture(dir.path() / "a-evolution.vcf", kEvolutionCard);
  // The upper-case extension must be matched as ".vcf" too.
  WriteMailFixture(dir.path() / "b-phone.VCF", kPhoneCard);
  WriteMailFixture(dir.path() / "c-calendar.ics", kMailCalendar);
  WriteMailFixture(dir.path() / "notes.txt", kEvolutionCard);  // not a mail file
  MailStoreReport report;
  const std::vector<MailMessage> items = LoadMailFolder(dir.path(), &report);
  // "notes.txt" holds a valid card but has neither extension, so it counts neither as read nor as
  // refused.
  EXPECT_EQ(report.filesRead, 3);
  EXPECT_EQ(report.filesRefused, 0);
  // One item from each card file and two from the calendar, an event and a to-do. The file names
  // start with a, b and c so that the name order fixes the indexes used below.
  ASSERT_EQ(items.size(), 4u);

  const MailMessage& ann = items[0];
  EXPECT_EQ(MailText(ann, PR_MESSAGE_CLASS), "IPM.Contact");
  struct MailFieldCase {
    PropTag tag;
    std::string expected;
  };
  // Several values are changed on the way. The UTF-8 pair \xc3\xbc becomes the single byte \xfc,
  // "\n" in the note becomes CR LF, and "\," loses its backslash. The company is the first part of
  // ORG, without "Sales". The street comes before the extra address line, though the card has them
  // the other way round. The comment is the first NOTE, not the second.
  const std::vector<MailFieldCase> fields = {
      {PR_DISPLAY_NAME, "Ann M\xfcller"},
      {PR_SURNAME, "M\xfcller"},
      {PR_GIVEN_NAME, "Ann"},
      {PR_COMPANY_NAME, "ACME, Inc."},
      {PR_COMMENT, "First line\r\nsecond, with comma"},
      {PR_BUSINESS_HOME_PAGE, "https://acme.example/"},
      {PR_BUSINESS_TELEPHONE_NUMBER, "+33 1 11"},
      {PR_HOME_TELEPHONE_NUMBER, "+33 1 22"},
      {PR_MOBILE_TELEPHONE_NUMBER, "+33 6 33"},
      {PR_BUSINESS_FAX_NUMBER, "+33 1 44"},
      {PR_HOME_FAX_NUMBER, "+33 1 55"},
      {PR_PAGER_TELEPHONE_NUMBER, "+33 1 66"},
      {PR_CAR_TELEPHONE_NUMBER, "+33 6 77"},
      {PR_ASSISTANT_TELEPHONE_NUMBER, "+33 1 88"},
      {PR_ISDN_NUMBER, "+33 1 99"},
      {PR_CALLBACK_TELEPHONE_NUMBER, "+33 1 00"},
      {PR_TELEX_NUMBER, "+33 1 01"},
      {PR_BUSINESS_ADDRESS_STREET, "1 Rue de la Paix\r\nBuilding 2"},
      {PR_BUSINESS_ADDRESS_CITY, "Paris"},
      {PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE, "IDF"},
      {PR_BUSINESS_ADDRESS_POSTAL_CODE, "75002"},
      {PR_BUSINESS_ADDRESS_COUNTRY, "France"},
      {PR_HOME_ADDRESS_STREET, "5 Home St"},
      {PR_HOME_ADDRESS_CITY, "Lyon"},
      {PR_HOME_ADDRESS_POSTAL_CODE, "69001"},
      {PR_HOME_ADDRESS_COUNTRY, "France"},
  };
  // The tag is printed in hexadecimal on a failure, as the text alone would not tell which
  // property was wrong.
  for (const MailFieldCase& f : fields) EXPECT_EQ(MailText(ann, f.tag), f.expected) << std::hex << f.tag;
  // The home address has an empty region field, which must leave the property out rather than
  // store an empty text.
  EXPECT_FALSE(ann.GetString(PR_HOME_ADDRESS_STATE_OR_PROVINCE).has_value());
  // The preferred address first.
  EXPECT_EQ(NamedText(ann, PSETID_Address, kLidEmail1Address), "ann@home.example");
  EXPECT_EQ(NamedText(ann, PSETID_Address, kLidEmail2Address), "ann@acme.example");
  // BDAY is a plain date and so is read as local midnight. With TZ set to UTC above, that is the
  // same instant as midnight UTC, whatever zone the machine is in.
  EXPECT_EQ(ann.GetTime(PR_BIRTHDAY), MailUtcOf(1980, 5, 17, 0, 0));

  const MailMessage& phone = items[1];
  // "=E9" is decoded from quoted-printable as one ISO-8859-1 character, which has the same byte,
  // \xe9, in page 1252.
  EXPECT_EQ(MailText(phone, PR_SURNAME), "Dupr\xe9");
  // The '=' at the end of the line is a soft break: "L=" and "ou" on the next line join to "Lou".
  EXPECT_EQ(MailText(phone, PR_GIVEN_NAME), "Lou");
  EXPECT_EQ(MailText(phone, PR_MOBILE_TELEPHONE_NUMBER), "+33612345678");
  // A TEL without a type becomes the primary number, while the bare CELL parameter of vCard 2.1
  // selects the mobile one above.
  EXPECT_EQ(MailText(phone, PR_PRIMARY_TELEPHONE_NUMBER), "+33198765432");

  const MailMessage& meeting = items[2];
  EXPECT_EQ(MailText(meeting, PR_MESSAGE_CLASS), "IPM.Appointment");
  EXPECT_EQ(MailText(meeting, PR_NORMALIZED_SUBJECT), "Team meeting");
  EXPECT_EQ(MailText(meeting, PR_BODY), "Agenda:\r\n1. budget");
  EXPECT_EQ(NamedText(meeting, PSETID_Appointment, kLidLocation), "Room 4, 2nd floor");
  // The calendar's times end in "Z", so they are taken as they stand: 20240305T090000Z is 09:00
  // UTC.
  EXPECT_EQ(NamedTime(meeting, PSETID_Appointment, kLidAppointmentStart), MailUtcOf(2024, 3, 5, 9, 0));
  EXPECT_EQ(NamedTime(meeting, PSETID_Appointment, kLidAppointmentEnd), MailUtcOf(2024, 3, 5, 10, 30));
  // The event has both CREATED (1 February) and DTSTAMP (2 February); the creation time comes from
  // CREATED.
  EXPECT_EQ(meeting.GetTime(PR_CREATION_TIME), MailUtcOf(2024, 2, 1, 8, 0));
  const auto reminder = meeting.GetIDsFromName(PSETID_Common, kLidReminderSet);
  // The test must stop here when the name is unknown, because the tag is dereferenced on the next
  // line.
  ASSERT_TRUE(reminder.has_value());
  EXPECT_EQ(meeting.GetBool(*reminder), true);
  // The trigger "-PT15M" counts from the start: 09:00 less 15 minutes is 08:45.
  EXPECT_EQ(NamedTime(meeting, PSETID_Common, kLidReminderSignalTime), MailUtcOf(2024, 3, 5, 8, 45));

  const MailMessage& report2 = items[3];
  EXPECT_EQ(MailText(report2, PR_MESSAGE_CLASS), "IPM.Task");
  // DUE is a date without a time, so it is stored as midnight of that day.
  EXPECT_EQ(NamedTime(report2, PSETID_Task, kLidTaskDueDate), MailUtcOf(2024, 3, 10, 0, 0));
  // A to-do without an alarm still carries the reminder flag, set to false; the dereference relies
  // on the name being there.
  EXPECT_EQ(report2.GetBool(*report2.GetIDsFromName(PSETID_Common, kLidReminderSet)), false);
  // The to-do has no CREATED line, and no creation time is made up for it.
  EXPECT_FALSE(report2.GetTime(PR_CREATION_TIME).has_value());
  ::unsetenv("TZ");
}

// Seven entries go into the folder. Six must be refused, each for its own reason, and the seventh,
// "long.vcf", must still give its card, so one unusable file does not end the walk.
TEST(MailStore, FilesThatAreNotMailItemsAddNothing) {
  nuvtest::TempDir dir;
  nuvtest::TempDir outside;
  WriteMailFixture(dir.path() / "empty.vcf", "");
  {
    std::ofstream out(dir.path() / "noise.ics", std::ios::binary);
    // As 37 is odd, the pattern runs through all 256 byte values, NUL included, and 70000 bytes
    // repeat it more than 270 times.
    for (int i = 0; i < 70000; ++i) out.put(static_cast<char>((i * 37) & 0xFF));
  }
  // The card has good lines but no END:VCARD, so nothing of it may be taken.
  WriteMailFixture(dir.path() / "cut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut short\r\nTEL:+331\r\n");
  WriteMailFixture(dir.path() / "huge.vcf", kPhoneCard);
  // The file starts with a valid card and grows with zero bytes to 16777217, one more than the
  // limit of 16 << 20.
  std::filesystem::resize_file(dir.path() / "huge.vcf", kMaxMailFile + 1);
  WriteMailFixture(outside.path() / "secret.vcf", kPhoneCard);
  // The link's target is a valid card outside the folder, so an item with its number would mean
  // that the link had been followed.
  std::filesystem::create_symlink(outside.path() / "secret.vcf", dir.path() / "link.vcf");
  // Opening a pipe for reading normally waits for a writer, and none comes here, so a reader that
  // did not pass it over could hang the test.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.vcf").c_str(), 0600), 0);
  // A line longer than the limit drops that line, not the reader.
  WriteMailFixture(dir.path() / "long.vcf", "BEGIN:VCARD\r\nNOTE:" + std::string(kMaxContentLine + 10, 'x') +
                                                 "\r\nFN:Kept\r\nEND:VCARD\r\n");
  MailStoreReport report;
  const std::vector<MailMessage> items = LoadMailFolder(dir.path(), &report);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(MailText(items[0], PR_DISPLAY_NAME), "Kept");
  // The overlong line was the NOTE, so the card comes back without a comment but with the FN that
  // follows it.
  EXPECT_FALSE(items[0].GetString(PR_COMMENT).has_value());
  EXPECT_EQ(report.filesRead, 1);
  // The six are the empty file, the noise, the cut card, the oversized file, the link and the
  // pipe.
  EXPECT_EQ(report.filesRefused, 6);
  // A folder that does not exist gives an empty list, and the call must also work without a
  // report.
  EXPECT_TRUE(LoadMailFolder(dir.path() / "missing").empty());
}

TEST(MailStore, ThunderbirdsAddressBookAsPythonWritesIt) {
  nuvtest::ScopedAnsiPage page(1252);
  nuvtest::TempDir dir;
  const std::filesystem::path db = dir.path() / "abook.sqlite";
  const std::string script =
      "import sqlite3,sys\n"
      "c=sqlite3.connect(sys.argv[1])\n"
      "c.executescript('CREATE TABLE properties (card TEXT, name TEXT, value TEXT);"
      "CREATE TABLE lists (uid TEXT PRIMARY KEY, name TEXT, nickName TEXT, description TEXT);"
      "CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card));')\n"
      "card='BEGIN:VCARD\\r\\nVERSION:4.0\\r\\nFN:Zo\\u00e9 Roux\\r\\nN:Roux;Zo\\u00e9;;;\\r\\n"
      "EMAIL;PREF=1:zoe@example.org\\r\\nTEL;TYPE=cell;VALUE=TEXT:+33 6 01\\r\\nEND:VCARD\\r\\n'\n"
      "rows=[('u1','_vCard',card),('u1','PopularityIndex','0'),"
      "('u2','FirstName','Old'),('u2','LastName','Style'),('u2','PrimaryEmail','old@example.org'),"
      "('u2','CellularNumber','+33 6 02'),('u2','WorkCity','Nantes'),('u2','BirthYear','1970'),"
      "('u2','BirthMonth','1'),('u2','BirthDay','2')]\n"
      "c.executemany('INSERT INTO properties VALUES (?,?,?)', rows)\n"
      "c.commit()\n";
  const std::filesystem::path py = dir.path() / "make_abook.py";
  WriteMailFixture(py, script);
  // The paths are in single quotes for the shell that std::system starts. A script that fails ends
  // the test here, before an incomplete database is read.
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + py.string() + "' '" + db.string() + "'").c_str()), 0);

  MailStoreReport report;
  const std::vector<MailMessage> items = LoadThunderbirdAddressBook(db, &report);
  ASSERT_EQ(items.size(), 2u);
  // Python stores the name as Unicode, and it comes out as the single page 1252 byte \xe9.
  EXPECT_EQ(MailText(items[0], PR_DISPLAY_NAME), "Zo\xe9 Roux");
  // The type is written "cell" in lower case with a further VALUE parameter beside it, and must
  // still select the mobile number.
  EXPECT_EQ(MailText(items[0], PR_MOBILE_TELEPHONE_NUMBER), "+33 6 01");
  EXPECT_EQ(NamedText(items[0], PSETID_Address, kLidEmail1Address), "zoe@example.org");
  // This card has no vCard text, so its fields come from rows such as FirstName, CellularNumber
  // and WorkCity.
  EXPECT_EQ(MailText(items[1], PR_GIVEN_NAME), "Old");
  EXPECT_EQ(MailText(items[1], PR_MOBILE_TELEPHONE_NUMBER), "+33 6 02");
  EXPECT_EQ(MailText(items[1], PR_BUSINESS_ADDRESS_CITY), "Nantes");
  EXPECT_EQ(NamedText(items[1], PSETID_Address, kLidEmail1Address), "old@example.org");
  // The birthday is put together from three separate rows. Just its presence is checked, because
  // TZ is not set in this test and local midnight depends on the machine's zone.
  EXPECT_TRUE(items[1].GetTime(PR_BIRTHDAY).has_value());

  // Not an address book, not a database at all.
  WriteMailFixture(dir.path() / "other.sqlite", "SQLite format 3 but not really");
  // The text begins like the header of a real database, so looking at the first few characters is
  // not enough to tell that it is none.
  EXPECT_TRUE(LoadThunderbirdAddressBook(dir.path() / "other.sqlite", &report).empty());
  EXPECT_TRUE(LoadThunderbirdAddressBook(dir.path() / "none.sqlite", &report).empty());
  // The same report serves all three calls and its counts add up: none for the good book, one for
  // the false database and one for the missing file.
  EXPECT_EQ(report.filesRefused, 2);
}

TEST(MailMessage, NamedPropertiesAndTypes) {
  MailMessage item;
  item.SetString(PR_COMMENT, "");
  EXPECT_FALSE(item.GetString(PR_COMMENT).has_value());  // empty counts as absent
  item.SetNamed(PSETID_Address, kLidEmail1Address, PT_STRING8, std::string("a@b"));
  item.SetNamed(PSETID_Common, kLidReminderSet, PT_BOOLEAN, true);
  const auto email = item.GetIDsFromName(PSETID_Address, kLidEmail1Address);
  const auto reminder = item.GetIDsFromName(PSETID_Common, kLidReminderSet);
  // Both names must be known before their tags are dereferenced below.
  ASSERT_TRUE(email && reminder);
  // Identifiers are given out in the order in which names are first set, so the e-mail address,
  // set first, gets the start of the range.
  EXPECT_EQ(PropIdOf(*email), MailMessage::kFirstNamedId);
  // Two names must not share an identifier, or setting one property would overwrite the other.
  EXPECT_NE(PropIdOf(*email), PropIdOf(*reminder));
  EXPECT_EQ(item.GetString(*email), "a@b");
  // The same identifier in another set is another name.
  EXPECT_FALSE(item.GetIDsFromName(PSETID_Task, kLidEmail1Address).has_value());
  // A value is read only with its own type.
  EXPECT_FALSE(item.GetTime(*email).has_value());
  EXPECT_EQ(item.GetBool(*reminder), true);
}

// What a dropped store holds, by what it is: Evolution's address book
// database (its folder table with the vCard column, made with sqlite3 as
// Evolution lays it out), Evolution's data folder, a Thunderbird profiles
// folder whose profiles.ini points outside it (not followed), a database
// that is neither client's, Thunderbird's local calendar, and a plain
// folder of cards.
TEST(MailStore, StoresAsTheDesktopMailClientsKeepThem) {
  // The databases below are made by the sqlite3 program, so without it the test is skipped rather
  // than failed.
  if (!std::filesystem::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 program";
  nuvtest::ScopedAnsiPage page(1252);
  nuvtest::TempDir dir;
  const std::filesystem::path evo = dir.path() / "evolution";
  std::filesystem::create_directories(evo / "addressbook" / "system");
  std::filesystem::create_directories(evo / "tasks" / "system");
  // This one file is rewritten before each database is made, so its text at the time of the call
  // decides what the next database holds.
  const std::filesystem::path sql = dir.path() / "evo.sql";
  // An SQL text has no escape for line ends, so char(13,10) supplies the CR LF between the card's
  // lines.
  WriteMailFixture(sql,
                   "CREATE TABLE keys (key TEXT PRIMARY KEY, value TEXT, folder_id TEXT);"
                   "CREATE TABLE folders (folder_id TEXT PRIMARY KEY, version INTEGER, multivalues TEXT);"
                   "CREATE TABLE folder_id (uid TEXT PRIMARY KEY, Rev TEXT, file_as TEXT, full_name TEXT, "
                   "given_name TEXT, family_name TEXT, is_list INTEGER, list_show_addresses INTEGER, "
                   "wants_html INTEGER, x509Cert INTEGER, pgpCert INTEGER, vcard TEXT, bdata TEXT);"
                   "INSERT INTO folder_id (uid, full_name, vcard) VALUES ('pas-id-1', 'Eva Novak', "
                   "'BEGIN:VCARD' || char(13,10) || 'VERSION:3.0' || char(13,10) || 'UID:pas-id-1' || char(13,10) || "
                   "'FN:Eva Novak' || char(13,10) || 'N:Novak;Eva;;;' || char(13,10) || "
                   "'TEL;TYPE=CELL:+420601234567' || char(13,10) || "
                   "'EMAIL;TYPE=WORK:eva@example.cz' || char(13,10) || 'END:VCARD');");
  // Feeds the current contents of the SQL file to sqlite3 and gives the shell's status, 0 when it
  // worked. A new database needs both steps in order: write the SQL first, then call this.
  const auto sqlite = [&](const std::filesystem::path& db) {
    return std::system(("/usr/bin/sqlite3 '" + db.string() + "' < '" + sql.string() + "'").c_str());
  };
  ASSERT_EQ(sqlite(evo / "addressbook" / "system" / "contacts.db"), 0);
  WriteMailFixture(evo / "tasks" / "system" / "tasks.ics",
                   "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Renew passport\r\n"
                   "DUE;VALUE=DATE:20250110\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  // This folder sits beside the profiles folder, not in it. It is also loaded directly in the last
  // case, which shows that its card is readable and that the empty result for "tb" comes from not
  // following the path.
  const std::filesystem::path outside = dir.path() / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(dir.path() / "tb");
  WriteMailFixture(outside / "a.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Not Mine\r\nEND:VCARD\r\n");
  // Seen from "tb", "../outside" leads to the folder above, though the entry is marked as relative
  // and as the default profile.
  WriteMailFixture(dir.path() / "tb" / "profiles.ini", "[Profile0]\nIsRelative=1\nPath=../outside\nDefault=1\n");
  WriteMailFixture(sql, "CREATE TABLE other (x TEXT);");
  // A real database that opens without trouble, but has none of the tables of either mail client.
  ASSERT_EQ(sqlite(dir.path() / "other.db"), 0);
  // Thunderbird's local calendar with one task (due 2025-01-31 12:00 UTC).
  WriteMailFixture(sql,
                   "CREATE TABLE cal_events (cal_id TEXT, id TEXT, time_created INTEGER, title TEXT, "
                   "event_start INTEGER, event_end INTEGER, event_start_tz TEXT, event_end_tz TEXT, "
                   "recurrence_id INTEGER);"
                   "CREATE TABLE cal_todos (cal_id TEXT, id TEXT, time_created INTEGER, title TEXT, "
                   "todo_entry INTEGER, todo_due INTEGER, todo_entry_tz TEXT, todo_due_tz TEXT, "
                   "recurrence_id INTEGER);"
                   "CREATE TABLE cal_properties (item_id TEXT, key TEXT, value BLOB, recurrence_id INTEGER, "
                   "recurrence_id_tz TEXT, cal_id TEXT);"
                   "CREATE TABLE cal_alarms (cal_id TEXT, item_id TEXT, recurrence_id INTEGER, "
                   "recurrence_id_tz TEXT, icalString TEXT);"
                   "INSERT INTO cal_todos VALUES ('c1','t1',1730455200000000,'Pay rent',NULL,1738324800000000,"
                   "NULL,'Europe/Lisbon',NULL);");
  // The times are microseconds since 1970: 1738324800000000 / 1000000 is 1738324800 seconds, which
  // is 12:00 UTC on 31 January 2025. The start and its zone are NULL, as a task need not have a
  // start.
  ASSERT_EQ(sqlite(dir.path() / "local.sqlite"), 0);

  struct StoreCase {
    std::filesystem::path path;
    std::vector<std::string> classesAndNames;
  };
  // Evolution's database is given once as a file and once through its data folder, where the task
  // list adds a second item. The two empty lists mean that the store is passed over without an
  // item.
  const std::vector<StoreCase> cases = {
      {evo / "addressbook" / "system" / "contacts.db", {"IPM.Contact Eva Novak"}},
      {evo, {"IPM.Contact Eva Novak", "IPM.Task Renew passport"}},
      {dir.path() / "tb", {}},
      {dir.path() / "other.db", {}},
      {dir.path() / "local.sqlite", {"IPM.Task Pay rent"}},
      {outside, {"IPM.Contact Not Mine"}},
  };
  for (const StoreCase& c : cases) {
    std::vector<std::string> found;
    for (const MailMessage& item : LoadMailStorage(c.path)) {
      // Contacts have a display name; tasks carry their title in the subject instead, so that is
      // used when the first is empty.
      const std::string name = !MailText(item, PR_DISPLAY_NAME).empty() ? MailText(item, PR_DISPLAY_NAME)
                                                                         : MailText(item, PR_NORMALIZED_SUBJECT);
      found.push_back(MailText(item, PR_MESSAGE_CLASS) + " " + name);
    }
    // Comparing whole lists also checks the number and order of items: in Evolution's folder the
    // contact must come before the task.
    EXPECT_EQ(found, c.classesAndNames) << c.path;
  }
  // The same database read through its own loader, to check fields that the class and name above
  // do not cover.
  const std::vector<MailMessage> eva = LoadEvolutionAddressBook(evo / "addressbook" / "system" / "contacts.db");
  ASSERT_EQ(eva.size(), 1u);
  EXPECT_EQ(MailText(eva[0], PR_MOBILE_TELEPHONE_NUMBER), "+420601234567");
  // The card's single address is marked WORK and not as preferred, and still fills the first
  // e-mail property.
  EXPECT_EQ(NamedText(eva[0], PSETID_Address, kLidEmail1Address), "eva@example.cz");
}

}  // namespace
