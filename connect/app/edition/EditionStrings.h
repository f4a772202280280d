#pragma once
// Where the edition's names come from: the string ids of each program, and
// the names of the one edition this build carries.
//
// Every program keeps the edition's names in its own string table, under ids
// that are mostly the same in all programs; the installer's name is the one
// that differs (21326 in the phone manager, 21314 in the connection manager,
// the diagnostic wizard and the deployer). So a program hands the edition
// table its own id set together with its string lookup.
//
// The names below are this build's edition. A program whose string table
// lacks an edition row can fall back on EditionDefaultString().
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace nuvedition {

// Number of slots filled from a string table (slots 0 to 13; 14 to 18 are
// the fixed network words).
inline constexpr std::size_t kEditionStringSlots = 14;

// The string id of each string-table slot, in slot order.
using EditionStringIds = std::array<std::uint32_t, kEditionStringSlots>;

// The phone manager's ids (installer 21326).
[[nodiscard]] const EditionStringIds& PhoneManagerEditionIds();
// The ids of the connection manager, the diagnostic wizard and the deployer
// (installer 21314).
[[nodiscard]] const EditionStringIds& ConnectionManagerEditionIds();

// Looks up a string of the program's string table: the text, or an empty
// text when the id does not exist.
using StringLoader = std::function<std::string(std::uint32_t id)>;

// This build's edition: the text of an edition string id (21100 to 21112,
// 21314, 21326, 21650), empty for any other id. The web address is empty:
// the edition has none.
[[nodiscard]] std::string EditionDefaultString(std::uint32_t id);

}  // namespace nuvedition
