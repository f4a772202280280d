// The address book's menus: the state of each command by view and
// selection, the context menu of each view as it is shown (with its
// screenshot), the type menu alone on the number's type picture, and a
// command chosen in the shown menu running on the list.
#include <QTreeView>

#include "phonemanager/ui/lists/AddressListMenus.h"
#include "phonemanager/ui/tests/AddressCommandsFixture.h"
#include "platform/ui/PopupMenuWidget.h"

namespace dravinsel::uitest {
namespace {

using plat::ui::IDOK;

// The helpers are used in this order: select rows by label, build the hit of a click, then show
// the menu at that hit and read it as one string. The menu is dismissed before the string is
// compared, so a wrong text does not leave a popup open.
class AddressMenusTest : public AddressCommandsTest {
 protected:
  // Gives the focus to the first label named, which need not be the topmost row. An empty vector
  // leaves no row selected and none focused, which the command table uses for its cases without a
  // selection. Labels are looked up in the current book and list, so MakeList has to run first.
  void SelectLabels(const std::vector<const char*>& labels) {
    // The loop below touches just the rows it is given. A row left over from an earlier selection
    // would change the count that commands such as the swap depend on.
    list->ClearStateOfSelected(plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
    bool first = true;
    for (const char* label : labels) {
      const int row = list->FindRow(book->ByLabel(label));
      // A fatal assertion leaves this helper, not the test that called it: the failure is
      // recorded, but the caller goes on with the labels selected so far.
      ASSERT_GE(row, 0) << label;
      (void)list->SetItemState(row, plat::ui::LVIS_SELECTED | (first ? plat::ui::LVIS_FOCUSED : 0u),
                               plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
      first = false;
    }
  }
  // The hit of a right click on the row of the entry, in the column, at
  // `dx` pixels from the column's left edge.
  plat::ui::ListHitTestInfo HitOn(const CContactNumber* entry, int column, int dx) {
    // The point lies halfway down the row: for a cell with left 100, top 20 and bottom 40, a `dx`
    // of 10 gives (110, 30). Row, column and point must describe the same cell.
    plat::ui::ListHitTestInfo hit;
    hit.iItem = list->FindRow(entry);
    hit.iSubItem = column;
    plat::ui::Rect rect;
    // EXPECT and not ASSERT, because the fatal macros cannot be used in a function that returns a
    // value. After a failure the hit is still returned, and its point is not to be relied on.
    EXPECT_TRUE(list->GetSubItemRect(hit.iItem, column, 0, rect));
    hit.pt = {rect.left + dx, (rect.top + rect.bottom) / 2};
    return hit;
  }
  // The shown popup's items: "text" (greyed "(text)"), "-" for separators,
  // "text>" for popups.
  static std::string ShownItems(plat::ui::Menu& menu) {
    // Reads the top level alone: a popup gets its mark, but its own items are not listed. A popup,
    // a separator and a greyed item come out as "Type>|-|(Swap positions)", and an empty menu
    // gives an empty string.
    std::string out;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      const unsigned state = menu.GetMenuState(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
      std::string item;
      // Tested before the text is read, because a separator has no caption and would otherwise be
      // written as a command ID.
      if ((state & plat::ui::MF_SEPARATOR) != 0) {
        item = "-";
      } else {
        item = menu.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
        // An item without a text is written as its command ID, so it keeps its place in the string
        // instead of looking like an absent item.
        if (item.empty()) item = std::to_string(menu.GetMenuItemID(i));
        // The part after a tab is the shortcut column: "&Copy\tCtrl+C" is cut to "&Copy" and then
        // loses its ampersand. Each ampersand goes, so a doubled one, which a menu draws as a
        // single "&", disappears too.
        const std::size_t tab = item.find('\t');
        if (tab != std::string::npos) item.resize(tab);
        item.erase(std::remove(item.begin(), item.end(), '&'), item.end());
        // Added before the brackets, so a greyed popup reads "(User>)" and not "(User)>".
        if (menu.GetSubMenu(i) != nullptr) item += ">";
        if ((state & plat::ui::MF_GRAYED) != 0) item = "(" + item + ")";
      }
      out += (out.empty() ? "" : "|") + item;
    }
    return out;
  }
  // Shows the context menu at the hit, keeps its items and its picture,
  // and dismisses it.
  std::string ShowAndDismiss(const plat::ui::ListHitTestInfo& hit, const std::string& screenshot) {
    // The first function opens the menu, the second works on it while it is up. The string is
    // captured by reference and filled before RunModal returns; if no popup appears it stays
    // empty, and the caller's comparison fails too.
    std::string items;
    (void)ui.RunModal([&] { list->ShowContextMenu(hit); return 0; }, [&] {
      plat::ui::PopupMenuWidget* popup = ui.ActivePopup();
      ASSERT_NE(popup, nullptr);
      items = ShownItems(popup->menu());
      EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*popup, ScreenshotFolder() / screenshot));
      // Comes last, because the items and the picture both need the popup still open.
      popup->Dismiss();
    });
    return items;
  }
};

// One command looked at under one setup. The first label in `selected` also gets the focus, and an
// empty vector means no selection.
struct CommandStateCase {
  int view;
  bool users;
  bool vCardPhone;
  std::vector<const char*> selected;
  unsigned command;
  bool enabled;
  // 0 and 1 are compared with the state's own value, so a case can demand a command that is
  // enabled but not checked.
  int checked = -1;  // -1: not looked at
};

TEST_F(AddressMenusTest, EachCommandsStateFollowsTheViewAndTheSelection) {
  using namespace addresscmd;
  constexpr int kClassic = viewmode::kClassic;
  constexpr int kNumbers = viewmode::kNumbers;
  constexpr int kContacts = viewmode::kContacts;
  constexpr int kMixed = viewmode::kMixed;
  // Neighbouring rows mostly differ in one thing, so a failure points at the rule. A type's
  // command is kFirstType plus the type: for D1 with M1 Mobile must be checked, for D1 with U1 it
  // must be enabled but unchecked. The swap is on for two rows, off for three, and off for two
  // when M1 is one of them.
  const std::vector<CommandStateCase> cases = {
      // Assign: any row outside contacts view; there only numbers nobody owns.
      {kClassic, false, false, {"D1"}, kAssignToUser, true},
      {kContacts, false, false, {"D1"}, kAssignToUser, false},
      {kContacts, false, false, {"U3", "U1"}, kAssignToUser, true},
      {kContacts, false, false, {"U3", "D1"}, kAssignToUser, false},
      // To mobile contact: a number nobody owns or of a computer contact.
      {kNumbers, false, true, {"M1"}, kToMobileContact, false},
      {kNumbers, false, true, {"M1", "U3"}, kToMobileContact, true},
      {kContacts, false, true, {"D1"}, kToMobileContact, true},
      // To numbers: contacts view only, an owned number.
      {kClassic, false, true, {"D1"}, kToNumbers, false},
      {kContacts, false, true, {"D1"}, kToNumbers, true},
      {kContacts, false, true, {"U3"}, kToNumbers, false},
      // Remove from phone, by view.
      {kNumbers, false, false, {"U3"}, kRemoveFromPhone, false},
      {kNumbers, false, false, {"U1"}, kRemoveFromPhone, true},
      {kMixed, false, false, {"D2"}, kRemoveFromPhone, false},
      {kContacts, false, true, {"M1"}, kRemoveFromPhone, true},
      {kContacts, false, true, {"D1"}, kRemoveFromPhone, false},
      {kContacts, false, true, {"U3"}, kRemoveFromPhone, true},
      {kClassic, false, false, {"U3"}, kRemoveFromPhone, true},
      {kClassic, false, false, {}, kRemoveFromPhone, false},
      // Types: checked when every entry has the type; not on several-number
      // contact rows or placeholders.
      {kNumbers, false, false, {"D1", "M1"}, kFirstType + numtype::kMobile, true, 1},
      {kNumbers, false, false, {"D1", "U1"}, kFirstType + numtype::kMobile, true, 0},
      {kContacts, false, false, {"D1"}, kFirstType + numtype::kMobile, false},
      {kContacts, false, false, {"D1", "U3"}, kFirstType + numtype::kMobile, true},
      {kClassic, true, false, {"B0"}, kFirstType, false},
      {kNumbers, false, false, {}, kFirstType, false},
      // Swap: two rows, no contact-memory number.
      {kNumbers, false, false, {"U1", "U2"}, kSwapPositions, true},
      {kNumbers, false, false, {"U1", "M1"}, kSwapPositions, false},
      {kNumbers, false, false, {"U1", "U2", "U3"}, kSwapPositions, false},
      // The user and company rules.
      {kClassic, true, false, {"D1", "D2"}, kModifyUser, true},
      {kClassic, true, false, {"D1", "U1"}, kModifyUser, false},
      {kClassic, true, false, {"D1", "M1"}, kDeleteUser, false},
      {kClassic, true, false, {"D1"}, kNewUserInCompany, true},
      {kClassic, true, false, {"B0"}, kNewUserInCompany, false},
      // The rest follow the selection.
      {kClassic, false, false, {}, kProperties, false},
      {kClassic, false, false, {"U3"}, kCopy, true},
      {kClassic, false, false, {}, kSendSms, false},
      {kClassic, false, false, {"U3"}, kInternational, true},
      {kClassic, false, false, {}, kInternational, false},
  };
  for (const CommandStateCase& c : cases) {
    // All cases share the same assertion lines, so without the trace a failure would not tell
    // which case it came from.
    SCOPED_TRACE(std::to_string(c.command) + " in view " + std::to_string(c.view) + " with " +
                 std::to_string(c.selected.size()) + " rows");
    // GoogleTest has already called SetUp once and will call TearDown after the body. Calling them
    // in this order keeps the pairs balanced and gives each case its own setup. Entries are named
    // by label because they are looked up again after SetUp.
    TearDown();
    SetUp();
    (void)profile.WriteProfileInt("Settings", "ManageUsers", c.users ? 1 : 0);
    if (c.vCardPhone) VCardPhone(5, 2);
    // The setting and the phone are put in place first, so that the list is built with them. The
    // setting is written for 0 as well as for 1, so no case relies on what was there before.
    MakeList(c.view);
    SelectLabels(c.selected);
    CommandStateUI state(c.command);
    // Fatal, so a command the list does not answer for ends the whole test here, and the cases
    // after it are not run.
    ASSERT_TRUE(list->UpdateCommand(state));
    EXPECT_EQ(state.enabled, c.enabled);
    if (c.checked >= 0) {
      EXPECT_EQ(state.checked, c.checked);
    }
  }
}

// The row is selected on purpose: the table above expects the international format to be off
// without a selection and on with one. With a row selected, the command being off comes from the
// forced format.
TEST_F(AddressMenusTest, AForcedNumberFormatTurnsTheFormatCommandsOff) {
  AddressListServices services;
  services.numberFormatForced = true;
  MakeList(viewmode::kClassic, services);
  Select({book->u3});
  CommandStateUI state(addresscmd::kNational);
  ASSERT_TRUE(list->UpdateCommand(state));
  EXPECT_FALSE(state.enabled);
}

TEST_F(AddressMenusTest, EachViewShowsItsOwnContextMenu) {
  // `file` names the screenshot and also the trace of a failing case. `column` is the one clicked,
  // since the menu depends on it as well as on the view.
  struct MenuCase {
    const char* file;
    int view;
    bool users;
    bool messagesOnly;
    const char* selected;
    int column;
    const char* items;
  };
  // The whole string is compared, so order, separators and greying all count, not just which items
  // are there. One row is selected in each case, which is why the swap is greyed wherever it
  // appears. With `messagesOnly` the commands that change entries in bulk, such as deleting and
  // typing, are gone altogether and not merely greyed.
  const MenuCase cases[] = {
      {"address_menu_classic.png", viewmode::kClassic, false, false, "D2", 1,
       "Type>|-|New number...|Properties...|Delete|-|Copy|-|Send message to number...|Send an enhanced message "
       "(EMS)...|Send number via message...|(Dial phone number...)|-|(Swap positions)|Reorganise positions...|Remove "
       "from phone|-|International format|National format"},
      {"address_menu_classic_users.png", viewmode::kClassic, true, false, "D2", 1,
       "Type>|-|New number...|Properties...|Delete|-|Copy|-|Send message to number...|Send an enhanced message "
       "(EMS)...|Send number via message...|(Dial phone number...)|-|Assign to a user...|Detach from user|-|(Swap "
       "positions)|Reorganise positions...|Remove from phone|-|International format|National format|-|User>"},
      {"address_menu_user_column.png", viewmode::kMixed, true, false, "D2", 3,
       "Type>|-|New user...|New user in company ...|Modify user...|Select all the user's numbers|-|Delete user|Delete "
       "user and numbers|-|Copy|-|Phone numbers>"},
      {"address_menu_numbers.png", viewmode::kNumbers, false, false, "U3", 1,
       "Type>|-|New number...|Properties...|Delete|-|Copy|-|Send message to number...|Send an enhanced message "
       "(EMS)...|Send number via message...|(Dial phone number...)|-|(Swap positions)|Reorganise positions...|(Transfer "
       "to PC)|Change to mobile contact...|-|International format|National format"},
      {"address_menu_contacts.png", viewmode::kContacts, false, false, "D1", 1,
       "Type>|-|New contact...|New number...|Modify...|Delete|-|Copy|-|New SMS for this/these recipient(s)...|Send "
       "an enhanced message (EMS)...|Send number via message...|(Dial phone number...)|-|(Assign to a "
       "contact...)|Transfer to mobile memory...|Change to number(s)...|(Transfer to PC)|-|International "
       "format|National format"},
      {"address_menu_contacts_readonly.png", viewmode::kContacts, false, true, "D1", 1,
       "Modify...|Copy|-|New SMS for this/these recipient(s)...|Send an enhanced message (EMS)...|Send number via "
       "message...|(Dial phone number...)"},
      {"address_menu_numbers_readonly.png", viewmode::kNumbers, false, true, "U3", 1,
       "Properties...|Copy|-|Send message to number...|Send an enhanced message (EMS)...|Send number via "
       "message...|(Dial phone number...)"},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.file);
    // Same balanced restart as in the command table, so no case works on the list of the one
    // before.
    TearDown();
    SetUp();
    (void)profile.WriteProfileInt("Settings", "ManageUsers", c.users ? 1 : 0);
    AddressListServices services;
    services.messagesOnly = c.messagesOnly;
    MakeList(c.view, services);
    SelectLabels({c.selected});
    // The click lands on the selected row itself, 40 pixels into the column.
    EXPECT_EQ(ShowAndDismiss(HitOn(book->ByLabel(c.selected), c.column, 40), c.file), c.items);
  }
}

// Two clicks in the same cell must give different menus: 10 pixels in shows the types as a flat
// list, 40 pixels in shows the full menu with the types behind "Type>". The second check calls
// rfind from position 0, which tests that the string starts with the given text and leaves the
// rest open.
TEST_F(AddressMenusTest, TheTypePictureShowsTheTypesAlone) {
  MakeList(viewmode::kNumbers);
  Select({book->d1});
  EXPECT_EQ(ShowAndDismiss(HitOn(book->d1, 2, 10), "address_menu_types.png"),
            "Phone|Mobile|Fax|Assistant|Office switchboard|Private number|Private fax");
  // Further right on the number: the whole menu.
  EXPECT_EQ(ShowAndDismiss(HitOn(book->d1, 2, 40), "address_menu_numbers_wide.png").rfind("Type>|-|New number", 0), 0u);
}

// Goes the whole way from the shown popup to the changed data, where the tests above stop at the
// state or the text of a command.
TEST_F(AddressMenusTest, ACommandChosenInTheShownMenuRunsOnTheList) {
  Memories(3, 2);
  MakeList(viewmode::kNumbers);
  // Two rows, as the swap is off for any other number.
  Select({book->u1, book->u2});
  (void)ui.RunModal([&] { list->ShowContextMenu(HitOn(book->u1, 1, 40)); return 0; }, [&] {
    ASSERT_NE(ui.ActivePopup(), nullptr);
    // Takes the command's ID and not its position, so moving the item within the menu does not
    // break this test. No Dismiss is needed after a choice.
    EXPECT_TRUE(ui.ActivePopup()->Choose(addresscmd::kSwapPositions));
  });
  EXPECT_EQ(Where("zed") + " " + Where("Alpha"), "2:1 1:3");
  // The type submenu's Mobile.
  Select({book->u3});
  (void)ui.RunModal([&] { list->ShowContextMenu(HitOn(book->u3, 2, 10)); return 0; }, [&] {
    // The click at 10 pixels in column 2 brings up the types alone, so Mobile is chosen there
    // directly.
    ASSERT_NE(ui.ActivePopup(), nullptr);
    EXPECT_TRUE(ui.ActivePopup()->Choose(addresscmd::kFirstType + numtype::kMobile));
  });
  // Read from the entry after the modal call has returned, so it checks the data and not the
  // menu's check mark.
  EXPECT_EQ(book->u3->GetNumberType(), numtype::kMobile);
}

}  // namespace
}  // namespace dravinsel::uitest
