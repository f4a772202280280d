// The per-model packet-data texts (the context forms, the R97 QoS with
// empty fields, the autobauding bearer) as tables, pure and through the
// drivers that write them, with the access point names from profiles that
// must never reach the init string; and what the simulated phone keeps of
// the commands the drivers send.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connect/device/GPRSModels.h"
#include "connect/device/ModelFactory.h"
#include "connect/device/PacketDataFormats.h"
#include "connect/device/tests/DriverLine.h"

namespace nuvgprs {
namespace {

using packetdata::QosR97;

// --- pure forms ----------------------------------------------------------------------------

struct ContextFormCase {
  // Sixteen bits wide, so the row with 65535 holds the largest id this table can carry.
  std::uint16_t contextId;
  const char* apn;
  std::array<std::uint8_t, 4> address;
  // An empty text in these three columns means refused. It cannot be mistaken for an accepted
  // form, since those start with +CGDCONT or E1; even when the name itself is empty.
  const char* emptyAddress;  // PdpContextEmptyAddress, "" when refused
  const char* withAddress;   // PdpContextWithAddress
  const char* byApn;         // ContextByApnAlone
};

// The accepted rows include an empty name, which is written as an empty pair of quotes. The
// refused rows each carry something a quoted name must not hold: a quote, a semicolon, a line end,
// a space or bytes outside ASCII. One such character is enough for all three forms to refuse.
const ContextFormCase kContextForms[] = {
    {1,
     "internet",
     {10, 0, 0, 1},
     "+CGDCONT=1,\"IP\",\"internet\",\"\",0,0",
     "+CGDCONT=1,\"IP\",\"internet\",\"10.0.0.1\"",
     "E1;+CGDCONT=\"internet\";+CGQREQ=1"},
    {65535,
     "web.operator-x.com",
     {255, 255, 255, 255},
     "+CGDCONT=65535,\"IP\",\"web.operator-x.com\",\"\",0,0",
     "+CGDCONT=65535,\"IP\",\"web.operator-x.com\",\"255.255.255.255\"",
     "E1;+CGDCONT=\"web.operator-x.com\";+CGQREQ=1"},
    // The network's default access point.
    {2,
     "",
     {0, 0, 0, 0},
     "+CGDCONT=2,\"IP\",\"\",\"\",0,0",
     "+CGDCONT=2,\"IP\",\"\",\"0.0.0.0\"",
     "E1;+CGDCONT=\"\";+CGQREQ=1"},
    // Names from profile files that would end their command or add others.
    {1, "internet\";+CGATT=0", {0, 0, 0, 0}, "", "", ""},
    {1, "internet;D*99#", {0, 0, 0, 0}, "", "", ""},
    {1, "internet\r\nAT+CFUN=0", {0, 0, 0, 0}, "", "", ""},
    {1, "inter net", {0, 0, 0, 0}, "", "", ""},
    {1, "internet\xC3\xA9", {0, 0, 0, 0}, "", "", ""},
};

TEST(PacketFormsTest, ContextFormsOfThePerModelParts) {
  for (const ContextFormCase& c : kContextForms) {
    SCOPED_TRACE(c.apn);
    // value_or turns a refusal into the empty text of the table, so accepted and refused rows go
    // through the same three checks.
    EXPECT_EQ(packetdata::PdpContextEmptyAddress(c.contextId, c.apn).value_or(""), c.emptyAddress);
    EXPECT_EQ(packetdata::PdpContextWithAddress(c.contextId, c.apn, c.address).value_or(""), c.withAddress);
    EXPECT_EQ(packetdata::ContextByApnAlone(c.apn).value_or(""), c.byApn);
  }
}

TEST(PacketFormsTest, AnOverLongAccessPointNameIsRefusedBeforeAnyForm) {
  // The limit is tried from both sides: kMaxApn characters must pass and one more must fail. The
  // length 300 is fixed and does not follow kMaxApn, so raising the limit to 300 or beyond would
  // break that case.
  const std::string longest(packetdata::kMaxApn, 'a');
  const std::string tooLong(packetdata::kMaxApn + 1, 'a');
  const std::string huge(300, 'a');
  for (const std::string* apn : {&tooLong, &huge}) {
    EXPECT_FALSE(packetdata::PdpContextEmptyAddress(1, *apn));
    EXPECT_FALSE(packetdata::PdpContextWithAddress(1, *apn, {1, 2, 3, 4}));
    EXPECT_FALSE(packetdata::ContextByApnAlone(*apn));
    EXPECT_FALSE(packetdata::PdpContextApn(1, *apn));
  }
  // A name of exactly kMaxApn characters must come out whole, neither refused nor shortened.
  EXPECT_EQ(packetdata::ContextByApnAlone(longest).value_or(""), "E1;+CGDCONT=\"" + longest + "\";+CGQREQ=1");
}

struct SparseQosCase {
  std::uint32_t contextId;
  QosR97 qos;
  const char* request;
};

// Each value keeps its place by its comma, so a zero leaves a gap and the later values do not move
// up: {1, 0, 3, 0, 31} gives 1,,3,,31 and five zeros give five bare commas. The context id is
// exempt, as id 0 is still written as 0. The last row needs unsigned printing, since a signed
// 32-bit value would come out as -1.
const SparseQosCase kSparseQos[] = {
    {1, {0, 0, 0, 0, 0}, "+CGQREQ=1,,,,,"},
    {2, {1, 0, 3, 0, 31}, "+CGQREQ=2,1,,3,,31"},
    {3, {3, 4, 5, 9, 18}, "+CGQREQ=3,3,4,5,9,18"},
    {0, {0, 0, 0, 0, 1}, "+CGQREQ=0,,,,,1"},
    {4294967295u, {4294967295u, 0, 0, 0, 0}, "+CGQREQ=4294967295,4294967295,,,,"},
};

TEST(PacketFormsTest, TheSparseQosLeavesEveryZeroEmpty) {
  for (const SparseQosCase& c : kSparseQos) {
    EXPECT_EQ(packetdata::QosR97CommandSparse("CGQREQ", c.contextId, c.qos), c.request);
    std::string minimum = c.request;
    // Both command names are seven characters long with their plus sign, so the replacement leaves
    // the rest untouched: +CGQREQ=2,1,,3,,31 becomes +CGQMIN=2,1,,3,,31.
    minimum.replace(0, 7, "+CGQMIN");
    EXPECT_EQ(packetdata::QosR97CommandSparse("CGQMIN", c.contextId, c.qos), minimum);
  }
}

struct BearerFormCase {
  int speed, name, element;
  const char* text;
};
// Only a speed of exactly 7 turns into 0. The rows with 71, 17 and -7 would fail if the digit were
// replaced in the finished text or the sign were dropped, and {7, 2, 0} shows that name and
// element pass through unchanged.
const BearerFormCase kBearerForms[] = {
    {7, 0, 1, "+CBST=0,0,1"}, {7, 2, 0, "+CBST=0,2,0"},   {71, 0, 1, "+CBST=71,0,1"},
    {0, 0, 1, "+CBST=0,0,1"}, {-7, 0, 1, "+CBST=-7,0,1"}, {17, 1, 3, "+CBST=17,1,3"},
};

TEST(PacketFormsTest, SpeedCodeSevenBecomesAutobauding) {
  for (const BearerFormCase& c : kBearerForms) {
    EXPECT_EQ(packetdata::BearerServiceAutoSpeed(c.speed, c.name, c.element), c.text) << c.speed;
  }
}

// --- through the drivers --------------------------------------------------------------------

class PacketFormsDriverTest : public devicetest::DriverLine<CATPhoneChannel> {
 protected:
  // The driver gets a pointer to the fixture's serial line, so the tests can read what it sends
  // with Written() and let the simulated phone answer it.
  std::unique_ptr<GPRS_Generic> Build(DriverClass c) { return CreateDriver(c, &serial()); }
};

struct DriverContextCase {
  DriverClass driver;
  const char* context;     // FormatPdpContext(2, "internet", 1, 1, 10.0.0.1)
  const char* contextApn;  // FormatPdpContextApn(2, "internet")
};

// The call passes 1 for both compressions and a real address, so a form that drops or fixes these
// values shows it in its text. The generic form keeps the address but still ends in 0,0. The last
// row refuses the full form while its name-only form still works, so the two columns have to be
// checked apart.
const DriverContextCase kDriverContexts[] = {
    {DriverClass::GPRS_Generic, "+CGDCONT=2,\"IP\",\"internet\",\"10.0.0.1\",0,0", "+CGDCONT=2,\"IP\",\"internet\""},
    // (a) no address and no compression fields.
    {DriverClass::GPRS_ERICSSONGC7x, "+CGDCONT=2,\"IP\",\"internet\"", "+CGDCONT=2,\"IP\",\"internet\""},
    {DriverClass::GPRS_ERICSSONGC8x, "+CGDCONT=2,\"IP\",\"internet\"", "+CGDCONT=2,\"IP\",\"internet\""},
    {DriverClass::CGPRS_Capitel_PCMCIA, "+CGDCONT=2,\"IP\",\"internet\"", "+CGDCONT=2,\"IP\",\"internet\""},
    // (b) the address always empty, the compressions always 0.
    {DriverClass::GPRS_SamsungE310, "+CGDCONT=2,\"IP\",\"internet\",\"\",0,0", "+CGDCONT=2,\"IP\",\"internet\""},
    // (c) the address without the compression fields.
    {DriverClass::GPRS_KALDRUN_M03, "+CGDCONT=2,\"IP\",\"internet\",\"10.0.0.1\"", "+CGDCONT=2,\"IP\",\"internet\""},
    // (d) both forms the same, whatever id, address and compressions.
    {DriverClass::GPRS_EASTCOM, "E1;+CGDCONT=\"internet\";+CGQREQ=1", "E1;+CGDCONT=\"internet\";+CGQREQ=1"},
    // No context command at all.
    {DriverClass::CGPRS_ZentaxMeldrixCombo, "", "+CGDCONT=2,\"IP\",\"internet\""},
};

TEST_F(PacketFormsDriverTest, EachDriverWritesItsContextForm) {
  for (const DriverContextCase& c : kDriverContexts) {
    SCOPED_TRACE(std::string(DriverClassName(c.driver)));
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    // The old content proves that the call overwrites the string, also for the driver whose
    // expected text is empty.
    std::string out = "stale";
    EXPECT_EQ(driver->Gprs().FormatPdpContext(out, 2, "internet", 1, 1, {10, 0, 0, 1}), c.context);
    EXPECT_EQ(out, c.context);
    EXPECT_EQ(driver->Gprs().FormatPdpContextApn(out, 2, "internet"), c.contextApn);
    // An unsafe or over-long name leaves nothing to send, in every form.
    for (const std::string& apn : {std::string("internet\";+CGATT=0"), std::string(300, 'x')}) {
      // Here the returned text alone is checked, not what is left in the string passed in.
      EXPECT_EQ(driver->Gprs().FormatPdpContext(out, 2, apn, 0, 0, {0, 0, 0, 0}), "");
      EXPECT_EQ(driver->Gprs().FormatPdpContextApn(out, 2, apn), "");
    }
  }
}

TEST_F(PacketFormsDriverTest, EastcomsFormIgnoresTheIdAndTheOtherValues) {
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_EASTCOM);
  std::string a, b;
  // The two calls share nothing but the name. Each has its own string because both run before the
  // comparison: if the result refers to the string passed in, a shared one would be compared with
  // itself.
  EXPECT_EQ(driver->Gprs().FormatPdpContext(a, 1, "wap", 0, 0, {0, 0, 0, 0}),
            driver->Gprs().FormatPdpContext(b, 9, "wap", 1, 1, {192, 168, 1, 1}));
  EXPECT_EQ(driver->Gprs().FormatPdpContextApn(b, 3, "wap"), a);
  std::string dial;
  EXPECT_EQ(driver->Gprs().FormatGprsDialString(dial, 1), "*99***1#");  // its own string is not used
  // This method is reached through the concrete class. The cast to a reference throws
  // std::bad_cast if the factory built another type, so it checks the factory as well.
  EXPECT_EQ(dynamic_cast<GPRSInfo_EASTCOM&>(driver->Gprs()).FormatEastcomDialString(dial), "*99*1,1#");
}

TEST_F(PacketFormsDriverTest, AContextTheDriverRefusesIsNeverSent) {
  Phone();
  // The generic form and one driver for each of the forms (a) to (d) in the table above.
  for (DriverClass c : {DriverClass::GPRS_Generic, DriverClass::GPRS_ERICSSONGC7x, DriverClass::GPRS_SamsungE310,
                        DriverClass::GPRS_KALDRUN_M03, DriverClass::GPRS_EASTCOM}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    (void)Written();
    // The name carries a line end and a second command. The result 0 reports the refusal, where an
    // accepted context gives 1.
    EXPECT_EQ(driver->Gprs().SetPdpContext(1, "internet\r\nAT+CGATT=0", 0, 0, {0, 0, 0, 0}), 0) << DriverClassName(c);
    EXPECT_EQ(Written(), "") << DriverClassName(c);
  }
  // The phone's own state confirms it after all five attempts: no context was defined by any of
  // them.
  EXPECT_TRUE(phone().WithState([](nuvtest::PhoneState& st) { return st.packet.contexts.empty(); }));
}

TEST_F(PacketFormsDriverTest, ThePhoneKeepsWhatEachFormDefines) {
  nuvtest::PhoneState state;
  Phone(state);
  // (a): the name alone.
  std::unique_ptr<GPRS_Generic> gc75 = Build(DriverClass::GPRS_ERICSSONGC7x);
  // The three drivers use different ids, so no definition replaces another on the phone they
  // share. Each is given an address and compressions of 1, whatever its form makes of them.
  EXPECT_EQ(gc75->Gprs().SetPdpContext(1, "internet", 1, 1, {10, 0, 0, 1}), 1);
  // (b): an empty address.
  std::unique_ptr<GPRS_Generic> e310 = Build(DriverClass::GPRS_SamsungE310);
  EXPECT_EQ(e310->Gprs().SetPdpContext(2, "wap.e310", 1, 1, {10, 0, 0, 1}), 1);
  // (c): the address.
  std::unique_ptr<GPRS_Generic> module = Build(DriverClass::GPRS_KALDRUN_M03);
  EXPECT_EQ(module->Gprs().SetPdpContext(3, "edge", 1, 1, {10, 1, 2, 3}), 1);
  // The lambda returns by value, so this is a copy of the phone's contexts and the checks below do
  // not touch the live state.
  const std::map<int, nuvtest::PdpContextEntry> contexts =
      phone().WithState([](nuvtest::PhoneState& st) { return st.packet.contexts; });
  // Stops the test here if a context is missing, as the at() calls below would otherwise throw.
  ASSERT_EQ(contexts.size(), 3u);
  EXPECT_EQ(contexts.at(1).apn, "internet");
  EXPECT_EQ(contexts.at(1).address, "");
  EXPECT_EQ(contexts.at(2).apn, "wap.e310");
  EXPECT_EQ(contexts.at(2).address, "");
  // The driver was given 1, but its form writes a fixed 0, and that is what the phone stores.
  EXPECT_EQ(contexts.at(2).dataCompression, 0);
  EXPECT_EQ(contexts.at(3).apn, "edge");
  EXPECT_EQ(contexts.at(3).address, "10.1.2.3");
}

TEST_F(PacketFormsDriverTest, ThePhoneTakesTheSparseQosAsSubscribedValues) {
  Phone();
  std::unique_ptr<GPRS_Generic> sharp = Build(DriverClass::GPRS_SHARP);
  EXPECT_EQ(sharp->Gprs().SetQosR97Request(2, {1, 0, 3, 0, 31}), 1);
  EXPECT_EQ(sharp->Gprs().SetQosR97Minimum(1, {0, 0, 0, 0, 0}), 1);
  // Both commands go out in call order, each with its AT prefix and closed by a carriage return.
  EXPECT_EQ(Written(), "AT+CGQREQ=2,1,,3,,31\rAT+CGQMIN=1,,,,,\r");
  const nuvtest::PacketDataState packet = phone().WithState([](nuvtest::PhoneState& st) { return st.packet; });
  // The phone reads each empty field as 0, so 1,,3,,31 is kept as 1,0,3,0,31 under context 2.
  EXPECT_EQ(packet.qosRequest.at(2), "1,0,3,0,31");
  EXPECT_EQ(packet.qosMinimum.at(1), "0,0,0,0,0");
}

struct DialStringCase {
  DriverClass driver;
  std::int32_t contextId;
  const char* dial;
};
// Where the context is dialled, its id goes before the closing #, and the generic driver turns
// 0xFFFF into context 1. Similar class names do not mean the same dialling: GPRS_MORLA_M01 drops
// the id while GPRS_MORLA_M02 keeps it, and GPRS_MotorolaL and GPRS_MotorolaV70 differ likewise.
const DialStringCase kDialStrings[] = {
    {DriverClass::GPRS_Generic, 3, "*99***3#"},   {DriverClass::GPRS_Generic, 0xFFFF, "*99***1#"},
    {DriverClass::GPRS_MotorolaL, 3, "*99#"},     {DriverClass::GPRS_MOTOROLAV300, 0xFFFF, "*99#"},
    {DriverClass::GPRS_Voxson, 2, "*99#"},        {DriverClass::GPRS_MORLA_M01, 1, "*99#"},
    {DriverClass::GPRS_MORLA_M02, 2, "*99***2#"}, {DriverClass::GPRS_MotorolaV70, 5, "*99***5#"},
};

TEST_F(PacketFormsDriverTest, SomeDriversDialWithoutTheContext) {
  for (const DialStringCase& c : kDialStrings) {
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    std::string out;
    EXPECT_EQ(driver->Gprs().FormatGprsDialString(out, c.contextId), c.dial) << DriverClassName(c.driver);
  }
}

TEST_F(PacketFormsDriverTest, OnlyTheNokiaPhonesWaitAfterThePortIsReleased) {
  // Walks the enum by number, which needs its values to run from 0 without gaps. A newly added
  // class is therefore built here too and must report no delay unless it is named in the list
  // below.
  for (std::size_t i = 0; i < kDriverClassCount; ++i) {
    const auto c = static_cast<DriverClass>(i);
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    const bool nokia = c == DriverClass::GPRS_Nokia6100 || c == DriverClass::GPRS_Nokia8310 ||
                       c == DriverClass::GPRS_Nokia6230i || c == DriverClass::GPRS_Nokia7210;
    EXPECT_EQ(driver->Gprs().GetPortReleaseDelay(), nokia ? 500u : 0u) << DriverClassName(c);
  }
}

TEST_F(PacketFormsDriverTest, TheNovatelU630TakesNoBearerCommand) {
  Phone();
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_NovatelU630);
  // The result is 1 although nothing is sent, so a caller sees the skipped command as a success.
  EXPECT_EQ(driver->Gprs().SetBearerService(7, 0, 1), 1);
  EXPECT_EQ(Written(), "");
  std::string out = "stale";
  EXPECT_EQ(driver->Gprs().FormatBearerService(out, 7, 0, 1), "");
  // The V800 writes speed code 7 as autobauding, and the phone keeps it.
  std::unique_ptr<GPRS_Generic> v800 = Build(DriverClass::GPRS_ERICSSONV800);
  EXPECT_EQ(v800->Gprs().SetBearerService(7, 0, 1), 1);
  EXPECT_EQ(phone().WithState([](nuvtest::PhoneState& st) { return st.packet.bearer; }), "0,0,1");
  // The code 71 must survive as it is, since the change to autobauding applies to 7 alone.
  EXPECT_EQ(v800->Gprs().FormatBearerService(out, 71, 0, 1), "+CBST=71,0,1");
}

}  // namespace
}  // namespace nuvgprs
