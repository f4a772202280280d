// The identity and speed operations of the per-model drivers against the
// phone simulator on the serial channel, on virtual time: rebranded phones
// told by their serial numbers, data cards told by the port their driver
// declares in the registry (keys written by the test, as the card's
// installer or the setup area's mirror of /sys leaves them), the makers'
// own identity commands, the version queries and the speed and flow-control
// variants.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connect/device/CardIdentities.h"
#include "connect/device/GSMInfoModels.h"
#include "connect/device/GPRSModels.h"
#include "connect/device/ModelFactory.h"
#include "connect/device/tests/ModelLine.h"
#include "connect/device/tests/PhoneTransport.h"
#include "platform/registry/RegKey.h"

namespace nuvgprs {
namespace {

// Checks what the drivers report about a device when the plain answer is not the whole truth, and
// how they set speed and flow control. A test declares registry keys if it needs them, sets up the
// line with Phone or Scripted, builds a driver with Build and asks it through Gsm(). The values
// returned are compared together with Written, which shows whether an answer came from the device,
// the registry or a cache. Written empties its record when read. The registry is shared by all
// cases of a test, so loops clear it with ResetRegistry before each case.
class ModelIdentityTest : public devicetest::ModelLine {
 protected:
  static nuvtest::PhoneState Identity(std::string manufacturer, std::string model, std::string revision,
                                      std::string serial) {
    // The other parts of the state keep their defaults. The texts are taken by value and moved in,
    // so literals and strings both work as arguments.
    nuvtest::PhoneState state;
    state.identity.manufacturer = std::move(manufacturer);
    state.identity.model = std::move(model);
    state.identity.revision = std::move(revision);
    state.identity.serialNumber = std::move(serial);
    return state;
  }
  // The card keys of the tests gone again (the hive is the test's own).
  static void ResetRegistry() {
    // Opens the root of the machine hive, because DeleteSubTree takes the name of a tree below the
    // opened key.
    plat::RegKey root = plat::RegKey::Open(plat::HKeyLocalMachine, "", plat::regaccess::AllAccess);
    // The result is ignored on purpose: a tree that no case has written yet is a normal start, not
    // a failure.
    for (std::string_view top : {"SYSTEM", "Enum"}) (void)root.DeleteSubTree(top);
  }
  // An empty `value` creates the key and writes nothing into it, which tests use for a key that
  // exists without its port entry.
  static void DeclarePort(std::string_view path, std::string_view value, std::string_view port) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, path);
    // An ASSERT in a helper leaves the helper only. The calling test runs on and then fails on its
    // own expectations too, so look for the first failure.
    ASSERT_TRUE(key) << path;
    if (!value.empty()) {
      ASSERT_EQ(key.SetString(value, port), plat::err::Success);
    }
  }
};

// --- rebranded phones ---------------------------------------------------------------------

struct RebrandCase {
  // What the phone answers to AT+CGSN; the start of this number is what tells a rebranded phone.
  const char* serial;
  // This and the next two fields are what the driver must report. The phone itself answers MARVO,
  // MX-310 and MARVO 1.24 in all rows.
  const char* manufacturer;
  const char* model;
  const char* revision;
};
// The prefix must stand at the very start and be complete. 352688000000001 is recognised; with a 1
// in front of it, or cut to the seven digits 3526880, it is not, and the phone keeps its own
// identity.
const RebrandCase kRebrandCases[] = {
    {"355593001234567", "WONU", "WGM-1893S", "WONU 1.24"},
    {"352688000000001", "WONU", "WGM-1898A", "WONU 1.24"},
    {"355824000000001", "WONU", "WGM-1898A", "WONU 1.24"},
    {"354708000000001", "WONU", "WGM-1893S", "WONU 1.24"},
    {"351401880000001", "WONU", "WGM-1895", "WONU 1.24"},
    {"353575000000001", "WONU", "WGM-1893C", "WONU 1.24"},
    // The prefix later in the number is no rebranded phone.
    {"135268800000001", "MARVO", "MX-310", "MARVO 1.24"},
    {"3526880", "MARVO", "MX-310", "MARVO 1.24"},  // shorter than a prefix
    {"", "MARVO", "MX-310", "MARVO 1.24"},         // no serial number
};

TEST_F(ModelIdentityTest, RebrandedMarvoPhonesAreToldByTheirSerialNumbers) {
  // M03 is left out of this list because it follows other rules, tested separately below.
  for (DriverClass c : {DriverClass::GPRS_MARVO_M01, DriverClass::GPRS_MARVO_M02, DriverClass::GPRS_MARVO_M04,
                        DriverClass::GPRS_MARVO_M05}) {
    for (const RebrandCase& r : kRebrandCases) {
      SCOPED_TRACE(std::string(DriverClassName(c)) + " " + r.serial);
      // A fresh phone and driver for each pair of class and serial number, so no text cached by
      // the previous round can answer.
      Phone(Identity("MARVO", "MX-310", "MARVO 1.24", r.serial));
      std::unique_ptr<GPRS_Generic> driver = Build(c);
      CGSMInfo_Generic& gsm = driver->Gsm();
      EXPECT_EQ(gsm.GetModel(), r.model);
      EXPECT_EQ(gsm.GetManufacturer(), r.manufacturer);
      EXPECT_EQ(gsm.GetRevision(), r.revision);
      // The maker's name inside the revision is replaced: MARVO 1.24 becomes WONU 1.24. The second
      // call works on the cached text and must give the same result.
      EXPECT_EQ(gsm.GetRevision(), r.revision);  // rewritten once only
      // Every call asks for the serial number again, the cached ones too.
      EXPECT_EQ(devicetest::CountSent(Written(), "AT+CGSN\r"), 4u);
    }
  }
}

TEST_F(ModelIdentityTest, AnIdentityHandedOverIsRebrandedToo) {
  Phone(Identity("MARVO", "MX-310", "MARVO 1.24", "351401880000001"));
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_MARVO_M04);
  // Texts set from outside fill the place of the phone's answers, so no AT+CGMI or AT+CGMM is
  // needed. They are still raw texts, and the serial number is checked when they are read.
  driver->Gsm().SetManufacturer("MARVO");
  driver->Gsm().SetModel("MX-301");
  EXPECT_EQ(driver->Gsm().GetModel(), "WGM-1895");
  // A single command proves that MX-301 was replaced on the strength of the serial number alone.
  EXPECT_EQ(Written(), "AT+CGSN\r");
}

TEST_F(ModelIdentityTest, TheM03AsksEachTimeAndKnowsFewerModels) {
  const struct {
    const char* serial;
    // Maker and model are expected separately because this driver recognises different sets of
    // prefixes for them. 355824... gives the maker WONU but leaves the model at MX-310, while
    // 353575... changes both.
    const char* manufacturer;
    const char* model;
  } cases[] = {
      {"355593001234567", "WONU", "MX-310"},  // its model rule does not know this prefix
      {"352688000000001", "WONU", "WGM-1898A"},
      {"355824000000001", "WONU", "MX-310"},
      {"353575000000001", "WONU", "WGM-1893C"},
      {"135268800000001", "MARVO", "MX-310"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    Phone(Identity("MARVO", "MX-310", "MARVO 2.0", c.serial));
    std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_MARVO_M03);
    EXPECT_EQ(driver->Gsm().GetManufacturer(), c.manufacturer);
    EXPECT_EQ(driver->Gsm().GetModel(), c.model);
    (void)driver->Gsm().GetModel();
    // Kept in a variable because reading the record empties it, and two counts are taken from the
    // same text.
    const std::string written = Written();
    EXPECT_EQ(devicetest::CountSent(written, "AT+CGMI\r"), 1u);
    EXPECT_EQ(devicetest::CountSent(written, "AT+CGMM\r"), 2u);  // asked again, not taken from the cache
  }
}

// --- cards told by their ports --------------------------------------------------------------

TEST_F(ModelIdentityTest, TheNokiaEdgeCardIsFoundOnItsDeclaredPort) {
  const struct {
    const char* name;
    // Selects which of the two keys of the card is written: true the first, false the second.
    bool ntKey;
    const char* port;
    // Found means that the declared port equals the port in use, COM5, in either case of letters.
    // The whole value counts, so COM50 and a value that merely begins with COM5 are other ports.
    bool found;
  } cases[] = {
      {"NT key, upper case", true, "COM5", true},
      {"NT key, lower case", true, "com5", true},
      {"9x key", false, "COM5", true},
      {"another port", true, "COM6", false},
      {"a longer value", true, "COM5      x", false},
      {"COM50", true, "COM50", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, COM5 from an earlier case would still be declared, and the case for the 9x key
    // would pass because of the NT key.
    ResetRegistry();
    const std::array<std::string, 2> keys = cards::PcCardKeys(cards::kNokiaCardId);
    DeclarePort(keys[c.ntKey ? 0 : 1], "PORTNAME", c.port);
    Phone(Identity("Nokia", "Nokia 12", "1.0", "1"));
    std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_NOKIA12EDGE);
    // When the card is found, its fixed texts take the place of the phone's own, and these are the
    // texts the factory maps to this same driver.
    EXPECT_EQ(driver->Gsm().GetManufacturer(), c.found ? "EDGE Modem" : "Nokia");
    EXPECT_EQ(driver->Gsm().GetModel(), c.found ? "PCMCIA Card 100N" : "Nokia 12");
    // A found card sends nothing, since both texts are known from the registry lookup. Otherwise
    // both are asked, in the order of the calls.
    EXPECT_EQ(Written(), c.found ? "" : "AT+CGMI\rAT+CGMM\r");
  }
  // An NT key without the value: the 9x key is not looked at.
  ResetRegistry();
  const std::array<std::string, 2> keys = cards::PcCardKeys(cards::kNokiaCardId);
  // Two empty arguments create the bare key. Its existence settles which key is read, so COM5
  // under the second key has no effect.
  DeclarePort(keys[0], "", "");
  DeclarePort(keys[1], "PORTNAME", "COM5");
  Phone(Identity("Nokia", "Nokia 12", "1.0", "1"));
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_NOKIA12EDGE);
  EXPECT_EQ(driver->Gsm().GetManufacturer(), "Nokia");
}

TEST_F(ModelIdentityTest, NoCardIsFoundOnATransportThatIsNoSerialPort) {
  // All four kinds of card are declared on COM5, so each driver below would find its card if it
  // took the transport for that port.
  DeclarePort(cards::PcCardKeys(cards::kNokiaCardId)[0], "PORTNAME", "COM5");
  DeclarePort(cards::PcCardKeys(cards::kEdgeGenericCard)[0], "PORTNAME", "COM5");
  DeclarePort(cards::kCdmaUsbKeys[0], "PORTNAME", "COM5");
  DeclarePort(cards::kTerminalKeys[0].path, cards::kTerminalKeys[0].value, "COM5");
  // The simulator is used directly behind the transport. One instance serves all four drivers, as
  // the identity does not change.
  nuvtest::PhoneSim sim(Identity("Maker", "Model", "1.0", "1"), attest::QuietLine());
  devicetest::PhoneTransport irda(sim);
  const struct {
    DriverClass driver;
    const char* manufacturer;
    const char* model;
  } cases[] = {{DriverClass::GPRS_NOKIA12EDGE, "Maker", "Model"},
               {DriverClass::GPRS_KALDRUN_M03, "Maker", "Model"},
               {DriverClass::GPRS_KALDRUN_M02, "Maker", "Model"},
               {DriverClass::GPRS_WavecomCDMA, "Maker", "Model"}};
  for (const auto& c : cases) {
    // Built with CreateDriver so that the driver gets this transport instead of the fixture's
    // serial port.
    std::unique_ptr<GPRS_Generic> driver = CreateDriver(c.driver, &irda);
    EXPECT_EQ(driver->Gsm().GetManufacturer(), c.manufacturer) << DriverClassName(c.driver);
    EXPECT_EQ(driver->Gsm().GetModel(), c.model);
    if (c.driver == DriverClass::GPRS_KALDRUN_M03) {
      // This flag is 1 for the same driver when its card is found, as the next test shows, so 0
      // confirms the lookup failed here too.
      EXPECT_EQ(driver->Gsm().GsmFlagA(), 0);
    }
  }
}

TEST_F(ModelIdentityTest, TheKaldrunEdgeModuleInItsCardAndItsUsbModem) {
  // Uses the second key and mixed letters, "Com5", so the fallback key and the comparison without
  // regard to case are covered together.
  DeclarePort(cards::PcCardKeys(cards::kEdgeGenericCard)[1], "PORTNAME", "Com5");
  Phone(Identity("Kaldrun", "KE-750", "1.0", "1"));
  std::unique_ptr<GPRS_Generic> card = Build(DriverClass::GPRS_KALDRUN_M03);
  EXPECT_EQ(card->Gsm().GetManufacturer(), "EDGE Modem");
  EXPECT_EQ(card->Gsm().GetModel(), "PCMCIA Card");
  EXPECT_EQ(card->Gsm().GsmFlagA(), 1);
  EXPECT_EQ(card->Gsm().UsesTapiLine(), 1);
  // Starts at 50 so that the -1 below is proved to be written by the call and not left from
  // before.
  int charge = 50;
  EXPECT_EQ(card->Gsm().GetBattery(&charge), 1);
  // In the card the battery query succeeds but reports no charge: -1, and no AT+CBC is sent. A
  // caller has to check the value as well as the result.
  EXPECT_EQ(charge, -1);
  EXPECT_EQ(Written(), "");

  // The card's key has to go first. The driver built next is asked about the USB key, and a
  // leftover card could decide instead.
  ResetRegistry();
  DeclarePort(cards::kEdgeUsbKeys[0], "PORTNAME", "COM5");
  std::unique_ptr<GPRS_Generic> usb = Build(DriverClass::GPRS_KALDRUN_M03);
  EXPECT_EQ(usb->Gsm().GetManufacturer(), "EDGE Modem");
  EXPECT_EQ(usb->Gsm().GetModel(), cards::kEdgeUsbModel);
  EXPECT_EQ(usb->Gsm().GsmFlagA(), 0);  // only the card is used through its Windows modem
  EXPECT_EQ(usb->Gsm().GetBattery(&charge), 1);
  EXPECT_EQ(charge, 80);  // the module's own reading
  // The identity came from the registry, so the battery query is the sole command, in contrast to
  // the card, which sent none.
  EXPECT_EQ(Written(), "AT+CBC\r");

  ResetRegistry();
  // With no key declared the same driver falls back to asking the module, whose own texts come
  // through unchanged.
  std::unique_ptr<GPRS_Generic> plain = Build(DriverClass::GPRS_KALDRUN_M03);
  EXPECT_EQ(plain->Gsm().GetManufacturer(), "Kaldrun");
  EXPECT_EQ(plain->Gsm().GetModel(), "KE-750");
}

TEST_F(ModelIdentityTest, TheCdmaModuleInItsUsbModemAndItsCards) {
  const struct {
    const char* name;
    // The keys to declare for the case; an empty list declares nothing and stands for the module
    // without a card.
    std::vector<std::string> keys;
    const char* manufacturer;
    const char* model;
  } cases[] = {
      {"USB, NT key", {cards::kCdmaUsbKeys[0].data()}, "CDMA Modem", "USB"},
      {"USB, 9x key", {cards::kCdmaUsbKeys[1].data()}, "CDMA Modem", "USB"},
      {"third card", {cards::PcCardKeys("CDMA-Modem-0A11")[0]}, "CDMA Modem", "PCMCIA Card"},
      {"last card, 9x key", {cards::PcCardKeys("CF_CARD-GENERIC-091C")[1]}, "CDMA Modem", "PCMCIA Card"},
      {"no card", {}, "WAVECOM MODEM", "MULTIBAND 900E 1800"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRegistry();
    // The value name is the same for the USB modem and the PC cards; what differs is the path of
    // the key, and through it the model text reported.
    for (const std::string& key : c.keys) DeclarePort(key, "PORTNAME", "COM5");
    Phone(Identity("WAVECOM MODEM", "MULTIBAND 900E 1800", "R5.10 WISMOQ 6.57a", "350025469000000"));
    std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WavecomCDMA);
    EXPECT_EQ(driver->Gsm().GetManufacturer(), c.manufacturer);
    EXPECT_EQ(driver->Gsm().GetModel(), c.model);
    // Revision and serial number come from the module in all cases. The card replaces maker and
    // model and nothing else.
    EXPECT_EQ(driver->Gsm().GetRevision(), "R5.10 WISMOQ 6.57a");
    EXPECT_EQ(driver->Gsm().GetSerialNumber(), "350025469000000");
    // This driver uses the older commands, AT+GMI rather than AT+CGMI. With a card found, the
    // first two queries disappear and the other two remain.
    const std::string want = c.keys.empty() ? "AT+GMI\rAT+GMM\rAT+GMR\rAT+GSN\r" : "AT+GMR\rAT+GSN\r";
    EXPECT_EQ(Written(), want);
  }
}

TEST_F(ModelIdentityTest, TheDunmorTerminalIsFoundByItsConvertersFirstKey) {
  const auto& k = cards::kTerminalKeys;
  const struct {
    const char* name;
    std::vector<std::pair<int, const char*>> keys;  // key index, declared port ("" : the key without the value)
    // The search goes through the keys in order and stops at the first one that has the value,
    // whether or not it names the port in use. With COM6 under key 1 and COM5 under key 2 the
    // terminal is not found.
    bool found;
  } cases[] = {
      {"first key", {{0, "COM5"}}, true},
      {"fourth key", {{3, "com5"}}, true},
      {"an empty key is passed over", {{0, ""}, {1, "COM5"}}, true},
      {"the first value found decides", {{1, "COM6"}, {2, "COM5"}}, false},
      {"none", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRegistry();
    // An empty port turns into an empty value name, so DeclarePort creates the key alone. Unlike
    // the EDGE card's lookup above, this one passes over such a key and tries the next.
    for (const auto& [index, port] : c.keys) DeclarePort(k[index].path, *port ? k[index].value : "", port);
    Phone(Identity("Kaldrun", "KT-100", "1.0", "1"));
    std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_KALDRUN_M02);
    EXPECT_EQ(driver->Gsm().GetManufacturer(), c.found ? "DUNMOR" : "Kaldrun");
    EXPECT_EQ(driver->Gsm().GetModel(), c.found ? "Terminal DT-10" : "KT-100");
  }
}

// --- the makers' own identity commands ------------------------------------------------------------

TEST_F(ModelIdentityTest, TheWavecomModulesNameTheMakerThatSellsThem) {
  const struct {
    DriverClass driver;
    const char* maker;
    // Decides the seller for GPRS_WAVECOM: with the same maker text, a number from 350123 gives
    // one name and one from 355002 another, and the rest get the short WAVECOM.
    const char* serial;
    // A maker text the driver does not know, such as "Other", is returned as it is. For the X50,
    // "wavecomx50 rev 2" becomes the plain name WavecomX50, so letters and trailing words do not
    // matter.
    const char* want;
  } cases[] = {
      {DriverClass::GPRS_WAVECOM, "WAVECOM MODEM", "351234567890125", "WAVECOM"},
      {DriverClass::GPRS_WAVECOM, "WAVECOM MODEM", "350123456700000", "COM ONE"},
      {DriverClass::GPRS_WAVECOM, "WAVECOM MODEM", "355002546900000", "ITegno"},
      {DriverClass::GPRS_WAVECOM, "Other", "351234567890125", "Other"},
      {DriverClass::GPRS_WavecomX50, "wavecomx50 rev 2", "351234567890125", "WavecomX50"},
      {DriverClass::GPRS_WavecomX50, "WAVECOM MODEM", "351234567890125", "WAVECOM MODEM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    Phone(Identity(c.maker, "M", "1", c.serial));
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    EXPECT_EQ(driver->Gsm().GetManufacturer(), c.want);
    // Asked a second time to show that the result is stable and worked out anew, which the doubled
    // commands below confirm.
    EXPECT_EQ(driver->Gsm().GetManufacturer(), c.want);
    EXPECT_EQ(Written(), "AT+CGMI\rAT+CGSN\rAT+CGMI\rAT+CGSN\r");  // asked on every call
  }
  // A refused +CGMI leaves the maker as it was.
  Scripted("> AT+CGMI\n< \\r\\nERROR\\r\\n\n");
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WAVECOM);
  // Puts a known text in place first, so that keeping it after the refusal can be told from
  // returning nothing.
  driver->Gsm().SetManufacturer("Kept");
  EXPECT_EQ(driver->Gsm().GetManufacturer(), "Kept");
  // Proves that the query was really sent; "Kept" returned without asking would look the same.
  EXPECT_TRUE(phone().ScriptFinished()) << phone().ScriptReport();
}

TEST_F(ModelIdentityTest, RevisionsOverSeveralLinesAndSlowAnswers) {
  // The Nokia 8310 joins its revision lines.
  nuvtest::PhoneSettings compact = attest::QuietLine();
  // Makes the simulator put the revision's lines one after another as a single answer, the form
  // this driver has to join with blanks.
  compact.quirks.compactInfoLines = true;
  Phone(Identity("Nokia", "Nokia 8310", "V 5.02\n12-03-04\nNHM-7", "1"), compact);
  std::unique_ptr<GPRS_Generic> nokia = Build(DriverClass::GPRS_Nokia8310);
  EXPECT_EQ(nokia->Gsm().GetRevision(), "V 5.02 12-03-04 NHM-7");
  EXPECT_EQ(nokia->Gsm().GetRevision(), "V 5.02 12-03-04 NHM-7");
  // Two calls, one command: a joined revision is cached, unlike a refused one below.
  EXPECT_EQ(Written(), "AT+CGMR\r");
  // A refusal, plain or numbered, is no revision: nothing is kept, so the
  // next call asks again.
  for (std::string_view refusal : {"\\r\\nERROR\\r\\n", "\\r\\n+CME ERROR: 100\\r\\n"}) {
    // The refusal is scripted twice, once for each call. If the first had been cached as an empty
    // revision, the second step would stay unused and ScriptFinished would fail.
    Scripted("> AT+CGMR\n< " + std::string(refusal) + "\n> AT+CGMR\n< " + std::string(refusal) + "\n");
    std::unique_ptr<GPRS_Generic> refusing = Build(DriverClass::GPRS_Nokia8310);
    EXPECT_EQ(refusing->Gsm().GetRevision(), "") << refusal;
    EXPECT_EQ(refusing->Gsm().GetRevision(), "") << refusal;
    EXPECT_TRUE(phone().ScriptFinished()) << phone().ScriptReport();
  }

  // The Novatel cards answer their identity late and cut; one write, one
  // minute to answer.
  nuvtest::PhoneSettings slow = attest::QuietLine();
  // The delay lies between the two limits tested here: too long for the generic part's 3 s, short
  // enough for the minute these drivers allow. Keep it between them when changing it.
  slow.commandTiming["+CGMR"] = nuvtest::AnswerTiming{20000, {5}, 0, 400, 0};
  slow.commandTiming["+CGMM"] = nuvtest::AnswerTiming{20000, {5}, 0, 400, 0};
  for (DriverClass c : {DriverClass::GPRS_NovatelU530, DriverClass::GPRS_NovatelU630}) {
    Phone(Identity("Novatel", "Merlin U630", "1.29", "1"), slow);
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    EXPECT_EQ(driver->Gsm().GetRevision(), "1.29") << DriverClassName(c);
    EXPECT_EQ(Written(), "AT+CGMR\r");
    // The driver needs a longer read timeout while it waits. Left in place, it would slow down
    // every later query to a silent device, so the port must show 3000 again.
    EXPECT_EQ(serial().settings().readTimeout, 3000u);  // put back
  }
  // A new phone for the model query, which among these two drivers is tried on the U630.
  Phone(Identity("Novatel", "Merlin U630", "1.29", "1"), slow);
  std::unique_ptr<GPRS_Generic> u630 = Build(DriverClass::GPRS_NovatelU630);
  EXPECT_EQ(u630->Gsm().GetModel(), "Merlin U630");
  // The generic part gives up after its 3 s.
  std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
  EXPECT_EQ(generic->Gsm().GetRevision(), "");
  // A refusal is no revision.
  Scripted("> AT+CGMR\n< \\r\\nERROR\\r\\n\n");
  std::unique_ptr<GPRS_Generic> refused = Build(DriverClass::GPRS_NovatelU530);
  // Waiting longer must not turn the word ERROR into a revision.
  EXPECT_EQ(refused->Gsm().GetRevision(), "");
}

TEST_F(ModelIdentityTest, SerialNumberVersionAndExtraIdentity) {
  Phone(Identity("Fisio", "825", "1", "351234567890125"));
  std::unique_ptr<GPRS_Generic> fisio = Build(DriverClass::GPRS_FISIO825);
  EXPECT_EQ(fisio->Gsm().GetSerialNumber(), "351234567890125");
  // Adds no command: both queries counted below belong to the first call.
  EXPECT_EQ(fisio->Gsm().GetSerialNumber(), "351234567890125");
  EXPECT_EQ(devicetest::CountSent(Written(), "AT+CGSN\r"), 2u);  // the second asking is taken; then the cache

  // The Zentax card's own version command.
  nuvtest::PhoneSettings card = attest::QuietLine();
  // The text contains a comma and brackets, and has to come back whole.
  card.quirks.makerVersion = "V3.1.2 (build 77), 2004";
  Phone({}, card);
  std::unique_ptr<GPRS_Generic> zentax = Build(DriverClass::GPRS_ZENTAX_M01);
  EXPECT_EQ(zentax->Gsm().GetExtraIdentity(), "V3.1.2 (build 77), 2004");
  EXPECT_EQ(zentax->Gsm().GetExtraIdentity(), "V3.1.2 (build 77), 2004");
  // One command for two calls, so the version is cached after the first.
  EXPECT_EQ(Written(), "AT%V\r");
  Phone();
  zentax = Build(DriverClass::GPRS_ZENTAX_M01);
  // A phone without the command leads to an empty text, after a single attempt.
  EXPECT_EQ(zentax->Gsm().GetExtraIdentity(), "");
  // Reading the record here also clears it, so the empty record expected at the end concerns the
  // generic driver alone.
  EXPECT_EQ(devicetest::CountSent(Written(), "AT%V\r"), 1u);
  std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
  EXPECT_EQ(generic->Gsm().GetExtraIdentity(), "");
  EXPECT_EQ(Written(), "");  // the generic part has no such command
}

TEST_F(ModelIdentityTest, TheObjectStoreVersionIsAskedOnce) {
  nuvtest::PhoneState state;
  state.objectStore.version = "1.5";
  for (DriverClass c : {DriverClass::GPRS_MARVO_M01, DriverClass::GPRS_MARVO_M04, DriverClass::GPRS_MARVO_M05}) {
    SCOPED_TRACE(DriverClassName(c));
    Phone(state);
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    float version = 0;
    // The version query is not part of the common interface, so the driver is cast to the part
    // that has it. The pointer cast gives null for M04 and M05, which then go through the
    // reference cast; that one throws if the class does not fit either.
    const auto ask = [&] {
      if (auto* m01 = dynamic_cast<GSMInfo_MARVO_M01*>(driver.get())) return m01->GetObjectStoreVersion(&version);
      return dynamic_cast<GSMInfo_MARVO_M04&>(*driver).GetObjectStoreVersion(&version);
    };
    EXPECT_EQ(ask(), 1);
    EXPECT_FLOAT_EQ(version, 1.5f);
    // Cleared so that the second call has to write the version again, from its cache, instead of
    // leaving the old one in place.
    version = 0;
    EXPECT_EQ(ask(), 1);
    EXPECT_FLOAT_EQ(version, 1.5f);
    // One command for both calls of ask.
    EXPECT_EQ(Written(), "AT+KPSV?\r");
  }
  // A phone without an object store: -1 and, asked again, 2 without a command.
  Phone();
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_MARVO_M01);
  auto& m01 = dynamic_cast<GSMInfo_MARVO_M01&>(*driver);
  float version = 0;
  EXPECT_NE(m01.GetObjectStoreVersion(&version), 1);
  // The output is written even when the query fails: -1 marks that there is no version.
  EXPECT_FLOAT_EQ(version, -1.0f);
  (void)Written();
  // The failure is remembered as well. Result 2 without a command tells a known absence from the
  // first, failed attempt.
  EXPECT_EQ(m01.GetObjectStoreVersion(&version), 2);
  EXPECT_EQ(Written(), "");
}

TEST_F(ModelIdentityTest, TheCdmaFirmwareLetterDecidesThePinQuery) {
  // The second number is the expected IsStandardFirmware. The letter g after the version counts
  // only with WISMOQ in the text: "WISMOQ 6.57g" gives 0, while "R5.10 6.57g" and "WISMOQ 6.57a"
  // give 1.
  const std::pair<const char*, int> cases[] = {
      {"R5.10 WISMOQ 6.57g 2004", 0}, {"R5.10 WISMOQ 6.57a 2004", 1}, {"R5.10 6.57g", 1}};
  for (const auto& [revision, standard] : cases) {
    Phone(Identity("WAVECOM", "CDMA", revision, "1"));
    std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WavecomCDMA);
    auto& cdma = dynamic_cast<GSMInfo_WavecomCDMA&>(*driver);
    EXPECT_EQ(cdma.IsStandardFirmware(), standard) << revision;
    // The firmware decides this result: 1 for standard firmware, 2 for the other, so callers must
    // compare with 1 and not test for non-zero.
    EXPECT_EQ(cdma.IsPinQuerySupported(), standard == 1 ? 1 : 2);
    EXPECT_EQ(Written(), "AT+GMR\r");  // asked once, then cached
  }
  // A revision that cannot be read: standard.
  Scripted("> AT+GMR\n< \\r\\nERROR\\r\\n\n");
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WavecomCDMA);
  // A refusal counts as standard, so the PIN query is not ruled out by a revision that could not
  // be read.
  EXPECT_EQ(dynamic_cast<GSMInfo_WavecomCDMA&>(*driver).IsStandardFirmware(), 1);
}

TEST_F(ModelIdentityTest, TheMarvoModelListFlag) {
  // A listed text may stand anywhere in the model and in any case, as in "mt-250 plus". The
  // reverse does not hold: "MX-30" is just a part of the listed MX-301 and gives 0.
  const std::pair<const char*, int> cases[] = {
      {"MX-301", 1}, {"mt-250 plus", 1}, {"MARVO MS-430", 1}, {"MX-999", 0}, {"", 0}, {"MX-30", 0}};
  for (DriverClass c : {DriverClass::GPRS_MARVO_M04, DriverClass::GPRS_MARVO_M05, DriverClass::GPRS_MARVO_M01}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    for (const auto& [model, flag] : cases) {
      // Setting the model is enough to change the flag, so one driver serves all rows and no phone
      // is needed.
      driver->Gsm().SetModel(model);
      // M01 does not use the list and answers 0 even for the listed models.
      EXPECT_EQ(driver->Gsm().GsmFlagC(), c == DriverClass::GPRS_MARVO_M01 ? 0 : flag) << model;
    }
  }
  // Guards the length of the list: adding or removing a model means changing this number too.
  EXPECT_EQ(cards::designations::kMarvoListedModels.size(), 17u);
}

// --- speed and flow control ------------------------------------------------------------------------

TEST_F(ModelIdentityTest, TheFlowControlVariants) {
  const struct {
    DriverClass driver;
    // The position in the list is the mode, so all five entries must be present. The doubled
    // backslash is one backslash on the line: "AT\\Q3\r" sends AT\Q3.
    std::vector<const char*> sent;  // for the modes 0, 1, 2, 3, 4 ("" nothing)
  } cases[] = {
      {DriverClass::GPRS_KALDRUN_M01, {"AT\\Q0\r", "AT\\Q3\r", "AT\\Q1\r", "AT\\Q3\r", ""}},
      {DriverClass::GPRS_KALDRUN_M04, {"AT\\Q0\r", "AT\\Q3\r", "AT\\Q1\r", "AT\\Q3\r", ""}},
      {DriverClass::GPRS_WAVECOM, {"AT+IFC=0,0\r", "AT+IFC=2,2\r", "", "", ""}},
      {DriverClass::GPRS_WavecomX50, {"AT+IFC=0,0\r", "AT+IFC=2,2\r", "", "", ""}},
      {DriverClass::GPRS_Capitel, {"AT+IFC=0,0\r", "AT+IFC=0,0\r", "AT+IFC=0,0\r", "AT+IFC=0,0\r", "AT+IFC=0,0\r"}},
      {DriverClass::GPRS_TOSHIBATS21i,
       {"AT+IFC=0,0\r", "AT+IFC=0,0\r", "AT+IFC=0,0\r", "AT+IFC=0,0\r", "AT+IFC=0,0\r"}},
      {DriverClass::CGPRS_NOKIA7600, {"AT&K0\r", "AT&K3\r", "AT&K4\r", "AT&K6\r", ""}},
      {DriverClass::GPRS_ERICSSONT39, {"", "", "", "", ""}},
      {DriverClass::GPRS_Generic, {"AT&K0\r", "AT&K3\r", "AT&K4\r", "AT&K6\r", ""}},
  };
  Phone();
  for (const auto& c : cases) {
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    // Mode 4 is beyond the modes most drivers have a command for, and so tests what they do with
    // an unknown one.
    for (int mode = 0; mode <= 4; ++mode) {
      const int result = driver->Gsm().SetFlowControl(mode);
      const std::string sent = c.sent[static_cast<std::size_t>(mode)];
      EXPECT_EQ(Written(), sent) << DriverClassName(c.driver) << " mode " << mode;
      // A mode without a command fails, except where the part always succeeds.
      const bool always = c.driver == DriverClass::CGPRS_NOKIA7600 || c.driver == DriverClass::GPRS_ERICSSONT39;
      // The condition is read as (always or something sent) ? 1 : 0. For mode 4 the generic driver
      // therefore gives 0 and CGPRS_NOKIA7600 gives 1, though neither sends anything.
      EXPECT_EQ(result, always || !sent.empty() ? 1 : 0) << DriverClassName(c.driver) << " mode " << mode;
    }
  }
}

TEST_F(ModelIdentityTest, TheSpeedVariants) {
  Phone();
  // The P800 and the 7600 keep the port's speed and tell it.
  for (DriverClass c : {DriverClass::GPRS_ERICSSONP800, DriverClass::CGPRS_NOKIA7600}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    // Passed by address: the caller asks for 115200 and finds the speed really in use afterwards,
    // here the port's 57600. Code that goes on with the requested number would be wrong.
    std::uint32_t speed = 115200;
    EXPECT_EQ(driver->Gsm().SetSpeed(&speed, false), 1);
    EXPECT_EQ(speed, 57600u);
    EXPECT_EQ(Written(), "");
  }
  nuvtest::PhoneSim sim(nuvtest::PhoneState{}, attest::QuietLine());
  devicetest::PhoneTransport irda(sim);
  std::unique_ptr<GPRS_Generic> onIrda = CreateDriver(DriverClass::GPRS_ERICSSONP800, &irda);
  std::uint32_t speed = 115200;
  EXPECT_EQ(onIrda->Gsm().SetSpeed(&speed, false), 1);
  // Without a serial port there is no speed to read back, so the request stays as it was and the
  // call still succeeds.
  EXPECT_EQ(speed, 115200u);

  // Morla's second phone and the Wavecom modules wait 2 s before the port
  // follows the new speed.
  std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
  // The generic driver gives the measure: its time and its commands for the same change are
  // compared with those of the three others. Time is the virtual clock, so the waits cost no real
  // seconds.
  std::uint64_t before = Elapsed();
  speed = 115200;
  EXPECT_EQ(generic->Gsm().SetSpeed(&speed, false), 1);
  const std::uint64_t plain = Elapsed() - before;
  const std::string plainSent = Written();
  for (DriverClass c : {DriverClass::GPRS_MORLA_M02, DriverClass::GPRS_WAVECOM, DriverClass::GPRS_WavecomX50}) {
    // Each driver starts on a newly set up line, so a speed changed by the one before does not
    // shorten its work.
    Phone();
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    before = Elapsed();
    speed = 115200;
    EXPECT_EQ(driver->Gsm().SetSpeed(&speed, false), 1) << DriverClassName(c);
    // At least 2000 ms more than the generic driver took. The bound is open upwards, so a longer
    // wait passes and a shorter one fails.
    EXPECT_GE(Elapsed() - before, plain + 2000);
    // The commands are the same as the generic ones; the wait is the whole difference.
    EXPECT_EQ(Written(), plainSent);
    // After the wait the port itself must have changed too, or the device and the port would no
    // longer understand each other.
    EXPECT_EQ(serial().settings().dteSpeed, 115200u);
  }
}

}  // namespace
}  // namespace nuvgprs
