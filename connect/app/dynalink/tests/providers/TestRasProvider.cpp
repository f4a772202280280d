// A dial-up provider for the binding's tests: built twice, once exporting
// the "A" names (and the plain statistics name), once only the plain names,
// as older systems' libraries did. Each entry answers a number of its own,
// so a test sees which one was bound.
#include <cstdint>

#ifdef NUV_TEST_RAS_PLAIN
#define NUV_RAS_ENTRY(name, number) \
  extern "C" __attribute__((visibility("default"))) std::uint32_t name() { return 2000 + (number); }
NUV_RAS_ENTRY(RasGetEntryProperties, 1)
NUV_RAS_ENTRY(RasSetEntryProperties, 2)
NUV_RAS_ENTRY(RasDial, 3)
NUV_RAS_ENTRY(RasHangUp, 4)
NUV_RAS_ENTRY(RasGetErrorString, 5)
NUV_RAS_ENTRY(RasEnumConnections, 6)
NUV_RAS_ENTRY(RasValidateEntryName, 7)
NUV_RAS_ENTRY(RasDeleteEntry, 8)
NUV_RAS_ENTRY(RasRenameEntry, 9)
NUV_RAS_ENTRY(RasEditPhonebookEntry, 10)
NUV_RAS_ENTRY(RasGetConnectionStatisticsA, 11)
NUV_RAS_ENTRY(RasGetConnectStatus, 12)
NUV_RAS_ENTRY(RasGetCountryInfo, 13)
#else
#define NUV_RAS_ENTRY(name, number) \
  extern "C" __attribute__((visibility("default"))) std::uint32_t name() { return 1000 + (number); }
NUV_RAS_ENTRY(RasGetEntryPropertiesA, 1)
NUV_RAS_ENTRY(RasSetEntryPropertiesA, 2)
NUV_RAS_ENTRY(RasDialA, 3)
NUV_RAS_ENTRY(RasHangUpA, 4)
NUV_RAS_ENTRY(RasGetErrorStringA, 5)
NUV_RAS_ENTRY(RasEnumConnectionsA, 6)
NUV_RAS_ENTRY(RasValidateEntryNameA, 7)
NUV_RAS_ENTRY(RasDeleteEntryA, 8)
NUV_RAS_ENTRY(RasRenameEntryA, 9)
NUV_RAS_ENTRY(RasEditPhonebookEntryA, 10)
NUV_RAS_ENTRY(RasGetConnectionStatistics, 11)
NUV_RAS_ENTRY(RasGetConnectStatusA, 12)
NUV_RAS_ENTRY(RasGetCountryInfoA, 13)
// Both forms of one entry: the preferred name must win.
NUV_RAS_ENTRY(RasDial, 99)
#endif
#undef NUV_RAS_ENTRY
