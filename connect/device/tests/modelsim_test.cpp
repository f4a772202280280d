// The SIM, status and network operations of the per-model drivers against
// the phone simulator on the serial channel, on virtual time: how long each
// family waits for its SIM and where every wait ends on a phone that never
// becomes ready, the PIN-state dialects, the start-up wait, the radio
// level, the battery and signal readings, the IMSI wait, the operator-list
// variants, the packet-data authentication and the device settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connect/device/GSMInfoModels.h"
#include "connect/device/GPRSModels.h"
#include "connect/device/ModelFactory.h"
#include "connect/device/tests/ModelLine.h"

namespace nuvgprs {
namespace {

// Checks the drivers' outward behaviour on a simulated phone. A test first puts a phone on the
// line, from a state and settings with Phone() or from a fixed dialogue with Scripted(), then has
// Build() make the driver under test and calls operations on Gsm(). It judges them by the returned
// code, the bytes taken from Written(), the phone's own state in StateNow() and the virtual time
// in Elapsed(). Written() hands over what was sent since it was last read, so the order of these
// reads decides which commands an expectation covers.
class ModelSimTest : public devicetest::ModelLine {
 protected:
  // Gives a phone that is at its defaults except for the SIM, so a test that uses it can put a
  // changed result down to the SIM state alone.
  static nuvtest::PhoneState SimState(nuvtest::SimState sim) {
    nuvtest::PhoneState state;
    state.sim.state = sim;
    return state;
  }
  // The SIM refuses for the first ms of the phone's virtual time and answers after that. This
  // tests a wait that succeeds, where SimState::Missing tests one that runs out.
  static nuvtest::PhoneSettings SimBusyFor(std::uint32_t ms) {
    nuvtest::PhoneSettings settings = attest::QuietLine();
    settings.quirks.simBusyMs = ms;
    return settings;
  }
  // How many writes one refused probe or selection costs on this phone (the
  // channel's resends), so that the table counts probes.
  std::size_t WritesPerRefusal(std::string_view command, bool query) {
    (void)Written();
    // The discarded Written() just above drops what was sent earlier, so the count returned below
    // covers this one command and its resends only.
    char value[256];
    // The probe goes through the same kind of channel call as the table names for the driver's
    // loop. A query and a plain command may be resent differently, so measuring with the wrong one
    // could give a wrong factor.
    if (query) {
      (void)channel().QueryValue(command, value, sizeof value);
    } else {
      (void)channel().Execute(command);
    }
    // The closing \r is part of the searched text, so a longer command that merely begins with the
    // same characters is not counted.
    return devicetest::CountSent(Written(), "AT" + std::string(command) + "\r");
  }
  // Works before any Build(): the wait tests call WritesPerRefusal() straight after Phone(), when
  // no model driver exists for that phone yet.
  CATPhoneChannel& channel() { return driver(); }
};

// --- waiting for the SIM ---------------------------------------------------------------

struct SimWaitCase {
  DriverClass driver;
  const char* probe;      // the command of the loop
  bool query;             // probed with QueryValue (else Execute)
  std::size_t probes;     // on a phone whose SIM never answers
  std::uint32_t pauses;   // the waits between them, in all
  // What CheckSimReady() returns once the bound is reached. In many rows this is 0, the same value
  // a ready SIM gives, so there only the probe count and the elapsed time tell the two outcomes
  // apart. The rows with 2 report the failure in the result as well.
  int result;
};

// The pauses lie between probes, so there is one fewer of them: 51 probes with 250 ms between them
// make 50 * 250 = 12500 ms. The select loops follow the same pattern, 201 probes and 200 * 200 =
// 40000 ms.
constexpr std::size_t kBook = 51;  // one probe and 50 more
const SimWaitCase kSimWaits[] = {
    {DriverClass::GPRS_MARVO_M01, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_MARVO_M04, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_MARVO_M05, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_KALDRUN_M01, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_KALDRUN_M02, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_KALDRUN_M04, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::CGPRS_ZentaxMeldrixCombo, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_MORLA_M01, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_MORLA_M02, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_ERICSSONGC7x, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_ERICSSONGC8x, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_LPGPRS160C, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_TOSHIBATS21i, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_TRIUM, "+CPBW=?", true, kBook, 50 * 250, 0},
    // The T39 family probes with the same bound and pause.
    {DriverClass::GPRS_ERICSSONT39, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_ERICSSONV800, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_ERICSSONP800, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_ERICSSONT300, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_ERICSSONT68, "+CPBW=?", true, kBook, 50 * 250, 0},
    {DriverClass::GPRS_Novatel, "+CPBW=?", true, 1, 0, 0},
    {DriverClass::GPRS_ZENTAX_M01, "+CPBW=?", true, 1, 0, 0},
    {DriverClass::GPRS_ERICSSONT610, "+CPBW=?", true, 1, 0, 0},
    {DriverClass::GPRS_MARVO_M02, "+CPIN?", true, 30, 0, 2},
    {DriverClass::CGPRS_Capitel_PCMCIA, "+CPMS=\"SM\"", false, 51, 50 * 1000, 0},
    {DriverClass::GPRS_KALDRUN_M03, "+CPMS=\"SM\"", false, 101, 100 * 500, 0},
    {DriverClass::GPRS_NOKIA12EDGE, "+CPBS?", false, 51, 50 * 1000, 0},
    {DriverClass::GPRS_NovatelU530, "+CPBS=\"SM\"", false, 201, 200 * 200, 2},
    {DriverClass::GPRS_NovatelU630, "+CPBS=\"SM\"", false, 201, 200 * 200, 2},
    {DriverClass::GPRS_ZENTAX_M02, "+CPBS=\"SM\"", false, 201, 200 * 200, 2},
    {DriverClass::GPRS_WAVECOM, "+CPBS=\"SM\"", false, 201, 200 * 200, 2},
    {DriverClass::GPRS_WavecomX50, "+CPBS=\"SM\"", false, 201, 200 * 200, 2},
    // No "+WAIP?" and a standard firmware: the select loop.
    {DriverClass::GPRS_WavecomCDMA, "+CPBS=\"SM\"", false, 201, 200 * 200, 2},
};

TEST_F(ModelSimTest, EveryWaitForTheSimEndsAtItsBoundOnAPhoneWithoutOne) {
  for (const SimWaitCase& c : kSimWaits) {
    SCOPED_TRACE(std::string(DriverClassName(c.driver)) + " " + c.probe);
    Phone(SimState(nuvtest::SimState::Missing));
    // Measured on the very phone the driver will meet, with its SIM missing, because the number of
    // resends depends on how that phone refuses. It must come before the clock is read below, as
    // the refused probe may itself take virtual time.
    const std::size_t perProbe = WritesPerRefusal(c.probe, c.query);
    // With a factor of 0 the expected count below would be 0 too, and a driver that sent nothing
    // would pass. The test therefore stops here instead.
    ASSERT_GE(perProbe, 1u);
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    const std::uint64_t before = Elapsed();
    EXPECT_EQ(driver->Gsm().CheckSimReady(), c.result);
    const std::uint64_t took = Elapsed() - before;
    // Exact on purpose: one probe too many or too few fails. If a refusal cost 3 writes, for
    // example, a row with 51 probes would have to show 153.
    EXPECT_EQ(devicetest::CountSent(Written(), "AT" + std::string(c.probe) + "\r"), c.probes * perProbe);
    // Only a lower limit, since the answers and resends take time on top of the pauses. For the
    // rows without pauses the limit is 0 and the probe count carries the check.
    EXPECT_GE(took, c.pauses);
  }
}

TEST_F(ModelSimTest, TheWaitEndsWhenTheSimAnswers) {
  for (const SimWaitCase& c : kSimWaits) {
    // A driver that probes once has no loop that could outlast a busy SIM, so these rows have
    // nothing to show here.
    if (c.probes == 1) continue;
    SCOPED_TRACE(DriverClassName(c.driver));
    // Busy for a while after start, then ready: the loop stops at the first
    // probe that passes and reports the SIM ready.
    const std::uint32_t busy = c.driver == DriverClass::GPRS_MARVO_M02 ? 1000 : std::max<std::uint32_t>(3000, c.pauses / 10);
    // The busy time is a tenth of the row's pauses but at least 3000 ms: 12500 ms of pauses give
    // 3000, 50000 give 5000. That is long enough for the first probe to fail and well inside the
    // bound. MARVO M02 has no pauses to scale from and gets a shorter 1000 ms.
    Phone({}, SimBusyFor(busy));
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    EXPECT_EQ(driver->Gsm().CheckSimReady(), 0);
    const std::size_t probes = devicetest::CountSent(Written(), "AT" + std::string(c.probe) + "\r");
    EXPECT_GE(probes, 2u);
    // The number compared is of writes, with resends included, while c.probes counts probes.
    // Staying below it is therefore stricter than merely ending the loop before its last probe.
    EXPECT_LT(probes, c.probes);
  }
}

TEST_F(ModelSimTest, TheOtherWaitsForTheSim) {
  Phone();
  // The generic operation and the parts that keep it wait for nothing.
  for (DriverClass c : {DriverClass::CGPRS_KALDRUNQX3, DriverClass::GPRS_Nokia8310, DriverClass::GPRS_Generic}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    EXPECT_EQ(driver->Gsm().CheckSimReady(), 0);
    EXPECT_EQ(Written(), "");
  }
  // MARVO M03: the phone book, echo off, then the start-up wait.
  std::unique_ptr<GPRS_Generic> m03 = Build(DriverClass::GPRS_MARVO_M03);
  EXPECT_EQ(m03->Gsm().CheckSimReady(), 0);
  // The comparison covers the whole output, so it fixes the order of the three steps as well. The
  // start-up part reads the indicators just once because the default phone already reports a
  // signal.
  EXPECT_EQ(Written(), "AT+CPBS=\"SM\"\rATE0\rAT+CIND?\r");
}

TEST_F(ModelSimTest, TheCdmaModuleIsReadyAtOnceWithItsApplicationsUpOrOnItsGFirmware) {
  nuvtest::PhoneSettings up = attest::QuietLine();
  up.quirks.applicationState = 1;
  // The SIM is missing on purpose: the result 0 can then come only from the application state, and
  // the single command written shows that no SIM probe followed.
  Phone(SimState(nuvtest::SimState::Missing), up);
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WavecomCDMA);
  EXPECT_EQ(driver->Gsm().CheckSimReady(), 0);
  EXPECT_EQ(Written(), "AT+WAIP?\r");

  nuvtest::PhoneState gFirmware = SimState(nuvtest::SimState::Missing);
  gFirmware.identity.revision = "R5.10 WISMOQ 6.57g";
  nuvtest::PhoneSettings down = attest::QuietLine();
  // With the applications reported down, the driver goes on to ask for the revision, and this one,
  // with its final g, is enough for the result 0. Without the "+WAIP?" answer and with a standard
  // revision the module falls into the 201-probe select loop of the table above.
  down.quirks.applicationState = 0;
  Phone(gFirmware, down);
  driver = Build(DriverClass::GPRS_WavecomCDMA);
  EXPECT_EQ(driver->Gsm().CheckSimReady(), 0);
  EXPECT_EQ(Written(), "AT+WAIP?\rAT+GMR\r");
}

// --- PIN states --------------------------------------------------------------------------

TEST_F(ModelSimTest, PinStatesInEachFamilysDialect) {
  const struct {
    DriverClass driver;
    nuvtest::SimState sim;
    bool uim;
    int want;
  } cases[] = {
      {DriverClass::GPRS_WAVECOM, nuvtest::SimState::PinNeeded, false, 2},
      {DriverClass::GPRS_WavecomX50, nuvtest::SimState::PukNeeded, false, 5},
      {DriverClass::GPRS_WAVECOM, nuvtest::SimState::Ready, false, 1},
      // The whole answer is read, its OK with it: "OK" comes first.
      {DriverClass::GPRS_LPGPRS160C, nuvtest::SimState::PinNeeded, false, 1},
      {DriverClass::CGPRS_ZentaxMeldrixCombo, nuvtest::SimState::PinNeeded, false, 2},
      {DriverClass::GPRS_WavecomCDMA, nuvtest::SimState::PinNeeded, true, 2},
      {DriverClass::GPRS_WavecomCDMA, nuvtest::SimState::PukNeeded, true, 5},
      {DriverClass::GPRS_WavecomCDMA, nuvtest::SimState::PinNeeded, false, 7},  // "SIM PIN" is not its text
      {DriverClass::GPRS_MARVO_M01, nuvtest::SimState::PinNeeded, false, 2},
      {DriverClass::CGPRS_Capitel_PCMCIA, nuvtest::SimState::PukNeeded, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DriverClassName(c.driver));
    nuvtest::PhoneSettings settings = attest::QuietLine();
    // Decides which wording the phone uses for its PIN state. The CDMA driver looks for the UIM
    // texts, so the same PinNeeded state gives 2 with this switch on and 7, nothing recognised,
    // with it off.
    settings.quirks.uimCard = c.uim;
    // The answer comes cut into pieces, as real modules send it.
    settings.commandTiming["+CPIN"] = nuvtest::AnswerTiming{0, {3, 11}, 0, 40, 0};
    Phone(SimState(c.sim), settings);
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    EXPECT_EQ(driver->Gsm().GetPinState(), c.want);
    // The pieces have to be joined within one reading. A driver that took the first piece for the
    // whole answer and asked again would show a second command here.
    EXPECT_EQ(devicetest::CountSent(Written(), "AT+CPIN?\r"), 1u);
  }
}

TEST_F(ModelSimTest, TheZentaxCardsMenuCountsAsReady) {
  // In a script a line with > is the command the phone expects and a line with < its answer, with
  // \r and \n spelled out as escapes. These texts are scripted so that the test has exact control
  // over answers such as MENU and PIN2.
  Scripted("> AT+CPIN?\n< \\r\\n+CPIN: MENU\\r\\n\\r\\nOK\\r\\n\n");
  std::unique_ptr<GPRS_Generic> combo = Build(DriverClass::CGPRS_ZentaxMeldrixCombo);
  EXPECT_EQ(combo->Gsm().GetPinState(), 1);
  Scripted("> AT+CPIN?\n< \\r\\n+CPIN: SIM PIN2\\r\\n\\r\\nOK\\r\\n\n");
  std::unique_ptr<GPRS_Generic> wavecom = Build(DriverClass::GPRS_WAVECOM);
  // The second PIN has a code of its own, 4. It must not be mistaken for the plain PIN request, 2,
  // although the text "SIM PIN" is the beginning of "SIM PIN2".
  EXPECT_EQ(wavecom->Gsm().GetPinState(), 4);
  Scripted("> AT+CPIN?\n< \\r\\n+CPIN: UIM PIN2\\r\\n\\r\\nOK\\r\\n\n");
  std::unique_ptr<GPRS_Generic> cdma = Build(DriverClass::GPRS_WavecomCDMA);
  EXPECT_EQ(cdma->Gsm().GetPinState(), 4);
  // A module that stays silent: nothing usable, 7.
  Scripted("> AT+CPIN?\n");
  std::unique_ptr<GPRS_Generic> silent = Build(DriverClass::GPRS_LPGPRS160C);
  EXPECT_EQ(silent->Gsm().GetPinState(), 7);
}

TEST_F(ModelSimTest, ALateSimIsAskedAgainByTheFamiliesThatExpectIt) {
  // Novatel: one more reading after 4 s.
  Phone({}, SimBusyFor(3000));
  std::unique_ptr<GPRS_Generic> novatel = Build(DriverClass::GPRS_Novatel);
  std::uint64_t before = Elapsed();
  EXPECT_EQ(novatel->Gsm().GetPinState(), 1);
  // The SIM is busy for 3000 ms and the driver pauses 4000 ms, so the first reading fails and the
  // second finds it ready. The time proves that the result came from the second one.
  EXPECT_GE(Elapsed() - before, 4000u);
  Phone(SimState(nuvtest::SimState::Missing));
  for (DriverClass c : {DriverClass::GPRS_Novatel, DriverClass::GPRS_NovatelU530, DriverClass::GPRS_NovatelU630}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    before = Elapsed();
    EXPECT_EQ(driver->Gsm().GetPinState(), 7);
    EXPECT_GE(Elapsed() - before, 4000u);
    // Two limits pin down a single pause: at least 4000 ms shows that it was made, and less than
    // 8000 ms leaves no room for another.
    EXPECT_LT(Elapsed() - before, 8000u);
  }
  // Kaldrun M02: every 250 ms, 50 more readings at most.
  Phone({}, SimBusyFor(2000));
  // A busy time of 2000 ms is about eight pauses of 250 ms, far below the 50 * 250 = 12500 ms the
  // driver would spend before giving up.
  std::unique_ptr<GPRS_Generic> kaldrun = Build(DriverClass::GPRS_KALDRUN_M02);
  EXPECT_EQ(kaldrun->Gsm().GetPinState(), 1);
  Phone(SimState(nuvtest::SimState::Missing));
  const std::size_t perReading = WritesPerRefusal("+CPIN?", true);
  kaldrun = Build(DriverClass::GPRS_KALDRUN_M02);
  before = Elapsed();
  EXPECT_EQ(kaldrun->Gsm().GetPinState(), 7);
  EXPECT_EQ(devicetest::CountSent(Written(), "AT+CPIN?\r"), 51 * perReading);
  EXPECT_GE(Elapsed() - before, 50u * 250);
}

// --- PIN entry ------------------------------------------------------------------------------

TEST_F(ModelSimTest, TheCdmaModuleTakesItsCodesUnquotedAndWaitsForItsRestart) {
  nuvtest::PhoneState state = SimState(nuvtest::SimState::PinNeeded);
  state.sim.pin = "2468";
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.quirks.uimCard = true;
  // After accepting a code the simulated module sends a restart report 600 ms later. A driver that
  // returned before reading it would leave it on the line, where the next command could take it
  // for its own answer.
  settings.quirks.restartReportMs = 600;
  Phone(state, settings);
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WavecomCDMA);
  EXPECT_EQ(driver->Gsm().EnterPin("2468", ""), 1);
  EXPECT_EQ(Written(), "AT+CPIN=2468\r");
  EXPECT_EQ(StateNow().sim.state, nuvtest::SimState::Ready);
  // The restart report was read: the next answer is the next command's own.
  EXPECT_EQ(driver->Gsm().GetPinState(), 1);

  // A wrong code: refused at once, written once, no wait for a restart.
  state.sim.pinAttempts = 3;
  Phone(state, settings);
  driver = Build(DriverClass::GPRS_WavecomCDMA);
  const std::uint64_t before = Elapsed();
  EXPECT_EQ(driver->Gsm().EnterPin("1357", ""), 2);
  EXPECT_EQ(Written(), "AT+CPIN=1357\r");
  // Separates the two paths through EnterPin(): only an accepted code is followed by a restart, so
  // a refusal must come back without sitting out that wait.
  EXPECT_LT(Elapsed() - before, 2500u);

  // The unblocking code first, the new code second.
  nuvtest::PhoneState puk = SimState(nuvtest::SimState::PukNeeded);
  puk.sim.puk = "12345678";
  Phone(puk, settings);
  driver = Build(DriverClass::GPRS_WavecomCDMA);
  // The argument order is the new PIN and then the PUK, while the command needs the PUK in front.
  // Swapping them anywhere on the way would offer the new PIN as the unblocking code.
  EXPECT_EQ(driver->Gsm().EnterPin("4321", "12345678"), 1);
  EXPECT_EQ(Written(), "AT+CPIN=12345678,4321\r");
}

TEST_F(ModelSimTest, ACodeThatIsNotDigitsSendsNothingOnAnyFamily) {
  // The pairs are PIN and PUK. They cover letters, a quote, nine, three and no digits, a PUK of
  // seven digits, and separators that would change the command: on the module that takes codes
  // unquoted, "1234;+CPIN=1" would otherwise continue the line with a second command.
  const std::pair<const char*, const char*> bad[] = {
      {"12a4", ""}, {"12\"4", ""}, {"123456789", ""}, {"123", ""}, {"", ""}, {"1234", "1234567"}, {"1234", "1234,567"},
      {"1234\r", ""}, {"1234;+CPIN=1", ""},
  };
  Phone(SimState(nuvtest::SimState::PinNeeded));
  for (DriverClass c : {DriverClass::GPRS_WavecomCDMA, DriverClass::GPRS_MARVO_M03, DriverClass::GPRS_WAVECOM}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    for (const auto& [pin, puk] : bad) {
      const std::uint64_t before = Elapsed();
      // The result 0 means refused before sending, unlike 2 in the previous test, where the phone
      // itself turned a wrong code down. The difference matters because a wrong code that reaches
      // the SIM can use up one of its attempts.
      EXPECT_EQ(driver->Gsm().EnterPin(pin, puk), 0) << DriverClassName(c) << " " << pin;
      EXPECT_EQ(Written(), "");
      // Not even a pause is allowed, which also covers the families that wait after a code: the
      // check has to come before any of that.
      EXPECT_EQ(Elapsed(), before);
    }
  }
}

TEST_F(ModelSimTest, TheMarvoM03PausesAfterACode) {
  nuvtest::PhoneState state = SimState(nuvtest::SimState::PinNeeded);
  state.sim.pin = "2468";
  Phone(state);
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_MARVO_M03);
  const std::uint64_t before = Elapsed();
  EXPECT_EQ(driver->Gsm().EnterPin("2468", ""), 1);
  EXPECT_EQ(Written(), "AT+CPIN=\"2468\"\r");
  EXPECT_GE(Elapsed() - before, 1000u);
}

// --- start-up and radio -------------------------------------------------------------------

TEST_F(ModelSimTest, TheStartUpWaitReadsTheSignalUntilThereIsOne) {
  const DriverClass waiting[] = {DriverClass::GPRS_MARVO_M03,       DriverClass::GPRS_ERICSSONGC7x,
                                 DriverClass::GPRS_ERICSSONGC8x,    DriverClass::GPRS_LPGPRS160C,
                                 DriverClass::CGPRS_Capitel_PCMCIA, DriverClass::GPRS_WavecomCDMA};
  for (DriverClass c : waiting) {
    SCOPED_TRACE(DriverClassName(c));
    nuvtest::PhoneState searching;
    searching.network.signal = 99;  // no field: 0 bars
    Phone(searching);
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    const std::uint64_t before = Elapsed();
    EXPECT_EQ(driver->Gsm().GetStartupState(), 0);
    const std::string written = Written();
    // The families ask for the signal in different ways, some with +CSQ and some with +CIND?, so
    // the two counts are added. After 40 readings without a signal, at least 40 * 250 = 10000 ms,
    // the wait ends with the same 0 as success.
    EXPECT_EQ(devicetest::CountSent(written, "AT+CSQ\r") + devicetest::CountSent(written, "AT+CIND?\r"), 40u);
    EXPECT_GE(Elapsed() - before, 40u * 250);
    Phone();
    driver = Build(c);
    EXPECT_EQ(driver->Gsm().GetStartupState(), 0);
    // The bare "AT" matches the start of whatever command is sent, so a count of 1 says that one
    // command went out in all, not just one signal reading.
    EXPECT_EQ(devicetest::CountSent(Written(), "AT"), 1u);  // one reading with a field
  }
  // The generic operation reads nothing and tells the start-up message.
  std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
  EXPECT_EQ(generic->Gsm().GetStartupState(), 2);
  EXPECT_EQ(Written(), "");
}

TEST_F(ModelSimTest, TheCardsSwitchTheirRadioOffAsLevel4) {
  Phone();
  for (DriverClass c : {DriverClass::GPRS_ERICSSONGC7x, DriverClass::GPRS_ERICSSONGC8x, DriverClass::GPRS_LPGPRS160C,
                        DriverClass::CGPRS_ZentaxMeldrixCombo}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    EXPECT_EQ(driver->Gsm().SetFunctionLevel(0), 1);
    // Callers still pass 0 for radio off; these drivers turn it into level 4. Level 1 goes out as
    // 1, in both cases with a second parameter 1 that the generic operation does not send.
    EXPECT_EQ(StateNow().network.functionality, 4);
    EXPECT_EQ(driver->Gsm().SetFunctionLevel(1), 1);
    EXPECT_EQ(Written(), "AT+CFUN=4,1\rAT+CFUN=1,1\r") << DriverClassName(c);
  }
  std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
  EXPECT_EQ(generic->Gsm().SetFunctionLevel(0), 1);
  EXPECT_EQ(Written(), "AT+CFUN=0\r");
}

// --- battery, signal, IMSI, clock ------------------------------------------------------------

TEST_F(ModelSimTest, TheCardsWithoutABatteryReportNoneWithoutAsking) {
  Phone();
  for (DriverClass c : {DriverClass::CGPRS_ZentaxMeldrixCombo, DriverClass::CGPRS_Capitel_PCMCIA,
                        DriverClass::GPRS_LPGPRS160C, DriverClass::GPRS_Novatel, DriverClass::GPRS_ZENTAX_M01,
                        DriverClass::GPRS_ZENTAX_M02, DriverClass::GPRS_KALDRUN_M02, DriverClass::GPRS_WAVECOM,
                        DriverClass::GPRS_WavecomX50, DriverClass::GPRS_WavecomCDMA}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    // Starts at a plausible charge so that the -1 checked below must have been written by the
    // driver. The result is still 1: having no battery counts as an answer, not as a failure.
    int charge = 50;
    EXPECT_EQ(driver->Gsm().GetBattery(&charge), 1) << DriverClassName(c);
    EXPECT_EQ(charge, -1);
    EXPECT_EQ(Written(), "");
  }
}

TEST_F(ModelSimTest, TheMarvoPhonesReadBatteryAndSignalFromTheirIndicators) {
  const struct {
    int charge;
    int rssi;
    int registration;
    int wantCharge;
    int wantBars;
    int wantService;
  } cases[] = {{60, 20, 1, 60, 4, 1}, {100, 31, 5, 100, 5, 1}, {45, 7, 0, 40, 2, 0}, {0, 99, 0, 0, 0, 0}};
  for (DriverClass c : {DriverClass::GPRS_MARVO_M01, DriverClass::GPRS_MARVO_M02, DriverClass::GPRS_MARVO_M03,
                        DriverClass::GPRS_MARVO_M04, DriverClass::GPRS_MARVO_M05}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(DriverClassName(c)) + " " + std::to_string(k.charge));
      nuvtest::PhoneState state;
      state.network.charge = k.charge;
      state.network.signal = k.rssi;
      state.network.registration = k.registration;
      Phone(state);
      std::unique_ptr<GPRS_Generic> driver = Build(c);
      int charge = 7, bars = 7, service = 7;
      EXPECT_EQ(driver->Gsm().GetBattery(&charge), 1);
      EXPECT_EQ(driver->Gsm().GetSignal(&bars, &service), 1);
      EXPECT_EQ(charge, k.wantCharge);
      EXPECT_EQ(bars, k.wantBars);
      EXPECT_EQ(service, k.wantService);
      // Battery and signal share one command but not one answer: each operation asks afresh, so
      // neither depends on the other having run first.
      EXPECT_EQ(Written(), "AT+CIND?\rAT+CIND?\r");
    }
  }
  // A broken indicator list gives the defaults and the result 0.
  Scripted(
      "> AT+CIND?\n< \\r\\n+CIND: full,x\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CIND?\n< \\r\\n+CIND: full,x\\r\\n\\r\\nOK\\r\\n\n");
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_MARVO_M01);
  int charge = 7, bars = 7, service = 7;
  EXPECT_EQ(driver->Gsm().GetBattery(&charge), 0);
  EXPECT_EQ(driver->Gsm().GetSignal(&bars, &service), 0);
  EXPECT_EQ(charge, -1);
  EXPECT_EQ(bars, -1);
  // Service falls back to 1, unlike the other two values, which become -1. A caller has to look at
  // the result 0 to know that this 1 was not read from the phone.
  EXPECT_EQ(service, 1);
}

TEST_F(ModelSimTest, TheCapitelPhonesReadTheSignalInOneAnswer) {
  nuvtest::PhoneState state;
  state.network.signal = 20;
  Phone(state);
  for (DriverClass c : {DriverClass::GPRS_Capitel, DriverClass::CGPRS_Capitel_PCMCIA}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    int bars = 7, service = 7;
    EXPECT_EQ(driver->Gsm().GetSignal(&bars, &service), 1);
    EXPECT_EQ(bars, 4);
    EXPECT_EQ(service, 1);
    EXPECT_EQ(Written(), "AT+CSQ\r");
  }
  Scripted("> AT+CSQ\n< \\r\\nERROR\\r\\n\n");
  std::unique_ptr<GPRS_Generic> refused = Build(DriverClass::GPRS_Capitel);
  // Service starts at 0 here so that the 1 expected after the refusal shows a value set by the
  // driver and not one left over.
  int bars = 7, service = 0;
  EXPECT_EQ(refused->Gsm().GetSignal(&bars, &service), 2);
  EXPECT_EQ(bars, -1);
  EXPECT_EQ(service, 1);
  EXPECT_EQ(Written(), "AT+CSQ\r");  // read once, never resent
}

TEST_F(ModelSimTest, TheToshibaTakesTheValueOfAnAnswerWithoutItsOk) {
  // The phone sends the value and then ERROR: the value is still taken.
  std::string script;
  // Twelve copies of the exchange leave room for resends: an answer ending in ERROR may make the
  // channel repeat the command, and each repeat needs its own entry in the script.
  for (int i = 0; i < 12; ++i) script += "> AT+CBC\n< \\r\\n+CBC: 0,75\\r\\n\\r\\nERROR\\r\\n\n";
  Scripted(script);
  std::unique_ptr<GPRS_Generic> toshiba = Build(DriverClass::GPRS_TOSHIBATS21i);
  int charge = 7;
  EXPECT_EQ(toshiba->Gsm().GetBattery(&charge), 1);
  EXPECT_EQ(charge, 75);
  Scripted(script);
  std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
  EXPECT_NE(generic->Gsm().GetBattery(&charge), 1);
  // The variable still holds the 75 read by the Toshiba driver, so -1 shows that the generic
  // operation clears it on failure even though a value stood in the answer.
  EXPECT_EQ(charge, -1);
  // The clock in the same way, and a phone that answers normally.
  Phone();
  toshiba = Build(DriverClass::GPRS_TOSHIBATS21i);
  plat::SystemTime time{};
  int zone = 99;
  EXPECT_EQ(toshiba->Gsm().GetClock(&time, &zone), 1);
  EXPECT_GE(time.year, 2020);
  EXPECT_EQ(toshiba->Gsm().GetBattery(&charge), 1);
  EXPECT_EQ(charge, 80);
}

TEST_F(ModelSimTest, TheCapitelCardWaitsThirtySecondsForItsImsi) {
  Phone({}, SimBusyFor(5000));
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::CGPRS_Capitel_PCMCIA);
  char imsi[32] = "stale";
  EXPECT_EQ(driver->Gsm().GetIMSI(imsi, sizeof imsi), 1);
  EXPECT_STREQ(imsi, "262019876543210");
  EXPECT_GE(Elapsed(), 5000u);

  Phone(SimState(nuvtest::SimState::Missing));
  driver = Build(DriverClass::CGPRS_Capitel_PCMCIA);
  const std::uint64_t before = Elapsed();
  std::strcpy(imsi, "stale");
  EXPECT_NE(driver->Gsm().GetIMSI(imsi, sizeof imsi), 1);
  // On failure the buffer is emptied, so a caller that ignores the result does not go on with the
  // IMSI of an earlier call.
  EXPECT_STREQ(imsi, "");
  EXPECT_GE(Elapsed() - before, 30000u);
  EXPECT_LT(Elapsed() - before, 40000u);
}

// --- character set and operators ---------------------------------------------------------------

TEST_F(ModelSimTest, TheCdmaModuleNamesItsSetsAndHasNoOperatorName) {
  Phone();
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_WavecomCDMA);
  CGSMInfo_Generic& gsm = driver->Gsm();
  EXPECT_EQ(gsm.CharSetName(1), "UCS2");
  EXPECT_EQ(gsm.CharSetName(2), "UTF-8");
  EXPECT_EQ(gsm.CharSetName(3), "CDMA");
  EXPECT_EQ(gsm.CharSetName(0), "GSM");
  // An index outside the known ones falls back to the GSM name, the same as 0.
  EXPECT_EQ(gsm.CharSetName(9), "GSM");
  char name[16] = "stale";
  EXPECT_EQ(gsm.GetOperator(name, sizeof name), 1);
  // The call succeeds with a single blank and sends nothing, so callers must not take the result 1
  // as proof of a usable name.
  EXPECT_STREQ(name, " ");
  EXPECT_EQ(Written(), "");
}

// The two flags shape how the simulated phone lays out the same list; with both off the groups
// follow one another on one line. The count is what the driver is expected to read, which in the
// last row is 1 of the 2 operators.
struct OperatorListCase {
  DriverClass driver;
  bool linePerGroup;  // the phone writes one "+COPS:" line per operator
  bool groupsOnLines; // the phone breaks the line between groups
  int count;
};

TEST_F(ModelSimTest, TheOperatorListVariantsReadWhatTheirPhonesWrite) {
  const OperatorListCase cases[] = {
      {DriverClass::GPRS_ERICSSONT39, true, false, 2},   {DriverClass::GPRS_ERICSSONT300, true, false, 2},
      {DriverClass::GPRS_ERICSSONT610, true, false, 2},  {DriverClass::GPRS_ERICSSONT68, true, false, 2},
      {DriverClass::GPRS_ERICSSONZ1010, true, false, 2},
      {DriverClass::GPRS_Nokia6100, false, true, 2},     {DriverClass::CGPRS_KALDRUNQX3, false, true, 2},
      {DriverClass::GPRS_ERICSSONGC7x, false, false, 2}, {DriverClass::GPRS_Samsung, false, false, 2},
      {DriverClass::GPRS_Generic, false, true, 2},
      // One "+COPS:" line per operator is more than the generic reading takes.
      {DriverClass::GPRS_Generic, true, false, 1},
  };
  for (const OperatorListCase& c : cases) {
    SCOPED_TRACE(DriverClassName(c.driver));
    nuvtest::PhoneSettings settings = attest::QuietLine();
    settings.quirks.operatorLinePerGroup = c.linePerGroup;
    settings.quirks.operatorGroupsOnLines = c.groupsOnLines;
    // The list comes late and cut, as from a phone that searched first.
    settings.commandTiming["+COPS"] = nuvtest::AnswerTiming{1500, {}, 23, 300, 0};
    Phone({}, settings);
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    OperatorRecord records[8];
    // Goes in as the room in the array and comes back as the number of records filled, so it must
    // be set again before another call.
    int count = 8;
    EXPECT_EQ(driver->Gsm().ListOperators(records, &count), 1);
    ASSERT_EQ(count, c.count);
    EXPECT_EQ(records[0].numeric, "26201");
    if (c.count > 1) {
      EXPECT_EQ(records[1].numeric, "26202");
    }
    // The list starts only after 1500 ms and arrives in pieces. The driver must wait that out,
    // since asking again would set off a second search.
    EXPECT_EQ(devicetest::CountSent(Written(), "AT+COPS=?\r"), 1u);
  }
}

TEST_F(ModelSimTest, TheNovatelCardsReadTheirListInFourReads) {
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.quirks.operatorLinePerGroup = true;
  Phone({}, settings);
  for (DriverClass c : {DriverClass::GPRS_NovatelU530, DriverClass::GPRS_NovatelU630, DriverClass::GPRS_ZENTAX_M02}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    OperatorRecord records[8];
    int count = 8;
    EXPECT_EQ(driver->Gsm().ListOperators(records, &count), 1);
    EXPECT_EQ(count, 2);
  }
  // An answer without a ':' gives 2 and no record; a broken list no record.
  Scripted("> AT+COPS=?\n< \\r\\nOK\\r\\n\n");
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_NovatelU630);
  OperatorRecord records[8];
  int count = 8;
  // The result and the count are separate statements. A bare OK gives 2 with no record, while the
  // cut-off group scripted below gives 1, because the exchange itself ended properly, also with no
  // record.
  EXPECT_EQ(driver->Gsm().ListOperators(records, &count), 2);
  EXPECT_EQ(count, 0);
  Scripted("> AT+COPS=?\n< \\r\\n+COPS: (2,\\\"Velnet\\r\\n\\r\\nOK\\r\\n\n");
  driver = Build(DriverClass::GPRS_ERICSSONT39);
  count = 8;
  EXPECT_EQ(driver->Gsm().ListOperators(records, &count), 1);
  EXPECT_EQ(count, 0);
}

TEST_F(ModelSimTest, TheGc8xListsInTheGsmSetAndPutsTheOtherBack) {
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.line.charset = nuvtest::TeCharset::Ucs2;
  Phone({}, settings);
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_ERICSSONGC8x);
  OperatorRecord records[8];
  int count = 8;
  EXPECT_EQ(driver->Gsm().ListOperators(records, &count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(records[0].longName, "Velnet Mobile");
  // The driver asks for the current set first because it needs the name to restore it. Listing
  // under UCS2 would bring the names in coded form, and leaving out the last command would leave
  // the card in a set that the rest of the program does not expect.
  EXPECT_EQ(Written(), "AT+CSCS?\rAT+CSCS=\"GSM\"\rAT+COPS=?\rAT+CSCS=\"UCS2\"\r");

  // Where the program says so, the card's set is left alone.
  gsmmodels::SetOperatorListSwitchesCharSet(false);
  driver = Build(DriverClass::GPRS_ERICSSONGC8x);
  count = 8;
  EXPECT_EQ(driver->Gsm().ListOperators(records, &count), 1);
  // The switch belongs to the program and not to one driver, so it is put back before the
  // expectations that follow; otherwise later tests would run with it off.
  gsmmodels::SetOperatorListSwitchesCharSet(true);
  EXPECT_EQ(Written(), "AT+COPS=?\r");
}

TEST_F(ModelSimTest, TheCapitelCardListsOperatorsTwentySecondsLater) {
  Phone();
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::CGPRS_Capitel_PCMCIA);
  const std::uint64_t before = Elapsed();
  OperatorRecord records[8];
  int count = 8;
  EXPECT_EQ(driver->Gsm().ListOperators(records, &count), 1);
  EXPECT_EQ(count, 2);
  // The default phone has nothing to delay the list, so the 20000 ms must come from the driver's
  // own pause.
  EXPECT_GE(Elapsed() - before, 20000u);
}

TEST_F(ModelSimTest, TheT610ChoosesAnOperatorByItsName) {
  Phone();
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_ERICSSONT610);
  // The long name is tried first with format 0, then the short name with format 1. The result 0
  // means that nothing was sent, and 2 that the phone refused what was sent.
  const struct {
    OperatorRecord record;
    int result;
    const char* sent;
  } cases[] = {
      {{1, "Orvant", "Orv", "26202"}, 1, "AT+COPS=1,0,\"Orvant\"\r"},
      {{1, "", "Orvant", "26202"}, 1, "AT+COPS=1,1,\"Orvant\"\r"},
      {{1, "", "", "26202"}, 0, ""},  // never by its code
      {{-1, "", "", ""}, 2, "AT+COPS=1\r"},  // automatic needs mode 0: the phone refuses 1 alone
      {{1, "Orv\"ant", "", ""}, 0, ""},  // a name that would break the command
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driver->Gsm().SelectOperator({c.record, 1}), c.result) << c.sent;
    EXPECT_EQ(Written(), c.sent);
  }
}

// --- authentication and device settings -----------------------------------------------------------

TEST_F(ModelSimTest, TheKaldrunModulesSetTheirAuthentication) {
  nuvtest::PhoneSettings settings = attest::QuietLine();
  // The simulated module accepts types 0 and 1 only, which makes type 2 the refused case further
  // down.
  settings.quirks.authTypes = {0, 1};
  Phone({}, settings);
  const struct {
    DriverClass driver;
    const char* form;
  } cases[] = {{DriverClass::GPRS_KALDRUN_M01, "^sgauth=2"},
               {DriverClass::GPRS_KALDRUN_M02, "^sgauth=2"},
               {DriverClass::GPRS_KALDRUN_M03, "^sgauth=2"},
               {DriverClass::GPRS_KALDRUN_M04, ";^sgauth=2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(DriverClassName(c.driver));
    std::unique_ptr<GPRS_Generic> driver = Build(c.driver);
    std::string buffer = "untouched";
    EXPECT_EQ(driver->Gsm().FormatGprsAuth(buffer, 0), "untouched");
    // The setting replaces the buffer's text instead of being added to it, whereas type 0 leaves
    // the text as it was. On M04 it begins with a semicolon, the separator between commands on one
    // AT line.
    EXPECT_EQ(driver->Gsm().FormatGprsAuth(buffer, 2), c.form);
    EXPECT_EQ(driver->Gsm().IsAuthTypeSupported(0), 1);
    EXPECT_EQ(Written(), "");
    EXPECT_EQ(driver->Gsm().IsAuthTypeSupported(1), 1);
    // Asking whether a type is supported is done by setting it, so the question changes the
    // module. Type 0 is answered without any command, as the empty output above shows.
    EXPECT_EQ(StateNow().maker.authType, 1);
    EXPECT_EQ(driver->Gsm().IsAuthTypeSupported(2), 0);  // the module refuses the type
    (void)Written();
  }
  // The generic part has no such setting: every type is "supported".
  std::unique_ptr<GPRS_Generic> generic = Build(DriverClass::GPRS_Generic);
  std::string buffer = "x";
  EXPECT_EQ(generic->Gsm().FormatGprsAuth(buffer, 2), "x");
  EXPECT_EQ(generic->Gsm().IsAuthTypeSupported(2), 1);
  EXPECT_EQ(Written(), "");
}

TEST_F(ModelSimTest, TheZentaxCardsRingIndicatorAndVoiceMail) {
  nuvtest::PhoneState state;
  state.maker.voiceMailFirst = 2;
  state.maker.voiceMailSecond = 1;
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.quirks.indicationCommands = true;
  Phone(state, settings);
  std::unique_ptr<GPRS_Generic> driver = Build(DriverClass::GPRS_ZENTAX_M01);
  CGSMInfo_Generic& gsm = driver->Gsm();
  // The argument is treated as on or off: 5 goes out as 1.
  EXPECT_EQ(gsm.SetRingIndicator(5), 1);
  EXPECT_EQ(StateNow().maker.ringIndicator, 1);
  EXPECT_EQ(gsm.SetVoiceMailIndication(1), 1);
  EXPECT_EQ(StateNow().maker.voiceMailIndication, 1);
  int first = 0, second = 0;
  EXPECT_EQ(gsm.GetVoiceMail(&first, &second), 1);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(gsm.GetVoiceMail(nullptr, nullptr), 1);  // the out pointers may be absent
  EXPECT_EQ(Written(), "AT_ONRI=1\rAT_OCVMI=1\rAT_OCVMI?\rAT_OCVMI?\r");
  // A card that does not know the commands: the result code, no counts.
  Phone();
  driver = Build(DriverClass::GPRS_ZENTAX_M01);
  // Non-zero starting values show that a failed call sets both counts to 0, so callers cannot
  // mistake old numbers for waiting messages.
  first = second = 9;
  EXPECT_NE(driver->Gsm().GetVoiceMail(&first, &second), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
}

TEST_F(ModelSimTest, HandsFreeAndTheVolumeScales) {
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.quirks.handsFreeCommands = true;
  settings.quirks.receiveGainCommands = true;
  Phone({}, settings);
  for (DriverClass c : {DriverClass::GPRS_KALDRUN_M02, DriverClass::GPRS_KALDRUN_M03}) {
    std::unique_ptr<GPRS_Generic> driver = Build(c);
    EXPECT_EQ(driver->Gsm().SetHandsFree(), 1);
    // The order matters: the first command selects the path and the second sends its profile. The
    // last part of this test shows that the second is dropped when the first is refused.
    EXPECT_EQ(Written(), "AT^SNFS=4\rAT^SNFO=1,4000,8000,12000,16000,20000,2,8192\r");
    EXPECT_EQ(StateNow().maker.handsFreeMode, 4);
    EXPECT_EQ(StateNow().maker.handsFreeProfile, "1,4000,8000,12000,16000,20000,2,8192");
  }
  std::unique_ptr<GPRS_Generic> cdma = Build(DriverClass::GPRS_WavecomCDMA);
  EXPECT_EQ(cdma->Gsm().SetHandsFree(), 1);
  EXPECT_EQ(Written(), "AT+VGR=1\rAT+SPEAKER=1\r");
  EXPECT_EQ(StateNow().maker.speaker, 1);

  const struct {
    DriverClass driver;
    int percent;
    const char* sent;
  } volumes[] = {
      {DriverClass::GPRS_KALDRUN_M03, 50, "AT+CLVL=2\r"}, {DriverClass::GPRS_MARVO_M03, 50, "AT+CLVL=4\r"},
      {DriverClass::GPRS_MARVO_M03, 100, "AT+CLVL=7\r"}, {DriverClass::GPRS_MARVO_M03, 0, "AT+CLVL=0\r"},
      {DriverClass::GPRS_WavecomCDMA, 50, "AT+VGR=2\r"}, {DriverClass::GPRS_WavecomCDMA, 100, "AT+VGR=4\r"},
      {DriverClass::GPRS_Generic, 50, "AT+CLVL=2\r"},
  };
  for (const auto& v : volumes) {
    std::unique_ptr<GPRS_Generic> driver = Build(v.driver);
    (void)driver->Gsm().SetVolume(v.percent);
    EXPECT_EQ(Written(), v.sent) << DriverClassName(v.driver) << " " << v.percent;
  }
  // The last row, the generic driver, sets +CLVL and leaves the receive gain alone, so the phone
  // still holds the 4 from the CDMA module at 100 percent.
  EXPECT_EQ(StateNow().maker.receiveGain, 4);
  // A module that refuses the hands-free path: 2, and its profile is not sent.
  Phone();
  std::unique_ptr<GPRS_Generic> refusing = Build(DriverClass::GPRS_KALDRUN_M02);
  EXPECT_EQ(refusing->Gsm().SetHandsFree(), 2);
  EXPECT_EQ(devicetest::CountSent(Written(), "SNFO"), 0u);
}

}  // namespace
}  // namespace nuvgprs
