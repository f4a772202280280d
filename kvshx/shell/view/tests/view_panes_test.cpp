// The panes of the view and what they show: the info panel's remove button
// following the list's selection (never with two views), the phone panel's
// name and identity from the detected record, the side panel's buttons,
// and screenshots of the root, a phone and a category folder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ObjectItem.h"
#include "platform/text/Unicode.h"
#include <QImage>
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/shell/view/Panes.h"
#include "kvshx/shell/view/ViewMessages.h"
#include "platform/ui/Menu.h"
#include "kvshx/shell/view/tests/ViewFixture.h"

namespace {

using kvshx::CShellView;

class ViewPanesTest : public kvshxtest::ViewFixture {
 protected:
  // A row of the list, as the list code inserts one.
  static void AddRow(plat::WindowHandle list, const std::u16string& text) {
    kvshx::LVITEMW item;
    item.mask = kvshx::LVIF_TEXT;
    item.iItem = int(plat::SendMessage(list, kvshx::LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<char16_t*>(text.c_str());
    ASSERT_GE(plat::SendMessage(list, kvshx::LVM_INSERTITEMW, 0, reinterpret_cast<plat::LParam>(&item)), 0);
  }
  static void AddColumn(plat::WindowHandle list, const std::u16string& text, int width) {
    kvshx::LVCOLUMNW column;
    column.cx = width;
    column.pszText = text.c_str();
    (void)plat::SendMessage(list, kvshx::LVM_INSERTCOLUMNW, 9, reinterpret_cast<plat::LParam>(&column));
  }
  static void Select(plat::WindowHandle list, int row, bool selected) {
    kvshx::LVITEMW item;
    item.stateMask = kvshx::LVIS_SELECTED;
    item.state = selected ? kvshx::LVIS_SELECTED : 0;
    (void)plat::SendMessage(list, kvshx::LVM_SETITEMSTATE, plat::WParam(row), reinterpret_cast<plat::LParam>(&item));
  }
  static kvshx::CViewNotification Selection(std::uint32_t code, const std::u16string& phone) {
    kvshx::CViewNotification n;
    n.m_nCode = code;
    n.m_Texts[4] = phone;
    return n;
  }
};

TEST_F(ViewPanesTest, RemoveButtonFollowsTheSelectionWithOneViewOnly) {
  AddConnectedPhone("Mon M09");
  CShellView* view = Open(nullptr, 800, 600);
  ASSERT_NE(view, nullptr);
  auto* infos = dynamic_cast<kvshx::CInfos*>(view->Pane());
  ASSERT_NE(infos, nullptr);
  kvshx::CNSButton& remove = infos->Button(1);
  // The list's first phone is selected at creation.
  EXPECT_TRUE(plat::IsWindowEnabled(remove.m_hWnd));
  EXPECT_TRUE(plat::IsWindowEnabled(infos->Button(0).m_hWnd));
  EXPECT_TRUE(plat::IsWindowEnabled(infos->Button(2).m_hWnd));
  // The panel keeps its 320 pixels.
  EXPECT_EQ(Placement(infos->m_hPane).height(), kvshx::kInfoPaneHeight);
  // Each button stands on its piece of the panel's gradient: opaque, the
  // panel's colour where it stands (top blue, lighter further down).
  for (int b = 0; b < 3; ++b) {
    const kvshx::CNSButton& button = infos->Button(b);
    if (!button.m_pBackCrop) continue;
    const std::uint32_t top = button.m_pBackCrop->PixelArgb(0, 0);
    EXPECT_EQ(top >> 24, 0xFFu) << "button " << b;
    EXPECT_GT(top & 0xFFu, 0x80u) << "button " << b << ": blue";
  }

  struct Step {
    const char* what;
    std::uint32_t code;
    std::u16string phone;
    bool enabled;
  };
  const Step steps[] = {
      {"a phone selected", 1, u"Mon M09", true},
      {"nothing selected", 8, u"", false},
      {"a phone opened", 7, u"Mon M09", true},
      {"a selection without a phone", 1, u"", false},
      {"another code", 3, u"Mon M09", false},
  };
  // The phone menu's "Supprimer un mobile" (2032) follows the same selection.
  const auto removeOffered = [&] {
    bool offered = false;
    const CShellView::MenuTracker previous =
        CShellView::SetMenuTracker([&](plat::ui::Menu& menu, plat::WindowHandle, int, int) -> std::uint32_t {
          offered = (menu.GetMenuState(kvshx::kCmdRemoveMobile, plat::ui::MF_BYCOMMAND) & plat::ui::MF_GRAYED) == 0;
          return 0;
        });
    (void)view->ShowContextMenu(view->GetViewWindow(), 0, 0, 0);
    (void)CShellView::SetMenuTracker(previous);
    return offered;
  };
  for (const Step& s : steps) {
    view->Notify(Selection(s.code, s.phone));
    EXPECT_EQ(plat::IsWindowEnabled(remove.m_hWnd), s.enabled) << s.what;
    EXPECT_EQ(infos->m_bRemovePhone, s.enabled ? 1 : 0) << s.what;
    EXPECT_EQ(removeOffered(), s.enabled) << s.what;
  }
  EXPECT_EQ(infos->SelectedMobile(), u"Mon M09");
  // Several phones selected.
  view->Notify(Selection(1, u"Mon M09"));
  const std::int32_t several[7] = {0, 0, 0, 0, 0, 0, 2};
  infos->SetItemState(several);
  view->Notify(Selection(14, u""));
  EXPECT_FALSE(plat::IsWindowEnabled(remove.m_hWnd));

  // Painting follows the list: a selected row enables it, none disables it.
  ASSERT_EQ(plat::SendMessage(view->ListWindow(), kvshx::LVM_GETITEMCOUNT, 0, 0), 1);
  Select(view->ListWindow(), 0, true);
  (void)kvshx::NSRenderWindow(view->GetViewWindow());
  EXPECT_TRUE(plat::IsWindowEnabled(remove.m_hWnd));
  Screenshot(view->GetViewWindow(), "view_root");
  Select(view->ListWindow(), 0, false);
  (void)kvshx::NSRenderWindow(view->GetViewWindow());
  EXPECT_FALSE(plat::IsWindowEnabled(remove.m_hWnd));

  // A second view open: never enabled, whatever is selected.
  CShellView* second = Open(nullptr, 800, 600);
  ASSERT_NE(second, nullptr);
  view->Notify(Selection(1, u"Mon M09"));
  EXPECT_FALSE(plat::IsWindowEnabled(remove.m_hWnd));
  Select(view->ListWindow(), 0, true);
  (void)kvshx::NSRenderWindow(view->GetViewWindow());
  EXPECT_FALSE(plat::IsWindowEnabled(remove.m_hWnd));
  // The other view closed: the selection counts again.
  Close(second);
  (void)kvshx::NSRenderWindow(view->GetViewWindow());
  EXPECT_TRUE(plat::IsWindowEnabled(remove.m_hWnd));
}

// Rows of the shot, inside a label's columns between `top` and `bottom`,
// that hold text (dark pixels on the panel's blue gradient).
std::vector<int> ViewPanesInkRows(const QImage& shot, const kvshx::NSRectF& columns, int top, int bottom) {
  std::vector<int> rows;
  for (int y = top; y < bottom && y < shot.height(); ++y) {
    bool ink = false;
    for (int x = int(columns.x); x < int(columns.x + columns.width) && x < shot.width() && !ink; ++x)
      ink = shot.pixelColor(x, y).lightness() < 80;
    if (ink) rows.push_back(y);
  }
  return rows;
}

// Each title reads on its own line with its description under it: drawn
// alone, the title's text ends above the first line of the description's.
TEST_F(ViewPanesTest, InfoTitlesStandAboveTheirDescriptions) {
  CShellView* view = Open(nullptr, 800, 600);
  ASSERT_NE(view, nullptr);
  auto* infos = dynamic_cast<kvshx::CInfos*>(view->Pane());
  ASSERT_NE(infos, nullptr);
  const plat::WindowRect pane = Placement(infos->m_hPane);
  for (int row = 0; row < 3; ++row) {
    kvshx::CNSLabel& title = infos->Title(row);
    kvshx::CNSLabel& description = infos->Description(row);
    const std::u16string titleText(title.m_szText.data()), descriptionText(description.m_szText.data());
    ASSERT_FALSE(titleText.empty());
    ASSERT_FALSE(descriptionText.empty());
    kvshx::NSRectF columns = title.m_rcLayout;
    columns.x += float(pane.left);
    // The row reaches down to the next title (the panel's bottom after the last).
    const int top = pane.top + int(title.m_rcLayout.y);
    const int bottom = row < 2 ? pane.top + int(infos->Title(row + 1).m_rcLayout.y) : pane.bottom;

    description.SetText(u"");
    const std::vector<int> titleInk = ViewPanesInkRows(kvshx::NSRenderWindow(view->GetViewWindow()), columns, top, bottom);
    description.SetText(descriptionText);
    title.SetText(u"");
    const std::vector<int> descriptionInk =
        ViewPanesInkRows(kvshx::NSRenderWindow(view->GetViewWindow()), columns, top, bottom);
    title.SetText(titleText);

    ASSERT_FALSE(titleInk.empty()) << "row " << row;
    ASSERT_FALSE(descriptionInk.empty()) << "row " << row;
    EXPECT_LT(titleInk.back(), descriptionInk.front()) << "row " << row;
  }
  Screenshot(view->GetViewWindow(), "view_info_texts");
}

TEST_F(ViewPanesTest, InfoButtonsPostTheirCommandsToTheView) {
  CShellView* view = Open(nullptr, 800, 600);
  ASSERT_NE(view, nullptr);
  auto* infos = dynamic_cast<kvshx::CInfos*>(view->Pane());
  ASSERT_NE(infos, nullptr);
  std::vector<plat::WParam> commands;
  const plat::WindowProc previous = plat::SetWindowProc(
      view->GetViewWindow(), [&](plat::WindowHandle h, plat::MessageId m, plat::WParam w, plat::LParam l) -> plat::LResult {
        // Only noted: the commands themselves open the preferences and a question.
        if (m == plat::WM_COMMAND) {
          commands.push_back(w);
          return 0;
        }
        return CShellView::nameSpaceWndProc(h, m, w, l);
      });
  EXPECT_EQ(infos->OnRemoveMobile(nullptr), 1);
  EXPECT_EQ(infos->OnSettings(nullptr), 1);
  plat::ui::PumpWaitingMessages();
  (void)plat::SetWindowProc(view->GetViewWindow(), previous);
  EXPECT_EQ(commands, (std::vector<plat::WParam>{kvshx::kCmdRemoveMobile, kvshx::kCmdPreferences}));
  // Each button has its tooltip once the panel was sized.
  EXPECT_EQ(plat::WideToUtf8(infos->ToolTip().ToolText(infos->Button(0).m_hWnd)), "Afficher les mobiles détectés");
  EXPECT_EQ(plat::WideToUtf8(infos->ToolTip().ToolText(infos->Button(1).m_hWnd)), "Supprimer le mobile sélectionné");
  EXPECT_EQ(plat::WideToUtf8(infos->ToolTip().ToolText(infos->Button(2).m_hWnd)), "Réglages");
  // The descriptions name the product.
  EXPECT_NE(std::u16string(infos->Description(0).m_szText.data()).find(u"Dravinsel Multimedia"), std::u16string::npos);
}

TEST_F(ViewPanesTest, PhonePanelShowsTheNameAndTheDetectedIdentity) {
  struct Case {
    std::string screenName;
    float fontSize;
  };
  const Case cases[] = {{std::string(30, 'A'), 14.0f}, {std::string(31, 'B'), 9.0f}};
  std::uint32_t devRef = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenName.size());
    kvshxtest::ScriptedPhone phone{devRef, "MARVO", "M09 GPRS", "35123456789" + std::to_string(devRef) + "00", 3};
    ++devRef;
    AddConnectedPhone(c.screenName, phone);
    CShellView* view = Open(PhoneList(plat::Utf8ToWide(c.screenName)), 800, 600);
    ASSERT_NE(view, nullptr);
    auto* mobile = dynamic_cast<kvshx::CMobile*>(view->Pane());
    ASSERT_NE(mobile, nullptr);
    EXPECT_EQ(plat::WideToUtf8(std::u16string(mobile->NameLabel().m_szText.data())), c.screenName);
    EXPECT_EQ(mobile->NameLabel().m_fFontSize, c.fontSize);
    // The identity lines come from the detected record.
    EXPECT_EQ(plat::WideToUtf8(mobile->Manufacturer()), phone.manufacturer);
    EXPECT_EQ(plat::WideToUtf8(mobile->Model()), phone.model);
    EXPECT_EQ(plat::WideToUtf8(mobile->Imei()), phone.serial);
    EXPECT_EQ(Placement(mobile->m_hPane).height(), kvshx::kMobilePaneHeight);
    // The logo stays 5 pixels from the right edge whatever the width.
    for (int width : {800, 1000}) {
      (void)plat::SendMessage(view->GetViewWindow(), plat::WM_SIZE, 0, plat::LParam((600 << 16) | width));
      const plat::WindowRect logo = Placement(mobile->Logo().m_hWnd);
      EXPECT_EQ(Placement(mobile->m_hPane).width() - logo.right, 5) << width;
    }
    if (c.fontSize == 14.0f) Screenshot(view->GetViewWindow(), "view_phone");
    Close(view);
  }
  // A phone of the cache that is not connected: its record (made at the
  // start) gives the lines the cache holds.
  kvcache::ICacheDevice* device = nullptr;
  ASSERT_TRUE(CacheRoot()->AddDevice("351999999999999", "MARVO", "M12", "Absent", 0x0B, device));
  context_->LoadCacheDevices();
  CShellView* view = Open(PhoneList(u"Absent"), 800, 600);
  ASSERT_NE(view, nullptr);
  auto* mobile = dynamic_cast<kvshx::CMobile*>(view->Pane());
  ASSERT_NE(mobile, nullptr);
  EXPECT_EQ(plat::WideToUtf8(mobile->Manufacturer()), "MARVO");
  EXPECT_EQ(plat::WideToUtf8(mobile->Imei()), "351999999999999");
  // No phone picture: no side panel, the list starts at the left edge.
  EXPECT_FALSE(bool(view->SidePanel().m_hWnd));
  EXPECT_EQ(Placement(view->ListWindow()).left, 0);
}

TEST_F(ViewPanesTest, SynchronisationRequestOfThePhonePanel) {
  AddConnectedPhone("Mon M09");
  CShellView* view = Open(PhoneList(u"Mon M09"), 800, 600);
  ASSERT_NE(view, nullptr);
  std::vector<std::u16string> asked;
  bool starts = false;
  const auto previous = kvshx::CMobile::SetPhoneSynchronizer([&](std::u16string_view name) {
    asked.emplace_back(name);
    if (starts) kvshx::CAppDatas::GetInstance()->put_SynchroRunning(true);
    return starts;
  });
  // The side panel's button asks the view, which hands it to the phone panel.
  EXPECT_EQ(view->SidePanel().OnSyncClicked(nullptr), 1);
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"Mon M09"}));
  EXPECT_FALSE(context_->get_SynchroRunning());  // not started: the flag stays
  starts = true;
  EXPECT_EQ(view->SidePanel().OnSyncClicked(nullptr), 1);
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(context_->get_SynchroRunning());
  // While it runs the button asks nothing more.
  EXPECT_EQ(view->SidePanel().OnSyncClicked(nullptr), 0);
  (void)kvshx::CMobile::SetPhoneSynchronizer(previous);
  context_->put_SynchroRunning(false);
}

TEST_F(ViewPanesTest, CategoryFolderScreenshot) {
  AddConnectedPhone("Mon M09");
  CShellView* view = Open(FolderList(u"Mon M09", u"Mes Images"), 800, 600);
  ASSERT_NE(view, nullptr);
  AddColumn(view->ListWindow(), u"Fichier", 220);
  AddColumn(view->ListWindow(), u"Etat", 120);
  for (const char16_t* name : {u"Plage.jpg", u"Zèbre.png"}) AddRow(view->ListWindow(), name);
  EXPECT_EQ(plat::SendMessage(view->ListWindow(), kvshx::LVM_GETITEMCOUNT, 0, 0), 2);
  // The picture editor's phone-screen preview lies in the side panel over
  // the screen of the phone's picture, at the screen's size.
  auto* pictures = dynamic_cast<kvshx::CPictures*>(view->Pane());
  ASSERT_NE(pictures, nullptr);
  const plat::WindowHandle preview = pictures->GetPreviewWindow();
  ASSERT_TRUE(bool(preview));
  EXPECT_EQ(plat::GetClassName(preview), "Picture_Preview");
  EXPECT_EQ(plat::GetParent(preview), view->SidePanel().m_hWnd);
  plat::WindowRect place;
  ASSERT_TRUE(plat::GetWindowRect(preview, place));
  EXPECT_EQ(place.left, view->SidePanel().PaneImageLeft() + kScreenLeft);
  EXPECT_EQ(place.top, view->SidePanel().PaneImageTop() + kScreenTop);
  EXPECT_EQ(place.width(), kScreenWidth);
  EXPECT_EQ(place.height(), kScreenHeight);
  // A size asked of it keeps the screen's.
  plat::SendMessage(preview, plat::WM_SIZE, 0, (40 << 16) | 40);
  ASSERT_TRUE(plat::GetWindowRect(preview, place));
  EXPECT_EQ(place.width(), kScreenWidth);
  // Nothing open yet: the screen is black.
  const QImage shot = kvshx::NSRenderWindow(view->GetViewWindow());
  EXPECT_EQ(shot.pixel(place.left + kScreenWidth / 2, place.top + kScreenHeight / 2) & 0xFFFFFF, 0u);
  Screenshot(view->GetViewWindow(), "view_pictures");
}

// The view's selection of a cached picture reaches the picture editor: the
// picture on its canvas, the crop on the phone's screen in the side panel.
TEST_F(ViewPanesTest, APictureSelectedInThePicturesFolderShowsInTheEditorAndOnThePhonesScreen) {
  KvsFormatRecord jpeg{};
  jpeg.FormatId = 100;
  jpeg.Category = 1;
  std::strcpy(jpeg.Extension, ".JPG;.JPEG");
  jpeg.MaxBytes = 400000;
  jpeg.MaxWidth = 1280;
  jpeg.MaxHeight = 1024;
  jpeg.IsDefault = 1;
  jpeg.Convertible = 1;
  phones_.formats = {jpeg};  // the model takes JPEG pictures
  AddConnectedPhone("Mon M09");
  kvcache::ICacheDevice* device = nullptr;
  ASSERT_TRUE(CacheRoot()->GetDeviceByScreenName("Mon M09", device));
  kvcache::CObjectItem* item = nullptr;
  ASSERT_TRUE(device->AddObject("OBJ1", "Plage", ".jpg", 1, 1000, 0, item));
  // The cache keeps the repository's path in the desktop's form.
  const std::filesystem::path folder = kvshx::ShellPath(plat::Utf8ToWide(item->get_RepositoryFullPath()));
  const std::filesystem::path work = folder / item->get_WorkFileName();
  std::filesystem::create_directories(folder);
  QImage photo(320, 240, QImage::Format_RGB32);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) photo.setPixel(x, y, qRgb(x * 255 / 320, y * 255 / 240, 128));
  ASSERT_TRUE(photo.save(QString::fromStdString(work.string()), "JPG"));
  ASSERT_TRUE(device->UpdateConfig());

  CShellView* view = Open(FolderList(u"Mon M09", u"Mes Images"), 800, 600);
  ASSERT_NE(view, nullptr);
  auto* pictures = dynamic_cast<kvshx::CPictures*>(view->Pane());
  ASSERT_NE(pictures, nullptr);
  kvshx::CViewNotification select;
  select.m_nCode = 1;
  select.m_Texts = {plat::Utf8ToWide(work.string()),
                    plat::Utf8ToWide((folder / item->get_TransferedFileName()).string()),
                    plat::Utf8ToWide((folder / item->get_TransferedPreviewFileName()).string()),
                    u"OBJ1", u"Mon M09", u"Plage.jpg"};
  view->Notify(select);
  ASSERT_TRUE(pictures->IsPictureShown());
  EXPECT_EQ(pictures->GetPictureSizeText(), ": 320 x 240 ");
  const QImage shot = kvshx::NSRenderWindow(view->GetViewWindow());
  plat::WindowRect screen;
  ASSERT_TRUE(plat::GetWindowRect(pictures->GetPreviewWindow(), screen));
  const QRgb onPhone = shot.pixel(screen.left + kScreenWidth / 2, screen.top + kScreenHeight / 2) & 0xFFFFFF;
  EXPECT_NE(onPhone, 0u) << "the crop on the phone's screen";
  Screenshot(view->GetViewWindow(), "view_pictures_selected");
}

}  // namespace

namespace {

TEST_F(ViewPanesTest, MessagesThatClearTheSelectionTellThePane) {
  CShellView* view = Open(nullptr, 800, 600);
  ASSERT_NE(view, nullptr);
  auto* infos = dynamic_cast<kvshx::CInfos*>(view->Pane());
  ASSERT_NE(infos, nullptr);
  // Each clears the pane's item state and tells it that nothing is selected.
  for (plat::MessageId message : {kvshx::WM_SV_CLEAR_SELECTION, kvshx::WM_SV_REFRESH_LIST}) {
    view->Notify(Selection(1, u"Mon M09"));
    const std::int32_t one[7] = {0, 0, 1, 0, 0, 0, 1};
    infos->SetItemState(one);
    ASSERT_TRUE(plat::IsWindowEnabled(infos->Button(1).m_hWnd));
    (void)plat::PostMessage(view->GetViewWindow(), message, 1, 0);
    plat::ui::PumpWaitingMessages();
    EXPECT_FALSE(plat::IsWindowEnabled(infos->Button(1).m_hWnd)) << message;
    EXPECT_EQ(infos->m_ItemState[6], 0) << message;
  }
  // A refresh of a list that holds rows leaves the selection alone.
  AddConnectedPhone("Mon M09");
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_REFRESH_LIST, 0, 0);
  ASSERT_EQ(plat::SendMessage(view->ListWindow(), kvshx::LVM_GETITEMCOUNT, 0, 0), 1);
  view->Notify(Selection(1, u"Mon M09"));
  (void)plat::PostMessage(view->GetViewWindow(), kvshx::WM_SV_REFRESH_LIST, 1, 0);
  plat::ui::PumpWaitingMessages();
  EXPECT_TRUE(plat::IsWindowEnabled(infos->Button(1).m_hWnd));
}

}  // namespace

namespace {

// A folder with no media preview (here a phone neither detected nor in
// the cache) shows the blank pane: a modeless dialog of the empty template
// in the view's own tree, served by the keyboard filter while it lives,
// white where the view shows it.
TEST_F(ViewPanesTest, AFolderWithoutPreviewShowsTheBlankPaneDialog) {
  CShellView* view = Open(PhoneList(u"Inconnu"), 800, 600);
  ASSERT_NE(view, nullptr);
  auto* blank = dynamic_cast<kvshx::CBlankPane*>(view->Pane());
  ASSERT_NE(blank, nullptr);
  const plat::WindowHandle pane = blank->m_hPane;
  ASSERT_TRUE(bool(pane));
  EXPECT_EQ(blank->m_hWnd, pane) << "bound at its WM_INITDIALOG";
  EXPECT_EQ(plat::GetParent(pane), view->GetViewWindow());
  EXPECT_EQ(kvshx::CNSWindow::s_hCurrentDialog, pane);
  EXPECT_TRUE(kvshx::CNSWindow::s_bHookInstalled);
  // What a dialog does not handle gives 0.
  EXPECT_EQ(plat::SendMessage(pane, 0x0201, 0, 0), 0);
  const plat::WindowRect place = Placement(pane);
  ASSERT_GT(place.width(), 10);
  ASSERT_GT(place.height(), 10);
  const QImage shot = kvshx::NSRenderWindow(view->GetViewWindow());
  EXPECT_EQ(shot.pixel(place.left + place.width() / 2, place.top + place.height() / 2) & 0xFFFFFF, 0xFFFFFFu);
  Screenshot(view->GetViewWindow(), "view_blank_pane");
  Close(view);
  EXPECT_FALSE(plat::IsWindow(pane));
  EXPECT_FALSE(kvshx::CNSWindow::s_bHookInstalled) << "the filter goes with the dialog it served";
}

}  // namespace
