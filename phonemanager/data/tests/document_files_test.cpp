// The document through its files: profile save and reopen field by field,
// imports and restores that add or replace, a failed or refused file that
// leaves the document as it was, and the merges of contacts and numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;
using test::FakeDocumentSync;
using test::ScriptedPrompts;

using test::ReadFileText;

// Gives each test an empty document with scripted prompts and a fake synchronisation manager,
// which also supplies the paths of the profile and backup files. Tests usually fill the document,
// write it to a file and read that file into a second document to compare.
class DocumentFilesTest : public test::ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    sync_.profilePath = dir_ / "Profile_0.dvz";
    sync_.backupPath = dir_ / "Backup_0.dvz";
    // The call in Fill has a fixed date that recedes further every day; a limit of 100000 days,
    // over 270 years, keeps it within range.
    doc_.SetDialListMaxDay(100000);
  }

  // Puts something into every part of the document: three contacts counting the unnamed group, two
  // messages, one call, one event and one task. Other tests rely on these counts and on the order,
  // with the queued message and the event first.
  void Fill(CGSMSyncDoc& doc) {
    doc.GetUnassignedNumbersEntry().AddNumber("Taxi", "0145454545", storage::kSim, 9, numtype::kMain);
    doc.AddUser(test::SampleContact("A"));
    doc.AddUser(test::BareContact());
    auto queued = test::SampleMessage(1, 4, 2, "Queued; text", "0612345678", 1700000100);
    // Message 0 lies in memory 1 with an action waiting. These are the two values that a profile
    // keeps and an import resets to 0.
    queued->pendingAction = 1;
    doc.AddMessage(std::move(queued));
    // A text far longer than a single SMS, to show that the file does not cut it.
    doc.AddMessage(test::SampleMessage(0, -1, 1, std::string(4500, 'Q'), "0611", 1700000200));
    (void)doc.AddCallRecord(std::make_unique<CCallJournalRecord>(0, 1, 1, 1700000300, "0611", "Jean"));
    (void)doc.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kEvent, "Meeting"));
    (void)doc.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kTask, "Report"));
  }

  // Sizes are asserted before each loop so the shared index stays valid in both documents. A
  // failed assertion leaves only this helper, and the calling test goes on. Pass withPlace as
  // false where messages are expected to have moved to the computer.
  void ExpectSameDocument(const CGSMSyncDoc& a, const CGSMSyncDoc& b, bool withPlace) {
    ASSERT_EQ(a.contacts().size(), b.contacts().size());
    for (std::size_t i = 0; i < a.contacts().size(); ++i) {
      test::ExpectSameContact(*a.contacts()[i], *b.contacts()[i], "contact " + std::to_string(i));
    }
    ASSERT_EQ(a.messages().size(), b.messages().size());
    for (std::size_t i = 0; i < a.messages().size(); ++i) {
      test::ExpectSameMessage(*a.messages()[i], *b.messages()[i], withPlace, "message " + std::to_string(i));
    }
    ASSERT_EQ(a.calls().size(), b.calls().size());
    for (std::size_t i = 0; i < a.calls().size(); ++i) EXPECT_EQ(*a.calls()[i], *b.calls()[i]);
    ASSERT_EQ(a.calendar().size(), b.calendar().size());
    for (std::size_t i = 0; i < a.calendar().size(); ++i) {
      test::ExpectSameCalendarItem(*a.calendar()[i], *b.calendar()[i], "item " + std::to_string(i));
    }
  }

  nuvtest::TempDir dir_;
  FakeDocumentSync sync_;
  ScriptedPrompts prompts_;
  CGSMSyncDoc doc_{&sync_, &prompts_};
};

TEST_F(DocumentFilesTest, TheProfileFileBringsBackTheWholeDocument) {
  Fill(doc_);
  ASSERT_TRUE(doc_.WriteExportFile(sync_.profilePath, exportmode::kProfile, false));
  CGSMSyncDoc reopened(&sync_, &prompts_);
  reopened.SetDialListMaxDay(100000);
  // Nothing is reset on this path: memories and pending actions must match as well, and the user
  // is told nothing.
  ASSERT_TRUE(reopened.LoadExportFile(sync_.profilePath, readtype::kAll, true));
  ExpectSameDocument(doc_, reopened, true);
  EXPECT_TRUE(prompts_.told.empty());
}

// The profile opening takes from its file only the parts it did not read
// from the phone: each section reader brings its part and nothing else, with
// the messages in their memories and pending actions as the file kept them.
TEST_F(DocumentFilesTest, EachSectionReaderBringsItsPartOnly) {
  Fill(doc_);
  ASSERT_TRUE(doc_.WriteExportFile(sync_.profilePath, exportmode::kProfile, false));
  struct Case {
    const char* name;
    // Takes the document to fill and the file to read, so one loop can drive readers with
    // different signatures.
    std::function<bool(CGSMSyncDoc&, const fs::path&)> read;
    // What the document must hold after this reader alone. One contact means just the unnamed
    // group, so nothing was read for that part.
    std::size_t contacts, messages, calls, events, tasks;
  };
  const Case cases[] = {
      {"contacts", [](CGSMSyncDoc& d, const fs::path& p) { return d.LoadContactSections(p, readtype::kAll); }, 3, 0,
       0, 0, 0},
      {"contacts, type without them",
       [](CGSMSyncDoc& d, const fs::path& p) { return d.LoadContactSections(p, readtype::kMessages); }, 1, 0, 0, 0,
       0},
      {"messages", [](CGSMSyncDoc& d, const fs::path& p) { return d.LoadMessageSection(p, readtype::kAll); }, 1, 2,
       0, 0, 0},
      {"calls", [](CGSMSyncDoc& d, const fs::path& p) { return d.LoadCallSection(p); }, 1, 0, 1, 0, 0},
      {"calendar", [](CGSMSyncDoc& d, const fs::path& p) { return d.LoadCalendarSection(p); }, 1, 0, 0, 1, 1},
      {"events", [](CGSMSyncDoc& d, const fs::path& p) { return d.LoadEventSection(p); }, 1, 0, 0, 1, 0},
      {"tasks", [](CGSMSyncDoc& d, const fs::path& p) { return d.LoadTaskSection(p); }, 1, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each reader, so the counts cannot include what an earlier one brought.
    CGSMSyncDoc reopened(&sync_, &prompts_);
    reopened.SetDialListMaxDay(100000);
    ASSERT_TRUE(c.read(reopened, sync_.profilePath));
    EXPECT_EQ(reopened.contacts().size(), c.contacts) << "the unnamed group is always there";
    EXPECT_EQ(reopened.messages().size(), c.messages);
    EXPECT_EQ(reopened.calls().size(), c.calls);
    std::size_t events = 0, tasks = 0;
    // The conditional yields one of the two counters itself, and the increment applies to that
    // one.
    for (const auto& item : reopened.calendar()) ++(item->kind == CCalendarItem::kEvent ? events : tasks);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(tasks, c.tasks);
    // The expected counts pick out the cases that have contacts or messages to compare in detail.
    if (c.contacts == 3) test::ExpectSameContact(*doc_.contacts()[1], *reopened.contacts()[1], "contact 1");
    if (c.messages == 2) {
      test::ExpectSameMessage(*doc_.messages()[0], *reopened.messages()[0], true, "queued message");
      EXPECT_EQ(reopened.messages()[0]->pendingAction, 1) << "the profile's own file keeps what waits";
    }
  }
  CGSMSyncDoc empty(&sync_, &prompts_);
  // A file that cannot be opened is reported by the return value, and nothing is added.
  EXPECT_FALSE(empty.LoadMessageSection(dir_ / "missing.dvz", readtype::kAll));
  EXPECT_TRUE(empty.messages().empty());
}

TEST_F(DocumentFilesTest, ImportReplaceSwapsInTheFileAndCanBeUndone) {
  Fill(doc_);
  ASSERT_TRUE(doc_.WriteExportFile(dir_ / "export.dvz", exportmode::kProfile, false));
  CGSMSyncDoc other(&sync_, &prompts_);
  other.SetDialListMaxDay(100000);
  other.AddUser(test::SampleContact("Z"));
  other.AddMessage(test::SampleMessage(0, -1, 1, "mine", "0600", 1700000000));
  // In answer to the add-or-replace question, No means replace and Yes means add.
  prompts_.answers = {PromptAnswer::No};
  ASSERT_EQ(other.ImportExportFile(dir_ / "export.dvz", readtype::kContacts, false), ImportResult::Done);
  EXPECT_EQ(prompts_.asked, std::vector<int>{prompt::kAddOrReplace});
  // The comparison covers messages, calls and calendar although kContacts was passed: replacing
  // takes in the whole file. Places are left out because the messages move to the computer.
  ExpectSameDocument(doc_, other, false);
  for (const auto& m : other.messages()) {
    EXPECT_EQ(m->memory, 0) << "an imported file's messages stay on the computer";
    EXPECT_EQ(m->pendingAction, 0) << "and are never queued";
  }
  EXPECT_EQ(prompts_.told.size(), 1u) << "the user hears that nothing will be sent";
  EXPECT_TRUE(other.AreContactsModified());
  // One undo brings back contacts and messages together: the unnamed group with Z, and the message
  // "mine".
  ASSERT_TRUE(other.Undo(false));
  ASSERT_EQ(other.contacts().size(), 2u);
  EXPECT_EQ(other.contacts()[1]->GetLastName(), "Dupont Z");
  ASSERT_EQ(other.messages().size(), 1u);
  EXPECT_EQ(other.messages()[0]->text(), "mine");
}

// Tries three bad files through both import and restore. After each, the document is saved again
// and compared byte for byte with its first save, which would show a change in any saved part.
TEST_F(DocumentFilesTest, ARefusedFileLeavesTheDocumentAsItWas) {
  Fill(doc_);
  ASSERT_TRUE(doc_.WriteExportFile(dir_ / "state.dvz", exportmode::kProfile, false));
  const std::string before = ReadFileText(dir_ / "state.dvz");
  {
    std::ofstream out(dir_ / "huge.dvz", std::ios::binary);
    // A single value of 5 x 2^20 = 5242880 characters under an otherwise valid header.
    out << "[INFOS]\r\nExportVersion=1\r\n[0]\r\nLN=" << std::string(5u << 20, 'x') << "\r\n";
  }
  std::ofstream(dir_ / "card.vcf", std::ios::binary) << "BEGIN:VCARD\r\nN:Dupont\r\nEND:VCARD\r\n";
  struct Case {
    const char* name;
    ImportResult result;
    // Whether the user must get a message. A file in another format is reported only through the
    // result.
    bool told;
  } const cases[] = {{"huge.dvz", ImportResult::Refused, true},
                     {"card.vcf", ImportResult::NotThisFormat, false},
                     {"missing.dvz", ImportResult::Refused, true}};
  for (const Case& c : cases) {
    prompts_.told.clear();
    EXPECT_EQ(doc_.ImportExportFile(dir_ / c.name, readtype::kAll, true), c.result) << c.name;
    EXPECT_EQ(!prompts_.told.empty(), c.told) << c.name;
    // No chooses replacement, the path on which the present contents would be lost if the file
    // were accepted too early. It is set again for each case.
    prompts_.answers = {PromptAnswer::No};
    EXPECT_EQ(doc_.OnRestore(dir_ / c.name), ImportResult::Refused) << c.name;
    ASSERT_TRUE(doc_.WriteExportFile(dir_ / "state.dvz", exportmode::kProfile, false));
    // Compared inside EXPECT_TRUE, so a failure does not print both files in full.
    EXPECT_TRUE(ReadFileText(dir_ / "state.dvz") == before) << c.name << ": the document kept what it had";
  }
  // Refused files must not mark the contacts as changed either.
  EXPECT_FALSE(doc_.AreContactsModified());
}

TEST_F(DocumentFilesTest, RestoreReplaceBringsMessagesIntoTheComputer) {
  Fill(doc_);
  ASSERT_TRUE(doc_.WriteExportFile(sync_.backupPath, exportmode::kProfile, false));
  CGSMSyncDoc restored(&sync_, &prompts_);
  restored.SetDialListMaxDay(100000);
  prompts_.answers = {PromptAnswer::No};
  ASSERT_EQ(restored.OnRestore(sync_.backupPath), ImportResult::Done);
  // Replacing makes exactly one call to the synchronisation manager, to clear its raw data.
  EXPECT_EQ(sync_.calls, std::vector<std::string>{"clear-raw"});
  ASSERT_EQ(restored.messages().size(), 2u);
  // Replacing resets memory and pending action even though this is the profile's own backup;
  // adding the same file, below, keeps memory 1.
  EXPECT_EQ(restored.messages()[0]->memory, 0);
  EXPECT_EQ(restored.messages()[0]->pendingAction, 0);

  prompts_.answers = {PromptAnswer::Yes};
  CGSMSyncDoc added(&sync_, &prompts_);
  ASSERT_EQ(added.OnRestore(sync_.backupPath), ImportResult::Done);
  ASSERT_EQ(added.messages().size(), 2u);
  EXPECT_EQ(added.messages()[0]->memory, 1) << "the profile's own backup keeps its memories when added";
  prompts_.answers = {PromptAnswer::Cancel};
  EXPECT_EQ(added.OnRestore(sync_.backupPath), ImportResult::Cancelled);
  // Built without a synchronisation manager, which restoring requires.
  CGSMSyncDoc orphan(nullptr, &prompts_);
  EXPECT_EQ(orphan.OnRestore(sync_.backupPath), ImportResult::Refused) << "no synchronisation manager, no restore";
}

// The document is changed between the two saves, so an old file overwritten by mistake would no
// longer match the text read before.
TEST_F(DocumentFilesTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
  Fill(doc_);
  const fs::path folder = dir_ / "ro";
  fs::create_directory(folder);
  ASSERT_TRUE(doc_.WriteExportFile(folder / "Backup_0.dvz", exportmode::kAll, false));
  const std::string before = ReadFileText(folder / "Backup_0.dvz");
  doc_.AddUser(test::SampleContact("new"));
  // A missing folder stands in for a failing disk here; the disk-full and
  // read-only cases are in the writer's tests.
  EXPECT_FALSE(doc_.WriteExportFile(folder / "missing" / "Backup_0.dvz", exportmode::kAll, false));
  // One message for one failure, not one for each part of the document.
  ASSERT_EQ(prompts_.told.size(), 1u);
  EXPECT_NE(prompts_.told[0].find("could not be saved"), std::string::npos);
  EXPECT_TRUE(ReadFileText(folder / "Backup_0.dvz") == before);
}

TEST_F(DocumentFilesTest, AContactImportedTwiceIsMergedIntoTheFirst) {
  doc_.AddUser(test::SampleContact("A"));
  ASSERT_TRUE(doc_.WriteExportFile(dir_ / "c.dvz", exportmode::kContacts, false));
  for (int i = 0; i < 2; ++i) {
    // The first pass already meets the contact held in the document, so both imports have to
    // merge.
    ASSERT_EQ(doc_.ImportExportFile(dir_ / "c.dvz", readtype::kContacts, true), ImportResult::Done);
  }
  ASSERT_EQ(doc_.contacts().size(), 2u) << "still one such contact";
  // The same three numbers as at the start: equal numbers are not added again.
  EXPECT_EQ(doc_.contacts()[1]->GetNumberCount(), 3);
}

// Exports a contact, changes the held copy, then imports the file. The two merge only if the file
// brings no text that differs from what is held; otherwise both stay. Numbers do not prevent a
// merge, they are combined.
TEST_F(DocumentFilesTest, AContactReadBackAfterItsNumbersChangedMergesWhenItBringsNoOtherText) {
  struct Case {
    const char* what;
    // Runs on the held contact once the file is written, so the file still has the earlier state.
    std::function<void(CContact&)> changeHeld;  // after the export
    std::size_t contacts;                        // the unnamed group, and the rest
  };
  const Case cases[] = {
      {"a number added and one retyped on the computer",
       [](CContact& c) {
         c.AddNumber("", "0611111111", storage::kComputer, -1, numtype::kHome);
         // The file still has 0140000001 for this entry. The merge brings that number back,
         // checked below, because the retyped one no longer equals it.
         c.GetNumber(2).SetNumber("0140000009");
       },
       2},
      {"a company the file does not have", [](CContact& c) { c.SetText(ContactField::Company, "Other"); }, 3},
      {"the e-mail changed: the file's would be lost", [](CContact& c) { c.SetText(ContactField::Email, "new@x.org"); },
       3},
      {"another full name", [](CContact& c) { c.SetText(ContactField::FullName, "Someone Else"); }, 3},
      {"only the case of the name", [](CContact& c) { c.SetText(ContactField::FullName, "  a DUPONT\t=X"); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from an empty document, so the contact is at index 1 again.
    doc_.DeleteContents();
    doc_.AddUser(test::SampleContact("A"));
    ASSERT_TRUE(doc_.WriteExportFile(dir_ / "c.dvz", exportmode::kContacts, false));
    c.changeHeld(*doc_.contacts()[1]);
    ASSERT_EQ(doc_.ImportExportFile(dir_ / "c.dvz", readtype::kContacts, true), ImportResult::Done);
    ASSERT_EQ(doc_.contacts().size(), c.contacts);
    // Three contacts mean that the held one and the file's stand side by side, with no merged
    // result to examine.
    if (c.contacts != 2) continue;
    // Merged: the held texts stay, every number of both is there once.
    std::set<std::string> numbers;
    for (int i = 0; i < doc_.contacts()[1]->GetNumberCount(); ++i) {
      numbers.insert(doc_.contacts()[1]->GetNumber(i).GetNumber());
    }
    EXPECT_TRUE(numbers.contains("0612345678"));
    EXPECT_TRUE(numbers.contains("0140000001")) << "the file's number, retyped on the computer";
    EXPECT_EQ(doc_.contacts()[1]->GetText(ContactField::Email), "A@example.org");
  }
}

// Four numbers all claim SIM position 1, with room for two on the SIM and one in the phone. The
// first gets SIM 1, the second moves to SIM 2, the third to phone position 1, and the fourth finds
// no room and stays on the computer with position -1.
TEST_F(DocumentFilesTest, NumbersClaimingOneSimPositionMoveOn) {
  ASSERT_TRUE(doc_.GetPhonebookMap(storage::kSim)->Init(2, false, 1));
  doc_.GetPhonebookMap(storage::kSim)->SetRange(1, 2);
  ASSERT_TRUE(doc_.GetPhonebookMap(storage::kPhone)->Init(1, false, 1));
  doc_.GetPhonebookMap(storage::kPhone)->SetRange(1, 1);
  const char* numbers[] = {"0611111111", "0622222222", "0633333333", "0644444444"};
  for (const char* n : numbers) {
    // The same claim each time; only the number differs, so the entries are not duplicates of each
    // other.
    const CContactNumber entry("x", n, storage::kSim, 1, numtype::kMobile);
    doc_.MergeNumberEntry(entry);
  }
  const CContact& group = *doc_.contacts()[0];
  ASSERT_EQ(group.GetNumberCount(), 4);
  const int expected[][2] = {{1, 1}, {1, 2}, {2, 1}, {0, -1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(group.GetNumber(i).GetStorage(), expected[i][0]) << i;
    EXPECT_EQ(group.GetNumber(i).GetPosition(), expected[i][1]) << i;
  }
  EXPECT_EQ(doc_.GetPhonebookMap(storage::kSim)->GetUsedCount(), 2);
  // Working out the memory use again from the contacts must give the same counts, with no position
  // counted twice or forgotten.
  doc_.UpdateContactMemoryStatus();
  EXPECT_EQ(doc_.GetPhonebookMap(storage::kSim)->GetUsedCount(), 2);
  EXPECT_EQ(doc_.GetPhonebookMap(storage::kPhone)->GetUsedCount(), 1);
}

// A contact that comes in with numbers of the phone's vCard memory has them
// recorded in the vCard-number map, so the next number placed there finds
// their positions taken.
TEST_F(DocumentFilesTest, VCardNumbersOfAnAddedContactAreRecordedInTheirMap) {
  CMemorySlots& map = doc_.GetVCardNumberMap();
  ASSERT_TRUE(map.Init(10, true, 1));  // positions handed out, as the object store's memory has them
  map.SetRange(1, 10);
  auto chloe = std::make_unique<CContact>("Martin", "Chloe", "");
  // Both vCard numbers carry position 2, their contact's position. The map still has to record
  // each of them separately, which gives the count of 2 below.
  chloe->AddNumber("Chloe", "+4917033333", storage::kVCard, 2, numtype::kMobile);
  chloe->AddNumber("Chloe", "+4930333333", storage::kVCard, 2, numtype::kMain);
  chloe->AddNumber("Chloe", "+4940333333", storage::kComputer, -1, numtype::kHome);
  // The document takes ownership here, so the test goes on with the returned reference.
  const CContact& added = doc_.AddContact(std::move(chloe));
  EXPECT_EQ(map.GetUsedCount(), 2) << "the two vCard numbers, not the computer's";
  // The map finds a number by the address of its object, so the lookup must use the numbers held
  // in the document and not copies.
  EXPECT_TRUE(map.MappedPosition(&added.GetNumber(0)).has_value());
  EXPECT_FALSE(map.MappedPosition(&added.GetNumber(2)).has_value());
}

TEST_F(DocumentFilesTest, MergingKeepsPhoneItemsAndTypesThePhoneCarries) {
  Fill(doc_);
  // The task is marked as not being in the phone, and this merge then leaves it out.
  doc_.calendar()[1]->inPhone = false;
  ASSERT_TRUE(doc_.WriteExportFile(dir_ / "m.dvz", exportmode::kAll, false));
  CGSMSyncDoc other(&sync_, &prompts_);
  // Declares one number type that the phone cannot store. The third number of the sample contact
  // is expected to change to main, while its mobile number keeps its type.
  sync_.unmappedTypes = {numtype::kHomeFax};
  (void)other.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kEvent, "Meeting"));
  ASSERT_TRUE(other.MergeExportFile(dir_ / "m.dvz", readtype::kAll, true));
  ASSERT_EQ(other.calendar().size(), 1u) << "the equal event already here wins, the computer task is not merged";
  const CContact* a = other.FindContactByName(doc_.contacts()[1]->GetFullName());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetNumber(2).GetNumberType(), numtype::kMain) << "a type the phone lacks becomes the main number";
  EXPECT_EQ(a->GetNumber(0).GetNumberType(), numtype::kMobile);
}

// Two vCard positions, 1 and 2, and four contacts that want one. The first keeps 1, the second
// also claims 1 and moves to 2, the third finds both taken and goes to the computer, and so does
// the fourth, whose position 7 is out of range.
TEST_F(DocumentFilesTest, VCardContactsClaimingOnePositionMoveOnOrToTheComputer) {
  const test::FakeContactDevice device(true, 3);
  sync_.device = &device;
  // As a connection sets the memory up (emptying the document forgets it).
  const auto configure = [this] {
    CContactMemoryRules& rules = doc_.GetContactMemoryRules();
    rules.Configure(doc_.GetPhonebookMap(1), doc_.GetPhonebookMap(2), &doc_.GetVCardNumberMap(), 2, false, {});
    rules.SetRange(1, 2);
  };
  configure();
  struct Case {
    // The position written into the contact and its number before saving; the other two fields are
    // what loading must make of it.
    int position;
    int stored, positionAfter;
  } const cases[] = {{1, 1, 1}, {1, 1, 2}, {1, 0, -1}, {7, 0, -1}};
  for (const Case& c : cases) {
    // Builds a different name for each case (1x1, 1x2, 1x-1, 7x-1), so loading does not merge the
    // contacts, which are otherwise alike.
    auto contact = test::SampleContact(std::to_string(c.position) + "x" + std::to_string(c.positionAfter));
    contact->SetStoredInVCardMemory(1);
    contact->SetVCardPosition(c.position);
    contact->AddNumber("", "0655555555", storage::kVCard, c.position, numtype::kMobile);
    doc_.AddUser(std::move(contact));
  }
  ASSERT_TRUE(doc_.WriteExportFile(dir_ / "v.dvz", exportmode::kProfile, false));
  doc_.DeleteContents();
  configure();
  // Positions are given out in file order, so the earlier contact wins a contested one.
  ASSERT_TRUE(doc_.LoadExportFile(dir_ / "v.dvz", readtype::kContacts, true));
  ASSERT_EQ(doc_.contacts().size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Index 0 is the unnamed group, so case i belongs to contact i + 1.
    const CContact& c = *doc_.contacts()[i + 1];
    EXPECT_EQ(c.GetStoredInVCardMemory(), cases[i].stored) << i;
    EXPECT_EQ(c.GetVCardPosition(), cases[i].positionAfter) << i;
    // The vCard number was added last, after the sample's own numbers.
    const CContactNumber& vCardNumber = c.GetNumber(c.GetNumberCount() - 1);
    EXPECT_EQ(vCardNumber.GetPosition(), cases[i].positionAfter) << i << ": the number follows its contact";
  }
}

TEST_F(DocumentFilesTest, VCardContactsWithoutPositionGetOneWhenThePhoneNumbersThem) {
  const test::FakeContactDevice device(true, 3);
  sync_.device = &device;
  doc_.GetContactMemoryRules().Configure(doc_.GetPhonebookMap(1), doc_.GetPhonebookMap(2), &doc_.GetVCardNumberMap(),
                                         1, false, {});
  // Leaves a single position for two contacts, so the second has to fall back.
  doc_.GetContactMemoryRules().SetRange(1, 1);
  for (int i = 0; i < 2; ++i) {
    auto contact = test::SampleContact("v" + std::to_string(i));
    contact->SetStoredInVCardMemory(1);
    // -1 means that the number has no position yet.
    contact->AddNumber("", "0655555555", storage::kVCard, -1, numtype::kMobile);
    doc_.AddUser(std::move(contact));
  }
  doc_.AssignPhoneContactPositions(true);
  const CContact& first = *doc_.contacts()[1];
  const CContact& second = *doc_.contacts()[2];
  EXPECT_EQ(first.GetVCardPosition(), 1);
  // The sample contact brings three numbers, so index 3 is the vCard number added above. It takes
  // the position its contact received.
  EXPECT_EQ(first.GetNumber(3).GetPosition(), 1);
  EXPECT_EQ(first.GetNumber(3).GetStorage(), storage::kVCard);
  EXPECT_EQ(second.GetStoredInVCardMemory(), 0) << "no position left";
  // When the contact gets no place, its vCard number moves to the computer with it.
  EXPECT_EQ(second.GetNumber(3).GetStorage(), storage::kComputer);
}

// An item keeps its in-phone mark if a position is free, or if nothing is known about the memory
// for its kind. It loses the mark when that memory is known and has no room.
TEST_F(DocumentFilesTest, CalendarItemsLeaveAFullPhoneMemory) {
  Fill(doc_);
  ASSERT_TRUE(doc_.WriteExportFile(dir_ / "cal.dvz", exportmode::kAll, false));
  CGSMSyncDoc other(&sync_, &prompts_);
  // Only the task memory is set up, with one position; the event memory stays unknown.
  ASSERT_TRUE(other.GetTaskMap().Init(1, true, 1));
  other.GetTaskMap().SetUsed(1, true);  // the only task position holds something only the phone has
  ASSERT_TRUE(other.LoadExportFile(dir_ / "cal.dvz", readtype::kAll, true));
  ASSERT_EQ(other.calendar().size(), 2u);
  EXPECT_TRUE(other.calendar()[0]->inPhone) << "an event memory not known keeps the mark";
  EXPECT_FALSE(other.calendar()[1]->inPhone) << "no room for the task";

  // A phone that has no event memory at all: no room either.
  CGSMSyncDoc none(&sync_, &prompts_);
  // Setting the map up with size 0 is not the same as leaving it alone: the memory is now known to
  // have no room, so the event loses its mark.
  ASSERT_TRUE(none.GetEventMap().Init(0, false, 1));
  ASSERT_TRUE(none.LoadExportFile(dir_ / "cal.dvz", readtype::kAll, true));
  ASSERT_EQ(none.calendar().size(), 2u);
  EXPECT_FALSE(none.calendar()[0]->inPhone);
  EXPECT_TRUE(none.calendar()[1]->inPhone) << "its task memory is not known";
}

}  // namespace
}  // namespace dravinsel
