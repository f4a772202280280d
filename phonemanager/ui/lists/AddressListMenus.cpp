// The address book's menus: the menu resources of each view (341 contacts,
// 325 numbers, 154 classic and mixed with user management, 157 without, 155
// users; 380 to 382 their read-only forms in SMS/EMS-only mode), the
// command map that runs them on the list, the update rules of the
// commands, and the context menu.
#include <QAbstractScrollArea>
#include <algorithm>
#include <memory>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/NumberTypeMenu.h"
#include "phonemanager/shell/dialogs/PopupMenu.h"
#include "phonemanager/shell/dialogs/ShellMenus.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/lists/AddressListMenus.h"
#include "platform/ui/MenuTemplates.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

namespace {

using plat::ui::MenuTemplate;
using plat::ui::MenuTemplateItem;

MenuTemplateItem AddressMenuItem(const char* text, unsigned id) { return MenuTemplateItem{text, id, 0, {}}; }
// A separator carries id 0, so it can't be mistaken for a chosen command, which ShowContextMenu
// expects to be above 0.
MenuTemplateItem AddressMenuSeparator() { return MenuTemplateItem{"", 0, plat::ui::MF_SEPARATOR, {}}; }

// Only the wording of the SMS item differs between the menus, so the caller supplies it; the four
// commands and their order are shared by the editable and the read-only menus.
std::vector<MenuTemplateItem> AddressSendItems(const char* smsText) {
  return {AddressMenuItem(smsText, addresscmd::kSendSms),
          AddressMenuItem("Send an &enhanced message (EMS)...", addresscmd::kSendEms),
          AddressMenuItem("Send number &via message...", addresscmd::kSendNumbers),
          AddressMenuItem("Dial p&hone number...", addresscmd::kDialNumber)};
}

std::vector<MenuTemplateItem> AddressFormatItems() {
  return {AddressMenuItem("&International format", addresscmd::kInternational),
          AddressMenuItem("Nationa&l format", addresscmd::kNational)};
}

// The items of the numbers menus, with or without the user commands.
std::vector<MenuTemplateItem> AddressNumberItems(bool users, bool numbersView) {
  std::vector<MenuTemplateItem> items{AddressMenuItem("Ne&w number...", addresscmd::kNewNumber),
                                      AddressMenuItem("P&roperties...\tEnter", addresscmd::kProperties),
                                      AddressMenuItem("&Delete\tDel", addresscmd::kDelete),
                                      AddressMenuSeparator(),
                                      AddressMenuItem("&Copy\tCtrl+C", addresscmd::kCopy),
                                      AddressMenuSeparator()};
  for (auto& item : AddressSendItems("Send &message to number...")) items.push_back(item);
  items.push_back(AddressMenuSeparator());
  // The user commands appear only in the menu for classic and mixed views with user management;
  // the other numbers menus are built with this flag off.
  if (users) {
    items.push_back(AddressMenuItem("Assign to a &user...", addresscmd::kAssignToUser));
    items.push_back(AddressMenuItem("Detach &from user", addresscmd::kDetachFromUser));
    items.push_back(AddressMenuSeparator());
  }
  items.push_back(AddressMenuItem("&Swap positions", addresscmd::kSwapPositions));
  items.push_back(AddressMenuItem("Re&organise positions...\tAlt+Ins", addresscmd::kReorganise));
  // Both branches offer kRemoveFromPhone under a different label. The command is the same, so a
  // change to its handler or update rule affects both wordings.
  if (numbersView) {
    items.push_back(AddressMenuItem("Tr&ansfer to PC\tAlt+Del", addresscmd::kRemoveFromPhone));
    items.push_back(AddressMenuItem("Change to mobile contact...", addresscmd::kToMobileContact));
  } else {
    items.push_back(AddressMenuItem("Remove from pho&ne\tAlt+Del", addresscmd::kRemoveFromPhone));
  }
  items.push_back(AddressMenuSeparator());
  for (auto& item : AddressFormatItems()) items.push_back(item);
  return items;
}

std::vector<MenuTemplateItem> AddressContactItems() {
  // Several labels here speak of contacts but reuse the ids of the user and number menus: "New
  // contact" is kNewUser and "Modify" is kProperties. The handlers and update rules are therefore
  // shared, and a difference between the views has to be made inside them.
  std::vector<MenuTemplateItem> items{AddressMenuItem("&New contact...", addresscmd::kNewUser),
                                      AddressMenuItem("Ne&w number...", addresscmd::kNewNumber),
                                      AddressMenuItem("&Modify...\tEnter", addresscmd::kProperties),
                                      AddressMenuItem("&Delete\tDel", addresscmd::kDelete),
                                      AddressMenuSeparator(),
                                      AddressMenuItem("&Copy\tCtrl+C", addresscmd::kCopy),
                                      AddressMenuSeparator()};
  for (auto& item : AddressSendItems("New SMS &for this/these recipient(s)...")) items.push_back(item);
  items.push_back(AddressMenuSeparator());
  items.push_back(AddressMenuItem("A&ssign to a contact...", addresscmd::kAssignToUser));
  items.push_back(AddressMenuItem("Transfer to mobile memory...", addresscmd::kToMobileContact));
  items.push_back(AddressMenuItem("Change to number(s)...", addresscmd::kToNumbers));
  items.push_back(AddressMenuItem("Tr&ansfer to PC\tAlt+Del", addresscmd::kRemoveFromPhone));
  items.push_back(AddressMenuSeparator());
  for (auto& item : AddressFormatItems()) items.push_back(item);
  return items;
}

std::vector<MenuTemplateItem> AddressUserItems() {
  // kDeleteUser and kDeleteUserAndNumbers are separate commands with separate handlers, although
  // UpdateCommand enables them under the same condition.
  return {AddressMenuItem("&New user...", addresscmd::kNewUser),
          AddressMenuItem("New user in c&ompany ...", addresscmd::kNewUserInCompany),
          AddressMenuItem("&Modify user...", addresscmd::kModifyUser),
          AddressMenuItem("&Select all the user's numbers", addresscmd::kSelectUserNumbers),
          AddressMenuSeparator(),
          AddressMenuItem("Delete &user", addresscmd::kDeleteUser),
          AddressMenuItem("&Delete user and numbers", addresscmd::kDeleteUserAndNumbers),
          AddressMenuSeparator(),
          AddressMenuItem("&Copy\tCtrl+C", addresscmd::kCopy)};
}

// The read-only forms: looking, copying, sending and dialling.
std::vector<MenuTemplateItem> AddressReadOnlyItems(const char* propertiesText, const char* smsText) {
  std::vector<MenuTemplateItem> items{AddressMenuItem(propertiesText, addresscmd::kProperties),
                                      AddressMenuItem("&Copy\tCtrl+C", addresscmd::kCopy), AddressMenuSeparator()};
  for (auto& item : AddressSendItems(smsText)) items.push_back(item);
  return items;
}

// The template has a single top-level item that carries the title and holds the commands as its
// popup. The items are taken by value and moved in, so callers can pass a freshly built list
// without a further copy here.
MenuTemplate AddressMenu(unsigned id, const char* title, std::vector<MenuTemplateItem> items) {
  return MenuTemplate{id, {MenuTemplateItem{title, 0, 0, std::move(items)}}};
}

// Greys and checks the items of a menu (and its popups) by the list's rules.
void UpdateAddressMenu(CAddressList& list, plat::ui::Menu& menu) {
  // Each level is updated by itself, then the function calls itself for the popups. GetSubMenu
  // gives null for an item without a popup, which ends the descent there.
  list.UpdateMenuItems(menu);
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    if (plat::ui::Menu* sub = menu.GetSubMenu(i)) UpdateAddressMenu(list, *sub);
  }
}

}  // namespace

void RegisterAddressMenus() {
  // The function may be called repeatedly, as BuildContextMenu does for each menu. The shell's
  // registration is called each time, while the static objects below are built on the first call
  // only and stay alive until the program ends.
  RegisterShellMenus();
  static const plat::ui::MenuTemplateRegistration contacts(
      AddressMenu(addressmenu::kContacts, "&Contact", AddressContactItems()));
  static const plat::ui::MenuTemplateRegistration numbers(
      AddressMenu(addressmenu::kNumbers, "&Phone numbers", AddressNumberItems(false, true)));
  static const plat::ui::MenuTemplateRegistration withUsers(
      AddressMenu(addressmenu::kClassicUsers, "&Phone numbers", AddressNumberItems(true, false)));
  static const plat::ui::MenuTemplateRegistration classic(
      AddressMenu(addressmenu::kClassic, "&Phone numbers", AddressNumberItems(false, false)));
  static const plat::ui::MenuTemplateRegistration users(
      AddressMenu(addressmenu::kUsers, "&User", AddressUserItems()));
  static const plat::ui::MenuTemplateRegistration readOnlyContacts(AddressMenu(
      addressmenu::kContactsReadOnly, "&Contact",
      AddressReadOnlyItems("&Modify...\tEnter", "New SMS &for this/these recipient(s)...")));
  static const plat::ui::MenuTemplateRegistration readOnlyNumbers(AddressMenu(
      addressmenu::kNumbersReadOnly, "&Phone numbers",
      AddressReadOnlyItems("P&roperties...\tEnter", "Send &message to number...")));
  static const plat::ui::MenuTemplateRegistration readOnlyUsers(
      AddressMenu(addressmenu::kUsersReadOnly, "&User",
                  {AddressMenuItem("&Modify user...", addresscmd::kModifyUser),
                   AddressMenuItem("&Select all the user's numbers", addresscmd::kSelectUserNumbers),
                   AddressMenuSeparator(), AddressMenuItem("&Copy\tCtrl+C", addresscmd::kCopy)}));
}

// The order of the tests matters. The contacts view is decided first because it has its own
// read-only menu; then messagesOnly covers the remaining views with one read-only menu.
// manageUsers counts only for what is left: a mixed view with user management in normal mode gets
// kClassicUsers.
unsigned AddressNumbersMenuId(int viewMode, bool manageUsers, bool messagesOnly) {
  if (viewMode == viewmode::kContacts) return messagesOnly ? addressmenu::kContactsReadOnly : addressmenu::kContacts;
  if (messagesOnly) return addressmenu::kNumbersReadOnly;
  if (viewMode == viewmode::kNumbers) return addressmenu::kNumbers;
  return manageUsers ? addressmenu::kClassicUsers : addressmenu::kClassic;
}

unsigned AddressUsersMenuId(bool messagesOnly) {
  return messagesOnly ? addressmenu::kUsersReadOnly : addressmenu::kUsers;
}

// --- the command map ------------------------------------------------------------

void CAddressList::BindCommands() {
  plat::ui::MessageMap& map = messageMap();
  // An id missing from this table gets neither a handler nor an update rule through the map, even
  // if RunCommand and UpdateCommand have a case for it. A new command therefore needs an entry
  // here as well as in both switches.
  static constexpr unsigned kCommands[] = {
      addresscmd::kNewNumber,       addresscmd::kDelete,          addresscmd::kSwapPositions,
      addresscmd::kDetachFromUser,  addresscmd::kRemoveFromPhone, addresscmd::kNewUser,
      addresscmd::kModifyUser,      addresscmd::kDeleteUserAndNumbers, addresscmd::kAssignToUser,
      addresscmd::kSelectUserNumbers, addresscmd::kDeleteUser,    addresscmd::kProperties,
      addresscmd::kNewUserInCompany, addresscmd::kReorganise,     addresscmd::kSendSms,
      addresscmd::kSendEms,         addresscmd::kSendMms,         addresscmd::kDialNumber,
      addresscmd::kCallNumber,      addresscmd::kSendNumbers,     addresscmd::kInternational,
      addresscmd::kNational,        addresscmd::kToMobileContact, addresscmd::kToNumbers,
      addresscmd::kCopy,            addresscmd::kSelectAll,       addresscmd::kDeleteKey,
      addresscmd::kRemoveKey,       addresscmd::kEnterKey};
  for (const unsigned id : kCommands) {
    // The id is captured by value because the loop variable is gone when the command arrives. The
    // captured this pointer requires that the list outlive the handlers. The result is dropped, so
    // an id that RunCommand refuses does nothing on this path.
    map.OnCommand(id, [this, id] { (void)RunCommand(id); });
    map.OnUpdateCommand(id, [this](plat::ui::CmdUI& ui) { (void)UpdateCommand(ui); });
  }
  // The number types occupy an unbroken range of ids that includes both ends, so they are bound by
  // counting and not through the table.
  for (unsigned id = addresscmd::kFirstType; id <= addresscmd::kLastType; ++id) {
    map.OnCommand(id, [this, id] { (void)RunCommand(id); });
    map.OnUpdateCommand(id, [this](plat::ui::CmdUI& ui) { (void)UpdateCommand(ui); });
  }
}

// Returns true when the list has a handler for the id, whatever that handler then does.
// ShowContextMenu uses false to pass the command on to the main window.
bool CAddressList::RunCommand(unsigned id) {
  using namespace addresscmd;
  if (id >= kFirstType && id <= kLastType) {
    // The distance from kFirstType is the number type itself: kFirstType + 3 sets type 3.
    // OnUpdateNumberType does the same subtraction, so ids and type values must keep the same
    // order.
    OnSetNumberType(static_cast<int>(id - kFirstType));
    return true;
  }
  switch (id) {
    case kNewNumber: OnNewNumber(); return true;
    case kDelete:
    // The key commands have ids of their own but share the handler of the menu command. Their
    // update rules may differ: kRemoveKey has none, while kRemoveFromPhone does.
    case kDeleteKey: OnDelete(); return true;
    case kSwapPositions: OnSwapPositions(); return true;
    case kDetachFromUser: DetachFromUser(); return true;
    case kRemoveFromPhone:
    case kRemoveKey: OnRemoveFromPhone(); return true;
    case kNewUser: NewUser(false); return true;
    case kNewUserInCompany: NewUser(true); return true;
    case kModifyUser: ModifyUser(); return true;
    case kDeleteUserAndNumbers: OnDeleteUserAndNumbers(); return true;
    case kAssignToUser: OnAssignToUser(); return true;
    case kSelectUserNumbers: SelectUserNumbers(); return true;
    case kDeleteUser: OnDeleteUser(); return true;
    case kProperties:
    case kEnterKey: OnProperties(); return true;
    case kReorganise: OnReorganisePositions(); return true;
    // The three message commands share one dialog function and differ only in the kind they pass:
    // 0 for SMS, 1 for EMS and 2 for MMS.
    case kSendSms: DisplayEMSDialog(0); return true;
    case kSendEms: DisplayEMSDialog(1); return true;
    case kSendMms: DisplayEMSDialog(2); return true;
    case kDialNumber:
    case kCallNumber: OnCallNumber(); return true;
    case kSendNumbers: OnSendNumbersInMessage(); return true;
    case kInternational: OnNumberFormat(1); return true;
    case kNational: OnNumberFormat(2); return true;
    case kToMobileContact: OnTransferToPhoneMemory(); return true;
    case kToNumbers: OnTransferToSIM(); return true;
    case kCopy: OnCopy(); return true;
    case kSelectAll: SelectAll(); return true;
    default: return false;
  }
}

namespace {

// The user rule: the selection belongs to one user. The company rule: the
// selection's users share one non-empty company.
bool OneUserSelected(const std::vector<CContactNumber*>& entries) {
  if (entries.empty()) return false;
  // The first owner is read before it is known to be assigned. That does no harm because it is
  // only compared, and the loop starts with this same entry and fails if it is unassigned.
  const CContact* first = entries.front()->GetOwner();
  return std::all_of(entries.begin(), entries.end(), [first](const CContactNumber* e) {
    return !e->IsUnassigned() && e->GetOwner() == first;
  });
}

bool OneCompanySelected(const std::vector<CContactNumber*>& entries) {
  // The first entry must have an owner before its company is read. Different users pass as long as
  // their company texts are equal, while users who all have an empty company don't.
  if (entries.empty() || entries.front()->IsUnassigned()) return false;
  const std::string& company = entries.front()->GetOwner()->GetCompany();
  return !company.empty() && std::all_of(entries.begin(), entries.end(), [&company](const CContactNumber* e) {
    return !e->IsUnassigned() && e->GetOwner()->GetCompany() == company;
  });
}

bool InPhoneMemories(const CContactNumber* e) {
  const int s = e->GetStorage();
  return s == storage::kSim || s == storage::kPhone || s == storage::kVCard;
}

bool OfMobileContact(const CContactNumber* e) {
  // The unassigned test has to come first, as it keeps GetOwner from being dereferenced for an
  // entry without a contact.
  return !e->IsUnassigned() && e->GetOwner()->GetStoredInVCardMemory() != 0;
}

}  // namespace

// Returns true when a rule set the state of the item. False means the item was left as it was,
// either because the id is unknown or because the list has no rule for it.
bool CAddressList::UpdateCommand(plat::ui::CmdUI& cmdUI) {
  using namespace addresscmd;
  const unsigned id = cmdUI.m_nID;
  // Shared condition for commands that change the address book: a document must be open and the
  // program must not be in messages-only mode. The OnUpdate methods called below don't receive it
  // and test what they need themselves.
  const bool editable = GetDocument() != nullptr && !services_.messagesOnly;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  if (id >= kFirstType && id <= kLastType) {
    OnUpdateNumberType(cmdUI);
    return true;
  }
  switch (id) {
    case kNewNumber:
    case kNewUser: cmdUI.Enable(editable); return true;
    case kAssignToUser: OnUpdateAssignToUser(cmdUI); return true;
    case kToMobileContact: OnUpdateTransferToPhoneMemory(cmdUI); return true;
    case kToNumbers: OnUpdateTransferToSIM(cmdUI); return true;
    case kRemoveFromPhone: OnUpdateRemoveFromPhone(cmdUI); return true;
    case kInternational:
    case kNational: OnUpdateNumberFormat(cmdUI); return true;
    case kSwapPositions: OnUpdateSwapPositions(cmdUI); return true;
    case kModifyUser:
    // These two ignore "editable" because they are also offered in the read-only user menu; one
    // user's entries must be selected in either mode.
    case kSelectUserNumbers: cmdUI.Enable(OneUserSelected(entries)); return true;
    case kDeleteUser:
    case kDeleteUserAndNumbers: cmdUI.Enable(editable && OneUserSelected(entries)); return true;
    case kNewUserInCompany: cmdUI.Enable(editable && OneCompanySelected(entries)); return true;
    case kSendEms: {
      // Phones that take standard subdivision only have no EMS.
      const int ability = services_.composerServices.emsAbility ? services_.composerServices.emsAbility() : 0;
      cmdUI.Enable(!entries.empty() && ability != 1 && ability != 2);
      return true;
    }
    // Sending MMS depends on an optional service. Without a startMms function the item is greyed
    // however many entries are selected; dialling below follows the same pattern with
    // services_.dial.
    case kSendMms: cmdUI.Enable(!entries.empty() && static_cast<bool>(services_.startMms)); return true;
    case kDialNumber:
    case kCallNumber: cmdUI.Enable(!entries.empty() && static_cast<bool>(services_.dial)); return true;
    case kSelectAll:
    // Both commands run through RunCommand but have no rule here, so the state their items already
    // have is kept.
    case kRemoveKey: return false;
    case kDelete:
    case kDeleteKey:
    case kDetachFromUser:
    case kReorganise: cmdUI.Enable(editable && !entries.empty()); return true;
    case kProperties:
    case kEnterKey:
    case kSendSms:
    case kSendNumbers:
    case kCopy: OnUpdateSelectionCommand(cmdUI); return true;
    default: return false;
  }
}

void CAddressList::OnUpdateAssignToUser(plat::ui::CmdUI& cmdUI) {
  const std::vector<CContactNumber*> entries = SelectedEntries();
  bool on = !entries.empty() && GetDocument() != nullptr && !services_.messagesOnly;
  // In the contacts view every selected entry must be a real number without an owner. The other
  // views accept a mixed selection, including numbers that already belong to a user.
  if (on && ContactsView()) {
    on = std::all_of(entries.begin(), entries.end(),
                     [](const CContactNumber* e) { return e->IsUnassigned() && !e->IsPlaceholder(); });
  }
  cmdUI.Enable(on);
}

void CAddressList::OnUpdateTransferToPhoneMemory(plat::ui::CmdUI& cmdUI) {
  const std::vector<CContactNumber*> entries = SelectedEntries();
  // One suitable entry is enough, and any_of is false for an empty selection, so no separate test
  // for that is needed. Suitable is a real number without an owner, or an entry whose contact
  // isn't in the phone's vCard memory.
  cmdUI.Enable(GetDocument() != nullptr && !services_.messagesOnly &&
               std::any_of(entries.begin(), entries.end(), [](const CContactNumber* e) {
                 return (e->IsUnassigned() && !e->IsPlaceholder()) ||
                        (!e->IsUnassigned() && e->GetOwner()->GetStoredInVCardMemory() == 0);
               }));
}

void CAddressList::OnUpdateTransferToSIM(plat::ui::CmdUI& cmdUI) {
  const std::vector<CContactNumber*> entries = SelectedEntries();
  // The reverse transfer exists in the contacts view only, and needs at least one selected entry
  // that has an owner and isn't a placeholder. Entries that don't fit may be selected with it
  // without greying the command.
  cmdUI.Enable(GetDocument() != nullptr && !services_.messagesOnly && ContactsView() &&
               std::any_of(entries.begin(), entries.end(),
                           [](const CContactNumber* e) { return !e->IsUnassigned() && !e->IsPlaceholder(); }));
}

void CAddressList::OnUpdateRemoveFromPhone(plat::ui::CmdUI& cmdUI) {
  const std::vector<CContactNumber*> entries = SelectedEntries();
  bool on = false;
  // What counts as removable depends on the view. Contacts need an unassigned number or a contact
  // in vCard memory, the classic view takes any selection, and the numbers and mixed views need at
  // least one entry stored in SIM, phone or vCard memory.
  switch (viewMode_) {
    case viewmode::kContacts:
      on = std::any_of(entries.begin(), entries.end(),
                       [](const CContactNumber* e) { return e->IsUnassigned() || OfMobileContact(e); });
      break;
    case viewmode::kClassic: on = !entries.empty(); break;
    default: on = std::any_of(entries.begin(), entries.end(), InPhoneMemories); break;
  }
  cmdUI.Enable(on && GetDocument() != nullptr && !services_.messagesOnly);
}

void CAddressList::OnUpdateNumberType(plat::ui::CmdUI& cmdUI) {
  const int type = static_cast<int>(cmdUI.m_nID - addresscmd::kFirstType);
  const std::vector<CContactNumber*> entries = SelectedEntries();
  bool on = !entries.empty() && GetDocument() != nullptr && !services_.messagesOnly;
  if (on && ContactsView()) {
    // The command is refused only if all selected rows are contacts with several numbers, since
    // such a row shows no single type. One other row keeps it available, but the next test still
    // refuses the selection if it contains a placeholder.
    on = !std::all_of(entries.begin(), entries.end(),
                      [this](const CContactNumber* e) { return IsMultiNumberContactRow(*e); });
  }
  if (on) on = std::none_of(entries.begin(), entries.end(), [](const CContactNumber* e) { return e->IsPlaceholder(); });
  // Types the phone's contact memory lacks, for numbers kept there.
  if (on && IsVCardEnabled() && std::all_of(entries.begin(), entries.end(), OfMobileContact)) {
    const IDocumentSync* sync = GetDocument()->GetSyncManager();
    on = sync == nullptr || sync->IsNumberTypeMapped(type);
  }
  cmdUI.Enable(on);
  // The check mark is worked out apart from the enabled state, so a greyed type can still be
  // checked. The empty test is needed because all_of is true for an empty range, which would
  // otherwise check every type when nothing is selected.
  const bool all = !entries.empty() && std::all_of(entries.begin(), entries.end(),
                                                   [type](const CContactNumber* e) { return e->GetNumberType() == type; });
  cmdUI.SetCheck(all ? 1 : 0);
}

void CAddressList::OnUpdateNumberFormat(plat::ui::CmdUI& cmdUI) {
  // One rule serves both format commands. A forced number format greys them, because the choice is
  // then not made per number.
  cmdUI.Enable(GetSelectedCount() > 0 && !services_.numberFormatForced && !services_.messagesOnly);
}

void CAddressList::OnUpdateSwapPositions(plat::ui::CmdUI& cmdUI) {
  const std::vector<CContactNumber*> entries = SelectedEntries();
  // A swap needs exactly two entries, and one entry in vCard memory is enough to rule it out.
  cmdUI.Enable(!services_.messagesOnly && entries.size() == 2 &&
               std::none_of(entries.begin(), entries.end(),
                            [](const CContactNumber* e) { return e->GetStorage() == storage::kVCard; }));
}

// --- the context menu --------------------------------------------------------------

int CAddressList::GetColumnLeft(int column) const {
  plat::ui::Rect rect;
  // The first row's cell gives the left edge as it is on screen. An empty list has no cell to ask,
  // so the widths of the preceding columns are added: widths of 50 and 120 put column 2 at 170.
  if (GetItemCount() > 0 && GetSubItemRect(0, column, 0, rect)) return rect.left;
  int left = 0;
  for (int c = 0; c < column; ++c) left += GetColumnWidth(c);
  return left;
}

std::unique_ptr<plat::ui::Menu> CAddressList::BuildContextMenu(const plat::ui::ListHitTestInfo& hit) {
  // The templates have to be registered before the first CPopupMenu below is created from one of
  // their ids.
  RegisterAddressMenus();
  const nuvedition::CEditionTexts& edition = nuvedition::GetEditionTexts();
  const bool readOnly = services_.messagesOnly;
  const std::vector<CContactNumber*> entries = SelectedEntries();
  // Builds the type menu for either use below, alone or as a popup. With a frame it is a
  // CNumberTypeMenu told whether the selection consists only of mobile contacts; an empty
  // selection counts as not mobile. Without a frame the plain menu resource is used.
  const auto typeMenu = [&]() -> std::unique_ptr<plat::ui::Menu> {
    const bool mobileOnly = !entries.empty() && std::all_of(entries.begin(), entries.end(), OfMobileContact);
    if (services_.frame != nullptr) return std::make_unique<CNumberTypeMenu>(mobileOnly, *services_.frame);
    return std::make_unique<CPopupMenu>(kNumberTypeMenu, 0, edition);
  };
  // On the type picture of the number column: the types alone.
  if (!readOnly && hit.iSubItem == 2 && hit.iItem >= 0) {
    const int left = GetColumnLeft(2);
    const bool allMulti = ContactsView() && !entries.empty() &&
                          std::all_of(entries.begin(), entries.end(),
                                      [this](const CContactNumber* e) { return IsMultiNumberContactRow(*e); });
    // The picture's zone is 31 pixels wide: with a left edge of 100, x from 100 to 130 hits it. If
    // all selected rows are contacts with several numbers there is no type to set, and the normal
    // menu is built instead.
    if (hit.pt.x >= left && hit.pt.x < left + 31 && !allMulti) return typeMenu();
  }
  // Outside the contacts view, columns from 3 on describe the user, so a click there puts the user
  // menu in front. The contacts view also has a fourth column, but stays with its contact menu.
  const bool userColumn = !ContactsView() && hit.iSubItem >= 3;
  const unsigned numbersId = AddressNumbersMenuId(viewMode_, manageUsers_, readOnly);
  const unsigned usersId = AddressUsersMenuId(readOnly);
  std::unique_ptr<plat::ui::Menu> menu;
  if (userColumn) {
    menu = std::make_unique<CPopupMenu>(usersId, 0, edition);
    if (manageUsers_) {
      auto numbers = std::make_unique<CPopupMenu>(numbersId, 0, edition);
      // The title is copied before the popup is moved into the menu. Reading it in the same call
      // as the move would depend on the order in which the arguments are evaluated.
      const std::string title = numbers->title();
      (void)menu->AppendMenu(plat::ui::MF_SEPARATOR);
      (void)menu->AppendPopup(std::move(numbers), title);
    }
  } else {
    menu = std::make_unique<CPopupMenu>(numbersId, 0, edition);
    // The user popup is added only where the view has user columns and user management is on. It
    // mirrors the branch above, so both menus stay reachable from either side of the row.
    if (manageUsers_ && (viewMode_ == viewmode::kClassic || viewMode_ == viewmode::kMixed)) {
      auto users = std::make_unique<CPopupMenu>(usersId, 0, edition);
      const std::string title = users->title();
      (void)menu->AppendMenu(plat::ui::MF_SEPARATOR);
      (void)menu->AppendPopup(std::move(users), title);
    }
  }
  if (!readOnly) {
    (void)menu->InsertMenu(0, plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
    // The separator was inserted at position 0 first, and the popup now goes to position 0 as
    // well, which pushes the separator below it. The cast relies on typeMenu returning a
    // CPopupMenu or a class derived from it in both of its branches.
    auto types = typeMenu();
    const std::string title = static_cast<CPopupMenu&>(*types).title();
    (void)menu->InsertPopup(0, plat::ui::MF_BYPOSITION, std::move(types), title);
  }
  return menu;
}

void CAddressList::ShowContextMenu(const plat::ui::ListHitTestInfo& hit) {
  if (GetDocument() == nullptr) return;
  QWidget* view = widget();
  auto* scroll = qobject_cast<QAbstractScrollArea*>(view);
  // In a scroll area the rows lie in the viewport, so the hit point is checked against and mapped
  // from the viewport, not the outer widget. A point outside it shows no menu.
  QWidget* area = scroll != nullptr ? scroll->viewport() : view;
  if (area == nullptr || !area->rect().contains(QPoint(hit.pt.x, hit.pt.y))) return;
  std::unique_ptr<plat::ui::Menu> menu = BuildContextMenu(hit);
  // The states are set after the menu is complete, so that the inserted popups are updated along
  // with the main items.
  UpdateAddressMenu(*this, *menu);
  const QPoint screen = area->mapToGlobal(QPoint(hit.pt.x, hit.pt.y));
  // TPM_RETURNCMD makes the call return the chosen id and TPM_NONOTIFY suppresses the
  // notifications, so the command is run once, by the code below.
  const int chosen = menu->TrackPopupMenu(plat::ui::TPM_LEFTALIGN | plat::ui::TPM_RIGHTBUTTON | plat::ui::TPM_RETURNCMD |
                                              plat::ui::TPM_NONOTIFY,
                                          screen.x(), screen.y(), Owner());
  // The choice is a plain number by now, so the menu is released before the command runs, which
  // may open a dialog or change the selection the menu was built for.
  menu.reset();
  // A result of 0 means the menu was closed without a choice.
  if (chosen <= 0) return;
  // A command the list doesn't know is posted to the main window as WM_COMMAND with the id in the
  // low word. Posting returns at once, so the main window handles it after this method has
  // finished.
  if (!RunCommand(static_cast<unsigned>(chosen)) && services_.mainWindow != nullptr) {
    (void)services_.mainWindow->PostMessage(plat::WM_COMMAND, plat::ui::MakeWParam(static_cast<unsigned>(chosen), 0), 0);
  }
}

}  // namespace dravinsel
