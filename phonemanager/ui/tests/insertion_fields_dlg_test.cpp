// "Insertion fields for SMS messages" (219) on the registry: the rows of
// the three kinds, the kinds shown or hidden (remembered in MessageOpt and
// in the application's flags), the preview, the choices a composer gets
// (by OK, double click, the list's own dialog or the values popup) and the
// management of Text fields and lists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/document/InsertionFieldValues.h"
#include "phonemanager/ui/messages/InsertionFieldKeys.h"
#include "phonemanager/ui/messages/InsertionFieldsDlg.h"
#include "phonemanager/ui/tests/AddressBookSample.h"
#include "phonemanager/ui/tests/RowEditorSupport.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopupMenuWidget.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

// Runs dialog 219 on seeded registry values and checks the rows it lists, the result it hands its
// caller and the values it leaves behind. A dialog built with two result pointers picks a field
// for a composer; one built with null pointers only manages fields. Helpers find rows by their
// text at the moment of use, because edits, deletions and the kind check boxes change the row
// numbers. Actions that open another dialog or a popup run in a nested RunModal, whose second
// callback works on the inner window before the outer one goes on.
std::filesystem::path FieldsDlgScreenshot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

// The calculated fields as the dialog lists them, top first.
constexpr const char* kCalculatedRows =
    "Contact email address|Calculated field\nContact address|Calculated field\nContact company|Calculated field\n"
    "Contact first name|Calculated field\nContact last name|Calculated field\nNumber|Calculated field\n"
    "Recipient|Calculated field\nTime|Calculated field\nDate (short format)|Calculated field\n"
    "Date (long format)|Calculated field\n";

class InsertionFieldsDlgTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first, as the seeds below are written into the environment it
    // prepares.
    nuvtest::DataRootFixture::SetUp();
    SetFieldValue(kMessageTextKey, "str[1]", "Hello");
    SetFieldValue(kMessageTextKey, "str[2]", "See you");
    // "Hello" is stored twice and index 3 is free: the first shows that equal texts keep a row
    // each, the second that a new field takes the highest index plus one.
    SetFieldValue(kMessageTextKey, "str[4]", "Hello");
    SetFieldValue(kMessageListKey, "Days[1]", "Monday");
    SetFieldValue(kMessageListKey, "Days[3]", "Friday");
    SetFieldValue(kMessageListKey, "Towns[1]", "Paris");
  }
  static void SetFieldValue(const char* key, const std::string& name, const std::string& value) {
    // A failed ASSERT leaves only this helper, so the remaining seeds are still written;
    // GoogleTest then skips the test body because SetUp failed.
    ASSERT_EQ(plat::RegKey::Create(plat::HKeyCurrentUser, key).SetString(name, value), plat::err::Success);
  }
  static std::string FieldValue(const char* key, const std::string& name) {
    const plat::RegKey k = plat::RegKey::Open(plat::HKeyCurrentUser, key);
    return k.valid() && k.HasValue(name) ? k.GetString(name) : "<none>";
  }
  // Looked up again on each call, so use it only while 219 is the dialog in front; the cast is not
  // checked.
  QTreeView& Fields() { return static_cast<QTreeView&>(ui.Control(1013)); }
  // "text|type" per row, top first.
  std::string FieldRows() {
    std::string out;
    for (int r = 0; r < Fields().model()->rowCount(); ++r) {
      out += Fields().model()->index(r, 0).data().toString().toStdString() + "|" +
             Fields().model()->index(r, 1).data().toString().toStdString() + "\n";
    }
    return out;
  }
  // Gives the topmost match, which matters for the doubled "Hello". A missing row is recorded as a
  // failure without stopping the test, and the caller goes on with -1.
  int RowOf(const std::string& text) {
    for (int r = 0; r < Fields().model()->rowCount(); ++r) {
      if (Fields().model()->index(r, 0).data().toString().toStdString() == text) return r;
    }
    ADD_FAILURE() << "no row " << text;
    return -1;
  }
  void Select(const std::string& text) { ui.SelectRow(1013, RowOf(text)); }
  void DoubleClick(const std::string& text) {
    // visualRect answers in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the tree itself.
    const QRect at = Fields().visualRect(Fields().model()->index(RowOf(text), 0));
    // Qt's item views take a double click only when the press before it was on the same index, so
    // a plain click comes first.
    QTest::mouseClick(Fields().viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    QTest::mouseDClick(Fields().viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
  }
  // The values popup of a list row from the right button at the row.
  void WithValuesPopup(const std::string& text, const std::function<void(PopupMenuWidget&)>& act) {
    const QRect at = Fields().visualRect(Fields().model()->index(RowOf(text), 0));
    const QPoint global = Fields().viewport()->mapToGlobal(at.center());
    // Puts the real cursor where the event claims to be, so that code asking for either position
    // gets the same point.
    QCursor::setPos(global);
    // The popup holds up sendEvent until it closes, so the event is sent in the first callback and
    // the popup is worked from the second.
    ui.RunModal(
        [&] {
          QContextMenuEvent event(QContextMenuEvent::Mouse, at.center(), global);
          QCoreApplication::sendEvent(Fields().viewport(), &event);
          return 0;
        },
        [&] {
          PopupMenuWidget* popup = ui.ActivePopup();
          // Returns from this callback alone, before act could be handed a null popup.
          ASSERT_NE(popup, nullptr);
          act(*popup);
        });
  }
  static std::vector<std::string> PopupItems(PopupMenuWidget& popup) {
    std::vector<std::string> items;
    for (int i = 0; i < popup.menu().GetMenuItemCount(); ++i) {
      items.push_back(std::to_string(popup.menu().GetMenuItemID(i)) + " " +
                      popup.menu().GetMenuString(static_cast<unsigned>(i), MF_BYPOSITION));
    }
    return items;
  }
  void TypeInFieldEditor(const char* text) { uitest::TypeInRowEditor(Fields(), text); }
  nuvtest::UiDriver ui;
};

TEST_F(InsertionFieldsDlgTest, RowsOfEveryKindAndTheKindsShown) {
  InsertionFieldFlags flags;
  // No result pointers: this run only manages the fields and their display.
  CInsertionFieldsDlg dlg(nullptr, nullptr);
  dlg.SetDisplayFlags(&flags);
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(FieldRows(), std::string(kCalculatedRows) +
                               "Towns|List of choices\nDays|List of choices\n"
                               "Hello|Text\nSee you|Text\nHello|Text\n")
        << "each list once, both Text fields with one text";
    EXPECT_TRUE(ui.IsChecked(1016) && ui.IsChecked(1017) && ui.IsChecked(1018));
    Select("Days");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), FieldsDlgScreenshot("insertion_fields_dlg")));
    // 1018 governs the calculated fields and 1016 the Text fields. With both off only the two
    // lists remain; 1016 is ticked again so that just one flag ends up changed.
    ui.SetCheck(1018, false);
    EXPECT_EQ(FieldRows(), "Towns|List of choices\nDays|List of choices\nHello|Text\nSee you|Text\nHello|Text\n");
    ui.SetCheck(1016, false);
    EXPECT_EQ(FieldRows(), "Towns|List of choices\nDays|List of choices\n");
    ui.SetCheck(1016, true);
    // Leaving by Cancel does not take the display choice back: CK_CALC still reads "0" afterwards
    // and the caller's flags have changed too.
    ui.Click(IDCANCEL);
  }), IDCANCEL);
  EXPECT_EQ(FieldValue(kMessageOptKey, "CK_CALC"), "0");
  EXPECT_EQ(FieldValue(kMessageOptKey, "CK_TEXT"), "1");
  EXPECT_EQ(flags, (InsertionFieldFlags{true, true, false})) << "the application's flags follow";

  // The next run, without the application's flags, reads MessageOpt.
  CInsertionFieldsDlg again(nullptr, nullptr);
  ui.RunModal([&] { return again.DoModal(); }, [&] {
    EXPECT_FALSE(ui.IsChecked(1018));
    EXPECT_EQ(FieldRows().find("Calculated field"), std::string::npos);
    ui.Click(IDCANCEL);
  });
}

TEST_F(InsertionFieldsDlgTest, ButtonsAndPreviewFollowTheSelection) {
  CGSMSyncDoc doc;
  uitest::AddressBookSample book(&doc);
  book.dupontContact->SetText(ContactField::Street, "1 rue Haute");
  // Street and city together give the address more than one line, which the flattening below
  // depends on.
  book.dupontContact->SetText(ContactField::City, "Paris");
  // The expected address comes from the expander itself, so this case tests how the preview shows
  // it and not how an address is put together. The assertion after it makes sure there is a line
  // break to flatten.
  const std::string address = CInsertionFieldValues(doc).ExpandInsertionField("Contact address", nullptr, "+4917001");
  ASSERT_NE(address.find("\r\n"), std::string::npos) << address;
  std::string flat = address;
  // Each pass turns the first CR LF into one space, so "a\r\nb" becomes "a b"; the loop ends
  // because a space never forms a new pair.
  for (std::size_t at; (at = flat.find("\r\n")) != std::string::npos;) flat.replace(at, 2, " ");
  struct PreviewCase {
    const char* row;
    std::string preview;
    bool editable;
  };
  // A list has no single value, hence its empty preview, yet it can be edited and deleted like a
  // Text field. Calculated rows preview their result for the recipient, and both buttons are off
  // for them.
  const std::vector<PreviewCase> cases = {
      {"See you", "See you", true},
      {"Days", "", true},
      {"Number", "+4917001", false},
      {"Recipient", "Dupont:M", false},
      {"Contact company", "Acme", false},
      {"Contact address", flat, false},
  };
  CInsertionFieldsDlg dlg(nullptr, nullptr);
  dlg.SetDocument(&doc);
  // Set before DoModal, since the calculated previews draw on it: "Number" shows it as it is,
  // while "Recipient" shows the name that the document's address book holds for it.
  dlg.SetRecipientNumber("+4917001");
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1181), "") << "nothing selected";
    EXPECT_FALSE(ui.IsEnabled(3));
    for (const PreviewCase& c : cases) {
      SCOPED_TRACE(c.row);
      Select(c.row);
      EXPECT_EQ(ui.Text(1181), c.preview);
      EXPECT_EQ(ui.IsEnabled(3), c.editable);
      EXPECT_EQ(ui.IsEnabled(5), c.editable);
    }
    ui.Click(IDCANCEL);
  });
}

TEST_F(InsertionFieldsDlgTest, WhatAComposerGetsForEachKind) {
  // A Text row hands over its own text with kind 0. A calculated row hands over its field name
  // with kind 2, not the previewed result, so "Recipient" comes back as the word itself.
  struct ChoiceCase {
    const char* name;
    const char* row;
    bool doubleClick;
    std::string text;
    int kind;
  };
  for (const ChoiceCase& c : {ChoiceCase{"OK on a Text row", "See you", false, "See you", 0},
                              ChoiceCase{"double click on a calculated row", "Recipient", true, "Recipient", 2},
                              ChoiceCase{"OK on a calculated row", "Time", false, "Time", 2}}) {
    SCOPED_TRACE(c.name);
    // Starting values that no row could give, so a result that was never written shows up.
    std::string text = "untouched";
    int kind = -1;
    CInsertionFieldsDlg dlg(&text, &kind);
    EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      if (c.doubleClick) {
        // The double click alone must close the dialog with IDOK; no button is pressed on this
        // path.
        DoubleClick(c.row);
      } else {
        Select(c.row);
        ui.Click(IDOK);
      }
    }), IDOK);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(kind, c.kind);
  }

  // OK with nothing selected closes with no result; Cancel gives none.
  std::string text = "untouched";
  int kind = -1;
  CInsertionFieldsDlg none(&text, &kind);
  // IDOK comes back although nothing was written, so a caller cannot take the return code alone as
  // proof that a field was chosen.
  EXPECT_EQ(ui.RunModal([&] { return none.DoModal(); }, [&] { ui.Click(IDOK); }), IDOK);
  EXPECT_EQ(text, "untouched");
}

TEST_F(InsertionFieldsDlgTest, AListRowPicksThroughItsOwnDialog) {
  std::string text;
  int kind = -1;
  CInsertionFieldsDlg dlg(&text, &kind);
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    Select("Days");
    // Nothing picked: 219 stays, on that row.
    ui.RunModal([&] { ui.Click(IDOK); return 0; }, [&] {
      EXPECT_EQ(ui.Active().GetWindowText(), "Select a value from the list: Days");
      // The inner Cancel also calls off the OK that opened it, leaving 219 running for a second
      // try.
      ui.Click(IDCANCEL);
    });
    EXPECT_EQ(ui.Active().templateId(), 219u);
    EXPECT_EQ(ui.SelectedRow(1013), RowOf("Days"));
    // The same OK again, this time with a value picked: closing 224 with IDOK closes 219 as well.
    ui.RunModal([&] { ui.Click(IDOK); return 0; }, [&] {
      ui.SelectRow(1054, 1);  // the newest first: Friday, Monday
      ui.Click(IDOK);
    });
  }), IDOK);
  // The caller receives the picked value, not the list's name, and kind 1 tells it that the text
  // came from a list.
  EXPECT_EQ(text, "Monday");
  EXPECT_EQ(kind, 1);
}

TEST_F(InsertionFieldsDlgTest, TheValuesPopupOfAList) {
  std::string text;
  int kind = -1;
  CInsertionFieldsDlg dlg(&text, &kind);
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    // Not on a list row: no popup.
    const QRect at = Fields().visualRect(Fields().model()->index(RowOf("See you"), 0));
    QContextMenuEvent onText(QContextMenuEvent::Mouse, at.center(), Fields().viewport()->mapToGlobal(at.center()));
    // Sent without a nested run, because no popup may open here and the call should come straight
    // back.
    QCoreApplication::sendEvent(Fields().viewport(), &onText);
    EXPECT_EQ(ui.ActivePopup(), nullptr);
    WithValuesPopup("Days", [&](PopupMenuWidget& popup) {
      // The popup goes by rising index, the reverse of dialog 224. Ids count places from 60000,
      // not stored indexes: "Friday" is Days[3] but second in the menu, so 60001.
      EXPECT_EQ(PopupItems(popup), (std::vector<std::string>{"60000 Monday", "60001 Friday"}));
      const QRect row = Fields().visualRect(Fields().model()->index(RowOf("Days"), 0));
      // The event was aimed at the middle of the row, yet the popup's top must line up with the
      // row's top edge.
      EXPECT_EQ(popup.pos().y(), Fields().viewport()->mapToGlobal(row.topLeft()).y()) << "at the row";
      // Choosing an item ends 219 with IDOK at once, without its OK button.
      EXPECT_TRUE(popup.Choose(60001));
    });
  }), IDOK);
  EXPECT_EQ(text, "Friday");
  EXPECT_EQ(kind, 1);

  // The menu key on the list offers the selected list's values; managing
  // only, a choice does nothing.
  CInsertionFieldsDlg manage(nullptr, nullptr);
  ui.RunModal([&] { return manage.DoModal(); }, [&] {
    Select("Towns");
    ui.RunModal(
        [&] {
          // What the menu key sends the list.
          QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0));
          // Goes to the tree and not to its viewport, at a point that says nothing about the row,
          // so the list has to come from the selection.
          QCoreApplication::sendEvent(&Fields(), &key);
          return 0;
        },
        [&] {
          PopupMenuWidget* popup = ui.ActivePopup();
          ASSERT_NE(popup, nullptr);
          EXPECT_EQ(PopupItems(*popup), std::vector<std::string>{"60000 Paris"});
          EXPECT_TRUE(popup->Choose(60000));
        });
    EXPECT_EQ(ui.Active().templateId(), 219u) << "still open";
    ui.Click(IDCANCEL);
  });
}

TEST_F(InsertionFieldsDlgTest, TextFieldsAndListsAreManagedInPlace) {
  // Three answers, used up in order: No for the Delete button on "Later", Yes for the Delete key
  // on the same row, Yes for the "Days" list. "Time" must raise no question, or the count of three
  // boxes below would not hold.
  ui.AnswerNextMessageBox(IDNO);
  ui.AnswerNextMessageBox(IDYES);
  ui.AnswerNextMessageBox(IDYES);
  CInsertionFieldsDlg dlg(nullptr, nullptr);
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    // Edit on a Text row: the first value holding that text is rewritten.
    Select("Hello");
    ui.Click(3);
    TypeInFieldEditor("Hi");
    EXPECT_NE(FieldRows().find("Hi|Text"), std::string::npos);
    // Enter on a Text row edits it and leaves the dialog open.
    Select("See you");
    // Return would normally press a dialog's default button; on a Text row it has to open the
    // row's editor instead.
    QTest::keyClick(&Fields(), Qt::Key_Return);
    EXPECT_EQ(ui.Active().templateId(), 219u);
    TypeInFieldEditor("Later");
    // Delete asks; No keeps, Yes removes.
    Select("Later");
    ui.Click(5);
    EXPECT_NE(FieldRows().find("Later|Text"), std::string::npos);
    // "Later" is still selected after the No, so the key asks about the same row again without a
    // new selection.
    QTest::keyClick(&Fields(), Qt::Key_Delete);
    EXPECT_EQ(FieldRows().find("Later|Text"), std::string::npos);
    Select("Days");
    // One Yes covers the whole list: Days[1] and Days[3] both go, while Towns[1] in the same key
    // stays.
    ui.Click(5);
    EXPECT_EQ(FieldRows().find("Days"), std::string::npos);
    // A calculated field cannot be deleted.
    Select("Time");
    QTest::keyClick(&Fields(), Qt::Key_Delete);
    EXPECT_NE(FieldRows().find("Time|"), std::string::npos);
    // New: dialog 223, and the new field is listed.
    ui.RunModal([&] { ui.Click(4); return 0; }, [&] {
      EXPECT_EQ(ui.Active().templateId(), 223u);
      ui.Type(1096, "Bye");
      ui.Click(IDOK);
    });
    EXPECT_NE(FieldRows().find("Bye|Text"), std::string::npos);
    ui.Click(IDCANCEL);
  }), IDCANCEL);
  ASSERT_EQ(ui.MessageBoxes().size(), 3u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Delete the Text field 'Later' ?");
  EXPECT_EQ(ui.MessageBoxes()[2].text, "Delete List of choices 'Days' and all its attached values?");
  EXPECT_EQ(FieldValue(kMessageTextKey, "str[2]"), "<none>");
  // The highest index left is 4, so the new field becomes str[5]; str[2], freed by the deletion
  // above, is not used again.
  EXPECT_EQ(FieldValue(kMessageTextKey, "str[5]"), "Bye");
  EXPECT_EQ(FieldValue(kMessageListKey, "Days[1]"), "<none>");
  EXPECT_EQ(FieldValue(kMessageListKey, "Days[3]"), "<none>");
  EXPECT_EQ(FieldValue(kMessageListKey, "Towns[1]"), "Paris");
  // Exactly one of the two "Hello" values became "Hi".
  EXPECT_NE(FieldValue(kMessageTextKey, "str[1]"), FieldValue(kMessageTextKey, "str[4]"));
}

}  // namespace
}  // namespace dravinsel
