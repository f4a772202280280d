#pragma once
// The dial-up records the application's wrappers hand to the dial-up
// provider (CRasLink names them): the platform's records (platform/ras/
// RasRecords.h), each as a type of the application's namespace.
#include "platform/ras/RasRecords.h"

namespace nuvgprs {

struct RASENTRYA : plat::ras::RASENTRYA {};
struct RASDIALPARAMSA : plat::ras::RASDIALPARAMSA {};
struct RASDIALEXTENSIONS : plat::ras::RASDIALEXTENSIONS {};
struct RASCONNA : plat::ras::RASCONNA {};
struct RAS_STATS : plat::ras::RAS_STATS {};
struct RASCONNSTATUSA : plat::ras::RASCONNSTATUSA {};
struct RASCTRYINFOA {
  std::uint32_t dwSize;
};

static_assert(sizeof(RASENTRYA) == sizeof(plat::ras::RASENTRYA));
static_assert(sizeof(RASDIALPARAMSA) == 1052);

// An entry in the buffer the wrappers use: 4840 zero-filled bytes.
union RasEntryBuffer {
  RASENTRYA entry;
  std::uint8_t bytes[plat::ras::kEntryBufferSize];
};

// The statistics block of RASGetConnectionStatistics: the source (0 none,
// 1 the platform's connection statistics), then the platform's record.
struct RasStatisticsBlock {
  std::uint32_t source;
  RAS_STATS stats;
};
static_assert(sizeof(RasStatisticsBlock) == 16 * 4);

}  // namespace nuvgprs
