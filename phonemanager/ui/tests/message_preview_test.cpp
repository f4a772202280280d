// The message preview (105) beside the message lists, on a real document:
// the location and status lines over the message's type, pending action and
// delivery status byte; the labels, number, date and address-book entry of
// the shown message and the links it gives the information panel; an unread
// message marked read only while the received tab is current (its picture
// in the list turns from "not read" to "read"); an EMS drawn by the embedded
// viewer, its unknown elements as text.
#include <gtest/gtest.h>

#include <QWidget>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/lists/ContactInfoPanel.h"
#include "phonemanager/ui/messages/EMSViewer.h"
#include "phonemanager/ui/messages/MessagePreview.h"
#include "phonemanager/ui/messages/MessageRecList.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::uitest {
namespace {

// Tests the preview at two levels: the functions that make its lines, over a table of records, and
// a live preview window fed by a message list. In the window tests a record goes into the
// document, the list is filled from it, and focusing the record's row makes the list hand the
// message to the preview. The tests then read back the preview's controls, its viewer and the
// links it gave its host. Add, Fill and Focus must run in that order, because Focus looks up the
// row the message already has.
constexpr std::time_t kPreviewDay = 1700000000;  // 14 Nov 2023

// The information panel's links as the preview sets them.
class PreviewLinks : public IInfoPanelHost {
 public:
  void SetInfoViewLinks(int first, int last) override {
    this->first = first;
    this->last = last;
  }
  // Starts at -2, which is neither a control id used here nor the -1 the preview sets when it
  // shows nothing, so a call that never came can be told from a cleared range.
  int first = -2;
  int last = -2;
};

// The rows fix which field decides. A pending action replaces both lines, whatever the status:
// status 2 with action 1 gives "Send and save", not "Computer only". Without an action, kind 2
// drops the position from the location. The delivery byte counts only once there is a message
// reference: status 3 with byte 255 is plain "Sent" for reference -1, but "Sent , transferring to
// recipient" for reference 12.
TEST(MessagePreviewLines, LocationAndStatusByTypeActionAndDeliveryStatus) {
  struct Case {
    int memory;
    int position;
    int kind;
    int status;
    int action;
    int reference;
    int delivery;
    MessagePreviewLine location;
    MessagePreviewLine state;
  } const cases[] = {
      {0, -1, 0, 2, 0, -1, 255, {0, "Computer only"}, {9, "Stored (not sent)"}},
      {1, 4, 0, 0, 0, -1, 255, {1, "[4] SIM card"}, {7, "Not read"}},
      {2, 7, 0, 1, 0, -1, 255, {2, "[7] Phone memory"}, {8, "Read"}},
      {2, 7, 2, 1, 0, -1, 255, {2, "Phone memory. (Long SMS)"}, {8, "Read"}},
      {1, 2, 0, 3, 0, -1, 255, {1, "[2] SIM card"}, {10, "Sent"}},
      // Sent with a delivery report: the report's status byte.
      {1, 2, 0, 3, 0, 12, 0, {1, "[2] SIM card"}, {26, "Sent and received by recipient"}},
      {1, 2, 0, 3, 0, 12, 0x20, {1, "[2] SIM card"}, {27, "Sent but temporary error. Not received by the recipient"}},
      {1, 2, 0, 3, 0, 12, 0x41, {1, "[2] SIM card"}, {29, "Sent. Status unknown"}},
      {1, 2, 0, 3, 0, 12, 255, {1, "[2] SIM card"}, {28, "Sent , transferring to recipient"}},
      // Waiting for the synchronisation: what it will do.
      {0, -1, 0, 2, 1, -1, 255, {11, "Send and save"}, {16, "Awaiting synchronization"}},
      {0, -1, 0, 2, 2, -1, 255, {12, "Send only"}, {16, "Awaiting synchronization"}},
      {0, -1, 0, 2, 3, -1, 255, {13, "Store and send"}, {16, "Awaiting synchronization"}},
      {0, -1, 0, 2, 4, -1, 255, {4, "Storage on phone"}, {16, "Awaiting synchronization"}},
      {1, 3, 0, 1, 6, -1, 255, {18, "Deletion from phone"}, {16, "Awaiting synchronization"}},
      {1, 3, 0, 1, 7, -1, 255, {18, "Complete deletion"}, {16, "Awaiting synchronization"}},
  };
  for (const Case& c : cases) {
    auto m = test::SampleMessage(c.memory, c.position, c.status, "text", "+336001", kPreviewDay);
    m->kind = c.kind;
    m->pendingAction = c.action;
    m->messageReference = c.reference;
    // The table holds plain ints and the record holds one byte, so a row's value must stay within
    // 0 to 255.
    m->deliveryStatus = static_cast<std::uint8_t>(c.delivery);
    // Kind and reference are left out of the label, so the two rows labelled 1/3/0/255 are told
    // apart by the text printed after it.
    const std::string label = std::to_string(c.memory) + "/" + std::to_string(c.status) + "/" + std::to_string(c.action) +
                              "/" + std::to_string(c.delivery);
    EXPECT_EQ(MessageLocationLine(*m), c.location) << label << ": " << MessageLocationLine(*m).text;
    EXPECT_EQ(MessageStatusLine(*m), c.state) << label << ": " << MessageStatusLine(*m).text;
  }
}

// Builds one window holding the list above and the preview below, both on the same document, so a
// test can act on the list and read the result in the preview.
class MessagePreviewTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    document = std::make_unique<CGSMSyncDoc>(&sync, nullptr, nullptr);
    auto anna = std::make_unique<CContact>();
    // Both the message tests and the EMS test use this number to get a book entry; position 3 is
    // the one that comes back as "[3]" in the entry line.
    anna->AddNumber("Anna Berger", "+4917012341001", storage::kSim, 3, numtype::kMobile);
    document->AddUser(std::move(anna));
    // The fixture creates no folder "none", so the 15 animations here and the 10 melodies below
    // are there without any files of its own. The picture list is not loaded, which is why a
    // picture name can stay unknown.
    ASSERT_EQ(animations.LoadFolder(dir.path() / "none", ""), 15);
    ASSERT_EQ(melodies.LoadFolder(dir.path() / "none", ""), 10);
    host = std::make_unique<ListHostView>(document.get(), 1000, 420);
    list = std::make_unique<CMessageRecList>();
    ASSERT_TRUE(list->Create(*host, 0));
    list->MoveWindow(0, 0, 1000, 260);
    ASSERT_TRUE(preview.Create(*host, &links, document.get(), {&animations, &pictures, &melodies, nullptr}));
    preview.MoveWindow(0, 262, 590, 146);
    preview.ShowWindow(plat::ui::SW_SHOW);
    // The two are linked both ways: the list tells the preview which message has the focus, and
    // the preview reaches the list again when it has marked a message read.
    preview.SetReceivedList(list.get());
    list->SetPreview(&preview);
    // Qt calls a child visible only when its parents are shown too, so the host must be up before
    // a test asks whether the text control is visible.
    host->Widget().show();
  }
  void TearDown() override {
    // Taken down in reverse order of building: the list was created on the host, and the host was
    // given the document.
    list.reset();
    host.reset();
    document.reset();
    DataRootFixture::TearDown();
  }
  CMessageRecord& Add(int memory, int position, int status, const std::string& text, const std::string& number) {
    return document->AddMessage(test::SampleMessage(memory, position, status, text, number, kPreviewDay));
  }
  // Focuses the message's row, as the user's click does.
  void Focus(const CMessageRecord& message) {
    // Clears the old row first, so that the new row is the only one left selected and focused.
    list->ClearStateOfSelected(plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    const int row = list->FindRow(&message);
    // A failed ASSERT leaves only this helper, not the test that called it, so later failures in
    // the same test may just follow from this one.
    ASSERT_GE(row, 0);
    (void)list->SetItemState(row, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                             plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    // Handles what the focus change has queued, so that the preview is up to date when Focus
    // returns.
    plat::ui::PumpWaitingMessages();
  }
  [[nodiscard]] std::string Shown(int id) { return preview.GetDlgItemText(id); }

  test::FakeDocumentSync sync;
  std::unique_ptr<CGSMSyncDoc> document;
  nuvtest::TempDir dir{"preview"};
  CEMSAnimationList animations;
  CEMSPictureList pictures;
  CEMSMelodyList melodies;
  PreviewLinks links;
  std::unique_ptr<ListHostView> host;
  std::unique_ptr<CMessageRecList> list;
  CMessagePreview preview;
  nuvtest::UiDriver ui;
};

// An entry's long name ends with "..." short of the "Phonebook:" label.
TEST_F(MessagePreviewTest, ALongEntryNameStopsShortOfTheBookLabel) {
  auto longOne = std::make_unique<CContact>();
  // The entry and the message below share this number, which is how the preview finds the name to
  // show.
  longOne->AddNumber("Maximilian Alexander Ferdinand von Hohenzollern", "+4930555", storage::kSim, 12, numtype::kMain);
  document->AddUser(std::move(longOne));
  CMessageRecord& sms = Add(1, 5, 1, "Long name here.", "+4930555");
  list->Fill();
  Focus(sms);
  EXPECT_EQ(Shown(msgpreview::kPhonebook), "Phonebook:");
  QWidget* entry = preview.GetDlgItem(msgpreview::kEntry)->widget();
  QWidget* label = preview.GetDlgItem(msgpreview::kPhonebook)->widget();
  // Qt's right() is the last column inside the rectangle, left + width - 1. An entry from 10 with
  // width 100 ends at 109, so a label starting at 110 passes and one starting at 109 fails.
  EXPECT_LT(entry->geometry().right(), label->geometry().left()) << "the line ends before the label begins";
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*preview.widget(), ScreenshotFolder() / "message_preview_long_entry.png"));
}

TEST_F(MessagePreviewTest, TheFocusedMessageWithItsCorrespondentAndEntry) {
  CMessageRecord& sms = Add(1, 4, 1, "See you at ten.", "+4917012341001");
  CMessageRecord& stranger = Add(2, 9, 1, "Who is this?", "+336009");
  list->Fill();
  Focus(sms);
  EXPECT_EQ(preview.GetMessage(), &sms);
  EXPECT_EQ(Shown(msgpreview::kState), "&Message received:");
  EXPECT_EQ(Shown(msgpreview::kCorrespondent), "&Sender:");
  EXPECT_EQ(Shown(msgpreview::kNumber), "+4917012341001");
  EXPECT_EQ(Shown(msgpreview::kText), "See you at ten.");
  // The expected text comes from the record's own formatter, so no date format or time zone is
  // written into the test.
  EXPECT_EQ(Shown(msgpreview::kDate), sms.FormatDateTime(0, false));
  EXPECT_EQ(Shown(msgpreview::kPhonebook), "Phonebook:");
  // The bracket holds the position of the book entry, 3, and not that of the message, which is 4.
  EXPECT_EQ(preview.EntryLine(), (MessagePreviewLine{1, "[3] Anna Berger"}));
  EXPECT_EQ(std::make_pair(links.first, links.last), std::make_pair(msgpreview::kDate, msgpreview::kNumber));
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*preview.widget(), ScreenshotFolder() / "message_preview_sms.png"));

  Focus(stranger);
  EXPECT_EQ(Shown(msgpreview::kPhonebook), "") << "a number in no book";
  EXPECT_EQ(preview.EntryLine(), MessagePreviewLine{});

  // A null message is a valid argument: it empties the controls and sets both links to -1.
  preview.ShowMessage(nullptr);
  for (int id : {msgpreview::kState, msgpreview::kCorrespondent, msgpreview::kNumber, msgpreview::kText,
                 msgpreview::kDate, msgpreview::kPhonebook}) {
    EXPECT_EQ(Shown(id), "") << id;
  }
  EXPECT_EQ(std::make_pair(links.first, links.last), std::make_pair(-1, -1));
}

TEST_F(MessagePreviewTest, AnUnreadMessageIsMarkedReadOnlyWhileItsTabIsCurrent) {
  CMessageRecord& unread = Add(1, 4, 0, "New!", "+336001");
  list->Fill();
  // Looks the row up again on each call, because marking the message read refreshes the list.
  const auto pictureOf = [&] { return MessageImagesOf(*list->GetMessage(list->FindRow(&unread))).second; };
  // The tab has to be set before Focus, since showing the message is the moment at which it would
  // be marked.
  document->SetCurrentTab(3);  // another tab
  Focus(unread);
  EXPECT_EQ(unread.status, 0) << "shown from elsewhere it stays unread";
  EXPECT_EQ(pictureOf(), msgimage::kNotRead);

  document->SetCurrentTab(1);  // the received messages
  // The row already has the focus, so the message is handed to the preview directly instead of
  // relying on another focus change.
  preview.ShowMessage(&unread);
  EXPECT_EQ(unread.status, 1);
  EXPECT_EQ(pictureOf(), msgimage::kNotRead + 1);
  EXPECT_EQ(preview.GetMessage(), &unread) << "the refreshed list shows it again";
  EXPECT_EQ(Shown(msgpreview::kState), "&Message received:");
}

// A message read from the phone keeps the phone's plain copy for comparing
// with the next reading; its media come into its text when its parts are
// put together, and the viewer shows them.
TEST_F(MessagePreviewTest, AnEmsReadFromThePhoneShowsItsMediaInTheViewer) {
  CMessageRecord& ems = Add(1, 3, 1, "Happy birthday, see you", "+4930123456");
  // Must come before the text is replaced below, or the tagged text would be copied instead of the
  // plain one. As this copy has no tags, the media found in the viewer can only come from text().
  ems.emsText = ems.text();  // the phone's copy, as a record read from the phone holds it
  const std::string tagged = "Happy birthday<A>*Sad<!A>, see you<S>*Ding<!S>";
  ems.SetTextAndEncoding(&tagged);  // as the grouping of its parts does
  ems.kind = 1;
  ems.ems = true;
  list->Fill();
  Focus(ems);
  CEMSViewer* viewer = preview.GetViewer();
  ASSERT_NE(viewer, nullptr);
  // Collects the kinds over all pages, so the check does not depend on where the viewer breaks a
  // page.
  std::vector<int> kinds;
  for (int p = 0; p < viewer->GetPageCount(); ++p) {
    for (const EmsViewElement* e : viewer->GetPage(p)->elements()) kinds.push_back(e->kind);
  }
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), EmsTextPiece::kAnimation), kinds.end()) << "the animation is drawn";
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), EmsTextPiece::kSound), kinds.end()) << "the melody's icon is drawn";
}

TEST_F(MessagePreviewTest, AnEmsIsDrawnByTheEmbeddedViewerItsUnknownElementsAsText) {
  CMessageRecord& ems = Add(2, 5, 1, "", "+4917012341001");
  ems.kind = 1;
  ems.ems = true;
  // The message text is empty here, so whatever the viewer draws must come from emsText, the
  // opposite of the test before.
  ems.emsText = "Hello<A>*Sad<!A><I>NoSuchPicture<!I>bye";
  CMessageRecord& sms = Add(2, 6, 1, "plain", "+336001");
  list->Fill();
  Focus(ems);
  CEMSViewer* viewer = preview.GetViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(preview.Control(msgpreview::kText).isVisible()) << "the viewer takes the text's place";
  // The hidden text control keeps its geometry, and the viewer must cover exactly that area.
  EXPECT_EQ(viewer->widget()->geometry(), preview.Control(msgpreview::kText).geometry());
  ASSERT_GE(viewer->GetPageCount(), 1);
  std::string shown;
  std::vector<int> kinds;
  for (int p = 0; p < viewer->GetPageCount(); ++p) {
    for (const EmsViewElement* e : viewer->GetPage(p)->elements()) {
      kinds.push_back(e->kind);
      // Joins the text elements of all pages, so a sentence spread over several elements can still
      // be searched.
      if (e->kind == EmsTextPiece::kText) shown += e->data;
    }
  }
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), EmsTextPiece::kAnimation), kinds.end()) << "the animation is drawn";
  EXPECT_NE(shown.find("Hello"), std::string::npos) << shown;
  EXPECT_NE(shown.find("bye"), std::string::npos) << shown;
  EXPECT_NE(shown.find("NoSuchPicture"), std::string::npos) << "an unknown element stays text: " << shown;
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*preview.widget(), ScreenshotFolder() / "message_preview_ems.png"));

  // Going back to an SMS drops the viewer and uncovers the text control again; the viewer pointer
  // taken above must not be used from here on.
  Focus(sms);
  EXPECT_EQ(preview.GetViewer(), nullptr) << "an SMS has no viewer";
  EXPECT_TRUE(preview.Control(msgpreview::kText).isVisible());
  EXPECT_EQ(Shown(msgpreview::kText), "plain");
}

}  // namespace
}  // namespace dravinsel::uitest
