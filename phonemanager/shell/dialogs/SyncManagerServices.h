#pragma once
// What the shell's dialogs need of the synchronisation manager of the
// active document (CSyncManager): the current profile's values, its
// remembered codes, the code states read from the phone, the number-type
// map, and the device object.
//
// Remembered codes (the profile store's SetProfileField, GetProfileField,
// GetCheckedProfileField): a code is kept only when the user asked for it,
// and then in the per-user secret store, never in the registry or a trace;
// SecretProfileCodes.h is an implementation the manager can use.
#include <string>
#include <string_view>

#include "phonemanager/shell/dialogs/CodeKinds.h"

namespace dravinsel {

class PhoneDeviceServices;

class SyncManagerServices {
 public:
  virtual ~SyncManagerServices() = default;

  // Null while no device is connected for the profile.
  [[nodiscard]] virtual PhoneDeviceServices* Device() = 0;
  // An integer of the current profile's registry section.
  virtual bool WriteProfileInt(std::string_view name, int value) = 0;
  // A text of that section (empty when absent or without a profile), a
  // text written there, and a value removed (true when it is gone).
  [[nodiscard]] virtual std::string GetProfileText(std::string_view name) { return {}; }
  virtual bool WriteProfileText(std::string_view name, std::string_view value) { return false; }
  virtual bool DeleteProfileValue(std::string_view name) { return false; }

  // remember false forgets the kind's code; an empty code changes nothing.
  virtual void SetProfileField(int kind, bool remember, std::string_view code) = 0;
  // The remembered code (empty unless remembered) and the remember flag.
  virtual void GetProfileField(int kind, std::string& code, bool& remember) = 0;
  // False for an empty code; true when nothing is remembered; otherwise
  // whether the remembered code equals `code`.
  [[nodiscard]] virtual bool GetCheckedProfileField(int kind, std::string_view code) = 0;

  virtual void GetCodeStateBlock(CodeStateBlock& block) = 0;
  // Reads the device identity and the code states again (after a code changed).
  virtual void ReadCodeStates() = 0;
  // Whether the number-type map of the profile has an entry for the type.
  [[nodiscard]] virtual bool HasNumberTypeMapping(int numberType) = 0;
};

}  // namespace dravinsel
