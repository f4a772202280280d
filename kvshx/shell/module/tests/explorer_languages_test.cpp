// The explorer a user starts, in the language chosen and on what other
// programs drop: in English its own dialogs are English, the phone's
// pictures that cannot be edited say why, and the picture editor's and
// the player's texts and export dialogs are English; a drop of files
// named without their folder, as some programs send, is refused.
#include "kvshx/shell/module/tests/ExplorerHostFixture.h"

namespace {

class RunCommandInEnglishTest : public RunCommandExplorerTest {
 protected:
  // English chosen in the preferences (the user's language setting), then
  // the run command on the phone's pictures; its host window.
  void StartInEnglish(std::unique_ptr<XClient>& explorer, std::string& hostWindow) {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdotool")) << "scripts/setup.sh installs xdotool";
    const nuvtest::OracleRun set =
        nuvtest::RunOracle({std::string(NUV_BUILD_DIR) + "/bin/regtool", "set",
                            "HKCU\\Software\\Velmoran\\DVMultimedia", "LangID", "sz", "1033"},
                           sources_.path());
    ASSERT_EQ(set.exitCode, 0) << set.err;
    explorer = RunCommand("Dravinsel Multimedia/Mon M09/My Pictures");
    ASSERT_GT(program_, 0) << "the run script starts the explorer";
    hostWindow = HostWindow();
    ASSERT_FALSE(hostWindow.empty()) << explorer->Errors();
  }
};

// English chosen in the preferences (the user's language setting) before
// the run command: the pictures folder's first picture, a PNG the
// demonstration's phone takes only converted, shows its size and the
// reason, in English; the extension icon's menu opens the language dialog
// in English ("Language", not the template's "Langue").
TEST_F(RunCommandInEnglishTest, InEnglishTheDialogsAndThePanesReasonsAreEnglish) {
  std::unique_ptr<XClient> explorer;
  std::string hostWindow;
  ASSERT_NO_FATAL_FAILURE(StartInEnglish(explorer, hostWindow));
  const std::map<std::string, int> host = Geometry(hostWindow);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // The list's first row (the pane above it, as in the sounds folder).
  Click(host.at("X") + 300, host.at("Y") + 329);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ScreenShot("run_command_english_picture_not_editable");

  // The tree's first row: the extension's icon; its menu's second item.
  Click(host.at("X") + 60, host.at("Y") + 72, "3");
  ASSERT_TRUE(AwaitOtherWindow(hostWindow)) << "the icon's menu opens";
  ScreenShot("run_command_english_icon_menu");
  (void)XDo({"key", "Down", "sleep", "0.2", "key", "Down", "sleep", "0.2", "key", "Return"});
  const std::string dialog = FindWindow({"--name", "^(Language|Langue)$"});
  ASSERT_FALSE(dialog.empty()) << "the language dialog opens: " << explorer->Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ScreenShot("run_command_english_language_dialog");
  std::string title = XDo({"getwindowname", dialog});
  while (!title.empty() && title.back() == '\n') title.pop_back();
  EXPECT_EQ(title, "Language");
  (void)XDo({"key", "Escape"});
  EXPECT_TRUE(HostAlone(hostWindow, std::chrono::seconds(10))) << "the dialog closed";
  EXPECT_EQ(::kill(program_, 0), 0) << "the explorer still runs: " << explorer->Errors();
}

// English chosen before the run command: the picture editor's tooltip
// (the rotate-left button's, from the editor's own texts), the save menu's
// "Export..." and the dialog it opens, with the choice of
// the whole picture or the selection below the save dialog; then the
// sounds folder's player, whose hint and displays are English and whose
// export dialog, with the encoders below it, is "Export" too.
TEST_F(RunCommandInEnglishTest, InEnglishThePictureEditorAndThePlayerSpeakEnglish) {
  std::unique_ptr<XClient> explorer;
  std::string hostWindow;
  ASSERT_NO_FATAL_FAILURE(StartInEnglish(explorer, hostWindow));
  const std::map<std::string, int> host = Geometry(hostWindow);
  const int x = host.at("X"), y = host.at("Y");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // The list's second row, "Coucher de soleil.jpg", a JPEG the phone takes.
  Click(x + 300, y + 345);
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // The pointer resting on the rotate-left button, then away.
  (void)XDo({"mousemove", std::to_string(x + 356), std::to_string(y + 256), "sleep", "0.3", "mousemove",
             std::to_string(x + 358), std::to_string(y + 257)});
  ASSERT_TRUE(AwaitOtherWindow(hostWindow)) << "a tooltip on hover";
  ScreenShot("run_command_english_editor_tooltip");
  // The tooltip's window: its name is what it says.
  const std::vector<std::string> shown = OtherWindows(hostWindow);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front().substr(shown.front().find(' ') + 1), "\"Rotate 90° left\"");
  (void)XDo({"mousemove", std::to_string(x + 600), std::to_string(y + 450)});
  ASSERT_TRUE(HostAlone(hostWindow, std::chrono::seconds(10))) << "the tooltip went";

  // The export of the picture, and of the phone's sound in the player: the
  // save button (the pane's lower left) opens the save menu at the pointer.
  struct Export {
    const char* folder;  // clicked in the tree first (nothing: the one open)
    int treeY;
    int saveButtonY;
    const char* shot;
  };
  const Export exports[] = {{nullptr, 0, 282, "run_command_english_picture_export"},
                            {"My Sounds", 121, 275, "run_command_english_player_export"}};
  for (const Export& e : exports) {
    SCOPED_TRACE(e.shot);
    if (e.folder != nullptr) {
      Click(x + 118, y + e.treeY);
      std::this_thread::sleep_for(std::chrono::seconds(3));
      ScreenShot(std::string(e.shot) + "_pane");
    }
    Click(x + 277, y + e.saveButtonY);
    ASSERT_TRUE(AwaitOtherWindow(hostWindow)) << "the save menu opens";
    // "Export...", the menu's third item, below a separator.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Click(x + 277 + 48, y + e.saveButtonY + 59);
    const std::string dialog = FindWindow({"--name", "^(Export|Exporter)$"});
    ASSERT_FALSE(dialog.empty()) << "the export dialog opens: " << explorer->Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ScreenShot(e.shot);
    std::string title = XDo({"getwindowname", dialog});
    while (!title.empty() && title.back() == '\n') title.pop_back();
    EXPECT_EQ(title, "Export");
    (void)XDo({"key", "Escape"});
    ASSERT_TRUE(HostAlone(hostWindow, std::chrono::seconds(10))) << "the dialog closed";
  }
  EXPECT_EQ(::kill(program_, 0), 0) << "the explorer still runs: " << explorer->Errors();
}

// Another program's drag whose text/uri-list names files without their
// folder ("file:Photo.JPG"), or only a folder or a file that is not there:
// the source is told nothing was taken, and no copy and no wizard is made;
// the same file named by its whole path is taken.
// A suite of its own: the shared fixture header's classes are file-local, so
// a suite named after them in two files would have two fixture classes when
// the files are compiled apart (no unity batch), which the test framework
// refuses.
class ExplorerDropTest : public ExplorerDisplayTest {};

TEST_F(ExplorerDropTest, ADropOfFilesNamedWithoutTheirFolderIsRefused) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdotool")) << "scripts/setup.sh installs xdotool";
  PutDemonstrationPhone();
  const std::filesystem::path photo = sources_.path() / "Photo.JPG";
  std::ofstream(photo, std::ios::binary) << "jpeg bytes";
  XClient explorer({EXPLORER_PROGRAM, "--open", "Dravinsel Multimedia/Mon MX-301"}, display_.name(),
                   sources_.path() / "explorer");
  const std::string hostWindow = WindowOf(explorer.pid());
  const std::map<std::string, int> host = Geometry(hostWindow);
  // The phone's node in the tree.
  const int x = host.at("X") + 90, y = host.at("Y") + 85;
  struct Case {
    std::vector<std::filesystem::path> files;
    const char* said;
  };
  std::filesystem::create_directories(sources_.path() / "album");
  // Named without their folder; or by their whole path, but no file to import there.
  const Case refused[] = {{{"Photo.JPG"}, "none"},
                          {{"Photo.JPG", "../Photo.JPG"}, "none"},
                          {{sources_.path() / "album"}, "none"},
                          {{sources_.path() / "Gone.JPG"}, "none"}};
  for (const Case& c : refused) {
    EXPECT_EQ(DragTo(c.files, x, y), c.said);
    EXPECT_TRUE(Copies().empty()) << "nothing copied";
    EXPECT_TRUE(ImportLines().empty()) << "no import list";
  }
  ScreenShot("explorer_drop_relative_refused");
  EXPECT_EQ(OtherWindowOf(explorer.pid(), hostWindow, std::chrono::seconds(2)), "") << "no wizard";
  EXPECT_EQ(DragTo({photo}, x, y), "copy");
  EXPECT_FALSE(OtherWindowOf(explorer.pid(), hostWindow, std::chrono::seconds(30)).empty()) << "the wizard";
  EXPECT_EQ(explorer.Wait(std::chrono::seconds(0)), -1) << "the host runs on";
}

}  // namespace
