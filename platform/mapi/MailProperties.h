/*
 * Supplies the constants that MailMessage is addressed with, and the small functions that build
 * tags and take them apart. Ordinary properties have a fixed tag, ready to pass to a getter or
 * setter. Named ones have just a set and a number here, and must go through SetNamed or
 * GetIDsFromName to get a tag, which holds for that one message.
 */
#pragma once
// Extended MAPI property tags and named-property sets of the mail client's
// contacts, appointments and tasks, as the phone manager reads them. A tag
// is the property identifier in the high 16 bits and its type in the low
// 16 bits; named properties are known by their set and numeric identifier
// and get a tag of the message they are in (GetIDsFromNames).
#include <cstdint>

#include "platform/com/Guid.h"

namespace plat::mapi {

using PropTag = std::uint32_t;

// In a tag passed to GetProperty this matches a value of any type; GetIDsFromName returns its tags
// with it.
inline constexpr std::uint16_t PT_UNSPECIFIED = 0x0000;
// No PropValue alternative maps to this type, so asking MailMessage::GetProperty for it finds
// nothing.
inline constexpr std::uint16_t PT_I2 = 0x0002;
inline constexpr std::uint16_t PT_LONG = 0x0003;
inline constexpr std::uint16_t PT_BOOLEAN = 0x000B;
inline constexpr std::uint16_t PT_STRING8 = 0x001E;
inline constexpr std::uint16_t PT_SYSTIME = 0x0040;
inline constexpr std::uint16_t PT_BINARY = 0x0102;

// The identifier is widened before the shift, because a uint16_t would be promoted to signed int
// and 0x8000 << 16 does not fit there. Identifier 0x8000 with PT_SYSTIME gives 0x80000040.
[[nodiscard]] constexpr PropTag PropTagOf(std::uint16_t id, std::uint16_t type) {
  return (static_cast<PropTag>(id) << 16) | type;
}
[[nodiscard]] constexpr std::uint16_t PropIdOf(PropTag tag) { return static_cast<std::uint16_t>(tag >> 16); }
[[nodiscard]] constexpr std::uint16_t PropTypeOf(PropTag tag) { return static_cast<std::uint16_t>(tag & 0xFFFF); }
// Keeps the identifier and swaps the type: 0x3A420040 with PT_STRING8 becomes 0x3A42001E.
[[nodiscard]] constexpr PropTag ChangePropType(PropTag tag, std::uint16_t type) {
  return (tag & 0xFFFF0000u) | type;
}

// The low half tells which getter fits: 001E is text for GetString, 0040 a time for GetTime.
inline constexpr PropTag PR_MESSAGE_CLASS = 0x001A001E;
inline constexpr PropTag PR_NORMALIZED_SUBJECT = 0x0E1D001E;
inline constexpr PropTag PR_BODY = 0x1000001E;
// Binary, so GetString reports it absent; read it with GetProperty and take the byte vector.
inline constexpr PropTag PR_RTF_COMPRESSED = 0x10090102;
inline constexpr PropTag PR_DISPLAY_NAME = 0x3001001E;
inline constexpr PropTag PR_COMMENT = 0x3004001E;
inline constexpr PropTag PR_CREATION_TIME = 0x30070040;
inline constexpr PropTag PR_CALLBACK_TELEPHONE_NUMBER = 0x3A02001E;
inline constexpr PropTag PR_GIVEN_NAME = 0x3A06001E;
inline constexpr PropTag PR_BUSINESS_TELEPHONE_NUMBER = 0x3A08001E;
inline constexpr PropTag PR_HOME_TELEPHONE_NUMBER = 0x3A09001E;
inline constexpr PropTag PR_SURNAME = 0x3A11001E;
inline constexpr PropTag PR_COMPANY_NAME = 0x3A16001E;
inline constexpr PropTag PR_PRIMARY_TELEPHONE_NUMBER = 0x3A1A001E;
inline constexpr PropTag PR_BUSINESS2_TELEPHONE_NUMBER = 0x3A1B001E;
inline constexpr PropTag PR_MOBILE_TELEPHONE_NUMBER = 0x3A1C001E;
inline constexpr PropTag PR_RADIO_TELEPHONE_NUMBER = 0x3A1D001E;
inline constexpr PropTag PR_CAR_TELEPHONE_NUMBER = 0x3A1E001E;
inline constexpr PropTag PR_OTHER_TELEPHONE_NUMBER = 0x3A1F001E;
inline constexpr PropTag PR_PAGER_TELEPHONE_NUMBER = 0x3A21001E;
inline constexpr PropTag PR_PRIMARY_FAX_NUMBER = 0x3A23001E;
inline constexpr PropTag PR_BUSINESS_FAX_NUMBER = 0x3A24001E;
inline constexpr PropTag PR_HOME_FAX_NUMBER = 0x3A25001E;
inline constexpr PropTag PR_BUSINESS_ADDRESS_COUNTRY = 0x3A26001E;
inline constexpr PropTag PR_BUSINESS_ADDRESS_CITY = 0x3A27001E;
inline constexpr PropTag PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE = 0x3A28001E;
inline constexpr PropTag PR_BUSINESS_ADDRESS_STREET = 0x3A29001E;
inline constexpr PropTag PR_BUSINESS_ADDRESS_POSTAL_CODE = 0x3A2A001E;
inline constexpr PropTag PR_TELEX_NUMBER = 0x3A2C001E;
inline constexpr PropTag PR_ISDN_NUMBER = 0x3A2D001E;
inline constexpr PropTag PR_ASSISTANT_TELEPHONE_NUMBER = 0x3A2E001E;
inline constexpr PropTag PR_HOME2_TELEPHONE_NUMBER = 0x3A2F001E;
// A time, unlike the text tags around it, so it is read with GetTime.
inline constexpr PropTag PR_BIRTHDAY = 0x3A420040;
inline constexpr PropTag PR_BUSINESS_HOME_PAGE = 0x3A51001E;
inline constexpr PropTag PR_HOME_ADDRESS_CITY = 0x3A59001E;
inline constexpr PropTag PR_HOME_ADDRESS_COUNTRY = 0x3A5A001E;
inline constexpr PropTag PR_HOME_ADDRESS_POSTAL_CODE = 0x3A5B001E;
inline constexpr PropTag PR_HOME_ADDRESS_STATE_OR_PROVINCE = 0x3A5C001E;
inline constexpr PropTag PR_HOME_ADDRESS_STREET = 0x3A5D001E;

// Named-property sets.
inline constexpr GUID PSETID_Appointment = ParseGuid("{00062002-0000-0000-C000-000000000046}");
// The sets differ just in the last digit of the first group. MailMessage compares set and number
// together, so a number looked up under the wrong set is not found.
inline constexpr GUID PSETID_Task = ParseGuid("{00062003-0000-0000-C000-000000000046}");
inline constexpr GUID PSETID_Address = ParseGuid("{00062004-0000-0000-C000-000000000046}");
inline constexpr GUID PSETID_Common = ParseGuid("{00062008-0000-0000-C000-000000000046}");

// Numeric identifiers of the named properties read.
inline constexpr std::uint32_t kLidEmail1Address = 0x8083;
// These numbers look like property identifiers but are not: stored as the first named property of
// a message, 0x8093 gets identifier 0x8000.
inline constexpr std::uint32_t kLidEmail2Address = 0x8093;
inline constexpr std::uint32_t kLidAppointmentStart = 0x820D;
inline constexpr std::uint32_t kLidAppointmentEnd = 0x820E;
inline constexpr std::uint32_t kLidLocation = 0x8208;
// The reminder numbers belong to PSETID_Common, not to the appointment or task set.
inline constexpr std::uint32_t kLidReminderSet = 0x8503;
inline constexpr std::uint32_t kLidReminderSignalTime = 0x8560;
inline constexpr std::uint32_t kLidTaskDueDate = 0x8105;

}  // namespace plat::mapi
