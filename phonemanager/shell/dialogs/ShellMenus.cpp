/*
 * Registers two menu templates with the platform's menu table, each holding one popup whose items
 * carry command ids. The function can be called repeatedly, since the work sits in function-local
 * statics that are constructed on the first call only.
 */
#include "phonemanager/shell/dialogs/ShellMenus.h"

#include "platform/ui/MenuTemplates.h"

namespace dravinsel {

void RegisterShellMenus() {
  using plat::ui::MenuTemplate;
  using plat::ui::MenuTemplateItem;
  static const plat::ui::MenuTemplateRegistration numberTypes(MenuTemplate{
      kNumberTypeMenu,
      {MenuTemplateItem{"&Type",
                        0,
                        0,
                        {{"&Phone", 32802, 0, {}},
                         {"&Mobile", 32803, 0, {}},
                         {"&Fax", 32804, 0, {}},
                         {"&Assistant", 32805, 0, {}},
                         {"&Office switchboard", 32806, 0, {}},
                         {"Private &number", 32807, 0, {}},
                         {"Private fa&x", 32808, 0, {}}}}}});
  // The ids do not follow the order of the items: "Dial" is 32932 and "Next caller" after it is
  // 32927, so a command must be matched by id, not computed from its position.
  static const plat::ui::MenuTemplateRegistration callList(MenuTemplate{
      kCallListMenu,
      {MenuTemplateItem{"Call list",
                        0,
                        0,
                        {{"Dial", 32932, 0, {}},
                         {"Next caller", 32927, 0, {}},
                         {"Hang up and accept the incoming call", 32933, 0, {}},
                         {"Conference call", 32930, 0, {}},
                         {"Close voice call", 32931, 0, {}}}}}});
}

}  // namespace dravinsel
