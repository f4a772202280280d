// Where the connection manager's windows appear and what they leave on the
// screen, on the program as the run command starts it (scripts/run-nuvgprs.sh
// on this build, the phone simulator behind a pty), on an X display of the
// test's own driven from a second X client (xdotool):
//   - the "Mobile initialisation..." line steps aside while a question is
//     asked (it stayed as an empty rectangle under the message box, its text
//     covered);
//   - with a window manager (openbox) and a panel along the bottom edge
//     (tools/edge_panel.py, a dock window reserving its strip), the
//     statistics window and the connections log open wholly inside the work
//     area, their frames included.
//
// Screenshots go to <build>/screenshots/connection-manager-windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/XSession.h"
#include "testing/shipped/tests/ConnectionManagerX.h"

namespace connection_manager_windows_x {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using connection_manager_x::kConnectX;
using connection_manager_x::kConnectY;
using connection_manager_x::kMainWindow;
using connection_manager_x::kStatistics;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The skinned window's Options button, in the window.
constexpr int kOptionsX = 370;
constexpr int kOptionsY = 100;
// "Display the connection history..." in the Connection menu and
// "Operator selection..." in the Options menu, from the window's corner.
constexpr int kConnectionX = 270;
constexpr int kHistoryItemX = 364;
constexpr int kHistoryItemY = 339;
constexpr int kOperatorItemX = 433;
constexpr int kOperatorItemY = 147;

using Box = nuvtest::ScreenRect;


// The run command's program (the fixture of connection_manager_x_test),
// with a window manager and a panel where a test asks for them.
class ConnectionManagerWindowsX : public connection_manager_x::ConnectionManagerX {
 protected:
  void SetUp() override {
    ConnectionManagerX::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (access("/usr/bin/xprop", X_OK) != 0) GTEST_SKIP() << "/usr/bin/xprop is not installed (scripts/setup.sh installs it)";
    shots_ = connection_manager_x::kBuild / "screenshots" / "connection-manager-windows";
  }
  void TearDown() override {
    program_.reset();
    panel_.reset();
    manager_.reset();
    ConnectionManagerX::TearDown();
  }

  // A window manager and a panel reserving `size` pixels along the bottom.
  void DesktopWithBottomPanel(int size) {
    if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "openbox is not installed (scripts/setup.sh installs it)";
    manager_ = std::make_unique<nuvtest::XClient>(std::vector<std::string>{"/usr/bin/openbox"}, display(),
                                                  dataRoot() / "openbox.out");
    panel_ = std::make_unique<nuvtest::XClient>(
        std::vector<std::string>{"/usr/bin/python3", (connection_manager_x::kSource / "testing/shipped/tests/tools/edge_panel.py").string(),
                                 "bottom", std::to_string(size)},
        display(), dataRoot() / "panel.out");
    const Box wanted{0, 0, kScreenWidth, kScreenHeight - size};
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (WorkArea().height != wanted.height) {
      ASSERT_LT(std::chrono::steady_clock::now(), end)
          << "the window manager took no strip out of the work area: " << Xprop("-root _NET_WORKAREA")
          << manager_->Errors() << panel_->Errors();
      std::this_thread::sleep_for(100ms);
    }
  }
  // A scenario of the test's own: the generic phone with `change` applied
  // to its text (a line replaced by lines).
  fs::path Scenario(const std::string& line, const std::string& replacement) {
    std::string text = nuvtest::ReadWholeFile(connection_manager_x::kSource / "testing/phonesim/scenarios/generic.phone");
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    if (at != std::string::npos) text.replace(at, line.size(), replacement);
    const fs::path file = dataRoot() / "scenario.phone";
    std::ofstream(file) << text;
    return file;
  }
  [[nodiscard]] fs::path TraceFile() const { return dataRoot() / "tmp" / "NUVGPRS.rlg"; }
  void PressKeys(const std::string& keys) const { (void)nuvtest::Xdotool(display(), "key --delay 80 " + keys); }
  std::string Xprop(const std::string& arguments) const {
    return nuvtest::CommandOutput("DISPLAY=" + display() + " /usr/bin/xprop " + arguments + " 2>/dev/null");
  }
  // The numbers of an xprop CARDINAL line ("NAME(CARDINAL) = 1, 2, 3").
  static std::vector<int> Numbers(const std::string& line) {
    std::vector<int> numbers;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return numbers;
    std::istringstream in(line.substr(equals + 1));
    std::string item;
    while (std::getline(in, item, ',')) numbers.push_back(std::atoi(item.c_str()));
    return numbers;
  }
  // The first work area the window manager gives (the whole screen without one).
  Box WorkArea() const {
    const std::vector<int> n = Numbers(Xprop("-root _NET_WORKAREA"));
    if (n.size() < 4) return Box{0, 0, kScreenWidth, kScreenHeight};
    return Box{n[0], n[1], n[2], n[3]};
  }
  // The window's client rectangle on the screen.
  Box Geometry(const std::string& window) const {
    const Box b = nuvtest::WindowClientRect(display(), window);
    if (!b.valid()) ADD_FAILURE() << "no geometry for " << window;
    return b;
  }
  // The window with its frame, from the extents its manager set on it
  // (xwininfo: xdotool counts a reparented window's frame twice).
  Box Framed(const std::string& window) const {
    const std::string info = nuvtest::CommandOutput("DISPLAY=" + display() + " /usr/bin/xwininfo -id " + window);
    Box b;
    const std::size_t x = info.find("Absolute upper-left X:");
    const std::size_t y = info.find("Absolute upper-left Y:");
    const std::size_t w = info.find("Width:");
    const std::size_t h = info.find("Height:");
    if (x == std::string::npos || y == std::string::npos || w == std::string::npos || h == std::string::npos) {
      ADD_FAILURE() << "no geometry for " << window << ": " << info;
      return b;
    }
    b = Box{std::atoi(info.c_str() + x + 22), std::atoi(info.c_str() + y + 22), std::atoi(info.c_str() + w + 6),
            std::atoi(info.c_str() + h + 7)};
    const std::vector<int> e = Numbers(Xprop("-id " + window + " _NET_FRAME_EXTENTS"));
    if (e.size() == 4) b = Box{b.x - e[0], b.y - e[2], b.width + e[0] + e[1], b.height + e[2] + e[3]};
    return b;
  }
  // The share (0..1) of the screen rectangle's pixels lighter than the skin
  // (every channel above 190).
  double LightShare(const Box& area) {
    const std::string pixels = nuvtest::ScreenPixels(display(), area, dataRoot() / "scratch" / "pixels.raw");
    EXPECT_GE(pixels.size(), 3u) << "no pixels grabbed at " << area;
    if (pixels.size() < 3) return 0;
    std::size_t light = 0;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
      if (static_cast<unsigned char>(pixels[i]) > 190 && static_cast<unsigned char>(pixels[i + 1]) > 190 &&
          static_cast<unsigned char>(pixels[i + 2]) > 190)
        ++light;
    }
    return static_cast<double>(light) / static_cast<double>(pixels.size() / 3);
  }
  // The visible window titled like the main window that is not it: a
  // message box of the program.
  std::string MessageBox() const {
    const auto end = std::chrono::steady_clock::now() + 20s;
    do {
      std::istringstream windows(nuvtest::Xdotool(display(), std::string("search --onlyvisible --name '") + kMainWindow + "'"));
      std::string window;
      while (std::getline(windows, window)) {
        if (!window.empty() && window != main_) return window;
      }
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return {};
  }

  // Whether the window is no longer shown, within a few seconds.
  bool Gone(const std::string& window) const {
    const auto end = std::chrono::steady_clock::now() + 10s;
    do {
      const std::string shown = nuvtest::Xdotool(display(), "search --onlyvisible --name .");
      if (("\n" + shown).find("\n" + window + "\n") == std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }

  std::unique_ptr<nuvtest::XClient> manager_;
  std::unique_ptr<nuvtest::XClient> panel_;
};

// The recorded mobile is a VX-1 and another model answers on the line:
// Operator selection shows "Mobile initialisation..." while it checks the
// phone, then asks whether to detect the new one, then says the peripheral
// is not available. Under each message box the skinned window shows, not
// the status line's empty body.
TEST_F(ConnectionManagerWindowsX, TheMobileInitialisationLineStepsAsideForTheQuestions) {
  ASSERT_NO_FATAL_FAILURE(Start(Scenario("model = VX-1\n", "model = VX-1\nmodel = VX-7\n")));
  nuvtest::ClickAt(display(), main_, kOptionsX, kOptionsY);
  std::this_thread::sleep_for(500ms);
  nuvtest::ClickAt(display(), main_, kOperatorItemX, kOperatorItemY);
  ASSERT_TRUE(nuvtest::WaitForFileText(TraceFile(), "CloseConnection (GPRSUIDeviceCommands.cpp")) << "no operator selection\n" << Trace();
  // Where the status line (centred over the main window) shows its body:
  // the skin's dark list area there, left of the buttons.
  const Box main = Geometry(main_);
  for (const char* step : {"question", "peripheral-unavailable"}) {
    SCOPED_TRACE(step);
    const std::string box = MessageBox();
    ASSERT_FALSE(box.empty()) << Trace();
    std::this_thread::sleep_for(700ms);
    Shot(step);
    const Box strip{main.x + 100, Geometry(box).bottom() + 2, 90, 12};
    EXPECT_LT(LightShare(strip), 0.05) << "the status line's body under the box, at " << strip;
    PressKeys(std::string(step) == "question" ? "Escape" : "Return");
    ASSERT_TRUE(Gone(box)) << "the box stayed";
  }
  std::this_thread::sleep_for(700ms);
  Shot("after-the-questions");
  EXPECT_LT(LightShare(Box{main.x + 100, main.y + 146, 90, 14}), 0.05) << "the status line stayed after the flow";
}

// A desktop whose panel takes the bottom 40 lines of a 1024-line screen,
// under a window manager that frames every window: the statistics window
// opens in the work area's bottom-right corner and the connections log
// there too, each wholly inside the work area with its title bar and
// borders, and keeping its margin from the panel (they used to be placed
// by their client size: the frame went over the panel, or a manager that
// keeps windows on the screen set them flat against it).
TEST_F(ConnectionManagerWindowsX, TheStatisticsAndTheLogOpenInsideTheWorkAreaWithTheirFrames) {
  ASSERT_NO_FATAL_FAILURE(DesktopWithBottomPanel(40));
  ASSERT_NO_FATAL_FAILURE(Start());
  const Box area = WorkArea();
  const auto expectInside = [&](const std::string& what, const std::string& window) {
    const Box frame = Framed(window);
    EXPECT_GE(frame.x, area.x) << what << " " << frame << " in " << area;
    EXPECT_GE(frame.y, area.y) << what << " " << frame << " in " << area;
    EXPECT_LE(frame.right(), area.right()) << what << " " << frame << " in " << area;
    EXPECT_LE(frame.bottom(), area.bottom()) << what << " " << frame << " in " << area;
    // Its own few pixels above the panel, as without a frame.
    EXPECT_GE(area.bottom() - frame.bottom(), 6) << what << " " << frame << " against the panel at " << area.bottom();
  };
  nuvtest::ClickAt(display(), main_, kConnectX, kConnectY);
  const std::string stats = nuvtest::WaitForWindow(display(), kStatistics, 60s);
  ASSERT_FALSE(stats.empty()) << "not connected\n" << Trace();
  std::this_thread::sleep_for(1500ms);
  Shot("statistics");
  expectInside("the statistics window", stats);
  // Expanded it grows upwards, still inside.
  nuvtest::ClickAt(display(), stats, 60, 74);
  std::this_thread::sleep_for(1s);
  Shot("statistics-expanded");
  EXPECT_GT(Geometry(stats).height, 150) << "not expanded";
  expectInside("the expanded statistics window", stats);

  // Hang up (Yes to the question): the connection is in the log.
  nuvtest::ClickAt(display(), main_, kConnectX, kConnectY);
  ASSERT_FALSE(MessageBox().empty()) << Trace();
  PressKeys("Return");
  ASSERT_TRUE(nuvtest::WaitWindowGone(display(), kStatistics, 20s));
  nuvtest::ClickAt(display(), main_, kConnectionX, kOptionsY);
  std::this_thread::sleep_for(500ms);
  nuvtest::ClickAt(display(), main_, kHistoryItemX, kHistoryItemY);
  const std::string log = nuvtest::WaitForWindow(display(), "^Connections log$", 20s);
  ASSERT_FALSE(log.empty()) << Trace();
  std::this_thread::sleep_for(1500ms);
  Shot("connections-log");
  expectInside("the connections log", log);
  PressKeys("Escape");
}

}  // namespace connection_manager_windows_x
