// Two starts of the real program, as two processes on one data root: the
// second writes its own log, asks the first (found by its window class) to
// come forward with WM_USER + 3 and ends; the first takes the message and
// ends when the suite's other programs close it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "connect/app/application/NUVGPRSApp.h"
#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/ProgramProcess.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

fs::path NuvgprsProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "NUVGPRS"; }

pid_t LaunchNuvgprs(const std::vector<std::string>& arguments) {
  // Qt's offscreen platform has no tray: the stand-in one holds the icon.
  setenv("NUV_STANDIN_TRAY", "1", 1);
  const pid_t pid = nuvtest::StartProgram(NuvgprsProgramPath(), arguments);
  unsetenv("NUV_STANDIN_TRAY");
  return pid;
}

std::string NuvgprsLogText(const fs::path& path) { return nuvtest::ReadWholeFile(path); }

// Every value of the user's settings and line record, with its type and bytes.
std::map<std::string, std::pair<plat::RegValueType, plat::RegBytes>> UserStore() {
  std::map<std::string, std::pair<plat::RegValueType, plat::RegBytes>> values;
  for (const char* section : {"Settings", "Line"}) {
    const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, std::string("Software\\NUV\\NUVGPRS\\") + section);
    for (std::uint32_t i = 0;; ++i) {
      std::string name;
      plat::RegValueType type = plat::regtype::None;
      plat::RegBytes data;
      if (key.EnumValue(i, &name, &type, &data) != plat::err::Success) break;
      values[std::string(section) + "\\" + name] = {type, data};
    }
  }
  return values;
}

class NuvgprsInstanceTest : public nuvtest::DataRootFixture {
 protected:
  NuvgprsInstanceTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    DataRootFixture::SetUp();
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)settings.SetDword("IsFirstLaunch", 0);
    (void)settings.SetDword("HidePreview", 1);
  }
};

TEST_F(NuvgprsInstanceTest, TheSecondStartBringsTheFirstForwardAndEndsWithItsOwnLog) {
  ASSERT_TRUE(fs::exists(NuvgprsProgramPath())) << NuvgprsProgramPath();
  const pid_t first = LaunchNuvgprs({"tray"});
  ASSERT_GT(first, 0);
  plat::WindowHandle window;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!window && std::chrono::steady_clock::now() < end) {
    ASSERT_FALSE(nuvtest::ProgramEnded(first)) << "the first start ended by itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    window = plat::FindWindow(CNUVGPRSApp::kWindowClass);
  }
  ASSERT_TRUE(window) << "the first start has no window of class NUVGPRS";

  // The first one's connection holds the modem with its own init string,
  // the modem's saved to be put back after it.
  const std::string modemKey = "System\\CurrentControlSet\\Control\\Class\\Modem\\0000";
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, modemKey).SetString("UserInit", "+CGDCONT=1,\"IP\",\"web\"");
  {
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)settings.SetString("UserInitString", "&C1&D2");
    (void)settings.SetString("UserInitKey", modemKey);
  }

  // The first one's settings as it holds them once its start is done (a
  // message sent is answered from its message loop), one of them not
  // stored yet (it goes at its next save): the second start never writes
  // what it read back over the running one's.
  (void)plat::SendMessage(window, plat::WM_NULL, 0, 0);
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings").DeleteValue("TopMost");
  const auto store = UserStore();
  ASSERT_FALSE(store.empty());

  const pid_t second = LaunchNuvgprs({"tray"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(nuvtest::WaitForProgramEnd(second, std::chrono::seconds(60)), 0) << "the second start ends at once";
  EXPECT_EQ(UserStore(), store) << "the second start changed the user's settings";
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, modemKey).GetString("UserInit"), "+CGDCONT=1,\"IP\",\"web\"")
      << "the second start leaves the first one's modem string alone";
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings").GetString("UserInitString"),
            "&C1&D2");
  const fs::path temp = plat::LocationPath(plat::Location::Temp);
  const fs::path secondLog = temp / plat::Format("NUVGPRS%lX.rlg", static_cast<unsigned long>(second));
  ASSERT_TRUE(fs::exists(secondLog)) << "the second start's own log";
  EXPECT_NE(NuvgprsLogText(secondLog).find("Launching multiple instances of the application"), std::string::npos);
  EXPECT_TRUE(plat::IsWindow(window)) << "the first goes on";

  // The first takes the request to come forward (its log says so).
  const fs::path firstLog = temp / "NUVGPRS.rlg";
  bool asked = false;
  const auto askedBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!asked && std::chrono::steady_clock::now() < askedBy) {
    asked = NuvgprsLogText(firstLog).find("Asked to come to the front (WM_USER+3)") != std::string::npos;
    if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(asked) << NuvgprsLogText(firstLog);

  // The close box only hides the window: the program goes on in the tray.
  (void)plat::SendMessage(window, plat::WM_CLOSE, 0, 0);
  // The deployer's "files placed" from another process is answered 1, by a
  // program that is still there.
  EXPECT_EQ(plat::SendMessage(window, plat::WM_USER + 4, 0, 0), 1);
  EXPECT_FALSE(nuvtest::ProgramEnded(first)) << "closing hides, never ends";
  EXPECT_TRUE(plat::IsWindow(window));

  // The uninstaller ends it with WM_QUIT.
  int closed = -1;
  const auto closeBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (closed < 0 && std::chrono::steady_clock::now() < closeBy) {
    if (plat::IsWindow(window)) plat::PostMessage(window, plat::WM_QUIT, 0, 0);
    closed = nuvtest::WaitForProgramEnd(first, std::chrono::seconds(1), false);
  }
  if (closed < 0) closed = nuvtest::WaitForProgramEnd(first, std::chrono::seconds(0));
  EXPECT_EQ(closed, 0) << "closed cleanly";
  EXPECT_FALSE(plat::FindWindow(CNUVGPRSApp::kWindowClass)) << "its class went with it";
  EXPECT_NE(NuvgprsLogText(firstLog).find("Application terminated"), std::string::npos);
}

}  // namespace
}  // namespace nuvgprs
