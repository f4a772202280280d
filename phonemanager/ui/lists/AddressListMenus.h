#pragma once
// The menu resources of the address book's views (registered once, on first
// use) and which of them a view shows.
namespace dravinsel {

namespace addressmenu {
inline constexpr unsigned kClassicUsers = 154;   // classic and mixed views, with user management
inline constexpr unsigned kUsers = 155;          // "&User"
inline constexpr unsigned kClassic = 157;        // classic and mixed views
inline constexpr unsigned kNumbers = 325;        // numbers view
inline constexpr unsigned kContacts = 341;       // contacts view, "&Contact"
inline constexpr unsigned kContactsReadOnly = 380;
inline constexpr unsigned kNumbersReadOnly = 381;
inline constexpr unsigned kUsersReadOnly = 382;
}  // namespace addressmenu

void RegisterAddressMenus();
// The numbers menu of a view (-1 classic, 0 numbers, 1 contacts, 2 mixed)
// and the users menu, in SMS/EMS-only mode their read-only forms.
[[nodiscard]] unsigned AddressNumbersMenuId(int viewMode, bool manageUsers, bool messagesOnly);
[[nodiscard]] unsigned AddressUsersMenuId(bool messagesOnly);

}  // namespace dravinsel
