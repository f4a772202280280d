// The document's change flags, its close and profile-change questions, the
// call journal's age rule, undo, and the grouping of message parts read from
// the phone.
#include <gtest/gtest.h>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

using test::FakeDocumentSync;
using test::ScriptedPrompts;

// gtest builds a fresh fixture for each test, so no flag, record or scripted answer passes from
// one test to the next. A test steers the document through the fakes (capabilities, save and sync
// results, answers) and then reads what it asked of them in `sync_.calls`.
class DocumentTest : public nuvtest::VirtualTimeTest {
 protected:
  FakeDocumentSync sync_;
  ScriptedPrompts prompts_;
  // Must stay the last member: it is handed the addresses of the two fakes, and members are
  // destroyed in reverse order, so the fakes outlive the document.
  CGSMSyncDoc doc_{&sync_, &prompts_};
};

TEST_F(DocumentTest, TheModifiedStateIsTheOrOfTheThreeFlags) {
  using Setter = void (CGSMSyncDoc::*)(bool);
  const Setter setters[] = {&CGSMSyncDoc::SetContactsModified, &CGSMSyncDoc::SetMessagesModified,
                            &CGSMSyncDoc::SetCalendarModified};
  // All nine ordered pairs run, including a setter paired with itself. Each inner pass has to end
  // with every flag down, or the next pair would start from a false state.
  for (const Setter first : setters) {
    for (const Setter second : setters) {
      (doc_.*first)(true);
      (doc_.*second)(true);
      EXPECT_TRUE(doc_.IsModified());
      (doc_.*first)(false);
      // With two different flags, dropping the first leaves the second up, so the document still
      // counts as modified. With the same setter twice there is one flag only, and clearing it
      // once is enough: the setters do not count calls.
      EXPECT_EQ(doc_.IsModified(), first != second);
      (doc_.*second)(false);
      EXPECT_FALSE(doc_.IsModified());
    }
  }
  doc_.SetCalendarModified(true);
  doc_.ClearModified();
  EXPECT_FALSE(doc_.IsModified() || doc_.IsCalendarModified());
}

TEST_F(DocumentTest, DeleteContentsLeavesOnlyTheUnnamedGroup) {
  doc_.AddUser(test::SampleContact("A"));
  // Goes into the unnamed group itself, so the placeholder check below shows that this group was
  // emptied and not just left in place.
  doc_.GetUnassignedNumbersEntry().AddNumber("x", "0611", storage::kComputer, -1, 1);
  doc_.AddMessage(test::SampleMessage(0, -1, 1, "hi", "0611", 1700000000));
  doc_.DeleteContents();
  // Fatal on purpose, since the lines after it index element 0.
  ASSERT_EQ(doc_.contacts().size(), 1u);
  EXPECT_TRUE(doc_.contacts()[0]->IsUnnamedGroup());
  EXPECT_TRUE(doc_.contacts()[0]->HasOnlyPlaceholder());
  EXPECT_TRUE(doc_.messages().empty());
  EXPECT_FALSE(doc_.DeleteContact(doc_.contacts()[0].get())) << "the unnamed group stays";
}

TEST_F(DocumentTest, SaveModifiedAsksOnlyAboutRealChanges) {
  // `answers` are the replies the prompts will give, in order, and `calls` is the exact sequence
  // the synchronisation side must see. `windowOnly` raises the general flag without any of the
  // three data flags, which leads to a save with no question.
  struct Case {
    const char* what;
    bool contacts, calendar, windowOnly, marvo;
    std::vector<PromptAnswer> answers;
    bool result;
    std::vector<std::string> calls;
  } const cases[] = {
      {"nothing changed", false, false, false, false, {}, true, {}},
      {"only the window moved: saved, phone left alone", false, false, true, false, {}, true, {"save"}},
      {"yes", true, false, false, false, {PromptAnswer::Yes}, true, {"sync-ask"}},
      {"cancel", true, false, false, false, {PromptAnswer::Cancel}, false, {}},
      {"no", true, false, false, false, {PromptAnswer::No}, true, {"save"}},
      {"no, object phone: counters forgotten", true, true, false, true, {PromptAnswer::No}, true,
       {"alea4", "alea5", "alea6", "save"}},
  };
  for (const Case& c : cases) {
    // One document serves every row, so the call list and the flags are reset first. The cancel
    // row, for one, ends without a save or a synchronisation.
    sync_.calls.clear();
    doc_.ClearModified();
    doc_.SetContactsModified(c.contacts);
    doc_.SetCalendarModified(c.calendar);
    if (c.windowOnly) doc_.SetModifiedFlag(true);
    // Matters only for the answer No: with it set, three "alea" calls must come before the save;
    // without it, the save stands alone.
    sync_.caps.vObjectMarvo = c.marvo;
    prompts_.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(doc_.SaveModified(), c.result) << c.what;
    EXPECT_EQ(sync_.calls, c.calls) << c.what;
    // A scripted answer still waiting would mean that its question was never asked, even if the
    // result and the calls happened to match.
    EXPECT_TRUE(prompts_.answers.empty()) << c.what;
  }
  sync_.calls.clear();
  doc_.ClearModified();
  // Takes the path without a question again, so the false result can come only from the failed
  // save and not from a Cancel.
  doc_.SetModifiedFlag(true);
  sync_.saveResult = false;
  EXPECT_FALSE(doc_.SaveModified()) << "a profile file that was not saved keeps the document open";
}

TEST_F(DocumentTest, SynchronizeNowClearsTheFlagsOnlyOnSuccess) {
  doc_.SetContactsModified(true);
  doc_.TakeUndoSnapshot(true);
  // Failure is tried first because success wipes the very state that failure has to keep: the
  // modified flag and the undo snapshot both stay, so the user can still try again or undo.
  sync_.syncResult = false;
  EXPECT_FALSE(doc_.OnSynchronizeNow());
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_TRUE(doc_.HasUndoSnapshot());
  sync_.syncResult = true;
  EXPECT_TRUE(doc_.OnSynchronizeNow());
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_FALSE(doc_.HasUndoSnapshot());
}

TEST_F(DocumentTest, NewDocumentOpensTheProfileAfterStartUp) {
  doc_.AddUser(test::SampleContact("A"));
  EXPECT_TRUE(doc_.OnNewDocument(false, false));
  EXPECT_EQ(doc_.GetTitle(), "No profile selected");
  EXPECT_TRUE(sync_.calls.empty());
  // The one contact left is the unnamed group; "A" is gone.
  EXPECT_EQ(doc_.contacts().size(), 1u);
  EXPECT_TRUE(doc_.OnNewDocument(true, false));
  EXPECT_EQ(sync_.calls, std::vector<std::string>{"open"});
  EXPECT_EQ(doc_.GetTitle(), "My phone");
}

TEST_F(DocumentTest, OldCallsAndCallsWithoutTimeAreNotKept) {
  // Sets the limit in days. With 100, a call 99 days old (99 * 86400 seconds) is kept and one of
  // 101 days is refused. A time of 0 is refused as well, whatever the limit.
  doc_.SetDialListMaxDay(100);
  const std::time_t now = static_cast<std::time_t>(plat::FileTimeToUnix(plat::FileTimeNow()));
  struct Case {
    std::time_t time;
    bool kept;
  } const cases[] = {{now, true}, {now - 99 * 86400, true}, {now - 101 * 86400, false}, {0, false}};
  for (const Case& c : cases) {
    auto call = std::make_unique<CCallJournalRecord>(0, 0, 0, c.time, "0611", "");
    // The record is handed over by move. A null result is the only sign that it was refused, so
    // callers must test it before using the pointer.
    EXPECT_EQ(doc_.AddCallRecord(std::move(call)) != nullptr, c.kept) << c.time;
  }
  EXPECT_EQ(doc_.calls().size(), 2u);
}

TEST_F(DocumentTest, UndoBringsBackContactsCalendarAndMessages) {
  doc_.AddUser(test::SampleContact("A"));
  doc_.AddMessage(test::SampleMessage(1, 3, 1, "kept", "0611", 1700000000));
  (void)doc_.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kEvent, "Meeting"));
  doc_.TakeUndoSnapshot(true);
  doc_.DeleteContents();
  doc_.AddUser(test::SampleContact("B"));
  // Lowers the flags raised by the edits above, so that those seen after `Undo` were set by `Undo`
  // itself.
  doc_.ClearModified();
  ASSERT_TRUE(doc_.Undo(true));
  EXPECT_TRUE(doc_.AreMessagesModified()) << "the messages came back changed too: the next save keeps them";
  // The unnamed group plus "A". "B", added after the snapshot, must be gone: undo replaces the
  // contents and does not merge into them. The group keeps index 0, so the restored contact is at
  // 1.
  ASSERT_EQ(doc_.contacts().size(), 2u);
  test::ExpectSameContact(*test::SampleContact("A"), *doc_.contacts()[1], "restored contact");
  ASSERT_EQ(doc_.messages().size(), 1u);
  EXPECT_EQ(doc_.messages()[0]->text(), "kept");
  ASSERT_EQ(doc_.calendar().size(), 1u);
  EXPECT_TRUE(doc_.AreContactsModified() && doc_.IsCalendarModified());
}

// An item refused as a duplicate gives null. The kind takes part in the comparison: a task with
// the same title as an event is a different item and is added.
TEST_F(DocumentTest, AnEqualCalendarItemIsNotAddedTwice) {
  EXPECT_NE(doc_.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kEvent, "Meeting")), nullptr);
  EXPECT_EQ(doc_.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kEvent, "Meeting")), nullptr);
  EXPECT_NE(doc_.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kTask, "Meeting")), nullptr);
  EXPECT_NE(doc_.FindCalendarItem("id-meeting"), nullptr) << "identifiers compare without regard to case";
}

TEST_F(DocumentTest, PartsOfALongMessageBecomeOneMessage) {
  nuvtest::TempDir dir;
  // 150 + 60 + 4 = 214 characters. One SMS holds 160 in the GSM alphabet and a part of a long one
  // 153, so this text needs exactly two parts.
  const std::string text = std::string(150, 'A') + std::string(60, 'B') + " end";
  const std::vector<std::string> parts = test::GammuDeliverParts(dir, text);
  ASSERT_EQ(parts.size(), 2u);
  // The later part comes first here, so joining cannot rely on the order in which PDUs arrive. The
  // numbers 8 and 5 are the positions of the records added below.
  const RawPdu pdus[] = {{parts[1], 8, 1}, {parts[0], 5, 1}};
  struct Case {
    const char* what;
    std::vector<RawPdu> pdus;
    int groups;
    std::string firstText;
    int secondStatus;
  } const cases[] = {
      {"both parts", {pdus[0], pdus[1]}, 1, text, 4},
      {"second part missing", {pdus[1]}, 0, "<EMS 5 Incomplete >", 1},
  };
  for (const Case& c : cases) {
    // The second row needs a clean start: a PDU for position 8 left over from the first row would
    // complete the message that is meant to lack it.
    doc_.DeleteContents();
    sync_.calls.clear();
    doc_.AddPdus(1, c.pdus);
    auto first = test::SampleMessage(1, 5, 1, "part one", "+33612345678", 1700000000);
    // The kind a part has before joining, set by hand because these records do not come through
    // `AddMessages`.
    first->kind = 1;
    auto second = test::SampleMessage(1, 8, 1, "part two", "+33612345678", 1700000000);
    second->kind = 1;
    // These references stay good through the decoding because the document holds its records by
    // pointer, so a growing list does not move them.
    CMessageRecord& a = doc_.AddMessage(std::move(first));
    CMessageRecord& b = doc_.AddMessage(std::move(second));
    // The result counts completed groups, not parts: two joined parts give 1, and a lone part
    // gives 0 although its record's text is changed.
    EXPECT_EQ(doc_.DecodePdus(1), c.groups) << c.what;
    EXPECT_EQ(a.text(), c.firstText) << c.what;
    if (c.groups == 1) {
      EXPECT_EQ(a.kind, 2) << "a long SMS of text only";
      EXPECT_EQ(sync_.calls, std::vector<std::string>{"group1:5,8"});
    }
    // The second record is not removed by the join; its status goes from 1 to 4. When its PDU is
    // missing it is left at 1 and stays an ordinary message.
    EXPECT_EQ(b.status, c.secondStatus) << c.what;
  }
}

// The same parts, read from the phone: the records the reader makes carry the
// header flag, and only that makes the grouping join them.
TEST_F(DocumentTest, PartsReadFromThePhoneAreJoinedToo) {
  nuvtest::TempDir dir;
  const std::string text = std::string(150, 'A') + std::string(60, 'B') + " end";
  const std::vector<std::string> parts = test::GammuDeliverParts(dir, text);
  ASSERT_EQ(parts.size(), 2u);
  const RawPdu pdus[] = {{parts[0], 5, 1}, {parts[1], 8, 1}};
  doc_.AddPdus(1, pdus);
  RawMessageRecord raw[2];
  for (int i = 0; i < 2; ++i) {
    // Memory 1 and positions 5 and 8 repeat what `AddPdus` was given, which is what ties each
    // record to its PDU.
    raw[i].memory = 1;
    raw[i].index = i == 0 ? 5 : 8;
    raw[i].status = 1;
    raw[i].hasHeader = true;
    raw[i].number = "+33612345678";
    raw[i].text = i == 0 ? "part one" : "part two";
    raw[i].time = *plat::FileTimeFromUnix(1700000000);
  }
  ASSERT_EQ(doc_.AddMessages(raw), 2);
  EXPECT_EQ(doc_.DecodePdus(1), 1);
  // Joining keeps both records: the first takes the whole text and the second stays in the list.
  ASSERT_EQ(doc_.messages().size(), 2u);
  EXPECT_EQ(doc_.messages()[0]->text(), text);
  EXPECT_EQ(doc_.messages()[1]->status, 4) << "the second part is hidden behind the first";
}

// The migration wizard's PDUs (not the document's own) and the records the
// synchronisation just read (not the document's) are joined as well, each
// where it was asked; the parts of a group are then found by its first.
TEST_F(DocumentTest, TheDecodingVariantsJoinThePartsWhereTheyAreAsked) {
  nuvtest::TempDir dir;
  const std::string text = std::string(150, 'A') + std::string(60, 'B') + " end";
  const std::vector<std::string> parts = test::GammuDeliverParts(dir, text);
  ASSERT_EQ(parts.size(), 2u);
  const PduArray pdus = {{parts[0], 5, 1}, {parts[1], 8, 1}};
  const auto partRecord = [](int position) {
    auto m = test::SampleMessage(1, position, 1, "part", "+33612345678", 1700000000);
    m->kind = 1;
    return m;
  };
  // The two overloads differ in what the caller supplies. `(memory, target)` uses the document's
  // stored PDUs and joins records in the caller's list; `(pdus, memory)` uses the caller's PDUs
  // and joins the document's own records.
  for (const bool intoTarget : {false, true}) {
    doc_.DeleteContents();
    sync_.calls.clear();
    std::vector<std::unique_ptr<CMessageRecord>> target;
    CMessageRecord& first = doc_.AddMessage(partRecord(5));
    doc_.AddMessage(partRecord(8));
    if (intoTarget) {
      doc_.AddPdus(1, pdus);
      target.push_back(partRecord(5));
      target.push_back(partRecord(8));
      EXPECT_EQ(doc_.DecodePdusInto(1, target), 1);
      EXPECT_EQ(target[0]->text(), text);
      EXPECT_EQ(target[1]->status, 4);
      EXPECT_EQ(first.text(), "part") << "the document's own records are left alone";
    } else {
      EXPECT_EQ(doc_.DecodePdusInto(pdus, 1), 1);
      EXPECT_EQ(first.text(), text);
      EXPECT_TRUE(doc_.GetPduArray(1)->empty()) << "the wizard's PDUs are not kept";
    }
    EXPECT_EQ(sync_.calls, std::vector<std::string>{"group1:5,8"}) << intoTarget;
    std::vector<CMessageRecord*> group;
    // `group` is passed again below without being cleared, so each call has to replace its
    // contents: it goes from two entries to one and then to none.
    doc_.GetMultipartParts(5, 1, group);
    ASSERT_EQ(group.size(), 2u) << intoTarget;
    EXPECT_EQ(group[0]->position, 5);
    EXPECT_EQ(group[1]->position, 8);
    doc_.GetMultipartParts(8, 1, group);
    ASSERT_EQ(group.size(), 1u) << "a later part starts no group";
    EXPECT_EQ(group[0]->position, 8);
    doc_.GetMultipartParts(5, 2, group);
    EXPECT_TRUE(group.empty()) << "nothing of that memory";
  }
}

}  // namespace
}  // namespace dravinsel

#include <fstream>

#include "platform/files/Locations.h"
#include "platform/files/TempNames.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

// The tests on this fixture write real settings values, and the export test expects defaults at
// its start, so they depend on each test beginning with settings of its own.
class DocumentSettingsTest : public nuvtest::DataRootFixture {};

TEST_F(DocumentSettingsTest, TabGroupingAndViewLiveInTheSettings) {
  {
    // Written in an inner scope before the document exists, so the key object is gone by the time
    // the constructor looks for the values.
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
    ASSERT_EQ(key.SetDword("Select", 2), plat::err::Success);
    ASSERT_EQ(key.SetDword("ManageUsers", 1), plat::err::Success);
  }
  CGSMSyncDoc doc;
  EXPECT_EQ(doc.GetCurrentTab(), 2) << "read by the constructor";
  EXPECT_TRUE(doc.IsManageUsers());
  doc.SetCurrentTab(4);
  doc.SetVCardView(0);
  // The document is still alive when the values are read back, so they come from this call and not
  // from its destructor.
  doc.SaveSettings();
  CGSMSyncDoc::WriteMediaFolders("/opt/nuv");
  const plat::RegKey settings = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
  // The fallback 9 is a value that is never stored here, so a missing entry cannot pass for a
  // saved 4 or 0.
  EXPECT_EQ(settings.GetDword("Select", 9), 4u);
  EXPECT_EQ(settings.GetDword("VCardView", 9), 0u);
  const plat::RegKey paths = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Path");
  EXPECT_EQ(paths.GetString("Sound"), "/opt/nuv/res/Sons");
  EXPECT_EQ(paths.GetString("Animations"), "/opt/nuv/res/Animation");
}

// A document's life leaves the settings and the media folders behind, and
// takes away the empty drag and clipboard folders, never one in use.
TEST_F(DocumentSettingsTest, TheDocumentsLifeKeepsTheSettingsAndTidiesTheTemporaryFolders) {
  const std::filesystem::path temp = plat::TempFolderPath();
  const std::filesystem::path ole = temp / "dvz_ole";
  const std::filesystem::path clip = temp / "dvz_clp";
  {
    // The scope is the point of the test: `SaveSettings` is not called, so what is checked after
    // the brace is the work of the destructor.
    CGSMSyncDoc doc;
    const plat::RegKey paths = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Path");
    const std::filesystem::path install = plat::LocationPath(plat::Location::Install);
    EXPECT_EQ(paths.GetString("Image"), (install / "res" / "Image").string());
    doc.SetCurrentTab(3);
    doc.SetVCardView(0);
    // Both folders are made after construction, so it is the end of the document's life that
    // removes the empty one.
    std::filesystem::create_directories(ole);
    std::filesystem::create_directories(clip);
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // document goes.
    std::ofstream(clip / "card.vcf") << "BEGIN:VCARD\r\n";
  }
  const plat::RegKey settings = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
  EXPECT_EQ(settings.GetDword("Select", 9), 3u);
  EXPECT_EQ(settings.GetDword("VCardView", 9), 0u);
  EXPECT_FALSE(std::filesystem::exists(ole));
  EXPECT_TRUE(std::filesystem::exists(clip / "card.vcf"));
}

}  // namespace
}  // namespace dravinsel

namespace dravinsel {
namespace {

// Builds the document without prompts, as nothing in these tests leads to a question.
class DocumentMessagesTest : public nuvtest::VirtualTimeTest {
 protected:
  test::FakeDocumentSync sync_;
  CGSMSyncDoc doc_{&sync_};
};

TEST_F(DocumentMessagesTest, ASentMessageIsCopiedOncePerRecipient) {
  CMessageRecord composed = *test::SampleMessage(0, -1, 2, "Meeting at 8", "", 0);
  composed.pendingAction = 3;
  const std::vector<std::string> recipients = {"0611", "0622", "0633"};
  EXPECT_TRUE(doc_.AddSentMessage(composed, recipients));
  ASSERT_EQ(doc_.messages().size(), 3u);
  const std::time_t now = static_cast<std::time_t>(plat::FileTimeToUnix(plat::FileTimeNow()));
  // Only the first copy keeps the pending action of the composed message, 3; the copies for the
  // other recipients get 1.
  const int actions[] = {3, 1, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(doc_.messages()[i]->number(), recipients[i]);
    EXPECT_EQ(doc_.messages()[i]->pendingAction, actions[i]) << i;
    // The composed message had time 0, so the stamp is set on adding. Exact equality needs a clock
    // that does not advance between that call and the reading of `now`.
    EXPECT_EQ(doc_.messages()[i]->timeStamp, now) << i;
  }
  EXPECT_TRUE(doc_.AreMessagesModified());
  // Without text nothing is added, even with recipients given, and the count stays at 3.
  const CMessageRecord empty = *test::SampleMessage(0, -1, 2, "", "", 0);
  EXPECT_FALSE(doc_.AddSentMessage(empty, recipients));
  EXPECT_EQ(doc_.messages().size(), 3u);
}

TEST_F(DocumentMessagesTest, MessagesReadTwiceAreKeptOnceAndReportsReachTheirMessage) {
  auto sent = test::SampleMessage(1, 2, 3, "Sent", "+33612345678", 1700000000);
  // The report further down carries the same reference, 42, and the same number, which links it to
  // this message.
  sent->messageReference = 42;
  CMessageRecord& original = doc_.AddMessage(std::move(sent));
  RawMessageRecord received;
  received.memory = 1;
  received.index = 5;
  received.status = 1;
  received.text = "Hello";
  received.number = "+33699999999";
  received.time = *plat::FileTimeFromUnix(1700000500);
  RawMessageRecord report;
  report.memory = 1;
  report.index = 6;
  report.statusReport = true;
  report.messageReference = 42;
  report.reportStatus = 0;
  report.number = "+33612345678";
  report.text = "Delivered";
  report.time = *plat::FileTimeFromUnix(1700000600);
  report.dischargeTime = *plat::FileTimeFromUnix(1700000700);
  const RawMessageRecord records[] = {received, received, report};
  // Of three records two are new: the first "Hello" and the report, while the repeated "Hello" is
  // dropped. With the sent message that makes 3, so a report is kept as a record and also updates
  // its message.
  EXPECT_EQ(doc_.AddMessages(records), 2);
  EXPECT_EQ(doc_.messages().size(), 3u);
  EXPECT_EQ(original.deliveryStatus, 0);
  // Taken from the report's discharge time (…700), not from the time of the report itself (…600).
  EXPECT_EQ(original.secondTimeStamp, 1700000700);
  EXPECT_EQ(doc_.FindMessage(1, 5)->text(), "Hello");
}

}  // namespace
}  // namespace dravinsel

namespace dravinsel {
namespace {

TEST_F(DocumentSettingsTest, TheExportDialogOpensWithTheLastChoices) {
  EXPECT_EQ(CGSMSyncDoc::LoadExportChoices().fileKind, exportkind::kOwn);
  {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Path");
    ASSERT_EQ(key.SetString("Import", "/home/u/in"), plat::err::Success);
  }
  EXPECT_EQ(CGSMSyncDoc::LoadExportChoices().folder, "/home/u/in") << "the import folder stands in";
  // The third entry of the short filter is the text kind, remembered as 4.
  CGSMSyncDoc::SaveExportChoices({"/home/u/out/book.txt", 3, false, exportmode::kAll, true});
  const ExportChoices c = CGSMSyncDoc::LoadExportChoices();
  // Only the folder of the chosen file is remembered, without "book.txt". It now wins over the
  // import folder, which is still stored.
  EXPECT_EQ(c.folder, "/home/u/out");
  EXPECT_EQ(c.content, exportmode::kAll);
  EXPECT_TRUE(c.selectedOnly);
  EXPECT_EQ(c.fileKind, exportkind::kText);
}

}  // namespace
}  // namespace dravinsel
