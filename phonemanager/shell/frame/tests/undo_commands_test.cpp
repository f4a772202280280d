// Edit > Undo (57643) in the running program: it takes back the last change
// of the address book through the document's undo copy, only on the tabs
// whose data that copy holds.
#include <gtest/gtest.h>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "platform/ui/Menu.h"

namespace dravinsel::frametest {
namespace {

class UndoCommandsTest : public AppFixture {
 protected:
  bool Enabled(unsigned id) { return MenuCommandEnabled(id); }
};

TEST_F(UndoCommandsTest, UndoTakesBackTheAddressBookChangeOnItsTabOnly) {
  CGSMSyncDoc& doc = StartDemonstration();
  Frame().SendCommand(tabcmd::kAddressBook);
  Pump();
  // On the address book tab Undo is still disabled here, because no snapshot exists yet: the tab
  // alone does not enable it.
  ASSERT_FALSE(doc.HasUndoSnapshot());
  EXPECT_FALSE(Enabled(57643));
  // The snapshot has to come before AddUser. It then holds a book without +4930999, and going back
  // to it makes the number disappear; one taken afterwards would already hold the contact.
  doc.TakeUndoSnapshot(true);
  auto contact = std::make_unique<CContact>("Undone", "Una", "");
  (void)contact->AddNumber("Una", "+4930999", storage::kComputer, -1, numtype::kMain);
  doc.AddUser(std::move(contact));
  ASSERT_NE(doc.FindNumber("+4930999"), nullptr);
  struct Case {
    unsigned tab;
    bool enabled;
  };
  for (const Case& c : {Case{tabcmd::kReceived, false}, Case{tabcmd::kSent, false}, Case{tabcmd::kAddressBook, true}}) {
    Frame().SendCommand(c.tab);
    Pump();
    EXPECT_EQ(Enabled(57643), c.enabled) << c.tab;
    // 32813 is expected to follow the same state as 57643 on each of these tabs.
    EXPECT_EQ(Enabled(32813), c.enabled) << c.tab;
  }
  Frame().SendCommand(tabcmd::kReceived);
  Pump();
  // Sent directly although the check above found it disabled on this tab, so the command itself
  // must leave the book alone.
  Frame().SendCommand(57643);
  EXPECT_NE(doc.FindNumber("+4930999"), nullptr) << "not on a message tab";
  Frame().SendCommand(tabcmd::kAddressBook);
  Pump();
  Frame().SendCommand(57643);
  EXPECT_EQ(doc.FindNumber("+4930999"), nullptr);
  // Taking the change back leaves the contacts marked as modified.
  EXPECT_TRUE(doc.AreContactsModified());
}

}  // namespace
}  // namespace dravinsel::frametest
