// The connection manager's commands on the real program (the run command's
// start, a second X client): what its menu greys is refused by the toolbar
// and the keys too, and a desktop user's first start with a listed
// operator's SIM gets that operator's connection from the operator database,
// whether the user is an administrator (the program finds the phone) or not
// (the phone was recorded before).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/shipped/tests/ConnectionManagerX.h"

namespace {

using namespace connection_manager_x;

// Where the classic window's Delete button is: the toolbar under the menu
// bar, the fifth of its 16-pixel buttons after a separator.
constexpr int kToolbarY = 40;
constexpr int kDeleteButtonX = 98;
const fs::path kOperatorIndex = kBuild / "bin" / "profiles" / "profiles.inf";
constexpr const char* kNoOperatorDatabase = "built without mobile-broadband-provider-info (scripts/setup.sh installs it)";

class ConnectionManagerCommandsX : public ConnectionManagerX {
 protected:
  void TearDown() override {
    unsetenv("RUN_FIRST_START");
    ConnectionManagerX::TearDown();
  }
  // How many visible windows have a name that matches.
  int VisibleWindows(const std::string& pattern) {
    std::istringstream lines(nuvtest::Xdotool(display(), "search --onlyvisible --name '" + pattern + "'"));
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.empty() ? 0 : 1;
    return count;
  }
  std::string Setting(const std::string& name) {
    const nuvtest::OracleRun run = Regtool({"get", kSettings, name});
    return run.exitCode == 0 ? run.out.substr(0, run.out.find('\n')) : std::string();
  }
  // The first profile name the installed operator database lists for a
  // network.
  static std::string FirstListedProfile(const std::string& mcc, const std::string& mnc) {
    std::ifstream in(kOperatorIndex);
    std::string line, first;
    bool inSection = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind('[', 0) == 0) inSection = line == "[" + mcc + "]";
      const std::string key = "Name" + mnc + "=";
      if (inSection && line.rfind(key, 0) == 0) first = line.substr(key.size(), line.find(',') - key.size());
    }
    return first;
  }
  // The first start of that user, in the classic window, on the phone whose
  // SIM is Orange France's (RUN_FIRST_START: what was recorded before);
  // `first`: the operator's first profile. Where the machine cannot start
  // the program as that user, an administrator's start skips and the other
  // is the test's own user's.
  void StartFirstTime(User user, const char* mode, std::string* first) {
    if (!fs::exists(kOperatorIndex)) GTEST_SKIP() << kNoOperatorDatabase;
    *first = FirstListedProfile("208", "01");
    ASSERT_FALSE(first->empty()) << "the operator database lists nothing for Orange France";
    std::string why;
    if (!RunAs(user, &why) && user == User::Administrator) GTEST_SKIP() << why;
    setenv("RUN_FIRST_START", mode, 1);
    ASSERT_EQ(Regtool({"set", kSettings, "SkinInUse", "dword", "0"}).exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(Start("operator-sim.phone"));
  }
  void ExpectOperatorsConnectionIsTheDefault(const std::string& first) {
    const std::string defaultConn = Setting("DefaultConn");
    ASSERT_FALSE(defaultConn.empty());
    EXPECT_EQ(ProfileName("Profile" + std::to_string(std::stoi(defaultConn) + 1)), first)
        << "the operator's first profile is the default connection";
    const nuvtest::OracleRun automatic = Regtool({"get", kProfiles, "ProfileOperateurAuto1"});
    EXPECT_EQ(automatic.exitCode, 0) << "remembered as an operator's profile";
  }
  // The name stored at offset 4 of a profile value.
  std::string ProfileName(const std::string& value) {
    const nuvtest::OracleRun run = Regtool({"get", kProfiles, value});
    if (run.exitCode != 0) return {};
    std::string name;
    std::istringstream bytes(run.out);
    std::string byte;
    for (int i = 0; std::getline(bytes, byte, ','); ++i) {
      if (i < 4) continue;
      const int c = std::stoi(byte, nullptr, 16);
      if (c == 0) break;
      name += static_cast<char>(c);
    }
    return name;
  }
};

TEST_F(ConnectionManagerCommandsX, TheToolbarsDeleteAndTheDeleteKeyLeaveAReadOnlyProfileAlone) {
  ASSERT_EQ(Regtool({"set", kSettings, "SkinInUse", "dword", "0"}).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(Start());
  // The user's own profile: the button asks whether to delete it (No, the
  // default button, keeps it). Not while the first status reading holds
  // the program busy: the button is greyed then.
  ASSERT_TRUE(WaitForTrace("Closing port")) << Trace();
  std::this_thread::sleep_for(500ms);
  Type(main_, "Sim");
  // Each status reading holds the program busy for a moment, the button
  // greyed: pressed again as a user would.
  const int before = VisibleWindows("");
  for (int attempt = 0; attempt < 10 && VisibleWindows("") <= before; ++attempt) {
    nuvtest::ClickAt(display(), main_, kDeleteButtonX, kToolbarY);
    for (int i = 0; i < 10 && VisibleWindows("") <= before; ++i) std::this_thread::sleep_for(100ms);
  }
  Shot("toolbar-delete-asks");
  ASSERT_GT(VisibleWindows(""), before) << "the toolbar's Delete asked nothing: not where the test clicks?";
  (void)nuvtest::Xdotool(display(), "key --delay 60 Return");
  for (int i = 0; i < 50 && VisibleWindows("") > before; ++i) std::this_thread::sleep_for(100ms);
  program_.reset();

  // Made read-only, as the operator database's profiles are.
  nuvtest::OracleRun record = Regtool({"get", kProfiles, "Profile1"});
  ASSERT_EQ(record.exitCode, 0) << record.err;
  std::string hex = record.out.substr(0, record.out.find('\n'));
  ASSERT_GT(hex.size(), 3u * 773);
  hex.replace(3 * 772, 2, "01");  // bReadOnly, at 772
  ASSERT_EQ(Regtool({"set", kProfiles, "Profile1", "hex", hex}).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitForTrace("Closing port")) << Trace();
  std::this_thread::sleep_for(500ms);
  Type(main_, "Sim");
  const int shown = VisibleWindows("");
  // Pressed as often as the writable profile needed, and the key too.
  for (int attempt = 0; attempt < 3 && VisibleWindows("") == shown; ++attempt) {
    Keys(main_, "Delete");
    nuvtest::ClickAt(display(), main_, kDeleteButtonX, kToolbarY);
    std::this_thread::sleep_for(1s);
  }
  Shot("read-only-not-deleted");
  EXPECT_EQ(VisibleWindows(""), shown) << "a delete question for a read-only profile";
  (void)nuvtest::Xdotool(display(), "key --delay 60 Return");  // should one have come
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(ProfileName("Profile1"), "Simulated GPRS");
  EXPECT_EQ(Regtool({"get", "HKCU\\Software\\NUV\\Platform\\PhoneBook\\Simulated GPRS", "Entry"}).exitCode, 0)
      << "its dial-up entry is kept";
  EXPECT_EQ(Trace().find("Saving 0 connections"), std::string::npos) << Trace();
}

// A desktop user outside the administrators, whose phone and SIM were
// recorded before: the first start imports that operator's connections.
TEST_F(ConnectionManagerCommandsX, AFirstStartWithAListedOperatorsSimMakesItsConnection) {
  std::string first;
  ASSERT_NO_FATAL_FAILURE(StartFirstTime(User::Plain, "1", &first));
  if (IsSkipped()) return;
  for (int i = 0; i < 100 && Setting("IsFirstLaunch") != "0"; ++i) std::this_thread::sleep_for(100ms);
  Shot("operator-profiles");
  ASSERT_EQ(Setting("IsFirstLaunch"), "0") << Trace();
  ExpectOperatorsConnectionIsTheDefault(first);
  EXPECT_EQ(VisibleWindows("."), 1) << "nothing but the main window: no question, no error";
}

// A desktop user in the administration group, on whose computer the
// program never ran: the first start looks for the phone (the add-device
// wizard, its automatic search), finds it on its port, and imports the
// connections of the SIM's operator, the first one the default.
TEST_F(ConnectionManagerCommandsX, AnAdministratorsFirstStartFindsThePhoneAndMakesItsOperatorsConnection) {
  std::string first;
  ASSERT_NO_FATAL_FAILURE(StartFirstTime(User::Administrator, "detect", &first));
  if (IsSkipped()) return;
  const std::string search = nuvtest::WaitForWindow(display(), "^Preparing automatic detection$", 20s);
  ASSERT_FALSE(search.empty()) << "the first start did not look for the phone\n" << Trace();
  Keys(search, "Return");  // Next: the automatic search
  const std::string found = nuvtest::WaitForWindow(display(), "^Device to be used$", 60s);
  Shot("administrator-first-start-found");
  ASSERT_FALSE(found.empty()) << Trace();
  Keys(found, "Return");  // Finish, with the phone found selected
  for (int i = 0; i < 150 && Setting("IsFirstLaunch") != "0"; ++i) std::this_thread::sleep_for(100ms);
  Shot("administrator-first-start");
  ASSERT_EQ(Setting("IsFirstLaunch"), "0") << Trace();
  EXPECT_EQ(Setting("IMSI"), "208011234567890") << "the detected SIM is recorded";
  ExpectOperatorsConnectionIsTheDefault(first);
}

}  // namespace
