#pragma once
// CPhoneProfile: the registry section of one phone-manager profile, key
// "Profile_%d" under the user's application key (HKCU
// "Software\NUV\Dravinsel"), with the typed reads and writes every device
// object uses, and the readings of the capability profile that need more
// than one value (PhoneProfileKeys.h has the names and defaults).
//
//   CPhoneProfile profile;
//   profile.Bind(3);                                        // "Profile_3"
//   int size = profile.ReadInt(profilekey::kPbsSimSize);    // -1 when not known
//
// Unbound (profile number below 0, or before Bind): every read answers its
// default and every write answers 0 and changes nothing, in the registry or
// anywhere else. Reads never create the section key; writes create it.
//
// Failure modes:
//  - reads answer their default when the section, the value or the registry
//    is missing, or the value has another type (an integer read wants a
//    DWORD, a text read a string, a float read a REG_BINARY of exactly 4
//    bytes);
//  - writes answer 1 when stored, 0 otherwise (no section, registry error);
//  - the two readings that write back (the zero rule of the memory sizes and
//    the object version rule) still answer their value when that write fails.
#include <string>
#include <string_view>

#include "phonemanager/access/device/ContactFieldLimits.h"
#include "phonemanager/access/device/PhoneProfileKeys.h"

namespace dravinsel {

class CPhoneProfile {
 public:
  static constexpr std::string_view kApplicationKey = "Software\\NUV\\Dravinsel";
  static constexpr int kNoProfile = -1;
  static constexpr int kFieldMapCount = 7;

  // Binds to "Profile_%d" with the number (0 or more), or unbinds (below 0).
  void Bind(int profileNumber);
  [[nodiscard]] int number() const { return number_; }
  // "Profile_%d", or empty while unbound.
  [[nodiscard]] const std::string& section() const { return section_; }
  [[nodiscard]] bool IsBound() const { return !section_.empty(); }
  // The section's path below HKCU; empty while unbound.
  [[nodiscard]] std::string KeyPath() const;

  [[nodiscard]] int ReadInt(std::string_view name, int defaultValue) const;
  [[nodiscard]] int ReadInt(const ProfileIntKey& key) const { return ReadInt(key.name, key.defaultValue); }
  int WriteInt(std::string_view name, int value);
  [[nodiscard]] std::string ReadString(std::string_view name, std::string_view defaultValue = {}) const;
  int WriteString(std::string_view name, std::string_view text);
  [[nodiscard]] float ReadFloat(std::string_view name, float defaultValue) const;
  int WriteFloat(std::string_view name, float value);

  // The answer of a stored memory-information code (MemoryInfoSource Stored
  // or StoredZeroRule): the value, default -1. With the zero rule a stored 0
  // means "not known" once vCards are enabled (a phone without that memory
  // stores 0 only while it has no object store): it is rewritten as -1 and
  // -1 is answered. Live codes and unknown codes answer -1.
  [[nodiscard]] int ReadStoredMemoryInfo(int code);

  // The stored object-store protocol version, -1.0 when not known. A profile
  // of the maker's dialect whose version was never stored gets the version
  // its flags imply (1.0 with events, else 2.0), which is written back.
  [[nodiscard]] float ReadStoredObjectVersion();

  [[nodiscard]] ContactFieldLimits ReadContactFieldLimits() const;
  // "SP_TYPE_%d" and "MAP_%d" of an index; their defaults (empty, -1) while
  // vCards are not enabled, whatever is stored.
  [[nodiscard]] std::string ReadSpecialType(int index) const;
  [[nodiscard]] int ReadFieldMap(int index) const;
  // Whether incremental reading of contacts (4), events (5) or tasks (6) is
  // switched on: `PS*Enabled`, by default the phone's `PS*Compatible`; 0 for
  // another category.
  [[nodiscard]] int ReadIncrementalReadEnabled(int category) const;

  // Object categories of the object store, as its callers number them.
  static constexpr int kCategoryContacts = 4;
  static constexpr int kCategoryEvents = 5;
  static constexpr int kCategoryTasks = 6;

 private:
  int number_ = kNoProfile;
  std::string section_;
};

}  // namespace dravinsel
