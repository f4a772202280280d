// Running application shortcuts: whether a profile is connected first
// (none, the default, one that was deleted, a wireless link already up),
// the questions on the way (the choice of a connection, the default
// connection) and every Cancel, the program really started with its words
// as given (no shell), companion and help shortcuts, and the stored
// shortcut never changed by a choice made on the way.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/dialogs/ChooseConnDlg.h"
#include "connect/app/dialogs/FallbackDlg.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/network/controller/tests/ControllerFixture.h"
#include "connect/network/controller/tests/LaunchRecorder.h"
#include "platform/messages/Messages.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiTypes.h"
#include "testing/TempDir.h"

namespace nuvgprs::controllertest {
namespace {

// Whether the dialog in front shows a picture (its template's icon).
bool DialogShowsIcon(const nuvtest::UiDriver& ui) {
  // Both null checks guard the lookup when no dialog is in front or its widget does not exist yet.
  const plat::ui::Dialog* dialog = ui.ActiveDialog();
  if (dialog == nullptr || dialog->widget() == nullptr) return false;
  for (const QLabel* label : dialog->widget()->findChildren<QLabel*>()) {
    // A label that shows text has a null pixmap, so one label with a real picture decides the
    // answer.
    if (!label->pixmap(Qt::ReturnByValue).isNull()) return true;
  }
  return false;
}

// Starts from a zeroed record with InitProfile's defaults, then sets the type and the name; a test
// that needs a fallback or another type changes its copy before AddProfile.
CONNPROFILE ShortCutRunProfile(const char* name) {
  CONNPROFILE p{};
  InitProfile(p);
  p.dwType = kProfileGprs;
  SetProfileText(p.szName, name);
  return p;
}

// Replaces the connection flow with a hook that notes the profile's name and returns a chosen
// result, while the program itself is really started. So a test can check two things apart: which
// profiles were tried, and whether the program ran and with what words.
class ShortCutRunTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    recorder_.emplace(programs_.path(), "tool");
    // The controller passes an index into the profile list; the name is stored instead, so
    // expectations stay readable and do not depend on positions.
    Controller().CommandHooks().connect = [this](int index) {
      connected_.push_back(std::string(ProfileText(app().GetProfile(index).szName)));
      return connectResult_;
    };
  }
  void TearDown() override {
    // Windows go before their classes, because by the Win32 rule a class cannot be unregistered
    // while a window of it exists. The base fixture is torn down last.
    for (const plat::WindowHandle w : windows_) (void)plat::DestroyWindow(w);
    for (const std::string& name : classes_) plat::UnregisterClass(name);
    ControllerFixture::TearDown();
  }
  SHORTCUTINFO Tool(const char* profile, bool useProfile, const std::string& arguments = "a") {
    SHORTCUTINFO s{};
    SetProfileText(s.szName, "My tool");
    // The program's path is quoted so that blanks in it cannot split it. The arguments are
    // appended exactly as given, which lets a test pass its own quotes, even an unclosed one.
    SetProfileText(s.szTarget, "\"" + recorder_->program().string() + "\" " + arguments);
    SetProfileText(s.szProfile, profile);
    s.bUseProfile = useProfile ? 1 : 0;
    s.nSortKey = 1000;
    return s;
  }
  void RunningWindow(const std::string& windowClass) {
    // A failed ASSERT leaves this helper but not the calling test, which would go on without the
    // window.
    ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{
        windowClass, [](plat::WindowHandle, plat::MessageId, plat::WParam, plat::LParam) { return plat::LResult{0}; },
        true}));
    classes_.push_back(windowClass);
    windows_.push_back(plat::CreateWindow(windowClass));
  }
  // Runs the shortcut, answering the dialog it shows with `script` (none:
  // it must show none).
  void Run(const SHORTCUTINFO& shortcut, const std::function<void()>& script = {}) {
    // A dialog blocks RunShortCut until it is answered, so the call runs inside RunModal and the
    // script acts while the dialog is open.
    if (script) {
      ui().RunModal(
          [&] {
            Controller().RunShortCut(shortcut);
            return 0;
          },
          script);
    } else {
      Controller().RunShortCut(shortcut);
    }
  }

  // Declared before recorder_, which works in this directory: members are destroyed in reverse
  // order, so the recorder goes first.
  nuvtest::TempDir programs_{"programs"};
  std::optional<LaunchRecorder> recorder_;
  std::vector<std::string> connected_;
  // 1 stands for a connection made and -1 for a failed one; the fallback tests also use 0 (go on
  // to the fallback) and -2 (dial error).
  int connectResult_ = 1;
  std::vector<plat::WindowHandle> windows_;
  std::vector<std::string> classes_;
};

TEST_F(ShortCutRunTest, WhichProfileIsConnectedBeforeTheProgramStarts) {
  app().AddProfile(ShortCutRunProfile("Alpha"));
  app().AddProfile(ShortCutRunProfile("Beta"));
  struct Case {
    const char* profile;
    bool useProfile;
    int defaultConn;
    bool wifiUp;
    std::vector<std::string> connected;
  } const cases[] = {
      {"", false, -1, false, {}},                      // no profile: the program at once
      {"beta", true, -1, false, {"Beta"}},             // by name, letter case aside
      {"<DEFAULT_NUV>", true, 0, false, {"Alpha"}},    // the default profile
      {"Beta", true, -1, true, {}},                    // a wireless link is up already
  };
  for (const Case& c : cases) {
    connected_.clear();
    app().Settings().defaultConn = c.defaultConn;
    // In the wireless case the link is named "Alpha" while the shortcut asks for "Beta": a link
    // that is up is enough, whatever its name.
    Controller().SetWiFiConnected(c.wifiUp, c.wifiUp ? "Alpha" : "");
    Run(Tool(c.profile, c.useProfile));
    EXPECT_EQ(connected_, c.connected) << c.profile;
    // An empty result, when no program started, does not equal the vector, so this one comparison
    // checks both the start and the words.
    const auto words = recorder_->WaitForArguments();
    EXPECT_EQ(words, (std::vector<std::string>{"a"})) << c.profile;
    EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle) << c.profile;
  }
  EXPECT_TRUE(ui().MessageBoxes().empty());
}

TEST_F(ShortCutRunTest, ADeletedProfileIsChosenAgainOnlyForThisRun) {
  app().AddProfile(ShortCutRunProfile("Alpha"));
  app().AddProfile(ShortCutRunProfile("Beta"));
  app().AddProfile(ShortCutRunProfile("Gamma"));
  // An index into the profile list: 1 is "Beta", which is why row 1 of the dialog connects "Beta"
  // below.
  app().Settings().defaultConn = 1;
  app().AddShortCut(Tool("Gone", true));
  struct Case {
    // Two fixed rows come before the profiles, so a profile's row is its index plus 2: "Gamma" has
    // index 2 and stands at row 4.
    int position;  // in the list of dialog 187; -1: Cancel
    std::vector<std::string> connected;
    bool started;
  } const cases[] = {
      {0, {}, true},           // "<No previous connection>"
      {1, {"Beta"}, true},     // "<Default connection profile>"
      {4, {"Gamma"}, true},    // the third profile
      {-1, {}, false},         // Cancel
  };
  // Every round runs the same stored shortcut. Had a round written its choice back, the next would
  // find a valid profile and show no dialog.
  for (const Case& c : cases) {
    connected_.clear();
    std::string text;
    std::vector<std::string> listed;
    bool icon = false;
    Run(app().ShortCuts()[0], [&] {
      // Text and icon are read inside the script, since the dialog is gone once Run returns.
      text = ui().Text(CChooseConnDlg::kText);
      icon = DialogShowsIcon(ui());
      if (c.position < 0) {
        ui().Click(plat::ui::IDCANCEL);
        return;
      }
      ui().SelectRow(CChooseConnDlg::kList, c.position);
      ui().Click(plat::ui::IDOK);
    });
    EXPECT_EQ(text, "The connection profile \"Gone\" which must be used with the application shortcut \"My tool\" is no "
                    "longer available.");
    EXPECT_TRUE(icon) << c.position;
    EXPECT_EQ(connected_, c.connected) << c.position;
    if (c.started) {
      EXPECT_EQ(recorder_->WaitForArguments(), (std::vector<std::string>{"a"})) << c.position;
    } else {
      // The trace adds up over the rounds: the three cases before this one each started the
      // program. The Cancel case must therefore stay last, or this number must change.
      EXPECT_EQ(TraceCount("Running module"), 3u) << "nothing more started after Cancel";
    }
    EXPECT_EQ(ProfileText(app().ShortCuts()[0].szProfile), "Gone") << "the stored shortcut is unchanged";
    EXPECT_EQ(app().ShortCuts()[0].bUseProfile, 1u);
    EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
  }
}

TEST_F(ShortCutRunTest, WithoutADefaultTheUserDefinesOneOrCancels) {
  app().AddProfile(ShortCutRunProfile("Alpha"));
  app().AddProfile(ShortCutRunProfile("Beta"));
  // -1 means no default is defined; the marker in the shortcut is matched without regard to letter
  // case, as the capitals used in an earlier test show.
  app().Settings().defaultConn = -1;
  // Cancel: nothing started, no default.
  Run(Tool("<default_nuv>", true), [&] { ui().Click(plat::ui::IDCANCEL); });
  EXPECT_TRUE(connected_.empty());
  EXPECT_EQ(app().Settings().defaultConn, -1);
  EXPECT_EQ(TraceCount("Running module"), 0u);
  // The second profile chosen: it becomes the default and is connected.
  std::string text;
  bool icon = false;
  Run(Tool("<default_nuv>", true), [&] {
    text = ui().Text(CDefaultConnDlg::kText);
    icon = DialogShowsIcon(ui());
    // This list has no fixed rows in front, unlike the one for a deleted profile: row 1 is profile
    // index 1, "Beta", and that same number ends up in defaultConn.
    EXPECT_EQ(ui().SelectedRow(CDefaultConnDlg::kList), 0);
    ui().SelectRow(CDefaultConnDlg::kList, 1);
    ui().Click(plat::ui::IDOK);
  });
  EXPECT_EQ(text, "The application short-cut \"My tool\" uses the default connection profile. This is currently not "
                  "defined.");
  EXPECT_TRUE(icon);
  EXPECT_EQ(app().Settings().defaultConn, 1);
  EXPECT_EQ(connected_, (std::vector<std::string>{"Beta"}));
  EXPECT_TRUE(recorder_->WaitForArguments().has_value());
}

TEST_F(ShortCutRunTest, AFailedConnectionStartsNothing) {
  app().AddProfile(ShortCutRunProfile("Alpha"));
  connectResult_ = -1;
  Run(Tool("Alpha", true));
  EXPECT_EQ(connected_, (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(TraceCount("Running module"), 0u);
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
}

// Follows the chain from "Alpha" to its fallback "Beta". With results 0 then 1, both are tried and
// the program starts. When "Beta" names itself as fallback, it is not tried at all, yet the
// program still starts, without a connection. A failure of the fallback, or a dial error with no
// host set to show a dialog, starts nothing.
TEST_F(ShortCutRunTest, TheProfilesFallbackDecidesAfterAFailedConnection) {
  struct Case {
    const char* name;
    std::vector<int> results;     // the connection flow's answers, in order
    const char* betaFallback;
    std::vector<std::string> connected;
    bool started;
  } const cases[] = {
      {"the fallback was chosen", {0, 1}, "", {"Alpha", "Beta"}, true},
      {"a fallback that falls back on itself", {0}, "Beta", {"Alpha"}, true},
      {"the fallback failed too", {0, -1}, "", {"Alpha", "Beta"}, false},
      {"a dial error, no one to ask", {-2}, "", {"Alpha"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (app().GetProfileCount() > 0) app().RemoveProfileAt(0);
    CONNPROFILE alpha = ShortCutRunProfile("Alpha");
    SetProfileText(alpha.szFallback, "Beta");
    CONNPROFILE beta = ShortCutRunProfile("Beta");
    SetProfileText(beta.szFallback, c.betaFallback);
    app().AddProfile(alpha);
    app().AddProfile(beta);
    connected_.clear();
    std::size_t next = 0;
    // Takes the place of the fixture's hook and refers to this round's locals, so each round must
    // install its own.
    Controller().CommandHooks().connect = [&](int index) {
      connected_.push_back(std::string(ProfileText(app().GetProfile(index).szName)));
      // An attempt beyond the listed results fails, and its name still lands in connected_, where
      // the comparison catches it.
      return next < c.results.size() ? c.results[next++] : -1;
    };
    // Earlier rounds may have started programs already, so the refusing cases compare with this
    // count and not with zero.
    const std::size_t before = TraceCount("Running module");
    Run(Tool("Alpha", true));
    EXPECT_EQ(connected_, c.connected);
    if (c.started) {
      EXPECT_EQ(recorder_->WaitForArguments(), (std::vector<std::string>{"a"}));
    } else {
      EXPECT_EQ(TraceCount("Running module"), before);
    }
    EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
  }
}

// After a dial error the program's own fallback dialog asks; the choice it
// keeps is connected and the program starts, Cancel starts nothing.
TEST_F(ShortCutRunTest, ADialErrorOffersTheFallbackDialogAndItsChoiceIsConnected) {
  // The application gets a bare pointer while ownership stays here, so the host is taken out again
  // at the end of the test, before it is destroyed.
  const std::unique_ptr<IAppHost> host = MakeProgramHost(app());
  app().SetHost(host.get());
  for (const int button : {plat::ui::IDOK, plat::ui::IDCANCEL}) {
    SCOPED_TRACE(button);
    while (app().GetProfileCount() > 0) app().RemoveProfileAt(0);
    CONNPROFILE alpha = ShortCutRunProfile("Alpha");
    SetProfileText(alpha.szFallback, "Beta");
    CONNPROFILE beta = ShortCutRunProfile("Beta");
    beta.dwType = kProfileGsmData;
    app().AddProfile(alpha);
    app().AddProfile(beta);
    connected_.clear();
    std::size_t next = 0;
    // "Alpha" meets the dial error that brings up the dialog, then "Beta" connects. After Cancel
    // the second result stays unused.
    const std::vector<int> results{-2, 1};
    Controller().CommandHooks().connect = [&](int index) {
      connected_.push_back(std::string(ProfileText(app().GetProfile(index).szName)));
      return next < results.size() ? results[next++] : -1;
    };
    const std::size_t before = TraceCount("Running module");
    std::string offered;
    Run(Tool("Alpha", true), [&] {
      // Read before the click, because either button closes the dialog.
      offered = ui().Text(CFallbackDlg::kList);
      ui().Click(button);
    });
    EXPECT_EQ(offered, "Beta") << "the profile's fallback is proposed";
    if (button == plat::ui::IDOK) {
      EXPECT_EQ(connected_, (std::vector<std::string>{"Alpha", "Beta"}));
      EXPECT_EQ(recorder_->WaitForArguments(), (std::vector<std::string>{"a"}));
    } else {
      EXPECT_EQ(connected_, (std::vector<std::string>{"Alpha"}));
      EXPECT_EQ(TraceCount("Running module"), before);
    }
    EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
  }
  app().SetHost(nullptr);
}

TEST_F(ShortCutRunTest, WordsReachTheProgramAsTypedAndAnUnclosedQuoteIsRefused) {
  // The quotes join "two words" into one argument and are dropped; the semicolon, $(id),
  // backquotes, single quotes and bar arrive literally, as no shell interprets them.
  Run(Tool("", false, "\"two words\" ;echo $(id) `x` 'q' a|b"));
  EXPECT_EQ(recorder_->WaitForArguments(),
            (std::vector<std::string>{"two words", ";echo", "$(id)", "`x`", "'q'", "a|b"}));
  // The answer is queued first, since the box appears while Run is still going on.
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  Run(Tool("", false, "\"never closed"));
  ASSERT_EQ(BoxTexts().size(), 1u);
  // Searching backwards from position 0 can match nowhere but at the start, so this checks the
  // message's beginning and leaves the rest free.
  EXPECT_EQ(BoxTexts()[0].rfind("Error launching application \"My tool\".", 0), 0u) << BoxTexts()[0];
  // A program that is not there.
  SHORTCUTINFO missing = Tool("", false);
  SetProfileText(missing.szTarget, (programs_.path() / "nothing-here").string());
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  Run(missing);
  // Both refusals are counted: one box for the unclosed quote and one for the missing program.
  EXPECT_EQ(BoxTexts().size(), 2u);
}

TEST_F(ShortCutRunTest, NoProfileAtAllSendsTheUserToTheDetection) {
  // Two answers are queued for the boxes on the way, but the test fixes the text of the first one
  // alone.
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  Run(Tool("", true));
  const std::vector<std::string> boxes = BoxTexts();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "No connection profile has been registered. You must define one to start this shortcut.");
  EXPECT_EQ(TraceCount("Running module"), 0u);
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
}

TEST_F(ShortCutRunTest, TheDetectionOnTheWayKeepsTheMenuCommandsMark) {
  // The profiles' file was lost; the settings still name a default. The
  // shortcut chosen in a menu sends the user to the detection (its own
  // command), then asks for the connection that is gone: while that dialog
  // is open the tray must keep bringing it forward, not find the mark gone.
  app().Settings().defaultConn = 0;
  app().AddShortCut(Tool("Gone", true));
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  // Both flags are filled while the dialog is open, because the mark is gone once the command has
  // ended.
  bool markedWhileAsking = false;
  bool asked = false;
  ui().RunModal(
      [&] {
        (void)Controller().OnCmde(6500);
        return 0;
      },
      [&] {
        asked = ui().Text(CChooseConnDlg::kText).find("\"Gone\"") != std::string::npos;
        markedWhileAsking = Controller().IsCommandInProgress();
        ui().Click(plat::ui::IDCANCEL);
      });
  // Checked first: without the expected dialog, the value of markedWhileAsking would mean nothing.
  ASSERT_TRUE(asked) << "the choice of a connection for the shortcut";
  EXPECT_TRUE(markedWhileAsking);
  EXPECT_FALSE(Controller().IsCommandInProgress()) << "the menu command's end takes the mark away";
  EXPECT_TRUE(connected_.empty());
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
}

// The three shortcuts all name an existing profile and ask for its use, so an ordinary application
// shortcut would connect "Alpha" here. The checks at the end cover all three runs together.
TEST_F(ShortCutRunTest, CompanionAndHelpShortcutsNeverConnect) {
  app().AddProfile(ShortCutRunProfile("Alpha"));
  // The fax spooler already runs: it is only named in the trace.
  RunningWindow("NUV_QUINDALE");
  SHORTCUTINFO fax = Tool("Alpha", true);
  fax.dwType = 2001 + 0x10000;
  Run(fax);
  EXPECT_EQ(TraceCount("Application is already running"), 1u);
  // Help without its page shows nothing.
  SHORTCUTINFO help = Tool("Alpha", true);
  help.dwType = 3;
  Run(help);
  // An unknown kind does nothing.
  SHORTCUTINFO other = Tool("Alpha", true);
  other.dwType = 9;
  Run(other);
  EXPECT_TRUE(connected_.empty());
  EXPECT_TRUE(ui().MessageBoxes().empty());
  EXPECT_EQ(TraceCount("Running module"), 0u);
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
}

}  // namespace
}  // namespace nuvgprs::controllertest
