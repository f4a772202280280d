/*
 * Writes and removes the registry entries through which Explorer finds the extension, and tells
 * COM whether the module can go. Registration starts with the class key, without which it stops,
 * then tries the remaining steps and gathers their failures in one flag. Unregistration works from
 * the innermost keys outwards and takes its result mainly from the deletion of the class key.
 * Entries under the local machine root normally need administrator rights, so a refused approval
 * key is reported to the user in both directions.
 */
#include "kvshx/shell/ExtensionRegistration.h"

#include <string>

#include "kvshx/shell/AppDatas.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageBox.h"

namespace kvshx {
namespace {

std::string ExtensionClassKey() { return "CLSID\\" + std::string(kExtensionClsid); }

// An empty name sets the key's default value. A key that could not be created counts as a failure,
// just like a failed write.
bool SetRegistrationText(const std::string& path, std::string_view name, std::string_view value) {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyClassesRoot, path);
  return key.valid() && key.SetString(name, value) == plat::err::Success;
}

void ShowPrivilegesNeeded() {
  const std::string text = "Unable to add ClassId " + std::string(kExtensionClsid) +
                           " to Registry\nAdministrative Privileges Needed";
  (void)plat::ui::MessageBox(nullptr, text, "Error", plat::ui::MB_OK);
}

}  // namespace

plat::HRESULT RegisterExtension(const std::filesystem::path& modulePath) {
  const std::string module = modulePath.string();
  // The length is counted in UTF-16 units: 260 still passes, 261 is refused. The check comes
  // before the first write, so a refusal leaves the registry untouched.
  if (module.empty() || modulePath.u16string().size() > 260) return plat::E_UNEXPECTED;
  const std::string classKey = ExtensionClassKey();
  if (!SetRegistrationText(classKey, "", kExtensionDisplayName)) return plat::E_UNEXPECTED;
  // Every step is tried; one that fails makes the whole registration fail
  // (a later step's success does not hide it). The settings text and the
  // My Computer junction are not needed for the class to load: their
  // failure leaves the result as it is.
  bool failed = false;
  {
    plat::RegKey server = plat::RegKey::Create(plat::HKeyClassesRoot, classKey + "\\InprocServer32");
    // COM reads the module path from the default value. "Apartment" makes it create the objects in
    // a single-threaded apartment, so their calls arrive on one thread.
    failed |= !(server.valid() && server.SetString("", module) == plat::err::Success &&
                server.SetString("ThreadingModel", "Apartment") == plat::err::Success);
  }
  {
    plat::RegKey icon = plat::RegKey::Create(plat::HKeyClassesRoot, classKey + "\\DefaultIcon");
    // The ",0" picks the first icon in the module.
    failed |= !(icon.valid() && icon.SetString("", module + ",0") == plat::err::Success);
  }
  (void)SetRegistrationText(classKey + "\\Settings", "", "C:");
  {
    plat::RegKey approved = plat::RegKey::Create(plat::HKeyLocalMachine, kApprovedExtensionsKey, plat::regaccess::AllAccess);
    if (!approved.valid()) {
      // Only a denied access brings up the message; other errors just set the flag. The steps
      // below still run in both cases.
      if (approved.error() == plat::err::AccessDenied) ShowPrivilegesNeeded();
      failed = true;
    } else {
      failed |= approved.SetString(kExtensionClsid, kExtensionDisplayName) != plat::err::Success;
    }
  }
  {
    plat::RegKey junction =
        plat::RegKey::Create(plat::HKeyLocalMachine, kMyComputerNamespaceKey + std::string(kExtensionClsid));
    if (junction.valid()) (void)junction.SetString("", kExtensionDisplayName);
  }
  {
    plat::RegKey folder = plat::RegKey::Create(plat::HKeyClassesRoot, classKey + "\\ShellFolder");
    // The bytes are laid out lowest first, as a DWORD is stored on Windows: 0xA0000100 becomes 00
    // 01 00 A0.
    const plat::RegBytes attributes = {std::uint8_t(kExtensionFolderAttributes), std::uint8_t(kExtensionFolderAttributes >> 8),
                                       std::uint8_t(kExtensionFolderAttributes >> 16),
                                       std::uint8_t(kExtensionFolderAttributes >> 24)};
    failed |= !(folder.valid() && folder.SetBinary("Attributes", attributes) == plat::err::Success);
  }
  {
    plat::RegKey handler = plat::RegKey::Create(plat::HKeyClassesRoot,
                                                classKey + "\\shellex\\ContextMenuHandlers\\" + std::string(kExtensionClsid));
    // The key needs no value, because its own name is the class id of the handler.
    failed |= !handler.valid();
  }
  return failed ? plat::E_UNEXPECTED : plat::S_OK;
}

plat::HRESULT UnregisterExtension() {
  const std::string classKey = ExtensionClassKey();
  const std::string handlers = classKey + "\\shellex\\ContextMenuHandlers";
  // RegDeleteKey does not remove a key that still has subkeys, so children come before parents:
  // the handler's key, then ContextMenuHandlers, then shellex. Results are ignored, since an entry
  // may already be gone.
  for (const std::string& sub : {classKey + "\\InprocServer32", classKey + "\\DefaultIcon", classKey + "\\Settings",
                                 handlers + "\\" + std::string(kExtensionClsid), handlers, classKey + "\\shellex",
                                 classKey + "\\ShellFolder"}) {
    (void)plat::RegDeleteKey(plat::HKeyClassesRoot, sub.c_str());
  }
  // The class key can go only now that its subkeys are deleted. If it does not exist, as on a
  // second run, the result is E_UNEXPECTED.
  plat::HRESULT result =
      plat::RegDeleteKey(plat::HKeyClassesRoot, classKey.c_str()) == plat::err::Success ? plat::S_OK : plat::E_UNEXPECTED;
  {
    // The key is opened, not created, so that unregistering never adds it. If it is simply absent
    // there is nothing to remove and the result stays as it was.
    plat::RegKey approved = plat::RegKey::Open(plat::HKeyLocalMachine, kApprovedExtensionsKey, plat::regaccess::AllAccess);
    if (!approved.valid() && approved.error() == plat::err::AccessDenied) {
      ShowPrivilegesNeeded();
      result = plat::E_UNEXPECTED;
    } else if (approved.valid()) {
      (void)approved.DeleteValue(kExtensionClsid);
    }
  }
  (void)plat::RegDeleteKey(plat::HKeyLocalMachine, (kDesktopNamespaceKey + std::string(kExtensionClsid)).c_str());
  (void)plat::RegDeleteKey(plat::HKeyLocalMachine, (kMyComputerNamespaceKey + std::string(kExtensionClsid)).c_str());
  return result;
}

// Without an application context there is no count to hold the module, so unloading is allowed.
plat::HRESULT ExtensionCanUnloadNow() {
  CAppDatas* context = CAppDatas::PeekInstance();
  return context == nullptr || context->get_ObjectCount() == 0 ? plat::S_OK : plat::S_FALSE;
}

}  // namespace kvshx
