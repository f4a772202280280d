/*
 * Turns each typed read or write of a profile into one registry operation under the current user's
 * key. The key is opened anew for every value and nothing is cached, so a value stored through one
 * object is seen by the next read through another; the only state is the number and section that
 * Bind sets. Two open helpers serve all plain accessors, and the composite readings are built on
 * those accessors. Two composites, for memory sizes and the object version, may also write, which
 * is why they are not const.
 */
#include "phonemanager/access/device/PhoneProfile.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

namespace key = profilekey;

// An empty key tests false, so an unbound profile and a section that cannot be opened take the
// same path to the caller's default. Without the check, the empty KeyPath would be passed to the
// open call.
plat::RegKey OpenForReading(const CPhoneProfile& profile) {
  if (!profile.IsBound()) return {};
  return plat::RegKey::Open(plat::HKeyCurrentUser, profile.KeyPath(), plat::regaccess::Read);
}

// The bound check comes first because Create would otherwise receive an empty path with full
// access.
plat::RegKey OpenForWriting(const CPhoneProfile& profile) {
  if (!profile.IsBound()) return {};
  return plat::RegKey::Create(plat::HKeyCurrentUser, profile.KeyPath(), plat::regaccess::AllAccess);
}

}  // namespace

void CPhoneProfile::Bind(int profileNumber) {
  // Number and section change together, since IsBound looks only at the section. Bind(-7) gives
  // number -1 and no section; Bind(0) gives "Profile_0".
  number_ = profileNumber < 0 ? kNoProfile : profileNumber;
  section_ = profileNumber < 0 ? std::string() : plat::Format("Profile_%d", profileNumber);
}

std::string CPhoneProfile::KeyPath() const {
  if (!IsBound()) return {};
  return std::string(kApplicationKey) + "\\" + section_;
}

int CPhoneProfile::ReadInt(std::string_view name, int defaultValue) const {
  const plat::RegKey key = OpenForReading(*this);
  std::uint32_t value = 0;
  // Only a failed query selects the default; a stored 0 is returned as 0.
  if (!key || key.QueryDword(name, &value) != plat::err::Success) return defaultValue;
  return static_cast<int>(value);
}

int CPhoneProfile::WriteInt(std::string_view name, int value) {
  plat::RegKey key = OpenForWriting(*this);
  return key && key.SetDword(name, static_cast<std::uint32_t>(value)) == plat::err::Success ? 1 : 0;
}

std::string CPhoneProfile::ReadString(std::string_view name, std::string_view defaultValue) const {
  const plat::RegKey key = OpenForReading(*this);
  std::string value;
  // A stored empty text counts as a value and does not give way to the default.
  if (!key || key.QueryString(name, &value) != plat::err::Success) return std::string(defaultValue);
  return value;
}

int CPhoneProfile::WriteString(std::string_view name, std::string_view text) {
  plat::RegKey key = OpenForWriting(*this);
  return key && key.SetString(name, text) == plat::err::Success ? 1 : 0;
}

float CPhoneProfile::ReadFloat(std::string_view name, float defaultValue) const {
  const plat::RegKey key = OpenForReading(*this);
  plat::RegValueType type = plat::regtype::None;
  plat::RegBytes data;
  if (!key || key.Query(name, &type, &data) != plat::err::Success) return defaultValue;
  // Anything but the 4 bytes the writer stores would be read as garbage.
  if (type != plat::regtype::Binary || data.size() != sizeof(float)) return defaultValue;
  // The bits are copied out instead of casting the pointer, which keeps the read free of alignment
  // and aliasing trouble.
  std::uint32_t bits = 0;
  std::memcpy(&bits, data.data(), sizeof bits);
  return std::bit_cast<float>(bits);
}

int CPhoneProfile::WriteFloat(std::string_view name, float value) {
  plat::RegKey key = OpenForWriting(*this);
  // The bytes are stored in the machine's own order, matching ReadFloat: 2.0 is 0x40000000, so 00
  // 00 00 40 on a little-endian machine.
  const auto bits = std::bit_cast<std::uint32_t>(value);
  plat::RegBytes data(sizeof bits);
  std::memcpy(data.data(), &bits, sizeof bits);
  return key && key.SetBinary(name, data) == plat::err::Success ? 1 : 0;
}

int CPhoneProfile::ReadStoredMemoryInfo(int code) {
  const MemoryInfoCode info = DescribeMemoryInfoCode(code);
  // Live rows have no key name, so they must leave before the read.
  if (info.source != MemoryInfoSource::Stored && info.source != MemoryInfoSource::StoredZeroRule) return -1;
  const int value = ReadInt(info.key, -1);
  // The vCard flag is looked up only for a zero under the zero rule. With vCards on, EVENT_Size 0
  // (code 22) becomes -1, and later calls return here at once; PBS_SIM_Size 0 (code 0) stays 0.
  if (info.source == MemoryInfoSource::Stored || value != 0 || ReadInt(key::kVCardEnabled) == 0) return value;
  (void)WriteInt(info.key, -1);
  return -1;
}

float CPhoneProfile::ReadStoredObjectVersion() {
  float version = ReadFloat(key::kObjectVersion, key::kObjectVersionDefault);
  // Exact float comparison works here because the default comes back unchanged.
  if (version != key::kObjectVersionDefault || ReadInt(key::kVCardEnabled) == 0 ||
      ReadInt(key::kVObjectMarvo) == 0) {
    return version;
  }
  // Once written back, this value wins over later changes of the event flag.
  version = ReadInt(key::kVEventEnabled) != 0 ? 1.0f : 2.0f;
  (void)WriteFloat(key::kObjectVersion, version);
  return version;
}

// For an unbound profile every limit is 0, except shareItemMemory, whose default is 1.
ContactFieldLimits CPhoneProfile::ReadContactFieldLimits() const {
  ContactFieldLimits limits;
  limits.firstNameLength = ReadInt(key::kFirstNameMaxLen);
  limits.lastNameLength = ReadInt(key::kLastNameMaxLen);
  limits.emailLength = ReadInt(key::kEmailAddressMaxLen);
  limits.companyLength = ReadInt(key::kCompanyMaxLen);
  limits.phoneLength = ReadInt(key::kPhoneMaxLen);
  limits.commentLength = ReadInt(key::kCommentMaxLen);
  limits.simEntriesPerContact = ReadInt(key::kSimAllowedPerContactNb);
  limits.telEntriesPerContact = ReadInt(key::kTelAllowedPerContactNb);
  limits.vCardsPerContact = ReadInt(key::kVCardAllowedPerContactNb);
  limits.sameTypeEntriesPerContact = ReadInt(key::kSameTypeContactAllowedNb);
  limits.poBoxLength = ReadInt(key::kPOAddressMaxLen);
  limits.extendedAddressLength = ReadInt(key::kExtAddressMaxLen);
  limits.streetLength = ReadInt(key::kStreetAddressMaxLen);
  limits.localityLength = ReadInt(key::kLocalityAddressMaxLen);
  limits.regionLength = ReadInt(key::kRegionAddressMaxLen);
  limits.postalCodeLength = ReadInt(key::kZipCodeAddressMaxLen);
  limits.countryLength = ReadInt(key::kCountryAddressMaxLen);
  limits.shareItemMemory = ReadInt(key::kShareItemMemory);
  limits.unsupportedContactFields = ReadInt(key::kUnsupportedContactFields);
  limits.unsupportedContactFields2 = ReadInt(key::kUnsupportedContactFields2);
  return limits;
}

std::string CPhoneProfile::ReadSpecialType(int index) const {
  if (ReadInt(key::kVCardEnabled) == 0) return {};
  return ReadString(plat::Format(key::kSpecialTypeFormat, index));
}

int CPhoneProfile::ReadFieldMap(int index) const {
  if (ReadInt(key::kVCardEnabled) == 0) return key::kFieldMapDefault;
  return ReadInt(plat::Format(key::kFieldMapFormat, index), key::kFieldMapDefault);
}

int CPhoneProfile::ReadIncrementalReadEnabled(int category) const {
  switch (category) {
    // The inner read runs first, as the argument. A stored PSContactEnabled of 0 still wins over
    // PSContactCompatible 1.
    case kCategoryContacts: return ReadInt(key::kPSContactEnabled, ReadInt(key::kPSContactCompatible));
    case kCategoryEvents: return ReadInt(key::kPSEventEnabled, ReadInt(key::kPSEventCompatible));
    case kCategoryTasks: return ReadInt(key::kPSTaskEnabled, ReadInt(key::kPSTaskCompatible));
    default: return 0;
  }
}

}  // namespace dravinsel
