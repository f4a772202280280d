/*
 * Loads the dial-up provider at construction and fills each pointer by name, so the object needs
 * no further call. When the load fails, the constructor returns before the first bind, which
 * leaves the pointers null and adds no warning per entry.
 */
#include "connect/app/dynalink/RasLink.h"

namespace nuvgprs {

CRasLink::CRasLink(CLogClient* log, std::uint32_t errorMessageId) : CDynaLink(log, errorMessageId) {
  if (!LoadLibrary("Rasapi32.dll")) return;
  Bind(pRasGetEntryProperties, "RasGetEntryPropertiesA", "RasGetEntryProperties");
  Bind(pRasSetEntryProperties, "RasSetEntryPropertiesA", "RasSetEntryProperties");
  Bind(pRasDial, "RasDialA", "RasDial");
  Bind(pRasHangUp, "RasHangUpA", "RasHangUp");
  Bind(pRasGetErrorString, "RasGetErrorStringA", "RasGetErrorString");
  Bind(pRasEnumConnections, "RasEnumConnectionsA", "RasEnumConnections");
  Bind(pRasValidateEntryName, "RasValidateEntryNameA", "RasValidateEntryName");
  Bind(pRasDeleteEntry, "RasDeleteEntryA", "RasDeleteEntry");
  Bind(pRasRenameEntry, "RasRenameEntryA", "RasRenameEntry");
  Bind(pRasEditPhonebookEntry, "RasEditPhonebookEntryA", "RasEditPhonebookEntry");
  // Here the plain name goes first, so a provider with only the "A" name costs one warning.
  Bind(pRasGetConnectionStatistics, "RasGetConnectionStatistics", "RasGetConnectionStatisticsA");
  Bind(pRasGetConnectStatus, "RasGetConnectStatusA", "RasGetConnectStatus");
  Bind(pRasGetCountryInfo, "RasGetCountryInfoA", "RasGetCountryInfo");
  // Silent when missing, unlike the thirteen above.
  BindOptional(pNameServerNote, "NuvRasGetNameServerNote");
}

}  // namespace nuvgprs
