#pragma once
// The identities of data cards built on a maker's radio module, and the
// registry keys that tell on which COM port such a card sits. CheckCardPort
// (GPRSInfoGeneric.h) rewrites a module's identity into the product's with
// these texts, and the model identification factory picks the product's
// driver by the same texts: both read this one table.
//
// The keys are those the card's driver installer writes under HKLM "Enum"
// (on Linux the platform's setup area mirrors USB serial devices there from
// /sys); a key "declares" a port when it exists and its port value equals
// "COM<n>" without regard to case.
//
// Failure modes: none; a missing key or value does not declare anything.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvgprs::cards {

// The radio-module maker and its three module families.
inline constexpr std::string_view kModuleMaker = "Kaldrun";
// Family 1: an EDGE module in PC cards (one generic card id) and USB modems.
inline constexpr std::string_view kEdgeModuleModel = "KE-750";
inline constexpr std::string_view kEdgeCardManufacturer = "EDGE Modem";
inline constexpr std::string_view kEdgePcCardModel = "PCMCIA Card";
inline constexpr std::string_view kEdgeUsbModel = "USB Card KE-750";
inline constexpr std::string_view kEdgeGenericCard = "CF_CARD-GENERIC-A569";
// The module maker's two USB modem keys (tried in this order).
inline constexpr std::array<std::string_view, 2> kEdgeUsbKeys = {
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1D4B&PID_0750\\6&2b1e4c08&0&1\\Device Parameters",
    "Enum\\USBPORTS\\VID_1D4B&PID_0750\\0000",
};
// Family 2: a GPRS module, sold in the PC card of the firm Travik.
inline constexpr std::string_view kGprsModuleModel = "KG-850";
inline constexpr std::string_view kGprsModulePcCardSuffix = " PCMCIA";
inline constexpr std::string_view kTravikManufacturer = "Travik";
inline constexpr std::string_view kTravikModel = "GPRS Card 850";
inline constexpr std::array<std::string_view, 2> kTravikCardIds = {"TRAVIK-GPRS_CARD-4A21", "TRAVIK-GPRS_CARD-4A22"};
// Family 3: two terminal modules, sold in the terminal of the firm Dunmor
// behind a USB-serial converter.
inline constexpr std::array<std::string_view, 2> kTerminalModuleModels = {"KT-100", "KT-110"};
inline constexpr std::string_view kDunmorManufacturer = "Dunmor";
inline constexpr std::string_view kDunmorModel = "Terminal DT-10";
// What the Kaldrun M02 part reports as the terminal's maker.
inline constexpr std::string_view kDunmorPartManufacturer = "DUNMOR";
struct PortKey {
  std::string_view path;
  std::string_view value;
};
inline constexpr std::array<PortKey, 4> kTerminalKeys = {{
    {"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+12345678A\\0000\\Device Parameters", "PortName"},
    {"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\ZAZ_0A94+ZUZ_0005+00000004O\\0000\\Device Parameters", "PortName"},
    {"SYSTEM\\Enum\\FTDIBUS\\VID_0403+PID_6001+12345678A\\0000\\PortName", "PORTNAME"},
    {"SYSTEM\\Enum\\FTDIBUS\\ZAZ_0A94+ZUZ_0005+00000004O\\0000\\PortName", "PORTNAME"},
}};

// The CDMA modules' cards (behind a USB-serial converter or in PC cards).
inline constexpr std::string_view kCdmaManufacturer = "CDMA Modem";
inline constexpr std::string_view kCdmaPcCardModel = "PCMCIA Card";
inline constexpr std::string_view kCdmaUsbModel = "USB";
inline constexpr std::array<std::string_view, 2> kCdmaUsbKeys = {
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_067B&PID_2303\\5&308a5c96&0&1\\Device Parameters",
    "Enum\\USBPORTS\\VID_067B&PID_2303\\0000",
};
inline constexpr std::array<std::string_view, 7> kCdmaCardIds = {
    "CDMA-MODEM-4F10",      "CDMA-Modem-06f1",      "CDMA-Modem-0A11",      "CF_CARD-GENERIC",
    "CF_CARD-GENERIC-A569", "CF_CARD-GENERIC-5338", "CF_CARD-GENERIC-091C",
};
// The EDGE card of the phone maker's "12" module.
inline constexpr std::string_view kNokiaCardId = "CF_CARD-GENERIC-091C";
inline constexpr std::string_view kNokiaCardModel = "PCMCIA Card 100N";

// The model answers the model factory (ModelFactory.h) tells apart for the
// makers with editions of their own. Every test is a case-insensitive
// substring test and the factory tries the lists in the order given here;
// no text contains one tried before it, so each list is reachable.
namespace designations {

// Morla: its first phone (the other models are the second family).
inline constexpr std::string_view kMorlaMaker = "MORLA";
inline constexpr std::string_view kMorlaFirstPhone = "KL1";
// MARVO: the answers of its first and second phone series, two lists of
// phone models, its PC card and that card's family.
inline constexpr std::string_view kMarvoFirstSeries = "MPH-950";
inline constexpr std::string_view kMarvoSecondSeries = "MPH-960";
inline constexpr std::array<std::string_view, 4> kMarvoPhonesA = {"MX-301", "MX-310", "MX-320", "MX-350"};
inline constexpr std::array<std::string_view, 4> kMarvoPhonesB = {"MT-201", "MT-210", "MT-230", "MT-250"};
// The MARVO models with the maker's object store and key-press dialling
// (GsmFlagC of the M04 and M05 parts): the eight phones of the two lists
// above and nine further models of the same generations. A model answer
// holding any of them, without regard to case, is on the list.
inline constexpr std::array<std::string_view, 17> kMarvoListedModels = {
    "MX-301", "MX-310", "MX-320", "MX-350", "MT-201", "MT-210", "MT-230", "MT-250", "MX-360",
    "MX-370", "MX-380", "MT-260", "MT-270", "MT-280", "MS-410", "MS-420", "MS-430",
};
inline constexpr std::string_view kMarvoPcCard = "MDC-GX";
inline constexpr std::string_view kMarvoPcCardFamily = "MDC-EX";
// Kaldrun (and Dunmor, who sells one of its modules in a terminal): its
// first model, two phones, three further phones. The module names and the
// product texts CheckCardPort writes are those above.
inline constexpr std::string_view kKaldrunFirstModel = "QX3";
inline constexpr std::array<std::string_view, 2> kKaldrunPhonesA = {"KS45", "KC45"};
inline constexpr std::array<std::string_view, 3> kKaldrunPhonesB = {"KS65", "KM65", "KT65"};
// Zentax: its UMTS card answers this model with this suffix of the maker's
// name; its combined card answers "EDGE Combo".
inline constexpr std::string_view kZentaxMaker = "Zentax";
inline constexpr std::string_view kZentaxUmtsModel = "Trekvalor Meldrix";
inline constexpr std::string_view kZentaxUmtsMakerSuffix = "N.V.";
inline constexpr std::string_view kZentaxComboModel = "EDGE Combo";

}  // namespace designations

// The two keys of a PC card: "...\PCMCIA\<id>\1\Device Parameters", else
// "Enum\PCMCIA\<id>\0" (the second is Travik's only form).
[[nodiscard]] std::array<std::string, 2> PcCardKeys(std::string_view cardId);
[[nodiscard]] std::string TravikCardKey(std::string_view cardId);

// Whether the HKLM key exists and its value names the port ("COM3").
[[nodiscard]] bool KeyDeclaresPort(std::string_view path, std::string_view valueName, std::string_view port);
// A declared port names the open one: "COM<n>" without regard to case.
[[nodiscard]] bool NamesPort(std::string_view declared, std::uint32_t comNumber);

// The WONU model of a MARVO phone by the type-approval prefix of its serial
// number, or an empty text.
[[nodiscard]] std::string_view WonuModelForSerial(std::string_view serial);
inline constexpr std::string_view kWonuManufacturer = "WONU";

}  // namespace nuvgprs::cards
