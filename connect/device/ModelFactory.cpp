/*
 * Chooses a driver class from the manufacturer and model texts of a phone or card, and creates the
 * driver object for it. SelectDriverClass tries FirstRows and, if that decides nothing, OtherRows;
 * some makers have a row function of their own for the model. The tests run from top to bottom and
 * the first match wins, so their order is part of the rules. CreateDriver and DriverClassName then
 * use the class's number as an index into two parallel tables. GPRS_Generic is the answer for
 * unknown makers and for numbers outside the tables.
 */
#include "connect/device/ModelFactory.h"

#include <array>
#include <initializer_list>
#include <optional>

#include "connect/device/ATAnswer.h"
#include "connect/device/CardIdentities.h"
#include "connect/device/GPRSModels.h"

namespace nuvgprs {
namespace {

using DC = DriverClass;
using Creator = std::unique_ptr<GPRS_Generic> (*)(IPortChannel*);

// Gives every driver a creation function of the same signature, so that their addresses fit in one
// table. Driver must derive from GPRS_Generic and be constructible from the channel pointer.
template <class Driver>
std::unique_ptr<GPRS_Generic> Make(IPortChannel* transport) {
  return std::make_unique<Driver>(transport);
}

// Indexed by the DriverClass value, so entry n must create the class numbered n. Too many entries
// do not compile, but too few do: the rest would be null pointers, and CreateDriver's range check
// would not catch them. A new class needs its entry here and in kNames at the same position.
constexpr std::array<Creator, kDriverClassCount> kCreators{
    &Make<GPRS_Generic>,         &Make<GPRS_MARVO_M01>,     &Make<GPRS_MARVO_M02>,    &Make<GPRS_MARVO_M03>,
    &Make<GPRS_MARVO_M04>,       &Make<GPRS_MARVO_M05>,     &Make<CGPRS_KALDRUNQX3>,  &Make<GPRS_KALDRUN_M01>,
    &Make<GPRS_KALDRUN_M02>,     &Make<GPRS_KALDRUN_M03>,   &Make<GPRS_KALDRUN_M04>,  &Make<CGPRS_ZentaxMeldrixCombo>,
    &Make<GPRS_ZENTAX_M01>,      &Make<GPRS_ZENTAX_M02>,    &Make<GPRS_MORLA_M01>,    &Make<GPRS_MORLA_M02>,
    &Make<CGPRS_Capitel_PCMCIA>, &Make<CGPRS_NOKIA7600>,    &Make<GPRS_Capitel>,      &Make<GPRS_DBTel>,
    &Make<GPRS_EASTCOM>,         &Make<GPRS_ERICSSONGC7x>,  &Make<GPRS_ERICSSONGC8x>, &Make<GPRS_ERICSSONP800>,
    &Make<GPRS_ERICSSONT300>,    &Make<GPRS_ERICSSONT39>,   &Make<GPRS_ERICSSONT610>, &Make<GPRS_ERICSSONT68>,
    &Make<GPRS_ERICSSONV800>,    &Make<GPRS_ERICSSONZ1010>, &Make<GPRS_FISIO825>,     &Make<GPRS_LEGEND>,
    &Make<GPRS_LGU8150>,         &Make<GPRS_LPGPRS160C>,    &Make<GPRS_MotorolaL>,    &Make<GPRS_MOTOROLAV300>,
    &Make<GPRS_MotorolaV70>,     &Make<GPRS_NOKIA12EDGE>,   &Make<GPRS_Nokia6100>,    &Make<GPRS_Nokia6230i>,
    &Make<GPRS_Nokia7210>,       &Make<GPRS_Nokia8310>,     &Make<GPRS_Novatel>,      &Make<GPRS_NovatelU530>,
    &Make<GPRS_NovatelU630>,     &Make<GPRS_Samsung>,       &Make<GPRS_SamsungD500>,  &Make<GPRS_SamsungE310>,
    &Make<GPRS_SHARP>,           &Make<GPRS_TOSHIBATS21i>,  &Make<GPRS_TRIUM>,        &Make<GPRS_Voxson>,
    &Make<GPRS_WAVECOM>,         &Make<GPRS_WavecomCDMA>,   &Make<GPRS_WavecomX50>,
};

// The same order as kCreators. A swapped pair would compile and show only as a wrong name for a
// working driver.
constexpr std::array<std::string_view, kDriverClassCount> kNames{
    "GPRS_Generic",         "GPRS_MARVO_M01",     "GPRS_MARVO_M02",    "GPRS_MARVO_M03",
    "GPRS_MARVO_M04",       "GPRS_MARVO_M05",     "CGPRS_KALDRUNQX3",  "GPRS_KALDRUN_M01",
    "GPRS_KALDRUN_M02",     "GPRS_KALDRUN_M03",   "GPRS_KALDRUN_M04",  "CGPRS_ZentaxMeldrixCombo",
    "GPRS_ZENTAX_M01",      "GPRS_ZENTAX_M02",    "GPRS_MORLA_M01",    "GPRS_MORLA_M02",
    "CGPRS_Capitel_PCMCIA", "CGPRS_NOKIA7600",    "GPRS_Capitel",      "GPRS_DBTel",
    "GPRS_EASTCOM",         "GPRS_ERICSSONGC7x",  "GPRS_ERICSSONGC8x", "GPRS_ERICSSONP800",
    "GPRS_ERICSSONT300",    "GPRS_ERICSSONT39",   "GPRS_ERICSSONT610", "GPRS_ERICSSONT68",
    "GPRS_ERICSSONV800",    "GPRS_ERICSSONZ1010", "GPRS_FISIO825",     "GPRS_LEGEND",
    "GPRS_LGU8150",         "GPRS_LPGPRS160C",    "GPRS_MotorolaL",    "GPRS_MOTOROLAV300",
    "GPRS_MotorolaV70",     "GPRS_NOKIA12EDGE",   "GPRS_Nokia6100",    "GPRS_Nokia6230i",
    "GPRS_Nokia7210",       "GPRS_Nokia8310",     "GPRS_Novatel",      "GPRS_NovatelU530",
    "GPRS_NovatelU630",     "GPRS_Samsung",       "GPRS_SamsungD500",  "GPRS_SamsungE310",
    "GPRS_SHARP",           "GPRS_TOSHIBATS21i",  "GPRS_TRIUM",        "GPRS_Voxson",
    "GPRS_WAVECOM",         "GPRS_WavecomCDMA",   "GPRS_WavecomX50",
};

// Only whether FindAfter matched counts; the position it returns is dropped.
bool Has(std::string_view text, std::string_view pattern) {
  return atanswer::FindAfter(text, pattern) != atanswer::kNoMatch;
}

// Takes the lists written in braces at the call. An empty list matches nothing.
bool HasAny(std::string_view text, std::initializer_list<std::string_view> patterns) {
  for (std::string_view pattern : patterns) {
    if (Has(text, pattern)) return true;
  }
  return false;
}

// Takes the named arrays of designations. A list in braces cannot end up here, since N cannot be
// deduced from it, so the two overloads do not compete.
template <std::size_t N>
bool HasAny(std::string_view text, const std::array<std::string_view, N>& patterns) {
  for (std::string_view pattern : patterns) {
    if (Has(text, pattern)) return true;
  }
  return false;
}

namespace d = cards::designations;

// The two series come before the phone lists, and the first series maps to M02, the second to M01.
// The last line gives the same class as kMarvoPhonesA, yet that test is still needed: a model
// matching both phone lists must get M05, not M04.
DC MarvoRow(std::string_view model) {
  if (Has(model, d::kMarvoFirstSeries)) return DC::GPRS_MARVO_M02;
  if (Has(model, d::kMarvoSecondSeries)) return DC::GPRS_MARVO_M01;
  if (HasAny(model, d::kMarvoPhonesA)) return DC::GPRS_MARVO_M05;
  if (HasAny(model, d::kMarvoPhonesB)) return DC::GPRS_MARVO_M04;
  // One of the three patterns is enough for the card driver; the literal text is also accepted for
  // other makers in OtherRows.
  if (HasAny(model, {d::kMarvoPcCard, d::kMarvoPcCardFamily, "GPRS PC Card"})) return DC::GPRS_MARVO_M03;
  return DC::GPRS_MARVO_M05;
}

// Full type designations and short names are mixed, as the model text may hold either. "T310"
// shares the T300 driver and "GC79" the GC7x one; a model that matches nothing gets the V800
// driver.
DC EricssonRow(std::string_view model) {
  if (HasAny(model, {"AAD-3011011-BV", "AAD-3021023-BV"})) return DC::GPRS_ERICSSONZ1010;
  if (Has(model, "T39")) return DC::GPRS_ERICSSONT39;
  if (Has(model, "T68")) return DC::GPRS_ERICSSONT68;
  if (HasAny(model, {"T300", "T310"})) return DC::GPRS_ERICSSONT300;
  if (Has(model, "P800")) return DC::GPRS_ERICSSONP800;
  if (Has(model, "AAB-1021011-BV")) return DC::GPRS_ERICSSONT610;
  if (HasAny(model, {"GC75", "GC79"})) return DC::GPRS_ERICSSONGC7x;
  if (Has(model, "GC89")) return DC::GPRS_ERICSSONGC8x;
  return DC::GPRS_ERICSSONV800;
}

// Phone list A and the fallback both lead to M01. The test for list A still matters, because it
// keeps a model that is also matched by a later row from going to M04, M02 or M03.
DC KaldrunRow(std::string_view model) {
  if (Has(model, d::kKaldrunFirstModel)) return DC::CGPRS_KALDRUNQX3;
  if (HasAny(model, d::kKaldrunPhonesA)) return DC::GPRS_KALDRUN_M01;
  if (HasAny(model, d::kKaldrunPhonesB)) return DC::GPRS_KALDRUN_M04;
  if (HasAny(model, {cards::kGprsModuleModel, cards::kTerminalModuleModels[0], cards::kTerminalModuleModels[1],
                     cards::kDunmorModel})) {
    return DC::GPRS_KALDRUN_M02;
  }
  if (Has(model, cards::kEdgeModuleModel)) return DC::GPRS_KALDRUN_M03;
  return DC::GPRS_KALDRUN_M01;
}

// Related models share a driver: "6610" gives GPRS_Nokia6100 and "6020" gives GPRS_Nokia6230i.
// Unknown models get the 8310 driver.
DC NokiaRow(std::string_view model) {
  if (HasAny(model, {"8310", "6310", "6510"})) return DC::GPRS_Nokia8310;
  if (Has(model, "7210")) return DC::GPRS_Nokia7210;
  if (Has(model, "7600")) return DC::CGPRS_NOKIA7600;
  if (HasAny(model, {"6100", "6610"})) return DC::GPRS_Nokia6100;
  // This pattern is only two characters long and matches easily, so its place counts: the numbers
  // tested above take precedence over it, while those below are reached only by models without
  // "12".
  if (Has(model, "12")) return DC::GPRS_NOKIA12EDGE;
  if (HasAny(model, {"6230i", "6020", "6680", "9300", "3230"})) return DC::GPRS_Nokia6230i;
  return DC::GPRS_Nokia8310;
}

// Rows 1 to 9: the last of them ("EDGE Modem") may decide nothing.
std::optional<DC> FirstRows(std::string_view maker, std::string_view model) {
  // From here on only the maker's text selects a row, and the model is looked at inside it. A
  // maker text that matches two rows belongs to the upper one.
  if (Has(maker, "QUALCOMM INCORPORATED")) return DC::GPRS_LGU8150;
  if (Has(maker, "DBTEL")) return DC::GPRS_DBTel;
  if (Has(maker, d::kMorlaMaker)) return Has(model, d::kMorlaFirstPhone) ? DC::GPRS_MORLA_M01 : DC::GPRS_MORLA_M02;
  if (Has(maker, "Gradiente")) {
    // The listed models get M04, all others of this maker M05. "Indie GX3" and "Indie GX-3" are
    // two spellings that both have to be listed.
    return HasAny(model,
                  {"Strike GX1", "Concept GX2", "Neo GX5", "Snap GX6", "Indie GX3", "Indie GX-3", "MovieMaker GX7"})
               ? DC::GPRS_MARVO_M04
               : DC::GPRS_MARVO_M05;
  }
  if (Has(maker, cards::kWonuManufacturer)) {
    // The listed models take the driver that MarvoRow gives to PC cards; everything else from this
    // maker is handled as M04.
    return HasAny(model, {"WGM-1898A", "WGM-1895"}) ? DC::GPRS_MARVO_M03 : DC::GPRS_MARVO_M04;
  }
  if (Has(maker, "MARVO")) return MarvoRow(model);
  if (Has(maker, "Motorola")) {
    if (Has(model, "L Series")) return DC::GPRS_MotorolaL;
    if (Has(model, "V300")) return DC::GPRS_MOTOROLAV300;
    // The same class as the fallback, but tested before "V70" and "C330", so a text with "V500"
    // and one of those still gets GPRS_MotorolaL.
    if (Has(model, "V500")) return DC::GPRS_MotorolaL;
    if (HasAny(model, {"V70", "C330"})) return DC::GPRS_MotorolaV70;
    return DC::GPRS_MotorolaL;
  }
  if (Has(maker, "ERICSSON")) return EricssonRow(model);
  // The one row without a fallback of its own. With neither model matching, control reaches
  // nullopt and OtherRows looks at the same two texts.
  if (Has(maker, cards::kEdgeCardManufacturer)) {
    if (Has(model, cards::kEdgeUsbModel)) return DC::GPRS_KALDRUN_M03;
    if (Has(model, cards::kNokiaCardModel)) return DC::GPRS_NOKIA12EDGE;
  }
  return std::nullopt;
}

// Rows 10 to 26.
DC OtherRows(std::string_view maker, std::string_view model) {
  if (HasAny(maker, {cards::kModuleMaker, cards::kDunmorManufacturer})) return KaldrunRow(model);
  if (Has(maker, d::kZentaxMaker)) {
    // Needs both the model and the suffix in the maker's text. With only the model matching, the
    // combo test and then M01 still apply.
    if (Has(model, d::kZentaxUmtsModel) && Has(maker, d::kZentaxUmtsMakerSuffix)) return DC::GPRS_ZENTAX_M02;
    if (Has(model, d::kZentaxComboModel)) return DC::CGPRS_ZentaxMeldrixCombo;
    return DC::GPRS_ZENTAX_M01;
  }
  if (Has(maker, "Nokia")) return NokiaRow(model);
  // Several makers share these drivers, so the model decides: "Model 71" gives the CDMA driver,
  // "MULTIBAND 900E 1800" the X50 one and anything else GPRS_WAVECOM.
  if (HasAny(maker, {"WAVECOM", "TCL", "COM ONE", "ITegno"})) {
    if (HasAny(model, {"Model 100", "Model 71"})) return DC::GPRS_WavecomCDMA;
    if (Has(model, "MULTIBAND 900E 1800")) return DC::GPRS_WavecomX50;
    return DC::GPRS_WAVECOM;
  }
  if (Has(maker, "Novatel")) {
    if (Has(model, "Merlin U530")) return DC::GPRS_NovatelU530;
    if (Has(model, "55])")) return DC::GPRS_NovatelU630;
    return DC::GPRS_Novatel;
  }
  if (Has(maker, "Mitsubishi")) return DC::GPRS_TRIUM;
  if (Has(maker, "TTP Communications Ltd")) return DC::GPRS_TOSHIBATS21i;
  // Compared literally, angle brackets included: a device may answer with the placeholder instead
  // of a name. The Capitel row below accepts "<model>" in the same way.
  if (Has(maker, "<manufacturer>")) return DC::GPRS_Capitel;
  if (Has(maker, "Capitel")) return HasAny(model, {"<model>", "M3000"}) ? DC::CGPRS_Capitel_PCMCIA : DC::GPRS_Capitel;
  if (Has(maker, "PHILIPS")) return DC::GPRS_FISIO825;
  if (Has(maker, "Jackson")) return DC::GPRS_EASTCOM;
  // Two letters match easily, so the makers above are tested first. Moving this row up could take
  // devices away from them.
  if (Has(maker, "LG")) return DC::GPRS_LEGEND;
  if (HasAny(maker, {"Voxson", "Mytop"})) return DC::GPRS_Voxson;
  if (Has(maker, "SHARP Corporation")) return DC::GPRS_SHARP;
  if (Has(maker, "SAMSUNG")) {
    if (Has(model, "D500")) return DC::GPRS_SamsungD500;
    if (Has(model, "E310")) return DC::GPRS_SamsungE310;
    return DC::GPRS_Samsung;
  }
  // No fallback inside this row: a model that none of the three tests knows leaves the block and
  // ends as GPRS_Generic.
  if (HasAny(maker, {"Pretec", "LightSpeed", "CMCS"})) {
    if (HasAny(model, {d::kMarvoPcCard, "GPRS PC Card"})) return DC::GPRS_MARVO_M03;
    if (HasAny(model, {"Model 100", "CDMA PC Card"})) return DC::GPRS_WavecomCDMA;
    if (HasAny(model, {"CMCS", "NTN-000"})) return DC::GPRS_LPGPRS160C;
  }
  return DC::GPRS_Generic;
}

}  // namespace

// A number beyond the table gives "GPRS_Generic", the class CreateDriver would create for it. The
// view refers to a string literal and stays valid for the whole run.
std::string_view DriverClassName(DriverClass driverClass) noexcept {
  const auto index = static_cast<std::size_t>(driverClass);
  return index < kNames.size() ? kNames[index] : kNames[0];
}

// Always gives a class, since OtherRows ends in GPRS_Generic. For example, "Nokia" with "7210"
// passes through FirstRows undecided and becomes GPRS_Nokia7210 in NokiaRow.
DriverClass SelectDriverClass(std::string_view manufacturer, std::string_view model) {
  if (std::optional<DC> decided = FirstRows(manufacturer, model)) return *decided;
  return OtherRows(manufacturer, model);
}

// The caller owns the returned driver. A number outside the table creates the generic driver
// instead of reading past the end.
std::unique_ptr<GPRS_Generic> CreateDriver(DriverClass driverClass, IPortChannel* transport) {
  const auto index = static_cast<std::size_t>(driverClass);
  return index < kCreators.size() ? kCreators[index](transport) : Make<GPRS_Generic>(transport);
}

}  // namespace nuvgprs
