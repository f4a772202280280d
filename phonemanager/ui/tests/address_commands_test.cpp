// The address book's commands on a real document, driven as the user
// drives them (the questions answered through the message boxes, the
// dialogs through their controls), each followed by the document's Undo:
// reorganising and swapping positions, number types against the phone's
// per-contact limit, numbers turned into mobile contacts and contacts into
// numbers, deleting, the message recipients, the read-only mode and the
// commands' states per view.
#include <gtest/gtest.h>

#include <QTreeView>
#include <functional>

#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/ui/lists/AddressListRules.h"
#include "phonemanager/ui/tests/AddressCommandsFixture.h"

namespace dravinsel::uitest {
namespace {

using namespace plat::ui;

// --- positions ----------------------------------------------------------------

struct ReorganiseCase {
  const char* what;
  // Places in the SIM and, on the next line, in the phone's own memory. With 3 SIM places, of
  // which the sample takes 1 and 3, place 2 is the single free one.
  int sim;
  int phone;
  int preference;  // the user's AddressUseMemory, which stays
  // Order here has no effect on the outcome: rows are looked up by name and then served in list
  // order. The third case names "mia" first, yet "Alpha" gets the first free place.
  std::vector<const char*> selected;
  // A place reads as storage, colon, position. Storage 0 is the computer, 1 the SIM and 2 the
  // phone, so "0:-1" is a number on the computer, which has no position.
  std::vector<std::pair<const char*, const char*>> expected;  // name -> storage:position
  bool changed;
};

// Selected numbers give up their own places before the free ones are handed out. In the last case
// the SIM has 2 free and "Alpha" frees phone place 1: "Alpha" takes 1:2, "mia" takes the vacated
// 2:1, and with 3 and 1 places now full "Dupont" stays at 0:-1. In the second case "zed" and
// "Dupont:M" vacate SIM 3 and 1, so they land on 1 and 2, while the unselected "Alpha" keeps 2:1.
TEST_F(AddressCommandsTest, ReorganiseFillsTheSimFirstAndKeepsTheUsersPreference) {
  // The sample: "Dupont:M" SIM 1, "zed" SIM 3, "Alpha" phone 1, "mia" and
  // "Dupont" on the computer.
  const std::vector<ReorganiseCase> cases = {
      {"computer numbers take the SIM's free place, then the phone's", 3, 2, 1, {"mia", "Dupont"},
       {{"mia", "1:2"}, {"Dupont", "2:2"}, {"Dupont:M", "1:1"}}, true},
      {"SIM numbers come back to the first free SIM places in the list's order", 3, 2, 3, {"zed", "Dupont:M"},
       {{"zed", "1:1"}, {"Dupont:M", "1:2"}, {"Alpha", "2:1"}}, true},
      {"each next number takes the next free place, in the list's order", 5, 2, 0, {"mia", "Dupont", "Alpha"},
       {{"Alpha", "1:2"}, {"mia", "1:4"}, {"Dupont", "1:5"}}, true},
      {"full memories leave the rest on the computer", 3, 1, 2, {"Alpha", "mia", "Dupont"},
       {{"Alpha", "1:2"}, {"mia", "2:1"}, {"Dupont", "0:-1"}}, true},
  };
  for (const ReorganiseCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilding the fixture by hand gives each case the sample's original places. The preference
    // has to be written after this and before MakeList, because the list takes its settings from
    // the profile.
    TearDown();
    SetUp();
    (void)profile.WriteProfileInt("Settings", "AddressUseMemory", c.preference);
    Memories(c.sim, c.phone);
    MakeList();
    // Drops whatever selection or focus the new list starts with, so that the command sees just
    // the rows named by the case.
    list->ClearStateOfSelected(LVIS_SELECTED | LVIS_FOCUSED);
    for (const char* name : c.selected) {
      (void)list->SetItemState(list->FindRow(document->FindEntryByName(name)), LVIS_SELECTED, LVIS_SELECTED);
    }
    // The places are kept as text, not as pointers to entries, so the comparison after Undo holds
    // whether or not Undo brings back the same objects.
    const std::string before = Where("mia") + " " + Where("Dupont") + " " + Where("zed") + " " + Where("Alpha");
    list->OnReorganisePositions();
    for (const auto& [name, place] : c.expected) EXPECT_EQ(Where(name), place) << name;
    // The command fills the SIM first whatever the preference says, so the cases run with 0, 1, 2
    // and 3 and expect the list still to hold the value it began with.
    EXPECT_EQ(list->GetMemoryPreference(), c.preference);
    EXPECT_TRUE(document->AreContactsModified());
    ASSERT_TRUE(document->Undo(true));
    EXPECT_EQ(Where("mia") + " " + Where("Dupont") + " " + Where("zed") + " " + Where("Alpha"), before);
    // Destroying the list writes its settings back. Reading the profile through a new object
    // afterwards shows that the command's own SIM-first order did not end up in the user's stored
    // preference.
    list.reset();
    EXPECT_EQ(CAppProfile().GetProfileInt("Settings", "AddressUseMemory", -1), c.preference);
  }
}

// With nothing selected the command must stop before it takes an undo snapshot; otherwise an empty
// command would use up the single Undo the document offers.
TEST_F(AddressCommandsTest, ReorganiseWithoutSelectionBeepsAndChangesNothing) {
  Memories(3, 2);
  MakeList();
  list->ClearStateOfSelected(LVIS_SELECTED | LVIS_FOCUSED);
  list->OnReorganisePositions();
  EXPECT_EQ(ui.Beeps().size(), 1u);
  EXPECT_FALSE(document->HasUndoSnapshot());
  EXPECT_FALSE(document->AreContactsModified());
}

// A swap works across memories, as the accepted pair at the end shows: "zed" on SIM 3 and "Alpha"
// on phone 1 trade both storage and position. The refused selections run first on the same
// document, which is possible because a refusal leaves it unmodified.
TEST_F(AddressCommandsTest, SwapExchangesTwoPlacesAndRefusesAnythingElse) {
  Memories(3, 2);
  MakeList();
  struct SwapCase {
    std::vector<const CContactNumber*> selected;
    bool swaps;
  };
  const std::vector<SwapCase> refused = {
      {{book->u1, book->u2, book->u3}, false},  // three rows
      {{book->u1}, false},
      {{book->u1, book->m1}, false},  // a contact-memory number
  };
  for (const SwapCase& c : refused) {
    // Message boxes accumulate in the driver, and the check below compares the whole list with one
    // text, so the boxes of the previous round must go first.
    ui.ClearRecords();
    // The answer is queued ahead of the command because the box is modal: OnSwapPositions does not
    // return until it has been answered.
    ui.AnswerNextMessageBox(IDOK);
    list->ClearStateOfSelected(LVIS_SELECTED | LVIS_FOCUSED);
    for (const CContactNumber* e : c.selected) (void)list->SetItemState(list->FindRow(e), LVIS_SELECTED, LVIS_SELECTED);
    list->OnSwapPositions();
    // The space after the full stop belongs to the message, and the comparison is exact.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Select only the two phone numbers to swap. "});
    EXPECT_EQ(Where("zed") + " " + Where("Alpha"), "1:3 2:1");
  }
  EXPECT_FALSE(document->AreContactsModified());
  Select({book->u1, book->u2});
  list->OnSwapPositions();
  EXPECT_EQ(Where("zed") + " " + Where("Alpha"), "2:1 1:3");
  ASSERT_TRUE(document->Undo(true));
  EXPECT_EQ(Where("zed") + " " + Where("Alpha"), "1:3 2:1");
}

// --- types and formats --------------------------------------------------------

TEST_F(AddressCommandsTest, ATypeOverThePhonesPerContactLimitIsRefusedWithItsMessage) {
  // Five contact places and one number per type and contact. M1 already uses up the one mobile
  // number allowed to Martin Anne, so making M2 mobile as well would exceed the limit.
  VCardPhone(5, 1);
  MakeList();
  Select({book->m2});  // Martin Anne's second number, of type 0; M1 is mobile
  ui.AnswerNextMessageBox(IDOK);
  list->OnSetNumberType(numtype::kMobile);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "You no longer have 1 number(s) of the type \"Mobile phone\" for the contact \"" +
                            book->martinContact->GetFullName() + "\"."});
  EXPECT_EQ(book->m2->GetNumberType(), numtype::kMain);
  EXPECT_FALSE(document->AreContactsModified());

  // A number of a computer contact knows no such limit.
  Select({book->d2});
  // Dupont is stored on the computer and his other number is left alone, so the change goes
  // through without a question and no answer is queued for it.
  list->OnSetNumberType(numtype::kMobile);
  EXPECT_EQ(book->d2->GetNumberType(), numtype::kMobile);
  ASSERT_TRUE(document->Undo(true));
  // Looked up by its digits after Undo instead of through the sample's pointer, which makes the
  // check independent of whether Undo restored the same object.
  ASSERT_NE(document->FindNumber("+3302"), nullptr);
  EXPECT_EQ(document->FindNumber("+3302")->GetNumberType(), numtype::kMain);
}

// The row selected is D1's, but the number watched is D2's: in the contacts view one row stands
// for the contact, so the command has to reach the numbers that have no row of their own. With
// code 33, format 2 turns "+33612345678" into "0612345678" by replacing "+33" with the leading 0.
TEST_F(AddressCommandsTest, NumberFormatsConvertEveryNumberOfAContactRow) {
  SetInternationalCode("33");
  MakeList(viewmode::kContacts);
  book->d2->SetNumber("+33612345678");
  Select({book->d1});  // Dupont's row
  list->OnNumberFormat(2);
  EXPECT_EQ(document->FindEntryByName("Dupont")->GetNumber(), "0612345678");
  ASSERT_TRUE(document->Undo(true));
  EXPECT_EQ(document->FindEntryByName("Dupont")->GetNumber(), "+33612345678");
  // Cleared again so that the international code does not stay set after this test.
  SetInternationalCode(std::nullopt);
}

// A command that finds nothing to change takes no snapshot: the one Undo
// still takes back what the user did before it.
struct UnchangingCommandCase {
  const char* what;
  const char* selected;  // the label of the sample's entry
  // Replies for the message boxes, queued in this order before the command runs. An empty list
  // means that the command is expected to ask nothing.
  std::vector<int> answers;
  std::function<void(CAddressList&)> command;
};

// Deleting "Alpha" first gives the document a snapshot worth keeping. If the command under test
// took one of its own, that would replace it, and Undo would return to the moment after the
// deletion with "Alpha" still missing. The return of "Alpha" is therefore the proof that no
// snapshot was taken.
TEST_F(AddressCommandsTest, ACommandThatChangesNothingKeepsTheLastUndo) {
  const std::vector<UnchangingCommandCase> cases = {
      {"international format on an international number", "U3", {}, [](CAddressList& l) { l.OnNumberFormat(1); }},
      {"remove from phone on a computer number", "U3", {}, [](CAddressList& l) { l.OnRemoveFromPhone(); }},
      {"detaching a contact-memory number, answered No", "M1", {IDNO}, [](CAddressList& l) { l.DetachFromUser(); }},
      {"deleting its user, answered No", "M1", {IDNO}, [](CAddressList& l) { l.OnDeleteUser(); }},
  };
  for (const UnchangingCommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs "Alpha" present and no earlier snapshot, hence a fresh document for every
    // round.
    TearDown();
    SetUp();
    MakeList(viewmode::kNumbers);
    Select({book->u2});
    ui.AnswerNextMessageBox(IDYES);
    list->OnDelete();
    ASSERT_EQ(document->FindEntryByName("Alpha"), nullptr);
    const CContactNumber* entry = book->ByLabel(c.selected);
    // Deleting moved the selection to a neighbouring row, so the entry under test is selected
    // explicitly.
    Select({entry});
    const std::string before = entry->GetNumber() + " " + std::to_string(entry->GetStorage());
    // The owner is compared as a pointer because no Undo lies between the two readings; the
    // command itself must leave the number attached to the same contact.
    const CContact* owner = entry->GetOwner();
    for (const int answer : c.answers) ui.AnswerNextMessageBox(answer);
    c.command(*list);
    EXPECT_EQ(entry->GetNumber() + " " + std::to_string(entry->GetStorage()), before);
    EXPECT_EQ(entry->GetOwner(), owner);
    ASSERT_TRUE(document->Undo(true));
    EXPECT_NE(document->FindEntryByName("Alpha"), nullptr) << "the deleted number is back";
  }
}

// --- between the memories ----------------------------------------------------

TEST(AddressNameSplit, ANameSplitsAtItsFirstSeparatorByTheChosenOrder) {
  // Order 0 takes the part before the separator as the last name, order 1 as the first name. A
  // space, '(' and ':' each separate, and the separator itself is dropped: "Durand(work)" gives
  // "Durand" and "work)". Later separators stay in the text, so "Jean:Paul Marie" with order 1
  // keeps "Paul Marie" whole. A name without a separator becomes the last name in either order.
  struct SplitCase {
    const char* name;
    int order;
    const char* last;
    const char* first;
  };
  const SplitCase cases[] = {
      {"Durand Paul", 0, "Durand", "Paul"}, {"Durand Paul", 1, "Paul", "Durand"},
      {"Durand(work)", 0, "Durand", "work)"}, {"Jean:Paul Marie", 1, "Paul Marie", "Jean"},
      {"Durand", 0, "Durand", ""},          {"Durand", 1, "Durand", ""},
      {"", 0, "", ""},
  };
  for (const SplitCase& c : cases) {
    const ContactNameSplit split = SplitMobileContactName(c.name, c.order);
    EXPECT_EQ(split.lastName, c.last) << c.name << " " << c.order;
    EXPECT_EQ(split.firstName, c.first) << c.name << " " << c.order;
  }
  // The last name is cut at 255 characters, so 300 come back as 255.
  EXPECT_EQ(SplitMobileContactName(std::string(300, 'x'), 0).lastName.size(), 255u);
}

TEST_F(AddressCommandsTest, ANumberBecomesAMobileContactNamedInTheOrderChosen) {
  VCardPhone(5, 2);
  CContactNumber& durand = document->GetUnassignedNumbersEntry().AddNumber("Durand Paul", "+33611", storage::kComputer,
                                                                            -1, numtype::kMobile);
  // Both rounds use the same document; the Undo that closes the first one is what turns the
  // contact back into a plain number for the second.
  for (const int order : {0, 1}) {
    SCOPED_TRACE(order);
    MakeList(viewmode::kNumbers);
    // The first round converts the number and undoes that, so the entry is searched by name again
    // instead of trusting the reference obtained before the Undo.
    Select({document->FindEntryByName("Durand Paul") != nullptr ? document->FindEntryByName("Durand Paul")
                                                                : &durand});
    // RunModal takes the command, which blocks inside its dialog, and a second function that works
    // the dialog's controls meanwhile. The 0 compared here is just the command lambda's return
    // value.
    ASSERT_EQ(ui.RunModal([&] { list->OnTransferToPhoneMemory(); return 0; }, [&] {
      ui.ChooseRadio(order == 0 ? 1001 : 1002);
      ui.Click(IDOK);
    }), 0);
    // A full name is put together with the last name first. For order 1 "Durand Paul" yields last
    // name "Paul" and first name "Durand", and so the contact is found as "Paul Durand".
    const CContact* made = ContactNamed(order == 0 ? "Durand Paul" : "Paul Durand");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetLastName(), order == 0 ? "Durand" : "Paul");
    EXPECT_EQ(made->GetFirstName(), order == 0 ? "Paul" : "Durand");
    EXPECT_EQ(made->GetStoredInVCardMemory(), 1);
    ASSERT_EQ(made->GetNumberCount(), 1);
    EXPECT_EQ(made->GetNumber(0).GetStorage(), storage::kVCard);
    EXPECT_EQ(made->GetNumber(0).GetNumber(), "+33611");
    EXPECT_TRUE(document->AreContactsModified());
    ASSERT_TRUE(document->Undo(true));
    EXPECT_EQ(ContactNamed(made == nullptr ? "" : "Durand Paul"), nullptr);
    EXPECT_EQ(ContactNamed("Paul Durand"), nullptr);
    ASSERT_NE(document->FindEntryByName("Durand Paul"), nullptr);
    EXPECT_TRUE(document->FindEntryByName("Durand Paul")->IsUnassigned());
  }
}

// The name dialog is confirmed as usual and the lack of room shows only in the result: the number
// is neither moved nor given a contact, and the document is not marked as modified.
TEST_F(AddressCommandsTest, AFullContactMemoryLeavesTheNumberAsItWas) {
  book->martinContact->SetVCardPosition(1);
  VCardPhone(1, 2);  // Martin Anne holds the only place
  MakeList(viewmode::kNumbers);
  Select({book->u3});
  ASSERT_EQ(ui.RunModal([&] { list->OnTransferToPhoneMemory(); return 0; }, [&] { ui.Click(IDOK); }), 0);
  EXPECT_TRUE(book->u3->IsUnassigned());
  EXPECT_EQ(book->u3->GetStorage(), storage::kComputer);
  EXPECT_FALSE(document->AreContactsModified());
}

// A contact already has its names, so this path asks through a message box where a single number
// opens the dialog for the name order.
TEST_F(AddressCommandsTest, AComputerContactMovesIntoTheContactMemoryAfterTheQuestion) {
  VCardPhone(5, 2);
  MakeList(viewmode::kContacts);
  Select({book->d1});  // Dupont's row
  ui.AnswerNextMessageBox(IDYES);
  list->OnTransferToPhoneMemory();
  ASSERT_EQ(BoxTexts().size(), 1u);
  // rfind with position 0 tests for a prefix, leaving the remainder of the message unchecked.
  EXPECT_EQ(BoxTexts()[0].rfind("Are you sure you want to transfer this (these) number(s)", 0), 0u);
  EXPECT_EQ(book->dupontContact->GetStoredInVCardMemory(), 1);
  ASSERT_TRUE(document->Undo(true));
  EXPECT_EQ(ContactNamed(book->dupontContact == nullptr ? "" : "Dupont Jean")->GetStoredInVCardMemory(), 0);
}

TEST_F(AddressCommandsTest, ChangeToNumbersLeavesTheNumbersWithoutTheirContact) {
  Memories(3, 2);
  MakeList(viewmode::kContacts);
  // Copied as text while the contact exists, since the command removes the contact and the later
  // lookups need its name.
  const std::string dupont = book->dupontContact->GetFullName();
  Select({book->d1});
  // Cancel is tried before OK on the same selection, which works because a cancelled command
  // leaves contact and selection as they were.
  ui.AnswerNextMessageBox(IDCANCEL);
  list->OnTransferToSIM();
  EXPECT_NE(ContactNamed(dupont), nullptr) << "Cancel keeps the contact";
  ui.AnswerNextMessageBox(IDOK);
  list->OnTransferToSIM();
  // Two boxes have been recorded by now, the cancelled one included, hence back(). The three
  // escaped bytes are a typographic apostrophe in UTF-8; the escape ends there because the
  // following 's' is not a hexadecimal digit.
  EXPECT_EQ(BoxTexts().back(), "If you continue, only the contact\xE2\x80\x99s name and number(s) will be preserved.");
  EXPECT_EQ(ContactNamed(dupont), nullptr);
  ASSERT_NE(document->FindEntryByName("Dupont:M"), nullptr);
  EXPECT_TRUE(document->FindEntryByName("Dupont:M")->IsUnassigned());
  EXPECT_EQ(Where("Dupont:M"), "1:1") << "a SIM number keeps its place";
  EXPECT_TRUE(document->FindEntryByName("Dupont")->IsUnassigned());
  // One contact row was selected before, two number rows are afterwards: the selection follows the
  // contact's numbers to the rows they now have.
  EXPECT_EQ(list->SelectedEntries().size(), 2u) << "the moved numbers stay selected";
  ASSERT_TRUE(document->Undo(true));
  ASSERT_NE(ContactNamed(dupont), nullptr);
  EXPECT_EQ(ContactNamed(dupont)->GetNumberCount(), 2);
}

// --- delete, remove, read-only ---------------------------------------------------

TEST_F(AddressCommandsTest, DeletingContactRowsAsksAboutContactsWithNoAsTheDefault) {
  MakeList(viewmode::kContacts);
  const std::string dupont = book->dupontContact->GetFullName();
  Select({book->d1});
  ui.AnswerNextMessageBox(IDNO);
  list->OnDelete();
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Delete the selected contacts with all their numbers?");
  // MB_DEFBUTTON2 makes the second button, here No, the one that Enter presses. Deleting whole
  // contacts is guarded this way, while the question about plain numbers leaves Yes as the
  // default.
  EXPECT_NE(ui.MessageBoxes()[0].style & MB_DEFBUTTON2, 0u);
  EXPECT_NE(ContactNamed(dupont), nullptr);
  ui.AnswerNextMessageBox(IDYES);
  list->OnDelete();
  EXPECT_EQ(ContactNamed(dupont), nullptr);
  EXPECT_EQ(document->FindEntryByName("Dupont"), nullptr);
  ASSERT_TRUE(document->Undo(true));
  EXPECT_NE(ContactNamed(dupont), nullptr);
}

TEST_F(AddressCommandsTest, DeletingANumberSelectsTheNearestRow) {
  MakeList();
  Select({book->u2});
  ui.AnswerNextMessageBox(IDYES);
  list->OnDelete();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Delete the selected numbers?"});
  EXPECT_EQ(ui.MessageBoxes()[0].style & MB_DEFBUTTON2, 0u);
  EXPECT_EQ(document->FindEntryByName("Alpha"), nullptr);
  // "mia" is next to the deleted "Alpha", so the user can go on from the same spot in the list.
  EXPECT_EQ(list->SelectedEntries(), std::vector<CContactNumber*>{book->u3});
  ASSERT_TRUE(document->Undo(true));
  EXPECT_NE(document->FindEntryByName("Alpha"), nullptr);
}

TEST_F(AddressCommandsTest, RemoveFromPhoneAsksBeforeAContactLeavesTheContactMemory) {
  VCardPhone(5, 2);
  MakeList(viewmode::kContacts);
  // A mixed selection on purpose: the contact needs the question, whereas the SIM number has no
  // question of its own. One Yes covers both, and exactly one box must appear.
  Select({book->m1, book->u1});  // Martin Anne's row and "zed" of the SIM
  ui.AnswerNextMessageBox(IDYES);
  list->OnRemoveFromPhone();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Are you sure you want to remove these contacts from the mobile?"});
  EXPECT_EQ(Where("zed"), "0:-1");
  EXPECT_EQ(book->martinContact->GetStoredInVCardMemory(), 0);
  EXPECT_EQ(book->m1->GetStorage(), storage::kComputer);
  ASSERT_TRUE(document->Undo(true));
  EXPECT_EQ(Where("zed"), "1:3");
}

// No answers are queued, because each command must return before it asks anything. The selection
// of "zed" and "Alpha" would be a valid swap in the normal mode, so the unchanged places come from
// the mode and not from a bad selection.
TEST_F(AddressCommandsTest, TheMessagesOnlyModeChangesNothing) {
  AddressListServices services;
  services.messagesOnly = true;
  Memories(3, 2);
  MakeList(viewmode::kClassic, services);
  Select({book->u1, book->u2});
  list->OnDelete();
  list->OnRemoveFromPhone();
  list->OnSwapPositions();
  list->OnSetNumberType(numtype::kMobile);
  list->OnReorganisePositions();
  EXPECT_TRUE(ui.MessageBoxes().empty());
  EXPECT_EQ(Where("zed") + " " + Where("Alpha"), "1:3 2:1");
  EXPECT_EQ(book->u1->GetNumberType(), numtype::kMain);
  EXPECT_FALSE(document->HasUndoSnapshot());
  CommandStateUI remove(addresscmd::kRemoveFromPhone);
  // True means that the list recognised the command and set its state; it does not mean that the
  // command is available, which the enabled flag tells.
  EXPECT_TRUE(list->UpdateCommand(remove));
  EXPECT_FALSE(remove.enabled);
}

// --- users ------------------------------------------------------------------

TEST_F(AddressCommandsTest, DeleteUserKeepsItsNumbersAsUnassigned) {
  (void)profile.WriteProfileInt("Settings", "ManageUsers", 1);
  MakeList();
  const std::string dupont = book->dupontContact->GetFullName();
  // One of the two numbers is enough: the command acts on the number's contact, and so both
  // "Dupont" and "Dupont:M" lose their owner.
  Select({book->d2});
  list->OnDeleteUser();
  EXPECT_EQ(ContactNamed(dupont), nullptr);
  EXPECT_TRUE(document->FindEntryByName("Dupont")->IsUnassigned());
  EXPECT_TRUE(document->FindEntryByName("Dupont:M")->IsUnassigned());
  ASSERT_TRUE(document->Undo(true));
  EXPECT_NE(ContactNamed(dupont), nullptr);
}

TEST_F(AddressCommandsTest, DeleteUserAndNumbersTakesBothOrNeither) {
  (void)profile.WriteProfileInt("Settings", "ManageUsers", 1);
  MakeList();
  const std::string dupont = book->dupontContact->GetFullName();
  // Selecting one number reaches the contact's other number too. After Yes, "Dupont:M" is gone as
  // well although its row was not selected.
  Select({book->d2});
  ui.AnswerNextMessageBox(IDNO);
  list->OnDeleteUserAndNumbers();
  EXPECT_NE(ContactNamed(dupont), nullptr);
  EXPECT_NE(document->FindEntryByName("Dupont"), nullptr);
  Select({book->d2});
  ui.AnswerNextMessageBox(IDYES);
  list->OnDeleteUserAndNumbers();
  EXPECT_EQ(ContactNamed(dupont), nullptr);
  EXPECT_EQ(document->FindEntryByName("Dupont"), nullptr);
  EXPECT_EQ(document->FindEntryByName("Dupont:M"), nullptr);
  ASSERT_TRUE(document->Undo(true));
  EXPECT_NE(ContactNamed(dupont), nullptr);
}

}  // namespace
}  // namespace dravinsel::uitest

namespace dravinsel::uitest {
namespace {

using namespace plat::ui;

// Berger Carl holds no number: his row is his placeholder, in the classic
// view with users as in the contacts view.
TEST_F(AddressCommandsTest, DeletingAUserWithoutNumbersAsksAboutContactsAndNoKeepsHim) {
  for (const int view : {viewmode::kClassic, viewmode::kContacts}) {
    SCOPED_TRACE(view);
    // A new document for each view, since the round ends with a deletion and an Undo.
    TearDown();
    SetUp();
    (void)profile.WriteProfileInt("Settings", "ManageUsers", 1);
    MakeList(view);
    const std::string berger = book->bergerContact->GetFullName();
    // Both commands are answered No first, so that the user is still there for the deletion below.
    // For a row that is a placeholder they must put the same question about contacts, not the one
    // about numbers.
    for (const bool both : {false, true}) {
      SCOPED_TRACE(both ? "Delete user and numbers" : "Delete");
      ui.ClearRecords();
      Select({book->b0});
      ui.AnswerNextMessageBox(IDNO);
      if (both) {
        list->OnDeleteUserAndNumbers();
      } else {
        list->OnDelete();
      }
      ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Delete the selected contacts with all their numbers?"});
      EXPECT_NE(ui.MessageBoxes()[0].style & MB_DEFBUTTON2, 0u);
      ASSERT_NE(ContactNamed(berger), nullptr) << "No keeps the user";
    }
    Select({&book->bergerContact->GetPlaceholder()});
    ui.AnswerNextMessageBox(IDYES);
    list->OnDeleteUserAndNumbers();
    EXPECT_EQ(ContactNamed(berger), nullptr);
    ASSERT_TRUE(document->Undo(true));
    EXPECT_NE(ContactNamed(berger), nullptr);
  }
}

// The number dialog of each selected number, one after the other: one Undo
// takes every change back, the first one's too.
TEST_F(AddressCommandsTest, PropertiesOfSeveralNumbersAreTakenBackByOneUndo) {
  constexpr int kNumberEdit = 1025;
  MakeList(viewmode::kNumbers);
  Select({book->u3, book->d2});  // "mia" and "Dupont", both on the computer
  // Builds the function that fills in one dialog. The number is captured by value because it is a
  // parameter that no longer exists when the dialog runs. In the nested RunModal calls below, the
  // inner driver serves the dialog of "mia" and the outer one that of "Dupont".
  const auto retype = [&](const char* number) {
    return [&, number] {
      ui.Retype(kNumberEdit, number);
      ui.Click(IDOK);
    };
  };
  (void)ui.RunModal([&] { return ui.RunModal([&] { list->OnProperties(); return 0; }, retype("+3311")); },
                    retype("+3322"));
  EXPECT_EQ(document->FindEntryByName("mia")->GetNumber(), "+3311");
  EXPECT_EQ(document->FindEntryByName("Dupont")->GetNumber(), "+3322");
  EXPECT_EQ(document->FindEntryByName("Dupont")->GetOwner(), book->dupontContact) << "keeps its user";
  // A snapshot for each dialog would make this Undo bring back "+3302" alone and leave "mia" at
  // "+3311".
  ASSERT_TRUE(document->Undo(true));
  EXPECT_EQ(document->FindEntryByName("mia")->GetNumber(), "+3301");
  EXPECT_EQ(document->FindEntryByName("Dupont")->GetNumber(), "+3302");
}

// A number whose name its user already gives another number is not added:
// the user is told so instead of the dialog closing on nothing.
TEST_F(AddressCommandsTest, ANewNumberUnderANameAlreadyTakenIsToldAndNotAdded) {
  constexpr int kNumberEdit = 1025;
  constexpr int kNameEdit = 1026;
  MakeList(viewmode::kNumbers);
  Select({book->u3});
  const int before = document->GetUnassignedNumbersEntry().GetNumberCount();
  ui.AnswerNextMessageBox(IDOK);
  (void)ui.RunModal([&] { list->OnNewNumber(); return 0; }, [&] {
    ui.Retype(kNumberEdit, "+3399");
    // The sample's entry is "mia": names that differ just in case count as the same name.
    ui.Retype(kNameEdit, "MIA");
    ui.Click(IDOK);
  });
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_NE(BoxTexts()[0].find("\"MIA\""), std::string::npos) << BoxTexts()[0];
  EXPECT_NE(BoxTexts()[0].find("+3399"), std::string::npos) << BoxTexts()[0];
  // The count is checked beside the lookup by number, so that an entry added with an altered or
  // empty number would show up too.
  EXPECT_EQ(document->GetUnassignedNumbersEntry().GetNumberCount(), before);
  EXPECT_EQ(document->FindNumber("+3399"), nullptr);
  EXPECT_FALSE(document->AreContactsModified());
}

// In the contacts view a mobile contact's row leaves the phone as Remove
// from phone takes it out, after the same question, before it gets a place.
TEST_F(AddressCommandsTest, ReorganisingAMobileContactsRowTakesTheContactOutOfTheContactMemoryFirst) {
  Memories(3, 2);
  VCardPhone(5, 2);
  MakeList(viewmode::kContacts);
  Select({book->m1});
  ui.AnswerNextMessageBox(IDYES);
  list->OnReorganisePositions();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Are you sure you want to remove these contacts from the mobile?"});
  EXPECT_EQ(book->martinContact->GetStoredInVCardMemory(), 0);
  EXPECT_EQ(book->m1->GetStorage(), storage::kSim);
  // "Dupont:M" and "zed" hold SIM 1 and 3, which leaves 2. The row stands for two numbers, but
  // just its first one, M1, is given a place.
  EXPECT_EQ(book->m1->GetPosition(), 2) << "the SIM's first free place";
  EXPECT_EQ(book->m2->GetStorage(), storage::kComputer) << "the contact's other number left the contact memory too";
  ASSERT_TRUE(document->Undo(true));
  EXPECT_EQ(ContactNamed("Martin Anne")->GetStoredInVCardMemory(), 1);
}

}  // namespace
}  // namespace dravinsel::uitest
