#pragma once
// The model identification factory: which driver serves a phone, modem or
// data card, from the manufacturer and model texts it answers (+CGMI/+GMI
// and +CGMM/+GMM), and the driver of that class built on a transport.
// CDeviceIdentifier (DeviceIdentifier.h) runs it; both parts are pure of
// I/O (construction sends nothing to the device).
//
//   DriverClass c = SelectDriverClass("Nokia", "Nokia 6310i");   // DriverClass::GPRS_Nokia8310
//   std::unique_ptr<GPRS_Generic> driver = CreateDriver(c, &serialChannel);
//
// The chain: 26 rows tried in order against the manufacturer; the first
// whose test holds decides, through its model tests in order (the first
// that holds wins) and its last entry for every other model. Only the
// "EDGE Modem" row may decide nothing and lets the chain go on. Every test
// is a case-insensitive substring test on the texts as the device gave
// them: short patterns ("LG", "12", "TCL") match anywhere, so the order of
// rows and tests is part of the rule, and blanks count as they stand (a
// "MULTIBAND 900E  1800" with two blanks is not "MULTIBAND 900E 1800").
// The texts of the makers with editions of their own are those of
// CardIdentities.h, the same that CheckCardPort writes.
//
// Failure modes: none; an empty or unknown identity is GPRS_Generic, and
// CreateDriver fails only for lack of memory.
#include <cstddef>
#include <memory>
#include <string_view>

#include "connect/device/GPRSGeneric.h"

namespace nuvgprs {

// The 55 drivers the factory can build, GPRS_Generic first, the rest in the
// order of the drivers' table (GPRSModels.h).
enum class DriverClass : int {
  GPRS_Generic,
  GPRS_MARVO_M01,
  GPRS_MARVO_M02,
  GPRS_MARVO_M03,
  GPRS_MARVO_M04,
  GPRS_MARVO_M05,
  CGPRS_KALDRUNQX3,
  GPRS_KALDRUN_M01,
  GPRS_KALDRUN_M02,
  GPRS_KALDRUN_M03,
  GPRS_KALDRUN_M04,
  CGPRS_ZentaxMeldrixCombo,
  GPRS_ZENTAX_M01,
  GPRS_ZENTAX_M02,
  GPRS_MORLA_M01,
  GPRS_MORLA_M02,
  CGPRS_Capitel_PCMCIA,
  CGPRS_NOKIA7600,
  GPRS_Capitel,
  GPRS_DBTel,
  GPRS_EASTCOM,
  GPRS_ERICSSONGC7x,
  GPRS_ERICSSONGC8x,
  GPRS_ERICSSONP800,
  GPRS_ERICSSONT300,
  GPRS_ERICSSONT39,
  GPRS_ERICSSONT610,
  GPRS_ERICSSONT68,
  GPRS_ERICSSONV800,
  GPRS_ERICSSONZ1010,
  GPRS_FISIO825,
  GPRS_LEGEND,
  GPRS_LGU8150,
  GPRS_LPGPRS160C,
  GPRS_MotorolaL,
  GPRS_MOTOROLAV300,
  GPRS_MotorolaV70,
  GPRS_NOKIA12EDGE,
  GPRS_Nokia6100,
  GPRS_Nokia6230i,
  GPRS_Nokia7210,
  GPRS_Nokia8310,
  GPRS_Novatel,
  GPRS_NovatelU530,
  GPRS_NovatelU630,
  GPRS_Samsung,
  GPRS_SamsungD500,
  GPRS_SamsungE310,
  GPRS_SHARP,
  GPRS_TOSHIBATS21i,
  GPRS_TRIUM,
  GPRS_Voxson,
  GPRS_WAVECOM,
  GPRS_WavecomCDMA,
  GPRS_WavecomX50,
};
inline constexpr std::size_t kDriverClassCount = 55;

// The class name ("GPRS_Generic", "CGPRS_NOKIA7600", ...).
[[nodiscard]] std::string_view DriverClassName(DriverClass driverClass) noexcept;

[[nodiscard]] DriverClass SelectDriverClass(std::string_view manufacturer, std::string_view model);

// The driver of the class, built as itself on the transport (not owned),
// handed out as its GPRS_Generic view; a value outside the enumeration
// builds GPRS_Generic.
[[nodiscard]] std::unique_ptr<GPRS_Generic> CreateDriver(DriverClass driverClass, IPortChannel* transport);

}  // namespace nuvgprs
