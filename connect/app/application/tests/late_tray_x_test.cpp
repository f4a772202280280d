// The real program on an X display of its own whose tray starts after it,
// as on a desktop whose panel comes up after the session's programs: a
// second X client takes the tray selection and announces itself as tray
// managers do, and the program's icon asks it to be docked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/SessionBus.h"
#include "testing/XSession.h"

// Last: Xlib's macros (None, Success, Status...) would rename the names of
// the headers above.
#if NUV_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

fs::path LateTrayProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "NUVGPRS"; }

// The watcher that starts after the program (tests/late_status_notifier_watcher.py).
fs::path LateWatcherScript() { return LATE_WATCHER_SCRIPT; }

class LateTrayTest : public nuvtest::DataRootFixture {
 protected:
  LateTrayTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    DataRootFixture::SetUp();
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)settings.SetDword("IsFirstLaunch", 0);
    (void)settings.SetDword("HidePreview", 1);
  }
};

#if NUV_HAVE_X11
// A tray manager of the freedesktop system tray protocol, reduced to what
// tells that an icon came: it owns _NET_SYSTEM_TRAY_S0, announces itself
// with MANAGER on the root window, and notes the dock requests it gets.
class TrayManagerClient {
 public:
  explicit TrayManagerClient(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (x_ == nullptr) return;
    const Window root = DefaultRootWindow(x_);
    window_ = XCreateSimpleWindow(x_, root, 0, 0, 1, 1, 0, 0, 0);
    selection_ = XInternAtom(x_, "_NET_SYSTEM_TRAY_S0", False);
    opcode_ = XInternAtom(x_, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(x_, selection_, window_, CurrentTime);
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(x_, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(selection_);
    manager.xclient.data.l[2] = static_cast<long>(window_);
    XSendEvent(x_, root, False, StructureNotifyMask, &manager);
    XFlush(x_);
  }
  ~TrayManagerClient() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  [[nodiscard]] bool connected() const { return x_ != nullptr && XGetSelectionOwner(x_, selection_) == window_; }
  // Whether an icon asked to be docked within `bound`.
  bool WaitForDockRequest(std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      while (XPending(x_) > 0) {
        XEvent event{};
        XNextEvent(x_, &event);
        constexpr long kRequestDock = 0;
        if (event.type == ClientMessage && event.xclient.message_type == opcode_ &&
            event.xclient.data.l[1] == kRequestDock && event.xclient.data.l[2] != 0) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  Display* x_ = nullptr;
  Window window_ = 0;
  Atom selection_ = 0;
  Atom opcode_ = 0;
};
#endif

TEST_F(LateTrayTest, ATrayThatStartsAfterTheProgramGetsItsIcon) {
#if !NUV_HAVE_X11
  GTEST_SKIP() << "built without the X client library";
#else
  ASSERT_TRUE(fs::exists(LateTrayProgramPath())) << LateTrayProgramPath();
  // A session bus of the test's own, so that a desktop's StatusNotifier
  // watcher (Plasma's, on a developer's machine) is no tray here.
  nuvtest::SessionBus bus(dataRoot() / "session");
  if (!bus.ready()) GTEST_SKIP() << bus.why();
  nuvtest::XvfbDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb did not start (scripts/setup.sh installs it)";
  const fs::path out = dataRoot() / "late-tray";
  nuvtest::XClient program({LateTrayProgramPath().string()}, display.name(), out);
  ASSERT_GT(program.pid(), 0);
  // Without a tray the program shows its window.
  ASSERT_FALSE(nuvtest::WaitForWindow(display.name(), "Connection Manager").empty()) << program.Errors();
  TrayManagerClient tray(display.name());
  ASSERT_TRUE(tray.connected());
  EXPECT_TRUE(tray.WaitForDockRequest(std::chrono::seconds(30))) << program.Errors();
#endif
}

// A desktop whose tray is a StatusNotifier host (Plasma, GNOME's indicator
// extension, the Wayland panels): its watcher takes its name on the session
// bus after the program started, and later restarts. Each time the program's
// icon registers as an item that shows the program's tip and picture.
TEST_F(LateTrayTest, AStatusNotifierWatcherThatStartsAfterTheProgramGetsItsItemEachTime) {
  ASSERT_TRUE(fs::exists(LateTrayProgramPath())) << LateTrayProgramPath();
  if (nuvtest::RunOracle({"/usr/bin/python3", "-c", "import dbus, gi"}, dataRoot()).exitCode != 0) {
    GTEST_SKIP() << "python3-dbus is not installed (scripts/setup.sh installs it with python3-dbusmock)";
  }
  nuvtest::SessionBus bus(dataRoot() / "session");
  if (!bus.ready()) GTEST_SKIP() << bus.why();
  nuvtest::XvfbDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb did not start (scripts/setup.sh installs it)";
  nuvtest::XClient program({LateTrayProgramPath().string()}, display.name(), dataRoot() / "late-watcher");
  ASSERT_GT(program.pid(), 0);
  // Without any tray the program shows its window.
  ASSERT_FALSE(nuvtest::WaitForWindow(display.name(), "Connection Manager").empty()) << program.Errors();

  const nuvtest::OracleRun watcher =
      nuvtest::RunOracle({"/usr/bin/python3", LateWatcherScript().string(), "2"}, dataRoot());
  ASSERT_EQ(watcher.exitCode, 0) << watcher.err << program.Errors();
  std::vector<std::string> registrations;
  std::string line;
  for (std::istringstream lines(watcher.out); std::getline(lines, line);) registrations.push_back(line);
  ASSERT_EQ(registrations.size(), 2u) << watcher.out;
  for (const std::string& item : registrations) {
    SCOPED_TRACE(item);
    EXPECT_NE(item.find("\"status\": \"Active\""), std::string::npos);
    EXPECT_NE(item.find("\"tip\": \"Access to mobile features\""), std::string::npos);
    // One picture at least, of four bytes a pixel.
    const std::regex picture(R"(\[(\d+), (\d+), (\d+)\])");
    int pictures = 0;
    for (std::sregex_iterator it(item.begin(), item.end(), picture), end; it != end; ++it, ++pictures) {
      const int width = std::stoi((*it)[1]);
      const int height = std::stoi((*it)[2]);
      EXPECT_GT(width, 0);
      EXPECT_EQ(std::stoi((*it)[3]), width * height * 4);
    }
    EXPECT_GT(pictures, 0);
  }
  // The restarted watcher got an item of a new name, the old one being gone.
  EXPECT_NE(registrations[0].substr(0, registrations[0].find(',')), registrations[1].substr(0, registrations[1].find(',')));
}

}  // namespace
}  // namespace nuvgprs
