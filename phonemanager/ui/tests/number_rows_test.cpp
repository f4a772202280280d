// The number lists of the contact editor (164), the incoming numbers'
// review (170) and the correspondents picker (194) draw their rows as the
// address book does: what the SIM will not keep of a name or number in red,
// a contact-memory number of a type the phone lacks wholly red with the
// type's "unsupported" picture, a contact-memory number without its name in
// the editor.
#include <gtest/gtest.h>

#include <functional>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/ui/contacts/ContactDlg.h"
#include "phonemanager/ui/contacts/NewNumbersDlg.h"
#include "phonemanager/ui/contacts/SelectNumbersDlg.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::uitest {
namespace {

using namespace plat::ui;

constexpr Color kNumberRowRed = RGB(255, 0, 0);

class NumberRowsTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    ResetPhonebookLimits();
    PhonebookLimits limits;
    limits.simMaxName = 8;
    limits.simMaxNumber = 6;
    SetPhonebookLimits(limits);
    sync.unmappedTypes = {numtype::kMain};
    document = std::make_unique<CGSMSyncDoc>(&sync);
    phone.vCardContacts = true;
  }
  void TearDown() override {
    document.reset();
    ResetPhonebookLimits();
    DataRootFixture::TearDown();
  }
  // Bernadett's SIM number is one character too long in name and number;
  // her contact-memory number has a type the phone lacks.
  void FillMartin(CContact& c) {
    c.SetText(ContactField::LastName, "Martin");
    c.SetFullName("Martin");
    c.SetStoredInVCardMemory(1);
    sim = &c.AddNumber("Bernadett", "+4930003", storage::kSim, 3, numtype::kMobile);
    vcard = &c.AddNumber("Martin", "+4917005", storage::kVCard, 5, numtype::kMain);
  }
  static QImage TypePicture(int index) {
    ImageList types;
    EXPECT_TRUE(types.Create(CNumberRowList::kTypeBitmap, 24, 1, RGB(255, 0, 255)));
    return types.Image(index).toImage().convertToFormat(QImage::Format_ARGB32);
  }
  // Draws the entry's row and checks what it shows.
  void CheckRows(CNumberRowList& rows, int nameColumn, int numberColumn, bool vCardNameShown) {
    auto rowOf = [&](const CContactNumber* entry) {
      for (int r = 0; r < rows.GetItemCount(); ++r) {
        if (rows.EntryAt(r) == entry) return r;
      }
      return -1;
    };
    auto cell = [&](int row, int column) {
      Rect r;
      EXPECT_TRUE(rows.GetSubItemRect(row, column, LVIR_BOUNDS, r));
      Rect next;  // the first column's bounds are the row's
      if (column == 0 && rows.GetSubItemRect(row, 1, LVIR_BOUNDS, next)) r.right = next.left;
      return r;
    };
    auto draw = [&](int row, RecordingDC& dc) {
      Rect r;
      ASSERT_TRUE(rows.GetItemRect(row, r, LVIR_BOUNDS));
      DrawItemStruct item{dc, row, 0, r, rows.GetItemData(row)};
      rows.DrawItem(item);
    };
    const int simRow = rowOf(sim);
    const int vcardRow = rowOf(vcard);
    ASSERT_GE(simRow, 0);
    ASSERT_GE(vcardRow, 0);
    RecordingDC dc;
    draw(simRow, dc);
    const std::vector<DrawnText> name = dc.TextsIn(cell(simRow, nameColumn));
    ASSERT_EQ(name.size(), 2u);
    EXPECT_EQ(name[0].text, "Bernadett");
    EXPECT_EQ(name[0].color, kNumberRowRed);
    EXPECT_EQ(name[1].text, "Bernadet") << "what the SIM keeps, over it in the row's colour";
    EXPECT_NE(name[1].color, kNumberRowRed);
    const std::vector<DrawnText> number = dc.TextsIn(cell(simRow, numberColumn));
    ASSERT_EQ(number.size(), 2u);
    EXPECT_EQ(number[0].color, kNumberRowRed);
    EXPECT_EQ(number[1].text, "+493000") << "the '+' is free: six digits kept";
    const std::vector<DrawnText> position = dc.TextsIn(cell(simRow, 0));
    ASSERT_EQ(position.size(), 1u);
    EXPECT_EQ(position[0].text, "3");
    EXPECT_EQ(position[0].color, kNumberRowRed);

    dc.Clear();
    draw(vcardRow, dc);
    ASSERT_FALSE(dc.texts.empty());
    for (const DrawnText& t : dc.texts) EXPECT_EQ(t.color, kNumberRowRed) << t.text;
    EXPECT_EQ(dc.TextsIn(cell(vcardRow, nameColumn)).empty(), !vCardNameShown);
    bool unsupportedPicture = false;
    for (const DrawnPicture& p : dc.pictures) unsupportedPicture = unsupportedPicture || p.image == TypePicture(numtype::kMain + 10);
    EXPECT_TRUE(unsupportedPicture) << "the type's picture for a type the phone lacks";
    // Once the type is one the phone keeps, nothing of it is red.
    sync.unmappedTypes.clear();
    dc.Clear();
    draw(vcardRow, dc);
    for (const DrawnText& t : dc.texts) EXPECT_NE(t.color, kNumberRowRed) << t.text;
    bool plainPicture = false;
    for (const DrawnPicture& p : dc.pictures) plainPicture = plainPicture || p.image == TypePicture(numtype::kMain);
    EXPECT_TRUE(plainPicture);
  }

  nuvtest::UiDriver ui;
  test::FakeDocumentSync sync;
  std::unique_ptr<CGSMSyncDoc> document;
  ContactPhoneFormat phone;
  CContactNumber* sim = nullptr;
  CContactNumber* vcard = nullptr;
};

TEST_F(NumberRowsTest, TheContactEditorsNumbers) {
  auto owned = std::make_unique<CContact>();
  FillMartin(*owned);
  CContact& martin = document->AddUser(std::move(owned));
  CContactDlg dlg(document.get(), phone);
  bool changed = false;
  ui.RunModal([&] { return dlg.RunEdit(changed, martin); }, [&] {
    CheckRows(dlg.NumberRows(), 2, 1, false);
    ui.Click(IDCANCEL);
  });
}

TEST_F(NumberRowsTest, TheIncomingNumbersReview) {
  CNewNumbersDlg dlg(document.get(), phone);
  FillMartin(dlg.GetContact());
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    CheckRows(dlg.NumberRows(), 1, 2, true);
    ui.Click(IDCANCEL);
  });
}

TEST_F(NumberRowsTest, TheCorrespondentsPicker) {
  auto owned = std::make_unique<CContact>();
  FillMartin(*owned);
  (void)document->AddUser(std::move(owned));
  CSelectNumbersDlg dlg(document.get(), nullptr);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    CheckRows(dlg.NumberRows(), 1, 2, true);
    ui.Click(IDCANCEL);
  });
}

}  // namespace
}  // namespace dravinsel::uitest
