// The phone's events and tasks between the document and a real phone: the
// simulator's object store behind a pty, its vCalendars made by
// python3-gammu (an independent encoder run as a process), and what the
// write-back sent decoded by python3-gammu again. A full read taking the
// phone's identifiers, changes made on the computer (new, modified, no
// longer on the phone), the changes made on the phone read as changes only,
// a read that fails half-way and Cancel during the calendar reading.
#include <gtest/gtest.h>

#include <sstream>

#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/sync/tests/PtyProfileFixture.h"
#include "testing/TempDir.h"

namespace dravinsel::synctest {
namespace {

constexpr int kEventObjects = 5;
constexpr int kTaskObjects = 6;

// The vCalendars of two events and a task as python3-gammu writes them,
// one object per line with its line breaks written as "|".
std::vector<std::string> GammuCalendarObjects() {
  static const std::vector<std::string> objects = [] {
    const char* script = R"PY(
import gammu, datetime
def event(location, text, start, place):
    return gammu.EncodeVCALENDAR({'Location': location, 'Type': 'MEETING', 'Entries': [
        {'Type': 'TEXT', 'Value': text},
        {'Type': 'LOCATION', 'Value': place},
        {'Type': 'START_DATETIME', 'Value': start},
        {'Type': 'END_DATETIME', 'Value': start + datetime.timedelta(hours=1)}]})
out = [event(1, 'Dentist', datetime.datetime(2026, 12, 20, 9, 30), 'Main street'),
       event(2, 'Team meeting', datetime.datetime(2026, 12, 21, 14, 0), 'Room 4'),
       gammu.EncodeVTODO({'Location': 3, 'Type': 'MEMO', 'Priority': 'Medium',
                          'Entries': [{'Type': 'TEXT', 'Value': 'Buy milk'}]})]
for text in out:
    print(text.replace('\r\n', '|'))
)PY";
    nuvtest::TempDir dir;
    int status = 0;
    const std::string out = test::RunPython(dir, script, "", &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      for (char& c : line) {
        if (c == '|') c = '\n';
      }
      std::string text;
      for (const char c : line) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
      if (!text.empty()) found.push_back(text);
    }
    return found;
  }();
  return objects;
}

// python3-gammu's reading of a vCalendar: "<summary>|<location>|<start>",
// the start as "YYYY-MM-DD HH:MM" ("-" for what it does not find).
std::string GammuReadsCalendar(const std::string& vcalendar) {
  const char* script = R"PY(
import gammu, sys
entry = gammu.DecodeVCS(open(sys.argv[1], newline='').read())
def value(kind):
    found = [e['Value'] for e in entry['Entries'] if e['Type'] == kind]
    return found[0] if found else None
start = value('START_DATETIME')
print('|'.join([value('TEXT') or '-', value('LOCATION') or '-', start.strftime('%Y-%m-%d %H:%M') if start else '-']))
)PY";
  nuvtest::TempDir dir;
  const std::filesystem::path input = dir / "object.vcs";
  std::ofstream(input, std::ios::binary) << vcalendar;
  int status = 0;
  std::string out = test::RunPython(dir, script, "'" + input.string() + "'", &status);
  EXPECT_EQ(status, 0) << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

nuvtest::PhoneState MarvoCalendarPhone() {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "MX-301";
  state.phoneBooks[0].size = 2;
  state.phoneBooks[1].size = 2;
  state.memories[0].size = 2;
  state.memories[1].size = 2;
  state.objectStore.version = "2.04";
  const std::vector<std::string> objects = GammuCalendarObjects();
  EXPECT_EQ(objects.size(), 3u);
  if (objects.size() == 3) {
    (void)state.objectStore.Add(kEventObjects, objects[0], "Dentist", "VCAL");
    (void)state.objectStore.Add(kEventObjects, objects[1], "Team meeting", "VCAL");
    (void)state.objectStore.Add(kTaskObjects, objects[2], "Buy milk", "VCAL");
  }
  state.objectStore.changes.clear();
  return state;
}

class CalendarPtyTest : public PtyProfileTest {
 protected:
  CCalendarItem* ItemWithSummary(std::string_view summary) const {
    for (const auto& item : document_->calendar()) {
      if (item->summary == summary) return item.get();
    }
    return nullptr;
  }
  std::vector<nuvtest::StoredObject> ObjectsOnPhone(int category) {
    return phone_->WithState([category](nuvtest::PhoneState& s) {
      std::vector<nuvtest::StoredObject> held;
      for (const nuvtest::StoredObject* object : s.objectStore.InCategory(category)) held.push_back(*object);
      return held;
    });
  }
  // Reopens with the phone's changes read as changes only.
  void ReadChangesOnlyFromNowOn() {
    ASSERT_TRUE(manager_->WriteProfileInt("PSEventEnabled", 1, 0));
    ASSERT_TRUE(manager_->WriteProfileInt("PSTaskEnabled", 1, 0));
    ASSERT_TRUE(manager_->SaveProfileFile());
    ASSERT_NO_FATAL_FAILURE(Reopen());  // a full read that sets the anchors
    ASSERT_TRUE(manager_->SaveProfileFile());
  }
};

TEST_F(CalendarPtyTest, AFullReadTakesThePhonesItemsAndASecondSynchronisationWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoCalendarPhone()));
  ASSERT_EQ(manager_->GetDevice()->IsVEventEnabled(), 1);
  ASSERT_EQ(manager_->GetDevice()->IsVTodoEnabled(), 1);
  struct Expected {
    const char* summary;
    int kind;
    const char* location;
    int category;
  };
  const Expected expected[] = {{"Dentist", CCalendarItem::kEvent, "Main street", 4},
                               {"Team meeting", CCalendarItem::kEvent, "Room 4", 4},
                               {"Buy milk", CCalendarItem::kTask, "", 5}};
  ASSERT_EQ(document_->calendar().size(), std::size(expected));
  for (const Expected& e : expected) {
    const CCalendarItem* item = ItemWithSummary(e.summary);
    ASSERT_NE(item, nullptr) << e.summary;
    EXPECT_EQ(item->kind, e.kind) << e.summary;
    EXPECT_TRUE(item->inPhone) << e.summary;
    EXPECT_EQ(item->phoneId.size(), 20u) << e.summary << ": the phone's identifier";
    EXPECT_EQ(item->location, e.location) << e.summary;
    EXPECT_EQ(item->category, e.category) << e.summary << ": MEETING and MISCELLANEOUS are accepted";
  }
  EXPECT_EQ(manager_->CalendarRead(CCalendarItem::kEvent).size(), 2u);
  EXPECT_EQ(manager_->CalendarRead(CCalendarItem::kTask).size(), 1u);
  EXPECT_FALSE(manager_->CountCalendarChanges());

  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kAll), SyncOutcome::Synchronized);
  EXPECT_EQ(ObjectStoreWrites(), std::vector<std::string>{}) << "read just now: nothing to write";
}

// The computer's changes reach the phone: a new event (it takes the
// identifier the phone returns), a changed event (written under its
// identifier), a task kept on the computer only (deleted on the phone).
// What was written reads back in python3-gammu as the document holds it,
// and a second synchronisation finds nothing to do.
TEST_F(CalendarPtyTest, TheComputersChangesAreWrittenAndTheNewItemTakesThePhonesIdentifier) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoCalendarPhone()));
  auto lunch = std::make_unique<CCalendarItem>(CCalendarItem::kEvent);
  lunch->SetSummary("Lunch with Anna");
  lunch->start = {2026, 12, 2, 22, 12, 30, 0, 0};
  lunch->end = {2026, 12, 2, 22, 13, 30, 0, 0};
  lunch->alarmOn = false;
  lunch->inPhone = true;
  CCalendarItem* added = document_->AddCalendarItem(std::move(lunch));
  ASSERT_NE(added, nullptr);
  CCalendarItem* team = ItemWithSummary("Team meeting");
  ASSERT_NE(team, nullptr);
  const std::string teamId = team->phoneId;
  team->SetLocation("Room 7");
  CCalendarItem* milk = ItemWithSummary("Buy milk");
  ASSERT_NE(milk, nullptr);
  const std::string milkId = milk->phoneId;
  milk->inPhone = false;
  document_->SetCalendarModified(true);
  ASSERT_TRUE(manager_->CountCalendarChanges());
  EXPECT_EQ(manager_->GetPendingCalendarChanges(CCalendarItem::kEvent), 2);
  EXPECT_EQ(manager_->GetPendingCalendarChanges(CCalendarItem::kTask), 1);

  commands_.Clear();
  ASSERT_EQ(manager_->Synchronize(false, synccat::kAll), SyncOutcome::Synchronized);
  EXPECT_EQ(commands_.Starting("AT+KPSD").size(), 1u);
  EXPECT_EQ(commands_.Starting("AT+KPSW").size(), 2u);
  EXPECT_FALSE(document_->IsCalendarModified());
  EXPECT_EQ(added->phoneId.size(), 20u) << "the identifier the phone returned";
  EXPECT_TRUE(ObjectsOnPhone(kTaskObjects).empty());
  const auto events = ObjectsOnPhone(kEventObjects);
  ASSERT_EQ(events.size(), 3u);
  std::map<std::string, std::string> byId;
  for (const auto& object : events) byId[object.id] = object.data;
  ASSERT_EQ(byId.count(added->phoneId), 1u);
  EXPECT_EQ(GammuReadsCalendar(byId[added->phoneId]), "Lunch with Anna|-|2026-12-22 12:30");
  ASSERT_EQ(byId.count(teamId), 1u);
  EXPECT_EQ(GammuReadsCalendar(byId[teamId]), "Team meeting|Room 7|2026-12-21 14:00");
  EXPECT_EQ(milk->phoneId, milkId) << "kept on the computer with its old identifier";
  EXPECT_EQ(manager_->FindReadCalendarItem(milkId), nullptr);

  commands_.Clear();
  EXPECT_FALSE(manager_->CountCalendarChanges());
  EXPECT_EQ(manager_->Synchronize(false, synccat::kAll), SyncOutcome::Synchronized);
  EXPECT_EQ(ObjectStoreWrites(), std::vector<std::string>{}) << "the second synchronisation finds no change";
}

// A write the phone refuses fails the synchronisation and keeps the
// calendar's change flag: the change is tried again next time.
TEST_F(CalendarPtyTest, AWriteThePhoneRefusesKeepsTheChangePending) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoCalendarPhone()));
  CCalendarItem* dentist = ItemWithSummary("Dentist");
  ASSERT_NE(dentist, nullptr);
  dentist->SetLocation("Side street");
  document_->SetCalendarModified(true);
  phone_->WithState([](nuvtest::PhoneState& s) { s.objectStore.answers["+KPSW"] = {3, 3, 3, 3}; });
  ui_.AnswerNextMessageBox(plat::ui::IDOK);  // "Cannot synchronize the phone."
  EXPECT_EQ(manager_->Synchronize(false, synccat::kEvents), SyncOutcome::Failed);
  EXPECT_TRUE(document_->IsCalendarModified());
  phone_->WithState([](nuvtest::PhoneState& s) { s.objectStore.answers.clear(); });
  EXPECT_TRUE(manager_->CountCalendarChanges()) << "still different from the phone's";
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kAll), SyncOutcome::Synchronized);
  EXPECT_EQ(commands_.Starting("AT+KPSW").size(), 1u);
  EXPECT_FALSE(document_->IsCalendarModified());
}

// After a synchronisation the phone reports its changes only: an event
// deleted there stays in the document, no longer on the phone, and is not
// written again; one changed there takes the phone's values; one new there
// comes in with its identifier; one written from the computer before keeps
// the identifier the phone gave it.
TEST_F(CalendarPtyTest, AChangesOnlyReadBringsThePhonesChanges) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoCalendarPhone()));
  ASSERT_NO_FATAL_FAILURE(ReadChangesOnlyFromNowOn());
  // New on the computer and written: the phone will not report it again,
  // so its identifier is kept in the profile file at once.
  auto lunch = std::make_unique<CCalendarItem>(CCalendarItem::kEvent);
  lunch->SetSummary("Lunch");
  lunch->start = {2026, 12, 2, 22, 12, 30, 0, 0};
  lunch->end = {2026, 12, 2, 22, 13, 30, 0, 0};
  lunch->alarmOn = false;
  ASSERT_NE(document_->AddCalendarItem(std::move(lunch)), nullptr);
  document_->SetCalendarModified(true);
  ASSERT_EQ(manager_->Synchronize(false, synccat::kAll), SyncOutcome::Synchronized);
  const std::string lunchId = ItemWithSummary("Lunch")->phoneId;
  ASSERT_FALSE(lunchId.empty());

  const std::vector<std::string> objects = GammuCalendarObjects();
  std::string newId;
  phone_->WithState([&](nuvtest::PhoneState& s) {
    const auto events = s.objectStore.InCategory(kEventObjects);
    const std::string dentist = events[0]->id;
    const std::string team = events[1]->id;
    (void)s.objectStore.Remove(dentist);
    std::string moved = objects[1];
    moved.replace(moved.find("Room 4"), 6, "Room 9");
    (void)s.objectStore.Modify(team, moved);
    std::string party = objects[0];
    party.replace(party.find("Dentist"), 7, "Party");
    newId = s.objectStore.Add(kEventObjects, party, "Party", "VCAL");
  });
  {
    ProgressWatch watch(ui_);
    ASSERT_NO_FATAL_FAILURE(Reopen());
    // The phone's own summary of its changes, shown before they are read.
    EXPECT_NE(watch.details().find("Reading events:\r\n1 new event(s)\r\n1 modified event(s)\r\n1 deleted event(s)\r\n"),
              std::string::npos)
        << watch.details();
    EXPECT_NE(watch.details().find("Reading tasks:\r\nNo modification detected since the last synchronization."),
              std::string::npos)
        << watch.details();
  }
  ASSERT_EQ(manager_->GetDevice()->WasEventReadIncremental(), 1);
  const CCalendarItem* dentist = ItemWithSummary("Dentist");
  ASSERT_NE(dentist, nullptr) << "stays in the document";
  EXPECT_FALSE(dentist->inPhone);
  const CCalendarItem* team = ItemWithSummary("Team meeting");
  ASSERT_NE(team, nullptr);
  EXPECT_EQ(team->location, "Room 9");
  const CCalendarItem* party = ItemWithSummary("Party");
  ASSERT_NE(party, nullptr);
  EXPECT_TRUE(party->inPhone);
  EXPECT_EQ(party->phoneId, newId);
  EXPECT_NE(ItemWithSummary("Buy milk"), nullptr) << "the unchanged task stays";
  const CCalendarItem* lunchAgain = ItemWithSummary("Lunch");
  ASSERT_NE(lunchAgain, nullptr);
  EXPECT_EQ(lunchAgain->phoneId, lunchId);
  EXPECT_TRUE(lunchAgain->inPhone);

  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kAll), SyncOutcome::Synchronized);
  EXPECT_EQ(ObjectStoreWrites(), std::vector<std::string>{}) << "the event deleted on the phone is not written back";
}

// A read that cannot finish, because an object cannot be read or because
// Cancel was pressed while the calendar was read, fails the opening: the
// user is offered the saved data, and the document holds them unchanged
// with its change flags clear.
TEST_F(CalendarPtyTest, AnUnfinishedCalendarReadKeepsTheSavedData) {
  for (const UnfinishedRead how : {UnfinishedRead::ObjectUnreadable, UnfinishedRead::Cancel}) {
    SCOPED_TRACE(how == UnfinishedRead::Cancel ? "Cancel" : "an object that cannot be read");
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoCalendarPhone()));
    ASSERT_TRUE(manager_->SaveProfileFile());
    const std::vector<std::string> objects = GammuCalendarObjects();
    phone_->WithState([&](nuvtest::PhoneState& s) {
      std::string party = objects[0];
      party.replace(party.find("Dentist"), 7, "Party");
      (void)s.objectStore.Add(kEventObjects, party, "Party", "VCAL");
    });
    ASSERT_NO_FATAL_FAILURE(ReopenWithUnfinishedRead(how, "Reading the calendar"));
    EXPECT_EQ(ItemWithSummary("Party"), nullptr);
    EXPECT_EQ(document_->calendar().size(), 3u) << "the saved items, once";
    for (const auto& item : document_->calendar()) EXPECT_TRUE(item->inPhone) << item->summary;
    EXPECT_FALSE(document_->IsCalendarModified());
  }
}

}  // namespace
}  // namespace dravinsel::synctest
