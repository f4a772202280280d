#pragma once
// The phone manager's menu resources that the icon menus are built from:
// 156 (the number types, submenu "&Type") and 348 ("IDR_CALL_LIST", the
// call list of the voice call window). Registered once, on first use.
namespace dravinsel {

inline constexpr unsigned kNumberTypeMenu = 156;
inline constexpr unsigned kCallListMenu = 348;

void RegisterShellMenus();

}  // namespace dravinsel
