#pragma once
// The resource strings that the contact records put into their texts: the
// number-type labels, the unnamed group's name, the phone-book file headers
// and the formats of the plain-text card.
//
// The same table holds the message record's texts (ids in
// messages/MessageStrings.h), so that the data library has one table.
//
// The texts are the English ones of the phone manager's string table, built
// in here under their ids, so that the records give whole texts also in
// tools and tests that register no table. (The program's string tables are
// not consulted yet: the resource library cannot be linked together with
// the text library's UTF-8 functions until their two IsValidUtf8 are one.)
#include <cstdint>
#include <string>

namespace dravinsel {

namespace ids {
inline constexpr std::uint32_t kNoAttachedUser = 135;        // "<No attached user>"
inline constexpr std::uint32_t kSimplePhonebookHeader = 204;
inline constexpr std::uint32_t kCardFullName = 2101;
inline constexpr std::uint32_t kCardFirstName = 2102;
inline constexpr std::uint32_t kCardLastName = 2103;
inline constexpr std::uint32_t kCardEmail = 2104;
inline constexpr std::uint32_t kCardCompany = 2105;
inline constexpr std::uint32_t kCardAddress = 2106;
inline constexpr std::uint32_t kCardComments = 2107;
inline constexpr std::uint32_t kFullPhonebookHeader = 17090;
inline constexpr std::uint32_t kNumberTypeLabel = 32802;    // + number type 0..6
}  // namespace ids

// The ANSI text of a string id; empty for an id with neither a table entry
// nor a built-in text.
[[nodiscard]] std::string LoadContactString(std::uint32_t id);
// The label of a number type ("Mobile phone"); empty outside 0..6.
[[nodiscard]] std::string NumberTypeLabel(int type);

}  // namespace dravinsel
