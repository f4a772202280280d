#pragma once
// CContextMenu: the shell's context menu of a selection of the extension's
// items (explore, open) and, made by the class factory without a folder,
// the registered menu handler of the extension's icon under My Computer
// (the language change while a view is open).
//
// Menu identifiers are offsets from the caller's first identifier, 0 for
// the first item inserted, never past the caller's last; QueryContextMenu
// answers the number used, and InvokeCommand maps an offset back to its
// command. String verbs "explore" and "open" are understood; any other
// verb fails (E_FAIL).
#include <cstdint>
#include <vector>

#include "kvshx/shell/ObjectCounter.h"
#include "kvshx/shell/PidlMgr.h"
#include "platform/com/Unknown.h"
#include "platform/shell/ShellInterfaces.h"

namespace kvshx {

class CShellFolder;

inline constexpr std::uint32_t IDM_SHELLVIEWPOPUP = 301;
inline constexpr std::uint32_t IDM_EXPLORE = 3000, IDM_OPEN = 3001, IDM_CHANGE_LANGUAGE = 3002;
inline constexpr std::uint32_t IDS_CHANGE_LANGUAGE_MENU = 3020, IDS_CHANGE_LANGUAGE_HELP = 3025;
// The view's command that offers the language choice.
inline constexpr std::uint32_t IDC_VIEW_CHANGE_LANGUAGE = 2030;

class CContextMenu final : public plat::RefCounted<plat::IContextMenu, plat::IShellExtInit> {
 public:
  // `folder` may be null (the icon's handler); the items are copied.
  CContextMenu(CShellFolder* folder, std::uint32_t count, plat::LPCITEMIDLIST* items);

  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IContextMenu, plat::IShellExtInit>(iid, out);
  }
  plat::HRESULT Initialize(plat::LPCITEMIDLIST folder, plat::IDataObject* data, void* progIdKey) override;
  plat::HRESULT QueryContextMenu(plat::ui::Menu* menu, std::uint32_t index, std::uint32_t first, std::uint32_t last,
                                 std::uint32_t flags) override;
  plat::HRESULT InvokeCommand(const plat::CMINVOKECOMMANDINFO* info) override;
  plat::HRESULT GetCommandString(std::uintptr_t command, std::uint32_t type, std::uint32_t* reserved, char* name,
                                 std::uint32_t cchMax) override;

 private:
  ~CContextMenu() override;
  // The command of a verb (offset or text); 0 for none.
  [[nodiscard]] std::uint32_t CommandOfVerb(const char* verb) const;
  plat::HRESULT Navigate(const char16_t* verb, plat::WindowHandle owner);

  CObjectCounter m_Counter;
  CShellFolder* m_pSF = nullptr;  // referenced
  CPidlMgr m_PidlMgr;
  std::vector<plat::LPITEMIDLIST> m_aPidls;
  // The command of each offset handed out by the last QueryContextMenu.
  std::vector<std::uint32_t> m_Commands;
};

}  // namespace kvshx
