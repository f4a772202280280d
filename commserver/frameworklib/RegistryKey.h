#pragma once
// Microsoft::Win32::RegistryKey: read access to one key of the registry
// through wide-character key and value names; the device communication
// library reads the system's list of serial ports with it (open a sub-key,
// list its value names, read string values).
//
// Keys live in the platform registry (platform/registry). HKEY_USERS and
// HKEY_CURRENT_CONFIG are empty roots there: every sub-key open on them gives
// null and their counts are 0.
//
// Limits: a sub-key name has at most MAX_KEY_LENGTH characters, a value name
// MAX_VALUE_NAME, a string value read by GetValue at most MAX_VALUE bytes.
// Names are wide (UTF-16) on this side and UTF-8 in the platform registry.
//
// Name lists (GetSubKeyNames, GetValueNames) are arrays of separately
// allocated strings; the caller frees every string and the array, all with
// delete[]. An entry whose name could not be read is null.
//
// Failures are only null, false, 0 or an empty list; no error number is
// passed on.
#include <cstdint>

#include "commserver/frameworklib/FrameworkExport.h"
#include "platform/registry/Registry.h"

namespace Microsoft::Win32 {

class KVFRMKL_API RegistryKey {
 public:
  static constexpr std::uint32_t MAX_KEY_LENGTH = 255;
  static constexpr std::uint32_t MAX_VALUE_NAME = 16383;
  static constexpr std::uint32_t MAX_VALUE = 16300;
  // Characters of the key's name kept (the rest is cut).
  static constexpr std::uint32_t kNameCapacity = 2048;

  // Takes over the handle (closed by Close and the destructor); the name is
  // only a label.
  RegistryKey(plat::HKey key, const char16_t* name);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // A new key the caller deletes, or null when it cannot be opened.
  RegistryKey* OpenSubKey(const char16_t* name);
  RegistryKey* OpenSubKey(const char16_t* name, bool writable);

  // True only for a plain string value (not an expandable one) of at most
  // MAX_VALUE bytes; then the buffer (size in bytes) is cleared and gets the
  // text, cut to fit and terminated. Otherwise the buffer is left untouched.
  bool GetValue(const char16_t* name, char16_t* buffer, std::uint32_t bufferBytes);

  void GetSubKeyNames(char16_t**& names, int& count);
  void GetValueNames(char16_t**& names, int& count);
  int get_SubKeyCount();
  int get_ValueCount();

  [[nodiscard]] const char16_t* get_Name() const { return m_Name; }
  void Flush();
  void Close();

 private:
  void ListNames(bool subKeys, std::uint32_t capacity, char16_t**& names, int& count);

  plat::HKey m_Key;
  char16_t m_Name[kNameCapacity];
};

}  // namespace Microsoft::Win32
