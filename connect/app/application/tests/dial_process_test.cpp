// The program as a user starts it, dialling the phone simulator behind a
// real pty through the dial-up provider it binds from its install: the
// connect command (Ctrl+L, the default connection) reaches "connected"
// with every dial notification in its trace log, and the program ends
// cleanly when the uninstaller asks it to.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/network/controller/tests/SimulatedMobile.h"
#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/ras/RasConnections.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegKey.h"
#include "testing/OracleProcess.h"
#include "testing/ProgramProcess.h"
#include "platform/serial/ComPortMap.h"
#include "testing/TrustedDataRoot.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kConnectDefaultCommand = 32832;
constexpr const char* kModemKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000";

fs::path DialingProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "NUVGPRS"; }

// The log file's text once it holds `fragment` (or the bound passed).
std::string LogOnceItHolds(const fs::path& log, std::string_view fragment, pid_t program) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string text;
  while (std::chrono::steady_clock::now() < end && !nuvtest::ProgramEnded(program)) {
    text = nuvtest::ReadWholeFile(log);
    if (text.find(fragment) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return text;
}

TEST(NuvgprsDialProcess, TheProgramDialsTheSimulatorAndTracesEveryStep) {
  ASSERT_TRUE(fs::exists(DialingProgramPath())) << DialingProgramPath();
  nuvtest::TrustedDataRoot root(fs::path(RASAPI32_PROVIDER).parent_path(), "nuvtest-dial-process");
  if (!root.trusted()) GTEST_SKIP() << root.why();
  root.Provide(RASAPI32_PROVIDER, "Rasapi32.so");
  const plat::RegistryBackend savedBackend = plat::SelectedRegistryBackend();
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
  {
    nuvtest::PhoneSim phone;
    nuvtest::PhonePty pty(phone);
    // The suite's modem of the generic model's data speed, on the pty's port.
    std::uint16_t com = 0;
    ASSERT_EQ(plat::ComPortMap().AddDevice(pty.slavePath(), &com), plat::err::Success);
    {
      auto modem = plat::RegKey::Create(plat::HKeyLocalMachine, kModemKey);
      (void)modem.SetString("FriendlyName", "Mobile 57600");
      (void)modem.SetString("DriverDesc", "Mobile 57600");
      (void)modem.SetString("AttachedTo", "COM" + std::to_string(com));
      (void)modem.SetString("UserInit", "&C1&D2");
      // The simulated phone has no network behind it: no interface of the
      // machine for its link.
      (void)plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Platform\\Ras").SetDword("LinkInterface", 0);
      // The driver's serial block (28 bytes, the speed at 4), as the
      // modem's installation leaves it.
      plat::RegBytes dcb(28, 0);
      const std::uint32_t length = 28, rate = 57600;
      std::memcpy(dcb.data(), &length, 4);
      std::memcpy(dcb.data() + 4, &rate, 4);
      (void)modem.SetBinary("DCB", dcb);
    }
    {
      // What the add-device wizard and the profile wizard leave: the
      // phone's line, the model, a packet-data profile with its entry.
      auto line = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Line");
      (void)line.SetDword("DevType", 4);
      (void)line.SetString("Title", "Simulated phone");
      (void)line.SetDword("Functions", 3);
      (void)line.SetString("DevName", "Simulated phone");
      (void)line.SetDword("DevPort", com);
      (void)line.SetDword("DevDTESpeed", 57600);
      CNUVGPRSApp app;
      app.GetLine().SetTypeAndName(4, "Simulated phone");
      app.GetLine().SetComDevice(com, 57600);
      CNUVGPRSSettings& s = app.Settings();
      connecttest::RecordSimulatedMobile(s);
      s.isFirstLaunch = 0;
      s.hidePreview = 1;
      s.defaultConn = 0;
      s.speedConnexion = 1;
      app.SetSettingsChanged();
      app.SaveSettings();
      app.AddProfile(connecttest::SimulatedProfile("Simulated GPRS"));
      ASSERT_TRUE(app.SaveProfiles());
      ASSERT_TRUE(app.CreateRASConnection(0, "Simulated GPRS"));
    }
    // Qt's offscreen platform has no tray: the stand-in one holds the icon.
    setenv("NUV_STANDIN_TRAY", "1", 1);
    const pid_t program = nuvtest::StartProgram(DialingProgramPath(), {"tray"});
    unsetenv("NUV_STANDIN_TRAY");
    ASSERT_GT(program, 0);
    // However the test ends, the program does not outlive it.
    struct Reaper {
      pid_t pid;
      ~Reaper() {
        // Still our running child (not yet reaped): ended here.
        if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
        ::kill(pid, SIGKILL);
        (void)::waitpid(pid, nullptr, 0);
      }
    } reaper{program};
    plat::WindowHandle window;
    const auto found = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!window && std::chrono::steady_clock::now() < found && !nuvtest::ProgramEnded(program)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      window = plat::FindWindow(CNUVGPRSApp::kWindowClass);
    }
    ASSERT_TRUE(window) << "the program has no window of class NUVGPRS";

    const fs::path log = plat::LocationPath(plat::Location::Temp) / "NUVGPRS.rlg";
    // The start's own look at the phone gives the port back first, as it
    // has before a user could press anything.
    (void)LogOnceItHolds(log, "Closing port", program);
    ASSERT_TRUE(plat::PostMessage(window, plat::WM_COMMAND, kConnectDefaultCommand, 0));
    const std::string connected = LogOnceItHolds(log, "OnRasMsg : Step 8192", program);
    std::size_t at = 0;
    for (const char* step : {"OnRasMsg : Step 0", "OnRasMsg : Step 1", "OnRasMsg : Step 2", "OnRasMsg : Step 3",
                             "OnRasMsg : Step 4", "OnRasMsg : Step 5", "OnRasMsg : Step 14", "OnRasMsg : Step 8192"}) {
      at = connected.find(step, at);
      ASSERT_NE(at, std::string::npos) << step << " in order in:\n" << connected;
    }
    EXPECT_TRUE(phone.InDataMode()) << "the call is up";

    // The uninstaller's way to end it.
    int ended = -1;
    const auto closeBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ended < 0 && std::chrono::steady_clock::now() < closeBy) {
      if (plat::IsWindow(window)) (void)plat::PostMessage(window, plat::WM_QUIT, 0, 0);
      ended = nuvtest::WaitForProgramEnd(program, std::chrono::seconds(1), false);
    }
    EXPECT_EQ(ended, 0);
  }
  plat::SelectRegistryBackend(savedBackend);
}

}  // namespace
}  // namespace nuvgprs
