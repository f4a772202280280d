#pragma once
// The identification rule: which model class serves a phone, modem or data
// card, decided from the two identity texts it gives for the manufacturer
// and model queries (+CGMI/+GMI and +CGMM/+GMM). Pure: text in, class out.
//
//   ModelClass c = SelectModelClass("Nokia", "Nokia 8310");   // ModelClass::NOKIA8310
//   ModelClassName(c)                                          // "GSM_NOKIA8310"
//
// Every test is a case-insensitive substring test (the upper-cased pattern
// anywhere in the upper-cased text). The rows are tried in order against the
// manufacturer; the first whose maker test matches decides: its model tests
// in order (first match wins), then its default. Only the "EDGE Modem" row
// has no default and lets the search go on with the rows below it. Short
// patterns ("LG", "TCL", "12", "M5", "M6") match anywhere, so the order of the
// rows and of the model tests is part of the rule: a Nokia model text that
// holds "12" is the EDGE card even when it also holds "6230i", and a Motorola
// text holding "L Series" and "V500" is the L series.
//
// Both texts are compared with their blanks trimmed and each run of blanks
// (spaces, tabs) taken as one, as phones pad their answers; no pattern needs
// the exact blanks. An empty or unknown identity falls back to
// ModelClass::Generic.
//
// Designations of our own. Where the makers' lists are ours to choose
// (MARVO, KALDRUN/TRAVIK/DUNMOR, the KALDRUN USB adapter, the first data card
// of the MARVO card list), the texts below are used; the number of texts in
// each list and the class each list selects are fixed. None of them contains
// an earlier-tested one, so every list is reachable.
//
// Failure modes: none.
#include <array>
#include <cstddef>
#include <string_view>

namespace dravinsel {

// The 63 classes the factory can create, in the order of the composition
// table of the model family.
enum class ModelClass : int {
  Generic,
  MARVO_M01,
  MARVO_M02,
  MARVO_M03,
  MARVO_M04,
  MARVO_M05,
  MARVO_M06,
  KALDRUN_K01,
  KALDRUN_K02,
  KALDRUN_K03,
  KALDRUN_RB1,
  KALDRUN_RB2,
  KALDRUNQX3,
  KALDRUN_K04,
  KALDRUN_RB3,
  ERICSSONSH888,
  ERICSSONT39,
  ERICSSONT300,
  ERICSSONP800,
  ERICSSONT610,
  ERICSSONGC7x,
  ERICSSONGC8x,
  ERICSSONZ1010,
  NOKIA6100,
  NOKIA7600,
  NOKIA8210,
  NOKIA8310,
  NOKIA7210,
  NOKIA6230i,
  ALCATEL500,
  WaveCOM,
  WavecomX50,
  WavecomCDMA,
  Zentax,
  ZentaxMeldrixUMTS,
  Novatel,
  NovatelU530,
  NovatelU630,
  Motorola,
  MOTOROLAV300,
  MOTOROLAA835,
  TRIUM,
  M320,
  PANASONICGD67,
  FISIO825,
  EASTCOM,
  LEGEND,
  Voxson,
  TOSHIBATS21i,
  SARP,
  Mobicom,
  Samsung,
  SamsungE310,
  SamsungZ107,
  SamsungD500,
  DBTel,
  Capitel,
  Capitel_PCMCIA,
  LGU8150,
  LG_F2400,
  LPGPRS160C,
  MORLAKL1,
  NOKIA12EDGE,
};
inline constexpr std::size_t kModelClassCount = 63;

// The class's trace name ("GSM_Generic", "CGSM_KALDRUNQX3", "GSM_SARP", ...).
[[nodiscard]] std::string_view ModelClassName(ModelClass modelClass) noexcept;

[[nodiscard]] ModelClass SelectModelClass(std::string_view manufacturer, std::string_view model);

// The designations of our own choosing (see the top of this file).
namespace designation {

// MARVO: the data card of the 3 series, the two of the 9 series, the one of
// the 8 series, 19 phones of the fifth and 18 of the fourth family, and the
// three data cards of the sixth.
inline constexpr std::string_view kMarvoCard3 = "MDC-300";
inline constexpr std::array<std::string_view, 2> kMarvo9Series{"MPH-950", "MPH-960"};
inline constexpr std::string_view kMarvo8Series = "MPH-850";
inline constexpr std::array<std::string_view, 19> kMarvoFifth{
    "MX-301", "MX-302", "MX-303", "MX-305", "MX-307", "MX-310", "MX-312", "MX-315", "MX-320", "MX-325",
    "MX-330", "MX-335", "MX-340", "MX-345", "MX-350", "MX-360", "MX-370", "MX-380", "MX-390"};
inline constexpr std::array<std::string_view, 18> kMarvoFourth{
    "MT-201", "MT-202", "MT-205", "MT-210", "MT-215", "MT-220", "MT-225", "MT-230", "MT-235",
    "MT-240", "MT-245", "MT-250", "MT-255", "MT-260", "MT-265", "MT-270", "MT-280", "MT-290"};
inline constexpr std::array<std::string_view, 3> kMarvoCards{"MDC-GX", "GPRS PC Card", "MDC-EX"};
// The phones of the fourth and fifth families whose model the information
// part reports as listed (IsListedModel).
inline constexpr std::array<std::string_view, 17> kMarvoListed{
    "MX-301", "MX-302", "MX-303", "MX-305", "MX-307", "MX-310", "MX-312", "MX-315", "MX-320",
    "MT-201", "MT-202", "MT-205", "MT-210", "MT-215", "MT-220", "MT-225", "MT-230"};

// KALDRUN, TRAVIK and DUNMOR: K04, K01, the two of K02, K03, the two module
// designations besides "RB1" and "RB2" (the first is served as RB2, the
// second as RB1), and the one device served as Zentax.
inline constexpr std::string_view kKaldrunK04 = "KS65";
inline constexpr std::string_view kKaldrunK01 = "KS45";
inline constexpr std::array<std::string_view, 2> kKaldrunK02{"KC45", "KM45"};
inline constexpr std::string_view kKaldrunK03 = "KT45";
inline constexpr std::array<std::string_view, 2> kKaldrunModules{"MR35", "MR20"};
inline constexpr std::string_view kKaldrunZentaxDevice = "XG10";
// The model text of the maker's USB EDGE adapter (manufacturer "EDGE Modem").
inline constexpr std::string_view kKaldrunUsbAdapter = "USB EDGE Adapter ET2";
// The maker and module the USB-serial modules report (RB1 and RB2 classes).
inline constexpr std::string_view kKaldrunUsbSerialMaker = "DUNMOR";

}  // namespace designation
}  // namespace dravinsel
