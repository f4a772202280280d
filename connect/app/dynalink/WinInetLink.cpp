/*
 * Binds the Internet option entries at construction; a failed load returns before any bind.
 */
#include "connect/app/dynalink/WinInetLink.h"

namespace nuvgprs {

CWinInetLink::CWinInetLink(CLogClient* log, std::uint32_t errorMessageId) : CDynaLink(log, errorMessageId) {
  if (!LoadLibrary("wininet.dll")) return;
  Bind(pInternetQueryOption, "InternetQueryOptionA", "InternetQueryOption");
  Bind(pInternetSetOption, "InternetSetOptionA", "InternetSetOption");
  // No second name is tried here, so absence traces one warning.
  Bind(pInternetGetConnectedState, "InternetGetConnectedState");
}

}  // namespace nuvgprs
