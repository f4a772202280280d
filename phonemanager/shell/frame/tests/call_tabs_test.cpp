// The call tabs of the running program: the received and the dialled calls
// in their own lists with their own call panels in the information view,
// the frame's Delete and Modify reaching the shown call list, and the
// journal saved into the profile file at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/document/DocumentSync.h"
#include "phonemanager/shell/frame/InfoView.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/ui/calls/CallInfoPanel.h"
#include "phonemanager/ui/calls/DialList.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/clock/Clock.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel::frametest {
namespace {

// The build folder's screenshots, beside the program's bin folder.
std::filesystem::path CallTabShotPath(const std::string& name) {
  // The link names the running program's file. Two steps up from /build/bin/tests give /build, so
  // the pictures go to /build/screenshots whatever the working directory is.
  const std::filesystem::path shots =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots";
  // Does nothing when the folder is already there, so each screenshot can ask for it.
  std::filesystem::create_directories(shots);
  return shots / (name + ".png");
}

constexpr unsigned kFrameDeleteCommand = 32827;
constexpr unsigned kFrameInfoPanelCommand = 32812;

// Starts the program on a profile with call lists and gives the tests short ways to show a call
// tab, pick a row and read the saved profile. The profile's registry values have to be written
// after PrepareDemonstration and before Start, so that the program opens the phone with them in
// place.
class CallTabsTest : public AppFixture {
 protected:
  CGSMSyncDoc& StartWithCalls() {
    PrepareDemonstration();
    // A phone that keeps call lists: both call tabs.
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Profile_0");
    (void)profile.SetDword("INCOMING_CALL_ENABLED", 1);
    CGSMSync& app = Start();
    // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(started_);
    Frame().mainWindow()->resize(860, 560);
    Pump();
    CGSMSyncDoc& document = *app.GetDocument();
    // The times are counted back from now, so the calls are recent at any date. The second
    // constructor argument picks the list, 0 for received and 1 for dialled: this makes two
    // received calls and one dialled. The received call of 60 seconds ago is added after the one
    // of an hour ago.
    const std::time_t now = std::time(nullptr);
    document.AddCallRecord(std::make_unique<CCallJournalRecord>(0, 0, 0, now - 3600, "+4917012341001", "about Friday"));
    document.AddCallRecord(std::make_unique<CCallJournalRecord>(0, 0, 1, now - 60, "+4930555000", ""));
    document.AddCallRecord(std::make_unique<CCallJournalRecord>(0, 1, 0, now - 120, "+4917012341002", "booked"));
    return document;
  }
  CDialList* ShowCallTab(unsigned command) {
    Frame().SendCommand(command);
    Pump();
    // Null when the shown list is not a call list, so callers check the result before they use it.
    return dynamic_cast<CDialList*>(Frame().GetTabView()->GetCurrentList());
  }
  static void Focus(CDialList& list, int row) {
    (void)list.SetItemState(row, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                            plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  }
  [[nodiscard]] std::string ProfileFileText(const CGSMSyncDoc& document) const {
    // Read from disk at every call, so the tests see what was really saved and not what the
    // document holds in memory.
    std::ifstream in(document.GetSyncManager()->GetProfileFilePath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The calendar tabs (always the two together) come with a phone that keeps
// both events and tasks; the call tabs follow them.
TEST_F(CallTabsTest, TheCalendarTabsShowForAPhoneWithEventsAndTasks) {
  struct Case {
    int events, tasks;
    bool tabs;
  };
  // The two middle cases matter most: events alone or tasks alone must bring neither tab, so the
  // pair is not decided by one setting.
  for (const Case& c : {Case{0, 0, false}, Case{1, 0, false}, Case{0, 1, false}, Case{1, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.events) + " events, " + std::to_string(c.tasks) + " tasks");
    PrepareDemonstration();
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Profile_0");
    (void)profile.SetDword("VEventEnabled", static_cast<std::uint32_t>(c.events));
    (void)profile.SetDword("VTodoEnabled", static_cast<std::uint32_t>(c.tasks));
    // The demonstration phone keeps no calendar to read: the opening offers
    // the saved data, which is taken.
    if (c.events != 0 || c.tasks != 0) ui.AnswerNextMessageBox(plat::ui::IDOK);
    (void)Start();
    ASSERT_TRUE(started_);
    Pump();
    EXPECT_EQ(Frame().GetTabView()->HasCalendarTabs(), c.tabs);
    EXPECT_EQ(Frame().GetTabView()->HasTab(tabkind::kEvents), c.tabs);
    EXPECT_EQ(Frame().GetTabView()->HasTab(tabkind::kTasks), c.tabs);
    // The program must end before the next turn prepares and starts it again.
    Stop();
  }
}

// Widths the user dragged on the event list (no header clicked) are there
// again at the next start of the program.
TEST_F(CallTabsTest, TheEventColumnsKeepTheirWidthsAcrossARestart) {
  PrepareDemonstration();
  auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Profile_0");
  (void)profile.SetDword("VEventEnabled", 1);
  (void)profile.SetDword("VTodoEnabled", 1);
  // Kept outside the loop, so the second run can compare with the width set in the first.
  int width = 0;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "after the restart");
    // The question comes up during Start, so its answer has to be waiting beforehand.
    ui.AnswerNextMessageBox(plat::ui::IDOK);  // the demonstration phone keeps no calendar
    (void)Start();
    ASSERT_TRUE(started_);
    Pump();
    Frame().SendCommand(tabcmd::kEvents);
    Pump();
    plat::ui::ReportList* events = Frame().GetTabView()->GetCurrentList();
    ASSERT_NE(events, nullptr);
    if (run == 0) {
      // Made 57 wider than the width found, so that a column merely back at its default cannot
      // pass for a restored one: 100 would become 157.
      width = events->GetColumnWidth(1) + 57;
      ASSERT_TRUE(events->SetColumnWidth(1, width));
    } else {
      EXPECT_EQ(events->GetColumnWidth(1), width);
    }
    // Ending the first run here makes the second read the width from what was stored, not from a
    // list still alive.
    Stop();
  }
}

TEST_F(CallTabsTest, EachCallTabHasItsListAndItsPanel) {
  StartWithCalls();
  CTabView& view = *Frame().GetTabView();
  ASSERT_TRUE(view.HasReceivedCallsTab() && view.HasDialledCallsTab());
  CDialList* received = ShowCallTab(tabcmd::kIncomingCalls);
  ASSERT_NE(received, nullptr);
  EXPECT_TRUE(received->IsIncoming());
  ASSERT_EQ(received->GetItemCount(), 2);
  EXPECT_EQ(received->GetRecord(0)->number, "+4930555000") << "newest first";
  // Row 1 is the call of an hour ago. Its record was made with a number and a comment but no name,
  // so the name comes from matching +4917012341001 with a contact.
  EXPECT_EQ(received->CellText(1, 2), "Anna Berger") << "the address book's name";
  // Sent just when the panel is not up yet, so the test works from either starting state.
  if (!view.IsInfoPanelShown()) Frame().SendCommand(kFrameInfoPanelCommand);
  Focus(*received, 1);
  Pump();
  CInfoView& info = *view.GetInfoView();
  // True asks for the received calls' panel, false for the dialled calls' panel.
  CCallInfoPanel* panel = info.GetCallPanel(true);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(info.DetailWindow(), panel->widget());
  // Compares the records themselves, not their contents: the panel must show the very record of
  // the focused row.
  EXPECT_EQ(panel->GetRecord(), received->GetRecord(1));
  EXPECT_EQ(panel->GetDlgItemText(callpanel::kTitle), "Incoming call");
  EXPECT_EQ(info.GetFirstLink(), callpanel::kDateTime);
  ASSERT_TRUE(nuvtest::UiDriver::Screenshot(*Frame().mainWindow(), CallTabShotPath("mainframe_incoming_calls")));

  CDialList* dialled = ShowCallTab(tabcmd::kOutgoingCalls);
  ASSERT_NE(dialled, nullptr);
  EXPECT_FALSE(dialled->IsIncoming());
  ASSERT_EQ(dialled->GetItemCount(), 1);
  Focus(*dialled, 0);
  Pump();
  ASSERT_NE(info.GetCallPanel(false), nullptr);
  EXPECT_EQ(info.DetailWindow(), info.GetCallPanel(false)->widget()) << "the dialled calls' own panel";
  EXPECT_EQ(info.GetCallPanel(false)->GetDlgItemText(callpanel::kCorrespondent), "Called");
  // The received calls' panel still exists after the tab change and is merely hidden, so two call
  // panels never show together here.
  EXPECT_TRUE(panel->widget()->isHidden());
  ASSERT_TRUE(nuvtest::UiDriver::Screenshot(*Frame().mainWindow(), CallTabShotPath("mainframe_outgoing_calls")));

  Frame().SendCommand(tabcmd::kAddressBook);
  Pump();
  EXPECT_TRUE(info.GetCallPanel(false)->widget()->isHidden()) << "no call panel beside the address book";
}

TEST_F(CallTabsTest, TheFramesDeleteReachesTheShownCallListAndTheProfileFileFollows) {
  CGSMSyncDoc& document = StartWithCalls();
  CDialList* received = ShowCallTab(tabcmd::kIncomingCalls);
  ASSERT_NE(received, nullptr);
  Focus(*received, 0);  // +4930555000
  // Answered No first: the question must appear once and the document must keep its three calls,
  // two received and one dialled.
  ui.AnswerNextMessageBox(plat::ui::IDNO);
  Frame().SendCommand(kFrameDeleteCommand);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Delete the selected items?");
  EXPECT_EQ(document.calls().size(), 3u);

  // The row is still selected after the No, so the same command now removes that call.
  ui.AnswerNextMessageBox(plat::ui::IDYES);
  Frame().SendCommand(kFrameDeleteCommand);
  Pump();
  ASSERT_EQ(document.calls().size(), 2u);
  EXPECT_EQ(received->GetItemCount(), 1);
  // Nothing in the test asks for a save, so the file can be up to date only if the deletion wrote
  // it.
  const std::string saved = ProfileFileText(document);
  EXPECT_NE(saved.find("[DIAL]"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("+4930555000"), std::string::npos) << "the deleted call is gone from the file";
  // Blanks in the comment are written as =20 in the file, so "about Friday" has to be searched for
  // as about=20Friday.
  EXPECT_NE(saved.find("+4917012341001;about=20Friday"), std::string::npos) << saved;

  // Modify (the list's own command, through the frame) edits the comment.
  Focus(*received, 0);
  // With the newest call deleted, row 0 is now the call from +4917012341001. The command opens a
  // dialog and does not return until it closes, so the second function fills it in meanwhile.
  ui.RunModal([&] {
    Frame().SendCommand(dialcmd::kModify);
    return 0;
  }, [&] {
    // Makes sure that the comment's dialog is the one in front before anything is typed.
    EXPECT_EQ(ui.Active().templateId(), 255u);
    ui.Retype(1021, "call back");
    ui.Click(plat::ui::IDOK);
  });
  // The new comment follows the number directly, which shows that it replaced the old one and was
  // not added to it.
  EXPECT_NE(ProfileFileText(document).find("+4917012341001;call=20back"), std::string::npos);
}

// The journal keeps calls as long as the setting DialListMaxDay says: with
// a year, calls of 200 days ago are saved into the profile file and come
// back when the program opens it again; one of 400 days ago is not kept.
TEST_F(CallTabsTest, TheSettingsAgeLimitKeepsOlderCallsThroughASaveAndAReopening) {
  PrepareDemonstration();
  auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Profile_0");
  (void)profile.SetDword("INCOMING_CALL_ENABLED", 1);
  // The age limit lives in the program's Settings key, not in the profile, and is likewise written
  // before Start.
  auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Settings");
  (void)settings.SetDword("DialListMaxDay", 365);
  (void)Start();
  ASSERT_TRUE(started_);
  Pump();
  CGSMSyncDoc* document = app_->GetDocument();
  const std::time_t now = static_cast<std::time_t>(plat::FileTimeToUnix(plat::FileTimeNow()));
  // Seconds in a day, as the call times count seconds: 200 days are 17,280,000.
  constexpr std::time_t kDay = 86400;
  EXPECT_NE(document->AddCallRecord(
                std::make_unique<CCallJournalRecord>(0, 0, 0, now - 200 * kDay, "+4917012341001", "spring")),
            nullptr);
  EXPECT_NE(document->AddCallRecord(
                std::make_unique<CCallJournalRecord>(0, 1, 0, now - 210 * kDay, "+4917012341002", "")),
            nullptr);
  // 400 days is past the limit of 365, and the null result shows that the call is refused when it
  // is added, not just left out of the file.
  EXPECT_EQ(document->AddCallRecord(
                std::make_unique<CCallJournalRecord>(0, 1, 0, now - 400 * kDay, "+4930555000", "")),
            nullptr);
  ASSERT_TRUE(app_->GetSyncManager()->SaveProfileFile());
  const std::string saved = ProfileFileText(*document);
  EXPECT_NE(saved.find("+4917012341001;spring"), std::string::npos) << saved;
  Stop();

  (void)Start();
  ASSERT_TRUE(started_);
  Pump();
  // Fetched anew, because the earlier pointer belongs to the program that was stopped.
  document = app_->GetDocument();
  std::vector<std::string> numbers;
  for (const auto& call : document->calls()) numbers.push_back(call->number);
  // Sorted so that the comparison does not depend on the order in which the calls were loaded.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::string>{"+4917012341001", "+4917012341002"}));
  ASSERT_TRUE(app_->GetSyncManager()->SaveProfileFile());
  EXPECT_NE(ProfileFileText(*document).find("+4917012341001;spring"), std::string::npos)
      << "the second save keeps them too";
}

}  // namespace
}  // namespace dravinsel::frametest
