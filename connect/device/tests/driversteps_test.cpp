// What some drivers do beyond their parts' answers, against the phone
// simulator on the serial channel, on virtual time: the port settings six
// drivers make when they are built, the read time-out mapping of four, and
// the packet-data behaviour of single parts that is more than a text (the
// GC7x/GC8x attach wait, EASTCOM's context test, the Zentax card's
// identification, the CDMA module's kept character set).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connect/device/GPRSModels.h"
#include "connect/device/ModelFactory.h"
#include "connect/device/tests/DriverLine.h"

namespace nuvgprs {
namespace {

// A line without a driver of its own: each test builds the drivers it needs.
class DriverStepsTest : public devicetest::DriverLine<CATPhoneChannel> {
 protected:
  std::unique_ptr<GPRS_Generic> Build(DriverClass c) { return CreateDriver(c, &serial()); }

  // The flow-control settings traced from line `from` on.
  std::vector<std::string> FlowSince(std::size_t from) {
    std::vector<std::string> modes;
    const std::vector<std::string> lines = TraceLines();
    for (std::size_t i = from; i < lines.size(); ++i) {
      const std::size_t at = lines[i].find("Setting serial flow control : ");
      if (at != std::string::npos) modes.push_back(lines[i].substr(at + 30, lines[i].find(' ', at + 30) - at - 30));
    }
    return modes;
  }
};

TEST_F(DriverStepsTest, ThreeDriversLeaveTheSerialPortWithoutFlowControl) {
  for (DriverClass c : {DriverClass::GPRS_Capitel, DriverClass::CGPRS_Capitel_PCMCIA, DriverClass::GPRS_TOSHIBATS21i}) {
    SCOPED_TRACE(std::string(DriverClassName(c)));
    serial().SetFlowControl(CSerialPort::kFlowHard, true, true);
    const std::size_t before = TraceLines().size();
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    EXPECT_EQ(FlowSince(before), (std::vector<std::string>{"Soft", "None"}));
    EXPECT_EQ(serial().flowControl(), CSerialPort::kFlowNone);
    EXPECT_FALSE(device().dcb().outxCtsFlow);
    EXPECT_FALSE(device().dcb().outX);
  }
  // The other drivers leave the flow control alone.
  serial().SetFlowControl(CSerialPort::kFlowHard, true, true);
  const std::size_t before = TraceLines().size();
  std::unique_ptr<GPRS_Generic> other = Build(DriverClass::GPRS_Nokia8310);
  EXPECT_TRUE(FlowSince(before).empty());
  EXPECT_EQ(serial().flowControl(), CSerialPort::kFlowHard);
}

TEST_F(DriverStepsTest, TheSlowCardGetsItsLineAndKeepsTheReadTimeOut) {
  serial().ResetDefaults();
  (void)serial().SetReadTimeout(2500);  // what the channel had before
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_LPGPRS160C);
  EXPECT_EQ(serial().settings(), (CSerialChannel::Settings{1000, 800, 2500, 60, 56000}));
  EXPECT_EQ(device().dcb().baudRate, 56000u);
  const plat::CommTimeouts timeouts = serial().GetTimeouts();
  EXPECT_EQ(timeouts.readIntervalTimeout, 60u);
  EXPECT_EQ(timeouts.readTotalTimeoutConstant, 2500u);
  EXPECT_EQ(timeouts.writeTotalTimeoutConstant, 800u);

  serial().ResetDefaults();
  std::unique_ptr<GPRS_Generic> combo = Build(DriverClass::CGPRS_ZentaxMeldrixCombo);
  CSerialChannel::Settings want;
  want.interCommandDelay = 100;
  EXPECT_EQ(serial().settings(), want);
}

TEST_F(DriverStepsTest, TheCardsCommandsWaitTheirInterCommandDelay) {
  Phone();
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_LPGPRS160C);
  const std::uint64_t before = Elapsed();
  EXPECT_EQ(driver->Channel().Execute("E0"), 1);
  EXPECT_GE(Elapsed() - before, 1000u);
}

// --- the read time-out mapping -----------------------------------------------------------

struct TimeoutCase {
  std::uint32_t requested;
  std::uint16_t mapped;
};
const TimeoutCase kMappedTimeouts[] = {{0, 320}, {1, 320}, {3000, 320}, {3001, 1000}, {60000, 1000}, {70000, 1000}};

TEST_F(DriverStepsTest, FourDriversMapTheReadTimeOutAndTheOthersPassItOn) {
  for (DriverClass c : {DriverClass::CGPRS_NOKIA7600, DriverClass::GPRS_Nokia6230i, DriverClass::GPRS_LPGPRS160C,
                        DriverClass::CGPRS_ZentaxMeldrixCombo}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    for (const TimeoutCase& t : kMappedTimeouts) {
      const std::uint16_t previous = serial().settings().readTimeout;
      EXPECT_EQ(driver->Channel().SetTimeout(t.requested), previous);
      EXPECT_EQ(serial().settings().readTimeout, t.mapped) << DriverClassName(c) << " " << t.requested;
      EXPECT_EQ(serial().GetTimeouts().readTotalTimeoutConstant, t.mapped);
    }
  }
  std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
  for (std::uint32_t ms : {0u, 3000u, 3001u}) {
    (void)generic->Channel().SetTimeout(ms);
    EXPECT_EQ(serial().settings().readTimeout, ms);
  }
}

TEST_F(DriverStepsTest, TheNokia7600SetsItsReadTimeOutWhenBuilt) {
  serial().ResetDefaults();
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::CGPRS_NOKIA7600);
  EXPECT_EQ(serial().settings().readTimeout, 320u);
  // An operation that lengthens the time-out for a slow answer is mapped
  // too, and the 320 ms come back afterwards.
  Phone();
  OperatorRecord records[4];
  int count = 4;
  (void)driver->Gsm().ListOperators(records, &count);
  EXPECT_EQ(serial().settings().readTimeout, 320u);
}

// A byte stream that is no serial channel (as the IrDA port), recording
// what the drivers ask of it.
class StepsIrdaTransport : public IPortChannel {
 public:
  int WriteString(std::string_view text) override {
    written += text;
    return 1;
  }
  int WriteBytes(const void* bytes, std::uint32_t length) override {
    written.append(static_cast<const char*>(bytes), length);
    return 1;
  }
  int Read(char*, std::uint32_t, std::uint32_t*) override { return 0; }
  void ResetDefaults() override {}
  std::uint16_t SetReadTimeout(std::uint16_t ms) override {
    timeouts.push_back(ms);
    return std::exchange(timeout, ms);
  }
  int IsIrDA() override { return 1; }
  int IsSerial() override { return 0; }
  int CanChangeSpeed() override { return 1; }
  CLogClient* GetLogger() override { return nullptr; }

  std::string written;
  std::vector<std::uint16_t> timeouts;
  std::uint16_t timeout = 3000;
};

TEST(DriverStepsIrdaTest, OnATransportThatIsNotSerialOnlyTheReadTimeOutIsSet) {
  for (std::size_t i = 0; i < kDriverClassCount; ++i) {
    const auto c = static_cast<DriverClass>(i);
    StepsIrdaTransport irda;
    std::unique_ptr<GPRS_Generic> driver = CreateDriver(c, &irda);
    EXPECT_EQ(irda.written, "") << DriverClassName(c);
    EXPECT_EQ(irda.timeouts,
              c == DriverClass::CGPRS_NOKIA7600 ? std::vector<std::uint16_t>{320} : std::vector<std::uint16_t>{})
        << DriverClassName(c);
  }
}

// --- the attach wait of the GC7x and GC8x cards ------------------------------------------

std::string AttachScript(const std::vector<int>& answers) {
  std::string script;
  for (int a : answers) {
    script += "> AT+CGATT?\n< \\r\\n+CGATT: " + std::to_string(a) + "\\r\\n\\r\\nOK\\r\\n\n";
  }
  return script;
}

class AttachWaitTest : public DriverStepsTest {
 protected:
  // The virtual time one "+CGATT?" exchange takes on this line, pauses apart.
  std::uint64_t OneQuery() {
    std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
    Scripted(AttachScript({1}));
    const std::uint64_t before = Elapsed();
    EXPECT_EQ(generic->Gprs().IsGprsAttached(nullptr), 1);  // the generic driver asks once
    return Elapsed() - before;
  }
};

TEST_F(AttachWaitTest, TheGC7xWaitsForTheAttachmentAtMostFiftyTimes) {
  const std::uint64_t query = OneQuery();
  for (DriverClass c : {DriverClass::GPRS_ERICSSONGC7x, DriverClass::GPRS_ERICSSONGC8x}) {
    SCOPED_TRACE(std::string(DriverClassName(c)));
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    // Attached at the third query: two pauses.
    Scripted(AttachScript({0, 0, 1}));
    (void)Written();
    std::uint64_t before = Elapsed();
    int result = -1;
    EXPECT_EQ(driver->Gprs().IsGprsAttached(&result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Elapsed() - before, 3 * query + 2u * 250u);
    EXPECT_EQ(Written(), "AT+CGATT?\rAT+CGATT?\rAT+CGATT?\r");

    // Never attached: 50 queries and 50 pauses; the result code is the last
    // query's (here a refusal).
    std::string script = AttachScript(std::vector<int>(49, 0));
    script += "> AT+CGATT?\n< \\r\\nERROR\\r\\n\n";
    Scripted(script);
    before = Elapsed();
    EXPECT_EQ(driver->Gprs().IsGprsAttached(&result), 0);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(Elapsed() - before, 50 * query + 50u * 250u);
    EXPECT_EQ(Written().size(), 50u * std::string("AT+CGATT?\r").size());
  }
}

TEST_F(AttachWaitTest, AnAttachedCardIsNotWaitedFor) {
  const std::uint64_t query = OneQuery();
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_ERICSSONGC7x);
  Scripted(AttachScript({2}));  // any value above 0
  const std::uint64_t before = Elapsed();
  EXPECT_EQ(driver->Gprs().IsGprsAttached(nullptr), 1);
  EXPECT_EQ(Elapsed() - before, query);
}

// --- EASTCOM's packet-data test ------------------------------------------------------------

struct ContextTestCase {
  const char* answer;  // to AT+CGDCONT=?, escaped as the script writes it
  int eastcom;
  int generic;
};
const ContextTestCase kContextTests[] = {
    {"\\r\\n+CGDCONT: (1-3),\\\"IP\\\",,,(0),(0)\\r\\n\\r\\nOK\\r\\n", 1, 1},
    {"\\r\\nERROR\\r\\n", 0, 0},
    {"\\r\\n+CME ERROR: 4\\r\\n", 1, 0},    // a numbered error counts as supported
    {"\\r\\n+CGDCONT: (1-3)\\r\\n", 1, 0},  // no final result either
};

TEST_F(DriverStepsTest, EastcomCountsEveryAnswerButAPlainErrorAsPacketData) {
  std::unique_ptr<GPRS_Generic> eastcom = Build(DriverClass::GPRS_EASTCOM);
  std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
  for (const ContextTestCase& t : kContextTests) {
    SCOPED_TRACE(t.answer);
    // The channel asks again while no final result comes.
    const int attempts = std::string(t.answer).find("OK") == std::string::npos &&
                                 std::string(t.answer).find("ERROR") == std::string::npos
                             ? 3
                             : 1;
    std::string script;
    for (int i = 0; i < attempts; ++i) script += std::string("> AT+CGDCONT=?\n< ") + t.answer + "\n";
    Scripted(script);
    EXPECT_EQ(eastcom->Gprs().IsPdpContextSupported(), t.eastcom);
    Scripted(script);
    EXPECT_EQ(generic->Gprs().IsPdpContextSupported(), t.generic);
  }
}

// --- the Zentax card's identification ----------------------------------------------------

TEST_F(DriverStepsTest, TheZentaxCardReportsItsVersionAndNoR99Qos) {
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_ZENTAX_M01);
  const std::string version(80, 'v');
  Scripted(
      "> ATE0\n< \\r\\nOK\\r\\n\n"
      "> AT+CGMI\n< \\r\\n+CGMI: Zentax\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CGMM\n< \\r\\nGlobeTrotter GPRS\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CGMR\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGSN\n< \\r\\n351234567890125\\r\\n\\r\\nOK\\r\\n\n"
      "> AT%V\n< \\r\\n%V: " +
      version +
      "\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CGDCONT=?\n< \\r\\n+CGDCONT: (1-3),\\\"IP\\\"\\r\\n\\r\\nOK\\r\\n\n");
  DeviceInfo info;
  info.r99Qos = 1;
  EXPECT_EQ(driver->Gprs().IdentifyDevice(&info), 1);
  EXPECT_EQ(info, (DeviceInfo{"Zentax", "GlobeTrotter GPRS", "", "351234567890125", std::string(63, 'v'), 1, 1, 0, 0}));
}

TEST_F(DriverStepsTest, TheZentaxVersionAloneDoesNotIdentifyTheCard) {
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_ZENTAX_M01);
  Scripted(
      "> ATE0\n< \\r\\nOK\\r\\n\n"
      "> AT+CGMI\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMM\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMR\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGSN\n< \\r\\nERROR\\r\\n\n"
      "> AT%V\n< \\r\\n1.2.3\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CGDCONT=?\n< \\r\\nERROR\\r\\n\n");
  DeviceInfo info;
  EXPECT_EQ(driver->Gprs().IdentifyDevice(&info), 0);
  EXPECT_EQ(info.version, "1.2.3");
  EXPECT_EQ(info.found, 0u);
}

// --- the CDMA module's character set -------------------------------------------------------

TEST_F(DriverStepsTest, TheCdmaModuleDoesNotSetTheCharacterSetItHas) {
  Phone();
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WavecomCDMA);
  CGSMInfo_Generic& gsm = driver->Gsm();
  EXPECT_EQ(gsm.SetCharSetCode(2), 1);  // another set: the generic command
  EXPECT_NE(Written(), "");
  const int current = gsm.currentCharSet();
  ASSERT_NE(current, -1);
  EXPECT_EQ(gsm.SetCharSetCode(current), 1);
  EXPECT_EQ(gsm.SetCharSetCode(0), 1);
  EXPECT_EQ(Written(), "");
}

}  // namespace
}  // namespace nuvgprs
