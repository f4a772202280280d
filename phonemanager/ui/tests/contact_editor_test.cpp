// The contact editor (164) on a real document: the controls each mask bit
// switches off, the address button, the name rules, OK's check, the arrival
// sequence's four results, the numbers acting on the document and a Cancel
// that puts the document back; the postal address sheet (373) and the new
// numbers dialog (170).
#include <gtest/gtest.h>

#include <QTreeView>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/contacts/ContactDlg.h"
#include "phonemanager/ui/contacts/NewNumbersDlg.h"
#include "phonemanager/ui/contacts/PostalAddressSheet.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

std::filesystem::path EditorScreenshot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

// Gives a test an empty document and a phone that supports everything the editor can show; a test
// then takes away what it wants to see missing. The flags and masks are set before the dialog is
// constructed, and later tests in the class rely on that order.
class ContactEditorTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    // The limits are shared by the whole process and the address sheet test replaces them.
    // Resetting them before and after keeps one test's limits from reaching the next, even one of
    // another fixture.
    ResetPhonebookLimits();
    document = std::make_unique<CGSMSyncDoc>();
    phone.vCardContacts = true;
    phone.callGroupsEditable = true;
    phone.ringtonesEditable = true;
    phone.callGroups = {{"1", "Family"}, {"2", "Work"}};
    phone.ringtones = {"Bells", "Jazz"};
  }
  void TearDown() override {
    // The document goes before the base class takes down the data root it was created under.
    document.reset();
    ResetPhonebookLimits();
    DataRootFixture::TearDown();
  }
  // Adds a contact with one main and one mobile number, both stored on the computer and therefore
  // with place -1. SetFullName without an argument builds "Dupont Jean" from the two names. The
  // document owns the contact, so the reference lasts only as long as the document keeps this
  // object; after a restoring Cancel, look the contact up again.
  CContact& AddDupont() {
    auto c = std::make_unique<CContact>("Dupont", "Jean", "Acme");
    c->SetFullName();
    c->AddNumber("Dupont", "+3302", storage::kComputer, -1, numtype::kMain);
    c->AddNumber("Dupont:M", "+4917001", storage::kComputer, -1, numtype::kMobile);
    return document->AddUser(std::move(c));
  }
  // Puts the list into one string, a line per row with the number, a slash and the name, in the
  // order shown. Comparing it checks content, order and row count together. It needs the editor to
  // be open, since it reads the control itself.
  std::string NumberRows() {
    auto& view = static_cast<QTreeView&>(ui.Control(1013));
    std::string out;
    for (int r = 0; r < view.model()->rowCount(); ++r) {
      out += view.model()->index(r, 1).data().toString().toStdString() + "/" +
             view.model()->index(r, 2).data().toString().toStdString() + "\n";
    }
    return out;
  }
  nuvtest::UiDriver ui;
  std::unique_ptr<CGSMSyncDoc> document;
  ContactPhoneFormat phone;
};

TEST_F(ContactEditorTest, EachMaskBitDisablesItsControls) {
  struct Case {
    unsigned a;
    unsigned b;
    std::vector<int> disabled;
  };
  // One bit per case, so a control that goes off can be traced to that bit. Some controls hang on
  // two bits: 1203 goes off with 0x40 and with 0x800, and 1205 with 0x400 and with 0x1000.
  const Case cases[] = {
      {0x8, 0, {1035, 1007}},        {0x40, 0, {1039, 1021, 1203}},  {0x80, 0, {1255}},
      {0x200, 0, {1259, 1258}},      {0x400, 0, {1041, 1022, 1205}}, {0x800, 0, {1203, 1204}},
      {0x1000, 0, {1205, 1206}},     {0x2000, 0, {1040, 1010}},      {0x4000, 0, {1260, 1261}},
      {0x8000, 0, {1262, 1011}},     {0, 0x1, {1319, 1318}},
  };
  const std::vector<int> all = {1035, 1007, 1039, 1021, 1203, 1204, 1255, 1259, 1258, 1041, 1022, 1205,
                                1206, 1040, 1010, 1260, 1261, 1262, 1011, 1319};
  CContact& dupont = AddDupont();
  // With a birthday set the box 1319 would be ticked, so finding it unticked under the second
  // mask's bit 0x1 shows that the mask overrides the contact's data.
  dupont.SetBirthday(plat::SystemTime{1970, 5, 0, 4});
  for (const Case& c : cases) {
    // Packs both masks into one number for the failure text: the last case, with 0 and 0x1,
    // appears as 65536.
    SCOPED_TRACE(c.a + c.b * 0x10000);
    phone.caps.unsupportedContactFields = c.a;
    phone.caps.unsupportedContactFields2 = c.b;
    CContactDlg dlg(document.get(), phone);
    bool changed = false;
    ui.RunModal([&] { return dlg.RunEdit(changed, dupont); }, [&] {
      for (const int id : all) {
        const bool off = std::find(c.disabled.begin(), c.disabled.end(), id) != c.disabled.end();
        // Works in both directions: the listed controls must be off and the others in `all` must
        // have stayed on, so a bit that disables too much fails as well.
        EXPECT_EQ(ui.IsEnabled(id), !off) << id;
      }
      if (c.b == 0x1) EXPECT_FALSE(ui.IsChecked(1319));
      EXPECT_TRUE(ui.IsVisible(1020));
      ui.Click(IDCANCEL);
    });
  }
  // Street, postcode, town, region and country of both addresses: no address button.
  phone.caps.unsupportedContactFields = 0x20 | 0x10000 | 0x20000 | 0x40000 | 0x80000;
  // The cases above set none of these ten bits, which is why the address button stayed visible
  // there. Here nothing of either address is left to edit, so the button disappears and field 1009
  // is disabled.
  phone.caps.unsupportedContactFields2 = 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
  CContactDlg dlg(document.get(), phone);
  bool changed = false;
  ui.RunModal([&] { return dlg.RunEdit(changed, dupont); }, [&] {
    EXPECT_FALSE(ui.IsVisible(1020));
    EXPECT_FALSE(ui.IsEnabled(1009));
    ui.Click(IDCANCEL);
  });
}

TEST_F(ContactEditorTest, APhoneWithoutVCardsHidesTheNumbersAndThePhoneFields) {
  // This flag alone, with no mask bit set, must disable the phone fields and hide the number list
  // together with the controls for adding to it.
  phone.vCardContacts = false;
  CContact& dupont = AddDupont();
  CContactDlg dlg(document.get(), phone);
  bool changed = false;
  ui.RunModal([&] { return dlg.RunEdit(changed, dupont); }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "User - Dupont Jean");
    EXPECT_FALSE(ui.IsEnabled(1016));
    for (int id : {1255, 1258, 1261, 1318, 1319, 1203, 1206}) EXPECT_FALSE(ui.IsEnabled(id)) << id;
    for (int id : {1211, 1013, 1025, 1067}) EXPECT_FALSE(ui.IsVisible(id)) << id;
    // Button 4 belongs to the arrival sequence that SetContact runs, and a plain edit must not
    // offer it.
    EXPECT_FALSE(ui.IsVisible(4));
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), EditorScreenshot("contact_dlg_computer")));
    ui.Click(IDCANCEL);
  });
}

TEST_F(ContactEditorTest, TheFullNameFollowsUntilTypedAndOkDerivesTheNames) {
  CContactDlg dlg(document.get(), phone);
  bool changed = false;
  CContact* made = nullptr;
  // RunNew returns the contact, not a dialog result, so it is caught in `made` and the function
  // returns 0 for RunModal.
  ui.RunModal([&] { made = dlg.RunNew(changed, nullptr, nullptr, false); return 0; }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "New contact");
    ui.Type(1005, "Dupont");
    EXPECT_EQ(ui.Text(1023), "Dupont");
    ui.Type(1006, "Jean");
    EXPECT_EQ(ui.Text(1023), "Dupont Jean");
    // Nothing to recognise the contact by: a beep, the focus on the last name.
    ui.Retype(1005, "");
    ui.Retype(1006, "");
    ui.Retype(1023, "");
    ui.Click(IDOK);
    // The refused OK leaves the dialog open, and the script simply goes on typing in it. That is
    // why one RunModal covers both the failed and the successful attempt.
    EXPECT_EQ(ui.Beeps().size(), 1u);
    EXPECT_TRUE(ui.HasFocus(1005));
    // A typed full name stops the following; OK takes the names from it.
    ui.Retype(1023, "Jean Pierre DUPONT");
    ui.Type(1007, "Acme");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), EditorScreenshot("contact_dlg_new")));
    ui.Click(IDOK);
  });
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetLastName(), "DUPONT");
  EXPECT_EQ(made->GetFirstName(), "Jean Pierre");
  EXPECT_EQ(made->GetFullName(), "Jean Pierre DUPONT");
  EXPECT_EQ(made->GetCompany(), "Acme");
  EXPECT_TRUE(document->AreContactsModified());
  // The same object and not an equal one: the returned pointer refers to the contact the document
  // now owns. The names come from the typed full name, "DUPONT" as last name and the words before
  // it as first name.
  EXPECT_EQ(document->FindContactByName("Jean Pierre DUPONT"), made);
}

TEST_F(ContactEditorTest, ANewContactFromANumberSplitsItsNameAndTakesTheNumber) {
  // The number starts among the unassigned ones. Its name is split at the opening bracket, so
  // "Martin(Anne" fills the two name fields with Martin and Anne, while the list still shows the
  // name as stored.
  CContactNumber& entry =
      document->GetUnassignedNumbersEntry().AddNumber("Martin(Anne", "+4917005", storage::kComputer, -1, numtype::kMobile);
  CContactDlg dlg(document.get(), phone);
  bool changed = false;
  CContact* made = nullptr;
  ui.RunModal([&] { made = dlg.RunNew(changed, &entry, nullptr, false); return 0; }, [&] {
    EXPECT_EQ(ui.Text(1005), "Martin");
    EXPECT_EQ(ui.Text(1006), "Anne");
    EXPECT_EQ(NumberRows(), "+4917005/Martin(Anne\n");
    ui.Click(IDOK);
  });
  ASSERT_NE(made, nullptr);
  // The number is moved to the new contact and not copied: the reference taken before the dialog
  // still refers to it, now under another owner.
  EXPECT_EQ(entry.GetOwner(), made);
}

TEST_F(ContactEditorTest, CancelAfterNumberChangesPutsTheDocumentBack) {
  CContact& dupont = AddDupont();
  document->SetContactsModified(false);
  CContactDlg dlg(document.get(), phone);
  bool changed = false;
  // Adding and deleting numbers in the editor acts on the document at once, without waiting for
  // OK. Cancel therefore cannot just forget its fields; it has to put back the document as it was
  // when the editor opened.
  const int result = ui.RunModal([&] { return dlg.RunEdit(changed, dupont); }, [&] {
    EXPECT_EQ(NumberRows(), "+3302/Dupont\n+4917001/Dupont:M\n");
    // Deleting needs a selected row, so its button stays off until row 0 is picked below.
    EXPECT_FALSE(ui.IsEnabled(1130));
    ui.Type(1025, "0611223344");
    ui.Click(1067);
    EXPECT_EQ(ui.Text(1025), "");
    EXPECT_EQ(NumberRows().find("0611223344") != std::string::npos, true);
    ui.SelectRow(1013, 0);
    EXPECT_TRUE(ui.IsEnabled(1130));
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), EditorScreenshot("contact_dlg_edit")));
    ui.Click(1130);  // one number: deleted at once
    ui.Click(IDCANCEL);
  });
  // Cancel gives 0, yet `changed` is true: the restored document may hold new objects, and the
  // caller has to refresh what it shows or points to. For the same reason the test does not touch
  // `dupont` any more and finds the contact by name.
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(dlg.DocumentRestored());
  // The document's own contact again, with its two numbers.
  CContact* back = document->FindContactByName("Dupont Jean");
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetNumberCount(), 2);
  EXPECT_EQ(back->GetNumber(0).GetNumber(), "+3302");
  EXPECT_EQ(back->GetNumber(1).GetNumber(), "+4917001");
}

TEST_F(ContactEditorTest, DetachAsksOnceBeforeAContactMemoryNumberLeavesTheMobile) {
  // A contact-memory number cannot stay in that memory without its contact, so detaching it turns
  // it into a computer number, and the user is asked first. A computer number loses nothing by
  // being detached and goes without a question.
  struct Case {
    const char* what;
    bool both;     // both rows selected, else only the computer number
    int answer;    // to the question (0: none expected)
    bool detached;
  };
  const Case cases[] = {
      {"a computer number goes without a question", false, 0, true},
      {"Yes: both go, the contact-memory one to the computer", true, IDYES, true},
      {"No: nothing goes", true, IDNO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new document per case, because OK keeps the detached numbers and the next case would
    // otherwise start from them.
    document = std::make_unique<CGSMSyncDoc>();
    auto owned = std::make_unique<CContact>("Martin", "Anne", "");
    owned->SetFullName();
    owned->SetStoredInVCardMemory(1);
    owned->AddNumber("Martin Anne", "+4917005", storage::kVCard, 5, numtype::kMobile);
    owned->AddNumber("Martin", "+3301", storage::kComputer, -1, numtype::kMain);
    CContact& martin = document->AddUser(std::move(owned));
    ui.ClearRecords();
    if (c.answer != 0) ui.AnswerNextMessageBox(c.answer);
    CContactDlg dlg(document.get(), phone);
    bool changed = false;
    ui.RunModal([&] { return dlg.RunEdit(changed, martin); }, [&] {
      ASSERT_EQ(NumberRows(), "+4917005/\n+3301/Martin\n");  // contact memory first
      if (c.both) static_cast<QTreeView&>(ui.Control(1013)).selectAll();
      else ui.SelectRow(1013, 1);
      // The question is answered from the queue filled before the dialog opened. The row list read
      // next is already the result of that answer, before OK.
      ui.Click(1019);
      EXPECT_EQ(NumberRows(), !c.detached ? "+4917005/\n+3301/Martin\n" : c.both ? "" : "+4917005/\n");
      ui.Click(IDOK);
    });
    ASSERT_EQ(ui.MessageBoxes().size(), c.answer != 0 ? 1u : 0u);
    if (c.answer != 0) {
      EXPECT_EQ(ui.MessageBoxes()[0].text,
                "By detaching this (these) VCard type number(s) the storage location will become "
                "\xE2\x80\x9C" "computer\xE2\x80\x9D.. Do you want to continue?");
    }
    // Detaching does not delete: in all three cases both numbers must still be found in the
    // document, and only their owner and storage tell the cases apart.
    CContactNumber* computer = document->FindNumber("+3301");
    CContactNumber* mobile = document->FindNumber("+4917005");
    ASSERT_NE(computer, nullptr);
    ASSERT_NE(mobile, nullptr);
    EXPECT_EQ(computer->GetOwner()->IsUnnamedGroup(), c.detached);
    EXPECT_EQ(mobile->GetOwner()->IsUnnamedGroup(), c.detached && c.both);
    // Storage changes only when the contact-memory number was selected and the answer was Yes;
    // otherwise it keeps its place on the mobile.
    EXPECT_EQ(mobile->GetStorage(), c.detached && c.both ? storage::kComputer : storage::kVCard);
  }
}

// Properties moved the number that held the wanted SIM place; the editor's
// Cancel must bring that one back too.
TEST_F(ContactEditorTest, CancelAfterPropertiesMovedAnOccupantPutsItBack) {
  CMemorySlots* sim = document->GetPhonebookMap(storage::kSim);
  ASSERT_TRUE(sim->Init(3, false, 1));
  // Three places, 1 to 3, with the occupant on 1. Place 2 is then the first free one, which is
  // where the occupant is expected after it has been moved.
  sim->SetRange(1, 3);
  document->GetUnassignedNumbersEntry().AddNumber("Occ", "0199", storage::kSim, 1, numtype::kMain);
  CContact& dupont = AddDupont();
  document->UpdateContactMemoryStatus();
  CContactDlg dlg(document.get(), phone);
  bool changed = false;
  ui.RunModal([&] { return dlg.RunEdit(changed, dupont); }, [&] {
    ui.SelectRow(1013, 0);
    // Three dialogs are open on top of one another: the editor, the properties and the question
    // about the occupied place. A click that opens a dialog returns only once that dialog is
    // closed, so each level needs a RunModal of its own.
    ui.RunModal([&] { ui.Click(1018); return 0; }, [&] {
      ui.SelectRow(1000, 1);  // SIM card
      ui.Retype(1001, "1");
      ui.RunModal([&] { ui.Click(IDOK); return 0; }, [&] {
        ui.SelectRow(1000, 2);  // the occupant to the SIM's first free place
        ui.Click(IDOK);
      });
    });
    // Checked while the editor is still open, to show that the occupant really moved. Without it
    // the test would also pass if nothing had happened before the Cancel.
    EXPECT_EQ(document->FindNumber("0199")->GetPosition(), 2);
    ui.Click(IDCANCEL);
  });
  EXPECT_TRUE(dlg.DocumentRestored());
  const CContactNumber* occupant = document->FindNumber("0199");
  ASSERT_NE(occupant, nullptr);
  // The occupant belongs to another owner than the edited contact, so restoring only that contact
  // would leave it on place 2.
  EXPECT_EQ(occupant->GetPosition(), 1);
  ASSERT_NE(document->FindNumber("+3302"), nullptr);
  EXPECT_EQ(document->FindNumber("+3302")->GetStorage(), storage::kComputer);
}

// The photo button's dialog closed without a new photo leaves the contact
// unchanged: OK of the editor then has nothing to save.
TEST_F(ContactEditorTest, ThePhotoDialogClosedWithoutAChangeChangesNothing) {
  for (const int photoButton : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(photoButton == IDOK ? "photo dialog OK" : "photo dialog Cancel");
    document = std::make_unique<CGSMSyncDoc>();
    CContact& dupont = AddDupont();
    document->SetContactsModified(false);
    CContactDlg dlg(document.get(), phone);
    // Starts as true, so the false expected below must have been written by RunEdit and cannot be
    // left over from here.
    bool changed = true;
    const int result = ui.RunModal([&] { return dlg.RunEdit(changed, dupont); }, [&] {
      ui.RunModal([&] { ui.Click(1255); return 0; }, [&] { ui.Click(photoButton); });
      ui.Click(IDOK);
    });
    // OK returns 1 even when there was nothing to save; whether something changed is told by
    // `changed` alone.
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(changed);
    EXPECT_FALSE(document->AreContactsModified()) << "nothing to save";
  }
}

TEST_F(ContactEditorTest, SetContactAnswersZeroToThree) {
  struct Case {
    bool force;
    const char* fullName;
    int button;  // 0: not shown
    int expected;
    bool added;
  };
  // The results are 0 for accepted, 1 for cancelled, 2 for button 4 and 3 for button 5. The
  // contact enters the document with 0 and 2 only. Without `force` the dialog is skipped if the
  // full name is enough to recognise the contact by, so an empty one brings it up all the same.
  const Case cases[] = {
      {false, "Anne MARTIN", 0, 0, true},  // names from the full name: accepted silently
      {true, "Anne MARTIN", IDOK, 0, true},
      {true, "Anne MARTIN", IDCANCEL, 1, false},
      {true, "Anne MARTIN", 4, 2, true},
      {true, "Anne MARTIN", 5, 3, false},
      {false, "", IDCANCEL, 1, false},  // nothing to recognise: shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    document = std::make_unique<CGSMSyncDoc>();
    auto contact = std::make_unique<CContact>();
    // Only the full name is given; the last and first name seen in the dialog have to be derived
    // by SetContact.
    if (*c.fullName != 0) contact->SetFullName(c.fullName);
    CContactDlg dlg(document.get(), phone);
    int result = -1;
    // No dialog is expected here, so the call runs without RunModal, whose script would have
    // nothing to act on.
    if (c.button == 0) {
      result = dlg.SetContact(std::move(contact), c.force, true);
    } else {
      ui.RunModal([&] { result = dlg.SetContact(std::move(contact), c.force, true); return 0; }, [&] {
        EXPECT_TRUE(ui.IsVisible(4));
        EXPECT_TRUE(ui.IsVisible(5));
        if (*c.fullName != 0) {
          EXPECT_EQ(ui.Text(1005), "MARTIN");
          EXPECT_EQ(ui.Text(1006), "Anne");
        }
        ui.Click(c.button);
      });
    }
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(document->FindContactByName("Anne MARTIN") != nullptr, c.added);
  }
  // Without a document the contact is dropped as cancelled.
  CContactDlg orphan(nullptr, phone);
  // Ownership passes with the call, so a contact that cannot be placed is destroyed and not handed
  // back.
  EXPECT_EQ(orphan.SetContact(std::make_unique<CContact>("A", "B", "C"), false, false), 1);
}

TEST_F(ContactEditorTest, TheAddressSheetDisablesWhatThePhoneCannotKeepPerPage) {
  PhonebookLimits limits;
  limits.addressMode = 2;
  SetPhonebookLimits(limits);
  std::array<PostalAddress, 2> addresses;
  addresses[0].street = "1 rue de la Paix";
  addresses[0].type = 1;
  // One mask per address: the first switches off 1315 and 1323 on page one, the second 1321 on
  // page two. Both pages use the same control numbers, so what the driver sees under a number
  // depends on the page that is active.
  CPostalAddressSheet sheet(2, addresses, true, 0x100000 | 0x20, 0x80, nullptr);
  EXPECT_EQ(ui.RunModal([&] { return sheet.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1315), "1 rue de la Paix");
    EXPECT_FALSE(ui.IsEnabled(1315));  // street of the first address
    EXPECT_FALSE(ui.IsEnabled(1323));
    EXPECT_TRUE(ui.IsEnabled(1321));
    EXPECT_EQ(ui.Text(1314), "Work");
    ui.Type(1318, "Paris");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), EditorScreenshot("postal_address_sheet")));
    // The town typed on the first page has to survive the change of page, because a single OK on
    // the second page writes both addresses back into the array.
    sheet.SetActivePage(1);
    ui.Pump();
    EXPECT_TRUE(ui.IsEnabled(1315));  // the second address keeps its street
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), EditorScreenshot("postal_address_sheet_2")));
    EXPECT_FALSE(ui.IsEnabled(1321));
    ui.Type(1320, "France");
    ui.Click(IDOK);
  }), IDOK);
  EXPECT_EQ(addresses[0].city, "Paris");
  EXPECT_EQ(addresses[1].country, "France");
  // The type is untouched by the edit and must come back as it went in, shown as "Work" for 1.
  EXPECT_EQ(addresses[0].type, 1);
}

TEST_F(ContactEditorTest, NewNumbersAreRecodedAndAppliedAsTheReviewSays) {
  phone.vCardContacts = false;
  CNewNumbersDlg dlg(document.get(), phone);
  // The dialog holds its own contact for the incoming numbers. It is filled before DoModal, and
  // the document does not own these numbers yet.
  CContact& incoming = dlg.GetContact();
  incoming.SetText(ContactField::LastName, "Berger");
  CContactNumber& a = incoming.AddNumber("Berger", "+4930001", storage::kPhone, 4, numtype::kMain);
  CContactNumber& b = incoming.AddNumber("Berger:M", "+4917009", storage::kSim, 2, numtype::kMobile);
  (void)a;
  (void)b;
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.SelectRow(1013, 0);
    // Ignoring is chosen and taken back for the first number, so the last choice has to count. The
    // second number stays ignored.
    ui.SelectRow(1000, 1);  // Ignore the number
    ui.SelectRow(1000, 0);  // Computer only
    ui.SelectRow(1013, 1);
    ui.SelectRow(1000, 1);  // Ignore the number
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), EditorScreenshot("new_numbers_dlg")));
    // With no contact as the target, the name field has no use and is switched off.
    ui.ChooseRadio(1202);   // to no contact
    EXPECT_FALSE(ui.IsEnabled(1005));
    ui.Click(IDOK);
  }), IDOK);
  // DoModal only collects the choices; this call, made after OK, carries them into the document.
  dlg.Apply();
  // The phone-memory number is a computer number now; the SIM one is gone.
  CContact& unnamed = document->GetUnassignedNumbersEntry();
  ASSERT_EQ(unnamed.GetNumberCount(), 1);
  EXPECT_EQ(unnamed.GetNumber(0).GetNumber(), "+4930001");
  EXPECT_EQ(unnamed.GetNumber(0).GetStorage(), storage::kComputer);
  // Was place 4 of the phone memory. A computer number has no place, so leaving the 4 would point
  // at a memory it no longer belongs to.
  EXPECT_EQ(unnamed.GetNumber(0).GetPosition(), -1);
  // Apply changes the document outside the editor's own Cancel, so the user's way back is this
  // snapshot.
  EXPECT_TRUE(document->HasUndoSnapshot());
  EXPECT_TRUE(document->AreContactsModified());
}

}  // namespace
}  // namespace dravinsel
