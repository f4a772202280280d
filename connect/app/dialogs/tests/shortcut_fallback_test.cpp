// The shortcut dialog (143) and the fallback dialog (1181) over real
// widgets: a new shortcut's unique name, the name filter with the caret
// where the removed character was, the type rule, OK's refusals (empty
// command line, a name another shortcut has, the edited one left out), a
// shortcut whose profile is gone, the default-profile entry, the fields'
// access keys; the fallback dialog's pictures, its lists per kind of the
// failed profile, and OK with "<No fallback>" at opening clearing a
// fallback whose profile is gone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/FallbackDlg.h"
#include "connect/app/dialogs/ShortCutDlg.h"
#include "connect/app/records/ProfileRecord.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/ResourceImages.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"
#include "testing/uidriver/AccessKey.h"

namespace nuvgprs {
namespace {

// Drives the shortcut and fallback dialogs through the UI driver, against an application object
// that holds four profiles of kinds 0, 1, 1 and 3. A test fills the dialog's members or setters
// first, runs it modally with a callable that acts as the user, and then reads the result from
// GetShortCut or the members. Message boxes and the file dialog get their answers queued before
// the run, and the driver records each one for the checks afterwards. The two small builders make
// the profiles and shortcuts the tests store.
CONNPROFILE DialogProfile(const char* name, std::uint32_t kind) {
  CONNPROFILE p{};
  InitProfile(p);
  p.dwType = kind;
  SetProfileText(p.szName, name);
  return p;
}

// A shortcut with a command line already set, so that OK has no reason to refuse it when a test
// opens it for editing.
SHORTCUTINFO DialogShortCut(const char* name) {
  SHORTCUTINFO s{};
  SetProfileText(s.szName, name);
  SetProfileText(s.szTarget, "/bin/true");
  s.nSortKey = 1000;
  return s;
}

// Each test gets its own application object with the same four profiles. The fallback tests rely
// on the order they are added in, since the expected lists keep it.
class ShortCutFallbackTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ui_ = std::make_unique<nuvtest::UiDriver>();
    app_.AddProfile(DialogProfile("Office GPRS", 0));
    app_.AddProfile(DialogProfile("Home GSM", 1));
    // A second profile of kind 1, so that a list can show the order of two equal kinds and a
    // preselection can land on a row other than the first match.
    app_.AddProfile(DialogProfile("Backup GSM", 1));
    app_.AddProfile(DialogProfile("Cafe WLAN", 3));
  }
  void TearDown() override {
    // The driver goes before the base fixture takes down what lies beneath it, the reverse of
    // SetUp.
    ui_.reset();
    DataRootFixture::TearDown();
  }
  nuvtest::UiDriver& ui() { return *ui_; }
  CNUVGPRSApp app_;
  std::unique_ptr<nuvtest::UiDriver> ui_;
};

// The first name tried has no number, and the numbers then start at 1. Taken names are compared
// without regard to case: "my SHORTCUT" blocks "My shortcut", so the dialog proposes "My shortcut
// 1".
TEST_F(ShortCutFallbackTest, ANewShortcutTakesTheFirstFreeName) {
  struct Case {
    std::vector<const char*> existing;
    const char* name;
  } const cases[] = {{{}, "My shortcut"}, {{"my SHORTCUT"}, "My shortcut 1"}, {{"My shortcut", "My shortcut 1"}, "My shortcut 2"}};
  for (const Case& c : cases) {
    // The cases share one application object. Without this the shortcuts of an earlier case would
    // still count as taken names.
    app_.ShortCuts().clear();
    for (const char* name : c.existing) app_.AddShortCut(DialogShortCut(name));
    CShortCutDlg dialog(app_);
    std::string shown;
    EXPECT_EQ(ui().RunModal([&] { return dialog.DoModal(); },
                            [&] {
                              // Read while the dialog is open and compared after it has closed.
                              shown = ui().Text(CShortCutDlg::kName);
                              ui().Click(plat::ui::IDCANCEL);
                            }),
              plat::ui::IDCANCEL);
    EXPECT_EQ(shown, c.name);
  }
}

TEST_F(ShortCutFallbackTest, TheNameLosesForbiddenCharactersAndTheCaretStays) {
  CShortCutDlg dialog(app_);
  ui().RunModal([&] { return dialog.DoModal(); },
                [&] {
                  // Typed key by key, the text also tests the caret. If it jumped to the front
                  // when "/" is dropped, "b" would land before "a" and the result would not be
                  // "abc".
                  ui().Retype(CShortCutDlg::kName, "a/b:c");
                  EXPECT_EQ(ui().Text(CShortCutDlg::kName), "abc");
                  int start = -1;
                  int end = -1;
                  dialog.Item<plat::ui::Edit>(CShortCutDlg::kName).GetSel(start, end);
                  // Three characters are left, so 3 is the position behind the last one.
                  EXPECT_EQ(start, 3);
                  ui().Click(plat::ui::IDCANCEL);
                });
}

TEST_F(ShortCutFallbackTest, OkRefusesAnEmptyCommandLineAndATakenName) {
  app_.AddShortCut(DialogShortCut("Mail"));
  app_.AddShortCut(DialogShortCut("Web"));
  // A new shortcut named as an existing one, then with no command line.
  CShortCutDlg dialog(app_);
  // One answer for each refusal expected below. They are queued before the run because a message
  // box waits for its answer while the dialog's own callable is in the middle of a click.
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_EQ(ui().RunModal([&] { return dialog.DoModal(); },
                          [&] {
                            // Differs from the stored "Web" only in case and still counts as
                            // taken.
                            ui().Retype(CShortCutDlg::kName, "WEB");
                            ui().Retype(CShortCutDlg::kTarget, "/bin/true");
                            ui().Click(plat::ui::IDOK);
                            // The dialog is still open after the refusal. A free name with an
                            // empty command line now brings up the second refusal.
                            ui().Retype(CShortCutDlg::kName, "Tool");
                            ui().Retype(CShortCutDlg::kTarget, "");
                            ui().Click(plat::ui::IDOK);
                            // Quotes and arguments are legal in a command line and come back
                            // unchanged in szTarget.
                            ui().Retype(CShortCutDlg::kTarget, "\"/opt/tool\" -x");
                            ui().Click(plat::ui::IDOK);
                          }),
            plat::ui::IDOK);
  // Two boxes for three clicks on OK: the third click passed. The check also guards the two index
  // accesses below.
  ASSERT_EQ(ui().MessageBoxes().size(), 2u);
  EXPECT_EQ(ui().MessageBoxes()[0].text, "This shortcut name already exists. Please choose another.");
  EXPECT_EQ(ui().MessageBoxes()[1].text, "Please provide a command line.");
  SHORTCUTINFO made{};
  dialog.GetShortCut(made);
  EXPECT_EQ(ProfileText(made.szName), "Tool");
  EXPECT_EQ(ProfileText(made.szTarget), "\"/opt/tool\" -x");
  // Nothing in this test sets a sort key, so the value comes from the dialog itself.
  EXPECT_EQ(made.nSortKey, 1000);
  // Editing "Web" keeps its own name without a refusal.
  CShortCutDlg edit(app_);
  edit.SetShortCut(app_.ShortCuts()[1]);
  // Index 1 is "Web", the second shortcut added. The name check has to skip it, or the shortcut
  // would clash with its own stored copy.
  edit.SetExcludedIndex(1);
  EXPECT_EQ(ui().RunModal([&] { return edit.DoModal(); }, [&] { ui().Click(plat::ui::IDOK); }), plat::ui::IDOK);
  // The driver's record runs through the whole test, so an unchanged count of 2 means that the
  // edit raised no box.
  EXPECT_EQ(ui().MessageBoxes().size(), 2u);
}

// Browse starts in the desktop folder (the user folders file names it) and
// puts the chosen program in quotes.
TEST_F(ShortCutFallbackTest, BrowseStartsOnTheDesktopAndQuotesTheChosenProgram) {
  // A home below the test's data root with a desktop folder not called "Desktop". Only a dialog
  // that reads the user folders file can start there.
  const std::filesystem::path home = dataRoot() / "home";
  std::filesystem::create_directories(home / "Schreibtisch");
  std::filesystem::create_directories(dataRoot() / "xdg");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // dialog can look for it.
  std::ofstream(dataRoot() / "xdg" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  const char* savedHome = std::getenv("HOME");
  // Copied into a string at once, because the pointer from getenv need not stay valid after the
  // setenv below.
  const std::string oldHome = savedHome != nullptr ? savedHome : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dataRoot() / "xdg").c_str(), 1);
  // The chosen name has a blank in it, the case for which the quotes around the program matter.
  ui().AnswerNextFileDialog(home / "Schreibtisch" / "my tool");
  CShortCutDlg dialog(app_);
  std::string target;
  EXPECT_EQ(ui().RunModal([&] { return dialog.DoModal(); },
                          [&] {
                            ui().Click(CShortCutDlg::kBrowse);
                            // Taken before Cancel, since the check is about what Browse puts into
                            // the field and not about what the dialog stores.
                            target = ui().Text(CShortCutDlg::kTarget);
                            ui().Click(plat::ui::IDCANCEL);
                          }),
            plat::ui::IDCANCEL);
  unsetenv("XDG_CONFIG_HOME");
  if (savedHome != nullptr) setenv("HOME", oldHome.c_str(), 1);
  ASSERT_EQ(ui().FileDialogs().size(), 1u);
  EXPECT_EQ(ui().FileDialogs()[0].folder, home / "Schreibtisch");
  EXPECT_EQ(target, "\"" + (home / "Schreibtisch" / "my tool").string() + "\"");
}

TEST_F(ShortCutFallbackTest, TheTypeRuleAndTheProfileChoice) {
  CShortCutDlg dialog(app_);
  EXPECT_EQ(ui().RunModal([&] { return dialog.DoModal(); },
                          [&] {
                            // Filled first so that the change of type has something to empty.
                            ui().Retype(CShortCutDlg::kTarget, "/bin/true");
                            // Type 2 takes no command line: the choice empties the target field
                            // and disables it together with Browse.
                            ui().SelectRow(CShortCutDlg::kType, 2);
                            EXPECT_EQ(ui().Text(CShortCutDlg::kTarget), "");
                            EXPECT_FALSE(ui().IsEnabled(CShortCutDlg::kTarget));
                            EXPECT_FALSE(ui().IsEnabled(CShortCutDlg::kBrowse));
                            // Row 0 is the default-profile entry. Its row is chosen first and the
                            // radio button that makes the choice count is clicked after it.
                            ui().SelectRow(CShortCutDlg::kProfiles, 0);
                            ui().Click(CShortCutDlg::kUseProfile);
                            ui().Click(plat::ui::IDOK);
                          }),
            plat::ui::IDOK);
  SHORTCUTINFO made{};
  dialog.GetShortCut(made);
  EXPECT_EQ(made.dwType, 2u);
  EXPECT_EQ(made.bUseProfile, 1u);
  // What is stored for the default entry is this fixed marker, not the name of one of the four
  // profiles.
  EXPECT_EQ(ProfileText(made.szProfile), "<default_nuv>");
  EXPECT_TRUE(ui().MessageBoxes().empty()) << "a mail shortcut needs no command line";
}

TEST_F(ShortCutFallbackTest, AShortcutWhoseProfileIsGoneOpensWithNone) {
  SHORTCUTINFO stored = DialogShortCut("Old");
  stored.bUseProfile = 1;
  // None of the four profiles in the fixture has this name.
  SetProfileText(stored.szProfile, "Deleted profile");
  CShortCutDlg dialog(app_);
  dialog.SetShortCut(stored);
  // The notice about the missing profile needs its answer ready before the dialog runs.
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  ui().RunModal([&] { return dialog.DoModal(); },
                [&] {
                  EXPECT_TRUE(ui().IsChecked(CShortCutDlg::kNoProfile));
                  ui().Click(plat::ui::IDOK);
                });
  ASSERT_EQ(ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(ui().MessageBoxes()[0].text, "The connection profile Deleted profile associated with this shortcut no longer exists.");
  SHORTCUTINFO made{};
  dialog.GetShortCut(made);
  // The stored shortcut had this flag set. OK with "no profile" checked writes it back as 0, so
  // the dead reference does not survive the edit.
  EXPECT_EQ(made.bUseProfile, 0u);
}

// Kinds 0 and 1 are offered the profiles of kind 1 only, while kind 3 is offered those of kinds 0
// and 1. "Cafe WLAN", of kind 3, appears in no list, and "<No fallback>" comes first in each.
TEST_F(ShortCutFallbackTest, TheFallbackListFollowsTheFailedKind) {
  struct Case {
    std::uint32_t kind;
    std::vector<std::string> entries;
  } const cases[] = {
      {0, {"<No fallback>", "Home GSM", "Backup GSM"}},
      {1, {"<No fallback>", "Home GSM", "Backup GSM"}},
      {3, {"<No fallback>", "Office GPRS", "Home GSM", "Backup GSM"}},
  };
  for (const Case& c : cases) {
    CFallbackDlg dialog(app_);
    // No profile has this name, so none of the expected entries is the failed profile itself.
    dialog.m_strProfileName = "Failed one";
    dialog.m_dwProfileKind = c.kind;
    std::vector<std::string> entries;
    ui().RunModal([&] { return dialog.DoModal(); },
                  [&] {
                    auto& list = dialog.Item<plat::ui::ComboBox>(CFallbackDlg::kList);
                    for (int i = 0; i < list.GetCount(); ++i) entries.push_back(list.GetLBText(i));
                    EXPECT_EQ(ui().Text(CFallbackDlg::kFailedText), "The connection to Failed one has failed.");
                    EXPECT_EQ(ui().Text(CFallbackDlg::kFallbackFor), "Fallback for Failed one");
                    ui().Click(plat::ui::IDCANCEL);
                  });
    EXPECT_EQ(entries, c.entries) << c.kind;
    // Cancel leaves the answer false; the run below shows OK setting it.
    EXPECT_FALSE(dialog.m_bAnswer);
  }
  CFallbackDlg dialog(app_);
  dialog.m_strProfileName = "Office GPRS";
  // The beginning of a name in another case is enough for the preselection: "backup" finds "Backup
  // GSM", which is row 2 behind "<No fallback>" and "Home GSM".
  dialog.m_strFallback = "backup";
  EXPECT_EQ(ui().RunModal([&] { return dialog.DoModal(); },
                          [&] {
                            EXPECT_EQ(ui().SelectedRow(CFallbackDlg::kList), 2);
                            EXPECT_TRUE(ui().IsEnabled(plat::ui::IDOK));
                            // Moving to row 0 by hand disables OK and moving on to a real profile
                            // enables it again, so the state has to follow each change of the
                            // selection.
                            ui().SelectRow(CFallbackDlg::kList, 0);
                            EXPECT_FALSE(ui().IsEnabled(plat::ui::IDOK)) << "\"<No fallback>\" chosen";
                            ui().SelectRow(CFallbackDlg::kList, 1);
                            EXPECT_TRUE(ui().IsEnabled(plat::ui::IDOK));
                            ui().Click(plat::ui::IDOK);
                          }),
            plat::ui::IDOK);
  EXPECT_TRUE(dialog.m_bAnswer);
  // The full name of the chosen row replaces the "backup" the dialog was opened with.
  EXPECT_EQ(dialog.m_strFallback, "Home GSM");
}

// A fallback whose profile was deleted matches no entry: the dialog opens on
// "<No fallback>" and OK confirms that, so the stale name can be cleared
// rather than asked about after every failure.
TEST_F(ShortCutFallbackTest, AFallbackWhoseProfileIsGoneCanBeConfirmedAway) {
  CFallbackDlg dialog(app_);
  dialog.m_strProfileName = "Office GPRS";
  dialog.m_strFallback = "Deleted GSM";
  EXPECT_EQ(ui().RunModal([&] { return dialog.DoModal(); },
                          [&] {
                            EXPECT_EQ(ui().SelectedRow(CFallbackDlg::kList), 0);
                            // Row 0 has OK enabled here, unlike in the test above where the user
                            // moved to it. The difference is the stored name that matches no
                            // entry.
                            EXPECT_TRUE(ui().IsEnabled(plat::ui::IDOK));
                            ui().Click(plat::ui::IDOK);
                          }),
            plat::ui::IDOK);
  EXPECT_TRUE(dialog.m_bAnswer);
  // An empty string stands for no fallback; the text of the entry is not stored.
  EXPECT_EQ(dialog.m_strFallback, "");
}

// The fallback dialog shows the picture of a connection beside its question
// and that of a circuit-switched profile beside the list, top to bottom.
TEST_F(ShortCutFallbackTest, TheFallbackDialogShowsItsTwoPictures) {
  CFallbackDlg dialog(app_);
  dialog.m_strProfileName = "Office GPRS";
  std::vector<std::pair<int, QImage>> shown;
  ui().RunModal([&] { return dialog.DoModal(); },
                [&] {
                  for (QLabel* label : dialog.widget()->findChildren<QLabel*>()) {
                    // Labels without a picture are passed over. The picture is copied out with its
                    // vertical position, because the labels belong to the open dialog.
                    if (!label->pixmap().isNull()) shown.emplace_back(label->y(), label->pixmap().toImage());
                  }
                  ui().Click(plat::ui::IDCANCEL);
                });
  // The order findChildren gives need not be the order on screen, so the pictures are sorted by
  // height before they are matched with the resources.
  std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ASSERT_EQ(shown.size(), 2u);
  const std::uint32_t resources[] = {145, 183};
  for (std::size_t i = 0; i < 2; ++i) {
    const QImage expected = plat::ui::LoadIconResource(resources[i]);
    ASSERT_FALSE(expected.isNull()) << resources[i];
    // Both sides are brought to one pixel format, so that the comparison is about the pixels and
    // not about how each image happens to be stored.
    EXPECT_EQ(shown[i].second.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32))
        << resources[i];
  }
}

// Each label's and button's access key is its own, and Alt with it reaches
// its field as in any dialog: the field behind a label, the radio button
// itself.
TEST_F(ShortCutFallbackTest, EachShortcutFieldHasItsOwnAccessKeyThatReachesIt) {
  CShortCutDlg dialog(app_);
  ui().RunModal([&] { return dialog.DoModal(); },
                [&] {
                  QWidget& window = *dialog.widget();
                  std::map<char, QString> keys;
                  const auto take = [&](const QString& text) {
                    const char key = nuvtest::AccessKeyOf(text);
                    // Texts without an access key take no part in the comparison.
                    if (key == 0) return;
                    EXPECT_EQ(keys.count(key), 0u) << "'" << key << "' of \"" << text.toStdString() << "\" is also \""
                                                   << keys[key].toStdString() << "\"";
                    keys[key] = text;
                  };
                  // Labels and buttons go into the same map, so a label that shares its key with a
                  // button is found as well.
                  for (QLabel* label : window.findChildren<QLabel*>()) take(label->text());
                  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) take(button->text());
                  window.activateWindow();
                  // Key presses reach the access keys only in an active window, and activation may
                  // take a moment.
                  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
                  const std::pair<Qt::Key, int> fields[] = {{Qt::Key_T, CShortCutDlg::kType},
                                                            {Qt::Key_A, CShortCutDlg::kTarget},
                                                            {Qt::Key_N, CShortCutDlg::kName}};
                  // A label cannot take the focus itself, so its key has to pass the focus on to
                  // the field behind it.
                  for (const auto& [key, id] : fields) {
                    QTest::keyClick(&window, key, Qt::AltModifier);
                    QApplication::processEvents();
                    EXPECT_TRUE(ui().HasFocus(id)) << "Alt+" << QKeySequence(key).toString().toStdString();
                  }
                  // A button's key clicks it as Qt animates a click: pressed, released a moment later.
                  QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
                  // Polls for up to two seconds and goes on as soon as the button is checked.
                  EXPECT_TRUE(QTest::qWaitFor([&] { return ui().IsChecked(CShortCutDlg::kUseProfile); }, 2000));
                  ui().Click(plat::ui::IDCANCEL);
                });
}

}  // namespace
}  // namespace nuvgprs
