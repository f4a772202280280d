// The export, profile and backup file: records -> file -> records, for each
// export mode, compared field by field; the written file read by Python's
// configparser on its own; side files of long messages.
#include <gtest/gtest.h>

#include <fstream>

#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/data/exportfile/ExportFileWriter.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;
using test::ExpectSameContact;
using test::ExpectSameMessage;

using test::ReadFileText;

// Fixture that holds one set of records and sends it through the writer and reader. The tests
// compare what comes back with these same members by index, so adding or reordering a record in
// SetUp shifts the expected sections, keys and side file names below.
class ExportFileTest : public test::ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    // The group of unnamed numbers goes first on purpose. The reader hands it back apart from the
    // contacts, as unnamedNumbers, so back.contacts[i] answers to contacts_[i + 1].
    auto group = std::make_unique<CContact>();
    group->SetUnnamedGroup(true);
    group->AddNumber("Taxi", "0145454545", storage::kSim, 9, numtype::kMain);
    contacts_.push_back(std::move(group));
    contacts_.push_back(test::SampleContact("A"));
    contacts_.push_back(test::BareContact());
    contacts_.push_back(test::SampleContact("C"));
    // The text carries the format's own separators, a line break and leading spaces, which all
    // have to survive being stored as one field of one line.
    messages_.push_back(test::SampleMessage(1, 4, 1, "Hello;=\r\n  world", "+33612345678", 1700000000));
    auto queued = test::SampleMessage(0, -1, 2, "Send me", "0612345678", 1700000100);
    // A queued message has a second line in the file, ACTION_1 after its index 1, which holds the
    // pending action and the service centre.
    queued->pendingAction = 1;
    queued->storageChoice = 2;
    queued->serviceCentre = "+33609001390";
    messages_.push_back(std::move(queued));
    // 5000 characters are too long for the message's line, so this text goes to a side file named
    // after the export file and the message index: x.dvz.2.txt.
    messages_.push_back(test::SampleMessage(2, 7, 3, std::string(5000, 'L'), "0611111111", 1700000200));
    calls_.push_back(std::make_unique<CCallJournalRecord>(0, 0, 1, 1700000300, "0611111111", "Jean;=\tD"));
    calls_.push_back(std::make_unique<CCallJournalRecord>(1, 1, 0, 1700000400, "+33140000000", ""));
    calendar_.push_back(test::SampleCalendarItem(CCalendarItem::kEvent, "Meeting"));
    // The task stands between two events, so a filter by kind has to skip an item and keep the
    // order: events are items 0 and 2, the task is item 1.
    calendar_.push_back(test::SampleCalendarItem(CCalendarItem::kTask, "Report"));
    calendar_.push_back(test::SampleCalendarItem(CCalendarItem::kEvent, "Lunch"));
  }

  // Vectors of unique_ptr cannot be copied, so the source refers to the fixture's own records.
  // They must stay alive as long as it is used.
  ExportSource Source() const { return {contacts_, messages_, calls_, calendar_, {}}; }

  fs::path Write(int mode, const std::string& name = "x.dvz") {
    const fs::path path = dir_ / name;
    ExportWriteOptions options;
    options.mode = mode;
    // Phone and SIM memories are written as starting at 1. Read uses the same starts by default,
    // so positions come back unchanged unless a test passes others.
    options.positions = {1, 1, 0, 0};
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the path is still returned and the test goes on.
    EXPECT_TRUE(CExportFileWriter::Write(path, Source(), options, &error)) << error;
    return path;
  }

  ExportFileContent Read(const fs::path& path, int type, bool ownFile, ExportPositions current = {1, 1, 0, 0}) {
    ExportReadOptions options;
    options.type = type;
    options.ownFile = ownFile;
    options.current = current;
    ExportFileContent content;
    std::string error;
    EXPECT_EQ(CExportFileReader::Read(path, options, content, &error), ExportReadStatus::Read) << error;
    return content;
  }

  nuvtest::TempDir dir_;
  std::vector<std::unique_ptr<CContact>> contacts_;
  std::vector<std::unique_ptr<CMessageRecord>> messages_;
  std::vector<std::unique_ptr<CCallJournalRecord>> calls_;
  std::vector<std::unique_ptr<CCalendarItem>> calendar_;
};

TEST_F(ExportFileTest, EveryModeReadsBackWhatItWrote) {
  struct Case {
    int mode, type;
    bool ownFile;
    // keepPlace says whether a message keeps its memory and pending action. Among these cases that
    // takes a profile file read as the program's own with a type other than kRestoreReplace;
    // otherwise both come back as 0.
    bool contacts, messages, keepPlace;
    std::vector<int> items;  // indexes into calendar_
  } const cases[] = {
      {exportmode::kContacts, readtype::kContacts, false, true, false, false, {}},
      {exportmode::kEvents, readtype::kEvents, false, false, false, false, {0, 2}},
      {exportmode::kTasks, readtype::kTasks, false, false, false, false, {1}},
      {exportmode::kMessages, readtype::kMessages, false, false, true, false, {}},
      {exportmode::kAll, readtype::kAll, true, true, true, false, {0, 1, 2}},
      {exportmode::kAll, readtype::kEvents, true, false, false, false, {0, 2}},
      {exportmode::kProfile, readtype::kAll, true, true, true, true, {0, 1, 2}},
      {exportmode::kProfile, readtype::kRestoreReplace, true, true, true, false, {0, 1, 2}},
      {exportmode::kProfile, readtype::kContactsMessages, true, true, true, true, {}},
  };
  for (const Case& c : cases) {
    const std::string what = "mode " + std::to_string(c.mode) + " type " + std::to_string(c.type);
    // Each case saves over the same x.dvz, so every save after the first also replaces an earlier
    // file and its side file.
    const ExportFileContent back = Read(Write(c.mode), c.type, c.ownFile);
    EXPECT_EQ(back.header.mode, c.mode) << what;
    // Three, not four: the unnamed group is not counted among the contacts. The fatal size checks
    // also protect the indexing in the loops that follow them.
    ASSERT_EQ(back.contacts.size(), c.contacts ? 3u : 0u) << what;
    if (c.contacts) {
      ASSERT_NE(back.unnamedNumbers, nullptr) << what;
      ExpectSameContact(*contacts_[0], *back.unnamedNumbers, what + " unnamed");
      for (std::size_t i = 0; i < back.contacts.size(); ++i) {
        ExpectSameContact(*contacts_[i + 1], *back.contacts[i], what + " contact " + std::to_string(i));
      }
    }
    ASSERT_EQ(back.messages.size(), c.messages ? 3u : 0u) << what;
    for (std::size_t i = 0; i < back.messages.size(); ++i) {
      ExpectSameMessage(*messages_[i], *back.messages[i], c.keepPlace, what + " message " + std::to_string(i));
      if (!c.keepPlace) {
        EXPECT_EQ(back.messages[i]->memory, 0) << what;
        EXPECT_EQ(back.messages[i]->pendingAction, 0) << what;
      }
    }
    ASSERT_EQ(back.calls.size(), 2u) << what << ": the call journal goes with every mode";
    for (std::size_t i = 0; i < back.calls.size(); ++i) EXPECT_EQ(*back.calls[i], *calls_[i]) << what;
    ASSERT_EQ(back.calendar.size(), c.items.size()) << what;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      test::ExpectSameCalendarItem(*calendar_[c.items[i]], *back.calendar[i], what + " item " + std::to_string(i));
    }
  }
}

TEST_F(ExportFileTest, AnotherIniReaderFindsTheSameValues) {
  const fs::path path = Write(exportmode::kProfile);
  // Each request is section, key and field. Field -1 asks for the whole value, another number for
  // one part between semicolons, counted from 0. SMS|0|4 is thus the first message's number and
  // SMS|0|5 its text.
  const auto got = test::ReadWithConfigParser(
      dir_, path.string(),
      {"INFOS|EXPORTVERSION|-1", "INFOS|TELPHONESTART|-1", "INFOS|EXPORTMODE|-1", "INFOS|CONTACTSTART|-1",
       "NULL|0|4", "0|FN|-1", "0|CM|-1", "0|AD|-1", "0|CN|-1", "0|URL|-1", "0|0|4", "0|1|4", "0|NB|-1",
       "1|URL|-1", "2|LN|-1", "3|LN|<absent>", "SMS|0|5", "SMS|0|4", "SMS|ACTION_1|0", "SMS|ACTION_1|3",
       "SMS|2|5", "SMS|2|6", "DIAL|0|4", "DIAL|1|3", "0|LN|-1", "VCALENDAR|0|0", "VCALENDAR|1|0",
       "VCALENDAR|2|5"});
  // The answers stand in the order of the requests, so a change to one list needs the same change
  // in the other. Sections 0 to 2 are contacts_[1] to contacts_[3], the unnamed group is in
  // section NULL, and section 3 must not exist.
  const std::vector<std::string> expected = {
      "1", "1", "5", "0",
      "Taxi", contacts_[1]->GetFullName(), contacts_[1]->GetComment(), contacts_[1]->GetText(ContactField::Street),
      contacts_[1]->GetCompany(), contacts_[1]->GetUrl(), "Dupont;M", " bureau", "3",
      "http://bare.example.org", "Dupont C", "<absent>", "Hello;=\r\n  world", "+33612345678", "1", "+33609001390",
      "", "x.dvz.2.txt", "Jean;=\tD", "+33140000000", "Dupont A", "0", "1", "Lunch"};
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "request " << i;
}

TEST_F(ExportFileTest, LongTextsGoToTheirSideFileAndStaleOnesAreRemoved) {
  const fs::path path = Write(exportmode::kAll);
  EXPECT_EQ(ReadFileText(dir_ / "x.dvz.2.txt"), std::string(5000, 'L'));
  const std::string text = ReadFileText(path);
  EXPECT_NE(text.find("\r\n2=2;7;3;"), std::string::npos);
  // The two semicolons in a row are the empty text field: a text in a side file is not repeated in
  // the line.
  EXPECT_NE(text.find(";0611111111;;x.dvz.2.txt;"), std::string::npos) << "only the name, no folder";
  EXPECT_EQ(text.find(dir_.path().string()), std::string::npos);
  // The file begins with the section name itself, with no byte order mark before it.
  EXPECT_EQ(text.substr(0, 9), "[INFOS]\r\n");

  // Without the long message, the next save of the same path needs no side file, so x.dvz must be
  // the only entry left in the folder.
  messages_.pop_back();
  (void)Write(exportmode::kAll);
  EXPECT_FALSE(fs::exists(dir_ / "x.dvz.2.txt")) << "the old file's side file went with it";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), {}), 1) << "no staging folder left";
}

TEST_F(ExportFileTest, PositionsKeepTheirDistanceFromTheMemoryStart) {
  const fs::path path = Write(exportmode::kContacts);
  // The file was written with memories from 1 and is read for memories from 0, so a position p
  // becomes p - 1 + 0: 3 gives 2, 1 gives 0 and the Taxi number's 9 gives 8. A position of -1 is
  // no place and is not shifted.
  const ExportFileContent back = Read(path, readtype::kContacts, false, {0, 0, 0, 0});
  ASSERT_EQ(back.contacts.size(), 3u);
  EXPECT_EQ(back.contacts[0]->GetNumber(0).GetPosition(), 2) << "SIM 3 of a memory from 1";
  EXPECT_EQ(back.contacts[0]->GetNumber(1).GetPosition(), 0) << "phone 1 of a memory from 1";
  EXPECT_EQ(back.contacts[0]->GetNumber(2).GetPosition(), -1);
  EXPECT_EQ(back.unnamedNumbers->GetNumber(0).GetPosition(), 8);
}

TEST_F(ExportFileTest, SelectedOnlyWritesTheSelection) {
  // Contacts are selected through their numbers, messages through the callback, which compares
  // addresses and so relies on the source passing on the fixture's own records.
  contacts_[1]->GetNumber(1).SetSelected(true);
  ExportSource source = Source();
  source.isMessageSelected = [this](const CMessageRecord& m) { return &m == messages_[1].get(); };
  ExportWriteOptions options;
  options.mode = exportmode::kAll;
  options.selectedOnly = true;
  for (const int view : {0, 1}) {
    options.vCardView = view;
    ASSERT_TRUE(CExportFileWriter::Write(dir_ / "sel.dvz", source, options));
    const ExportFileContent back = Read(dir_ / "sel.dvz", readtype::kAll, false);
    ASSERT_EQ(back.contacts.size(), 1u) << view;
    // View 1 writes the whole contact once one of its numbers is selected, here all 3; view 0
    // writes just the selected number.
    EXPECT_EQ(back.contacts[0]->GetNumberCount(), view == 1 ? 3 : 1) << view;
    EXPECT_EQ(back.unnamedNumbers, nullptr);
    ASSERT_EQ(back.messages.size(), 1u);
    EXPECT_EQ(back.messages[0]->text(), "Send me");
  }
}

TEST_F(ExportFileTest, ACalendarModeWithoutItsKindWritesAnEmptySection) {
  // Removes the only task and leaves the two events, which a task export must not write.
  calendar_.erase(calendar_.begin() + 1);
  const std::string text = ReadFileText(Write(exportmode::kTasks));
  const std::string tail = "\r\n[VCALENDAR]\r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "the section is there, and empty";
  EXPECT_EQ(text.find("[SMS]"), std::string::npos);
}

TEST_F(ExportFileTest, OnlyThisFormatIsReadAsIt) {
  struct Case {
    const char* text;
    ExportReadStatus status;
  } const cases[] = {
      {"[INFOS]\r\nExportVersion=2\r\n[0]\r\nLN=x\r\n", ExportReadStatus::NotThisFormat},
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Dupont\r\nEND:VCARD\r\n", ExportReadStatus::NotThisFormat},
      {"[INFOS]\r\nExportVersion=1\r\n", ExportReadStatus::Read},
  };
  for (const Case& c : cases) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the reader opens it.
    std::ofstream(dir_ / "f.dvz", std::ios::binary) << c.text;
    ExportFileContent content;
    std::string error;
    EXPECT_EQ(CExportFileReader::Read(dir_ / "f.dvz", {}, content, &error), c.status) << c.text;
  }
  ExportFileContent content;
  // A file that is not there has its own status, apart from one that opens but holds another
  // format.
  EXPECT_EQ(CExportFileReader::Read(dir_ / "missing.dvz", {}, content), ExportReadStatus::CannotOpen);
}

}  // namespace
}  // namespace dravinsel
