// The shell host on the installed extension: kvshx and the cache server
// registered from their library files, the installation's values written;
// the host finds the extension under My Computer, shows the cache's phones,
// their folders and objects, opens what the extension's menu opens, takes
// files dropped as another program drops them (a text/uri-list), and opens
// at the next start the folder the last run ended in, and hands the folder's
// view the right pane. Screenshots of each folder go to the build's
// screenshot folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "platform/com/InprocServer.h"
#include "platform/library/Library.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/ShellHost.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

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
      ASSERT_TRUE(anna->AddObject("OBJ" + std::to_string(++n), name, extension, category, 1000u * n, 0, item));
    }
    ASSERT_TRUE(anna->UpdateConfig());  // as a synchronisation leaves the phone's file
    kvcache::ICacheDevice* bert = nullptr;
    ASSERT_TRUE(root->AddDevice("351000000000002", "MARVO", "MX-301", "Sons de Bert", 0x02, bert));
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
          entry.path().extension() == ".JPG")
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_TRUE(drop({sources_.path() / "album"}));  // a folder: nothing made
  EXPECT_TRUE(copies().empty());
  EXPECT_TRUE(drop({photo}));
  const std::vector<std::string> made = copies();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0][0], 'O');
  EXPECT_EQ(made[1][0], 'W');
  EXPECT_EQ(made[0].substr(1), made[1].substr(1));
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
    if (menu->text() == "&Edit")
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
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*window_, HostShot("explorer_phone_view")));
  Open({"Dravinsel Multimedia"});
  EXPECT_NE(window_->ActiveView(), nullptr);  // the previous view gave way to the root's
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

}  // namespace
