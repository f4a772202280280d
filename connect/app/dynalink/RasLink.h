#pragma once
// The dial-up networking provider ("Rasapi32.dll"), bound by name: the
// thirteen entries the dial-up wrappers call, and the platform's own name
// server note, each none when missing. The
// records they take belong to the dial-up wrappers and are only named here.
// The "A" name is tried first, the plain one second, but for the connection
// statistics, whose plain name comes first.
#include <cstdint>

#include "connect/app/dynalink/DynaLink.h"

namespace nuvgprs {

struct RASENTRYA;
struct RASDIALEXTENSIONS;
struct RASDIALPARAMSA;
struct RASCONNA;
struct RAS_STATS;
struct RASCONNSTATUSA;
struct RASCTRYINFOA;
using HRASCONN = void*;

class CRasLink : public CDynaLink {
 public:
  using GetEntryProperties = std::uint32_t (*)(const char* phoneBook, const char* entry, RASENTRYA* rasEntry,
                                               std::uint32_t* entrySize, std::uint8_t* deviceInfo,
                                               std::uint32_t* deviceInfoSize);
  using SetEntryProperties = std::uint32_t (*)(const char* phoneBook, const char* entry, RASENTRYA* rasEntry,
                                               std::uint32_t entrySize, std::uint8_t* deviceInfo,
                                               std::uint32_t deviceInfoSize);
  using Dial = std::uint32_t (*)(RASDIALEXTENSIONS* extensions, const char* phoneBook, RASDIALPARAMSA* params,
                                 std::uint32_t notifierType, void* notifier, HRASCONN* connection);
  using HangUp = std::uint32_t (*)(HRASCONN connection);
  using GetErrorString = std::uint32_t (*)(std::uint32_t error, char* text, std::uint32_t size);
  using EnumConnections = std::uint32_t (*)(RASCONNA* connections, std::uint32_t* size, std::uint32_t* count);
  using ValidateEntryName = std::uint32_t (*)(const char* phoneBook, const char* entry);
  using DeleteEntry = std::uint32_t (*)(const char* phoneBook, const char* entry);
  using RenameEntry = std::uint32_t (*)(const char* phoneBook, const char* oldName, const char* newName);
  using EditPhonebookEntry = std::uint32_t (*)(void* window, const char* phoneBook, const char* entry);
  using GetConnectionStatistics = std::uint32_t (*)(HRASCONN connection, RAS_STATS* statistics);
  using GetConnectStatus = std::uint32_t (*)(HRASCONN connection, RASCONNSTATUSA* status);
  using GetCountryInfo = std::uint32_t (*)(RASCTRYINFOA* info, std::uint32_t* size);
  // The platform's own: why a connected link's name servers did not reach
  // the machine's resolver ("" when they did). Other providers lack it.
  using GetNameServerNote = std::uint32_t (*)(HRASCONN connection, char* text, std::uint32_t size);

  explicit CRasLink(CLogClient* log, std::uint32_t errorMessageId = kDynaLinkErrorMessage);

  GetEntryProperties pRasGetEntryProperties = nullptr;
  SetEntryProperties pRasSetEntryProperties = nullptr;
  Dial pRasDial = nullptr;
  HangUp pRasHangUp = nullptr;
  GetErrorString pRasGetErrorString = nullptr;
  EnumConnections pRasEnumConnections = nullptr;
  ValidateEntryName pRasValidateEntryName = nullptr;
  DeleteEntry pRasDeleteEntry = nullptr;
  RenameEntry pRasRenameEntry = nullptr;
  EditPhonebookEntry pRasEditPhonebookEntry = nullptr;
  GetConnectionStatistics pRasGetConnectionStatistics = nullptr;
  GetConnectStatus pRasGetConnectStatus = nullptr;
  GetCountryInfo pRasGetCountryInfo = nullptr;
  GetNameServerNote pNameServerNote = nullptr;
};

}  // namespace nuvgprs
