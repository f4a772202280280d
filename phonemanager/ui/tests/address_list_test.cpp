// The address book's list on a real document: the rows and columns of each
// view, the remembered sort settings, the selection across refills, the
// user columns, and what a row draws (with fixed text metrics).
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeView>

#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/tests/AddressBookSample.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/SystemColors.h"
#include "testing/DataRootFixture.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::uitest {
namespace {

using namespace plat::ui;

constexpr Color kRedText = RGB(255, 0, 0);

// A phone that has a contact memory but cannot report its capabilities: the query returns false
// and leaves the caller's structure untouched.
class VCardPhone : public IContactDevice {
 public:
  [[nodiscard]] bool IsVCardEnabled() const override { return true; }
  bool GetVCardCapabilities(VCardCapabilities&) const override { return false; }
};

// Builds a document with the sample address book and a host window for the list, but leaves the
// list itself to MakeList, so that a test can first change settings, limits or entries. The
// document keeps using the sync object, and the sample, the host and the list work on the
// document.
class AddressListTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)EnsureQtApplication();
    // The limits are shared by the whole process, so they are reset before the document is built
    // and again at the end; a limit set in one test must not colour the rows of the next.
    ResetPhonebookLimits();
    document = std::make_unique<CGSMSyncDoc>(&sync);
    book = std::make_unique<AddressBookSample>(document.get());
    host = std::make_unique<ListHostView>(document.get());
  }
  void TearDown() override {
    // Taken down in reverse order of construction. The list goes first, while its host and
    // document still exist, because it writes its settings back as it is destroyed.
    list.reset();
    host.reset();
    book.reset();
    document.reset();
    ResetPhonebookLimits();
    DataRootFixture::TearDown();
  }
  // Call this before MakeList, which reads the settings, and after an earlier list has been reset,
  // or that list's write-back on destruction can replace the new value.
  void Setting(const char* name, int value) { (void)profile.WriteProfileInt("Settings", name, value); }
  // The window is created, sized and shown before the view mode is set, and pending messages are
  // then processed so that rows and cells have their final geometry for the drawing tests. EXPECT
  // is used because the fatal ASSERT macros cannot stand in a function that returns a value.
  CAddressList& MakeList(int mode = viewmode::kClassic) {
    list = std::make_unique<CAddressList>();
    EXPECT_TRUE(list->Create(*host, 0));
    list->MoveWindow(0, 0, host->Widget().width(), host->Widget().height());
    host->Widget().show();
    list->SetViewMode(mode);
    PumpWaitingMessages();
    return *list;
  }
  // Rows as the sample's short labels separated by spaces, for example "U1 U2 D1", which lets a
  // test compare the whole order with one string.
  [[nodiscard]] std::string Rows() const {
    std::string out;
    for (int row = 0; row < list->GetItemCount(); ++row) out += (out.empty() ? "" : " ") + book->Label(list->GetEntry(row));
    return out;
  }
  [[nodiscard]] std::string Headings() const {
    std::string out;
    for (int c = 0; c < list->GetColumnCount(); ++c) out += (c == 0 ? "" : "|") + list->GetColumnText(c);
    return out;
  }
  [[nodiscard]] std::string Selected() const {
    std::string out;
    // The search begins at -1, ahead of row 0, and resumes after the row last found until a
    // negative result says there are no more.
    for (int row = list->GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list->GetNextItem(row, LVNI_SELECTED)) {
      out += (out.empty() ? "" : " ") + book->Label(list->GetEntry(row));
    }
    return out;
  }
  // Draws one row into a recording surface.
  void DrawRow(const CContactNumber* entry, RecordingDC& dc) {
    const int row = list->FindRow(entry);
    // A failed ASSERT leaves just this helper. The calling test carries on with an empty
    // recording, so a missing row also shows as missing texts there.
    ASSERT_GE(row, 0) << book->Label(entry);
    Rect bounds;
    ASSERT_TRUE(list->GetItemRect(row, bounds, LVIR_BOUNDS));
    // The draw request is filled in by hand, so one row can be drawn into the recorder without a
    // paint event from the window system.
    DrawItemStruct item{dc, row, 0, bounds, list->GetItemData(row)};
    list->DrawItem(item);
  }
  // A cell of the row (column 0: the position's cell, not the whole row).
  [[nodiscard]] Rect Cell(const CContactNumber* entry, int column) const {
    Rect cell;
    EXPECT_TRUE(list->GetSubItemRect(list->FindRow(entry), column, LVIR_BOUNDS, cell));
    // The bounds of column 0 span the entire row. Cutting them at the left edge of column 1 leaves
    // the position cell; without that, texts of the other columns would count as part of it.
    if (column == 0) {
      Rect next;
      EXPECT_TRUE(list->GetSubItemRect(list->FindRow(entry), 1, LVIR_BOUNDS, next));
      cell.right = next.left;
    }
    return cell;
  }

  // Declared ahead of the document, which is given its address, so that it is also destroyed after
  // it.
  test::FakeDocumentSync sync;
  CAppProfile profile;
  std::unique_ptr<CGSMSyncDoc> document;
  std::unique_ptr<AddressBookSample> book;
  std::unique_ptr<ListHostView> host;
  std::unique_ptr<CAddressList> list;
};

struct ViewCase {
  int mode;
  bool manageUsers;
  const char* rows;
  const char* headings;
};

// In the contacts view D2 and M2 have no rows, since a contact is shown once by its first number.
// B0, the contact without numbers, appears only with user management on, and not in the numbers
// view, which also stays without the user columns when that setting is on.
TEST_F(AddressListTest, EachViewShowsItsRowsAndColumns) {
  const ViewCase cases[] = {
      {viewmode::kClassic, false, "U1 U2 U3 D1 D2 M1 M2", "Pos.|Phonebook entry|Number"},
      {viewmode::kClassic, true, "U1 U2 U3 D1 D2 M1 M2 B0", "Pos.|Phonebook entry|Number|Full name|Company"},
      {viewmode::kNumbers, true, "U1 U2 U3 D1 D2 M1 M2", "Pos.|Phonebook entry|Number"},
      {viewmode::kContacts, false, "U1 U2 U3 D1 M1", "Pos.|Name/Directory|Number"},
      {viewmode::kContacts, true, "U1 U2 U3 D1 M1 B0", "Pos.|Name/Directory|Number|Company"},
      {viewmode::kMixed, true, "U1 U2 U3 D1 D2 M1 M2 B0", "Pos.|Phonebook entry|Number|Full name|Company"},
  };
  for (const ViewCase& c : cases) {
    Setting("ManageUsers", c.manageUsers ? 1 : 0);
    // Written anew in every round because the list of the previous round saved its own sort column
    // when it was destroyed.
    Setting("SortAddress", -1);
    MakeList(c.mode);
    EXPECT_EQ(Rows(), c.rows) << "mode " << c.mode << " users " << c.manageUsers;
    EXPECT_EQ(Headings(), c.headings) << "mode " << c.mode << " users " << c.manageUsers;
    list.reset();
  }
}

TEST_F(AddressListTest, ContactRowsShowTheirContactsPictureAndOthersTheirStorage) {
  Setting("ManageUsers", 1);
  MakeList(viewmode::kContacts);
  EXPECT_EQ(list->GetItemImage(list->FindRow(book->d1)), addressimage::kComputerContact);
  EXPECT_EQ(list->GetItemImage(list->FindRow(book->m1)), addressimage::kMobileContact);
  // For a row without a contact picture the image index equals the storage code, so the two
  // constants can be compared directly.
  EXPECT_EQ(list->GetItemImage(list->FindRow(book->u1)), storage::kSim);
  list->SetViewMode(viewmode::kClassic);
  // In the classic view too, a number in the contact memory carries the contact's picture. D2, a
  // computer contact's number, falls back to its storage picture there, unlike D1's row in the
  // contacts view.
  EXPECT_EQ(list->GetItemImage(list->FindRow(book->m2)), addressimage::kMobileContact);
  EXPECT_EQ(list->GetItemImage(list->FindRow(book->d2)), storage::kComputer);
  EXPECT_EQ(list->GetItemImage(list->FindRow(book->b0)), storage::kPlaceholder);
}

TEST_F(AddressListTest, TheSortSettingsComeBackAndAStoredPositionModeOfOneOrTwoReadsAsZero) {
  struct Stored {
    int stored;
    int read;
  };
  // Of the stored values tried, just 0 and 3 are valid for the position column. 7 stands for a
  // number outside the range and falls back to 0 in the same way as 1 and 2.
  for (const Stored s : {Stored{0, 0}, Stored{1, 0}, Stored{2, 0}, Stored{3, 3}, Stored{7, 0}}) {
    Setting("SortAddressPos", s.stored);
    Setting("SortAddress", 0);
    MakeList();
    EXPECT_EQ(list->GetSortMode(sortcol::kPosition), s.read) << s.stored;
    list.reset();
  }
  Setting("ManageUsers", 1);
  Setting("SortAddress", sortcol::kFullName);
  Setting("SortAddressName", 2);
  Setting("dxAddressNumber", 133);
  MakeList();
  EXPECT_EQ(list->GetSortColumn(), sortcol::kFullName);
  EXPECT_EQ(Rows(), "B0 D2 D1 M1 M2 U3 U1 U2") << "by last name, unassigned last";
  EXPECT_EQ(list->GetColumnWidth(2), 133);
  EXPECT_EQ(list->GetColumnImage(3), 3) << "the full name's header shows its mode";
  // Two clicks on the full name step its mode; then the company.
  list->SortByColumn(sortcol::kFullName);
  // The first call makes the company the sort column, the second steps its mode from 0 to 1,
  // descending. The full name was already the sort column, so its single call above moved it from
  // 2 to 3. These are the values expected in the profile below.
  list->SortByColumn(sortcol::kCompany);
  list->SortByColumn(sortcol::kCompany);
  EXPECT_EQ(list->GetColumnImage(3), -1) << "the old sort column loses its mark";
  EXPECT_EQ(list->GetColumnImage(4), 6) << "descending";
  list->SetMemoryPreference(2);
  list.reset();  // writes the settings back
  // The default of -9 is a value that none of these settings takes, so an entry the list failed to
  // write cannot pass as a match.
  EXPECT_EQ(profile.GetProfileInt("Settings", "SortAddress", -9), sortcol::kCompany);
  EXPECT_EQ(profile.GetProfileInt("Settings", "SortAddressName", -9), 3);
  EXPECT_EQ(profile.GetProfileInt("Settings", "SortAddressCompany", -9), 1);
  EXPECT_EQ(profile.GetProfileInt("Settings", "AddressUseMemory", -9), 2);
  EXPECT_EQ(profile.GetProfileInt("Settings", "dxAddressNumber", -9), 133);
  // A second list on the same profile closes the circle: sort column and direction must come from
  // what the first one saved.
  MakeList();
  EXPECT_EQ(list->GetSortColumn(), sortcol::kCompany);
  EXPECT_EQ(Rows(), "M1 M2 D2 D1 B0 U2 U3 U1");
}

// At the first start (no widths saved) the number column holds a whole
// international number in the list's own font, whatever that font.
TEST_F(AddressListTest, TheFirstWidthsShowAWholeNumberInTheListsFont) {
  // No width has been stored, so the list computes one. If the sample text measures 100 pixels,
  // the column needs at least 26 + 100 + 12 = 138. With a very narrow font the lower bound of 120
  // applies instead. Measuring in the list's own font keeps the test independent of the fonts
  // installed.
  MakeList();
  const int text = list->GetFont().TextWidth("+4917012341001");
  // The number starts 26 pixels in and keeps a 12-pixel margin.
  EXPECT_GE(list->GetColumnWidth(2) - 26 - 12, text);
  EXPECT_GE(list->GetColumnWidth(2), 120);
}

TEST_F(AddressListTest, AClickOnAHeaderSortsAndAClickOnTheSortColumnStepsItsMode) {
  Setting("ManageUsers", 1);
  MakeList(viewmode::kContacts);
  ListViewNotify click;
  click.hdr.code = LVN_COLUMNCLICK;
  // The notification carries the index of the visible column, which the list must translate by
  // view: index 3 is the company here but the full name in the classic view.
  click.iSubItem = 3;  // the company, in contacts view
  list->OnColumnClick(click);
  EXPECT_EQ(list->GetSortColumn(), sortcol::kCompany);
  EXPECT_EQ(Rows(), "U2 B0 U3 U1 D1 M1");
  // The header's own click reaches the list through its notification.
  auto* tree = qobject_cast<QTreeView*>(list->widget());
  // The first click moves the sort to the position column, the second steps its mode. The step
  // goes from 0 straight to 3, in keeping with 1 and 2 not being accepted as stored modes.
  emit tree->header()->sectionClicked(0);
  emit tree->header()->sectionClicked(0);
  EXPECT_EQ(list->GetSortColumn(), sortcol::kPosition);
  EXPECT_EQ(list->GetSortMode(sortcol::kPosition), 3);
  EXPECT_EQ(list->GetColumnImage(0), 4);
  EXPECT_EQ(Rows(), "U2 M1 B0 D1 U1 U3");
  // Item 0 of the row holds the name although the first column displays the position; what the
  // cell shows is drawn by the list itself.
  EXPECT_EQ(list->GetItemText(0, 0), "Alpha") << "the type-ahead key";
}

TEST_F(AddressListTest, TheSelectionSurvivesARefill) {
  MakeList();
  list->SetItemState(list->FindRow(book->d2), LVIS_SELECTED, LVIS_SELECTED);
  // Focus is placed on one of the two selected rows, so that the checks can tell a restored focus
  // from a restored selection.
  list->SetItemState(list->FindRow(book->m1), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // The document changes: a new contact comes first.
  auto newcomer = std::make_unique<CContact>("Aaron", "Zoe", "");
  newcomer->AddNumber("Aaron", "+4917099", storage::kComputer, -1, numtype::kMobile);
  document->AddUser(std::move(newcomer));
  // The newcomer adds a row to the seven of the sample. Selection and focus have to follow the
  // entries, since row numbers remembered from before could now point at other numbers.
  list->Refresh();
  EXPECT_EQ(list->GetItemCount(), 8);
  EXPECT_EQ(Selected(), "D2 M1");
  EXPECT_EQ(list->GetFocusedEntry(), book->m1);
  // Marks carry it over a refill that loses the rows' states.
  list->SaveSelectionMarks();
  // Row -1 addresses all rows, and the zero state under this mask clears selection and focus. Fill
  // then finds nothing to carry over, and just the marks saved beforehand can bring the selection
  // back. Saving after this line would record an empty selection.
  list->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  list->Fill();
  EXPECT_EQ(Selected(), "");
  list->ApplySavedSelection();
  EXPECT_EQ(Selected(), "D2 M1");
  EXPECT_EQ(list->GetFocusedEntry(), book->m1);
}

TEST_F(AddressListTest, SelectingAnEntryAContactsRowsAndAUsersNumbers) {
  Setting("ManageUsers", 1);
  MakeList(viewmode::kContacts);
  // M2 has no row of its own in the contacts view, so the row of M1, which stands for the contact,
  // is selected and returned.
  EXPECT_EQ(list->SelectEntry(book->m2, true, true), list->FindRow(book->m1)) << "its contact's row";
  EXPECT_EQ(Selected(), "M1");
  list->SetViewMode(viewmode::kClassic);
  list->SelectContactRows(*book->dupontContact);
  EXPECT_EQ(Selected(), "D1 D2");
  EXPECT_EQ(list->GetFocusedEntry(), book->d2) << "the last of them";
  list->SelectEntry(book->u1, false, true);
  // This adds M2 to the selection and moves the focus to it while U1 stays selected. The command
  // goes by the focus, and so U1 must drop out and M1 must join.
  list->SetItemState(list->FindRow(book->m2), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list->SelectUserNumbers();
  EXPECT_EQ(Selected(), "M1 M2") << "the focused user's numbers, the others deselected";
  // A row index beyond the end is answered with the last row, which a caller needs after deleting
  // rows at the bottom.
  EXPECT_EQ(list->FindNearestEntry(99), list->GetEntry(list->GetItemCount() - 1));
  EXPECT_EQ(list->FindRow(nullptr), -1);
}

TEST_F(AddressListTest, UserColumnsSwitchedOffDropASortOnThem) {
  Setting("ManageUsers", 1);
  Setting("SortAddress", sortcol::kCompany);
  MakeList();
  // A sort column that is no longer visible would leave an order the user could neither see nor
  // step, so hiding the columns also clears the sort.
  list->ShowUserColumns(false);
  EXPECT_EQ(list->GetSortColumn(), sortcol::kNone);
  EXPECT_EQ(Headings(), "Pos.|Phonebook entry|Number");
  list->ShowUserColumns(true);
  EXPECT_EQ(Headings(), "Pos.|Phonebook entry|Number|Full name|Company");
  list->SortByColumn(sortcol::kFullName);
  // The contacts view has no separate full name column, since its name column already shows it;
  // the sort moves there instead of being lost. The switch to the numbers view further down has no
  // such substitute and ends with no sort.
  list->SetViewMode(viewmode::kContacts);
  EXPECT_EQ(list->GetSortColumn(), sortcol::kName) << "the full name becomes the name in contacts view";
  list->SetViewMode(viewmode::kMixed);
  list->SortByColumn(sortcol::kFullName);
  list->SetViewMode(viewmode::kNumbers);
  EXPECT_EQ(list->GetSortColumn(), sortcol::kNone) << "the numbers view has no user columns";
}

// --- drawing ---

TEST_F(AddressListTest, ANameOneCharacterOverTheSimsMaximumShowsItsLastCharacterInRed) {
  PhonebookLimits limits;
  limits.simMaxName = 8;
  limits.simMaxNumber = 6;
  SetPhonebookLimits(limits);
  // Nine characters against a maximum of eight, the smallest excess possible.
  book->u1->SetName("Bernadett");
  MakeList();
  RecordingDC dc;
  DrawRow(book->u1, dc);
  const std::vector<DrawnText> name = dc.TextsIn(Cell(book->u1, 1));
  // Two texts in one cell show how the overflow is marked: the full name is drawn in red first,
  // then the part that fits is drawn over it, so that just the excess stays red. The order of the
  // two records matters for the checks below.
  ASSERT_EQ(name.size(), 2u);
  EXPECT_EQ(name[0].text, "Bernadett");
  EXPECT_EQ(name[0].color, kRedText);
  EXPECT_EQ(name[1].text, "Bernadet") << "the part the SIM keeps, over it in the normal colour";
  EXPECT_NE(name[1].color, kRedText);
  // "+4930003": the '+' is free, seven digits for six places.
  const std::vector<DrawnText> number = dc.TextsIn(Cell(book->u1, 2));
  ASSERT_EQ(number.size(), 2u);
  EXPECT_EQ(number[0].color, kRedText);
  EXPECT_EQ(number[1].text, "+493000");
  // The position is red too, and a name that fits is drawn once.
  const std::vector<DrawnText> position = dc.TextsIn(Cell(book->u1, 0));
  ASSERT_EQ(position.size(), 1u);
  EXPECT_EQ(position[0].text, "3");
  EXPECT_EQ(position[0].color, kRedText);
  dc.Clear();
  DrawRow(book->d1, dc);
  // "Dupont:M" has exactly eight characters. A name at the limit still fits and is drawn in one
  // piece.
  EXPECT_EQ(dc.TextsIn(Cell(book->d1, 1)).size(), 1u);
}

TEST_F(AddressListTest, AUcs2NameCountsInUcs2Units) {
  // The name below is given as UTF-8 bytes, two for each letter. With this code page the list
  // reads them as five letters and not as ten single characters.
  nuvtest::ScopedAnsiPage page(plat::kCodePageUtf8);
  PhonebookLimits limits;
  // Seven eighths of 8 bytes are 7, and at two bytes a unit that holds three whole letters with
  // one byte left over. Counted in plain characters the five letters would fit and nothing would
  // be red.
  limits.simMaxName = 8;
  limits.phoneUsesUcs2 = 1;
  SetPhonebookLimits(limits);
  book->u1->SetName("\xD0\x96\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xB0");  // "Жанна": five UCS2 units for 7/8 of 8 bytes
  MakeList();
  RecordingDC dc;
  DrawRow(book->u1, dc);
  const std::vector<DrawnText> name = dc.TextsIn(Cell(book->u1, 1));
  ASSERT_EQ(name.size(), 2u);
  EXPECT_EQ(name[0].color, kRedText);
  EXPECT_EQ(name[1].text, "\xD0\x96\xD0\xB0\xD0\xBD") << "three of them fit";
}

TEST_F(AddressListTest, ANumberTypeThePhonesContactMemoryLacksIsRedWithItsGreyPicture) {
  VCardPhone phone;
  sync.device = &phone;
  // Martin Anne's second number has this type and her first does not, so the two rows differ in
  // the one property under test.
  sync.unmappedTypes = {numtype::kMain};
  MakeList();
  RecordingDC dc;
  DrawRow(book->m2, dc);
  ASSERT_FALSE(dc.texts.empty());
  // An unsuitable type concerns the entry as a whole, so the texts of the row are red throughout,
  // not just an overhanging part as with a name that is too long.
  for (const DrawnText& t : dc.texts) EXPECT_EQ(t.color, kRedText) << t.text;
  // The type picture: 6 pixels into the number's cell, 24 wide.
  const Rect number = Cell(book->m2, 2);
  bool typePicture = false;
  // Pictures are identified by place and width, since the row can also draw others, such as the
  // one for its storage.
  for (const DrawnPicture& p : dc.pictures) typePicture = typePicture || (p.x == number.left + 6 && p.width == 24);
  EXPECT_TRUE(typePicture);
  dc.Clear();
  DrawRow(book->m1, dc);
  for (const DrawnText& t : dc.texts) EXPECT_NE(t.color, kRedText) << t.text;
}

TEST_F(AddressListTest, UnassignedRowsShowTheirUserColumnsInGreyAndGroupsShareTheirFirstRow) {
  Setting("ManageUsers", 1);
  Setting("SortAddress", sortcol::kFullName);
  MakeList();
  // A fatal check, because the rest depends on who follows whom: U3 opens the group of unassigned
  // numbers, D2 that of Dupont, and D1 closes it.
  ASSERT_EQ(Rows(), "U3 U1 U2 B0 D2 D1 M1 M2");
  RecordingDC dc;
  DrawRow(book->u3, dc);
  const std::vector<DrawnText> fullName = dc.TextsIn(Cell(book->u3, 3));
  ASSERT_EQ(fullName.size(), 1u);
  // A prefix comparison: the remainder of the placeholder text is left open.
  EXPECT_EQ(fullName[0].text.rfind("<No attached", 0), 0u) << fullName[0].text;
  EXPECT_EQ(fullName[0].color, GetSysColor(COLOR_GRAYTEXT));
  dc.Clear();
  DrawRow(book->u1, dc);
  EXPECT_TRUE(dc.TextsIn(Cell(book->u1, 3)).empty()) << "the unassigned numbers are one group too";
  dc.Clear();
  DrawRow(book->d2, dc);
  EXPECT_EQ(dc.TextsIn(Cell(book->d2, 3)).at(0).text, "Dupont Jean");
  dc.Clear();
  DrawRow(book->d1, dc);
  EXPECT_TRUE(dc.TextsIn(Cell(book->d1, 3)).empty()) << "the group's second row leaves the user columns empty";
  EXPECT_TRUE(dc.TextsIn(Cell(book->d1, 4)).empty());
  // The group ends under D1: a line across the user columns, and the line
  // at the fourth column's edge.
  const Rect row = [&] {
    Rect r;
    (void)list->GetItemRect(list->FindRow(book->d1), r, LVIR_BOUNDS);
    return r;
  }();
  const Rect fourth = Cell(book->d1, 3);
  const Color shadow = GetSysColor(COLOR_BTNSHADOW);
  bool underLine = false;
  bool edgeLine = false;
  // Other fills, such as backgrounds, are recorded as well. A line is recognised by the shadow
  // colour together with a height or width of one pixel.
  for (const DrawnFill& f : dc.fills) {
    if (f.color != shadow) continue;
    underLine = underLine || (f.rect.top == row.bottom - 1 && f.rect.Height() == 1 && f.rect.left == fourth.left);
    edgeLine = edgeLine || (f.rect.left == fourth.left && f.rect.Width() == 1 && f.rect.Height() == row.Height());
  }
  EXPECT_TRUE(underLine);
  EXPECT_TRUE(edgeLine);
}

TEST_F(AddressListTest, InContactsViewAContactWithSeveralNumbersShowsTheirCount) {
  // Added before the list is made, which brings the contact to three numbers.
  book->dupontContact->AddNumber("Dupont:P", "+3303", storage::kComputer, -1, numtype::kHome);
  MakeList(viewmode::kContacts);
  RecordingDC dc;
  DrawRow(book->d1, dc);
  const Rect number = Cell(book->d1, 2);
  const std::vector<DrawnText> texts = dc.TextsIn(number);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "< 3 numbers >");
  // The count takes the place of the number, and a type picture would describe just one of the
  // three.
  for (const DrawnPicture& p : dc.pictures) EXPECT_NE(p.x, number.left + 6) << "no type picture";
  EXPECT_EQ(dc.TextsIn(Cell(book->d1, 1)).at(0).text, "Dupont Jean");
  dc.Clear();
  DrawRow(book->u2, dc);
  // U2 belongs to no contact, so its row in the contacts view shows the number itself and not a
  // count.
  EXPECT_EQ(dc.TextsIn(Cell(book->u2, 2)).at(0).text, "+4930001");
}

// A contacts-view row shows one contact: with one number it is that number,
// marked red where its memory will not keep it; with several it shows their
// count, which no number's fault turns red.
TEST_F(AddressListTest, InContactsViewOnlyARowShowingANumberMarksItInRed) {
  PhonebookLimits limits;
  limits.simMaxNumber = 6;
  SetPhonebookLimits(limits);
  auto single = std::make_unique<CContact>("Weber", "Ida", "");
  // The pointer is taken before the contact is handed to the document. Moving the unique_ptr
  // passes on ownership without moving the contact, so the entry keeps its address.
  CContactNumber* w1 = &single->AddNumber("Weber", "+4917009", storage::kSim, 4, numtype::kMobile);
  document->AddUser(std::move(single));
  VCardPhone phone;
  sync.device = &phone;
  // W1 has this type too, but it is stored on the SIM, where the contact memory's types do not
  // apply. Just its length marks it, which is why the fitting part is expected in a normal colour.
  sync.unmappedTypes = {numtype::kMobile};  // the type of Martin Anne's first number
  MakeList(viewmode::kContacts);
  RecordingDC dc;
  DrawRow(w1, dc);
  const std::vector<DrawnText> number = dc.TextsIn(Cell(w1, 2));
  ASSERT_EQ(number.size(), 2u) << "seven digits for six places";
  EXPECT_EQ(number[0].color, kRedText);
  EXPECT_EQ(number[1].text, "+491700");
  EXPECT_NE(number[1].color, kRedText);
  dc.Clear();
  DrawRow(book->m1, dc);
  // M1 has the unmapped type and would be red in a view that lists single numbers. Here the row
  // speaks for two numbers, so neither the count nor the name takes its colour.
  const std::vector<DrawnText> count = dc.TextsIn(Cell(book->m1, 2));
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(count[0].text, "< 2 numbers >");
  EXPECT_NE(count[0].color, kRedText);
  const std::vector<DrawnText> name = dc.TextsIn(Cell(book->m1, 1));
  ASSERT_EQ(name.size(), 1u);
  EXPECT_NE(name[0].color, kRedText);
}

// Screenshots of each view, looked at by a person.
TEST_F(AddressListTest, ScreenshotsOfEachView) {
  Setting("ManageUsers", 1);
  PhonebookLimits limits;
  limits.simMaxName = 8;
  SetPhonebookLimits(limits);
  // Ten characters against a limit of eight, so that the pictures include a name with a red end.
  book->u1->SetName("Bernadette");
  struct Shot {
    int mode;
    const char* name;
  };
  for (const Shot s : {Shot{viewmode::kClassic, "address_list_classic"}, Shot{viewmode::kNumbers, "address_list_numbers"},
                       Shot{viewmode::kContacts, "address_list_contacts"}, Shot{viewmode::kMixed, "address_list_mixed"}}) {
    // The contacts view sorts by its name column, as it has no full name column; the other views
    // are given the full name sort.
    Setting("SortAddress", s.mode == viewmode::kContacts ? sortcol::kName : sortcol::kFullName);
    MakeList(s.mode);
    list->SelectEntry(book->d1, true, true);
    PumpWaitingMessages();
    // The test checks that the picture could be saved; what it shows is not compared with
    // anything.
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(host->Widget(), ScreenshotFolder() / (std::string(s.name) + ".png")));
    // The list must be gone before the next round stores its sort column, as it would otherwise
    // save its own afterwards.
    list.reset();
  }
}

}  // namespace
}  // namespace dravinsel::uitest
