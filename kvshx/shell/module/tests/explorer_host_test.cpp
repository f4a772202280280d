// The shell host on the installed extension: kvshx and the cache server
// registered from their library files, the installation's values written;
// the host finds the extension under My Computer, shows the cache's phones,
// their folders and objects, opens what the extension's menu opens, takes
// files dropped as another program drops them (a text/uri-list), and opens
// at the next start the folder the last run ended in, and hands the folder's
// view the right pane; and, under Xvfb, the host program taking files a
// second X client drags onto it. Screenshots of each folder go to the
// build's screenshot folder.
#include "kvshx/shell/module/tests/ExplorerHostFixture.h"

#include <regex>

namespace {


TEST_F(ExplorerHostTest, TheTreeAndEachFolderOfTheCache) {
  StartHost();
  ASSERT_EQ(window_->Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(window_->Tree()->topLevelItem(0)->text(0).toStdString(), "Dravinsel Multimedia");
  EXPECT_EQ(CurrentName(), "Dravinsel Multimedia");
  EXPECT_TRUE(window_->ListedNames().empty());
  FillCache();
  window_->Refresh();
  EXPECT_EQ(window_->ListedNames(), (std::vector<std::string>{"Mon M09", "Sons de Bert"}));
  EXPECT_EQ(window_->StatusText(), "2 object(s)");
  ASSERT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot("explorer_root")));

  struct FolderCase {
    std::vector<std::string> path;
    std::vector<std::string> listed;
    const char* shot;
  };
  const std::vector<FolderCase> cases = {
      {{"Dravinsel Multimedia", "Mon M09"}, {"Mes Images", "Mes Sons", "Mes Vidéos"}, "explorer_phone"},
      {{"Dravinsel Multimedia", "Mon M09", "Mes Images"}, {"Anniversaire.png", "Plage.jpg"}, "explorer_pictures"},
      {{"Dravinsel Multimedia", "Mon M09", "Mes Sons"}, {"Sonnerie.wav"}, "explorer_sounds"},
      {{"Dravinsel Multimedia", "Mon M09", "Mes Vidéos"}, {"Vacances.3gp"}, "explorer_videos"},
      {{"Dravinsel Multimedia", "Sons de Bert"}, {"Mes Sons"}, "explorer_second_phone"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.shot);
    Open(c.path);
    EXPECT_EQ(CurrentName(), c.path.back());
    EXPECT_EQ(window_->ListedNames(), c.listed);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot(c.shot)));
  }
  // The list's type names come from the desktop's data; folders are folders.
  Open({"Dravinsel Multimedia", "Mon M09"});
  EXPECT_EQ(window_->ItemList()->topLevelItem(0)->text(1).toStdString(), "File folder");
}

TEST_F(ExplorerHostTest, TheExtensionsMenuOpensAndTheLastFolderIsOpenedAgain) {
  StartHost();
  FillCache();
  window_->Refresh();
  // "open" on the phone's row: the extension asks the shell, which opens it.
  ASSERT_EQ(window_->ListedNames().front(), "Mon M09");
  EXPECT_EQ(window_->InvokeRowCommand(0, "open"), plat::S_OK);
  ui_.Pump();
  EXPECT_EQ(CurrentName(), "Mon M09");
  EXPECT_EQ(window_->InvokeRowCommand(0, "explore"), plat::S_OK);  // Mes Images
  ui_.Pump();
  EXPECT_EQ(CurrentName(), "Mes Images");
  EXPECT_EQ(window_->ListedNames(), (std::vector<std::string>{"Anniversaire.png", "Plage.jpg"}));
  EXPECT_EQ(window_->InvokeRowCommand(0, "delete"), plat::E_FAIL);
  const std::vector<std::uint8_t> kept = window_->CurrentFolder();
  StopHost();

  // The next run: the item list the last one kept is the extension's again.
  StartHost();
  EXPECT_EQ(CurrentName(), "Mes Images");
  EXPECT_EQ(window_->CurrentFolder(), kept);
  EXPECT_EQ(window_->ListedNames(), (std::vector<std::string>{"Anniversaire.png", "Plage.jpg"}));
}

// The extension's notices about the tree above the open folder (a phone
// connected: its picture; a phone added or removed: the root's children)
// refill the tree: the open folder stays open with its own view, unless it
// is gone, when the refilled folder opens.
TEST_F(ExplorerHostTest, TheOpenFolderStaysOpenWhenTheTreeAboveItIsRefilled) {
  const std::filesystem::path drawn = dataRoot() / "install" / "Multimedia" / "Res" / "Default";
  ASSERT_EQ(nuvtest::RunOracle({KVSHX_DEMO_CACHE_PATH, "--pictures", drawn.string()}, sources_.path()).exitCode, 0);
  StartHost(true);
  FillCache();
  window_->Refresh();
  Open({"Dravinsel Multimedia"});
  const std::vector<std::uint8_t> root = window_->CurrentFolder();
  Open({"Dravinsel Multimedia", "Mon M09", "Mes Images"});
  const std::vector<std::uint8_t> pictures = window_->CurrentFolder();
  plat::IShellView* const view = window_->ActiveView();
  ASSERT_NE(view, nullptr);
  for (const std::uint32_t event : {plat::SHCNE_UPDATEIMAGE, plat::SHCNE_UPDATEDIR}) {
    SCOPED_TRACE(event);
    plat::SHChangeNotify(event, plat::SHCNF_IDLIST, reinterpret_cast<plat::LPCITEMIDLIST>(root.data()), nullptr);
    ui_.Pump();
    EXPECT_EQ(window_->CurrentFolder(), pictures);
    EXPECT_EQ(CurrentName(), "Mes Images");
    EXPECT_EQ(window_->Tree()->currentItem(), TreeItem({"Dravinsel Multimedia", "Mon M09", "Mes Images"}));
    EXPECT_EQ(window_->ActiveView(), view) << "the folder's view was not made again";
  }
  // The open folder's phone removed: the root opens.
  Open({"Dravinsel Multimedia", "Sons de Bert", "Mes Sons"});
  ASSERT_TRUE(kvcache::CCacheManager::Instance()->GetActiveRoot()->RemoveDevice("Sons de Bert"));
  plat::SHChangeNotify(plat::SHCNE_UPDATEDIR, plat::SHCNF_IDLIST, reinterpret_cast<plat::LPCITEMIDLIST>(root.data()), nullptr);
  ui_.Pump();
  EXPECT_EQ(window_->CurrentFolder(), root);
  EXPECT_EQ(CurrentName(), "Dravinsel Multimedia");
  EXPECT_EQ(TreeItem({"Dravinsel Multimedia", "Sons de Bert"}), nullptr);
  EXPECT_NE(TreeItem({"Dravinsel Multimedia", "Mon M09"}), nullptr);
}

TEST_F(ExplorerHostTest, FilesDroppedByAnotherProgramBecomeCopiesInTheCache) {
  StartHost();
  FillCache();
  window_->Refresh();
  const std::filesystem::path photo = sources_.path() / "Coucher de soleil.JPG";
  std::ofstream(photo, std::ios::binary) << "jpeg bytes";
  std::filesystem::create_directories(sources_.path() / "album");
  // As another program drops: a text/uri-list onto the phone's row.
  QWidget* viewport = window_->ItemList()->viewport();
  const QPoint at = window_->ItemList()->visualItemRect(window_->ItemList()->topLevelItem(0)).center();
  const auto drop = [&](const std::vector<std::filesystem::path>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    mime.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
    ui_.Pump();
    return dropped.isAccepted();
  };
  const std::filesystem::path temp = dataRoot() / "user" / "data" / "Velmoran" / "Multimedia";
  const auto copies = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp))
      if (entry.is_regular_file() && (entry.path().filename().string().front() == 'O' || entry.path().filename().string().front() == 'W') &&
          (entry.path().extension() == ".JPG" || entry.path().extension() == ".jpg"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_FALSE(drop({sources_.path() / "album"}));  // a folder: refused, nothing made
  EXPECT_TRUE(copies().empty());
  EXPECT_TRUE(drop({photo}));
  // The import wizard opens on the file: "O" and "W" of one key.
  const std::vector<std::string> made = copies();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0][0], 'O');
  EXPECT_EQ(made[1][0], 'W');
  EXPECT_EQ(made[0].substr(1), made[1].substr(1));
  // The extension's own wizard (template 525) is up on the dropped file; Annuler ends it.
  plat::ui::Dialog* wizard = ui_.ActiveDialog();
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->templateId(), 525u);
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*wizard->widget(), HostShot("explorer_drop_wizard")));
  ui_.Click(2);
  for (int round = 0; round < 20; ++round) ui_.Pump();
  EXPECT_EQ(ui_.ActiveDialog(), nullptr);
}

}  // namespace

namespace {

TEST_F(ExplorerHostTest, EditCopyPutsTheObjectsWorkingCopiesOnTheClipboard) {
  StartHost();
  FillCache();
  window_->Refresh();
  Open({"Dravinsel Multimedia", "Mon M09", "Mes Images"});
  // The working copy the view writes before a copy (the data object only names it).
  const std::filesystem::path temp = dataRoot() / "user" / "data" / "Velmoran" / "Multimedia" / "temp";
  std::filesystem::create_directories(temp);
  std::ofstream(temp / "Plage.jpg") << "jpeg";
  ASSERT_EQ(window_->ListedNames(), (std::vector<std::string>{"Anniversaire.png", "Plage.jpg"}));
  window_->ItemList()->topLevelItem(1)->setSelected(true);
  EXPECT_EQ(window_->SelectionFiles(), (std::vector<std::string>{(temp / "Plage.jpg").string()}));
  QAction* copy = nullptr;
  for (QAction* menu : window_->menuBar()->actions())
    if (menu->text() == "&Edit" || menu->text() == "&Edition")
      for (QAction* item : menu->menu()->actions())
        if (item->text().startsWith("&Copy")) copy = item;
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  // Other programs read a text/uri-list of the file.
  const QMimeData* offered = QApplication::clipboard()->mimeData();
  ASSERT_NE(offered, nullptr);
  ASSERT_TRUE(offered->hasUrls());
  ASSERT_EQ(offered->urls().size(), 1);
  EXPECT_EQ(offered->urls()[0].toLocalFile().toStdString(), (temp / "Plage.jpg").string());
}

}  // namespace

namespace {

TEST_F(ExplorerHostTest, TheViewsCopyInTheBrowsersEditMenu) {
  plat::WindowHandle list;
  ASSERT_NO_FATAL_FAILURE(list = OpenPicturesWithAWorkFile());
  // The view's items in the browser's Edit menu, greyed until an object is selected.
  QMenu* edit = nullptr;
  for (QAction* menu : window_->menuBar()->actions())
    if (menu->text() == "&Edit" || menu->text() == "&Edition") edit = menu->menu();
  ASSERT_NE(edit, nullptr);
  QAction* copy = nullptr;
  QAction* paste = nullptr;
  for (QAction* item : edit->actions()) {
    if (item->text() == "Copier") copy = item;
    if (item->text() == "Coller") paste = item;
  }
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(paste, nullptr);
  EXPECT_EQ(copy->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
  struct ListItem {
    std::uint32_t mask = 0;
    int iItem = 0, iSubItem = 0;
    std::uint32_t state = 0, stateMask = 2;  // LVIS_SELECTED
    char16_t* pszText = nullptr;
    int cchTextMax = 0, iImage = -1;
    plat::LParam lParam = 0;
  };
  const int rows = int(plat::SendMessage(list, 0x1004 /* LVM_GETITEMCOUNT */, 0, 0));
  const auto select = [&](int row) {
    for (int i = 0; i < rows; ++i) {
      ListItem state;
      state.state = i == row ? 2 : 0;
      (void)plat::SendMessage(list, 0x102B /* LVM_SETITEMSTATE */, plat::WParam(i), reinterpret_cast<plat::LParam>(&state));
    }
  };
  int row = -1;
  for (int i = 0; i < rows && row < 0; ++i) {
    char16_t text[64] = {};
    ListItem item;
    item.mask = 1;
    item.iItem = i;
    item.pszText = text;
    item.cchTextMax = 64;
    (void)plat::SendMessage(list, 0x1073 /* LVM_GETITEMTEXTW */, plat::WParam(i), reinterpret_cast<plat::LParam>(&item));
    if (QString::fromUtf16(text).toStdString() == "Plage.jpg") row = i;
  }
  ASSERT_GE(row, 0);
  QApplication::clipboard()->clear();
  select(-1);
  emit edit->aboutToShow();
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(paste->isEnabled());  // no file list on the clipboard
  select(row);
  emit edit->aboutToShow();
  EXPECT_TRUE(copy->isEnabled());
  copy->trigger();
  ui_.Pump();
  const QMimeData* offered = QApplication::clipboard()->mimeData();
  ASSERT_NE(offered, nullptr);
  ASSERT_EQ(offered->urls().size(), 1);
  const std::filesystem::path exported = offered->urls()[0].toLocalFile().toStdString();
  EXPECT_EQ(exported.filename(), "Plage.jpg");
  EXPECT_EQ(nuvtest::ReadWholeFile(exported), "the work file of Plage");
  // Now the clipboard holds a file list: Paste is offered.
  emit edit->aboutToShow();
  EXPECT_TRUE(paste->isEnabled());
}

// An object dragged out of the extension's own list: the press and the
// move the list turns into a drag start one, carrying the object's export
// copy (Esc then ends it, as a user who lets go nowhere).
TEST_F(ExplorerHostTest, AnObjectDraggedOutOfTheViewsListCarriesItsExportCopy) {
  plat::WindowHandle list;
  ASSERT_NO_FATAL_FAILURE(list = OpenPicturesWithAWorkFile());
  // A point of Plage's row.
  int x = 40, y = -1;
  for (int at = 0; at < 400 && y < 0; ++at) {
    kvshx::LVHITTESTINFO hit;
    hit.x = x;
    hit.y = at;
    (void)plat::SendMessage(list, kvshx::LVM_HITTEST, 0, reinterpret_cast<plat::LParam>(&hit));
    if (hit.iItem < 0) continue;
    char16_t text[64] = {};
    kvshx::LVITEMW item;
    item.pszText = text;
    item.cchTextMax = 64;
    (void)plat::SendMessage(list, kvshx::LVM_GETITEMTEXTW, plat::WParam(hit.iItem), reinterpret_cast<plat::LParam>(&item));
    if (QString::fromUtf16(text).toStdString() == "Plage.jpg") y = at;
  }
  ASSERT_GE(y, 0);
  const auto point = [](int px, int py) { return plat::LParam((std::uint32_t(py) << 16) | std::uint32_t(px)); };
  std::vector<std::string> carried;
  bool ran = false;
  QTimer::singleShot(0, window_.get(), [&] {
    for (QWidget* widget : QApplication::allWidgets())
      for (QDrag* drag : widget->findChildren<QDrag*>(Qt::FindDirectChildrenOnly))
        if (drag->mimeData() != nullptr)
          for (const QUrl& url : drag->mimeData()->urls()) carried.push_back(url.toLocalFile().toStdString());
    ran = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window_->windowHandle(), &escape);
  });
  (void)plat::SendMessage(list, plat::WM_LBUTTONDOWN, 1, point(x, y));
  (void)plat::SendMessage(list, plat::WM_MOUSEMOVE, 1, point(x + 40, y + 40));
  (void)plat::SendMessage(list, plat::WM_LBUTTONUP, 0, point(x + 40, y + 40));
  for (int round = 0; round < 10 && !ran; ++round) ui_.Pump();
  ASSERT_EQ(carried.size(), 1u) << "a drag of the one object started";
  EXPECT_EQ(std::filesystem::path(carried[0]).filename(), "Plage.jpg");
  EXPECT_EQ(nuvtest::ReadWholeFile(carried[0]), "the work file of Plage");
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

TEST_F(ExplorerHostTest, TheFoldersOwnViewFillsTheRightPane) {
  // The installation's pictures, drawn by the demonstration tool (a peer process).
  const std::filesystem::path pictures = dataRoot() / "install" / "Multimedia" / "Res" / "Default";
  const nuvtest::OracleRun run =
      nuvtest::RunOracle({KVSHX_DEMO_CACHE_PATH, "--pictures", pictures.string()}, sources_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  StartHost(true);
  FillCache();
  window_->Refresh();
  Open({"Dravinsel Multimedia", "Mon M09"});
  ASSERT_NE(window_->ActiveView(), nullptr);
  plat::WindowHandle viewWindow;
  EXPECT_EQ(window_->ActiveView()->GetWindow(&viewWindow), plat::S_OK);
  EXPECT_TRUE(bool(viewWindow));
  // The view's windows stand where the right pane is on the screen (drops
  // are tested against them by screen points), right of the tree.
  plat::WindowRect placed;
  ASSERT_TRUE(plat::GetWindowRect(viewWindow, placed));
  const QPoint treeEnd = window_->Tree()->mapToGlobal(QPoint(window_->Tree()->width(), 0));
  EXPECT_GE(placed.left, treeEnd.x());
  EXPECT_GT(placed.top, 0) << "below the menu and tool bars";
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot("explorer_phone_view")));
  // Each media folder's view shows its own pane: the picture editor, the
  // player for sounds and for videos.
  struct PaneCase {
    const char* folder;
    const char* paneClass;
    const char* shot;
  };
  for (const PaneCase& c : {PaneCase{"Mes Images", "Picture_NSClass", "explorer_pictures_view"},
                            PaneCase{"Mes Sons", "Video_NSClass", "explorer_sounds_view"},
                            PaneCase{"Mes Vidéos", "Video_NSClass", "explorer_videos_view"}}) {
    SCOPED_TRACE(c.folder);
    Open({"Dravinsel Multimedia", "Mon M09", c.folder});
    ASSERT_NE(window_->ActiveView(), nullptr);
    plat::WindowHandle folderView;
    ASSERT_EQ(window_->ActiveView()->GetWindow(&folderView), plat::S_OK);
    std::vector<std::string> classes;
    for (plat::WindowHandle child : plat::GetChildWindows(folderView)) classes.push_back(plat::GetClassName(child));
    EXPECT_NE(std::find(classes.begin(), classes.end(), c.paneClass), classes.end());
    EXPECT_EQ(std::find(classes.begin(), classes.end(), "Blank_NSClass"), classes.end());
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot(c.shot)));
  }
  Open({"Dravinsel Multimedia"});
  EXPECT_NE(window_->ActiveView(), nullptr);  // the previous view gave way to the root's
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

}  // namespace

namespace {


TEST_F(ExplorerDisplayTest, FilesDraggedFromAnotherXClientBecomeCopiesAndImportEvents) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdotool")) << "scripts/setup.sh installs xdotool";
  PutDemonstrationPhone();
  const std::filesystem::path photo = sources_.path() / "Coucher de soleil.JPG";
  std::ofstream(photo, std::ios::binary) << "jpeg bytes";
  std::filesystem::create_directories(sources_.path() / "album");

  // The host program, showing the phone's folder.
  XClient explorer({EXPLORER_PROGRAM, "--open", "Dravinsel Multimedia/Mon MX-301"}, display_.name(),
                   sources_.path() / "explorer");
  const std::string hostWindow = WindowOf(explorer.pid());

  const std::map<std::string, int> host = Geometry(hostWindow);
  // The phone's node in the tree, the second row below the menu and tool bars.
  const int x = host.at("X") + 90;
  const int y = host.at("Y") + 85;

  // A folder, onto the tree's node and into the folder's own view (low in
  // the right pane): refused, nothing is made.
  EXPECT_EQ(DragTo({sources_.path() / "album"}, x, y), "none");
  EXPECT_EQ(DragTo({sources_.path() / "album"}, host.at("X") + host.at("WIDTH") * 3 / 4,
                   host.at("Y") + host.at("HEIGHT") * 3 / 4),
            "none");
  EXPECT_TRUE(Copies().empty()) << "a folder makes nothing";
  EXPECT_EQ(DragTo({photo}, x, y), "copy");

  // The import wizard opens on the file: its two copies wait in the cache.
  std::vector<std::string> made;
  for (int i = 0; i < 100 && made.size() < 2; ++i) {
    made = Copies();
    if (made.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(made.size(), 2u) << explorer.Errors();
  EXPECT_EQ(made[0][0], 'O');
  EXPECT_EQ(made[1][0], 'W');
  EXPECT_EQ(made[0].substr(1), made[1].substr(1));
  // The import list: the file's, which holds it (the folders made none).
  std::vector<std::string> events;
  for (int i = 0; i < 100 && events.size() < 2; ++i) {
    events = ImportLines();
    if (events.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"ADD_LIST_ITEM Coucher de soleil", "END_LIST_ITEMS"}));
  // The import list's end hands the file to the import wizard, a window of
  // its own.
  EXPECT_FALSE(OtherWindowOf(explorer.pid(), hostWindow, std::chrono::seconds(30)).empty());
  // While it is open a second drop is refused: the source is told so, and
  // no copy and no import event is made.
  const std::filesystem::path second = sources_.path() / "Lever de soleil.JPG";
  std::ofstream(second, std::ios::binary) << "more jpeg bytes";
  EXPECT_EQ(DragTo({second}, x, y), "none");
  ScreenShot("explorer_drop_refused_wizard_open");
  EXPECT_EQ(Copies(), made);
  EXPECT_EQ(ImportLines(), events);
  EXPECT_EQ(explorer.Wait(std::chrono::seconds(0)), -1) << "the host runs on";

}

// A phone plugged in for the first time, as the user meets it: the host
// program's detection finds the simulated phone on its pty (mapped as the
// run script maps it) in its first cycle, leaving the empty port beside it
// after one "AT" per speed, the new-phone dialog offers it with its own name selected, the user types another and
// presses Enter, and the phone is in the cache and in the tree. The cache
// server reaches the device library loaded by the extension (not in the
// program's global scope) for the phone's driver record.
TEST_F(ExplorerDisplayTest, APhoneDetectedIsOfferedInTheNewPhoneDialogAndAdded) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const std::filesystem::path pictures = dataRoot() / "install" / "Multimedia" / "Res" / "Default";
  const nuvtest::OracleRun drawn = nuvtest::RunOracle({KVSHX_DEMO_CACHE_PATH, "--pictures", pictures.string()}, sources_.path());
  ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "M09 GPRS";
  state.identity.serialNumber = "354321098765432";
  nuvtest::PhoneSim phone(std::move(state), nuvtest::PhoneSettings{});
  nuvtest::PhonePty pty(phone);
  // Mapped as the run script maps it: in the COM map only, on a data root
  // whose serial-port list was never written; beside it a port with
  // nothing plugged in.
  nuvtest::SilentPty empty;
  ASSERT_FALSE(empty.slavePath().empty());
  plat::RegKey map = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Platform\\SerialPorts");
  ASSERT_EQ(map.SetString("COM9", pty.slavePath()), plat::err::Success);
  ASSERT_EQ(map.SetString("COM3", empty.slavePath()), plat::err::Success);
  // The pty is a port of the "other" kind, probed only when allowed.
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran").SetDword("ProbedPortKinds", 0x1000011),
            plat::err::Success);
  // The detection's cycles in the framework log (verbose for its category).
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran\\DVMultimedia")
                .SetString("LogMask", std::string(18, '-') + "v"),
            plat::err::Success);

  XClient explorer({EXPLORER_PROGRAM}, display_.name(), sources_.path() / "explorer");
  const std::string main = WindowOf(explorer.pid());
  const std::string dialog = OtherWindowOf(explorer.pid(), main, std::chrono::seconds(120));
  ASSERT_FALSE(dialog.empty()) << "no new-phone dialog came";
  const auto frameworkLog = [] {
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(plat::LocationPath(plat::Location::Temp) / "Velmoran" / "Log")) {
      if (entry.path().filename().string().rfind("kv_dvm", 0) == 0) log += nuvtest::ReadWholeFile(entry.path());
    }
    return log;
  };
  // The first detection cycle found the phone: it was announced before a
  // second cycle began. The empty port was left after one "AT" per speed
  // (twice), without the speed search's "AT&F" at each.
  {
    std::string log = frameworkLog();
    for (int i = 0; i < 300 && log.find("nothing answers on COM3 ") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      log = frameworkLog();
    }
    EXPECT_NE(log.find("nothing answers on COM3 "), std::string::npos);
    std::string asked = empty.Received();
    std::erase(asked, '\xFF');
    // The probe runs twice, around the way out of a transfer a phone could
    // still be inside (its escape may go unread with the next purge).
    const std::size_t escape = asked.find("+++");
    if (escape != std::string::npos) asked.erase(escape, 3);
    EXPECT_EQ(asked, "AT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\r");
    const std::size_t announced = log.find("Supported Device is New");
    ASSERT_NE(announced, std::string::npos) << log.substr(0, 2000);
    std::size_t cycles = 0;
    for (std::size_t at = log.find("IN CDeviceManager::DetectDevices"); at != std::string::npos && at < announced;
         at = log.find("IN CDeviceManager::DetectDevices", at + 1)) {
      ++cycles;
    }
    EXPECT_EQ(cycles, 1u);
  }
  (void)XDo({"windowfocus", "--sync", dialog});
  (void)XDo({"type", "--delay", "20", "Mon M09"});
  (void)XDo({"key", "Return"});

  const std::filesystem::path rootFile = dataRoot() / "user" / "data" / "Velmoran" / "Multimedia" / "CacheRoot.xml";
  std::string root;
  for (int i = 0; i < 300 && root.find("screen-name=\"Mon M09\"") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    root = nuvtest::ReadWholeFile(rootFile);
  }
  EXPECT_NE(root.find("screen-name=\"Mon M09\""), std::string::npos) << root;
  EXPECT_NE(root.find("354321098765432"), std::string::npos);
  EXPECT_EQ(explorer.Wait(std::chrono::seconds(0)), -1) << "the host runs on";
}


}  // namespace


namespace {


TEST_F(ExplorerPhoneViewTest, TheViewsListOnThePhoneSimulator) {
  ASSERT_NO_FATAL_FAILURE(StartPhone("Mon MX-301", {"1:Plage.gif", "1:Anniversaire.png", "1:Coucher de soleil.jpg",
                                                    "2:Sonnerie.wav"}));
  StartHost(true);
  plat::WindowHandle list;
  ASSERT_NO_FATAL_FAILURE(list = WaitConnected());
  EXPECT_EQ(Row(list, 0, 3), (std::vector<std::string>{"Mon MX-301", "Mobile", "Le mobile est connecté et en service."}));
  EXPECT_EQ(Columns(list), (std::vector<std::string>{"Nom:160", "Type:80", "Mobile:220"}));
  // The screen shows the row connected too, without a click in the list.
  const auto [screenList, paintedList] = ScreenAndPaintedList(list);
  ASSERT_FALSE(paintedList.isNull());
  EXPECT_EQ(screenList, paintedList) << "the list on the screen is the list painted now";
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot("explorer_list_root")));
  Open({"Dravinsel Multimedia", "Mon MX-301"});
  list = ListOf(window_->ActiveView());
  ASSERT_TRUE(bool(list));
  ASSERT_EQ(plat::SendMessage(list, kvshx::LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(Columns(list), (std::vector<std::string>{"Nom:160", "Type:80"}));
  EXPECT_EQ(Row(list, 0, 2), (std::vector<std::string>{"Mes Images", "Dossier"}));
  EXPECT_EQ(Row(list, 1, 2), (std::vector<std::string>{"Mes Sons", "Dossier"}));
  EXPECT_EQ(Row(list, 2, 2), (std::vector<std::string>{"Mes Vidéos", "Dossier"}));
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot("explorer_list_phone")));
  // The connected phone was never synchronised: its pictures' view asks
  // whether to now, and "Non" (the dialog's cancel button) is answered.
  bool asked = false;
  (void)ui_.RunModal(
      [&] {
        Open({"Dravinsel Multimedia", "Mon MX-301", "Mes Images"});
        return 0;
      },
      [&] {
        asked = true;
        ui_.Click(plat::ui::IDCANCEL);
      });
  EXPECT_TRUE(asked);
  list = ListOf(window_->ActiveView());
  ASSERT_TRUE(bool(list));
  ASSERT_EQ(plat::SendMessage(list, kvshx::LVM_GETITEMCOUNT, 0, 0), 3);
  // The stored widths of the pictures' columns (none stored yet: the defaults, now stored).
  EXPECT_EQ(Columns(list), (std::vector<std::string>{"Nom:160", "Taille:80", "Type:80", "Etat de la synchronisation:160",
                                                     "Statut:120"}));
  const std::vector<std::string> first = Row(list, 0, 5);
  EXPECT_EQ(first[0], "Anniversaire.png");
  EXPECT_TRUE(first[3].starts_with("A Synchroniser:")) << first[3];
  EXPECT_TRUE(first[4].starts_with("Nouveau:")) << first[4];
  for (int row = 0; row < 3; ++row) {
    const std::vector<std::string> cells = Row(list, row, 5);
    SCOPED_TRACE(cells[0]);
    EXPECT_EQ(cells[0], (std::vector<std::string>{"Anniversaire.png", "Coucher de soleil.jpg", "Plage.gif"})[row]);
    for (const std::string& cell : cells) EXPECT_FALSE(cell.empty());
    // The interface is French: so are the sizes.
    EXPECT_TRUE(cells[1].ends_with(" octets") || cells[1].ends_with(" Ko")) << cells[1];
  }
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot("explorer_list_pictures")));
  // The selected picture shows in the picture editor above the list: the
  // demonstration's landscape (the tool draws the objects' files), whose
  // yellow sun stands elsewhere in each picture. The view selects its first
  // row when it opens; another row selected shows that one.
  const auto sunCentre = [&] {
    const QImage shown = window_->grab().toImage();
    long sum = 0, count = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb p = shown.pixel(x, y);
        if (qRed(p) > 235 && std::abs(qGreen(p) - 210) < 25 && qBlue(p) < 110) sum += x, ++count;
      }
    return count > 100 ? sum / count : -1;
  };
  const long firstSun = sunCentre();
  EXPECT_GE(firstSun, 0) << "the first row's picture is on the editor's canvas";
  kvshx::LVITEMW left, selected;
  left.stateMask = selected.stateMask = kvshx::LVIS_SELECTED | kvshx::LVIS_FOCUSED;
  selected.state = selected.stateMask;
  EXPECT_EQ(Row(list, 1, 1)[0], "Coucher de soleil.jpg");
  (void)plat::SendMessage(list, kvshx::LVM_SETITEMSTATE, 0, reinterpret_cast<plat::LParam>(&left));
  (void)plat::SendMessage(list, kvshx::LVM_SETITEMSTATE, 1, reinterpret_cast<plat::LParam>(&selected));
  ui_.Pump();
  const long secondSun = sunCentre();
  EXPECT_GE(secondSun, 0) << "the selected picture is on the editor's canvas";
  EXPECT_NE(secondSun, firstSun) << "another picture";
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot("explorer_picture_selected")));
  StopHost();
}

// The run command's own phone, put into the cache by the demonstration
// tool from the simulator's scenario: each of the phone's objects once,
// under the phone's id, downloaded and synchronised, its files the phone's
// bytes; a synchronisation of the pictures then leaves exactly the phone's
// pictures, each once, and ends in success.
TEST_F(ExplorerPhoneViewTest, TheRunCommandsPhoneIsSeededAsASynchronisationLeavesIt) {
  ASSERT_NO_FATAL_FAILURE(ExplorerMediaPhoneOnAPort(phone_, line_));
  std::filesystem::create_directories(CacheFolder());
  const std::filesystem::path pictures = dataRoot() / "install" / "Multimedia" / "Res" / "Default";
  ASSERT_EQ(nuvtest::RunOracle({KVSHX_DEMO_CACHE_PATH, "--pictures", pictures.string()}, sources_.path()).exitCode, 0);
  const nuvtest::OracleRun seeded = nuvtest::RunOracle(
      {KVSHX_DEMO_CACHE_PATH, "--from-phone", (std::filesystem::path(NUVTEST_PHONESIM_SCENARIOS) / "media.phone").string(),
       CacheFolder().string(), "Mon M09"},
      sources_.path());
  ASSERT_EQ(seeded.exitCode, 0) << seeded.err;
  // The phone's pictures, sounds and videos: the lists the explorer's
  // folders synchronise (its ringtone list is not one of them).
  std::map<std::string, std::string> phoneObjects;
  phone_->WithState([&](nuvtest::PhoneState& s) {
    for (const nuvtest::StoredObject& o : s.objectStore.objects)
      if (o.category <= 2) phoneObjects[o.id] = o.data;
  });
  ASSERT_EQ(phoneObjects.size(), 5u);
  const auto expectCacheIsThePhone = [&] {
    const std::map<std::string, std::vector<std::string>> cache = CacheObjects();
    EXPECT_EQ(cache.size(), phoneObjects.size());
    for (const auto& [id, bytes] : phoneObjects) {
      SCOPED_TRACE(id);
      const auto found = cache.find(id);
      ASSERT_NE(found, cache.end());
      EXPECT_EQ(found->second[0], "Downloaded");
      EXPECT_EQ(found->second[1], "Sync");
      EXPECT_TRUE(nuvtest::ReadWholeFile(found->second[2]) == bytes) << "the phone's bytes";
    }
  };
  expectCacheIsThePhone();

  StartHost(true);
  ASSERT_NO_FATAL_FAILURE((void)WaitConnected());
  // Synchronised as the seed says: the folder asks nothing when it opens.
  ASSERT_NO_FATAL_FAILURE(SynchronisePictures(false));
  ASSERT_TRUE(PumpUntil([] { return !DialogText(619, 1136).empty(); }, std::chrono::seconds(150)));
  EXPECT_EQ(DialogText(619, 1136), "La synchronisation s'est terminée avec succès.");
  EXPECT_TRUE(ui_.MessageBoxes().empty());
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*OpenDialog(619)->widget(), HostShot("explorer_seeded_synchronised")));
  ASSERT_NO_FATAL_FAILURE(ClickClose());
  ASSERT_TRUE(PumpUntil([] { return OpenDialog(619) == nullptr; }, std::chrono::seconds(30)));
  expectCacheIsThePhone();
  const plat::WindowHandle list = ListOf(window_->ActiveView());
  ASSERT_TRUE(bool(list));
  std::vector<std::string> names;
  for (int row = 0; row < int(plat::SendMessage(list, kvshx::LVM_GETITEMCOUNT, 0, 0)); ++row)
    names.push_back(Row(list, row, 1)[0]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Anniversaire.png", "Coucher de soleil.jpg", "Plage.gif"}));
  StopHost();
}

// The shipped extension has its media engine: a phone sound kept in the
// phone's own ADPCM format leaves the sounds folder by the browser's Copy
// as a PCM WAVE (ffprobe reads it), not as the phone's bytes.
TEST_F(ExplorerPhoneViewTest, APhoneSoundCopiedOutOfTheHostIsPcm) {
  ASSERT_NO_FATAL_FAILURE(StartPhone("Mon M09", {"2:Sonnerie.wav"}));
  // The demonstration's tone as the phone keeps its sounds.
  std::filesystem::path work;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(CacheFolder()))
    if (entry.is_regular_file() && entry.path().filename().string().front() == 'W' && entry.path().extension() == ".wav")
      work = entry.path();
  ASSERT_FALSE(work.empty());
  const std::string pcm = nuvtest::ReadWholeFile(work);
  kvshx::SoundBuffer phoneSound;
  const std::size_t size =
      kvshx::EncodePhoneSound(reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size(), phoneSound);
  ASSERT_GT(size, 0u);
  std::ofstream(work, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(phoneSound.get()),
                                                                 std::streamsize(size));
  StartHost(true);
  ASSERT_NO_FATAL_FAILURE((void)WaitConnected());
  (void)ui_.RunModal(
      [&] {
        Open({"Dravinsel Multimedia", "Mon M09", "Mes Sons"});
        return 0;
      },
      [&] { ui_.Click(plat::ui::IDCANCEL); });
  const plat::WindowHandle list = ListOf(window_->ActiveView());
  ASSERT_TRUE(bool(list));
  ASSERT_EQ(plat::SendMessage(list, kvshx::LVM_GETITEMCOUNT, 0, 0), 1);
  kvshx::LVITEMW selected;
  selected.stateMask = selected.state = kvshx::LVIS_SELECTED | kvshx::LVIS_FOCUSED;
  (void)plat::SendMessage(list, kvshx::LVM_SETITEMSTATE, 0, reinterpret_cast<plat::LParam>(&selected));
  ui_.Pump();
  QMenu* edit = nullptr;
  for (QAction* menu : window_->menuBar()->actions())
    if (menu->text() == "&Edit" || menu->text() == "&Edition") edit = menu->menu();
  ASSERT_NE(edit, nullptr);
  emit edit->aboutToShow();
  QAction* copy = nullptr;
  for (QAction* item : edit->actions())
    if (item->text() == "Copier") copy = item;
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->isEnabled());
  QApplication::clipboard()->clear();
  copy->trigger();
  for (int round = 0; round < 20; ++round) ui_.Pump();
  const QMimeData* offered = QApplication::clipboard()->mimeData();
  ASSERT_NE(offered, nullptr);
  ASSERT_EQ(offered->urls().size(), 1);
  const std::filesystem::path exported = offered->urls()[0].toLocalFile().toStdString();
  EXPECT_EQ(exported.filename(), "Sonnerie.WAV");
  const nuvtest::OracleRun probe =
      nuvtest::RunOracle({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=codec_name", "-of", "default=noprint_wrappers=1:nokey=1", exported.string()},
                         sources_.path());
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_TRUE(probe.out.starts_with("pcm_")) << probe.out;
  EXPECT_TRUE(nuvtest::ReadWholeFile(exported) != nuvtest::ReadWholeFile(work)) << "not the phone's bytes";
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot("explorer_sound_copied")));
  StopHost();
}

// Command 2034 in the host's pictures folder synchronises the phone's
// pictures: the wait for the channel ends as soon as the detection lets go
// of the line, the dialog shows a row per picture received, the cache holds
// each picture's bytes as the phone has them, "Fermer" refills the folder's
// list, and a second run finds nothing to do. Screenshots of the dialog
// running and at its end.
TEST_F(ExplorerPhoneViewTest, TheSynchroniseCommandOfThePicturesFolderReadsThePhonesPictures) {
  ASSERT_NO_FATAL_FAILURE(StartPhone("Mon M09", {}));
  StartHost(true);
  ASSERT_NO_FATAL_FAILURE((void)WaitConnected());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(SynchronisePictures());
  ASSERT_TRUE(PumpUntil([] { return !TaskRows().empty(); }, std::chrono::seconds(150))) << "no task row came";
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  EXPECT_LT(waited.count(), 60) << "the channel was waited for";
  ASSERT_NE(OpenDialog(619), nullptr);
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*OpenDialog(619)->widget(), HostShot("explorer_synchro_running")));
  ASSERT_TRUE(PumpUntil([] { return !DialogText(619, 1136).empty(); }, std::chrono::seconds(120)));
  EXPECT_EQ(DialogText(619, 1136), "La synchronisation s'est terminée avec succès.");
  EXPECT_TRUE(ui_.MessageBoxes().empty());
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*OpenDialog(619)->widget(), HostShot("explorer_synchro_success")));

  // A row per picture of the phone, each
  // received; each in the cache, downloaded and synchronised, its bytes the
  // phone's.
  std::map<std::string, std::string> phonePictures;
  phone_->WithState([&](nuvtest::PhoneState& s) {
    for (const nuvtest::StoredObject& o : s.objectStore.objects)
      if (o.category == 0) phonePictures[o.id] = o.data;
  });
  ASSERT_EQ(phonePictures.size(), 3u);
  const std::vector<std::vector<std::string>> rows = TaskRows();
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::string> names;
  for (const std::vector<std::string>& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], "Reçu");
    names.push_back(row[1]);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Anniversaire.png", "Coucher de soleil.jpg", "Plage.gif"}));
  const std::map<std::string, std::vector<std::string>> cache = CacheObjects();
  for (const auto& [id, bytes] : phonePictures) {
    SCOPED_TRACE(id);
    const auto found = cache.find(id);
    ASSERT_NE(found, cache.end());
    EXPECT_EQ(found->second[0], "Downloaded");
    EXPECT_EQ(found->second[1], "Sync");
    EXPECT_EQ(nuvtest::ReadWholeFile(found->second[2]), bytes);
  }
  EXPECT_EQ(cache.size(), 3u) << "the sounds and videos are not this folder's";
  // The 70 pixels of "Status" show the state's icon alone, centred, whatever
  // the state's text (beside the icon "Envoyé" was cut to "Envo..."); the
  // text is the cell's for whoever asks, and its tip.
  auto* tasks = qobject_cast<QTreeWidget*>(OpenDialog(620)->FindControl(1158));
  ASSERT_NE(tasks, nullptr);
  EXPECT_EQ(tasks->columnWidth(0), 70);
  QTreeWidgetItem* first = tasks->topLevelItem(0);
  EXPECT_EQ(first->toolTip(0).toStdString(), "Reçu");
  const QRect rowRect = tasks->visualItemRect(first);
  const QRect statusCell(tasks->header()->sectionViewportPosition(0), rowRect.top(), tasks->columnWidth(0), rowRect.height());
  for (const char* text : {"Reçu", "Envoyé", "Supprimé", "Echec"}) {
    SCOPED_TRACE(text);
    first->setText(0, QString::fromUtf8(text));
    const QImage cell = tasks->viewport()->grab(statusCell).toImage().convertToFormat(QImage::Format_RGB32);
    // What differs from the cell's background: the icon's box.
    const QRgb background = cell.pixel(0, cell.height() / 2);
    int left = cell.width(), right = -1;
    for (int y = 0; y < cell.height(); ++y)
      for (int x = 0; x < cell.width(); ++x)
        if (cell.pixel(x, y) != background) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left) << "the state's icon is drawn";
    EXPECT_LE(right - left + 1, 16) << "nothing beside the icon";
    EXPECT_LE(std::abs(left - (cell.width() - 1 - right)), 1) << "centred in the column";
  }
  first->setText(0, QString::fromUtf8("Reçu"));

  // "Fermer": the dialog goes and the folder's list shows the pictures.
  ClickClose();
  ASSERT_TRUE(PumpUntil([] { return OpenDialog(619) == nullptr || !OpenDialog(619)->IsWindowVisible(); },
                        std::chrono::seconds(30)));
  plat::WindowHandle list;
  ASSERT_TRUE(PumpUntil(
      [&] {
        list = ListOf(window_->ActiveView());
        return list && plat::SendMessage(list, kvshx::LVM_GETITEMCOUNT, 0, 0) == 3;
      },
      std::chrono::seconds(30)));
  // The screen shows the refilled list too, without a click in it.
  const auto [screenList, paintedList] = ScreenAndPaintedList(list);
  ASSERT_FALSE(paintedList.isNull());
  if (screenList != paintedList) {
    (void)screenList.save(QString::fromStdString(HostShot("explorer_synchro_after_screen").string()));
    (void)paintedList.save(QString::fromStdString(HostShot("explorer_synchro_after_painted").string()));
  }
  EXPECT_EQ(screenList, paintedList) << "the list on the screen is the list painted now";
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot("explorer_synchro_after")));

  // Again: nothing left to do.
  (void)plat::SendMessage(ViewWindow(), plat::WM_COMMAND, 2034, 0);
  ASSERT_TRUE(PumpUntil([] { return !DialogText(619, 1136).empty(); }, std::chrono::seconds(150)));
  EXPECT_EQ(DialogText(619, 1136), "La synchronisation s'est terminée avec succès.");
  ASSERT_EQ(TaskRows().size(), 1u);
  EXPECT_EQ(TaskRows()[0][1], "Aucune opération à effectuer");
  ClickClose();
  ASSERT_TRUE(PumpUntil([] { return OpenDialog(619) == nullptr || !OpenDialog(619)->IsWindowVisible(); },
                        std::chrono::seconds(30)));
  StopHost();
}

TEST_F(ExplorerDisplayTest, ACopyInTheHostIsReadByAnotherXClient) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xclip")) << "scripts/setup.sh installs xclip";
  // Two pictures whose names differ only in case: two files.
  const std::filesystem::path cache = PutDemonstrationPhone({"1:Plage.gif", "1:plage.gif"});
  XClient explorer({EXPLORER_PROGRAM, "--open", "Dravinsel Multimedia/Mon MX-301/Mes Images"}, display_.name(),
                   sources_.path() / "explorer");
  const std::string hostWindow = WindowOf(explorer.pid());
  ASSERT_FALSE(hostWindow.empty()) << explorer.Errors();
  const std::map<std::string, int> host = Geometry(hostWindow);
  const auto click = [&](int x, int y) {
    (void)XDo({"mousemove", std::to_string(host.at("X") + x), std::to_string(host.at("Y") + y), "sleep", "0.3", "click",
               "1", "sleep", "0.5"});
  };
  // The files another program reads from the clipboard once it offers `count` of them.
  int reads = 0;
  const auto clipboardFiles = [&](std::size_t count) {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 50 && files.size() != count; ++i) {
      XClient read({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"}, display_.name(),
                   sources_.path() / ("xclip" + std::to_string(reads++)));
      (void)read.Wait(std::chrono::seconds(20));
      files.clear();
      std::istringstream lines(read.Output());
      for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("file://", 0) == 0)
          files.emplace_back(QUrl(QString::fromStdString(line)).toLocalFile().toStdString());
      }
      if (files.size() != count) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return files;
  };
  // The folder opens with its first object selected: Edit > Copier, then
  // another program reads the clipboard.
  click(56, 8);   // Edit
  click(88, 97);  // Copier (after the host's Copy, Paste and Select all)
  const std::vector<std::filesystem::path> first = clipboardFiles(1);
  ASSERT_EQ(first.size(), 1u);
  const std::filesystem::path exported = first.front();
  EXPECT_EQ(exported.filename(), "Plage.gif");
  // Plage's own work file, as the device's object list names it: the two
  // pictures are drawn apart and their files are named at random.
  std::string workName;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(cache)) {
    if (entry.path().extension() != ".dev") continue;
    std::smatch found;
    const std::string list = nuvtest::ReadWholeFile(entry.path());
    static const std::regex kPlage(R"re(screen-name="Plage"[^>]*work-filename="([^"]+)")re");
    if (std::regex_search(list, found, kPlage)) workName = found[1];
  }
  ASSERT_FALSE(workName.empty());
  std::string work;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(cache))
    if (entry.path().filename() == workName) work = entry.path().string();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(nuvtest::ReadWholeFile(exported), nuvtest::ReadWholeFile(work));

  // Ctrl+A is the view's: its list selects both pictures, and Ctrl+C puts
  // both on the clipboard. Then, from one selected again, Edit > Select all
  // gives the view the same key.
  (void)XDo({"key", "ctrl+a", "sleep", "0.5", "key", "ctrl+c"});
  std::vector<std::filesystem::path> both = clipboardFiles(2);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(std::set<std::string>({both[0].filename().string(), both[1].filename().string()}),
            (std::set<std::string>{"Plage.gif", "plage.gif"}));
  (void)XDo({"key", "Down", "sleep", "0.5", "key", "ctrl+c"});
  ASSERT_EQ(clipboardFiles(1).size(), 1u);
  click(56, 8);   // Edit
  click(88, 75);  // Select all
  (void)XDo({"key", "ctrl+c"});
  EXPECT_EQ(clipboardFiles(2).size(), 2u);

  EXPECT_EQ(explorer.Wait(std::chrono::seconds(0)), -1) << "the host runs on";
}

}  // namespace

namespace {

// Files that another program put on the clipboard, pasted into the phone's
// folder of the host program: the simulated phone detected on its pty (the
// import wizard classifies for a detected phone only), 101 pictures offered
// by xclip as a text/uri-list. The first 100 are copied, the one warning
// says so, "Ajouter tout" in the wizard adds them, and the phone's file
// then lists 100 new objects whose four files are in the phone's folder
// under the names it registers. Twice in one run: Ctrl+V (the view's
// paste) and the host's Edit > Paste (through the folder's drop target).
// The media phone on its port, and the extension's verbose traces
// (category bit 40), which tell when the phone is detected.
void ExplorerTracedMediaPhoneOnAPort(std::unique_ptr<nuvtest::PhoneSim>& phone, std::unique_ptr<nuvtest::PhonePty>& line) {
  ASSERT_NO_FATAL_FAILURE(ExplorerMediaPhoneOnAPort(phone, line));
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran\\DVMultimedia")
                .SetString("LogMask", std::string(40, 'I') + "V"),
            plat::err::Success);
}

TEST_F(ExplorerDisplayTest, AFileListPutByAnotherXClientIsPastedAsAtMostAHundredObjects) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xclip")) << "scripts/setup.sh installs xclip";
  std::unique_ptr<nuvtest::PhoneSim> phone;
  std::unique_ptr<nuvtest::PhonePty> line;
  ASSERT_NO_FATAL_FAILURE(ExplorerTracedMediaPhoneOnAPort(phone, line));
  const std::filesystem::path cache = PutDemonstrationPhone();

  XClient explorer({EXPLORER_PROGRAM, "--open", "Dravinsel Multimedia/Mon MX-301"}, display_.name(),
                   sources_.path() / "explorer");
  const std::string hostWindow = WindowOf(explorer.pid());
  ASSERT_FALSE(hostWindow.empty()) << explorer.Errors();
  const std::map<std::string, int> host = Geometry(hostWindow);
  ASSERT_TRUE(WaitForTrace("CDeviceUpdater::Run - Existing Device (", std::chrono::seconds(120)))
      << "the phone was not detected";

  // The phone's file, read by Python: title and the paths of the four files of each object.
  const auto objects = [&] {
    std::vector<std::vector<std::string>> found;
    const nuvtest::OracleRun read = nuvtest::RunOracle(
        {"/usr/bin/python3", "-c",
         "import sys, os, xml.etree.ElementTree as ET\n"
         "d = ET.parse(sys.argv[1]).getroot().find('device')\n"
         "folder = os.path.join(os.path.dirname(sys.argv[1]), d.get('repository-path').rstrip('\\\\'))\n"
         "for o in ET.parse(os.path.join(folder, d.get('config-file'))).getroot().iter('object'):\n"
         "  f = o.find('file-info')\n"
         "  print('|'.join([f.get('screen-name')] + [os.path.join(folder, f.get(a)) for a in\n"
         "    ('orginal-filename', 'work-filename', 'transfered-filename', 'transfered-preview-filename')]))",
         (cache / "CacheRoot.xml").string()},
        sources_.path());
    std::istringstream lines(read.exitCode == 0 ? read.out : std::string());
    for (std::string text; std::getline(lines, text);) {
      std::vector<std::string> fields;
      std::istringstream cells(text);
      for (std::string cell; std::getline(cells, cell, '|');) fields.push_back(cell);
      found.push_back(fields);
    }
    return found;
  };

  struct PasteCase {
    const char* prefix;
    bool byMenu;
  };
  std::set<std::string> expected{"Plage"};
  for (const PasteCase c : {PasteCase{"Image", false}, PasteCase{"Photo", true}}) {
    SCOPED_TRACE(c.prefix);
    // 101 small pictures (JPEG, which the phone takes as they are), each of
    // its own colour, and their list on the clipboard, put by xclip.
    const std::filesystem::path offered = sources_.path() / c.prefix;
    std::filesystem::create_directories(offered);
    std::string uris;
    for (int i = 1; i <= 101; ++i) {
      char title[32];
      std::snprintf(title, sizeof title, "%s %03d", c.prefix, i);
      const std::filesystem::path file = offered / (std::string(title) + ".jpg");
      QImage picture(64, 48, QImage::Format_RGB32);
      picture.fill(QColor::fromHsv(i * 3, 200, c.byMenu ? 120 : 220));
      ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "JPEG"));
      uris += QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded).toStdString() + "\r\n";
      if (i <= 100) expected.insert(title);
    }
    std::ofstream(offered / "uris.txt", std::ios::binary) << uris;
    XClient put({"/usr/bin/xclip", "-i", "-selection", "clipboard", "-t", "text/uri-list", (offered / "uris.txt").string()},
                display_.name(), offered / "xclip-in");
    ASSERT_EQ(put.Wait(std::chrono::seconds(30)), 0) << put.Errors();

    if (c.byMenu) {
      // Edit, then the host's own Paste (above Select all and the view's items).
      for (const int y : {8, 53})
        (void)XDo({"mousemove", std::to_string(host.at("X") + (y == 8 ? 56 : 88)), std::to_string(host.at("Y") + y),
                   "sleep", "0.3", "click", "1", "sleep", "0.5"});
    } else {
      (void)XDo({"windowfocus", "--sync", hostWindow});
      (void)XDo({"key", "ctrl+v"});
    }
    // The one warning, answered; then the import wizard, not a second one.
    const std::string box = OtherWindowOf(explorer.pid(), hostWindow, std::chrono::seconds(60));
    ASSERT_FALSE(box.empty()) << "no warning came";
    EXPECT_EQ(XDo({"getwindowname", box}), "Dravinsel Multimedia\n");
    ScreenShot(std::string("explorer_paste_warning_") + c.prefix);
    (void)XDo({"windowfocus", "--sync", box});
    (void)XDo({"key", "Return"});
    const std::string wizard = OtherWindowOf(explorer.pid(), hostWindow, std::chrono::seconds(60), box);
    ASSERT_FALSE(wizard.empty()) << "no import wizard came";
    EXPECT_EQ(XDo({"getwindowname", wizard}), "Assistant d'importation\n") << "a second warning?";
    ScreenShot(std::string("explorer_paste_wizard_") + c.prefix);
    // "Ajouter tout", the third button from the wizard's right edge.
    const std::map<std::string, int> area = Geometry(wizard);
    (void)XDo({"mousemove", std::to_string(area.at("X") + area.at("WIDTH") - 281),
               std::to_string(area.at("Y") + area.at("HEIGHT") - 20), "sleep", "0.3", "click", "1"});

    std::vector<std::vector<std::string>> listed;
    for (int i = 0; i < 300 && listed.size() < expected.size(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      listed = objects();
    }
    ASSERT_EQ(listed.size(), expected.size()) << explorer.Errors();
    std::set<std::string> titles;
    for (const std::vector<std::string>& object : listed) {
      ASSERT_EQ(object.size(), 5u);
      titles.insert(object[0]);
      if (!object[0].starts_with(c.prefix)) continue;
      SCOPED_TRACE(object[0]);
      // The original as it was offered; the working, phone and preview
      // files pictures of its size, each under the name registered.
      EXPECT_EQ(nuvtest::ReadWholeFile(object[1]), nuvtest::ReadWholeFile(offered / (object[0] + ".jpg")));
      for (std::size_t f = 1; f < 5; ++f) {
        SCOPED_TRACE(object[f]);
        EXPECT_EQ(QImage(QString::fromStdString(object[f])).size(), QSize(64, 48));
      }
    }
    EXPECT_EQ(titles, expected) << "the first 100 files, not the 101st";
  }
  EXPECT_EQ(explorer.Wait(std::chrono::seconds(0)), -1) << "the host runs on";
}

// The host program on the phone simulator: the pictures folder's menu
// synchronises the phone, and after "Fermer" the screen shows the pictures
// in the folder's list at once, without a click in it (the list's pixels in
// a shot of the whole screen are no longer all the list's background).
TEST_F(ExplorerDisplayTest, AfterFermerTheSynchronisedPicturesAreOnTheScreenWithoutAClick) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  std::unique_ptr<nuvtest::PhoneSim> phone;
  std::unique_ptr<nuvtest::PhonePty> line;
  ASSERT_NO_FATAL_FAILURE(ExplorerTracedMediaPhoneOnAPort(phone, line));
  // The phone in the cache without objects; the interface pictures.
  const std::filesystem::path cache = dataRoot() / "user" / "data" / "Velmoran" / "Multimedia";
  std::filesystem::create_directories(cache);
  const std::filesystem::path drawn = dataRoot() / "install" / "Multimedia" / "Res" / "Default";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{KVSHX_DEMO_CACHE_PATH, "--pictures", drawn.string()},
        std::vector<std::string>{KVSHX_DEMO_CACHE_PATH, cache.string() + "/", "354321098765432", "Mon M09"}}) {
    const nuvtest::OracleRun run = nuvtest::RunOracle(args, sources_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  XClient explorer({EXPLORER_PROGRAM, "--open", "Dravinsel Multimedia/Mon M09/Mes Images"}, display_.name(),
                   sources_.path() / "explorer");
  const std::string hostWindow = WindowOf(explorer.pid());
  ASSERT_FALSE(hostWindow.empty()) << explorer.Errors();
  const std::map<std::string, int> host = Geometry(hostWindow);
  ASSERT_TRUE(WaitForTrace("CDeviceUpdater::Run - Existing Device (", std::chrono::seconds(120)))
      << "the phone was not detected";
  // The list's own menu (low in the right pane); its one command enabled,
  // "Synchroniser les données avec celles du mobile", by the keys.
  const int listX = host.at("X") + 560;
  const int listY = host.at("Y") + 420;
  (void)XDo({"mousemove", std::to_string(listX), std::to_string(listY), "sleep", "0.3", "click", "3", "sleep", "1",
             "key", "Down", "sleep", "0.3", "key", "Return"});
  // The synchronisation's dialog at its end: "Fermer" holds the focus.
  const auto synchronised = [&] {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache))
      if (entry.path().extension() == ".dev") {
        const std::string text = nuvtest::ReadWholeFile(entry.path());
        for (std::size_t at = text.find("<object "); at != std::string::npos; at = text.find("<object ", at + 1)) ++n;
      }
    return n;
  };
  for (int i = 0; i < 600 && synchronised() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(synchronised(), 3u) << explorer.Errors();
  const std::string dialog = OtherWindowOf(explorer.pid(), hostWindow, std::chrono::seconds(30));
  ASSERT_FALSE(dialog.empty()) << "no synchronisation dialog";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::map<std::string, int> at = Geometry(dialog);
  // "Fermer", low at the right of the dialog; the pointer stays there,
  // off the host's list.
  (void)XDo({"mousemove", std::to_string(at.at("X") + at.at("WIDTH") - 60), std::to_string(at.at("Y") + at.at("HEIGHT") - 26),
             "sleep", "0.3", "click", "1", "sleep", "3"});
  ScreenShot("explorer_synchro_after_x");
  const QImage screen = QImage(QString::fromStdString(HostShot("explorer_synchro_after_x").string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(screen.isNull());
  // The list's rows below its header: lines that hold more than the list's
  // background, as its empty part low in the pane shows it (the list left
  // as it was during the synchronisation is that background throughout).
  const QRgb background = screen.pixel(host.at("X") + 400, host.at("Y") + 480);
  int drawnLines = 0;
  for (int y = host.at("Y") + 322; y < host.at("Y") + 420; ++y) {
    bool any = false;
    for (int x = host.at("X") + 262; x < host.at("X") + 560 && !any; ++x) any = screen.pixel(x, y) != background;
    drawnLines += any ? 1 : 0;
  }
  EXPECT_GE(drawnLines, 30) << "three rows on the screen";
  EXPECT_EQ(explorer.Wait(std::chrono::seconds(0)), -1) << "the host runs on";
}

TEST_F(RunCommandExplorerTest, SoundsAndAClipDroppedAreConvertedAndSentToThePhone) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/sox", "/usr/bin/ffmpeg", "/usr/bin/ffprobe"})
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << ": scripts/setup.sh installs it";
  const std::filesystem::path wav = sources_.path() / "Essai.wav", mp3 = sources_.path() / "Chanson.mp3",
                              clip = sources_.path() / "Clip.3gp", camera = sources_.path() / "Camera.mp4";
  for (const std::vector<std::string>& make : {
           std::vector<std::string>{"/usr/bin/sox", "-n", "-r", "22050", "-c", "2", "-b", "16", wav.string(), "synth",
                                    "3", "sine", "440"},
           std::vector<std::string>{"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "sine=frequency=660:duration=4", "-ac", "2", "-ar", "44100", mp3.string()},
           std::vector<std::string>{"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc=size=176x144:rate=10:duration=3", "-f", "lavfi", "-i",
                                    "sine=frequency=500:duration=3", "-c:v", "h263", "-c:a", "aac", "-ar", "8000",
                                    "-ac", "1", "-shortest", clip.string()},
           // As a camera or a browser's download makes it: H.264 and AAC.
           std::vector<std::string>{"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                                    "sine=frequency=500:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                    "aac", "-shortest", camera.string()}}) {
    const nuvtest::OracleRun run = nuvtest::RunOracle(make, sources_.path());
    ASSERT_EQ(run.exitCode, 0) << make.front() << ": " << run.err;
  }

  const std::unique_ptr<XClient> explorer = RunCommand("Dravinsel Multimedia/Mon M09/Mes Sons");
  ASSERT_GT(program_, 0) << "the run script starts the explorer";
  const std::string hostWindow = HostWindow();
  const std::map<std::string, int> host = Geometry(hostWindow);
  ASSERT_TRUE(WaitForTrace("Supported Device is New", std::chrono::seconds(60))) << explorer->Errors();
  // The tree's rows below the menu and tool bars: the phone's sounds and
  // videos; the sounds folder's list, low in the right pane.
  const int treeX = host.at("X") + 113, soundsY = host.at("Y") + 121, videosY = host.at("Y") + 139;
  const int listX = host.at("X") + host.at("WIDTH") * 2 / 3, listY = host.at("Y") + host.at("HEIGHT") - 60;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(OtherWindows(hostWindow), std::vector<std::string>{}) << "no question when the folder opens";
  ScreenShot("run_command_sounds");

  // The phone's sound, dragged out of the list (its only row) onto another
  // program's folder window, arrives there as a PCM WAVE file.
  const std::filesystem::path outside = sources_.path() / "outside";
  std::filesystem::create_directories(outside);
  {
    XClient folder({URI_DROP_TARGET_PROGRAM, outside.string()}, display_.name(), sources_.path() / "drop-target");
    const std::map<std::string, int> to = Geometry(FindWindow({"--pid", std::to_string(folder.pid())}));
    const int rowX = host.at("X") + 300, rowY = host.at("Y") + 329;
    const int toX = to.at("X") + to.at("WIDTH") / 2, toY = to.at("Y") + to.at("HEIGHT") / 2;
    (void)XDo({"mousemove", std::to_string(rowX), std::to_string(rowY), "sleep", "0.3", "mousedown", "1", "sleep",
               "0.3", "mousemove", std::to_string(rowX + 20), std::to_string(rowY + 10), "sleep", "0.3", "mousemove",
               std::to_string(rowX + 60), std::to_string(rowY + 30), "sleep", "0.5", "mousemove", std::to_string(toX),
               std::to_string(toY), "sleep", "0.5", "mousemove", std::to_string(toX + 4), std::to_string(toY + 2),
               "sleep", "0.5", "mouseup", "1"});
    ASSERT_EQ(folder.Wait(std::chrono::seconds(30)), 0) << "the drop reached the folder window: " << folder.Errors();
    std::string arrived = folder.Output();
    while (!arrived.empty() && arrived.back() == '\n') arrived.pop_back();
    ASSERT_FALSE(arrived.empty());
    EXPECT_EQ(arrived.substr(0, arrived.find('.')), "Sonnerie");
    const nuvtest::OracleRun pcm =
        nuvtest::RunOracle({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                            "stream=codec_name", "-of", "default=noprint_wrappers=1:nokey=1", (outside / arrived).string()},
                           sources_.path());
    ASSERT_EQ(pcm.exitCode, 0) << pcm.err;
    EXPECT_TRUE(pcm.out.starts_with("pcm_")) << pcm.out;
  }
  ScreenShot("run_command_sound_dragged_out");

  // The pane's delete button, confirmed, marks it to be deleted; the same
  // button, now in its restore look, restores it.
  const std::string before = CacheStateOf("Sonnerie");
  ASSERT_FALSE(before.empty());
  const int deleteX = host.at("X") + 303, deleteY = host.at("Y") + 274;
  Click(deleteX, deleteY);
  ASSERT_TRUE(AwaitOtherWindow(hostWindow)) << "the deletion is asked";
  ScreenShot("run_command_delete_asked");
  (void)XDo({"key", "Return"});  // "Oui"
  EXPECT_EQ(AwaitCacheState("Sonnerie", "To Delete"), "To Delete");
  ScreenShot("run_command_deleted");
  Click(deleteX, deleteY);
  EXPECT_EQ(AwaitCacheState("Sonnerie", before), before) << "restored";
  ScreenShot("run_command_restored");
  const int shownBefore = CacheGraphs();

  // The WAV: to be converted, so "Ajouter tout" comes with the edit mode.
  ASSERT_EQ(DragTo({wav}, treeX, soundsY), "copy");
  std::map<std::string, int> wizard = Wizard();
  ScreenShot("run_command_wizard_wav");
  Click(wizard.at("X") + 469, wizard.at("Y") + 420);  // "Modifier..."
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ScreenShot("run_command_wizard_wav_edit");
  ASSERT_TRUE(AddAll(wizard, 469, 420));  // "Ajouter tout", where the edit mode puts it
  const std::filesystem::path work = AwaitWorkFile("Essai");
  ASSERT_FALSE(work.empty()) << "the WAV is in the phone's file";
  const nuvtest::OracleRun probe =
      nuvtest::RunOracle({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=codec_name,channels,duration", "-of", "default=noprint_wrappers=1", work.string()},
                         sources_.path());
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_NE(probe.out.find("channels=1"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("duration=3.0"), std::string::npos) << probe.out;
  // Shown at once, as the wizard selected it: the player opened its file.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (CacheGraphs() == shownBefore && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_GT(CacheGraphs(), shownBefore) << "the imported sound is opened in the player when shown";
  ScreenShot("run_command_wav_imported");

  // In the player: its end marker dragged from the bar's end to its middle,
  // then "Enregistrer" in the list's menu: the sound in the cache is its
  // first half (the bar's 1000 values run over its first 260 pixels, the
  // end marker stands 264 to 273 pixels into it, in its lower half; the
  // pane stands 260 pixels into the host, its bar 213 below the host's top).
  // Taken at 268, 8 pixels past the pixel whose value it stands for (260),
  // the marker keeps that distance: the pointer stops 8 pixels past 130.
  const int barStart = host.at("X") + 260 + 156, barY = host.at("Y") + 213 + 12;
  (void)XDo({"mousemove", std::to_string(barStart + 268), std::to_string(barY), "sleep", "0.3", "mousedown", "1",
             "sleep", "0.3", "mousemove", std::to_string(barStart + 200), std::to_string(barY), "sleep", "0.3",
             "mousemove", std::to_string(barStart + 130 + 8), std::to_string(barY), "sleep", "0.3", "mouseup",
             "1"});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ScreenShot("run_command_wav_range");
  // The list's menu, its first command "Enregistrer".
  const double seconds = SaveFromTheListMenu(listX, listY, "Essai", 2.9);
  EXPECT_NEAR(seconds, 1.5, 0.05) << "the first half of the 3-s sound, saved";
  ScreenShot("run_command_wav_trimmed");

  // The MP3 goes as it is; the clip too, onto the videos.
  ASSERT_EQ(DragTo({mp3}, treeX, soundsY), "copy");
  wizard = Wizard();
  ScreenShot("run_command_wizard_mp3");
  ASSERT_TRUE(AddAll(wizard, 359, 420));  // "Ajouter tout"
  EXPECT_EQ(nuvtest::ReadWholeFile(AwaitWorkFile("Chanson")), nuvtest::ReadWholeFile(mp3));

  // The sounds' menu: its last command synchronises them with the phone.
  ASSERT_NO_FATAL_FAILURE(SynchroniseFromTheMenu(listX, listY));
  ASSERT_NO_FATAL_FAILURE(CloseSynchronisationWhenDone(hostWindow, "SOUNDS"));
  EXPECT_EQ(PhoneWrites("WAV"), 1);
  EXPECT_EQ(PhoneWrites("MP3"), 1);

  Click(treeX, videosY);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ScreenShot("run_command_videos");
  EXPECT_EQ(OtherWindows(hostWindow), std::vector<std::string>{}) << "no question when the folder opens";
  ASSERT_EQ(DragTo({clip}, treeX, videosY), "copy");
  wizard = Wizard();
  ASSERT_TRUE(AddAll(wizard, 359, 420));  // "Ajouter tout"
  ScreenShot("run_command_clip_imported");
  EXPECT_EQ(nuvtest::ReadWholeFile(AwaitWorkFile("Clip")), nuvtest::ReadWholeFile(clip));
  ASSERT_NO_FATAL_FAILURE(SynchroniseFromTheMenu(listX, listY));
  ASSERT_NO_FATAL_FAILURE(CloseSynchronisationWhenDone(hostWindow, "ANIMATIONS"));
  EXPECT_EQ(PhoneWrites("3GPP"), 1);
  // The camera's MP4, which this phone's records do not list: the wizard
  // lists it refused ("Le format du fichier n'est pas supporté"), with
  // nothing to add; closed, nothing of it reaches the cache or the phone.
  ASSERT_EQ(DragTo({camera}, treeX, videosY), "copy");
  wizard = Wizard();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ScreenShot("run_command_wizard_mp4_refused");
  Click(wizard.at("X") + 359, wizard.at("Y") + 420);  // "Ajouter tout", greyed
  EXPECT_FALSE(Gone("Assistant d'importation", std::chrono::seconds(2))) << "nothing to add";
  (void)XDo({"key", "Escape"});
  EXPECT_TRUE(Gone("Assistant d'importation", std::chrono::seconds(10)));
  EXPECT_TRUE(WorkFileOf("Camera").empty());
  EXPECT_EQ(PhoneWrites("MP4"), 0);
  const std::string phone = nuvtest::ReadWholeFile(dataRoot() / "run" / "phonesim.log");
  EXPECT_EQ(phone.find("+CME ERROR"), std::string::npos) << "the phone took every object";
  EXPECT_EQ(nuvtest::ReadWholeFile(plat::LocationPath(plat::Location::Temp) / "Pelxan.rlg").find("Can't load resource string"),
            std::string::npos)
      << "the media engine's traces have their texts";

  // The phone's own menu in the root's list removes it, once confirmed.
  Click(host.at("X") + 109, host.at("Y") + 67);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const int phoneX = host.at("X") + 306, phoneY = host.at("Y") + 409;
  Click(phoneX, phoneY, "3");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ScreenShot("run_command_phone_menu");
  Click(phoneX + 85, phoneY + 31);  // "Supprimer un mobile"
  ASSERT_TRUE(AwaitOtherWindow(hostWindow)) << "the removal is asked";
  ScreenShot("run_command_phone_removal_asked");
  (void)XDo({"key", "Return"});  // "Yes", the default
  const std::filesystem::path cache = dataRoot() / "user" / "data" / "Velmoran" / "Multimedia";
  bool phoneLeft = true;
  for (int i = 0; i < 100 && phoneLeft; ++i) {
    phoneLeft = nuvtest::ReadWholeFile(cache / "CacheRoot.xml").find("354321098765432") != std::string::npos;
    if (phoneLeft) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ScreenShot("run_command_phone_removed");
  EXPECT_FALSE(phoneLeft) << "the phone is gone from the cache's root";
  EXPECT_EQ(explorer->Wait(std::chrono::seconds(0)), -1) << "the explorer runs on";
}

}  // namespace

// The extension's icon (the tree's root) has the menu the host builds from
// the handlers registered for its class: "&Changer de langue..." opens the
// language dialog, which lists the installed bundles, and choosing English
// there stores it as the user's language.
TEST_F(RunCommandExplorerTest, TheIconsMenuChangesTheLanguageThroughTheRegisteredHandler) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdotool")) << "scripts/setup.sh installs xdotool";
  const std::unique_ptr<XClient> explorer = RunCommand("Dravinsel Multimedia/Mon M09");
  ASSERT_GT(program_, 0) << "the run script starts the explorer";
  const std::string hostWindow = HostWindow();
  ASSERT_FALSE(hostWindow.empty()) << explorer->Errors();
  const std::map<std::string, int> host = Geometry(hostWindow);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ScreenShot("run_command_icon_before_menu");
  // The tree's first row: the extension's icon, below the menu bar and the toolbar.
  Click(host.at("X") + 60, host.at("Y") + 72, "3");
  ASSERT_TRUE(AwaitOtherWindow(hostWindow)) << "the icon's menu opens";
  ScreenShot("run_command_icon_menu");
  // The host's "Open", then the handler's item.
  (void)XDo({"key", "Down", "sleep", "0.2", "key", "Down", "sleep", "0.2", "key", "Return"});
  const std::string dialog = FindWindow({"--name", "^Langue$"});
  ASSERT_FALSE(dialog.empty()) << "the language dialog opens";
  ScreenShot("run_command_language_dialog");
  const std::map<std::string, int> at = Geometry(dialog);
  // The list (English, then French, the current one): English, then OK.
  Click(at.at("X") + 180, at.at("Y") + 101);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  (void)XDo({"key", "Up", "sleep", "0.2", "key", "Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ScreenShot("run_command_language_english_chosen");
  Click(at.at("X") + 192, at.at("Y") + 150);
  std::string stored;
  for (int i = 0; i < 50 && stored.find("1033") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stored = nuvtest::RunOracle({std::string(NUV_BUILD_DIR) + "/bin/regtool", "get",
                                 "HKCU\\Software\\Velmoran\\DVMultimedia", "LangID"},
                                sources_.path())
                 .out;
  }
  EXPECT_NE(stored.find("1033"), std::string::npos) << "the language stored: " << stored;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ScreenShot("run_command_language_english");
  // The explorer goes on in the new language.
  EXPECT_EQ(::kill(program_, 0), 0) << "the explorer still runs: "
                                    << explorer->Errors();
  EXPECT_FALSE(HostWindow().empty());
}

// File > Close while the synchronisation's dialog is open: the host's
// window goes, the dialog stays (the synchronisation goes on); closing the
// dialog, the program's last window, ends the program, its run script and
// the phone simulator, with the phone's channel given back.
TEST_F(RunCommandExplorerTest, ClosedDuringASynchronisationTheProgramEndsWithItsLastWindow) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdotool")) << "scripts/setup.sh installs xdotool";
  const std::unique_ptr<XClient> explorer = RunCommand("Dravinsel Multimedia/Mon M09/Mes Images");
  ASSERT_GT(program_, 0) << "the run script starts the explorer";
  const std::string hostWindow = HostWindow();
  ASSERT_FALSE(hostWindow.empty()) << explorer->Errors();
  const std::map<std::string, int> host = Geometry(hostWindow);
  ASSERT_TRUE(WaitForTrace("Supported Device is New", std::chrono::seconds(60))) << explorer->Errors();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const int listX = host.at("X") + host.at("WIDTH") * 2 / 3, listY = host.at("Y") + host.at("HEIGHT") - 60;
  ASSERT_NO_FATAL_FAILURE(SynchroniseFromTheMenu(listX, listY));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::vector<std::string> others = OtherWindows(hostWindow);
  for (int i = 0; i < 50 && others.size() != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    others = OtherWindows(hostWindow);
  }
  ASSERT_EQ(others.size(), 1u) << "the synchronisation's dialog";
  const std::string dialog = others.front().substr(0, others.front().find(' '));
  ScreenShot("run_command_close_during_synchronisation");
  // File > Close, from the host's menu bar.
  Click(host.at("X") + 20, host.at("Y") + 8);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ScreenShot("run_command_file_menu");
  (void)XDo({"key", "Down", "sleep", "0.3", "key", "Return"});
  for (int i = 0; i < 100 && !OtherWindows(dialog).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(OtherWindows(dialog), std::vector<std::string>{}) << "the host's window closed, the dialog alone stays";
  ASSERT_EQ(::kill(program_, 0), 0) << "the program runs on while the dialog is open";
  ScreenShot("run_command_dialog_alone");
  // "Annuler" (or "Fermer" once it ended), low at the right of the dialog.
  const std::map<std::string, int> at = Geometry(dialog);
  Click(at.at("X") + at.at("WIDTH") - 62, at.at("Y") + at.at("HEIGHT") - 28);
  EXPECT_GE(explorer->Wait(std::chrono::seconds(60)), 0) << "the run script ends with the program";
  EXPECT_NE(::kill(program_, 0), 0) << "no explorer left";
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(program_))) << "no explorer left: "
      << nuvtest::ReadWholeFile("/proc/" + std::to_string(program_) + "/status");
}

// The host's own texts and the message boxes' buttons speak the desktop's
// language (the user's locale), as the system's own shell does, while the
// explorer's texts stay those of its own language (French, as installed):
// the removal question of a phone, asked and refused.
TEST_F(RunCommandExplorerTest, TheHostAndItsQuestionsFollowTheDesktopsLanguage) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdotool")) << "scripts/setup.sh installs xdotool";
  struct Case {
    const char* locale;
    const char* title;
    const char* shot;
  };
  const Case cases[] = {{"fr_FR.UTF-8", "^Poste de travail$", "run_command_french_desktop_remove_question"},
                        {"C.UTF-8", "^My Computer$", "run_command_english_desktop_remove_question"}};
  const char* kept = std::getenv("LC_ALL");
  const std::string before = kept != nullptr ? kept : "";
  for (const Case& c : cases) {
    ::setenv("LC_ALL", c.locale, 1);
    const std::unique_ptr<XClient> explorer = RunCommand("Dravinsel Multimedia");
    ASSERT_GT(program_, 0) << "the run script starts the explorer";
    const std::string hostWindow = FindWindow({"--name", c.title});
    ASSERT_FALSE(hostWindow.empty()) << c.locale << ": the host's title " << c.title << explorer->Errors();
    const std::map<std::string, int> host = Geometry(hostWindow);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // "Supprimer le mobile sélectionné", the root view's second button, for the phone selected.
    Click(host.at("X") + 311, host.at("Y") + 184);
    ASSERT_TRUE(AwaitOtherWindow(hostWindow)) << c.locale << ": the removal question";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ScreenShot(c.shot);
    (void)XDo({"key", "Escape"});
    EXPECT_TRUE(HostAlone(hostWindow, std::chrono::seconds(10))) << c.locale << ": the question answered";
    ::kill(program_, SIGTERM);
    EXPECT_GE(explorer->Wait(std::chrono::seconds(30)), 0) << c.locale << ": the explorer ends";
  }
  if (kept != nullptr) ::setenv("LC_ALL", before.c_str(), 1);
  else ::unsetenv("LC_ALL");
}

namespace {

// The import wizard, a modeless dialog in the host's loop, from the
// keyboard of a second X client: Escape cancels it; Shift+Tab from the
// file list goes round to "Annuler", which Enter presses; Tab goes on to
// "Modifier..." and "Ajouter tout", Shift+Tab back, and Enter presses the
// button the focus is on.
TEST_F(RunCommandExplorerTest, TheImportWizardTakesTabEnterAndEscapeFromTheKeyboard) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
  for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/ffmpeg"})
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << ": scripts/setup.sh installs it";
  const std::filesystem::path mp3 = sources_.path() / "Chanson.mp3";
  const nuvtest::OracleRun made =
      nuvtest::RunOracle({"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=660:duration=2", "-ac", "2", "-ar", "44100", mp3.string()},
                         sources_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;

  const std::unique_ptr<XClient> explorer = RunCommand("Dravinsel Multimedia/Mon M09/Mes Sons");
  ASSERT_GT(program_, 0) << "the run script starts the explorer";
  const std::map<std::string, int> host = Geometry(HostWindow());
  ASSERT_TRUE(WaitForTrace("Supported Device is New", std::chrono::seconds(60))) << explorer->Errors();
  const int treeX = host.at("X") + 113, soundsY = host.at("Y") + 121;
  std::this_thread::sleep_for(std::chrono::seconds(2));

  struct Case {
    const char* name;
    std::vector<std::string> keys;
    bool added;
  };
  const Case cases[] = {
      {"Escape cancels", {"Escape"}, false},
      {"Shift+Tab round to Annuler, Enter presses it", {"shift+Tab", "Return"}, false},
      {"Tab to Ajouter tout, back and on again, Enter presses it", {"Tab", "Tab", "shift+Tab", "Tab", "Return"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(DragTo({mp3}, treeX, soundsY), "copy");
    const std::map<std::string, int> wizard = Wizard();
    ScreenShot("run_command_wizard_keys");
    // The file list takes the focus (its empty part, under the row).
    Click(wizard.at("X") + 320, wizard.at("Y") + 300);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const std::string& key : c.keys) {
      (void)XDo({"key", key});
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    EXPECT_TRUE(Gone("Assistant d'importation", std::chrono::seconds(20))) << "the wizard ended";
    if (c.added) {
      EXPECT_EQ(nuvtest::ReadWholeFile(AwaitWorkFile("Chanson")), nuvtest::ReadWholeFile(mp3));
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      EXPECT_TRUE(WorkFileOf("Chanson").empty()) << "nothing added";
    }
  }
  ScreenShot("run_command_wizard_keys_added");
}

}  // namespace
