#pragma once
// The capability profile of a phone: the registry values that each profile
// section ("Profile_%d" under the application key) keeps about its phone, so
// that lists, editors and exchange methods can be sized while no phone is
// connected. Every name with the default a read answers when the value (or
// the section) is missing; one table, so that a default cannot differ
// between the readers.
//
// All integers are DWORD values (a stored 0xFFFFFFFF reads as -1), texts are
// string values, `ObjectVersion` is a 4-byte REG_BINARY float.
//
// Who writes what: the real phone writes the identity, the memory sizes and
// most flags at the first connection of a profile (then `ProfileCheck` is 1),
// and the object-store capabilities at every connection of a phone whose
// object store keeps vCards, events or tasks; the demonstration phone writes
// its identity at its first use; the user interface writes `VoiceMail`; the
// synchronisation manager writes the `PS*Enabled` choices.
#include <string_view>

namespace dravinsel {

struct ProfileIntKey {
  std::string_view name;
  int defaultValue;
};

namespace profilekey {

// Identity.
inline constexpr ProfileIntKey kProfileCheck{"ProfileCheck", 0};
inline constexpr std::string_view kProfileManufacturer = "ProfileManufacturer";
inline constexpr std::string_view kProfileModel = "ProfileModel";
inline constexpr std::string_view kProfileRevision = "ProfileRevision";
inline constexpr std::string_view kProfileSerial = "ProfileSerial";
inline constexpr std::string_view kProfileSubscriber = "ProfileSubscriber";
inline constexpr std::string_view kProfileOperator = "ProfileOperator";
inline constexpr std::string_view kVoiceMail = "VoiceMail";

// Phone-book, vCard, calendar and message memories (-1: not known).
inline constexpr ProfileIntKey kPbsSimSize{"PBS_SIM_Size", -1};
inline constexpr ProfileIntKey kPbsSimStart{"PBS_SIM_Start", -1};
inline constexpr ProfileIntKey kPbsSimStop{"PBS_SIM_Stop", -1};
inline constexpr ProfileIntKey kPbsSimMaxName{"PBS_SIM_MaxName", -1};
inline constexpr ProfileIntKey kPbsSimMaxNumber{"PBS_SIM_MaxNumber", -1};
inline constexpr ProfileIntKey kPbsPhoneSize{"PBS_PHONE_Size", -1};
inline constexpr ProfileIntKey kPbsPhoneStart{"PBS_PHONE_Start", -1};
inline constexpr ProfileIntKey kPbsPhoneStop{"PBS_PHONE_Stop", -1};
inline constexpr ProfileIntKey kPbsPhoneMaxName{"PBS_PHONE_MaxName", -1};
inline constexpr ProfileIntKey kPbsPhoneMaxNumber{"PBS_PHONE_MaxNumber", -1};
inline constexpr ProfileIntKey kPbsVCardSize{"PBS_VCARD_Size", -1};
inline constexpr ProfileIntKey kPbsVCardStart{"PBS_VCARD_Start", -1};
inline constexpr ProfileIntKey kPbsVCardStop{"PBS_VCARD_Stop", -1};
inline constexpr ProfileIntKey kPbsVCardMaxName{"PBS_VCARD_MaxName", -1};
inline constexpr ProfileIntKey kPbsVCardMaxNumber{"PBS_VCARD_MaxNumber", -1};
inline constexpr ProfileIntKey kEventSize{"EVENT_Size", -1};
inline constexpr ProfileIntKey kTodoSize{"TODO_Size", -1};
inline constexpr ProfileIntKey kPmsSimSize{"PMS_SIM_Size", -1};
inline constexpr ProfileIntKey kPmsPhoneSize{"PMS_PHONE_Size", -1};

// Capabilities of the phone.
inline constexpr ProfileIntKey kEmsAbility{"EMS_ABILITY", 0};
inline constexpr ProfileIntKey kIncomingCallEnabled{"INCOMING_CALL_ENABLED", 0};
inline constexpr ProfileIntKey kVCardEnabled{"VCardEnabled", 0};
inline constexpr ProfileIntKey kVEventEnabled{"VEventEnabled", 0};
inline constexpr ProfileIntKey kVTodoEnabled{"VTodoEnabled", 0};
inline constexpr ProfileIntKey kVCardIndexed{"VCardIndexed", 1};
inline constexpr ProfileIntKey kVObjectMarvo{"VObjectMarvo", 0};
inline constexpr ProfileIntKey kVCardTypesSize{"VCardTypesSize", 0};
inline constexpr std::string_view kSpecialTypeFormat = "SP_TYPE_%d";  // text, empty by default
inline constexpr std::string_view kFieldMapFormat = "MAP_%d";        // 0 to 6
inline constexpr int kFieldMapDefault = -1;
inline constexpr ProfileIntKey kSameTypeContactAllowedNb{"SameTypeContactAllowedNb", 0};
inline constexpr ProfileIntKey kSimAllowedPerContactNb{"SIMAllowedPerContactNb", 0};
inline constexpr ProfileIntKey kTelAllowedPerContactNb{"TELAllowedPerContactNb", 0};
inline constexpr ProfileIntKey kVCardAllowedPerContactNb{"VCARDAllowedPerContactNb", 0};
inline constexpr std::string_view kObjectVersion = "ObjectVersion";
inline constexpr float kObjectVersionDefault = -1.0f;
inline constexpr ProfileIntKey kUtcCompatible{"UTCCompatible", 0};
inline constexpr ProfileIntKey kCGEditable{"CGEditable", 0};
inline constexpr ProfileIntKey kRTEditable{"RTEditable", 0};
inline constexpr ProfileIntKey kPhotoEditable{"PhotoEditable", 0};
inline constexpr ProfileIntKey kPhotoMaxWidth{"PhotoMaxWidth", 128};
inline constexpr ProfileIntKey kPhotoMaxHeight{"PhotoMaxHeight", 160};
inline constexpr ProfileIntKey kPSContactCompatible{"PSContactCompatible", 0};
inline constexpr ProfileIntKey kPSEventCompatible{"PSEventCompatible", 0};
inline constexpr ProfileIntKey kPSTaskCompatible{"PSTaskCompatible", 0};
// Their default is the value of the matching `PS*Compatible` key.
inline constexpr std::string_view kPSContactEnabled = "PSContactEnabled";
inline constexpr std::string_view kPSEventEnabled = "PSEventEnabled";
inline constexpr std::string_view kPSTaskEnabled = "PSTaskEnabled";
inline constexpr ProfileIntKey kUnsupportedContactFields{"UnsupportedContactFields", 0};
inline constexpr ProfileIntKey kUnsupportedContactFields2{"UnsupportedContactFields2", 0};
inline constexpr ProfileIntKey kUnsupportedCalendarFields{"UnsupportedCalendarFields", 0};

// Field length limits of a contact (0: no limit known).
inline constexpr ProfileIntKey kFirstNameMaxLen{"FirstNameMaxLen", 0};
inline constexpr ProfileIntKey kLastNameMaxLen{"LastNameMaxLen", 0};
inline constexpr ProfileIntKey kEmailAddressMaxLen{"EmailAddressMaxLen", 0};
inline constexpr ProfileIntKey kCompanyMaxLen{"CompanyMaxLen", 0};
inline constexpr ProfileIntKey kPhoneMaxLen{"PhoneMaxLen", 0};
inline constexpr ProfileIntKey kCommentMaxLen{"CommentMaxLen", 0};
inline constexpr ProfileIntKey kPOAddressMaxLen{"POAddressMaxLen", 0};
inline constexpr ProfileIntKey kExtAddressMaxLen{"ExtAddressMaxLen", 0};
inline constexpr ProfileIntKey kStreetAddressMaxLen{"StreetAddressMaxLen", 0};
inline constexpr ProfileIntKey kLocalityAddressMaxLen{"LocalityAddressMaxLen", 0};
inline constexpr ProfileIntKey kRegionAddressMaxLen{"RegionAddressMaxLen", 0};
inline constexpr ProfileIntKey kZipCodeAddressMaxLen{"ZipCodeAddressMaxLen", 0};
inline constexpr ProfileIntKey kCountryAddressMaxLen{"CountryAddressMaxLen", 0};
inline constexpr ProfileIntKey kShareItemMemory{"ShareItemMemory", 1};

// The demonstration phone's memory sizes.
inline constexpr ProfileIntKey kMemTelSim{"MemTelSIM", 100};
inline constexpr ProfileIntKey kMemTelPhone{"MemTelPhone", 100};
inline constexpr ProfileIntKey kMemSmsSim{"MemSmsSIM", 10};
inline constexpr ProfileIntKey kMemSmsPhone{"MemSmsPhone", 10};

}  // namespace profilekey

// Where each code of the device object's GetMemoryInfo takes its answer.
enum class MemoryInfoSource {
  None,              // not a code: -1
  Stored,            // the profile value, default -1
  StoredZeroRule,    // the same, but a stored 0 with vCards enabled is "not known" (-1, written back)
  LivePhoneBook,     // entries used in a phone-book memory of the phone
  LiveMessages,      // messages stored in a message memory of the phone
  LiveObjectStore,   // objects used in the object store
};

// The memories of the live codes.
enum class MemoryInfoMemory { None, Sim, Phone, VCards, Events, Tasks };

struct MemoryInfoCode {
  MemoryInfoSource source = MemoryInfoSource::None;
  std::string_view key;  // for the stored codes
  MemoryInfoMemory memory = MemoryInfoMemory::None;  // for the live codes
};

// Codes 0 to 25; any other code is MemoryInfoSource::None.
[[nodiscard]] MemoryInfoCode DescribeMemoryInfoCode(int code);

}  // namespace dravinsel
