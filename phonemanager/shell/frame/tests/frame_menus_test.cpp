// The menu bar of the running program as the tab, the address book's view
// and the edition change it (the view menus between Tools and Display and
// what they lose to the Edit menu), the code menus of Tools from the
// phone's code states, the phone panel's command and the context menu a
// frame passes to the shown list.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/frame/PhonePanel.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/ui/lists/AddressListMenus.h"
#include "platform/ui/PopupMenuWidget.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel::frametest {
namespace {

// Each value selects the start-up arguments and profile settings that StartIn applies.
// CalendarPhone includes everything VCardPhone switches on.
enum class MenuEdition { Demonstration, MessagesOnly, VCardPhone, CalendarPhone };

// The items of a menu as "text|-|popup>(id id*)" (checked ids with *).
std::string MenuItemsText(const plat::ui::Menu& menu) {
  // Walks the menu by position, so separators and popups are met in the order shown. A popup is
  // opened one level deep, listing its items by id and not by text. An entry with an empty popup
  // would read "text>()", which differs from an entry with no popup at all, plain "text".
  std::string out;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const unsigned state = menu.GetMenuState(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
    std::string item;
    if ((state & plat::ui::MF_SEPARATOR) != 0) {
      item = "-";
    } else {
      item = menu.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
      // The shortcut follows a tab character in the item's text and is cut off, so expected
      // strings hold the label alone.
      const std::size_t tab = item.find('\t');
      if (tab != std::string::npos) item.resize(tab);
      if (plat::ui::Menu* sub = menu.GetSubMenu(i)) {
        item += ">(";
        for (int j = 0; j < sub->GetMenuItemCount(); ++j) {
          const unsigned subState = sub->GetMenuState(static_cast<unsigned>(j), plat::ui::MF_BYPOSITION);
          item += (j == 0 ? "" : " ") + std::to_string(sub->GetMenuItemID(j));
          if ((subState & plat::ui::MF_CHECKED) != 0) item += "*";
        }
        item += ")";
      }
    }
    out += (out.empty() ? "" : "|") + item;
  }
  return out;
}

// Looks the id up as a command, not a position. Only kNoMenuItem means absent, so a greyed or
// checked item still counts as held.
bool MenuHolds(const plat::ui::Menu& menu, unsigned id) {
  return menu.GetMenuState(id, plat::ui::MF_BYCOMMAND) != plat::ui::kNoMenuItem;
}

class FrameMenusTest : public AppFixture {
 protected:
  // The returned document belongs to the running program, so it must not be used after Stop. A
  // test that starts a second edition calls Stop before it comes here again.
  CGSMSyncDoc& StartIn(MenuEdition edition) {
    PrepareDemonstration();
    std::vector<std::string> arguments;
    if (edition == MenuEdition::MessagesOnly) arguments = {"/SMSEMSOnly", "1"};
    // Zeros are written as well as ones, so the settings don't depend on what an earlier start in
    // the same test stored.
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Profile_0");
    const bool calendar = edition == MenuEdition::CalendarPhone;
    // A calendar phone has vCards too: CalendarPhone sets all three values to 1, VCardPhone the
    // first alone, and the other editions none.
    const bool vCard = edition == MenuEdition::VCardPhone || calendar;
    (void)profile.SetDword("VCardEnabled", vCard ? 1 : 0);
    (void)profile.SetDword("VEventEnabled", calendar ? 1 : 0);
    (void)profile.SetDword("VTodoEnabled", calendar ? 1 : 0);
    // The demonstration phone keeps no calendar: its reading fails, and the
    // program offers to go on with the computer's data.
    if (calendar) ui.AnswerNextMessageBox(plat::ui::IDOK);
    CGSMSync& app = Start(arguments);
    // This function returns a reference, and the fatal ASSERT macros work only in functions
    // returning void, so a failed start is recorded here without leaving.
    EXPECT_TRUE(started_);
    Pump();
    return *app.GetDocument();
  }
  // The titles of the bar's menus between Tools and Display.
  std::string ViewMenuTitles() {
    plat::ui::Menu& bar = Frame().GetMenuBar();
    std::string out;
    // Three menus stand before the view menus, Tools being the third at index 2, and two follow
    // them from Display on. With a bar of seven menus the loop reads indexes 3 and 4; with five it
    // reads none and the text stays empty.
    for (int i = 3; i + 2 < bar.GetMenuItemCount(); ++i) {
      out += (out.empty() ? "" : "|") + bar.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
    }
    return out;
  }
  // The index counts from the first view menu, at bar position 3. With no view menu there, the
  // same position holds Display, so a non-null result alone doesn't prove that one is shown. Ask
  // again after each change of tab or view, since the menus are exchanged.
  plat::ui::Menu* ViewMenu(int index) { return Frame().GetMenuBar().GetSubMenu(3 + index); }
  // The titles of the window's own menu bar, as the user sees them.
  std::string QtBarTitles() {
    // Read from the Qt actions and not from the Menu model, so a test can tell whether the visible
    // bar follows the model.
    std::string out;
    for (QAction* action : Frame().mainWindow()->menuBar()->actions()) {
      out += (out.empty() ? "" : "|") + action->text().toStdString();
    }
    return out;
  }
};

// One row of the table below: how to start, what to send, and the menus expected then. In menus a
// 0 means that no menu of that kind is shown; titles joins the expected titles with "|".
struct ViewMenuCase {
  MenuEdition edition;
  unsigned tab;
  int viewMode;   // a contact view command's mode, -1: none sent
  bool grouping;  // user grouping switched on first
  ViewMenuSet menus;
  const char* titles;
};

TEST_F(FrameMenusTest, EachTabPutsItsViewMenusBetweenToolsAndDisplay) {
  using E = MenuEdition;
  const ViewMenuCase cases[] = {
      {E::Demonstration, tabcmd::kAddressBook, -1, false, {157, 0, 0}, "&Phone numbers"},
      {E::Demonstration, tabcmd::kAddressBook, -1, true, {154, 155, 0}, "&Phone numbers|&User"},
      {E::Demonstration, tabcmd::kReceived, -1, false, {0, 0, 189}, "Messages"},
      {E::Demonstration, tabcmd::kSent, -1, true, {0, 0, 190}, "Messages"},
      {E::MessagesOnly, tabcmd::kAddressBook, -1, false, {381, 0, 0}, "&Phone numbers"},
      {E::MessagesOnly, tabcmd::kSent, -1, false, {0, 0, 190}, "Messages"},
      {E::VCardPhone, tabcmd::kAddressBook, 0, false, {325, 0, 0}, "&Phone numbers"},
      {E::VCardPhone, tabcmd::kAddressBook, 1, false, {341, 0, 0}, "&Contact"},
      {E::VCardPhone, tabcmd::kAddressBook, 2, true, {154, 155, 0}, "&Phone numbers|&User"},
      {E::CalendarPhone, tabcmd::kEvents, -1, false, {0, 0, kEventMenu}, "E&vent"},
      {E::CalendarPhone, tabcmd::kTasks, -1, false, {0, 0, kTaskMenu}, "&Task"},
      // No events tab on this phone: its command is greyed and refused,
      // and no calendar menu comes.
      {E::Demonstration, tabcmd::kEvents, -1, false, {157, 0, 0}, "&Phone numbers"},
  };
  // Each row gets its own start and stop, so no tab, view or menu carries over within the program
  // from the row before.
  for (const ViewMenuCase& c : cases) {
    CGSMSyncDoc& doc = StartIn(c.edition);
    const std::string what = "edition " + std::to_string(static_cast<int>(c.edition)) + " tab " +
                             std::to_string(c.tab) + " mode " + std::to_string(c.viewMode);
    // Every row begins on the address book, whatever tab the program opened with. That is also why
    // the refused events command in the last row is expected to leave menu 157 in place.
    Frame().SendCommand(tabcmd::kAddressBook);
    // The call is a toggle, so it is made only when the current state differs from the wanted one.
    // The tab command follows it, so the menus are checked after both.
    if (c.grouping != doc.IsManageUsers()) (void)doc.ToggleManageUsers();
    // Mode 0 sends 17026, the numbers view, mode 1 sends 17027, the contacts view, and mode 2
    // sends 17028.
    if (c.viewMode >= 0) Frame().SendCommand(17026 + static_cast<unsigned>(c.viewMode));
    Frame().SendCommand(c.tab);
    Pump();
    const ViewMenuSet& shown = Frame().CurrentViewMenus();
    EXPECT_EQ(shown.numbers, c.menus.numbers) << what;
    EXPECT_EQ(shown.users, c.menus.users) << what;
    EXPECT_EQ(shown.other, c.menus.other) << what;
    EXPECT_EQ(ViewMenuTitles(), c.titles) << what;
    // For "Messages" the text sought is "&Tools|Messages|&Display"; for an empty title it shrinks
    // to "&Tools|&Display" with a single bar. Naming both neighbours proves that nothing else
    // stands between them.
    const std::string between = *c.titles == '\0' ? "|" : std::string("|") + c.titles + "|";
    EXPECT_NE(QtBarTitles().find("&Tools" + between + "&Display"), std::string::npos)
        << what << ": " << QtBarTitles();
    // The document and the shown set are references into the running program, so every check comes
    // before this.
    Stop();
  }
}

TEST_F(FrameMenusTest, ViewMenusLeaveTheEditCommandsToTheEditMenu) {
  (void)StartIn(MenuEdition::CalendarPhone);
  Frame().SendCommand(tabcmd::kAddressBook);
  Frame().SendCommand(17026);  // numbers
  plat::ui::Menu* numbers = ViewMenu(0);
  ASSERT_NE(numbers, nullptr);
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // The items after the prefix are left free to change.
  EXPECT_EQ(MenuItemsText(*numbers).rfind("&Type>(32802 32803 32804 32805 32806 32807 32808)|-|Ne&w number", 0), 0u)
      << MenuItemsText(*numbers);
  EXPECT_FALSE(MenuHolds(*numbers, 57634)) << "Copy is the Edit menu's";
  EXPECT_FALSE(MenuHolds(*numbers, addresscmd::kDelete)) << "Delete is the key's outside the contacts view";
  Frame().SendCommand(17027);  // contacts
  ASSERT_NE(ViewMenu(0), nullptr);
  EXPECT_TRUE(MenuHolds(*ViewMenu(0), addresscmd::kDelete));
  EXPECT_FALSE(MenuHolds(*ViewMenu(0), 57634));

  Frame().SendCommand(tabcmd::kReceived);
  ASSERT_NE(ViewMenu(0), nullptr);
  EXPECT_FALSE(MenuHolds(*ViewMenu(0), 57634));
  EXPECT_TRUE(MenuHolds(*ViewMenu(0), 57637)) << "the received menu keeps Paste";
  Frame().SendCommand(tabcmd::kSent);
  ASSERT_NE(ViewMenu(0), nullptr);
  for (const unsigned gone : {57634u, 57637u, 32900u, 32901u}) EXPECT_FALSE(MenuHolds(*ViewMenu(0), gone)) << gone;
  // Taking out every item between two separators would leave them side by side, which shows up
  // here as "-|-".
  EXPECT_EQ(MenuItemsText(*ViewMenu(0)).find("-|-"), std::string::npos) << "no separator twice";

  Frame().SendCommand(tabcmd::kEvents);
  ASSERT_NE(ViewMenu(0), nullptr);
  // The whole menu is compared here, not a prefix, so an edit command left in it at any place
  // fails the test.
  EXPECT_EQ(MenuItemsText(*ViewMenu(0)),
            "New e&vent|-|&Properties|&Delete|-|&Store in the phone|&Remove from the phone|-|Information &panel");
  Stop();

  // The read-only edition keeps Copy and loses the calendar's changes.
  (void)StartIn(MenuEdition::MessagesOnly);
  Frame().SendCommand(tabcmd::kAddressBook);
  ASSERT_NE(ViewMenu(0), nullptr);
  EXPECT_TRUE(MenuHolds(*ViewMenu(0), 57634));
  EXPECT_EQ(MenuItemsText(*ViewMenu(0)).find("&Type>"), std::string::npos) << "no number types to change";
}

// The items a toolbar button's drop-down shows when it opens.
std::string ToolbarMenuItems(CMainFrame& frame, unsigned button) {
  // The drop-down is found by its object name, "buttonMenu" and the button's command, as in
  // "buttonMenu32782". A missing menu gives "(no menu)", so the checks for an empty string demand
  // a menu that exists and has no items.
  QMenu* menu = frame.GetToolBar()->findChild<QMenu*>(QString("buttonMenu%1").arg(button));
  if (menu == nullptr) return "(no menu)";
  // Emitting the signal by hand runs whatever is connected to the menu's opening before the
  // actions are read, without putting a popup on the screen.
  Q_EMIT menu->aboutToShow();
  std::string out;
  for (QAction* action : menu->actions()) {
    out += (out.empty() ? "" : "|") + (action->isSeparator() ? std::string("-") : action->text().toStdString());
  }
  return out;
}

TEST_F(FrameMenusTest, TheToolbarsViewButtonsDropDownTheirViewMenus) {
  CGSMSyncDoc& doc = StartIn(MenuEdition::Demonstration);
  Frame().SendCommand(tabcmd::kAddressBook);
  if (!doc.IsManageUsers()) (void)doc.ToggleManageUsers();
  // Grouping was switched on the document directly, so the tab command is sent again before the
  // drop-downs are read.
  Frame().SendCommand(tabcmd::kAddressBook);
  // This helper doesn't look into popups, so the number types appear as plain "&Type" and not as
  // the id list MenuItemsText gives.
  EXPECT_EQ(ToolbarMenuItems(Frame(), 32782).rfind("&Type|-|Ne&w number...", 0), 0u) << ToolbarMenuItems(Frame(), 32782);
  EXPECT_EQ(ToolbarMenuItems(Frame(), 32780).rfind("&New user...", 0), 0u) << ToolbarMenuItems(Frame(), 32780);
  EXPECT_EQ(ToolbarMenuItems(Frame(), 32816), "") << "no message menu on the address book";
  Frame().SendCommand(tabcmd::kReceived);
  const std::string messages = ToolbarMenuItems(Frame(), 32816);
  EXPECT_EQ(messages.rfind("&New message (SMS)...", 0), 0u) << messages;
  EXPECT_EQ(messages.find("MMS"), std::string::npos) << messages;
  EXPECT_EQ(ToolbarMenuItems(Frame(), 32782), "");
}

TEST_F(FrameMenusTest, AnotherTabTakesThePreviousViewMenusAway) {
  CGSMSyncDoc& doc = StartIn(MenuEdition::Demonstration);
  Frame().SendCommand(tabcmd::kAddressBook);
  if (!doc.IsManageUsers()) Frame().SendCommand(32811);
  ASSERT_EQ(ViewMenuTitles(), "&Phone numbers|&User");
  // Counted while both address book menus are shown; the received tab has one, so the bar must end
  // up exactly one shorter.
  const int count = Frame().GetMenuBar().GetMenuItemCount();
  Frame().SendCommand(tabcmd::kReceived);
  EXPECT_EQ(ViewMenuTitles(), "Messages");
  EXPECT_EQ(Frame().GetMenuBar().GetMenuItemCount(), count - 1);
  Frame().SendCommand(tabcmd::kReceived);
  EXPECT_EQ(ViewMenuTitles(), "Messages") << "the same tab again changes nothing";
  Frame().SendCommand(32811);  // only on the address book: nothing
  Frame().SendCommand(tabcmd::kAddressBook);
  // This also checks the command sent from the received tab. Had that one taken effect, grouping
  // would already be off, this one would switch it on again, and "&User" would be back in the
  // titles.
  Frame().SendCommand(32811);
  EXPECT_EQ(ViewMenuTitles(), "&Phone numbers") << "grouping off";
  // A view menu's command reaches the shown list through the frame.
  EXPECT_TRUE(Frame().CommandState(addresscmd::kNewNumber).enabled);
}

struct CodeMenuCase {
  const char* name;
  // The order of the block is not the order of the command ids: index 1 answers to 40004 and index
  // 2 to 40003. The menu follows the block, so indexes 0 to 4 give 40002 40004 40003 40005 40006.
  std::vector<int> changeable;  // indexes of the block
  std::vector<int> lockable;
  std::vector<int> locked;
  const char* codeItems;  // Tools between "Call a number" and the diagnostic
};

TEST_F(FrameMenusTest, TheCodeMenusListTheCodesThePhoneLetsChangeOrLock) {
  const CodeMenuCase cases[] = {
      {"no codes", {}, {}, {}, "-|&Modify codes|&Lock codes|-"},
      {"PIN and PIN2, PIN locked", {0, 1}, {0}, {0}, "-|&Modify codes>(40002 40004)|&Lock codes>(45002*)|-"},
      {"phone code and PUK, none lockable", {2, 3}, {}, {}, "-|&Modify codes>(40003 40005)|&Lock codes|-"},
      {"all five, PIN2 lockable open", {0, 1, 2, 3, 4}, {1}, {}, "-|&Modify codes>(40002 40004 40003 40005 40006)|&Lock codes>(45004)|-"},
  };
  (void)StartIn(MenuEdition::Demonstration);
  plat::ui::Menu* tools = Frame().GetMenuBar().GetSubMenu(2);
  ASSERT_NE(tools, nullptr);
  for (const CodeMenuCase& c : cases) {
    // A fresh block for each case keeps the flags of one case out of the next. The frame and its
    // Tools menu are shared by all cases, so entries left from an earlier case would show up too.
    CodeStateBlock block;
    InitCodeStateBlock(block);
    for (const int i : c.changeable) std::snprintf(block.codes[i].changeable, sizeof block.codes[i].changeable, "SC");
    for (const int i : c.lockable) std::snprintf(block.codes[i].lockable, sizeof block.codes[i].lockable, "SC");
    // The lock state shows as the check mark in the lock menu: index 0, lockable and locked, gives
    // "45002*", while index 1, lockable but open, gives "45004".
    for (const int i : c.locked) block.codes[i].lockState = 1;
    // A second call (after a code was changed) replaces the entries.
    Frame().UpdateCodeMenus(block);
    Frame().UpdateCodeMenus(block);
    const std::string items = MenuItemsText(*tools);
    // The closing "|" demands one more item after the last separator, so the code block can't be
    // the end of the menu. What that item is stays unchecked.
    const std::string expected =
        std::string("&Telephone profiles...|O&perator selection|&Call a number|") + c.codeItems + "|";
    EXPECT_EQ(items.rfind(expected, 0), 0u) << c.name << ": " << items;
    EXPECT_EQ(items.find("-|-"), std::string::npos) << c.name << ": " << items;
  }
  // The states are read with the last case still in effect, where all five codes can be changed;
  // hence 40004 is enabled.
  EXPECT_FALSE(Frame().CommandState(40000).enabled);
  EXPECT_FALSE(Frame().CommandState(45000).enabled);
  EXPECT_TRUE(Frame().CommandState(40004).enabled);
}

TEST_F(FrameMenusTest, ThePhonePanelCommandShowsAndHidesThePanel) {
  (void)StartIn(MenuEdition::Demonstration);
  ASSERT_NE(Frame().GetPhonePanel(), nullptr);
  EXPECT_TRUE(Frame().GetPhonePanel()->IsCreated());
  // The starting state is taken as found, and each later check is relative to it, so the test
  // holds whether the panel is shown or hidden at the start.
  const bool shown = Frame().IsPhonePanelShown();
  EXPECT_EQ(Frame().CommandState(kCmdPhonePanel).checked, shown);
  Frame().SendCommand(kCmdPhonePanel);
  EXPECT_EQ(Frame().IsPhonePanelShown(), !shown);
  EXPECT_EQ(Frame().CommandState(kCmdPhonePanel).checked, !shown);
  Frame().SendCommand(kCmdPhonePanel);
  EXPECT_EQ(Frame().IsPhonePanelShown(), shown);
  // The panel's window lives in the main window, not beside it.
  EXPECT_TRUE(Frame().mainWindow()->isAncestorOf(Frame().GetPhonePanel()->widget()));
}

// What the user reads in one of the bar's menus and those it opens: every
// item has a text, no two items of a menu share their underlined letter,
// and the keys beside them are named in English.
void CheckShownMenu(QMenu& menu, const std::string& where) {
  // Opening is announced first, so items filled in at that moment are checked as well.
  emit menu.aboutToShow();
  static const std::set<std::string> kKeys = {"Ctrl", "Alt", "Shift", "Del", "Ins", "Enter", "Esc", "Tab"};
  // Local to one call, so the letters are compared within a single menu; a submenu, checked by the
  // recursive call, starts with none taken.
  std::map<QChar, QString> letters;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    const QString text = action->text();
    const std::string item = where + " > " + text.toStdString();
    EXPECT_FALSE(text.trimmed().isEmpty()) << where << ": an item without a text";
    const QString label = text.section('\t', 0, 0);
    // Stops one short of the end so that the character after "&" always exists; a lone "&" at the
    // end marks no letter.
    for (int i = 0; i + 1 < label.size(); ++i) {
      if (label[i] != '&') continue;
      // "&&" stands for a printed ampersand, so both characters are passed over and the search
      // goes on: "A && &B" yields the letter b.
      if (label[i + 1] == '&') {
        ++i;
        continue;
      }
      // Lower case makes "&Copy" and "&clear" count as the same letter, as they answer to the same
      // key.
      const QChar letter = label[i + 1].toLower();
      EXPECT_EQ(letters.count(letter), 0u) << item << " shares its letter with " << letters[letter].toStdString();
      letters[letter] = label;
      break;
    }
    // "Ctrl+Shift+C" is split into Ctrl, Shift and C. An item without a tab gives an empty text
    // and no keys to check.
    const QString keys = text.section('\t', 1);
    for (const QString& key : keys.split('+', Qt::SkipEmptyParts)) {
      // Accepted are the listed names, a single letter or digit, and F with a number above 0:
      // "F12" passes, "F0" fails, and so does a German "Strg".
      const bool known = kKeys.count(key.toStdString()) != 0 || (key.size() == 1 && key[0].isLetterOrNumber()) ||
                         (key.startsWith('F') && key.size() <= 3 && key.mid(1).toInt() > 0);
      EXPECT_TRUE(known) << item << ": key " << key.toStdString();
    }
    // The item's path is passed down, so a failure deep in a submenu names every menu on the way
    // to it.
    if (QMenu* sub = action->menu()) CheckShownMenu(*sub, item);
  }
}

TEST_F(FrameMenusTest, TheBarsMenusHaveTextsOwnLettersAndEnglishKeys) {
  for (const MenuEdition edition : {MenuEdition::Demonstration, MenuEdition::VCardPhone}) {
    (void)StartIn(edition);
    for (const unsigned tab : {tabcmd::kAddressBook, tabcmd::kReceived, tabcmd::kSent}) {
      Frame().SendCommand(tab);
      Pump();
      for (QAction* action : Frame().mainWindow()->menuBar()->actions()) {
        const std::string where = "tab " + std::to_string(tab) + ": " + action->text().toStdString();
        if (QMenu* menu = action->menu()) CheckShownMenu(*menu, where);
      }
    }
    Stop();
  }
}

TEST_F(FrameMenusTest, AContextMenuAskedOfTheFrameIsTheShownLists) {
  (void)StartIn(MenuEdition::Demonstration);
  Frame().SendCommand(tabcmd::kAddressBook);
  // The row's place on the screen is worked out below, which needs a view that is shown and laid
  // out.
  Frame().mainWindow()->show();
  Pump();
  plat::ui::ReportList* list = Frame().GetTabView()->GetCurrentList();
  ASSERT_NE(list, nullptr);
  auto* view = qobject_cast<QTreeView*>(list->widget());
  ASSERT_NE(view, nullptr);
  ASSERT_GT(view->model()->rowCount(), 0);
  list->SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  const QPoint row = view->viewport()->mapToGlobal(view->visualRect(view->model()->index(0, 1)).center());
  // The message carries the screen position in one value, x in the low 16 bits and y in the next
  // 16: x 300 and y 200 give 200 * 65536 + 300 = 13107500. The masks keep a negative coordinate
  // from spilling into the other half.
  const auto lParam = static_cast<plat::LParam>((static_cast<std::uint32_t>(row.y() & 0xFFFF) << 16) |
                                                static_cast<std::uint32_t>(row.x() & 0xFFFF));
  bool opened = false;
  (void)ui.RunModal([&] { return static_cast<int>(Frame().SendMessage(plat::ui::WM_CONTEXTMENU, 0, lParam)); }, [&] {
    plat::ui::PopupMenuWidget* popup = ui.ActivePopup();
    // Noted while the popup is up, because it is dismissed right after and could no longer be
    // found once RunModal has returned.
    opened = popup != nullptr;
    if (popup != nullptr) popup->Dismiss();
  });
  EXPECT_TRUE(opened) << "the address list's menu";
}

}  // namespace
}  // namespace dravinsel::frametest
