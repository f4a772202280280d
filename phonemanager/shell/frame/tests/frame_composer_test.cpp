// The frame's side of the message composers on the demonstration profile:
// command 32864 manages the insertion fields with the application's own
// display flags, and ComposeMessage opens the composer for the active
// document with the address book's entries as recipients.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/CallListFrameHost.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/ui/messages/InsertionFieldKeys.h"
#include "phonemanager/ui/messages/MessageComposer.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel::frametest {
namespace {

// Each test starts the application on the demonstration profile and drives one modal dialog
// through ui.RunModal. The first callable opens the dialog and the second acts on it while it is
// up, ending with the click on IDOK that closes it. Results leave the callables through locals
// captured by reference, so they are declared before the call and checked after it. Start hands
// back a reference either way, so started_ is asserted before the application or its document is
// used.
class FrameComposerTest : public AppFixture {};

TEST_F(FrameComposerTest, TheInsertionFieldsCommandKeepsTheApplicationsFlags) {
  PrepareDemonstration();
  CGSMSync& app = Start();
  ASSERT_TRUE(started_);
  ui.RunModal([&] { return Frame().OnCommand(kCmdInsertionFields, 0) ? 0 : -1; }, [&] {
    EXPECT_EQ(ui.Active().templateId(), 219u);
    EXPECT_TRUE(ui.IsChecked(1016));
    ui.SetCheck(1016, false);
    ui.Click(plat::ui::IDOK);
  });
  // Only the first flag follows the box unticked above; the other two must come through the dialog
  // still set.
  EXPECT_EQ(app.GetInsertionFieldFlags(), (InsertionFieldFlags{false, true, true}));
  // The choice also has to reach the user's registry key, where it is kept as the string "0", not
  // as a number.
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, kMessageOptKey).GetString("CK_TEXT"), "0");
}

TEST_F(FrameComposerTest, ComposeMessageOpensTheComposerForTheDocument) {
  PrepareDemonstration();
  CGSMSync& app = Start();
  ASSERT_TRUE(started_);
  CGSMSyncDoc& document = *app.GetDocument();
  ComposerRequest request;
  // The lookup's result is dereferenced at once, so the number has to be one the demonstration's
  // address book holds.
  request.recipients.push_back(*ComposerRecipientFor(document, "+4917012341002"));
  std::optional<ComposerResult> composed;
  ui.RunModal([&] { composed = Frame().ComposeMessage(request); return 0; }, [&] {
    EXPECT_EQ(ui.Active().templateId(), 191u);
    auto& recipients = static_cast<QTreeView&>(ui.Control(1054));
    ASSERT_EQ(recipients.model()->rowCount(), 1);
    EXPECT_EQ(recipients.model()->index(0, 1).data().toString().toStdString(), "Bruno Costa");
    QTest::keyClicks(&static_cast<QPlainTextEdit&>(ui.Control(1012)), "See you");
    ui.Click(plat::ui::IDOK);
  });
  ASSERT_TRUE(composed.has_value());
  EXPECT_EQ(composed->recipients, std::vector<std::string>{"+4917012341002"});
  // Counted after the composer has closed, so the one message more can only come from
  // AddSentMessage.
  const std::size_t before = document.messages().size();
  EXPECT_TRUE(document.AddSentMessage(composed->message, composed->recipients));
  EXPECT_EQ(document.messages().size(), before + 1);
}

// The call lists' host opens the composer as the message lists' does.
TEST_F(FrameComposerTest, TheCallListsHostComposesThroughTheFrame) {
  PrepareDemonstration();
  CGSMSync& app = Start();
  ASSERT_TRUE(started_);
  CCallListFrameHost host(app, Frame());
  const std::vector<CContactNumber> recipients = {*ComposerRecipientFor(*app.GetDocument(), "+4917012341003")};
  std::optional<ComposedMessage> composed;
  ui.RunModal([&] { composed = host.ComposeMessage(ICallListHost::kSms, recipients, "Call me"); return 0; }, [&] {
    EXPECT_EQ(ui.Active().templateId(), 191u);
    // The text passed to the host is already in the editor; nothing is typed here, so the same
    // words must come back in the composed message.
    EXPECT_EQ(static_cast<QPlainTextEdit&>(ui.Control(1012)).toPlainText().toStdString(), "Call me");
    ui.Click(plat::ui::IDOK);
  });
  ASSERT_TRUE(composed.has_value());
  EXPECT_EQ(composed->recipients, std::vector<std::string>{"+4917012341003"});
  EXPECT_EQ(composed->message.text(), "Call me");
}

}  // namespace
}  // namespace dravinsel::frametest
