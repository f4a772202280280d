// The identification rule and the identifier: which model class a phone
// gets from what it says about itself, and what the identifier asks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/identify/DeviceIdentifier.h"
#include "phonemanager/access/identify/ModelRule.h"
#include "phonemanager/access/models/ModelFactory.h"
#include "phonemanager/access/models/ModelTimeouts.h"
#include "phonemanager/access/tests/ModelTestLine.h"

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
    {"WAVECOM MODEM", "MULTIBAND  900E  1800", "", MC::WavecomX50},  // blanks as phones pad them
    {" WAVECOM MODEM ", "\tMULTIBAND 900E\t 1800 ", "", MC::WavecomX50},
    {"WAVECOM MODEM", "MULTIBAND 900E1800", "", MC::WaveCOM},  // a missing blank is another text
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

TEST(ModelTimeouts, FourModelObjectsMapTheReadTimeOut) {
  struct Case {
    TimeoutRule rule;
    std::uint32_t requested;
    std::uint32_t set;
  };
  constexpr Case kCases[] = {
      {TimeoutRule::NokiaCard, 0, 320},        {TimeoutRule::NokiaCard, 3000, 320},
      {TimeoutRule::NokiaCard, 3001, 1000},    {TimeoutRule::NokiaCard, 20000, 1000},
      {TimeoutRule::NokiaCard, 65536 + 100, 320},  // compared as 16 bits, as the channel keeps it
      {TimeoutRule::NokiaPhone, 100, 2000},    {TimeoutRule::NokiaPhone, 60000, 2000},
      {TimeoutRule::SamsungD500, 1999, 500},   {TimeoutRule::SamsungD500, 2000, 5000},
      {TimeoutRule::SamsungD500, 60000, 5000},
  };
  for (const Case& c : kCases) EXPECT_EQ(MapReadTimeout(c.rule, c.requested), c.set) << c.requested;
}

TEST(ModelRule, EveryClassHasItsOwnName) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kModelClassCount; ++i) names.insert(ModelClassName(static_cast<MC>(i)));
  EXPECT_EQ(names.size(), kModelClassCount);
  EXPECT_EQ(ModelClassName(MC::NOKIA12EDGE), "GSM_NOKIA12EDGE");
  EXPECT_EQ(ModelClassName(MC::SARP), "GSM_SARP");
}

// --- the identifier against the simulated phone ---------------------------------

nuvtest::PhoneIdentity Identity(std::string manufacturer, std::string model, std::string revision) {
  nuvtest::PhoneIdentity identity;
  identity.manufacturer = std::move(manufacturer);
  identity.model = std::move(model);
  identity.revision = std::move(revision);
  return identity;
}

class IdentifierTest : public modeltest::ModelFixture {
 protected:
  std::unique_ptr<modeltest::Line> Phone(const nuvtest::PhoneIdentity& identity, nuvtest::PhoneSettings settings = infotest::QuietPhone()) {
    nuvtest::PhoneState state;
    state.identity = identity;
    return modeltest::NewLine(log(), state, settings);
  }
  std::unique_ptr<modeltest::Line> Script(std::string_view dialogue) { return modeltest::ScriptLine(log(), dialogue); }
  std::vector<std::string> InstantiatedNames(std::size_t from = 0) {
    std::vector<std::string> names;
    for (const std::string& line : Instantiations(from)) names.push_back(line.substr(2));
    return names;
  }
};

struct PhoneCase {
  nuvtest::PhoneIdentity identity;
  bool identityPrefix;        // the phone answers "+CGMI: Maker"
  std::string_view selected;  // the class the rule picks
  std::string_view built;     // the model object made for it now
  std::string_view reported = {};  // the model object's manufacturer when not the identifier's
};

// Phones as the simulator answers for them, through the whole identification:
// queries, rule, model object, identity handed to its information part.
TEST_F(IdentifierTest, IdentifiesThePhoneAndBuildsItsModelObject) {
  const PhoneCase cases[] = {
      {Identity("Nokia", "Nokia 7210", "V 4.18"), false, "GSM_NOKIA7210", "GSM_NOKIA7210"},
      {Identity("KALDRUN", "QX3", "REVISION 02.00"), true, "CGSM_KALDRUNQX3", "CGSM_KALDRUNQX3"},
      {Identity("WAVECOM MODEM", "MULTIBAND 900E 1800", "641b09gg.Q2406B"), false,
       "GSM_WavecomX50", "GSM_WavecomX50", "WavecomX50"},
      {Identity("QUALCOMM INCORPORATED", "U8150", "1.05"), false, "GSM_LGU8150", "GSM_LGU8150"},
      {Identity("Velmoran", "VX-1", "1.00"), false, "GSM_Generic", "GSM_Generic"},
      {Identity("SAMSUNG ELECTRONICS", "SGH-D500", "D500XEEE1"), true, "GSM_SamsungD500", "GSM_SamsungD500"},
  };
  for (const PhoneCase& c : cases) {
    nuvtest::PhoneSettings settings = infotest::QuietPhone();
    settings.quirks.identityPrefix = c.identityPrefix;
    auto line = Phone(c.identity, settings);
    const std::size_t before = trace().Lines().size();
    CDeviceIdentifier identifier(&line->serial);
    GSM_Generic* device = identifier.IdentifyAndCreateDevice(true);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(ModelClassName(identifier.selectedClass()), c.selected) << c.identity.model;
    const std::vector<std::string> names = InstantiatedNames(before);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), c.built) << c.identity.model;
    // The information part answers from the identifier's texts; the
    // module that names its maker by serial number asks again.
    const std::size_t sent = line->host.Count("AT");
    EXPECT_EQ(device->GetManufacturer(), c.reported.empty() ? c.identity.manufacturer : c.reported);
    EXPECT_EQ(device->GetModel(), c.identity.model);
    if (c.reported.empty()) {
      EXPECT_EQ(line->host.Count("AT"), sent) << c.identity.model;
    }
  }
}

// Through the generic view the model's own operations answer, and the SMS
// part's error texts are there for every model.
TEST_F(IdentifierTest, TheGenericViewReachesTheModelsOperations) {
  auto line = Phone({});
  const std::unique_ptr<GSM_Generic> nokia = CreateModelObject(ModelClass::NOKIA7210, &line->serial);
  std::string imsi = "x";
  EXPECT_EQ(nokia->GetIMSI(&imsi, 32), 2);
  EXPECT_EQ(imsi, "");
  EXPECT_EQ(nokia->TestPin(), 2);
  EXPECT_EQ(line->host.Count("AT"), 0u);
  const std::unique_ptr<GSM_Generic> generic = CreateModelObject(ModelClass::Generic, &line->serial);
  const int text = generic->MapErrorCode(infotest::Numbered(304));
  EXPECT_GE(text, 23001);
  EXPECT_LE(text, 23022);
}

TEST_F(IdentifierTest, FallsBackToTheShortQueries) {
  auto line = Script(
      "> AT+CGMI\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMM\n< \\r\\nNokia 8310\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+GMI\n< \\r\\nNokia\\r\\n\\r\\nOK\\r\\n\n");
  CDeviceIdentifier identifier(&line->serial);
  ASSERT_NE(identifier.IdentifyAndCreateDevice(true), nullptr);
  EXPECT_EQ(identifier.manufacturer(), "Nokia");
  EXPECT_EQ(identifier.model(), "Nokia 8310");
  EXPECT_EQ(identifier.selectedClass(), ModelClass::NOKIA8310);
  EXPECT_TRUE(line->sim().ScriptFinished()) << line->sim().ScriptReport();
}

// What a device that answers no identity query at all says to the
// identifier's queries (with and without flow control).
constexpr const char* kEveryIdentityQueryRefused =
      "> AT+CGMI\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
      "> AT+GMI\n< \\r\\nERROR\\r\\n\n"
      "> AT+GMM\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMI\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMM\n< \\r\\nERROR\\r\\n\n";

// The numbered identity blocks, ATI0 to ATI9, each refused.
std::string EveryNumberedInfoBlockRefused() {
  std::string script;
  for (int n = 0; n <= 9; ++n) script += "> ATI" + std::to_string(n) + "\n< \\r\\nERROR\\r\\n\n";
  return script;
}

TEST_F(IdentifierTest, ASilentDeviceIsAskedOnceMoreWithoutFlowControlAndEndsWithHardwareFlow) {
  // Last, the ATI identity blocks: this device has none either.
  auto line = Script(std::string(kEveryIdentityQueryRefused) + "> ATI\n< \\r\\nERROR\\r\\n\n" +
                     EveryNumberedInfoBlockRefused());
  line->serial.SetFlowControl(CSerialPort::kFlowSoft, true, true);
  CDeviceIdentifier identifier(&line->serial);
  GSM_Generic* device = identifier.IdentifyAndCreateDevice(true);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(identifier.selectedClass(), ModelClass::Generic);
  EXPECT_EQ(line->serial.flowControl(), CSerialPort::kFlowHard);
  EXPECT_TRUE(line->sim().ScriptFinished()) << line->sim().ScriptReport();
}

TEST_F(IdentifierTest, KnownTextsAreNeverAskedAgain) {
  auto line = Phone(Identity("Nokia", "Nokia 7210", "1.00"));
  CDeviceIdentifier identifier(&line->serial);
  ASSERT_NE(identifier.CreateDeviceForModel("Nokia", "Nokia 7210"), nullptr);
  EXPECT_EQ(line->host.Text(), "") << "both texts given: nothing asked";
  EXPECT_EQ(identifier.selectedClass(), ModelClass::NOKIA7210);

  CDeviceIdentifier second(&line->serial);
  ASSERT_NE(second.IdentifyAndCreateDevice(true), nullptr);
  ASSERT_NE(second.IdentifyAndCreateDevice(true), nullptr);
  EXPECT_EQ(line->host.Count("AT+CGMI"), 1u);
  EXPECT_EQ(line->host.Count("AT+CGMM"), 1u);
  EXPECT_EQ(second.IdentifyAndCreateDevice(false), nullptr);
  EXPECT_EQ(second.modelObject(), nullptr);
}

// What the connection's identification got is what the identifier and the
// model object would have asked for themselves: the same texts (blanks and
// prefixes as a value query leaves them), the same class, nothing asked
// again; a model that reads its revision by another command still asks it.
TEST_F(IdentifierTest, TheConnectionsAnswersStandForTheIdentifiersQuestions) {
  struct Case {
    nuvtest::PhoneIdentity identity;
    bool identityPrefix;
    std::size_t askedAfter;  // commands the model's revision and serial number still need
  };
  const Case cases[] = {
      {Identity("Velmoran", "VX-1", "1.00"), false, 0},
      {Identity("KALDRUN", "QX3", "REVISION 02.00"), true, 0},
      {Identity("WAVECOM MODEM", " MULTIBAND  900E  1800 ", "641b09gg.Q2406B 1801876 081103 17:40"), false, 0},
      {Identity("Velmoran", "VX-2", "2.01\r\nbuilt 2005"), true, 0},
      {Identity("WAVECOM", "Model 100", "W1.0"), false, 2},  // +GMR, +GSN of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identity.model);
    nuvtest::PhoneSettings settings = infotest::QuietPhone();
    settings.quirks.identityPrefix = c.identityPrefix;
    const nuvtest::PhoneIdentity& identity = c.identity;

    // The reference: the identifier and the model ask for themselves.
    std::string manufacturer, model, revision, serial;
    ModelClass selected{};
    {
      auto asked = Phone(identity, settings);
      CDeviceIdentifier reference(&asked->serial);
      GSM_Generic* expected = reference.IdentifyAndCreateDevice(true);
      ASSERT_NE(expected, nullptr);
      manufacturer = reference.manufacturer();
      model = reference.model();
      selected = reference.selectedClass();
      revision = expected->GetRevision();
      serial = expected->GetSerialNumber();
    }

    auto line = Phone(identity, settings);
    DeviceIdentity known;
    {
      CATPhoneChannel connection(&line->serial);
      ASSERT_NE(connection.Identify(&known), 0);
    }
    const std::size_t sent = line->host.Count("AT");
    CDeviceIdentifier identifier(&line->serial);
    identifier.SetKnownIdentity(known);
    GSM_Generic* device = identifier.IdentifyAndCreateDevice(true);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(line->host.Count("AT"), sent) << "the identity was asked again";
    EXPECT_EQ(identifier.manufacturer(), manufacturer);
    EXPECT_EQ(identifier.model(), model);
    EXPECT_EQ(identifier.selectedClass(), selected);
    EXPECT_EQ(device->GetRevision(), revision);
    EXPECT_EQ(device->GetSerialNumber(), serial);
    EXPECT_EQ(line->host.Count("AT"), sent + c.askedAfter);
  }
}

// A CDMA handset refuses every identity query but names itself in its ATI
// block: the identifier takes manufacturer and model from there.
TEST_F(IdentifierTest, AHandsetThatNamesItselfOnlyInItsAtiBlockIsIdentified) {
  auto line = Script(std::string(kEveryIdentityQueryRefused) +
      "> ATI\n< \\r\\nManufacturer: Velmoran Wireless\\r\\nModel: VX-C2\\r\\nRevision: C2.01\\r\\n\\r\\nOK\\r\\n\n");
  CDeviceIdentifier identifier(&line->serial);
  ASSERT_NE(identifier.IdentifyAndCreateDevice(true), nullptr);
  EXPECT_EQ(identifier.manufacturer(), "Velmoran Wireless");
  EXPECT_EQ(identifier.model(), "VX-C2");
  EXPECT_TRUE(line->sim().ScriptFinished()) << line->sim().ScriptReport();
}

TEST_F(IdentifierTest, AnEmptyModelIsAskedForAlone) {
  auto line = Script(
      "> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
      "> AT+GMM\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
      "> ATI\n< \\r\\nERROR\\r\\n\n" + EveryNumberedInfoBlockRefused());
  CDeviceIdentifier identifier(&line->serial);
  ASSERT_NE(identifier.CreateDeviceForModel("Nokia", ""), nullptr);
  EXPECT_EQ(identifier.selectedClass(), ModelClass::NOKIA8210);
  EXPECT_TRUE(line->sim().ScriptFinished()) << line->sim().ScriptReport();
}

TEST_F(IdentifierTest, ObjectStoreOnlyForItsMakersAndOnlyWhenTheVersionIsGiven) {
  struct Case {
    std::string_view manufacturer;
    bool answersVersion;
    std::size_t versionQueries;
  };
  const Case cases[] = {{"Nokia", true, 0}, {"MARVO", false, 1}, {"WONU", true, 1}, {"Gradiente", true, 1}};
  for (const Case& c : cases) {
    nuvtest::PhoneState state;
    state.identity.manufacturer = std::string(c.manufacturer);
    auto line = modeltest::NewLine(log(), state);
    if (c.answersVersion) {
      line->phone.AddFamily(std::make_unique<modeltest::MakerCommands>(
          std::map<std::string, std::vector<std::string>>{{"+KPSV?", {"+KPSV: 2.0"}}}));
    }
    CDeviceIdentifier identifier(&line->serial);
    ASSERT_NE(identifier.IdentifyAndCreateDevice(true), nullptr);
    // Only the makers' phones are asked; an object only for a version.
    CObjectStoreView* store = identifier.CreateObjectStore(3, true);
    const bool expected = c.answersVersion && c.versionQueries == 1;
    EXPECT_EQ(store != nullptr, expected) << c.manufacturer;
    if (store != nullptr) {
      EXPECT_FLOAT_EQ(store->GetObjectVersion(), 2.0f);
    }
    EXPECT_EQ(line->host.Count("AT+KPSV?"), c.versionQueries) << c.manufacturer;
    EXPECT_EQ(identifier.CreateObjectStore(0, false), nullptr);
  }
}

TEST_F(IdentifierTest, AnIdentifierThatMadeNothingSendsNothing) {
  auto line = Phone({});
  { CDeviceIdentifier identifier(&line->serial); }
  EXPECT_EQ(line->host.Text(), "");
}

}  // namespace
}  // namespace dravinsel
