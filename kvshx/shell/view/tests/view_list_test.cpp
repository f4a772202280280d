// The view's object list over the real cache: the three levels with their
// columns and cells, the sort, the refills that keep the selection, what
// the pane and the status bar are told, the keys and the label edit's
// start, a device file left as it was by displaying unknown states, the
// rows as painted, and the list on the screen of a browser window (a
// phone's row repainted there when the phone turns connected).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/ObjectList.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/Panes.h"
#include "kvshx/shell/view/tests/ViewFixture.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/PopupMenuWidget.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/Window.h"
#include "testing/OracleProcess.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshx::CShellView;

std::string U8(const std::u16string& text) { return plat::WideToUtf8(text); }

// The screen as a host shows the view: its tree stands in a widget inside
// the browser's window; what the screen holds is the window's backing
// store, which only the paints that invalidation brings change.
QImage ViewListScreen(QWidget& window) {
  for (int i = 0; i < 3; ++i) {
    plat::ui::PumpWaitingMessages();
    QCoreApplication::processEvents();
  }
  return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

void SaveViewListScreen(QWidget& window, const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  EXPECT_TRUE(ViewListScreen(window).save(QString::fromStdString(std::string(NUV_SCREENSHOT_DIR) + "/" + name + ".png")));
#else
  (void)window;
  (void)name;
#endif
}

// A row of the list (its rectangle in the list's client coordinates) in
// an image of the view's tree.
QImage ViewListRow(const QImage& tree, plat::WindowHandle view, plat::WindowHandle list, int row) {
  plat::WindowRect viewRect, listRect;
  EXPECT_TRUE(plat::GetWindowRect(view, viewRect));
  EXPECT_TRUE(plat::GetWindowRect(list, listRect));
  const plat::WindowRect cells = kvshx::ListViewRowRect(list, row);
  return tree.copy(listRect.left - viewRect.left + cells.left, listRect.top - viewRect.top + cells.top, cells.width(),
                   cells.height());
}


// The pane's place as the view's listener: every notification kept.
class RecordingListener : public kvshx::CNSListener {
 public:
  void OnNotify(kvshx::CNSNotifier*, kvshx::CViewNotification notification) override {
    seen.push_back(std::move(notification));
  }
  std::vector<kvshx::CViewNotification> seen;
};

struct Object {
  Object(std::string id_, std::string name_, std::string extension_, std::uint32_t size_ = 0,
         std::uint32_t cacheState_ = 8, std::uint32_t syncState_ = 4, std::string workFile_ = {})
      : id(std::move(id_)), name(std::move(name_)), extension(std::move(extension_)), size(size_),
        cacheState(cacheState_), syncState(syncState_), workFile(std::move(workFile_)) {}
  std::string id, name, extension;
  std::uint32_t size, cacheState, syncState;
  std::string workFile;
};

class ViewListTest : public kvshxtest::ViewFixture {
 protected:
  static constexpr const char* kPhone = "Mon M09";

  void TearDown() override {
    (void)CShellView::SetMenuTracker({});
    kvshx::NSSetAsyncKeyState({});
    ViewFixture::TearDown();
  }

  kvcache::ICacheDevice* Device(const std::string& screenName = kPhone) {
    kvcache::ICacheDevice* device = nullptr;
    EXPECT_TRUE(CacheRoot()->GetDeviceByScreenName(screenName, device));
    return device;
  }
  void AddObjects(const std::vector<Object>& objects, std::uint32_t category = 1) {
    kvcache::ICacheDevice* device = Device();
    ASSERT_NE(device, nullptr);
    for (const Object& o : objects) {
      kvcache::CObjectItem* item = nullptr;
      ASSERT_TRUE(device->AddObject(o.id, o.name, o.extension, category, o.size, 0, item));
      item->put_CacheState(o.cacheState);
      item->put_SyncState(o.syncState);
      // "-": an object whose work file the cache does not name.
      if (!o.workFile.empty()) item->put_WorkFileName(o.workFile == "-" ? std::string() : o.workFile);
    }
  }
  CShellView* OpenPictures(int width = 900, int height = 700) {
    return Open(FolderList(plat::Utf8ToWide(kPhone), u"Mes Images"), width, height);
  }

  static int Count(plat::WindowHandle list) { return int(plat::SendMessage(list, kvshx::LVM_GETITEMCOUNT, 0, 0)); }
  static std::string Text(plat::WindowHandle list, int row, int column) {
    std::u16string text(260, u'\0');
    kvshx::LVITEMW item;
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = 260;
    text.resize(std::size_t(plat::SendMessage(list, kvshx::LVM_GETITEMTEXTW, plat::WParam(row),
                                              reinterpret_cast<plat::LParam>(&item))));
    return U8(text);
  }
  static std::vector<std::string> Column(plat::WindowHandle list, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < Count(list); ++row) texts.push_back(Text(list, row, column));
    return texts;
  }
  static std::vector<int> Widths(plat::WindowHandle list, int columns) {
    std::vector<int> widths;
    for (int c = 0; c < columns; ++c) widths.push_back(int(plat::SendMessage(list, kvshx::LVM_GETCOLUMNWIDTH, c, 0)));
    return widths;
  }
  static std::vector<std::string> Titles(plat::WindowHandle list) {
    const plat::WindowHandle header{std::uint64_t(plat::SendMessage(list, kvshx::LVM_GETHEADER, 0, 0))};
    std::vector<std::string> titles;
    const int n = int(plat::SendMessage(header, kvshx::HDM_GETITEMCOUNT, 0, 0));
    for (int c = 0; c < n; ++c) {
      std::u16string text(100, u'\0');
      kvshx::HDITEMW item;
      item.mask = kvshx::HDI_TEXT;
      item.pszText = text.data();
      item.cchTextMax = 100;
      (void)plat::SendMessage(header, kvshx::HDM_GETITEMW, plat::WParam(c), reinterpret_cast<plat::LParam>(&item));
      titles.push_back(U8(text.c_str()));
    }
    return titles;
  }
  static std::vector<int> Selected(plat::WindowHandle list) {
    std::vector<int> rows;
    for (int at = int(plat::SendMessage(list, kvshx::LVM_GETNEXTITEM, plat::WParam(-1), kvshx::LVNI_SELECTED)); at >= 0;
         at = int(plat::SendMessage(list, kvshx::LVM_GETNEXTITEM, plat::WParam(at), kvshx::LVNI_SELECTED)))
      rows.push_back(at);
    return rows;
  }
  static int Focused(plat::WindowHandle list) {
    return int(plat::SendMessage(list, kvshx::LVM_GETNEXTITEM, plat::WParam(-1), kvshx::LVIS_FOCUSED));
  }
  static void Select(plat::WindowHandle list, const std::vector<int>& rows) {
    kvshx::LVITEMW none;
    none.stateMask = 0xF;
    (void)plat::SendMessage(list, kvshx::LVM_SETITEMSTATE, plat::WParam(-1), reinterpret_cast<plat::LParam>(&none));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      kvshx::LVITEMW item;
      item.state = item.stateMask = kvshx::LVIS_SELECTED | (i == 0 ? kvshx::LVIS_FOCUSED : 0u);
      (void)plat::SendMessage(list, kvshx::LVM_SETITEMSTATE, plat::WParam(rows[i]), reinterpret_cast<plat::LParam>(&item));
    }
  }
  static void ClickHeader(plat::WindowHandle list, int x) {
    const plat::WindowHandle header{std::uint64_t(plat::SendMessage(list, kvshx::LVM_GETHEADER, 0, 0))};
    (void)plat::SendMessage(header, plat::WM_LBUTTONDOWN, 1, plat::LParam((5 << 16) | x));
    (void)plat::SendMessage(header, plat::WM_LBUTTONUP, 0, plat::LParam((5 << 16) | x));
  }
};

// The desktop's own name of an image type in French, the interface's
// language (the French comment of its shared MIME-info file), or
// "Fichier .<EXTENSION>" on a desktop without one.
std::string ViewListDesktopTypeName(const std::string& subtype, const std::string& extension) {
  std::ifstream in("/usr/share/mime/image/" + subtype + ".xml");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string open = "<comment xml:lang=\"fr\">";
  const std::size_t at = text.find(open);
  if (at == std::string::npos) return "Fichier ." + extension;
  const std::size_t from = at + open.size();
  return text.substr(from, text.find("</comment>", from) - from);
}

// The root lists the phones, a phone its category folders, a folder its
// objects: the columns' titles and widths (stored object widths, a stored
// 0 replaced by the default and stored) and every cell's text.
TEST_F(ViewListTest, TheThreeLevelsColumnsAndCells) {
  AddConnectedPhone(kPhone);
  kvshxtest::ScriptedPhone other{22, "MARVO", "M09 GPRS", "351234567890999", 3, false};
  AddConnectedPhone("Autre", other);
  AddObjects({{"OBJ1", "Plage", ".jpg", 1536, 0x8, 4}, {"OBJ2", "Zebre", ".png", 2000000, 0x4, 2}});
  CShellView* root = Open(nullptr, 900, 700);
  ASSERT_NE(root, nullptr);
  const plat::WindowHandle phones = root->ListWindow();
  EXPECT_EQ(Titles(phones), (std::vector<std::string>{"Nom", "Type", "Mobile"}));
  EXPECT_EQ(Widths(phones, 3), (std::vector<int>{160, 80, 220}));
  EXPECT_EQ(Column(phones, 0), (std::vector<std::string>{"Autre", "Mon M09"}));
  EXPECT_EQ(Column(phones, 1), (std::vector<std::string>{"Mobile", "Mobile"}));
  EXPECT_EQ(Column(phones, 2), (std::vector<std::string>{"Le mobile est déconnecté ou hors service.",
                                                         "Le mobile est connecté et en service."}));
  Screenshot(root->GetViewWindow(), "view_list_root");
  Close(root);

  CShellView* phone = Open(PhoneList(u"Mon M09"), 900, 700);
  ASSERT_NE(phone, nullptr);
  EXPECT_EQ(phone->FolderKind(), kvshx::FOLDER_KIND_PHONE);
  EXPECT_EQ(Titles(phone->ListWindow()), (std::vector<std::string>{"Nom", "Type"}));
  EXPECT_EQ(Widths(phone->ListWindow(), 2), (std::vector<int>{160, 80}));
  EXPECT_EQ(Column(phone->ListWindow(), 0), (std::vector<std::string>{"Mes Images", "Mes Sons", "Mes Vidéos"}));
  EXPECT_EQ(Column(phone->ListWindow(), 1), (std::vector<std::string>{"Dossier", "Dossier", "Dossier"}));
  Screenshot(phone->GetViewWindow(), "view_list_phone");
  Close(phone);

  // The pictures' settings: a stored width is used, the 0s become the defaults and are stored.
  context_->SetColumnWidth(kvshx::PANE_PICTURES, 1, 99);
  CShellView* folder = OpenPictures();
  ASSERT_NE(folder, nullptr);
  const plat::WindowHandle objects = folder->ListWindow();
  EXPECT_EQ(Titles(objects), (std::vector<std::string>{"Nom", "Taille", "Type", "Etat de la synchronisation", "Statut"}));
  EXPECT_EQ(Widths(objects, 5), (std::vector<int>{160, 99, 80, 160, 120}));
  kvshx::CViewSettings settings;
  ASSERT_TRUE(context_->GetViewSettings(kvshx::PANE_PICTURES, &settings));
  EXPECT_EQ(std::vector<int>(settings.m_nColumnWidths.begin(), settings.m_nColumnWidths.begin() + 5),
            (std::vector<int>{160, 99, 80, 160, 120}));
  EXPECT_EQ(Column(objects, 0), (std::vector<std::string>{"Plage.jpg", "Zebre.png"}));
  EXPECT_EQ(Column(objects, 1), (std::vector<std::string>{"1,50 Ko", "1,90 Mo"}));
  EXPECT_EQ(Column(objects, 3), (std::vector<std::string>{"Synchronisé:4", "A Synchroniser:2"}));
  EXPECT_EQ(Column(objects, 4), (std::vector<std::string>{"Téléchargé:8", "Non Téléchargé:4"}));
  EXPECT_EQ(Column(objects, 2), (std::vector<std::string>{ViewListDesktopTypeName("jpeg", "JPG"),
                                                         ViewListDesktopTypeName("png", "PNG")}));
  Screenshot(folder->GetViewWindow(), "view_list_pictures");
}

// The rows as the view paints them: a picture not downloaded in red, one
// marked to delete struck out, the selected one highlighted, a name too
// long for its column cut with "..." (the screenshot is to be looked at).
TEST_F(ViewListTest, TheRowsAsTheViewPaintsThem) {
  AddConnectedPhone(kPhone);
  AddObjects({{"O1", "Absente", ".jpg", 1000, 0x4, 2},
              {"O2", "Effacee", ".jpg", 2000, 0x20, 4},
              {"O3", "Plage", ".jpg", 3000, 0x8, 4},
              {"O4", "un nom bien trop long pour sa colonne", ".jpg", 4000, 0x8, 4}});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  const plat::WindowHandle list = view->ListWindow();
  ASSERT_EQ(Column(list, 0), (std::vector<std::string>{"Absente.jpg", "Effacee.jpg", "Plage.jpg",
                                                       "un nom bien trop long pour sa colonne.jpg"}));
  Select(list, {2});
  const QImage tree = kvshx::NSRenderWindow(view->GetViewWindow()).convertToFormat(QImage::Format_RGB32);
  // The name cells, past the row's icon.
  const auto nameCell = [&](int row) {
    const QImage cells = ViewListRow(tree, view->GetViewWindow(), list, row);
    return cells.copy(20, 0, 136, cells.height());
  };
  const auto has = [](const QImage& cell, QColor colour) {
    for (int y = 0; y < cell.height(); ++y)
      for (int x = 0; x < cell.width(); ++x)
        if (cell.pixelColor(x, y) == colour) return true;
    return false;
  };
  // The longest run of dark pixels along one line of a cell.
  const auto longestLine = [](const QImage& cell) {
    int longest = 0;
    for (int y = 0; y < cell.height(); ++y) {
      int run = 0;
      for (int x = 0; x < cell.width(); ++x) {
        run = qGray(cell.pixel(x, y)) < 128 ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
    return longest;
  };
  const QColor highlight(plat::ui::GetRValue(plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT)),
                         plat::ui::GetGValue(plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT)),
                         plat::ui::GetBValue(plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT)));
  EXPECT_TRUE(has(nameCell(0), QColor(255, 0, 0))) << "not downloaded: red";
  EXPECT_FALSE(has(nameCell(3), QColor(255, 0, 0)));
  EXPECT_GE(longestLine(nameCell(1)), 30) << "marked to delete: a line through the name";
  EXPECT_LT(longestLine(nameCell(3)), 30);
  EXPECT_TRUE(has(nameCell(2), highlight)) << "selected";
  EXPECT_FALSE(has(nameCell(3), highlight));
  Screenshot(view->GetViewWindow(), "view_list_rows");
}

}  // namespace

namespace {

int HeaderImage(plat::WindowHandle list, int column) {
  const plat::WindowHandle header{std::uint64_t(plat::SendMessage(list, kvshx::LVM_GETHEADER, 0, 0))};
  kvshx::HDITEMW item;
  item.mask = kvshx::HDI_IMAGE;
  (void)plat::SendMessage(header, kvshx::HDM_GETITEMW, plat::WParam(column), reinterpret_cast<plat::LParam>(&item));
  return item.iImage;
}

// Clicks on the headers: the same column flips, another sorts ascending;
// the marks follow; objects the cache lost go first both ways on the
// state columns; the settings keep the last sort.
TEST_F(ViewListTest, SortingByTheHeaders) {
  AddConnectedPhone(kPhone);
  AddObjects({{"OB", "b", ".jpg", 300, 0x8, 4}, {"OA", "A", ".jpg", 100, 0x10, 2}, {"OC", "c", ".jpg", 200, 0x2, 8}});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  const plat::WindowHandle list = view->ListWindow();
  // Column x positions of the headers (widths 160, 80, 80, 160, 120).
  const int at[] = {40, 200, 260, 340, 500};
  struct Step {
    int click;  // -1: as opened
    std::vector<std::string> names;
    int column;
    bool ascending;
  };
  const Step steps[] = {
      {-1, {"A.jpg", "b.jpg", "c.jpg"}, 0, true},  {0, {"c.jpg", "b.jpg", "A.jpg"}, 0, false},
      {1, {"A.jpg", "c.jpg", "b.jpg"}, 1, true},   {1, {"b.jpg", "c.jpg", "A.jpg"}, 1, false},
      {3, {"A.jpg", "b.jpg", "c.jpg"}, 3, true},   {4, {"c.jpg", "b.jpg", "A.jpg"}, 4, true},
      {4, {"A.jpg", "b.jpg", "c.jpg"}, 4, false},
  };
  for (const Step& s : steps) {
    if (s.click >= 0) ClickHeader(list, at[s.click]);
    SCOPED_TRACE(s.click);
    EXPECT_EQ(Column(list, 0), s.names);
    EXPECT_EQ(view->SortState().column, s.column);
    EXPECT_EQ(view->SortState().ascending, s.ascending);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(HeaderImage(list, c), c == s.column ? (s.ascending ? 1 : 0) : 2) << c;
  }
  kvshx::CViewSettings settings;
  ASSERT_TRUE(context_->GetViewSettings(kvshx::PANE_PICTURES, &settings));
  EXPECT_EQ(settings.m_nSortColumn, 4);
  EXPECT_EQ(settings.m_nSortDirection, 0);
  // "b" leaves the cache after the fill: it goes first both ways.
  ASSERT_TRUE(Device()->RemoveObject("OB", true));
  ClickHeader(list, at[3]);
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"b.jpg", "A.jpg", "c.jpg"}));
  ClickHeader(list, at[3]);
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"b.jpg", "c.jpg", "A.jpg"}));
  // The next view of the kind starts with the stored sort.
  Close(view);
  view = OpenPictures();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->SortState().column, 3);
  EXPECT_FALSE(view->SortState().ascending);
}

// Refills: two objects added select exactly the two new ones (focus on the
// first); a renamed object is selected again by its identifier; a list
// emptied by a change tells the pane with code 8.
TEST_F(ViewListTest, RefillsKeepTheSelection) {
  AddConnectedPhone(kPhone);
  AddObjects({{"O1", "a", ".jpg", 1}, {"O2", "b", ".jpg", 2}, {"O3", "c", ".jpg", 3}});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  const plat::WindowHandle list = view->ListWindow();
  RecordingListener listener;
  view->SetListener(&listener);
  Select(list, {1});
  AddObjects({{"O4", "0", ".jpg", 4}, {"O5", "1", ".jpg", 5}});
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_REFRESH_LIST, 1, 0);
  EXPECT_EQ(Count(list), 5);
  // Sorted again by the header's column, the new ones selected where they went.
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"0.jpg", "1.jpg", "a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 1}));
  EXPECT_EQ(Focused(list), 0);
  // Nothing selected before: the new object is selected all the same.
  Select(list, {});
  AddObjects({{"O6", "bb", ".jpg", 6}});
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_REFRESH_LIST, 1, 0);
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"0.jpg", "1.jpg", "a.jpg", "b.jpg", "bb.jpg", "c.jpg"}));
  EXPECT_EQ(Selected(list), (std::vector<int>{4}));
  EXPECT_EQ(Focused(list), 4);
  // The same rows: the selection stays on its object of the sorted list.
  Select(list, {2});
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_REFRESH_LIST, 1, 0);
  EXPECT_EQ(Selected(list), (std::vector<int>{2}));
  EXPECT_EQ(Text(list, 2, 0), "a.jpg");
  ASSERT_TRUE(Device()->RemoveObject("O6", true));

  // "b" renamed "z": the sorted refill finds it again by its identifier.
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_REFRESH_LIST, 0, 0);
  const std::vector<std::string> names = Column(list, 0);
  Select(list, {int(std::find(names.begin(), names.end(), "b.jpg") - names.begin())});
  ASSERT_EQ(Text(list, Selected(list).front(), 0), "b.jpg");
  kvcache::CObjectItem* item = nullptr;
  ASSERT_TRUE(Device()->GetObjectByOID("O2", item));
  item->put_ScreenName("z", true);
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_REFRESH_LIST, 0, 0);
  ASSERT_EQ(Selected(list).size(), 1u);
  EXPECT_EQ(Text(list, Selected(list).front(), 0), "z.jpg");
  EXPECT_EQ(Focused(list), Selected(list).front());

  // Every object gone: the change's refresh tells the pane nothing is left.
  for (const char* id : {"O1", "O2", "O3", "O4", "O5"}) ASSERT_TRUE(Device()->RemoveObject(id, true));
  listener.seen.clear();
  view->RefreshAfterChange();
  EXPECT_EQ(Count(list), 0);
  ASSERT_FALSE(listener.seen.empty());
  EXPECT_EQ(listener.seen.back().m_nCode, kvshx::kNotifyCleared);
  for (const std::u16string& text : listener.seen.back().m_Texts) EXPECT_EQ(text, u"");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(view->Pane()->m_ItemState[i], 0);
  view->SetListener(view->Pane());
}

}  // namespace

namespace {

// What the view tells its pane (and the status bar) for each selection.
TEST_F(ViewListTest, TheNotificationTable) {
  AddConnectedPhone(kPhone);
  AddObjects({{"O1", "a", ".jpg", 1000, 0x8, 4, "a_w.jpg"},
              {"O2", "b", ".jpg", 2000, 0x20, 8, "b_w.jpg"},
              {"O3", "c", ".jpg", 3000, 0x20, 4, "c_w.jpg"},
              {"O4", "d", ".jpg", 4000, 0x4, 2, "-"}});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  const plat::WindowHandle list = view->ListWindow();
  RecordingListener listener;
  view->SetListener(&listener);
  const auto last = [&]() -> const kvshx::CViewNotification& { return listener.seen.back(); };
  const auto state = [&] { return std::vector<int>(view->Pane()->m_ItemState, view->Pane()->m_ItemState + 7); };

  // One object: code 1, its three files, identifier, phone and name; its states.
  Select(list, {0});
  ASSERT_FALSE(listener.seen.empty());
  EXPECT_EQ(last().m_nCode, kvshx::kNotifySelected);
  EXPECT_TRUE(U8(last().m_Texts[0]).ends_with("a_w.jpg")) << U8(last().m_Texts[0]);
  EXPECT_EQ(U8(last().m_Texts[3]), "O1");
  EXPECT_EQ(U8(last().m_Texts[4]), kPhone);
  EXPECT_EQ(U8(last().m_Texts[5]), "a.jpg");
  EXPECT_EQ(last().m_nValue3, 0u);
  EXPECT_EQ(state(), (std::vector<int>{0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(U8(browser_->statusTexts[0]), "1 élément(s) sélectionné(s).");
  EXPECT_EQ(U8(browser_->statusTexts[1]), "1000 octets");
  // An object without a work file: its states only, no notification.
  listener.seen.clear();
  Select(list, {3});
  EXPECT_TRUE(std::none_of(listener.seen.begin(), listener.seen.end(),
                           [](const kvshx::CViewNotification& n) { return n.m_nCode == kvshx::kNotifySelected; }));
  EXPECT_EQ(state(), (std::vector<int>{0, 0, 0, 1, 0, 0, 1}));
  // The open request and the one the phones' update posts: code 7, and code 1 with the flag.
  view->NotifySelection(0, true, 0);
  EXPECT_EQ(last().m_nCode, kvshx::kNotifyOpened);
  Select(list, {0});
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_OPEN_SELECTED, 0, 0);
  EXPECT_EQ(last().m_nCode, kvshx::kNotifySelected);
  EXPECT_EQ(last().m_nValue3, 1u);

  // Several: one of three marked to delete is code 11, two of three code 12.
  struct Multi {
    std::vector<int> rows;
    std::uint32_t code;
    std::vector<int> state;
  };
  const Multi multis[] = {{{0, 1, 3}, kvshx::kNotifyObjects, {1, 0, 1, 1, 0, 1, 3}},
                          {{0, 1, 2}, kvshx::kNotifyObjectsMostlyDeleted, {2, 0, 1, 0, 0, 1, 3}}};
  for (const Multi& m : multis) {
    Select(list, m.rows);
    EXPECT_EQ(last().m_nCode, m.code);
    EXPECT_EQ(last().m_nValue2, kvshx::kNotifyObjectsValue);
    EXPECT_EQ(last().m_nValue3, 1u);
    for (const std::u16string& text : last().m_Texts) EXPECT_EQ(text, u"");
    EXPECT_EQ(state(), m.state);
  }
  EXPECT_EQ(U8(browser_->statusTexts[0]), "3 élément(s) sélectionné(s).");
  EXPECT_EQ(U8(browser_->statusTexts[1]), "5,85 Ko");
  // Nothing left selected: code 9 and the object count.
  Select(list, {});
  EXPECT_EQ(last().m_nCode, kvshx::kNotifyNoSelection);
  for (const std::u16string& text : last().m_Texts) EXPECT_EQ(text, u" ");
  EXPECT_EQ(U8(browser_->statusTexts[0]), "4 objet(s)");
  EXPECT_EQ(U8(browser_->statusTexts[1]), "");
  // A click below the rows with nothing selected: code 8, the pane's state cleared.
  (void)plat::SendMessage(list, plat::WM_LBUTTONDOWN, 1, plat::LParam((600 << 16) | 50));
  (void)plat::SendMessage(list, plat::WM_LBUTTONUP, 0, plat::LParam((600 << 16) | 50));
  EXPECT_EQ(last().m_nCode, kvshx::kNotifyCleared);
  for (const std::u16string& text : last().m_Texts) EXPECT_EQ(text, u" ");
  EXPECT_EQ(state(), (std::vector<int>(7, 0)));
  view->SetListener(view->Pane());
  Close(view);

  // The phones: one is code 1 naming it, two are code 14; a category folder is code 1 with spaces.
  kvshxtest::ScriptedPhone other{22, "MARVO", "M09 GPRS", "351234567890999", 3};
  AddConnectedPhone("Autre", other);
  CShellView* root = Open(nullptr, 900, 700);
  ASSERT_NE(root, nullptr);
  root->SetListener(&listener);
  Select(root->ListWindow(), {1});
  EXPECT_EQ(last().m_nCode, kvshx::kNotifySelected);
  EXPECT_EQ(U8(last().m_Texts[4]), kPhone);
  EXPECT_EQ(U8(last().m_Texts[0]), " ");
  Select(root->ListWindow(), {0, 1});
  EXPECT_EQ(last().m_nCode, kvshx::kNotifyPhones);
  for (const std::u16string& text : last().m_Texts) EXPECT_EQ(text, u"");
  EXPECT_EQ(last().m_nValue2, 0u);
  EXPECT_EQ(last().m_nValue3, 0u);
  EXPECT_EQ(std::vector<int>(root->Pane()->m_ItemState, root->Pane()->m_ItemState + 7),
            (std::vector<int>{0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(U8(browser_->statusTexts[0]), "2 élément(s) sélectionné(s).");
  EXPECT_EQ(U8(browser_->statusTexts[1]), "") << "phones have no size";
  root->SetListener(root->Pane());
  Close(root);
  CShellView* phone = Open(PhoneList(u"Mon M09"), 900, 700);
  ASSERT_NE(phone, nullptr);
  phone->SetListener(&listener);
  Select(phone->ListWindow(), {1});
  EXPECT_EQ(last().m_nCode, kvshx::kNotifySelected);
  for (const std::u16string& text : last().m_Texts) EXPECT_EQ(text, u" ");
  phone->SetListener(phone->Pane());
}

// The keys, one by one, as the view hands them on: the commands to the
// view window, the pane's own commands to the pane window.
TEST_F(ViewListTest, TheKeyboardTable) {
  AddConnectedPhone(kPhone);
  AddObjects({{"O1", "a", ".jpg", 1}, {"O2", "b", ".jpg", 2}, {"O3", "c", ".mp3", 3}});
  AddObjects({{"S1", "s", ".mp3", 1}}, 2);
  static std::vector<std::pair<std::string, plat::WParam>>* commands = nullptr;
  std::vector<std::pair<std::string, plat::WParam>> seen;
  commands = &seen;
  static plat::WindowProc viewProc, paneProc;
  struct Case {
    const char* folder;  // "" root, "phone", or a category folder
    std::uint32_t vk;
    bool ctrl, shift;
    std::vector<std::pair<std::string, plat::WParam>> expected;
  };
  const Case cases[] = {
      {"Mes Images", 0x2E, false, false, {{"view", 2033}}},
      {"", 0x2E, false, false, {{"view", 2032}}},
      {"phone", 0x2E, false, false, {}},
      {"Mes Images", 'C', true, false, {{"view", 9}}},
      {"Mes Images", 'V', true, false, {{"view", 11}}},
      {"phone", 'V', true, false, {{"view", 11}}},
      {"", 'V', true, false, {}},
      {"Mes Images", 'L', true, true, {{"pane", 1011}}},
      {"Mes Images", 'R', true, true, {{"pane", 1012}}},
      {"Mes Sons", 'L', true, true, {}},
      {"Mes Sons", 0x0D, false, false, {{"pane", 1051}}},
      {"Mes Images", 0x6B, false, false, {{"pane", 1023}}},
      {"Mes Images", 0x6D, false, false, {{"pane", 1024}}},
      {"Mes Sons", 0x6B, false, false, {{"pane", 1004}}},
      {"Mes Sons", 0xBD, false, false, {{"pane", 1005}}},
      {"Mes Sons", 0xBD, false, true, {}},
      {"Mes Images", 0xBB, false, true, {{"pane", 1023}}},
      {"Mes Images", 0xBB, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.vk));
    const std::string folder = c.folder;
    CShellView* view = folder.empty()          ? Open(nullptr, 900, 700)
                       : folder == "phone"     ? Open(PhoneList(plat::Utf8ToWide(kPhone)), 900, 700)
                                               : Open(FolderList(plat::Utf8ToWide(kPhone), plat::Utf8ToWide(folder)), 900, 700);
    ASSERT_NE(view, nullptr);
    viewProc = plat::SetWindowProc(view->GetViewWindow(), [](plat::WindowHandle h, plat::MessageId m, plat::WParam w, plat::LParam l) {
      if (m == plat::WM_COMMAND) {
        commands->emplace_back("view", w);
        return plat::LResult(0);
      }
      return plat::CallWindowProc(viewProc, h, m, w, l);
    });
    paneProc = plat::SetWindowProc(view->Pane()->m_hPane, [](plat::WindowHandle h, plat::MessageId m, plat::WParam w, plat::LParam l) {
      if (m == plat::WM_COMMAND) {
        commands->emplace_back("pane", w);
        return plat::LResult(0);
      }
      return plat::CallWindowProc(paneProc, h, m, w, l);
    });
    seen.clear();
    kvshx::NSSetAsyncKeyState({c.ctrl, c.shift});
    (void)plat::SendMessage(view->ListWindow(), plat::WM_KEYDOWN, c.vk, 0);
    kvshx::NSSetAsyncKeyState({});
    // Enter also opens through the list's activation (posted, not pumped here).
    EXPECT_EQ(seen, c.expected);
    (void)plat::SetWindowProc(view->Pane()->m_hPane, paneProc);
    (void)plat::SetWindowProc(view->GetViewWindow(), viewProc);
    Close(view);
  }
  commands = nullptr;

  // Ctrl+A selects every object of a media folder (the pane hears of the
  // whole selection once), and nothing in a phone's folder list.
  CShellView* pictures = OpenPictures();
  ASSERT_NE(pictures, nullptr);
  RecordingListener listener;
  pictures->SetListener(&listener);
  kvshx::NSSetAsyncKeyState({true, false});
  (void)plat::SendMessage(pictures->ListWindow(), plat::WM_KEYDOWN, 'A', 0);
  kvshx::NSSetAsyncKeyState({});
  EXPECT_EQ(Selected(pictures->ListWindow()), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Focused(pictures->ListWindow()), 0);
  ASSERT_FALSE(listener.seen.empty());
  EXPECT_EQ(listener.seen.back().m_nCode, kvshx::kNotifyObjects);
  EXPECT_EQ(pictures->Pane()->m_ItemState[6], 3);
  pictures->SetListener(pictures->Pane());
  Close(pictures);
  CShellView* phone = Open(PhoneList(plat::Utf8ToWide(kPhone)), 900, 700);
  ASSERT_NE(phone, nullptr);
  Select(phone->ListWindow(), {0});
  kvshx::NSSetAsyncKeyState({true, false});
  (void)plat::SendMessage(phone->ListWindow(), plat::WM_KEYDOWN, 'A', 0);
  kvshx::NSSetAsyncKeyState({});
  EXPECT_EQ(Selected(phone->ListWindow()), (std::vector<int>{0}));
}

}  // namespace

namespace {

std::string EditText(plat::WindowHandle edit) {
  std::u16string text(100, u'\0');
  text.resize(std::size_t(plat::SendMessage(edit, plat::WM_GETTEXT, 100, reinterpret_cast<plat::LParam>(text.data()))));
  return U8(text);
}

// The rename's start: refused for an object not downloaded or marked to
// delete, and after a click on another column than the name; the edit
// shows the name without its extension and takes at most the phone's
// title length; a rename the commands refuse shows the old name again.
TEST_F(ViewListTest, TheLabelEditStart) {
  kvshxtest::ScriptedPhone titled{23, "MARVO", "M09 GPRS", "351234567890777", 12};
  AddConnectedPhone(kPhone, titled);
  AddObjects({{"O1", "vacances", ".jpg", 1, 0x8, 4}, {"O2", "nd", ".jpg", 2, 0x4, 2}, {"O3", "del", ".jpg", 3, 0x20, 4}});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  const plat::WindowHandle list = view->ListWindow();
  ASSERT_EQ(Column(list, 0), (std::vector<std::string>{"del.jpg", "nd.jpg", "vacances.jpg"}));
  const auto f2 = [&] { (void)plat::SendMessage(list, plat::WM_KEYDOWN, 0x71, 0); };
  const auto edit = [&] {
    return plat::WindowHandle{std::uint64_t(plat::SendMessage(list, kvshx::LVM_GETEDITCONTROL, 0, 0))};
  };
  for (int refused : {0, 1}) {
    Select(list, {refused});
    f2();
    EXPECT_FALSE(bool(edit())) << refused;
    EXPECT_FALSE(view->IsEditingLabel());
  }
  Select(list, {2});
  f2();
  ASSERT_TRUE(bool(edit()));
  EXPECT_TRUE(view->IsEditingLabel());
  EXPECT_EQ(EditText(edit()), "vacances");
  EXPECT_EQ(Text(list, 2, 0), "");  // the name is not shown under the edit
  EXPECT_EQ(view->MaxNameLength(), 12);
  // The name starts selected, as a label edit starts: End goes after it.
  const auto selection = [&] {
    std::uint32_t from = 0, to = 0;
    (void)plat::SendMessage(edit(), kvshx::EM_GETSEL, reinterpret_cast<plat::WParam>(&from),
                            reinterpret_cast<plat::LParam>(&to));
    return std::pair<std::uint32_t, std::uint32_t>(from, to);
  };
  const auto key = [&](plat::WParam vk, bool ctrl = false, bool shift = false) {
    kvshx::NSSetAsyncKeyState({ctrl, shift});
    (void)plat::SendMessage(edit(), plat::WM_KEYDOWN, vk, 0);
    kvshx::NSSetAsyncKeyState({});
  };
  const auto type = [&](std::u16string_view text) {
    for (char16_t c : text) (void)plat::SendMessage(edit(), plat::WM_CHAR, c, 0);
  };
  EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>(0, 8)));
  key(0x23);  // End
  type(u"_ete_2006");
  EXPECT_EQ(EditText(edit()), "vacances_ete");
  Screenshot(view->GetViewWindow(), "view_list_label_edit");
  // The editing keys: Ctrl+A selects the whole name, typing replaces it;
  // Home, Shift+Right, Delete; Left and Backspace.
  key('A', true);
  EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>(0, 12)));
  type(u"plage");
  EXPECT_EQ(EditText(edit()), "plage");
  key(0x24);                // Home
  key(0x27, false, true);   // Shift+Right: "p" selected
  key(0x2E);                // Delete
  EXPECT_EQ(EditText(edit()), "lage");
  key(0x23);
  key(0x25);                // Left
  (void)plat::SendMessage(edit(), plat::WM_CHAR, 0x08, 0);  // Backspace
  EXPECT_EQ(EditText(edit()), "lae");
  EXPECT_EQ(selection(), (std::pair<std::uint32_t, std::uint32_t>(2, 2)));
  // Escape: no new name, the old one comes back.
  (void)plat::SendMessage(edit(), plat::WM_KEYDOWN, 0x1B, 0);
  plat::ui::PumpWaitingMessages();
  EXPECT_FALSE(bool(edit()));
  EXPECT_FALSE(view->IsEditingLabel());
  EXPECT_EQ(Text(list, 2, 0), "vacances.jpg");

  // After a click the pointer must be over the name: a click on the size
  // column of the selected object starts none, one on its name does.
  const plat::WindowRect row = kvshx::ListViewRowRect(list, 2);
  const auto click = [&](int x) {
    const plat::LParam at = plat::LParam(((row.top + 2) << 16) | x);
    (void)plat::SendMessage(list, plat::WM_LBUTTONDOWN, 1, at);
    (void)plat::SendMessage(list, plat::WM_LBUTTONUP, 0, at);
  };
  click(200);
  (void)plat::SendMessage(list, kvshx::LVM_EDITLABELW, 2, 0);
  EXPECT_FALSE(bool(edit()));
  click(60);
  (void)plat::SendMessage(list, kvshx::LVM_EDITLABELW, 2, 0);
  EXPECT_TRUE(bool(edit()));
  EXPECT_EQ(EditText(edit()), "vacances");
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Displaying and sorting objects whose states the texts do not know leaves
// them as the cache has them: the phone's file is the same to the byte.
TEST_F(ViewListTest, DisplayingUnknownStatesLeavesTheDeviceFileAsItWas) {
  AddConnectedPhone(kPhone);
  AddObjects({{"O1", "zero", ".jpg", 1, 0, 0}, {"O2", "odd", ".jpg", 2, 0x40, 3}, {"O3", "known", ".jpg", 3, 0x8, 4}});
  kvcache::ICacheDevice* device = Device();
  ASSERT_TRUE(device->UpdateConfig());
  std::filesystem::path file;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataRoot()))
    if (entry.path().filename() == device->get_ConfigFileName()) file = entry.path();
  const std::string before = FileBytes(file);
  ASSERT_FALSE(before.empty()) << file;
  const std::filesystem::path kept = dataRoot() / "device-before.xml";
  std::filesystem::copy_file(file, kept);
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Column(view->ListWindow(), 3), (std::vector<std::string>{"Synchronisé:4", "Inconnu:3", "Inconnu:0"}));
  EXPECT_EQ(Column(view->ListWindow(), 4), (std::vector<std::string>{"Téléchargé:8", "Inconnu:64", "Inconnu:0"}));
  (void)kvshx::NSRenderWindow(view->GetViewWindow());
  for (int x : {340, 340, 500, 500}) ClickHeader(view->ListWindow(), x);
  Close(view);
  ASSERT_TRUE(device->UpdateConfig());
  EXPECT_EQ(FileBytes(file), before);
  EXPECT_EQ(nuvtest::RunOracle({"/usr/bin/cmp", kept.string(), file.string()}, dataRoot()).exitCode, 0);
}

// A connected phone never synchronised in the view's category is asked
// about once its view is open; one synchronised before, or one that is
// not connected, is not.
TEST_F(ViewListTest, AViewOfAPhoneNeverSynchronisedAsksToSynchronise) {
  AddConnectedPhone(kPhone, kvshxtest::kViewPhone, true);
  kvshxtest::ScriptedPhone away{22, "MARVO", "M09 GPRS", "351234567890999", 3, false};
  AddConnectedPhone("Absent", away, true);
  ASSERT_TRUE(Device()->PutLastSyncDate(2, 1165000000));
  static int asked = 0;
  static plat::WindowProc previous;
  struct Case {
    const char* phone;
    const char16_t* folder;
    int asked;
  };
  const Case cases[] = {{kPhone, u"Mes Images", 1}, {kPhone, u"Mes Sons", 0}, {"Absent", u"Mes Images", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + " " + U8(c.folder));
    asked = 0;
    plat::ComPtr<plat::IShellView> shellView = ViewOf(FolderList(plat::Utf8ToWide(c.phone), c.folder));
    ASSERT_TRUE(shellView);
    plat::FOLDERSETTINGS settings;
    const plat::ShellRect rect{0, 0, 800, 600};
    plat::WindowHandle hwnd;
    ASSERT_EQ(shellView->CreateViewWindow(nullptr, &settings, browser_.Get(), &rect, &hwnd), plat::S_OK);
    // The question is posted: it is caught before its dialog would open.
    previous = plat::SetWindowProc(hwnd, [](plat::WindowHandle h, plat::MessageId m, plat::WParam w, plat::LParam l) {
      if (m == kvshx::WM_SV_ASK_SYNC) return plat::LResult(++asked);
      return plat::CallWindowProc(previous, h, m, w, l);
    });
    plat::ui::PumpWaitingMessages();
    EXPECT_EQ(asked, c.asked);
    (void)plat::SetWindowProc(hwnd, previous);
    EXPECT_EQ(shellView->DestroyViewWindow(), plat::S_OK);
  }
}

}  // namespace

namespace {

// A divider dragged in the header: the column's new width, kept in the
// settings of the view's kind; double-clicked: the column's default width
// back, not kept.
TEST_F(ViewListTest, DividersOfTheHeader) {
  AddConnectedPhone(kPhone);
  AddObjects({{"O1", "a", ".jpg", 1}});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  const plat::WindowHandle list = view->ListWindow();
  const plat::WindowHandle header{std::uint64_t(plat::SendMessage(list, kvshx::LVM_GETHEADER, 0, 0))};
  // The divider after the size column stands at 160 + 80.
  (void)plat::SendMessage(header, plat::WM_LBUTTONDOWN, 1, plat::LParam((5 << 16) | 240));
  (void)plat::SendMessage(header, plat::WM_MOUSEMOVE, 1, plat::LParam((5 << 16) | 270));
  (void)plat::SendMessage(header, plat::WM_LBUTTONUP, 0, plat::LParam((5 << 16) | 270));
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(Widths(list, 5), (std::vector<int>{160, 110, 80, 160, 120}));
  kvshx::CViewSettings settings;
  ASSERT_TRUE(context_->GetViewSettings(kvshx::PANE_PICTURES, &settings));
  EXPECT_EQ(settings.m_nColumnWidths[1], 110);
  // The sort did not change: a divider is no title.
  EXPECT_EQ(view->SortState().column, 0);
  (void)plat::SendMessage(header, plat::WM_LBUTTONDBLCLK, 1, plat::LParam((5 << 16) | 270));
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(Widths(list, 5), (std::vector<int>{160, 80, 80, 160, 120}));
  ASSERT_TRUE(context_->GetViewSettings(kvshx::PANE_PICTURES, &settings));
  EXPECT_EQ(settings.m_nColumnWidths[1], 110);
}

// The phones' update at the end of a synchronisation unlocks the views,
// also when the phone went away meanwhile; one from detection refills the
// list, so a phone's new state shows.
TEST_F(ViewListTest, ThePhonesUpdate) {
  AddConnectedPhone(kPhone);
  CShellView* root = Open(nullptr, 900, 700);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Text(root->ListWindow(), 0, 2), "Le mobile est connecté et en service.");
  CShellView* pictures = OpenPictures();
  ASSERT_NE(pictures, nullptr);
  (void)plat::SendMessage(pictures->GetViewWindow(), kvshx::MSG_NOTIFY_DISABLE_SHELLVIEW, 0, 0);
  ASSERT_TRUE(pictures->IsLocked());
  // Another program takes the phone: the root's row says so after the
  // update, which refills the list under the wait cursor.
  static std::vector<plat::ui::CursorShape> cursors;
  static plat::WindowProc listProc;
  cursors.clear();
  listProc = plat::SetWindowProc(root->ListWindow(), [](plat::WindowHandle h, plat::MessageId m, plat::WParam w, plat::LParam l) {
    if (m == kvshx::LVM_DELETEALLITEMS) cursors.push_back(plat::ui::GetCursor());
    return plat::CallWindowProc(listProc, h, m, w, l);
  });
  const plat::ui::CursorShape before = plat::ui::GetCursor();
  ReportAndWait(kvshx::kDeviceBusyInUse, kvshxtest::kViewPhone.devRef, kvshxtest::kViewPhone.serial);
  plat::ui::PumpWaitingMessages();
  (void)plat::SetWindowProc(root->ListWindow(), listProc);
  EXPECT_EQ(Text(root->ListWindow(), 0, 2), "Le mobile est occupé par une autre application.");
  EXPECT_EQ(cursors, (std::vector<plat::ui::CursorShape>{plat::ui::CursorShape::Wait}));
  EXPECT_EQ(plat::ui::GetCursor(), before);
  // It goes away; the synchronisation's end still unlocks the view.
  phones_.SetConnected(kvshxtest::kViewPhone.devRef, false);
  ReportAndWait(kvshx::kDeviceLost, kvshxtest::kViewPhone.devRef, kvshxtest::kViewPhone.serial);
  (void)plat::SendMessage(pictures->GetViewWindow(), kvshx::WM_SV_UPDATE_MOBILES, 1, kvshx::kMobileStateChanged);
  plat::ui::PumpWaitingMessages();
  EXPECT_FALSE(pictures->IsLocked());
}

// A phone's row that turns connected is repainted on the screen by the
// update itself, without a click: the view shown in a browser window on
// the screen, the row's pixels there before and after the phone is
// detected, against the row as the view paints it now. Keys typed on the
// screen reach the list of that view.
TEST_F(ViewListTest, APhoneThatTurnsConnectedIsRepaintedOnTheScreen) {
  kvshxtest::ScriptedPhone away = kvshxtest::kViewPhone;
  away.connected = false;
  AddConnectedPhone(kPhone, away);
  kvshxtest::ScriptedPhone other{22, "MARVO", "M09 GPRS", "351234567890999", 3, false};
  AddConnectedPhone("Autre", other);
  QWidget window;
  window.resize(900, 700);
  plat::ui::Window host(&window);
  browser_ = plat::ComPtr<kvshxtest::TestBrowser>::Adopt(new kvshxtest::TestBrowser(host.GetSafeHwnd()));
  window.show();
  CShellView* root = Open(nullptr, 900, 700);
  ASSERT_NE(root, nullptr);
  // The view goes before the window that holds its widget, also when a check stops the test.
  const std::unique_ptr<CShellView, std::function<void(CShellView*)>> closeFirst(root, [this](CShellView* view) {
    Close(view);
  });
  const plat::WindowHandle list = root->ListWindow();
  ASSERT_EQ(Column(list, 0), (std::vector<std::string>{"Autre", "Mon M09"}));
  ASSERT_EQ(Text(list, 1, 2), "Le mobile est déconnecté ou hors service.");
  const QImage before = ViewListRow(ViewListScreen(window), root->GetViewWindow(), list, 1);
  ASSERT_EQ(before, ViewListRow(kvshx::NSRenderWindow(root->GetViewWindow()).convertToFormat(QImage::Format_RGB32),
                                root->GetViewWindow(), list, 1))
      << "the screen shows the list as opened";
  SaveViewListScreen(window, "view_list_screen_away");

  phones_.SetConnected(away.devRef, true);
  ReportAndWait(kvshx::kDeviceDetected, away.devRef, away.serial);
  ASSERT_EQ(Text(list, 1, 2), "Le mobile est connecté et en service.");
  const QImage after = ViewListRow(ViewListScreen(window), root->GetViewWindow(), list, 1);
  const QImage painted = ViewListRow(kvshx::NSRenderWindow(root->GetViewWindow()).convertToFormat(QImage::Format_RGB32),
                                     root->GetViewWindow(), list, 1);
  EXPECT_NE(painted, before) << "the two states look different";
  EXPECT_EQ(after, painted) << "the screen shows the phone connected";
  SaveViewListScreen(window, "view_list_screen_connected");

  // Down typed on the screen moves the list's selection from the first phone.
  Select(list, {0});
  (void)ViewListScreen(window);
  auto* surface = window.findChild<kvshx::CNSSurfaceWidget*>();
  ASSERT_NE(surface, nullptr);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(surface, &down);
  EXPECT_EQ(Selected(list), (std::vector<int>{1}));
}

}  // namespace

namespace {

// The list's context menus: a right click on the objects shows theirs,
// the Apps key too, nothing while a synchronisation runs; on the root the
// phones' menu for one selected phone.
TEST_F(ViewListTest, ContextMenusOfTheList) {
  AddConnectedPhone(kPhone);
  AddObjects({{"O1", "a", ".jpg", 1}});
  std::vector<int> shown;
  (void)CShellView::SetMenuTracker([&](plat::ui::Menu& menu, plat::WindowHandle, int, int) -> std::uint32_t {
    shown.push_back(menu.GetMenuItemCount());
    return 0;
  });
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  const plat::WindowHandle list = view->ListWindow();
  const plat::WindowRect row = kvshx::ListViewRowRect(list, 0);
  const plat::LParam at = plat::LParam(((row.top + 2) << 16) | 40);
  (void)plat::SendMessage(list, plat::WM_RBUTTONDOWN, 2, at);
  (void)plat::SendMessage(list, plat::WM_RBUTTONUP, 0, at);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(Selected(list), (std::vector<int>{0}));
  (void)plat::SendMessage(list, plat::WM_KEYDOWN, 0x5D, 0);
  EXPECT_EQ(shown.size(), 2u);
  context_->put_SynchroRunning(true);
  (void)plat::SendMessage(list, plat::WM_RBUTTONDOWN, 2, at);
  (void)plat::SendMessage(list, plat::WM_RBUTTONUP, 0, at);
  context_->put_SynchroRunning(false);
  EXPECT_EQ(shown.size(), 2u);
  Close(view);
  CShellView* root = Open(nullptr, 900, 700);
  ASSERT_NE(root, nullptr);
  Select(root->ListWindow(), {0});
  (void)plat::SendMessage(root->ListWindow(), plat::WM_KEYDOWN, 0x5D, 0);
  EXPECT_EQ(shown.size(), 3u);
}

}  // namespace

namespace {

// The list's context menus open where the pointer is on the screen: the
// view shown in a browser window placed away from the screen's corner, a
// right click at a point of the list gives the menu that point on the
// screen (the list's screen origin plus the point), the Apps key the
// list's origin plus (50, 20); and the real popup stands there. (The
// phones' menu of the root goes the same way as the objects' menu.)
TEST_F(ViewListTest, TheListsContextMenuOpensAtTheScreenPoint) {
  AddConnectedPhone(kPhone);
  const QPoint place(140, 90);
  QWidget window;
  window.setGeometry(QRect(place, QSize(700, 500)));  // the client area, inside any frame
  plat::ui::Window host(&window);
  browser_ = plat::ComPtr<kvshxtest::TestBrowser>::Adopt(new kvshxtest::TestBrowser(host.GetSafeHwnd()));
  window.show();
  (void)ViewListScreen(window);
  ASSERT_EQ(window.mapToGlobal(QPoint(0, 0)), place) << "the browser's window stands where it was put";
  CShellView* view = Open(nullptr, 700, 500);
  ASSERT_NE(view, nullptr);
  const std::unique_ptr<CShellView, std::function<void(CShellView*)>> closeFirst(view, [this](CShellView* shown) {
    Close(shown);
  });
  (void)ViewListScreen(window);
  const plat::WindowHandle list = view->ListWindow();
  plat::WindowRect viewRect, listRect;
  ASSERT_TRUE(plat::GetWindowRect(view->GetViewWindow(), viewRect));
  ASSERT_TRUE(plat::GetWindowRect(list, listRect));
  // The view's tree fills the browser's window.
  const QPoint listOrigin = place + QPoint(listRect.left - viewRect.left, listRect.top - viewRect.top);
  ASSERT_NE(listOrigin, QPoint(0, 0));

  std::vector<QPoint> shown;
  (void)CShellView::SetMenuTracker([&](plat::ui::Menu&, plat::WindowHandle, int x, int y) -> std::uint32_t {
    shown.emplace_back(x, y);
    return 0;
  });
  const plat::WindowRect row = kvshx::ListViewRowRect(list, 0);
  const QPoint click(40, row.top + 2);
  const plat::LParam at = plat::LParam((click.y() << 16) | click.x());
  (void)plat::SendMessage(list, plat::WM_RBUTTONDOWN, 2, at);
  (void)plat::SendMessage(list, plat::WM_RBUTTONUP, 0, at);
  ASSERT_EQ(Selected(list), (std::vector<int>{0}));
  (void)plat::SendMessage(list, plat::WM_KEYDOWN, 0x5D, 0);
  EXPECT_EQ(shown, (std::vector<QPoint>{listOrigin + click, listOrigin + QPoint(50, 20)}));

  // Without the tracker the menu's own popup opens, at that point.
  (void)CShellView::SetMenuTracker({});
  QPoint opened(-1, -1);
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    plat::ui::PopupMenuWidget* popup = plat::ui::PopupMenuWidget::Active();
    if (popup == nullptr) return;
    opened = popup->geometry().topLeft();
    watch.stop();
    popup->Dismiss();
  });
  watch.start();
  (void)plat::SendMessage(list, plat::WM_RBUTTONDOWN, 2, at);
  (void)plat::SendMessage(list, plat::WM_RBUTTONUP, 0, at);
  watch.stop();
  EXPECT_EQ(opened, listOrigin + click);
}

}  // namespace

namespace {

// A drag from the list: the pane's skip request is used up by the next
// drag, which starts none; unsaved changes that cannot be saved (the
// picture pane has no picture open) stop it too; otherwise it may start.
TEST_F(ViewListTest, TheDragAsksThePaneFirst) {
  nuvtest::UiDriver ui_;
  AddConnectedPhone(kPhone);
  AddObjects({{"O1", "a", ".jpg", 1}});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  kvshx::CPreviewBase* pane = view->Pane();
  ASSERT_NE(pane, nullptr);
  struct Case {
    int skip, unsaved;
    bool allowed;
    int skipAfter, unsavedAfter;
  };
  const Case cases[] = {{1, 0, false, 0, 0}, {1, 1, false, 0, 1}, {0, 1, false, 0, 1}, {0, 0, true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skip) + " " + std::to_string(c.unsaved));
    pane->m_bSkipDrag = c.skip;
    pane->m_bUnsavedChanges = c.unsaved;
    // The failed save says so (answered OK) before the drag is given up.
    const bool saving = c.skip == 0 && c.unsaved != 0;
    const std::size_t boxes = ui_.MessageBoxes().size();
    if (saving) ui_.AnswerNextMessageBox(plat::ui::IDOK);
    EXPECT_EQ(view->PaneAllowsDrag(), c.allowed);
    EXPECT_EQ(ui_.MessageBoxes().size(), boxes + (saving ? 1 : 0));
    EXPECT_EQ(pane->m_bSkipDrag, c.skipAfter);
    EXPECT_EQ(pane->m_bUnsavedChanges, c.unsavedAfter);
  }
  // Through the list's notification: the skip request is used up there.
  Select(view->ListWindow(), {0});
  pane->m_bSkipDrag = 1;
  pane->m_bUnsavedChanges = 0;
  kvshx::NMLISTVIEW drag{};
  drag.hdr.hwndFrom = view->ListWindow();
  drag.hdr.code = kvshx::LVN_BEGINDRAG;
  drag.iItem = 0;
  (void)plat::SendMessage(view->GetViewWindow(), plat::WM_NOTIFY, 0, reinterpret_cast<plat::LParam>(&drag));
  EXPECT_EQ(pane->m_bSkipDrag, 0);
  EXPECT_EQ(Selected(view->ListWindow()), (std::vector<int>{0}));
  // The changes whose save failed are still pending: closing asks again ("Non").
  (void)ui_.RunModal(
      [&] {
        Close(view);
        return 0;
      },
      [&] { ui_.Click(plat::ui::IDCANCEL); });
}

}  // namespace

namespace {

// Ctrl+S in a media folder asks the pane to save only when it has changes
// (posted to the pane window); a phone whose record gives no title length
// renames with at most 30 characters.
TEST_F(ViewListTest, CtrlSAndTheDefaultRenameLimit) {
  kvshxtest::ScriptedPhone untitled{24, "MARVO", "M09 GPRS", "351234567890555", 0};
  AddConnectedPhone(kPhone, untitled);
  AddObjects({{"O1", "vacances", ".jpg", 1, 0x8, 4}});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  static int saves = 0;
  static plat::WindowProc paneProc;
  saves = 0;
  paneProc = plat::SetWindowProc(view->Pane()->m_hPane, [](plat::WindowHandle h, plat::MessageId m, plat::WParam w, plat::LParam l) {
    if (m == kvshx::kPaneSaveMessage) {
      ++saves;
      return plat::LResult(0);
    }
    return plat::CallWindowProc(paneProc, h, m, w, l);
  });
  for (int unsaved : {0, 1}) {
    view->Pane()->m_bUnsavedChanges = unsaved;
    kvshx::NSSetAsyncKeyState({true, false});
    (void)plat::SendMessage(view->ListWindow(), plat::WM_KEYDOWN, 'S', 0);
    kvshx::NSSetAsyncKeyState({});
    plat::ui::PumpWaitingMessages();
    EXPECT_EQ(saves, unsaved) << unsaved;
  }
  view->Pane()->m_bUnsavedChanges = 0;
  (void)plat::SetWindowProc(view->Pane()->m_hPane, paneProc);

  const plat::WindowHandle list = view->ListWindow();
  Select(list, {0});
  (void)plat::SendMessage(list, plat::WM_KEYDOWN, 0x71, 0);
  const plat::WindowHandle edit{std::uint64_t(plat::SendMessage(list, kvshx::LVM_GETEDITCONTROL, 0, 0))};
  ASSERT_TRUE(bool(edit));
  EXPECT_EQ(view->MaxNameLength(), 30);
  (void)plat::SendMessage(edit, plat::WM_KEYDOWN, 0x23, 0);  // End: after the name, selected at the start
  for (char16_t c : std::u16string(u"_au_bord_de_la_mer_2006_x")) (void)plat::SendMessage(edit, plat::WM_CHAR, c, 0);
  EXPECT_EQ(EditText(edit), "vacances_au_bord_de_la_mer_200");
  (void)plat::SendMessage(edit, plat::WM_KEYDOWN, 0x1B, 0);
  plat::ui::PumpWaitingMessages();
}

}  // namespace
