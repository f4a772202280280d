#pragma once
// The phone manager's main menu (resource 128): File, Edit, Tools, Display
// and "?", the bar the main frame starts with; the view menus of the tabs
// are inserted before Display as the tab changes. Registered once, on first
// use.
namespace dravinsel {

inline constexpr unsigned kMainMenu = 128;

void RegisterMainMenus();

}  // namespace dravinsel
