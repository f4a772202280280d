// The packet-data part against the phone simulator: the probe's identity
// questions (real answer forms: prefixed, empty, with colons inside, only
// some answered), the identity refinement by port records and serial
// numbers on the three kinds of transport, and the packet-data commands,
// where an access point name or ratio text that could end its command is
// refused and nothing is sent.
#include "phonemanager/access/identify/GPRSInfoGeneric.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/tests/IrdaTestPhone.h"
#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/transport/IRChannel.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPorts.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel {
namespace {

using infotest::PhoneLine;
using infotest::QuietPhone;

// Builds the simulated lines for the tests. The log comes from the transport fixture, so what the
// part writes can be checked through trace().
class GprsInfoTest : public transporttest::TransportFixture {
 protected:
  // The simulator answers from a PhoneState, which the commands can also change. Use it where the
  // outcome matters more than the exact exchange.
  std::unique_ptr<PhoneLine<GPRSInfo_Generic>> Stateful(const nuvtest::PhoneState& state = {},
                                                        const nuvtest::PhoneSettings& settings = QuietPhone()) {
    return infotest::StatefulLine<GPRSInfo_Generic>(log(), state, settings);
  }
  // The simulator follows a written dialogue: lines with '>' are what the host must send, lines
  // with '<' are what the phone returns. Use it where the exact form of an answer matters.
  std::unique_ptr<PhoneLine<GPRSInfo_Generic>> Scripted(const char* dialogue) {
    return infotest::ScriptedLine<GPRSInfo_Generic>(log(), dialogue);
  }
};

TEST_F(GprsInfoTest, ReadIdentityTakesTheAnswersAsDevicesGiveThem) {
  // The first four texts of expected are the maker, model, revision and serial number; the numbers
  // after them start with identified and packetData.
  struct ProbeAnswerCase {
    const char* name;
    const char* dialogue;
    int identified;
    ProbeIdentity expected;
  };
  // This tail follows every case, because the packet-data questions come after the identity ones.
  // The list of contexts is why packetData is 1 in each case, even for the modem that stays
  // unidentified, and the ERROR is why umtsQos is 0.
  const char* const kTail =
      "> AT+CGDCONT=?\n< \\r\\n+CGDCONT: (1-3),\"IP\",,,(0-1),(0-1)\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CGEQREQ=?\n< \\r\\nERROR\\r\\n\n";
  // One answered question is enough to be identified. In the third case "+CGMM: Model: VX-1" loses
  // its prefix and then everything up to the next colon, which leaves " VX-1" with its blank.
  // Quotes stay in the maker's text, the second line of the revision is dropped, and a bare OK
  // gives an empty serial number.
  const std::vector<ProbeAnswerCase> cases = {
      {"plain answers",
       "> ATE0\n< \\r\\nOK\\r\\n\n"
       "> AT+CGMI\n< \\r\\nVelmoran\\r\\n\\r\\nOK\\r\\n\n"
       "> AT+CGMM\n< \\r\\nVX-1\\r\\n\\r\\nOK\\r\\n\n"
       "> AT+CGMR\n< \\r\\n1.00\\r\\n\\r\\nOK\\r\\n\n"
       "> AT+CGSN\n< \\r\\n351234567890125\\r\\n\\r\\nOK\\r\\n\n",
       1, {"Velmoran", "VX-1", "1.00", "351234567890125", 1, 1, 0, 0}},
      {"only the maker answers",
       "> ATE0\n< \\r\\nOK\\r\\n\n"
       "> AT+CGMI\n< \\r\\n+CGMI: Velmoran\\r\\n\\r\\nOK\\r\\n\n"
       "> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
       "> AT+CGMR\n< \\r\\n+CME ERROR: 4\\r\\n\n"
       "> AT+CGSN\n< \\r\\nERROR\\r\\n\n",
       1, {"Velmoran", "", "", "", 1, 1, 0, 0}},
      {"a colon left in the value keeps what follows it, blank included",
       "> ATE0\n< \\r\\nOK\\r\\n\n"
       "> AT+CGMI\n< \\r\\n+CGMI: \"Velmoran\"\\r\\n\\r\\nOK\\r\\n\n"
       "> AT+CGMM\n< \\r\\n+CGMM: Model: VX-1\\r\\n\\r\\nOK\\r\\n\n"
       "> AT+CGMR\n< \\r\\nREV 1.00\\r\\nBuilt 2003\\r\\n\\r\\nOK\\r\\n\n"
       "> AT+CGSN\n< \\r\\nOK\\r\\n\n",
       1, {"\"Velmoran\"", " VX-1", "REV 1.00", "", 1, 1, 0, 0}},
      {"an echoing modem that knows no 27.007 identity",
       "> ATE0\n< ATE0\\r\\r\\nOK\\r\\n\n"
       "> AT+CGMI\n< \\r\\nERROR\\r\\n\n"
       "> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
       "> AT+CGMR\n< \\r\\nERROR\\r\\n\n"
       "> AT+CGSN\n< \\r\\nERROR\\r\\n\n",
       0, {"", "", "", "", 0, 1, 0, 0}},
  };
  for (const ProbeAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = Scripted((std::string(c.dialogue) + kTail).c_str());
    ProbeIdentity id;
    id.cdma = 1;  // cleared by the read
    // The return value and the identified field must agree, so both are compared with the case.
    EXPECT_EQ(line->part().ReadIdentity(&id), c.identified);
    EXPECT_EQ(id.manufacturer, c.expected.manufacturer);
    EXPECT_EQ(id.model, c.expected.model);
    EXPECT_EQ(id.revision, c.expected.revision);
    EXPECT_EQ(id.serialNumber, c.expected.serialNumber);
    EXPECT_EQ(id.identified, c.expected.identified);
    EXPECT_EQ(id.packetData, c.expected.packetData);
    EXPECT_EQ(id.cdma, 0);
    EXPECT_EQ(id.umtsQos, c.expected.umtsQos);
    // Fails when a question was left out, which the fields alone would not show: an unasked
    // question and an ERROR both leave a text empty.
    EXPECT_TRUE(line->phone().ScriptFinished()) << line->phone().ScriptReport();
  }
}

TEST_F(GprsInfoTest, IdentityTextsAreCutToTheirFields) {
  nuvtest::PhoneState state;
  // Both texts are well over their limits: 300 characters come back as 127 and 100 come back as
  // 63. The read still succeeds, so a long answer is shortened and not refused.
  state.identity.manufacturer = std::string(300, 'M');
  state.identity.revision = std::string(100, 'R');
  auto line = Stateful(state);
  ProbeIdentity id;
  EXPECT_EQ(line->part().ReadIdentity(&id), 1);
  EXPECT_EQ(id.manufacturer, std::string(127, 'M'));
  EXPECT_EQ(id.revision, std::string(63, 'R'));
  EXPECT_EQ(id.packetData, 1);
  // The stateful phone answers the UMTS question, unlike the scripted ones above, so here the flag
  // is set.
  EXPECT_EQ(id.umtsQos, 1);
  EXPECT_GE(trace().Count("Instantiation of GSM functions: GPRSInfo_Generic"), 1u);
}

TEST_F(GprsInfoTest, TheV25QuestionsIdentifyOnlyACdmaDevice) {
  // The phone gives the same texts in each case; the cases differ in whether it is a CDMA device
  // and whether the identity was filled in earlier.
  struct V25Case {
    const char* name;
    bool cdma;
    bool alreadyIdentified;
    int identified;
  };
  // The second case shows that a GSM phone's maker text is stored although the result is 0. The
  // third shows that an identity named before keeps its name, yet still learns that the device is
  // CDMA.
  for (const V25Case& c : {V25Case{"a CDMA module", true, false, 1}, V25Case{"a GSM phone", false, false, 0},
                           V25Case{"a CDMA module named before", true, true, 1}}) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state;
    state.identity.manufacturer = "WAVECOM MODEM";
    state.identity.model = "MULTIBAND 900E 1800";
    state.packet.cdma = c.cdma;
    auto line = Stateful(state);
    ProbeIdentity id;
    if (c.alreadyIdentified) {
      id.identified = 1;
      id.manufacturer = "Known";
    }
    EXPECT_EQ(line->part().ReadIdentityV25(&id), c.identified);
    EXPECT_EQ(id.cdma, c.cdma ? 1 : 0);
    EXPECT_EQ(id.manufacturer, c.alreadyIdentified ? "Known" : "WAVECOM MODEM");
    // An identity that is already set must not be asked for again, so the maker question is
    // expected once or not at all.
    EXPECT_EQ(line->host().Count("AT+GMI\r"), c.alreadyIdentified ? 0u : 1u);
  }
}

TEST_F(GprsInfoTest, TheFlowControlRetryEndsWithHardwareFlowAndIsOnlyForSerialPorts) {
  auto line = Stateful();
  ProbeIdentity id;
  EXPECT_EQ(line->part().ProbeWithFlowControlReset(&id), 1);
  EXPECT_EQ(id.manufacturer, "Velmoran");
  // The retry changes the port's flow control, so the state it leaves behind matters to whatever
  // uses the port next.
  EXPECT_EQ(line->serial().flowControl(), CSerialPort::kFlowHard);

  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, QuietPhone());
  irdatest::ScopedIrdaDevices irda;
  irda.AddPhone(0x51, "Phone", phone);
  std::string written;
  // Collects the bytes going from host to phone. It is set before the channel connects, so bytes
  // sent while connecting would count as well.
  phone.SetTrace([&written](char direction, std::string_view bytes) {
    if (direction == 'H') written += bytes;
  });
  CIRChannel channel(log());
  // The order is fixed: open, list the devices, then connect to one by its place in that list.
  ASSERT_EQ(channel.Open(), 1);
  ASSERT_GT(channel.EnumDev(), 0u);
  ASSERT_EQ(channel.Connect(0), 1);
  GPRSInfo_Generic gprs(&channel);
  // The identity still holds the first half's result, so only the return value and the empty trace
  // say anything about this call.
  EXPECT_EQ(gprs.ProbeWithFlowControlReset(&id), 0);
  EXPECT_EQ(written, "") << "nothing is sent on an infrared link";
  EXPECT_EQ(gprs.GetPortNumber(), 0);
}

// --- the refinement ----------------------------------------------------------

enum class ProbeTransport { ComByNumber, TapiLine, Infrared };

// One value under the local-machine key, as a driver would leave it: the key path, the name of the
// value and the COM port it holds.
struct PortRecord {
  std::string key;
  std::string value;
  std::string data;
};

// The fields up to records describe the situation, the last three the expected outcome. The serial
// number goes into the simulated phone and not into before, so the refinement has to ask for it.
struct RefineCase {
  const char* name;
  ProbeTransport transport;
  ProbeIdentity before;
  std::string serialNumber;  // what +CGSN answers
  std::vector<PortRecord> records;
  std::string manufacturer;
  std::string model;
  int identified;
};

// The probe's port: COM7 (opened by number), or the same phone reached
// through a TAPI line whose COM port is COM9, or over infrared.
constexpr std::uint32_t kRefineCom = 7;
// Differs from the port that is really opened. A record naming COM9 can then match only through
// the number given with the TAPI line, and one naming COM7 only through the port number itself.
constexpr int kRefineTapiCom = 9;

// Makes an identity as it stands after a successful read. It starts as identified, so a case that
// expects 0 proves that the refinement took the mark back. The serial number stays empty.
ProbeIdentity Named(std::string manufacturer, std::string model, std::string revision = {}) {
  ProbeIdentity id;
  id.manufacturer = std::move(manufacturer);
  id.model = std::move(model);
  id.revision = std::move(revision);
  id.identified = 1;
  return id;
}

const std::string kCard = "SYSTEM\\CurrentControlSet\\Enum\\PCMCIA\\";

// Each rule that renames a device is paired, where it matters, with a near miss that must leave
// the name alone or give another one.
std::vector<RefineCase> RefineCases() {
  using T = ProbeTransport;
  // A record counts when its port is the channel's own: COM9 renames the card on the TAPI line and
  // COM4 does not, while "com9" in small letters still matches. A serial prefix counts at the
  // start only: 351401880012345 is renamed, 993514018801234 holds the same digits from its third
  // place and is not. The data cards and CDMA modems reached by COM number lose their identified
  // mark, but keep it through a TAPI line or infrared.
  return {
      {"KALDRUN RB3 on its PC card's line", T::TapiLine, Named("KALDRUN", "RB3"), "", {{kCard + "CF_CARD-GENERIC-A569\\1\\Device Parameters", "PORTNAME", "COM9"}}, "EDGE Modem", "PCMCIA Card", 1},
      {"KALDRUN RB3 behind its USB adapter (older key)", T::TapiLine, Named("KALDRUN", "RB3"), "", {{"Enum\\USBPORTS\\VID_1E2D&PID_0047\\0000", "PORTNAME", "com9"}}, "EDGE Modem", "USB EDGE Adapter ET2", 1},
      {"KALDRUN RB3 whose card sits elsewhere", T::TapiLine, Named("KALDRUN", "RB3"), "", {{kCard + "CF_CARD-GENERIC-A569\\1\\Device Parameters", "PORTNAME", "COM4"}}, "KALDRUN", "RB3", 1},
      {"KALDRUN RB1 on the TRAVIK card's port", T::ComByNumber, Named("KALDRUN", "RB1"), "", {{"Enum\\PCMCIA\\TRAVIK-GPRS_CARD-7A22\\0", "PORTNAME", "COM7"}}, "TRAVIK", "Travik GPRS Connectivity Card", 1},
      {"KALDRUN RB1 anywhere else", T::ComByNumber, Named("KALDRUN", "RB1"), "", {}, "KALDRUN", "RB1 PCMCIA", 1},
      {"KALDRUN RB2 behind the USB-serial adapter", T::ComByNumber, Named("KALDRUN", "RB2"), "", {{"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+12345678A\\0000\\Device Parameters", "PortName", "COM7"}}, "DUNMOR", "MR20", 1},
      {"KALDRUN MR35 behind DUNMOR's adapter (older key)", T::ComByNumber, Named("KALDRUN", "MR35"), "", {{"SYSTEM\\Enum\\FTDIBUS\\VID_0403+PID_6010+KDM45001A\\0000\\PortName", "PORTNAME", "COM7"}}, "DUNMOR", "MR20", 1},
      {"MARVO sold as WONU", T::ComByNumber, Named("MARVO", "MX-301"), "351401880012345", {}, "WONU", "WGM-1895", 1},
      {"MARVO whose serial holds a WONU prefix elsewhere", T::ComByNumber, Named("MARVO", "MX-301"), "993514018801234", {}, "MARVO", "MX-301", 1},
      {"WAVECOM sold by COM ONE", T::ComByNumber, Named("WAVECOM WIRELESS CPU", "MULTIBAND"), "350123456789", {}, "COM ONE", "MULTIBAND", 1},
      {"WAVECOM sold by ITegno", T::ComByNumber, Named("WAVECOM", "MULTIBAND"), "355002546901", {}, "ITegno", "MULTIBAND", 1},
      {"WAVECOM named exactly", T::ComByNumber, Named("WAVECOM WIRELESS CPU", "MULTIBAND"), "", {}, "WAVECOM", "MULTIBAND", 1},
      {"a CDMA modem on a COM port by number", T::ComByNumber, Named("WAVECOM", "Model 100"), "", {{kCard + "CDMA-Modem-06f1\\1\\Device Parameters", "PORTNAME", "COM7"}}, "WAVECOM", "Model 100", 0},
      {"a CDMA modem through its PC card's line", T::TapiLine, Named("WAVECOM", "Model 100"), "", {{"Enum\\PCMCIA\\CDMA-Modem-06f1\\0", "PORTNAME", "COM9"}}, "CDMA Modem", "PCMCIA Card", 1},
      {"a CDMA modem (by revision) through its USB line", T::TapiLine, Named("Unknown", "x", "WISMOQ 6.57"), "", {{"Enum\\USBPORTS\\VID_067B&PID_2303\\0000", "PORTNAME", "COM9"}}, "CDMA Modem", "USB", 1},
      {"a CDMA modem over infrared", T::Infrared, Named("WAVECOM", "Model 100"), "", {}, "WAVECOM", "Model 100", 1},
      {"Nokia's data card on a COM port by number", T::ComByNumber, Named("Nokia", "Card Phone 12"), "", {}, "Nokia", "Card Phone 12", 0},
      {"Nokia's data card through its line", T::TapiLine, Named("Nokia", "Card Phone 12"), "", {{kCard + "CF_CARD-GENERIC-091C\\1\\Device Parameters", "PORTNAME", "COM9"}}, "EDGE Modem", "PCMCIA Card 100N", 1},
      {"a phone nobody confuses", T::ComByNumber, Named("Velmoran", "VX-1"), "", {}, "Velmoran", "VX-1", 1},
  };
}

void RemoveRefineRecord(const std::string& key) {
  // Splits the path at its last backslash, which every key in the table has. The last part is
  // deleted with all below it, and the keys above it stay. For a path ending in "\0000" only
  // "0000" goes.
  const std::size_t last = key.rfind('\\');
  plat::RegKey parent = plat::RegKey::Open(plat::HKeyLocalMachine, key.substr(0, last), plat::regaccess::AllAccess);
  // A parent that cannot be opened leaves nothing to delete, so the helper simply returns.
  if (parent.valid()) (void)parent.DeleteSubTree(key.substr(last + 1));
}

TEST_F(GprsInfoTest, RefineIdentityTellsApartWhatTheAnswersDoNot) {
  for (const RefineCase& c : RefineCases()) {
    SCOPED_TRACE(c.name);
    // The records must be in the registry before RefineIdentity runs, since it looks the port up
    // there.
    for (const PortRecord& r : c.records) {
      plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, r.key);
      ASSERT_EQ(key.SetString(r.value, r.data), plat::err::Success);
    }
    nuvtest::PhoneState state;
    state.identity.serialNumber = c.serialNumber;
    // The phone is declared before the channel and the COM port that use it, so it outlives both
    // however the loop body is left.
    nuvtest::PhoneSim phone(state, QuietPhone());
    irdatest::ScopedIrdaDevices irda;
    std::unique_ptr<attest::PhoneOnCom> com;
    std::unique_ptr<IPortChannel> port;
    if (c.transport == ProbeTransport::Infrared) {
      irda.AddPhone(0x77, "Phone", phone);
      auto ir = std::make_unique<CIRChannel>(log());
      // The && chain keeps the needed order and stops at the first step that fails, so no
      // connection is tried on an empty device list.
      ASSERT_TRUE(ir->Open() && ir->EnumDev() > 0 && ir->Connect(0));
      port = std::move(ir);
    } else {
      com = std::make_unique<attest::PhoneOnCom>(kRefineCom);
      std::unique_ptr<CSerialChannel> serial;
      if (c.transport == ProbeTransport::TapiLine) {
        // The channel receives a port that is already open, as a TAPI line would hand it over. The
        // bytes run over COM7, while the channel reports COM9 as the line's port.
        serial = std::make_unique<CSerialChannel>(log(), std::shared_ptr<plat::SerialPort>(plat::OpenComPort(kRefineCom)));
        serial->SetTapi(1, kRefineTapiCom);
      } else {
        // Here the channel opens the port itself by number, and that is what makes it a COM port
        // by number for the refinement.
        serial = std::make_unique<CSerialChannel>(log(), kRefineCom);
      }
      com->Attach(phone);
      port = std::move(serial);
    }
    {
      // The part holds a plain pointer to the channel. This inner block ends its life before
      // port.reset() below frees the channel.
      GPRSInfo_Generic gprs(port.get());
      // Works on a copy, so the table entry keeps the state before the call.
      ProbeIdentity id = c.before;
      gprs.RefineIdentity(&id);
      EXPECT_EQ(id.manufacturer, c.manufacturer);
      EXPECT_EQ(id.model, c.model);
      EXPECT_EQ(id.identified, c.identified);
      // The number is reported only for a port opened by number. A TAPI line gives 0 even though
      // its COM port is known to be 9.
      EXPECT_EQ(gprs.GetPortNumber(), c.transport == ProbeTransport::ComByNumber ? kRefineCom : 0u);
    }
    // The channel closes before the COM port it uses is taken away.
    port.reset();
    com.reset();
    // A record left behind would reach the next case: several cases share COM7 or COM9 and expect
    // different names.
    for (const PortRecord& r : c.records) RemoveRefineRecord(r.key);
  }
}

TEST_F(GprsInfoTest, ACdmaModemOnAComPortByNumberIsNotIdentified) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "WAVECOM MODEM";
  state.identity.model = "Model 100";
  auto line = Stateful(state);
  ProbeIdentity id;
  // Goes through the whole read and not RefineIdentity alone, which shows that the read refines
  // what it has gathered and returns the refined result.
  EXPECT_EQ(line->part().ReadIdentity(&id), 0);
  EXPECT_EQ(id.identified, 0);
  EXPECT_EQ(id.manufacturer, "WAVECOM") << "the texts are refined all the same";
}

// --- the commands ------------------------------------------------------------

TEST_F(GprsInfoTest, CommandTexts) {
  auto line = Stateful();
  GPRSInfo_Generic& gprs = line->part();
  // The twelve values appear in the command in this order after the context number. The two ratios
  // are texts and are written in quotes.
  gprstext::Qos3G qos3g{2, 64, 384, 0, 0, 1, 1500, "1E4", "1E5", 0, 0, 3};
  gprstext::QosProfile qos{1, 4, 3, 9, 31};
  struct TextCase {
    // Optional, because a formatter returns no text when it refuses its input.
    std::optional<std::string> got;
    const char* expected;
  };
  // An empty access point name still gets its pair of quotes, so the fields after it keep their
  // places. The default context mark dials context 1, just as 3 dials context 3.
  const std::vector<TextCase> cases = {
      {gprs.FormatContext(1, "internet.example"), "+CGDCONT=1,\"IP\",\"internet.example\""},
      {gprs.FormatContext(2, ""), "+CGDCONT=2,\"IP\",\"\""},
      {gprs.FormatContextWithAddress(3, "web", {10, 0, 0, 254}), "+CGDCONT=3,\"IP\",\"web\",\"10.0.0.254\",0,0"},
      {gprs.FormatQos3GRequest(1, qos3g), "+CGEQREQ=1,2,64,384,0,0,1,1500,\"1E4\",\"1E5\",0,0,3"},
      {gprs.FormatQos3GMinimum(1, qos3g), "+CGEQMIN=1,2,64,384,0,0,1,1500,\"1E4\",\"1E5\",0,0,3"},
      {gprs.FormatQosRequest(1, qos), "+CGQREQ=1,1,4,3,9,31"},
      {gprs.FormatQosMinimum(2, qos), "+CGQMIN=2,1,4,3,9,31"},
      {gprs.FormatDialString(GPRSInfo_Generic::kDefaultContextMark), "*99***1#"},
      {gprs.FormatDialString(3), "*99***3#"},
      {gprs.FormatCdmaDialString(), "#777"},
      {gprs.FormatBearerService(71, 0, 1), "+CBST=71,0,1"},
      {gprs.FormatSeparator(), ";"},
  };
  // The expected text is wrapped as well, so a refusal shows as a plain mismatch and no empty
  // optional is read.
  for (const TextCase& c : cases) EXPECT_EQ(c.got, std::optional<std::string>(c.expected));
  EXPECT_EQ(gprs.GetDefaultSpeed(), 57600u);
  EXPECT_EQ(line->host().Text(), "") << "formatting sends nothing";
}

TEST_F(GprsInfoTest, CommandsReachThePhone) {
  auto line = Stateful();
  GPRSInfo_Generic& gprs = line->part();
  EXPECT_TRUE(gprs.SupportsPacketData());
  EXPECT_FALSE(gprs.IsCdma());
  EXPECT_TRUE(gprs.DefineContextWithAddress(2, "web.example", {192, 168, 1, 2}));
  EXPECT_TRUE(gprs.SetQosRequest(2, {1, 4, 3, 9, 31}));
  EXPECT_TRUE(gprs.SetQos3GRequest(2, {2, 64, 384, 0, 0, 1, 1500, "1E4", "1E5", 0, 0, 3}));
  EXPECT_TRUE(gprs.SetBearerService(71, 0, 1));
  // The commands are judged by what the simulator stored, so a text that looks right but that the
  // phone would not take fails here.
  line->State([](nuvtest::PhoneState& s) {
    // Must come before the lookups: operator[] on a missing context would create an empty one.
    ASSERT_EQ(s.packet.contexts.count(2), 1u);
    EXPECT_EQ(s.packet.contexts[2].apn, "web.example");
    EXPECT_EQ(s.packet.contexts[2].address, "192.168.1.2");
    EXPECT_EQ(s.packet.qosRequest[2], "1,4,3,9,31");
    EXPECT_EQ(s.packet.bearer, "71,0,1");
  });

  // Starts at a value that is no attach state, so the 1 below must have been written by the call.
  int result = -1;
  EXPECT_TRUE(gprs.IsAttached(&result));
  EXPECT_EQ(result, 1);
  // The 1 means that the command was accepted, not that the phone is attached.
  EXPECT_EQ(gprs.SetAttach(0), 1);
  EXPECT_FALSE(gprs.IsAttached(&result)) << "OK with the value 0";
  // The result keeps the 1 of the earlier call: a detached phone makes the function return false
  // and leave the output alone. Callers must look at the return value first.
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(gprs.IsAttached(nullptr));
}

TEST_F(GprsInfoTest, OutsideTextsThatCouldEndTheCommandAreRefusedUnsent) {
  auto line = Stateful();
  GPRSInfo_Generic& gprs = line->part();
  // Each name breaks one rule: a quote would close the text, a semicolon would start another
  // command, a carriage return or line feed would end the line, and 0x1A is a control character. A
  // blank, a letter outside ASCII and a length of 101 are refused too.
  const std::vector<std::string> badApns = {
      "web\"", "web;+CCFC=0,3,\"0900123\"", "web\r+CPBW=1", "web\n", std::string(101, 'a'), "w b", "web\x1A", "wëb",
  };
  for (const std::string& apn : badApns) {
    SCOPED_TRACE(apn);
    EXPECT_EQ(gprs.FormatContext(1, apn), std::nullopt);
    EXPECT_EQ(gprs.FormatContextWithAddress(1, apn, {1, 2, 3, 4}), std::nullopt);
    // The sending function must refuse what the formatter refuses, without sending a shortened or
    // partly cleaned name.
    EXPECT_FALSE(gprs.DefineContextWithAddress(1, apn, {1, 2, 3, 4}));
  }
  EXPECT_NE(gprs.FormatContext(1, std::string(100, 'a') + ""), std::nullopt) << "100 characters are a name";
  // A ratio is digits, an E and digits, as in "1E4". The list has a missing part on either side, a
  // wrong letter, parts that are too long and characters that would leave the quotes.
  for (const char* ratio : {"1E4\";+CGATT=0", "1E", "E4", "1E4\r", "1000E4", "1E100", "1x4"}) {
    SCOPED_TRACE(ratio);
    gprstext::Qos3G qos;
    qos.sduErrorRatio = ratio;
    EXPECT_EQ(gprs.FormatQos3GRequest(1, qos), std::nullopt);
    EXPECT_FALSE(gprs.SetQos3GMinimum(1, qos));
    // The first ratio is made valid again, so the refusal that follows can only come from the
    // second one.
    qos.sduErrorRatio = "1E4";
    qos.residualBitErrorRatio = ratio;
    EXPECT_FALSE(gprs.SetQos3GRequest(1, qos));
  }
  EXPECT_EQ(line->host().Count("+CGDCONT="), 0u);
  // The shortened prefix covers both the request and the minimum command.
  EXPECT_EQ(line->host().Count("+CGEQ"), 0u);
  EXPECT_EQ(line->State([](nuvtest::PhoneState& s) { return s.packet.contexts.size(); }), 0u);
}

}  // namespace
}  // namespace dravinsel
