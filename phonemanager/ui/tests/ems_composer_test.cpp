// The EMS composer through the UI driver: the GSM alphabet kept (a
// character outside it, typed or pasted, undoes itself), the part counter
// and Preview, a melody's tag by double click, a phone of EMS ability 2
// refusing OK, the chosen centre remembered in the profile for the next
// composer, and the message queued as an EMS.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <fstream>

#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/messages/EMSPageMain.h"
#include "phonemanager/ui/messages/EMSSendProp.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

// The folder for the pictures is settled at compile time: NUV_SCREENSHOT_DIR when the build
// defines it, else the system's temporary folder. The name comes without its extension, so
// "ems_composer_main" ends as ems_composer_main.png.
std::filesystem::path EmsComposerScreenshot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

// The document, the media lists and the profile belong to the fixture because EmsServices hands
// out pointers to them. Each composer is a local of its test, so it is gone before they are.
class EmsComposerTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    nuvtest::DataRootFixture::SetUp();
    // The folder "none" is not created here, so 15 animations and 10 melodies are the predefined
    // ones alone. The tests below count list rows against these same numbers.
    ASSERT_EQ(animations.LoadFolder(dir / "none", ""), 15);
    ASSERT_EQ(melodies.LoadFolder(dir / "none", ""), 10);
    profile.Bind(0);
  }
  // Builds a new set of services for each composer while the objects behind them stay shared,
  // which is how a choice can pass from one composer to the next. The null in the media set stands
  // where the viewer's tests put their MIDI output, so the composer opens muted. The ability goes
  // in as a function and is read when it is asked for, not when the services are built.
  SmsComposerServices EmsServices() {
    SmsComposerServices s;
    s.emsAbility = [this] { return emsAbility; };
    s.centreFile.emplace(dir / "program" / "csca.inf", dir / "user" / "csca.inf");
    s.emsMedia = {&animations, &pictures, &melodies, nullptr};
    s.profile = &profile;
    return s;
  }
  // The cast is unchecked, so this may be called only while the composer's text page is up and
  // control 1012 is its editor.
  QPlainTextEdit& Editor() { return static_cast<QPlainTextEdit&>(ui.Control(1012)); }
  // A character typed where the caret is (what a keyboard that has it does).
  void InsertAtCaret(const char* utf8) {
    // textCursor() returns a copy. Inserting through it changes the document at once, without a
    // key event, and the copy must then be set back for the widget's own caret to follow it.
    QTextCursor cursor = Editor().textCursor();
    cursor.insertText(QString::fromUtf8(utf8));
    Editor().setTextCursor(cursor);
  }
  // Gives back the sheet's modal result, 1 for OK and 2 for Cancel; every script here ends with
  // one of those clicks. An ASSERT inside a script leaves only the script, not the test around it.
  int RunEms(CEMSSendProp& sheet, const std::function<void()>& script) {
    return ui.RunModal([&] { return sheet.Run(&doc); }, script);
  }

  nuvtest::TempDir dir{"emscomposer"};
  nuvtest::UiDriver ui;
  CGSMSyncDoc doc;
  CEMSAnimationList animations;
  CEMSPictureList pictures;
  CEMSMelodyList melodies;
  CPhoneProfile profile;
  // Tests that need another ability set it before they build the sheet; with 0 the composer lets
  // OK through.
  int emsAbility = 0;
};

TEST_F(EmsComposerTest, TheTextKeepsToTheGsmAlphabetAndCountsItsParts) {
  CEMSSendProp sheet("New message", EmsServices());
  EXPECT_EQ(RunEms(sheet, [&] {
    EXPECT_EQ(ui.Active().templateId(), 259u);
    EXPECT_EQ(ui.Text(1134), "0") << "an empty text";
    EXPECT_FALSE(ui.IsEnabled(1008)) << "nothing to preview";
    EXPECT_TRUE(ui.IsChecked(1010)) << "no sound output: muted";
    EXPECT_FALSE(ui.IsEnabled(1010));
    QTest::keyClicks(&Editor(), "Hello");
    EXPECT_EQ(ui.Text(1134), "1");
    EXPECT_TRUE(ui.IsEnabled(1008));
    InsertAtCaret("\xE2\x82\xAC");  // the euro is in the alphabet's extension
    EXPECT_EQ(Editor().toPlainText().toStdString(), "Hello\xE2\x82\xAC");
    // Both characters are tried against the same text: the first has to be gone before the second
    // goes in, or the second comparison fails as well.
    for (const char* outside : {"\xD0\x96", "\xC3\xA2"}) {  // a Cyrillic letter, a circumflex
      InsertAtCaret(outside);
      EXPECT_EQ(Editor().toPlainText().toStdString(), "Hello\xE2\x82\xAC") << "typed: undone";
    }
    QApplication::clipboard()->setText(QString::fromUtf8("\xE4\xB8\xAD"));
    Editor().paste();
    EXPECT_EQ(Editor().toPlainText().toStdString(), "Hello\xE2\x82\xAC") << "pasted: undone";
    // Replaces the whole text, the euro included. A GSM message holds 160 letters alone or 153 as
    // a concatenated part, and 400 letters round up to 3 by either figure.
    Editor().setPlainText(QString(400, 'a'));
    EXPECT_EQ(ui.Text(1134), "3") << "a long text takes concatenated parts";
    ui.Click(IDCANCEL);
  }), 2);
}

// A text given to the composer (a reply's, a forwarded or resent message)
// stays whole even with characters outside the GSM alphabet; the user's
// changes are still kept to the alphabet.
TEST_F(EmsComposerTest, AGivenTextStaysWholeAndOnlyNewCharactersAreKeptToTheAlphabet) {
  // The first literal is split after \x9F because the e that follows is a hex digit and would be
  // read as part of the escape. Sharp s and e grave are in the GSM alphabet; the Cyrillic letters
  // and a circumflex are not, so the first text is the plain case beside the two hard ones.
  const char* const given[] = {"Stra\xC3\x9F" "e 12", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                               "Tr\xC3\xA8s bien, \xC3\xA2ge"};
  for (const char* text : given) {
    SCOPED_TRACE(text);
    // With UTF-8 as the ANSI page, the bytes given to the page and the editor's toStdString() can
    // be compared directly. The scope is declared before the sheet, so the page stays in force
    // until the sheet is destroyed.
    const nuvtest::ScopedAnsiPage page(plat::kCodePageUtf8);
    ASSERT_TRUE(page.ok());
    CEMSSendProp sheet("Forward", EmsServices());
    sheet.mainPage().m_text = text;
    (void)RunEms(sheet, [&] {
      EXPECT_EQ(Editor().toPlainText().toStdString(), text) << "shown as given";
      EXPECT_NE(ui.Text(1134), "0") << "its parts are counted";
      // InsertAtCaret works wherever the caret stands, and the expected strings below have the new
      // character at the very end.
      Editor().moveCursor(QTextCursor::End);
      InsertAtCaret("!");
      EXPECT_EQ(Editor().toPlainText().toStdString(), std::string(text) + "!");
      InsertAtCaret("\xE4\xB8\xAD");
      EXPECT_EQ(Editor().toPlainText().toStdString(), std::string(text) + "!") << "a new outside character: undone";
      ui.Click(IDCANCEL);
    });
  }
}

TEST_F(EmsComposerTest, MediaGoInAsTagsAndTheEmsIsQueued) {
  CEMSSendProp sheet("New message", EmsServices());
  sheet.mainPage().m_text = "Hi ";
  EXPECT_EQ(RunEms(sheet, [&] {
    auto& sounds = static_cast<QListWidget&>(ui.Control(999));
    ASSERT_EQ(sounds.count(), 10);
    EXPECT_FALSE(ui.IsEnabled(1013)) << "nothing chosen to add";
    Editor().moveCursor(QTextCursor::End);
    QListWidgetItem* ding = sounds.item(0);
    // visualItemRect() answers in viewport coordinates, so both clicks go to the viewport and not
    // to the list itself. The plain click chooses the row first; the double click then puts its
    // tag into the text.
    const QRect at = sounds.visualItemRect(ding);
    QTest::mouseClick(sounds.viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    QTest::mouseDClick(sounds.viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    const std::string name = ding->text().toStdString();
    EXPECT_EQ(Editor().toPlainText().toStdString(), "Hi <S>" + name + "<!S>");
    auto& illustrations = static_cast<QListWidget&>(ui.Control(1004));
    ASSERT_EQ(illustrations.count(), 15) << "the predefined animations";
    ui.SelectRow(1004, 2);
    EXPECT_TRUE(ui.IsEnabled(1011));
    ui.Click(1011);
    const std::string animation = illustrations.item(2)->text().toStdString();
    EXPECT_EQ(Editor().toPlainText().toStdString(), "Hi <S>" + name + "<!S><A>" + animation + "<!A>");
    EXPECT_NE(ui.Text(1035).find("Predefined"), std::string::npos) << ui.Text(1035);
    // The whole tag has to go in as a single edit. Were it inserted in pieces, one Undo would
    // leave something like a lone opening tag behind.
    Editor().undo();
    EXPECT_EQ(Editor().toPlainText().toStdString(), "Hi <S>" + name + "<!S>") << "one Undo takes the tag away";
    ui.Type(1025, "+4917011");
    // Control 1017 takes the number typed in 1025 into the recipients and empties the field.
    ui.Click(1017);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), EmsComposerScreenshot("ems_composer_main")));
    ui.Click(IDOK);
  }), 1);
  EXPECT_EQ(sheet.message().kind, 1);
  EXPECT_TRUE(sheet.message().ems);
  EXPECT_EQ(sheet.RecipientNumbers(), std::vector<std::string>{"+4917011"});
  ASSERT_TRUE(doc.AddSentMessage(sheet.message(), sheet.RecipientNumbers()));
  EXPECT_EQ(doc.messages().size(), 1u);
}

TEST_F(EmsComposerTest, APhoneOfAbilityTwoCannotTakeIt) {
  emsAbility = 2;
  CEMSSendProp sheet("New message", EmsServices());
  EXPECT_EQ(RunEms(sheet, [&] {
    // There is text to send, so a disabled OK can only come from the phone's ability and not from
    // an empty message.
    QTest::keyClicks(&Editor(), "Hello");
    EXPECT_FALSE(sheet.GetDlgItem(IDOK)->IsWindowEnabled());
    ui.Type(1025, "+4917011");
    ui.Click(1017);
    EXPECT_FALSE(sheet.GetDlgItem(IDOK)->IsWindowEnabled()) << "whatever the recipients";
    // Enter in the emptied recipient field presses OK only as a click would.
    ASSERT_EQ(ui.Text(1025), "");
    QTest::keyClick(&ui.Control(1025), Qt::Key_Return);
    // Lets any closing that Enter might have set off take place before the sheet's visibility is
    // looked at.
    ui.Pump();
    ASSERT_TRUE(sheet.widget()->isVisible()) << "Enter sent the message past the disabled OK";
    ui.Click(IDCANCEL);
  }), 2);
}

TEST_F(EmsComposerTest, TheChosenCentreIsPreselectedNextTime) {
  std::filesystem::create_directories(dir / "program");
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the composer is built. The folder has to exist first, since a stream creates no directories.
  std::ofstream(dir / "program" / "csca.inf") << "[_SMS_]\r\nOrange=+33689004000\r\nSFR=+33609001390\r\n";
  CEMSSendProp sheet("New message", EmsServices());
  EXPECT_EQ(RunEms(sheet, [&] {
    QTest::keyClicks(&Editor(), "Hello");
    sheet.SetActivePage(1);
    EXPECT_EQ(ui.Active().templateId(), 260u);
    auto& centres = static_cast<QComboBox&>(ui.Control(1141));
    // Three rows for two centres in the file: row 0 is the list's own entry, then Orange at 1 and
    // SFR at 2.
    ASSERT_EQ(centres.count(), 3);
    ui.SelectRow(1141, 2);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), EmsComposerScreenshot("ems_composer_options")));
    ui.Click(IDOK);
  }), 1);
  // The profile keeps both the row and the label shown, while the message carries only the number
  // from between the brackets. The default of -1 is no row, so a value that was never stored
  // cannot pass for one.
  EXPECT_EQ(profile.ReadInt("ProfileServer", -1), 2);
  EXPECT_EQ(profile.ReadString("ProfileServerString"), "SFR [+33609001390]");
  EXPECT_EQ(sheet.message().serviceCentre, "+33609001390");

  // This composer shares no widget with the first, so row 2 can reach it only through what was
  // stored.
  CEMSSendProp next("New message", EmsServices());
  EXPECT_EQ(RunEms(next, [&] {
    next.SetActivePage(1);
    EXPECT_EQ(static_cast<QComboBox&>(ui.Control(1141)).currentIndex(), 2);
    ui.Click(IDCANCEL);
  }), 2);
}

}  // namespace
}  // namespace dravinsel
