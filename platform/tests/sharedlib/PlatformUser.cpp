// Built once per PLAT_USER_PREFIX (see PlatformUser.h).
#include "platform/tests/sharedlib/PlatformUser.h"

#include <memory>

#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/registry/Hive.h"
#include "platform/registry/RegistryHives.h"

// Wraps platform calls in C functions named after the library being built, so that one source
// gives two libraries whose functions can be called side by side. The functions keep no state of
// their own; what they return is the platform's state as seen from that library.
#define PLAT_USER_CAT2(a, b) a##b
// The extra step expands PLAT_USER_PREFIX before the names are joined; ## used directly would
// paste the macro's own name.
#define PLAT_USER_CAT(a, b) PLAT_USER_CAT2(a, b)
#define PLAT_USER(name) PLAT_USER_CAT(PLAT_USER_PREFIX, name)

extern "C" {

std::uint64_t PLAT_USER(_Tick)() { return plat::TickCount64(); }

void PLAT_USER(_Sleep)(std::uint32_t ms) { plat::Sleep(ms); }

plat::WindowHandle PLAT_USER(_CreateWindow)(const char* className, plat::LResult answer) {
  plat::WindowClass cls;
  cls.name = className;
  // The answer is captured by value, since the window procedure is called long after this function
  // has returned.
  cls.proc = [answer](plat::WindowHandle, plat::MessageId, plat::WParam, plat::LParam) { return answer; };
  if (!plat::RegisterClass(cls)) return {};
  return plat::CreateWindow(className);
}

bool PLAT_USER(_IsWindow)(plat::WindowHandle hwnd) { return plat::IsWindow(hwnd); }

plat::LResult PLAT_USER(_Send)(plat::WindowHandle hwnd, plat::MessageId message) {
  return plat::SendMessage(hwnd, message, 0, 0);
}

plat::HKey PLAT_USER(_CurrentUserRoot)() { return plat::HKeyCurrentUser; }

// The pointer serves only to compare identities: the shared ownership ends on return, so callers
// must not read through it.
const void* PLAT_USER(_CurrentUserHive)() {
  std::shared_ptr<plat::Hive> hive;
  std::uint64_t generation = 0;
  if (plat::RegistryHives::Instance().Get(plat::HiveIndex::CurrentUser, &hive, &generation) != plat::err::Success) {
    return nullptr;
  }
  return hive.get();
}

plat::HKey PLAT_USER(_CreateKey)(const char* path) {
  plat::HKey key = nullptr;
  if (plat::RegCreateKey(plat::HKeyCurrentUser, path, plat::regaccess::AllAccess, &key) != plat::err::Success) {
    return nullptr;
  }
  return key;
}

plat::ErrorCode PLAT_USER(_SetDword)(plat::HKey key, const char* name, std::uint32_t value) {
  return plat::RegSetValue(key, name, plat::regtype::Dword, &value, sizeof value);
}

plat::ErrorCode PLAT_USER(_GetDword)(plat::HKey key, const char* name, std::uint32_t* value) {
  plat::RegValueType type{};
  // Goes in as the room available in the caller's value.
  std::uint32_t size = sizeof *value;
  return plat::RegQueryValue(key, name, &type, value, &size);
}

plat::ErrorCode PLAT_USER(_CloseKey)(plat::HKey key) { return plat::RegCloseKey(key); }

}  // extern "C"
