// Our driver and the real gammu command (a phone tool written by others)
// read the same simulated phone behind a pty: identity, network state,
// battery and clock must agree with the raw values the driver gives.
//
// gammu is a Debian package the set-up installs; without it this test fails
// (it is never skipped). The reads run in one gammu batch, so that gammu's
// slow start is paid once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "connect/device/GPRSGeneric.h"
#include "connect/device/SerialChannel.h"
#include "platform/clock/Clock.h"
#include "platform/serial/ComPortMap.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/tests/ChildProcess.h"
#include "testing/tests/GammuOutput.h"

namespace nuvgprs {
namespace {

constexpr const char* kGammu = "/usr/bin/gammu";
// This is the longest wait for gammu's output and, in seconds, also the largest gap allowed
// between the two clock readings at the end of the test.
constexpr int kGammuTimeoutMs = 60'000;

// The environment variable points the device lookup at an empty directory for the length of each
// test, so that hardware of the machine running it plays no part. It is set after the base set-up
// and removed before the base tear-down.
class GsmInfoGammuTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    setenv("NUV_SYSFS_ROOT", noDevices_.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("NUV_SYSFS_ROOT");
    DataRootFixture::TearDown();
  }
  nuvtest::TempDir noDevices_{"sysfs"};
};

// The driver's values are copied here because the driver is gone by the time gammu runs. The -1
// marks a number that was not read.
struct Raw {
  std::string manufacturer, model, revision, serial, imsi, op;
  int roaming = -1, charge = -1, bars = -1;
  plat::SystemTime clock{};
};

TEST_F(GsmInfoGammuTest, GammuAndTheDriverReadTheSameValues) {
  ASSERT_EQ(::access(kGammu, X_OK), 0) << "gammu is missing: the set-up installs the Debian package gammu";
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-7 Data";
  state.identity.revision = "4.20";
  state.identity.serialNumber = "353456789012342";
  state.identity.imsi = "262019876543210";
  state.network.registration = 5;
  state.network.operators = {{"Telekom.de", "Telekom", "26201", 2}};
  state.network.powerSource = 0;
  state.network.charge = 63;
  state.network.signal = 17;
  // The first number is noon of 1 March 2024; the added 3 hours, 4 minutes and 5 seconds make it
  // 15:04:05. The tick taken next is the moment from which the simulated clock runs on.
  state.clockLocalSeconds = 1709294400 + 3 * 3600 + 4 * 60 + 5;  // 2024-03-01 15:04:05
  state.clockSetTick = plat::TickCount64();
  nuvtest::PhoneSim phone(state);
  nuvtest::PhonePty pty(phone);

  Raw ours;
  {
    // The block ends the driver and its channel before gammu starts. Two programs reading the same
    // pty would take bytes from each other's answers.
    nuvtest::TraceCapture trace(dataRoot());
    plat::ComPortMap map;
    std::uint16_t com = 0;
    // The channel opens a COM number, not a path, so the pty's slave side is mapped to a number
    // first.
    ASSERT_EQ(map.AddDevice(pty.slavePath(), &com), plat::err::Success);
    CSerialChannel serial(trace.client(), com);
    ASSERT_EQ(serial.CanChangeSpeed(), 1);
    GPRS_Generic driver(&serial);
    CGSMInfo_Generic& gsm = driver.Gsm();
    // The echo is switched off before the first value is read, so that the phone's answers come
    // without the command in front.
    ASSERT_EQ(driver.Execute("E0"), 1);
    ours.manufacturer = gsm.GetManufacturer();
    ours.model = gsm.GetModel();
    ours.revision = gsm.GetRevision();
    ours.serial = gsm.GetSerialNumber();
    char text[64];
    ASSERT_EQ(gsm.GetIMSI(text, sizeof text), 1);
    ours.imsi = text;
    ASSERT_EQ(gsm.IsRoaming(&ours.roaming), 1);
    // This asks the phone to name operators by number. The driver then gets 26201 and has to find
    // the name in its own table, which the check of ours.op further down relies on.
    ASSERT_EQ(driver.Execute("+COPS=3,2"), 1);
    ASSERT_EQ(gsm.GetOperator(text, sizeof text), 1);
    ours.op = text;
    ASSERT_EQ(gsm.GetBattery(&ours.charge), 1);
    int flag = 0;
    ASSERT_EQ(gsm.GetSignal(&ours.bars, &flag), 1);
    ASSERT_EQ(gsm.GetClock(&ours.clock, nullptr), 1);
  }

  nuvtest::TempDir dir("gammuinfo");
  // Both streams are temporaries that close at the end of their statement, so the files are fully
  // written before gammu opens them.
  std::ofstream(dir / "gammurc") << "[gammu]\ndevice = " << pty.slavePath() << "\nconnection = at\n";
  std::ofstream(dir / "batch") << "identify\nnetworkinfo\nbattery\ngetdatetime\n";
  // The locale and time zone are fixed because the checks below compare gammu's English words and
  // its printed hours.
  phonesimtest::ChildProcess gammu({kGammu, "-c", (dir / "gammurc").string(), "batch", (dir / "batch").string()},
                                   {"LC_ALL=C.UTF-8", "TZ=UTC", "HOME=" + dir.path().string()});
  gammu.CloseInput();
  // The output is read to its end before the wait, as a child blocked on a full pipe would not
  // exit.
  const std::string output = gammu.ReadAll(kGammuTimeoutMs);
  EXPECT_EQ(gammu.Wait(5000), 0) << output;
  std::map<std::string, std::vector<std::string>> sections = gammuout::BatchSections(output);

  const std::map<std::string, std::string> identity = gammuout::Fields(sections["identify"]);
  EXPECT_EQ(identity.at("Manufacturer"), ours.manufacturer) << output;
  // The invented model is not in gammu's list of phones, so gammu wraps the name the phone gave in
  // "unknown (...)".
  EXPECT_EQ(identity.at("Model"), "unknown (" + ours.model + ")") << output;
  EXPECT_EQ(identity.at("Firmware"), ours.revision);
  EXPECT_EQ(identity.at("IMEI"), ours.serial);
  EXPECT_EQ(identity.at("SIM IMSI"), ours.imsi);

  const std::map<std::string, std::string> network = gammuout::Fields(sections["networkinfo"]);
  EXPECT_EQ(network.at("Network state"), ours.roaming == 1 ? "roaming network" : "home network") << output;
  // gammu writes the code as "262 01"; we name it from the shared table.
  EXPECT_EQ(network.at("Network").substr(0, 6), "262 01") << output;
  EXPECT_EQ(ours.op, "T-Mobile(Telekom)") << "the operator table's name for 26201";

  const std::map<std::string, std::string> battery = gammuout::Fields(sections["battery"]);
  EXPECT_EQ(battery.at("Battery level"), std::to_string(ours.charge) + " percent") << output;
  EXPECT_EQ(battery.at("Charge state"), "powered from battery");

  // The phone's clock runs on between the two readings: gammu's comes later,
  // by no more than the time gammu took to start.
  ASSERT_FALSE(sections["getdatetime"].empty()) << output;
  const std::string seen = sections["getdatetime"].front();
  ASSERT_TRUE(seen.starts_with("Phone time is Fri Mar  1 ") && seen.ends_with(" 2024")) << seen;
  // The prefix checked above is 25 characters long, so the hours start at 25, the minutes at 28
  // and the seconds at 31.
  const int h = std::stoi(seen.substr(25, 2)), m = std::stoi(seen.substr(28, 2)), sec = std::stoi(seen.substr(31, 2));
  EXPECT_EQ(ours.clock.year, 2024);
  EXPECT_EQ(ours.clock.month, 3);
  EXPECT_EQ(ours.clock.day, 1);
  EXPECT_EQ(ours.clock.dayOfWeek, 5) << "Friday";
  const int theirsSeconds = h * 3600 + m * 60 + sec;
  const int oursSeconds = ours.clock.hour * 3600 + ours.clock.minute * 60 + ours.clock.second;
  EXPECT_GE(oursSeconds, 15 * 3600 + 4 * 60 + 5);
  // Seconds of the day can be compared directly: the clock starts at 15:04:05 and stays far from
  // midnight within the time allowed.
  EXPECT_GE(theirsSeconds, oursSeconds) << seen;
  EXPECT_LE(theirsSeconds - oursSeconds, kGammuTimeoutMs / 1000) << seen;
  // The batch does not ask gammu for the signal, so this is checked against the simulator's own
  // value: 17 lies between 16 and 30, which is four bars.
  EXPECT_EQ(ours.bars, 4);
}

}  // namespace
}  // namespace nuvgprs
