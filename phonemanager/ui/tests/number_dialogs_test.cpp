// The number dialog (161) and its position conflict (169) driven through
// their windows on a real document: the "not stored" counters, a full SIM
// with "free positions only", the up-down arrows, OK's checks, the rows of
// 169 for a new and an edited number and what each choice does.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QHeaderView>
#include <QTreeView>

#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/ui/contacts/AddNumberDlg.h"
#include "phonemanager/ui/contacts/AssignUserDlg.h"
#include "phonemanager/ui/contacts/NameOrderDlg.h"
#include "phonemanager/ui/contacts/SelectNumbersDlg.h"
#include "platform/text/CodePage.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

// Runs the contact dialogs modally on a real document and works them by control id. RunModal takes
// one callable that opens a dialog and one that acts in it; where a click opens a second dialog, a
// nested RunModal wraps that click. Each script must end with a click that closes its dialog, and
// the outcome is then read from the dialog's public fields, the document or the profile. The three
// fixtures differ in their book: small memories with set limits, contacts with numbers of several
// kinds, and user management with a counter for refills. Screenshots go to the build's folder if
// one is defined, else to the system's temporary folder.
std::filesystem::path NumberDialogScreenshot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

// Gives each test a SIM and a phone memory small enough to fill, with limits short enough to
// exceed by a few characters.
class NumberDialogTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    // The limits are set through free functions and outlive the fixture, so they are reset here
    // and again in TearDown to keep these values out of other tests.
    ResetPhonebookLimits();
    PhonebookLimits limits;
    limits.simMaxNumber = 20;
    limits.simMaxName = 8;
    limits.phoneMaxNumber = 30;
    limits.phoneMaxName = 16;
    limits.phoneUsesUcs2 = 1;
    SetPhonebookLimits(limits);
    document = std::make_unique<CGSMSyncDoc>();
    // Three positions let a test fill the SIM or step right round it in a few moves.
    SetMemory(storage::kSim, 3);
    SetMemory(storage::kPhone, 10);
  }
  void TearDown() override {
    document.reset();
    ResetPhonebookLimits();
    DataRootFixture::TearDown();
  }
  void SetMemory(int memory, int size) {
    CMemorySlots* map = document->GetPhonebookMap(memory);
    ASSERT_TRUE(map->Init(size, false, 1));
    // Positions count from 1, so a memory of 3 accepts 1 to 3, and 0 is not a position.
    map->SetRange(1, size);
  }
  // Returns the document's own entry, so a test can keep the reference and see where a dialog has
  // moved the number.
  CContactNumber& AddUnassigned(const char* name, const char* number, int memory, int position) {
    return document->GetUnassignedNumbersEntry().AddNumber(name, number, memory, position, numtype::kMain);
  }
  // The bitmap 168 picture each row of 169 shows (-1: none or another).
  std::vector<int> ChoicePictures() {
    auto& list = static_cast<QListWidget&>(ui.Control(1000));
    std::vector<int> out;
    for (int i = 0; i < list.count(); ++i) {
      // Both sides of the comparison are turned into ARGB32, so that a different pixel format
      // alone cannot make equal pictures differ.
      const QImage shown = list.item(i)->icon().pixmap(21, 16).toImage().convertToFormat(QImage::Format_ARGB32);
      int found = -1;
      for (int p = 0; p < 3; ++p) {
        if (shown == LocationPictureImage(p)) found = p;
      }
      out.push_back(found);
    }
    return out;
  }
  QImage BoxPicture(int id) {
    // Qt::ReturnByValue picks the overload that returns the pixmap itself instead of a pointer to
    // it.
    const QPixmap shown = static_cast<QLabel&>(ui.Control(id)).pixmap(Qt::ReturnByValue);
    return shown.toImage().convertToFormat(QImage::Format_ARGB32);
  }
  static QImage LocationPictureImage(int index) {
    ImageList locations;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns an image.
    EXPECT_TRUE(locations.Create(168, 21, 1, RGB(255, 0, 255)));
    return locations.Image(index).toImage().convertToFormat(QImage::Format_ARGB32);
  }
  std::string ChoiceRows() {
    auto& list = static_cast<QListWidget&>(ui.Control(1000));
    std::string rows;
    // Each row ends with a line break, the last one too, so the expected texts must end with one
    // as well.
    for (int i = 0; i < list.count(); ++i) rows += list.item(i)->text().toStdString() + "\n";
    return rows;
  }

  nuvtest::UiDriver ui;
  std::unique_ptr<CGSMSyncDoc> document;
  // Given to the dialogs as the phone's settings; a test that changes it does so before it builds
  // the dialog.
  ContactPhoneFormat phone;
};

// The SIM here keeps 20 digits and 8 name characters. 25 digits leave 5 over, while "+" and 24
// digits leave only 4, so the "+" takes no room. "Dupontsky" has 9 letters and loses 1. The five
// Cyrillic letters need two octets each after one coding octet: three make 7 of 8, and a fourth
// would need 9.
TEST_F(NumberDialogTest, CountersShowWhatTheMemoryWillNotStore) {
  // The last name is written as UTF-8 bytes; under this page they are read as five letters and not
  // as ten single characters.
  nuvtest::ScopedAnsiPage page(plat::kCodePageUtf8);
  struct Case {
    const char* number;
    const char* name;
    const char* numberCounter;
    const char* nameCounter;
  };
  const Case cases[] = {
      {"1234567890123456789012345", "Dupont", "5 c. not stored", ""},
      {"+123456789012345678901234", "Dupont", "4 c. not stored", ""},
      {"12345678901234567890", "Dupontsky", "", "1 c. not stored"},
      {"0102", "\xD0\x96\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xB0", "", "2 c. not stored"},  // a coding octet and two a letter: 3 of 5 kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    CAddNumberDlg dlg(document.get(), phone);
    ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui.Text(1000), "SIM card");
      ui.Retype(1025, c.number);
      ui.Retype(1026, c.name);
      EXPECT_EQ(ui.Text(1017), c.numberCounter);
      EXPECT_EQ(ui.Text(1018), c.nameCounter);
      // Leaves by Cancel, so every case starts from the same empty document.
      ui.Click(IDCANCEL);
    });
  }
  // The computer keeps everything: no counters there.
  CAddNumberDlg dlg(document.get(), phone);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.Retype(1025, "1234567890123456789012345");
    // Row 0 of the memory box is the computer. The counter goes blank although the number still
    // has 25 digits, and the position field is disabled.
    ui.SelectRow(1000, 0);
    EXPECT_EQ(ui.Text(1017), "");
    EXPECT_FALSE(ui.IsEnabled(1001));
    ui.Click(IDCANCEL);
  });
}

// Covers the same choice of a full SIM twice. With "free positions only" it is refused with a beep
// and the box returns to the phone memory; without it the SIM is taken and the "used" mark
// appears.
TEST_F(NumberDialogTest, AFullSimWithFreePositionsOnlyBeepsAndSwitches) {
  for (int p = 1; p <= 3; ++p) AddUnassigned("S", "0100", storage::kSim, p);
  document->UpdateContactMemoryStatus();
  CAddNumberDlg dlg(document.get(), phone);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    // The SIM has no room: the new number is proposed in the phone.
    EXPECT_EQ(ui.Text(1000), "Phone memory");
    EXPECT_EQ(ui.Text(1001), "1");
    // The box has to be checked before the SIM is chosen, because the refusal belongs to that
    // choice.
    ui.SetCheck(1065, true);
    // Forgets earlier beeps, so that the count below belongs to the selection alone.
    ui.ClearRecords();
    ui.SelectRow(1000, 1);  // SIM card
    EXPECT_EQ(ui.Beeps().size(), 1u);
    EXPECT_EQ(ui.Text(1000), "Phone memory");
    EXPECT_EQ(ui.Text(1001), "1");
    ui.Click(IDCANCEL);
  });
  // Without "free positions only" the SIM is chosen, its first position marked used.
  CAddNumberDlg again(document.get(), phone);
  ui.RunModal([&] { return again.DoModal(); }, [&] {
    ui.ClearRecords();
    ui.SelectRow(1000, 1);
    EXPECT_TRUE(ui.Beeps().empty());
    EXPECT_EQ(ui.Text(1000), "SIM card");
    // Control 1064 is the mark for a used position; it shows because all three SIM positions are
    // taken.
    EXPECT_TRUE(ui.IsVisible(1064));
    ui.Click(IDCANCEL);
  });
}

// Position 2 of 3 is used. Unfiltered, the arrow goes 1, 2, 3 and back to 1, with the mark shown
// at 2. With "free positions only" it goes from 1 straight to 3, and down from 3 to 1.
TEST_F(NumberDialogTest, TheArrowsStepThroughPositionsSkippingUsedOnesWhenAsked) {
  AddUnassigned("A", "0101", storage::kSim, 2);
  CAddNumberDlg dlg(document.get(), phone);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1001), "1");
    ui.Spin(1002, 1);
    EXPECT_EQ(ui.Text(1001), "2");
    EXPECT_TRUE(ui.IsVisible(1064));
    ui.Spin(1002, 1);
    EXPECT_EQ(ui.Text(1001), "3");
    ui.Spin(1002, 1);  // round to the first
    EXPECT_EQ(ui.Text(1001), "1");
    ui.SetCheck(1065, true);
    ui.Spin(1002, 1);
    EXPECT_EQ(ui.Text(1001), "3");
    ui.Spin(1002, -1);
    EXPECT_EQ(ui.Text(1001), "1");
    // Turning "free positions only" on moves a used position on.
    ui.SetCheck(1065, false);
    // The used position has to be typed while the box is unchecked; checking it afterwards then
    // moves 2 on to the next free one, 3.
    ui.Retype(1001, "2");
    ui.SetCheck(1065, true);
    EXPECT_EQ(ui.Text(1001), "3");
    ui.Click(IDCANCEL);
  });
}

// A number with no dial character is as empty as no number: a beep, the
// focus on it, and nothing stored. One with letters would be stored as
// another number than the one typed: the user is told, and nothing is
// stored. Blanks, brackets, '-', '.' and '/' between digits are taken.
TEST_F(NumberDialogTest, OkRefusesANumberWithoutDialCharactersOrWithLetters) {
  enum class Refusal { None, Beep, Told };
  struct Case {
    const char* number;
    Refusal refusal;
  };
  const Case cases[] = {{" - / ", Refusal::Beep},
                        {"abc", Refusal::Told},
                        {"abc 123", Refusal::Told},
                        {"+49 30 CALL-ME", Refusal::Told},
                        {"*100#", Refusal::None},
                        {"+49 (30) 123-45.6/7", Refusal::None}};
  for (const Case& c : cases) {
    CAddNumberDlg dlg(document.get(), phone);
    ui.ClearRecords();
    // The answer is prepared before the dialog runs, since the message box comes up inside the
    // click on OK and would hold it there.
    if (c.refusal == Refusal::Told) ui.AnswerNextMessageBox(IDOK);
    const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      ui.Type(1025, c.number);
      ui.Type(1026, "Bureau");
      // Both accepted numbers use position 2 and no conflict dialog is expected for the second, as
      // OK leaves the number in the dialog's fields and does not put it into the document.
      ui.Retype(1001, "2");
      ui.Click(IDOK);
      if (c.refusal == Refusal::Beep) EXPECT_EQ(ui.Beeps().size(), 1u) << c.number;
      if (c.refusal == Refusal::Told) {
        EXPECT_EQ(ui.MessageBoxes().size(), 1u) << c.number;
        // EXPECT lets the test go on after a failure, so the first box is read only if there is
        // one.
        if (!ui.MessageBoxes().empty()) {
          EXPECT_NE(ui.MessageBoxes()[0].text.find(c.number), std::string::npos) << ui.MessageBoxes()[0].text;
        }
      }
      if (c.refusal == Refusal::Beep) EXPECT_TRUE(ui.HasFocus(1025)) << c.number;
      // A refused dialog is still open and must be cancelled; an accepted one was closed by OK.
      // The result checked below therefore tells the two apart.
      if (c.refusal != Refusal::None) ui.Click(IDCANCEL);
    });
    EXPECT_EQ(result, c.refusal != Refusal::None ? IDCANCEL : IDOK) << c.number;
  }
}

// OK checks number, name and position in that order and stops at the first that fails. Each
// refusal adds one beep and puts the focus on the field at fault, so the count goes 1, 2, 3 as the
// fields are filled in.
TEST_F(NumberDialogTest, OkRefusesAnEmptyNumberNameOrPosition) {
  CAddNumberDlg dlg(document.get(), phone);
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.Click(IDOK);
    EXPECT_EQ(ui.Beeps().size(), 1u);
    EXPECT_TRUE(ui.HasFocus(1025));
    ui.Type(1025, "0612345678");
    ui.Click(IDOK);  // no name and no user
    EXPECT_EQ(ui.Beeps().size(), 2u);
    EXPECT_TRUE(ui.HasFocus(1026));
    ui.Type(1026, "Bureau");
    // Positions start at 1, so 0 is refused like an empty field.
    ui.Retype(1001, "0");
    ui.Click(IDOK);
    EXPECT_EQ(ui.Beeps().size(), 3u);
    EXPECT_TRUE(ui.HasFocus(1001));
    ui.Retype(1001, "2");
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.m_number, "0612345678");
  EXPECT_EQ(dlg.m_name, "Bureau");
  EXPECT_EQ(dlg.m_location, storage::kSim);
  EXPECT_EQ(dlg.m_position, 2);
  // The type was not touched in the dialog, so this is its preset value.
  EXPECT_EQ(dlg.m_type, numtype::kMain);
}

// With the SIM's position 1 taken and 2 free, the first and the next free position are both 2,
// which is why row 2 is not run separately. Row 0 sends the new number to the computer and leaves
// the occupant alone; the other rows move the occupant and let the new number have SIM position 1.
TEST_F(NumberDialogTest, ANewNumberAtAUsedPositionOffersTheComputerNotASwap) {
  CContactNumber& occupant = AddUnassigned("Occ", "0199", storage::kSim, 1);
  struct Case {
    int row;
    int occupantStorage;
    int occupantPosition;
    int newLocation;
  };
  // Rows: computer, first free (2), next free (2), phone's first (1), occupant to the computer.
  const Case cases[] = {{0, storage::kSim, 1, storage::kComputer},
                        {1, storage::kSim, 2, storage::kSim},
                        {3, storage::kPhone, 1, storage::kSim},
                        {4, storage::kComputer, -1, storage::kSim}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The case before may have moved the occupant, so it is put back at SIM position 1 to make the
    // conflict happen again.
    occupant.SetStorage(storage::kSim);
    occupant.SetPosition(1);
    CAddNumberDlg dlg(document.get(), phone);
    const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      ui.Type(1025, "0611");
      ui.Type(1026, "New");
      ui.Retype(1001, "1");
      EXPECT_TRUE(ui.IsVisible(1064));
      if (c.row == 0) EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), NumberDialogScreenshot("add_number_dlg")));
      // The click on OK opens dialog 169 and does not return until that closes, so it runs as the
      // opener of a nested modal loop. Its 0 is only there to give a result and is not used.
      ui.RunModal([&] { ui.Click(IDOK); return 0; }, [&] {
        EXPECT_EQ(ChoiceRows(),
                  "Store the new number on the computer\nFirst available position in the SIM card (2)\n"
                  "Next available position in the SIM card (2)\nFirst available position in the phone (1)\n"
                  "Remove from the SIM card and store on the computer\n");
        EXPECT_EQ(ui.Text(1003), "[1]");
        // Each row's picture is where it leads: the computer for the new
        // number, the SIM for the occupant's new places in it, the phone
        // memory, the computer for the occupant.
        EXPECT_EQ(ChoicePictures(), (std::vector<int>{0, 1, 1, 2, 0}));
        // The occupant's present place is drawn with the SIM picture, whichever row is chosen
        // later.
        EXPECT_EQ(BoxPicture(1007), LocationPictureImage(1));
        if (c.row == 0) EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), NumberDialogScreenshot("change_position_dlg")));
        ui.SelectRow(1000, c.row);
        ui.Click(IDOK);
      });
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(occupant.GetStorage(), c.occupantStorage);
    EXPECT_EQ(occupant.GetPosition(), c.occupantPosition);
    EXPECT_EQ(dlg.m_location, c.newLocation);
    // False only for row 0, where the new number gives way. It tells the caller whether the
    // document already changed while the dialog was open.
    EXPECT_EQ(dlg.m_occupantMoved, c.row != 0);
  }
}

// The edited number has a place of its own, phone position 4, so the choices begin with keeping or
// swapping instead of storing on the computer. After the swap the occupant holds phone 4 and the
// dialog reports SIM 1 for the edited number.
TEST_F(NumberDialogTest, AnEditedNumberMayKeepItsPlaceOrSwap) {
  CContactNumber& occupant = AddUnassigned("Occ", "0199", storage::kSim, 1);
  CContactNumber& edited = AddUnassigned("Ed", "0177", storage::kPhone, 4);
  CAddNumberDlg dlg(document.get(), phone);
  // Setting the entry turns the dialog from adding into editing: it opens at the number's memory
  // and position, and control 1067 is hidden.
  dlg.m_entry = &edited;
  dlg.m_captionId = CAddNumberDlg::kPropertiesCaption;
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "Number properties");
    EXPECT_FALSE(ui.IsVisible(1067));
    EXPECT_EQ(ui.Text(1000), "Phone memory");
    EXPECT_EQ(ui.Text(1001), "4");
    EXPECT_FALSE(ui.IsVisible(1064));  // its own position is not "used"
    ui.SelectRow(1000, 1);             // SIM card
    ui.Retype(1001, "1");
    ui.RunModal([&] { ui.Click(IDOK); return 0; }, [&] {
      EXPECT_EQ(ChoiceRows(),
                "Keep present positions\nSwap the positions\nFirst available position in the SIM card (2)\n"
                "Next available position in the SIM card (2)\nFirst available position in the phone (1)\n"
                "Remove from the SIM card and store on the computer\n");
      ui.SelectRow(1000, 1);
      // The target is filled in as soon as the row is selected, before OK: the occupant would get
      // the edited number's position, 4.
      EXPECT_EQ(ui.Text(1004), "[4]");
      EXPECT_EQ(BoxPicture(1008), LocationPictureImage(2)) << "the occupant goes to the phone memory";
      ui.Click(IDOK);
    });
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(occupant.GetStorage(), storage::kPhone);
  EXPECT_EQ(occupant.GetPosition(), 4);
  EXPECT_EQ(dlg.m_location, storage::kSim);
  EXPECT_EQ(dlg.m_position, 1);
  // Moving the occupant changes the document itself, so there must be a snapshot to undo it.
  EXPECT_TRUE(document->HasUndoSnapshot());
}

TEST_F(NumberDialogTest, SmsOnlyModeShowsTheNumberReadOnly) {
  CContactNumber& edited = AddUnassigned("Ed", "0177", storage::kSim, 2);
  // Has to be set before the dialog is built with it.
  phone.smsOnly = true;
  CAddNumberDlg dlg(document.get(), phone);
  dlg.m_entry = &edited;
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    for (int id : {1025, 1056, 1026, 1000, 1001, 1065}) EXPECT_FALSE(ui.IsEnabled(id)) << id;
    // With OK hidden, the Cancel button is the one left to close the dialog, hence its new text
    // "&Close".
    EXPECT_FALSE(ui.IsVisible(IDOK));
    EXPECT_EQ(ui.Text(IDCANCEL), "&Close");
    ui.Click(IDCANCEL);
  });
}

}  // namespace
}  // namespace dravinsel

namespace dravinsel {
namespace {

using namespace plat::ui;

// Dialogs 160, 349 and 194 on a small book: Dupont (computer and SIM
// numbers), Martin (contact memory), and a number nobody owns.
class PickerDialogTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    document = std::make_unique<CGSMSyncDoc>();
    auto dupont = std::make_unique<CContact>("Dupont", "Jean", "Acme");
    // The pointers to the numbers are taken before the contact is handed over. Moving the
    // unique_ptr passes on ownership but leaves the contact where it is, so they stay valid.
    d1 = &dupont->AddNumber("Dupont:M", "+4917001", storage::kSim, 1, numtype::kMobile);
    d2 = &dupont->AddNumber("Dupont", "+3302", storage::kComputer, -1, numtype::kMain);
    auto martin = std::make_unique<CContact>("Martin", "Anne", "Zenith");
    martin->SetStoredInVCardMemory(1);
    m1 = &martin->AddNumber("Martin Anne", "+4917005", storage::kVCard, 5, numtype::kMobile);
    u1 = &document->GetUnassignedNumbersEntry().AddNumber("zed", "+4930003", storage::kPhone, 3, numtype::kMain);
    dupontContact = &document->AddUser(std::move(dupont));
    martinContact = &document->AddUser(std::move(martin));
  }
  // Reads the rows through the view's model, in its order, with "|" between columns and a line
  // break after each row. An empty cell still gets its separator, so a number without a position
  // starts with "|".
  std::string ListRows(int id) {
    auto& view = static_cast<QTreeView&>(ui.Control(id));
    std::string out;
    for (int r = 0; r < view.model()->rowCount(); ++r) {
      for (int c = 0; c < view.model()->columnCount(); ++c) {
        out += (c ? "|" : "") + view.model()->index(r, c).data().toString().toStdString();
      }
      out += "\n";
    }
    return out;
  }
  nuvtest::UiDriver ui;
  std::unique_ptr<CGSMSyncDoc> document;
  CContactNumber *d1 = nullptr, *d2 = nullptr, *m1 = nullptr, *u1 = nullptr;
  CContact* dupontContact = nullptr;
  CContact* martinContact = nullptr;
};

// The dialog opens with "New user" chosen. Choosing a row switches to "Selected user", whereas
// that radio button alone, without a row, makes OK beep and keeps the dialog open.
TEST_F(PickerDialogTest, AssignUserBeepsOnSelectedUserWithoutOne) {
  struct Case {
    int radio;     // clicked before OK; 0: a row is chosen instead
    int row;       // chosen row, -1 none
    int beeps;
    CAssignUserDlg::Choice choice;
    bool martin;
  };
  const Case cases[] = {
      {1001, -1, 0, CAssignUserDlg::kNoUser, false},
      {1002, -1, 0, CAssignUserDlg::kNewUser, false},
      {1003, -1, 1, CAssignUserDlg::kNoUser, false},  // beeps, then No user is accepted
      {0, 1, 0, CAssignUserDlg::kSelectedUser, true},  // a row switches to "Selected user"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    CAssignUserDlg dlg(document.get());
    ui.ClearRecords();
    EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ListRows(1054), "Dupont Jean|Acme\nMartin Anne|Zenith\n");
      if (c.radio == 1001) EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), NumberDialogScreenshot("assign_user_dlg")));
      EXPECT_TRUE(ui.IsChecked(1002));
      if (c.radio != 0) ui.ChooseRadio(c.radio);
      if (c.row >= 0) {
        ui.SelectRow(1054, c.row);
        EXPECT_TRUE(ui.IsChecked(1003));
      }
      ui.Click(IDOK);
      // After the beep the dialog is still open, so the script picks "No user" and presses OK
      // again; that is why this case ends with kNoUser.
      if (c.beeps > 0) {
        ui.ChooseRadio(1001);
        ui.Click(IDOK);
      }
    }), IDOK);
    EXPECT_EQ(static_cast<int>(ui.Beeps().size()), c.beeps);
    EXPECT_EQ(dlg.m_choice, c.choice);
    // A user is set only for the case that chose a row; row 1 is Martin.
    EXPECT_EQ(dlg.m_user, c.martin ? martinContact : nullptr);
  }
}

// Only a stored 1 checks the first-name button. Nothing stored and an unknown value such as 7 both
// show the other order, and OK writes 7 back as 0.
TEST_F(PickerDialogTest, NameOrderIsReadAndWrittenBack) {
  CAppProfile profile;
  struct Case {
    int stored;  // -1: nothing stored
    bool firstNameChecked;
    int click;
    int written;
  };
  // The order matters, because the cases share one profile: the one with nothing stored must come
  // first, as each OK writes a value.
  for (const Case c : {Case{-1, false, 1002, 1}, Case{1, true, 1001, 0}, Case{7, false, 0, 0}}) {
    SCOPED_TRACE(c.stored);
    if (c.stored >= 0) (void)profile.WriteProfileInt(kSettingsSection, "NumberFormat", c.stored);
    CNameOrderDlg dlg(profile);
    EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui.IsChecked(1002), c.firstNameChecked);
      EXPECT_EQ(ui.IsChecked(1001), !c.firstNameChecked);
      if (c.stored < 0) EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), NumberDialogScreenshot("name_order_dlg")));
      if (c.click != 0) ui.ChooseRadio(c.click);
      ui.Click(IDOK);
    }), IDOK);
    // The default of -1 differs from both values the dialog writes, so a missing entry cannot
    // pass.
    EXPECT_EQ(profile.GetProfileInt(kSettingsSection, "NumberFormat", -1), c.written);
  }
}

// Opens the dialog in three ways on the same book: choosing several correspondents, one number of
// a single contact, and numbers for the contact editor. The mobile filter is kept in the phone's
// profile between them.
TEST_F(PickerDialogTest, CorrespondentsFollowDisplayMobileAndSetTheSelectionFlags) {
  CPhoneProfile profile;
  profile.Bind(0);
  d2->SetSelected(true);  // cleared when the dialog is built
  CSelectNumbersDlg dlg(document.get(), &profile);
  dlg.m_excludedContact = nullptr;
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1005), "&Select one or more correspondents");
    EXPECT_FALSE(ui.IsChecked(1006));
    // The number nobody owns comes first, then each contact's numbers. Dupont's second number is
    // on the computer and has no position, so its first column is empty.
    EXPECT_EQ(ListRows(1054), "3|zed|+4930003\n1|Dupont:M|+4917001\n|Dupont|+3302\n5|Martin Anne|+4917005\n");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), NumberDialogScreenshot("select_numbers_dlg")));
    ui.SetCheck(1006, true);
    EXPECT_EQ(ListRows(1054), "1|Dupont:M|+4917001\n5|Martin Anne|+4917005\n");
    // The row counts in the filtered list, where 1 is Martin's mobile; in the full list it would
    // have been Dupont's.
    ui.SelectRow(1054, 1);
    ui.Click(IDOK);
  }), IDOK);
  EXPECT_EQ(profile.ReadString("DisplayMobile"), "1");
  EXPECT_TRUE(m1->IsSelected());
  EXPECT_FALSE(d1->IsSelected());
  EXPECT_FALSE(d2->IsSelected());

  // A stored value other than "1" reads unchecked and is written back as "0".
  (void)profile.WriteString("DisplayMobile", "yes");
  CSelectNumbersDlg single(document.get(), &profile);
  // Naming one contact limits the list to its numbers and asks for a single one, which comes back
  // in m_chosen instead of through the selection flags.
  single.m_onlyContact = dupontContact;
  EXPECT_EQ(ui.RunModal([&] { return single.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1005), "Select a number:");
    EXPECT_FALSE(ui.IsChecked(1006));
    EXPECT_EQ(ListRows(1054), "1|Dupont:M|+4917001\n|Dupont|+3302\n");
    ui.SelectRow(1054, 1);
    ui.Click(IDOK);
  }), IDOK);
  EXPECT_EQ(profile.ReadString("DisplayMobile"), "0");
  EXPECT_EQ(single.m_chosen, d2);

  // From the contact editor: no check box, this contact's numbers left out.
  CSelectNumbersDlg fromEditor(document.get(), &profile);
  fromEditor.m_fromContactEditor = true;
  fromEditor.m_excludedContact = martinContact;
  ui.RunModal([&] { return fromEditor.DoModal(); }, [&] {
    EXPECT_FALSE(ui.IsVisible(1006));
    EXPECT_EQ(ListRows(1054), "3|zed|+4930003\n1|Dupont:M|+4917001\n|Dupont|+3302\n");
    ui.Click(IDCANCEL);
  });
}

}  // namespace
}  // namespace dravinsel

namespace dravinsel {
namespace {

using namespace plat::ui;

// Counts the address book's refills.
class ContactRefillCounter : public IDocumentViews {
 public:
  void Refresh(DocumentPart part) override {
    // The document can ask for other parts to be refreshed too; they are not counted.
    if (part == DocumentPart::Contacts) ++refills;
  }
  int refills = 0;
};

// Has user management on and one user, so the number dialog shows its user list and the buttons
// that make or change a user.
class NumberDialogUsersTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    ResetPhonebookLimits();
    document = std::make_unique<CGSMSyncDoc>();
    document->SetViews(&views);
    // The only call used here is a toggle, so it must be skipped when the mode is already on, or
    // it would be switched off.
    if (!document->IsManageUsers()) (void)document->ToggleManageUsers();
    CMemorySlots* sim = document->GetPhonebookMap(storage::kSim);
    ASSERT_TRUE(sim->Init(5, false, 1));
    sim->SetRange(1, 5);
    martin = &document->AddUser(std::make_unique<CContact>("Martin", "Anne", "Zenith"));
    martin->SetFullName();
  }
  nuvtest::UiDriver ui;
  // Declared before the document and so destroyed after it, since the document was given its
  // address.
  ContactRefillCounter views;
  std::unique_ptr<CGSMSyncDoc> document;
  ContactPhoneFormat phone;
  CContact* martin = nullptr;
};

// The name typed for the number is split for the new user: "Durand Paul" gives Durand as last and
// Paul as first name. The list then holds "<No user>", Durand Paul and Martin Anne, with row 1
// selected.
TEST_F(NumberDialogUsersTest, NewMakesAUserFromTheNumbersNameAndChoosesIt) {
  CAddNumberDlg dlg(document.get(), phone);
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_TRUE(ui.IsVisible(1054));
    EXPECT_FALSE(ui.IsEnabled(1069));  // "<No user>" is selected
    ui.Type(1025, "0611");
    ui.Type(1026, "Durand Paul");
    ui.RunModal([&] { ui.Click(1068); return 0; }, [&] {
      EXPECT_EQ(ui.Text(1005), "Durand");
      EXPECT_EQ(ui.Text(1006), "Paul");
      ui.Click(IDOK);
    });
    // The views were attached before SetUp added Martin, so this 1 also shows that adding a user
    // directly does not refill the book; the count comes from the dialog.
    EXPECT_EQ(views.refills, 1) << "the address book shows the new user at once";
    EXPECT_EQ(ui.SelectedRow(1054), 1);  // "<No user>", Durand Paul, Martin Anne
    EXPECT_TRUE(ui.IsEnabled(1069));
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  CContact* durand = document->FindContactByName("Durand Paul");
  ASSERT_NE(durand, nullptr);
  EXPECT_EQ(dlg.m_user, durand);
  EXPECT_TRUE(dlg.m_usersChanged);
}

// A click on the name heading while names are the sort column switches between last and first
// names. Coming back from the company column keeps the order last used. "<No user>" stays on top
// throughout.
TEST_F(NumberDialogUsersTest, HeadingClicksSortTheUsers) {
  (void)document->AddUser(std::make_unique<CContact>("Bernard", "Zoe", "Acme"));
  auto rows = [&] {
    auto& view = static_cast<QTreeView&>(ui.Control(1054));
    std::string out;
    for (int r = 0; r < view.model()->rowCount(); ++r) out += view.model()->index(r, 0).data().toString().toStdString() + ";";
    return out;
  };
  CAddNumberDlg dlg(document.get(), phone);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    auto* header = static_cast<QTreeView&>(ui.Control(1054)).header();
    ui.SelectRow(1054, 2);  // Martin Anne
    EXPECT_EQ(rows(), "<No user>;Bernard Zoe;Martin Anne;");
    // Sends the header's own signal in place of a mouse click. The rows still read last name
    // first; only the sort key changes, so Anne comes before Zoe.
    emit header->sectionClicked(0);  // first names: Anne before Zoe
    EXPECT_EQ(rows(), "<No user>;Martin Anne;Bernard Zoe;");
    // Martin moves from row 2 to row 1, so the selection has to follow the user and not the row
    // number.
    EXPECT_EQ(ui.SelectedRow(1054), 1);  // the chosen user stays chosen
    emit header->sectionClicked(1);  // companies: Acme before Zenith
    EXPECT_EQ(rows(), "<No user>;Bernard Zoe;Martin Anne;");
    emit header->sectionClicked(0);  // back to names: the last order kept
    EXPECT_EQ(rows(), "<No user>;Martin Anne;Bernard Zoe;");
    ui.Click(IDCANCEL);
  });
}

// Changing the user happens in an editor on top of the number dialog. Its OK must return to the
// same dialog with the user still chosen, and the change must reach the contact itself.
TEST_F(NumberDialogUsersTest, ModifyOpensTheEditorOnTheChosenUser) {
  CAddNumberDlg dlg(document.get(), phone);
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.Type(1025, "0611");
    ui.SelectRow(1054, 1);
    EXPECT_EQ(ui.Text(1026), "Martin");  // the user's phone-book name for the type
    ui.RunModal([&] { ui.Click(1069); return 0; }, [&] {
      EXPECT_EQ(ui.Active().GetWindowText(), "User - Martin Anne");
      ui.Retype(1007, "Nadir");
      ui.Click(IDOK);
    });
    EXPECT_EQ(views.refills, 1) << "the address book shows the changed user at once";
    // Checks that the editor has closed and dialog 161 is in front again before the script goes on
    // with it.
    EXPECT_EQ(ui.Active().templateId(), 161u);
    EXPECT_EQ(ui.SelectedRow(1054), 1);
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  // Read through the pointer taken in SetUp, so the editor must have changed that contact and not
  // put another in its place.
  EXPECT_EQ(martin->GetCompany(), "Nadir");
  EXPECT_EQ(dlg.m_user, martin);
  EXPECT_FALSE(dlg.m_documentRestored);
}

}  // namespace
}  // namespace dravinsel
