// Two starts of the real program, as two processes on one data root: the
// second finds the first by its window class, asks it to come to the front
// and ends, leaving a log file of its own; the first closes when the suite's
// other programs ask it to (WM_CLOSE to the window they found).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "phonemanager/shell/frame/MainFrame.h"
#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"
#include "testing/DataRootFixture.h"
#include "testing/ProgramProcess.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

fs::path ProgramPath() {
  if (const char* dir = std::getenv("NUV_TEST_BIN_DIR")) return fs::path(dir) / "Dravinsel";
  return fs::read_symlink("/proc/self/exe").parent_path() / "Dravinsel";
}

pid_t Launch() { return nuvtest::StartProgram(ProgramPath()); }

int WaitForExit(pid_t pid, std::chrono::seconds bound, bool killLate = true) {
  return nuvtest::WaitForProgramEnd(pid, bound, killLate);
}

class InstanceProcessTest : public nuvtest::DataRootFixture {
 protected:
  InstanceProcessTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}

  void SetUp() override {
    DataRootFixture::SetUp();
    // A demonstration profile chosen at start, so the first start opens it
    // without asking (with no profile the profile wizard would wait for the
    // user).
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
    (void)settings.SetDword("NumberProfile", 1);
    (void)settings.SetDword("DefaultProfile", 0);
    (void)settings.SetDword("ManualSelectProfile", 0);
    (void)settings.SetDword("ProfileNumber", 1);
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Profile_0");
    (void)profile.SetString("Name", "Demonstration");
    (void)profile.SetDword("Virtual", 1);
    (void)profile.SetDword("ProfileNumber", 0);
  }
};

TEST_F(InstanceProcessTest, TheSecondStartActivatesTheFirstAndEndsWithItsOwnLog) {
  ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
  const pid_t first = Launch();
  ASSERT_GT(first, 0);
  plat::WindowHandle window;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!window && std::chrono::steady_clock::now() < end) {
    int status = 0;
    ASSERT_NE(waitpid(first, &status, WNOHANG), first) << "the first start ended by itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    window = plat::FindWindow(kFrameClassName);
  }
  ASSERT_TRUE(window) << "the first start shows no window of class NUV_DRAVINSEL";

  const pid_t second = Launch();
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitForExit(second, std::chrono::seconds(60)), 0) << "the second start ends at once";
  const fs::path temp = plat::LocationPath(plat::Location::Temp);
  EXPECT_TRUE(fs::exists(temp / plat::Format("Dravinsel%lX.rlg", static_cast<unsigned long>(second))))
      << "the second start's own log";
  EXPECT_TRUE(fs::exists(temp / "Dravinsel.rlg")) << "the first one's";
  EXPECT_TRUE(plat::IsWindow(window)) << "the first goes on";

  // The frame ignores a close while its opening still has the window
  // disabled (as a click on a disabled window's close box would be), so the
  // asking program repeats it until the frame has ended.
  int closed = -1;
  const auto closeBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (closed < 0 && std::chrono::steady_clock::now() < closeBy) {
    if (plat::IsWindow(window)) plat::PostMessage(window, plat::WM_CLOSE, 0, 0);
    closed = WaitForExit(first, std::chrono::seconds(1), false);
  }
  if (closed < 0) closed = WaitForExit(first, std::chrono::seconds(0));
  EXPECT_EQ(closed, 0) << "closed cleanly";
  EXPECT_FALSE(plat::FindWindow(kFrameClassName)) << "its class went with it";
}

}  // namespace
}  // namespace dravinsel
