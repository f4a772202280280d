/*
 * Turns the adapter enumeration of the base class into a board object that the detector owns.
 * Instanciate first sees to the enumeration, then looks up the adapter by name, chooses the board
 * kind from its friendly name and replaces board_. The constructor goes through the same method,
 * and launchedByConstructor_ normally makes that pass stop after the detection.
 */
#include "connect/network/wifi/WIFIDetect.h"

#include "connect/app/tracelog/LogClient.h"
#include "connect/network/wifi/WiFiTexts.h"

namespace nuvgprs {

CWIFIDetect::CWIFIDetect(std::string_view kitLibrary) : CNDIS_Generic(kitLibrary) { Instanciate({}, true); }

CWIFIDetect::~CWIFIDetect() { Instanciate({}, false); }

void CWIFIDetect::ClearLaunchedByConstructor() {
  launchedByConstructor_ = false;
  LogTrace(log(), 'T', 2, "WiFi : Set m_bLaunchedByConstructor to FALSE.");
}

CNDIS_Generic* CWIFIDetect::Instanciate(std::string_view name, bool create) {
  if (!create) {
    board_.reset();
    return nullptr;
  }
  int r = DetectMediumDone();
  LogTrace(log(), 'T', 2, "WiFi : 'DetectMediumDone' returns %ld.", static_cast<long>(r));
  // Either code leads to a DetectMedium call from here. The Pending route also clears the
  // constructor flag, so the same call goes on towards a board rather than stop at the flag test
  // below.
  if (r == wifierr::Pending || r == wifierr::EnumerationNotOpened) {
    if (r == wifierr::Pending) {
      LogTrace(log(), 'T', 2, "WiFi : Windows 98 & Millenium specifics.");
      ClearLaunchedByConstructor();
      r = DetectMedium();
    } else {
      LogTrace(log(), 'T', 2, "WiFi : Call DetectMedium.");
      r = DetectMedium();
      LogTrace(log(), 'T', 2, "WiFi : 'DetectMedium' returns %ld.", static_cast<long>(r));
    }
    // The returns before board_.reset() leave an earlier board in place, so a null result doesn't
    // mean that board() is null too.
    if (r != wifierr::Success) {
      Warn("CWIFIDetect::Instanciate", "DetectMedium", static_cast<std::uint32_t>(r));
      return nullptr;
    }
    // What the enumeration found, not its result, decides from here on.
    r = DetectMediumDone();
  }
  LogTrace(log(), 'T', 2, "WiFi : Detection ok, continue.");
  // The flag falls on the first call to get this far with it set, and that call ends without a
  // board.
  if (launchedByConstructor_) {
    ClearLaunchedByConstructor();
    return nullptr;
  }
  if (r == 0) {
    LogTrace(log(), 'T', 2, "WiFi : No medium detected.");
    const int version = GetWindowsVersionCode();
    if (version < 5 || version > 7) return nullptr;
    LogTrace(log(), 'T', 2, "WiFi : WinXP | W2K : last chance to detect a Wireless medium.");
    ClearProbeFlags();
    if (const int again = DetectMedium(); again != wifierr::Success) {
      Warn("CWIFIDetect::Instanciate", "DetectMedium", static_cast<std::uint32_t>(again));
      return nullptr;
    }
    r = DetectMediumDone();
    if (r == wifierr::Pending || r == wifierr::EnumerationNotOpened) {
      Warn("CWIFIDetect::Instanciate", "DetectMediumDone", static_cast<std::uint32_t>(r));
      return nullptr;
    }
    if (r == 0) {
      LogTrace(log(), 'T', 2, "WiFi : No Wireless medium detected.");
      return nullptr;
    }
  }
  // The board held until now goes first; its end forgets the current
  // adapter, which stays the one asked for when no name is given.
  std::string wanted(name);
  if (wanted.empty()) wanted = CurrentWiFiDeviceName().value_or(std::string());
  board_.reset();
  const std::optional<CNDISInfos> adapter = GetWiFiDeviceInfos(wanted);
  // The old board is already gone here, so a name without an adapter leaves the detector with
  // none.
  if (!adapter) {
    Warn("CWIFIDetect::Instanciate", "GetWiFiDeviceInfos");
    return nullptr;
  }
  BoardKind kind = BoardKind::Unknown;
  // A friendly name that ChooseBoard gives no kind for is only traced; MakeBoard is still called,
  // with the kind Unknown.
  if (const std::optional<BoardKind> chosen = ChooseBoard(adapter->m_szFriendlyName)) {
    kind = *chosen;
    LogTrace(log(), 'T', 2, "WiFi : This is a %s board.", adapter->m_szFriendlyName);
  } else {
    LogTrace(log(), 'T', 2, "WiFi : %s",
             wifi_strings::LoadWiFiText(wifi_strings::kBoardNotSupported, {": ", adapter->m_szFriendlyName}));
  }
  board_ = MakeBoard(kind, &*adapter, kitLibrary(), log());
  return board_.get();
}

}  // namespace nuvgprs
