// The composers' door for the lists: RunMessageComposer opens the SMS
// composer with the request's caption, recipients and text and gives back
// the message and numbers after OK; its own dialogs stand behind the
// composer's buttons (194 for the address book, 219 for insertion fields).
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTreeView>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/messages/InsertionFieldKeys.h"
#include "phonemanager/ui/messages/MessageComposer.h"
#include "phonemanager/ui/tests/AddressBookSample.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

// Tests the composer as its callers use it: numbers become recipients, the composer runs modally
// on a document, and an optional result carries the message and numbers back. The address book
// sample is put into the document first, because names are looked up there. The composer call sits
// in RunModal's first callback and assigns its result there, so the result is checked only after
// RunModal has returned. Dialogs opened from the composer's buttons get a nested run of their own.
class MessageComposerDoorTest : public nuvtest::DataRootFixture {
 protected:
  SmsComposerServices DoorServices() {
    SmsComposerServices s;
    // Both paths lie in this test's temporary directory, which keeps the composer away from any
    // csca.inf outside it.
    s.centreFile.emplace(dir / "program" / "csca.inf", dir / "user" / "csca.inf");
    return s;
  }
  // "number|name" per recipient row of the composer.
  std::string RecipientRows() {
    auto& view = static_cast<QTreeView&>(ui.Control(1054));
    std::string out;
    for (int r = 0; r < view.model()->rowCount(); ++r) {
      out += view.model()->index(r, 0).data().toString().toStdString() + "|" +
             view.model()->index(r, 1).data().toString().toStdString() + "\n";
    }
    return out;
  }
  QPlainTextEdit& Editor() { return static_cast<QPlainTextEdit&>(ui.Control(1012)); }

  nuvtest::TempDir dir{"composerdoor"};
  nuvtest::UiDriver ui;
  CGSMSyncDoc doc;
};

TEST_F(MessageComposerDoorTest, RecipientsForNumbers) {
  uitest::AddressBookSample book(&doc);
  const std::optional<CContactNumber> known = ComposerRecipientFor(doc, "+4917001");
  // Stops the test before the optional is dereferenced below.
  ASSERT_TRUE(known.has_value());
  EXPECT_EQ(known->GetName(), "Dupont:M") << "a copy of the address book's entry";
  EXPECT_EQ(known->GetStorage(), storage::kSim);
  const std::optional<CContactNumber> unknown = ComposerRecipientFor(doc, "+3399");
  // A number the address book does not hold still gives a recipient: no name, computer storage,
  // and position -1 because it stands for no stored entry. Only the empty number gives none.
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->GetName(), "");
  EXPECT_EQ(unknown->GetNumber(), "+3399");
  EXPECT_EQ(unknown->GetStorage(), storage::kComputer);
  EXPECT_EQ(unknown->GetPosition(), -1);
  EXPECT_FALSE(ComposerRecipientFor(doc, "").has_value());
}

TEST_F(MessageComposerDoorTest, AReplyComesBackWithItsTextAndNumbers) {
  uitest::AddressBookSample book(&doc);
  ComposerRequest request;
  request.caption = "Reply";
  // Dereferencing is fine here because none of the numbers is empty. The third repeats the first,
  // to be dropped from both the rows and the result.
  request.recipients = {*ComposerRecipientFor(doc, "+4917001"), *ComposerRecipientFor(doc, "+3399"),
                        *ComposerRecipientFor(doc, "+4917001")};
  request.text = "Thanks";
  std::optional<ComposerResult> composed;
  ui.RunModal([&] { composed = RunMessageComposer(doc, request, DoorServices()); return 0; }, [&] {
    // The caption belongs to the parent of the active window, so a missing parent is read as an
    // empty string and fails the comparison instead of crashing.
    EXPECT_EQ(ui.Active().GetParent() != nullptr ? ui.Active().GetParent()->GetWindowText() : std::string(), "Reply");
    EXPECT_EQ(RecipientRows(), "+4917001|Dupont:M\n+3399|\n") << "a number given twice is listed once";
    EXPECT_EQ(Editor().toPlainText().toStdString(), "Thanks");
    // Typed keys land at the cursor, so it is moved behind "Thanks" first.
    Editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&Editor(), " a lot");
    ui.Click(IDOK);
  });
  ASSERT_TRUE(composed.has_value());
  EXPECT_EQ(composed->message.text(), "Thanks a lot");
  // Only the numbers come back, in row order and without the names.
  EXPECT_EQ(composed->recipients, (std::vector<std::string>{"+4917001", "+3399"}));
  EXPECT_TRUE(doc.AddSentMessage(composed->message, composed->recipients));
  EXPECT_EQ(doc.messages().size(), 2u);

  // Cancel gives nothing.
  ui.RunModal([&] { composed = RunMessageComposer(doc, ComposerRequest{}, DoorServices()); return 0; },
              [&] { ui.Click(IDCANCEL); });
  EXPECT_FALSE(composed.has_value());
}

TEST_F(MessageComposerDoorTest, TheComposersOwnDialogsStandBehindItsButtons) {
  uitest::AddressBookSample book(&doc);
  (void)InitInsertionFieldKeys();
  std::optional<ComposerResult> composed;
  ui.RunModal([&] { composed = RunMessageComposer(doc, ComposerRequest{}, DoorServices()); return 0; }, [&] {
    // Address book: 194, whose chosen numbers become recipients.
    ui.RunModal([&] { ui.Click(1009); return 0; }, [&] {
      EXPECT_EQ(ui.Active().templateId(), 194u);
      auto& numbers = static_cast<QTreeView&>(ui.Control(1054));
      for (int r = 0; r < numbers.model()->rowCount(); ++r) {
        // The row is found by its number in column 2, so the test does not depend on how 194 sorts
        // its entries.
        if (numbers.model()->index(r, 2).data().toString() == "+4917001") ui.SelectRow(1054, r);
      }
      ui.Click(IDOK);
    });
    EXPECT_EQ(RecipientRows(), "+4917001|Dupont:M\n");
    // The insertion field button: 219, previewing for the first recipient.
    ui.RunModal([&] { ui.Click(1015); return 0; }, [&] {
      EXPECT_EQ(ui.Active().templateId(), 219u);
      auto& fields = static_cast<QTreeView&>(ui.Control(1013));
      for (int r = 0; r < fields.model()->rowCount(); ++r) {
        if (fields.model()->index(r, 0).data().toString() == "Recipient") ui.SelectRow(1013, r);
      }
      // The preview shows the name for the recipient picked above, while the text that OK inserts
      // is the field's name in brackets.
      EXPECT_EQ(ui.Text(1181), "Dupont:M");
      ui.Click(IDOK);
    });
    EXPECT_EQ(Editor().toPlainText().toStdString(), "[Recipient]");
    ui.Click(IDOK);
  });
  ASSERT_TRUE(composed.has_value());
  EXPECT_EQ(composed->recipients, std::vector<std::string>{"+4917001"});
  // The field is still unexpanded in the finished message, so filling it in is left to whoever
  // takes the result.
  EXPECT_EQ(composed->message.text(), "[Recipient]");
}

}  // namespace
}  // namespace dravinsel
