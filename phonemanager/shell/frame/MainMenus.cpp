/*
 * Builds the main menu bar as one tree of nested items, registers it under kMainMenu and then
 * calls RegisterShellMenus. Each item carries its text, command id, flags and children: an item
 * with id 0 and children opens a submenu, and one with an id and no children stands for a command.
 * The ids are plain numbers that have to agree with the handlers bound elsewhere, such as 32784,
 * which CMainFrame::BindMessageCommands ties to the export.
 */
#include "phonemanager/shell/frame/MainMenus.h"

#include "phonemanager/shell/dialogs/ShellMenus.h"
#include "platform/ui/MenuTemplates.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

void RegisterMainMenus() {
  using plat::ui::MenuTemplate;
  using plat::ui::MenuTemplateItem;
  // One value copied into each place that needs a dividing line. Only MF_SEPARATOR sets it apart
  // from an ordinary item, and IsSeparator in MenuUtilities.cpp looks for that same flag.
  const MenuTemplateItem separator{"", 0, plat::ui::MF_SEPARATOR, {}};
  // The static local makes the registration happen on the first call only; later calls pass over
  // the whole tree. In the texts an ampersand marks the letter that picks the item, and a tab sets
  // off the shortcut shown beside it. The %$ names are handed over as they stand, with nothing put
  // in their place here. CFrameMessageHost::ShowInfoPanel sends 32812 too, so that id has to
  // change in both places.
  static const plat::ui::MenuTemplateRegistration mainMenu(MenuTemplate{
      kMainMenu,
      {MenuTemplateItem{"&File",
                        0,
                        0,
                        {{"Ne&w",
                          0,
                          0,
                          {{"Ne&w number...", 32785, 0, {}},
                           {"&New contact...", 32792, 0, {}},
                           {"&Message (SMS)...", 32822, 0, {}},
                           {"New &enhanced message (EMS)...", 32897, 0, {}},
                           {"New e&vent", 32912, 0, {}},
                           {"New &task...", 32913, 0, {}}}},
                         separator,
                         {"Change p&rofile...\tCtrl+O", 57600, 0, {}},
                         separator,
                         {"Sa&ve", 32852, 0, {}},
                         {"Res&tore", 32851, 0, {}},
                         separator,
                         {"&Import...", 57601, 0, {}},
                         {"&Export...\tCtrl+E", 32784, 0, {}},
                         separator,
                         {"&Synchronize now", 32783, 0, {}},
                         separator,
                         {"&Messages and modem status", 32839, 0, {}},
                         separator,
                         {"&Print...\tCtrl+P", 57607, 0, {}},
                         separator,
                         {"E&xit", 57665, 0, {}}}},
       MenuTemplateItem{"&Edit",
                        0,
                        0,
                        {{"&Undo\tCtrl+Z", 57643, 0, {}},
                         {"Undo &all", 32813, 0, {}},
                         separator,
                         {"&Copy\tCtrl+C", 57634, 0, {}},
                         {"&Paste\tCtrl+V", 57637, 0, {}},
                         {"&Select all\tCtrl+A", 57642, 0, {}}}},
       MenuTemplateItem{"&Tools",
                        0,
                        0,
                        {{"&Telephone profiles...", 32815, 0, {}},
                         {"O&perator selection", 32896, 0, {}},
                         {"&Call a number\tCtrl+D", 32849, 0, {}},
                         separator,
                         {"&%$DIAGNOSTIC", 32886, 0, {}},
                         separator,
                         {"&Options...", 32832, 0, {}}}},
       MenuTemplateItem{"&Display",
                        0,
                        0,
                        {{"&Address book", 32772, 0, {}},
                         {"&Messages received", 32773, 0, {}},
                         {"Messages &sent", 32775, 0, {}},
                         {"E&vents", 32910, 0, {}},
                         {"Tas&ks", 32911, 0, {}},
                         {"&Incoming calls", 32889, 0, {}},
                         {"&Outgoing calls", 32890, 0, {}},
                         separator,
                         {"&Toolbar", 59392, 0, {}},
                         {"Status &bar", 59393, 0, {}},
                         {"Mo&dem info", 32776, 0, {}},
                         {"Information &panel", 32812, 0, {}}}},
       MenuTemplateItem{"&?",
                        0,
                        0,
                        {{"Help...\tF1", 32874, 0, {}},
                         separator,
                         {"&About %$PRODUIT_SYNCHRONISATION...", 57664, 0, {}}}}}});
  // Stands outside the static, so it runs at every call and not just the first.
  RegisterShellMenus();
}

}  // namespace dravinsel
