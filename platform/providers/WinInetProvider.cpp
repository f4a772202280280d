// The Internet options library ("wininet.dll"): the entries the connection
// manager binds by name, over the platform's Internet options
// (platform/net/WinInet.h). The error of a failed call is the thread's
// last error (GetLastError).
#include <cstdint>

#include "platform/core/Errors.h"
#include "platform/net/WinInet.h"

namespace {

int Answer(bool ok) {
  if (!ok) plat::SetLastError(plat::net::inet::InternetLastError());
  return ok ? 1 : 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int InternetQueryOptionA(void* handle, std::uint32_t option, void* buffer,
                                                                 std::uint32_t* length) {
  return Answer(plat::net::inet::InternetQueryOption(handle, option, buffer, length));
}

__attribute__((visibility("default"))) int InternetSetOptionA(void* handle, std::uint32_t option, void* buffer,
                                                               std::uint32_t length) {
  return Answer(plat::net::inet::InternetSetOption(handle, option, buffer, length));
}

__attribute__((visibility("default"))) int InternetGetConnectedState(std::uint32_t* flags, std::uint32_t reserved) {
  return Answer(plat::net::inet::InternetGetConnectedState(flags, reserved));
}

}  // extern "C"
