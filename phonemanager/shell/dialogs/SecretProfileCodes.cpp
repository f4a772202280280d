/*
 * Splits each remembered code into two halves: the text goes to the secret store, and a flag in
 * the profile's registry section says whether that text may be used. Both names derive from what
 * GetPinStateName returns for the kind. Setting and getting first delete any registry value stored
 * under the bare state name. The check goes through the getter, so it has that side effect too.
 */
#include "phonemanager/shell/dialogs/SecretProfileCodes.h"

#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "platform/registry/RegKey.h"

namespace dravinsel {
namespace {

std::string FlagName(std::string_view state) { return "CK_" + std::string(state); }

}  // namespace

SecretProfileCodes::SecretProfileCodes(plat::SecretStore& store, plat::HKey root, std::string section)
    : store_(store), root_(root), section_(std::move(section)) {}

std::string SecretProfileCodes::SecretName(std::string_view state) const { return section_ + "/" + std::string(state); }

void SecretProfileCodes::DropLegacyValue(std::string_view state) {
  plat::RegKey key = plat::RegKey::Open(root_, section_, plat::regaccess::AllAccess);
  if (key && key.HasValue(state)) (void)key.DeleteValue(state);
}

void SecretProfileCodes::Forget(std::string_view state) {
  (void)store_.Remove(SecretName(state));
  plat::RegKey key = plat::RegKey::Create(root_, section_);
  if (key) (void)key.SetDword(FlagName(state), 0);
}

void SecretProfileCodes::SetProfileField(int kind, bool remember, std::string_view code) {
  const std::string_view state = GetPinStateName(kind);
  // An empty code returns before the remember flag is looked at, so false with an empty code
  // forgets nothing.
  if (code.empty() || state.empty()) return;
  DropLegacyValue(state);
  if (!remember) return Forget(state);
  // The store is written before the flag. If Put fails, Forget also removes the code kept earlier
  // and sets the flag to 0.
  if (!store_.Put(SecretName(state), code)) return Forget(state);
  plat::RegKey key = plat::RegKey::Create(root_, section_);
  if (key) (void)key.SetDword(FlagName(state), 1);
}

void SecretProfileCodes::GetProfileField(int kind, std::string& code, bool& remember) {
  code.clear();
  remember = false;
  const std::string_view state = GetPinStateName(kind);
  if (state.empty()) return;
  DropLegacyValue(state);
  const plat::RegKey key = plat::RegKey::Open(root_, section_);
  // An absent section or flag counts as not remembered, and the store is not asked.
  if (!key || key.GetDword(FlagName(state), 0) == 0) return;
  const std::optional<std::string> stored = store_.Get(SecretName(state));
  if (!stored) return;
  code = *stored;
  remember = true;
}

bool SecretProfileCodes::GetCheckedProfileField(int kind, std::string_view code) {
  if (code.empty() || GetPinStateName(kind).empty()) return false;
  std::string remembered;
  bool remember = false;
  GetProfileField(kind, remembered, remember);
  if (!remember) return true;
  return remembered == code;
}

}  // namespace dravinsel
