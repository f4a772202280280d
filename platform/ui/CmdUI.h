#pragma once
// One item of the command-update pass that runs before a menu is shown (the
// framework's ON_UPDATE_COMMAND_UI): an update handler says whether the
// command is enabled, checked, and what its text is; what it leaves alone
// keeps the item's state.
#include <string>
#include <string_view>

namespace plat::ui {

class Menu;

class CmdUI {
 public:
  CmdUI(unsigned id, Menu* menu, int index) : m_nID(id), m_pMenu(menu), m_nIndex(index) {}
  virtual ~CmdUI() = default;

  virtual void Enable(bool on = true);
  virtual void SetCheck(int check = 1);
  virtual void SetText(std::string_view text);

  // Whether a handler called Enable: the pass uses it to disable commands
  // nobody answers for, where the window asks for that.
  [[nodiscard]] bool enableChanged() const { return enableChanged_; }

  unsigned m_nID;
  Menu* m_pMenu;
  int m_nIndex;  // the item's position in m_pMenu

 private:
  bool enableChanged_ = false;
};

}  // namespace plat::ui
