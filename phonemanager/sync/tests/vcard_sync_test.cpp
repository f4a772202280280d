// The phone's vCard contact memory between the document and a real phone:
// the simulator's object store behind a pty. Addressed by identifier: a
// full read, a contact new on the computer taking the identifier the phone
// returns, a contact deleted on the computer, the changes made on the phone
// read as changes only (with the phone's summary of them), a read that
// fails half-way or is cancelled. Addressed by position: the write-back
// position by position.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/document/DocumentViews.h"
#include "phonemanager/sync/tests/KilledSaves.h"
#include "phonemanager/sync/tests/PtyProfileFixture.h"
#include "testing/TempDir.h"

namespace dravinsel::synctest {
namespace {

namespace fs = std::filesystem;

std::string MarvoVCard(std::string_view last, std::string_view number) {
  return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + std::string(last) + ";\r\nTEL;CELL:" + std::string(number) +
         "\r\nEND:VCARD\r\n";
}

nuvtest::PhoneState MarvoStorePhone() {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "MX-301";
  state.phoneBooks[0].size = 3;
  state.phoneBooks[1].size = 3;
  state.memories[0].size = 3;
  state.memories[1].size = 3;
  state.objectStore.version = "2.04";
  (void)state.objectStore.Add(4, MarvoVCard("Anna", "+4917011111"));
  (void)state.objectStore.Add(4, MarvoVCard("Bernd", "+4917022222"));
  state.objectStore.changes.clear();
  return state;
}

// The older store: the vCard memory addressed by position ("+KPBR",
// "+KPBW"), each position in use also an entry of the phone's phone book.
nuvtest::PhoneState MarvoPositionalPhone() {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "MX-301";
  state.phoneBooks[0].size = 3;
  state.phoneBooks[1].size = 5;
  state.memories[0].size = 3;
  state.memories[1].size = 3;
  state.objectStore.version = "1.5";
  state.objectStore.vcardLast = 5;
  for (const auto& [position, last, number] : {std::tuple(1, "Anna", "+4917011111"), std::tuple(2, "Bernd", "+4917022222")}) {
    state.objectStore.vcards[position] = MarvoVCard(last, number);
    state.phoneBooks[1].entries[position] = {"", "vCard " + std::to_string(position)};
  }
  return state;
}

class VCardPtyTest : public PtyProfileTest {
 protected:
  // The positions of the phone's positional vCard memory written (a
  // deletion writes an empty object), in order; the range queries left out.
  std::vector<std::string> PositionsWritten() const {
    std::vector<std::string> positions;
    for (const std::string& line : commands_.Starting("AT+KPBW=")) {
      if (line != "AT+KPBW=?") positions.push_back(line.substr(8, line.find(',') - 8));
    }
    return positions;
  }
  std::vector<const CContact*> InVCardMemory() const {
    std::vector<const CContact*> held;
    for (const auto& c : document_->contacts()) {
      if (!c->IsUnnamedGroup() && c->GetStoredInVCardMemory() != 0) held.push_back(c.get());
    }
    return held;
  }
  CContact* ContactNamed(std::string_view last) const {
    for (const auto& c : document_->contacts()) {
      if (c->GetLastName() == last) return c.get();
    }
    return nullptr;
  }
  std::size_t ObjectsOnPhone() {
    return phone_->WithState([](nuvtest::PhoneState& s) { return s.objectStore.InCategory(4).size(); });
  }
};

// A file of the program's own format made by someone else: the kept
// ringtone and picture lines, the caller group, the WV id and the names of
// a contact of the phone's vCard memory hold line breaks and further
// properties. What the phone receives holds each as its one property (or
// not at all): no line the file brought begins a property of its own.
TEST_F(VCardPtyTest, ACraftedExportFileAddsNoPropertyToTheVCardSentToThePhone) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoStorePhone()));
  const nuvtest::TempDir dir;
  const fs::path file = dir / "crafted.dvz";
  {
    std::ofstream out(file, std::ios::binary);
    out << "[INFOS]\r\nExportVersion=1\r\nTelPhoneStart=1\r\nTelSIMStart=1\r\nExportMode=0\r\n"
           "TelVCARDStart=0\r\nContactStart=0\r\n\r\n"
           "[0]\r\nESC=1\r\n"
           "LN=Mallory=0D=0ANOTE:from the last name\r\n"
           "GN=Eve=0ATITLE:from the first name\r\n"
           "ST=1\r\nPO=-1\r\n"
           "CG=1=0D=0AX-CG-INJECTED:1\r\n"
           "WVID=wv=0D=0AORG:from the wv id\r\n"
           "RTU=X-MARVO-URI-RINGTONE:file://tone.mid=0D=0ATEL;CELL:+19005550001\r\n"
           "PHU=X-MARVO-URI-IMG;ENCODING=BASE64:QUJD=0D=0A=0D=0AEMAIL;INTERNET:from@the.picture\r\n"
           "PHLS=TEL;WORK:+19005550002\r\n"
           "0=9;-1;1;+4917044444;Mallory\r\n"
           "NB=1\r\n";
  }
  ASSERT_EQ(document_->ImportExportFile(file, 0, true), ImportResult::Done);
  CContact* mallory = nullptr;
  for (const auto& c : document_->contacts()) {
    if (c->GetLastName().rfind("Mallory", 0) == 0) mallory = c.get();
  }
  ASSERT_NE(mallory, nullptr);
  ASSERT_NE(mallory->GetStoredInVCardMemory(), 0);
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  ASSERT_EQ(commands_.Starting("AT+KPSW").size(), 1u) << "the contact went to the phone";

  static const char* const kInjected[] = {"NOTE", "TITLE", "X-CG-INJECTED", "ORG", "TEL;CELL:+1900", "EMAIL",
                                          "TEL;WORK"};
  for (const char* property : kInjected) {
    EXPECT_TRUE(commands_.Starting(property).empty()) << property << " reached the phone as a line of its own";
  }
  const std::vector<std::string> received =
      phone_->WithState([](nuvtest::PhoneState& s) { return s.objectStore.received; });
  ASSERT_FALSE(received.empty());
  const std::string& card = received.back();
  EXPECT_NE(card.find("+4917044444"), std::string::npos) << card;
  std::size_t start = 0;
  while (start < card.size()) {
    std::size_t end = card.find_first_of("\r\n", start);
    if (end == std::string::npos) end = card.size();
    const std::string line = card.substr(start, end - start);
    start = end + 1;
    for (const char* property : kInjected) {
      EXPECT_NE(line.rfind(property, 0), 0u) << "line \"" << line << "\" in\n" << card;
    }
  }
}

TEST_F(VCardPtyTest, ContactsByIdentifierAreReadWrittenAndDeletedAndASecondSynchronisationWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoStorePhone()));
  ASSERT_NE(manager_->GetDevice(), nullptr);
  ASSERT_EQ(manager_->GetDevice()->IsVCardIndexed(), 0);
  const auto held = InVCardMemory();
  ASSERT_EQ(held.size(), 2u);
  for (const CContact* contact : held) {
    EXPECT_EQ(manager_->IdentifierOf(*contact).size(), 20u) << contact->GetLastName();
  }
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(ObjectStoreWrites(), std::vector<std::string>{}) << "read just now: nothing to write";

  // New on the computer: written as a new object, it takes the identifier.
  auto chloe = std::make_unique<CContact>("Chloe");
  chloe->AddNumber("Chloe", "+4917033333", storage::kVCard, -1, numtype::kMobile);
  chloe->SetStoredInVCardMemory(1);
  CContact& added = document_->AddUser(std::move(chloe));
  // Deleted on the computer.
  CContact* anna = ContactNamed("Anna");
  ASSERT_NE(anna, nullptr);
  anna->DeleteAllNumbers();  // the document deletes a contact once its numbers are gone
  ASSERT_TRUE(document_->DeleteContact(anna));
  document_->SetContactsModified(true);
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(commands_.Starting("AT+KPSD").size(), 1u);
  EXPECT_EQ(commands_.Starting("AT+KPSW").size(), 1u);
  EXPECT_EQ(manager_->IdentifierOf(added).size(), 20u) << "the identifier the phone returned";
  EXPECT_EQ(ObjectsOnPhone(), 2u);
  EXPECT_FALSE(document_->AreContactsModified());

  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(ObjectStoreWrites(), std::vector<std::string>{}) << "the second synchronisation finds no change";
}

// What the document tells its views: the grouping of the address book and
// the refills of the contacts.
class CountingViews : public IDocumentViews {
 public:
  void Refresh(DocumentPart part) override {
    if (part == DocumentPart::Contacts) ++contactRefreshes;
  }
  void SetAddressGrouping(bool users) override { grouping = users; }
  int contactRefreshes = 0;
  std::optional<bool> grouping;
};

// The phone keeps its numbers by contact: the opened profile shows the
// address book grouped so, and a synchronisation, which gives contacts the
// phone's identifiers, refills the address list.
TEST_F(VCardPtyTest, AVCardPhoneGroupsTheAddressBookAndASynchronisationRefillsIt) {
  CountingViews views;
  document_->SetViews(&views);
  ASSERT_FALSE(document_->IsManageUsers());
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoStorePhone()));
  EXPECT_TRUE(document_->IsManageUsers());
  EXPECT_EQ(views.grouping, std::optional<bool>(true));
  views.contactRefreshes = 0;
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_GE(views.contactRefreshes, 1);
  document_->SetViews(nullptr);
}

// A contact the user takes off the vCard memory (it stays on the computer,
// its identifier with it) is deleted on the phone by the next
// synchronisation, and comes back neither then nor at the next opening.
TEST_F(VCardPtyTest, AContactTakenOffTheVCardMemoryIsDeletedOnThePhone) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoStorePhone()));
  CContact* bernd = ContactNamed("Bernd");
  ASSERT_NE(bernd, nullptr);
  const std::string identifier = manager_->IdentifierOf(*bernd);
  ASSERT_FALSE(identifier.empty());
  ASSERT_EQ(document_->GetContactMemoryRules().DetachFromVCardMemory(*bernd, true), 1);
  document_->SetContactsModified(true);
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  const std::vector<std::string> deletions = commands_.Starting("AT+KPSD");
  ASSERT_EQ(deletions.size(), 1u);
  EXPECT_NE(deletions[0].find(identifier), std::string::npos) << deletions[0];
  EXPECT_TRUE(commands_.Starting("AT+KPSW").empty());
  EXPECT_EQ(ObjectsOnPhone(), 1u) << "the phone no longer holds it";
  ASSERT_EQ(ContactNamed("Bernd"), bernd) << "the computer keeps the contact";
  EXPECT_EQ(bernd->GetStoredInVCardMemory(), 0);

  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(ObjectStoreWrites(), std::vector<std::string>{});

  // The file keeps Bernd's number as the computer's, whole, through saves
  // killed at any point.
  const fs::path file = manager_->GetProfileFilePath(-1);
  KillSavesAtAnyPoint([&] { return manager_->SaveProfileFile(); }, [&] {
    const auto numbers = NumbersInFile(file);
    ASSERT_TRUE(numbers.has_value()) << "the file reads whole";
    EXPECT_NE(std::find(numbers->begin(), numbers->end(), std::pair<int, std::string>(storage::kComputer, "+4917022222")),
              numbers->end());
  });
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const auto held = InVCardMemory();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0]->GetLastName(), "Anna");
  ASSERT_NE(ContactNamed("Bernd"), nullptr);
  EXPECT_EQ(ContactNamed("Bernd")->GetStoredInVCardMemory(), 0);
}

// After a synchronisation the phone reports its changes only: a contact
// modified there takes the phone's values, one deleted there leaves the
// vCard memory but stays in the document.
TEST_F(VCardPtyTest, ChangesOnlyReadBringsModificationsAndDeletions) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoStorePhone()));
  ASSERT_TRUE(manager_->WriteProfileInt("PSContactEnabled", 1, 0));
  ASSERT_TRUE(manager_->SaveProfileFile());
  ASSERT_NO_FATAL_FAILURE(Reopen());  // a full read that sets the anchors
  ASSERT_TRUE(manager_->SaveProfileFile());
  phone_->WithState([](nuvtest::PhoneState& s) {
    const std::string anna = s.objectStore.InCategory(4)[0]->id;
    const std::string bernd = s.objectStore.InCategory(4)[1]->id;
    (void)s.objectStore.Remove(anna);
    (void)s.objectStore.Modify(bernd, MarvoVCard("Bernadette", "+4917022222"));
  });
  {
    ProgressWatch watch(ui_);
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_NE(watch.details().find("Reading contacts:\r\n1 contact(s) modified\r\n1 contact(s) deleted\r\n"),
              std::string::npos)
        << watch.details();
  }
  ASSERT_EQ(manager_->GetDevice()->WasContactReadIncremental(), 1);
  const CContact* anna = ContactNamed("Anna");
  ASSERT_NE(anna, nullptr) << "stays in the document";
  EXPECT_EQ(anna->GetStoredInVCardMemory(), 0);
  EXPECT_EQ(ContactNamed("Bernd"), nullptr);
  const CContact* bernadette = ContactNamed("Bernadette");
  ASSERT_NE(bernadette, nullptr);
  EXPECT_EQ(bernadette->GetStoredInVCardMemory(), 1);
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(ObjectStoreWrites(), std::vector<std::string>{}) << "the deleted contact is not written back";
}

// A read that cannot finish, because an object of the listing cannot be
// read or because Cancel was pressed once the first contact came, fails
// the read: the opening offers the saved data, and the document holds them
// unchanged, flags clear.
TEST_F(VCardPtyTest, AnUnfinishedReadKeepsTheSavedData) {
  for (const UnfinishedRead how : {UnfinishedRead::ObjectUnreadable, UnfinishedRead::Cancel}) {
    SCOPED_TRACE(how == UnfinishedRead::Cancel ? "Cancel" : "an object that cannot be read");
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoStorePhone()));
    ASSERT_TRUE(manager_->SaveProfileFile());
    phone_->WithState([](nuvtest::PhoneState& s) { (void)s.objectStore.Add(4, MarvoVCard("Clara", "+4917044444")); });
    ASSERT_NO_FATAL_FAILURE(ReopenWithUnfinishedRead(how, "Reading contacts: Mobile memory"));
    EXPECT_EQ(InVCardMemory().size(), 2u) << "the saved contacts, once";
    EXPECT_EQ(ContactNamed("Clara"), nullptr);
    EXPECT_FALSE(document_->AreContactsModified());
  }
}

// A memory addressed by position: the write-back goes position by
// position, writing what changed, deleting what the document no longer
// holds, writing a new contact at its place; a second synchronisation
// writes nothing.
TEST_F(VCardPtyTest, APositionalMemoryIsWrittenPositionByPosition) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoPositionalPhone()));
  ASSERT_EQ(manager_->GetDevice()->IsVCardIndexed(), 1);
  ASSERT_EQ(InVCardMemory().size(), 2u);
  CContact* anna = ContactNamed("Anna");
  CContact* bernd = ContactNamed("Bernd");
  ASSERT_NE(anna, nullptr);
  ASSERT_NE(bernd, nullptr);
  EXPECT_EQ(anna->GetVCardPosition(), 1);
  EXPECT_EQ(bernd->GetVCardPosition(), 2);
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(PositionsWritten(), std::vector<std::string>{}) << "read just now: nothing to write";

  anna->SetText(ContactField::FirstName, "Maria");
  bernd->DeleteAllNumbers();
  ASSERT_TRUE(document_->DeleteContact(bernd));
  auto chloe = std::make_unique<CContact>("Chloe");
  chloe->SetText(ContactField::LastName, "Chloe");
  chloe->AddNumber("Chloe", "+4917033333", storage::kVCard, 4, numtype::kMobile);
  chloe->SetStoredInVCardMemory(1);
  chloe->SetVCardPosition(4);
  (void)document_->AddUser(std::move(chloe));
  document_->SetContactsModified(true);
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(PositionsWritten(), (std::vector<std::string>{"1", "2", "4"}));
  const auto vcards = phone_->WithState([](nuvtest::PhoneState& s) { return s.objectStore.vcards; });
  ASSERT_EQ(vcards.size(), 2u);
  ASSERT_EQ(vcards.count(1), 1u);
  EXPECT_NE(vcards.at(1).find("Maria"), std::string::npos) << vcards.at(1);
  ASSERT_EQ(vcards.count(4), 1u);
  EXPECT_NE(vcards.at(4).find("+4917033333"), std::string::npos) << vcards.at(4);
  EXPECT_FALSE(document_->AreContactsModified());

  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(PositionsWritten(), std::vector<std::string>{}) << "the second synchronisation finds no change";
}

}  // namespace
}  // namespace dravinsel::synctest
