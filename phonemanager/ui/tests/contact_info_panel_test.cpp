// The contact information panel: what it shows of each kind of entry, the
// controls it gives its host for the keyboard, the location's drawing, and
// a choice in its combo boxes that selects the number in the list.
#include <gtest/gtest.h>

#include <QComboBox>

#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/lists/ContactInfoPanel.h"
#include "phonemanager/ui/tests/AddressBookSample.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::uitest {
namespace {

using namespace plat::ui;
using namespace infopanel;

// Each call overwrites the pair, so a test reads the control IDs of the latest ShowEntry. Both
// start at 0, so an expected -1 can only come from a call the panel made.
struct LinkRecorder : IInfoPanelHost {
  void SetInfoViewLinks(int f, int l) override {
    first = f;
    last = l;
  }
  int first = 0;
  int last = 0;
};

// The tab view as the document sees it: it selects in the list.
struct ListViews : IDocumentViews {
  void Refresh(DocumentPart) override {}
  // Keeps the entry's address without owning it. Tests compare by identity with the sample's
  // entries, so the recorded pointers mean something only while the address book exists.
  void SelectInAddressList(const CContactNumber& entry) override {
    selected.push_back(&entry);
    if (list != nullptr) list->SelectEntry(&entry, false, true);
  }
  // Null until a test attaches its own list; until then a selection is recorded and goes no
  // further.
  CAddressList* list = nullptr;
  std::vector<const CContactNumber*> selected;
};

class ContactInfoPanelTest : public nuvtest::DataRootFixture {
 protected:
  // The order follows the dependencies: a Qt application before the first widget, the document
  // before the sample and the host view built on it, and the host's window before the panel
  // created inside it.
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)EnsureQtApplication();
    // The limits are set through a free function and outlive a fixture, and one test changes
    // addressMode. Resetting here and in TearDown keeps the result of a test independent of which
    // ran before it.
    ResetPhonebookLimits();
    document = std::make_unique<CGSMSyncDoc>(&sync, nullptr, &views);
    book = std::make_unique<AddressBookSample>(document.get());
    host = std::make_unique<ListHostView>(document.get(), 800, 280);
    ASSERT_TRUE(panel.Create(*host, &links, document.get()));
    host->Widget().show();
    panel.ShowWindow(SW_SHOW);
  }
  // Runs against the order of SetUp. The panel is a plain member that would otherwise live until
  // the fixture's destructor, so its window is closed explicitly while the host and the document
  // it was given still exist.
  void TearDown() override {
    panel.DestroyWindow();
    host.reset();
    book.reset();
    document.reset();
    ResetPhonebookLimits();
    DataRootFixture::TearDown();
  }
  // isVisibleTo asks whether the control would show if the panel did, so the answer does not
  // depend on the state of the windows above the panel. The ID must be one the panel created, as
  // the result is dereferenced unchecked.
  [[nodiscard]] bool Shown(int id) const { return panel.FindControl(id)->isVisibleTo(panel.widget()); }
  // Returns the texts in row order, so a comparison also fixes which number sits at which index.
  // The ID has to belong to a combo box, since the cast gives null for other controls.
  [[nodiscard]] std::vector<std::string> ComboTexts(int id) const {
    auto* combo = qobject_cast<QComboBox*>(panel.FindControl(id));
    std::vector<std::string> out;
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
    return out;
  }

  // sync and views come before the document because it receives their addresses: members are
  // destroyed in reverse order, so both outlast it.
  test::FakeDocumentSync sync;
  ListViews views;
  LinkRecorder links;
  std::unique_ptr<CGSMSyncDoc> document;
  std::unique_ptr<AddressBookSample> book;
  std::unique_ptr<ListHostView> host;
  CContactInfoPanel panel;
};

TEST_F(ContactInfoPanelTest, AUserWithoutNumbersShowsTheUserAndNoNumber) {
  // The sample hands this entry out as const while ShowEntry takes a mutable pointer, hence the
  // cast.
  panel.ShowEntry(const_cast<CContactNumber*>(book->b0));
  EXPECT_TRUE(Shown(kNoNumber));
  EXPECT_FALSE(Shown(kDirectory));
  EXPECT_FALSE(Shown(kNumber));
  EXPECT_TRUE(Shown(kFullName));
  EXPECT_FALSE(Shown(kNoUser));
  EXPECT_EQ(panel.GetDlgItemText(kFullName), "Berger Carl");
  EXPECT_EQ(panel.GetDlgItemText(kLastName), "Berger");
  // The directory and number boxes are hidden here, so the range given to the host begins at the
  // first user field instead of at kDirectory.
  EXPECT_EQ(links.first, kFullName);
  EXPECT_EQ(links.last, kComment);
}

TEST_F(ContactInfoPanelTest, AnUnassignedSimNumberShowsItsPlaceAndNoUser) {
  // The position becomes the bracketed prefix of the location text: 12 gives "[12] " before the
  // storage name.
  book->u1->SetPosition(12);
  panel.ShowEntry(book->u1);
  EXPECT_EQ(panel.LocationText(), "[12] SIM card");
  EXPECT_TRUE(Shown(kNoUser));
  EXPECT_FALSE(Shown(kFullName));
  EXPECT_TRUE(Shown(kNumber));
  EXPECT_EQ(ComboTexts(kNumber), std::vector<std::string>{"+4930003"});
  EXPECT_EQ(ComboTexts(kDirectory), std::vector<std::string>{"zed"});
  EXPECT_EQ(panel.GetDlgItemText(kCompany), "") << "no user, no user fields";
  // The user fields are hidden, so the range ends at the number box; keyboard movement must not be
  // led to controls that do not show.
  EXPECT_EQ(links.first, kDirectory);
  EXPECT_EQ(links.last, kNumber);
  // The location as drawn: the SIM's picture, then the text 4 pixels on.
  RecordingDC dc;
  panel.DrawLocation(dc, Rect{0, 0, 200, 24});
  ASSERT_EQ(dc.pictures.size(), 1u);
  ASSERT_EQ(dc.texts.size(), 1u);
  EXPECT_EQ(dc.texts[0].text, "[12] SIM card");
  EXPECT_EQ(dc.texts[0].rect.left, 16 + 4);
}

// A position of -1 leaves the brackets out, while 7 gives "[7] ". The last row has a valid
// position of 3 and still expects no text, so there the storage alone decides.
TEST_F(ContactInfoPanelTest, LocationsOfEachStorage) {
  struct LocationCase {
    int storage;
    int position;
    const char* text;
  };
  const LocationCase cases[] = {
      {storage::kPhone, -1, "Phone memory"},       {storage::kPhone, 7, "[7] Phone memory"},
      {storage::kComputer, -1, "Computer only"},   {storage::kVCard, 5, "[5] Mobile contact memory"},
      {storage::kSimOverLimit, 3, ""},
  };
  for (const LocationCase& c : cases) {
    book->u2->SetStorage(c.storage);
    book->u2->SetPosition(c.position);
    // The same entry is changed and shown again on each pass, which also checks that nothing of
    // the previous row's text stays behind.
    panel.ShowEntry(book->u2);
    EXPECT_EQ(panel.LocationText(), c.text) << c.storage << "/" << c.position;
    RecordingDC dc;
    panel.DrawLocation(dc, Rect{0, 0, 200, 24});
    EXPECT_EQ(dc.texts.size(), c.text[0] != '\0' ? 1u : 0u) << "another storage draws only the face";
  }
}

TEST_F(ContactInfoPanelTest, AUsersNumbersAndAWorkAddress) {
  CContact& dupont = *book->dupontContact;
  dupont.SetAddress1Type(1);
  dupont.SetText(ContactField::Street, "1 rue de la Paix");
  dupont.SetText(ContactField::City, "Paris");
  dupont.SetText(ContactField::Email, "jean@example.org");
  panel.ShowEntry(book->d2);
  EXPECT_EQ(ComboTexts(kDirectory), (std::vector<std::string>{"Dupont:M", "Dupont"}));
  EXPECT_EQ(ComboTexts(kNumber), (std::vector<std::string>{"+4917001", "+3302"}));
  // Both boxes list all the user's numbers, and the entry passed to ShowEntry decides the row:
  // here the second, index 1.
  EXPECT_EQ(qobject_cast<QComboBox*>(panel.FindControl(kNumber))->currentIndex(), 1);
  EXPECT_EQ(panel.GetDlgItemText(kEmail), "jean@example.org");
  const std::string address = panel.GetAddressText();
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test: 0 on a match, npos otherwise.
  EXPECT_EQ(address.rfind("Work: \r\n", 0), 0u) << address;
  EXPECT_NE(address.find("1 rue de la Paix"), std::string::npos) << address;
  EXPECT_EQ(address.find("\r\n\r\n"), std::string::npos) << "one postal address: no second part";
  PhonebookLimits limits;
  // Mode 2 adds the second address to the text. The limits change after the first ShowEntry, so
  // the entry has to be shown again before the text is read.
  limits.addressMode = 2;
  SetPhonebookLimits(limits);
  dupont.SetAddress2Type(2);
  panel.ShowEntry(book->d2);
  EXPECT_NE(panel.GetAddressText().find("\r\n\r\nHome: \r\n"), std::string::npos) << panel.GetAddressText();
  EXPECT_EQ(links.first, kDirectory);
  EXPECT_EQ(links.last, kComment);
  // Showing null is allowed and clears the panel: the host gets -1 for both ends, and neither the
  // user's fields nor the two notices remain.
  panel.ShowEntry(nullptr);
  EXPECT_EQ(links.first, -1);
  EXPECT_EQ(links.last, -1);
  EXPECT_FALSE(Shown(kNoNumber));
  EXPECT_FALSE(Shown(kNoUser));
  EXPECT_FALSE(Shown(kFullName));
}

TEST_F(ContactInfoPanelTest, ChoosingInAComboSelectsThatNumberInTheList) {
  CAddressList list;
  ASSERT_TRUE(list.Create(*host, 0));
  list.MoveWindow(0, 0, 400, 200);
  list.SetDetailPane(&panel);
  list.Fill();
  // Closes the circle under test: a choice in the combo goes through the document to views, which
  // selects in this list, and the list shows its focused entry in the panel.
  views.list = &list;
  list.SelectEntry(book->d1, false, true);
  EXPECT_EQ(panel.GetEntry(), book->d1) << "the list shows its focused entry";
  nuvtest::UiDriver ui;
  ui.SelectRow(kDirectory, 1);
  EXPECT_EQ(qobject_cast<QComboBox*>(panel.FindControl(kNumber))->currentIndex(), 1) << "the other combo follows";
  EXPECT_EQ(panel.GetEntry(), book->d2);
  EXPECT_EQ(panel.GetStorage(), storage::kComputer);
  // One choice must give exactly one selection. The list updates the panel in turn, and if
  // refilling the combos counted as a choice, the count would grow past 1.
  ASSERT_EQ(views.selected.size(), 1u);
  EXPECT_EQ(views.selected[0], book->d2);
  EXPECT_EQ(list.GetFocusedEntry(), book->d2);
  EXPECT_EQ(list.GetSelectedCount(), 1);
  // While another tab is current the document leaves the list alone.
  document->SetCurrentTab(1);
  ui.SelectRow(kNumber, 0);
  EXPECT_EQ(views.selected.size(), 1u);
  // The list is a local, while views and the panel belong to the fixture and live on into
  // TearDown. Both pointers are cleared before the list goes out of scope, or they would dangle.
  views.list = nullptr;
  list.SetDetailPane(nullptr);
}

TEST_F(ContactInfoPanelTest, Screenshot) {
  book->dupontContact->SetAddress1Type(1);
  book->dupontContact->SetText(ContactField::Street, "1 rue de la Paix");
  book->dupontContact->SetText(ContactField::Comment, "Met at the fair");
  panel.ShowEntry(book->d1);
  // Handles the pending layout and paint messages first, so the picture shows the entry just set.
  PumpWaitingMessages();
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(host->Widget(), ScreenshotFolder() / "contact_info_panel.png"));
  panel.ShowEntry(const_cast<CContactNumber*>(book->b0));
  PumpWaitingMessages();
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(host->Widget(), ScreenshotFolder() / "contact_info_panel_no_number.png"));
}

}  // namespace
}  // namespace dravinsel::uitest
