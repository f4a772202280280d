#pragma once
// The connection manager as the run command starts it (scripts/run-nuvgprs.sh
// on this build: the phone simulator behind a pty, the installation that
// script prepares), on an X display of the test's own, driven from a second
// X client (xdotool): the fixture of the test files that drive the real
// program, with the windows' names and the places the tests click.
//
// Screenshots go to <build>/screenshots/connection-manager.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/XSession.h"

namespace connection_manager_x {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kSource = NUV_SOURCE_DIR;
const fs::path kBuild = NUV_BUILD_DIR;
constexpr const char* kScreen = "1280x1024";
constexpr const char* kMainWindow = "^NUV Connection Manager$";
constexpr const char* kDialStatus = "^Connecting to .Simulated GPRS.";
constexpr const char* kStatistics = "^Statistics for connection .Simulated GPRS.";
constexpr const char* kPinDialog = "^Enter the PIN code for SIM card$";
constexpr const char* kSettings = "HKCU\\Software\\NUV\\NUVGPRS\\Settings";
constexpr const char* kProfiles = "HKCU\\Software\\NUV\\NUVGPRS\\Profiles";
constexpr const char* kConnected = "Call SetConnected(Simulated GPRS, TRUE)";
// The skinned window's Connect (Disconnect) button, and the dial status
// window's Cancel, in their windows.
constexpr int kConnectX = 110;
constexpr int kConnectY = 108;
constexpr int kCancelX = 159;
constexpr int kCancelY = 60;

class ConnectionManagerX : public nuvtest::DataRootFixture {
 protected:
  // Who starts the program: the test's own user, or a desktop user who is
  // not root, either in the distribution's administration group ("sudo")
  // or in no group but their own.
  enum class User { Test, Administrator, Plain };

  void SetUp() override {
    DataRootFixture::SetUp();
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/ffmpeg"}) {
      if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    }
    display_ = std::make_unique<nuvtest::XvfbDisplay>(std::string(kScreen) + "x24");
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    shots_ = kBuild / "screenshots" / "connection-manager";
  }
  void TearDown() override {
    program_.reset();
    display_.reset();
    unsetenv("RUN_PHONE_SCENARIO");
    DataRootFixture::TearDown();
  }

  [[nodiscard]] const std::string& display() const { return display_->name(); }
  nuvtest::OracleRun Regtool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = AsUser({(kBuild / "bin" / "regtool").string()});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    fs::create_directories(dataRoot() / "scratch");
    return nuvtest::RunOracle(argv, dataRoot() / "scratch");
  }
  // From here on the program, and the registry tool on its data, run as
  // that user ("nobody", with or without the "sudo" group), whose home and
  // data root are the test's: an identity only root can take. False, with
  // the reason, where the machine cannot (the test's own user goes on).
  bool RunAs(User user, std::string* why) {
    const struct passwd* nobody = ::getpwnam("nobody");
    const struct group* sudo = ::getgrnam("sudo");
    if (::geteuid() != 0) {
      *why = "only root can start the program as another user";
    } else if (nobody == nullptr) {
      *why = "this machine has no user nobody";
    } else if (user == User::Administrator && sudo == nullptr) {
      *why = "this machine has no group sudo";
    }
    if (!why->empty()) return false;
    user_ = user;
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
    groups_ = user == User::Administrator ? "--groups=" + std::to_string(sudo->gr_gid) : "--clear-groups";
    fs::create_directories(dataRoot() / "home");
    fs::create_directories(dataRoot() / "scratch");
    GiveDataRootToUser();
    const std::string reach = "test -x '" + (kBuild / "bin" / "NUVGPRS").string() + "' && test -r '" +
                              (kSource / "scripts" / "run-nuvgprs.sh").string() + "' && test -w '" +
                              dataRoot().string() + "'";
    if (nuvtest::RunOracle(AsUser({"/bin/sh", "-c", reach}), dataRoot() / "scratch").exitCode != 0) {
      user_ = User::Test;
      *why = "the user nobody cannot reach this build or its own data root";
      return false;
    }
    return true;
  }
  // The command as the chosen user starts it, with a home of its own and
  // none of the test user's session (a desktop user has a bus of their own).
  [[nodiscard]] std::vector<std::string> AsUser(std::vector<std::string> command) const {
    if (user_ == User::Test) return command;
    std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                                  "--regid=" + std::to_string(gid_), groups_, "--", "/usr/bin/env",
                                  "-u", "XDG_RUNTIME_DIR", "-u", "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME",
                                  "-u", "XDG_CACHE_HOME", "HOME=" + (dataRoot() / "home").string(),
                                  "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }
  // What the test wrote into the data root as itself belongs to that user.
  void GiveDataRootToUser() {
    if (user_ == User::Test) return;
    std::error_code ec;
    (void)::lchown(dataRoot().c_str(), uid_, gid_);
    for (fs::recursive_directory_iterator it(dataRoot(), ec), end; !ec && it != end; it.increment(ec)) {
      (void)::lchown(it->path().c_str(), uid_, gid_);
    }
  }
  // The program as the run command starts it, on the scenario's phone
  // (default: the generic one); its main window once shown.
  void Start(const std::string& scenario = {}) {
    if (scenario.empty()) {
      unsetenv("RUN_PHONE_SCENARIO");
    } else {
      setenv("RUN_PHONE_SCENARIO", (kSource / "testing" / "phonesim" / "scenarios" / scenario).c_str(), 1);
    }
    program_.reset();
    GiveDataRootToUser();
    program_ = std::make_unique<nuvtest::XClient>(
        AsUser({"/bin/sh", (kSource / "scripts" / "run-nuvgprs.sh").string(), kBuild.string()}), display(),
        dataRoot() / "run.out", true);
    main_ = nuvtest::WaitForWindow(display(), kMainWindow);
    ASSERT_FALSE(main_.empty()) << program_->Output() << program_->Errors();
    std::this_thread::sleep_for(1s);  // the status poll's first reading
  }
  [[nodiscard]] std::string Trace() const { return nuvtest::ReadWholeFile(dataRoot() / "tmp" / "NUVGPRS.rlg"); }
  bool WaitForTrace(const std::string& text, std::chrono::seconds bound = 30s) const {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (Trace().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  void Shot(const std::string& name) const {
    EXPECT_TRUE(nuvtest::ScreenshotTo(display(), kScreen, shots_ / (name + ".png"))) << name;
  }
  void Keys(const std::string& window, const std::string& keys) const {
    (void)nuvtest::Xdotool(display(), "windowfocus --sync " + window + " key --delay 60 " + keys);
  }
  void Type(const std::string& window, const std::string& text) const {
    (void)nuvtest::Xdotool(display(), "windowfocus --sync " + window + " type --delay 20 '" + text + "'");
  }
  // Connect on the skinned window, then the statistics window that comes
  // with the connection.
  void ConnectAndWait(const std::string& shotName) {
    nuvtest::ClickAt(display(), main_, kConnectX, kConnectY);
    const std::string stats = nuvtest::WaitForWindow(display(), kStatistics, 60s);
    Shot(shotName);
    ASSERT_FALSE(stats.empty()) << "not connected; the trace:\n" << Trace();
  }
  // Disconnect on the skinned window, Yes to the question, then the
  // statistics window gone with the link; the question and the end shot.
  void DisconnectAndWait(const std::string& questionShot, const std::string& shotName) {
    nuvtest::ClickAt(display(), main_, kConnectX, kConnectY);
    ASSERT_TRUE(WaitForTrace("Profile Simulated GPRS must be closed", 10s)) << Trace();
    std::this_thread::sleep_for(500ms);
    Shot(questionShot);
    (void)nuvtest::Xdotool(display(), "key --delay 60 Return");
    EXPECT_TRUE(WaitForTrace("Closing RAS connection")) << Trace();
    EXPECT_TRUE(nuvtest::WaitWindowGone(display(), kStatistics, 20s));
    Shot(shotName);
  }
  // The stored record of the profile value, without its name.
  std::string RecordWithoutName(const std::string& value) {
    const nuvtest::OracleRun run = Regtool({"get", kProfiles, value});
    EXPECT_EQ(run.exitCode, 0) << value << ": " << run.err;
    std::string hex;
    for (const char c : run.out) {
      if (std::isxdigit(static_cast<unsigned char>(c)) != 0) hex += c;
    }
    // szName: 64 characters at offset 4.
    if (hex.size() >= 2 * 68) hex.replace(8, 2 * 64, std::string(2 * 64, '0'));
    return hex;
  }

  // The window's pixels in the rectangle (x, y: from its bottom-left
  // corner when negative y), as ffmpeg grabs them.
  std::string Pixels(const std::string& window, int x, int fromBottom, int width, int height) {
    const std::string geometry = nuvtest::Xdotool(display(), "getwindowgeometry " + window);
    int left = 0;
    int top = 0;
    int w = 0;
    int h = 0;
    const std::size_t position = geometry.find("Position: ");
    const std::size_t size = geometry.find("Geometry: ");
    if (position == std::string::npos || size == std::string::npos ||
        std::sscanf(geometry.c_str() + position, "Position: %d,%d", &left, &top) != 2 ||
        std::sscanf(geometry.c_str() + size, "Geometry: %dx%d", &w, &h) != 2) {
      ADD_FAILURE() << geometry;
      return {};
    }
    const fs::path raw = dataRoot() / "scratch" / "pixels.raw";
    fs::create_directories(raw.parent_path());
    fs::remove(raw);
    const std::string command = "/usr/bin/ffmpeg -loglevel error -y -f x11grab -video_size " + std::to_string(width) +
                                "x" + std::to_string(height) + " -i " + display() + "+" + std::to_string(left + x) +
                                "," + std::to_string(top + h - fromBottom) +
                                " -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return nuvtest::ReadWholeFile(raw);
  }

  User user_ = User::Test;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string groups_;
  std::unique_ptr<nuvtest::XvfbDisplay> display_;
  std::unique_ptr<nuvtest::XClient> program_;
  std::string main_;
  fs::path shots_;
};

}  // namespace connection_manager_x
