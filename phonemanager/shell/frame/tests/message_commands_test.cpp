// The message commands and File > Export through the running program on
// the demonstration profile: the message tabs hold the message lists, the
// frame's commands reach the list of the current tab and open the real
// composer, and the export dialog writes the file the user chose.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/ui/messages/ExportDlg.h"
#include "phonemanager/ui/messages/MessageRecList.h"
#include "phonemanager/ui/messages/MessageSendList.h"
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

}  // namespace
}  // namespace dravinsel::frametest
