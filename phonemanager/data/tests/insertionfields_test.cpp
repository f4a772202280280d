// The insertion-field table and the expansion of a message text for one
// recipient.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/document/InsertionFieldValues.h"
#include "phonemanager/data/messages/InsertionFieldTable.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/registry/RegKey.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

TEST(InsertionFieldTable, WidthsBeforeAndAfterAConnection) {
  CInsertionFieldTable table;
  EXPECT_EQ(table.GetInsertionFieldWidth("Recipient"), -1);
  EXPECT_EQ(table.GetInsertionFieldWidth("Number"), -1);
  for (const char* contact :
       {"Contact first name", "Contact last name", "Contact company", "Contact address", "Contact email address"}) {
    EXPECT_EQ(table.GetInsertionFieldWidth(contact), 0) << contact;
  }
  CInsertionFieldTable::Limits limits;
  limits.simNameLength = 14;
  limits.phoneNameLength = 30;
  limits.simNumberLength = 40;
  limits.phoneNumberLength = 20;
  limits.email = 33;
  limits.longDateWidth = 29;
  table.LoadInsertionFields(limits);
  const std::map<std::string, int> expected = {
      {"Date (long format)", 29}, {"Date (short format)", 8}, {"Time", 8}, {"Recipient", 30},
      {"Number", 40},            {"Contact email address", 33},
      {"time", -1},              {"", -1},
      {"Recipient ", -1},
  };
  for (const auto& [name, width] : expected) {
    EXPECT_EQ(table.GetInsertionFieldWidth(name), width) << name;
    EXPECT_EQ(table.IsInsertionField(name), width != -1) << name;
  }
}

TEST(InsertionFieldExpansion, FieldsAreReplacedUnknownNamesStay) {
  CInsertionFieldTable table;
  struct Case {
    std::string text;
    std::string expanded;
  };
  const Case cases[] = {
      {"Hello [Recipient]!", "Hello +331234!"},
      {"[Contact company] and [Time]", " and 12:30:00"},  // an empty value removes the field
      {"[[Recipient]]", "[+331234]"},                      // the innermost bracket opens the field
      {"[Unknown] [Number", "[Unknown] [Number"},
      {"no fields", "no fields"},
  };
  const auto value = [](std::string_view name) -> std::string {
    if (name == "Recipient") return "+331234";
    if (name == "Time") return "12:30:00";
    return "";
  };
  for (const Case& c : cases) {
    CMessageRecord r;
    r.SetInsertionFieldTable(&table);
    r.SetTextAndEncoding(&c.text);
    EXPECT_EQ(r.ExpandFields(value), c.expanded) << c.text;
  }
}

// The document's side: the values of every field for a recipient, and the
// widths the table is loaded with. Dates and times in the C locale.
class InsertionFieldValuesTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    if (const char* old = std::getenv("LC_ALL")) savedLocale_ = old;
    ::setenv("LC_ALL", "C", 1);
    auto anna = std::make_unique<CContact>("Berg", "Anna", "Velmoran Trading");
    anna->SetText(ContactField::Email, "anna.berg@example.org");
    anna->SetText(ContactField::Street, "Hauptstr. 5");
    anna->SetText(ContactField::PostalCode, "10115");
    anna->SetText(ContactField::City, "Berlin");
    anna->AddNumber("Berg Anna:M", "+4917012345", storage::kSim, 3, numtype::kMobile);
    anna->AddNumber("", "0301234", storage::kComputer, -1, numtype::kMain);
    doc_.AddUser(std::move(anna));
    doc_.AddUser(std::make_unique<CContact>("Oyelaran-Whitfield", "Bo", "X"));
    doc_.GetUnassignedNumbersEntry().AddNumber("Taxi", "0145454545", storage::kSim, 9, numtype::kMain);
  }
  void TearDown() override {
    if (savedLocale_) {
      ::setenv("LC_ALL", savedLocale_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
    DataRootFixture::TearDown();
  }

  // The document reads its settings as it is made and writes them as it
  // goes, outside SetUp and TearDown: a root of its own keeps them there.
  nuvtest::ScopedDataRoot docRoot_;
  CGSMSyncDoc doc_;
  std::optional<std::string> savedLocale_;
};

TEST_F(InsertionFieldValuesTest, EveryFieldTakesItsValueForTheRecipient) {
  const CInsertionFieldValues values(doc_);
  const plat::SystemTime now{2024, 3, 5, 1, 9, 5, 7, 0};  // Friday 1 March 2024, 09:05:07
  struct Case {
    const char* field;
    const char* number;
    const char* value;
  };
  const Case cases[] = {
      {"Date (long format)", "+4917012345", "Friday 1 March 2024"},
      {"Date (short format)", "+4917012345", "03/01/24"},
      {"Time", "+4917012345", "09:05:07"},
      {"Recipient", "+4917012345", "Berg Anna:M"},
      {"Recipient", "0301234", "0301234"},  // an entry without a name: the number
      {"Recipient", "0145454545", "Taxi"},
      {"Recipient", "+33699999", "+33699999"},  // nobody holds it: the number itself
      {"Number", "+4917012345", "+4917012345"},
      {"Contact first name", "+4917012345", "Anna"},
      {"Contact last name", "0301234", "Berg"},
      {"Contact company", "+4917012345", "Velmoran Trading"},
      {"Contact address", "+4917012345", "Hauptstr. 5\r\n10115 Berlin\r\n"},
      {"Contact email address", "+4917012345", "anna.berg@example.org"},
      {"Contact first name", "+33699999", ""},
      {"Contact company", "0145454545", ""},  // the numbers without a contact
      {"time", "+4917012345", ""},
      {"", "+4917012345", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.number);
    EXPECT_EQ(values.ExpandInsertionField(c.field, nullptr, c.number, now), c.value);
  }
  // A record's number is the recipient's, whatever number is given.
  CMessageRecord record;
  const std::string number = "0145454545";
  record.SetNumber(&number);
  EXPECT_EQ(values.ExpandInsertionField("Recipient", &record, "+4917012345", now), "Taxi");
}

TEST_F(InsertionFieldValuesTest, AMessageIsExpandedWithTheValuesOfItsRecipient) {
  const std::string number = "+4917012345";
  const std::string text = "Dear [Contact first name] [Contact last name] ([Number]), [Unknown]";
  CInsertionFieldTable table;
  const CInsertionFieldTable* tables[] = {&table, nullptr};
  for (const CInsertionFieldTable* fields : tables) {
    CMessageRecord record;
    record.SetInsertionFieldTable(fields);  // a record given no table knows the field names too
    record.SetNumber(&number);
    record.SetTextAndEncoding(&text);
    // The values outlive the object that made them.
    const CMessageRecord::FieldValue values = CInsertionFieldValues(doc_).ValuesFor(record);
    EXPECT_EQ(record.ExpandFields(values), "Dear Anna Berg (+4917012345), [Unknown]");
  }
}

TEST_F(InsertionFieldValuesTest, TheWidthsComeFromTheContactsTheLastConnectionAndTheLocale) {
  const CInsertionFieldValues values(doc_);
  struct Case {
    int kind;
    int longest;
  };
  const Case cases[] = {
      {CInsertionFieldValues::kFirstName, 4},
      {CInsertionFieldValues::kLastName, 18},
      {CInsertionFieldValues::kCompany, 16},
      {CInsertionFieldValues::kAddress, 27},
      {CInsertionFieldValues::kEmail, 21},
      {7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(values.GetMaxContactFieldLength(c.kind), c.longest) << c.kind;

  // "Wednesday 27 September 2000": longer than a fixed 15.
  EXPECT_EQ(CInsertionFieldValues::LongestLongDate(), 27);

  PhonebookLimits limits;
  CInsertionFieldTable table;
  table.LoadInsertionFields(values.FieldLimits(limits));
  EXPECT_EQ(table.GetInsertionFieldWidth("Date (long format)"), 27);
  EXPECT_EQ(table.GetInsertionFieldWidth("Recipient"), -1);  // before any connection
  EXPECT_EQ(table.GetInsertionFieldWidth("Number"), -1);
  EXPECT_EQ(table.GetInsertionFieldWidth("Contact last name"), 0);  // numbers not grouped into contacts

  {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
    ASSERT_EQ(key.SetDword("ManageUsers", 1), plat::err::Success);
  }
  doc_.LoadSettings();
  limits.simMaxName = 14;
  limits.phoneMaxName = 40;
  limits.simMaxNumber = 20;
  limits.phoneMaxNumber = 30;
  table.LoadInsertionFields(values.FieldLimits(limits));
  const std::map<std::string, int> expected = {
      {"Recipient", 40},       {"Number", 30},          {"Contact first name", 4},
      {"Contact last name", 18}, {"Contact company", 16}, {"Contact address", 27},
      {"Contact email address", 21},
  };
  for (const auto& [name, width] : expected) EXPECT_EQ(table.GetInsertionFieldWidth(name), width) << name;
}

// The document's messages are measured with the manager's table: what the
// user composed and the copies for its recipients, and again once a new
// connection changed the widths. A text without brackets keeps its length.
TEST_F(InsertionFieldValuesTest, TheDocumentsMessagesAreMeasuredWithTheManagersTable) {
  CInsertionFieldTable table;
  test::FakeDocumentSync sync;
  sync.fieldTable = &table;
  CGSMSyncDoc doc(&sync);
  EXPECT_EQ(doc.GetInsertionFieldTable(), &table);

  const std::string text = "[Date (long format)] [Recipient]";
  const std::string plain = "No fields here";
  CMessageRecord composed;
  composed.SetTextAndEncoding(&text);
  composed.pendingAction = 2;
  // Without a table the text counts as written, each bracket two septets.
  EXPECT_EQ(composed.GetMeasuredLength(), 36);

  auto draft = std::make_unique<CMessageRecord>(composed);
  const CMessageRecord& kept = doc.AddMessage(std::move(draft));
  auto received = std::make_unique<CMessageRecord>();
  received->SetTextAndEncoding(&plain);
  const CMessageRecord& other = doc.AddMessage(std::move(received));
  // Before any connection: the fixed long-date width, the recipient as written.
  EXPECT_EQ(kept.GetMeasuredLength(), CInsertionFieldTable::kDefaultLongDateWidth + 1 + 13);

  PhonebookLimits limits;
  limits.simMaxName = 14;
  limits.phoneMaxName = 20;
  table.LoadInsertionFields(CInsertionFieldValues(doc).FieldLimits(limits));
  doc.RemeasureInsertionFields();
  const int connected = CInsertionFieldValues::LongestLongDate() + 1 + 20;
  EXPECT_EQ(kept.GetMeasuredLength(), connected);
  EXPECT_EQ(other.GetMeasuredLength(), 14);

  const std::string recipients[] = {"+4917011111", "+4917022222"};
  ASSERT_TRUE(doc.AddSentMessage(composed, recipients));
  int copies = 0;
  for (const auto& m : doc.messages()) {
    if (m->number() != recipients[0] && m->number() != recipients[1]) continue;
    ++copies;
    EXPECT_EQ(m->GetInsertionFieldTable(), &table);
    EXPECT_EQ(m->GetMeasuredLength(), connected) << m->number();
  }
  EXPECT_EQ(copies, 2);
}

}  // namespace
}  // namespace dravinsel
