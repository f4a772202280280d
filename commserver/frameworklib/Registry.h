#pragma once
// Microsoft::Win32::Registry: the five roots of the registry as new
// RegistryKey objects (the caller deletes them), named "HKEY_CLASSES_ROOT",
// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS" and
// "HKEY_CURRENT_CONFIG". Null only when no object can be allocated.
#include "commserver/frameworklib/FrameworkExport.h"
#include "commserver/frameworklib/RegistryKey.h"

namespace Microsoft::Win32 {

class KVFRMKL_API Registry {
 public:
  Registry() = delete;

  static RegistryKey* ClassesRoot();
  static RegistryKey* CurrentUser();
  static RegistryKey* LocalMachine();
  static RegistryKey* Users();
  static RegistryKey* CurrentConfig();
};

}  // namespace Microsoft::Win32
