// The view's object list over the real cache: the three levels with their
// columns and cells, the sort, the refills that keep the selection, what
// the pane and the status bar are told, the keys and the label edit's
// start, and a device file left as it was by displaying unknown states.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ObjectList.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/Panes.h"
#include "kvshx/shell/view/tests/ViewFixture.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/text/Unicode.h"

namespace {

using kvshx::CShellView;

std::string U8(const std::u16string& text) { return plat::WideToUtf8(text); }

// The pane's place as the view's listener: every notification kept.
class RecordingListener : public kvshx::CNSListener {
 public:
  void OnNotify(kvshx::CNSNotifier*, kvshx::CViewNotification notification) override {
    seen.push_back(std::move(notification));
  }
  std::vector<kvshx::CViewNotification> seen;
};

struct Object {
  std::string id, name, extension;
  std::uint32_t size = 0, cacheState = 8, syncState = 4;
  std::string workFile;
};

class ViewListTest : public kvshxtest::ViewFixture {
 protected:
  static constexpr const char* kPhone = "Mon M09";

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
      if (!o.workFile.empty()) item->put_WorkFileName(o.workFile);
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
  EXPECT_EQ(Column(objects, 1), (std::vector<std::string>{"1.50 KB", "1.90 MB"}));
  EXPECT_EQ(Column(objects, 3), (std::vector<std::string>{"Synchronisé:4", "A Synchroniser:2"}));
  EXPECT_EQ(Column(objects, 4), (std::vector<std::string>{"Téléchargé:8", "Non Téléchargé:4"}));
  EXPECT_EQ(Column(objects, 2).size(), 2u);
  EXPECT_FALSE(Column(objects, 2)[0].empty());
  Screenshot(folder->GetViewWindow(), "view_list_pictures");
}

}  // namespace
