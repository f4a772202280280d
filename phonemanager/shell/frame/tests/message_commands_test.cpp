// The message commands and File > Export through the running program on
// the demonstration profile: the message tabs hold the message lists, the
// frame's commands reach the list of the current tab and open the real
// composer, and the export dialog writes the file the user chose.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/PhonePanel.h"
#include "phonemanager/shell/frame/StatusPanes.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/ui/messages/ExportDlg.h"
#include "phonemanager/ui/messages/MessageRecList.h"
#include "phonemanager/ui/messages/MessageSendList.h"
#include "platform/ui/Window.h"
#include "testing/TempDir.h"

namespace dravinsel::frametest {
namespace {

class MessageCommandsTest : public AppFixture {
 protected:
  CMessageList* ShowTab(unsigned command) {
    Frame().SendCommand(command);
    Pump();
    return dynamic_cast<CMessageList*>(Frame().GetTabView()->GetCurrentList());
  }
};

TEST_F(MessageCommandsTest, TheFramesReplyOpensTheComposerOnTheSelectedMessage) {
  CGSMSyncDoc& document = StartDemonstration();
  CMessageList* received = ShowTab(tabcmd::kReceived);
  ASSERT_NE(received, nullptr);
  ASSERT_TRUE(received->IsReceivedList());
  ASSERT_EQ(received->GetItemCount(), 2);
  CMessageRecord* lunch = nullptr;
  for (int row = 0; row < received->GetItemCount(); ++row) {
    if (received->GetMessage(row)->text() == "Lunch today?") lunch = received->GetMessage(row);
  }
  ASSERT_NE(lunch, nullptr);
  (void)received->SelectMessage(lunch, true);
  const std::size_t before = document.messages().size();
  ui.RunModal([&] { Frame().SendCommand(msgcmd::kReply); return 0; },
              [&] {
                EXPECT_EQ(ui.Active().templateId(), 191u) << "the SMS composer's message page";
                EXPECT_EQ(ui.Text(1012), "Lunch today?");
                ui.Click(plat::ui::IDCANCEL);
              });
  EXPECT_EQ(document.messages().size(), before) << "a cancelled reply queues nothing";
  CMessageList* sent = ShowTab(tabcmd::kSent);
  ASSERT_NE(sent, nullptr);
  EXPECT_FALSE(sent->IsReceivedList());
  EXPECT_EQ(sent->GetItemCount(), 1) << "the message of the phone memory that was sent";
}

// "Delete from phone" (32821) needs a selected message the phone holds;
// "Store in the phone" (32825) only messages kept on the computer; Print
// (57607) a list that holds something.
TEST_F(MessageCommandsTest, RemoveStoreAndPrintAreEnabledByWhatTheSelectionHolds) {
  CGSMSyncDoc& document = StartDemonstration();
  CMessageList* received = ShowTab(tabcmd::kReceived);
  ASSERT_NE(received, nullptr);
  ASSERT_EQ(received->GetItemCount(), 2);
  // One of the two is kept only on the computer.
  CMessageRecord* onComputer = received->GetMessage(1);
  onComputer->memory = msgmemory::kNone;
  onComputer->position = -1;
  received->Refresh();
  const int phoneRow = received->FindRow(received->GetMessage(0) == onComputer ? received->GetMessage(1)
                                                                                : received->GetMessage(0));
  const int computerRow = received->FindRow(onComputer);
  ASSERT_GE(phoneRow, 0);
  ASSERT_GE(computerRow, 0);
  ASSERT_NE(received->GetMessage(phoneRow)->memory, msgmemory::kNone);
  struct Case {
    const char* what;
    std::vector<int> rows;
    bool remove, store;
  };
  const Case cases[] = {
      {"nothing selected", {}, false, false},
      {"a message of the phone", {phoneRow}, true, false},
      {"a message of the computer", {computerRow}, false, true},
      {"both", {phoneRow, computerRow}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int row = 0; row < received->GetItemCount(); ++row) {
      (void)received->SetItemState(row, 0, plat::ui::LVIS_SELECTED);
    }
    for (const int row : c.rows) (void)received->SetItemState(row, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
    Pump();
    EXPECT_EQ(MenuCommandEnabled(msgcmd::kRemoveFromPhone), c.remove);
    EXPECT_EQ(MenuCommandEnabled(msgcmd::kStoreInPhone), c.store);
  }
  EXPECT_TRUE(MenuCommandEnabled(57607)) << "a list with messages prints";
  // Edit > Copy takes the selection, Edit > Select all is always offered.
  EXPECT_TRUE(MenuCommandEnabled(57634)) << "copy with a selection";
  EXPECT_TRUE(MenuCommandEnabled(57642)) << "select all";
  for (int row = 0; row < received->GetItemCount(); ++row) (void)received->SetItemState(row, 0, plat::ui::LVIS_SELECTED);
  Pump();
  EXPECT_FALSE(MenuCommandEnabled(57634)) << "copy without a selection";
  EXPECT_TRUE(MenuCommandEnabled(57642)) << "select all";
  // An empty list has nothing to print.
  std::vector<const CMessageRecord*> all;
  for (const auto& m : document.messages()) all.push_back(m.get());
  for (const CMessageRecord* m : all) (void)document.DeleteMessage(m);
  received->Refresh();
  Pump();
  ASSERT_EQ(received->GetItemCount(), 0);
  EXPECT_FALSE(MenuCommandEnabled(57607));
}

TEST_F(MessageCommandsTest, FileExportWritesTheMessagesAsText) {
  StartDemonstration();
  nuvtest::TempDir dir("frameexport");
  const std::filesystem::path file = dir / "messages.txt";
  ui.RunModal([&] { Frame().SendCommand(32784); return 0; },
              [&] {
                const std::uint32_t id = ui.Active().templateId();
                EXPECT_TRUE(id == CExportDlg::kSimpleTemplate || id == CExportDlg::kExtendedTemplate) << id;
                const int textPosition = id == CExportDlg::kExtendedTemplate ? 4 : 3;
                ui.SelectRow(plat::ui::TemplateFileDialog::kTypeCombo, textPosition - 1);
                ui.Click(CExportDlg::kMessages);
                ui.Retype(plat::ui::TemplateFileDialog::kFileNameEdit, file.string());
                ui.Click(plat::ui::IDOK);
              });
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Running late"), std::string::npos) << text;
  EXPECT_NE(text.find("Lunch today?"), std::string::npos) << text;
  EXPECT_NE(text.find("The tickets are booked."), std::string::npos) << text;
}

// The phone panel counts what the document holds in the SIM and the phone
// memory, as the status bar does, and follows a message that leaves the SIM.
TEST_F(MessageCommandsTest, ThePhonePanelCountsTheMessagesAndNumbersOfTheMemories) {
  CGSMSyncDoc& document = StartDemonstration();
  CPhonePanel& panel = *Frame().GetPhonePanel();
  const auto text = [&](int id) { return plat::ui::Window(&panel.Control(id)).GetWindowText(); };
  const auto pair = [](int used, int total) { return std::to_string(used) + "/" + std::to_string(total); };
  const StatusValues& bar = Frame().GetStatusBar().values();
  // On the address book the panel counts the messages as well.
  (void)ShowTab(tabcmd::kAddressBook);
  const std::string messagesAtStart = text(1116);
  (void)ShowTab(tabcmd::kSent);
  EXPECT_EQ(messagesAtStart, pair(bar.simUsed, bar.simTotal)) << "before any message tab was shown";
  struct Case {
    unsigned tab;
    int simText;
    int phoneText;
  };
  for (const Case& c : {Case{tabcmd::kAddressBook, 1115, 1117}, Case{tabcmd::kSent, 1116, 1118}}) {
    (void)ShowTab(c.tab);
    ASSERT_GT(bar.simTotal, 0) << c.tab;
    EXPECT_EQ(text(c.simText), pair(bar.simUsed, bar.simTotal)) << c.tab;
    EXPECT_EQ(text(c.phoneText), pair(bar.phoneUsed, bar.phoneTotal)) << c.tab;
  }
  CMessageRecord* onSim = nullptr;
  for (const auto& m : document.messages()) {
    if (m->memory == 1) onSim = m.get();
  }
  ASSERT_NE(onSim, nullptr);
  const int before = bar.simUsed;
  onSim->memory = 0;
  onSim->position = -1;
  (void)ShowTab(tabcmd::kReceived);
  EXPECT_EQ(text(1116), pair(before - 1, bar.simTotal)) << "one message fewer in the SIM";
}

}  // namespace
}  // namespace dravinsel::frametest
