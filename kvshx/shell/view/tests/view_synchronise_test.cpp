// The view's command 2034 in a phone's pictures folder takes the context's
// one path: the running flag is set before the dialog's worker starts; a
// synchronisation that cannot begin (this cache begins none) releases the
// channel it reserved, says so once, clears the flag and leaves the views
// unlocked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvshx/shell/sync/SynchroDlg.h"
#include "kvshx/shell/tests/PumpUntil.h"
#include "kvshx/shell/view/ViewMessages.h"
#include "kvshx/shell/view/tests/ViewFixture.h"
#include "platform/messages/Messages.h"
#include "testing/uidriver/UiDriver.h"

namespace {

class ViewSynchroniseTest : public kvshxtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    phones_.channelLog = &channels_;
    AddConnectedPhone("Mon M09");
  }
  kvshxtest::StackCallLog channels_;
  nuvtest::UiDriver ui_;
};

TEST_F(ViewSynchroniseTest, TheSynchroniseCommandOfAPicturesFolderStartsAndAFailedBeginUndoesTheLock) {
  kvshx::CShellView* view = Open(FolderList(u"Mon M09", u"Mes Images"), 800, 600);
  ASSERT_NE(view, nullptr);
  ui_.PassOver(577);
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  (void)plat::SendMessage(view->GetViewWindow(), plat::WM_COMMAND, kvshx::kCmdSynchronize, 0);
  EXPECT_TRUE(context_->get_SynchroRunning()) << "set before the worker runs";
  ASSERT_NE(context_->GetSynchroDlg(), nullptr);
  ASSERT_TRUE(kvshxtest::PumpUntil([&] { return !context_->GetSynchroDlg()->IsActive(); }, std::chrono::minutes(1)));
  EXPECT_EQ(channels_.Take(), (std::vector<std::string>{"channel 77", "release 77"}));
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui_.MessageBoxes()[0].text, "La synchronisation a échoué.");
  EXPECT_FALSE(context_->get_SynchroRunning());
  ASSERT_TRUE(kvshxtest::PumpUntil([&] { return !view->IsLocked(); }, std::chrono::minutes(1)));
  Close(view);
}

}  // namespace
