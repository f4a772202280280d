/*
 * Turns the two identity texts of a device into one ModelClass by substring tests in a fixed
 * order. SelectModelClass first evens out the blanks, then tries FirstRows, and goes on to
 * OtherRows only when that returns nullopt. Makers with longer model lists have a row function of
 * their own that ends in a default class. Nothing is kept between calls; ModelClassName is
 * separate and only looks a class up in the name table.
 */
#include "phonemanager/access/identify/ModelRule.h"

#include <initializer_list>
#include <optional>
#include <string>

#include "phonemanager/access/channel/ATResponse.h"

namespace dravinsel {
namespace {

using MC = ModelClass;

// Indexed by the enum value, so the order must match ModelClass: KALDRUN_RB1 is 10 and finds
// "GSM_KALDRUN_RB1". A missing entry would still compile and leave an empty name at the end, with
// every name behind the gap shifted by one.
constexpr std::array<std::string_view, kModelClassCount> kNames{
    "GSM_Generic",       "GSM_MARVO_M01",         "GSM_MARVO_M02",     "GSM_MARVO_M03",     "GSM_MARVO_M04",
    "GSM_MARVO_M05",     "GSM_MARVO_M06",         "GSM_KALDRUN_K01",   "GSM_KALDRUN_K02",   "GSM_KALDRUN_K03",
    "GSM_KALDRUN_RB1",   "GSM_KALDRUN_RB2",       "CGSM_KALDRUNQX3",   "GSM_KALDRUN_K04",   "GSM_KALDRUN_RB3",
    "GSM_ERICSSONSH888", "GSM_ERICSSONT39",       "GSM_ERICSSONT300",  "GSM_ERICSSONP800",  "GSM_ERICSSONT610",
    "GSM_ERICSSONGC7x",  "GSM_ERICSSONGC8x",      "GSM_ERICSSONZ1010", "GSM_NOKIA6100",     "CGSM_NOKIA7600",
    "GSM_NOKIA8210",     "GSM_NOKIA8310",         "GSM_NOKIA7210",     "GSM_NOKIA6230i",    "GSM_ALCATEL500",
    "GSM_WaveCOM",       "GSM_WavecomX50",        "GSM_WavecomCDMA",   "GSM_Zentax",        "GSM_ZentaxMeldrixUMTS",
    "GSM_Novatel",       "GSM_NovatelU530",       "GSM_NovatelU630",   "GSM_Motorola",      "GSM_MOTOROLAV300",
    "GSM_MOTOROLAA835",  "GSM_TRIUM",             "GSM_M320",          "GSM_PANASONICGD67", "GSM_FISIO825",
    "GSM_EASTCOM",       "GSM_LEGEND",            "GSM_Voxson",        "GSM_TOSHIBATS21i",  "GSM_SARP",
    "GSM_Mobicom",       "GSM_Samsung",           "GSM_SamsungE310",   "GSM_SamsungZ107",   "GSM_SamsungD500",
    "GSM_DBTel",         "GSM_Capitel",           "GSM_Capitel_PCMCIA", "GSM_LGU8150",      "GSM_LG_F2400",
    "GSM_LPGPRS160C",    "CGSM_MORLAKL1",         "GSM_NOKIA12EDGE"};

bool Has(std::string_view text, std::string_view pattern) {
  return atresponse::FindAfter(text, pattern) != atresponse::kNoMatch;
}

template <class Patterns>
bool HasAnyOf(std::string_view text, const Patterns& patterns) {
  for (std::string_view pattern : patterns) {
    if (Has(text, pattern)) return true;
  }
  return false;
}

// Needed beside the array overload because a template cannot deduce its size from a braced list.
// Literals and designation constants can be mixed in one list, as both become string_view.
bool HasAny(std::string_view text, std::initializer_list<std::string_view> patterns) { return HasAnyOf(text, patterns); }

template <std::size_t N>
bool HasAny(std::string_view text, const std::array<std::string_view, N>& patterns) {
  return HasAnyOf(text, patterns);
}

MC MarvoRow(std::string_view model) {
  namespace d = designation;
  if (Has(model, d::kMarvoCard3)) return MC::MARVO_M02;
  if (HasAny(model, d::kMarvo9Series)) return MC::MARVO_M01;
  if (Has(model, d::kMarvo8Series)) return MC::MARVO_M03;
  if (HasAny(model, d::kMarvoFifth)) return MC::MARVO_M05;
  if (HasAny(model, d::kMarvoFourth)) return MC::MARVO_M04;
  if (HasAny(model, d::kMarvoCards)) return MC::MARVO_M06;
  // An unlisted MARVO model gets the same class as the fifth family. The kMarvoFifth test above
  // therefore matters only for a text that also holds a fourth-family or card pattern.
  return MC::MARVO_M05;
}

MC KaldrunRow(std::string_view model) {
  namespace d = designation;
  if (Has(model, d::kKaldrunK04)) return MC::KALDRUN_K04;
  if (Has(model, "QX3")) return MC::KALDRUNQX3;
  // This is also the default class of the row, so the test only serves to win over the patterns
  // below it.
  if (Has(model, d::kKaldrunK01)) return MC::KALDRUN_K01;
  if (HasAny(model, d::kKaldrunK02)) return MC::KALDRUN_K02;
  if (Has(model, d::kKaldrunK03)) return MC::KALDRUN_K03;
  // The four modules: "RB2" and the first further one are RB2, the rest RB1.
  if (HasAny(model, {"RB2", d::kKaldrunModules[0]})) return MC::KALDRUN_RB2;
  if (HasAny(model, {"RB1", d::kKaldrunModules[1]})) return MC::KALDRUN_RB1;
  // Stands behind the RB1 test, so "RB1 PCMCIA", the text RefineKaldrun writes, has already been
  // decided as KALDRUN_RB1.
  if (HasAny(model, {"RB3", "PCMCIA Card"})) return MC::KALDRUN_RB3;
  if (Has(model, d::kKaldrunZentaxDevice)) return MC::Zentax;
  return MC::KALDRUN_K01;
}

MC NokiaRow(std::string_view model) {
  if (Has(model, "8210")) return MC::NOKIA8210;
  if (Has(model, "8310")) return MC::NOKIA8310;
  if (Has(model, "7210")) return MC::NOKIA7210;
  if (Has(model, "7600")) return MC::NOKIA7600;
  if (HasAny(model, {"6100", "6610"})) return MC::NOKIA6100;
  if (Has(model, "12")) return MC::NOKIA12EDGE;
  if (HasAny(model, {"6230i", "6680", "9300", "6020", "3230"})) return MC::NOKIA6230i;
  return MC::NOKIA8210;
}

MC EricssonRow(std::string_view model) {
  // The board codes differ by a single digit: "AAB-1022011-BV" is decided here, while
  // "AAB-1021011-BV" passes on to the ERICSSONT610 test.
  if (HasAny(model, {"AAD-3011011-BV", "AAD-3021023-BV", "AAB-1022011-BV"})) return MC::ERICSSONZ1010;
  if (HasAny(model, {"SH 888", "1101001"})) return MC::ERICSSONSH888;
  if (HasAny(model, {"1130102-BVT39m", "T65", "T68"})) return MC::ERICSSONT39;
  if (HasAny(model, {"T300", "T310"})) return MC::ERICSSONT300;
  if (Has(model, "P800")) return MC::ERICSSONP800;
  if (Has(model, "AAB-1021011-BV")) return MC::ERICSSONT610;
  if (HasAny(model, {"GC75", "GC79"})) return MC::ERICSSONGC7x;
  if (Has(model, "GC89")) return MC::ERICSSONGC8x;
  return MC::ERICSSONZ1010;
}

// The rows up to the "EDGE Modem" row, the only one that may decide nothing.
std::optional<MC> FirstRows(std::string_view maker, std::string_view model) {
  if (Has(maker, "MORLA")) return MC::MORLAKL1;
  if (Has(maker, "QUALCOMM INCORPORATED")) return MC::LGU8150;
  if (Has(maker, "DBTEL")) return MC::DBTel;
  if (Has(maker, "WONU")) return HasAny(model, {"WGM-1898A", "WGM-1895"}) ? MC::MARVO_M06 : MC::MARVO_M04;
  if (Has(maker, "Gradiente")) {
    return HasAny(model, {"Neo GX5", "Snap GX6", "Strike GX1", "Concept GX2", "Indie GX3", "Indie GX-3", "MovieMaker GX7"})
               ? MC::MARVO_M04
               : MC::MARVO_M05;
  }
  if (Has(maker, "MARVO")) return MarvoRow(model);
  // "EDGE Modem" is a maker text that RefineIdentity writes. With the plain model "PCMCIA Card"
  // neither test here matches, no maker in OtherRows does either, and the result is Generic.
  if (Has(maker, "EDGE Modem")) {
    if (Has(model, designation::kKaldrunUsbAdapter)) return MC::KALDRUN_RB3;
    if (Has(model, "PCMCIA Card 100N")) return MC::NOKIA12EDGE;
  }
  return std::nullopt;
}

MC OtherRows(std::string_view maker, std::string_view model) {
  // Includes the maker names RefineKaldrun can put in place of KALDRUN, so "DUNMOR" with "MR20"
  // still reaches KaldrunRow.
  if (HasAny(maker, {"KALDRUN", "TRAVIK", "DUNMOR"})) return KaldrunRow(model);
  if (Has(maker, "Nokia")) return NokiaRow(model);
  if (Has(maker, "Ericsson")) return EricssonRow(model);
  if (Has(maker, "ALCATEL")) return MC::ALCATEL500;
  // "COM ONE" and "ITegno" are the names RefineWavecom sets from the serial number; they must stay
  // listed here to keep those devices in the Wavecom classes.
  if (HasAny(maker, {"WAVECOM", "TCL", "COM ONE", "ITegno"})) {
    if (HasAny(model, {"Model 100", "Model 71"})) return MC::WavecomCDMA;
    if (Has(model, "MULTIBAND 900E 1800")) return MC::WavecomX50;
    return MC::WaveCOM;
  }
  if (Has(maker, "Zentax")) {
    // Both texts must agree: maker "Zentax N.V." with model "Trekvalor Meldrix" gives
    // ZentaxMeldrixUMTS, and the same model without "N.V." in the maker gives Zentax.
    return Has(model, "Trekvalor Meldrix") && Has(maker, "N.V.") ? MC::ZentaxMeldrixUMTS : MC::Zentax;
  }
  if (Has(maker, "Novatel")) {
    if (Has(model, "Merlin U530")) return MC::NovatelU530;
    if (Has(model, "55])")) return MC::NovatelU630;
    return MC::Novatel;
  }
  if (Has(maker, "Motorola")) {
    if (Has(model, "L Series")) return MC::Motorola;
    if (Has(model, "A835")) return MC::MOTOROLAA835;
    if (HasAny(model, {"V300", "V500"})) return MC::MOTOROLAV300;
    return MC::Motorola;
  }
  if (Has(maker, "Mitsubishi")) {
    if (Has(model, "M5")) return MC::TRIUM;
    if (HasAny(model, {"M320", "M6"})) return MC::M320;
    return MC::TRIUM;
  }
  if (Has(maker, "TTP Communications Ltd")) return MC::TOSHIBATS21i;
  if (Has(maker, "Capitel")) {
    if (Has(model, "F600")) return MC::Capitel;
    if (HasAny(model, {"<model>", "M3000"})) return MC::Capitel_PCMCIA;
    return MC::Capitel;
  }
  if (Has(maker, "Panasonic")) return MC::PANASONICGD67;
  if (Has(maker, "Jackson")) return MC::EASTCOM;
  if (Has(maker, "LG")) return Has(model, "F2400") ? MC::LG_F2400 : MC::LEGEND;
  if (Has(maker, "PHILIPS")) return MC::FISIO825;
  if (HasAny(maker, {"Voxson", "Brevon"})) return MC::Voxson;
  if (Has(maker, "Mobicom")) return MC::Mobicom;
  if (Has(maker, "SHARP Corporation")) return MC::SARP;
  if (Has(maker, "SAMSUNG")) {
    if (Has(model, "129")) return MC::SamsungZ107;
    if (Has(model, "SGH-D500")) return MC::SamsungD500;
    if (Has(model, "E310")) return MC::SamsungE310;
    return MC::Samsung;
  }
  // This row has no default of its own. A model that matches none of its three lists drops out of
  // the block and becomes Generic.
  if (HasAny(maker, {"Pretec", "LightSpeed", "CMCS"})) {
    if (HasAny(model, {designation::kMarvoCards[0], "GPRS PC Card"})) return MC::MARVO_M06;
    if (HasAny(model, {"Model 100", "CDMA PC Card"})) return MC::WavecomCDMA;
    if (HasAny(model, {"CMCS", "NTN-000"})) return MC::LPGPRS160C;
  }
  return MC::Generic;
}

}  // namespace

std::string_view ModelClassName(ModelClass modelClass) noexcept {
  const auto index = static_cast<std::size_t>(modelClass);
  // A value outside the enum falls back to the Generic name. A negative one turns into a very
  // large index in the cast and is caught by the same test.
  return index < kNames.size() ? kNames[index] : kNames[0];
}

static std::string DesignationText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      // Only notes that a blank is due. It stays false while out is empty, which drops leading
      // blanks, and it is written only once another character follows, which drops trailing ones.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

ModelClass SelectModelClass(std::string_view manufacturer, std::string_view model) {
  // Phones pad their answers: " MULTIBAND  900E  1800 " is "MULTIBAND 900E 1800".
  const std::string maker = DesignationText(manufacturer);
  // This local hides the namespace of the same name for the rest of the function.
  const std::string designation = DesignationText(model);
  // The row functions get views of the two local strings, which is fine because they return an
  // enum value and keep no view.
  if (std::optional<MC> decided = FirstRows(maker, designation)) return *decided;
  return OtherRows(maker, designation);
}

}  // namespace dravinsel
