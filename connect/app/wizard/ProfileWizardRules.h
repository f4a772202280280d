#pragma once
// The rules the profile wizard's pages apply to what the user types, kept
// apart from the pages so they hold for every page and caller alike:
//
// - Profile names: the characters \ / : * ? " < > | are removed as they are
//   typed (a name also names a file and a phone-book entry); a name is
//   taken when another profile has it without regard to case, since the
//   phone-book entries and exported files of "Office" and "office" would be
//   one; the profile being edited is passed as `ownIndex` and never counts
//   (its stored record is never renamed for the check).
// - Proposed names: "My Internet connection %u" (packet data), "My WiFi
//   connection %u" (wireless LAN), "My GSM connection %u" (the others),
//   with the first n from 1 that no profile takes, case ignored as above.
// - Access point names: at most 31 characters of letters, digits, hyphens
//   and dots, labels separated by single dots, no label starting or ending
//   with a hyphen (the network identifier form of an APN); what the user
//   types is cleaned of every other character at the field.
// - Telephone numbers: digits and + * # p w , only (a dial string may carry
//   pauses); letters and the rest are removed at the field.
// - The remembered access point names: HKCU "Software\NUV\NUVGPRS\MRU",
//   value "APNList", a multi-string; read up to the first empty item, a
//   value of another type ignored, names that are no valid APN skipped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuvgprs::profilewizard {

inline constexpr std::size_t kMaxNameChars = 63;
inline constexpr std::size_t kMaxApnChars = 31;
inline constexpr std::size_t kMaxPhoneNumberChars = 31;
inline constexpr std::string_view kMruKey = "Software\\NUV\\NUVGPRS\\MRU";
inline constexpr std::string_view kApnListValue = "APNList";

struct CleanedText {
  std::string text;
  // Characters removed before the caret position given.
  std::size_t removedBeforeCaret = 0;
};

[[nodiscard]] CleanedText CleanProfileName(std::string_view typed, std::size_t caret = std::string_view::npos);
// True when a profile other than `ownIndex` (-1: none) has the name, case ignored.
[[nodiscard]] bool IsNameTaken(const std::vector<std::string>& names, std::string_view name, int ownIndex = -1);
// The name page 1 proposes for a new profile of `type`.
[[nodiscard]] std::string ProposeProfileName(std::uint32_t type, const std::vector<std::string>& names);

[[nodiscard]] bool IsValidApn(std::string_view apn);
[[nodiscard]] CleanedText CleanApn(std::string_view typed, std::size_t caret = std::string_view::npos);
[[nodiscard]] CleanedText CleanPhoneNumber(std::string_view typed, std::size_t caret = std::string_view::npos);

[[nodiscard]] std::vector<std::string> LoadApnList();
// The non-empty valid names in order, duplicates (case ignored) once; false
// when the key cannot be made or the value written.
bool SaveApnList(const std::vector<std::string>& names);

}  // namespace nuvgprs::profilewizard
