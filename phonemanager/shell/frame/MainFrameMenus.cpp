// The menu bar as the tab and the phone change it: the view menus of the
// shown tab between Tools and Display, trimmed of what the Edit menu already
// offers; the code menus of Tools from the phone's code states; the
// calendar commands of the event and task menus.
#include <QMenuBar>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/CalendarList.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/NumberTypeMenu.h"
#include "phonemanager/shell/dialogs/PopupMenu.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/frame/MenuUtilities.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/lists/AddressListMenus.h"
#include "phonemanager/ui/lists/AddressListServices.h"
#include "phonemanager/ui/lists/AddressListSort.h"
#include "phonemanager/ui/messages/MessageList.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {
namespace {

constexpr unsigned kEditCopy = 57634;
constexpr unsigned kEditPaste = 57637;
constexpr std::uint32_t kModifyCodesText = 32854;
constexpr std::uint32_t kLockCodesText = 32853;
// The first bar position of the view menus (after File, Edit and Tools).
constexpr int kFirstViewMenuPosition = 3;
// The Tools item the code menus follow ("&Call a number").
constexpr int kCodeMenusAfter = 3;

// Loops because the same command can stand in a menu more than once. The break ends the loop when
// an item is found but cannot be removed; without it the state test would succeed again and again.
void RemoveCommand(plat::ui::Menu& menu, unsigned id) {
  while (menu.GetMenuState(id, plat::ui::MF_BYCOMMAND) != plat::ui::kNoMenuItem) {
    if (!menu.RemoveMenu(id, plat::ui::MF_BYCOMMAND)) break;
  }
}

// The test for a missing item comes before the flag test, so a position where the menu reports no
// item counts as no separator, whatever bits that answer has set.
bool IsSeparatorAt(const plat::ui::Menu& menu, int position) {
  const unsigned state = menu.GetMenuState(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION);
  return state != plat::ui::kNoMenuItem && (state & plat::ui::MF_SEPARATOR) != 0;
}

// A popup that starts with a separator shows an empty line at its top.
void TrimLeadingSeparators(plat::ui::Menu& menu) {
  while (menu.GetMenuItemCount() > 0 && IsSeparatorAt(menu, 0)) (void)menu.RemoveMenu(0, plat::ui::MF_BYPOSITION);
}

// The five codes of the block, in the order the popups list them, with the
// code kind their commands carry.
struct CodeMenuEntry {
  std::size_t index;  // in the block
  // Added to the base id of a popup to give the command id of its item, so it is independent of
  // the position in the block.
  int kind;
};
constexpr CodeMenuEntry kCodeMenuEntries[] = {
    {0, kCodeSimPin}, {1, kCodeSimPin2}, {2, kCodePhonePin}, {3, kCodeSimPuk}, {4, kCodeSimPuk2}};

// Recognises both shapes UpdateCodeMenus inserts: a plain item carrying the bare base id, or a
// popup whose first item carries a base plus a code kind. The lower bound is exclusive, so a
// change popup is found again only if its first kind is above 0. An empty popup yields 0 and does
// not match.
bool IsCodeMenuItem(const plat::ui::Menu& tools, int position) {
  const unsigned id = tools.GetMenuItemID(position);
  if (id == framecmd::kChangeCodeBase || id == framecmd::kLockCodeBase) return true;
  if (plat::ui::Menu* popup = tools.GetSubMenu(position)) {
    const unsigned first = popup->GetMenuItemCount() > 0 ? popup->GetMenuItemID(0) : 0;
    return first > framecmd::kChangeCodeBase && first <= framecmd::kLockCodeLast;
  }
  return false;
}

}  // namespace

// Only decides and changes nothing; an id of 0 means no menu in that slot. The address book fills
// numbers and perhaps users, the other tabs at most other, so other never stands beside the first
// two. ToolbarButtonMenu relies on this.
ViewMenuSet CMainFrame::WantedViewMenus(int tab) const {
  ViewMenuSet wanted;
  const CGSMSyncDoc* document = app_.GetDocument();
  const bool messagesOnly = IsMessagesOnly();
  CPhoneDevice* device = Device();
  switch (tab) {
    case tabkind::kAddressBook: {
      const int mode = document != nullptr ? document->GetVCardView() : -1;
      // Without a document there is no grouping, so no users menu is asked for.
      const bool grouping = document != nullptr && document->IsManageUsers();
      if (mode == viewmode::kContacts) {
        wanted.numbers = messagesOnly ? addressmenu::kContactsReadOnly : addressmenu::kContacts;
      } else if (mode == viewmode::kNumbers) {
        wanted.numbers = addressmenu::kNumbers;
      } else if (grouping) {
        wanted.numbers = messagesOnly ? addressmenu::kNumbersReadOnly : addressmenu::kClassicUsers;
        wanted.users = messagesOnly ? addressmenu::kUsersReadOnly : addressmenu::kUsers;
      } else {
        wanted.numbers = messagesOnly ? addressmenu::kNumbersReadOnly : addressmenu::kClassic;
      }
      break;
    }
    case tabkind::kReceived: wanted.other = CMessageList::kReceivedMenu; break;
    case tabkind::kSent: wanted.other = CMessageList::kSentMenu; break;
    case tabkind::kEvents:
      // The device's answer counts as well as the tab, so the same tab can want a different menu
      // after the phone changes.
      if (device != nullptr && device->IsVEventEnabled() != 0) wanted.other = kEventMenu;
      break;
    case tabkind::kTasks:
      if (device != nullptr && device->IsVTodoEnabled() != 0) wanted.other = kTaskMenu;
      break;
    default: break;
  }
  return wanted;
}

// Calendar menus are built from an item list, the rest by CPopupMenu from the id. The caller owns
// the result and gets null when the menu has no items.
std::unique_ptr<plat::ui::Menu> CMainFrame::MakeViewMenu(unsigned id, std::string& title) {
  const bool messagesOnly = IsMessagesOnly();
  if (id == kEventMenu || id == kTaskMenu) {
    const bool events = id == kEventMenu;
    auto menu = std::make_unique<plat::ui::Menu>();
    (void)menu->CreatePopupMenu();
    for (const CalendarMenuItem& item : CalendarContextMenuItems(events, messagesOnly)) {
      (void)menu->AppendMenu(item.id == 0 ? plat::ui::MF_SEPARATOR : plat::ui::MF_STRING, item.id, item.text);
    }
    if (!messagesOnly) RemoveCommand(*menu, kEditCopy);
    RemoveCommand(*menu, kEditPaste);
    // The removals above can leave separators side by side or one at the top. Merging comes first,
    // then the trimming of the top.
    RemoveDuplicateSeparators(*menu);
    TrimLeadingSeparators(*menu);
    title = events ? "E&vent" : "&Task";
    return menu;
  }
  RegisterAddressMenus();
  auto menu = std::make_unique<CPopupMenu>(id, 0, EditionTexts());
  title = menu->title();
  // Null makes UpdateViewMenus skip the slot without using up a bar position.
  if (menu->GetMenuItemCount() == 0) return nullptr;
  const bool numbersMenu = id == addressmenu::kContacts || id == addressmenu::kNumbers ||
                           id == addressmenu::kClassicUsers || id == addressmenu::kClassic ||
                           id == addressmenu::kContactsReadOnly || id == addressmenu::kNumbersReadOnly;
  const bool usersMenu = id == addressmenu::kUsers || id == addressmenu::kUsersReadOnly;
  if (numbersMenu) {
    if (!messagesOnly) {
      auto types = std::make_unique<CNumberTypeMenu>(true, *this);
      // Read before the insert call, because types is moved there and the order in which arguments
      // are evaluated is not fixed.
      const std::string typesTitle = types->title();
      (void)menu->InsertPopup(0, plat::ui::MF_BYPOSITION, std::move(types), typesTitle);
      (void)menu->InsertMenu(1, plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
      RemoveCommand(*menu, kEditCopy);
    }
    RemoveCommand(*menu, kEditPaste);
    const CGSMSyncDoc* document = app_.GetDocument();
    // Delete stays only in the contacts view; with no document it goes too.
    if (document == nullptr || document->GetVCardView() != viewmode::kContacts) RemoveCommand(*menu, addresscmd::kDelete);
  } else if (usersMenu) {
    if (!messagesOnly) RemoveCommand(*menu, kEditCopy);
    RemoveCommand(*menu, kEditPaste);
  } else {
    RemoveCommand(*menu, kEditCopy);
    if (id == CMessageList::kSentMenu) {
      RemoveCommand(*menu, kEditPaste);
      RemoveCommand(*menu, framecmd::kSendMms);
      RemoveCommand(*menu, framecmd::kNewMms);
    }
  }
  RemoveDuplicateSeparators(*menu);
  TrimLeadingSeparators(*menu);
  return menu;
}

// Brings the bar in line with WantedViewMenus. viewMenus_ and viewMenuCount_ describe what really
// stands in the bar, and ToolbarButtonMenu computes positions from them, so they must change
// together with it.
void CMainFrame::UpdateViewMenus(int tab) {
  viewMenuTab_ = tab;
  const ViewMenuSet wanted = WantedViewMenus(tab);
  if (wanted.numbers == viewMenus_.numbers && wanted.users == viewMenus_.users && wanted.other == viewMenus_.other &&
      tab != tabkind::kAddressBook) {
    return;
  }
  // The menus shown now go; the wanted ones come in their order. The
  // address book's menus are made again every time, since their items
  // follow the view mode and the user grouping.
  for (int i = 0; i < viewMenuCount_; ++i) {
    (void)menuBar_.RemoveMenu(static_cast<unsigned>(kFirstViewMenuPosition), plat::ui::MF_BYPOSITION);
  }
  // The loop above removes at one fixed position because the next menu slides into the gap: with
  // two view menus, the second moves from 4 to 3 after the first removal.
  viewMenuCount_ = 0;
  viewMenus_ = ViewMenuSet{};
  int position = kFirstViewMenuPosition;
  // This order is the order in the bar. With both numbers and users wanted, they land at positions
  // 3 and 4 and the count becomes 2.
  for (unsigned* slot : {&viewMenus_.numbers, &viewMenus_.users, &viewMenus_.other}) {
    const unsigned id = slot == &viewMenus_.numbers ? wanted.numbers : slot == &viewMenus_.users ? wanted.users : wanted.other;
    if (id == 0) continue;
    std::string title;
    std::unique_ptr<plat::ui::Menu> menu = MakeViewMenu(id, title);
    if (!menu) continue;
    // The slot is recorded only after the insert succeeded. After a failure it stays 0, so the
    // next call sees a difference from the wanted set and tries again.
    if (!menuBar_.InsertPopup(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION, std::move(menu), title)) continue;
    *slot = id;
    ++position;
    ++viewMenuCount_;
  }
  RefreshMenuBar();
}

// The returned menu still belongs to the bar, and the next rebuild by UpdateViewMenus can remove
// it, so the pointer should not be kept.
plat::ui::Menu* CMainFrame::ToolbarButtonMenu(unsigned button) const {
  // The view menus stand from position 3 on: numbers, users, or the tab's other menu.
  const auto at = [this](int index) { return index < viewMenuCount_ ? menuBar_.GetSubMenu(kFirstViewMenuPosition + index) : nullptr; };
  const int numbers = viewMenus_.numbers != 0 ? 0 : -1;
  // Users follows numbers when both stand, giving index 1; without numbers, -1 + 1 gives index 0.
  const int users = viewMenus_.users != 0 ? numbers + 1 : -1;
  const int other = viewMenus_.other != 0 ? 0 : -1;
  const CGSMSyncDoc* document = app_.GetDocument();
  switch (button) {
    case framecmd::kNumbersButton: return numbers >= 0 ? at(numbers) : nullptr;
    case framecmd::kUsersButton:
      // The contacts view has no users menu of its own, so the users button opens the numbers slot
      // there.
      if (document != nullptr && document->GetVCardView() == viewmode::kContacts && numbers >= 0) return at(numbers);
      return users >= 0 ? at(users) : nullptr;
    // Message and calendar menus share the other slot, so its id is checked before it is offered
    // for a button.
    case framecmd::kMessagesButton:
      return other >= 0 && (viewMenus_.other == CMessageList::kReceivedMenu || viewMenus_.other == CMessageList::kSentMenu)
                 ? at(other)
                 : nullptr;
    case framecmd::kEventsButton:
    case framecmd::kTasksButton:
      return other >= 0 && (viewMenus_.other == kEventMenu || viewMenus_.other == kTaskMenu) ? at(other) : nullptr;
    default: return nullptr;
  }
}

// Tools is the third menu of the bar; the view menus come after it.
plat::ui::Menu* CMainFrame::ToolsMenu() const { return menuBar_.GetSubMenu(2); }

// Strips the code entries of an earlier call and inserts them anew, so it can be repeated. While
// the window is hidden Tools stays as it is.
void CMainFrame::UpdateCodeMenus(const CodeStateBlock& block) {
  if (!IsWindowVisible()) return;
  plat::ui::Menu* tools = ToolsMenu();
  if (tools == nullptr) return;
  // The entries of an earlier call go first, with the separator that
  // opened them when nothing else stands between.
  for (int i = tools->GetMenuItemCount() - 1; i >= 0; --i) {
    // Running from the last item to the first keeps the positions still to be visited valid after
    // a removal.
    if (IsCodeMenuItem(*tools, i)) (void)tools->RemoveMenu(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
  }
  // Example: A B C | change lock | D becomes A B C | | D after the removal and A B C | D here, and
  // the separator at position 3 is then used again.
  RemoveDuplicateSeparators(*tools);

  bool changeable = false;
  bool lockable = false;
  for (const CodeState& code : block.codes) {
    // An empty text means the code does not offer the action.
    changeable = changeable || code.changeable[0] != '\0';
    lockable = lockable || code.lockable[0] != '\0';
  }
  const nuvedition::CEditionTexts& texts = EditionTexts();
  int position = std::min(kCodeMenusAfter, tools->GetMenuItemCount());
  // No second separator where one already stands.
  if (!IsSeparatorAt(*tools, position)) {
    (void)tools->InsertMenu(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
  }
  // Steps past the separator, whether it was found or just inserted.
  ++position;
  // Advances the shared position by one per entry. Without a popup the entry is a plain item with
  // the bare base id, so both titles appear in Tools in either case.
  const auto insertEntry = [&](bool popupWanted, bool lock, unsigned base, std::uint32_t textId) {
    const std::string title = texts.LoadString(textId);
    if (!popupWanted) {
      (void)tools->InsertMenu(static_cast<unsigned>(position++), plat::ui::MF_BYPOSITION | plat::ui::MF_STRING, base, title);
      return;
    }
    auto popup = std::make_unique<plat::ui::Menu>();
    (void)popup->CreatePopupMenu();
    for (const CodeMenuEntry& entry : kCodeMenuEntries) {
      const CodeState& code = block.codes[entry.index];
      if ((lock ? code.lockable[0] : code.changeable[0]) == '\0') continue;
      const unsigned id = base + static_cast<unsigned>(entry.kind);
      unsigned flags = plat::ui::MF_STRING;
      // A check mark shows a lock that is on; the change popup never has one.
      if (lock && code.lockState != 0) flags |= plat::ui::MF_CHECKED;
      (void)popup->AppendMenu(flags, id, GetCodeKindName(entry.kind, texts));
    }
    (void)tools->InsertPopup(static_cast<unsigned>(position++), plat::ui::MF_BYPOSITION, std::move(popup), title);
  };
  insertEntry(changeable, false, framecmd::kChangeCodeBase, kModifyCodesText);
  // Locking gets its popup only if some code can also be changed; otherwise it stays a plain item.
  insertEntry(changeable && lockable, true, framecmd::kLockCodeBase, kLockCodesText);
  if (!IsSeparatorAt(*tools, position)) {
    (void)tools->InsertMenu(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
  }
  RemoveDuplicateSeparators(*tools);
  RefreshMenuBar();
}

void CMainFrame::ShowCodeStates(const CodeStateBlock& block) { UpdateCodeMenus(block); }

// Events and tasks: the calendar list of the shown tab removes, stores,
// deletes and shows its items.
void CMainFrame::BindCalendarCommands() {
  plat::ui::MessageMap& map = messageMap();
  // Looked up at each call, since the shown tab changes after the binding; null when its list is
  // not a calendar.
  const auto shownCalendar = [this]() -> CCalendarList* {
    return tabView_ ? dynamic_cast<CCalendarList*>(tabView_->GetCurrentList()) : nullptr;
  };
  for (const unsigned id : {calendarcmd::kRemoveFromPhone, calendarcmd::kStoreInPhone}) {
    map.OnCommand(id, [shownCalendar, id] {
      if (CCalendarList* list = shownCalendar()) (void)list->RunCommand(id);
    });
    map.OnUpdateCommand(id, [shownCalendar, id](plat::ui::CmdUI& ui) {
      // Disabled first, so the early return below leaves the command off.
      ui.Enable(false);
      CCalendarList* list = shownCalendar();
      if (list == nullptr || list->GetSelectedCount() == 0) return;
      if (id == calendarcmd::kRemoveFromPhone) list->OnUpdateRemoveFromPhone(ui);
      else list->OnUpdateStoreInPhone(ui);
    });
  }
  for (const unsigned id : {calendarcmd::kDelete, calendarcmd::kProperties}) {
    map.OnUpdateCommand(id, [this, shownCalendar](plat::ui::CmdUI& ui) {
      if (CCalendarList* list = shownCalendar()) {
        ui.Enable(list->GetSelectedCount() > 0);
        return;
      }
      // These two commands also serve other lists, which decide their state themselves; with no
      // list at all they are disabled.
      auto* other = tabView_ ? dynamic_cast<CReportList*>(tabView_->GetCurrentList()) : nullptr;
      if (other != nullptr) return other->OnUpdateSelectionCommand(ui);
      ui.Enable(false);
    });
  }
}

}  // namespace dravinsel
