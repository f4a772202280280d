// The correction of the identity of cards built on a maker's radio module,
// run by IdentifyDevice against the phone simulator playing the module: the
// test writes the keys the card's driver installer leaves under HKLM "Enum"
// and the rules find the card on its port (the serial port itself, or the
// COM port of the Windows modem whose line the channel was built on).
#include "connect/device/GPRSInfoGeneric.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/device/CardIdentities.h"
#include "connect/device/tests/DriverLine.h"
#include "platform/registry/RegKey.h"
#include "platform/setup/ComPortInterfaces.h"
#include "testing/FakeSysfsTree.h"

namespace nuvgprs {
namespace {

// One registry value that a case writes before identification and blanks afterwards: path is the
// key below HKLM, and port is the text stored there, such as "COM7".
struct Key {
  std::string path;
  std::string value;  // the value name
  std::string port;
};

// One identity as the module reports it, the keys around it, and the identity expected back. The
// const char* members own nothing, so strings built at run time must outlive the vector of cases
// that points into them.
struct CardCase {
  const char* name;
  const char* manufacturer;
  const char* model;
  const char* revision;
  const char* serial;
  int tapiModemPort;  // 0: a plain COM port (COM5)
  std::vector<Key> keys;
  const char* wantManufacturer;
  const char* wantModel;
  // Compared twice: with the return value of IdentifyDevice and with info.found. A card can be
  // expected with 0, as the EDGE card on a plain COM port is: it gets its card name there but does
  // not count as found.
  std::uint32_t found;
};

// PcCardKeys gives several registry paths for one card id. Index 0 is the form most cases use and
// index 1 the older one, so a case picks the form its simulated installer wrote.
std::string PcCard(std::string_view id) { return cards::PcCardKeys(id)[0]; }
std::string PcCardOld(std::string_view id) { return cards::PcCardKeys(id)[1]; }

class CardPortTest : public devicetest::DriverLine<GPRSInfo_Generic> {
 protected:
  // Plays one case from end to end: writes the keys, sets the phone's identity and the line type,
  // identifies, compares, then blanks the key values. The keys must be there before
  // IdentifyDevice, because the rules look the card up during that call.
  void Run(const CardCase& c) {
    SCOPED_TRACE(c.name);
    for (const Key& key : c.keys) {
      plat::RegKey k = plat::RegKey::Create(plat::HKeyLocalMachine, key.path);
      // A failed ASSERT returns from Run alone, not from the test, and then skips the clearing of
      // the keys at the end. That is why the callers look at HasFailure after each case.
      ASSERT_TRUE(k) << key.path;
      ASSERT_EQ(k.SetString(key.value, key.port), plat::err::Success);
    }
    nuvtest::PhoneState state;
    state.identity.manufacturer = c.manufacturer;
    state.identity.model = c.model;
    state.identity.revision = c.revision;
    state.identity.serialNumber = c.serial;
    Phone(state);
    // With tapiModemPort 7 the channel poses as the line of a modem on COM7, so a key must name
    // COM7 to match. With 0 it is a plain serial port, and the keys must name COM5.
    serial().SetTapiLine(c.tapiModemPort != 0 ? 1 : 0, c.tapiModemPort);
    DeviceInfo info;
    EXPECT_EQ(driver().IdentifyDevice(&info), static_cast<int>(c.found));
    EXPECT_EQ(info.manufacturer, c.wantManufacturer);
    EXPECT_EQ(info.model, c.wantModel);
    EXPECT_EQ(info.found, c.found);
    // The next case starts without this card's keys.
    for (const Key& key : c.keys) {
      (void)plat::RegKey::Open(plat::HKeyLocalMachine, key.path, plat::regaccess::AllAccess).SetString(key.value, "");
    }
  }
};

// Owned copies of the card constants at file scope, so that c_str() gives terminated text that
// stays valid for the whole run of the tests.
const std::string kMaker(cards::kModuleMaker);
const std::string kEdge(cards::kEdgeModuleModel);
const std::string kGprs(cards::kGprsModuleModel);

// The same module gets a different identity depending on which key names its port. The EDGE module
// on COM5 becomes "EDGE Modem" when its PC card key says COM5, but keeps its own manufacturer and
// model when the key says COM6.
TEST_F(CardPortTest, ModuleCardsOnTheirPorts) {
  // The tails " Ltd" and " rev B" make the reported texts longer than the constants, so the EDGE
  // cases also show that the rules do not ask for an exact match.
  const std::string edgeManufacturer = kMaker + " Ltd";
  const std::string edgeModel = kEdge + " rev B";
  const std::string gprsModel = kGprs;
  const std::string terminalModel(cards::kTerminalModuleModels[1]);
  // Expected when the GPRS module has no card key on its port: the maker stays, and the model gets
  // the PC card suffix appended.
  const std::string travikModel = std::string(cards::kGprsModuleModel) + std::string(cards::kGprsModulePcCardSuffix);
  // The entries keep pointers from c_str() of the strings above, so those strings must stay
  // declared before this vector and unchanged while it is in use.
  const std::vector<CardCase> cases = {
      {"EDGE PC card through its modem", edgeManufacturer.c_str(), edgeModel.c_str(), "1", "1", 7,
       {{PcCard(cards::kEdgeGenericCard), "PORTNAME", "COM7"}}, "EDGE Modem", "PCMCIA Card", 1},
      {"EDGE PC card, older key form, port in lower case", edgeManufacturer.c_str(), edgeModel.c_str(), "1", "1", 7,
       {{PcCardOld(cards::kEdgeGenericCard), "PORTNAME", "com7"}}, "EDGE Modem", "PCMCIA Card", 1},
      {"EDGE PC card on a plain COM port", edgeManufacturer.c_str(), edgeModel.c_str(), "1", "1", 0,
       {{PcCard(cards::kEdgeGenericCard), "PORTNAME", "COM5"}}, "EDGE Modem", "PCMCIA Card", 0},
      {"EDGE USB modem", edgeManufacturer.c_str(), edgeModel.c_str(), "1", "1", 0,
       {{std::string(cards::kEdgeUsbKeys[1]), "PORTNAME", "COM5"}}, "EDGE Modem", "USB Card KE-750", 1},
      {"EDGE module whose key names another port", edgeManufacturer.c_str(), edgeModel.c_str(), "1", "1", 0,
       {{PcCard(cards::kEdgeGenericCard), "PORTNAME", "COM6"}}, edgeManufacturer.c_str(), edgeModel.c_str(), 1},
      {"GPRS module in Travik's card", kMaker.c_str(), gprsModel.c_str(), "1", "1", 0,
       {{cards::TravikCardKey(cards::kTravikCardIds[1]), "PORTNAME", "COM5"}}, "Travik", "GPRS Card 850", 1},
      {"GPRS module in its own card", kMaker.c_str(), gprsModel.c_str(), "1", "1", 0, {}, kMaker.c_str(),
       travikModel.c_str(), 1},
      {"terminal behind the converter", kMaker.c_str(), terminalModel.c_str(), "1", "1", 0,
       {{std::string(cards::kTerminalKeys[3].path), "PORTNAME", "COM5"}}, "Dunmor", "Terminal DT-10", 1},
      {"terminal without its converter's key", kMaker.c_str(), terminalModel.c_str(), "1", "1", 0, {}, kMaker.c_str(),
       terminalModel.c_str(), 1},
  };
  for (const CardCase& c : cases) {
    Run(c);
    // Stops at the first failing case. Keys left by a Run that ended early could otherwise change
    // the outcome of the cases after it.
    if (HasFailure()) return;
  }
}

// The MARVO cases differ in nothing but the serial number, so that alone decides between the WGM
// models and the unchanged identity. The same holds for "WAVECOM MODEM", where the serial number
// picks the seller, and with no seller matched the manufacturer is shortened to "WAVECOM". The
// CDMA and EDGE cards without a key keep their names but end with found 0 on a plain COM port.
TEST_F(CardPortTest, MakersIdentitiesBySerialNumberAndRevision) {
  const std::vector<CardCase> cases = {
      {"MARVO sold as WGM-1895", "MARVO", "M-77", "1", "351401880000001", 0, {}, "WONU", "WGM-1895", 1},
      {"MARVO sold as WGM-1898A", "MARVO", "M-77", "1", "355824001234567", 0, {}, "WONU", "WGM-1898A", 1},
      {"MARVO sold as WGM-1893S", "MARVO", "M-77", "1", "355593000000000", 0, {}, "WONU", "WGM-1893S", 1},
      {"MARVO sold as WGM-1893C", "MARVO", "M-77", "1", "353575000000000", 0, {}, "WONU", "WGM-1893C", 1},
      {"MARVO of its own", "MARVO", "M-77", "1", "490154203237518", 0, {}, "MARVO", "M-77", 1},
      {"module sold by COM ONE", "WAVECOM MODEM", "MULTIBAND", "1", "0123456789", 0, {}, "COM ONE", "MULTIBAND", 1},
      {"module sold by ITegno", "WAVECOM MODEM", "MULTIBAND", "1", "350025469000", 0, {}, "ITegno", "MULTIBAND", 1},
      {"module of its maker", "WAVECOM MODEM", "MULTIBAND", "1", "351234567890125", 0, {}, "WAVECOM", "MULTIBAND", 1},
      {"CDMA module on a plain COM port", "WAVECOM", "Model 100", "1", "1", 0, {}, "WAVECOM", "Model 100", 0},
      {"CDMA module by its revision", "Other", "Q", "WISMOQ 1.2", "1", 0, {}, "Other", "Q", 0},
      {"CDMA PC card through its modem", "WAVECOM", "Model 100", "1", "1", 4,
       {{PcCard("CDMA-Modem-0A11"), "PORTNAME", "COM4"}}, "CDMA Modem", "PCMCIA Card", 1},
      {"CDMA USB card through its modem", "WAVECOM", "Model 100", "1", "1", 4,
       {{std::string(cards::kCdmaUsbKeys[0]), "PORTNAME", "COM4"}}, "CDMA Modem", "USB", 1},
      {"the phone maker's EDGE card on a plain COM port", "Nokia", "Nokia 12i", "1", "1", 0, {}, "Nokia", "Nokia 12i", 0},
      {"the phone maker's EDGE card through its modem", "Nokia", "Nokia 12i", "1", "1", 3,
       {{PcCardOld(cards::kNokiaCardId), "PORTNAME", "COM3"}}, "EDGE Modem", "PCMCIA Card 100N", 1},
      {"a phone of nobody's cards", "Velmoran", "VX-1", "1", "1", 0, {}, "Velmoran", "VX-1", 1},
  };
  for (const CardCase& c : cases) {
    Run(c);
    if (HasFailure()) return;
  }
}

// A card plugged in here has no driver installer to write its keys: the
// identification mirrors the USB serial devices of sysfs first, so the real
// card on COM5 is recognised by the keys its Windows driver would write.
TEST_F(CardPortTest, UsbCardsPluggedInAreRecognisedFromSysfs) {
  // One USB device as sysfs would show it, the model its module reports, and the identity
  // expected. No keys are listed here, since the identification has to create them from the device
  // itself.
  struct SysfsCardCase {
    const char* name;
    const char* tty;
    nuvtest::FakeUsbDevice usb;
    std::string model;
    const char* wantManufacturer;
    const char* wantModel;
  };
  // The last two cases report the same module behind different converters. Only the vendor,
  // product and driver of the converter differ, and with the second converter the module's own
  // identity is kept.
  const std::vector<SysfsCardCase> cases = {
      {"the EDGE module's USB modem", "ttyACM0", {.vendorId = 0x1D4B, .productId = 0x0750, .product = "KE-750"}, kEdge,
       "EDGE Modem", "USB Card KE-750"},
      {"the terminal behind its converter", "ttyUSB0",
       {.vendorId = 0x0403, .productId = 0x6001, .serial = "12345678", .driver = "ftdi_sio"},
       std::string(cards::kTerminalModuleModels[0]), "Dunmor", "Terminal DT-10"},
      {"another maker's converter", "ttyUSB0",
       {.vendorId = 0x067B, .productId = 0x2304, .serial = "12345678", .driver = "pl2303"},
       std::string(cards::kTerminalModuleModels[0]), kMaker.c_str(), cards::kTerminalModuleModels[0].data()},
  };
  for (const SysfsCardCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::FakeSysfsTree sysfs;
    // Four built-in UARTs take COM1 to COM4, which makes the USB device the fifth port, COM5. The
    // checks on the port list below confirm this numbering before the card rules depend on it.
    for (const char* uart : {"ttyS0", "ttyS1", "ttyS2", "ttyS3"}) sysfs.AddUart(uart);
    sysfs.AddUsbSerial(c.tty, c.usb);
    ::setenv("NUV_SYSFS_ROOT", sysfs.Options().sysfsRoot.c_str(), 1);
    ::setenv("NUV_DEV_ROOT", sysfs.Options().devRoot.c_str(), 1);
    // Must come after the two variables are set, as they point the port listing at the fake trees
    // instead of the machine's own devices.
    const auto ports = plat::ListComPortInterfaces();
    ASSERT_EQ(ports.size(), 5u);
    ASSERT_EQ(ports.back().portName, "COM5");
    nuvtest::PhoneState state;
    state.identity.manufacturer = kMaker;
    state.identity.model = c.model;
    Phone(state);
    DeviceInfo info;
    EXPECT_EQ(driver().IdentifyDevice(&info), 1);
    EXPECT_EQ(info.manufacturer, c.wantManufacturer);
    EXPECT_EQ(info.model, c.wantModel);
    ::unsetenv("NUV_SYSFS_ROOT");
    ::unsetenv("NUV_DEV_ROOT");
    // The next case starts from an empty machine.
    ASSERT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, "", plat::regaccess::AllAccess).DeleteSubTree("Enum"), plat::err::Success);
    // The enumeration keys and the stored COM port map go as well. The next case plugs in another
    // device and needs it to be numbered and mirrored afresh.
    ASSERT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, "SYSTEM\\CurrentControlSet", plat::regaccess::AllAccess)
                  .DeleteSubTree("Enum"),
              plat::err::Success);
    ASSERT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, "", plat::regaccess::AllAccess)
                  .DeleteSubTree(plat::ComPortMap::kKeyPath),
              plat::err::Success);
  }
}

TEST_F(CardPortTest, RegistryRulesNeedASerialChannel) {
  // Without a serial channel under it, the part reads no key and clears nothing.
  class NotSerial : public IPortChannel {
   public:
    int WriteString(std::string_view) override { return 0; }
    int WriteBytes(const void*, std::uint32_t) override { return 0; }
    int Read(char*, std::uint32_t, std::uint32_t*) override { return 0; }
    void ResetDefaults() override {}
    std::uint16_t SetReadTimeout(std::uint16_t ms) override { return ms; }
    int IsIrDA() override { return 1; }
    // The answer that matters here: the transport calls itself infrared and not serial, so there
    // is no port number to match against a card key.
    int IsSerial() override { return 0; }
    int CanChangeSpeed() override { return 0; }
    // The part is used here with a null logger, so the calls below have to work without one.
    CLogClient* GetLogger() override { return nullptr; }
  } transport;
  GPRSInfo_Generic part(&transport);
  // The identity that the table above expects to end with found 0 on a plain COM port. Over this
  // transport CheckCardPort returns 1 and leaves the manufacturer as it was.
  DeviceInfo info{"WAVECOM", "Model 100", "", "", "", 1, 0, 0, 0};
  EXPECT_EQ(part.CheckCardPort(&info), 1);
  EXPECT_EQ(info.manufacturer, "WAVECOM");
  // Port number 0 stands for a channel that has no serial port.
  EXPECT_EQ(part.GetSerialPortNumber(), 0u);
  EXPECT_EQ(part.IdentifyDeviceFlowSafe(&info), 0);
}

}  // namespace
}  // namespace nuvgprs
