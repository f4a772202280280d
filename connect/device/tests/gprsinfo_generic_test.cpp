// The packet-data part and the generic driver against the phone simulator
// on the serial channel, on virtual time: construction and the one shared
// channel, identification (27.007 and V.25ter forms, flow-control safe),
// attachment, the init-string texts and what the phone keeps of them, the
// outside texts that must never reach the init string, and a packet-data
// call into data mode and back.
#include "connect/device/GPRSInfoGeneric.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/device/GPRSGeneric.h"
#include "connect/device/tests/DriverLine.h"

namespace nuvgprs {
namespace {

// GprsInfoTest drives the packet-data part alone, GprsDriverTest the whole driver with its GSM
// part. In both, Phone() puts a simulator with a state of its own on the line, while Scripted()
// fixes the exact questions and answers.
class GprsInfoTest : public devicetest::DriverLine<GPRSInfo_Generic> {};
class GprsDriverTest : public devicetest::DriverLine<GPRS_Generic> {};

// The fixture has already built the driver when the body starts, so the construction is read back
// from the trace.
TEST_F(GprsDriverTest, ThreePartsOverOneChannelTracedInOrder) {
  const std::vector<std::string> lines = TraceLines();
  std::vector<std::string> parts;
  for (const std::string& line : lines) {
    const std::size_t at = line.find("Instantiating GSM functions : ");
    // 30 is the length of the searched text, its final blank included, so only the class name is
    // left.
    if (at != std::string::npos) parts.push_back(line.substr(at + 30));
  }
  EXPECT_EQ(parts, (std::vector<std::string>{"GSMInfo_Generic", "GPRSInfo_Generic", "GPRS_Generic"}));
  // Both parts are converted to the channel type before the addresses are compared. Equal
  // addresses show one channel object; with two, a setting made through one part would not reach
  // the other.
  CATPhoneChannel& viaGsm = driver().Gsm();
  CATPhoneChannel& viaGprs = driver().Gprs();
  EXPECT_EQ(&viaGsm, &driver().Channel());
  EXPECT_EQ(&viaGprs, &driver().Channel());
  Phone();
  EXPECT_EQ(driver().Gsm().GetManufacturer(), "Velmoran");
  EXPECT_EQ(driver().Gprs().GetSerialPortNumber(), kCom);
}

TEST_F(GprsInfoTest, IdentifyDeviceFillsTheRecord) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9 GPRS";
  state.identity.revision = "3.1";
  state.identity.serialNumber = "351234567890125";
  Phone(state);
  DeviceInfo info;
  // The simulated phone reports nothing for this field, so the old text must be gone afterwards:
  // the fifth value expected below is empty.
  info.version = "stale";
  EXPECT_EQ(driver().IdentifyDevice(&info), 1);
  // The four numbers at the end are found, packetData, cdma and r99Qos.
  EXPECT_EQ(info, (DeviceInfo{"Velmoran", "VX-9 GPRS", "3.1", "351234567890125", "", 1, 1, 0, 1}));

  // A phone without packet data or R99 QoS.
  state.packet.supported = false;
  // The record still holds the ones of the first call, so the zeros below show that IdentifyDevice
  // overwrites them. Without packet data r99Qos is 0 too, although the phone's own R99 setting was
  // left as it was.
  Phone(state);
  EXPECT_EQ(driver().IdentifyDevice(&info), 1);
  EXPECT_EQ(info.packetData, 0u);
  EXPECT_EQ(info.r99Qos, 0u);
  state.packet.supported = true;
  state.packet.r99Qos = false;
  Phone(state);
  EXPECT_EQ(driver().IdentifyDevice(&info), 1);
  EXPECT_EQ(info.packetData, 1u);
  EXPECT_EQ(info.r99Qos, 0u);
}

TEST_F(GprsInfoTest, AnIdentityWithTheNameInTheAnswerKeepsTheText) {
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.quirks.identityPrefix = true;  // "+CGMI: Velmoran"
  Phone({}, settings);
  DeviceInfo info;
  EXPECT_EQ(driver().IdentifyDevice(&info), 1);
  EXPECT_EQ(info.manufacturer, "Velmoran");
  EXPECT_EQ(info.model, "VX-1");
}

TEST_F(GprsInfoTest, V25terIdentificationCountsOnlyForCdmaModems) {
  // Maker and model are answered, revision and serial number refused. The names alone do not
  // decide the result; the answer to +CAD? does.
  const char* kOnlyV25 =
      "> AT+GMI\n< \\r\\nModemMaker\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+GMM\n< \\r\\nMM-1\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+GMR\n< \\r\\nERROR\\r\\n\n"
      "> AT+GSN\n< \\r\\nERROR\\r\\n\n";
  Scripted(std::string(kOnlyV25) + "> AT+CAD?\n< \\r\\nERROR\\r\\n\n");
  DeviceInfo info;
  // The texts are filled in although the call returns 0, so a caller has to look at the result or
  // at found, not at whether a name is present.
  EXPECT_EQ(driver().IdentifyDeviceV25(&info), 0);
  EXPECT_EQ(info.manufacturer, "ModemMaker");
  EXPECT_EQ(info.model, "MM-1");
  EXPECT_EQ(info.found, 0u);
  EXPECT_TRUE(phone().ScriptFinished()) << phone().ScriptReport();

  Scripted(std::string(kOnlyV25) + "> AT+CAD?\n< \\r\\n+CAD: 1\\r\\n\\r\\nOK\\r\\n\n");
  info = DeviceInfo{};
  EXPECT_EQ(driver().IdentifyDeviceV25(&info), 1);
  EXPECT_EQ(info.cdma, 1u);
  EXPECT_TRUE(phone().ScriptFinished()) << phone().ScriptReport();

  // Already identified: only the CDMA question.
  Scripted("> AT+CAD?\n< \\r\\nERROR\\r\\n\n");
  // The record comes in with found at 1. The script holds nothing but the CDMA question, so asking
  // for the maker again would depart from it. The refusal leaves the earlier identification
  // standing, hence the 1.
  info = DeviceInfo{"Maker", "Model", "", "", "", 1, 0, 0, 0};
  EXPECT_EQ(driver().IdentifyDeviceV25(&info), 1);
  EXPECT_TRUE(phone().ScriptFinished()) << phone().ScriptReport();
}

TEST_F(GprsInfoTest, FlowSafeIdentificationEndsOnHardwareFlowControl) {
  Phone();
  DeviceInfo info;
  EXPECT_EQ(driver().IdentifyDeviceFlowSafe(&info), 1);
  EXPECT_EQ(info.manufacturer, "Velmoran");
  EXPECT_EQ(serial().flowControl(), CSerialPort::kFlowHard);
  // The device's control block is checked as well as the port object's own record, so the setting
  // must really have reached the device.
  EXPECT_TRUE(device().dcb().outxCtsFlow);
}

TEST_F(GprsInfoTest, Attachment) {
  nuvtest::PhoneSim& sim = Phone();
  // The return value tells whether the phone is attached, result how the query itself ended: 1 for
  // an answered query, 2 for ERROR. A detached phone therefore gives 0 with result 1, a refused
  // query 0 with result 2.
  int result = 0;
  EXPECT_EQ(driver().IsGprsAttached(&result), 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(driver().SetGprsAttach(0), 1);
  EXPECT_FALSE(sim.WithState([](nuvtest::PhoneState& s) { return s.network.packetAttached; }));
  EXPECT_EQ(driver().IsGprsAttached(&result), 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(driver().IsGprsAttached(nullptr), 0);
  Scripted("> AT+CGATT?\n< \\r\\nERROR\\r\\n\n");
  EXPECT_EQ(driver().IsGprsAttached(&result), 0);
  EXPECT_EQ(result, 2);
}

TEST_F(GprsInfoTest, InitStringTexts) {
  std::string out;
  // 0xFFFF names no context of its own and gives context 1. 0x2FFFF keeps 0xFFFF in its low 16
  // bits and so gives 1 as well.
  EXPECT_EQ(driver().FormatGprsDialString(out, 0xFFFF), "*99***1#");
  EXPECT_EQ(driver().FormatGprsDialString(out, 3), "*99***3#");
  EXPECT_EQ(driver().FormatGprsDialString(out, 0x2FFFF), "*99***1#") << "the low 16 bits count";
  EXPECT_EQ(driver().FormatCdmaDialString(out), "#777");
  EXPECT_EQ(driver().FormatCommandSeparator(out), ";");
  // The two ones before the address do not show in the text, which ends in 0,0 just as it does
  // when zeros are passed.
  EXPECT_EQ(driver().FormatPdpContext(out, 1, "internet.t-mobile", 1, 1, {10, 0, 0, 254}),
            "+CGDCONT=1,\"IP\",\"internet.t-mobile\",\"10.0.0.254\",0,0");
  EXPECT_EQ(driver().FormatPdpContextApn(out, 2, "web.vodafone.de"), "+CGDCONT=2,\"IP\",\"web.vodafone.de\"");
  // An empty APN is valid and leaves an empty pair of quotes; it must not be confused with a
  // refusal, where the whole text is empty.
  EXPECT_EQ(driver().FormatPdpContextApn(out, 1, ""), "+CGDCONT=1,\"IP\",\"\"");
  EXPECT_EQ(driver().FormatQosR97Request(out, 1, {0, 0, 0, 0, 0}), "+CGQREQ=1,0,0,0,0,0");
  EXPECT_EQ(driver().FormatQosR97Minimum(out, 1, {1, 2, 3, 4, 5}), "+CGQMIN=1,1,2,3,4,5");
  const GPRSInfo_Generic::QosR99 qos{3, 64, 384, 0, 0, 0, 1500, "1E4", "1E5", 0, 0, 3};
  EXPECT_EQ(driver().FormatQosR99Request(out, 1, qos), "+CGEQREQ=1,3,64,384,0,0,0,1500,\"1E4\",\"1E5\",0,0,3");
  EXPECT_EQ(driver().FormatQosR99Minimum(out, 1, qos), "+CGEQMIN=1,3,64,384,0,0,0,1500,\"1E4\",\"1E5\",0,0,3");
  EXPECT_EQ(driver().FormatBearerService(out, 71, 0, 1), "+CBST=71,0,1");
  EXPECT_EQ(driver().GetDataSpeed(), 57600u);
  EXPECT_EQ(driver().IsQosSupported(), 1);
  EXPECT_EQ(driver().GetDefaultContextId(), 1);
  EXPECT_EQ(driver().GetPortReleaseDelay(), 0u);
  EXPECT_EQ(driver().GetTapiModemName(), "");
}

TEST_F(GprsInfoTest, AnApnOrRatioThatCouldEndItsCommandIsRefused) {
  Phone();
  // A quote would close the APN's field, a semicolon start another command and a line end send the
  // line early. Blanks are refused too, and 101 characters are one more than the limit.
  const std::string refused[] = {
      "internet\"",
      "internet\",1;+CPIN=\"1234",
      "web;+CGATT=0",
      "apn\r\nAT+CFUN=0",
      "with blank",
      std::string(101, 'a'),
  };
  // The old text makes sure that a refusal returns an empty string and not what the buffer held
  // before.
  std::string out = "stale";
  for (const std::string& apn : refused) {
    EXPECT_EQ(driver().FormatPdpContextApn(out, 1, apn), "") << apn;
    EXPECT_EQ(driver().FormatPdpContext(out, 1, apn, 0, 0, {0, 0, 0, 0}), "") << apn;
    EXPECT_EQ(driver().SetPdpContext(1, apn, 0, 0, {0, 0, 0, 0}), 0) << apn;
  }
  // The longest APN accepted. The 18 other characters are +CGDCONT=1, (11), "IP", (5) and the two
  // quotes around the APN.
  EXPECT_EQ(driver().FormatPdpContextApn(out, 1, std::string(100, 'a')).size(), 18u + 100u);
  GPRSInfo_Generic::QosR99 qos{3, 64, 384, 0, 0, 0, 1500, "1E4\";+CGATT=0", "1E5", 0, 0, 3};
  EXPECT_EQ(driver().FormatQosR99Request(out, 1, qos), "");
  EXPECT_EQ(driver().SetQosR99Request(1, qos), 0);
  qos.sduErrorRatio = "1E4";
  // The first ratio is valid again, so the refusal can only come from this one, which lacks the
  // digit before the E.
  qos.residualBitErrorRatio = "E5";
  EXPECT_EQ(driver().SetQosR99Minimum(1, qos), 0);
  // A live phone is on the line, so the Set calls could have sent something; an empty record shows
  // that they refuse before writing.
  EXPECT_EQ(Written(), "") << "nothing refused reaches the phone";
}

TEST_F(GprsInfoTest, WhatThePhoneKeepsOfTheSettings) {
  nuvtest::PhoneSim& sim = Phone();
  EXPECT_EQ(driver().SetPdpContext(1, "internet.t-mobile", 0, 0, {0, 0, 0, 0}), 1);
  EXPECT_EQ(driver().SetQosR97Request(1, {1, 2, 3, 4, 5}), 1);
  EXPECT_EQ(driver().SetQosR97Minimum(1, {0, 0, 0, 0, 0}), 1);
  EXPECT_EQ(driver().SetQosR99Request(1, {3, 64, 384, 0, 0, 0, 1500, "1E4", "1E5", 0, 0, 3}), 1);
  EXPECT_EQ(driver().SetBearerService(71, 0, 1), 1);
  EXPECT_EQ(driver().SetQosR97Request(9, {1, 2, 3, 4, 5}), 0) << "a context id the phone does not have";
  sim.WithState([](nuvtest::PhoneState& s) {
    const nuvtest::PacketDataState& p = s.packet;
    // ASSERT leaves only this lambda, not the test, but that is enough to keep the lookup of
    // context 1 below from running without an entry.
    ASSERT_TRUE(p.contexts.contains(1));
    EXPECT_EQ(p.contexts.at(1), (nuvtest::PdpContextEntry{"IP", "internet.t-mobile", "0.0.0.0", 0, 0}));
    EXPECT_EQ(p.qosRequest.at(1), "1,2,3,4,5");
    EXPECT_EQ(p.qosMinimum.at(1), "0,0,0,0,0");
    // The phone keeps the parameters as they were sent, the quotes around both ratios included.
    EXPECT_EQ(p.r99Request.at(1), "3,64,384,0,0,0,1500,\"1E4\",\"1E5\",0,0,3");
    EXPECT_EQ(p.bearer, "71,0,1");
  });
}

TEST_F(GprsInfoTest, APacketDataCallGoesIntoDataModeAndBack) {
  nuvtest::PhoneSim& sim = Phone();
  // Dialling with 0xFFFF below means context 1, so that context has to be defined first.
  ASSERT_EQ(driver().SetPdpContext(1, "internet", 0, 0, {0, 0, 0, 0}), 1);
  std::string dial;
  ASSERT_EQ(driver().Send("D" + driver().FormatGprsDialString(dial, 0xFFFF), true), 1);
  char answer[128];
  // 1 says that an answer was read, not that the call succeeded: the NO CARRIER further down gives
  // 1 too. The text has to be searched for the outcome.
  ASSERT_EQ(driver().ReadResponse(answer, sizeof answer, true, false), 1);
  EXPECT_NE(std::string(answer).find("CONNECT"), std::string::npos) << answer;
  EXPECT_TRUE(sim.InDataMode());
  // In data mode the phone would take the next dial command as data, so it has to be back in
  // command mode before the second call.
  EXPECT_EQ(driver().Execute("+++", false), 1) << "the escape brings the phone back";
  EXPECT_FALSE(sim.InDataMode());
  // A context nobody defined does not connect.
  ASSERT_EQ(driver().Send("D*99***2#", true), 1);
  ASSERT_EQ(driver().ReadResponse(answer, sizeof answer, true, false), 1);
  EXPECT_NE(std::string(answer).find("NO CARRIER"), std::string::npos) << answer;
  EXPECT_FALSE(sim.InDataMode());
  // The failed call is listed too, so its command did reach the phone and was turned down there.
  EXPECT_EQ(sim.WithState([](nuvtest::PhoneState& s) { return s.packet.dialled; }),
            (std::vector<std::string>{"*99***1#", "*99***2#"}));
}

}  // namespace
}  // namespace nuvgprs
