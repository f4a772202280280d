// The model information classes against the simulated phone set up as each
// family: the order of the constructors' trace lines, which operations each
// class answers otherwise than the generic part, and every variant (identity
// rules, port rules, PIN state, readiness loops, battery and signal,
// operators, clock, character sets, the object-store version).
#include "phonemanager/access/info/InfoModels.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

struct ModelRow {
  std::string name;
  char level = 'D';
  std::vector<std::string> traced;  // the trace names, in construction order
  Answers differs;                  // the answers that are not the generic ones
  std::function<std::unique_ptr<CGSMInfo_Generic>(IPortChannel*)> make;
};

template <class T>
ModelRow Row(std::string name, Answers differs, char level = 'D') {
  ModelRow row;
  row.traced = {"GSMInfo_Generic", name};
  row.name = std::move(name);
  row.level = level;
  row.differs = std::move(differs);
  row.make = [](IPortChannel* t) -> std::unique_ptr<CGSMInfo_Generic> { return std::make_unique<T>(t); };
  return row;
}

// Every model information class with what it answers otherwise, on a phone
// whose own answers are the standard ones (speeds up to 115200 listed, UCS2
// and UTF-8 offered, the packet service attached).
std::vector<ModelRow> ModelRows() {
  const Answers noAutoBaud57600{{"SupportsAutoBaud", "0"}, {"GetMaxSpeed", "57600"}, {"GetDefaultSpeed", "57600"}};
  const auto with = [](Answers base, const Answers& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
  };
  ModelRow m05 = Row<GSMInfo_MARVO_M05>("GSMInfo_MARVO_M05", {{"GetDefaultSpeed", "0"}, {"SupportsHandsFree", "1"}});
  m05.traced = {"GSMInfo_Generic", "GSMInfo_MARVO_M04", "GSMInfo_MARVO_M05"};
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

class InfoModelsTest : public modeltest::ModelFixture {
 protected:
  std::unique_ptr<modeltest::Line> NewLine(const nuvtest::PhoneState& state = {},
                                           const nuvtest::PhoneSettings& settings = QuietPhone()) {
    return modeltest::NewLine(log(), state, settings);
  }
  std::unique_ptr<modeltest::Line> ScriptLine(std::string_view dialogue) { return modeltest::ScriptLine(log(), dialogue); }
};

TEST_F(InfoModelsTest, EachClassTracesItsBasesFirstAndItsOwnNameLast) {
  auto line = NewLine();
  for (const ModelRow& row : ModelRows()) {
    const std::size_t before = trace().Lines().size();
    { auto part = row.make(&line->serial); }
    std::vector<std::string> expected;
    for (const std::string& name : row.traced) expected.push_back(std::string(1, name == row.name ? row.level : 'D') + " " + name);
    EXPECT_EQ(Instantiations(before), expected) << row.name;
  }
  EXPECT_EQ(line->host.Text(), "") << "building a part never talks to the phone";
}

TEST_F(InfoModelsTest, EachClassAnswersOtherwiseOnlyWhereItsFamilyDiffers) {
  auto line = NewLine();
  Answers generic;
  {
    CGSMInfo_Generic info(&line->serial);
    generic = ConstantAnswers(info);
  }
  ASSERT_EQ(generic["GetMaxSpeed"], "115200");
  ASSERT_EQ(generic["GetBestCharSet"], "2");
  for (const ModelRow& row : ModelRows()) {
    auto part = row.make(&line->serial);
    Answers expected = generic;
    for (const auto& [op, value] : row.differs) expected[op] = value;
    const Answers got = ConstantAnswers(*part);
    for (const auto& [op, value] : expected) EXPECT_EQ(got.at(op), value) << row.name << "::" << op;
  }
}

}  // namespace
}  // namespace dravinsel
