// The shell host's test fixtures: the host on the installed extension
// (ExplorerHostTest), the host program under Xvfb driven from a second X
// client (ExplorerDisplayTest), the views on the phone simulator
// (ExplorerPhoneViewTest) and the explorer as the run command starts it
// (RunCommandExplorerTest). Shared by the test files of this folder.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QColor>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "cache/kvcachl/CacheManager.h"
#include "kvshx/media/codec/PhoneSound.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "platform/com/InprocServer.h"
#include "platform/files/Locations.h"
#include "platform/messages/WindowState.h"
#include "platform/library/Library.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellHost.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/XSession.h"
#include "platform/serial/ComPortMap.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/SilentPty.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

#include "kvshx/shell/view/ListViewFace.h"
#include "platform/serial/ComPortMap.h"
#include "platform/text/Unicode.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneScenario.h"

namespace {

std::filesystem::path HostShot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

class ExplorerHostTest : public nuvtest::DataRootFixture {
 protected:
  ExplorerHostTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}

  void SetUp() override {
    DataRootFixture::SetUp();
    plat::ui::EnsureQtApplication();
    for (const char* path : {KVCACHS_LIBRARY_PATH, KVSHX_LIBRARY_PATH}) {
      plat::Library server;
      ASSERT_TRUE(server.Load(path)) << path;
      ASSERT_EQ(server.EntryAs<plat::DllRegisterServerProc>("DllRegisterServer")(), plat::S_OK) << path;
    }
    // The installation's values, as the installer writes them.
    const std::string install = (dataRoot() / "install").string() + "/";
    plat::RegKey suite = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran");
    ASSERT_EQ(suite.SetString("TolviPath", install), plat::err::Success);
    plat::RegKey app = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran\\DVMultimedia");
    for (const auto& [name, value] : {std::pair{"AppPath", "Multimedia\\"}, {"AppResRoot", "Res\\"}, {"AppRes", "Default\\"},
                                      {"CacheConfigFile", "CacheRoot.xml"}, {"LanguagesPath", "Languages\\"},
                                      {"Version", "2.1.0.7"}})
      ASSERT_EQ(app.SetString(name, value), plat::err::Success);
  }
  void TearDown() override {
    window_.reset();
    plat::CoFreeAllLibraries();
    DataRootFixture::TearDown();
  }

  // `views`: the extension's own views in the right pane, else the host's list.
  void StartHost(bool views = false) {
    window_ = std::make_unique<plat::shell::ShellHostWindow>();
    window_->SetFolderViews(views);
    ASSERT_TRUE(window_->LoadNamespaces());
    window_->OpenLastFolder();
    window_->show();
    ui_.Pump();
  }
  void StopHost() {
    window_->close();
    window_.reset();
    plat::CoFreeAllLibraries();  // the extension stopped and unloaded, as at the program's end
  }
  // Phones in the open cache, as detection and synchronisation leave them.
  static void FillCache() {
    kvcache::ICacheRoot* root = kvcache::CCacheManager::Instance()->GetActiveRoot();
    ASSERT_NE(root, nullptr);
    kvcache::ICacheDevice* anna = nullptr;
    ASSERT_TRUE(root->AddDevice("351000000000001", "MARVO", "M09 GPRS", "Mon M09", 0x0B, anna));
    int n = 0;
    for (const auto& [name, extension, category] :
         {std::tuple{"Plage", ".jpg", 1u}, {"Anniversaire", ".png", 1u}, {"Sonnerie", ".wav", 2u}, {"Vacances", ".3gp", 8u}}) {
      kvcache::CObjectItem* item = nullptr;
      ++n;
      ASSERT_TRUE(anna->AddObject("OBJ" + std::to_string(n), name, extension, category, 1000u * n, 0, item));
    }
    ASSERT_TRUE(anna->UpdateConfig());  // as a synchronisation leaves the phone's file
    kvcache::ICacheDevice* bert = nullptr;
    ASSERT_TRUE(root->AddDevice("351000000000002", "MARVO", "MX-301", "Sons de Bert", 0x02, bert));
  }
  // The host with the extension's views on the filled cache, the phone's
  // first picture downloaded with the work file "the work file of Plage",
  // its pictures folder open: the view's list.
  plat::WindowHandle OpenPicturesWithAWorkFile() {
    const std::filesystem::path drawn = dataRoot() / "install" / "Multimedia" / "Res" / "Default";
    EXPECT_EQ(nuvtest::RunOracle({KVSHX_DEMO_CACHE_PATH, "--pictures", drawn.string()}, sources_.path()).exitCode, 0);
    StartHost(true);
    FillCache();
    kvcache::ICacheDevice* phone = nullptr;
    kvcache::CObjectItem* plage = nullptr;
    if (!kvcache::CCacheManager::Instance()->GetActiveRoot()->GetDeviceByScreenName("Mon M09", phone) ||
        !phone->GetObjectByOID("OBJ1", plage)) {
      ADD_FAILURE() << "no first picture";
      return {};
    }
    plage->put_CacheState(8);
    EXPECT_TRUE(phone->UpdateConfig());
    std::string repository = plage->get_RepositoryFullPath();
    std::replace(repository.begin(), repository.end(), '\\', '/');
    std::filesystem::create_directories(repository);
    std::ofstream(std::filesystem::path(repository) / plage->get_WorkFileName(), std::ios::binary)
        << "the work file of Plage";
    window_->Refresh();
    Open({"Dravinsel Multimedia", "Mon M09", "Mes Images"});
    plat::WindowHandle viewWindow;
    if (window_->ActiveView() == nullptr || window_->ActiveView()->GetWindow(&viewWindow) != plat::S_OK) {
      ADD_FAILURE() << "no view";
      return {};
    }
    plat::WindowHandle list;
    for (const plat::WindowHandle child : plat::GetChildWindows(viewWindow))
      if (plat::GetClassName(child) == "SysListView32") list = child;
    EXPECT_TRUE(bool(list));
    return list;
  }
  QTreeWidgetItem* TreeItem(const std::vector<std::string>& path) {
    QTreeWidget* tree = window_->Tree();
    QTreeWidgetItem* item = nullptr;
    for (const std::string& name : path) {
      QTreeWidgetItem* next = nullptr;
      const int count = item == nullptr ? tree->topLevelItemCount() : item->childCount();
      if (item != nullptr) item->setExpanded(true);
      for (int i = 0; i < count && next == nullptr; ++i) {
        QTreeWidgetItem* child = item == nullptr ? tree->topLevelItem(i) : item->child(i);
        if (child->text(0).toStdString() == name) next = child;
      }
      if (next == nullptr) return nullptr;
      item = next;
    }
    return item;
  }
  void Open(const std::vector<std::string>& path) {
    ASSERT_TRUE(window_->OpenFolderByNames(path)) << path.back();
    ui_.Pump();
    ASSERT_EQ(window_->Tree()->currentItem(), TreeItem(path));
  }
  std::string CurrentName() const {
    QTreeWidgetItem* item = window_->Tree()->currentItem();
    return item == nullptr ? std::string() : item->text(0).toStdString();
  }

  std::unique_ptr<plat::shell::ShellHostWindow> window_;
  nuvtest::UiDriver ui_;
  nuvtest::TempDir sources_{"explorer-drop"};
};

using nuvtest::XClient;
using nuvtest::XvfbDisplay;

class ExplorerDisplayTest : public ExplorerHostTest {
 protected:
  // xdotool's words, run on the display; its output.
  std::string XDo(const std::vector<std::string>& words) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), words.begin(), words.end());
    XClient run(argv, display_.name(), sources_.path() / ("xdotool" + std::to_string(++runs_)));
    EXPECT_EQ(run.Wait(std::chrono::seconds(60)), 0) << words.front() << ": " << run.Errors();
    return run.Output();
  }
  // The first visible window of a process, once it has one.
  std::string WindowOf(pid_t pid) { return FindWindow({"--pid", std::to_string(pid)}); }
  // The first visible window that matches, once one shows (empty after a
  // minute). xdotool's search walks the whole tree and fails when a window
  // goes during the walk (a menu, a tooltip of a busy program): it is asked
  // again.
  std::string FindWindow(const std::vector<std::string>& criteria) {
    std::vector<std::string> argv{"/usr/bin/xdotool", "search", "--onlyvisible"};
    argv.insert(argv.end(), criteria.begin(), criteria.end());
    for (int i = 0; i < 300; ++i) {
      XClient run(argv, display_.name(), sources_.path() / ("find" + std::to_string(++runs_)));
      (void)run.Wait(std::chrono::seconds(30));
      std::istringstream ids(run.Output());
      std::string id;
      if (ids >> id) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
  }
  // A visible window of the process other than `known`, once one comes
  // (empty after the bound).
  std::string OtherWindowOf(pid_t pid, const std::string& known, std::chrono::seconds bound,
                            const std::string& alsoKnown = {}) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      std::vector<std::string> argv{"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)};
      XClient run(argv, display_.name(), sources_.path() / ("search" + std::to_string(++runs_)));
      (void)run.Wait(std::chrono::seconds(30));
      std::istringstream ids(run.Output());
      for (std::string id; ids >> id;)
        if (id != known && id != alsoKnown) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return {};
  }
  // The window's "X", "Y", "WIDTH" and "HEIGHT".
  std::map<std::string, int> Geometry(const std::string& window) {
    std::map<std::string, int> values;
    std::istringstream lines(XDo({"getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos && line.substr(0, equals) != "SCREEN" && line.substr(0, equals) != "WINDOW")
        values[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
    }
    return values;
  }
  // Drags `files` from a second X client to (x, y) and lets go there; what
  // the drag's source was told the target did.
  std::string DragTo(const std::vector<std::filesystem::path>& files, int x, int y) {
    std::vector<std::string> argv{URI_DRAG_SOURCE_PROGRAM};
    for (const auto& file : files) argv.push_back(file.string());
    XClient source(argv, display_.name(), sources_.path() / ("source" + std::to_string(++runs_)));
    const std::map<std::string, int> from = Geometry(WindowOf(source.pid()));
    const int fromX = from.at("X") + 40;
    const int fromY = from.at("Y") + 40;
    // The pointer moves in steps, as a hand moves it, so that both programs
    // see the drag pass over their windows.
    (void)XDo({"mousemove", std::to_string(fromX), std::to_string(fromY), "mousedown", "1", "sleep", "0.3", "mousemove",
               std::to_string(fromX - 60), std::to_string(fromY + 20), "sleep", "0.3", "mousemove", std::to_string(x),
               std::to_string(y), "sleep", "0.3", "mousemove", std::to_string(x + 3), std::to_string(y + 1), "sleep",
               "0.3", "mousemove", std::to_string(x + 6), std::to_string(y + 2), "sleep", "0.3", "mousemove",
               std::to_string(x + 9), std::to_string(y + 3), "sleep", "0.6", "mouseup", "1"});
    EXPECT_EQ(source.Wait(std::chrono::seconds(60)), 0) << source.Errors();
    std::string said = source.Output();
    while (!said.empty() && said.back() == '\n') said.pop_back();
    return said;
  }
  // The working copies in the cache, and the copying lines of the
  // extension's log.
  std::vector<std::string> Copies() const {
    std::vector<std::string> names;
    const std::filesystem::path cache = dataRoot() / "user" / "data" / "Velmoran" / "Multimedia";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache)) {
      const std::string name = entry.path().filename().string();
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && (name.front() == 'O' || name.front() == 'W') &&
          (extension == ".JPG" || extension == ".jpg"))
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> ImportLines() const {
    std::vector<std::string> lines;
    const std::filesystem::path folder = plat::LocationPath(plat::Location::Temp) / "Velmoran" / "Log";
    if (!std::filesystem::exists(folder)) return lines;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::istringstream text(nuvtest::ReadWholeFile(entry.path()));
      for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const char* event : {"ADD_LIST_ITEM", "END_LIST_ITEMS"}) {
          const std::size_t at = line.find(event);
          if (at != std::string::npos) lines.push_back(line.substr(at));
        }
      }
    }
    return lines;
  }

  // The installation's pictures and the demonstration phone "Mon MX-301"
  // with one picture in the cache, as the demonstration tool (a peer
  // process) leaves them; the cache's folder.
  // The phone "Mon MX-301" with its objects ("<category>:<name.ext>"; by default one picture).
  std::filesystem::path PutDemonstrationPhone(const std::vector<std::string>& objects = {"1:Plage.gif"}) {
    const std::filesystem::path cache = dataRoot() / "user" / "data" / "Velmoran" / "Multimedia";
    std::filesystem::create_directories(cache);
    const std::filesystem::path drawn = dataRoot() / "install" / "Multimedia" / "Res" / "Default";
    std::vector<std::string> phone{KVSHX_DEMO_CACHE_PATH, cache.string() + "/", "354321098765432", "Mon MX-301"};
    phone.insert(phone.end(), objects.begin(), objects.end());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{KVSHX_DEMO_CACHE_PATH, "--pictures", drawn.string()}, phone}) {
      const nuvtest::OracleRun run = nuvtest::RunOracle(args, sources_.path());
      EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    return cache;
  }
  // The whole screen, into the build's screenshot folder.
  void ScreenShot(const std::string& name) {
    XClient shot({X_SCREEN_SHOT_PROGRAM, HostShot(name).string()}, display_.name(), sources_.path() / "shot");
    EXPECT_EQ(shot.Wait(std::chrono::seconds(30)), 0) << shot.Errors();
  }
  // Whether the extension's log came to hold `text` within the bound.
  bool WaitForTrace(const std::string& text, std::chrono::seconds bound) const {
    const std::filesystem::path folder = plat::LocationPath(plat::Location::Temp) / "Velmoran" / "Log";
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
          if (nuvtest::ReadWholeFile(entry.path()).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  XvfbDisplay display_;
  int runs_ = 0;
};

// The media scenario's phone on a pty as a COM port of the machine that
// detection probes (a pty is no kind of port the device library probes
// unless told to).
void ExplorerMediaPhoneOnAPort(std::unique_ptr<nuvtest::PhoneSim>& phone, std::unique_ptr<nuvtest::PhonePty>& line) {
  std::string error;
  std::optional<nuvtest::PhoneScenario> scenario =
      nuvtest::PhoneScenario::Load(std::filesystem::path(NUVTEST_PHONESIM_SCENARIOS) / "media.phone", &error);
  ASSERT_TRUE(scenario) << error;
  phone = std::make_unique<nuvtest::PhoneSim>(scenario->state, scenario->settings);
  line = std::make_unique<nuvtest::PhonePty>(*phone);
  std::uint16_t number = 0;
  ASSERT_EQ(plat::ComPortMap().AddDevice(line->slavePath(), &number), plat::err::Success);
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran").SetDword("ProbedPortKinds", 0xFFFFFFFFu),
            plat::err::Success);
}

// The host with the extension's views on the phone simulator (behind a pty
// as a COM port, the media scenario) and its objects in the cache: the
// root lists the phone connected once detection found it, the phone its
// folders, the pictures folder (which asks whether to synchronise the
// phone never synchronised) its objects with their cells; screenshots of
// the three.
class ExplorerPhoneViewTest : public ExplorerHostTest {
 protected:
  // The media scenario's phone on its pty as a COM port of the machine,
  // and in the cache as `name` with the demonstration tool's `objects`
  // ("category:file name"); the interface pictures installed.
  void StartPhone(const std::string& name, const std::vector<std::string>& objects) {
    ASSERT_NO_FATAL_FAILURE(ExplorerMediaPhoneOnAPort(phone_, line_));
    const std::filesystem::path pictures = dataRoot() / "install" / "Multimedia" / "Res" / "Default";
    std::filesystem::create_directories(CacheFolder());
    std::vector<std::string> fill{KVSHX_DEMO_CACHE_PATH, CacheFolder().string(), "354321098765432", name};
    fill.insert(fill.end(), objects.begin(), objects.end());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{KVSHX_DEMO_CACHE_PATH, "--pictures", pictures.string()}, fill}) {
      const nuvtest::OracleRun run = nuvtest::RunOracle(args, sources_.path());
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
  }
  std::filesystem::path CacheFolder() const { return dataRoot() / "user" / "data" / "Velmoran" / "Multimedia" / ""; }
  // The root's list once detection found the phone on its line and the
  // view's list was refilled (a bounded wait: the device library's threads
  // run on real time here).
  plat::WindowHandle WaitConnected() {
    Open({"Dravinsel Multimedia"});
    plat::WindowHandle list = ListOf(window_->ActiveView());
    EXPECT_TRUE(bool(list));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (list && Row(list, 0, 3)[2] != "Le mobile est connecté et en service." &&
           std::chrono::steady_clock::now() < giveUp) {
      ui_.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      list = ListOf(window_->ActiveView());
    }
    EXPECT_TRUE(bool(list));
    return list;
  }
  void TearDown() override {
    ExplorerHostTest::TearDown();
    line_.reset();
    phone_.reset();
  }

  static plat::WindowHandle ListOf(plat::IShellView* view) {
    plat::WindowHandle window;
    if (view == nullptr || plat::Failed(view->GetWindow(&window))) return {};
    for (plat::WindowHandle child : plat::GetChildWindows(window))
      if (plat::GetClassName(child) == kvshx::kListViewClass) return child;
    return {};
  }
  // The view's list as the screen holds it (the window's backing store:
  // what the paints that invalidation brought left there) and as the
  // view's tree paints it now.
  std::pair<QImage, QImage> ScreenAndPaintedList(plat::WindowHandle list) {
    ui_.Pump();
    plat::WindowHandle view;
    if (window_->ActiveView() == nullptr || plat::Failed(window_->ActiveView()->GetWindow(&view))) return {};
    const QList<QWidget*> surfaces = window_->ViewHost()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (surfaces.isEmpty()) return {};
    QWidget* surface = surfaces.front();
    plat::WindowRect viewRect, listRect;
    if (!plat::GetWindowRect(view, viewRect) || !plat::GetWindowRect(list, listRect)) return {};
    const QRect inView(listRect.left - viewRect.left, listRect.top - viewRect.top, listRect.width(), listRect.height());
    const QImage screen =
        window_->screen()->grabWindow(window_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage painted = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return {screen.copy(inView.translated(surface->mapTo(window_.get(), QPoint(0, 0)))), painted.copy(inView)};
  }
  // The list's columns as "title:width".
  static std::vector<std::string> Columns(plat::WindowHandle list) {
    const plat::WindowHandle header{std::uint64_t(plat::SendMessage(list, kvshx::LVM_GETHEADER, 0, 0))};
    std::vector<std::string> columns;
    const int n = int(plat::SendMessage(header, kvshx::HDM_GETITEMCOUNT, 0, 0));
    for (int c = 0; c < n; ++c) {
      std::u16string text(100, u'\0');
      kvshx::HDITEMW item;
      item.mask = kvshx::HDI_TEXT | kvshx::HDI_WIDTH;
      item.pszText = text.data();
      item.cchTextMax = 100;
      (void)plat::SendMessage(header, kvshx::HDM_GETITEMW, plat::WParam(c), reinterpret_cast<plat::LParam>(&item));
      columns.push_back(plat::WideToUtf8(text.c_str()) + ":" + std::to_string(item.cxy));
    }
    return columns;
  }
  static std::vector<std::string> Row(plat::WindowHandle list, int row, int columns) {
    std::vector<std::string> cells;
    for (int column = 0; column < columns; ++column) {
      std::u16string text(260, u'\0');
      kvshx::LVITEMW item;
      item.iSubItem = column;
      item.pszText = text.data();
      item.cchTextMax = 260;
      text.resize(std::size_t(plat::SendMessage(list, kvshx::LVM_GETITEMTEXTW, plat::WParam(row),
                                                reinterpret_cast<plat::LParam>(&item))));
      cells.push_back(plat::WideToUtf8(text));
    }
    return cells;
  }
  // An open dialog of the extension by its template (the synchronisation
  // dialog 619, its tasks page 620), none when it is not open.
  static plat::ui::Dialog* OpenDialog(std::uint32_t templateId) {
    for (plat::ui::Dialog* dialog : plat::ui::Dialog::OpenDialogs())
      if (dialog->templateId() == templateId) return dialog;
    return nullptr;
  }
  static std::string DialogText(std::uint32_t templateId, int id) {
    plat::ui::Dialog* dialog = OpenDialog(templateId);
    auto* label = dialog != nullptr ? qobject_cast<QLabel*>(dialog->FindControl(id)) : nullptr;
    return label != nullptr && label->isVisible() ? label->text().toStdString() : std::string();
  }
  // The rows of the synchronisation's tasks list, cell by cell.
  static std::vector<std::vector<std::string>> TaskRows() {
    std::vector<std::vector<std::string>> rows;
    plat::ui::Dialog* page = OpenDialog(620);
    auto* list = page != nullptr ? qobject_cast<QTreeWidget*>(page->FindControl(1158)) : nullptr;
    for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i) {
      std::vector<std::string> cells;
      for (int column = 0; column < list->columnCount(); ++column)
        cells.push_back(list->topLevelItem(i)->text(column).toStdString());
      rows.push_back(std::move(cells));
    }
    return rows;
  }
  // Pumps the host's messages until `done` or the bound (real time: the
  // device library's and the synchroniser's threads run on it here).
  bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= giveUp) return false;
      ui_.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // The pictures folder of "Mon M09" opened ("Non" to the offer to
  // synchronise a phone never synchronised) and its synchronise command
  // (2034) sent; the dialog's wait and pages left to run.
  // `asked`: the folder was never synchronised, and asks (answered No).
  void SynchronisePictures(bool asked = true) {
    if (asked) {
      (void)ui_.RunModal(
          [&] {
            Open({"Dravinsel Multimedia", "Mon M09", "Mes Images"});
            return 0;
          },
          [&] { ui_.Click(plat::ui::IDCANCEL); });
    } else {
      Open({"Dravinsel Multimedia", "Mon M09", "Mes Images"});
    }
    ui_.PassOver(577);  // the wait for the channel
    for (std::uint32_t page : {619u, 620u, 621u}) ui_.PassOver(page);
    (void)plat::SendMessage(ViewWindow(), plat::WM_COMMAND, 2034, 0);
  }
  // "Fermer" of the synchronisation dialog.
  static void ClickClose() {
    plat::ui::Dialog* dialog = OpenDialog(619);
    auto* button = dialog != nullptr ? qobject_cast<QAbstractButton*>(dialog->FindControl(1)) : nullptr;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    button->click();
  }
  // The open folder's view window.
  plat::WindowHandle ViewWindow() const {
    plat::WindowHandle window;
    if (window_->ActiveView() == nullptr || plat::Failed(window_->ActiveView()->GetWindow(&window))) return {};
    return window;
  }
  // The phone's objects in the cache, read from the phone's file by an
  // independent reader: id, cache state, synchronisation state, transferred
  // file name.
  std::map<std::string, std::vector<std::string>> CacheObjects() const {
    std::map<std::string, std::vector<std::string>> objects;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CacheFolder())) {
      if (entry.path().extension() != ".dev") continue;
      static const char* const script =
          "import sys, xml.etree.ElementTree as ET\n"
          "for o in ET.parse(sys.argv[1]).getroot().iter('object'):\n"
          "    c = o.find('cache-state'); s = o.find('sync-state'); f = o.find('file-info')\n"
          "    v = lambda e, a: (e.get(a) if e is not None else None) or ''\n"
          "    print('\\t'.join([o.get('ID'), v(c, 'value'), v(s, 'value'), v(f, 'transfered-filename')]))\n";
      const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, entry.path().string()}, sources_.path());
      EXPECT_EQ(run.exitCode, 0) << run.err;
      std::istringstream in(run.out);
      for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cut(line);
        for (std::string field; std::getline(cut, field, '\t');) fields.push_back(field);
        if (fields.size() == 4) objects[fields[0]] = {fields[1], fields[2], (entry.path().parent_path() / fields[3]).string()};
      }
    }
    return objects;
  }

  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> line_;
};


// The explorer as the run command starts it (scripts/run-kvshx.sh: its own
// registration, the installation's values, the simulated phone seeded as a
// synchronisation leaves it), driven from a second X client. A WAV (sox)
// and an MP3 (ffmpeg) dropped on the phone's sounds and a 3GP clip on its
// videos go through the import wizard: the WAV, stereo, must be converted
// ("Modifier..." then "Ajouter tout"), and its work file in the cache is
// what ffprobe reads as one channel of the same length; shown right after
// the wizard, it is opened in the player at once (the range the wizard kept
// is the converted file's whole length, not a stored selection of the
// source); its end marker dragged to the middle of the bar and saved
// leaves the first half in the cache (sox); the folders' menus
// synchronise, and the simulated phone then
// holds the three. The folders ask nothing when they open: the seeded phone
// is synchronised. Before, the phone's sound is dragged out onto another
// program's folder window and arrives as PCM, and the pane's delete button
// deletes it and, in its restore look, restores it. Last, the phone's own menu in the root's list removes
// the phone from the cache. Screenshots of each step.
class RunCommandExplorerTest : public ExplorerDisplayTest {
 protected:
  // The host window of the run command's program, once it shows.
  // (Its title follows the desktop's language.)
  std::string HostWindow() { return FindWindow({"--name", "^(Poste de travail|My Computer)$"}); }
  // The import wizard, once it opens; its place.
  std::map<std::string, int> Wizard() { return Geometry(FindWindow({"--name", "Assistant d'importation"})); }
  void Click(int x, int y, const std::string& button = "1") {
    (void)XDo({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "click", button});
  }
  // The explorer the run script started (its child), once it runs.
  static pid_t ProgramOf(pid_t script) {
    for (int i = 0; i < 300; ++i) {
      std::istringstream children(
          nuvtest::ReadWholeFile("/proc/" + std::to_string(script) + "/task/" + std::to_string(script) + "/children"));
      for (pid_t child = 0; children >> child;)
        if (nuvtest::ReadWholeFile("/proc/" + std::to_string(child) + "/comm") == "explorer\n") return child;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }
  // The visible windows of the explorer's program (none is no failure).
  std::vector<std::string> ProgramWindows() {
    XClient run({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(program_)}, display_.name(),
                sources_.path() / ("windows" + std::to_string(++runs_)));
    (void)run.Wait(std::chrono::seconds(30));
    std::istringstream ids(run.Output());
    std::vector<std::string> found;
    for (std::string id; ids >> id;) found.push_back(id);
    return found;
  }
  // The program's visible windows other than its host window (dialogs,
  // menus), with their names.
  std::vector<std::string> OtherWindows(const std::string& hostWindow) {
    std::vector<std::string> names;
    for (const std::string& id : ProgramWindows()) {
      if (id == hostWindow) continue;
      // A window that went between the listing and this (a tooltip that
      // hid, a menu that closed) is no longer there: it is not counted.
      XClient run({"/usr/bin/xdotool", "getwindowname", id}, display_.name(),
                  sources_.path() / ("xdotool" + std::to_string(++runs_)));
      if (run.Wait(std::chrono::seconds(60)) != 0) continue;
      std::string name = run.Output();
      while (!name.empty() && name.back() == '\n') name.pop_back();
      names.push_back(id + " \"" + name + "\"");
    }
    return names;
  }
  // Waits until a window other than the host shows (a question, a menu).
  bool AwaitOtherWindow(const std::string& hostWindow) {
    for (int i = 0; i < 100; ++i) {
      if (!OtherWindows(hostWindow).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Presses "Ajouter tout" (at the wizard's `x`, `y`) until the wizard
  // goes: a slow machine may still be laying the wizard out at the first.
  bool AddAll(const std::map<std::string, int>& wizard, int x, int y) {
    for (int i = 0; i < 10; ++i) {
      Click(wizard.at("X") + x, wizard.at("Y") + y);
      if (Gone("Assistant d'importation", std::chrono::seconds(5))) return true;
    }
    return false;
  }
  // Whether the host window alone shows, at the latest after the bound.
  bool HostAlone(const std::string& hostWindow, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!OtherWindows(hostWindow).empty()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return true;
  }
  // The folder's menu at (x, y), which opens there, and its last command
  // "Synchroniser les données avec celles du mobile", twelve rows and three
  // separators below its top.
  void SynchroniseFromTheMenu(int x, int y) {
    Click(x, y, "3");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ScreenShot("run_command_folder_menu");
    Click(x + 60, y + 231);
  }
  // The end of the synchronisation of a category (the phone's anchor set),
  // then "Fermer" in the low right corner of the dialog.
  void CloseSynchronisationWhenDone(const std::string& hostWindow, const std::string& category) {
    for (int i = 0; i < 600 && PhoneWrites("+KPSC=\"" + category + "\"", "AT") == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The dialog's own end after the phone's: its button becomes "Fermer".
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ScreenShot("run_command_synchronised_" + category);
    const std::vector<std::string> others = OtherWindows(hostWindow);
    ASSERT_EQ(others.size(), 1u) << "the synchronisation's dialog";
    const std::map<std::string, int> dialog = Geometry(others.front().substr(0, others.front().find(' ')));
    Click(dialog.at("X") + dialog.at("WIDTH") - 62, dialog.at("Y") + dialog.at("HEIGHT") - 28);
    EXPECT_TRUE(HostAlone(hostWindow, std::chrono::seconds(30))) << "the synchronisation's dialog closed";
  }
  // Whether no window of that name shows within the bound.
  bool Gone(const std::string& name, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      XClient run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", name}, display_.name(),
                  sources_.path() / ("gone" + std::to_string(++runs_)));
      (void)run.Wait(std::chrono::seconds(30));
      if (run.Output().empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
  }
  // The trace log's graphs built on a private copy of a cache work file
  // (lower-case extension; the wizard's own files have upper-case ones).
  [[nodiscard]] int CacheGraphs() const {
    std::istringstream lines(nuvtest::ReadWholeFile(plat::LocationPath(plat::Location::Temp) / "Pelxan.rlg"));
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.find("DirectShow : Building graph from file") != std::string::npos && line.ends_with(".wav")) ++count;
    }
    return count;
  }
  // The phone simulator's log lines that wrote an object of that format.
  [[nodiscard]] int PhoneWrites(const std::string& format, const std::string& command0 = "AT+KPSW=\"") const {
    const std::string log = nuvtest::ReadWholeFile(dataRoot() / "run" / "phonesim.log");
    const std::string command = command0 + format + (command0 == "AT" ? "" : "\"");
    int count = 0;
    for (std::size_t at = log.find(command); at != std::string::npos; at = log.find(command, at + 1)) ++count;
    return count;
  }
  // The value that follows `field` (up to its closing quote) after the
  // object shown under that name in the phone's file, with that file's
  // folder; empty when there is none.
  [[nodiscard]] std::pair<std::string, std::filesystem::path> PhoneFileValue(const std::string& screenName,
                                                                             const std::string& field) const {
    const std::filesystem::path cache = dataRoot() / "user" / "data" / "Velmoran" / "Multimedia";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache)) {
      if (entry.path().extension() != ".dev") continue;
      const std::string text = nuvtest::ReadWholeFile(entry.path());
      const std::size_t name = text.find("screen-name=\"" + screenName + "\"");
      const std::size_t at = text.find(field, name);
      if (name == std::string::npos || at == std::string::npos) continue;
      const std::size_t from = at + field.size();
      return {text.substr(from, text.find('"', from) - from), entry.path().parent_path()};
    }
    return {};
  }
  // The cache's work file of the object shown under that name.
  [[nodiscard]] std::filesystem::path WorkFileOf(const std::string& screenName) const {
    const auto [name, folder] = PhoneFileValue(screenName, "work-filename=\"");
    return name.empty() ? std::filesystem::path() : folder / name;
  }
  // The cache state the phone's file gives the object shown under that name.
  [[nodiscard]] std::string CacheStateOf(const std::string& screenName) const {
    return PhoneFileValue(screenName, "<cache-state value=\"").first;
  }
  // Waits until it is `state` (or the bound passed); the last one read.
  std::string AwaitCacheState(const std::string& screenName, const std::string& state) const {
    std::string now;
    for (int i = 0; i < 100 && (now = CacheStateOf(screenName)) != state; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return now;
  }
  // The same, once the wizard's hand-over put it in (the wizard hides
  // while it converts, before it hands over).
  std::filesystem::path AwaitWorkFile(const std::string& screenName) const {
    for (int i = 0; i < 600; ++i) {
      const std::filesystem::path work = WorkFileOf(screenName);
      if (!work.empty() && std::filesystem::exists(work)) return work;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }

  // The length sox reads of the object's work file (0 when it reads none).
  double SoxSeconds(const std::string& screenName) {
    return std::atof(
        nuvtest::RunOracle({"/usr/bin/sox", "--i", "-D", AwaitWorkFile(screenName).string()}, sources_.path()).out.c_str());
  }
  // "Enregistrer", the first command of the list's menu at (x, y), then the
  // object's length once the save made it shorter than `below` (the last
  // length read after the bound).
  double SaveFromTheListMenu(int x, int y, const std::string& screenName, double below) {
    Click(x, y, "3");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Click(x + 60, y + 10);
    double seconds = 0;
    for (int i = 0; i < 100; ++i) {
      seconds = SoxSeconds(screenName);
      if (seconds > 0 && seconds < below) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return seconds;
  }

  // The run command on the folder of those names (program_: its explorer).
  std::unique_ptr<XClient> RunCommand(const std::string& open) {
    auto explorer = std::make_unique<XClient>(
        std::vector<std::string>{"/bin/sh", std::string(NUV_SOURCE_DIR) + "/scripts/run-kvshx.sh", NUV_BUILD_DIR, "--open", open},
        display_.name(), sources_.path() / "explorer");
    program_ = ProgramOf(explorer->pid());
    return explorer;
  }

  pid_t program_ = -1;
};

}  // namespace
