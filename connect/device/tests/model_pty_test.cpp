// The per-model operations on a real terminal: for each family one of its
// own operations against the phone simulator behind a pseudo-terminal,
// opened by its COM number, so the makers' commands, the split answers and
// the waits go through the system's termios path and the pty's own timing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "connect/device/GSMInfoModels.h"
#include "connect/device/ModelFactory.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/tests/DeviceFixture.h"
#include "connect/device/tests/PtyPhone.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvgprs {
namespace {

struct PtyModelCase {
  const char* name;
  DriverClass driver;
  // May be left empty for a phone with default settings; the test checks before calling it, as an
  // empty std::function throws.
  std::function<void(nuvtest::PhoneState&, nuvtest::PhoneSettings&)> phone;
  // Joins the results of its calls into one text, so that one comparison covers return values and
  // output parameters together.
  std::function<std::string(CGSMInfo_Generic&)> run;
  std::string want;
};

std::string PtyInt(int v) { return std::to_string(v); }

const PtyModelCase kPtyModelCases[] = {
    {"rebranded MARVO", DriverClass::GPRS_MARVO_M04,
     [](nuvtest::PhoneState& s, nuvtest::PhoneSettings&) {
       // The phone reports MARVO, while the wanted text has the maker and model this driver gives
       // instead.
       s.identity.manufacturer = "MARVO";
       s.identity.serialNumber = "355593001234567";
     },
     [](CGSMInfo_Generic& g) { return g.GetManufacturer() + "/" + g.GetModel(); }, "WONU/WGM-1893S"},
    {"MARVO indicators", DriverClass::GPRS_MARVO_M01,
     [](nuvtest::PhoneState& s, nuvtest::PhoneSettings&) { s.network.charge = 60; },
     [](CGSMInfo_Generic& g) {
       int charge = 0, bars = 0, service = 0;
       const int battery = g.GetBattery(&charge);
       const int signal = g.GetSignal(&bars, &service);
       // The wanted 11/60/4/1 reads as battery and signal both returning 1, then charge 60, 4 bars
       // and service 1.
       return PtyInt(battery) + PtyInt(signal) + "/" + PtyInt(charge) + "/" + PtyInt(bars) + "/" + PtyInt(service);
     },
     "11/60/4/1"},
    {"Kaldrun flow control", DriverClass::GPRS_KALDRUN_M01, {},
     [](CGSMInfo_Generic& g) {
       // Called on its own line because C++ does not fix the order in which the operands of + are
       // evaluated. Mode 1 returns 1 and mode 9 returns 0.
       const int hardware = g.SetFlowControl(1);
       return PtyInt(hardware) + PtyInt(g.SetFlowControl(9));
     },
     "10"},
    {"Wavecom flow control", DriverClass::GPRS_WAVECOM, {},
     [](CGSMInfo_Generic& g) {
       const int hardware = g.SetFlowControl(1);
       return PtyInt(hardware) + PtyInt(g.SetFlowControl(2));
     },
     "10"},
    {"CDMA code and restart", DriverClass::GPRS_WavecomCDMA,
     [](nuvtest::PhoneState& s, nuvtest::PhoneSettings& p) {
       s.sim.state = nuvtest::SimState::PinNeeded;
       s.sim.pin = "2468";
       p.quirks.uimCard = true;
       p.quirks.restartReportMs = 300;
     },
     [](CGSMInfo_Generic& g) {
       // The state has to be read before the PIN is entered. The wanted 211 is state 2 while the
       // PIN is needed, 1 for the accepted entry and state 1 afterwards.
       const int before = g.GetPinState();
       const int entered = g.EnterPin("2468", "");
       return PtyInt(before) + PtyInt(entered) + PtyInt(g.GetPinState());
     },
     "211"},
    {"select loop, SIM busy at first", DriverClass::GPRS_ZENTAX_M02,
     [](nuvtest::PhoneState&, nuvtest::PhoneSettings& p) { p.quirks.simBusyMs = 1500; },
     [](CGSMInfo_Generic& g) { return PtyInt(g.CheckSimReady()); }, "0"},
    {"T39 operator lines", DriverClass::GPRS_ERICSSONT39,
     [](nuvtest::PhoneState&, nuvtest::PhoneSettings& p) {
       p.quirks.operatorLinePerGroup = true;
       p.commandTiming["+COPS"] = nuvtest::AnswerTiming{800, {}, 17, 60, 0};
     },
     [](CGSMInfo_Generic& g) {
       OperatorRecord records[4];
       // Goes in as the room in records and comes back as the number of operators found, here 2.
       int count = 4;
       const int result = g.ListOperators(records, &count);
       return PtyInt(result) + "/" + PtyInt(count) + "/" + records[1].numeric;
     },
     "1/2/26202"},
    {"Capitel signal", DriverClass::GPRS_Capitel, {},
     [](CGSMInfo_Generic& g) {
       int bars = 0, service = 0;
       const int result = g.GetSignal(&bars, &service);
       return PtyInt(result) + "/" + PtyInt(bars);
     },
     "1/4"},
    {"Zentax version", DriverClass::GPRS_ZENTAX_M01,
     [](nuvtest::PhoneState&, nuvtest::PhoneSettings& p) { p.quirks.makerVersion = "V3.1.2"; },
     [](CGSMInfo_Generic& g) { return g.GetExtraIdentity(); }, "V3.1.2"},
    {"Kaldrun hands-free", DriverClass::GPRS_KALDRUN_M03,
     [](nuvtest::PhoneState&, nuvtest::PhoneSettings& p) { p.quirks.handsFreeCommands = true; },
     [](CGSMInfo_Generic& g) { return PtyInt(g.SetHandsFree()); }, "1"},
};

class ModelPtyTest : public devicetest::DeviceFixture {};

TEST_F(ModelPtyTest, EachFamilysOwnOperationOverARealTerminal) {
  for (const PtyModelCase& c : kPtyModelCases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state;
    nuvtest::PhoneSettings settings;
    settings.line.echo = false;
    if (c.phone) c.phone(state, settings);
    // Each case gets its own terminal and phone, so a restart or a changed setting cannot reach
    // the next one.
    devicetest::PtyPhone line(log(), state, settings);
    // Without a terminal the assertion ends the whole test, not just this row.
    ASSERT_EQ(line.OpenError(), "");
    // The driver gets a pointer to the line's serial channel, so it is declared after line and
    // destroyed before it.
    std::unique_ptr<GPRS_Generic> driver = CreateDriver(c.driver, &line.serial());
    EXPECT_EQ(c.run(driver->Gsm()), c.want);
  }
}

}  // namespace
}  // namespace nuvgprs
