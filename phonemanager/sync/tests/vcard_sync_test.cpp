// The phone's vCard contact memory addressed by identifier, between the
// document and a real phone: the simulator's object store behind a pty.
// A full read, a contact new on the computer taking the identifier the phone
// returns, a contact deleted on the computer, the changes made on the phone
// read as changes only, and a listing that fails half-way.
#include <gtest/gtest.h>

#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/sync/tests/PtyProfileFixture.h"

namespace dravinsel::synctest {
namespace {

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

class VCardPtyTest : public PtyProfileTest {
 protected:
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
  ASSERT_NO_FATAL_FAILURE(Reopen());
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

// A listing that fails half-way fails the read: the opening offers the
// saved data, and the document holds them unchanged, flags clear.
TEST_F(VCardPtyTest, AListingFailingHalfWayKeepsTheSavedData) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MarvoStorePhone()));
  ASSERT_TRUE(manager_->SaveProfileFile());
  phone_->WithState([](nuvtest::PhoneState& s) {
    (void)s.objectStore.Add(4, MarvoVCard("Clara", "+4917044444"));
    s.objectStore.answers["+KPSR"] = {-1};
  });
  ASSERT_NO_FATAL_FAILURE(ReopenOnSavedData());
  EXPECT_FALSE(manager_->IsPhoneDataAvailable());
  ASSERT_EQ(BoxTexts(ui_).size(), 1u);
  EXPECT_EQ(BoxTexts(ui_)[0].rfind("The phone is not connected", 0), 0u);
  EXPECT_EQ(InVCardMemory().size(), 2u) << "the saved contacts, once";
  EXPECT_EQ(ContactNamed("Clara"), nullptr);
  EXPECT_FALSE(document_->AreContactsModified());
}

}  // namespace
}  // namespace dravinsel::synctest
