// The connections list over a real widget, headless: its items per display
// mode, in the list's order, with the pictures of kind, default and
// connected; the connected mark and the status text it gives the frame; the
// default connection's redraw; a double click's command. And the shortcut
// helpers: the command-line split and the web-address test as tables, the
// default browser and mail program read from a prepared XDG folder and
// compared with what `xdg-mime query default` says of it, and a target's
// icon (found, none, missing, a bad quote, an association loop).
#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/views/ChildView.h"
#include "platform/files/DesktopApplications.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

// InitProfile runs before the kind and name are set, so the test's own values are the ones that
// stay in the record.
CONNPROFILE ListProfile(const char* name, std::uint32_t kind) {
  CONNPROFILE p{};
  InitProfile(p);
  p.dwType = kind;
  SetProfileText(p.szName, name);
  return p;
}

// Shortcuts made without a sort key share the key 1000, which leaves their place in the list to
// the name: "Alpha" comes before "Zed mail" even when added after it.
SHORTCUTINFO ListShortcut(const char* name, const char* target, int sortKey = 1000) {
  SHORTCUTINFO s{};
  SetProfileText(s.szName, name);
  SetProfileText(s.szTarget, target);
  s.nSortKey = sortKey;
  return s;
}

// Keeps the status texts in the order they arrive. Tests read the last one for the current text
// and compare the size to prove that a call sent nothing.
class RecordingStatusHost : public IChildViewHost {
 public:
  void SetStatusText(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// The frame's side of the list: the commands it was given.
class ListCommandRecorder : public plat::ui::Window {
 public:
  // Returns true to report the command as handled; the id is kept and the second argument ignored.
  bool OnCommand(unsigned id, unsigned) override {
    commands.push_back(id);
    return true;
  }
  std::vector<unsigned> commands;
};

// Environment variables set for one test and put back after it.
class ScopedXdgEnvironment {
 public:
  // Points the home, the XDG folders and the program path into the test's own root, so the
  // machine's real defaults cannot change a result. The system's program folders stay at the end
  // of PATH because xdg-mime and the tools it calls must still be found, while programs in the
  // root's bin come first.
  explicit ScopedXdgEnvironment(const std::filesystem::path& root) {
    Set("HOME", root / "home");
    Set("XDG_CONFIG_HOME", root / "config");
    Set("XDG_CONFIG_DIRS", root / "etc");
    Set("XDG_DATA_HOME", root / "data");
    Set("XDG_DATA_DIRS", root / "share");
    Set("PATH", (root / "bin").string() + ":/usr/bin:/bin");
    Set("XDG_CURRENT_DESKTOP", "");
  }
  // A variable that did not exist before is removed rather than set to an empty text, since a
  // program can tell the two apart.
  ~ScopedXdgEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  // Call it once for a name: a second call would save the test's value as the old one, and the
  // destructor would then put that back.
  void Set(const std::string& name, const std::filesystem::path& value) {
    // Read before setenv and copied into a string, because the pointer getenv gives may no longer
    // hold the old value once the variable is changed.
    const char* old = std::getenv(name.c_str());
    saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// Makes the missing folders first, since a stream does not create them. The temporary stream
// closes at the end of its statement, so the text is on disk when the function returns; a file
// already there is replaced.
void WriteListFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Gives the script the owner's execute permission, which a search for programs needs to tell it
// from an ordinary file.
void WriteProgram(const std::filesystem::path& file) {
  WriteListFile(file, "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// The picture is 32 by 32 pixels to match the 32x32 theme folder the tests save it in. A failed
// ASSERT here leaves just this helper, and the calling test goes on with the failure recorded.
void WritePng(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

// What xdg-mime itself answers on the prepared folders.
std::string XdgMimeDefault(const std::filesystem::path& root, const std::string& type) {
  // Starts xdg-mime with an emptied environment and the same folders ScopedXdgEnvironment sets, so
  // its answer depends on the prepared files alone. The two lists of folders must stay alike or
  // the comparison means nothing. The single quotes keep a path with spaces in one piece.
  const std::string command = "env -i HOME='" + (root / "home").string() + "' XDG_CONFIG_HOME='" +
                              (root / "config").string() + "' XDG_CONFIG_DIRS='" + (root / "etc").string() +
                              "' XDG_DATA_HOME='" + (root / "data").string() + "' XDG_DATA_DIRS='" +
                              (root / "share").string() + "' PATH='" + (root / "bin").string() + ":/usr/bin:/bin' xdg-mime query default " + type +
                              " 2>/dev/null";
  std::string out;
  // A pipe that cannot be opened gives an empty text, the same as a type without a default, so
  // tests that expect a name compare with the literal name first.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    (void)::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // The line end and blanks are gone by now, so the result compares equal to a bare entry name
  // such as "webview.desktop".
  return out;
}

// Puts a real list widget between two recorders: status_ receives the texts meant for the status
// bar, and recorder_, attached to the frame widget, receives the commands. Nothing is in the list
// until a test adds records to app_ and calls RefreshList.
class ChildViewTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    // Qt allows no widget before its application object exists, so this has to follow the call
    // above.
    frame_ = std::make_unique<QWidget>();
    recorder_.Attach(frame_.get());
    view_ = std::make_unique<CChildView>(app_, &status_);
    ASSERT_TRUE(view_->Create(frame_.get(), 0xE900));
    view_->SetParentWindow(&recorder_);
  }
  // Undoes SetUp backwards: the view goes while its parent widget and the recorder it was given
  // still exist, and the recorder lets go of the frame before the frame is deleted.
  void TearDown() override {
    view_.reset();
    recorder_.Detach();
    frame_.reset();
    DataRootFixture::TearDown();
  }
  // Added in an order that differs from the one shown, so index and row cannot be mixed up
  // unnoticed. Profiles 0, 1 and 2 are Work, Office and Home; shortcuts 0 and 1 are Zed mail and
  // Alpha. With everything shown, rows 0 and 1 are the "New" items, 2 is Alpha, 3 Zed mail, 4 Work
  // GPRS, 5 Home GSM and 6 Office WLAN, the default.
  void FillThreeProfilesTwoShortcuts() {
    app_.AddProfile(ListProfile("Work GPRS", 0));
    app_.AddProfile(ListProfile("Office WLAN", 3));
    app_.AddProfile(ListProfile("Home GSM", 1));
    app_.AddShortCut(ListShortcut("Zed mail", "\"/nowhere/zed\""));
    app_.AddShortCut(ListShortcut("Alpha", "\"/nowhere/alpha\""));
    app_.Settings().defaultConn = 1;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < view_->GetItemCount(); ++i) texts.push_back(view_->GetItemText(i));
    return texts;
  }
  std::vector<int> Images() const {
    std::vector<int> images;
    for (int i = 0; i < view_->GetItemCount(); ++i) images.push_back(view_->GetItemImage(i));
    return images;
  }

  // Declared before view_, which is built from app_ and status_, so both also outlive it when
  // members are destroyed in reverse order.
  CNUVGPRSApp app_;
  RecordingStatusHost status_;
  ListCommandRecorder recorder_;
  std::unique_ptr<QWidget> frame_;
  std::unique_ptr<CChildView> view_;
};

TEST_F(ChildViewTest, EachDisplayModeListsItsItemsInTheListOrder) {
  FillThreeProfilesTwoShortcuts();
  struct Case {
    int mode;
    std::vector<std::string> texts;
    // The expected item data is the record's index times 16, plus 1 for a shortcut: Alpha is
    // shortcut 1 and gives 17, Home GSM is profile 2 and gives 32. The negative values belong to
    // the two "New" items, which have no record.
    std::vector<std::int32_t> data;
  };
  const std::vector<Case> cases = {
      // Shortcuts by sort key then name; packet-data profiles before the others, then by name.
      {0,
       {"New connection", "New shortcut", "Alpha", "Zed mail", "Work GPRS", "Home GSM", "Office WLAN"},
       {-1, -2, 17, 1, 0, 32, 16}},
      {1, {"New connection", "Work GPRS", "Home GSM", "Office WLAN"}, {-1, 0, 32, 16}},
      {2, {"New shortcut", "Alpha", "Zed mail"}, {-2, 17, 1}},
  };
  for (const Case& c : cases) {
    // One view goes through the three modes in turn, so a refresh that kept rows of the mode
    // before would fail the next case.
    view_->SetDisplayMode(c.mode);
    view_->RefreshList();
    EXPECT_EQ(Texts(), c.texts) << "mode " << c.mode;
    std::vector<std::int32_t> data;
    for (int i = 0; i < view_->GetItemCount(); ++i) data.push_back(view_->GetItemData(i));
    EXPECT_EQ(data, c.data) << "mode " << c.mode;
  }
}

TEST_F(ChildViewTest, PicturesTellTheKindTheDefaultAndTheConnection) {
  // A connection outranks the kind: kinds 0 and 3 both show 5 when connected, or 11 when also the
  // default. Unconnected, a default has a picture of its own for its kind, and the unknown kind 7
  // is drawn like kind 1.
  struct Case {
    std::uint32_t kind;
    bool isDefault;
    bool connected;
    int image;
  } const cases[] = {{0, false, false, 2},  {0, true, false, 8},  {1, false, false, 3}, {1, true, false, 9},
                     {2, false, false, 4},  {2, true, false, 10}, {3, false, false, 12}, {3, true, false, 13},
                     {7, false, false, 3},  {7, true, false, 9},  {0, false, true, 5},  {3, false, true, 5},
                     {0, true, true, 11},   {3, true, true, 11}};
  for (const Case& c : cases) {
    EXPECT_EQ(CChildView::ProfileImage(c.kind, c.isDefault, c.connected), c.image)
        << c.kind << " " << c.isDefault << " " << c.connected;
  }
  FillThreeProfilesTwoShortcuts();
  view_->RefreshList();
  // Shortcuts whose programs are nowhere show "program not found".
  EXPECT_EQ(Images(), (std::vector<int>{0, 1, 6, 6, 2, 3, 13}));
  // The two missing programs share a fixed picture, so the list adds none of its own.
  EXPECT_EQ(view_->GetImageCount(), CChildView::kFixedImages);
  for (int i = 0; i < CChildView::kFixedImages; ++i) EXPECT_FALSE(view_->GetImage(i).isNull()) << i;
}

TEST_F(ChildViewTest, TheConnectedMarkFollowsTheProfileAndTheStatusBar) {
  FillThreeProfilesTwoShortcuts();
  view_->RefreshList();
  // Row 4 is Work GPRS. Office WLAN is the default, so the plain connected picture is expected
  // here and not the one for a connected default.
  view_->SetConnected("Work GPRS", true);
  EXPECT_EQ(view_->GetItemText(4), "Work GPRS(Connected)");
  EXPECT_EQ(view_->GetItemImage(4), CChildView::kImageConnected);
  EXPECT_EQ(status_.texts.back(), "Connected (Work GPRS)");
  // The mark survives a rebuild.
  view_->RefreshList();
  EXPECT_EQ(view_->GetItemText(4), "Work GPRS(Connected)");
  view_->SetConnected("Work GPRS", false);
  EXPECT_EQ(view_->GetItemText(4), "Work GPRS");
  EXPECT_EQ(view_->GetItemImage(4), CChildView::kImagePacketData);
  EXPECT_EQ(status_.texts.back(), "Disconnected");
  // Neither the row nor the status text shows whether the view has also forgotten the name, so
  // that is asked for separately.
  EXPECT_TRUE(view_->GetConnectedName().empty());
  // A name without an item still changes the status text; an empty one does nothing.
  view_->SetConnected("Gone", true);
  EXPECT_EQ(status_.texts.back(), "Connected (Gone)");
  // The number of texts is compared, since sending the same text once more would not show in the
  // last one.
  const std::size_t before = status_.texts.size();
  view_->SetConnected("", true);
  EXPECT_EQ(status_.texts.size(), before);
  // A shortcut of the same name is never marked.
  view_->SetConnected("Alpha", true);
  EXPECT_EQ(view_->GetItemText(2), "Alpha");
}

// No RefreshList follows the change of default, so the pictures of the existing rows must change
// in place. The connection stays on Work GPRS throughout, to show that the two marks combine and
// part again.
TEST_F(ChildViewTest, ANewDefaultRedrawsTheOldAndTheNewProfile) {
  FillThreeProfilesTwoShortcuts();
  view_->RefreshList();
  view_->SetConnected("Work GPRS", true);
  app_.Settings().defaultConn = 0;
  // The new default's index comes first and the old one's second. Profile 0 is row 4 and becomes
  // connected and default; profile 1 is row 6 and falls back to the plain picture of its kind.
  view_->UpdateDefaultConnection(0, 1);
  EXPECT_EQ(view_->GetItemImage(4), CChildView::kImageConnectedDefault);
  EXPECT_EQ(view_->GetItemImage(6), CChildView::kImageWireless);
  app_.Settings().defaultConn = 1;
  view_->UpdateDefaultConnection(1, 0);
  EXPECT_EQ(view_->GetItemImage(4), CChildView::kImageConnected);
  EXPECT_EQ(view_->GetItemImage(6), CChildView::kImageDefaultWireless);
  view_->UpdateDefaultConnection(-1, 9);  // no such profiles: nothing changes
  EXPECT_EQ(view_->GetItemImage(6), CChildView::kImageDefaultWireless);
}

// A shortcut may bear the name of a profile (it comes first in the list):
// the connected mark and the default's picture go to the profile, and the
// shortcut keeps its own picture.
TEST_F(ChildViewTest, AShortcutNamedAsAProfileLeavesTheMarksToTheProfile) {
  app_.AddProfile(ListProfile("Work GPRS", 0));
  app_.AddProfile(ListProfile("Office WLAN", 3));
  app_.AddShortCut(ListShortcut("Work GPRS", "\"/nowhere/work\""));
  app_.AddShortCut(ListShortcut("Office WLAN", "\"/nowhere/office\""));
  // Starts without a default, so the later UpdateDefaultConnection(1, -1) has a new profile to
  // draw and no old one.
  app_.Settings().defaultConn = -1;
  view_->RefreshList();
  // The rows 2 and 3 are the shortcuts and 4 and 5 the profiles. A search by text alone would stop
  // at the shortcut, which is the case this test guards against.
  ASSERT_EQ(Texts(), (std::vector<std::string>{"New connection", "New shortcut", "Office WLAN", "Work GPRS", "Work GPRS",
                                               "Office WLAN"}));
  view_->SetConnected("Work GPRS", true);
  app_.Settings().defaultConn = 1;
  view_->UpdateDefaultConnection(1, -1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"New connection", "New shortcut", "Office WLAN", "Work GPRS",
                                               "Work GPRS(Connected)", "Office WLAN"}));
  EXPECT_EQ(Images(), (std::vector<int>{0, 1, 6, 6, CChildView::kImageConnected, CChildView::kImageDefaultWireless}));
  view_->SetConnected("Work GPRS", false);
  EXPECT_EQ(view_->GetItemText(4), "Work GPRS");
  EXPECT_EQ(view_->GetItemImage(4), CChildView::kImagePacketData);
  EXPECT_EQ(view_->GetItemImage(3), CChildView::kImageProgramMissing);
}

// The list's menu asked for from the keyboard opens at the centre of the
// selected item's icon, which sits above its text.
TEST_F(ChildViewTest, TheKeyboardsMenuOpensAtTheCentreOfTheSelectedIcon) {
  // Long names wrap onto lines of their own below the icon.
  app_.AddProfile(ListProfile("A profile whose name takes three lines", 0));
  app_.AddProfile(ListProfile("Another profile with a long name", 1));
  // A fixed size and a shown frame give the items real positions, which the checks below measure
  // against.
  frame_->resize(600, 400);
  view_->list()->setGeometry(0, 0, 600, 400);
  frame_->show();
  view_->RefreshList();
  nuvtest::UiDriver ui;
  // Nothing selected: the first item's icon.
  for (const int item : {0, 3}) {
    // Item 0 is left unselected to try the fallback. Item 3 is "Another profile with a long name",
    // after the two "New" items and the packet-data profile.
    if (item != 0) view_->SelectItem(item);
    QListWidget* list = view_->list();
    const QRect cell = list->visualItemRect(list->item(item));
    // visualItemRect counts from the list's viewport while a popup's position is on the screen, so
    // the corner is mapped before the two are compared.
    const QPoint top = list->viewport()->mapToGlobal(cell.topLeft());
    // Stays at this value when no popup appears: the ASSERT in the callback below leaves only that
    // callback, not the test.
    QPoint opened(-1, -1);
    (void)ui.RunModal([&] {
                        // The position -1, -1 stands for a menu asked for without the mouse. The
                        // second callback runs while the menu is open, notes where it is and
                        // dismisses it so that the modal run can end.
                        view_->OnContextMenu(plat::ui::Point{-1, -1});
                        return 0;
                      },
                      [&] {
                        ASSERT_NE(ui.ActivePopup(), nullptr);
                        opened = ui.ActivePopup()->frameGeometry().topLeft();
                        ui.ActivePopup()->Dismiss();
                      });
    EXPECT_NEAR(opened.x(), top.x() + cell.width() / 2, 2) << item;
    // The icon's centre: below the cell's top by about half the icon.
    EXPECT_GE(opened.y(), top.y() + CChildView::kIconSize / 2 - 2) << item;
    // The upper bound rejects a menu placed at the middle of the whole cell, which lies lower when
    // a long name makes the cell taller. The height is printed to help tell that case.
    EXPECT_LE(opened.y(), top.y() + CChildView::kIconSize / 2 + 8) << item << " cell height " << cell.height();
  }
}

TEST_F(ChildViewTest, SelectionAndDoubleClickGiveTheFrameItsCommand) {
  FillThreeProfilesTwoShortcuts();
  view_->RefreshList();
  EXPECT_EQ(view_->GetSelectedItem(), -1);
  EXPECT_EQ(view_->GetSelectedKind(), -1);
  // Kind 0 is a profile and 1 a shortcut, and index counts in the order of adding: row 3 is Zed
  // mail, shortcut 0, and row 5 is Home GSM, profile 2. Both give the same command, while each
  // "New" row has its own and reports -1 for kind and index.
  struct Case {
    int item;
    int kind;
    int index;
    unsigned command;
  } const cases[] = {{0, -1, -1, 32799}, {1, -1, -1, 32800}, {3, 1, 0, 32803}, {5, 0, 2, 32803}};
  for (const Case& c : cases) {
    view_->SelectItem(c.item);
    EXPECT_EQ(view_->GetSelectedItem(), c.item);
    EXPECT_EQ(view_->GetSelectedKind(), c.kind) << c.item;
    EXPECT_EQ(view_->GetSelectedIndex(), c.index) << c.item;
    EXPECT_EQ(view_->HasProfileOrShortcutSelected(), c.kind >= 0) << c.item;
    recorder_.commands.clear();
    view_->OnDoubleClick(c.item);
    EXPECT_EQ(recorder_.commands, (std::vector<unsigned>{c.command})) << c.item;
  }
  recorder_.commands.clear();
  // A double click that hits no item must not send a command, even though row 5 is still selected
  // from the last case.
  view_->OnDoubleClick(-1);
  EXPECT_TRUE(recorder_.commands.empty());
}

TEST(ChildViewHelpersTest, ACommandLineSplitsIntoProgramAndArguments) {
  // Without quotes the program ends at the first space and the rest keeps its inner spacing. With
  // quotes it ends at the closing quote, whether or not a space follows, and a doubled opening
  // quote counts as one. A quote that is never closed, or a line of quotes alone, is refused.
  struct Case {
    const char* line;
    bool ok;
    const char* program;
    const char* arguments;
  } const cases[] = {
      {"", false, "", ""},
      {"notepad", true, "notepad", ""},
      {"notepad a b  c", true, "notepad", "a b  c"},
      {"\"/opt/my prog\" -x y", true, "/opt/my prog", "-x y"},
      {"\"\"/opt/prog\" arg", true, "/opt/prog", "arg"},
      {"\"/opt/prog\"", true, "/opt/prog", ""},
      {"\"/opt/prog\"tail", true, "/opt/prog", "tail"},
      {"\"/opt/prog -x", false, "\"/opt/prog -x", ""},
      {"\"\"\"", false, "\"\"\"", ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that an output left untouched is noticed: "notepad" has to empty the
    // arguments, not just skip them.
    std::string program = "old";
    std::string arguments = "old";
    EXPECT_EQ(CChildView::SplitCommandLine(c.line, program, arguments), c.ok) << c.line;
    // For a refused line only the result is checked; the texts in its table row are not compared.
    if (c.ok) {
      EXPECT_EQ(program, c.program) << c.line;
      EXPECT_EQ(arguments, c.arguments) << c.line;
    }
  }
}

TEST(ChildViewHelpersTest, WebAddressesAreToldFromOtherTexts) {
  struct Case {
    const char* text;
    bool link;
  } const cases[] = {{"http://example.org", true}, {"HTTP://EXAMPLE.ORG", true}, {"www.example.org", true},
                     {"WwW.example.org", true},    {"http:\\\\host", true},       {"https://example.org", false},
                     {"ftp://example.org", false}, {"see www.example.org", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(CChildView::IsInternetLink(c.text), c.link) << c.text;
}

// Gives each test an empty XDG tree under the data root. A test writes only the files it needs,
// and a folder it leaves out simply does not exist.
class DesktopLookupTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    root_ = dataRoot() / "xdg";
    std::filesystem::create_directories(root_ / "home");
    env_ = std::make_unique<ScopedXdgEnvironment>(root_);
  }
  void TearDown() override {
    // The variables go back first, so the base fixture cleans up under the environment it started
    // with.
    env_.reset();
    DataRootFixture::TearDown();
  }
  std::filesystem::path root_;
  std::unique_ptr<ScopedXdgEnvironment> env_;
};

TEST_F(DesktopLookupTest, BrowserAndMailProgramAreThoseXdgMimeNames) {
  // The browser lies in the bin folder on PATH because its entry names it without a folder; the
  // mail program lies outside PATH and is named by its full path. Together they cover both ways of
  // finding a program.
  WriteProgram(root_ / "bin" / "webview");
  WriteProgram(root_ / "opt" / "mailtool");
  WriteListFile(root_ / "share" / "applications" / "webview.desktop",
                "[Desktop Entry]\nType=Application\nName=Web view\nExec=webview %u\nIcon=webview\n");
  WriteListFile(root_ / "share" / "applications" / "other.desktop",
                "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true\n");
  WriteListFile(root_ / "data" / "applications" / "mailer.desktop",
                "[Desktop Entry]\nType=Application\nName=Mailer\nExec=" + (root_ / "opt" / "mailtool").string() +
                    " -compose %U\n");
  // The system's list names another browser; the user's wins.
  WriteListFile(root_ / "share" / "applications" / "defaults.list",
                "[Default Applications]\ntext/html=other.desktop\n");
  // The first entry of the list for text/html is the one expected, with other.desktop as the
  // second choice.
  WriteListFile(root_ / "config" / "mimeapps.list",
                "[Default Applications]\ntext/html=webview.desktop;other.desktop;\n"
                "x-scheme-handler/mailto=mailer.desktop\n");
  // The literal names are asserted first. Without that, an xdg-mime that is not installed would
  // answer nothing, and two empty texts would count as agreement.
  ASSERT_EQ(XdgMimeDefault(root_, "text/html"), "webview.desktop");
  ASSERT_EQ(XdgMimeDefault(root_, "x-scheme-handler/mailto"), "mailer.desktop");
  EXPECT_EQ(plat::DefaultApplicationFor("text/html"), XdgMimeDefault(root_, "text/html"));
  EXPECT_EQ(plat::DefaultApplicationFor("x-scheme-handler/mailto"), XdgMimeDefault(root_, "x-scheme-handler/mailto"));
  std::string browser;
  EXPECT_TRUE(CChildView::GetDefaultExplorerPath(browser));
  // The browser comes back as a full path in quotes without its %u, ready for an address to be
  // added.
  EXPECT_EQ(browser, "\"" + (root_ / "bin" / "webview").string() + "\"");
  std::string mail;
  EXPECT_TRUE(CChildView::GetDefaultMailCommand(mail));
  // The mail command keeps its own argument and loses the %U; its path is not put in quotes.
  EXPECT_EQ(mail, (root_ / "opt" / "mailtool").string() + " -compose");
}

TEST(ChildViewHelpersTest, DesktopExecLinesSplitAsTheDesktopEntryRulesSay) {
  // A field code such as %U disappears, alone or inside a word, so "--to=%u" leaves "--to=", while
  // %% becomes one percent sign. An unclosed quote gives no words at all, not the ones read so
  // far.
  struct Case {
    const char* exec;
    std::vector<std::string> words;
  } const cases[] = {
      {"mailer -compose %U", {"mailer", "-compose"}},
      {"\"/opt/my mail\" --to=%u", {"/opt/my mail", "--to="}},
      {"\"/opt/a\\\"b\" x", {"/opt/a\"b", "x"}},
      {"tool 100%%", {"tool", "100%"}},
      {"%f", {}},
      {"\"unclosed -x", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::SplitDesktopExec(c.exec), c.words) << c.exec;
}

TEST_F(DesktopLookupTest, WithoutDefaultsBothLookupsFailEmpty) {
  EXPECT_EQ(XdgMimeDefault(root_, "text/html"), "");
  // Filled beforehand to prove that a failed lookup empties the text instead of leaving an old
  // command in it.
  std::string browser = "old";
  EXPECT_FALSE(CChildView::GetDefaultExplorerPath(browser));
  EXPECT_TRUE(browser.empty());
  std::string mail = "old";
  EXPECT_FALSE(CChildView::GetDefaultMailCommand(mail));
  EXPECT_TRUE(mail.empty());
  // A default naming an entry that is not there, or one whose Exec has an unclosed quote.
  WriteListFile(root_ / "config" / "mimeapps.list",
                "[Default Applications]\ntext/html=gone.desktop\nx-scheme-handler/mailto=broken.desktop\n");
  WriteListFile(root_ / "share" / "applications" / "broken.desktop", "[Desktop Entry]\nExec=\"mailer -x\n");
  EXPECT_FALSE(CChildView::GetDefaultExplorerPath(browser));
  EXPECT_FALSE(CChildView::GetDefaultMailCommand(mail));
}

TEST_F(DesktopLookupTest, ATargetsIconComesFromItsDesktopEntryAndTheTheme) {
  // Of the two programs only painter gets a desktop entry and a picture, which makes plain the
  // case of a target that exists but has no icon.
  WriteProgram(root_ / "bin" / "painter");
  WriteProgram(root_ / "bin" / "plain");
  WriteListFile(root_ / "share" / "applications" / "painter.desktop",
                "[Desktop Entry]\nType=Application\nName=Painter\nExec=painter %f\nIcon=painter\n");
  WritePng(root_ / "share" / "icons" / "hicolor" / "32x32" / "apps" / "painter.png");
  WriteListFile(root_ / "docs" / "picture.xyzdoc", "x");
  // A line here is weight, type and file pattern. It turns picture.xyzdoc into
  // application/x-xyzdoc, the next file turns that type into painter.desktop, and so the document
  // gets painter's icon.
  WriteListFile(root_ / "share" / "mime" / "globs2", "50:application/x-xyzdoc:*.xyzdoc\n");
  WriteListFile(root_ / "config" / "mimeapps.list", "[Default Applications]\napplication/x-xyzdoc=painter.desktop\n");
  struct Case {
    std::string command;
    // 1 means an icon was found, 0 that the target is there but has none, and -1 that there is no
    // such target or the command line cannot be split.
    int result;
  } const cases[] = {
      {"painter -new", 1},
      {"\"" + (root_ / "bin" / "painter").string() + "\" file", 1},
      {"plain", 0},
      {"/nowhere/program.exe", -1},
      {"\"" + (root_ / "docs" / "picture.xyzdoc").string() + "\"", 1},
      {"\"painter -x", -1},
      {"", -1},
      {"www.example.org", -1},  // no default browser
      // A folder is there and opens; the desktop draws it from its theme.
      {"\"" + (root_ / "docs").string() + "\"", 0},
  };
  for (const Case& c : cases) {
    QPixmap icon;
    EXPECT_EQ(CChildView::GetTargetIcon(c.command, &icon, false), c.result) << c.command;
    // A fresh pixmap for each case shows that it is filled with result 1 and left null otherwise.
    EXPECT_EQ(icon.isNull(), c.result != 1) << c.command;
  }
  QPixmap small;
  // The last argument asks for the small size: the stored picture is 32 pixels wide and must come
  // back as 16.
  ASSERT_EQ(CChildView::GetTargetIcon("painter", &small, true), 1);
  EXPECT_EQ(small.width(), 16);
}

TEST_F(DesktopLookupTest, AnAssociationLoopEndsAfterTwoHops) {
  // A document type whose program is a document of the same type.
  const std::filesystem::path loop = root_ / "docs" / "loop.loopdoc";
  WriteListFile(loop, "x");
  WriteListFile(root_ / "share" / "mime" / "globs2", "50:application/x-loopdoc:*.loopdoc\n");
  // The entry's program is loop.loopdoc itself, so looking up the program leads to the same type
  // and the same entry again.
  WriteListFile(root_ / "share" / "applications" / "looper.desktop",
                "[Desktop Entry]\nType=Application\nName=Looper\nExec=\"" + loop.string() + "\" %f\n");
  WriteListFile(root_ / "config" / "mimeapps.list",
                "[Default Applications]\napplication/x-loopdoc=looper.desktop\ntext/html=looper.desktop\n");
  QPixmap icon;
  // The result is 0 and not -1 because the document exists; only its icon cannot be found.
  EXPECT_EQ(CChildView::GetTargetIcon("\"" + loop.string() + "\"", &icon, false), 0);
  // A document named as the browser is no browser (xdg-mime skips it too).
  EXPECT_EQ(CChildView::GetTargetIcon("http://example.org", &icon, false), -1);
  EXPECT_TRUE(icon.isNull());
}

TEST_F(DesktopLookupTest, ListShortcutsTakeTheirTargetsPictures) {
  WriteProgram(root_ / "bin" / "painter");
  WriteProgram(root_ / "bin" / "plain");
  WriteListFile(root_ / "share" / "applications" / "painter.desktop",
                "[Desktop Entry]\nType=Application\nName=Painter\nExec=painter\nIcon=painter\n");
  WritePng(root_ / "share" / "icons" / "hicolor" / "32x32" / "apps" / "painter.png");
  CNUVGPRSApp app;
  app.AddShortCut(ListShortcut("A paint", "painter"));
  app.AddShortCut(ListShortcut("B plain", "plain"));
  app.AddShortCut(ListShortcut("C gone", "/nowhere/x"));
  // The target does not exist, yet the shortcut must show its own picture and not the one for a
  // missing program.
  SHORTCUTINFO resource = ListShortcut("D own icon", "/nowhere/y");
  resource.nIconId = 0x10000 | 145;  // the low 16 bits name the picture
  app.AddShortCut(resource);
  SHORTCUTINFO missing = ListShortcut("E bad icon", "painter");
  missing.nIconId = 9999;
  app.AddShortCut(missing);
  QWidget parent;
  CChildView view(app, nullptr);
  ASSERT_TRUE(view.Create(&parent, 1));
  // Only shortcuts are listed, so row 0 is "New shortcut" and rows 1 to 5 are the five above in
  // the order of their names.
  view.SetDisplayMode(2);
  view.RefreshList();
  std::vector<int> images;
  for (int i = 0; i < view.GetItemCount(); ++i) images.push_back(view.GetItemImage(i));
  // A paint and D own icon get added pictures, 14 and 15. B plain shows 7, for a program without
  // an icon. C gone and E bad icon show 6, the latter although painter exists, because its icon id
  // names no picture.
  EXPECT_EQ(images, (std::vector<int>{1, 14, 7, 6, 15, 6}));
  EXPECT_EQ(view.GetImageCount(), 16);
}

}  // namespace
}  // namespace nuvgprs
