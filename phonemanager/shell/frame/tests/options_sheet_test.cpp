// The Options sheet in the running program on the demonstration profile:
// each page's values shown from the settings, the profile and the registry
// and stored back on OK (read from the registry database, from the user's
// csca.inf through crudini and from the profile's MAP_%d), Cancel and the
// pages never opened storing nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QLineEdit>
#include <QTreeView>
#include <filesystem>

#include "phonemanager/shell/frame/OptionsSheet.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/messages/ServiceCentreFile.h"
#include "platform/registry/RegKey.h"
#include "testing/OracleProcess.h"

namespace dravinsel::frametest {
namespace {

namespace fs = std::filesystem;

// A test calls StartProfile first, since the sheet needs the running app and its frame, then
// RunSheet with a script acting as the user. The script works through control ids, and results are
// read afterwards from storage rather than from the controls.
class OptionsSheetTest : public AppFixture {
 protected:
  // The demonstration profile, its phone keeping vCard contacts with three
  // number types.
  void StartProfile(bool vCards = true) {
    // The profile's values go into the registry between the preparation and Start(), so they are
    // already there when the program comes up. Types are numbered from 0, which makes MAP_0 = 2
    // assign "WORK" to the first row.
    PrepareDemonstration();
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Profile_0");
    if (vCards) {
      (void)profile.SetDword("VCardEnabled", 1);
      (void)profile.SetDword("VCardTypesSize", 3);
      (void)profile.SetString("SP_TYPE_0", "CELL");
      (void)profile.SetString("SP_TYPE_1", "HOME");
      (void)profile.SetString("SP_TYPE_2", "WORK");
      (void)profile.SetDword("MAP_0", 2);
    }
    Start();
    ASSERT_TRUE(started_);
    Pump();
  }

  // Builds a new sheet and runs it modally while the script drives it, returning the code the
  // sheet closed with. The script has to end with a click on OK or Cancel that is accepted. The
  // previous sheet is destroyed here, so a pointer obtained through out is good only until the
  // next call.
  int RunSheet(const std::function<void(COptionsSheet&)>& script, COptionsSheet** out = nullptr) {
    sheet_ = std::make_unique<COptionsSheet>(COptionsSheet::kCaption, *app_, &Frame());
    if (out != nullptr) *out = sheet_.get();
    return ui.RunModal([&] { return sheet_->DoModal(); }, [&] { script(*sheet_); });
  }
  // Page indexes are 0 preferences, 1 names, 2 numbers, 3 messages and 4 vCard. The page must be
  // active before its controls are used, because ids repeat between pages: 1158 is the speed on
  // page 0 and a converted number on page 2.
  void ShowPage(COptionsSheet& sheet, int index) {
    sheet.SetActivePage(index);
    ui.Pump();
  }

  // Reads the registry afresh, not the app's settings in memory. A missing value gives nullopt,
  // which keeps "never stored" apart from a stored 0, and the cast brings a stored 0xFFFFFFFF back
  // as -1.
  static std::optional<int> SettingInt(const std::string& name, const std::string& section = "Settings") {
    const auto key = plat::RegKey::Open(plat::HKeyCurrentUser, std::string(kAppKey) + "\\" + section);
    if (!key || !key.HasValue(name)) return std::nullopt;
    return static_cast<int>(key.GetDword(name));
  }
  // A value stored as empty text comes back as "", not nullopt; the emptied suffix check relies on
  // that difference.
  static std::optional<std::string> SettingText(const std::string& name, const std::string& section = "Settings") {
    const auto key = plat::RegKey::Open(plat::HKeyCurrentUser, std::string(kAppKey) + "\\" + section);
    if (!key || !key.HasValue(name)) return std::nullopt;
    return key.GetString(name);
  }
  // Changes only the registry. The running app keeps its old values in memory until LoadSettings()
  // is called.
  static void SetSetting(const std::string& name, int value) {
    auto key = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Settings");
    (void)key.SetDword(name, static_cast<std::uint32_t>(value));
  }

  // Reads the key with an outside program, so the file is checked independently of the code that
  // wrote it. A non-zero exit becomes "<missing>", and trailing line ends are cut so that the
  // value compares exactly.
  std::string Crudini(const fs::path& file, const std::string& key) {
    const fs::path scratch = dataRoot() / "crudini";
    fs::create_directories(scratch);
    const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/crudini", "--get", file.string(), "_SMS_", key}, scratch);
    if (run.exitCode != 0) return "<missing>";
    std::string out = run.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // Call this from inside a script, before the click that closes the sheet, so that the picture
  // shows the page as the user would see it.
  void Shot(const std::string& name) {
    fs::create_directories(FrameScreenshotFolder());
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet_->widget(), FrameScreenshotFolder() / (name + ".png")));
  }

  // Kept after the modal run ends so that a test can still ask the closed sheet what changed, as
  // with NumberFormatChanged().
  std::unique_ptr<COptionsSheet> sheet_;
};

TEST_F(OptionsSheetTest, PreferencesPageShowsAndStoresThePollPeriodAndSpeed) {
  struct Case {
    int stored;          // BackInfoTimeout before
    bool shownChecked;
    const char* shownSeconds;
    std::function<void(nuvtest::UiDriver&)> change;
    int period;          // BackInfoTimeout after OK
    int speed;           // ForceDTESpeed after OK
  };
  // The period is held in milliseconds and shown in whole seconds: 50500 appears as 51, and a
  // plain OK stores 51000. A period of -1 means no polling and shows 60 in a disabled field. Row 0
  // of the speed list stores 0.
  const Case cases[] = {
      {50500, true, "51", [](nuvtest::UiDriver&) {}, 51000, 38400},
      {50000, true, "50", [](nuvtest::UiDriver& d) { d.SetCheck(1017, false); }, -1, 38400},
      {-1, false, "60", [](nuvtest::UiDriver& d) { d.SetCheck(1017, true); d.Retype(1151, "15"); }, 15000, 38400},
      {20000, true, "20", [](nuvtest::UiDriver& d) { d.SelectRow(1158, 0); }, 20000, 0},
  };
  StartProfile(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Both values are set in memory before the sheet is built, so a case does not depend on what
    // the one before it stored.
    app_->GetSettings().backInfoTimeout = c.stored;
    app_->GetSettings().forceDTESpeed = 38400;
    const int result = RunSheet([&](COptionsSheet&) {
      EXPECT_EQ(ui.IsChecked(1017), c.shownChecked);
      EXPECT_EQ(ui.Text(1151), c.shownSeconds);
      EXPECT_EQ(ui.IsEnabled(1151), c.shownChecked);
      EXPECT_EQ(ui.Text(1158), "38400");
      c.change(ui);
      if (c.stored == 50500) Shot("options_preferences");
      ui.Click(plat::ui::IDOK);
    });
    ASSERT_EQ(result, plat::ui::IDOK);
    EXPECT_EQ(SettingInt("BackInfoTimeout"), c.period);
    EXPECT_EQ(SettingInt("ForceDTESpeed"), c.speed);
    EXPECT_EQ(app_->GetSettings().backInfoTimeout, c.period);
  }
  // Unchecked and reopened: the box stays unchecked over 60 disabled seconds.
  RunSheet([&](COptionsSheet&) {
    ui.SetCheck(1017, false);
    ui.Click(plat::ui::IDOK);
  });
  RunSheet([&](COptionsSheet&) {
    EXPECT_FALSE(ui.IsChecked(1017));
    EXPECT_EQ(ui.Text(1151), "60");
    EXPECT_FALSE(ui.IsEnabled(1151));
    ui.Click(plat::ui::IDCANCEL);
  });
}

// The poll field takes digits only; an emptied field or 0 is refused on OK
// with a beep and the focus on it, and the stored period stays.
TEST_F(OptionsSheetTest, ThePollFieldTakesDigitsAndRefusesNoPeriod) {
  StartProfile(false);
  app_->GetSettings().backInfoTimeout = 20000;
  const int result = RunSheet([&](COptionsSheet&) {
    ui.Retype(1151, "abc");
    EXPECT_EQ(ui.Text(1151), "") << "letters are not taken";
    // A refused OK leaves the sheet open, so both bad values are tried in the same run. The
    // records are cleared first so that exactly one beep belongs to this attempt.
    for (const char* none : {"", "0"}) {
      ui.ClearRecords();
      ui.Retype(1151, none);
      ui.Click(plat::ui::IDOK);
      EXPECT_EQ(ui.Beeps().size(), 1u) << none;
      EXPECT_TRUE(ui.HasFocus(1151)) << none;
    }
    // A valid period is needed at the end to let the sheet close: 15 seconds is stored as 15000.
    ui.Retype(1151, "15");
    ui.Click(plat::ui::IDOK);
  });
  ASSERT_EQ(result, plat::ui::IDOK);
  EXPECT_EQ(SettingInt("BackInfoTimeout"), 15000);
}

TEST_F(OptionsSheetTest, NamesPageEditsSuffixesInPlaceAndStoresAnEmptiedOneEmpty) {
  StartProfile(false);
  const int result = RunSheet([&](COptionsSheet& sheet) {
    ShowPage(sheet, 1);
    COptionsNamesPage& page = sheet.namesPage();
    plat::ui::ReportList& list = page.list();
    EXPECT_EQ(list.GetItemText(0, 0), "< None >");
    EXPECT_EQ(list.GetItemText(1, 0), ":M");
    EXPECT_EQ(list.GetItemText(1, 1), "Mobile phone");
    Shot("options_name_format");
    // Row 1 emptied: "< None >" shown.
    ASSERT_TRUE(page.EditSuffix(1));
    // The in-place editor takes the focus when the edit begins, so it is found through the focus
    // widget. It is looked up again for the later edits instead of reusing this pointer.
    auto* editor = QApplication::focusWidget();
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), ":M");
    EXPECT_EQ(line->maxLength(), 10);
    line->clear();
    ui.PressKey(Qt::Key_Return);
    EXPECT_EQ(list.GetItemText(1, 0), "< None >");
    // Row 0 starts empty, takes at most ten characters.
    ASSERT_TRUE(page.EditSuffix(0));
    // "< None >" is only how the list displays an empty suffix; the editor must open empty, not
    // with that text in it.
    line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), "");
    // Sent as single key presses, as a user would type. The limit of ten keeps "#home-" (6) plus
    // "0123" (4) and drops the rest.
    QTest::keyClicks(line, "#home-0123456789");
    ui.PressKey(Qt::Key_Return);
    EXPECT_EQ(list.GetItemText(0, 0), "#home-0123");
    // A cancelled edit changes nothing.
    ASSERT_TRUE(page.EditSuffix(2));
    line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    line->setText("zzz");
    ui.PressKey(Qt::Key_Escape);
    EXPECT_EQ(list.GetItemText(2, 0), ":F");
    ui.Click(plat::ui::IDOK);
  });
  ASSERT_EQ(result, plat::ui::IDOK);
  // Rows count from 0 but the stored names from 1, so row 0 is Suffix1. The emptied row 1 must
  // exist as an empty value, not as "< None >" and not be absent.
  EXPECT_EQ(SettingText("Suffix1"), "#home-0123");
  EXPECT_EQ(SettingText("Suffix2"), "");
  EXPECT_EQ(SettingText("Suffix3"), ":F");
}

TEST_F(OptionsSheetTest, NumbersPageCleansTheCountryCodeAndTellsWhenTheDisplayChanged) {
  StartProfile(false);
  app_->GetSettings().intCode = "49";
  app_->GetSettings().autoNumberConv = 0;
  struct Case {
    int mode;            // radio 1152 + mode
    const char* code;
    bool changed;
  };
  // The order matters, as each case starts from what the last one stored, beginning at mode 0 and
  // code 49. In mode 0 a new code (49 to 33) does not alter the display; in mode 1 it does (33 to
  // 44). Repeating mode 1 with 44 changes nothing, and a new mode counts as a change even with the
  // same code.
  const Case cases[] = {{0, "33", false}, {1, "33", true}, {1, "44", true}, {1, "44", false}, {2, "44", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.code);
    RunSheet([&](COptionsSheet& sheet) {
      ShowPage(sheet, 2);
      ui.ChooseRadio(1152 + c.mode);
      ui.Retype(1155, c.code);
      ui.Click(plat::ui::IDOK);
    });
    EXPECT_EQ(sheet_->NumberFormatChanged(), c.changed);
    EXPECT_EQ(SettingText("IntCode"), c.code);
    EXPECT_EQ(SettingInt("AutoNumberConv"), c.mode);
  }
  // A letter in the country code beeps and goes; the test number follows.
  RunSheet([&](COptionsSheet& sheet) {
    ShowPage(sheet, 2);
    ui.Retype(1155, "3");
    // Type adds to the field where Retype replaces it. The refused "x" leaves "3", and the next
    // "3" completes the code 33.
    ui.Type(1155, "x");
    EXPECT_EQ(ui.Text(1155), "3");
    EXPECT_FALSE(ui.Beeps().empty());
    ui.Type(1155, "3");
    // The examples are converted as the user types, using the code still in the field: 0612345678
    // loses its leading 0 and gains +33, and +33612345678 turns back into the national form.
    ui.Retype(1025, "0612345678");
    EXPECT_EQ(ui.Text(1158), "+33612345678");
    ui.Retype(1025, "+33612345678");
    EXPECT_EQ(ui.Text(1157), "0612345678");
    ui.Retype(1156, "+33 660");
    ui.Retype(1159, "911");
    Shot("options_number_format");
    ui.Click(plat::ui::IDOK);
  });
  // The two numbers live in different places: the emergency number with the common settings, the
  // voice mail with the profile, where its space is kept as typed.
  EXPECT_EQ(SettingText("EmergencyCall"), "911");
  EXPECT_EQ(SettingText("VoiceMail", "Profile_0"), "+33 660");
  // An emptied voice-mail field keeps the stored number.
  RunSheet([&](COptionsSheet& sheet) {
    ShowPage(sheet, 2);
    EXPECT_EQ(ui.Text(1156), "+33 660");
    ui.Retype(1156, "");
    ui.Click(plat::ui::IDOK);
  });
  EXPECT_EQ(SettingText("VoiceMail", "Profile_0"), "+33 660");
}

TEST_F(OptionsSheetTest, MessagesPageStoresTheDefaultsAndATypedServiceCentre) {
  StartProfile(false);
  CServiceCentreFile centres = CServiceCentreFile::Standard();
  // Gives the user's file one centre beforehand, so the list has an entry after "Default server"
  // and the end of the test can check that later writes kept it.
  ASSERT_TRUE(centres.Store("Home net", "+3361"));
  const fs::path userFile = centres.UserPath();
  struct Case {
    const char* typed;
    const char* key;
    const char* stored;  // crudini's value, "<missing>" when refused
    const char* shown;   // the profile's choice from the run before
  };
  // The profile's server index becomes the number of entries: next time the
  // stored centre is chosen, a refused one leaves the choice beyond the list.
  const Case cases[] = {
      {"My Centre [+33 6 12 (34) 56]", "My Centre", "+336123456", "Default server"},
      {"Bad=Name [+4917]", "Bad=Name", "<missing>", "My Centre [+336123456]"},
      {"Split\nName [+4917]", "Split", "<missing>", "Default server"},
      {"No number", "No number", "<missing>", "Default server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // With n centres the list has n + 1 entries, the extra one being "Default server", so the
    // stored index n + 1 lies just past the end. Once the new centre is added, that index lands on
    // it; after a refusal it points at nothing and "Default server" shows.
    const int before = static_cast<int>(centres.Read().size()) + 1;
    const int result = RunSheet([&](COptionsSheet& sheet) {
      ShowPage(sheet, 3);
      EXPECT_EQ(ui.Text(1141), c.shown);
      auto* combo = qobject_cast<QComboBox*>(&ui.Control(1141));
      ASSERT_NE(combo, nullptr);
      EXPECT_EQ(combo->count(), before);
      EXPECT_EQ(combo->itemText(1).toStdString(), "Home net [+3361]");
      combo->setEditText(QString::fromStdString(c.typed));
      ui.SetCheck(1186, true);
      ui.SelectRow(1148, 3);
      if (std::string(c.key) == "My Centre") Shot("options_messages");
      ui.Click(plat::ui::IDOK);
    });
    ASSERT_EQ(result, plat::ui::IDOK);
    EXPECT_EQ(Crudini(userFile, c.key), c.stored);
    EXPECT_EQ(SettingInt("ProfileServer", "Profile_0"), before);
    // The typed text is kept in the profile even when the centre itself was refused for the file.
    EXPECT_EQ(SettingText("ProfileServerString", "Profile_0"), c.typed);
    EXPECT_EQ(SettingInt("SMS_Ack"), 1);
    EXPECT_EQ(SettingInt("SMS_SaveMemory"), 3);
    EXPECT_EQ(SettingText("SMS_ConcatenateFirst"), "#BEGINNING: &t");
  }
  EXPECT_EQ(Crudini(userFile, "Home net"), "+3361");
}

TEST_F(OptionsSheetTest, MessagesPageEnablesItsButtonsByTheSubdivisionAndOpensDialog372) {
  StartProfile(false);
  RunSheet([&](COptionsSheet& sheet) {
    ShowPage(sheet, 3);
    EXPECT_TRUE(ui.IsChecked(1016));
    EXPECT_TRUE(ui.IsChecked(1198));
    EXPECT_FALSE(ui.IsEnabled(1017));
    // The button 1017 belongs to the second way of subdividing, so it is enabled only with 1199
    // chosen, while both radios depend on the box 1016.
    ui.ChooseRadio(1199);
    EXPECT_TRUE(ui.IsEnabled(1017));
    ui.SetCheck(1016, false);
    EXPECT_FALSE(ui.IsEnabled(1198));
    EXPECT_FALSE(ui.IsEnabled(1199));
    ui.SetCheck(1016, true);
    // The click does not return until the dialog it opens has closed, so a nested modal run drives
    // that dialog. The inner OK closes the dialog and the outer one the sheet; the 0 is only there
    // to give a result.
    ui.RunModal([&] { ui.Click(1017); return 0; }, [&] {
      EXPECT_EQ(ui.Text(1142), "#BEGINNING: &t");
      ui.Retype(1142, "Start: &t");
      ui.Click(plat::ui::IDOK);
    });
    ui.Click(plat::ui::IDOK);
  });
  EXPECT_EQ(SettingInt("SMS_CutMode"), 1);
  EXPECT_EQ(SettingText("SMS_ConcatenateFirst"), "Start: &t");
}

TEST_F(OptionsSheetTest, CancelAndUnopenedPagesStoreNothing) {
  StartProfile(false);
  SetSetting("SMS_Ack", 0);
  SetSetting("BackInfoTimeout", 30000);
  // Carries the two registry values into memory, so that the sheet opens on them and a wrong store
  // would show as a difference.
  app_->LoadSettings();
  // Cancel after changes on two pages.
  RunSheet([&](COptionsSheet& sheet) {
    ui.SetCheck(1017, false);
    ShowPage(sheet, 3);
    ui.SetCheck(1186, true);
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(SettingInt("BackInfoTimeout"), 30000);
  EXPECT_EQ(SettingInt("SMS_Ack"), 0);
  EXPECT_FALSE(sheet_->NumberFormatChanged());
  // OK without opening the messages page: its values stay as stored (even
  // ones the page never shows, such as a stored storage choice).
  SetSetting("SMS_SaveMemory", 2);
  RunSheet([&](COptionsSheet&) { ui.Click(plat::ui::IDOK); });
  EXPECT_EQ(SettingInt("SMS_SaveMemory"), 2);
  EXPECT_EQ(SettingInt("SMS_Ack"), 0);
  // Absence is checked, not a value of 0, since storing the messages page would have created this
  // entry.
  EXPECT_FALSE(SettingInt("ProfileServer", "Profile_0").has_value());
  // The preferences page was open and is stored by OK, but 30000 is a whole 30 seconds and comes
  // back unchanged.
  EXPECT_EQ(SettingInt("BackInfoTimeout"), 30000);
}

TEST_F(OptionsSheetTest, VCardPageGivesEachPhoneTypeToOneRowAndWritesTheMap) {
  StartProfile(true);
  COptionsSheet* sheet = nullptr;
  const int result = RunSheet(
      [&](COptionsSheet& s) {
        ASSERT_NE(s.vCardPage(), nullptr);
        ShowPage(s, 4);
        // Returns the choices a row offers at this moment. The lists are rebuilt as types are
        // taken and released, so they must be read again after a selection.
        const auto items = [&](int row) {
          std::vector<std::string> texts;
          auto* combo = qobject_cast<QComboBox*>(&ui.Control(737 + row));
          for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i).toStdString());
          return texts;
        };
        EXPECT_EQ(ui.Text(730), "Main phone :");
        // The stored MAP_0 = 2: "WORK" is row 0's and no other row offers it.
        EXPECT_EQ(ui.Text(737), "WORK");
        EXPECT_EQ(items(1), (std::vector<std::string>{"<Not defined>", "CELL", "HOME"}));
        // Mobile phone takes CELL: the other rows lose it.
        ui.SelectRow(738, 1);
        EXPECT_EQ(ui.Text(738), "CELL");
        EXPECT_EQ(items(2), (std::vector<std::string>{"<Not defined>", "HOME"}));
        // A row still offers the type it holds itself, so WORK stays in this list while the other
        // rows lack it.
        EXPECT_EQ(items(0), (std::vector<std::string>{"<Not defined>", "HOME", "WORK"}));
        Shot("options_vcard_association");
        // Row 0 back to none: WORK is offered again.
        ui.SelectRow(737, 0);
        EXPECT_EQ(items(2), (std::vector<std::string>{"<Not defined>", "HOME", "WORK"}));
        ui.Click(plat::ui::IDOK);
      },
      &sheet);
  ASSERT_EQ(result, plat::ui::IDOK);
  EXPECT_TRUE(sheet_->VCardMappingChanged());
  // The map holds the index of the type, not the position in the list, and -1 for none. CELL was
  // picked at position 1 but is type 0, so MAP_1 becomes 0, while MAP_0 goes from 2 to -1.
  EXPECT_EQ(SettingInt("MAP_0", "Profile_0"), -1);
  EXPECT_EQ(SettingInt("MAP_1", "Profile_0"), 0);
  EXPECT_EQ(SettingInt("MAP_2", "Profile_0"), -1);
  // The running sync manager must have the new map too, without a restart.
  EXPECT_EQ(app_->GetSyncManager()->GetNumberTypeMap()[1], 0);
}

TEST_F(OptionsSheetTest, WithoutVCardContactsTheSheetHasFourPages) {
  StartProfile(false);
  RunSheet([&](COptionsSheet& sheet) {
    // The vCard page comes last, so leaving it out does not shift the indexes of the other four.
    EXPECT_EQ(sheet.GetPageCount(), 4);
    EXPECT_EQ(sheet.vCardPage(), nullptr);
    ui.Click(plat::ui::IDCANCEL);
  });
}

}  // namespace
}  // namespace dravinsel::frametest
