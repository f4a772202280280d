// The profile management dialog driven as a user would, through the real
// dialog and the profile store on a real registry database: deletions move
// the later sections down with every value and their files, the current
// profile follows its section, "Load the profile" makes the chosen one
// current, the read-skip warning and its "do not show again", the
// command line's profile type, and Cancel writing nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <map>
#include <fstream>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/ProfileManageDlg.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/sync/tests/SyncTestSupport.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Window.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"
#include "testing/uidriver/AccessKey.h"

namespace dravinsel::synctest {
namespace {

namespace fs = std::filesystem;

constexpr int kProfileCombo = 1054;
constexpr int kNameEdit = 1096;
constexpr int kPhoneBookRead = 1161;
constexpr int kMessagesRead = 1162;
constexpr int kEventsRead = 1163;
// Shares its number with kNoticeCheck: one is a box in the management dialog, the other the tick
// box in the notice that opens over it, so the number alone does not say which is meant. 1161 is
// used twice in the same way, as the phone book choice here and as the text of the notice.
constexpr int kFullRead = 1016;
constexpr int kDeleteButton = 1130;
constexpr int kLoadButton = 3;
constexpr int kNoticeCheck = 1016;

// With NUV_SCREENSHOT_DIR defined at build time the picture goes there and the folder is made
// first, with an exception if that fails. Otherwise it goes to the system's temporary folder under
// the same name.
fs::path ManageScreenshotPath(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  fs::create_directories(NUV_SCREENSHOT_DIR);
  return fs::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return fs::temp_directory_path() / (name + ".png");
#endif
}

// The resource table has the first say; an id it does not hold falls back to the edition's default
// text. The frame hands this function to its edition texts as their lookup.
std::string ManageFrameString(std::uint32_t id) {
  if (auto text = plat::LoadResourceString(id)) return *text;
  return nuvedition::EditionDefaultString(id);
}

// The main frame as the management dialog and its notice box see it.
class ManageTestFrame : public MainFrameServices {
 public:
  // Takes the caller's pointer by reference, not its value: the frame is built before any manager
  // exists, and a test can later point it at another manager.
  explicit ManageTestFrame(CSyncManager*& manager)
      : manager_(manager), edition_(nuvedition::PhoneManagerEditionIds(), ManageFrameString), widget_(new QWidget()) {
    widget_->resize(600, 400);
    window_.Attach(widget_.get());
  }
  plat::ui::Window* MainWindow() override { return &window_; }
  const nuvedition::CEditionTexts& EditionTexts() override { return edition_; }
  int MessageBoxRes(std::uint32_t textId, unsigned type) override {
    // Both message box calls use the standard boxes over this frame's own window and texts, so
    // that a test can answer them through the driver and read what they said.
    return StandardMessageBoxRes(&window_, edition_, textId, type);
  }
  int MessageBoxStr(std::string_view text, unsigned type) override {
    return StandardMessageBoxStr(&window_, edition_, text, type);
  }
  // Looks through the reference at the time of the call, so it follows a change of the fixture's
  // managerView.
  SyncManagerServices* ActiveSyncManager() override { return manager_; }
  CAppSettings& Settings() override { return settings_; }
  // The settings live only in settings_ for the length of a test; a request to save them is
  // accepted and does nothing.
  void SaveSettings() override {}
  std::string PresetNewPin() override { return {}; }

 private:
  CSyncManager*& manager_;
  nuvedition::CEditionTexts edition_;
  // Declared before window_, which is attached to it, so the window is destroyed first, while the
  // widget still exists.
  std::unique_ptr<QWidget> widget_;
  plat::ui::Window window_;
  CAppSettings settings_;
};

class ProfileManageTest : public nuvtest::DataRootFixture {
 protected:
  // The pointer is filled in the constructor's body, when all members are built; its own
  // initializer has set it to null before the frame took a reference to it.
  ProfileManageTest() : DataRootFixture(nuvtest::RegistryKind::Files) { managerView = &manager; }

  // Real profiles named A, B, C ... with a profile file each, and values
  // beyond the texts: a large binary value and a subkey, which a move must
  // keep.
  void CreateProfiles(int count) {
    // Each round queues one device answer for the CreateProfile call that follows. The ports count
    // up from 3, so A gets 3, B gets 4 and C gets 5, and no two profiles have the same line.
    for (int i = 0; i < count; ++i) {
      shell.deviceAnswers.push_back(SerialLine(static_cast<std::uint32_t>(3 + i)));
      const std::string name(1, static_cast<char>('A' + i));
      manager.SetProfileTexts({name, "about " + name, "phone " + name, "sim " + name});
      // The ASSERT macros need a function that returns void, so this helper cannot hand back a
      // result.
      ASSERT_TRUE(manager.CreateProfile());
      plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(i));
      // The fill byte differs per profile ('a' for A, 'b' for B), so a value that ended up in the
      // wrong section shows up in a comparison.
      const std::vector<std::uint8_t> blob(5000, static_cast<std::uint8_t>('a' + i));
      ASSERT_EQ(key.SetBinary("Blob", blob), plat::err::Success);
      plat::RegKey sub = plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(i) + "\\Extra");
      ASSERT_EQ(sub.SetString("Marker", name), plat::err::Success);
      // The stream is a temporary and closes at the end of the statement, so the file is on disk
      // before the next step. The tests here only ask whether it exists.
      std::ofstream(manager.GetProfileFilePath(i)) << "[INFOS]\nProfile=" << name << "\n";
    }
  }
  static std::string Value(int index, const char* name) {
    return plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKey(index)).GetString(name);
  }
  // The default fallback 0xFFFF stands apart from the 0, 1 and 2 the dialog writes, so a value
  // that was never written can be told from one written as 0.
  static std::uint32_t Int(int index, const char* name, std::uint32_t fallback = 0xFFFF) {
    return plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKey(index)).GetDword(name, fallback);
  }
  static std::uint32_t Setting(const char* name) {
    return plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings").GetDword(name, 0xFFFF);
  }
  // Returns a copy of its own, so bytes taken before a move can be compared with those found at
  // the new index.
  static std::vector<std::uint8_t> Blob(int index) {
    const auto data = plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKey(index)).GetBinary("Blob");
    return std::vector<std::uint8_t>(data.begin(), data.end());
  }
  // The names the combo box lists.
  std::vector<std::string> Listed() {
    // Reads the box of the active window, so it can only be called from a script while the dialog
    // is open. Rows are positions in the list, which need not be profile indexes when some
    // profiles are left out.
    std::vector<std::string> names;
    auto& combo = ui.Active().Item<plat::ui::ComboBox>(kProfileCombo);
    for (int i = 0; i < combo.GetCount(); ++i) names.push_back(combo.GetLBText(i));
    return names;
  }
  bool Manage(const std::function<void()>& script) {
    // The script runs while the dialog is open. The answer of ManageProfiles is carried out
    // through this variable, since the 0 returned to the driver means nothing here. It is true
    // only after "Load the profile" in these tests.
    bool loaded = false;
    (void)ui.RunModal(
        [&] {
          loaded = manager.ManageProfiles();
          return 0;
        },
        script);
    return loaded;
  }

  nuvtest::UiDriver ui;
  // The order of these members matters: the frame keeps a reference to managerView, and the
  // manager is given the addresses of frame and shell. Being last, the manager is built after them
  // and destroyed before them.
  CSyncManager* managerView = nullptr;
  ManageTestFrame frame{managerView};
  ScriptedShell shell;
  CSyncManager manager{&frame, &shell};
};

TEST_F(ProfileManageTest, DeletingTheSecondOfThreeMovesTheThirdWithEveryValueAndItsFiles) {
  CreateProfiles(3);
  manager.SetDefaultProfile(0);
  // Number and paths are taken before the deletion, because afterwards index 1 means C and index 2
  // means nothing.
  const int thirdNumber = manager.GetProfileNumber(2);
  const fs::path thirdFile = manager.GetProfileFilePath(2);
  const fs::path secondFile = manager.GetProfileFilePath(1);
  const std::vector<std::uint8_t> thirdBlob = Blob(2);
  const bool loaded = Manage([&] {
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), ManageScreenshotPath("profile_manage_186")));
    ui.SelectRow(kProfileCombo, 1);
    EXPECT_EQ(ui.Text(kNameEdit), "B");
    ui.Click(kDeleteButton);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(ui.Text(kNameEdit), "C");  // the same position shows the next one
    ui.Click(plat::ui::IDOK);
  });
  // False although a profile was deleted: the result tells whether a profile was loaded, not
  // whether anything changed.
  EXPECT_FALSE(loaded);
  EXPECT_EQ(Value(1, "Name"), "C");
  EXPECT_EQ(Value(1, "ProfileComment"), "about C");
  EXPECT_EQ(Int(1, "ProfileNumber"), static_cast<std::uint32_t>(thirdNumber));
  EXPECT_EQ(Blob(1), thirdBlob);
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKey(1) + "\\Extra").GetString("Marker"), "C");
  EXPECT_FALSE(KeyExists(ProfileKey(2)));
  EXPECT_EQ(Setting("NumberProfile"), 2u);
  EXPECT_EQ(manager.GetNumberProfile(), 2);
  // C went from index 2 to 1 and kept its number, and its file kept its path with it.
  EXPECT_EQ(manager.GetProfileFilePath(1), thirdFile);
  EXPECT_TRUE(fs::exists(thirdFile));
  EXPECT_FALSE(fs::exists(secondFile));
  EXPECT_EQ(manager.GetDefaultProfile(), 0);
}

// With A and B gone, C would go from 2 to 0 and D from 3 to 1. Only the name Profile_1 is refused,
// so C's new place is free and D's is not; the whole set must still come out unchanged.
TEST_F(ProfileManageTest, DeletionsTheRegistryRefusesKeepEveryProfileAndTellTheUser) {
  CreateProfiles(4);
  manager.SetDefaultProfile(3);
  ASSERT_TRUE(RefuseKeyName("Profile_1", dataRoot()));
  // Queued beforehand, because the script's last step is OK and nothing in it is left to answer
  // the box.
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  const bool loaded = Manage([&] {
    // A and B deleted: C and D would move to 0 and 1.
    ui.SelectRow(kProfileCombo, 0);
    ui.Click(kDeleteButton);
    ui.SelectRow(kProfileCombo, 0);
    EXPECT_EQ(ui.Text(kNameEdit), "B");
    ui.Click(kDeleteButton);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"C", "D"}));
    ui.Click(plat::ui::IDOK);
  });
  // Lifted before the checks, so that an ASSERT ending the test early cannot leave the refusal in
  // place.
  ASSERT_TRUE(AllowKeyNames(dataRoot()));
  EXPECT_FALSE(loaded);
  // An ASSERT, since the next line reads the first entry and needs it to be there.
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_NE(ui.MessageBoxes()[0].text.find("could not be deleted"), std::string::npos) << ui.MessageBoxes()[0].text;
  EXPECT_EQ(manager.GetNumberProfile(), 4);
  EXPECT_EQ(manager.GetDefaultProfile(), 3);
  EXPECT_EQ(Setting("NumberProfile"), 4u);
  for (int i = 0; i < 4; ++i) {
    const std::string name(1, static_cast<char>('A' + i));
    EXPECT_EQ(Value(i, "Name"), name);
    EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKey(i) + "\\Extra").GetString("Marker"), name);
    EXPECT_TRUE(fs::exists(manager.GetProfileFilePath(i))) << name;
  }
}

TEST_F(ProfileManageTest, TheCurrentProfileFollowsADeletionBeforeItAndLoadingTakesTheChosenOne) {
  struct Case {
    const char* name;
    int pressed;
    bool loaded;
    int defaultAfter;  // the current profile's index afterwards
  };
  // In both cases A is deleted from index 0, so B goes from 1 to 0 and C from 2 to 1. OK leaves C
  // current, now at 1; loading makes B current, at 0.
  const Case cases[] = {
      {"OK: the open profile C follows its section", plat::ui::IDOK, false, 1},
      {"Load the profile: B, moved from 1 to 0, is current", kLoadButton, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateProfiles(3);
    manager.SetDefaultProfile(2);
    const bool loaded = Manage([&] {
      // The dialog opens on the current profile, not on the first row.
      EXPECT_EQ(ui.Text(kNameEdit), "C");
      // The open profile can be neither deleted nor loaded again.
      EXPECT_FALSE(ui.IsEnabled(kDeleteButton));
      EXPECT_FALSE(ui.IsEnabled(kLoadButton));
      ui.SelectRow(kProfileCombo, 0);
      EXPECT_TRUE(ui.IsEnabled(kDeleteButton));
      ui.Click(kDeleteButton);
      // The load button takes the chosen row, so B has to be chosen before it is pressed. For OK
      // the choice makes no difference to which profile is current.
      ui.SelectRow(kProfileCombo, 0);
      EXPECT_EQ(ui.Text(kNameEdit), "B");
      ui.Click(c.pressed);
    });
    EXPECT_EQ(loaded, c.loaded);
    EXPECT_EQ(manager.GetDefaultProfile(), c.defaultAfter);
    // The stored index must agree with the one in memory, or the next start would open another
    // profile.
    EXPECT_EQ(Setting("DefaultProfile"), static_cast<std::uint32_t>(c.defaultAfter));
    EXPECT_EQ(Value(0, "Name"), "B");
    EXPECT_EQ(Value(1, "Name"), "C");
    EXPECT_FALSE(KeyExists(ProfileKey(2)));
    // The next case starts from an empty list.
    (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV").DeleteSubTree("Dravinsel");
    (void)manager.LoadProfileList();
  }
}

TEST_F(ProfileManageTest, ChangedTextsAndReadChoicesAreWrittenAndCancelWritesNothing) {
  CreateProfiles(2);
  manager.SetDefaultProfile(0);
  {
    // These two values set B apart from A: with them the full-read box and the events choice can
    // be used, without them they are disabled.
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(1));
    (void)key.SetDword("PSContactCompatible", 1);
    (void)key.SetDword("VEventEnabled", 1);
  }
  // Cancel after edits: nothing changes.
  (void)Manage([&] {
    ui.SelectRow(kProfileCombo, 1);
    ui.Retype(kNameEdit, "Changed");
    ui.Click(plat::ui::IDCANCEL);
  });
  // Read from the registry, so it shows what was stored and not what the dialog held.
  EXPECT_EQ(Value(1, "Name"), "B");

  (void)Manage([&] {
    // A's phone reports no changes: always read in full, the box fixed.
    EXPECT_TRUE(ui.IsChecked(kFullRead));
    EXPECT_FALSE(ui.IsEnabled(kFullRead));
    EXPECT_FALSE(ui.IsEnabled(kEventsRead));
    ui.SelectRow(kProfileCombo, 1);
    EXPECT_TRUE(ui.IsEnabled(kFullRead));
    EXPECT_TRUE(ui.IsEnabled(kEventsRead));
    ui.Retype(kNameEdit, "Renamed B");
    // Unticking is stored the other way round: no full read means PSContactEnabled is 1, which is
    // checked below.
    ui.SetCheck(kFullRead, false);
    ui.SelectRow(kProfileCombo, 0);  // leaving B stores its controls
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A", "Renamed B"}));
    ui.Click(plat::ui::IDOK);
  });
  EXPECT_EQ(Value(1, "Name"), "Renamed B");
  EXPECT_EQ(Int(1, "PSContactEnabled"), 1u);
  // The user never touched B's phone book choice. It is written all the same, because a changed
  // profile is stored with its read values, while an unchanged one such as A gets none.
  EXPECT_EQ(Int(1, "LoadPBKey"), 0u);
  // A was not changed: none of its read values were written.
  EXPECT_EQ(Int(0, "LoadPBKey"), 0xFFFFu);
}

TEST_F(ProfileManageTest, SkippingAReadWarnsUntilTheUserSaysNotAgain) {
  CreateProfiles(1);
  manager.SetDefaultProfile(0);
  int notices = 0;
  (void)Manage([&] {
    // Never on the phone book: the notice, its box ticked.
    (void)ui.RunModal(
        [&] {
          // Choosing row 1 opens the notice from within this very call, which does not return
          // until the notice is closed. Hence the nested run with a script of its own.
          ui.SelectRow(kPhoneBookRead, 1);
          return 0;
        },
        [&] {
          ++notices;
          EXPECT_EQ(ui.Active().templateId(), 207u);
          EXPECT_NE(ui.Text(1161).find("changes may be overwritten"), std::string::npos);
          ui.SetCheck(kNoticeCheck, true);
          ui.Click(plat::ui::IDOK);
        });
    // Ask on the messages: not again. Always never warns.
    ui.SelectRow(kMessagesRead, 2);
    // Going back to row 0 leaves the messages at 0, while the phone book stays at 1; the stored
    // values below tell the two apart.
    ui.SelectRow(kMessagesRead, 0);
    ui.Click(plat::ui::IDOK);
  });
  // Three choices were made after the dialog opened and one notice came: ticking the box for the
  // phone book also silences the one for the messages.
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(Int(0, "ProfileAlert"), 1u);
  EXPECT_EQ(Int(0, "LoadPBKey"), 1u);
  EXPECT_EQ(Int(0, "LoadSMSKey"), 0u);
}

TEST_F(ProfileManageTest, OnlyProfilesOfTheCommandLinesTypeAreListedAndTheOthersKeepTheirPlaces) {
  CreateProfiles(4);
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(0)).SetString("ProfileType", "Car");
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(1)).SetString("ProfileType", "Office");
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(2)).SetString("ProfileType", "Car");
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(3)).SetString("ProfileType", "Office");
  CGSMSyncCommandLineInfo commandLine;
  commandLine.ParseCommandLine(std::vector<std::string>{"/ProfileType", "Office"});
  // A second manager on the same registry, the only one given the command line. The fixture's
  // manager has no type, so Manage, which runs that one, cannot be used here.
  CSyncManager typed(&frame, &shell, nullptr, nullptr, &commandLine);
  // Makes the frame's ActiveSyncManager answer with the typed manager while its dialog is open.
  managerView = &typed;
  (void)typed.LoadProfileList();
  // D is of type Office and therefore listed, so the dialog can open on it.
  typed.SetDefaultProfile(3);
  bool loaded = false;
  (void)ui.RunModal(
      [&] {
        loaded = typed.ManageProfiles();
        return 0;
      },
      [&] {
        EXPECT_EQ(Listed(), (std::vector<std::string>{"B", "D"}));
        EXPECT_EQ(ui.Text(kNameEdit), "D");
        // Row 0 is B, whose profile index is 1. Deleting it moves C from 2 to 1 and D from 3 to 2,
        // although C is not in the list; A at 0 stays where it is.
        ui.SelectRow(kProfileCombo, 0);
        ui.Click(kDeleteButton);
        ui.Click(plat::ui::IDOK);
      });
  EXPECT_FALSE(loaded);
  EXPECT_EQ(Value(0, "Name"), "A");  // not listed, not moved
  EXPECT_EQ(Value(1, "Name"), "C");  // moved down past the deleted B
  EXPECT_EQ(Value(2, "Name"), "D");
  EXPECT_EQ(typed.GetDefaultProfile(), 2);
  EXPECT_FALSE(KeyExists(ProfileKey(3)));
}

TEST_F(ProfileManageTest, EachFieldHasItsOwnAccessKeyThatReachesIt) {
  CreateProfiles(2);
  manager.SetDefaultProfile(0);
  (void)Manage([&] {
    QWidget& dialog = *ui.Active().widget();
    std::map<char, QString> keys;
    // Remembers the text that first claimed each key, so a clash is reported with both texts.
    // Texts without an access key give 0 and are passed over.
    const auto take = [&](const QString& text) {
      const char key = nuvtest::AccessKeyOf(text);
      if (key == 0) return;
      EXPECT_EQ(keys.count(key), 0u) << "'" << key << "' of \"" << text.toStdString() << "\" is also \""
                                     << keys[key].toStdString() << "\"";
      keys[key] = text;
    };
    for (QLabel* label : dialog.findChildren<QLabel*>()) take(label->text());
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) take(button->text());
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) take(group->title());
    // Alt and the key puts the cursor in the field.
    dialog.activateWindow();
    // Keyboard focus needs an active window, so the keys are sent only once the dialog has become
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const std::pair<Qt::Key, int> fields[] = {{Qt::Key_H, 1049}, {Qt::Key_N, kNameEdit}, {Qt::Key_C, 1045},
                                              {Qt::Key_E, 1021}, {Qt::Key_P, kProfileCombo}};
    for (const auto& [key, id] : fields) {
      QTest::keyClick(&dialog, key, Qt::AltModifier);
      // Lets pending events run, so the focus has moved before it is checked.
      QApplication::processEvents();
      EXPECT_TRUE(ui.HasFocus(id)) << "Alt+" << QKeySequence(key).toString().toStdString();
    }
    ui.Click(plat::ui::IDCANCEL);
  });
}

TEST_F(ProfileManageTest, ShowingAProfileTakesItsStoredReadChoicesUnlessTheUserChangedThem) {
  CreateProfiles(2);
  manager.SetDefaultProfile(0);
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(0)).SetDword("ProfileAlert", 1);
  // Stands in for the registry: profile index and value name lead to the stored choice. The two
  // values differ, so a mix-up of phone book and messages would show.
  std::map<std::pair<int, std::string>, int> stored{{{1, "LoadPBKey"}, 2}, {{1, "LoadSMSKey"}, 1}};
  CProfileManageDlg dlg(&frame);
  dlg.SetProfileCount(2);
  dlg.SetProfileEntry(0, 0, "A", "", "", "", 0, 0, 0, 0, 1, 1, 1);
  dlg.SetProfileEntry(1, 1, "B", "", "", "", 0, 0, 0, 0, 1, 1, 1);
  (void)dlg.SelectProfileEntry(0);
  dlg.m_profileValue = [&](int index, std::string_view name, int fallback) {
    const auto found = stored.find({index, std::string(name)});
    // ProfileAlert reads as 1 for both profiles, so choosing "never" below opens no notice, for
    // which this script has no answer. Other names that are not in the map give the dialog its own
    // fallback.
    return found != stored.end() ? found->second : (name == "ProfileAlert" ? 1 : fallback);
  };
  (void)ui.RunModal([&] { return dlg.DoModal(); },
                    [&] {
                      // B's list entry was made before its values changed.
                      ui.SelectRow(kProfileCombo, 1);
                      EXPECT_EQ(ui.SelectedRow(kPhoneBookRead), 2) << "B's stored LoadPBKey";
                      EXPECT_EQ(ui.SelectedRow(kMessagesRead), 1) << "B's stored LoadSMSKey";
                      // The user's own choice for A survives a visit to B.
                      ui.SelectRow(kProfileCombo, 0);
                      ui.SelectRow(kPhoneBookRead, 1);
                      ui.SelectRow(kProfileCombo, 1);
                      ui.SelectRow(kProfileCombo, 0);
                      EXPECT_EQ(ui.SelectedRow(kPhoneBookRead), 1);
                      ui.Click(plat::ui::IDOK);
                    });
  // Entry 0 of readChoices is the phone book and entry 1 the messages. A holds the user's 1 and
  // counts as modified; B holds the stored 2 and 1 without the user having chosen anything there.
  EXPECT_EQ(dlg.GetProfileEntry(0)->readChoices[0], 1);
  EXPECT_TRUE(dlg.GetProfileEntry(0)->modified);
  EXPECT_EQ(dlg.GetProfileEntry(1)->readChoices[0], 2);
  EXPECT_EQ(dlg.GetProfileEntry(1)->readChoices[1], 1);
}

}  // namespace
}  // namespace dravinsel::synctest
