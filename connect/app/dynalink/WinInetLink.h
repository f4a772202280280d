#pragma once
// The Internet options library ("wininet.dll"), bound by name: the option
// query and set the browser proxy manager calls and the connected state the
// dial-up check asks, each none when missing ("A" name first, then plain).
#include <cstdint>

#include "connect/app/dynalink/DynaLink.h"

namespace nuvgprs {

class CWinInetLink : public CDynaLink {
 public:
  using QueryOption = int (*)(void* handle, std::uint32_t option, void* buffer, std::uint32_t* length);
  using SetOption = int (*)(void* handle, std::uint32_t option, void* buffer, std::uint32_t length);
  using GetConnectedState = int (*)(std::uint32_t* flags, std::uint32_t reserved);

  explicit CWinInetLink(CLogClient* log, std::uint32_t errorMessageId = kDynaLinkErrorMessage);

  QueryOption pInternetQueryOption = nullptr;
  SetOption pInternetSetOption = nullptr;
  GetConnectedState pInternetGetConnectedState = nullptr;
};

}  // namespace nuvgprs
