#pragma once
// The resource strings that the contact records put into their texts: the
// number-type labels, the unnamed group's name, the phone-book file headers
// and the formats of the plain-text card.
//
// They stand in the data library's string table (data.strings), which also
// holds the message record's texts (ids in messages/MessageStrings.h), the
// insertion fields' names and the calendar's category names. The table is
// linked with the library, so every program and test that uses the records
// has the texts.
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

// The ANSI text of a string id of the program's string tables; empty for an
// id without a text.
[[nodiscard]] std::string LoadContactString(std::uint32_t id);
// The label of a number type ("Mobile phone"); empty outside 0..6.
[[nodiscard]] std::string NumberTypeLabel(int type);

}  // namespace dravinsel
