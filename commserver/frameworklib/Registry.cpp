/*
 * Hands out the registry's five predefined roots, pairing each platform root handle with its
 * Windows name in a newly allocated RegistryKey that holds the handle as its own.
 */
#include "commserver/frameworklib/Registry.h"

#include <new>

namespace Microsoft::Win32 {
namespace {

// The nothrow form turns a failed allocation into null instead of an exception.
RegistryKey* MakeRootRegistryKey(plat::HKey root, const char16_t* name) { return new (std::nothrow) RegistryKey(root, name); }

}  // namespace

RegistryKey* Registry::ClassesRoot() { return MakeRootRegistryKey(plat::HKeyClassesRoot, u"HKEY_CLASSES_ROOT"); }
RegistryKey* Registry::CurrentUser() { return MakeRootRegistryKey(plat::HKeyCurrentUser, u"HKEY_CURRENT_USER"); }
RegistryKey* Registry::LocalMachine() { return MakeRootRegistryKey(plat::HKeyLocalMachine, u"HKEY_LOCAL_MACHINE"); }
RegistryKey* Registry::Users() { return MakeRootRegistryKey(plat::HKeyUsers, u"HKEY_USERS"); }
RegistryKey* Registry::CurrentConfig() { return MakeRootRegistryKey(plat::HKeyCurrentConfig, u"HKEY_CURRENT_CONFIG"); }

}  // namespace Microsoft::Win32
