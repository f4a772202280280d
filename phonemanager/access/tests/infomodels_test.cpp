// The model information classes against the simulated phone set up as each
// family: the order of the constructors' trace lines, which operations each
// class answers otherwise than the generic part, and every variant (identity
// rules, port rules, PIN state, readiness loops, battery and signal,
// operators, clock, character sets, the object-store version).
#include "phonemanager/access/info/InfoModels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <tuple>
#include <type_traits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/identify/ModelRule.h"
#include "phonemanager/access/tests/ModelTestLine.h"
#include "platform/registry/RegKey.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

using infotest::QuietPhone;
using Answers = std::map<std::string, std::string>;
using modeltest::MakerCommands;

// The operations whose answer is a model's constant or flag, each as text.
Answers ConstantAnswers(CGSMInfo_Generic& info) {
  // Scratch output for GetPasswordFacilities: only the return value enters the map, the facilities
  // themselves are dropped. The entries of a braced list are evaluated in the order written, so
  // the calls that ask the phone run in this order too.
  PasswordFacilities facilities;
  return {
      {"SupportsAutoBaud", std::to_string(info.SupportsAutoBaud())},
      {"IsSpeedSupported(115200)", std::to_string(info.IsSpeedSupported(115200))},
      {"NeedsRadioOnCheck", std::to_string(info.NeedsRadioOnCheck())},
      {"IsDataCard", std::to_string(info.IsDataCard())},
      {"ModelFlagA", std::to_string(info.ModelFlagA())},
      {"IsListedModel", std::to_string(info.IsListedModel())},
      {"SupportsVoiceCalls", std::to_string(info.SupportsVoiceCalls())},
      {"SupportsIncomingCalls", std::to_string(info.SupportsIncomingCalls())},
      {"SupportsCallProgress", std::to_string(info.SupportsCallProgress())},
      {"IsGprsAttached", std::to_string(info.IsGprsAttached())},
      {"GetMaxSpeed", std::to_string(info.GetMaxSpeed())},
      {"GetDefaultSpeed", std::to_string(info.GetDefaultSpeed())},
      {"GetPasswordFacilities", std::to_string(info.GetPasswordFacilities(&facilities))},
      {"TestPin", std::to_string(info.TestPin())},
      {"ModelValueA", std::to_string(info.ModelValueA())},
      {"GetBestCharSet", std::to_string(info.GetBestCharSet(true))},
      {"IsUnicodeCapable", std::to_string(info.IsUnicodeCapable())},
      {"ModelFlagB", std::to_string(info.ModelFlagB())},
      {"SupportsHandsFree", std::to_string(info.SupportsHandsFree())},
      {"GetEMSAbility", std::to_string(info.GetEMSAbility())},
      {"GetWriteDelay", std::to_string(info.GetWriteDelay())},
      {"GetTapiModemName", info.GetTapiModemName()},
  };
}

using Maker = std::function<std::unique_ptr<CGSMInfo_Generic>(IPortChannel*)>;

// Turns a class into a value that a table can hold: the result builds a T on the port it is given
// and hands it back as the generic base. Later calls therefore go through the base interface, and
// so does the destruction of the part.
template <class T>
Maker MakeOf() {
  return [](IPortChannel* t) -> std::unique_ptr<CGSMInfo_Generic> { return std::make_unique<T>(t); };
}

// One row of the table that the two tests over all model classes share. The construction test
// reads traced and level, the answers test reads differs, and both build the part with make.
struct ModelRow {
  std::string name;
  // Trace level letter of the class's own line only; the lines of its bases are expected with 'D'
  // whatever stands here.
  char level = 'D';
  std::vector<std::string> traced;  // the trace names, in construction order
  Answers differs;                  // the answers that are not the generic ones
  Maker make;
};

// Builds the row of a class that derives straight from the generic part, so two trace names are
// expected. A class with a further base between needs its traced list replaced afterwards, as is
// done for M05 in ModelRows.
template <class T>
ModelRow Row(std::string name, Answers differs, char level = 'D') {
  ModelRow row;
  // Must stay ahead of the next statement: name is copied into the trace list here and moved away
  // there, so in the other order the list would be built from a moved-from string.
  row.traced = {"GSMInfo_Generic", name};
  row.name = std::move(name);
  row.level = level;
  row.differs = std::move(differs);
  row.make = MakeOf<T>();
  return row;
}

// Every model information class with what it answers otherwise, on a phone
// whose own answers are the standard ones (speeds up to 115200 listed, UCS2
// and UTF-8 offered, the packet service attached).
std::vector<ModelRow> ModelRows() {
  // Shared by the families that run at a fixed 57600 without auto-baud. It is const, and rows that
  // need more go through the helper below, which works on a copy.
  const Answers noAutoBaud57600{{"SupportsAutoBaud", "0"}, {"GetMaxSpeed", "57600"}, {"GetDefaultSpeed", "57600"}};
  // Lays further answers over a base set. The base comes in by value, so the shared constant stays
  // as it is; for a key present in both, the value from more wins. RB2, for example, gets the
  // three 57600 answers plus SupportsIncomingCalls "1".
  const auto with = [](Answers base, const Answers& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
  };
  // M05 derives from M04, so its construction traces three names. Row fills in only two, which is
  // why this row is built ahead of the list and its traced member overwritten before it is copied
  // in.
  ModelRow m05 = Row<GSMInfo_MARVO_M05>("GSMInfo_MARVO_M05", {{"GetDefaultSpeed", "0"}, {"SupportsHandsFree", "1"}});
  m05.traced = {"GSMInfo_Generic", "GSMInfo_MARVO_M04", "GSMInfo_MARVO_M05"};
  // A row names just the departures from the generic part; whatever is left out is still compared,
  // against the generic answer. An empty set, as for QX3 or T18, thus claims that all the answers
  // match. An entry may also equal the generic answer, such as GetMaxSpeed "115200" of RB3,
  // because the standard phone leads the generic part to the same value.
  return {
      Row<GSMInfo_MARVO_M01>("GSMInfo_MARVO_M01", {{"SupportsHandsFree", "1"}}),
      Row<GSMInfo_MARVO_M02>("GSMInfo_MARVO_M02", {{"GetDefaultSpeed", "0"}, {"SupportsHandsFree", "1"}}),
      Row<GSMInfo_MARVO_M04>("GSMInfo_MARVO_M04", {{"GetDefaultSpeed", "0"}, {"SupportsHandsFree", "1"}}),
      m05,
      Row<GSMInfo_MARVO_M06>("GSMInfo_MARVO_M06", {{"SupportsIncomingCalls", "1"}, {"SupportsHandsFree", "1"}}),
      Row<GSMInfo_Kaldrun>("GSMInfo_Kaldrun", noAutoBaud57600),
      Row<GSMInfo_KaldrunRB1>("GSMInfo_KaldrunRB1", noAutoBaud57600),
      Row<GSMInfo_KaldrunRB2>("GSMInfo_KaldrunRB2", with(noAutoBaud57600, {{"SupportsIncomingCalls", "1"}})),
      Row<CGSMInfo_KALDRUNQX3>("CGSMInfo_KALDRUNQX3", {}),
      Row<GSMInfo_KaldrunRB3>("GSMInfo_KaldrunRB3", {{"SupportsAutoBaud", "0"},
                                                    {"SupportsIncomingCalls", "1"},
                                                    {"GetMaxSpeed", "115200"},
                                                    {"GetDefaultSpeed", "115200"}}),
      Row<GSMInfo_EricssonT18>("GSMInfo_EricssonT18", {}),
      Row<GSMInfo_ERICSSONT39>("GSMInfo_ERICSSONT39", {{"GetDefaultSpeed", "0"}}),
      Row<GSMInfo_ERICSSONT300>("GSMInfo_ERICSSONT300", {{"SupportsAutoBaud", "0"}}),
      Row<GSMInfo_ERICSSONP800>("GSMInfo_ERICSSONP800",
                                {{"SupportsAutoBaud", "0"}, {"GetMaxSpeed", "0"}, {"GetDefaultSpeed", "0"}}),
      Row<GSMInfo_ERICSSONT610>("GSMInfo_ERICSSONT610", {{"GetWriteDelay", "3000"}}),
      Row<GSMInfo_ERICSSONGC7x>("GSMInfo_ERICSSONGC7x", {{"NeedsRadioOnCheck", "1"},
                                                        {"IsDataCard", "1"},
                                                        {"ModelFlagA", "1"},
                                                        {"SupportsVoiceCalls", "0"},
                                                        {"GetDefaultSpeed", "115200"}}),
      Row<GSMInfo_ERICSSONGC8x>("GSMInfo_ERICSSONGC8x",
                                {{"NeedsRadioOnCheck", "1"}, {"IsDataCard", "1"}, {"ModelFlagA", "1"}, {"GetDefaultSpeed", "115200"}}),
      Row<GSMInfo_ERICSSONZ1010>("GSMInfo_ERICSSONZ1010", {}),
      Row<GSMInfo_NOKIA6100>("GSMInfo_NOKIA6100", {{"TestPin", "2"}}),
      Row<CGSMInfo_NOKIA7600>("CGSMInfo_NOKIA7600", noAutoBaud57600),
      Row<GSMInfo_NOKIA8310>("GSMInfo_NOKIA8310", {{"GetDefaultSpeed", "0"}}),
      Row<GSMInfo_NOKIA7210>("GSMInfo_NOKIA7210", {{"TestPin", "2"}}),
      Row<GSMInfo_NOKIA6230i>("GSMInfo_NOKIA6230i", {}),
      Row<GSMInfo_ALCATEL500>("GSMInfo_ALCATEL500", {{"TestPin", "1"}, {"GetPasswordFacilities", "0"}}),
      Row<GSMInfo_WaveCom>("GSMInfo_WaveCom",
                           {{"SupportsAutoBaud", "0"}, {"GetMaxSpeed", "9600"}, {"GetDefaultSpeed", "115200"}, {"TestPin", "1"}}),
      Row<GSMInfo_WavecomX50>("GSMInfo_WavecomX50", {{"SupportsAutoBaud", "0"},
                                                    {"IsDataCard", "1"},
                                                    {"ModelFlagA", "1"},
                                                    {"GetMaxSpeed", "9600"},
                                                    {"GetDefaultSpeed", "115200"},
                                                    {"TestPin", "1"}}),
      Row<GSMInfo_WavecomCDMA>("GSMInfo_WavecomCDMA", {{"SupportsAutoBaud", "0"},
                                                      {"IsDataCard", "1"},
                                                      {"ModelFlagA", "1"},
                                                      {"GetMaxSpeed", "9600"},
                                                      {"GetDefaultSpeed", "115200"},
                                                      {"GetPasswordFacilities", "0"},
                                                      {"TestPin", "1"},
                                                      {"ModelValueA", "2"},
                                                      {"GetBestCharSet", "3"},
                                                      {"IsUnicodeCapable", "1"},
                                                      {"GetEMSAbility", "2"}}),
      Row<GSMInfo_Zentax>("GSMInfo_Zentax", {{"NeedsRadioOnCheck", "1"}, {"GetDefaultSpeed", "115200"}, {"SupportsHandsFree", "1"}}),
      Row<GSMInfo_ZentaxMeldrixUMTS>("GSMInfo_ZentaxMeldrixUMTS", {{"SupportsAutoBaud", "0"},
                                                                  {"NeedsRadioOnCheck", "1"},
                                                                  {"IsDataCard", "1"},
                                                                  {"ModelFlagA", "1"},
                                                                  {"GetMaxSpeed", "115200"},
                                                                  {"GetDefaultSpeed", "115200"}}),
      Row<GSMInfo_Novatel>("GSMInfo_Novatel",
                           {{"SupportsAutoBaud", "1"}, {"GetMaxSpeed", "57600"}, {"GetDefaultSpeed", "57600"}, {"SupportsHandsFree", "1"}}),
      Row<GSMInfo_NovatelU530>("GSMInfo_NovatelU530", {{"SupportsAutoBaud", "0"},
                                                      {"IsDataCard", "1"},
                                                      {"ModelFlagA", "1"},
                                                      {"GetMaxSpeed", "115200"},
                                                      {"GetDefaultSpeed", "115200"}}),
      Row<GSMInfo_NovatelU630>("GSMInfo_NovatelU630", {{"SupportsAutoBaud", "0"},
                                                      {"NeedsRadioOnCheck", "1"},
                                                      {"IsDataCard", "1"},
                                                      {"ModelFlagA", "1"},
                                                      {"GetMaxSpeed", "115200"},
                                                      {"GetDefaultSpeed", "115200"}}),
      Row<GSMInfo_MotorolaL>("GSMInfo_MotorolaL", with(noAutoBaud57600, {{"IsSpeedSupported(115200)", "0"},
                                                                         {"SupportsVoiceCalls", "0"},
                                                                         {"TestPin", "2"}})),
      Row<GSMInfo_MOTOROLAV300>("GSMInfo_MOTOROLAV300", with(noAutoBaud57600, {{"IsSpeedSupported(115200)", "0"},
                                                                               {"SupportsVoiceCalls", "0"},
                                                                               {"TestPin", "2"},
                                                                               {"GetEMSAbility", "2"}})),
      Row<GSMInfo_MOTOROLAA835>("GSMInfo_MOTOROLAA835", {{"GetEMSAbility", "2"}}),
      Row<GSMInfo_TRIUM>("GSMInfo_TRIUM", {{"GetDefaultSpeed", "115200"}}),
      Row<GSMInfo_PANASONICGD67>("GSMInfo_PANASONICGD67", {}, 'L'),
      Row<GSMInfo_FISIO825>("GSMInfo_FISIO825", {}),
      Row<GSMInfo_LEGEND>("GSMInfo_LEGEND", {}),
      Row<GSMInfo_Voxson>("GSMInfo_Voxson", {{"SupportsAutoBaud", "0"},
                                            {"GetMaxSpeed", "115200"},
                                            {"GetDefaultSpeed", "115200"},
                                            {"GetTapiModemName", "Mobile 33600 Gallowin"}}),
      Row<GSMInfo_TOSHIBATS21i>("GSMInfo_TOSHIBATS21i",
                                {{"SupportsAutoBaud", "0"}, {"GetMaxSpeed", "19200"}, {"GetTapiModemName", "Mobile 19200 NoFlowCtrl"}}),
      Row<GSMInfo_SHARP>("GSMInfo_SHARP", {}),
      Row<GSMInfo_Mobicom>("GSMInfo_Mobicom", {{"TestPin", "2"}, {"GetBestCharSet", "2"}}),
      Row<GSMInfo_Samsung>("GSMInfo_Samsung",
                           {{"IsGprsAttached", "0"}, {"SupportsCallProgress", "0"}, {"TestPin", "2"}, {"GetEMSAbility", "1"}}),
      Row<GSMInfo_SamsungD500>("GSMInfo_SamsungD500",
                               {{"SupportsCallProgress", "0"}, {"GetPasswordFacilities", "0"}, {"GetWriteDelay", "3000"}}),
      Row<GSMInfo_DBTel>("GSMInfo_DBTel", {{"GetDefaultSpeed", "115200"}}),
      Row<GSMInfo_Capitel>("GSMInfo_Capitel", {{"SupportsAutoBaud", "0"},
                                              {"GetMaxSpeed", "115200"},
                                              {"GetDefaultSpeed", "115200"},
                                              {"GetBestCharSet", "2"},
                                              {"GetTapiModemName", "Mobile 115200 NoFlowCtrl"}}),
      Row<CGSMInfo_Capitel_PCMCIA>("CGSMInfo_Capitel_PCMCIA", {{"SupportsAutoBaud", "0"},
                                                              {"NeedsRadioOnCheck", "1"},
                                                              {"IsDataCard", "1"},
                                                              {"GetMaxSpeed", "115200"},
                                                              {"GetDefaultSpeed", "115200"},
                                                              {"ModelFlagB", "0"},
                                                              {"GetTapiModemName", "Mobile 115200"}}),
      Row<GSMInfo_LGU8150>("GSMInfo_LGU8150", {{"TestPin", "2"}}),
      // Without the Unicode preference the standard phone's best set is GSM.
      Row<GSMInfo_LG_F2400>("GSMInfo_LG_F2400", {{"GetPasswordFacilities", "0"}, {"GetBestCharSet", "0"}, {"IsUnicodeCapable", "0"}}),
      Row<GSMInfo_LPGPRS160C>("GSMInfo_LPGPRS160C",
                              {{"NeedsRadioOnCheck", "1"}, {"GetMaxSpeed", "56000"}, {"GetDefaultSpeed", "56000"}}),
      Row<CGSMInfo_MORLAKL3>("CGSMInfo_MORLAKL3", {{"SupportsAutoBaud", "0"}, {"GetDefaultSpeed", "0"}}),
      Row<CGSMInfo_NOKIA12EDGE>("CGSMInfo_NOKIA12EDGE", {{"IsDataCard", "1"}, {"ModelFlagA", "1"}, {"SupportsIncomingCalls", "1"}}),
  };
}

// Supplies the simulated lines, tied to the log of the base fixture. The parts built in the tests
// hold a pointer to the line's serial port, so a test declares its line before its parts: locals
// are destroyed in reverse order, and the port then outlives its users.
class InfoModelsTest : public modeltest::ModelFixture {
 protected:
  // Without arguments this gives the standard phone with the quiet settings. The namespace in
  // front of the inner call is needed, since the plain name would find this member again and
  // recurse.
  std::unique_ptr<modeltest::Line> NewLine(const nuvtest::PhoneState& state = {},
                                           const nuvtest::PhoneSettings& settings = QuietPhone()) {
    return modeltest::NewLine(log(), state, settings);
  }
  // A line that follows a written dialogue instead of a phone model: "> " is a command expected
  // from the program, "< " the reply to it, and "<+" with a number a reply that comes later. The
  // entries are used up in order, so the calls of a test must match the script one for one.
  std::unique_ptr<modeltest::Line> ScriptLine(std::string_view dialogue) { return modeltest::ScriptLine(log(), dialogue); }
};

// One line serves all rows, which is possible because the constructors send nothing; the last
// check confirms that for the whole table at once.
TEST_F(InfoModelsTest, EachClassTracesItsBasesFirstAndItsOwnNameLast) {
  auto line = NewLine();
  for (const ModelRow& row : ModelRows()) {
    // The trace keeps growing from row to row. Remembering its length here limits the comparison
    // to the lines this row's construction adds.
    const std::size_t before = trace().Lines().size();
    { auto part = row.make(&line->serial); }
    std::vector<std::string> expected;
    // Builds lines of the form level, space, name. Only the class's own name takes the row's
    // level: the PANASONICGD67 row expects "D GSMInfo_Generic" and then "L GSMInfo_PANASONICGD67".
    for (const std::string& name : row.traced) expected.push_back(std::string(1, name == row.name ? row.level : 'D') + " " + name);
    EXPECT_EQ(Instantiations(before), expected) << row.name;
  }
  EXPECT_EQ(line->host.Text(), "") << "building a part never talks to the phone";
}

// Takes the generic part's answers on the same line as the yardstick, overlays each row's
// differences and compares the full set. A model that starts to answer otherwise in an operation
// its row does not mention is therefore caught as well.
TEST_F(InfoModelsTest, EachClassAnswersOtherwiseOnlyWhereItsFamilyDiffers) {
  auto line = NewLine();
  Answers generic;
  {
    CGSMInfo_Generic info(&line->serial);
    generic = ConstantAnswers(info);
  }
  // Pins two answers that depend on the phone rather than on the class. If the standard phone's
  // speed list or character sets changed, the table would be measured against another yardstick,
  // so the test stops here instead of reporting many misleading rows.
  ASSERT_EQ(generic["GetMaxSpeed"], "115200");
  ASSERT_EQ(generic["GetBestCharSet"], "2");
  for (const ModelRow& row : ModelRows()) {
    auto part = row.make(&line->serial);
    // Starts from the generic answers and replaces the row's own. For ALCATEL500 that changes
    // TestPin to "1" and GetPasswordFacilities to "0", and leaves the other twenty as the generic
    // part gave them.
    Answers expected = generic;
    for (const auto& [op, value] : row.differs) expected[op] = value;
    const Answers got = ConstantAnswers(*part);
    // The lookup uses at() on purpose: an operation name in differs that ConstantAnswers does not
    // produce has been added to expected above, and at() then throws, so a misspelled name fails
    // the test instead of passing unseen.
    for (const auto& [op, value] : expected) EXPECT_EQ(got.at(op), value) << row.name << "::" << op;
  }
}


// --- identity ------------------------------------------------------------------

// The phones another maker sells under the MARVO name are known by their
// serial numbers: maker, model and revision are rewritten.
TEST_F(InfoModelsTest, MarvoPhonesOfTheOtherMakerAreKnownBySerialNumber) {
  // The serial number is the input, the last three strings are the identity the class must report
  // for it.
  struct Case {
    Maker make;
    std::string serial;
    std::string maker, model, revision;
  };
  // The same serial number can lead to different models: the one starting 355824 gives WGM-1898A
  // in the second family, while the sixth family keeps the phone's own MT-250 and still rewrites
  // maker and revision. The last row has a serial number that no rule claims, so all three answers
  // stay as the phone gave them.
  const Case cases[] = {
      {MakeOf<GSMInfo_MARVO_M01>(), "352688001234567", "WONU", "WGM-1898A", "WONU_R2.1"},
      {MakeOf<GSMInfo_MARVO_M02>(), "355824001234567", "WONU", "WGM-1898A", "WONU_R2.1"},
      {MakeOf<GSMInfo_MARVO_M04>(), "351401881234567", "WONU", "WGM-1895", "WONU_R2.1"},
      {MakeOf<GSMInfo_MARVO_M05>(), "353575001234567", "WONU", "WGM-1893C", "WONU_R2.1"},
      {MakeOf<GSMInfo_MARVO_M05>(), "354708001234567", "WONU", "WGM-1893S", "WONU_R2.1"},
      // The sixth family knows fewer models.
      {MakeOf<GSMInfo_MARVO_M06>(), "355824001234567", "WONU", "MT-250", "WONU_R2.1"},
      {MakeOf<GSMInfo_MARVO_M06>(), "352688001234567", "WONU", "WGM-1898A", "WONU_R2.1"},
      {MakeOf<GSMInfo_MARVO_M01>(), "351234567890125", "MARVO", "MT-250", "MARVO_R2.1"},
  };
  for (const Case& c : cases) {
    // A fresh phone, line and part for each case, with nothing but the serial number changing in
    // the phone's state. A different answer can then come only from the serial number or from the
    // class.
    nuvtest::PhoneState state;
    state.identity.manufacturer = "MARVO";
    state.identity.model = "MT-250";
    state.identity.revision = "MARVO_R2.1";
    state.identity.serialNumber = c.serial;
    auto line = NewLine(state);
    auto info = c.make(&line->serial);
    EXPECT_EQ(info->GetManufacturer(), c.maker) << c.serial;
    EXPECT_EQ(info->GetModel(), c.model) << c.serial;
    // In the revision only the maker's name is exchanged: "MARVO_R2.1" becomes "WONU_R2.1", with
    // the version behind it untouched.
    EXPECT_EQ(info->GetRevision(), c.revision) << c.serial;
  }
}

// Several parts take turns on one line and the command counts add up over the whole test, so the
// order of the blocks matters: a count is valid only for what has been sent up to that point.
TEST_F(InfoModelsTest, IdentityVariants) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "WAVECOM MODEM";
  state.identity.revision = "V 5.22\n06-09-02\nNHM-7";
  state.identity.serialNumber = "359876543210987";
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.compactInfoLines = true;  // the revision's lines one below the other
  auto line = NewLine(state, settings);
  // The module asks on every call and normalises its maker's name.
  GSMInfo_WaveCom wavecom(&line->serial);
  EXPECT_EQ(wavecom.GetManufacturer(), "WAVECOM");
  EXPECT_EQ(wavecom.GetManufacturer(), "WAVECOM");
  // Two calls and two commands show that this class keeps no maker's name, unlike the revision of
  // the next part. The change of serial number below relies on it.
  EXPECT_EQ(line->host.Count("AT+CGMI"), 2u);
  // Changes the running phone behind the part's back. Since the maker is asked anew and judged
  // with the serial number, the next call on the same object already gives "COM ONE" for an
  // unchanged maker's text.
  line->phone.WithState([](nuvtest::PhoneState& s) { s.identity.serialNumber = "350123456701234"; });
  EXPECT_EQ(wavecom.GetManufacturer(), "COM ONE");
  // The revision of several lines becomes one line, kept.
  GSMInfo_NOKIA8310 nokia(&line->serial);
  // Each line break of the three-line revision turns into one space.
  EXPECT_EQ(nokia.GetRevision(), "V 5.22 06-09-02 NHM-7");
  // The CDMA card has only the short identity commands.
  GSMInfo_WavecomCDMA cdma(&line->serial);
  EXPECT_EQ(cdma.GetManufacturer(), "WAVECOM MODEM");
  // The earlier AT+CGMI commands do not disturb this count, as "AT+GMI" is not contained in
  // "AT+CGMI".
  EXPECT_EQ(line->host.Count("AT+GMI"), 1u);
  // The UMTS card's revision: one line read under a long time-out, which is
  // put back afterwards.
  line->phone.WithState([](nuvtest::PhoneState& s) { s.identity.revision = "1.0.5"; });
  GSMInfo_NovatelU530 novatel(&line->serial);
  EXPECT_EQ(novatel.GetRevision(), "1.0.5");
  // SetReadTimeout hands back the value it replaces, so setting 3000 and receiving 3000 shows that
  // the long time-out used for the revision is no longer in force.
  EXPECT_EQ(line->serial.SetReadTimeout(3000), 3000);
}

TEST_F(InfoModelsTest, TheCdmaFirmwareTestReadsTheRevision) {
  // Firmware 0 needs the WISMOQ name and a version from 7.4 with the letter g, in either case and
  // with further digits allowed, as in "wismoq v7.42g3". Another letter ("7.4a"), another name or
  // a name with no version gives 1.
  const std::pair<std::string, int> cases[] = {
      {"WISMOQ 7.4G", 0}, {"wismoq v7.42g3", 0}, {"WISMOQ 7.4a", 1}, {"X50 1.0", 1}, {"WISMOQ", 1}};
  for (const auto& [revision, firmware] : cases) {
    nuvtest::PhoneState state;
    state.identity.revision = revision;
    auto line = NewLine(state);
    GSMInfo_WavecomCDMA cdma(&line->serial);
    EXPECT_EQ(cdma.CheckFirmware(), firmware) << revision;
    // TestPin follows from the firmware test: 1 for firmware 1, otherwise 2. The standard phone's
    // revision falls under firmware 1, which is why the table of constant answers lists "1" for
    // this class.
    EXPECT_EQ(cdma.TestPin(), firmware == 1 ? 1 : 2) << revision;
  }
}

// Covers both outcomes, since a failure must be remembered just like a version: a phone that does
// not know the command is not asked a second time either.
TEST_F(InfoModelsTest, TheObjectStoreVersionIsAskedOnce) {
  struct Case {
    bool answers;
    int first, later;
    float version;
  };
  for (const Case& c : {Case{true, 1, 1, 1.5F}, Case{false, 2, 2, -1.0F}}) {
    auto line = NewLine();
    if (c.answers) {
      // Teaches the phone a maker's command together with its reply. In the other case this step
      // is left out, the standard phone does not know the command, and the part reports result 2
      // with version -1.
      line->phone.AddFamily(std::make_unique<MakerCommands>(std::map<std::string, std::vector<std::string>>{{"+KPSV?", {"+KPSV: 1.5"}}}));
    }
    GSMInfo_MARVO_M05 marvo(&line->serial);
    float version = 0.0F;
    EXPECT_EQ(marvo.GetObjectStoreVersion(&version), c.first);
    EXPECT_FLOAT_EQ(version, c.version);
    // Cleared so that the second call has to write the kept value itself; otherwise the number
    // left from the first call would satisfy the check.
    version = 0.0F;
    EXPECT_EQ(marvo.GetObjectStoreVersion(&version), c.later);
    EXPECT_FLOAT_EQ(version, c.version);
    // Checked after both calls, so one command in total means that the second answer came from the
    // part's memory.
    EXPECT_EQ(line->host.Count("AT+KPSV?"), 1u);
  }
}

// --- port rules ----------------------------------------------------------------------

class PortRuleTest : public InfoModelsTest {
 protected:
  // Writes a device record that assigns a port name to a piece of hardware. Writing again to the
  // same key and value replaces the port, which the tests use to move a device. The ASSERT checks
  // leave only this function when they fail; the calling test goes on.
  static void Record(std::string_view key, std::string_view valueName, std::string_view port) {
    plat::RegKey k = plat::RegKey::Create(plat::HKeyLocalMachine, key);
    ASSERT_TRUE(k);
    ASSERT_EQ(k.SetString(valueName, port), plat::err::Success);
  }
};

// Walks through three states of the registry: no record, a record for another port, and one for
// the port of the line. Only the last one changes the identity.
TEST_F(PortRuleTest, CardsAreKnownByThePortTheirRecordNames) {
  const std::string card091C = "SYSTEM\\CurrentControlSet\\Enum\\PCMCIA\\CF_CARD-GENERIC-091C\\1\\Device Parameters";
  {
    auto line = NewLine();
    CGSMInfo_NOKIA12EDGE card(&line->serial);
    EXPECT_EQ(card.GetManufacturer(), "Velmoran") << "no record: the phone's own answer";
    Record(card091C, "PORTNAME", "COM3");
    // This same object first answers with the phone's model and, once the record names its port,
    // with the card's. The record is thus looked up on every call and takes precedence over what
    // the phone said before. The lower-case "com7" also shows that port names are compared without
    // regard to case.
    CGSMInfo_NOKIA12EDGE other(&line->serial);
    EXPECT_EQ(other.GetModel(), "VX-1") << "a record of another port";
    Record(card091C, "PORTNAME", "com7");
    EXPECT_EQ(other.GetManufacturer(), "EDGE Modem");
    EXPECT_EQ(other.GetModel(), "PCMCIA Card 100N");
    // The record that made the EDGE card known also applies here, but each class puts its own
    // maker and model on it.
    GSMInfo_WavecomCDMA cdma(&line->serial);
    EXPECT_EQ(cdma.GetManufacturer(), "CDMA Modem");
    EXPECT_EQ(cdma.GetModel(), "PCMCIA Card");
  }
  // The older form of the record.
  Record("Enum\\PCMCIA\\CF_CARD-GENERIC-A569\\0", "PORTNAME", "COM7");
  // A new line, so that the count of AT+CBC below starts from zero. The registry records written
  // above are still in place.
  auto line = NewLine();
  GSMInfo_KaldrunRB3 rb3(&line->serial);
  EXPECT_EQ(rb3.GetManufacturer(), "EDGE Modem");
  EXPECT_EQ(rb3.GetModel(), "PCMCIA Card");
  EXPECT_EQ(rb3.IsDataCard(), 1);
  int level = 0;
  // Success with level -1 says that there is no battery value to show for a card. The rule is
  // applied before anything is sent, hence no AT+CBC on the line.
  EXPECT_EQ(rb3.GetBatteryLevel(&level), 1);
  EXPECT_EQ(level, -1);
  EXPECT_EQ(line->host.Count("AT+CBC"), 0u);
}

TEST_F(PortRuleTest, UsbAdaptersAndModules) {
  Record("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_067B&PID_2303\\5&308a5c96&0&1\\Device Parameters", "PORTNAME", "COM7");
  auto line = NewLine();
  GSMInfo_WavecomCDMA cdma(&line->serial);
  EXPECT_EQ(cdma.GetModel(), "USB");
  // Of the module records only the first that has a port name counts.
  Record("SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+12345678A\\0000\\Device Parameters", "PortName", "COM7");
  GSMInfo_KaldrunRB1 rb1(&line->serial);
  GSMInfo_KaldrunRB2 rb2(&line->serial);
  EXPECT_EQ(rb1.GetManufacturer(), "DUNMOR");
  // Closes the circle: the maker and model that the port rule makes up must lead the class
  // selection back to the class that produced them. Both modules share one record, so the model
  // text is what tells RB1 and RB2 apart.
  EXPECT_EQ(SelectModelClass(rb1.GetManufacturer(), rb1.GetModel()), ModelClass::KALDRUN_RB1);
  EXPECT_EQ(SelectModelClass(rb2.GetManufacturer(), rb2.GetModel()), ModelClass::KALDRUN_RB2);
  // The first module record now names COM9, and a second record for COM7 follows. The first one
  // already has a port name, so the search ends there without a match, and the phone's own maker
  // "Velmoran" is reported although COM7 is recorded further on.
  Record("SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+12345678A\\0000\\Device Parameters", "PortName", "COM9");
  Record("SYSTEM\\Enum\\FTDIBUS\\VID_0403+PID_6001+12345678A\\0000\\PortName", "PORTNAME", "COM7");
  EXPECT_EQ(rb1.GetManufacturer(), "Velmoran");
}

// --- readiness -------------------------------------------------------------------------

// A phone without a SIM never becomes ready: every loop ends after its
// bound, on the platform clock.
TEST_F(InfoModelsTest, ReadinessLoopsAreBounded) {
  // sends is the exact number of times the command must go out, elapsedMs the sum of the pauses
  // between them alone, and result what the loop returns once it gives up.
  struct Case {
    Maker make;
    std::string_view name;
    std::string_view command;
    std::size_t sends;
    std::uint64_t elapsedMs;
    int result;
  };
  // Most loops ask first and pause only between tries, so there is one pause fewer than there are
  // sends: T39 sends 51 times with 50 pauses of 250 ms, 12500 ms together. T18 asks once without
  // waiting, and M02 asks 30 times with no pause of its own. Giving up yields 0 in some families
  // and 2 in others, so callers cannot read 0 as proof of a ready SIM.
  const Case cases[] = {
      {MakeOf<GSMInfo_ERICSSONT39>(), "T39", "AT+CPBW=?", 51, 50 * 250, 0},
      {MakeOf<GSMInfo_ERICSSONP800>(), "P800", "AT+CPBW=?", 51, 50 * 250, 0},
      {MakeOf<GSMInfo_Kaldrun>(), "Kaldrun", "AT+CPBW=?", 51, 50 * 250, 0},
      {MakeOf<GSMInfo_MARVO_M05>(), "M05", "AT+CPBW=?", 51, 50 * 250, 0},
      {MakeOf<GSMInfo_ALCATEL500>(), "Alcatel", "AT+CPBW=?", 51, 50 * 100, 0},
      {MakeOf<GSMInfo_EricssonT18>(), "T18", "AT+CPBW=?", 1, 0, 0},
      {MakeOf<GSMInfo_KaldrunRB3>(), "RB3", "AT+CPMS=\"SM\"", 101, 100 * 500, 0},
      {MakeOf<CGSMInfo_Capitel_PCMCIA>(), "Capitel card", "AT+CPMS=\"SM\"", 51, 50 * 1000, 0},
      {MakeOf<CGSMInfo_NOKIA12EDGE>(), "EDGE card", "AT+CPBS?", 51, 50 * 1000, 0},
      {MakeOf<GSMInfo_WaveCom>(), "Wavecom", "AT+CPBS=\"SM\"", 201, 200 * 200, 2},
      {MakeOf<GSMInfo_NovatelU630>(), "U630", "AT+CPBS=\"SM\"", 201, 200 * 200, 2},
      {MakeOf<GSMInfo_MARVO_M02>(), "M02", "AT+CPIN?", 30, 0, 2},
  };
  nuvtest::PhoneState state;
  state.sim.state = nuvtest::SimState::Missing;
  for (const Case& c : cases) {
    auto line = NewLine(state);
    auto info = c.make(&line->serial);
    // Started after the line and the part exist, so that only the loop itself is measured.
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(info->WaitSimReady(), c.result) << c.name;
    // The carriage return is part of the search text, so only the complete command counts and not
    // a longer one that starts alike.
    EXPECT_EQ(line->host.Count(std::string(c.command) + "\r"), c.sends) << c.name;
    // The pauses, and what the exchanges themselves take on the line.
    EXPECT_GE(watch.ElapsedMs(), c.elapsedMs) << c.name;
    // Allows up to 100 ms for each exchange and one such portion more. For T39 this is 12500 + 100
    // * 52, so the loop must end before 17700 ms.
    EXPECT_LT(watch.ElapsedMs(), c.elapsedMs + 100 * (c.sends + 1)) << c.name;
  }
}

// The counterpart of the bounded loops: here the SIM does become ready. Since several loops return
// 0 even after giving up, the result alone proves little, and the time and the number of commands
// carry the check.
TEST_F(InfoModelsTest, ReadinessEndsAsSoonAsTheSimAnswers) {
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.simBusyMs = 3000;
  auto line = NewLine({}, settings);
  GSMInfo_TRIUM trium(&line->serial);
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(trium.WaitSimReady(), 0);
  EXPECT_GE(watch.ElapsedMs(), 3000u);
  // With pauses of 250 ms the first try after the busy time comes at most one pause late; the
  // second pause in the bound leaves room for the exchanges.
  EXPECT_LT(watch.ElapsedMs(), 3000u + 2 * 250);
  EXPECT_LT(line->host.Count("AT+CPBW=?"), 51u);
}

TEST_F(InfoModelsTest, WaitingForTheNetworkStopsAtTheFirstLevel) {
  // In the answer to AT+CSQ 99 means that the signal is not known, so the part goes on reading
  // until its bound of 40. With 20 the first reading is enough.
  for (const auto& [rssi, readings] : {std::pair{99, 40u}, std::pair{20, 1u}}) {
    nuvtest::PhoneState state;
    state.network.signal = rssi;
    auto line = NewLine(state);
    GSMInfo_ERICSSONGC7x card(&line->serial);
    nuvtest::VirtualStopwatch watch;
    // The result is 0 both with a signal and without one; only the number of readings tells the
    // two runs apart.
    EXPECT_EQ(card.WaitForNetwork(), 0);
    EXPECT_EQ(line->host.Count("AT+CSQ\r"), readings) << rssi;
    // Even the single successful reading costs a full 250 ms. The window is 10000 to 14000 ms for
    // 40 readings and 250 to 350 ms for one.
    EXPECT_GE(watch.ElapsedMs(), readings * 250u) << rssi;
    EXPECT_LT(watch.ElapsedMs(), readings * 350u) << rssi;
  }
}

// --- PIN state -------------------------------------------------------------------------

TEST_F(InfoModelsTest, PinStateVariants) {
  nuvtest::PhoneSettings busy = QuietPhone();
  // Two seconds lie below the four-second pause of the second block, so one repetition is enough
  // there, while the first block has to ask several times.
  busy.quirks.simBusyMs = 2000;
  {
    // Asked again while the SIM is busy (at most 51 times). The SIM's busy
    // time runs from the phone's start, and so does the watch.
    nuvtest::VirtualStopwatch watch;
    // Built after the watch is started: the other way round, part of the busy time would already
    // have passed unmeasured and the lower bound of 2000 ms could fail.
    auto line = NewLine({}, busy);
    GSMInfo_KaldrunRB1 module(&line->serial);
    EXPECT_EQ(module.GetPinState(), info::kSimReady);
    EXPECT_GE(watch.ElapsedMs(), 2000u);
    EXPECT_GT(line->host.Count("AT+CPIN?"), 1u);
  }
  {
    // One more try after four seconds.
    auto line = NewLine({}, busy);
    GSMInfo_Novatel card(&line->serial);
    // Here the watch may start after the phone, because it measures the class's own fixed pause
    // and not the busy time of the SIM.
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(card.GetPinState(), info::kSimReady);
    EXPECT_GE(watch.ElapsedMs(), 4000u);
    EXPECT_LT(watch.ElapsedMs(), 4200u);
    // Exactly two: the try that met the busy SIM and the one after the pause.
    EXPECT_EQ(line->host.Count("AT+CPIN?"), 2u);
  }
  nuvtest::PhoneState locked;
  locked.sim.state = nuvtest::SimState::PinNeeded;
  auto line = NewLine(locked);
  EXPECT_EQ(GSMInfo_WaveCom(&line->serial).GetPinState(), info::kSimPin);
  // A state text wins over the OK behind it.
  EXPECT_EQ(GSMInfo_LPGPRS160C(&line->serial).GetPinState(), info::kSimPin);
}

// The first two exchanges belong to the CDMA card, the third to the LPGPRS160C and the last to the
// CDMA card again; a command too many or too few puts the script out of step.
TEST_F(InfoModelsTest, PinStateOfTheCdmaCardAndOfACardThatAnswersOkAlone) {
  auto line = ScriptLine(
      "> AT+CPIN?\n< \\r\\n+CPIN: UIM PUK2\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CPIN?\n< \\r\\n+CPIN: UIM PIN\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CPIN?\n< \\r\\nOK\\r\\n\n"
      "> AT+CPIN=1234\n< \\r\\nOK\\r\\n\n<+300 \\r\\n+WIND: 8\\r\\n\n");
  GSMInfo_WavecomCDMA cdma(&line->serial);
  // The card says UIM where others say SIM, and its texts map to the same states. PUK2 must be
  // told from the shorter PUK at the start of the same text.
  EXPECT_EQ(cdma.GetPinState(), info::kSimPuk2);
  EXPECT_EQ(cdma.GetPinState(), info::kSimPin);
  EXPECT_EQ(GSMInfo_LPGPRS160C(&line->serial).GetPinState(), info::kSimReady);
  // Codes go unquoted to this card: anything but digits is refused unsent.
  EXPECT_EQ(cdma.EnterPin("12\"4", ""), 0);
  // The accepted code goes out as bare digits. The script then delivers the OK and, somewhat
  // later, the unsolicited "+WIND: 8".
  EXPECT_EQ(cdma.EnterPin("1234", ""), 1);
  EXPECT_TRUE(line->sim().ScriptFinished()) << line->sim().ScriptReport();
}

// --- battery, signal, operators ------------------------------------------------------------

TEST_F(InfoModelsTest, BatteryAndSignalFromTheIndicators) {
  nuvtest::PhoneState state;
  state.network.charge = 50;
  state.network.signal = 10;
  auto line = NewLine(state);
  GSMInfo_MARVO_M04 marvo(&line->serial);
  CGSMInfo_Generic generic(&line->serial);
  int level = 0, service = 0;
  EXPECT_EQ(marvo.GetBatteryLevel(&level), 1);
  // The indicator has only five steps, so the charge of 50 comes down to step 2, and 2 * 100 / 5
  // gives 40. The generic part on the next lines keeps the finer 50.
  EXPECT_EQ(level, 40) << "battery indicator 2 of 5";
  EXPECT_EQ(generic.GetBatteryLevel(&level), 1);
  EXPECT_EQ(level, 50);
  EXPECT_EQ(marvo.GetSignal(&level, &service), 1);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(service, 1);
  EXPECT_EQ(generic.GetSignal(&level, &service), 1);
  EXPECT_EQ(level, 3);
  // Only the registration changes, and with it the service value drops to 0; the call itself still
  // succeeds.
  line->phone.WithState([](nuvtest::PhoneState& s) { s.network.registration = 0; });
  EXPECT_EQ(marvo.GetSignal(&level, &service), 1);
  EXPECT_EQ(service, 0);
  GSMInfo_Capitel capitel(&line->serial);
  EXPECT_EQ(capitel.GetSignal(&level, &service), 1);
  EXPECT_EQ(level, 3);
}

TEST_F(InfoModelsTest, OperatorListsOfTheFamilies) {
  // groupsOnLines decides whether the phone puts each operator group on a line of its own, records
  // how many entries the class must deliver from the same three operators.
  struct Case {
    Maker make;
    std::string_view name;
    bool groupsOnLines;
    int records;
    int functionality = 1;  // 0: radio off, the list refused with "+CME ERROR: 30"
  };
  // With the groups on separate lines the generic part gets one entry, the 6100 two and the QX3
  // all three, and the QX3 also copes with a single line. The V300 delivers none, with the same
  // result as a refused list.
  const Case cases[] = {
      {MakeOf<CGSMInfo_Generic>(), "generic", true, 1},
      {MakeOf<GSMInfo_NOKIA6100>(), "6100", true, 2},
      {MakeOf<CGSMInfo_KALDRUNQX3>(), "QX3", true, 3},
      {MakeOf<CGSMInfo_KALDRUNQX3>(), "QX3 one line", false, 3},
      {MakeOf<GSMInfo_MOTOROLAV300>(), "V300", false, 0},
      // A refusal is no list, not an empty one.
      {MakeOf<CGSMInfo_Generic>(), "generic, refused", true, 0, 0},
      {MakeOf<CGSMInfo_KALDRUNQX3>(), "QX3, refused", true, 0, 0},
  };
  nuvtest::PhoneState state;
  state.network.operators = {{"Velnet Mobile", "Velnet", "26201", 2}, {"Orvant", "Orvant", "26202", 1}, {"Trelis", "Trelis", "26203", 3}};
  for (const Case& c : cases) {
    nuvtest::PhoneSettings settings = QuietPhone();
    settings.quirks.operatorGroupsOnLines = c.groupsOnLines;
    // The state object is reused by all cases, so this must be set every time, or a radio switched
    // off by one case would stay off for the next.
    state.network.functionality = c.functionality;
    auto line = NewLine(state, settings);
    auto info = c.make(&line->serial);
    std::vector<OperatorEntry> records;
    // Goes in as the most records wanted and comes back as the number delivered, so it has to be
    // set anew before each call.
    int count = 10;
    // Result 1 goes with at least one record and 2 with none, whether the class gives no list or
    // the phone refused it. In both latter cases count is set to 0.
    EXPECT_EQ(info->ListOperators(&records, &count), c.records ? 1 : 2) << c.name;
    EXPECT_EQ(count, c.records) << c.name;
    // Stops the test on a wrong size, since the element access below would otherwise read outside
    // the vector.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(c.records)) << c.name;
    if (!records.empty()) {
      EXPECT_EQ(records[0].numeric, "26201") << c.name;
    }
  }
}

TEST_F(InfoModelsTest, OperatorAnswersOfTheEricssonAndNovatelFamilies) {
  // The three replies are laid out for the three classes in turn: two +COPS: lines in one answer,
  // an entry with an empty field followed by the mode and format lists, and a second +COPS: line
  // that arrives only after a pause.
  auto line = ScriptLine(
      "> AT+COPS=?\n< \\r\\n+COPS: (2,\"Velnet\",\"VN\",\"26201\")\\r\\n+COPS: (1,\"Orvant\",\"OR\",\"26202\")\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+COPS=?\n< \\r\\n+COPS: (2,,\"Velnet\",\"26201\"),,(0-4),(0-2)\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+COPS=?\n< \\r\\n+COPS: (2,\"Velnet\",\"VN\",\"26201\")\\r\\n\n<+500 +COPS: (1,\"Orvant\",\"OR\",\"26202\")\\r\\n\\r\\nOK\\r\\n\n");
  std::vector<OperatorEntry> records;
  int count = 10;
  EXPECT_EQ(GSMInfo_EricssonT18(&line->serial).ListOperators(&records, &count), 1);
  ASSERT_EQ(count, 2) << "a list behind every colon";
  EXPECT_EQ(records[1].longName, "Orvant");
  count = 10;
  EXPECT_EQ(GSMInfo_ERICSSONGC7x(&line->serial).ListOperators(&records, &count), 1);
  // The trailing groups (0-4) and (0-2) are ranges and not operators, so they must not be counted.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(records[0].longName, "Velnet") << "the doubled comma dropped";
  count = 10;
  EXPECT_EQ(GSMInfo_NovatelU530(&line->serial).ListOperators(&records, &count), 1);
  EXPECT_EQ(count, 2) << "the second +COPS: read after a pause";
  EXPECT_TRUE(line->sim().ScriptFinished()) << line->sim().ScriptReport();
}

TEST_F(InfoModelsTest, OperatorSelectionAndNameVariants) {
  nuvtest::PhoneSettings settings = QuietPhone();
  // Makes the phone put two characters in front of its operator name, which gives the Zentax class
  // something to strip.
  settings.quirks.operatorNamePrefix = "xx";
  auto line = NewLine({}, settings);
  std::string name;
  EXPECT_EQ(GSMInfo_Zentax(&line->serial).GetOperator(&name, 32), 1);
  EXPECT_EQ(name, "Velnet Mobile") << "the card's two leading characters dropped";
  EXPECT_EQ(GSMInfo_WavecomCDMA(&line->serial).GetOperator(&name, 32), 1);
  // The CDMA card reports success with a single space instead of the name, so callers receive a
  // non-empty text that shows nothing.
  EXPECT_EQ(name, " ");
  OperatorEntry entry;
  entry.status = 1;
  entry.longName = "Orvant";
  entry.numeric = "26202";
  EXPECT_EQ(GSMInfo_ERICSSONT610(&line->serial).SelectOperator(entry, 1), 1);
  // The fields are mode 1, the value passed in, and format 0, which marks a long name. With the
  // carriage return in the search text a command with a further field would not count.
  EXPECT_EQ(line->host.Count("AT+COPS=1,0,\"Orvant\"\r"), 1u) << "the long name, never the code";
}

// --- constants that send nothing, flow control, speeds --------------------------------------

TEST_F(InfoModelsTest, ReplacementsThatAnswerWithoutAskingThePhone) {
  auto line = NewLine();
  std::uint32_t speed = 115200;
  plat::SystemTime time;
  int zone = 0;
  // Each call is reduced to 0 when it behaves as expected: the expected result is subtracted, and
  // level + 1 is added where the level must be -1. For the Samsung signal, result 2 with level -1
  // gives 2 - 2 + (-1 + 1) = 0. This lets functions with different results share one loop.
  const std::pair<std::string_view, std::function<int()>> cases[] = {
      {"Samsung GetClock", [&] { return GSMInfo_Samsung(&line->serial).GetClock(&time, &zone); }},
      {"Samsung SetClock", [&] { return GSMInfo_Samsung(&line->serial).SetClock(nullptr, 9999) - 2; }},
      {"Samsung GetSignal", [&] { int l = 0, s = 0; return GSMInfo_Samsung(&line->serial).GetSignal(&l, &s) - 2 + (l + 1); }},
      {"Motorola SetClock", [&] { return GSMInfo_MotorolaL(&line->serial).SetClock(nullptr, 9999) - 1; }},
      {"Motorola SetSpeed 115200", [&] { return GSMInfo_MotorolaL(&line->serial).SetSpeed(&speed, false); }},
      {"T39 SetFlowControl", [&] { return GSMInfo_ERICSSONT39(&line->serial).SetFlowControl(2) - 1; }},
      {"Mobicom SetCharSetCode", [&] { return GSMInfo_Mobicom(&line->serial).SetCharSetCode(0) - 1; }},
      {"Capitel SetCharSet", [&] { return GSMInfo_Capitel(&line->serial).SetCharSet("GSM") - 1; }},
      {"CDMA SetCharSetCode 0", [&] { return GSMInfo_WavecomCDMA(&line->serial).SetCharSetCode(0) - 1; }},
      {"7210 GetIMSI", [&] { std::string i; return GSMInfo_NOKIA7210(&line->serial).GetIMSI(&i, 20) - 2; }},
      {"A835 ListOperators", [&] { int n = 5; return GSMInfo_MOTOROLAA835(&line->serial).ListOperators(nullptr, &n) - 2 + n; }},
      {"Kaldrun SetGprsAuth 0", [&] { return GSMInfo_Kaldrun(&line->serial).SetGprsAuth(0) - 1; }},
      {"RB1 GetBatteryLevel", [&] { int l = 0; return GSMInfo_KaldrunRB1(&line->serial).GetBatteryLevel(&l) - 1 + (l + 1); }},
  };
  for (const auto& [name, call] : cases) {
    // A copy of everything sent so far; if the text is unchanged after the call, the answer came
    // from the class alone.
    const std::string before = line->host.Text();
    EXPECT_EQ(call(), 0) << name;
    EXPECT_EQ(line->host.Text(), before) << name << " asked the phone";
  }
  EXPECT_EQ(GSMInfo_WavecomCDMA(&line->serial).CharSetName(3), "CDMA");
}

TEST_F(InfoModelsTest, FlowControlAndAuthenticationCommandsOfTheFamilies) {
  auto line = NewLine();
  // The standard phone does not know these two commands; an empty reply list makes it answer them
  // without an information line. The name is registered in capitals while the part sends ^sgauth
  // in small letters, so the simulation matches names without regard to case.
  line->phone.AddFamily(std::make_unique<MakerCommands>(std::map<std::string, std::vector<std::string>>{{"\\Q", {}}, {"^SGAUTH", {}}}));
  struct Case {
    std::string_view name;
    std::function<int()> call;
    std::string_view sent;
    int result;
  };
  // The value 1 stands for hardware and 2 for software flow control, which every family words in
  // its own command. Toshiba switches it off whatever is asked, and the 7600 sends the same
  // command even for 3. For GC8x, switching the radio off becomes functionality 4 with a reset.
  const Case cases[] = {
      {"Kaldrun hardware", [&] { return GSMInfo_Kaldrun(&line->serial).SetFlowControl(1); }, "AT\\Q3\r", 1},
      {"Kaldrun software", [&] { return GSMInfo_KaldrunRB3(&line->serial).SetFlowControl(2); }, "AT\\Q1\r", 1},
      {"Wavecom hardware", [&] { return GSMInfo_WaveCom(&line->serial).SetFlowControl(1); }, "AT+IFC=2,2\r", 1},
      {"Toshiba any", [&] { return GSMInfo_TOSHIBATS21i(&line->serial).SetFlowControl(3); }, "AT+IFC=0,0\r", 1},
      {"7600 always 1", [&] { return CGSMInfo_NOKIA7600(&line->serial).SetFlowControl(3); }, "AT&K6\r", 1},
      {"Kaldrun authentication", [&] { return GSMInfo_KaldrunRB2(&line->serial).SetGprsAuth(2); }, "AT^sgauth=2\r", 1},
      {"GC8x radio off", [&] { return GSMInfo_ERICSSONGC8x(&line->serial).SetFunctionality(0); }, "AT+CFUN=4,1\r", 1},
  };
  for (const Case& c : cases) {
    const std::size_t before = line->host.Count(c.sent);
    EXPECT_EQ(c.call(), c.result) << c.name;
    // Compares with the count taken before the call, so exactly one new command of this wording is
    // required.
    EXPECT_EQ(line->host.Count(c.sent), before + 1) << c.name;
  }
  // Value 3, which the two classes above turn into their fixed command, is refused by this one
  // with 0.
  EXPECT_EQ(GSMInfo_WaveCom(&line->serial).SetFlowControl(3), 0);
}

TEST_F(InfoModelsTest, VolumeLevelsOfTheFamilies) {
  auto line = NewLine();
  line->phone.AddFamily(std::make_unique<MakerCommands>(std::map<std::string, std::vector<std::string>>{{"+VGR", {}}}));
  // The volumes sit on both sides of the steps. For MARVO 14 is still level 1 and 15 already 2, 84
  // is 6 and 85 is 7, which fits steps of 14 rounded up and held at 7. The CDMA card has levels 0
  // to 4 and stays on the same level across each of these pairs, as rounding to the nearest 25
  // would give: 84 to 3, 100 to 4.
  const std::tuple<int, std::string_view, std::string_view> cases[] = {
      {14, "AT+CLVL=1\r", "AT+VGR=1\r"}, {15, "AT+CLVL=2\r", "AT+VGR=1\r"}, {84, "AT+CLVL=6\r", "AT+VGR=3\r"},
      {85, "AT+CLVL=7\r", "AT+VGR=3\r"}, {100, "AT+CLVL=7\r", "AT+VGR=4\r"}, {0, "AT+CLVL=0\r", "AT+VGR=0\r"},
  };
  for (const auto& [volume, marvo, cdma] : cases) {
    // Some levels occur in more than one row, such as AT+CLVL=7, so the counts are taken afresh
    // before each pair of calls.
    const std::size_t m = line->host.Count(marvo), c = line->host.Count(cdma);
    (void)GSMInfo_MARVO_M06(&line->serial).SetVolume(volume);  // the standard phone has four levels only
    EXPECT_EQ(GSMInfo_WavecomCDMA(&line->serial).SetVolume(volume), 1) << volume;
    EXPECT_EQ(line->host.Count(marvo), m + 1) << volume;
    EXPECT_EQ(line->host.Count(cdma), c + 1) << volume;
  }
}

TEST_F(InfoModelsTest, VoiceMailAndExtraVersionOfTheZentaxCard) {
  auto line = NewLine();
  // The query with the question mark and the setting command are registered separately, because
  // the first returns a line of data and the second nothing but its acknowledgement.
  line->phone.AddFamily(std::make_unique<MakerCommands>(std::map<std::string, std::vector<std::string>>{
      {"_OCVMI?", {"_OCVMI: 1,1,3"}}, {"_OCVMI", {}}, {"%V", {"ZX-2.14"}}}));
  GSMInfo_Zentax card(&line->serial);
  // Started at -1, a value the reply does not contain, so that the checks show both outputs were
  // written. Of "1,1,3" the last field is the count.
  int state = -1, count = -1;
  EXPECT_EQ(card.GetVoiceMailIndication(&state, &count), 1);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(card.SetVoiceMailIndication(true), 1);
  EXPECT_EQ(line->host.Count("AT_OCVMI=1\r"), 1u);
  EXPECT_EQ(card.GetExtraVersion(), "ZX-2.14");
  EXPECT_EQ(card.GetExtraVersion(), "ZX-2.14");
  // Asked twice above but sent once: the part keeps the version text after the first reply.
  EXPECT_EQ(line->host.Count("AT%V"), 1u);
}

TEST_F(InfoModelsTest, ClockAndBatteryOfThePhoneThatRepeatsItsPrefix) {
  // The first clock query is answered with ERROR and the second with the time, yet the test calls
  // GetClock only once: the part itself has to repeat the query. The battery reply carries its
  // prefix twice and ends in a semicolon.
  auto line = ScriptLine(
      "> AT+CCLK?\n< \\r\\nERROR\\r\\n\n"
      "> AT+CCLK?\n< \\r\\n+CCLK: \\\"05/03/14,10:20:30+04\\\"\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CBC\n< \\r\\n+CBC: +CBC: 0,80;\\r\\n\\r\\nOK\\r\\n\n");
  GSMInfo_TOSHIBATS21i phone(&line->serial);
  plat::SystemTime time;
  int zone = 0;
  EXPECT_EQ(phone.GetClock(&time, &zone), 1);
  // The two-digit year 05 becomes 2005. The zone is handed on as the phone writes it, in quarter
  // hours, so +04 is 4 and means one hour.
  EXPECT_EQ(time.year, 2005);
  EXPECT_EQ(time.day, 14);
  EXPECT_EQ(zone, 4);
  int level = 0;
  EXPECT_EQ(phone.GetBatteryLevel(&level), 1);
  // Both the repeated prefix and the closing semicolon have to be passed over to get from "+CBC:
  // +CBC: 0,80;" to 80.
  EXPECT_EQ(level, 80);
  EXPECT_TRUE(line->sim().ScriptFinished()) << line->sim().ScriptReport();
}

// The phone keeps its clock in UTC and shows it in the zone it is given.
TEST_F(InfoModelsTest, TheAlcatelClockIsSetInUtc) {
  const char* saved = std::getenv("TZ");
  // The text is copied before setenv is called, since the pointer from getenv may no longer be
  // valid afterwards. From then on the pointer serves only to tell an unset variable from an empty
  // one.
  const std::string savedTz = saved ? saved : "";
  setenv("TZ", "Asia/Tokyo", 1);  // nine hours east, no daylight saving
  auto line = NewLine();
  GSMInfo_ALCATEL500 phone(&line->serial);
  // 15 January 2024, 09:30 local time; the third field is the day of the week and is left at 0.
  const plat::SystemTime local{2024, 1, 0, 15, 9, 30, 0, 0};
  // Tokyo is nine hours ahead, so 09:30 becomes 00:30 in UTC. The zone is written in quarter
  // hours: 9 * 4 = 36.
  EXPECT_EQ(phone.SetClock(&local, CGSMInfo_Generic::kZoneOfComputer), 1);
  EXPECT_EQ(line->host.Count("AT+CCLK=\"24/01/15,00:30:00+36\""), 1u) << line->host.Text();
  // A given zone changes only the suffix. The time is still converted with the computer's own
  // zone, so it stays 00:30.
  EXPECT_EQ(phone.SetClock(&local, -20), 1);
  EXPECT_EQ(line->host.Count("AT+CCLK=\"24/01/15,00:30:00-20\""), 1u) << line->host.Text();
  // The time zone belongs to the whole process, so it must be put back or later tests would run in
  // Tokyo time. A variable that was not set is removed again rather than set to an empty text.
  if (saved) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

TEST_F(InfoModelsTest, ListedModelsAndThePreparationAfterThePin) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "mx-310 GPRS";
  auto line = NewLine(state);
  GSMInfo_MARVO_M05 listed(&line->serial);
  EXPECT_EQ(listed.GetModel(), "mx-310 GPRS");
  EXPECT_EQ(listed.IsListedModel(), 1) << "a designation of the list, in any case";
  // Replaces the model text held by the part; the next check follows the new name and no longer
  // finds it in the list, without a new phone being needed.
  listed.SetModel("MX-390");
  EXPECT_EQ(listed.IsListedModel(), 0);
  // The cards that switch on the caller's number or read the call list
  // first; the generic part prepares nothing.
  EXPECT_EQ(CGSMInfo_NOKIA12EDGE(&line->serial).PrepareAfterPin(), 1);
  EXPECT_EQ(line->host.Count("AT+CLIP=1\r"), 1u);
  EXPECT_EQ(GSMInfo_KaldrunRB3(&line->serial).PrepareAfterPin(), 1);
  EXPECT_EQ(line->host.Count("AT+CLCC\r"), 1u);
  // The length of the sent text is enough here: text is only ever added, so an equal length
  // afterwards means that nothing went out.
  const std::size_t before = line->host.Text().size();
  EXPECT_EQ(CGSMInfo_Generic(&line->serial).PrepareAfterPin(), 0);
  EXPECT_EQ(line->host.Text().size(), before);
  line.reset();
  // The sixth family waits a second after a PIN.
  nuvtest::PhoneState locked;
  // The phone must really ask for a PIN so that EnterPin has something to unlock; the pause
  // measured below follows the accepted code.
  locked.sim.state = nuvtest::SimState::PinNeeded;
  auto card = NewLine(locked);
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(GSMInfo_MARVO_M06(&card->serial).EnterPin("0000", ""), 1);
  EXPECT_GE(watch.ElapsedMs(), 1000u);
}

}  // namespace
}  // namespace dravinsel
