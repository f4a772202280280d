// The model objects as callers get them from the factory: each class traces
// every class of its hierarchy once, in construction order, and answers
// through GSM_Generic with its family's operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/identify/ModelRule.h"
#include "phonemanager/access/models/GSMModels.h"
#include "phonemanager/access/models/ModelFactory.h"
#include "phonemanager/access/tests/ModelTestLine.h"

namespace dravinsel {
namespace {

using ModelsMC = ModelClass;

// What a model object answers to operations that send nothing; a class
// states only where it differs from the generic parts.
struct ModelsAnswers {
  // The table rows name only the fields that differ, and an empty {} keeps all the values given
  // here. Designated initializers must follow the order of declaration, so moving a field in this
  // struct can stop the table from compiling.
  std::uint32_t defaultSpeed = 19200;
  // This and the next three flags are compared for equality with what the object returns, so a row
  // has to state exactly 0 or 1.
  int handsFree = 0;
  int voice = 1;
  int incoming = 0;
  int progress = 1;
  std::string_view tapi = "";
  // A family may replace the requested time-out with one of its own. NOKIA7600 turns 1000 into 320
  // and 5000 into 1000, while a class without a mapping keeps both requests as they are.
  std::uint32_t timeout1000 = 1000;  // the read time-out set for a request of 1000 ms
  std::uint32_t timeout5000 = 5000;  // ... and of 5000 ms
  // A row with -1 expects a class that reports no used count. GetStorage still succeeds there and
  // still gives a total, so -1 is an answer and not a failure.
  int storageUsed = 0;               // the first phone book ("SM", empty, 250 positions)
  int storageTotal = 250;
  // The value combines two options: 3 means both are offered, while a row with 1 or 2 expects a
  // class that narrows the answer to one of them. The storages below are combined the same way.
  int formats = 3;   // short-message formats: PDU and text, as the phone says
  int storages = 3;  // message storages: SIM and phone, as the phone says
  int messageReference = 0;
};

// One row serves four tests: the construction order is checked by the first, and the answers are
// split between the information, message and phone-book tests. The last traced entry has to be the
// class itself, because its name is compared with ModelClassName.
struct ModelCase {
  ModelClass modelClass;
  std::vector<std::string> traced;  // "<level> <trace name>", in construction order
  ModelsAnswers answers;
};

// The orders follow the C++ rule that bases are built before the classes derived from them and
// shared virtual bases are built once. For MARVO_M01, GSMInfo_Generic comes first and appears once
// although both the message and the phone-book part use it; each family part follows its generic
// part, and GSM_MARVO_M01 comes last. Changing a base list or its order in a model class changes
// its row here. The level letter is compared too, so a class that traces at L needs L in its row.
// A new model class needs a row, or the count check in the first test fails.
const ModelCase kModels[] = {
    {ModelsMC::Generic, {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMPhoneBook_Generic", "D GSM_Generic"}, {}},
    {ModelsMC::MARVO_M01,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_MARVO_M01", "D GSMSMS_MARVO_M01", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_MARVO_M01", "D GSM_Generic", "D GSM_MARVO_M01"},
     {.handsFree = 1}},
    {ModelsMC::MARVO_M02,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_MARVO_M02", "D GSMSMS_MARVO_M02", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_MARVO_M02", "D GSM_Generic", "D GSM_MARVO_M02"},
     {.defaultSpeed = 0, .handsFree = 1}},
    {ModelsMC::MARVO_M03,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_MARVO_M01", "D GSMSMS_MARVO_M01", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_MARVO_M03", "D GSM_Generic", "D GSM_MARVO_M03"},
     {.handsFree = 1}},
    {ModelsMC::MARVO_M04,
     {"D GSMInfo_Generic", "D GSMInfo_MARVO_M04", "D GSMSMS_Generic", "D GSMSMS_MARVO_M04", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_MARVO_M04", "D GSM_Generic", "D GSM_MARVO_M04"},
     {.defaultSpeed = 0, .handsFree = 1}},
    {ModelsMC::MARVO_M05,
     {"D GSMInfo_Generic", "D GSMInfo_MARVO_M04", "D GSMInfo_MARVO_M05", "D GSMSMS_Generic", "D GSMSMS_MARVO_M04",
      "D GSMPhoneBook_Generic", "D GSMPhoneBook_MARVO_M04", "D GSM_Generic", "D GSM_MARVO_M05"},
     {.defaultSpeed = 0, .handsFree = 1}},
    {ModelsMC::MARVO_M06,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_MARVO_M06", "D GSMSMS_MARVO_M06", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_MARVO_M06", "D GSM_Generic", "D GSM_MARVO_M06"},
     {.handsFree = 1, .incoming = 1, .storageUsed = -1}},
    {ModelsMC::KALDRUN_K01,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_Kaldrun", "D GSMPhoneBook_Kaldrun", "D GSMSMS_Generic",
      "D GSM_Generic", "D GSM_KALDRUN_K01"},
     {.defaultSpeed = 57600}},
    {ModelsMC::KALDRUN_K02,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_Kaldrun", "D GSMSMS_KALDRUN", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_Kaldrun", "D GSM_Generic", "D GSM_KALDRUN_K02"},
     {.defaultSpeed = 57600, .messageReference = 1}},
    {ModelsMC::KALDRUN_K03,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_Kaldrun", "D GSMSMS_KALDRUN_K03", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_Kaldrun", "D GSM_Generic", "D GSM_KALDRUN_K03"},
     {.defaultSpeed = 57600}},
    {ModelsMC::KALDRUN_RB1,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_KaldrunRB1", "D GSMSMS_KALDRUNRB1", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_KaldrunRB1", "D GSM_Generic", "D GSM_KALDRUN_RB1"},
     {.defaultSpeed = 57600}},
    {ModelsMC::KALDRUN_RB2,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_KaldrunRB2", "D CGSMSMS_KaldrunRB2", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_KaldrunRB2", "D GSM_Generic", "D GSM_KALDRUN_RB2"},
     {.defaultSpeed = 57600, .incoming = 1}},
    {ModelsMC::KALDRUNQX3,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMPhoneBook_Generic", "D GSM_Generic", "D CGSMInfo_KALDRUNQX3",
      "D CGSM_KALDRUNQX3"},
     {}},
    {ModelsMC::KALDRUN_K04,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_Kaldrun", "D GSMSMS_KALDRUN", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_Kaldrun", "D GSMPhoneBook_Kaldrun_K04", "D GSM_Generic", "D GSM_KALDRUN_K04"},
     {.defaultSpeed = 57600, .messageReference = 1}},
    {ModelsMC::KALDRUN_RB3,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_KaldrunRB3", "D CGSMSMS_KaldrunRB3", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_KaldrunRB3", "D GSM_Generic", "D GSM_KALDRUN_RB3"},
     {.defaultSpeed = 115200, .incoming = 1, .messageReference = 1}},
    {ModelsMC::ERICSSONSH888,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_EricssonT18", "D GSMSMS_ERICSSONSH888",
      "D GSMPhoneBook_Generic", "D GSMPhoneBook_ERICSSONSH888", "D GSM_Generic", "D GSM_ERICSSONSH888"},
     {.storageUsed = -1}},
    {ModelsMC::ERICSSONT39,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_ERICSSONT39", "D GSMPhoneBook_ERICSSONT39",
      "D GSMSMS_Generic", "D GSM_Generic", "D GSM_ERICSSONT39"},
     {.defaultSpeed = 0, .storageUsed = -1}},
    {ModelsMC::ERICSSONT300,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_ERICSSONT300", "D GSMPhoneBook_ERICSSONT300",
      "D GSMSMS_Generic", "D GSM_Generic", "D GSM_ERICSSONT300"},
     {.storageUsed = -1}},
    {ModelsMC::ERICSSONP800,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_ERICSSONP800", "D GSMPhoneBook_ERICSSONP800",
      "D GSMSMS_Generic", "D GSM_Generic", "D GSM_ERICSSONP800"},
     {.defaultSpeed = 0, .storageUsed = -1}},
    {ModelsMC::ERICSSONT610,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_ERICSSONT610", "D GSMPhoneBook_ERICSSONT610",
      "D GSMSMS_Generic", "D GSM_Generic", "D GSM_ERICSSONT610"},
     {.storageUsed = -1}},
    {ModelsMC::ERICSSONGC7x,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_ERICSSONGC7x", "D GSMPhoneBook_ERICSSONGC7x",
      "D GSMSMS_Generic", "D GSM_Generic", "D GSM_ERICSSONGC7x"},
     {.defaultSpeed = 115200, .voice = 0, .storageUsed = -1}},
    {ModelsMC::ERICSSONGC8x,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_ERICSSONGC8x", "D GSMPhoneBook_ERICSSONGC8x",
      "D GSMSMS_Generic", "D GSM_Generic", "D GSM_ERICSSONGC8x"},
     {.defaultSpeed = 115200, .storageUsed = -1}},
    {ModelsMC::ERICSSONZ1010,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_ERICSSONZ1010", "D GSMPhoneBook_ERICSSONZ1010",
      "D GSMSMS_Generic", "L GSMSMS_ERICSSONZ1010", "D GSM_Generic", "D GSM_ERICSSONZ1010"},
     {.storageUsed = -1}},
    {ModelsMC::NOKIA6100,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_NOKIA6100", "D GSMPhoneBook_NOKIA6100",
      "D GSMSMS_Generic", "D GSM_Generic", "D GSM_NOKIA6100"},
     {}},
    {ModelsMC::NOKIA7600,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMPhoneBook_Generic", "D GSM_Generic", "D CGSMInfo_NOKIA7600",
      "D CGSMSMS_NOKIA7600", "D CGSM_NOKIA7600"},
     {.defaultSpeed = 57600, .timeout1000 = 320, .timeout5000 = 1000}},
    {ModelsMC::NOKIA8210,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_NOKIA8310", "D GSMPhoneBook_NOKIA8210",
      "D GSMSMS_Generic", "D GSM_Generic", "D GSM_NOKIA8210"},
     {.defaultSpeed = 0}},
    {ModelsMC::NOKIA8310,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_NOKIA8310", "D GSMSMS_NOKIA8310", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_NOKIA8210", "D GSM_Generic", "D GSM_NOKIA8310"},
     {.defaultSpeed = 0}},
    {ModelsMC::NOKIA7210,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMPhoneBook_Generic", "D GSM_Generic", "D GSMInfo_NOKIA7210",
      "D GSM_NOKIA7210"},
     {}},
    {ModelsMC::NOKIA6230i,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_NOKIA6230i", "D CGSMSMS_NOKIA6230i", "D GSMPhoneBook_Generic",
      "D GSMInfo_NOKIA8310", "D GSMPhoneBook_NOKIA8210", "D GSM_Generic", "D GSM_NOKIA6230i"},
     {.defaultSpeed = 0, .timeout1000 = 2000, .timeout5000 = 2000, .messageReference = 1}},
    {ModelsMC::ALCATEL500,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_ALCATEL500", "D GSMPhoneBook_ALCATEL500",
      "D GSMSMS_Generic", "D GSM_Generic", "D GSM_ALCATEL500"},
     {}},
    {ModelsMC::WaveCOM,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_WaveCom", "D GSMPhoneBook_WaveCOM", "D GSMSMS_Generic",
      "D GSM_Generic", "D GSM_WaveCOM"},
     {.defaultSpeed = 115200}},
    {ModelsMC::WavecomX50,
     {"D GSMInfo_Generic", "D GSMInfo_WavecomX50", "D GSMSMS_Generic", "D GSMPhoneBook_Generic", "D GSM_Generic",
      "D GSM_WavecomX50"},
     {.defaultSpeed = 115200}},
    {ModelsMC::WavecomCDMA,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_WavecomCDMA", "D GSMPhoneBook_WavecomCDMA",
      "D GSMSMS_Generic", "D GSMSMS_WavecomCDMA", "D GSM_Generic", "D GSM_WavecomCDMA"},
     {.defaultSpeed = 115200, .formats = 2, .storages = 2}},
    {ModelsMC::Zentax,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_Zentax", "D GSMPhoneBook_Zentax", "D GSMSMS_Generic",
      "D GSM_Generic", "D GSM_Zentax"},
     {.defaultSpeed = 115200, .handsFree = 1}},
    {ModelsMC::ZentaxMeldrixUMTS,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_ZentaxMeldrixUMTS", "D GSMPhoneBook_ZentaxMeldrixUMTS",
      "D GSMSMS_Generic", "L GSMSMS_ZentaxMeldrixUMTS", "D GSM_Generic", "D GSM_ZentaxMeldrixUMTS"},
     {.defaultSpeed = 115200}},
    {ModelsMC::Novatel,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_Novatel", "D GSMPhoneBook_Novatel", "D GSMSMS_Generic",
      "L GSMSMS_Novatel", "D GSM_Generic", "D GSM_Novatel"},
     {.defaultSpeed = 57600, .handsFree = 1, .storageUsed = -1}},
    {ModelsMC::NovatelU530,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_NovatelU530", "D GSMPhoneBook_NovatelU530",
      "D GSMSMS_Generic", "L GSMSMS_NovatelU530", "D GSM_Generic", "D GSM_NovatelU530"},
     {.defaultSpeed = 115200}},
    {ModelsMC::NovatelU630,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_NovatelU630", "D GSMPhoneBook_NovatelU630",
      "D GSMSMS_Generic", "L GSMSMS_NovatelU630", "D GSM_Generic", "D GSM_NovatelU630"},
     {.defaultSpeed = 115200, .storageUsed = -1}},
    {ModelsMC::Motorola,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_MotorolaL", "D GSMSMS_MotorolaL", "D GSMPhoneBook_Generic",
      "D GSM_Generic", "D GSM_Motorola"},
     {.defaultSpeed = 57600, .voice = 0}},
    {ModelsMC::MOTOROLAV300,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_MOTOROLAV300", "D GSMSMS_MOTOROLAV300",
      "D GSMPhoneBook_Generic", "D GSMPhoneBook_MOTOROLAV300", "D GSM_Generic", "D GSM_MOTOROLAV300"},
     {.defaultSpeed = 57600, .voice = 0, .storageUsed = -1, .storages = 1}},
    {ModelsMC::MOTOROLAA835,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_MOTOROLAA835", "D GSMSMS_MOTOROLAA835",
      "D GSMPhoneBook_Generic", "D GSMPhoneBook_MOTOROLAA835", "D GSM_Generic", "D GSM_MOTOROLAA835"},
     {.storageUsed = -1}},
    {ModelsMC::TRIUM,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_TRIUM", "D GSMSMS_TRIUM", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_TRIUM", "D GSM_Generic", "D GSM_TRIUM"},
     {.defaultSpeed = 115200, .storageUsed = -1}},
    {ModelsMC::M320,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_TRIUM", "D GSMSMS_TRIUM", "D GSMPhoneBook_Generic",
      "D GSM_Generic", "D GSM_M320"},
     {.defaultSpeed = 115200}},
    {ModelsMC::PANASONICGD67,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "L GSMInfo_PANASONICGD67", "L GSMSMS_PANASONICGD67",
      "D GSMPhoneBook_Generic", "D GSM_Generic", "L GSM_PANASONICGD67"},
     {}},
    {ModelsMC::FISIO825,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_FISIO825", "D GSMPhoneBook_FISIO825",
      "D GSMSMS_Generic", "D GSM_Generic", "D GSM_FISIO825"},
     {}},
    {ModelsMC::EASTCOM,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMSMS_EASTCOM", "D GSMPhoneBook_Generic", "D GSM_Generic",
      "D GSM_EASTCOM"},
     {}},
    {ModelsMC::LEGEND,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_LEGEND", "D GSMPhoneBook_LEGEND", "D GSMSMS_Generic",
      "D GSM_Generic", "D GSM_LEGEND"},
     {.storageUsed = -1}},
    {ModelsMC::Voxson,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_Voxson", "D GSMPhoneBook_Voxson", "D GSMSMS_Generic",
      "D GSM_Generic", "D GSM_Voxson"},
     {.defaultSpeed = 115200, .tapi = "Mobile 33600 Gallowin", .storageUsed = -1}},
    {ModelsMC::TOSHIBATS21i,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_TOSHIBATS21i", "L GSMSMS_TOSHIBATS21i",
      "D GSMPhoneBook_Generic", "D GSMPhoneBook_TOSHIBATS21i", "D GSM_Generic", "D GSM_TOSHIBATS21i"},
     {.tapi = "Mobile 19200 NoFlowCtrl", .storageUsed = -1}},
    {ModelsMC::SARP,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_SHARP", "D GSMPhoneBook_SHARP", "D GSMSMS_Generic",
      "D GSMSMS_SHARP", "D GSM_Generic", "D GSM_SARP"},
     {.storageUsed = -1}},
    {ModelsMC::Mobicom,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_Mobicom", "D GSMPhoneBook_Mobicom", "D GSMSMS_Generic",
      "D GSM_Generic", "D GSM_Mobicom"},
     {.storageUsed = -1, .storageTotal = 10}},
    {ModelsMC::Samsung,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_Samsung", "D GSMSMS_Samsung", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_Samsung", "D GSM_Generic", "D GSM_Samsung"},
     {.progress = 0}},
    {ModelsMC::SamsungE310,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_Samsung", "D GSMSMS_Samsung", "D GSMSMS_SamsungE310",
      "D GSMPhoneBook_Generic", "D GSMPhoneBook_SamsungE310", "D GSM_Generic", "D GSM_SamsungE310"},
     {.progress = 0}},
    {ModelsMC::SamsungZ107,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_Samsung", "D GSMSMS_SamsungZ107", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_Samsung", "D GSM_Generic", "D GSM_SamsungZ107"},
     {.progress = 0}},
    {ModelsMC::SamsungD500,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_SamsungD500", "D GSMSMS_SamsungD500",
      "D GSMPhoneBook_Generic", "D GSMPhoneBook_SamsungD500", "D GSM_Generic", "D GSM_SamsungD500"},
     {.progress = 0, .timeout1000 = 500, .timeout5000 = 5000, .formats = 1}},
    {ModelsMC::DBTel,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_DBTel", "D GSMSMS_DBTel", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_DBTel", "D GSM_Generic", "D GSM_DBTel"},
     {.defaultSpeed = 115200}},
    {ModelsMC::Capitel,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_Capitel", "L GSMSMS_Capitel", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_Capitel", "D GSM_Generic", "D GSM_Capitel"},
     {.defaultSpeed = 115200, .tapi = "Mobile 115200 NoFlowCtrl"}},
    {ModelsMC::Capitel_PCMCIA,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D CGSMInfo_Capitel_PCMCIA", "L GSMSMS_Capitel_PCMCIA",
      "D GSMPhoneBook_Generic", "D GSMPhoneBook_Capitel_PCMCIA", "D GSM_Generic", "D GSM_Capitel_PCMCIA"},
     {.defaultSpeed = 115200, .tapi = "Mobile 115200", .storageTotal = 50}},
    {ModelsMC::LGU8150,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMPhoneBook_Generic", "D GSM_Generic", "D GSMInfo_LGU8150",
      "D GSM_LGU8150"},
     {}},
    {ModelsMC::LG_F2400,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D GSMInfo_LG_F2400", "D GSMSMS_LG_F2400", "D GSMPhoneBook_Generic",
      "D GSMPhoneBook_LG_F2400", "D GSM_Generic", "D GSM_LG_F2400"},
     {.storageUsed = -1}},
    {ModelsMC::LPGPRS160C,
     {"D GSMInfo_Generic", "D GSMPhoneBook_Generic", "D GSMInfo_LPGPRS160C", "D GSMPhoneBook_LPGPRS160C",
      "D GSMSMS_Generic", "L GSMSMS_LPGPRS160C", "D GSM_Generic", "D GSM_LPGPRS160C"},
     {.defaultSpeed = 56000, .timeout1000 = 320, .timeout5000 = 1000}},
    {ModelsMC::MORLAKL1,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D CGSMInfo_MORLAKL3", "L GSMSMS_MORLAKL3", "D GSMSMS_MORLAKL1",
      "D GSMPhoneBook_Generic", "D GSMPhoneBook_MORLAKL3", "D GSM_Generic", "D CGSM_MORLAKL1"},
     {.defaultSpeed = 0, .storageUsed = -1, .storages = 1}},
    {ModelsMC::NOKIA12EDGE,
     {"D GSMInfo_Generic", "D GSMSMS_Generic", "D CGSMInfo_NOKIA12EDGE", "D GSMSMS_NOKIA12EDGE",
      "D GSMPhoneBook_Generic", "D GSMPhoneBook_NOKIA12EDGE", "D GSM_Generic", "D GSM_NOKIA12EDGE"},
     {.incoming = 1}},
};

// Adds nothing to the fixture and only gives these tests their own suite name. The tests share one
// pattern: NewLine supplies a simulated phone with a serial channel, CreateModelObject builds the
// model on that channel, and line->host holds the text sent to the phone.
class ModelsTest : public modeltest::ModelFixture {};

TEST_F(ModelsTest, EveryClassTracesItsHierarchyInConstructionOrder) {
  // Collects the classes that have a row. A class without one leaves the set smaller than
  // kModelClassCount, so the check after the loop catches a model that was added to the
  // enumeration but not to the table.
  std::set<ModelClass> seen;
  // One line serves all the rows, so the check on the sent text after the loop covers the
  // construction of every class at once.
  auto line = modeltest::NewLine(log());
  for (const ModelCase& c : kModels) {
    seen.insert(c.modelClass);
    // Marks where the trace of this object begins. The trace keeps growing over the loop, and
    // without the mark the lines of earlier rows would be compared as well.
    const std::size_t before = trace().Lines().size();
    std::unique_ptr<GSM_Generic> device = CreateModelObject(c.modelClass, &line->serial);
    // The assertion ends the whole test on a null object; the pointer conversions further down
    // would otherwise go on with a model that does not exist.
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Instantiations(before), c.traced) << ModelClassName(c.modelClass);
    // Drops the level letter and the space after it: "D GSM_MARVO_M01" becomes "GSM_MARVO_M01".
    // The most derived class is constructed last, so the final entry has to carry the name of the
    // model asked for.
    EXPECT_EQ(c.traced.back().substr(2), ModelClassName(c.modelClass));
    // One channel and one information part, whichever part reaches them.
    GSMSMS_Generic* sms = device.get();
    GSMPhoneBook_Generic* book = device.get();
    // Both pointers are views of one object, so equal addresses after the conversion prove a
    // single shared channel base. If the message and phone-book parts inherited the channel
    // without virtual, each would hold its own copy, and the addresses would differ.
    EXPECT_EQ(static_cast<CATPhoneChannel*>(sms), static_cast<CATPhoneChannel*>(book));
    // The same proof for the information part. Values it has learned from the phone are thereby
    // visible to both the message and the phone-book part; a second copy would have to ask again.
    EXPECT_EQ(static_cast<CGSMInfo_Generic*>(sms), static_cast<CGSMInfo_Generic*>(book));
  }
  EXPECT_EQ(seen.size(), kModelClassCount) << "every model class is in the table once";
  EXPECT_EQ(line->host.Text(), "") << "construction sends nothing";
}

TEST_F(ModelsTest, EveryClassAnswersItsFamilysInformationAndChannelQuestions) {
  // A single line is enough for all rows because these questions are answered by the object alone,
  // and the check after the loop holds them to that.
  auto line = modeltest::NewLine(log());
  for (const ModelCase& c : kModels) {
    std::unique_ptr<GSM_Generic> device = CreateModelObject(c.modelClass, &line->serial);
    const ModelsAnswers& a = c.answers;
    // Attached to each expectation, since the loop sets no trace scope and a failure would
    // otherwise not say which row it belongs to.
    const std::string_view name = ModelClassName(c.modelClass);
    EXPECT_EQ(device->GetDefaultSpeed(), a.defaultSpeed) << name;
    EXPECT_EQ(device->SupportsHandsFree(), a.handsFree) << name;
    EXPECT_EQ(device->SupportsVoiceCalls(), a.voice) << name;
    EXPECT_EQ(device->SupportsIncomingCalls(), a.incoming) << name;
    EXPECT_EQ(device->SupportsCallProgress(), a.progress) << name;
    EXPECT_EQ(device->GetTapiModemName(), a.tapi) << name;
    // SetTimeout gives the read time-out it replaces: the one set before.
    const std::uint32_t kept = device->SetTimeout(1000);
    // Each call returns what the call before it stored, so the results lag by one. For NOKIA7600
    // the request of 1000 stores 320; this call returns that 320 and stores 1000 for its request
    // of 5000, which the next call returns.
    EXPECT_EQ(device->SetTimeout(5000), a.timeout1000) << name;
    // Reads the result of the 5000 ms request while handing back the earlier value. That value
    // passes through the mapping of the class too, so it may not be restored exactly; this does
    // not disturb the next row, which checks only time-outs it has set itself.
    EXPECT_EQ(device->SetTimeout(kept), a.timeout5000) << name;
  }
  EXPECT_EQ(line->host.Text(), "") << "none of these operations asks the phone";
}

// The short-message part through the same view.
TEST_F(ModelsTest, EveryClassAnswersItsFamilysMessageQuestions) {
  for (const ModelCase& c : kModels) {
    // Unlike in the tests above, each class gets its own line. The formats and storages can depend
    // on what the phone answers, and a fresh line keeps one class's exchange with the phone away
    // from the next.
    auto line = modeltest::NewLine(log());
    std::unique_ptr<GSM_Generic> device = CreateModelObject(c.modelClass, &line->serial);
    // The calls go through the generic message type, as callers make them, so a class's own answer
    // is found only if it really overrides the generic operation. SamsungD500, for example, has to
    // give 1 for the formats here and not the generic 3.
    GSMSMS_Generic* sms = device.get();
    const std::string_view name = ModelClassName(c.modelClass);
    EXPECT_EQ(sms->GetSupportedFormats(), c.answers.formats) << name;
    EXPECT_EQ(sms->GetSupportedStorages(), c.answers.storages) << name;
    // The flag does not follow the maker: KALDRUN_K02 expects 1 while KALDRUN_K03 expects 0, so a
    // new class of a known family needs its own look at this value.
    EXPECT_EQ(sms->UsesMessageReference(), c.answers.messageReference) << name;
  }
}

// The phone-book part through the same view: the size of the first
// storage, from "+CPBS?" or, where the phone gives no counts there, from the
// limits.
TEST_F(ModelsTest, EveryClassSizesThePhoneBookAsItsFamilyDoes) {
  nuvtest::PhoneState state;
  // Added behind the books the phone state already has, so classes that start with "SM" still find
  // its 250 positions. The Capitel_PCMCIA row expects 50, the size given here; without this book
  // its first storage would be missing from the phone.
  state.phoneBooks.push_back(nuvtest::PhoneBook{"MT", 1, 50, 20, 14, false, {}});  // first in one card's own table
  for (const ModelCase& c : kModels) {
    // The line is built from the extended state for each class, so a storage selected by one model
    // is not still selected when the next one asks.
    auto line = modeltest::NewLine(log(), state);
    std::unique_ptr<GSM_Generic> device = CreateModelObject(c.modelClass, &line->serial);
    GSMPhoneBook_Generic* book = device.get();
    const std::string_view name = ModelClassName(c.modelClass);
    // Storages are counted from 1, and one has to be selected before its size is asked. A failure
    // here stops the whole test, because the counts read afterwards would say nothing about the
    // intended storage.
    ASSERT_EQ(book->SelectStorage(1), 1) << name;
    // Starts at -2 because -1 is a valid answer for the used count. If GetStorage left the
    // variable untouched, starting at -1 would let the rows that expect -1 pass by accident.
    int used = -2;
    int total = -2;
    // Success is expected from each class, also where the used count is unknown. Mobicom shows the
    // case: the call returns 1, used is -1 and total is 10, a size that belongs to neither "SM"
    // nor "MT".
    EXPECT_EQ(book->GetStorage(&used, &total), 1) << name;
    EXPECT_EQ(used, c.answers.storageUsed) << name;
    EXPECT_EQ(total, c.answers.storageTotal) << name;
  }
}

// The request is compared as the channel keeps it, 16 bits wide: around
// the limits of each mapping.
TEST_F(ModelsTest, TimeoutMappingsAtTheirLimits) {
  struct Case {
    ModelClass modelClass;
    // The time-out asked for and the one the channel holds afterwards. The request is 32 bits wide
    // here so that a case can go past the 16 bits that are kept.
    std::uint32_t requested, set;
  };
  // NOKIA7600 changes between 3000 and 3001, SamsungD500 between 1999 and 2000, so both sides of
  // each limit are present. A request of 65536 + 100 keeps only 100 in 16 bits and gives 320;
  // 65536 + 1000 keeps 1000, which is below 2000, and gives 500. Compared at full width, both
  // would land on the upper value. NOKIA6230i gives 2000 for small and large requests alike, and
  // Generic passes 1999 through unchanged.
  const Case cases[] = {
      {ModelsMC::NOKIA7600, 3000, 320},         {ModelsMC::NOKIA7600, 3001, 1000},
      {ModelsMC::NOKIA7600, 20000, 1000},       {ModelsMC::LPGPRS160C, 0, 320},
      {ModelsMC::LPGPRS160C, 65536 + 100, 320}, {ModelsMC::NOKIA6230i, 1, 2000},
      {ModelsMC::NOKIA6230i, 60000, 2000},      {ModelsMC::SamsungD500, 1999, 500},
      {ModelsMC::SamsungD500, 2000, 5000},      {ModelsMC::SamsungD500, 65536 + 1000, 500},
      {ModelsMC::Generic, 1999, 1999},
  };
  auto line = modeltest::NewLine(log());
  for (const Case& c : cases) {
    // A new object for each case, although the line is shared; the result depends only on the
    // request made just below, not on what an earlier case left behind.
    std::unique_ptr<GSM_Generic> device = CreateModelObject(c.modelClass, &line->serial);
    (void)device->SetTimeout(c.requested);
    // The second call serves only to read back what the first one stored. Its own request of 1000
    // is mapped as well, but no one looks at the result.
    EXPECT_EQ(device->SetTimeout(1000), c.set) << ModelClassName(c.modelClass) << " " << c.requested;
  }
}

// The MARVO phone book filters numbers by the object-store version that the
// object's one information part asked for: asked once for both parts.
TEST_F(ModelsTest, MarvoPhoneBookUsesTheVersionOfItsInformationPart) {
  struct Case {
    ModelClass modelClass;
    // The complete line the simulated phone gives as its answer to the version query, prefix
    // included, so the parsing of the number is exercised too.
    std::string_view version;
    std::string_view written;  // the number as sent
  };
  // The entry written is "+49 30-11". Space and hyphen are dropped in every case, while the plus
  // depends on the version: 3.0 sends "+493011" and 2.1 sends "493011". The third case repeats 3.0
  // on a class whose information part derives from GSMInfo_MARVO_M04, so both branches of the
  // family are covered.
  const Case cases[] = {
      {ModelsMC::MARVO_M01, "+KPSV: 3.0", "\"+493011\""},
      {ModelsMC::MARVO_M01, "+KPSV: 2.1", "\"493011\""},
      {ModelsMC::MARVO_M05, "+KPSV: 3.0", "\"+493011\""},
  };
  for (const Case& c : cases) {
    // A new line for each case keeps the sent text separate; the count of version queries at the
    // end would otherwise include those of earlier cases.
    auto line = modeltest::NewLine(log());
    // The maker's command has to be known to the phone before WriteEntry, which is the call that
    // triggers the query. The key is the command without its AT prefix, whereas the count at the
    // end looks for the full text "AT+KPSV?".
    line->phone.AddFamily(std::make_unique<modeltest::MakerCommands>(
        std::map<std::string, std::vector<std::string>>{{"+KPSV?", {std::string(c.version)}}}));
    std::unique_ptr<GSM_Generic> device = CreateModelObject(c.modelClass, &line->serial);
    (void)device->WriteEntry("+49 30-11", "Bo", 2, -1, 0);
    // The expected text includes the quotation marks, and they matter: without them, 493011 would
    // also be found inside "+493011", and the 2.1 case would pass even if the plus had been kept.
    EXPECT_NE(line->host.Text().find(c.written), std::string::npos) << line->host.Text();
    // The information part answers from what the phone book made it ask.
    float version = -1.0F;
    // The object arrives as GSM_Generic, which does not reveal the maker's information part, so
    // the type is looked up at run time. A cast to a part the object does not have gives null:
    // MARVO_M01 is found by this cast, MARVO_M05 by the next.
    auto* m01 = dynamic_cast<GSMInfo_MARVO_M01*>(device.get());
    auto* m04 = dynamic_cast<GSMInfo_MARVO_M04*>(device.get());
    // One of the two has to be present, because the next line uses m04 without a further check
    // whenever m01 is null.
    ASSERT_TRUE(m01 != nullptr || m04 != nullptr);
    EXPECT_EQ(m01 != nullptr ? m01->GetObjectStoreVersion(&version) : m04->GetObjectStoreVersion(&version), 1);
    // Both versions used, 2.1 and 3.0, pass this check, while the starting value of -1 does not,
    // so it shows that a version was really delivered. As 2.1 still drops the plus, the limit for
    // keeping it lies above 2.1 and not at 2.0.
    EXPECT_GT(version, 2.0F);
    // Counted after GetObjectStoreVersion on purpose. WriteEntry has already made the information
    // part ask, and the direct call has to be answered from the value kept; a phone book with an
    // information part of its own would bring the count to 2.
    EXPECT_EQ(line->host.Count("AT+KPSV?"), 1u) << ModelClassName(c.modelClass);
  }
}

}  // namespace
}  // namespace dravinsel
