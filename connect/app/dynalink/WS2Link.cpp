/*
 * Binds the four socket entries at construction, each under one name with no second try.
 */
#include "connect/app/dynalink/WS2Link.h"

namespace nuvgprs {

CWS2Link::CWS2Link(CLogClient* log) : CDynaLink(log) {
  if (!LoadLibrary("WS2_32.DLL")) return;
  Bind(pWSASocketA, "WSASocketA");
  Bind(pWSAGetOverlappedResult, "WSAGetOverlappedResult");
  Bind(pWSASend, "WSASend");
  Bind(pWSARecv, "WSARecv");
}

}  // namespace nuvgprs
