// The GSM part against the phone simulator on the serial channel, on virtual
// time: the values the connection manager reads (signal, battery, PIN state,
// roaming, operators, clock, speeds, character sets), the SIM codes that
// must never be sent twice or carry anything but digits, and the clock's
// zone on both sides of a change to summer time.
#include "connect/device/GSMInfoGeneric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "connect/app/operators/OperatorTable.h"
#include "connect/device/tests/DriverLine.h"

namespace nuvgprs {
namespace {

// Phone() attaches a simulated phone that answers from its state, Scripted() one that expects an
// exact exchange. Written() hands out the bytes sent since it was last called and empties that
// record, so a call whose result is dropped marks the start of what the next check sees.
class GsmInfoTest : public devicetest::DriverLine<CGSMInfo_Generic> {
 protected:
  // Error mode 1 makes the phone answer with an error number in place of a bare ERROR, which the
  // tests of wrong codes need to tell why a command failed.
  static nuvtest::PhoneSettings NumberedErrors() {
    nuvtest::PhoneSettings settings = attest::QuietLine();
    settings.line.errorMode = 1;
    return settings;
  }
};

TEST_F(GsmInfoTest, TheConstructorTracesThePart) {
  EXPECT_EQ(TraceCount("Instantiating GSM functions : GSMInfo_Generic"), 1u) << Trace();
}

TEST_F(GsmInfoTest, IdentityIsReadOnceAndKept) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-7 Data";
  state.identity.revision = "R2A";
  state.identity.serialNumber = "351234567890125";
  Phone(state);
  EXPECT_EQ(driver().GetManufacturer(), "Velmoran");
  EXPECT_EQ(driver().GetModel(), "VX-7 Data");
  EXPECT_EQ(driver().GetRevision(), "R2A");
  EXPECT_EQ(driver().GetSerialNumber(), "351234567890125");
  (void)Written();
  // The record of sent bytes was emptied just before, so the empty Written() below proves that
  // these two reads did not reach the phone.
  EXPECT_EQ(driver().GetManufacturer(), "Velmoran");
  EXPECT_EQ(driver().GetSerialNumber(), "351234567890125");
  EXPECT_EQ(Written(), "") << "the cache answers";
  // A name set by the caller replaces the one kept from the phone, and is cut to 127 characters.
  driver().SetManufacturer(std::string(200, 'M'));
  EXPECT_EQ(driver().GetManufacturer(), std::string(127, 'M'));
}

TEST_F(GsmInfoTest, AnIdentityThePhoneRefusesStaysEmptyAndIsAskedAgain) {
  Scripted(
      "> AT+CGMI\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMI\n< \\r\\nMaker\\r\\n\\r\\nOK\\r\\n\n");
  // The refusal gives an empty name but is not kept as the answer, so the second call sends the
  // command again. The finished script proves that both requests went out.
  EXPECT_EQ(driver().GetManufacturer(), "");
  EXPECT_EQ(driver().GetManufacturer(), "Maker");
  EXPECT_TRUE(phone().ScriptFinished()) << phone().ScriptReport();
}

TEST_F(GsmInfoTest, SignalBarsFromTheSimulatedRadio) {
  nuvtest::PhoneSim& sim = Phone();
  const struct {
    int rssi;
    int bars;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {15, 3}, {16, 4}, {30, 4}, {31, 5}, {99, 0}};
  for (const auto& c : cases) {
    // The state is changed while the phone stays attached, so each reading must come from a new
    // request and not from an earlier answer.
    sim.WithState([&](nuvtest::PhoneState& s) { s.network.signal = c.rssi; });
    // -7 is no possible result; if it is still there after the call, the driver did not write the
    // value.
    int bars = -7, flag = 0;
    EXPECT_EQ(driver().GetSignal(&bars, &flag), 1) << c.rssi;
    EXPECT_EQ(bars, c.bars) << c.rssi;
    EXPECT_EQ(flag, 1);
  }
  // With the radio off the phone answers 99: no bars.
  sim.WithState([](nuvtest::PhoneState& s) { s.network.functionality = 0; });
  int bars = -7, flag = 0;
  EXPECT_EQ(driver().GetSignal(&bars, &flag), 1);
  EXPECT_EQ(bars, 0);
}

TEST_F(GsmInfoTest, BatteryFromTheSimulatedPhone) {
  nuvtest::PhoneSim& sim = Phone();
  // The charge is reported for power source 0 alone. A phone on external power gives -1 even with
  // a charge of 50, and the call itself still succeeds.
  const struct {
    int source;
    int charge;
    int expected;
  } cases[] = {{0, 100, 100}, {0, 35, 35}, {1, 50, -1}, {2, 0, -1}};
  for (const auto& c : cases) {
    sim.WithState([&](nuvtest::PhoneState& s) {
      s.network.powerSource = c.source;
      s.network.charge = c.charge;
    });
    int charge = 7;
    EXPECT_EQ(driver().GetBattery(&charge), 1);
    EXPECT_EQ(charge, c.expected) << c.source << "," << c.charge;
  }
}

TEST_F(GsmInfoTest, BrokenStatusAnswersGiveTheDefaults) {
  // The script is followed step by step, so the calls below must stay in the order of its
  // commands.
  Scripted(
      "> AT+CBC\n< \\r\\n+CBC: \\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CSQ\n< \\r\\n+CSQ: xx,99\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CREG?\n< \\r\\n+CREG: 0\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CPIN?\n< \\r\\n+CPIN: \\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CCLK?\n< \\r\\n+CCLK: \\\"24/02/30,10:00:00+00\\\"\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+COPS?\n< \\r\\n+COPS: 0,2,\\r\\n\\r\\nOK\\r\\n\n");
  // The start value 7 is neither a default nor a result expected here, so the checks show that
  // each default was really written.
  int charge = 7, bars = 7, flag = 0, roaming = 7;
  EXPECT_EQ(driver().GetBattery(&charge), 0);
  EXPECT_EQ(charge, -1);
  EXPECT_EQ(driver().GetSignal(&bars, &flag), 0);
  EXPECT_EQ(bars, -1);
  // Not every unreadable answer is a failure. Battery and signal return 0 and set -1, but a
  // registration without its second field returns 1 and counts as not roaming.
  EXPECT_EQ(driver().IsRoaming(&roaming), 1);
  EXPECT_EQ(roaming, 0);
  EXPECT_EQ(driver().GetPinState(), gsminfo::kPinUnknown);
  plat::SystemTime time{};
  EXPECT_EQ(driver().GetClock(&time, nullptr), 0) << "no such day";
  // The old text in the buffer shows that an answer without a name clears it. A caller must
  // therefore check for an empty name even after a result of 1.
  char name[32] = "stale";
  EXPECT_EQ(driver().GetOperator(name, sizeof name), 1);
  EXPECT_STREQ(name, "");
  EXPECT_TRUE(phone().ScriptFinished()) << phone().ScriptReport();
}

TEST_F(GsmInfoTest, PinStatesOfTheSim) {
  const struct {
    nuvtest::SimState sim;
    int state;
  } cases[] = {{nuvtest::SimState::Ready, gsminfo::kPinReady},
               {nuvtest::SimState::PinNeeded, gsminfo::kPinSim},
               {nuvtest::SimState::PukNeeded, gsminfo::kPinPuk},
               {nuvtest::SimState::Missing, gsminfo::kPinUnknown}};
  for (const auto& c : cases) {
    nuvtest::PhoneState state;
    state.sim.state = c.sim;
    // Each row attaches a new phone while the driver stays the same, so the PIN state has to be
    // asked for again each time.
    Phone(state);
    EXPECT_EQ(driver().GetPinState(), c.state) << static_cast<int>(c.sim);
  }
  // PIN2 asked for: the answer names "SIM PIN" too, and PIN2 wins.
  Scripted("> AT+CPIN?\n< \\r\\n+CPIN: SIM PIN2\\r\\n\\r\\nOK\\r\\n\n");
  EXPECT_EQ(driver().GetPinState(), gsminfo::kPinSim2);
}

TEST_F(GsmInfoTest, APinIsSentOnceAndCostsOneAttempt) {
  nuvtest::PhoneState state;
  state.sim.state = nuvtest::SimState::PinNeeded;
  state.sim.pin = "2468";
  nuvtest::PhoneSim& sim = Phone(state, NumberedErrors());
  // An error number from the phone comes back in the upper half of the result: 16, the number for
  // a wrong password, gives (16 << 16) + 2 = 1048578. A caller must compare with 1, as a refused
  // code gives a result that is not zero.
  EXPECT_EQ(driver().EnterPin("1357", ""), (16 << 16) + 2);
  // The comparison covers the whole of what was sent, so a repeated command would fail it. Each
  // repeat of a wrong code would use up another attempt, and a SIM without attempts left locks
  // itself.
  EXPECT_EQ(Written(), "AT+CPIN=\"1357\"\r");
  EXPECT_EQ(sim.WithState([](nuvtest::PhoneState& s) { return s.sim.pinAttempts; }), 2);
  EXPECT_EQ(driver().EnterPin("2468", ""), 1);
  EXPECT_EQ(sim.WithState([](nuvtest::PhoneState& s) { return s.sim.state; }), nuvtest::SimState::Ready);
  EXPECT_EQ(TraceCount("2468"), 0u) << "the code never reaches the trace";
}

TEST_F(GsmInfoTest, ACodeThatIsNotFourToEightDigitsSendsNothing) {
  nuvtest::PhoneState state;
  state.sim.state = nuvtest::SimState::PukNeeded;
  nuvtest::PhoneSim& sim = Phone(state);
  // The first value is the PIN and the second the PUK, where an empty PUK means that the PIN is
  // entered alone. A good PIN does not save a bad PUK: seven digits are refused, and so is a text
  // whose quotes would add a third parameter.
  const std::pair<const char*, const char*> refused[] = {
      {"12\"4", ""},  {"12a4", ""},         {"123456789", ""},  {"123", ""},     {"1234", "1234567"},
      {"1234", "12345678\",\"1"}, {"1234\r", ""}, {"", ""},
  };
  for (const auto& [pin, puk] : refused) {
    EXPECT_EQ(driver().EnterPin(pin, puk), 0) << pin << " / " << puk;
    EXPECT_EQ(Written(), "") << pin << " / " << puk;
  }
  // EnterPuk takes the PUK before the new PIN, the reverse of EnterPin. The letter at the end of
  // the eight characters is what gets it refused.
  EXPECT_EQ(driver().EnterPuk("1234567a", "1234"), 0);
  EXPECT_EQ(driver().ChangePassword("SC", "1234", "12\"34"), 0);
  EXPECT_EQ(driver().ChangePassword("S\"", "1234", "5678"), 0);
  int error = 7;
  EXPECT_EQ(driver().SetFacilityLock("SC", true, "0000;+CPWD", &error), 0);
  EXPECT_EQ(Written(), "");
  // The phone waits for a PUK in this test, so a refused code that was sent after all would show
  // as a lost attempt.
  EXPECT_EQ(sim.WithState([](nuvtest::PhoneState& s) { return s.sim.pukAttempts; }), nuvtest::SimCard::kPukAttempts);
  // The PUK goes first, the new PIN second.
  EXPECT_EQ(driver().EnterPin("4321", "12345678"), 1);
  EXPECT_EQ(Written(), "AT+CPIN=\"12345678\",\"4321\"\r");
  EXPECT_EQ(sim.WithState([](nuvtest::PhoneState& s) { return s.sim.pin; }), "4321");
}

TEST_F(GsmInfoTest, FacilityLocksAndPasswordFacilities) {
  nuvtest::PhoneState state;
  state.sim.pinLock = true;
  Phone(state, NumberedErrors());
  EXPECT_EQ(driver().GetFacilityLock("SC"), 1);
  // An empty facility name gives 2, a value apart from 0 for open and 1 for locked, so the result
  // must not be used as a plain yes or no.
  EXPECT_EQ(driver().GetFacilityLock(""), 2);
  int error = 7;
  // The wrong password is reported twice, in the result and through the pointer, with the same
  // number as for a wrong PIN.
  EXPECT_EQ(driver().SetFacilityLock("SC", false, "9999", &error), (16 << 16) + 2);
  EXPECT_EQ(error, (16 << 16) + 2);
  EXPECT_EQ(driver().SetFacilityLock("SC", false, "0000", &error), 1);
  // The lock is read again from the phone, which shows that the accepted password really changed
  // it.
  EXPECT_EQ(driver().GetFacilityLock("SC"), 0);
  PasswordFacilities facilities;
  EXPECT_EQ(driver().GetPasswordFacilities(&facilities), 1);
  EXPECT_EQ(facilities.count, 3);
  EXPECT_EQ(facilities.sc, "SC");
  EXPECT_EQ(facilities.p2, "P2");
  EXPECT_EQ(facilities.ps, "PS");
}

TEST_F(GsmInfoTest, RoamingFollowsTheRegistration) {
  nuvtest::PhoneSim& sim = Phone();
  // Of the four registration states tried, 5 alone is roaming. State 2, still searching, and 0,
  // not registered, count as not roaming and not as errors.
  const std::pair<int, int> cases[] = {{1, 0}, {5, 1}, {2, 0}, {0, 0}};
  for (const auto& [registrationValue, roaming] : cases) {
    // The lambda below needs the value, and before C++20 a structured binding could not be
    // captured; a plain int works in either case.
    const int registration = registrationValue;
    sim.WithState([&](nuvtest::PhoneState& s) { s.network.registration = registration; });
    int out = 7;
    EXPECT_EQ(driver().IsRoaming(&out), 1);
    EXPECT_EQ(out, roaming) << registration;
  }
}

TEST_F(GsmInfoTest, OperatorListsInTheFormsPhonesSend) {
  // Each form changes one habit of the simulated phone through a function. The lambdas capture
  // nothing, which is what lets them convert to the plain pointer in the table.
  const struct {
    const char* name;
    void (*quirk)(nuvtest::PhoneQuirks&);
  } forms[] = {
      {"commas", [](nuvtest::PhoneQuirks&) {}},
      {"no commas", [](nuvtest::PhoneQuirks& q) { q.operatorGroupsWithoutCommas = true; }},
      {"on lines", [](nuvtest::PhoneQuirks& q) { q.operatorGroupsOnLines = true; }},
  };
  for (const auto& form : forms) {
    nuvtest::PhoneState state;
    state.network.operators = {{"Velnet Mobile", "Velnet", "26201", 2},
                               {"Orvant", "Orvant", "26202", 1},
                               {"Forbidden Net", "Forbid", "26203", 3}};
    nuvtest::PhoneSettings settings = attest::QuietLine();
    form.quirk(settings.quirks);
    Phone(state, settings);
    OperatorRecord records[5];
    // The count goes both ways: on entry it is the room in the array, on return the number of
    // records filled. It has to be set again before each call, as is done below with 2.
    int count = 5;
    EXPECT_EQ(driver().ListOperators(records, &count), 1) << form.name;
    ASSERT_EQ(count, 3) << form.name;
    EXPECT_EQ(records[0], (OperatorRecord{2, "Velnet Mobile", "Velnet", "26201"})) << form.name;
    EXPECT_EQ(records[2], (OperatorRecord{3, "Forbidden Net", "Forbid", "26203"})) << form.name;
    count = 2;
    EXPECT_EQ(driver().ListOperators(records, &count), 1);
    EXPECT_EQ(count, 2) << "no more than the caller's room";
  }
  const std::vector<std::string> lines = TraceLines();
  // Lines with a quote are left out, because the phone's raw answer holds the name as well. Three
  // forms with two calls each make the 6 expected below; the calls with room for two still keep
  // Velnet, which is the first operator.
  const auto named = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with(" Velnet") && line.find('"') == std::string::npos;
  });
  EXPECT_EQ(named, 6) << "each list traces the short names it keeps";
}

TEST_F(GsmInfoTest, OperatorSelectionAndTheCurrentOperator) {
  nuvtest::PhoneSim& sim = Phone();
  char name[64];
  EXPECT_EQ(driver().GetOperator(name, sizeof name), 1);
  // Without a change of format the phone sends its long name as text, which is passed on without a
  // look into the table.
  EXPECT_STREQ(name, "Velnet Mobile");
  // The numeric form is named from the operator table.
  EXPECT_EQ(driver().Execute("+COPS=3,2"), 1);
  EXPECT_EQ(driver().GetOperator(name, sizeof name), 1);
  EXPECT_EQ(std::string(name), std::string(nuvoperators::OperatorName("26201").value_or("?")));
  // Six bytes hold five characters and the terminator, so the cut name is still a proper string.
  char small[6];
  EXPECT_EQ(driver().GetOperator(small, sizeof small), 1);
  EXPECT_EQ(std::string(small).size(), 5u) << "cut to the caller's buffer";

  // The mode 1 asks for this operator by hand. Of the three names in the record the numeric code
  // is the one sent, with 2 as its format.
  OperatorSelection selection{{1, "Orvant", "Orvant", "26202"}, 1};
  EXPECT_EQ(driver().SelectOperator(selection), 1);
  EXPECT_NE(Written().find("AT+COPS=1,2,\"26202\"\r"), std::string::npos);
  EXPECT_EQ(sim.WithState([](nuvtest::PhoneState& s) { return s.network.Current()->numeric; }), "26202");
  // A status of -1 marks a record without an operator. With mode 0 the command then carries the
  // mode alone and leaves the choice to the phone.
  selection.record.status = -1;
  selection.mode = 0;
  EXPECT_EQ(driver().SelectOperator(selection), 1);
  EXPECT_EQ(Written(), "AT+COPS=0\r");
  // Choosing by hand needs a numeric code; with the names empty the call returns 0 and, as the
  // last check shows, sends nothing.
  EXPECT_EQ(driver().SelectOperator(OperatorSelection{{1, "", "", ""}, 1}), 0);
  EXPECT_EQ(driver().SetOperator(1, 0, "Orvant\",0;+CPWD"), 0);
  EXPECT_EQ(Written(), "") << "a name that would end its quotes is not sent";
}

TEST_F(GsmInfoTest, ClockReadFromThePhone) {
  nuvtest::PhoneState state;
  state.clockLocalSeconds = 1709294400 + 3600;  // 2024-03-01 13:00 on the phone
  // Zones are counted in quarter hours, so 4 is one hour ahead of UTC. The time above is already
  // local, and the zone is reported beside it, not added to it.
  state.clockZoneQuarters = 4;
  state.clockSetTick = plat::TickCount64();
  Phone(state);
  plat::SystemTime time{};
  int zone = 0;
  EXPECT_EQ(driver().GetClock(&time, &zone), 1);
  EXPECT_EQ(time, (plat::SystemTime{2024, 3, 5, 1, 13, 0, 0, 0}));
  EXPECT_EQ(zone, 4);
  // Both pointers may be null; the clock is then read and the result alone tells whether that
  // worked.
  EXPECT_EQ(driver().GetClock(nullptr, nullptr), 1);
}

// The time zone belongs to the whole process, so it is set for each test and put back afterwards.
// Otherwise later tests would run with Berlin's rules.
class ClockZoneTest : public GsmInfoTest {
 protected:
  void SetUp() override {
    GsmInfoTest::SetUp();
    const char* tz = std::getenv("TZ");
    // The text is copied before setenv runs, since the pointer from getenv need not stay valid
    // after the variable changes.
    if (tz != nullptr) savedTz_ = tz;
    setenv("TZ", "Europe/Berlin", 1);
  }
  void TearDown() override {
    if (savedTz_) {
      setenv("TZ", savedTz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    GsmInfoTest::TearDown();
  }
  // Empty means that the variable was not set at all. Tear-down then removes it, which is not the
  // same as setting it to an empty text.
  std::optional<std::string> savedTz_;
};

TEST_F(ClockZoneTest, TheZoneSentIsTheOneInForceAtTheTimeSet) {
  // Berlin goes from +01:00 to +02:00 at 02:00 local time on 31 March 2024.
  const struct {
    plat::SystemTime local;
    const char* command;
  } cases[] = {
      {{2024, 3, 0, 31, 1, 30, 0, 0}, "AT+CCLK=\"24/03/31,01:30:00+04\"\r"},
      {{2024, 3, 0, 31, 3, 30, 0, 0}, "AT+CCLK=\"24/03/31,03:30:00+08\"\r"},
      {{2024, 7, 0, 15, 12, 0, 0, 0}, "AT+CCLK=\"24/07/15,12:00:00+08\"\r"},
      {{2024, 10, 0, 27, 4, 0, 0, 0}, "AT+CCLK=\"24/10/27,04:00:00+04\"\r"},
  };
  nuvtest::PhoneSim& sim = Phone();
  for (const auto& c : cases) {
    EXPECT_EQ(driver().SetClock(&c.local, CGSMInfo_Generic::kZoneOfComputer), 1);
    EXPECT_EQ(Written(), c.command);
  }
  // The phone holds the zone of the last row, so it took the value and did not just answer OK.
  EXPECT_EQ(sim.WithState([](nuvtest::PhoneState& s) { return s.clockZoneQuarters; }), 4);
  // A zone given by the caller is sent as it is.
  const plat::SystemTime t{2024, 1, 0, 2, 8, 0, 0, 0};
  EXPECT_EQ(driver().SetClock(&t, -20), 1);
  EXPECT_EQ(Written(), "AT+CCLK=\"24/01/02,08:00:00-20\"\r");
}

TEST_F(ClockZoneTest, APhoneRefusingTheZoneGetsTheTimeAlone) {
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.quirks.clockRejectsZone = true;
  Phone({}, settings);
  const plat::SystemTime t{2024, 7, 0, 15, 12, 0, 0, 0};
  // The call succeeds because the command is sent a second time without its zone after the phone
  // refuses the first. The result does not tell the caller that the zone was dropped; the bytes
  // checked below do.
  EXPECT_EQ(driver().SetClock(&t, CGSMInfo_Generic::kZoneOfComputer), 1);
  const std::string written = Written();
  EXPECT_NE(written.find("AT+CCLK=\"24/07/15,12:00:00+08\"\r"), std::string::npos);
  EXPECT_TRUE(written.ends_with("AT+CCLK=\"24/07/15,12:00:00\"\r")) << written;
}

TEST_F(GsmInfoTest, SpeedsOfTheSimulator) {
  Phone();
  // The device's list may go higher, but the driver's own choice stops at 115200; the tables for
  // the answer readers hold the same cap.
  EXPECT_EQ(driver().GetMaxSpeed(), 115200u);
  EXPECT_EQ(driver().IsSpeedSupported(9600), 1);
  EXPECT_EQ(driver().IsSpeedSupported(4711), 0);
  EXPECT_EQ(driver().IsAutoBaudSupported(), 1);
  EXPECT_EQ(driver().GetDefaultSpeed(), 19200u);
  // A device that cannot list speeds is taken to support any.
  Scripted("> AT+IPR=?\n< \\r\\nERROR\\r\\n\n");
  // The driver has already seen a list in which 4711 was missing. The scripted phone gets the
  // question again, so the earlier list does not decide this answer.
  EXPECT_EQ(driver().IsSpeedSupported(4711), 1);
}

TEST_F(GsmInfoTest, SetSpeedMovesBothEnds) {
  nuvtest::PhoneSim& sim = Phone();
  // The speed is passed by pointer because the call writes the speed it chose back to it, which
  // matters for the request with 0 below.
  std::uint32_t speed = 115200;
  EXPECT_EQ(driver().SetSpeed(&speed, false), 1);
  EXPECT_EQ(speed, 115200u);
  // This checks the computer's side of the line. The phone's side is covered by the empty command
  // that follows, which gets its OK just when both use the same speed.
  EXPECT_EQ(device().dcb().baudRate, 115200u);
  (void)sim;
  EXPECT_EQ(driver().Execute(""), 1) << "both ends talk at the new speed";
  // Speed 0: the largest listed speed up to 115200.
  speed = 0;
  EXPECT_EQ(driver().SetSpeed(&speed, false), 1);
  EXPECT_EQ(speed, 115200u);
}

TEST_F(GsmInfoTest, FlowControlCommands) {
  Phone();
  // The driver's modes 0 to 3 are not the numbers sent: they map to &K0, &K3, &K4 and &K6, so a
  // mode must not be put into the command directly.
  const std::pair<int, const char*> cases[] = {{0, "AT&K0\r"}, {1, "AT&K3\r"}, {2, "AT&K4\r"}, {3, "AT&K6\r"}};
  for (const auto& [mode, command] : cases) {
    EXPECT_EQ(driver().SetFlowControl(mode), 1);
    EXPECT_EQ(Written(), command);
  }
  // A mode outside the table fails before anything is sent, so the phone keeps the flow control it
  // had.
  EXPECT_EQ(driver().SetFlowControl(4), 0);
  EXPECT_EQ(Written(), "");
}

TEST_F(GsmInfoTest, CharacterSetChoiceIsCachedPerPreference) {
  nuvtest::PhoneState state;
  state.charsets = {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2, nuvtest::TeCharset::Utf8};
  nuvtest::PhoneSim& sim = Phone(state);
  // The choices with and without a preference for Unicode are kept apart: asking for one must not
  // replace the other, as the repeated call below shows.
  EXPECT_EQ(driver().SelectCharSet(true), gsminfo::kCharSetUtf8);
  EXPECT_EQ(driver().SelectCharSet(false), gsminfo::kCharSetGsm);
  (void)Written();
  EXPECT_EQ(driver().SelectCharSet(true), gsminfo::kCharSetUtf8);
  EXPECT_EQ(driver().SupportsUnicode(), 1);
  EXPECT_EQ(Written(), "") << "the choice is kept";

  // Selecting a set is just a choice. The phone still works with GSM until SetCharSetCode sends
  // the change.
  EXPECT_EQ(driver().GetCurrentCharSet(), gsminfo::kCharSetGsm);
  EXPECT_EQ(driver().SetCharSetCode(gsminfo::kCharSetUcs2), 1);
  (void)sim;
  EXPECT_EQ(driver().currentCharSet(), gsminfo::kCharSetUcs2);
  (void)Written();
  // The set in force is remembered after a successful change, so the second request succeeds
  // without a command.
  EXPECT_EQ(driver().SetCharSetCode(gsminfo::kCharSetUcs2), 1);
  EXPECT_EQ(Written(), "") << "the set in force is not set again";
  EXPECT_EQ(driver().SetCharSet("GSM\";+CPWD"), 0);
  EXPECT_EQ(Written(), "");

  // A phone without a Unicode set: the choice without it, cached too.
  nuvtest::PhoneState plain;
  plain.charsets = {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ira};
  // A second driver on the same channel is needed because the first one keeps the choice it made
  // for the phone before.
  CGSMInfo_Generic other(&serial());
  Phone(plain);
  EXPECT_EQ(other.SelectCharSet(true), gsminfo::kCharSetGsm);
  EXPECT_EQ(other.SupportsUnicode(), 0);
}

TEST_F(GsmInfoTest, ImsiAndRadio) {
  nuvtest::PhoneState state;
  state.identity.imsi = "262019876543210";
  nuvtest::PhoneSim& sim = Phone(state);
  // Eight bytes leave room for seven of the fifteen digits and the terminator. The call still
  // returns 1, so a caller gets no sign of the cut.
  char imsi[8];
  EXPECT_EQ(driver().GetIMSI(imsi, sizeof imsi), 1);
  EXPECT_STREQ(imsi, "2620198");
  EXPECT_EQ(driver().IsRadioOn(), 1);
  EXPECT_EQ(driver().IsFunctionLevelSupported(), 1);
  // Level 0 is followed on both sides: the simulator's state changes, and the driver's next
  // question reports the radio as off.
  EXPECT_EQ(driver().SetFunctionLevel(0), 1);
  EXPECT_EQ(sim.WithState([](nuvtest::PhoneState& s) { return s.network.functionality; }), 0);
  EXPECT_EQ(driver().IsRadioOn(), 0);
}

TEST_F(GsmInfoTest, CallsListAndVolume) {
  nuvtest::PhoneState state;
  // The simulator lists the index first and the direction as a bool. In the driver's record the
  // index moves behind the number, so the second call reads {1, 5, 0, number, 2, 0}.
  state.calls = {{1, false, 0, 0, false, "+4930111222"}, {2, true, 5, 0, false, "+4940333444"}};
  Phone(state);
  std::vector<CallRecord> calls;
  int count = 0;
  EXPECT_EQ(driver().ListCalls(&calls, &count), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(calls[0], (CallRecord{0, 0, 0, "+4930111222", 1, 0}));
  EXPECT_EQ(calls[1], (CallRecord{1, 5, 0, "+4940333444", 2, 0}));
  (void)Written();
  // The volume is given in percent and sent as a level from 0 to 4: 26 is just past the first
  // quarter and becomes 2.
  EXPECT_EQ(driver().SetVolume(26), 1);
  EXPECT_EQ(Written(), "AT+CLVL=2\r");
  EXPECT_EQ(driver().SetVolume(0), 1);
  EXPECT_EQ(Written(), "AT+CLVL=0\r");
}

TEST_F(GsmInfoTest, ADialOrForwardingNumberThatCarriesACommandIsNotSent) {
  Phone();
  EXPECT_EQ(driver().DialVoice("123;+CPWD=\"SC\",\"0000\",\"1111\""), 0);
  int error = 7;
  ForwardingRecord record;
  // Put between quotes, this number would close them early, complete the forwarding command and
  // add one that enters a PIN.
  record.number = "+49301\",145;+CPIN=\"1234";
  EXPECT_EQ(driver().SetForwarding(record, &error), 0);
  // A number refused before sending sets the error to -1, which sets it apart from an error number
  // that came from the phone.
  EXPECT_EQ(error, -1);
  EXPECT_EQ(driver().HoldCall("1;+CPWD", &error), 0);
  EXPECT_EQ(Written(), "");
}

TEST_F(GsmInfoTest, ADialGoesOutOnce) {
  // A phone slow to answer: the dial is still written once.
  Scripted("> ATD+4930111222;\n<+6000 \\r\\nOK\\r\\n\n");
  // The OK comes after 6000 ms of virtual time, later than the driver waits, so the call reports
  // 0. The phone may still have placed the call, and for that reason a missing answer must not
  // lead to a second dial.
  EXPECT_EQ(driver().DialVoice("+4930111222"), 0);
  const std::string written = Written();
  EXPECT_EQ(written, "ATD+4930111222;\r");
}

}  // namespace
}  // namespace nuvgprs
