// The received and sent messages' lists on a real document: the order of
// every sort column, mode and direction, the rows each list shows and what
// they draw, and every command as what it queues in the document and asks of
// the synchronisation manager and the composers (a recording host).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <functional>
#include <map>
#include <sstream>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchangeui/ExchangeClipboard.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/messages/MessageListSort.h"
#include "phonemanager/ui/messages/MessageRecList.h"
#include "phonemanager/ui/messages/MessageSendList.h"
#include "phonemanager/ui/messages/StoreTemplateDlg.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/text/Conversion.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::uitest {
namespace {

using namespace plat::ui;

// The tests add seconds or days to this base, so a larger offset means a newer message and an
// earlier row in the default order.
constexpr std::time_t kMessageListDay = 1700000000;  // 14 Nov 2023

// What the lists asked of the program, in order.
class RecordingMessageHost : public IMessageListHost {
 public:
  // A copy of what a composer was given, with each recipient flattened to "name<number>"; a number
  // without a name reads "<+3361>".
  struct Opened {
    bool ems;
    std::string caption;
    std::string text;
    std::vector<std::string> recipients;
  };
  // What the composer does with the composition: by default the user
  // presses OK and the message goes to the recipients it was given.
  std::function<int(MessageComposition&)> composer = [](MessageComposition& c) {
    // An empty composition gets a text here, because the document does not keep a draft without
    // one (see the resend test).
    const std::string text = c.text.empty() ? "typed" : c.text;
    c.message.SetTextAndEncoding(&text);
    // Action 1 is "to send and save" in the picture table further down; the reply test counts the
    // queued messages by it.
    c.message.pendingAction = 1;
    for (const auto& r : c.recipients) c.recipientNumbers.push_back(r->GetNumber());
    // 1 stands for OK. The tests use 2 and -1 for a composer that ends without queueing anything.
    return 1;
  };

  int RunComposer(MessageComposition& c) override {
    // Recorded before the composer runs, so the entry shows what the list passed in even if the
    // composer changes the composition or throws.
    Opened opened{c.ems, c.caption, c.text, {}};
    for (const auto& r : c.recipients) opened.recipients.push_back(r->GetName() + "<" + r->GetNumber() + ">");
    composers.push_back(opened);
    return composer(c);
  }
  void Synchronize(int category) override { calls.push_back("sync" + std::to_string(category)); }
  void RemoveMultipartGroup(int key, int memory) override {
    calls.push_back("drop-group" + std::to_string(memory) + ":" + std::to_string(key));
  }
  std::vector<int> GetMultipartPositions(int key, int memory) override {
    // The map's key is (memory, key), the reverse of the parameters. Looking up with find leaves
    // the map unchanged, and an unknown group gives an empty vector.
    const auto group = managerGroups.find({memory, key});
    return group != managerGroups.end() ? group->second : std::vector<int>{};
  }
  void Dial(CContactNumber& entry) override { calls.push_back("dial " + entry.GetName() + "<" + entry.GetNumber() + ">"); }
  // Memory 1 is the SIM; every other value is answered with the phone's flag.
  bool HasFreeSmsSlot(int memory) override { return memory == 1 ? simRoom : phoneRoom; }
  bool IsInfoPanelShown() override { return panelShown; }
  void ShowInfoPanel() override { calls.push_back("show-panel"); }
  void SendCommand(unsigned id) override { calls.push_back("command " + std::to_string(id)); }
  void RearmMemoryFullWarning() override { calls.push_back("rearm"); }
  void ReportEmsFailure(std::string_view place, std::string_view what) override {
    calls.push_back("ems-failure " + std::string(place) + ": " + std::string(what));
  }
  std::filesystem::path ProgramFolder() override { return {}; }
  plat::ui::Window* MenuOwner() override { return nullptr; }

  std::vector<Opened> composers;
  std::vector<std::string> calls;
  std::map<std::pair<int, int>, std::vector<int>> managerGroups;  // (memory, key): the parts' positions
  bool simRoom = true;
  bool phoneRoom = true;
  bool panelShown = true;
};

// The document's views: both lists refill when the messages change.
class MessageListViews : public IDocumentViews {
 public:
  void Refresh(DocumentPart part) override {
    if (part != DocumentPart::Messages) return;
    // These are plain pointers without ownership: a list has to be taken out of `lists` before it
    // is destroyed, or the next refresh would call into a dead object.
    for (CMessageList* list : lists) {
      if (list != nullptr) list->Refresh();
    }
  }
  std::vector<CMessageList*> lists;
};

// Each test builds its messages in a real document and then the list it needs. The fakes the
// document is given, `sync` and `views`, are members declared before it and so outlive it.
class MessageListTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)EnsureQtApplication();
    document = std::make_unique<CGSMSyncDoc>(&sync, nullptr, &views);
    host = std::make_unique<ListHostView>(document.get(), 760, 260);
  }
  void TearDown() override {
    // The order matters: first the views forget the lists, so that nothing refreshes them any
    // more, then the lists go before the window they were created in, and the document goes last
    // because the window was given a pointer to it.
    views.lists.clear();
    received.reset();
    sent.reset();
    host.reset();
    document.reset();
    DataRootFixture::TearDown();
  }

  // The document owns the record; the reference ends when the message is deleted or replaced.
  // Computer messages (memory 0) are added with position -1, as they have no place in the phone.
  CMessageRecord& Add(int memory, int position, int status, const std::string& text, const std::string& number,
                      std::time_t time) {
    return document->AddMessage(test::SampleMessage(memory, position, status, text, number, time));
  }
  template <class List>
  List& Make(std::unique_ptr<List>& list) {
    // Assigning here destroys an earlier list of the same kind, so `views.lists` has to be cleared
    // before a second call.
    list = std::make_unique<List>();
    // The host is set before the list is created and filled, so it is there for whatever the list
    // asks of it.
    list->SetHost(&programHost);
    EXPECT_TRUE(list->Create(*host, 0));
    list->MoveWindow(0, 0, host->Widget().width(), host->Widget().height());
    host->Widget().show();
    // From here on a change of the document's messages refills this list without help from the
    // test.
    views.lists.push_back(list.get());
    list->Fill();
    PumpWaitingMessages();
    return *list;
  }
  CMessageRecList& Received() { return Make(received); }
  CMessageSendList& Sent() { return Make(sent); }
  static void Select(CMessageList& list, std::initializer_list<const CMessageRecord*> messages) {
    // Starts from nothing selected, so the selection is exactly the messages given.
    list.ClearStateOfSelected(LVIS_SELECTED | LVIS_FOCUSED);
    for (const CMessageRecord* m : messages) {
      const int row = list.FindRow(m);
      // FindRow gives -1 for a message the list does not show. The assertion ends only this
      // helper, not the calling test.
      ASSERT_GE(row, 0) << m->text();
      (void)list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
  }
  // The texts of the rows, in the list's order.
  static std::string Rows(const CMessageList& list) {
    // Joins the texts with single spaces, so the rows of "read" and "unread" come out as "read
    // unread".
    std::string out;
    for (int row = 0; row < list.GetItemCount(); ++row) out += (row == 0 ? "" : " ") + list.GetMessage(row)->text();
    return out;
  }

  test::FakeDocumentSync sync;
  MessageListViews views;
  RecordingMessageHost programHost;
  std::unique_ptr<CGSMSyncDoc> document;
  std::unique_ptr<ListHostView> host;
  std::unique_ptr<CMessageRecList> received;
  std::unique_ptr<CMessageSendList> sent;
};

// --- order -------------------------------------------------------------------

// Six messages of both lists' kinds: label = text.
struct MessageSortSample {
  std::vector<std::unique_ptr<CMessageRecord>> records;
  MessageSortSample() {
    // `day` is an offset from the base day. A phone or SIM message gets its index in the sample as
    // position, which keeps the positions distinct.
    auto add = [this](const char* text, int memory, int status, int action, const char* number, std::time_t day) {
      auto m = test::SampleMessage(memory, memory == 0 ? -1 : static_cast<int>(records.size()), status, text, number,
                                   kMessageListDay + day * 86400);
      m->pendingAction = action;
      records.push_back(std::move(m));
    };
    add("unreadSim", 1, 0, 0, "+336002", 3);
    add("readPc", 0, 1, 0, "+336001", 1);
    add("readSim", 1, 1, 0, "+336003", 4);
    add("pendingPc", 0, 1, 7, "+336001", 2);
    add("unreadPhone", 2, 0, 0, "+336002", 5);
    add("draft", 0, 2, 0, "+336004", 0);
    add("sentPhone", 2, 3, 0, "+336001", 6);
  }
  [[nodiscard]] std::string Sorted(const MessageSortKeys& keys) const {
    std::vector<const CMessageRecord*> order;
    for (const auto& r : records) order.push_back(r.get());
    // The sort is stable, so messages that compare equal would keep the order in which they were
    // added and the result stays the same on every run.
    std::stable_sort(order.begin(), order.end(), [&keys](const CMessageRecord* a, const CMessageRecord* b) {
      return CompareMessages(*a, *b, keys) < 0;
    });
    std::string out;
    for (const CMessageRecord* r : order) out += (out.empty() ? "" : " ") + r->text();
    return out;
  }
};

TEST(MessageListSortTest, EveryColumnModeAndDirection) {
  const MessageSortSample sample;
  // The keys are, in order: column, date direction, number direction, text direction, type mode,
  // received. Type modes change both the categories' order and the storages' order inside them:
  // mode 0 has computer, SIM, phone; mode 1 SIM, computer, phone; mode 2 phone, SIM, computer;
  // mode 3 phone, computer, SIM. So in mode 0 the unread ones run draft (computer), unreadSim,
  // then sentPhone (day 6) before unreadPhone (day 5).
  struct Case {
    MessageSortKeys keys;
    const char* order;
  } const cases[] = {
      // Received list: 0 not read (what is not read counts so, a draft too),
      // 1 read, 2 pending; within a category by storage, then by date.
      {{msgsortcol::kType, 0, 0, 0, 0, true}, "draft unreadSim sentPhone unreadPhone readPc readSim pendingPc"},
      {{msgsortcol::kType, 0, 0, 0, 1, true}, "readSim readPc unreadSim draft sentPhone unreadPhone pendingPc"},
      {{msgsortcol::kType, 0, 0, 0, 2, true}, "pendingPc readSim readPc sentPhone unreadPhone unreadSim draft"},
      {{msgsortcol::kType, 0, 0, 0, 3, true}, "pendingPc sentPhone unreadPhone draft unreadSim readPc readSim"},
      // Sent list: 0 stored not sent, 1 the others.
      {{msgsortcol::kType, 0, 0, 0, 0, false}, "draft readPc readSim unreadSim sentPhone unreadPhone pendingPc"},
      // Date: newest first, then oldest first.
      {{msgsortcol::kDate, 0, 0, 0, 0, true}, "sentPhone unreadPhone readSim unreadSim pendingPc readPc draft"},
      {{msgsortcol::kDate, 1, 0, 0, 0, true}, "draft readPc pendingPc unreadSim readSim unreadPhone sentPhone"},
      // Number: ascending, descending; equal numbers by date.
      {{msgsortcol::kNumber, 0, 0, 0, 0, true}, "sentPhone pendingPc readPc unreadPhone unreadSim readSim draft"},
      {{msgsortcol::kNumber, 1, 1, 0, 0, true}, "draft readSim unreadSim unreadPhone readPc pendingPc sentPhone"},
      // Text, byte order both ways.
      {{msgsortcol::kText, 0, 0, 0, 0, true}, "draft pendingPc readPc readSim sentPhone unreadPhone unreadSim"},
      {{msgsortcol::kText, 0, 0, 1, 0, true}, "unreadSim unreadPhone sentPhone readSim readPc pendingPc draft"},
  };
  // Every row sorts the same unchanged sample, so the rows do not depend on each other.
  for (const Case& c : cases) {
    EXPECT_EQ(sample.Sorted(c.keys), c.order) << "column " << c.keys.column << " mode " << c.keys.typeMode
                                              << " received " << c.keys.received;
  }
}

TEST(MessageListSortTest, EqualDatesCompareEqualAndTiesFallBackToTheDate) {
  auto a = test::SampleMessage(0, -1, 1, "same", "+3361", kMessageListDay);
  auto b = test::SampleMessage(0, -1, 1, "same", "+3361", kMessageListDay);
  // One minute older and otherwise the same, so only the date can separate it from the other two.
  auto older = test::SampleMessage(0, -1, 1, "same", "+3361", kMessageListDay - 60);
  // Both directions and both argument orders have to give 0: a comparison that put each of two
  // equal messages before the other would break the sort's ordering rules.
  for (const int direction : {0, 1}) {
    EXPECT_EQ(CompareMessagesByDate(*a, *b, direction), 0);
    EXPECT_EQ(CompareMessagesByDate(*b, *a, direction), 0);
  }
  for (const int column : {msgsortcol::kType, msgsortcol::kNumber, msgsortcol::kText}) {
    // Default keys mean newest first, so the newer message compares as less; turning only the date
    // direction reverses the tie on every column.
    MessageSortKeys keys;
    keys.column = column;
    EXPECT_LT(CompareMessages(*a, *older, keys), 0) << "newest first, column " << column;
    keys.dateDirection = 1;
    EXPECT_GT(CompareMessages(*a, *older, keys), 0) << "oldest first, column " << column;
    EXPECT_EQ(CompareMessages(*a, *b, keys), 0) << column;
  }
}

TEST_F(MessageListTest, ClicksOnTheTypeHeaderCycleItsPictureAndTheOrder) {
  Add(1, 1, 0, "unread", "+3361", kMessageListDay);
  Add(0, -1, 1, "read", "+3362", kMessageListDay + 10);
  Add(0, -1, 1, "pending", "+3363", kMessageListDay + 20).pendingAction = 1;
  CMessageRecList& list = Received();
  // Picture 0 marks the date column before any click, and -1 means a column shows no picture.
  EXPECT_EQ(list.GetColumnImage(1), 0) << "the date column is the default sort";
  EXPECT_EQ(Rows(list), "pending read unread");
  struct Step {
    int image;
    const char* order;
  } const steps[] = {{1, "unread read pending"},
                     {2, "read unread pending"},
                     {3, "pending read unread"},
                     {4, "pending unread read"},
                     {1, "unread read pending"}};
  // Each click moves to the next type mode, shown as picture mode + 1: mode 0 gives 1 and mode 3
  // gives 4. The fifth click wraps round to the first mode.
  for (const Step& s : steps) {
    ListViewNotify click;
    click.iSubItem = 0;
    (void)list.OnColumnClick(click);
    EXPECT_EQ(list.GetColumnImage(0), s.image);
    EXPECT_EQ(Rows(list), s.order) << "image " << s.image;
    EXPECT_EQ(list.GetColumnImage(1), -1) << "the old sort column loses its mark";
  }
  // The first click only makes the date the sort column again; the second one turns its direction,
  // so the oldest message comes first.
  ListViewNotify date;
  date.iSubItem = 1;
  (void)list.OnColumnClick(date);
  (void)list.OnColumnClick(date);
  EXPECT_EQ(list.GetColumnImage(1), 6) << "descending";
  EXPECT_EQ(Rows(list), "unread read pending");
}

TEST_F(MessageListTest, SortKeysAndWidthsAreRememberedPerList) {
  CMessageRecList& rec = Received();
  // Naming a column for the first time selects it, and naming it again turns it: the number ends
  // up descending. The same two calls on the type column leave it in mode 1.
  rec.SortByColumn(msgsortcol::kNumber);
  rec.SortByColumn(msgsortcol::kNumber);
  rec.SortByColumn(msgsortcol::kType);
  rec.SortByColumn(msgsortcol::kType);
  (void)rec.SetColumnWidth(3, 333);
  // The width is taken when a row draws its cell.
  Add(0, -1, 1, "text", "+3361", kMessageListDay);
  rec.Refresh();
  // Drawing into a recording device is enough to make the list take over the new width; nothing
  // has to appear on the screen.
  RecordingDC dc;
  Rect bounds;
  ASSERT_TRUE(rec.GetItemRect(0, bounds, LVIR_BOUNDS));
  DrawItemStruct item{dc, 0, 0, bounds, rec.GetItemData(0)};
  rec.DrawItem(item);
  // The list is destroyed before the profile is read, so anything it stores at its end is there
  // too. The views drop their pointer first.
  views.lists.clear();
  received.reset();
  CAppProfile profile;
  // -5 is a default that no setting takes, so getting it back means the key was never written, as
  // the sent list's key shows below.
  EXPECT_EQ(profile.GetProfileInt("Settings", "SortRecMsg", -5), msgsortcol::kType);
  EXPECT_EQ(profile.GetProfileInt("Settings", "SortRecMsgNumber", -5), 1);
  EXPECT_EQ(profile.GetProfileInt("Settings", "SortRecMsgType", -5), 1);
  EXPECT_EQ(profile.GetProfileInt("Settings", "dxMessageRecTitle", -5), 333);
  EXPECT_EQ(profile.GetProfileInt("Settings", "SortSendMsg", -5), -5) << "the sent list's keys are its own";
  // A new list has to start from the stored keys. The number direction is kept although the type
  // is the sort column.
  CMessageRecList& again = Received();
  const MessageSortKeys keys = again.SortKeys();
  EXPECT_EQ(keys.column, msgsortcol::kType);
  EXPECT_EQ(keys.typeMode, 1);
  EXPECT_EQ(keys.numberDirection, 1);
  EXPECT_EQ(again.GetColumnWidth(3), 333);
  // Picture 2 belongs to type mode 1.
  EXPECT_EQ(again.GetColumnImage(0), 2);
}

// --- rows --------------------------------------------------------------------

TEST_F(MessageListTest, EachListShowsItsMessagesAndAFurtherPartIsInNeither) {
  Add(1, 1, 0, "unread", "+3361", kMessageListDay);
  Add(1, 2, 1, "read", "+3362", kMessageListDay + 1);
  Add(0, -1, 2, "draft", "+3363", kMessageListDay + 2);
  Add(2, 3, 3, "sent", "+3364", kMessageListDay + 3);
  Add(1, 4, 4, "further part", "+3361", kMessageListDay + 4);
  // Status 0 and 1 go to the received list, 2 and 3 to the sent one; 4, a further part of a longer
  // message, is left out of both.
  EXPECT_EQ(Rows(Received()), "read unread");
  EXPECT_EQ(Rows(Sent()), "sent draft");
  EXPECT_EQ(received->GetColumnText(2), "Sender");
  EXPECT_EQ(sent->GetColumnText(2), "Recipient");
  EXPECT_EQ(sent->GetColumnText(0) + "|" + sent->GetColumnText(1) + "|" + sent->GetColumnText(3),
            "Type|Date / Time|Message");
  // The cell texts serve the type-ahead search: six characters first.
  EXPECT_EQ(received->GetItemText(0, 0), "read");
  EXPECT_EQ(received->GetItemText(0, 2), "+3362");
}

TEST(MessageListImagesTest, StoragePendingStateAndDelivery) {
  // The first picture shows the storage until an action is pending, which then takes its place; a
  // result text makes it the variant with status. The second is 7 + status for a plain message, so
  // a read one gives 8. Delivery counts only for a sent message with a reference: 0 gives 26, 0x60
  // gives 27, 255 gives 28 and 0x01 gives 29. A status report shows 15 whatever its read state.
  struct Case {
    const char* what;
    int memory, status, kind, action, reference, delivery, statusText;
    int first, second;
  } const cases[] = {
      {"unread on the SIM", 1, 0, 0, 0, -1, 255, 0, msgimage::kSim, 7},
      {"read in the phone", 2, 1, 0, 0, -1, 255, 0, msgimage::kPhone, 8},
      {"draft on the computer", 0, 2, 0, 0, -1, 255, 0, msgimage::kComputer, 9},
      {"sent without report", 0, 3, 0, 0, -1, 255, 0, msgimage::kComputer, 10},
      {"to send and save", 0, 2, 0, 1, -1, 255, 0, msgimage::kPending, 11},
      {"to send only", 0, 2, 0, 2, -1, 255, 0, msgimage::kPending, 12},
      {"to store and send", 0, 2, 0, 3, -1, 255, 0, msgimage::kPending, 13},
      {"to store", 0, 2, 0, 4, -1, 255, 0, msgimage::kPending, 4},
      {"to remove from the phone", 1, 1, 0, 6, -1, 255, 0, msgimage::kPending, 18},
      {"to delete, with its result", 1, 1, 0, 7, -1, 255, 23016, msgimage::kPendingWithStatus, 18},
      {"a status report", 1, 0, 4, 0, 5, 0, 0, msgimage::kSim, 15},
      {"delivered", 0, 3, 0, 0, 5, 0, 0, msgimage::kComputer, 26},
      {"being transferred", 0, 3, 0, 0, 5, 255, 0, msgimage::kComputer, 28},
      {"not delivered", 0, 3, 0, 0, 5, 0x60, 0, msgimage::kComputer, 27},
      {"delivery pending", 0, 3, 0, 0, 5, 0x01, 0, msgimage::kComputer, 29},
  };
  for (const Case& c : cases) {
    auto m = test::SampleMessage(c.memory, 1, c.status, "t", "+331", kMessageListDay);
    m->kind = c.kind;
    m->pendingAction = c.action;
    m->messageReference = c.reference;
    // The record keeps the delivery status in one unsigned byte, so 255 in the table fits exactly.
    m->deliveryStatus = static_cast<std::uint8_t>(c.delivery);
    m->statusTextId = c.statusText;
    const MessageRowImages images = MessageImagesOf(*m);
    EXPECT_EQ(images.first, c.first) << c.what;
    EXPECT_EQ(images.second, c.second) << c.what;
  }
}

TEST_F(MessageListTest, ARowDrawsItsPicturesTheContactsNameAndTheFirstLine) {
  CContact& unnamed = document->GetUnassignedNumbersEntry();
  // The number is filed under the entry for unassigned numbers, yet its own name "Odile" is what
  // the row has to show.
  unnamed.AddNumber("Odile", "+33611223344", 1, 4, 1);
  Add(1, 1, 1, "Hello\r\nsecond line", "+33611223344", kMessageListDay);
  Add(1, 2, 1, "", "+33699999999", kMessageListDay - 10);
  CMessageRecList& list = Received();
  RecordingDC dc;
  Rect bounds;
  ASSERT_TRUE(list.GetItemRect(0, bounds, LVIR_BOUNDS));
  // The item data comes from the list itself, as it would when the control asks for a row to be
  // drawn.
  DrawItemStruct first{dc, 0, 0, bounds, list.GetItemData(0)};
  list.DrawItem(first);
  ASSERT_EQ(dc.pictures.size(), 2u) << "storage and state";
  Rect typeCell;
  ASSERT_TRUE(list.GetSubItemRect(0, 1, LVIR_BOUNDS, typeCell));
  EXPECT_EQ(dc.pictures[1].x - dc.pictures[0].x, 20);
  // One text for each column after the pictures: date, correspondent, message.
  ASSERT_EQ(dc.texts.size(), 3u);
  EXPECT_EQ(dc.texts[1].text, "Odile") << "the address book's name for the number";
  EXPECT_EQ(dc.texts[2].text, "Hello [...]") << "the first line, marked as having more";
  Rect textCell;
  ASSERT_TRUE(list.GetSubItemRect(0, 3, LVIR_BOUNDS, textCell));
  // The text starts 6 pixels inside its cell.
  EXPECT_EQ(dc.texts[2].rect.left, textCell.left + 6);
  // A highlighted row's pictures are blended with the highlight colour.
  const QImage plain = dc.pictures[0].image;
  // Clearing the recording makes the counts and indexes below belong to the next row drawn alone.
  dc.Clear();
  DrawItemStruct selected{dc, 0, ODS_SELECTED, bounds, list.GetItemData(0)};
  list.DrawItem(selected);
  ASSERT_EQ(dc.pictures.size(), 2u);
  // Highlighting changes the pixels but must not change the picture's size.
  EXPECT_NE(dc.pictures[0].image, plain);
  EXPECT_EQ(dc.pictures[0].image.size(), plain.size());
  dc.Clear();
  ASSERT_TRUE(list.GetItemRect(1, bounds, LVIR_BOUNDS));
  DrawItemStruct second{dc, 1, 0, bounds, list.GetItemData(1)};
  list.DrawItem(second);
  ASSERT_EQ(dc.texts.size(), 3u);
  EXPECT_EQ(dc.texts[1].text, "+33699999999") << "no entry: the number";
  // An empty message still gets a visible text in its row.
  EXPECT_EQ(dc.texts[2].text, "<No title>");
}

// --- delete and remove -------------------------------------------------------

TEST_F(MessageListTest, DeletingAComputerMessageRemovesItAtOnceWithoutSynchronising) {
  CMessageRecord& keep = Add(0, -1, 1, "keep", "+3361", kMessageListDay);
  CMessageRecord& gone = Add(0, -1, 1, "gone", "+3362", kMessageListDay + 5);
  CMessageRecList& list = Received();
  Select(list, {&gone});
  nuvtest::UiDriver ui;
  // The answer has to be queued before the command, because the box is shown and closed inside
  // OnDelete.
  ui.AnswerNextMessageBox(IDNO);
  list.OnDelete();
  EXPECT_EQ(document->messages().size(), 2u) << "No keeps everything";
  ui.AnswerNextMessageBox(IDYES);
  list.OnDelete();
  ASSERT_EQ(ui.MessageBoxes().size(), 2u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Are you sure you want to delete the selected messages?");
  // The mask keeps the button, icon and default button bits and ignores other flags. The second
  // button, No, is the default, so pressing Enter does not delete.
  EXPECT_EQ(ui.MessageBoxes()[0].style & 0xFFF, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  // `gone` no longer refers to a living record from here on.
  ASSERT_EQ(document->messages().size(), 1u);
  EXPECT_EQ(document->messages()[0].get(), &keep);
  EXPECT_EQ(Rows(list), "keep");
  // A failure message is evaluated only when the check fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(programHost.calls.empty()) << programHost.calls.front();
  EXPECT_TRUE(document->AreMessagesModified());
  EXPECT_EQ(list.GetFocusedMessage(), &keep) << "the nearest row is selected";
}

TEST_F(MessageListTest, DeletingASimMessageMarksEveryPartOfItsGroupAndSynchronises) {
  nuvtest::TempDir dir;
  // 150 + 60 = 210 characters are more than the 160 of a single GSM message, so the encoder has to
  // split them into two parts.
  const std::vector<std::string> parts = test::GammuDeliverParts(dir, std::string(150, 'A') + std::string(60, 'B'));
  ASSERT_EQ(parts.size(), 2u);
  // The raw parts are at positions 5 and 8, the same as the two records below; that is how the
  // parts and the records are matched.
  const RawPdu pdus[] = {{parts[0], 5, 1}, {parts[1], 8, 1}};
  document->AddPdus(1, pdus);
  auto first = test::SampleMessage(1, 5, 1, "part one", "+33612345678", kMessageListDay);
  first->kind = 1;
  auto second = test::SampleMessage(1, 8, 1, "part two", "+33612345678", kMessageListDay);
  second->kind = 1;
  CMessageRecord& a = document->AddMessage(std::move(first));
  CMessageRecord& b = document->AddMessage(std::move(second));
  CMessageRecord& other = Add(1, 9, 1, "another", "+3369", kMessageListDay + 1);
  // One message comes out of the two parts. The expected row is therefore built from the text `a`
  // has after decoding and not from "part one".
  ASSERT_EQ(document->DecodePdus(1), 1);
  CMessageRecList& list = Received();
  EXPECT_EQ(Rows(list), "another " + a.text()) << "the second part is hidden";
  Select(list, {&a});
  nuvtest::UiDriver ui;
  ui.AnswerNextMessageBox(IDYES);
  list.OnDelete();
  // Action 7 marks a message for deletion; the record stays until the phone has been synchronised.
  EXPECT_EQ(a.pendingAction, 7);
  EXPECT_EQ(b.pendingAction, 7) << "the hidden part goes with its message";
  EXPECT_EQ(other.pendingAction, 0);
  EXPECT_TRUE(document->GetPduArray(1)->empty()) << "the raw copies of both parts are dropped";
  // The group is dropped under its first part's position, 5, and one synchronisation serves both
  // parts.
  EXPECT_EQ(programHost.calls, (std::vector<std::string>{"drop-group1:5", "sync5"}));
  EXPECT_EQ(document->messages().size(), 3u) << "the records wait for the phone";
}

// A profile read from the phone knows its groups from the manager's table
// only: those parts go with their message too.
TEST_F(MessageListTest, TheManagersGroupOfAMessageReadFromThePhoneGoesWithIt) {
  CMessageRecord& first = Add(2, 2, 1, "whole text", "+3361", kMessageListDay);
  CMessageRecord& further = Add(2, 5, 4, "part two", "+3361", kMessageListDay);
  CMessageRecord& other = Add(2, 6, 1, "other", "+3362", kMessageListDay);
  // The only place where these two records are tied together: no raw copies are added to the
  // document in this test. Position 6 is not in the group, so the message there must stay
  // unmarked.
  programHost.managerGroups[{2, 2}] = {2, 5};
  CMessageRecList& list = Received();
  Select(list, {&first});
  list.OnRemoveFromPhone();
  EXPECT_EQ(first.pendingAction, 6);
  EXPECT_EQ(further.pendingAction, 6);
  EXPECT_EQ(other.pendingAction, 0);
  // The group is dropped before the synchronisation is asked for, and the warning is armed again
  // last.
  EXPECT_EQ(programHost.calls, (std::vector<std::string>{"drop-group2:2", "sync5", "rearm"}));
}

TEST_F(MessageListTest, RemovingFromThePhoneMarksWithoutAskingAndRearmsTheWarning) {
  CMessageRecord& sim = Add(1, 3, 1, "sim", "+3361", kMessageListDay);
  CMessageRecord& pc = Add(0, -1, 1, "pc", "+3362", kMessageListDay + 1);
  CMessageRecList& list = Received();
  // With only a computer message selected nothing may be asked of the host, not even to arm the
  // warning again.
  Select(list, {&pc});
  list.OnRemoveFromPhone();
  EXPECT_TRUE(programHost.calls.empty()) << "nothing of the phone was selected";
  // In a mixed selection the computer message is passed over: it keeps action 0 and is not deleted
  // either.
  Select(list, {&sim, &pc});
  list.OnRemoveFromPhone();
  // Action 6 is removal from the phone, as against 7 for a deletion; the record is still in the
  // document afterwards.
  EXPECT_EQ(sim.pendingAction, 6);
  EXPECT_EQ(pc.pendingAction, 0);
  EXPECT_EQ(document->messages().size(), 2u);
  EXPECT_EQ(programHost.calls, (std::vector<std::string>{"drop-group1:3", "sync5", "rearm"}));
}

// --- store, save, call, copy -------------------------------------------------

TEST_F(MessageListTest, StoreInThePhoneQueuesTheSelectionInTheMemoryChosenInDialog193) {
  CMessageRecord& draft = Add(0, -1, 2, "model", "+3361", kMessageListDay);
  CMessageRecord& other = Add(0, -1, 2, "other", "+3362", kMessageListDay + 1);
  // With the SIM full, the dialog is left with a single choice.
  programHost.simRoom = false;
  CMessageSendList& list = Sent();
  Select(list, {&draft});
  nuvtest::UiDriver ui;
  ui.RunModal([&] { list.OnStoreInPhone(); return 0; },
              [&] {
                EXPECT_EQ(ui.Active().templateId(), 193u);
                auto& combo = static_cast<QComboBox&>(ui.Control(1148));
                // Checked as fatal because the next line reads the first entry.
                ASSERT_EQ(combo.count(), 1);
                EXPECT_EQ(combo.itemText(0).toStdString(), "Phone memory only") << "only the memory with room";
                ui.Click(IDOK);
              });
  // Action 4 means "to store", and the choice 3 comes from the entry "Phone memory only". The
  // unselected draft stays at 0.
  EXPECT_EQ(draft.pendingAction, 4);
  EXPECT_EQ(draft.storageChoice, 3);
  EXPECT_EQ(other.pendingAction, 0);
  EXPECT_EQ(programHost.calls, std::vector<std::string>{"sync5"});
  // Forgets the first run's synchronisation, so the empty log below proves that Cancel asks for
  // nothing.
  programHost.calls.clear();
  Select(list, {&other});
  ui.RunModal([&] { list.OnStoreInPhone(); return 0; }, [&] { ui.Click(IDCANCEL); });
  EXPECT_EQ(other.pendingAction, 0);
  EXPECT_TRUE(programHost.calls.empty());
}

TEST_F(MessageListTest, CallDialsTheAddressBookEntryOrAnUnknownAddress) {
  document->GetUnassignedNumbersEntry().AddNumber("Odile", "+33611223344", 1, 4, 1);
  CMessageRecord& known = Add(1, 1, 1, "a", "+33611223344", kMessageListDay);
  CMessageRecord& unknown = Add(1, 2, 1, "b", "+33655555555", kMessageListDay + 1);
  // A message without a number has nothing to dial and is skipped without a call.
  CMessageRecord& empty = Add(1, 3, 1, "c", "", kMessageListDay + 2);
  CMessageRecList& list = Received();
  Select(list, {&known, &unknown, &empty});
  list.OnCallCorrespondent();
  // Sorted so that the test does not fix the order of the dialling; "<" comes before "O", which
  // puts the unknown address first.
  std::vector<std::string> dials = programHost.calls;
  std::sort(dials.begin(), dials.end());
  EXPECT_EQ(dials, (std::vector<std::string>{"dial <Unknown address><+33655555555>", "dial Odile<+33611223344>"}));
}

TEST_F(MessageListTest, CopyPutsTheReportsOnTheClipboard) {
  // Connects the document to the real clipboard, which the test then reads back.
  document->SetClipboardWriter(SystemClipboardWriter());
  CMessageRecord& a = Add(1, 1, 1, "first text", "+3361", kMessageListDay);
  CMessageRecord& b = Add(1, 2, 1, "second text", "+3362", kMessageListDay + 1);
  CMessageRecList& list = Received();
  QGuiApplication::clipboard()->setText("before");
  // The list may have selected a row by itself when it was filled, so the selection is cleared
  // explicitly.
  list.ClearStateOfSelected(LVIS_SELECTED | LVIS_FOCUSED);
  list.OnCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before") << "nothing selected, nothing copied";
  Select(list, {&a, &b});
  list.OnCopy();
  // The reports are in the ANSI code page while the clipboard's text is read as UTF-8, hence the
  // conversion. `b` is one second newer and so comes first.
  const std::string expected = plat::AnsiToUtf8(b.FormatReport() + a.FormatReport());
  std::string copied = QGuiApplication::clipboard()->text().toStdString();
  EXPECT_EQ(copied, expected) << "in the rows' order, newest first";
  EXPECT_NE(copied.find("second text"), std::string::npos);
}

// --- composers ---------------------------------------------------------------

TEST_F(MessageListTest, ReplyOpensOneComposerPerMessageOfItsKindToItsSender) {
  document->GetUnassignedNumbersEntry().AddNumber("Odile", "+33611223344", 1, 4, 1);
  CMessageRecord& sms = Add(1, 1, 1, "an sms", "+33611223344", kMessageListDay + 2);
  CMessageRecord& ems = Add(1, 2, 1, "an ems", "+33622222222", kMessageListDay + 1);
  // The sample is turned into an EMS after it was added; the list reads the record only when the
  // reply is made.
  ems.kind = 1;
  ems.ems = true;
  CMessageRecord& third = Add(1, 3, 1, "third", "+33633333333", kMessageListDay);
  CMessageRecList& list = Received();
  Select(list, {&sms, &ems, &third});
  // The result counts the messages replied to with OK, not the composers opened: a cancelled one
  // gives 0 in the next test.
  EXPECT_EQ(list.Reply(), 3);
  ASSERT_EQ(programHost.composers.size(), 3u) << "three composers, one after the other";
  const auto& c = programHost.composers;
  EXPECT_FALSE(c[0].ems);
  EXPECT_EQ(c[0].caption, "Reply");
  EXPECT_EQ(c[0].text, "an sms");
  EXPECT_EQ(c[0].recipients, std::vector<std::string>{"Odile<+33611223344>"}) << "the address book's entry";
  EXPECT_TRUE(c[1].ems) << "an EMS is answered in the EMS composer";
  // Without an address book entry the recipient has an empty name and just the number.
  EXPECT_EQ(c[1].recipients, std::vector<std::string>{"<+33622222222>"});
  EXPECT_FALSE(c[2].ems);
  EXPECT_EQ(programHost.calls, (std::vector<std::string>{"sync5", "sync5", "sync5"}));
  // The originals keep action 0, so only the three new messages are counted.
  int queued = 0;
  for (const auto& m : document->messages()) queued += m->pendingAction == 1 ? 1 : 0;
  EXPECT_EQ(queued, 3);
  // The sent list is created only now and still shows the replies, so they were added to the
  // document itself.
  EXPECT_EQ(Sent().GetItemCount(), 3) << "the replies are in the sent list";
}

TEST_F(MessageListTest, ACancelledOrFailedComposerQueuesNothing) {
  CMessageRecord& sms = Add(1, 1, 1, "an sms", "+3361", kMessageListDay);
  CMessageRecList& list = Received();
  Select(list, {&sms});
  // Any result other than 1 must leave the document alone, whether the user cancelled (2) or the
  // dialog could not run (-1).
  for (const int result : {2, -1}) {
    programHost.composer = [result](MessageComposition&) { return result; };
    EXPECT_EQ(list.Reply(), 0);
  }
  EXPECT_EQ(document->messages().size(), 1u);
  EXPECT_TRUE(programHost.calls.empty());
  // An EMS composer that throws is reported and ends as a cancel.
  sms.kind = 1;
  // The return type is written out because a body that only throws would be deduced as void and
  // would not fit the host's int function.
  programHost.composer = [](MessageComposition&) -> int { throw std::runtime_error("no picture library"); };
  EXPECT_EQ(list.Reply(), 0);
  // The whole log is this one report: the exception stays inside Reply and no synchronisation
  // follows.
  EXPECT_EQ(programHost.calls,
            std::vector<std::string>{"ems-failure CMessageRecList::DisplayEMSDialog: no picture library"});
}

TEST_F(MessageListTest, ForwardJoinsTheTextsThatAreNotEmpty) {
  CMessageRecord& a = Add(1, 1, 1, "first", "+3361", kMessageListDay + 3);
  CMessageRecord& empty = Add(1, 2, 1, "", "+3362", kMessageListDay + 2);
  CMessageRecord& b = Add(1, 3, 1, "second", "+3363", kMessageListDay + 1);
  b.kind = 1;
  CMessageRecList& list = Received();
  // An empty text adds no blank line: "first", "" and "second" give "first\r\nsecond". The rows
  // run from newest to oldest, so `b` is last whenever it is selected, and its kind then decides
  // for EMS.
  struct Case {
    std::vector<const CMessageRecord*> selection;
    const char* text;
    bool ems;
  } const cases[] = {
      {{&a, &empty}, "first", false},
      {{&a, &b}, "first\r\nsecond", true},
      {{&a, &empty, &b}, "first\r\nsecond", true},
  };
  for (const Case& c : cases) {
    // Each row must open exactly one composer, so the earlier entries are removed first.
    programHost.composers.clear();
    list.ClearStateOfSelected(LVIS_SELECTED | LVIS_FOCUSED);
    for (const CMessageRecord* m : c.selection) (void)list.SetItemState(list.FindRow(m), LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.Forward(), 1);
    ASSERT_EQ(programHost.composers.size(), 1u);
    EXPECT_EQ(programHost.composers[0].text, c.text);
    EXPECT_EQ(programHost.composers[0].ems, c.ems) << "EMS when the last one selected is";
    EXPECT_EQ(programHost.composers[0].caption, "Forward");
    // The original senders must not be taken over as recipients; the user picks them.
    EXPECT_TRUE(programHost.composers[0].recipients.empty());
  }
}

TEST_F(MessageListTest, AResentDraftSavedWithoutRecipientsReplacesTheOldOne) {
  CMessageRecord& draft = Add(0, -1, 2, "draft text", "+3361", kMessageListDay);
  CMessageRecord& stored = Add(2, 4, 3, "stored text", "+3362", kMessageListDay - 5);
  CMessageSendList& list = Sent();
  // Saved again, the recipient removed by the user.
  programHost.composer = [](MessageComposition& c) {
    const std::string edited = c.text + " (edited)";
    c.message.SetTextAndEncoding(&edited);
    c.message.pendingAction = 5;
    return 1;
  };
  Select(list, {&draft});
  (void)list.Resend();
  ASSERT_EQ(programHost.composers.size(), 1u);
  EXPECT_EQ(programHost.composers[0].caption, "Resend");
  // The old draft's number is still offered to the user; it is this composer that does not take it
  // over.
  EXPECT_EQ(programHost.composers[0].recipients, std::vector<std::string>{"<+3361>"});
  EXPECT_EQ(Rows(list), "draft text (edited) stored text") << "the edited draft replaces the old one";
  // Still two records: the edited draft came in and the old one went.
  EXPECT_EQ(document->messages().size(), 2u);
  // A draft the document refuses to keep (its text emptied) does not take
  // the old one with it.
  programHost.composer = [](MessageComposition& c) {
    const std::string nothing;
    c.message.SetTextAndEncoding(&nothing);
    c.message.pendingAction = 5;
    return 1;
  };
  // `draft` refers to the record that was just replaced and must not be used any more, so its
  // successor is looked up by its text.
  const CMessageRecord* edited = nullptr;
  for (const auto& m : document->messages()) {
    if (m->text() == "draft text (edited)") edited = m.get();
  }
  ASSERT_NE(edited, nullptr);
  Select(list, {edited});
  (void)list.Resend();
  EXPECT_EQ(Rows(list), "draft text (edited) stored text") << "the draft stays when nothing replaced it";
  // The count proves both halves: the empty draft was not added and the edited one was not
  // removed.
  EXPECT_EQ(document->messages().size(), 2u);
  // Resent to a recipient, or from the phone, the earlier record stays.
  programHost.composer = RecordingMessageHost().composer;
  CMessageRecord& second = Add(0, -1, 2, "second draft", "+3363", kMessageListDay - 9);
  list.Refresh();
  for (CMessageRecord* m : {&second, &stored}) {
    Select(list, {m});
    EXPECT_EQ(list.Resend(), 1);
  }
  // Two records before, the second draft, and one new message for each of the two resends: 2 + 1 +
  // 2 = 5.
  EXPECT_EQ(document->messages().size(), 5u);
  EXPECT_NE(list.FindRow(&second), -1);
  EXPECT_NE(list.FindRow(&stored), -1);
}

TEST_F(MessageListTest, NewMessagesGoToTheDistinctNumbersOfTheSelection) {
  // Two of the three messages share +3361, which must become one recipient, in the place of its
  // first row.
  CMessageRecord& a = Add(0, -1, 3, "a", "+3361", kMessageListDay + 2);
  CMessageRecord& b = Add(0, -1, 3, "b", "+3361", kMessageListDay + 1);
  CMessageRecord& c = Add(0, -1, 3, "c", "+3362", kMessageListDay);
  CMessageSendList& list = Sent();
  Select(list, {&a, &b, &c});
  // With 1 the composer starts with the selection's numbers.
  EXPECT_EQ(list.DisplayEMSDialog(1), 1);
  ASSERT_EQ(programHost.composers.size(), 1u);
  EXPECT_TRUE(programHost.composers[0].ems);
  EXPECT_EQ(programHost.composers[0].caption, "New message");
  EXPECT_EQ(programHost.composers[0].recipients, (std::vector<std::string>{"<+3361>", "<+3362>"}));
  // Although the three messages are still selected, NewMessage passes on only the text it was
  // given and no recipient.
  EXPECT_EQ(list.NewMessage("preset", false), 1);
  EXPECT_EQ(programHost.composers[1].text, "preset");
  EXPECT_TRUE(programHost.composers[1].recipients.empty());
}

TEST_F(MessageListTest, ADoubleClickRepliesOrResendsWithThePanelShownElseShowsIt) {
  Add(1, 1, 1, "r", "+3361", kMessageListDay);
  Add(0, -1, 3, "s", "+3362", kMessageListDay);
  // An empty notification names no row, so the reaction depends on the list's kind and on whether
  // the panel is shown.
  const ListViewNotify click;
  (void)Received().OnDblClk(click);
  (void)Sent().OnDblClk(click);
  programHost.panelShown = false;
  (void)received->OnDblClk(click);
  // The command goes out through the host, a different id for each list. With the panel hidden it
  // is only brought up and no third command follows.
  EXPECT_EQ(programHost.calls, (std::vector<std::string>{"command 32818", "command 32824", "show-panel"}));
}

TEST_F(MessageListTest, TheSentListsMenuHasNoPasteAndNeitherHasMultimediaEntries) {
  CMessageRecord& m = Add(0, -1, 3, "s", "+3362", kMessageListDay);
  CMessageSendList& list = Sent();
  Select(list, {&m});
  nuvtest::UiDriver ui;
  std::vector<unsigned> ids;
  ui.RunModal(
      [&] {
        ListHitTestInfo hit;
        // A point below the header, on the first row. ShowContextMenu opens nothing for a place
        // outside the rows.
        hit.pt = {10, 30};
        list.ShowContextMenu(hit);
        return 0;
      },
      [&] {
        ASSERT_NE(ui.ActivePopup(), nullptr);
        Menu& shown = ui.ActivePopup()->menu();
        // The ids are copied while the menu is open, because the popup and its menu are not to be
        // used after Dismiss.
        for (int i = 0; i < shown.GetMenuItemCount(); ++i) ids.push_back(shown.GetMenuItemID(i));
        ui.ActivePopup()->Dismiss();
      });
  // Finding the resend command first shows that the menu really is filled, so the absences below
  // mean something.
  EXPECT_NE(std::find(ids.begin(), ids.end(), msgcmd::kResend), ids.end());
  for (const unsigned absent : {msgcmd::kPaste, msgcmd::kNewMms, msgcmd::kNewMmsForSelection}) {
    EXPECT_EQ(std::find(ids.begin(), ids.end(), absent), ids.end()) << absent;
  }
}

TEST_F(MessageListTest, ACommandChosenInTheRowsMenuIsCarriedOutByTheList) {
  CMessageRecord& m = Add(0, -1, 1, "to delete", "+3362", kMessageListDay);
  CMessageRecList& list = Received();
  Select(list, {&m});
  nuvtest::UiDriver ui;
  ui.RunModal(
      [&] {
        ListHitTestInfo hit;
        hit.pt = {10, 30};
        list.ShowContextMenu(hit);
        return 0;
      },
      [&] {
        ASSERT_NE(ui.ActivePopup(), nullptr);
        // The answer is queued before Delete is chosen, because the confirmation box comes up as
        // part of carrying the command out.
        ui.AnswerNextMessageBox(IDYES);
        EXPECT_TRUE(ui.ActivePopup()->Choose(msgcmd::kDelete));
      });
  // `m` is gone with this: a computer message is deleted at once, without waiting for the phone.
  EXPECT_TRUE(document->messages().empty());
  EXPECT_EQ(list.GetItemCount(), 0);
  // Outside the rows no menu opens.
  ListHitTestInfo outside;
  // This call runs without the driver's second callable to close a menu, so it has to return by
  // itself.
  outside.pt = {-5, -5};
  list.ShowContextMenu(outside);
}

TEST_F(MessageListTest, ScreenshotsOfBothLists) {
  // The samples cover the distinct looks of a row: named and bare numbers, unread, read, untitled,
  // cut to the first line, EMS, delivered, and with an action pending.
  document->GetUnassignedNumbersEntry().AddNumber("Odile Martin", "+33611223344", 1, 4, 1);
  Add(1, 1, 0, "Are we still on for dinner tonight?", "+33611223344", kMessageListDay + 300);
  Add(2, 2, 1, "The parcel is waiting at the post office.\r\nOpen until six.", "+33622222222", kMessageListDay + 200);
  Add(0, -1, 1, "", "+33633333333", kMessageListDay + 100);
  CMessageRecord& ems = Add(1, 3, 1, "A picture for you", "+33644444444", kMessageListDay);
  ems.kind = 1;
  Add(0, -1, 2, "Draft of the answer", "+33611223344", kMessageListDay + 400);
  CMessageRecord& delivered = Add(2, 5, 3, "See you at eight", "+33622222222", kMessageListDay + 500);
  delivered.messageReference = 7;
  delivered.deliveryStatus = 0;
  Add(0, -1, 2, "On its way to the phone", "+33633333333", kMessageListDay + 600).pendingAction = 1;
  Add(1, 6, 3, "Removed soon", "+33644444444", kMessageListDay + 700).pendingAction = 6;
  for (const bool rec : {true, false}) {
    // The two lists are of different classes, so both branches are cast to the base to give the
    // conditional one common type.
    CMessageList& list = rec ? static_cast<CMessageList&>(Received()) : static_cast<CMessageList&>(Sent());
    (void)list.SelectMessage(list.GetMessage(1), true);
    list.SetFocus();
    PumpWaitingMessages();
    // Only the writing of the picture is checked, not its contents.
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(host->Widget(),
                                              ScreenshotFolder() / (rec ? "message_list_received.png" : "message_list_sent.png")));
    // The first list is removed from the views and destroyed before the second is made, so each
    // picture shows one list alone in the same window.
    views.lists.clear();
    if (rec) received.reset(); else sent.reset();
  }
}

}  // namespace
}  // namespace dravinsel::uitest
