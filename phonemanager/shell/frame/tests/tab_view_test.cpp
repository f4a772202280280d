// The tab view: where the list and the panel go, which tab each position
// selects as the variable tabs come and go (the call tabs keep their own
// values beside the calendar tabs), the fallback for a tab that is absent,
// the panel choice kept per tab, and the document's rows in the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/EventDetailDlg.h"
#include "phonemanager/data/calendarui/EventList.h"
#include "phonemanager/data/calendarui/TaskDetailDlg.h"
#include "phonemanager/data/calendarui/TaskList.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/shell/frame/InfoView.h"
#include "phonemanager/shell/frame/TabLayout.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/messages/MessageRecList.h"
#include "platform/clock/Clock.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

using plat::ui::Rect;

struct LayoutCase {
  const char* name;
  Rect client;
  std::optional<int> detail;
  Rect list;
  std::optional<Rect> info;
};

class TabLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TabLayoutTable, PlacesListAndPanel) {
  const LayoutCase& c = GetParam();
  const TabLayout layout = ComputeTabLayout(c.client, 24, c.detail);
  EXPECT_EQ(layout.list, c.list) << c.name;
  EXPECT_EQ(layout.info, c.info) << c.name;
}

// Tabs end at 24: the list starts at 32; a 96-pixel detail window needs 114
// pixels of panel and 10 more.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TabLayoutTable,
    ::testing::Values(LayoutCase{"no panel", {0, 0, 600, 400}, std::nullopt, {8, 32, 591, 391}, std::nullopt},
                      LayoutCase{"room for the panel", {0, 0, 600, 400}, 96, {8, 32, 591, 267}, Rect{6, 273, 593, 391}},
                      LayoutCase{"too low: the list keeps 50", {0, 0, 600, 200}, 96, {8, 32, 591, 82}, Rect{6, 88, 593, 191}},
                      LayoutCase{"list already under 50", {0, 0, 600, 80}, 96, {8, 32, 591, 71}, Rect{6, 77, 593, 71}}));

class Host : public TabViewHost {
 public:
  CGSMSyncDoc* Document() override { return &document; }
  void SendCommand(unsigned id) override { commands.push_back(id); }
  void ShowCallCounts(int completed, int missed, int total) override {
    counts.push_back("calls " + std::to_string(completed) + "," + std::to_string(missed) + "/" + std::to_string(total));
  }
  void ShowCalendarCounts(bool tasks, MemoryCounter phone, int computerOnly) override {
    counts.push_back(std::string(tasks ? "tasks " : "events ") + std::to_string(phone.used) + "/" +
                     std::to_string(phone.capacity) + " +" + std::to_string(computerOnly));
  }
  CGSMSyncDoc document;
  std::vector<unsigned> commands;
  std::vector<std::string> counts;
};

// The data root is the first member: the document reads its settings when
// it is made and writes them back when it goes, both under the test's own
// root, never the caller's NUV_ROOT or the user's data.
class TabViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)plat::ui::EnsureQtApplication();
    parent_ = std::make_unique<QWidget>();
    parent_->resize(700, 500);
    view_ = std::make_unique<CTabView>(host_, profile_);
    view_->Create(parent_.get());
    view_->widget()->resize(700, 500);
    view_->CreateInfoView();
  }
  void TearDown() override {
    view_.reset();
    parent_.reset();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < view_->GetTabCount(); ++i) texts.push_back(view_->GetTabText(i));
    return texts;
  }
  void Show(int tab) {
    host_.document.SetCurrentTab(tab);
    view_->ShowCurrentTab();
  }

  nuvtest::ScopedDataRoot root_;
  CAppProfile profile_;
  Host host_;
  std::unique_ptr<QWidget> parent_;
  std::unique_ptr<CTabView> view_;
};

TEST_F(TabViewTest, PositionsFollowTheTabsPresentAndTheCallTabsKeepTheirOwnValues) {
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Address book", "Messages received", "Messages sent", "Events", "Tasks",
                                                "Incoming calls", "Outgoing calls"}));
  EXPECT_EQ(view_->CommandOfPosition(5), tabcmd::kIncomingCalls) << "reachable beside the calendar tabs";
  EXPECT_EQ(view_->KindAtPosition(6), tabkind::kOutgoingCalls);

  view_->ShowCalendarTabs(false);
  EXPECT_EQ(view_->CommandOfPosition(3), tabcmd::kIncomingCalls) << "the call tabs move up to 3 and 4";
  EXPECT_EQ(view_->CommandOfPosition(4), tabcmd::kOutgoingCalls);
  EXPECT_EQ(view_->CommandOfPosition(5), 0u);

  view_->ShowReceivedCallsTab(false);
  EXPECT_EQ(view_->CommandOfPosition(3), tabcmd::kOutgoingCalls);
  view_->ShowDialledCallsTab(false);
  EXPECT_EQ(view_->GetTabCount(), 3);
  view_->ShowDialledCallsTab(false);  // no change: nothing happens
  EXPECT_EQ(view_->GetTabCount(), 3);

  view_->ShowCalendarTabs(true);
  view_->ShowDialledCallsTab(true);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Address book", "Messages received", "Messages sent", "Events", "Tasks",
                                                "Outgoing calls"}));
}

TEST_F(TabViewTest, AnAbsentTabShowsTheAddressBookAndTabKeysCycle) {
  view_->ShowCalendarTabs(false);
  Show(tabkind::kEvents);
  EXPECT_EQ(host_.commands, std::vector<unsigned>{tabcmd::kAddressBook});

  host_.commands.clear();
  Show(tabkind::kAddressBook);
  view_->SelectNextTab(-1);
  EXPECT_EQ(host_.commands, std::vector<unsigned>{tabcmd::kOutgoingCalls}) << "Ctrl+Shift+Tab on the first: the last";
  view_->SelectNextTab(+1);
  EXPECT_EQ(host_.commands.back(), tabcmd::kAddressBook);
}

TEST_F(TabViewTest, ThePanelChoiceIsKeptPerTabAndWrittenBack) {
  Show(tabkind::kAddressBook);
  EXPECT_FALSE(view_->IsInfoPanelShown()) << "first start: the address book without its panel";
  Show(tabkind::kReceived);
  EXPECT_TRUE(view_->IsInfoPanelShown()) << "every other tab with it";
  view_->ShowInfoPanel(false);
  Show(tabkind::kSent);
  EXPECT_TRUE(view_->IsInfoPanelShown());
  Show(tabkind::kReceived);
  EXPECT_FALSE(view_->IsInfoPanelShown()) << "its own choice came back";

  CAppProfile profile;
  view_->SavePanelSettings(profile);
  EXPECT_EQ(profile.GetProfileInt("Settings", "ShowReceive", -1), 0);
  EXPECT_EQ(profile.GetProfileInt("Settings", "ShowSend", -1), 1);
  EXPECT_EQ(profile.GetProfileInt("Settings", "ShowAddress", -1), 0);
}

// Opening the panel over an unread received message shows it: it is read.
TEST_F(TabViewTest, ThePanelOpenedOverAnUnreadMessageMarksItRead) {
  parent_->show();
  Show(tabkind::kReceived);
  view_->ShowInfoPanel(false);
  auto message = std::make_unique<CMessageRecord>();
  const std::string text = "Call me back";
  message->SetTextAndEncoding(&text);
  message->status = 0;
  CMessageRecord* unread = message.get();
  host_.document.AddMessage(std::move(message));
  view_->Refresh(DocumentPart::Messages);
  plat::ui::ReportList* received = view_->GetCurrentList();
  ASSERT_NE(received, nullptr);
  ASSERT_EQ(received->GetItemCount(), 1);
  received->SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  view_->OnListSelection();
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(unread->status, 0) << "not shown yet";
  view_->ShowInfoPanel(true);
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(unread->status, 1);
}

// Each tab's panel is as tall as its detail window needs: every control of
// a message preview, a contact panel or a calendar detail is in view
// without scrolling the panel.
TEST_F(TabViewTest, EachPanelShowsItsDetailWindowWhole) {
  parent_->show();
  for (const int kind : {CCalendarItem::kEvent, CCalendarItem::kTask}) {
    auto item = std::make_unique<CCalendarItem>(kind);
    item->summary = "Dentist";
    ASSERT_NE(host_.document.AddCalendarItem(std::move(item)), nullptr);
  }
  for (const int tab : {tabkind::kAddressBook, tabkind::kReceived, tabkind::kSent, tabkind::kEvents, tabkind::kTasks}) {
    SCOPED_TRACE(tab);
    Show(tab);
    view_->ShowInfoPanel(true);
    plat::ui::PumpWaitingMessages();
    CInfoView* info = view_->GetInfoView();
    ASSERT_TRUE(info->IsWindowVisible());
    QWidget* detail = info->DetailWindow();
    ASSERT_NE(detail, nullptr);
    // What the panel shows of the detail window: its height less a
    // horizontal scroll bar (the panel is narrower than some windows).
    const int inView = info->widget()->height() - kScrollBarHeight;
    for (const QWidget* control : detail->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (control->isHidden()) continue;
      const int bottom = control->mapTo(info->widget(), QPoint(0, control->height())).y();
      EXPECT_LE(bottom, inView) << control->objectName().toStdString();
    }
  }
}

TEST_F(TabViewTest, ListsShowTheDocumentsRowsAndThePanelTheSelectedOne) {
  CContact& unnamed = host_.document.GetUnassignedNumbersEntry();
  unnamed.AddNumber("Taxi", "0145454545", storage::kSim, 1, numtype::kMain);
  unnamed.AddNumber("Office", "+49301234567", storage::kPhone, 3, numtype::kSwitchboard);
  auto message = std::make_unique<CMessageRecord>();
  const std::string text = "Lunch today?";
  const std::string from = "+33612345678";
  message->SetTextAndEncoding(&text);
  message->SetNumber(&from);
  message->status = 0;
  host_.document.AddMessage(std::move(message));

  Show(tabkind::kAddressBook);
  CAddressList* book = view_->GetAddressList();
  ASSERT_NE(book, nullptr);
  ASSERT_EQ(view_->GetCurrentList(), book);
  ASSERT_EQ(book->GetItemCount(), 2);
  EXPECT_EQ(book->GetEntry(0)->GetName(), "Taxi");
  EXPECT_EQ(book->GetEntry(0)->GetStorage(), storage::kSim);
  EXPECT_EQ(book->GetEntry(1)->GetName(), "Office");
  EXPECT_EQ(book->GetColumnText(1), "Name/Directory") << "the document's view: contacts";
  // The document selects in the address list while its tab is current.
  host_.document.SetCurrentTab(tabkind::kAddressBook);
  host_.document.SetViews(view_.get());
  host_.document.SelectInAddressList(*book->GetEntry(1));
  EXPECT_EQ(book->GetNextItem(-1, plat::ui::LVNI_SELECTED), 1);
  host_.document.SetViews(nullptr);

  Show(tabkind::kReceived);
  plat::ui::ReportList* received = view_->GetCurrentList();
  ASSERT_EQ(received->GetItemCount(), 1);
  ASSERT_NE(dynamic_cast<CMessageRecList*>(received), nullptr) << "the received messages' own list";
  EXPECT_EQ(received->GetItemText(0, 3), "Lunch today?");
  received->SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                         plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  view_->OnListSelection();
  // The received messages' preview is the panel, showing the focused message.
  CMessagePreview* preview = view_->GetInfoView()->GetMessagePreview(true);
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(preview->widget()->isHidden());
  EXPECT_EQ(view_->GetInfoView()->DetailWindow(), preview->widget());
  EXPECT_EQ(preview->GetDlgItemText(msgpreview::kText), "Lunch today?");
  EXPECT_EQ(preview->GetDlgItemText(msgpreview::kNumber), "+33612345678");

  unnamed.AddNumber("Vet", "0611", storage::kComputer, 0, numtype::kMobile);
  view_->Refresh(DocumentPart::Contacts);
  EXPECT_EQ(view_->GetList(tabkind::kAddressBook)->GetItemCount(), 3);
}

// The events and tasks tabs hold the calendar lists, whose focused item
// shows in the detail window of its kind; a refill of the calendar reaches
// them, and the other tabs show their text again.
TEST_F(TabViewTest, TheCalendarTabsShowTheirListsAndDetailWindows) {
  for (const int kind : {CCalendarItem::kEvent, CCalendarItem::kTask}) {
    auto item = std::make_unique<CCalendarItem>(kind);
    item->summary = kind == CCalendarItem::kEvent ? "Dentist" : "Pay the rent";
    item->alarmOn = false;
    ASSERT_NE(host_.document.AddCalendarItem(std::move(item)), nullptr);
  }
  Show(tabkind::kEvents);
  view_->ShowInfoPanel(true);
  auto* events = dynamic_cast<CEventList*>(view_->GetCurrentList());
  ASSERT_NE(events, nullptr);
  ASSERT_EQ(events->GetItemCount(), 1);
  CInfoView* info = view_->GetInfoView();
  ASSERT_NE(info->GetEventDetail(), nullptr);
  EXPECT_EQ(info->DetailWindow(), info->GetEventDetail()->widget());
  events->SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(info->GetEventDetail()->GetDlgItemText(eventdetail::kSummary), "Dentist");
  EXPECT_EQ(info->GetEventDetail()->GetDlgItemText(eventdetail::kRecurrence), "Not repeated");

  Show(tabkind::kTasks);
  auto* tasks = dynamic_cast<CTaskList*>(view_->GetCurrentList());
  ASSERT_NE(tasks, nullptr);
  ASSERT_NE(info->GetTaskDetail(), nullptr);
  EXPECT_EQ(info->DetailWindow(), info->GetTaskDetail()->widget());
  EXPECT_FALSE(info->GetEventDetail()->IsWindowVisible());
  tasks->SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(info->GetTaskDetail()->GetDlgItemText(taskdetail::kDue), "No expiry date");

  auto another = std::make_unique<CCalendarItem>(CCalendarItem::kTask);
  another->summary = "Water the plants";
  ASSERT_NE(host_.document.AddCalendarItem(std::move(another)), nullptr);
  view_->Refresh(DocumentPart::Calendar);
  EXPECT_EQ(tasks->GetItemCount(), 2);

  Show(tabkind::kReceived);
  EXPECT_FALSE(info->GetTaskDetail()->IsWindowVisible());
  EXPECT_NE(info->DetailWindow(), info->GetTaskDetail()->widget());
}

// Widths the user dragged on the event and task columns (no click on a
// header) are there again the next time the lists are made.
TEST_F(TabViewTest, ColumnWidthsDraggedOnTheCalendarListsOutliveTheLists) {
  Show(tabkind::kEvents);
  auto* events = dynamic_cast<CEventList*>(view_->GetCurrentList());
  ASSERT_NE(events, nullptr);
  ASSERT_TRUE(events->SetColumnWidth(1, 211));
  Show(tabkind::kTasks);
  auto* tasks = dynamic_cast<CTaskList*>(view_->GetCurrentList());
  ASSERT_NE(tasks, nullptr);
  ASSERT_TRUE(tasks->SetColumnWidth(2, 97));
  view_->DestroyLists();

  Show(tabkind::kEvents);
  events = dynamic_cast<CEventList*>(view_->GetCurrentList());
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->GetColumnWidth(1), 211);
  Show(tabkind::kTasks);
  tasks = dynamic_cast<CTaskList*>(view_->GetCurrentList());
  ASSERT_NE(tasks, nullptr);
  EXPECT_EQ(tasks->GetColumnWidth(2), 97);
}

// The call tabs' counters reach the frame: completed (state 0) and missed
// (state 1) calls of the tab's direction.
TEST_F(TabViewTest, TheCallTabsCountersReachTheFrame) {
  const std::time_t now = plat::FileTimeToUnix(plat::FileTimeNow());
  for (const auto& [direction, state] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 0}}) {
    ASSERT_NE(host_.document.AddCallRecord(std::make_unique<CCallJournalRecord>(0, direction, state, now - 60, "0611", "x")),
              nullptr);
  }
  host_.document.SetViews(view_.get());
  // The list counts as it fills, the document as the tab is set: the same.
  Show(tabkind::kIncomingCalls);
  ASSERT_FALSE(host_.counts.empty());
  EXPECT_EQ(host_.counts.back(), "calls 1,1/2");
  Show(tabkind::kOutgoingCalls);
  host_.document.SetViews(nullptr);
  EXPECT_EQ(host_.counts.back(), "calls 2,0/2");
  EXPECT_EQ(std::set<std::string>(host_.counts.begin(), host_.counts.end()),
            (std::set<std::string>{"calls 1,1/2", "calls 2,0/2"}));
}

// "Selected only" exports take what the lists show selected: the document
// copies each row's selection into its item; an item of a list not made yet
// keeps its flag.
TEST_F(TabViewTest, TheListsSelectionReachesTheDocumentsItems) {
  CContact& unnamed = host_.document.GetUnassignedNumbersEntry();
  CContactNumber& taxi = unnamed.AddNumber("Taxi", "0145454545", storage::kSim, 1, numtype::kMain);
  CContactNumber& office = unnamed.AddNumber("Office", "+49301234567", storage::kPhone, 3, numtype::kSwitchboard);
  auto event = std::make_unique<CCalendarItem>(CCalendarItem::kEvent);
  event->summary = "Dentist";
  event->selected = true;
  CCalendarItem* dentist = host_.document.AddCalendarItem(std::move(event));
  ASSERT_NE(dentist, nullptr);
  host_.document.SetViews(view_.get());
  Show(tabkind::kAddressBook);
  plat::ui::ReportList* book = view_->GetCurrentList();
  ASSERT_EQ(book->GetItemCount(), 2);
  office.SetSelected(true);
  book->SetItemState(0, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
  host_.document.MarkSelectedItems();
  host_.document.SetViews(nullptr);
  EXPECT_TRUE(taxi.IsSelected());
  EXPECT_FALSE(office.IsSelected()) << "its row is not selected";
  EXPECT_TRUE(dentist->selected) << "the event list was never shown";
}

// In the contacts view a row stands for a contact: a selected row exports
// every number of its contact, in every kind (the vCard read back by
// gammu), and a number once selected under a row no longer selected stays
// out.
TEST_F(TabViewTest, ASelectedContactRowExportsAllItsNumbers) {
  auto martin = std::make_unique<CContact>("Martin", "Paul", "Acme");
  martin->AddNumber("Paul", "+33622334455", storage::kComputer, -1, numtype::kMobile);
  martin->AddNumber("Paul", "+33140000000", storage::kComputer, -1, numtype::kMain);
  martin->AddNumber("Paul", "+33140000001", storage::kComputer, -1, numtype::kHome);
  (void)host_.document.AddContact(std::move(martin));
  auto durand = std::make_unique<CContact>("Durand", "Anne", "");
  durand->AddNumber("Anne", "+33633445566", storage::kComputer, -1, numtype::kMobile);
  CContactNumber& durandHome = durand->AddNumber("Anne", "+33150000000", storage::kComputer, -1, numtype::kHome);
  (void)host_.document.AddContact(std::move(durand));
  durandHome.SetSelected(true);  // left from an earlier export
  if (!host_.document.IsManageUsers()) (void)host_.document.ToggleManageUsers();
  host_.document.SetVCardView(viewmode::kContacts);
  host_.document.SetViews(view_.get());
  Show(tabkind::kAddressBook);
  plat::ui::ReportList* book = view_->GetCurrentList();
  ASSERT_EQ(book->GetItemCount(), 2) << "one row per contact";
  int martinRow = -1;
  for (int row = 0; row < book->GetItemCount(); ++row) {
    const auto* entry = reinterpret_cast<const CContactNumber*>(book->GetItemData(row));
    if (entry->GetNumber() == "+33622334455") martinRow = row;
  }
  ASSERT_GE(martinRow, 0);
  book->SetItemState(martinRow, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
  host_.document.MarkSelectedItems();
  host_.document.SetViews(nullptr);

  const nuvtest::TempDir dir;
  const char* const numbers[] = {"+33622334455", "+33140000000", "+33140000001"};
  for (const int kind : {exportkind::kVCard, exportkind::kText, exportkind::kCsv}) {
    const std::filesystem::path path = dir / ("selected." + std::to_string(kind));
    ASSERT_TRUE(host_.document.ExportByKind({path, kind, true, exportmode::kContacts, true}));
    const std::string text = test::ReadFileText(path);
    for (const char* number : numbers) EXPECT_NE(text.find(number), std::string::npos) << kind << ": " << text;
    EXPECT_EQ(text.find("+3315"), std::string::npos) << kind << ": Durand's row is not selected\n" << text;
    EXPECT_EQ(text.find("+33633445566"), std::string::npos) << kind << ": " << text;
    if (kind != exportkind::kVCard) continue;
    const std::vector<test::GammuEntry> card = test::RunGammuDecode(dir, "vcard", text, "ansi");
    std::vector<std::string> read;
    for (const char* type : {"Number_Mobile", "Number_General", "Number_Home", "Number_Work"}) {
      for (const std::string& n : test::GammuValues(card, type)) read.push_back(n);
    }
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"+33140000000", "+33140000001", "+33622334455"})) << text;
  }
}

// A contact kept for its address alone (no number) has a row of its own
// while users are managed: selected, it is exported in every kind, and the
// delimited file of all elements holds it too.
TEST_F(TabViewTest, AContactWithoutANumberIsExportedWhenItsRowIsSelected) {
  auto lefevre = std::make_unique<CContact>("Lefevre", "Claire", "Atelier Lefevre");
  lefevre->SetText(ContactField::Email, "claire@atelier.example");
  (void)host_.document.AddContact(std::move(lefevre));
  auto durand = std::make_unique<CContact>("Durand", "Anne", "");
  durand->AddNumber("Anne", "+33633445566", storage::kComputer, -1, numtype::kMobile);
  (void)host_.document.AddContact(std::move(durand));
  const nuvtest::TempDir dir;
  for (const int view : {viewmode::kContacts, viewmode::kMixed}) {
    host_.document.SetVCardView(view);
    host_.document.SetViews(view_.get());
    Show(tabkind::kAddressBook);
    // Users managed, as the menu command turns it on; the list is told
    // as the document tells it.
    if (!host_.document.IsManageUsers()) (void)host_.document.ToggleManageUsers();
    view_->SetAddressGrouping(true);
    plat::ui::ReportList* book = view_->GetCurrentList();
    int row = -1;
    for (int r = 0; r < book->GetItemCount(); ++r) {
      book->SetItemState(r, 0, plat::ui::LVIS_SELECTED);
      const auto* entry = reinterpret_cast<const CContactNumber*>(book->GetItemData(r));
      if (entry->GetOwner() != nullptr && entry->GetOwner()->GetLastName() == "Lefevre") row = r;
    }
    ASSERT_GE(row, 0) << view << ": the contact without a number has a row";
    book->SetItemState(row, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
    host_.document.MarkSelectedItems();
    host_.document.SetViews(nullptr);
    for (const int kind : {exportkind::kOwn, exportkind::kVCard, exportkind::kText, exportkind::kCsv}) {
      const std::filesystem::path path = dir / ("alone." + std::to_string(view) + std::to_string(kind));
      ASSERT_TRUE(host_.document.ExportByKind({path, kind, true, exportmode::kContacts, true}));
      const std::string text = test::ReadFileText(path);
      EXPECT_NE(text.find("Lefevre"), std::string::npos) << view << "/" << kind << ": " << text;
      EXPECT_EQ(text.find("Durand"), std::string::npos) << view << "/" << kind << ": not selected\n" << text;
    }
  }
  const std::filesystem::path all = dir / "all.csv";
  ASSERT_TRUE(host_.document.ExportByKind({all, exportkind::kCsv, true, exportmode::kContacts, false}));
  const std::string csv = test::ReadFileText(all);
  EXPECT_NE(csv.find("Lefevre"), std::string::npos) << csv;
  EXPECT_NE(csv.find("claire@atelier.example"), std::string::npos) << csv;
  EXPECT_NE(csv.find("+33633445566"), std::string::npos) << csv;
}

// Tab and Shift+Tab between the list and the information view's detail
// window, as a key press reaches the focused widget: from the list to the
// first link (Shift+Tab: the last), from the last link (Shift+Tab: the
// first) back to the list; Ctrl+Tab selects the next tab from anywhere.
TEST_F(TabViewTest, TabKeysMoveBetweenTheListAndTheDetailWindowsLinks) {
  CContact& unnamed = host_.document.GetUnassignedNumbersEntry();
  unnamed.AddNumber("Taxi", "0145454545", storage::kSim, 1, numtype::kMain);
  parent_->show();
  parent_->activateWindow();
  QApplication::setActiveWindow(parent_.get());
  Show(tabkind::kAddressBook);
  view_->ShowInfoPanel(true);
  CAddressList* book = view_->GetAddressList();
  ASSERT_NE(book, nullptr);
  book->SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  view_->OnListSelection();
  CInfoView* info = view_->GetInfoView();
  ASSERT_TRUE(info->HasLinkPositions()) << "an unassigned number links directory to number";
  QWidget* list = book->widget();
  QWidget* first = info->LinkControl(info->GetFirstLink());
  QWidget* last = info->LinkControl(info->GetLastLink());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);

  const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return;
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(focus, &event);
  };
  const auto inside = [](QWidget* outer) {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == outer || outer->isAncestorOf(focus));
  };
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    QWidget* from;
    QWidget* to;
    const char* what;
  };
  const Step steps[] = {
      {Qt::Key_Tab, Qt::NoModifier, list, first, "Tab from the list: the first link"},
      {Qt::Key_Backtab, Qt::ShiftModifier, first, list, "Shift+Tab on the first link: back to the list"},
      {Qt::Key_Backtab, Qt::ShiftModifier, list, last, "Shift+Tab from the list: the last link"},
      {Qt::Key_Tab, Qt::NoModifier, last, list, "Tab on the last link: back to the list"},
  };
  for (const Step& step : steps) {
    step.from->setFocus();
    ASSERT_TRUE(inside(step.from)) << step.what;
    press(step.key, step.modifiers);
    EXPECT_TRUE(inside(step.to)) << step.what;
  }

  host_.commands.clear();
  first->setFocus();
  press(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(host_.commands, std::vector<unsigned>{tabcmd::kReceived}) << "Ctrl+Tab in the detail window";

  // A detail window without links: Tab from the information view goes back
  // to the list.
  info->SetLinkPositions(-1, -1);
  first->setFocus();
  press(Qt::Key_Tab);
  EXPECT_TRUE(inside(list));
}

}  // namespace
}  // namespace dravinsel
