// The real program on a phone whose SIM asks for its PIN, as a user meets
// it: Dravinsel started as its own process on an X server of the test's
// own, the phone simulator behind a real pty, and a second X client
// (xdotool) typing into the program's windows. A wrong PIN is told with the
// tries left and asked again; the right one connects and the phone book is
// read; a code kept with "Keep the code" is entered at the next start
// without asking. The operator choice lists what the phone found and
// selects the one chosen on the line; a list the phone refuses is told
// without a choice.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "phonemanager/shell/frame/tests/DravinselProgram.h"
#include "phonemanager/shell/frame/tests/RealPhoneFixture.h"
#include "phonemanager/shell/frame/tests/X11Desktop.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "testing/DataRootFixture.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

class SimCodesX11Test : public x11test::RealProgramFixture {
 protected:
  // The phone on its pty, and the profile's device record on its port. A
  // locked SIM asks PIN 1234 with two tries left.
  void PlugInPhone(bool lockedSim) {
    nuvtest::PhoneState state;
    state.identity.manufacturer = "Velmoran";
    state.identity.model = "VX-2";
    state.sim.pin = "1234";
    if (lockedSim) {
      state.sim.state = nuvtest::SimState::PinNeeded;
      state.sim.pinAttempts = 2;
      state.sim.pinLock = true;
    }
    state.phoneBooks[0].size = 10;
    state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
    state.phoneBooks[0].entries[2] = {"+4930111222", "Bruno"};
    (void)PlugIn(std::move(state));
  }
  // The SIM asks for its PIN again, as after the phone was switched off.
  void PowerCycleSim() {
    phone_->WithState([](nuvtest::PhoneState& s) { s.sim.state = nuvtest::SimState::PinNeeded; });
  }
};

constexpr const char* kPinDialog = "^Enter the PIN code for SIM card$";
// The program's message boxes carry its name alone.
constexpr const char* kMessageBox = "^NUV Phone Manager$";

TEST_F(SimCodesX11Test, WrongPinIsToldWithTheTriesLeftTheRightOneConnectsAndAKeptOneIsNotAskedAgain) {
  ASSERT_NO_FATAL_FAILURE(PlugInPhone(true));
  StartProgram();
  std::string dialog = desktop_->WaitForWindow(kPinDialog);
  ASSERT_FALSE(dialog.empty()) << "the PIN dialog did not appear; the line:\n" << line_.Host();
  Shot("sim_pin_dialog");

  desktop_->Type(dialog, "9999");
  desktop_->Keys(dialog, "Return");
  ASSERT_TRUE(line_.WaitFor("AT+CPIN=\"9999\"")) << line_.Host();
  // The refusal's message box (its text is no window name: the line shows
  // the tries were asked, the screenshot what the user reads).
  ASSERT_TRUE(line_.WaitFor("AT+CPINR=\"SIM PIN\"")) << line_.Host();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Shot("sim_pin_wrong");
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.sim.pinAttempts; }), 1);
  // OK on the message; the dialog comes again and takes the right code,
  // kept for the next start.
  (void)desktop_->Xdotool("key --delay 60 Return");
  dialog = desktop_->WaitForWindow(kPinDialog);
  ASSERT_FALSE(dialog.empty()) << "the PIN was not asked again";
  desktop_->Type(dialog, "1234");
  desktop_->Keys(dialog, "Tab space Return");
  ASSERT_TRUE(line_.WaitFor("AT+CPIN=\"1234\"")) << line_.Host();
  ASSERT_TRUE(line_.WaitFor("AT+CPBR=")) << "the phone book was not read:\n" << line_.Host();
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.sim.state; }), nuvtest::SimState::Ready);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Shot("sim_pin_connected");
  program_.Stop();

  // The next start: the kept code goes to the phone and nothing is asked.
  PowerCycleSim();
  line_.Clear();
  StartProgram();
  ASSERT_TRUE(line_.WaitFor("AT+CPIN=\"1234\"")) << line_.Host();
  ASSERT_TRUE(line_.WaitFor("AT+CPBR=")) << line_.Host();
  EXPECT_TRUE(desktop_->NoWindow(kPinDialog));
  Shot("sim_pin_kept");
}

// A PIN dialog given up leaves the program ready for a retry: Synchronize
// connects again and asks once more.
TEST_F(SimCodesX11Test, ACancelledPinLeavesSynchronizeUsableForARetry) {
  ASSERT_NO_FATAL_FAILURE(PlugInPhone(true));
  StartProgram();
  std::string dialog = desktop_->WaitForWindow(kPinDialog);
  ASSERT_FALSE(dialog.empty()) << line_.Host();
  desktop_->Keys(dialog, "Escape");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Shot("sim_pin_cancelled");
  (void)desktop_->Xdotool("key --delay 60 Return");  // OK on "not connected"
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string main = desktop_->WaitForWindow("Mine");
  ASSERT_FALSE(main.empty());
  line_.Clear();
  desktop_->Keys(main, "alt+f s");
  dialog = desktop_->WaitForWindow(kPinDialog, std::chrono::seconds(20));
  Shot("sim_pin_retry");
  ASSERT_FALSE(dialog.empty()) << "Synchronize did not connect again:\n" << line_.Host();
  desktop_->Type(dialog, "1234");
  desktop_->Keys(dialog, "Return");
  EXPECT_TRUE(line_.WaitFor("AT+CPBR=")) << line_.Host();
}

// Tools > Lock codes with a code the phone refuses, then Tools > Operator
// selection: the refusal leaves the main window usable (its menu opens the
// operator choice), the choice lists the phone's operators and the one
// chosen is selected on the line.
TEST_F(SimCodesX11Test, RefusedLockCodeLeavesTheWindowUsableAndTheOperatorChosenIsSelected) {
  ASSERT_NO_FATAL_FAILURE(PlugInPhone(false));
  StartProgram();
  ASSERT_TRUE(line_.WaitFor("AT+CPBR=")) << line_.Host();
  const std::string main = desktop_->WaitForWindow("Mine");
  ASSERT_FALSE(main.empty());
  std::this_thread::sleep_for(std::chrono::seconds(1));

  line_.Clear();
  desktop_->Keys(main, "alt+t l Return");
  const std::string lock = desktop_->WaitForWindow("^Lock the PIN code for SIM card$");
  ASSERT_FALSE(lock.empty()) << "Tools > Lock codes did not open";
  desktop_->Type(lock, "9999");
  desktop_->Keys(lock, "Return");
  ASSERT_TRUE(line_.WaitFor("AT+CLCK=\"SC\",1,\"9999\"")) << line_.Host();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Shot("lock_code_refused");
  (void)desktop_->Xdotool("key --delay 60 Return");  // OK on "Wrong password"
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  desktop_->Keys(main, "alt+t p");
  const std::string choice = desktop_->WaitForWindow("^Active operator selection$");
  ASSERT_FALSE(choice.empty()) << "the window is not usable, or the operator choice did not open:\n" << line_.Host();
  EXPECT_NE(line_.Host().find("AT+COPS=?"), std::string::npos);
  Shot("operator_dialog");
  // Manual selection, the first row (sorted by name: Orvant), Select: at
  // their places in the dialog's template.
  desktop_->Click(choice, 230, 56);
  desktop_->Click(choice, 60, 114);
  desktop_->Click(choice, 287, 259);
  ASSERT_TRUE(line_.WaitFor("AT+COPS=1,2,\"26202\"")) << line_.Host();
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) {
    for (const auto& op : s.network.operators) {
      if (op.status == 2) return op.numeric;
    }
    return std::string();
  }),
            "26202");

  // The radio switched off, the phone refuses the operator list: that is
  // told at once, and no operator choice opens with nothing to choose.
  phone_->WithState([](nuvtest::PhoneState& s) { s.network.functionality = 0; });
  line_.Clear();
  desktop_->Keys(main, "alt+t p");
  ASSERT_TRUE(line_.WaitFor("AT+COPS=?")) << line_.Host();
  const std::string box = desktop_->WaitForWindow(kMessageBox, std::chrono::seconds(20));
  ASSERT_FALSE(box.empty()) << "the failure was not told";
  Shot("operator_list_refused");
  EXPECT_TRUE(desktop_->NoWindow("^Active operator selection$")) << "an operator choice opened";
  desktop_->Keys(box, "Return");
  for (int i = 0; i < 50 && !desktop_->NoWindow(kMessageBox); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(desktop_->NoWindow(kMessageBox));
  EXPECT_TRUE(desktop_->NoWindow("^Active operator selection$")) << "the choice opened after the failure";
}

}  // namespace
}  // namespace dravinsel
