// The identification rule and the identifier: which model class a phone
// gets from what it says about itself, and what the identifier asks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/identify/ModelRule.h"

namespace dravinsel {
namespace {

using MC = ModelClass;

struct RuleCase {
  std::string_view manufacturer;
  std::string_view model;
  std::string_view revision;  // as the phone sends it; the rule never looks at it
  MC expected;
};

// Identity texts as phones and cards give them (behind their "+CGMI:"
// prefix where they have one), with the traps of the rule: short patterns
// that match anywhere, rows and model tests whose order decides.
constexpr RuleCase kRuleCases[] = {
    {"", "", "", MC::Generic},
    {"Acme Telecom", "AT-1", "1.0", MC::Generic},
    {"MORLA", "KL1", "R1.0", MC::MORLAKL1},
    {"MORLA Nokia Ericsson", "8310", "", MC::MORLAKL1},  // the first row decides
    {"QUALCOMM INCORPORATED", "U8150", "1.05", MC::LGU8150},
    {"DBTEL", "M1", "", MC::DBTel},
    {"WONU", "WGM-1898A", "WONU 2.0", MC::MARVO_M06},
    {"WONU", "WGM-1895", "", MC::MARVO_M06},
    {"WONU", "WGM-1893S", "", MC::MARVO_M04},
    {"Gradiente", "Indie GX-3", "", MC::MARVO_M04},
    {"GRADIENTE", "MovieMaker GX7", "", MC::MARVO_M04},
    {"Gradiente", "Fun GX4", "", MC::MARVO_M05},
    {"MARVO", "MDC-300", "", MC::MARVO_M02},
    {"MARVO", "MPH-960", "", MC::MARVO_M01},
    {"MARVO", "MPH-950 MX-320", "", MC::MARVO_M01},  // the 9 series is tested before the phones
    {"MARVO", "MPH-850", "", MC::MARVO_M03},
    {"MARVO", "MX-390", "", MC::MARVO_M05},
    {"marvo", "MT-250", "", MC::MARVO_M04},
    {"MARVO", "GPRS PC Card", "", MC::MARVO_M06},
    {"MARVO", "MX-999", "", MC::MARVO_M05},
    {"EDGE Modem", "PCMCIA Card 100N", "", MC::NOKIA12EDGE},
    {"EDGE Modem", "USB EDGE Adapter ET2", "", MC::KALDRUN_RB3},
    {"EDGE Modem", "PCMCIA Card", "", MC::Generic},  // the only row that falls through
    {"KALDRUN", "KS65", "REVISION 01.03", MC::KALDRUN_K04},
    {"KALDRUN", "QX3", "", MC::KALDRUNQX3},
    {"KALDRUN", "KS45", "", MC::KALDRUN_K01},
    {"TRAVIK", "KM45", "", MC::KALDRUN_K02},
    {"KALDRUN", "KT45", "", MC::KALDRUN_K03},
    {"DUNMOR", "RB2", "", MC::KALDRUN_RB2},
    {"DUNMOR", "MR35", "", MC::KALDRUN_RB2},
    {"DUNMOR", "RB1 RB2", "", MC::KALDRUN_RB2},  // RB2 is tested before RB1
    {"DUNMOR", "RB1", "", MC::KALDRUN_RB1},
    {"DUNMOR", "MR20", "", MC::KALDRUN_RB1},
    {"KALDRUN", "RB3", "", MC::KALDRUN_RB3},
    {"KALDRUN", "PCMCIA Card", "", MC::KALDRUN_RB3},
    {"KALDRUN", "XG10", "", MC::Zentax},
    {"KALDRUN", "ZZ99", "", MC::KALDRUN_K01},
    {"Nokia", "Nokia 8310", "V 5.22\n06-09-02\nNHM-7", MC::NOKIA8310},
    {"nokia", "NOKIA 8210", "", MC::NOKIA8210},
    {"Nokia Mobile Phones", "Nokia 7210", "", MC::NOKIA7210},
    {"Nokia", "Nokia 7600", "", MC::NOKIA7600},
    {"Nokia", "Nokia 6610", "", MC::NOKIA6100},
    {"Nokia", "Nokia 6230i", "V 03.80", MC::NOKIA6230i},
    {"Nokia", "Nokia 6120 6230i", "", MC::NOKIA12EDGE},  // "12" before "6230i"
    {"Nokia", "Nokia 9300", "", MC::NOKIA6230i},
    {"Nokia", "Nokia 3230", "", MC::NOKIA6230i},
    {"Nokia", "RM-76", "", MC::NOKIA8210},
    {"Sony Ericsson", "AAD-3021023-BV", "R1A", MC::ERICSSONZ1010},
    {"ERICSSON", "1101001", "", MC::ERICSSONSH888},
    {"ERICSSON", "1130102-BVT39M", "", MC::ERICSSONT39},
    {"Sony Ericsson", "T68", "", MC::ERICSSONT39},
    {"Sony Ericsson", "T310", "", MC::ERICSSONT300},
    {"Sony Ericsson", "P800", "", MC::ERICSSONP800},
    {"Sony Ericsson", "AAB-1021011-BV", "", MC::ERICSSONT610},
    {"Sony Ericsson", "GC79", "", MC::ERICSSONGC7x},
    {"Sony Ericsson", "GC89", "", MC::ERICSSONGC8x},
    {"Sony Ericsson", "K700", "", MC::ERICSSONZ1010},
    {"ALCATEL", "1.0", "", MC::ALCATEL500},
    {"WAVECOM MODEM", "MULTIBAND 900E 1800", "", MC::WavecomX50},
    {"WAVECOM MODEM", "MULTIBAND  900E  1800", "", MC::WaveCOM},  // two blanks: not the X50 text
    {"WAVECOM", "Model 100", "", MC::WavecomCDMA},
    {"TCL", "Model 71", "", MC::WavecomCDMA},
    {"COM ONE", "900E", "", MC::WaveCOM},
    {"Zentax N.V.", "Trekvalor Meldrix UMTS", "", MC::ZentaxMeldrixUMTS},
    {"Zentax", "Trekvalor Meldrix", "", MC::Zentax},  // the second test is on the maker
    {"Novatel Wireless Inc.", "Merlin U530", "", MC::NovatelU530},
    {"Novatel Wireless Inc.", "Merlin U630 (Rev 55])", "", MC::NovatelU630},
    {"Novatel Wireless Inc.", "Merlin G100", "", MC::Novatel},
    {"Motorola CE, Copyright 2000", "\"GSM900\",\"GSM1800\",\"MODEL=V500\"", "", MC::MOTOROLAV300},
    {"Motorola", "L Series V500", "", MC::Motorola},  // "L Series" is tested first
    {"Motorola", "A835", "", MC::MOTOROLAA835},
    {"Motorola", "C350", "", MC::Motorola},
    {"Mitsubishi", "Trium M50", "", MC::TRIUM},
    {"Mitsubishi", "M320", "", MC::M320},
    {"Mitsubishi", "Trium M6", "", MC::M320},
    {"Mitsubishi", "Eclipse", "", MC::TRIUM},
    {"TTP Communications Ltd", "TS21i", "", MC::TOSHIBATS21i},
    {"Capitel", "F600", "", MC::Capitel},
    {"Capitel", "<model>", "", MC::Capitel_PCMCIA},
    {"Capitel", "M3000", "", MC::Capitel_PCMCIA},
    {"Capitel", "F100", "", MC::Capitel},
    {"Panasonic", "GD67", "", MC::PANASONICGD67},
    {"Jackson", "EL600", "", MC::EASTCOM},
    {"LG Electronics", "F2400", "", MC::LG_F2400},
    {"LGE", "U8110", "", MC::LEGEND},
    {"BELGACOM", "X", "", MC::LEGEND},  // "LG" anywhere in the maker
    {"PHILIPS", "FISIO 825", "", MC::FISIO825},
    {"Brevon", "B1", "", MC::Voxson},
    {"Mobicom", "", "", MC::Mobicom},
    {"SHARP Corporation", "GX20", "", MC::SARP},
    {"SAMSUNG ELECTRONICS", "SGH-D500", "", MC::SamsungD500},
    {"SAMSUNG", "129", "", MC::SamsungZ107},
    {"SAMSUNG", "SGH-E310", "", MC::SamsungE310},
    {"SAMSUNG", "SGH-X100", "", MC::Samsung},
    {"Pretec", "MDC-GX", "", MC::MARVO_M06},
    {"Pretec", "GPRS PC Card", "", MC::MARVO_M06},
    {"LightSpeed", "CDMA PC Card", "", MC::WavecomCDMA},
    {"CMCS", "NTN-000", "", MC::LPGPRS160C},
    {"CMCS", "anything", "", MC::Generic},
    {"Pretec", "unknown", "", MC::Generic},
};

TEST(ModelRule, SelectsTheClassFromManufacturerAndModel) {
  for (const RuleCase& c : kRuleCases) {
    EXPECT_EQ(ModelClassName(SelectModelClass(c.manufacturer, c.model)), ModelClassName(c.expected))
        << "manufacturer \"" << c.manufacturer << "\", model \"" << c.model << "\"";
  }
}

// Every designation of our own choosing reaches the class of its list: no
// designation hides behind one that is tested before it.
TEST(ModelRule, EveryDesignationReachesItsClass) {
  namespace d = designation;
  struct List {
    std::string_view maker;
    std::vector<std::string_view> models;
    MC expected;
  };
  const List lists[] = {
      {"MARVO", {d::kMarvoCard3}, MC::MARVO_M02},
      {"MARVO", {d::kMarvo9Series.begin(), d::kMarvo9Series.end()}, MC::MARVO_M01},
      {"MARVO", {d::kMarvo8Series}, MC::MARVO_M03},
      {"MARVO", {d::kMarvoFifth.begin(), d::kMarvoFifth.end()}, MC::MARVO_M05},
      {"MARVO", {d::kMarvoFourth.begin(), d::kMarvoFourth.end()}, MC::MARVO_M04},
      {"MARVO", {d::kMarvoCards.begin(), d::kMarvoCards.end()}, MC::MARVO_M06},
      {"KALDRUN", {d::kKaldrunK04}, MC::KALDRUN_K04},
      {"KALDRUN", {d::kKaldrunK01}, MC::KALDRUN_K01},
      {"KALDRUN", {d::kKaldrunK02.begin(), d::kKaldrunK02.end()}, MC::KALDRUN_K02},
      {"KALDRUN", {d::kKaldrunK03}, MC::KALDRUN_K03},
      {"KALDRUN", {d::kKaldrunModules[0]}, MC::KALDRUN_RB2},
      {"KALDRUN", {d::kKaldrunModules[1]}, MC::KALDRUN_RB1},
      {"KALDRUN", {d::kKaldrunZentaxDevice}, MC::Zentax},
      {"EDGE Modem", {d::kKaldrunUsbAdapter}, MC::KALDRUN_RB3},
      {d::kKaldrunUsbSerialMaker, {d::kKaldrunModules[0]}, MC::KALDRUN_RB2},
  };
  for (const List& list : lists) {
    for (std::string_view model : list.models) {
      EXPECT_EQ(ModelClassName(SelectModelClass(list.maker, model)), ModelClassName(list.expected)) << model;
    }
  }
}

TEST(ModelRule, EveryClassHasItsOwnName) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kModelClassCount; ++i) names.insert(ModelClassName(static_cast<MC>(i)));
  EXPECT_EQ(names.size(), kModelClassCount);
  EXPECT_EQ(ModelClassName(MC::NOKIA12EDGE), "GSM_NOKIA12EDGE");
  EXPECT_EQ(ModelClassName(MC::SARP), "GSM_SARP");
}

}  // namespace
}  // namespace dravinsel
