// The connection manager's menu resources: the main frame's menu bar (128),
// the tray's context menu (130), its single-click menu (132), the empty
// popup (136), the list's context menu (142), "Establishing a connection" (191) and
// "Default connection" (192, filled with the profiles when shown).
#include "connect/app/views/ChildView.h"
#include "platform/ui/MenuTemplates.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {

// Each table is a function-local static, so the first call builds and registers it and later calls
// pass over it; without static the registration objects would be destroyed on return and built
// again at the next call. COwnerDrawMenu's constructor relies on this and calls here before its
// LoadMenu. An item gives its text, command, flags and children in that order, and one with
// children is a popup with command 0. The top level of each template holds popups alone, so a
// caller names one by number: menu 130 with submenu 0 gives the tray's items.
void RegisterConnectionMenus() {
  using plat::ui::MenuTemplate;
  using plat::ui::MenuTemplateItem;
  // Copied into the brace lists below, so it can be an ordinary local although the tables outlive
  // the call. A separator takes up a position just as a command does: in menu 130 the one after
  // "Import a shortcut" is position 5, which puts "Modify a connection" at 6. Adding or removing
  // one therefore moves the position of the items behind it.
  const MenuTemplateItem separator{"", 0, plat::ui::MF_SEPARATOR, {}};
  // The numbers repeat viewcmd where the list starts the same command: 32799 and 32800 for the two
  // "Create" items, 32801 to 32804 for the Edit popup. A change to those constants must be made
  // here as well. Popups are numbered in the order written, File 0 to "?" 6, so one inserted in
  // front shifts the rest. What follows a tab is label text; nothing here binds the key. The
  // diagnostic item's %$ token stays raw in the table, for SubstituteMenuTexts to replace in the
  // loaded menu.
  static const plat::ui::MenuTemplateRegistration frameMenu(MenuTemplate{
      128,
      {MenuTemplateItem{"&File",
                        0,
                        0,
                        {{"Create a new &connection...\tCtrl+N", 32799, 0, {}},
                         {"Create a new &shortcut...\tCtrl+Shift+N", 32800, 0, {}},
                         separator,
                         {"&Import a connection...\tCtrl+I", 32806, 0, {}},
                         {"Im&port a shortcut...\tCtrl+Shift+I", 32824, 0, {}},
                         {"E&xport...\tCtrl+E", 32807, 0, {}},
                         separator,
                         {"&Close\tCtrl+X", 57665, 0, {}},
                         {"&Exit", 32818, 0, {}}}},
       MenuTemplateItem{"&Edit",
                        0,
                        0,
                        {{"&Modify...\tCtrl+M", 32801, 0, {}},
                         {"&Delete\tDel", 32802, 0, {}},
                         separator,
                         {"&Connect\tEnter", 32803, 0, {}},
                         {"Disconnec&t\tShift+F5", 32804, 0, {}}}},
       MenuTemplateItem{"&Connection",
                        0,
                        0,
                        {{"Connection &history...\tF6", 32808, 0, {}}, {"&%$DIAGNOSTIC...\tF7", 32809, 0, {}}}},
       MenuTemplateItem{"&Display",
                        0,
                        0,
                        {{"&Toolbar", 59392, 0, {}},
                         {"Status b&ar", 59393, 0, {}},
                         separator,
                         {"&%$PRODUIT_CONNEXION skin",
                          0,
                          0,
                          {{"&Custom skin...", 32839, 0, {}},
                           {"&Default skin", 32840, 0, {}},
                           {"&Windows skin", 32838, 0, {}}}},
                         separator,
                         {"Display a&ll", 32810, 0, {}},
                         {"Display &connections", 32811, 0, {}},
                         {"Display sh&ortcuts", 32812, 0, {}}}},
       MenuTemplateItem{"&Tools",
                        0,
                        0,
                        {{"Detect the &mobile phone...\tCtrl+D", 32805, 0, {}},
                         separator,
                         {"Operator &selection", 32833, 0, {}},
                         {"GSM900-DCS1800", 32828, 0, {}},
                         {"GSM900-PCS1900", 32829, 0, {}},
                         separator,
                         {"Power &up the PCMCIA card", 32837, 0, {}},
                         {"Synchronisation of mobile clock", 32848, 0, {}},
                         separator,
                         {"Enable &WiFi connection", 32842, 0, {}},
                         {"Dial a number", 32849, 0, {}}}},
       MenuTemplateItem{"&Statistics",
                        0,
                        0,
                        {{"Display stat&istics on connection", 32813, 0, {}},
                         {"Statistics always &visible", 32814, 0, {}},
                         separator,
                         {"&Show connection statistics", 32815, 0, {}},
                         {"&Hide connection statistics", 32816, 0, {}}}},
       MenuTemplateItem{"&?", 0, 0, {{"&Help\tF1", 32770, 0, {}}, separator, {"A&bout", 57664, 0, {}}}}}});
  // Modify, delete, connect and disconnect carry the same commands as the frame's Edit popup, so
  // one handler in the frame can serve both menus. The default connection command, 32999, is
  // offered in this menu alone. The underlined letters M, E, C, D and F are all different;
  // "Delete" uses its second letter because "Disconnect" has the D here, whereas in the Edit popup
  // it is the other way round. Keep them distinct when adding an item.
  static const plat::ui::MenuTemplateRegistration listMenu(MenuTemplate{
      CChildView::kContextMenu,
      {MenuTemplateItem{"List",
                        0,
                        0,
                        {{"&Modify...", viewcmd::kModify, 0, {}},
                         {"D&elete", viewcmd::kDelete, 0, {}},
                         separator,
                         {"&Connect", viewcmd::kConnect, 0, {}},
                         {"&Disconnect", viewcmd::kDisconnect, 0, {}},
                         separator,
                         {"De&fine as default connection", viewcmd::kDefineDefault, 0, {}}}}}});
  // The tray's context menu; positions 2, 3, 6, 7 and 8 become the
  // shortcut and profile popups when it is shown.
  static const plat::ui::MenuTemplateRegistration contextMenu(MenuTemplate{
      130,
      {MenuTemplateItem{"Tray",
                        0,
                        0,
                        {{"Create a new connection...", 32774, 0, {}},
                         {"Create a new shortcut...", 32797, 0, {}},
                         {"Modify a shortcut", 42002, 0, {}},
                         {"Delete a shortcut", 42003, 0, {}},
                         {"Import a shortcut", 32823, 0, {}},
                         separator,
                         {"Modify a connection", 42000, 0, {}},
                         {"Delete a connection", 42001, 0, {}},
                         {"Default connection", 32826, 0, {}},
                         {"Import a connection", 32791, 0, {}},
                         separator,
                         {"Detect the mobile phone...", 32775, 0, {}},
                         {"Operator selection...", 32830, 0, {}},
                         {"Power up the card", 32831, 0, {}},
                         {"Synchronisation of mobile clock", 32847, 0, {}},
                         {"&Emergency call...", 32895, 0, {}},
                         {"Enable &WiFi connection", 32841, 0, {}},
                         separator,
                         {"Display statistics on connection", 32786, 0, {}},
                         {"Statistics always visible", 32789, 0, {}},
                         {"Show connection statistics", 32787, 0, {}},
                         {"Hide connection statistics", 32788, 0, {}},
                         {"Connection history...", 32790, 0, {}},
                         {"Start diagnostic tool...", 32792, 0, {}},
                         separator,
                         {"Automatic start-up", 32773, 0, {}},
                         {"Help", 32825, 0, {}},
                         {"About", 32772, 0, {}},
                         separator,
                         {"Exit", 32771, 0, {}}}}}});
  // The single-click menu (the profiles and shortcuts come in front).
  static const plat::ui::MenuTemplateRegistration clickMenu(MenuTemplate{
      132,
      {MenuTemplateItem{"Click",
                        0,
                        0,
                        {{"Create a new connection...", 32774, 0, {}},
                         {"Create a new shortcut...", 32797, 0, {}},
                         {"Close", 32776, 0, {}}}}}});
  // The single item has a command of its own, 32778, separate from the 33000 of menu 192's
  // placeholder, so the two can be told apart when a command arrives.
  static const plat::ui::MenuTemplateRegistration emptyMenu(
      MenuTemplate{136, {MenuTemplateItem{"Empty", 0, 0, {{"< Empty >", 32778, 0, {}}}}}});
  // The commands run against the order shown: "Reliable" is at position 0 with 32820 and "Fast" at
  // position 1 with 32819. A command must not be worked out from the position.
  static const plat::ui::MenuTemplateRegistration speedMenu(
      MenuTemplate{191, {MenuTemplateItem{"Speed", 0, 0, {{"&Reliable", 32820, 0, {}}, {"&Fast", 32819, 0, {}}}}}});
  // Code that fills this popup has to allow for the placeholder already at position 0. It can be
  // recognised by command 33000, which is the number directly after viewcmd::kDefineDefault.
  static const plat::ui::MenuTemplateRegistration defaultMenu(
      MenuTemplate{192, {MenuTemplateItem{"Default", 0, 0, {{"<Empty>", 33000, 0, {}}}}}});
}

}  // namespace nuvgprs
