#pragma once
// The resource strings that the message record puts into its texts: the
// display text of an empty message, the progress texts of the pending
// actions and the headings of a message's report (clipboard and text
// export).
//
// The texts stand in the data library's string table (data.strings) beside
// the contact records' strings.
// Texts with "%s" or "%d" are formats: fill them with plat::Format, never by
// pasting outside text into the format.
#include <cstdint>
#include <string>

#include "phonemanager/data/contacts/ContactStrings.h"

namespace dravinsel {

namespace ids {
inline constexpr std::uint32_t kMessageNoTitle = 220;           // "<No title>"
inline constexpr std::uint32_t kActionSending = 262;            // actions 1 and 2
inline constexpr std::uint32_t kActionStoring = 263;            // action 4
inline constexpr std::uint32_t kActionStoringAndSending = 264;  // action 3
inline constexpr std::uint32_t kActionDeletingOnSim = 265;      // actions 6 and 7, "%d" the position
inline constexpr std::uint32_t kActionDeletingOnPhone = 266;
inline constexpr std::uint32_t kReportNotRead = 295;            // status 0, "%s" the number
inline constexpr std::uint32_t kReportReceived = 296;           // status 1
inline constexpr std::uint32_t kReportStored = 297;             // status 2, no number
inline constexpr std::uint32_t kReportSent = 298;               // status 3
inline constexpr std::uint32_t kReportAt = 299;                 // " at %s\r\n", the date and time
}  // namespace ids

// The ANSI text of a string id; empty for an id without a text.
[[nodiscard]] inline std::string LoadMessageString(std::uint32_t id) { return LoadContactString(id); }

}  // namespace dravinsel
