// CGSMInfo_Generic against the simulated phone in stateful mode (and, where
// a failure must be staged exactly, a replayed dialogue): identity caches,
// the SIM's PIN state machine with its retry counters, facility locks and
// passwords, status readings, character sets, operators, the clock with its
// zone, audio, and answers cut at every byte.
#include "phonemanager/access/info/GSMInfoGeneric.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/app/operators/OperatorTable.h"
#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"

namespace dravinsel {
namespace {

using infotest::Numbered;
using infotest::PhoneLine;
using infotest::QuietPhone;

// Each test builds its own line, which joins the part under test to a phone at the other end. A
// stateful phone lets commands change its state, which the test can then inspect; a scripted one
// follows a fixed dialogue, so it also shows which commands were sent and in what order.
class InfoTest : public transporttest::TransportFixture {
 protected:
  std::unique_ptr<PhoneLine<CGSMInfo_Generic>> Stateful(const nuvtest::PhoneState& state = {},
                                                        const nuvtest::PhoneSettings& settings = QuietPhone()) {
    return infotest::StatefulLine<CGSMInfo_Generic>(log(), state, settings);
  }
  // In a dialogue "> " starts a command the phone expects next and "< " the answer it gives, with
  // line ends written as escapes. A command without an answer line stands for a silent phone.
  std::unique_ptr<PhoneLine<CGSMInfo_Generic>> Scripted(const char* dialogue) {
    return infotest::ScriptedLine<CGSMInfo_Generic>(log(), dialogue);
  }
};

TEST_F(InfoTest, IdentityIsReadOnceAndAFailedReadIsTriedAgain) {
  // The first GetManufacturer uses up the refused +CGMI and the refused ATI and returns an empty
  // text. The second asks +CGMI again but not ATI, and its answer is kept, so the third sends
  // nothing.
  auto line = Scripted(
      "> AT+CGMI\n< \\r\\nERROR\\r\\n\n"
      // a refused query asks the ATI block, once: this phone has none
      "> ATI\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMI\n< \\r\\nVelmoran\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CGMM\n< \\r\\nVX-1\\r\\n\\r\\nOK\\r\\n\n");
  CGSMInfo_Generic& info = line->part();
  EXPECT_EQ(info.GetManufacturer(), "");
  EXPECT_EQ(info.GetManufacturer(), "Velmoran");
  EXPECT_EQ(info.GetManufacturer(), "Velmoran") << "cached: the script has no third +CGMI";
  EXPECT_EQ(info.GetModel(), "VX-1");
  info.SetModel(std::string(200, 'm'));
  // SetModel replaces the cached text without asking the phone, and 200 characters are cut to 127.
  EXPECT_EQ(info.GetModel().size(), 127u);
  // A finished script proves that every expected command was really sent, which the returned
  // values alone would not show.
  EXPECT_TRUE(line->phone().ScriptFinished()) << line->phone().ScriptReport();
}

TEST_F(InfoTest, IdentityOfTheStatefulPhone) {
  nuvtest::PhoneState state;
  state.identity.revision = "2.05";
  auto line = Stateful(state);
  CGSMInfo_Generic& info = line->part();
  EXPECT_EQ(info.GetManufacturer(), state.identity.manufacturer);
  EXPECT_EQ(info.GetModel(), state.identity.model);
  EXPECT_EQ(info.GetRevision(), "2.05");
  EXPECT_EQ(info.GetSerialNumber(), state.identity.serialNumber);
  std::string imsi;
  EXPECT_EQ(info.GetIMSI(&imsi, 64), 1);
  EXPECT_EQ(imsi, state.identity.imsi);
  EXPECT_EQ(info.SetErrorFormat(true), 1);
}

TEST_F(InfoTest, PinStateMachineWithRetryCounters) {
  nuvtest::PhoneState state;
  state.sim.state = nuvtest::SimState::PinNeeded;
  auto line = Stateful(state);
  CGSMInfo_Generic& info = line->part();
  // Reads both counters from the phone in one go, the PIN tries first and the PUK tries second.
  // They start at 3 and 10.
  const auto attempts = [&line] {
    return line->State([](nuvtest::PhoneState& s) { return std::pair{s.sim.pinAttempts, s.sim.pukAttempts}; });
  };
  EXPECT_EQ(info.GetPinState(), info::kSimPin);

  // Each wrong PIN is written once and costs exactly one try.
  EXPECT_EQ(info.EnterPin("1234", ""), Numbered(16));
  EXPECT_EQ(attempts(), (std::pair{2, 10}));
  EXPECT_EQ(line->host().Count("AT+CPIN=\"1234\""), 1u);
  // A code that is no code is never sent, and costs nothing.
  EXPECT_EQ(info.EnterPin("12\"34", ""), 0);
  EXPECT_EQ(info.EnterPin("123", ""), 0);
  EXPECT_EQ(attempts(), (std::pair{2, 10}));
  EXPECT_EQ(info.EnterPin("1111", ""), Numbered(16));
  // This is the third wrong PIN: the counter goes 3, 2, 1, 0, and the SIM now asks for the PUK.
  EXPECT_EQ(info.EnterPin("2222", ""), Numbered(16));
  EXPECT_EQ(info.GetPinState(), info::kSimPuk);

  // A wrong PUK costs exactly one of the ten tries.
  EXPECT_EQ(info.EnterPuk("11111111", "4321"), Numbered(16));
  EXPECT_EQ(attempts(), (std::pair{0, 9}));
  EXPECT_EQ(line->host().Count("AT+CPIN=\"11111111\",\"4321\""), 1u);
  // The right PUK brings the new PIN along in the same command. It unlocks the SIM, sets both
  // counters back to 3 and 10 and puts 4321 in force.
  EXPECT_EQ(info.EnterPuk("12345678", "4321"), 1);
  EXPECT_EQ(info.GetPinState(), info::kSimReady);
  EXPECT_EQ(attempts(), (std::pair{3, 10}));
  EXPECT_EQ(line->State([](nuvtest::PhoneState& s) { return s.sim.pin; }), "4321");
}

TEST_F(InfoTest, AMissingSimLeavesTheStateUndetermined) {
  nuvtest::PhoneState state;
  state.sim.state = nuvtest::SimState::Missing;
  auto line = Stateful(state);
  EXPECT_EQ(line->part().GetPinState(), info::kSimUnknown);
  // The old text must be gone after a failed read, or a caller could take it for this SIM's
  // number. Error 10 says that no SIM is inserted.
  std::string imsi = "old";
  EXPECT_EQ(line->part().GetIMSI(&imsi, 64), Numbered(10));
  EXPECT_EQ(imsi, "");
}

TEST_F(InfoTest, SpeedChangesMoveBothSidesOrNeither) {
  auto line = Stateful();
  std::uint32_t speed = 115200;
  EXPECT_EQ(line->part().SetSpeed(&speed, false), 1);
  EXPECT_EQ(speed, 115200u);
  // The port has to follow once the phone has accepted the new speed, or the two sides would no
  // longer understand each other. The manufacturer query below proves it with a real exchange.
  EXPECT_EQ(line->serial().settings().dteSpeed, 115200u);
  EXPECT_EQ(line->host().Count("AT+IPR=115200"), 1u);
  EXPECT_EQ(line->part().GetManufacturer(), "Velmoran") << "the phone answers at the new speed";

  // The first line is destroyed before the second one is built.
  line.reset();
  auto scripted = Scripted("> AT+IPR=230400\n< \\r\\n+CME ERROR: 4\\r\\n\n");
  std::uint32_t fast = 230400;
  // When the phone refuses, SetSpeed returns 0 and the port stays at 57600, where the phone can
  // still be reached.
  EXPECT_EQ(scripted->part().SetSpeed(&fast, false), 0);
  EXPECT_EQ(scripted->serial().settings().dteSpeed, 57600u) << "the port is untouched";
  EXPECT_TRUE(scripted->phone().ScriptFinished());
}

// After a silence nobody knows whether the phone has counted the try, so sending a wrong code
// again could cost a second one. A harmless query such as +CSQ may be repeated, as the script for
// the silent phone allows.
TEST_F(InfoTest, ACodeIsNeverResentWhenThePhoneStaysSilent) {
  // A second "+CPIN=" line would not be the script's next one.
  auto line = Scripted("> AT+CPIN=\"1234\"\n");
  EXPECT_EQ(line->part().EnterPin("1234", ""), 0);
  EXPECT_TRUE(line->phone().ScriptFinished());
}

TEST_F(InfoTest, EnterPinWithASecondCodeSendsItFirst) {
  // The second argument goes first in the command: +CPIN takes the unblocking code and then the
  // new PIN.
  auto line = Scripted("> AT+CPIN=\"87654321\",\"1234\"\n< \\r\\nOK\\r\\n\n");
  EXPECT_EQ(line->part().EnterPin("1234", "87654321"), 1);
  EXPECT_TRUE(line->phone().ScriptFinished()) << line->phone().ScriptReport();
}

TEST_F(InfoTest, FacilityLocksAndPasswords) {
  auto line = Stateful();
  CGSMInfo_Generic& info = line->part();
  EXPECT_EQ(info.GetFacilityLock("SC"), 0);
  // The value -5 is no result of the call, so it shows whether the output was written.
  int out = -5;
  EXPECT_EQ(info.SetFacilityLock("SC", true, "0000", &out), 1);
  EXPECT_EQ(out, -5) << "left alone on success";
  EXPECT_EQ(info.GetFacilityLock("SC"), 1);
  // Unlocking with a wrong password reports the same error through the return value and the
  // output. It also costs one PIN try, leaving 2 of 3, so it must not be repeated either.
  EXPECT_EQ(info.SetFacilityLock("SC", false, "9999", &out), Numbered(16));
  EXPECT_EQ(out, Numbered(16));
  EXPECT_EQ(line->State([](nuvtest::PhoneState& s) { return s.sim.pinAttempts; }), 2);
  EXPECT_EQ(line->host().Count("AT+CLCK=\"SC\",0,\"9999\""), 1u);
  EXPECT_EQ(info.GetFacilityLock("AO"), 0) << "the voice class line counts";
  // An empty name gives 2, which is neither locked (1) nor unlocked (0).
  EXPECT_EQ(info.GetFacilityLock(""), 2);
  // A quote in the name would end the quoted text in the command, so the call gives up with 0.
  EXPECT_EQ(info.SetFacilityLock("SC\",1,\"0000", true, "0000", &out), 0);

  PasswordFacilities facilities;
  EXPECT_EQ(info.GetPasswordFacilities(&facilities), 1);
  EXPECT_EQ(facilities.count, 3);
  EXPECT_EQ(info.ChangePassword("SC", "0000", "2468"), 1);
  EXPECT_EQ(line->State([](nuvtest::PhoneState& s) { return s.sim.pin; }), "2468");
  // The old password is wrong by now as well, but the result is 0 and not error 16: the letter in
  // the new one stops the call before the phone can judge it.
  EXPECT_EQ(info.ChangePassword("SC", "0000", "24x8"), 0);
}

TEST_F(InfoTest, StatusReadings) {
  // The first row of members is what the phone is set to; the others are the results expected from
  // it.
  struct Case {
    int rssi, source, charge, registration;
    int level, battery;
    std::uint8_t roaming;
  };
  // The second row runs on external power, so its battery is -1 despite a charge of 100. The last
  // one has an empty battery, which must read 0 and not -1. Only registration 5 counts as roaming;
  // 1 and 2 do not.
  const Case cases[] = {
      {99, 0, 250, 1, 0, 48, 0},
      {31, 1, 100, 5, 5, -1, 1},
      {15, 0, 80, 2, 3, 80, 0},
      {16, 0, 0, 5, 4, 0, 1},
  };
  for (const Case& c : cases) {
    nuvtest::PhoneState state;
    state.network.signal = c.rssi;
    state.network.powerSource = c.source;
    state.network.charge = c.charge;
    state.network.registration = c.registration;
    auto line = Stateful(state);
    CGSMInfo_Generic& info = line->part();
    // The presets 7 and 9 are not among the expected results, so an output that was never written
    // makes the test fail.
    int level = 7;
    int service = 7;
    EXPECT_EQ(info.GetSignal(&level, &service), 1);
    EXPECT_EQ(level, c.level) << c.rssi;
    EXPECT_EQ(service, 1);
    int battery = 7;
    EXPECT_EQ(info.GetBatteryLevel(&battery), 1);
    EXPECT_EQ(battery, c.battery) << c.charge;
    std::uint8_t roaming = 9;
    EXPECT_EQ(info.IsRoaming(&roaming), 1);
    EXPECT_EQ(roaming, c.roaming);
  }
}

TEST_F(InfoTest, FunctionalitySpeedAndAttachment) {
  nuvtest::PhoneState state;
  // The phone starts switched off, so the 0 below is a real reading, and the change to 1 shows
  // that the command took effect.
  state.network.functionality = 0;
  auto line = Stateful(state);
  CGSMInfo_Generic& info = line->part();
  EXPECT_EQ(info.SupportsFunctionality(), 1);
  EXPECT_EQ(info.GetFunctionality(), 0);
  EXPECT_EQ(info.SetFunctionality(1), 1);
  EXPECT_EQ(info.GetFunctionality(), 1);
  EXPECT_EQ(info.IsGprsAttached(), 1);
  EXPECT_EQ(info.IsSpeedSupported(115200), 1);
  EXPECT_EQ(info.IsSpeedSupported(14400), 0);
  EXPECT_EQ(info.GetMaxSpeed(), 115200u);
  EXPECT_EQ(info.SetFlowControl(1), 1);
  // Flow control 4 is refused with 0, while 1 is accepted.
  EXPECT_EQ(info.SetFlowControl(4), 0);
}

TEST_F(InfoTest, SilentPhoneLeavesThePresetOutputs) {
  // The same query may be sent up to six times without an answer. The script's end is not checked,
  // so the number of repeats is left open.
  auto line = Scripted("> AT+CSQ\n> AT+CSQ\n> AT+CSQ\n> AT+CSQ\n> AT+CSQ\n> AT+CSQ\n");
  int level = 3;
  int service = 0;
  EXPECT_EQ(line->part().GetSignal(&level, &service), 0);
  // Both outputs get their defaults even though no answer comes: the 3 passed in becomes -1, and
  // service becomes 1.
  EXPECT_EQ(level, -1);
  EXPECT_EQ(service, 1);
}

TEST_F(InfoTest, CharacterSets) {
  auto line = Stateful();
  CGSMInfo_Generic& info = line->part();
  EXPECT_EQ(info.GetBestCharSet(true), info::kCharSetUtf8);
  EXPECT_EQ(info.GetBestCharSet(false), info::kCharSetGsm);
  EXPECT_EQ(info.IsUnicodeCapable(), 1);
  // Three calls need the list only twice: the result is remembered for each preference, and
  // IsUnicodeCapable asks nothing more.
  EXPECT_EQ(line->host().Count("AT+CSCS=?"), 2u) << "each preference asked once";
  EXPECT_EQ(info.GetCharSetCode(), info::kCharSetGsm);
  EXPECT_EQ(info.SetCharSetCode(info::kCharSetUcs2), 1);
  EXPECT_EQ(info.currentCharSet(), info::kCharSetUcs2);
  // Setting the same code again succeeds without a command, which the count of one below confirms.
  EXPECT_EQ(info.SetCharSetCode(info::kCharSetUcs2), 1);
  EXPECT_EQ(line->host().Count("AT+CSCS=\"UCS2\""), 1u) << "the set in force is not sent again";
  std::string name;
  EXPECT_EQ(info.GetCharSet(&name, 64), 1);
  EXPECT_EQ(name, "UCS2");
  EXPECT_EQ(info.SetCharSet("IRA"), 1);
  EXPECT_EQ(info.currentCharSet(), info::kCharSetGsm) << "a plain set is code 0";
}

TEST_F(InfoTest, OperatorsListedSelectedAndNamed) {
  nuvtest::PhoneState state;
  state.network.operators = {{"Velnet Mobile", "Velnet", "26201", 2}, {"Orvant", "Orvant", "26202", 1}};
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.operatorGroupsWithoutCommas = true;
  auto line = Stateful(state, settings);
  CGSMInfo_Generic& info = line->part();
  std::vector<OperatorEntry> records;
  // The count works both ways: it goes in as the room for entries and comes back as the number
  // found. That is why it is set again before the second call.
  int count = 10;
  EXPECT_EQ(info.ListOperators(&records, &count), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(records[0], (OperatorEntry{2, "Velnet Mobile", "Velnet", "26201"}));
  EXPECT_EQ(records[1], (OperatorEntry{1, "Orvant", "Orvant", "26202"}));
  count = 1;
  EXPECT_EQ(info.ListOperators(&records, &count), 1);
  EXPECT_EQ(count, 1);

  std::string name;
  EXPECT_EQ(info.GetOperator(&name, 64), 1);
  EXPECT_EQ(name, "Velnet Mobile");
  // The operator is selected by its code, format 2. From then on the phone names its operator by
  // number too, so the next GetOperator has to look the name up in the table.
  EXPECT_EQ(info.SelectOperator(records[0], 1), 1);
  EXPECT_EQ(line->host().Count("AT+COPS=1,2,\"26201\""), 1u);
  EXPECT_EQ(info.GetOperator(&name, 64), 1);
  EXPECT_EQ(name, std::string(nuvoperators::OperatorName("26201").value_or(""))) << "a numeric answer goes through the table";
  OperatorEntry automatic;
  automatic.status = OperatorEntry::kAutomatic;
  EXPECT_EQ(info.SelectOperator(automatic, 0), 1);
  // The carriage return in the searched text makes sure that nothing follows the 0: automatic
  // selection sends neither a format nor a code.
  EXPECT_EQ(line->host().Count("AT+COPS=0\r"), 1u);
  // An entry with default fields names no network, so a manual selection is refused.
  EXPECT_EQ(info.SelectOperator(OperatorEntry{}, 1), 0);
}

TEST_F(InfoTest, AnOperatorNameNeverEndsTheCommand) {
  // The quote in the name becomes an apostrophe and the carriage return is dropped, so the rest
  // stays inside the quoted text as part of the name. With no code in the entry, the long name is
  // sent in format 0.
  auto line = Scripted("> AT+COPS=1,0,\"Evil';+CPBW=1\"\n< \\r\\n+CME ERROR: 30\\r\\n\n");
  OperatorEntry entry{1, "Evil\";+CPBW=1\r", "", ""};
  EXPECT_EQ(line->part().SelectOperator(entry, 1), Numbered(30));
  EXPECT_TRUE(line->phone().ScriptFinished()) << line->phone().ScriptReport();
}

TEST_F(InfoTest, ClockWithTheZoneInForce) {
  const char* saved = std::getenv("TZ");
  // The text is copied because setenv may overwrite the memory that getenv points to. After this,
  // the pointer only tells whether the variable was set.
  const std::string savedTz = saved ? saved : "";
  setenv("TZ", "Europe/Paris", 1);
  struct Case {
    plat::SystemTime time;
    const char* sent;
  };
  const Case cases[] = {
      {{2024, 1, 0, 15, 9, 30, 0, 0}, "AT+CCLK=\"24/01/15,09:30:00+04\""},  // winter: one hour east
      {{2024, 7, 0, 15, 9, 30, 0, 0}, "AT+CCLK=\"24/07/15,09:30:00+08\""},  // summer: two hours
  };
  for (const Case& c : cases) {
    auto line = Stateful();
    // The zone must come from the date being set, not from today's: in Paris the January date
    // gives +04 and the July date +08, whatever day the test runs.
    EXPECT_EQ(line->part().SetClock(&c.time, CGSMInfo_Generic::kZoneOfComputer), 1);
    EXPECT_EQ(line->host().Count(c.sent), 1u) << line->host().Text();
    plat::SystemTime read;
    int zone = 0;
    EXPECT_EQ(line->part().GetClock(&read, &zone), 1);
    EXPECT_EQ(read.month, c.time.month);
    EXPECT_EQ(read.hour, 9);
  }
  setenv("TZ", "America/New_York", 1);
  const plat::SystemTime winter{2024, 1, 0, 15, 9, 30, 0, 0};
  auto west = Stateful();
  EXPECT_EQ(west->part().SetClock(&winter, CGSMInfo_Generic::kZoneOfComputer), 1);
  // New York is five hours west in winter, 5 * 4 = 20 quarters.
  EXPECT_EQ(west->host().Count("AT+CCLK=\"24/01/15,09:30:00-20\""), 1u) << west->host().Text();
  // The zone belongs to the whole process, so later tests would run with New York time. A variable
  // that was not set is removed again, since an empty one would not mean the same.
  if (saved) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

TEST_F(InfoTest, APhoneThatRefusesTheZoneGetsTheTimeAlone) {
  nuvtest::PhoneSettings settings = QuietPhone();
  settings.quirks.clockRejectsZone = true;
  auto line = Stateful({}, settings);
  const plat::SystemTime t{2005, 3, 0, 14, 10, 20, 30, 0};
  // The call succeeds although the first command fails. The form with the zone is sent once, then
  // the one without it, as the two counts show.
  EXPECT_EQ(line->part().SetClock(&t, 4), 1);
  EXPECT_EQ(line->host().Count("AT+CCLK=\"05/03/14,10:20:30+04\""), 1u);
  EXPECT_EQ(line->host().Count("AT+CCLK=\"05/03/14,10:20:30\""), 1u);
  plat::SystemTime read;
  int zone = 9;
  EXPECT_EQ(line->part().GetClock(&read, &zone), 1);
  EXPECT_EQ(read.year, 2005);
  EXPECT_EQ(read.day, 14);
  // The time sent had weekday 0, so the 1 was worked out from the date when reading.
  EXPECT_EQ(read.dayOfWeek, 1);
  // A caller may pass null for outputs it does not want.
  EXPECT_EQ(line->part().GetClock(nullptr, nullptr), 1);
}

TEST_F(InfoTest, AudioAndModelConstants) {
  auto line = Stateful();
  CGSMInfo_Generic& info = line->part();
  EXPECT_EQ(info.SetVolume(60), 1);
  // 60 percent lies between 51 and 75 and so gives level 3.
  EXPECT_EQ(line->State([](nuvtest::PhoneState& s) { return s.volume; }), 3);
  EXPECT_EQ(info.SetMute(true), 1);
  EXPECT_TRUE(line->State([](nuvtest::PhoneState& s) { return s.mute; }));
  EXPECT_EQ(info.TestVolume(), 1);
  EXPECT_EQ(info.WaitForNetwork(), 2);
  EXPECT_EQ(info.WaitSimReady(), 0);
  EXPECT_EQ(info.GetDefaultSpeed(), 19200u);
  EXPECT_EQ(info.SupportsVoiceCalls(), 1);
  int state = 5;
  int count = 5;
  // The result is 0 and both outputs are cleared without a query, as the count of +CVMI below
  // shows.
  EXPECT_EQ(info.GetVoiceMailIndication(&state, &count), 0);
  EXPECT_EQ(state + count, 0);
  EXPECT_EQ(line->host().Count("AT+CVMI"), 0u);
}

TEST_F(InfoTest, AnswersCutAtEveryBytePosition) {
  // "\r\n+CSQ: 20,0\r\n\r\nOK\r\n" and the operator answer, each cut once at
  // every offset, the two parts 40 ms apart.
  for (std::size_t cut = 1; cut < 60; ++cut) {
    nuvtest::PhoneSettings settings = QuietPhone();
    settings.timing.cutAt = {cut};
    settings.timing.chunkGapMs = 40;
    auto line = Stateful({}, settings);
    int level = -9;
    int service = 0;
    EXPECT_EQ(line->part().GetSignal(&level, &service), 1) << cut;
    // A signal of 20 lies between 16 and 30, which is level 4. A cut that lost the second digit
    // would read 2 and give 3.
    EXPECT_EQ(level, 4) << cut;
    std::string name;
    EXPECT_EQ(line->part().GetOperator(&name, 64), 1) << cut;
    EXPECT_EQ(name, "Velnet Mobile") << cut;
    std::vector<OperatorEntry> records;
    int count = 5;
    EXPECT_EQ(line->part().ListOperators(&records, &count), 1) << cut;
    EXPECT_EQ(count, 2) << cut;
  }
}

}  // namespace
}  // namespace dravinsel
