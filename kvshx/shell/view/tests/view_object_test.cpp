// The view object and its window in a browser of the test's own: views
// made and destroyed for each kind of folder, the panes and the side panel
// they get, the view mode they report, the layout as a table, the private
// messages (locking, the phone-list update, the side panel's states),
// identifiers that never collide, and the view of a context that could
// not start.
#include <gtest/gtest.h>

#include <set>

#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/Panes.h"
#include "kvshx/shell/view/ViewLayout.h"
#include "kvshx/shell/view/tests/ViewFixture.h"

namespace {

using kvshx::CShellView;
using kvshxtest::ViewFixture;

// Drives real views through their windows and checks what the windows and the shared context then
// hold. A test adds the phone first when it needs one, opens a CShellView with Open for a folder's
// identifier list (null for the root), and then sends or posts messages to the view's window. A
// sent message has acted when the call returns, while a posted one acts only once the waiting
// messages are pumped, so the pump comes before the checks. The lock state, the synchronisation
// flag and the count of open views belong to context_, which the views of a test share. Layout
// arithmetic and view identifiers are tested as plain functions, without the fixture.
class ShellViewTest : public ViewFixture {};

TEST_F(ShellViewTest, EachFolderKindGetsItsPaneAndSidePanel) {
  AddConnectedPhone("Mon M09");
  struct Case {
    const char* what;
    // Called once in each round, so the identifier list is built just before the view that opens
    // on it. The phone has to be added before that, since the lists name it.
    std::function<plat::LPITEMIDLIST()> list;
    std::uint32_t paneKind;
    const char* paneClass;
    // Whether the side panel's window exists at all. Only the root goes without one here, because
    // the other four folders belong to a phone with a picture.
    bool sidePanel;
  };
  const Case cases[] = {
      {"root", [] { return nullptr; }, kvshx::PANE_INFO, "Info_NSClass", false},
      {"phone", [&] { return PhoneList(u"Mon M09"); }, kvshx::PANE_PHONE, "Mobile_NSClass", true},
      {"pictures", [&] { return FolderList(u"Mon M09", u"Mes Images"); }, kvshx::PANE_PICTURES, "Picture_NSClass", true},
      {"sounds", [&] { return FolderList(u"Mon M09", u"Mes Sons"); }, kvshx::PANE_SOUNDS, "Video_NSClass", true},
      {"videos", [&] { return FolderList(u"Mon M09", u"Mes Vidéos"); }, kvshx::PANE_VIDEOS, "Video_NSClass", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CShellView* view = Open(c.list(), 800, 600);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Pane(), nullptr);
    EXPECT_EQ(view->PaneKind(), c.paneKind);
    EXPECT_EQ(plat::GetClassName(view->Pane()->m_hPane), c.paneClass);
    EXPECT_EQ(plat::GetParent(view->Pane()->m_hPane), view->GetViewWindow());
    EXPECT_EQ(plat::GetParent(view->GetViewWindow()), browser_->window);
    EXPECT_EQ(plat::GetClassName(view->GetViewWindow()), kvshx::kShellViewClass);
    EXPECT_EQ(plat::GetClassName(view->ListWindow()), kvshx::kListViewClass);
    EXPECT_EQ(plat::GetDlgCtrlID(view->ListWindow()), kvshx::kListId);
    EXPECT_EQ(bool(view->SidePanel().m_hWnd), c.sidePanel);
    // The splitter lies in the view window, between the pane and the list.
    EXPECT_EQ(plat::GetParent(view->Pane()->m_Splitter.m_hWnd), view->GetViewWindow());
    // Registered for the broadcasts while its window lives.
    std::u16string name;
    // True for the root as well, where no phone is shown: the result tells that the window is
    // registered, and the name itself is not checked.
    EXPECT_TRUE(context_->GetViewPhoneName(view->GetViewWindow(), name, 520));
    // Copied before Close, so that the two checks after it need only the handle and never touch
    // the closed view.
    const plat::WindowHandle hwnd = view->GetViewWindow();
    Close(view);
    EXPECT_FALSE(plat::IsWindow(hwnd));
    EXPECT_FALSE(context_->GetViewPhoneName(hwnd, name, 520));
  }
  // Each of the five rounds closed its view, so the count of open views has to be back at zero.
  EXPECT_EQ(context_->get_ShellViewOpen(), 0);
}

TEST_F(ShellViewTest, InterfaceOfTheViewObject) {
  // Whatever mode the browser asks for, the view shows details.
  for (std::uint32_t mode : {plat::FVM_ICON, plat::FVM_SMALLICON, plat::FVM_LIST, plat::FVM_DETAILS}) {
    CShellView* view = Open(nullptr, 700, 500, mode);
    ASSERT_NE(view, nullptr);
    plat::FOLDERSETTINGS info;
    // Cleared first, so that the details mode read below can only have been written by the call.
    info.ViewMode = 0;
    EXPECT_EQ(view->GetCurrentInfo(&info), plat::S_OK);
    EXPECT_EQ(info.ViewMode, plat::FVM_DETAILS);
    Close(view);
  }
  CShellView* view = Open(nullptr, 700, 500);
  ASSERT_NE(view, nullptr);
  plat::WindowHandle hwnd;
  EXPECT_EQ(view->GetWindow(&hwnd), plat::S_OK);
  EXPECT_EQ(hwnd, view->GetViewWindow());
  // No label is edited: every message is the browser's.
  for (plat::MessageId message : {plat::WM_KEYDOWN, plat::WM_CHAR, plat::WM_LBUTTONDOWN})
    EXPECT_EQ(view->TranslateAccelerator(message, 0x41, 0), plat::S_FALSE);
  // Starts as a non-null address, so that the null found afterwards proves that the failing call
  // clears its out parameter.
  void* object = &hwnd;
  EXPECT_EQ(view->GetItemObject(plat::SVGIO_SELECTION, plat::IDataObject::kIid, &object), plat::E_NOTIMPL);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(view->SaveViewState(), plat::E_NOTIMPL);
  EXPECT_EQ(view->SelectItem(nullptr, plat::SVSI_SELECT), plat::E_NOTIMPL);
  EXPECT_EQ(view->AddPropertySheetPages(0, nullptr, 0), plat::E_NOTIMPL);
  EXPECT_EQ(view->ContextSensitiveHelp(true), plat::E_NOTIMPL);
  void* other = nullptr;
  EXPECT_EQ(view->QueryInterface(plat::IShellFolder::kIid, &other), plat::E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(view->QueryInterface(kvshx::IID_IOleWindow, &other), plat::S_OK);
  // The pointer handed out must be the object's IShellView part. The cast picks that base before
  // the addresses are compared, as another base of the same object could lie at a different
  // address.
  EXPECT_EQ(other, static_cast<plat::IShellView*>(view));
  // Gives back the reference that the successful QueryInterface added. The failed query for
  // IShellFolder added none, so one Release is enough.
  view->Release();
  // Item numbers count from 1: zero and negative numbers are refused, and 1 is accepted although
  // the list is empty.
  for (int n : {-5, 0}) EXPECT_EQ(view->IsValidItemNumber(n), 0);
  EXPECT_EQ(view->IsValidItemNumber(1), 1);
  // The import settings' combo boxes are the wizard's: the view has none,
  // and every query of them answers "none" (-1), never a count or data of 0.
  kvshx::CNSViewBase* base = view;
  const int noCombo[] = {base->TypeComboFindExact(u"x"), base->TypeComboGetSelection(), base->TypeComboGetCount(),
                         base->AudioComboGetSelection(), base->AudioComboGetCount(), base->AudioComboGetItemData(0),
                         base->AudioComboFindExact(u"x"), base->AttributesComboGetSelection(),
                         base->AttributesComboGetCount(), base->AttributesComboGetItemData(0),
                         base->AttributesComboFindExact(u"x"), base->VideoComboGetSelection(),
                         base->VideoComboGetCount(), base->VideoComboGetItemData(0), base->VideoComboFindExact(u"x")};
  for (const int answer : noCombo) EXPECT_EQ(answer, -1);
  // A second view of the same process: the class stays, a second window of it.
  CShellView* second = Open(nullptr, 700, 500);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetViewWindow(), view->GetViewWindow());
  EXPECT_EQ(plat::GetClassName(second->GetViewWindow()), kvshx::kShellViewClass);
  EXPECT_NE(second->ViewId(), view->ViewId());
  // The four views of the mode loop were closed again, which leaves view and second.
  EXPECT_EQ(context_->get_ShellViewOpen(), 2);
  // The toolbar buttons the panes ask for reach the browser's toolbar.
  browser_->controlMessages.clear();
  view->EnableToolbarButton2026(1);
  view->EnableToolbarButton2027(0);
  view->EnableExportButton(1);  // the list is empty: disabled
  // Fatal on a mismatch, because the loop below indexes three entries.
  ASSERT_EQ(browser_->controlMessages.size(), 3u);
  // Command number and enabled flag, in the order of the three calls above. The last call asked
  // for 1, yet 0 must arrive for 2029.
  const std::pair<plat::WParam, plat::LParam> sent[] = {{2026, 1}, {2027, 0}, {2029, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(browser_->controlMessages[i].control, plat::FCW_TOOLBAR);
    EXPECT_EQ(browser_->controlMessages[i].wParam, sent[i].first);
    EXPECT_EQ(browser_->controlMessages[i].lParam, sent[i].second);
  }
}

TEST_F(ShellViewTest, TheLayoutOfTheChildren) {
  AddConnectedPhone("Mon M09");
  struct Case {
    const char* what;
    bool phone;
    int width, height;
    // Left, top, right, bottom. The gap of 6 between the pane's bottom and the list's top is the
    // splitter: 320 to 326 at the root, 180 to 186 for a phone. Only the width is raised to a
    // least value: the view of 300 x 250 is laid out 550 wide but stays 250 high.
    plat::WindowRect side, pane, list;
  };
  // The phone panel's picture is 120 wide: a side panel of 130; the info
  // panel keeps 320, the phone panel 180; a view narrower than 550 is laid
  // out for 550.
  const Case cases[] = {
      {"root", false, 800, 600, {}, {0, 0, 800, 320}, {0, 326, 800, 600}},
      {"root narrow", false, 400, 700, {}, {0, 0, 550, 320}, {0, 326, 550, 700}},
      {"phone", true, 800, 600, {0, 0, 130, 600}, {130, 0, 800, 180}, {130, 186, 800, 600}},
      {"phone narrow", true, 300, 250, {0, 0, 130, 250}, {130, 0, 550, 180}, {130, 186, 550, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CShellView* view = Open(c.phone ? PhoneList(u"Mon M09") : nullptr, c.width, c.height);
    ASSERT_NE(view, nullptr);
    // At the root there is no side panel window to measure.
    if (c.phone) EXPECT_EQ(Placement(view->SidePanel().m_hWnd), c.side);
    EXPECT_EQ(Placement(view->Pane()->m_hPane), c.pane);
    EXPECT_EQ(Placement(view->ListWindow()), c.list);
    // A drag of the splitter never changes a pane of fixed height.
    (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_SPLITTER_MOVED, 20, 0);
    EXPECT_EQ(Placement(view->Pane()->m_hPane), c.pane);
    Close(view);
  }
}

// Runs without the fixture: ComputeViewLayout and SplitterShare work on numbers alone and need no
// window or context.
TEST(ViewLayout, PaneHeightShareAndSplitterLimits) {
  struct Case {
    const char* what;
    kvshx::ViewLayoutInput in;
    plat::WindowRect pane, splitter, list;
    int sidePanel;
  };
  // Share is the pane's part of the height in percent. A maximum of -1 sets no limit, and an image
  // width of -1 means that there is no image. The splitter's thickness is fixed at 6, so with a
  // splitter each list starts 6 below its pane.
  const auto input = [](int w, int h, int share, int min, int max, int image, bool side, bool splitter = true) {
    kvshx::ViewLayoutInput in;
    in.width = w;
    in.height = h;
    in.heightShare = share;
    in.minHeight = min;
    in.maxHeight = max;
    in.paneImageWidth = image;
    in.hasSidePanel = side;
    in.hasSplitter = splitter;
    in.splitterThickness = 6;
    return in;
  };
  // With a height of 600, a share of 40 gives 240, raised to the minimum of 300; 90 gives 540, cut
  // to the maximum of 200. A maximum of 50 under a minimum of 100 is ignored, so 540 stays. A
  // share of 0, or a pane without a splitter, gets half, 300. The side panel is the image plus 10,
  // so 176 gives 186, but no image or one of 30 gives 180.
  const Case cases[] = {
      {"half", input(800, 600, 50, 0, -1, -1, false), {0, 0, 800, 300}, {0, 300, 800, 306}, {0, 306, 800, 600}, 0},
      {"minimum wins", input(800, 600, 40, 300, -1, -1, false), {0, 0, 800, 300}, {0, 300, 800, 306}, {0, 306, 800, 600}, 0},
      {"maximum wins", input(800, 600, 90, 0, 200, -1, false), {0, 0, 800, 200}, {0, 200, 800, 206}, {0, 206, 800, 600}, 0},
      {"maximum below minimum is none", input(800, 600, 90, 100, 50, -1, false), {0, 0, 800, 540}, {0, 540, 800, 546}, {0, 546, 800, 600}, 0},
      {"no splitter: half, no bar", input(800, 600, 90, 0, -1, -1, false, false), {0, 0, 800, 300}, {}, {0, 300, 800, 600}, 0},
      {"side panel without image", input(800, 600, 50, 0, -1, -1, true), {180, 0, 800, 300}, {180, 300, 800, 306}, {180, 306, 800, 600}, 180},
      {"side panel of a small image", input(800, 600, 50, 0, -1, 30, true), {180, 0, 800, 300}, {180, 300, 800, 306}, {180, 306, 800, 600}, 180},
      {"side panel of the image", input(800, 600, 50, 0, -1, 176, true), {186, 0, 800, 300}, {186, 300, 800, 306}, {186, 306, 800, 600}, 186},
      {"zero share", input(800, 600, 0, 0, -1, -1, false), {0, 0, 800, 300}, {0, 300, 800, 306}, {0, 306, 800, 600}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const kvshx::ViewLayout layout = kvshx::ComputeViewLayout(c.in);
    EXPECT_TRUE(layout.placed);
    EXPECT_EQ(layout.pane, c.pane);
    EXPECT_EQ(layout.splitter, c.splitter);
    EXPECT_EQ(layout.list, c.list);
    EXPECT_EQ(layout.sidePanelWidth, c.sidePanel);
  }
  // The splitter's drop: 40 … 90 %, never above the pane's minimum.
  struct Drop {
    // Position, height and minimum are in pixels, the share in percent.
    int position, height, minimum, share;
  };
  // 300 of 600 is 50 %. Position 0 is raised to 40, and 590, which would be 98, is cut to 90. With
  // a minimum of 300, a drop at 100 counts as 300 and gives 50, while 350 lies above the minimum
  // and gives 58. A height of 0 must give the lower limit of 40 and not divide by zero.
  const Drop drops[] = {{0, 600, 0, 40}, {300, 600, 0, 50}, {590, 600, 0, 90}, {100, 600, 300, 50},
                        {350, 600, 300, 58}, {10, 0, 0, 40}};
  for (const Drop& d : drops)
    EXPECT_EQ(kvshx::SplitterShare(d.position, d.height, d.minimum), d.share) << d.position << " of " << d.height;
}

TEST_F(ShellViewTest, SplitterOfAResizablePaneMovesTheList) {
  AddConnectedPhone("Mon M09");
  CShellView* view = Open(FolderList(u"Mon M09", u"Mes Sons"), 800, 600);
  ASSERT_NE(view, nullptr);
  // The sounds pane starts at half of the 600 pixels, to the right of the side panel's 130.
  EXPECT_EQ(Placement(view->Pane()->m_hPane), (plat::WindowRect{130, 0, 800, 300}));
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_SPLITTER_MOVED, 420, 0);
  // 420 of 600 is 70 %. The pane stores the share and not the position, and its height is worked
  // out from it again: 70 % of 600 is 420.
  EXPECT_EQ(view->Pane()->m_nHeightShare, 70);
  EXPECT_EQ(Placement(view->Pane()->m_hPane), (plat::WindowRect{130, 0, 800, 420}));
  EXPECT_EQ(Placement(view->ListWindow()), (plat::WindowRect{130, 426, 800, 600}));
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_SPLITTER_MOVED, 5, 0);
  // 5 of 600 is under 1 %, so the lower limit of 40 applies and the pane becomes 240 high instead
  // of nearly vanishing.
  EXPECT_EQ(view->Pane()->m_nHeightShare, 40);
  EXPECT_EQ(Placement(view->Pane()->m_hPane), (plat::WindowRect{130, 0, 800, 240}));
}

TEST_F(ShellViewTest, LockedDuringASynchronisationAndUnlocked) {
  AddConnectedPhone("Mon M09");
  CShellView* view = Open(PhoneList(u"Mon M09"), 800, 600);
  ASSERT_NE(view, nullptr);
  const plat::WindowHandle hwnd = view->GetViewWindow();
  kvshx::CTitlePanel& side = view->SidePanel();
  EXPECT_TRUE(plat::IsWindowEnabled(view->ListWindow()));
  EXPECT_TRUE(plat::IsWindowEnabled(side.SyncButton().m_hWnd));  // the phone is connected
  EXPECT_TRUE(plat::IsWindowEnabled(side.AddFilesButton().m_hWnd));

  (void)plat::PostMessage(hwnd, kvshx::MSG_NOTIFY_DISABLE_SHELLVIEW, 0, 0);
  // The message is only queued until here; without the pump the checks below would still see the
  // unlocked view.
  plat::ui::PumpWaitingMessages();
  // The lock is recorded in the context and not just in the window that got the message, and the
  // context is what the view opened next has in common with this one.
  EXPECT_EQ(context_->get_InterfaceState(), 1u);
  EXPECT_FALSE(plat::IsWindowEnabled(view->ListWindow()));
  EXPECT_FALSE(plat::IsWindowEnabled(view->Pane()->m_hPane));
  EXPECT_FALSE(plat::IsWindowEnabled(side.SyncButton().m_hWnd));
  EXPECT_FALSE(plat::IsWindowEnabled(side.AddFilesButton().m_hWnd));
  // A view opened meanwhile starts locked.
  CShellView* other = Open(FolderList(u"Mon M09", u"Mes Images"), 800, 600);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(plat::IsWindowEnabled(other->ListWindow()));
  EXPECT_FALSE(plat::IsWindowEnabled(other->Pane()->m_hPane));
  EXPECT_FALSE(plat::IsWindowEnabled(other->SidePanel().SyncButton().m_hWnd));

  (void)plat::PostMessage(hwnd, kvshx::MSG_NOTIFY_ENABLE_SHELLVIEW, 0, 0);
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(context_->get_InterfaceState(), 0u);
  EXPECT_TRUE(plat::IsWindowEnabled(view->ListWindow()));
  EXPECT_TRUE(plat::IsWindowEnabled(view->Pane()->m_hPane));

  // While the synchronisation flag is set every paint locks the view again; its end unlocks it.
  context_->put_SynchroRunning(true);
  (void)kvshx::NSRenderWindow(hwnd);
  plat::ui::PumpWaitingMessages();
  // The interface state went back to 0 above, so here it is the running flag that locks the view.
  EXPECT_FALSE(plat::IsWindowEnabled(view->ListWindow()));
  EXPECT_FALSE(plat::IsWindowEnabled(side.SyncButton().m_hWnd));
  Screenshot(hwnd, "view_phone_locked");
  // Cleared before the second paint, since it is at a paint that the view takes up the flag.
  context_->put_SynchroRunning(false);
  (void)kvshx::NSRenderWindow(hwnd);
  plat::ui::PumpWaitingMessages();
  EXPECT_TRUE(plat::IsWindowEnabled(view->ListWindow()));
  EXPECT_TRUE(plat::IsWindowEnabled(side.SyncButton().m_hWnd));
}

TEST_F(ShellViewTest, SidePanelFollowsTheImportAndTheConnection) {
  AddConnectedPhone("Mon M09");
  CShellView* view = Open(FolderList(u"Mon M09", u"Mes Images"), 800, 600);
  ASSERT_NE(view, nullptr);
  const plat::WindowHandle hwnd = view->GetViewWindow();
  kvshx::CTitlePanel& side = view->SidePanel();
  struct Step {
    plat::MessageId message;
    plat::WParam wParam;
    plat::LParam lParam;
    bool sync, addFiles;
  };
  // The steps run in order on one view, each starting from the state the one before left. The
  // first turns both buttons off, and the second brings both back because the phone is connected.
  const Step steps[] = {
      {kvshx::WM_SV_IMPORT_STATE, 0, 1, false, false},  // the wizard opens
      {kvshx::WM_SV_IMPORT_STATE, 1, 0, true, true},    // it closes: the connection decides
      {kvshx::WM_SV_PANEL_ENABLE, 0, 0, true, true},    // the view's own message enables both
  };
  for (const Step& s : steps) {
    (void)plat::PostMessage(hwnd, s.message, s.wParam, s.lParam);
    plat::ui::PumpWaitingMessages();
    EXPECT_EQ(plat::IsWindowEnabled(side.SyncButton().m_hWnd), s.sync) << s.message << " " << s.wParam;
    EXPECT_EQ(plat::IsWindowEnabled(side.AddFilesButton().m_hWnd), s.addFiles) << s.message << " " << s.wParam;
  }
  (void)plat::PostMessage(side.m_hWnd, kvshx::WM_SV_PANEL_CONNECTED, 0, 0);
  plat::ui::PumpWaitingMessages();
  // Posted to the side panel's own window, a wParam of 0 reports the phone as not connected. That
  // stops synchronising only: files can still be added.
  EXPECT_FALSE(plat::IsWindowEnabled(side.SyncButton().m_hWnd));
  EXPECT_TRUE(plat::IsWindowEnabled(side.AddFilesButton().m_hWnd));
  // The synchronise button asks the view, which hands the request to its pane.
  EXPECT_EQ(side.OnSyncClicked(nullptr), 1);
  context_->put_SynchroRunning(true);
  EXPECT_EQ(side.OnSyncClicked(nullptr), 0);
  context_->put_SynchroRunning(false);
}

TEST_F(ShellViewTest, PhoneListUpdateAskedDuringAnUpdateRunsOnceMore) {
  CShellView* view = Open(nullptr, 800, 600);
  ASSERT_NE(view, nullptr);
  const plat::WindowHandle hwnd = view->GetViewWindow();
  std::vector<plat::LParam> seen;
  (void)CShellView::SetMobileListUpdater([&](CShellView& v, plat::WParam, plat::LParam l) {
    // Noted before the size is tested, so the size is 1 only in the first run. Without that
    // condition each repeated run would ask for another, and the update would never end.
    seen.push_back(l);
    // Two more requests while the first update runs: one more run covers both.
    if (seen.size() == 1) {
      (void)plat::SendMessage(v.GetViewWindow(), kvshx::WM_SV_UPDATE_MOBILES, 0, kvshx::kMobileStateChanged);
      (void)plat::SendMessage(v.GetViewWindow(), kvshx::WM_SV_UPDATE_MOBILES, 0, kvshx::kMobileStateChanged);
      // The running update counts 1 and the two requests made inside it add 2. Those sends return
      // without running the updater again, so it is never entered twice at once.
      EXPECT_EQ(v.MobileListBusy(), 3);
    }
  });
  (void)plat::SendMessage(hwnd, kvshx::WM_SV_UPDATE_MOBILES, 0, kvshx::kMobileAdded);
  // Two runs and not three: the first one and a single repeat for both nested requests. All of it
  // happens inside the one SendMessage, so no pump is needed.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(view->MobileListBusy(), 0);
  (void)plat::SendMessage(hwnd, kvshx::WM_SV_UPDATE_MOBILES, 0, kvshx::kMobileAdded);
  // With the busy count back at 0, a new request runs at once and only once: 2 + 1 = 3.
  EXPECT_EQ(seen.size(), 3u);
}

TEST(NewViewId, ThousandViewsOfOneMillisecondGetDistinctIds) {
  std::set<std::uint64_t> ids;
  std::uint64_t previous = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t id = kvshx::NewViewId();
    // Asks for more than distinct values: each identifier must exceed the one before, even when
    // many are made within one tick of the clock. Starting from 0 also rules out 0 as an
    // identifier.
    EXPECT_GT(id, previous);
    previous = id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

TEST_F(ShellViewTest, UnregisteringOneViewLeavesTheOthers) {
  std::vector<CShellView*> views;
  for (int i = 0; i < 3; ++i) views.push_back(Open(nullptr, 700, 500));
  for (CShellView* v : views) ASSERT_NE(v, nullptr);
  // The middle one goes, so that a view registered before it and one registered after it are both
  // checked.
  Close(views[1]);
  std::u16string name;
  EXPECT_TRUE(context_->GetViewPhoneName(views[0]->GetViewWindow(), name, 520));
  EXPECT_TRUE(context_->GetViewPhoneName(views[2]->GetViewWindow(), name, 520));
  // The broadcast still reaches both.
  std::vector<plat::LParam> seen;
  (void)CShellView::SetMobileListUpdater([&](CShellView&, plat::WParam, plat::LParam l) { seen.push_back(l); });
  context_->BroadcastToViews(kvshx::WM_SV_UPDATE_MOBILES, 0, kvshx::kMobileStateChanged);
  plat::ui::PumpWaitingMessages();
  // One call for each of the two views left. The updater is shared by the views, so a single
  // vector collects the calls for both.
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace

namespace {

TEST_F(ShellViewTest, AViewOfAContextMissingItsPicturesPaintsTheErrorAndHasNoChildren) {
  // Has to come before Open, because the view must find the pictures missing while it is being
  // created.
  context_->UnLoadBitmapsInterface();
  CShellView* view = Open(nullptr, 600, 400);
  // Creation still succeeds: the view has its window and paints the error there, but gets no pane
  // and no list.
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(plat::IsWindow(view->GetViewWindow()));
  EXPECT_EQ(view->Pane(), nullptr);
  EXPECT_FALSE(bool(view->ListWindow()));
  EXPECT_TRUE(plat::GetChildWindows(view->GetViewWindow()).empty());
  const QImage painted = kvshx::NSRenderWindow(view->GetViewWindow());
  // Fatal, because the checks below read pixels of this image.
  ASSERT_FALSE(painted.isNull());
  // A point near the corner, clear of the text's band, so it shows the plain background.
  EXPECT_EQ(painted.pixelColor(2, 2), QColor(199, 221, 232));
  // The text of 9013 in its band from y 50 to 100: dark pixels there, none below.
  const auto darkIn = [&](int top, int bottom) {
    // Counts the rows from top up to but not including bottom. Lightness runs from 0 to 255, and
    // the background has (232 + 199) / 2 = 215, far above the limit of 80, so only the text counts
    // as dark. Bottom must not exceed the image's height.
    int dark = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < painted.width(); ++x) dark += painted.pixelColor(x, y).lightness() < 80 ? 1 : 0;
    return dark;
  };
  EXPECT_GT(darkIn(50, 100), 50);
  // Starts 10 rows below the band, and ends at 400, the height the view was opened with.
  EXPECT_EQ(darkIn(110, 400), 0);
  Screenshot(view->GetViewWindow(), "view_startup_error");
  Close(view);
}

}  // namespace
