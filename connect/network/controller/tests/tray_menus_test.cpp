// The tray icon's menus: what the single-click, context and Properties
// menus hold (ids, texts, marks, greyed and removed items, popups, "< Empty
// >") for the profiles and shortcuts at hand, the icon's mouse on virtual
// time (a single click opens its menu only after the double-click time, a
// double click none, nothing while busy, the tip at most once a second and
// at each change of state),
// the icon menus' measures and frames drawn, and the skin popup's image
// numbers.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStyleHints>
#include <filesystem>
#include <string>
#include <vector>

#include "connect/app/records/ProfileRecord.h"
#include "connect/app/views/IconMenu.h"
#include "connect/network/MessagePump.h"
#include "connect/network/controller/tests/ControllerFixture.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Font.h"
#include "platform/ui/PopupMenuWidget.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/UiTypes.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs::controllertest {
namespace {

// The fields are set after InitProfile, so that nothing it fills in can undo the kind, the
// read-only flag or the name a test asks for.
CONNPROFILE TrayMenuProfile(const std::string& name, std::uint32_t kind, bool readOnly = false) {
  CONNPROFILE p{};
  InitProfile(p);
  p.dwType = kind;
  p.bReadOnly = readOnly ? 1 : 0;
  SetProfileText(p.szName, name);
  return p;
}

// Every shortcut gets the same sort key, so the name alone decides their order in a sorted list:
// Help, Phone manager, Tool.
SHORTCUTINFO TrayMenuShortCut(const char* name, std::uint32_t type, bool builtIn = false) {
  SHORTCUTINFO s{};
  s.dwType = type;
  s.bBuiltIn = builtIn ? 1 : 0;
  SetProfileText(s.szName, name);
  SetProfileText(s.szTarget, "/nonexistent/tool");
  s.nSortKey = 1000;
  return s;
}

// One line per item: "id text" ("*" checked, "~" greyed), "-" for a
// separator, "[title]" then the popup's lines indented.
void DumpMenu(const plat::ui::Menu& menu, const std::string& indent, std::vector<std::string>& lines) {
  // Null for a menu that is not a CIconMenu; its lines then keep the text GetMenuString gives.
  const auto* icons = dynamic_cast<const CIconMenu*>(&menu);
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    // Items are asked by position, since separators and popups have to be told apart before an id
    // is read.
    const unsigned state = menu.GetMenuState(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
    if ((state & plat::ui::MF_SEPARATOR) != 0) {
      lines.push_back(indent + "-");
      continue;
    }
    if (const plat::ui::Menu* sub = menu.GetSubMenu(i)) {
      lines.push_back(indent + "[" + menu.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION) + "]");
      // The two spaces added here for each level are what PopupLines and HoldsId use to tell a
      // popup's items from top-level ones.
      DumpMenu(*sub, indent + "  ", lines);
      continue;
    }
    const unsigned id = menu.GetMenuItemID(i);
    std::string text = menu.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
    // A CIconMenu keeps each item's text in its own record, so that text wins where a record
    // exists for the id.
    if (const CIconMenu::ItemRecord* record = icons != nullptr ? icons->RecordOf(id) : nullptr) text = record->text;
    std::string line = indent + std::to_string(id) + " " + text;
    // The marks are added in a fixed order: an item both checked and greyed ends in " * ~".
    if ((state & plat::ui::MF_CHECKED) != 0) line += " *";
    if ((state & plat::ui::MF_GRAYED) != 0) line += " ~";
    lines.push_back(line);
  }
}

std::vector<std::string> Dump(const plat::ui::Menu& menu) {
  std::vector<std::string> lines;
  DumpMenu(menu, "", lines);
  return lines;
}

// The lines of the popup titled `title` (without its own line).
std::vector<std::string> PopupLines(const std::vector<std::string>& lines, const std::string& title) {
  // The title has to match a whole top-level line, so the title of a nested popup, being indented,
  // is not found. With "[Modify a connection]" followed by "  14193 Office" the result is "14193
  // Office". A missing popup and one without items both give an empty list.
  std::vector<std::string> popup;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "[" + title + "]") continue;
    // The popup ends at the first line without indent. Two spaces are cut from each line, so a
    // popup inside this one keeps the rest of its indent.
    for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("  ", 0) == 0; ++j) popup.push_back(lines[j].substr(2));
    break;
  }
  return popup;
}

// The whole line has to match, marks included: "32773 Automatic start-up" is not found when the
// item is checked, because its line ends in " *".
bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Looks at top-level items only, as nested lines begin with spaces. The space after the number
// keeps an id from matching a longer one: 650 does not match "6501 Phone manager".
bool HoldsId(const std::vector<std::string>& lines, unsigned id) {
  const std::string prefix = std::to_string(id) + " ";
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class TrayMenusTest : public ControllerFixture {
 protected:
  void TearDown() override {
    // Windows go before their classes, and both before the base fixture, as in Win32 a class can't
    // be unregistered while a window of it exists.
    for (const plat::WindowHandle w : windows_) (void)plat::DestroyWindow(w);
    for (const std::string& name : classes_) plat::UnregisterClass(name);
    ControllerFixture::TearDown();
  }
  // Makes an application look as if it were running, by a window of its class. A failed
  // registration leaves this helper only: the calling test goes on, with nothing recorded for
  // TearDown.
  void RunningWindow(const std::string& windowClass) {
    ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{
        windowClass, [](plat::WindowHandle, plat::MessageId, plat::WParam, plat::LParam) { return plat::LResult{0}; },
        true}));
    classes_.push_back(windowClass);
    windows_.push_back(plat::CreateWindow(windowClass));
  }
  // Windows that TearDown still has to destroy. A test that destroys one itself must take it out
  // of here first.
  std::vector<plat::WindowHandle> windows_;
  std::vector<std::string> classes_;
};

TEST_F(TrayMenusTest, WithoutProfilesEveryListShowsEmptyAndNothingIsToClose) {
  app().Settings().speedConnexion = 0;
  // Dump copies the menu into strings, so the checks below don't depend on how long the menu
  // lives.
  const std::vector<std::string> context = Dump(*Controller().BuildContextMenu());
  for (const char* popup : {"Modify a connection", "Delete a connection", "Default connection", "Modify a shortcut",
                            "Delete a shortcut"}) {
    // The comparison covers the whole popup: the placeholder is its single item and carries no
    // mark, so it is not greyed.
    EXPECT_EQ(PopupLines(context, popup), (std::vector<std::string>{"32778 < Empty >"})) << popup;
  }
  // 32776 is the item that closes the application holding the line; no application runs here.
  EXPECT_FALSE(HoldsId(context, 32776));
  EXPECT_FALSE(HoldsId(context, 32847)) << "the clock item is never offered there";
  EXPECT_FALSE(HoldsId(context, 32895));
  EXPECT_FALSE(HoldsId(context, 32831)) << "no PCMCIA card";
  EXPECT_EQ(PopupLines(context, "Establishing a connection"),
            (std::vector<std::string>{"32820 &Reliable *", "32819 &Fast"}));
  EXPECT_EQ(PopupLines(context, "&NUV Connection Manager skin"),
            (std::vector<std::string>{"32839 Custom skin...", "32840 Default skin", "32838 Windows skin *"}));
  // With no shortcut or profile listed, their separators are gone too.
  EXPECT_EQ(Dump(*Controller().BuildTrayMenu()),
            (std::vector<std::string>{"32774 Create a new connection...", "32797 Create a new shortcut..."}));
}

TEST_F(TrayMenusTest, ProfilesAndShortcutsGoWhereTheirKindAllows) {
  app().AddProfile(TrayMenuProfile("Locked", kProfileGprs, true));
  app().AddProfile(TrayMenuProfile("Office", kProfileGsmData));
  // The default is an index into the profiles: 1 is Office, the second one added, and puts the
  // mark on 55853 below.
  app().Settings().defaultConn = 1;
  app().AddShortCut(TrayMenuShortCut("Help", 3));
  app().AddShortCut(TrayMenuShortCut("Phone manager", 2003 + 0x8000, true));
  app().AddShortCut(TrayMenuShortCut("Tool", 0));
  const std::vector<std::string> context = Dump(*Controller().BuildContextMenu());
  // The list is sorted first: the shortcuts by key then name.
  ASSERT_EQ(ProfileText(app().ShortCuts()[0].szName), "Help");
  // The id carries the profile's index in the full list: 14192 + 1 for Office. Locked, at index 0,
  // leaves a gap instead of moving the later ids down.
  EXPECT_EQ(PopupLines(context, "Modify a connection"), (std::vector<std::string>{"14193 Office"}))
      << "a read-only profile is not offered for changes";
  EXPECT_EQ(PopupLines(context, "Delete a connection"), (std::vector<std::string>{"22385 Office"}));
  // Choosing a default changes no profile, so the read-only one is listed here, at 55852 + 0.
  EXPECT_EQ(PopupLines(context, "Default connection"),
            (std::vector<std::string>{"55852 Locked", "55853 Office *"}));
  // Ids are 39268 plus the index in the sorted list. Phone manager at index 1 is left out, so
  // 39269 is skipped and Tool keeps 39270.
  EXPECT_EQ(PopupLines(context, "Modify a shortcut"), (std::vector<std::string>{"39268 Help", "39270 Tool"}))
      << "the built-in shortcut is never offered for changes; the help one is";
  EXPECT_EQ(PopupLines(context, "Delete a shortcut"), (std::vector<std::string>{"47460 Help", "47462 Tool"}));

  // The same indexes count from 6500 for shortcuts and from 6000 for profiles. Help at index 0 is
  // left out, so the shortcuts begin at 6501.
  EXPECT_EQ(Dump(*Controller().BuildTrayMenu()),
            (std::vector<std::string>{"6501 Phone manager", "6502 Tool", "-", "6000 Locked", "6001 Office", "-",
                                      "32774 Create a new connection...", "32797 Create a new shortcut..."}))
      << "no help shortcut in the click menu; the built-in one is there";
}

TEST_F(TrayMenusTest, TheCloseItemAndTheTipNameWhatHoldsTheLine) {
  EXPECT_EQ(Controller().GetActiveText(), "");
  RunningWindow("NUV_QUINDALE");
  CNUVLine line = ComLine(3);
  Record(line, "Velmoran", "VX-1");
  // The device name is read back from the application's line, so the expected text doesn't repeat
  // how the name is put together.
  const std::string device(app().GetLine().devName());
  EXPECT_EQ(Controller().GetActiveText(), "Running application : \"Fax\" (" + device + ")");
  // A device of a long name makes the close item the menu's longest.
  line.SetTypeAndName(nuvline::kTypeCom, "Velmoran VX-1 GPRS of the office");
  Record(line, "Velmoran", "VX-1");
  // Kept in a variable declared before the popup widget, so that the menu outlives the widget that
  // shows it.
  const std::unique_ptr<CIconMenu> menu = Controller().BuildTrayMenu();
  const std::vector<std::string> tray = Dump(*menu);
  EXPECT_TRUE(Holds(tray, "32776 Close \"Fax\" (Velmoran VX-1 GPRS of the office)")) << tray.back();

  // The item is the menu's longest: shown whole, its text drawn after the
  // icon and check-mark column within the popup's width.
  plat::ui::PopupMenuWidget popup(*menu, nullptr);
  // Stays -1 when the item is missing; the assertion after the loop then stops the test before
  // ItemRect gets a wrong position.
  int close = -1;
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    if (menu->GetMenuItemID(i) == 32776) close = i;
  }
  ASSERT_GE(close, 0);
  const plat::ui::Rect item = popup.ItemRect(close);
  const int textWidth = plat::ui::DefaultGuiFont().TextExtent(menu->RecordOf(32776)->text).cx;
  constexpr int kTextStart = 16 + 4;  // the strip's icon, then a gap
  // The text needs 20 pixels before it: one 280 pixels wide fits an item of at least 300.
  EXPECT_LE(item.left + kTextStart + textWidth, item.right) << item.right - item.left << " for " << textWidth;
}

// A tray of Linux tells no mouse move over the icon: the tip follows each
// change of state instead.
TEST_F(TrayMenusTest, TheTipFollowsEachChangeOfState) {
  EXPECT_EQ(Controller().GetTip(), "Access to mobile features");
  RunningWindow("NUV_QUINDALE");
  Record(ComLine(3), "Velmoran", "VX-1");
  const std::string device(app().GetLine().devName());
  // No mouse message is sent in this test, so the new tip can come only from the change of state.
  Controller().SetState(CGPRSUI::kStateBusy);
  EXPECT_EQ(Controller().GetTip(), "Running application : \"Fax\" (" + device + ")");
  (void)plat::DestroyWindow(windows_.back());
  // Already destroyed above, so TearDown must not find it here again.
  windows_.pop_back();
  Controller().SetState(CGPRSUI::kStateIdle);
  EXPECT_EQ(Controller().GetTip(), "Access to mobile features");
}

TEST_F(TrayMenusTest, ThePowerItemFollowsTheCardAndItsRadio) {
  struct Case {
    std::uint32_t card;
    std::uint32_t radio;
    // In the last case the radio counter is still 1, which shows that the missing card alone
    // removes the item.
    const char* text;  // none: removed
  } const cases[] = {{1, 0, "Power up the PCMCIA card"}, {1, 1, "Power down the PCMCIA card"}, {0, 1, nullptr}};
  for (const Case& c : cases) {
    app().Settings().isPcmciaCard = c.card;
    app().MobileCounters()[CMobileDescription::kRadioCounter] = c.radio;
    // The menu is built anew for each case, after the settings and the counter are changed.
    const std::vector<std::string> context = Dump(*Controller().BuildContextMenu());
    if (c.text != nullptr) {
      EXPECT_TRUE(Holds(context, std::string("32831 ") + c.text)) << c.text;
    } else {
      EXPECT_FALSE(HoldsId(context, 32831));
    }
  }
}

TEST_F(TrayMenusTest, ChecksFollowTheSettings) {
  app().Settings().autoStart = 1;
  app().Settings().showStats = 0;
  app().Settings().topStats = 1;
  app().Settings().speedConnexion = 1;
  const std::vector<std::string> context = Dump(*Controller().BuildContextMenu());
  EXPECT_TRUE(Holds(context, "32773 Automatic start-up *"));
  // An exact match, so this also checks that the setting at 0 leaves the item without a mark.
  EXPECT_TRUE(Holds(context, "32786 Display statistics on connection"));
  EXPECT_TRUE(Holds(context, "32789 Statistics always visible *"));
  EXPECT_EQ(PopupLines(context, "Establishing a connection"),
            (std::vector<std::string>{"32820 &Reliable", "32819 &Fast *"}));
  EXPECT_TRUE(Holds(context, "32787 Show connection statistics ~")) << "no statistics window to show";
}

TEST_F(TrayMenusTest, UsersNamesShowAsTyped) {
  // Eight characters stand before the filling, so 55 of them make 63.
  const std::string name = "R&D\tlab " + std::string(63 - 8, 'x');
  ASSERT_EQ(name.size(), 63u);
  app().AddProfile(TrayMenuProfile(name, kProfileGprs));
  const std::vector<std::string> tray = Dump(*Controller().BuildTrayMenu());
  // The "&" is doubled because a menu takes a single one as the mark of a shortcut letter, and the
  // tab becomes a space because a tab starts a menu's second column. The stored text is thus 64
  // characters for a name of 63.
  const std::string shown = "R&&D lab " + std::string(55, 'x');
  EXPECT_EQ(tray[0], "6000 " + shown) << "one \"&\" drawn, no second column";
  EXPECT_EQ(plat::ui::StripMnemonic(QString::fromStdString(shown)).toStdString(), "R&D lab " + std::string(55, 'x'));
}

TEST_F(TrayMenusTest, IconMenuMeasuresAndFrames) {
  // Every text measures 50 by 13, so the expected sizes don't depend on the fonts of the machine.
  auto fixed = [](std::string_view) { return plat::ui::Size{50, 13}; };
  CIconMenu withStrip(132, 0, fixed);
  ASSERT_TRUE(withStrip.LoadStrip());
  ASSERT_TRUE(withStrip.SetItemIcon(32774, plat::ui::MF_BYCOMMAND, 1, 0));
  CIconMenu plain(132, 0, fixed);
  ASSERT_TRUE(plain.SetItemIcon(32774, plat::ui::MF_BYCOMMAND, 1, 0));
  // From the 50 by 13 text, a record gives 8 more in width with the strip loaded (58), 24 more
  // without it (74), and 6 more in height (19). An item without a record gets 100 by 16.
  struct Case {
    CIconMenu* menu;
    bool record;
    unsigned width, height;
  } const cases[] = {{&withStrip, true, 58, 19}, {&plain, true, 74, 19}, {&plain, false, 100, 16}};
  for (const Case& c : cases) {
    plat::ui::MeasureItemInfo info;
    info.itemID = 32774;
    // The item's data carries the address of its record, as owner-drawn menus do; 0 stands for no
    // record.
    info.itemData = c.record ? reinterpret_cast<std::uintptr_t>(c.menu->RecordOf(32774)) : 0;
    c.menu->MeasureItem(info);
    EXPECT_EQ(info.itemWidth, c.width);
    EXPECT_EQ(info.itemHeight, c.height);
  }

  // The frame around the icon: sunken when checked, none when greyed.
  struct Frame {
    unsigned state;
    int topLeftColour;  // COLOR_* at the icon area's top-left pixel
  } const frames[] = {
      {plat::ui::ODS_CHECKED, plat::ui::COLOR_BTNSHADOW},
      {plat::ui::ODS_SELECTED, plat::ui::COLOR_BTNHIGHLIGHT},
      {plat::ui::ODS_GRAYED | plat::ui::ODS_CHECKED, plat::ui::COLOR_MENU},
      {plat::ui::ODS_GRAYED | plat::ui::ODS_SELECTED, plat::ui::COLOR_MENU},
  };
  for (const Frame& f : frames) {
    QImage image(120, 24, QImage::Format_RGB32);
    // Filled with black first, so that an area DrawItem leaves untouched doesn't pass for the
    // menu's background.
    image.fill(Qt::black);
    {
      // The inner block ends the painter before the pixels are read.
      QPainter painter(&image);
      plat::ui::DeviceContext dc(painter);
      plat::ui::DrawItemInfo info;
      info.itemID = 32774;
      info.itemData = reinterpret_cast<std::uintptr_t>(withStrip.RecordOf(32774));
      info.itemState = f.state;
      info.rcItem = plat::ui::Rect{0, 0, 120, 24};
      info.dc = &dc;
      withStrip.DrawItem(info);
    }
    // A system colour holds red in its lowest byte and blue in its third, the reverse of QRgb, so
    // the channels are compared one by one: 0x00C08040 is red 0x40, green 0x80, blue 0xC0.
    const plat::ui::Color expected = plat::ui::GetSysColor(f.topLeftColour);
    const QRgb pixel = image.pixel(0, 0);
    EXPECT_EQ(qRed(pixel), static_cast<int>(expected & 0xFF)) << f.state;
    EXPECT_EQ(qGreen(pixel), static_cast<int>((expected >> 8) & 0xFF)) << f.state;
    EXPECT_EQ(qBlue(pixel), static_cast<int>((expected >> 16) & 0xFF)) << f.state;
    // The background right of the icon: the highlight only for a selected,
    // enabled item.
    const bool highlighted = f.state == plat::ui::ODS_SELECTED;
    const plat::ui::Color back = plat::ui::GetSysColor(highlighted ? plat::ui::COLOR_HIGHLIGHT : plat::ui::COLOR_MENU);
    EXPECT_EQ(qRed(image.pixel(110, 2)), static_cast<int>(back & 0xFF)) << f.state;
  }
}

TEST_F(TrayMenusTest, TheSkinPopupCountsTheAddedIconsFirst) {
  CSkinPopupMenu shown(130, 0);
  ASSERT_TRUE(shown.LoadStrip());
  ASSERT_EQ(shown.Added().GetCount(), 2) << "icons 182 and 137";
  // The added icons are menu-sized: the first of them sizes every picture
  // of the kit's popup, the strip's 16-pixel icons included.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(shown.Added().GetIconSize(i).cx, 16) << i;
    EXPECT_EQ(shown.Added().GetIconSize(i).cy, 16) << i;
  }
  // The child is given the shown menu as its parent, which is how its record reaches the table
  // read below.
  CSkinPopupMenu child(136, 0, &shown);
  (void)child.SetItemIcon(32778, plat::ui::MF_BYCOMMAND, 1, 1);
  (void)shown.SetItemIcon(32772, plat::ui::MF_BYCOMMAND, 4, 0);
  const std::vector<plat::SkinIconItem> table = shown.IconTable();
  ASSERT_EQ(table.size(), 2u) << "the submenu's record is the shown menu's too";
  EXPECT_EQ(table[0].commandId, 32778u);
  // Set with 1 as its last argument, the index counts among the added icons and stays 1; set with
  // 0 it counts in the strip and moves up by the two added icons, 4 + 2 = 6.
  EXPECT_EQ(table[0].imageIndex, 1);
  EXPECT_EQ(table[1].commandId, 32772u);
  EXPECT_EQ(table[1].imageIndex, 6) << "strip icon 4 after the two added icons";
}

TEST_F(TrayMenusTest, ASingleClickOpensItsMenuOnlyAfterTheDoubleClickTime) {
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  std::vector<std::string> shown;
  const std::uint64_t start = plat::TickCount64();
  std::uint64_t openedAfter = 0;
  ui().RunModal(
      [&] {
        EXPECT_EQ(Controller().OnTrayNotification(plat::WM_LBUTTONDOWN), 0);
        EXPECT_TRUE(Controller().ClickTimerRunning());
        // Three times the interval leaves room for the timer to run out; the menu opens inside
        // this wait, and the second function then handles it.
        WaitPumping(static_cast<std::uint32_t>(interval) * 3);
        return 0;
      },
      [&] {
        openedAfter = plat::TickCount64() - start;
        plat::ui::PopupMenuWidget* popup = plat::ui::PopupMenuWidget::Active();
        ASSERT_NE(popup, nullptr);
        // The lines are copied before the popup is dismissed.
        shown = Dump(popup->menu());
        popup->Dismiss();
      });
  // Only the lower bound matters: the menu must not come before a double click is ruled out.
  EXPECT_GE(openedAfter, static_cast<std::uint64_t>(interval));
  EXPECT_EQ(shown, (std::vector<std::string>{"32774 Create a new connection...", "32797 Create a new shortcut..."}));
  EXPECT_FALSE(Controller().ClickTimerRunning());
  EXPECT_FALSE(Controller().IsCommandInProgress());

  // A double click: no menu at all.
  EXPECT_EQ(Controller().OnTrayNotification(plat::WM_LBUTTONDOWN), 0);
  // The first press starts the timer again; the double click has to stop it.
  EXPECT_EQ(Controller().OnTrayNotification(plat::WM_LBUTTONDBLCLK), 0);
  EXPECT_FALSE(Controller().ClickTimerRunning());
  // Long enough for a timer left running to have opened the menu.
  WaitPumping(static_cast<std::uint32_t>(interval) * 3);
  EXPECT_EQ(plat::ui::PopupMenuWidget::Active(), nullptr);

  // Busy: neither button opens anything.
  Controller().SetState(CGPRSUI::kStateBusy);
  EXPECT_EQ(Controller().OnTrayNotification(plat::WM_RBUTTONUP), 0);
  EXPECT_EQ(Controller().OnTrayNotification(plat::WM_LBUTTONDOWN), 0);
  // While busy the press doesn't even start the timer, so no menu can follow once the state is
  // idle again.
  EXPECT_FALSE(Controller().ClickTimerRunning());
  EXPECT_FALSE(Controller().IsCommandInProgress());
}

TEST_F(TrayMenusTest, TheTipIsRefreshedAtMostOnceASecond) {
  (void)Controller();
  // More than a second after the controller is first used, so the first move refreshes the tip and
  // returns 1.
  plat::Sleep(1500);
  EXPECT_EQ(Controller().OnTrayNotification(plat::WM_MOUSEMOVE), 1);
  plat::Sleep(400);
  EXPECT_EQ(Controller().OnTrayNotification(plat::WM_MOUSEMOVE), 0);
  // 400 + 700 = 1100 ms since the last refresh, so the tip is due. The move refused at 400 ms must
  // not restart the second, or only 700 ms would count and this would return 0.
  plat::Sleep(700);
  EXPECT_EQ(Controller().OnTrayNotification(plat::WM_MOUSEMOVE), 1);
}

TEST_F(TrayMenusTest, TheContextMenuChosenItemReachesTheDispatcher) {
  app().AddProfile(TrayMenuProfile("Office", kProfileGprs));
  // Starts at 0, so that the toggle shows as 1 at the end.
  app().Settings().autoStart = 0;
  const std::filesystem::path shot =
#ifdef NUV_SCREENSHOT_DIR
      std::filesystem::path(NUV_SCREENSHOT_DIR) / "tray_context_menu.png";
#else
      std::filesystem::temp_directory_path() / "tray_context_menu.png";
#endif
  // The right button opens its menu inside this call, without the click timer; the second function
  // takes a picture and chooses an item while the menu is up.
  ui().RunModal(
      [&] { return Controller().OnTrayNotification(plat::WM_RBUTTONUP); },
      [&] {
        plat::ui::PopupMenuWidget* popup = plat::ui::PopupMenuWidget::Active();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*popup, shot));
        EXPECT_TRUE(popup->Choose(32773));
      });
  EXPECT_EQ(app().Settings().autoStart, 1u) << "Automatic start-up toggled through the dispatcher";
  // The mark that a command is running has to be gone once the menu's choice is handled, or the
  // icon would stay blocked.
  EXPECT_FALSE(Controller().IsCommandInProgress());
}

}  // namespace
}  // namespace nuvgprs::controllertest
