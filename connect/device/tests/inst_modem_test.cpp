// The modem driver installer against the platform's device installer (the
// "NewDev.dll" provider in the test's install folder), TAPI and the
// registry, on virtual time: the suite's INF into the store, a modem
// declared on a simulated phone's COM port and listed by TAPI with its
// port, driver key and speed, a data call on it reaching the phone, the
// errors of a missing model, port or modem, a failing second driver update,
// the telephony location, the Windows 98 branch with a stand-in installer
// program, the INF as Python's configparser reads it, and damaged input
// that declares nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connect/app/dynalink/NewDevLink.h"
#include "connect/device/GPRSInfoGeneric.h"
#include "connect/device/InstModem.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/TAPIModemChannel.h"
#include "connect/device/TAPISerialDev.h"
#include "connect/device/tests/LayerServices.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "platform/clock/VirtualClock.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/ras/RasConnections.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/setup/InfFile.h"
#include "platform/setup/SetupDevices.h"
#include "platform/tapi/TapiProvider.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"
#include "testing/TrustedDataRoot.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

// The program's side: its current line is a COM-port line unless a test
// says otherwise.
class InstallerServices : public devicetest::TestLayerServices {
 public:
  // Read afresh at each call, so a test can change lineType between two declarations made with the
  // same installer.
  std::int32_t CurrentLineType() override { return lineType; }
  std::int32_t lineType = 4;
};

// Members that depend on one another sit in optionals: SetUp builds them in order and TearDown
// takes them down in its own order instead of leaving that to the destructors. The version, the
// registry backend and the environment variable belong to the whole process, so whatever a test
// changes there has to be put back before the next one starts.
class InstModemTest : public ::testing::Test {
 protected:
  // The root folder comes first because the trace capture and the provider copy both live in it. A
  // fatal failure here skips the test body, but gtest still runs TearDown, which must therefore
  // cope with a clock and a trace that were never created.
  void SetUp() override {
    root_.emplace(fs::path(NEWDEV_PROVIDER).parent_path(), "nuvtest-instmodem");
    if (!root_->trusted()) GTEST_FAIL() << "the build folder is not a trusted place for code: " << root_->why();
    // Saved before the switch to the memory registry. When the trust check above has already
    // returned, this line was not reached and savedBackend_ holds no real choice.
    savedBackend_ = plat::SelectedRegistryBackend();
    plat::SelectRegistryBackend(plat::RegistryBackend::Memory);
    setenv("NUV_SYSFS_ROOT", noDevices_.path().c_str(), 1);
    clock_.emplace(plat::VirtualClock::Options{});
    trace_.emplace(root_->root());
    root_->Provide(NEWDEV_PROVIDER, "NewDev.so");
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
  }
  void TearDown() override {
    // The Windows 98 test leaves another version behind; without this the tests after it would
    // start from a process still set to 98.
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
    tapi_.Reset();
    // The trace was opened on the root's folder, so it goes before root_ does.
    trace_.reset();
    clock_.reset();
    unsetenv("NUV_SYSFS_ROOT");
    // Mirrors the early return in SetUp: only with a trusted root was the former backend saved, so
    // only then is there something to restore.
    if (root_ && root_->trusted()) plat::SelectRegistryBackend(savedBackend_);
    root_.reset();
  }
  // Dereferences trace_, so it is valid only after SetUp has finished and before TearDown begins.
  CLogClient* log() const { return trace_->client(); }
  // Matches add up over the whole test, and nothing clears them between steps or table rows. An
  // exact count therefore speaks for everything the test has done so far.
  std::size_t TraceCount(std::string_view fragment) const { return trace_->Count(fragment); }
  std::uint64_t Elapsed() const { return clock_->ElapsedMs(); }
  static fs::path Inf() { return NUV000_INF; }
  // A copy of the INF with `from` replaced by `to` (a damaged or changed file).
  fs::path ChangedInf(const std::string& from, const std::string& to) const {
    // Binary mode on both sides keeps line ends and NUL bytes as they are, so the copy differs
    // from the INF in the one replacement alone.
    std::ifstream in(Inf(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the first occurrence is replaced. A text that is not found fails the test, and the copy
    // is then left unchanged, because replace() at npos would throw.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    const fs::path path = root_->root() / "changed.inf";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. Each call overwrites the same changed.inf, and an earlier result then
    // names the newer content.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // What the installer left in the registry: root devices and modem keys.
  static std::size_t DeclaredDevices() {
    std::size_t n = 0;
    for (const plat::SetupDevice& d : plat::PresentDevices()) n += d.instanceId.rfind("ROOT\\", 0) == 0 ? 1 : 0;
    return n;
  }
  static std::size_t ModemKeys() {
    // Looks in the machine hive alone; a modem recorded in the user's hive is not counted. A class
    // key that was never created gives 0, the same as an empty one.
    const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, plat::tapi::TapiProvider::kModemClassKey);
    return key.valid() ? key.SubKeyNames().size() : 0;
  }

  // A dial-up entry on the modem of that name, dialled until it connects
  // or fails (bounded), then hung up; true when it connected.
  bool DialThroughModem(const std::string& modemName) {
    plat::ras::RASENTRYA entry{};
    entry.dwSize = plat::ras::kEntrySizeXp;
    entry.dwfOptions = plat::ras::RASEO_RemoteDefaultGateway;
    entry.dwfNetProtocols = plat::ras::RASNP_Ip;
    entry.dwFramingProtocol = plat::ras::RASFP_Ppp;
    std::snprintf(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, "*99***1#");
    std::snprintf(entry.szDeviceType, sizeof entry.szDeviceType, "modem");
    // The device name is what ties the entry to the declared modem: it has to equal the name under
    // which the modem was declared, for instance "Mobile 115200".
    std::snprintf(entry.szDeviceName, sizeof entry.szDeviceName, "%s", modemName.c_str());
    EXPECT_EQ(plat::ras::SetEntry("Declared modem", entry, plat::ras::kEntrySizeXp), 0u);
    // The window procedure is a lambda without captures, so it can reach this call's list only
    // through a static pointer. The pointer refers to the local `seen` and is cleared before the
    // function returns.
    static std::vector<std::pair<std::uint32_t, std::uint32_t>>* events = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    events = &seen;
    const bool registered = plat::RegisterClass(plat::WindowClass{
        "InstModemDialWindow", [](plat::WindowHandle, plat::MessageId message, plat::WParam w, plat::LParam l) -> plat::LResult {
          if (message == plat::ras::DialEventMessage() && events != nullptr) {
            // Each event is kept as a pair, the connection state first and the error second; the
            // wait loop and the result below read them in that order.
            events->emplace_back(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(l));
          }
          return 0;
        }});
    // The class name is the same on every call, so a refused registration is accepted when the
    // last error is 1410, and the test goes on with the class of that name.
    EXPECT_TRUE(registered || plat::LastError() == 1410);
    const plat::WindowHandle window = plat::CreateWindow("InstModemDialWindow");
    EXPECT_TRUE(window);
    plat::ras::RASDIALPARAMSA params{};
    params.dwSize = sizeof params;
    std::snprintf(params.szEntryName, sizeof params.szEntryName, "Declared modem");
    plat::ras::HRASCONN connection = nullptr;
    EXPECT_EQ(plat::ras::Dial(params, window, &connection), 0u);
    const std::uint64_t end = Elapsed() + 20000;
    // Waits while no event has come or the last one is an intermediate state with error 0. It
    // stops at RASCS_Connected, at any state with a non-zero error, or after 20000 ms on the
    // fixture's clock.
    while (Elapsed() < end && (seen.empty() || (seen.back().first != plat::ras::RASCS_Connected && seen.back().second == 0))) {
      // The queue is emptied in every round, since dispatching from here is what carries posted
      // dial events to the window procedure and so into `seen`.
      plat::Message message;
      while (plat::PeekMessage(message, {}, 0, 0, plat::PM_REMOVE)) (void)plat::DispatchMessage(message);
      plat::Sleep(10);
    }
    // Taken before hanging up, so the result describes the dialling alone. The last event must be
    // exactly connected with error 0; a connected state followed by an error counts as a failure.
    const bool connected = !seen.empty() && seen.back() == std::make_pair(
        static_cast<std::uint32_t>(plat::ras::RASCS_Connected), 0u);
    // A dial that failed may still have handed out a connection, so the handle decides here and
    // not the result. After hanging up, the status is polled until it is no longer available, for
    // at most 10000 ms, to let the line be released before the caller detaches the phone.
    if (connection != nullptr) {
      (void)plat::ras::HangUp(connection);
      plat::ras::RASCONNSTATUSA status{};
      status.dwSize = sizeof status;
      const std::uint64_t gone = Elapsed() + 10000;
      while (plat::ras::GetConnectStatus(connection, &status) == 0 && Elapsed() < gone) plat::Sleep(10);
    }
    plat::DestroyWindow(window);
    // `seen` ends with this call; a pointer left set would let a late message write into a dead
    // vector.
    events = nullptr;
    return connected;
  }

  std::optional<nuvtest::TrustedDataRoot> root_;
  plat::RegistryBackend savedBackend_{};
  nuvtest::TempDir noDevices_{"sysfs"};
  std::optional<plat::VirtualClock> clock_;
  std::optional<nuvtest::TraceCapture> trace_;
  InstallerServices services_;
  dravinsel::tapitest::ScopedTapiLines tapi_;
};

// The names are matched without regard to case, and the identifier is looked up, not built from
// the name: "Mobile 19200 NoFlowCtrl" gives NUV\Mobile19200NoFlow. An unknown or empty model gives
// no value at all, not an empty string.
TEST_F(InstModemTest, TheModelsHardwareIdentifierComesFromItsStringsKey) {
  struct ModelCase {
    const char* model;
    std::optional<std::string> id;
  };
  const ModelCase cases[] = {
      {"Mobile 115200", "NUV\\Mobile115200"},
      {"mobile 57600", "NUV\\Mobile57600"},
      {"Mobile 19200 NoFlowCtrl", "NUV\\Mobile19200NoFlow"},
      {"MORLA Modem 19200 bps", "NUV\\MorlaModem19200"},
      {"Mobile 38400", std::nullopt},
      {"", std::nullopt},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(CInstModem::GetInfModelId(c.model, Inf()), c.id);
  }
}

// All three installs return 1, so the return value alone can't tell them apart; the last error
// does: 0 for a new copy, FileExists for one already there that may not be replaced, 0 again when
// replacing is allowed.
TEST_F(InstModemTest, TheInfGoesIntoTheStoreOnceAndACopyAlreadyThereCountsAsSuccess) {
  CInstModem installer(log());
  ASSERT_EQ(installer.InstallDriver(Inf(), false), 1);
  EXPECT_EQ(plat::LastError(), 0u);
  EXPECT_TRUE(fs::exists(plat::InfStoreFolder() / "oem0.inf"));
  // The same INF again: 80, a success, traced when it may not be replaced.
  EXPECT_EQ(installer.InstallDriver(Inf(), false), 1);
  EXPECT_EQ(plat::LastError(), plat::err::FileExists);
  // Exactly one after two installs: the first, which succeeded outright, must not have traced this
  // function.
  EXPECT_EQ(TraceCount("Function SetupCopyOEMInf"), 1u);
  EXPECT_EQ(installer.InstallDriver(Inf(), true), 1);
  EXPECT_EQ(plat::LastError(), 0u);
  EXPECT_FALSE(fs::exists(plat::InfStoreFolder() / "oem1.inf")) << "replaced, not added";
  EXPECT_GE(TraceCount("CInstModem::InstallDriver::CSkipDrvSignNotif::Skiped = 0"), 3u);
  std::string folder;
  ASSERT_EQ(installer.GetInfDirectory(&folder), 1);
  // The folder comes back with its trailing slash, so a file name can be appended directly.
  EXPECT_EQ(folder, plat::InfStoreFolder().string() + "/");
}

// The whole road: the modem declared on the phone's port, listed by TAPI,
// and a data call on it answered by the phone.
TEST_F(InstModemTest, ADeclaredModemIsATapiLineOnItsPortAndADataCallReachesThePhone) {
  // Port 5 of this stand is the COM5 used below. The phone is declared later and so destroyed
  // earlier than the port, which is why the test detaches it explicitly at the end.
  attest::PhoneOnCom com5(5);
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  com5.Attach(phone);
  CInstModem installer(log());
  ASSERT_EQ(installer.InstallDriver(Inf(), true), 1);
  const std::uint64_t start = Elapsed();
  ASSERT_EQ(installer.DeclareDriver("Mobile 115200", "COM5", Inf()), 1) << plat::LastError();
  // Times are on the virtual clock. A modem that is never found costs at least 45000 ms, so a
  // bound of 3000 tells a prompt find from a long search.
  EXPECT_LT(Elapsed() - start, 3000u) << "found at the first attempt";
  EXPECT_EQ(TraceCount("BootRequired = 0"), 1u);
  ASSERT_EQ(DeclaredDevices(), 1u);
  // Kept in a named vector because `modem` points into it; a pointer into a temporary list would
  // dangle.
  const std::vector<plat::SetupDevice> devices = plat::PresentDevices();
  const plat::SetupDevice* modem = nullptr;
  // Keeps the last device with the ROOT prefix; the count of one asserted above makes it the only
  // one.
  for (const plat::SetupDevice& d : devices) modem = d.instanceId.rfind("ROOT\\", 0) == 0 ? &d : modem;
  ASSERT_NE(modem, nullptr);
  EXPECT_EQ(modem->description, "NUV Generic Mobile");
  EXPECT_EQ(modem->hardwareIds, (std::vector<std::string>{"NUV\\Mobile115200"}));
  EXPECT_EQ(modem->classGuid, std::string(plat::kModemClassGuid));

  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  std::vector<std::int32_t> modems;
  ASSERT_EQ(app.ListModems(&modems), 1u);
  EXPECT_EQ(app.GetCommPort(0), 5u);
  // The key that the TAPI side traced must be the one the device installer gave this device. That
  // proves both are looking at the same modem and not merely at one with the same name.
  EXPECT_EQ(TraceCount("Driver Key   = HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\" + modem->driverKey), 1u);
  const plat::RegKey driver =
      plat::RegKey::Open(plat::HKeyLocalMachine, std::string(plat::kDeviceClassKey) + "\\" + modem->driverKey);
  EXPECT_EQ(driver.GetString("FriendlyName"), "Mobile 115200");
  EXPECT_EQ(driver.GetString("AttachedTo"), "COM5");
  EXPECT_EQ(driver.GetBinary("DCB").size(), 28u);
  EXPECT_EQ(driver.GetDword("MaximumPortSpeed"), 115200u);
  // Opened relative to the driver key's handle, so `driver` has to stay open until here.
  EXPECT_EQ(plat::RegKey::Open(driver.handle(), "Init").GetString("2"), "ATE0V1");
  CTAPIModemChannel line(log(), &app, 0);
  // A positive result only says that the call was started; whether it connects is known after
  // WaitConnected, and the port is asked for only then.
  EXPECT_GT(line.MakeDataCall(), 0);
  ASSERT_EQ(line.WaitConnected(6000, nullptr), 1);
  ASSERT_NE(line.commPort(), nullptr);
  {
    // The serial channel works on the port that belongs to the call. The block ends its life, and
    // that of the part built on it, before line.Close() is called.
    CSerialChannel serial(log(), line.commPort());
    serial.SetTapiLine(1, 5);
    GPRSInfo_Generic part(&serial);
    DeviceInfo info;
    EXPECT_EQ(part.IdentifyDevice(&info), 1);
    EXPECT_EQ(info.model, "VX-9");
  }
  EXPECT_EQ(line.dteSpeed(), 115200u) << "the speed of the INF's DCB";
  // The line was built on a pointer to `app`, so it is closed first and the application shut down
  // afterwards.
  line.Close();
  app.ShutDown();
  // Declared again: the device exists, its driver is updated, no second one.
  EXPECT_EQ(installer.DeclareDriver("Mobile 115200", "COM5", Inf()), 1) << plat::LastError();
  EXPECT_EQ(DeclaredDevices(), 1u);
  com5.Detach();
}

// Dial-up finds the declared modem by its name: its port, the INF's init
// commands and the user's init string (as the connection manager writes it
// into the modem's key) reach the phone, which connects the packet call.
TEST_F(InstModemTest, DialUpDialsThroughTheDeclaredModemWithItsInitCommands) {
  attest::PhoneOnCom com4(4);
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  com4.Attach(phone);
  CInstModem installer(log());
  // No InstallDriver call comes before this: declaring works from the INF's path alone.
  ASSERT_EQ(installer.DeclareDriver("Mobile 115200", "COM4", Inf()), 1) << plat::LastError();
  const std::vector<plat::DeclaredModem> modems = plat::ListDeclaredModems();
  ASSERT_EQ(modems.size(), 1u);
  // Opened, not created: the driver key exists only once the modem is declared, so this has to
  // follow DeclareDriver. The string defines context 1, the one that the number *99***1# asks for.
  ASSERT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, std::string(plat::kDeviceClassKey) + "\\" + modems[0].driverKey,
                               plat::regaccess::AllAccess)
                .SetString("UserInit", "+CGDCONT=1,\"IP\",\"internet\""),
            0u);
  EXPECT_TRUE(DialThroughModem("Mobile 115200"));
  // The whole list is compared, so the phone must have been dialled exactly once and with the
  // entry's number unchanged.
  EXPECT_EQ(phone.WithState([](auto& st) { return st.packet.dialled; }), std::vector<std::string>{"*99***1#"})
      << "the user's init string defined the context first";
  com4.Detach();
}

// A user who may not write the machine hive (here: its database cannot be
// opened at all) gets the modem in the user's hive, where TAPI and the
// data call find it as well.
TEST_F(InstModemTest, WithoutTheMachineHiveTheModemGoesToTheUsersHive) {
  // Replaces the memory registry chosen in SetUp, because only the file backend has a database
  // that can be made impossible to open; TearDown restores the saved backend.
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
  // A folder takes the place of the database file. Unlike removed write permissions, this also
  // stops a test run as root.
  fs::create_directories(plat::LocationPath(plat::Location::MachineConfig) / "machine.hive.db");
  // Checks the precondition itself: if the machine hive could still be written, the rest of the
  // test would say nothing about the user's hive.
  ASSERT_FALSE(plat::RegKey::Create(plat::HKeyLocalMachine, "SYSTEM").valid());
  EXPECT_EQ(plat::ModemRecordsHive(), plat::HKeyCurrentUser);
  attest::PhoneOnCom com5(5);
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  com5.Attach(phone);
  CInstModem installer(log());
  ASSERT_EQ(installer.InstallDriver(Inf(), true), 1);
  ASSERT_EQ(installer.DeclareDriver("Mobile 57600", "COM5", Inf()), 1) << plat::LastError();
  const std::vector<plat::DeclaredModem> modems = plat::ListDeclaredModems();
  ASSERT_EQ(modems.size(), 1u);
  EXPECT_EQ(modems[0].hive, plat::HKeyCurrentUser);
  EXPECT_EQ(modems[0].name, "Mobile 57600");
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  std::vector<std::int32_t> lines;
  ASSERT_EQ(app.ListModems(&lines), 1u);
  EXPECT_EQ(app.GetCommPort(0), 5u);
  CTAPIModemChannel line(log(), &app, 0);
  EXPECT_GT(line.MakeDataCall(), 0);
  ASSERT_EQ(line.WaitConnected(6000, nullptr), 1);
  // The model differs from the 115200 one of the machine hive test, so the speed has to come from
  // this modem's own record.
  EXPECT_EQ(line.dteSpeed(), 57600u) << "the DCB read from the user's hive";
  line.Close();
  app.ShutDown();
  // Dial-up takes the user's init string from there too.
  ASSERT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, std::string(plat::kDeviceClassKey) + "\\" + modems[0].driverKey,
                               plat::regaccess::AllAccess)
                .SetString("UserInit", "+CGDCONT=1,\"IP\",\"internet\""),
            0u);
  EXPECT_TRUE(DialThroughModem("Mobile 57600"));
  EXPECT_EQ(phone.WithState([](auto& st) { return st.packet.dialled; }), std::vector<std::string>{"*99***1#"});
  com5.Detach();
}

// COM3 is the only port set up here. The first row has a good port and fails in the driver update;
// the others have a good model and fail in the port lookup. Whichever step fails, neither a root
// device nor a modem key may remain.
TEST_F(InstModemTest, DeclareDriverFailsWithTheErrorOfEachMissingPiece) {
  attest::PhoneOnCom com3(3);
  struct DeclareCase {
    const char* name;
    const char* model;
    const char* port;
    std::int32_t lineType;
    std::uint32_t error;
    const char* function;
  };
  const DeclareCase cases[] = {
      {"a model the INF does not name", "Mobile 38400", "COM3", 4, 13, "Function UpdateDriverForPlugAndPlayDevices"},
      {"a port that is not there", "Mobile 57600", "COM4", 4, 1796, "Function FindExistingPort"},
      {"a port name with a path in it", "Mobile 57600", "../COM3", 4, 1796, "Function FindExistingPort"},
      {"a device path as port", "Mobile 57600", "/dev/ttyS0", 4, 1796, "Function FindExistingPort"},
  };
  CInstModem installer(log());
  for (const DeclareCase& c : cases) {
    SCOPED_TRACE(c.name);
    services_.lineType = c.lineType;
    EXPECT_EQ(installer.DeclareDriver(c.model, c.port, Inf()), 0);
    EXPECT_EQ(plat::LastError(), c.error);
    // At least one, not exactly one, because the trace runs on from row to row and three rows name
    // the same function.
    EXPECT_GE(TraceCount(c.function), 1u);
    EXPECT_EQ(DeclaredDevices(), 0u);
    EXPECT_EQ(ModemKeys(), 0u);
  }
}

TEST_F(InstModemTest, AModemThatNeverAppearsFailsWithErrorOneAfterFortyFiveAttempts) {
  attest::PhoneOnCom com3(3);
  services_.lineType = 1;  // the application's line is a TAPI line: the new modem is never looked for
  CInstModem installer(log());
  const std::uint64_t start = Elapsed();
  EXPECT_EQ(installer.DeclareDriver("Mobile 19200", "COM3", Inf()), 0);
  EXPECT_EQ(plat::LastError(), 1u);
  // Forty-five attempts, one second apart, give the lower bound of 45000 ms; the upper bound
  // leaves 2000 ms for the work around them. The device stays declared here, unlike after a failed
  // driver update, which removes it.
  EXPECT_GE(Elapsed() - start, 45u * 1000u);
  EXPECT_LT(Elapsed() - start, 47u * 1000u);
  EXPECT_EQ(DeclaredDevices(), 1u) << "the device was declared; TAPI just never showed it";
}

// A driver update that fails the second time (after the first installed
// the driver): a failure with the update's own error, and the new device
// removed again.
int g_updateCalls = 0;
// Has the signature of the provider's entry so that it can stand in the link's function pointer. A
// plain function carries no state, so the calls are counted in a global, which the test sets to 0
// first.
int SecondUpdateFails(void* window, const char* id, const char* inf, std::uint32_t flags, int* reboot) {
  ++g_updateCalls;
  // The first call does the real update through the platform, so the second one fails on a device
  // whose driver is already installed and there is something to undo.
  if (g_updateCalls == 1) {
    bool needed = false;
    const plat::ErrorCode rc = plat::UpdateDriverForDevices(id, inf, (flags & 1) != 0, &needed);
    (void)window;
    *reboot = 0;
    // Translates between two conventions: the platform returns an error code with 0 for success,
    // the provider's entry returns 1 or 0 and leaves the code in the last error.
    plat::SetLastError(rc);
    return rc == 0 ? 1 : 0;
  }
  plat::SetLastError(0);  // fails without saying why
  return 0;
}

TEST_F(InstModemTest, ASecondDriverUpdateThatFailsIsAFailureWithARealError) {
  attest::PhoneOnCom com3(3);
  CInstModem installer(log());
  CNewDevLink link(log());
  ASSERT_TRUE(link.IsLoaded());
  // Only this one entry of the loaded link is replaced; its other functions remain the provider's.
  link.pUpdateDriverForPlugAndPlayDevicesA = &SecondUpdateFails;
  g_updateCalls = 0;
  // Called directly because it takes the link as an argument. It also expects the hardware
  // identifier, not the model name that DeclareDriver takes.
  EXPECT_EQ(installer.InstallRootEnumeratedDriver(link, "NUV\\Mobile57600", "COM3", Inf()), 0);
  EXPECT_EQ(g_updateCalls, 2);
  EXPECT_NE(plat::LastError(), 0u);
  EXPECT_EQ(plat::LastError(), plat::err::GenFailure);
  EXPECT_EQ(DeclaredDevices(), 0u);
  EXPECT_EQ(ModemKeys(), 0u);
}

TEST_F(InstModemTest, BadInputGivesAClearErrorAndDeclaresNothing) {
  attest::PhoneOnCom com3(3);
  struct BadInfCase {
    const char* name;
    std::string from;
    std::string to;
  };
  // The last row passes a length because a literal ends at its first NUL: "[Str\0ings]" has 10
  // characters, and without the count only "[Str" would be written.
  const BadInfCase cases[] = {
      {"a section header without its bracket", "[Models]", "[Models"},
      {"a quote left open", "Mobile57600 = \"Mobile 57600\"", "Mobile57600 = \"Mobile 57600"},
      {"a model line without hardware identifier", "%Mobile57600% = Mobile57600, NUV\\Mobile57600",
       "%Mobile57600% = Mobile57600"},
      {"a NUL byte", "[Strings]", std::string("[Str\0ings]", 10)},
  };
  CInstModem installer(log());
  for (const BadInfCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each variant starts from the original INF, so the damages don't pile up and each row tests
    // its own.
    const fs::path inf = ChangedInf(c.from, c.to);
    EXPECT_EQ(installer.DeclareDriver("Mobile 57600", "COM3", inf), 0);
    EXPECT_EQ(plat::LastError(), 13u);
    EXPECT_EQ(DeclaredDevices(), 0u);
    EXPECT_EQ(ModemKeys(), 0u);
  }
  // An INF whose install section writes outside the device's own key.
  const fs::path escaping = ChangedInf("HKR,, MaximumPortSpeed, 0x00010001, 57600",
                                       "HKLM, SOFTWARE\\Evil, Run, 0, \"x\"");
  // This copy is well formed; it is refused for where it writes. The refusal covers the whole
  // declaration, so no device remains either.
  EXPECT_EQ(installer.DeclareDriver("Mobile 57600", "COM3", escaping), 0);
  EXPECT_EQ(plat::LastError(), 13u);
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyLocalMachine, "SOFTWARE\\Evil").valid());
  EXPECT_EQ(DeclaredDevices(), 0u);
}

TEST_F(InstModemTest, TheTelephonyLocationIsWrittenOnceAndExistingLocationsStay) {
  constexpr const char* kLocations = "SOFTWARE\\MICROSOFT\\WINDOWS\\CurrentVersion\\TELEPHONY\\LOCATIONS";
  CInstModem installer(log());
  ASSERT_EQ(installer.EnsureTelephonyLocation(), 1);
  {
    const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, kLocations);
    EXPECT_EQ(key.GetDword("CurrentID"), 1u);
    EXPECT_EQ(key.GetDword("NextID"), 2u);
    EXPECT_EQ(key.GetDword("NumEntries"), 1u);
    const plat::RegKey location = plat::RegKey::Open(key.handle(), "LOCATION0");
    EXPECT_EQ(location.GetString("AreaCode"), "0");
    EXPECT_EQ(location.GetDword("Flags"), 1u);
    EXPECT_EQ(location.GetDword("ID"), 1u);
    plat::RegValueType type{};
    plat::RegBytes bytes;
    // Query is used because it tells a value that exists with no bytes from one that is missing;
    // the type must be binary even though it is empty.
    ASSERT_EQ(location.Query("NoPrefAC", &type, &bytes), 0u);
    EXPECT_EQ(type, plat::regtype::Binary);
    EXPECT_TRUE(bytes.empty());
    // The count pins the whole set of values, including those not read one by one above.
    EXPECT_EQ(location.ValueNames().size(), 7u);
  }
  // The user's own location is left alone.
  (void)plat::RegKey::Open(plat::HKeyLocalMachine, kLocations, plat::regaccess::AllAccess).DeleteSubTree("LOCATION0");
  {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, kLocations);
    // Sets up a user's state with other numbers than the installer writes (current location 7, key
    // LOCATION6), so any overwriting would show. LOCATION0 is gone by now, and the second call
    // must not bring it back.
    ASSERT_EQ(key.SetDword("CurrentID", 7), 0u);
    ASSERT_EQ(plat::RegKey::Create(key.handle(), "LOCATION6").SetString("AreaCode", "33"), 0u);
  }
  ASSERT_EQ(installer.EnsureTelephonyLocation(), 1);
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, kLocations);
  EXPECT_EQ(key.GetDword("CurrentID"), 7u);
  EXPECT_EQ(key.SubKeyNames(), (std::vector<std::string>{"LOCATION6"}));
  EXPECT_EQ(plat::RegKey::Open(key.handle(), "LOCATION6").GetString("AreaCode"), "33");
}

// Windows 98: the maker's installer program does the work; a stand-in
// records what it was given.
TEST_F(InstModemTest, OnWindows98TheInstallerProgramGetsTheIdentifierAndThePort) {
  attest::PhoneOnCom com3(3);
  plat::SystemVersion::SetCurrent(plat::SystemVersion::Windows98());
  const fs::path common = root_->root() / "common";
  fs::create_directories(common);
  const fs::path seen = root_->root() / "vornex-arguments.txt";
  {
    // The block closes the script before it is run; Linux refuses to execute a file that is still
    // open for writing.
    std::ofstream script(common / "Vornex.exe");
    // The arguments go to a .part file that is then renamed, so the reader below finds either no
    // file or a complete one. Printing the argument count as well shows that identifier and port
    // arrived as two separate arguments.
    script << "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$2\" > '" << seen.string() << ".part'\nmv '"
           << seen.string() << ".part' '" << seen.string() << "'\n";
  }
  ::chmod((common / "Vornex.exe").c_str(), 0755);
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Dravinsel\\Install")
                .SetString("CommonPath", common.string()),
            0u);
  CInstModem installer(log());
  EXPECT_EQ(installer.DeclareDriver("Mobile 57600", "COM3", Inf()), 0);
  EXPECT_EQ(plat::LastError(), 1u) << "the stand-in declares no modem";
  // The program ran on its own; its arguments arrive once it has written them.
  std::string arguments;
  // The program is a real process and takes real time, so this sleeps with the standard library
  // and not on the virtual clock: at most 500 rounds of 10 ms, about five seconds.
  for (int i = 0; i < 500 && arguments.empty(); ++i) {
    std::ifstream in(seen);
    std::getline(in, arguments);
    if (arguments.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(arguments, "2|NUV\\Mobile57600|COM3");
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyLocalMachine,
                                 "SOFTWARE\\MICROSOFT\\WINDOWS\\CurrentVersion\\TELEPHONY\\LOCATIONS")
                  .valid())
      << "98 makes sure a dialing location exists";
  EXPECT_EQ(DeclaredDevices(), 0u) << "nothing declared by the platform's installer";
  // Without the program the declaration fails at once.
  fs::remove(common / "Vornex.exe");
  const std::uint64_t start = Elapsed();
  EXPECT_EQ(installer.DeclareDriver("Mobile 57600", "COM3", Inf()), 0);
  EXPECT_EQ(plat::LastError(), 2u);
  // Below 1000 ms means that the search for a new modem, which takes 45 attempts, was not entered
  // at all.
  EXPECT_LT(Elapsed() - start, 1000u);
}

// Python's configparser, a reader that owes nothing to ours, reads the
// suite's INF: every section and line must agree with what we read.
TEST_F(InstModemTest, TheInfReadsTheSameThroughPythonsConfigparser) {
  // Standard error is joined to the output so that a failing script shows its message in the
  // assertion on pclose.
  const std::string command =
      std::string("python3 ") + NUV000_INF_READER + " '" + Inf().string() + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ASSERT_EQ(::pclose(pipe), 0) << output;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> python;
  std::string section;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Cuts off both brackets: "[Models]" has 8 characters, and the 6 from position 1 are
      // "Models".
      section = line.substr(1, line.size() - 2);
      // The bare access creates the entry, so a section without lines still counts when the sizes
      // are compared.
      python[section];
      continue;
    }
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    // Splits at the first tab only; further tabs stay in the value.
    python[section].emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  std::string error;
  const std::optional<plat::InfFile> ours = plat::InfFile::Load(Inf(), &error);
  ASSERT_TRUE(ours.has_value()) << error;
  // Equal sizes, together with each of our names being found below, leave no section that only one
  // reader saw.
  ASSERT_EQ(ours->sections().size(), python.size());
  for (const plat::InfSection& s : ours->sections()) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(python.count(s.name), 1u);
    const auto& theirs = python[s.name];
    ASSERT_EQ(s.lines.size(), theirs.size());
    // Compared by position, so the order of the lines has to agree as well as their content.
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
      const plat::InfLine& l = s.lines[i];
      if (l.key.empty()) {
        // For a line without a key the script gives the text first and "-" second; with a key the
        // value follows an "=". A keyed value of "-" thus arrives as "=-" and can't be taken for a
        // line without a key.
        EXPECT_EQ(theirs[i].first, l.rawValue);
        EXPECT_EQ(theirs[i].second, "-");
      } else {
        EXPECT_EQ(theirs[i].first, l.key);
        EXPECT_EQ(theirs[i].second, "=" + l.rawValue);
      }
    }
  }
  // Agreement alone would also hold if both readers had found next to nothing, so the sections
  // named here must really be there.
  for (const char* needed : {"Version", "Manufacturer", "Models", "Strings"}) EXPECT_NE(ours->Section(needed), nullptr);
}

}  // namespace
}  // namespace nuvgprs
