// The model identification factory: the driver class chosen for the
// manufacturer and model texts devices really answer (padding, longer
// texts, other words around the name), the traps of its order, and the
// identifier that reads what it lacks from the device, hands its texts to
// the driver and owns it.
#include "connect/device/ModelFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "connect/device/CardIdentities.h"
#include "connect/device/DeviceIdentifier.h"
#include "connect/device/GPRSModels.h"
#include "connect/device/tests/DriverLine.h"
#include "connect/device/tests/PhoneTransport.h"

namespace nuvgprs {
namespace {

// Checks the path from a device's maker and model texts to a driver object. The table goes
// straight through SelectDriverClass, CreateDriver is tried over the whole range of class values,
// and the fixture then runs a CDeviceIdentifier against a simulated serial line. The fixture's
// tests set up the far end with Phone or Scripted, call the identifier, and compare Written with
// the commands they expect. Written also empties its record, so a check covers just the time since
// the previous one. The driver pointers the identifier returns stay its own and are not deleted
// here.
struct FactoryCase {
  // Both texts reach SelectDriverClass exactly as they stand in the row, with blanks, quotation
  // marks and suffixes; either may be empty, as the row with two empty texts shows.
  const char* manufacturer;
  const char* model;
  // Compared with the result of DriverClassName, so it must be the exact spelling of the class,
  // including the leading C that some names have: CGPRS_NOKIA7600, but GPRS_Nokia7210.
  const char* driver;
};

// (manufacturer, model) as devices answer them -> the driver class.
const FactoryCase kFactoryCases[] = {
    // Row order: the first maker test that holds decides.
    {"QUALCOMM INCORPORATED", "LG-U8150", "GPRS_LGU8150"},  // before "LG"
    {"LG Electronics Inc.", "U8150", "GPRS_LEGEND"},
    {"LGE", "KG800", "GPRS_LEGEND"},
    {"DBTEL", "M8", "GPRS_DBTel"},
    {"MORLA", "KL1 GPRS", "GPRS_MORLA_M01"},
    {"MORLA Ltd", "KL3", "GPRS_MORLA_M02"},
    {"Gradiente", "Neo GX5", "GPRS_MARVO_M04"},
    {"Gradiente", "Indie GX-3", "GPRS_MARVO_M04"},
    {"Gradiente", "Gradiente GX9", "GPRS_MARVO_M05"},
    {"WONU", "WGM-1895", "GPRS_MARVO_M03"},
    {"WONU", "WGM-1898A", "GPRS_MARVO_M03"},
    {"WONU", "WGM-1893C", "GPRS_MARVO_M04"},
    {"WONU", "WGM-1893S", "GPRS_MARVO_M04"},
    {"MARVO", "MPH-950", "GPRS_MARVO_M02"},
    {"MARVO", "MPH-960", "GPRS_MARVO_M01"},
    {"MARVO", "MX-320", "GPRS_MARVO_M05"},
    {"MARVO", "MT-230", "GPRS_MARVO_M04"},
    {"MARVO", "MDC-GX", "GPRS_MARVO_M03"},
    {"MARVO", "MDC-EX", "GPRS_MARVO_M03"},
    {"MARVO", "GPRS PC Card", "GPRS_MARVO_M03"},
    {"MARVO", "MZ-1", "GPRS_MARVO_M05"},
    {"Motorola CE, Copyright 2000", "\"L Series\"", "GPRS_MotorolaL"},
    {"Motorola", "MODEL=V300", "GPRS_MOTOROLAV300"},
    {"Motorola", "MODEL=V500", "GPRS_MotorolaL"},
    {"Motorola", "\"GSM900\",\"GSM1800\",\"GSM1900\",\"MODEL=V70\"", "GPRS_MotorolaV70"},
    {"Motorola", "C330", "GPRS_MotorolaV70"},
    {"Motorola", "E398", "GPRS_MotorolaL"},
    {"ERICSSON", "AAD-3011011-BV", "GPRS_ERICSSONZ1010"},
    {"ERICSSON", "AAD-3021023-BV", "GPRS_ERICSSONZ1010"},
    {"ERICSSON", "1130102-BVT39m", "GPRS_ERICSSONT39"},
    {"ERICSSON", "1130202-BVT68", "GPRS_ERICSSONT68"},
    {"ERICSSON", "T310", "GPRS_ERICSSONT300"},
    {"ERICSSON", "P800", "GPRS_ERICSSONP800"},
    {"Sony ERICSSON", "AAB-1021011-BV", "GPRS_ERICSSONT610"},  // the maker after another word
    {"Sony ERICSSON", "T610", "GPRS_ERICSSONV800"},            // none of the listed texts
    {"ERICSSON", "GC79", "GPRS_ERICSSONGC7x"},
    {"ERICSSON", "GC89", "GPRS_ERICSSONGC8x"},
    {"ERICSSON", "V800", "GPRS_ERICSSONV800"},
    // The cards CheckCardPort renamed.
    {"EDGE Modem", "USB Card KE-750", "GPRS_KALDRUN_M03"},
    {"EDGE Modem", "PCMCIA Card 100N", "GPRS_NOKIA12EDGE"},
    {"EDGE Modem", "PCMCIA Card", "GPRS_Generic"},  // no row decides for it
    {"Kaldrun", "QX3", "CGPRS_KALDRUNQX3"},
    {"Kaldrun", "KC45", "GPRS_KALDRUN_M01"},
    {"Kaldrun", "KM65", "GPRS_KALDRUN_M04"},
    {"Kaldrun", "KG-850 PCMCIA", "GPRS_KALDRUN_M02"},
    {"Kaldrun", "KT-110", "GPRS_KALDRUN_M02"},
    {"Dunmor", "Terminal DT-10", "GPRS_KALDRUN_M02"},
    {"Kaldrun", "KE-750", "GPRS_KALDRUN_M03"},
    {"KALDRUN AG", "K100", "GPRS_KALDRUN_M01"},
    {"Zentax N.V.", "Trekvalor Meldrix", "GPRS_ZENTAX_M02"},
    {"Zentax", "Trekvalor Meldrix", "GPRS_ZENTAX_M01"},  // the UMTS card names its maker with the suffix
    {"Zentax", "EDGE Combo", "CGPRS_ZentaxMeldrixCombo"},
    {"Zentax", "GlobeTrotter", "GPRS_ZENTAX_M01"},
    {"Nokia Mobile Phones", "Nokia 6310i", "GPRS_Nokia8310"},  // longer texts around the names
    {"Nokia", "6510", "GPRS_Nokia8310"},
    {"Nokia", "7210", "GPRS_Nokia7210"},
    {"Nokia", "7600", "CGPRS_NOKIA7600"},
    {"Nokia", "6610", "GPRS_Nokia6100"},
    {"Nokia", "Nokia 12i", "GPRS_NOKIA12EDGE"},
    {"Nokia", "6120", "GPRS_NOKIA12EDGE"},  // "12" anywhere
    {"Nokia", "6230i", "GPRS_Nokia6230i"},
    {"Nokia", "9300", "GPRS_Nokia6230i"},
    {"Nokia", "3310", "GPRS_Nokia8310"},
    {"WAVECOM MODEM", "MULTIBAND  900E  1800", "GPRS_WAVECOM"},  // two blanks: not the X50's text
    {"WAVECOM MODEM", "MULTIBAND 900E 1800", "GPRS_WavecomX50"},
    {"WAVECOM", "Model 100", "GPRS_WavecomCDMA"},
    {"TCL", "Model 71", "GPRS_WavecomCDMA"},
    {"COM ONE", "900E", "GPRS_WAVECOM"},
    {"ITegno", "", "GPRS_WAVECOM"},
    {"Novatel Wireless Inc.", "Merlin U530", "GPRS_NovatelU530"},
    {"Novatel Wireless Inc.", "Merlin U630 (Rev 55])", "GPRS_NovatelU630"},
    {"Novatel", "Merlin G100", "GPRS_Novatel"},
    {"Mitsubishi Electric", "M320", "GPRS_TRIUM"},
    {"TTP Communications Ltd", "TS21i", "GPRS_TOSHIBATS21i"},
    {"<manufacturer>", "<model>", "GPRS_Capitel"},  // an unset maker text comes before Capitel's row
    {"Capitel", "M3000", "CGPRS_Capitel_PCMCIA"},
    {"Capitel", "<model>", "CGPRS_Capitel_PCMCIA"},
    {"Capitel", "M2000", "GPRS_Capitel"},
    {"PHILIPS", "FISIO 825", "GPRS_FISIO825"},
    {"Jackson", "EL600", "GPRS_EASTCOM"},
    {"Voxson", "V1", "GPRS_Voxson"},
    {"Mytop", "M1", "GPRS_Voxson"},
    {"SHARP Corporation", "GX10", "GPRS_SHARP"},
    {"SAMSUNG ELECTRONICS", "SGH-D500", "GPRS_SamsungD500"},
    {"SAMSUNG", "SGH-E310", "GPRS_SamsungE310"},
    {"SAMSUNG", "SGH-X100", "GPRS_Samsung"},
    {"Pretec", "MDC-GX", "GPRS_MARVO_M03"},
    {"LightSpeed", "GPRS PC Card", "GPRS_MARVO_M03"},
    {"Pretec", "CDMA PC Card", "GPRS_WavecomCDMA"},
    {"CMCS", "NTN-000", "GPRS_LPGPRS160C"},  // the maker's name is also the model text
    {"LightSpeed", "CompactGPRS", "GPRS_Generic"},
    {"", "", "GPRS_Generic"},
    {"Velmoran", "VX-1", "GPRS_Generic"},
    // Case does not count.
    {"nokia", "NOKIA 7600", "CGPRS_NOKIA7600"},
    {"ericsson", "gc75", "GPRS_ERICSSONGC7x"},
};

// The rows are independent of each other, since SelectDriverClass gets nothing but the two texts.
// What a row protects is the order of the tests inside the chain: moving one there can change the
// driver of a text that two tests match.
TEST(ModelFactoryTest, TheChainPicksTheDriverOfEveryKnownAnswer) {
  for (const FactoryCase& c : kFactoryCases) {
    // EXPECT rather than ASSERT lets the loop go on, so one run lists all rows that a changed
    // chain has moved. The names are compared instead of the enum values, which makes a failure
    // readable.
    EXPECT_EQ(DriverClassName(SelectDriverClass(c.manufacturer, c.model)), c.driver)
        << "\"" << c.manufacturer << "\" / \"" << c.model << "\"";
  }
}

// The constants come from CardIdentities.h, the same ones the drivers' tests expect as answers.
// Changing a text there without its row in the chain shows up here.
TEST(ModelFactoryTest, TheCardTextsOfCheckCardPortReachTheirDrivers) {
  // What CheckCardPort writes for the module maker's cards must land on the
  // driver of the product, not on the generic one.
  EXPECT_EQ(SelectDriverClass(cards::kEdgeCardManufacturer, cards::kEdgeUsbModel), DriverClass::GPRS_KALDRUN_M03);
  EXPECT_EQ(SelectDriverClass(cards::kEdgeCardManufacturer, cards::kNokiaCardModel), DriverClass::GPRS_NOKIA12EDGE);
  EXPECT_EQ(SelectDriverClass(cards::kDunmorManufacturer, cards::kDunmorModel), DriverClass::GPRS_KALDRUN_M02);
  // The model is put together from the module's text and a suffix, so the chain has to find the
  // module's name inside a longer text.
  EXPECT_EQ(SelectDriverClass(cards::kModuleMaker, std::string(cards::kGprsModuleModel) + " PCMCIA"),
            DriverClass::GPRS_KALDRUN_M02);
  // Runs over the whole list, so a module added to kTerminalModuleModels must also reach the M02
  // driver or this fails.
  for (std::string_view module : cards::kTerminalModuleModels) {
    EXPECT_EQ(SelectDriverClass(cards::kModuleMaker, module), DriverClass::GPRS_KALDRUN_M02);
  }
  EXPECT_EQ(SelectDriverClass(cards::kModuleMaker, cards::kEdgeModuleModel), DriverClass::GPRS_KALDRUN_M03);
  // Here the generic driver is the expected result: these two texts select no driver of their own,
  // unlike those of the module maker's cards above.
  EXPECT_EQ(SelectDriverClass(cards::kCdmaManufacturer, cards::kCdmaPcCardModel), DriverClass::GPRS_Generic);
  // The model is worked out from the serial number first and then selects the driver. That step
  // matters because the table gives M03 for WGM-1895 and WGM-1898A but M04 for WGM-1893C and
  // WGM-1893S.
  EXPECT_EQ(SelectDriverClass(cards::kWonuManufacturer, cards::WonuModelForSerial("351401880000000")),
            DriverClass::GPRS_MARVO_M03);
}

// The loop casts the numbers 0 to kDriverClassCount - 1, so the enumerators have to stay
// contiguous from 0 and the count has to grow with them.
TEST(ModelFactoryTest, EveryClassIsBuiltAsItself) {
  for (std::size_t i = 0; i < kDriverClassCount; ++i) {
    const auto c = static_cast<DriverClass>(i);
    // A null transport is enough to build a driver: no constructor may use its channel. The
    // unique_ptr deletes each driver at the end of its round.
    std::unique_ptr<GPRS_Generic> driver = CreateDriver(c, nullptr);
    ASSERT_NE(driver, nullptr) << DriverClassName(c);
  }
  // The count itself is the first value past the last class. Its name falls back to the generic
  // one instead of reading beyond the names.
  EXPECT_EQ(DriverClassName(static_cast<DriverClass>(kDriverClassCount)), "GPRS_Generic");
  // A value below the range still yields a driver, so callers of CreateDriver get an object even
  // for a number that is no class.
  EXPECT_NE(CreateDriver(static_cast<DriverClass>(-1), nullptr), nullptr);
}

// --- the identifier on the serial channel -----------------------------------------------

class IdentifierTest : public devicetest::DriverLine<CDeviceIdentifier> {
 protected:
  // The flow-control settings traced since construction ("Soft", "None", "Hard").
  std::vector<std::string> FlowSettings() {
    // Picks the settings out of the trace in the order they were made. The list goes back to
    // construction, so a test that wants its own part notes the size first and skips that many
    // entries.
    std::vector<std::string> modes;
    for (const std::string& line : TraceLines()) {
      const std::size_t at = line.find("Setting serial flow control : ");
      // The searched text is 30 characters long, so the mode starts at `at + 30` and runs to the
      // next blank: "... flow control : Soft ..." gives "Soft". With no blank after it, find
      // returns npos, the length becomes huge, and substr stops at the end of the line.
      if (at != std::string::npos) modes.push_back(line.substr(at + 30, line.find(' ', at + 30) - at - 30));
    }
    return modes;
  }
};

TEST_F(IdentifierTest, IdentifySendsNothingAndHandsTheTextsToTheDriver) {
  Phone();
  // With both texts given there is nothing left to ask, which is why the written record must stay
  // empty below. The model is a bare "7600", yet the driver must be the one made for it.
  GPRS_Generic* made = driver().Identify("Nokia", "7600");
  ASSERT_NE(made, nullptr);
  // The cast looks at the object really built; the returned pointer has the base type for all
  // drivers.
  EXPECT_NE(dynamic_cast<CGPRS_NOKIA7600*>(made), nullptr);
  EXPECT_EQ(made->Gsm().GetManufacturer(), "Nokia");
  EXPECT_EQ(made->Gsm().GetModel(), "7600");
  EXPECT_EQ(Written(), "");
  // The driver has to speak over the identifier's own port, not over a channel of its own.
  EXPECT_EQ(made->Channel().transport(), &serial());
}

TEST_F(IdentifierTest, TheDeviceIsAskedOnlyForTheMissingText) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "ERICSSON";
  state.identity.model = "GC79";
  Phone(state);
  // The maker is given and the model is empty, so one query is expected: AT+CGMM, and no AT+CGMI.
  GPRS_Generic* made = driver().Identify("ERICSSON", "");
  EXPECT_EQ(Written(), "AT+CGMM\r");
  EXPECT_NE(dynamic_cast<GPRS_ERICSSONGC7x*>(made), nullptr);
  // The texts stay: a second creation asks nothing and builds a new driver.
  GPRS_Generic* again = driver().IdentifyAndCreateDevice(true);
  EXPECT_EQ(Written(), "");
  EXPECT_NE(dynamic_cast<GPRS_ERICSSONGC7x*>(again), nullptr);
  // The identifier holds one driver at a time, and driver() now gives the new one. `made` is
  // therefore not used after the second creation.
  EXPECT_EQ(driver().driver(), again);
  // The argument tells whether a driver is wanted. With false the result is null and the driver
  // held until now is gone too, as the next line checks.
  EXPECT_EQ(driver().IdentifyAndCreateDevice(false), nullptr);
  EXPECT_EQ(driver().driver(), nullptr);
}

// One row describes how a phone words and delivers its two identity answers, and which driver must
// come out in spite of that. The fields before `driver` set up the simulator; `driver` is the
// expectation.
struct AnswerFormCase {
  const char* name;
  const char* manufacturer;  // as the phone holds it
  const char* model;
  bool echo;
  bool prefixed;          // "+CGMI: ..."
  std::size_t chunkSize;  // answers cut into pieces this long (0: whole)
  const char* driver;
};

// The rows mix the forms on purpose: "split into bytes" has echo, prefix and pieces of one byte
// together. Pieces of two bytes can end inside an accented letter, which takes two bytes in UTF-8,
// so the reader must join the pieces before it looks at the text.
const AnswerFormCase kAnswerForms[] = {
    {"plain", "Nokia", "Nokia 6310i", false, false, 0, "GPRS_Nokia8310"},
    {"echoed", "ERICSSON", "GC79", true, false, 0, "GPRS_ERICSSONGC7x"},
    {"prefixed", "SAMSUNG ELECTRONICS", "SGH-D500", false, true, 0, "GPRS_SamsungD500"},
    {"split into bytes", "Novatel Wireless Inc.", "Merlin U530", true, true, 1, "GPRS_NovatelU530"},
    {"split into threes", "WAVECOM MODEM", "MULTIBAND  900E  1800", false, false, 3, "GPRS_WAVECOM"},
    {"quoted model", "Motorola", "\"MODEL=V300\"", false, true, 5, "GPRS_MOTOROLAV300"},
    {"trailing blanks", "SHARP Corporation   ", "GX10   ", false, false, 0, "GPRS_SHARP"},
    {"a maker's accents", "Velmor\xC3\xA1n", "VX-\xC3\xA9", false, false, 2, "GPRS_Generic"},
};

TEST_F(IdentifierTest, TheIdentityIsReadInTheFormsPhonesAnswer) {
  for (const AnswerFormCase& c : kAnswerForms) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state;
    state.identity.manufacturer = c.manufacturer;
    state.identity.model = c.model;
    // Starts from the quiet line's settings in each round, so echo, prefix and cutting from one
    // row do not carry over to the next.
    nuvtest::PhoneSettings settings = attest::QuietLine();
    settings.line.echo = c.echo;
    settings.quirks.identityPrefix = c.prefixed;
    settings.timing.chunkSize = c.chunkSize;
    // Cut answers need a gap between the pieces, or they would arrive as one. A gap longer than
    // the read interval would end the read early, so keep it below that when changing it.
    settings.timing.chunkGapMs = c.chunkSize != 0 ? 5 : 0;  // within the port's read interval
    Phone(state, settings);
    // Two empty texts make the identifier ask for both, so both answers pass through the row's
    // form.
    GPRS_Generic* made = driver().Identify("", "");
    ASSERT_NE(made, nullptr);
    // The class is chosen again from the texts the identifier kept. An echo or a "+CGMI: " left in
    // them shows in the message.
    EXPECT_EQ(DriverClassName(SelectDriverClass(driver().manufacturer(), driver().model())), c.driver)
        << "[" << driver().manufacturer() << "] [" << driver().model() << "]";
    // Looks for the first five bytes only, since trailing blanks and accented letters may come
    // back changed. In the row with the accented maker these are "Velmo", which ends before the
    // accent.
    EXPECT_NE(driver().manufacturer().find(std::string(c.manufacturer).substr(0, 5)), std::string::npos)
        << driver().manufacturer();
    EXPECT_EQ(made->Gsm().GetModel(), driver().model());
  }
}

TEST_F(IdentifierTest, AModemOfTheOlderCommandsIsAskedInTheirForm) {
  // In a script, ">" is the command expected next and "<" the answer to it. The order is part of
  // the test: both newer commands are refused before the older forms are tried.
  Scripted(
      "> AT+CGMI\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
      "> AT+GMI\n< \\r\\nWAVECOM MODEM\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+GMM\n< \\r\\nMULTIBAND 900E 1800\\r\\n\\r\\nOK\\r\\n\n");
  // Counted after the script is in place, so settings made while the line was set up are not taken
  // for a retry.
  const std::size_t before = FlowSettings().size();
  GPRS_Generic* made = driver().IdentifyAndCreateDevice(true);
  // The answer has single blanks, "MULTIBAND 900E 1800", which selects the X50 driver. Were the
  // blanks changed on the way to two, the result would be GPRS_WAVECOM.
  EXPECT_NE(dynamic_cast<GPRS_WavecomX50*>(made), nullptr);
  EXPECT_EQ(driver().manufacturer(), "WAVECOM MODEM");
  EXPECT_EQ(FlowSettings().size(), before);  // both texts came: no flow-control retry
}

TEST_F(IdentifierTest, ADeviceSilentUnderFlowControlIsAskedAgainWithoutIt) {
  // Neither form answers at first; without flow control the device speaks.
  std::string script;
  // Builds the four refusals in the order they are asked, newer pair first, then the older pair.
  for (const char* command : {"AT+CGMI", "AT+CGMM", "AT+GMI", "AT+GMM"}) {
    script += std::string("> ") + command + "\n< \\r\\nERROR\\r\\n\n";
  }
  // The retry starts again with the newer commands, and as these are answered now, the older ones
  // do not follow a second time.
  script += "> AT+CGMI\n< \\r\\nSAMSUNG\\r\\n\\r\\nOK\\r\\n\n";
  script += "> AT+CGMM\n< \\r\\nSGH-E310\\r\\n\\r\\nOK\\r\\n\n";
  Scripted(script);
  const std::size_t before = FlowSettings().size();
  GPRS_Generic* made = driver().IdentifyAndCreateDevice(true);
  EXPECT_NE(dynamic_cast<GPRS_SamsungE310*>(made), nullptr);
  const std::vector<std::string> flow = FlowSettings();
  // Drops the settings from before the call. Two texts are asked again and the series Soft, None,
  // Hard appears twice, so flow control is back on hardware after each.
  EXPECT_EQ(std::vector<std::string>(flow.begin() + static_cast<std::ptrdiff_t>(before), flow.end()),
            (std::vector<std::string>{"Soft", "None", "Hard", "Soft", "None", "Hard"}));
  // Leaving the port without flow control would affect whatever uses it next, so the end state is
  // checked on the port as well as in the trace.
  EXPECT_EQ(serial().flowControl(), CSerialPort::kFlowHard);
}

TEST_F(IdentifierTest, ASilentDeviceGetsTheGenericDriver) {
  Phone();
  // An empty hook cuts the way from the port to the simulator, so commands are written but no
  // answer comes back, not even a refusal.
  device().SetWriteHook({});  // the device hears nothing
  GPRS_Generic* made = driver().IdentifyAndCreateDevice(true);
  // No answer is not a failure of the call: two empty texts select the generic driver, as in the
  // table.
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(dynamic_cast<GPRS_Generic*>(made)->Gsm().GetModel(), "");
  EXPECT_EQ(driver().manufacturer(), "");
  EXPECT_EQ(driver().model(), "");
}

TEST_F(IdentifierTest, OnATransportThatIsNotSerialTheRetryIsLeftOut) {
  nuvtest::PhoneSim phone(
      attest::Script("> AT+CGMI\n< \\r\\nERROR\\r\\n\n"
                     "> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
                     "> AT+GMI\n< \\r\\nERROR\\r\\n\n"
                     "> AT+GMM\n< \\r\\nERROR\\r\\n\n"));
  devicetest::PhoneTransport irda(phone);  // no flow control to set
  // Declared after the transport and the phone, so it is destroyed first and the pointer it holds
  // stays valid for its whole life.
  CDeviceIdentifier identifier(&irda);
  GPRS_Generic* made = identifier.IdentifyAndCreateDevice(true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(DriverClassName(SelectDriverClass(identifier.manufacturer(), identifier.model())), "GPRS_Generic");
  // Four commands and no fifth: after the last refusal nothing is asked again, because the retry
  // depends on a flow control this transport does not have.
  EXPECT_EQ(irda.written(), "AT+CGMI\rAT+CGMM\rAT+GMI\rAT+GMM\r");
}

}  // namespace
}  // namespace nuvgprs
