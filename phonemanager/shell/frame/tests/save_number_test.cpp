// "Save the number" of a call or a message through the running program:
// the document asks the main frame, which opens the number dialog on the
// number; what the dialog settles (the place another number held) and what
// it saves come back with one Undo.
#include <gtest/gtest.h>

#include <ctime>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel::frametest {
namespace {

// Both tests drive the document's AddNumberToContact through its dialogs on the demonstration
// data, then compare the document with what was entered; the first also checks the visible address
// list.
class SaveNumberTest : public AppFixture {
 protected:
  // Reads the rows of the list on screen, not the document, so it tells whether the view followed
  // a change. The number must match exactly, "+" included.
  [[nodiscard]] bool AddressListShows(const char* number) {
    const CAddressList* list = Frame().GetTabView()->GetAddressList();
    for (int i = 0; i < list->GetItemCount(); ++i) {
      if (list->GetEntry(i)->GetNumber() == number) return true;
    }
    return false;
  }
};

TEST_F(SaveNumberTest, ACallersNumberTakesAnOccupiedSimPlaceAndOneUndoTakesBothBack) {
  CGSMSyncDoc& document = StartDemonstration();
  const char* const kAnna = "+4917012341001";
  const char* const kCaller = "+4917099990000";
  const CCallJournalRecord call(0, 0, 0, std::time(nullptr), kCaller, "called about the order");
  bool saved = false;
  // The first lambda blocks in the dialog while the second works its controls; `saved` gets its
  // value only once the dialog has closed.
  ui.RunModal([&] { saved = document.AddNumberToContact(call); return 0; }, [&] {
    EXPECT_EQ(ui.Active().templateId(), 161u);
    EXPECT_EQ(ui.Text(1025), kCaller);
    EXPECT_EQ(ui.Text(1026), "") << "a call's comment is no name";
    ui.Retype(1026, "Dora");
    EXPECT_EQ(ui.Text(1056), "Mobile phone") << "a number of a call is proposed as mobile";
    EXPECT_FALSE(ui.IsVisible(1067)) << "one number: no Add";
    EXPECT_EQ(ui.Text(1000), "SIM card");
    EXPECT_EQ(ui.Text(1001), "4") << "the SIM's first free place";
    ui.Retype(1001, "1");  // Anna Berger's
    // OK on an occupied place opens a second dialog before the first can close, so the click needs
    // a modal run of its own, nested in the outer one.
    ui.RunModal([&] { ui.Click(plat::ui::IDOK); return 0; }, [&] {
      EXPECT_EQ(ui.Active().templateId(), 169u);
      ui.SelectRow(1000, 1);  // Anna to the SIM's first free place
      ui.Click(plat::ui::IDOK);
    });
  });
  ASSERT_TRUE(saved);
  // Place 1 went to the caller and Anna moved from 1 to 4, the place first proposed for the new
  // number.
  const CContactNumber* caller = document.FindNumber(kCaller);
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(caller->GetStorage(), storage::kSim);
  EXPECT_EQ(caller->GetPosition(), 1);
  EXPECT_EQ(caller->GetName(), "Dora");
  ASSERT_NE(document.FindNumber(kAnna), nullptr);
  EXPECT_EQ(document.FindNumber(kAnna)->GetPosition(), 4);
  EXPECT_TRUE(AddressListShows(kCaller)) << "the address book refilled";

  // One step has to revert two changes: the added number disappears and Anna returns from 4 to 1.
  // Both are looked up afresh, as `caller` may no longer be valid.
  ASSERT_TRUE(document.Undo(true));
  EXPECT_EQ(document.FindNumber(kCaller), nullptr);
  ASSERT_NE(document.FindNumber(kAnna), nullptr);
  EXPECT_EQ(document.FindNumber(kAnna)->GetPosition(), 1) << "Anna is back in her place";
  EXPECT_FALSE(AddressListShows(kCaller));
}

TEST_F(SaveNumberTest, AKnownSendersNumberOpensItsPropertiesAndCancelChangesNothing) {
  CGSMSyncDoc& document = StartDemonstration();
  const CMessageRecord* fromAnna = nullptr;
  // No break: with several messages from this number, the last one is used.
  for (const auto& m : document.messages()) {
    if (m->number() == "+4917012341001") fromAnna = m.get();
  }
  ASSERT_NE(fromAnna, nullptr);
  // Clears the flag beforehand, so that the final check sees only changes made by the dialog.
  document.ClearModified();
  // Starts as true, so the false expected below must come from the cancelled call.
  bool saved = true;
  ui.RunModal([&] { saved = document.AddNumberToContact(*fromAnna); return 0; }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "Number properties");
    EXPECT_EQ(ui.Text(1026), "Anna Berger");
    EXPECT_EQ(ui.Text(1000), "SIM card");
    EXPECT_EQ(ui.Text(1001), "1");
    // A real edit before Cancel; without it an unchanged name would prove nothing.
    ui.Retype(1026, "Anna B.");
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_FALSE(saved);
  EXPECT_EQ(document.FindNumber("+4917012341001")->GetName(), "Anna Berger");
  EXPECT_FALSE(document.AreContactsModified());
}

}  // namespace
}  // namespace dravinsel::frametest
