#pragma once
// The user's dial-up phone book: named entries (RASENTRYA records) kept in
// the user's hive under Software\NUV\Platform\PhoneBook, one key per entry
// holding the record's bytes in its largest form. Entry names follow the
// dial-up rules: 1 to 256 characters, no control character, none of
// \ / : * ? " < > |, not beginning with a dot; names are compared without
// regard to case. A local phone number, device type or device name holding
// a control character is refused, so no entry can carry a line break into
// the dial it makes.
//
// Writing an entry over an existing one replaces it in one registry write
// (the old entry stays whole when the write fails). Results are the
// dial-up error numbers (RasRecords.h): 0, 123 bad name, 183 exists (the
// validation's answer), 623 no such entry, 632 a dwSize that is none of
// the three forms, 603 a buffer too small (the size needed is given back),
// 610 a bad field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ras/RasRecords.h"

namespace plat::ras {

inline constexpr std::string_view kPhoneBookKey = "Software\\NUV\\Platform\\PhoneBook";

[[nodiscard]] bool IsValidEntryName(std::string_view name);
[[nodiscard]] bool IsEntrySize(std::uint32_t size);

// 0 when the name is free, 183 when an entry has it, 123 when it is no name.
[[nodiscard]] std::uint32_t ValidateEntryName(std::string_view name);
// `size` in: the caller's buffer (at least entry.dwSize); out: entry.dwSize.
[[nodiscard]] std::uint32_t GetEntry(std::string_view name, RASENTRYA& entry, std::uint32_t* size);
[[nodiscard]] std::uint32_t SetEntry(std::string_view name, const RASENTRYA& entry, std::uint32_t size);
[[nodiscard]] std::uint32_t DeleteEntry(std::string_view name);
[[nodiscard]] std::uint32_t RenameEntry(std::string_view oldName, std::string_view newName);
[[nodiscard]] std::vector<std::string> EntryNames();

// The stored entry in its largest form, when there is one.
[[nodiscard]] std::optional<RASENTRYA> ReadEntry(std::string_view name);

}  // namespace plat::ras
