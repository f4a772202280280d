#pragma once
// The mail client's contacts, appointments and tasks, read from its own
// files into mail items (MailMessage) with the Extended MAPI properties the
// phone manager imports.
//
// Sources:
//  - a folder of ".vcf" files (vCard 2.1, 3.0 or 4.0, any number of cards
//    each; Evolution's and Thunderbird's exports, a phone's backup) and
//    ".ics" files (iCalendar events and to-dos, with their alarms);
//  - Thunderbird's address book database ("abook.sqlite": a card's
//    "_vCard" property, or the older named properties FirstName,
//    CellularNumber, WorkCity ...).
// Texts become the ANSI page's 8-bit strings (PT_STRING8), times UTC file
// times (PT_SYSTIME): a time with "Z" as it stands, a floating or TZID time
// and a plain date as local time (the zone's rules are not read from the
// file). A due date is stored as its wall-clock value, as the mail client
// stores due dates.
//
// The files are outside input: each is opened read-only, files above
// kMaxMailFile bytes, links leading out of the folder, devices and pipes
// are passed over, and a file or card that does not parse adds nothing
// (its error is counted in MailStoreReport). Nothing is ever written.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mapi/MailMessage.h"

namespace plat::mapi {

inline constexpr std::uintmax_t kMaxMailFile = 16u << 20;

struct MailStoreReport {
  int filesRead = 0;
  int filesRefused = 0;  // unreadable, too big, not a plain file, malformed
  std::vector<std::string> errors;
};

[[nodiscard]] std::vector<MailMessage> MailItemsFromVCardText(std::string_view text);
[[nodiscard]] std::vector<MailMessage> MailItemsFromICalendarText(std::string_view text);
// Every item of the folder's ".vcf" and ".ics" files, in name order.
[[nodiscard]] std::vector<MailMessage> LoadMailFolder(const std::filesystem::path& folder,
                                                      MailStoreReport* report = nullptr);
// Every card of a Thunderbird address book; none when the file is not one.
[[nodiscard]] std::vector<MailMessage> LoadThunderbirdAddressBook(const std::filesystem::path& database,
                                                                  MailStoreReport* report = nullptr);

// Every card of Evolution's address book database ("contacts.db": the
// vCard column of its folder table); none when the file is not one.
[[nodiscard]] std::vector<MailMessage> LoadEvolutionAddressBook(const std::filesystem::path& database,
                                                                MailStoreReport* report = nullptr);
// What the mail client keeps at `path`, the way a dropped or opened item is
// read: a database file (Thunderbird's or Evolution's address book,
// Thunderbird's calendar), an iCalendar or vCard file, or a folder -
// Thunderbird's profiles folder (its default profile from "profiles.ini"),
// one profile ("abook.sqlite", "history.sqlite", the local calendar
// "calendar-data/local.sqlite"), Evolution's data folder (every source
// under "addressbook", "calendar" and "tasks") or a plain folder of ".vcf"
// and ".ics" files. Folders are walked at most kMaxMailDepth levels down
// and never through a link.
inline constexpr int kMaxMailDepth = 4;
[[nodiscard]] std::vector<MailMessage> LoadMailStorage(const std::filesystem::path& path,
                                                       MailStoreReport* report = nullptr);

}  // namespace plat::mapi
