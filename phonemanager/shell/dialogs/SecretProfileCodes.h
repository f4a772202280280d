#pragma once
// The remembered SIM codes of one profile: the profile store's
// SetProfileField, GetProfileField and GetCheckedProfileField, kept where a
// secret belongs.
//
// The remember flag is the integer "CK_<state name>" of the profile's
// registry section (1: remembered); the code itself lives only in the
// per-user secret store (platform/secrets), under "<section>/<state name>",
// and only while the flag is 1: forgetting a code deletes it. A code found
// in the registry under the state's name (what earlier versions wrote) is
// deleted when the profile is read, never used: the user enters it once
// more. Codes are never traced.
//
// Failure modes: a secret store that cannot be read or written makes the
// code read as not remembered (the user is asked for it) and a failed store
// keeps the flag at 0, so the flag never claims a code that is not there.
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"
#include "platform/secrets/SecretStore.h"

namespace dravinsel {

class SecretProfileCodes {
 public:
  // `section`: the profile's key below `root`, "Software\NUV\Dravinsel\Profile_0".
  SecretProfileCodes(plat::SecretStore& store, plat::HKey root, std::string section);

  void SetProfileField(int kind, bool remember, std::string_view code);
  void GetProfileField(int kind, std::string& code, bool& remember);
  [[nodiscard]] bool GetCheckedProfileField(int kind, std::string_view code);

 private:
  [[nodiscard]] std::string SecretName(std::string_view state) const;
  void Forget(std::string_view state);
  void DropLegacyValue(std::string_view state);

  plat::SecretStore& store_;
  plat::HKey root_;
  std::string section_;
};

}  // namespace dravinsel
