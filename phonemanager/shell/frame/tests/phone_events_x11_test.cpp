// What the phone brings and what the program places on it, as a user at the
// real program meets it: Dravinsel started as its own process on an X
// server, the phone simulator behind a real pty, a second X client
// (xdotool) pressing the keys.
// - A new message announced with +CMTI and found by the background reading:
//   the event sound is played (a real WAVE file, through ALSA's own file
//   output, read back by Python's wave module), the question is asked, and
//   Yes shows the received messages.
// - The emergency-call mode (/View 10 on the connection manager's line):
//   the call window opens on the emergency number, dials it, and the
//   hang-up key ends the call; the window closes with it and the program
//   ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "phonemanager/access/connection/NUVLine.h"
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

constexpr const char* kLineKey = "Software\\NUV\\NUVGPRS\\Line";

class PhoneEventsX11Test : public x11test::RealProgramFixture {
 protected:
  void SetUp() override {
    SetUpWith({"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/ffmpeg", "/usr/bin/sox", "/usr/bin/python3"});
  }
  void PlugInPhone() {
    nuvtest::PhoneState state;
    state.identity.manufacturer = "Velmoran";
    state.identity.model = "VX-2";
    state.phoneBooks[0].size = 10;
    state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
    const std::uint16_t port = PlugIn(std::move(state));
    // The connection manager's record of the same line, as /RegLine names it.
    CNUVLine line;
    line.SetTypeAndName(nuvline::kTypeCom, "Phone on COM" + std::to_string(port));
    line.SetParameters(port, 115200);
    ASSERT_EQ(line.Save(plat::RegKey::Create(plat::HKeyCurrentUser, kLineKey).handle()), 0u);
    // A background reading every 3 s, so that the test need not wait the
    // default 50 s.
    (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings")
        .SetDword("BackInfoTimeout", 3000);
  }
  // The suite's new-message sound beside the program: 0.25 s of a tone,
  // 8000 Hz mono 16 bit (2000 frames).
  void InstallSound() {
    const fs::path install = dataRoot() / "install";
    fs::create_directories(install);
    const std::string command =
        "sox -n -r 8000 -c 1 -b 16 '" + (install / "newmail.wav").string() + "' synth 0.25 sine 1000 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // What the program plays is written by ALSA's own file output.
  void StartHeardProgram(const fs::path& heard, std::vector<std::string> arguments = {}) {
    StartProgram(std::move(arguments), {{"NUV_WAVE_DEVICE", "file:FILE=" + heard.string() + ",FORMAT=wav"}});
  }
  // A visible window other than `main` (a message box), waiting at most `bound`.
  std::string WaitForOtherWindow(const std::string& main, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    do {
      std::istringstream found(desktop_->Xdotool("search --onlyvisible --name '.'"));
      for (std::string id; std::getline(found, id);) {
        if (!id.empty() && id != main && !desktop_->WindowName(id).empty()) return id;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return {};
  }
};

TEST_F(PhoneEventsX11Test, AnAnnouncedMessagePlaysTheSoundAsksAndYesShowsIt) {
  ASSERT_NO_FATAL_FAILURE(PlugInPhone());
  ASSERT_NO_FATAL_FAILURE(InstallSound());
  const fs::path heard = dataRoot() / "heard.wav";
  StartHeardProgram(heard);
  ASSERT_TRUE(line_.WaitFor("AT+CPBR=")) << "the phone book was not read:\n" << line_.Host();
  const std::string main = desktop_->WaitForWindow("Mine");
  ASSERT_FALSE(main.empty());
  // The first reading after the connection (nothing new in it).
  ASSERT_TRUE(line_.WaitFor("AT+CBC")) << line_.Host();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // The user looks at the received messages, then goes back to the
  // address book (the tabs at their places on the window).
  desktop_->Click(main, 205, 84);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  desktop_->Click(main, 65, 84);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  nuvtest::SmsMessage sms;
  sms.smsc = "+491710760000";
  sms.address = "+4917099887";
  sms.text = "Dinner at eight?";
  const std::optional<int> index = phone_->IncomingMessage(sms);
  ASSERT_TRUE(index.has_value());
  phone_->Unsolicited("+CMTI: \"SM\"," + std::to_string(*index));

  const std::string box = WaitForOtherWindow(main, std::chrono::seconds(60));
  ASSERT_FALSE(box.empty()) << "no question came; the trace:\n" << x11test::ProgramTraceOf(dataRoot());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Shot("new_message_question");
  const std::string trace = x11test::ProgramTraceOf(dataRoot());
  EXPECT_NE(trace.find("event sound MailBeep played"), std::string::npos) << trace;

  // What was heard: the whole sound, as Python's wave module reads it.
  const std::string check = "/usr/bin/python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                            "sys.exit(0 if (w.getframerate(), w.getnchannels(), w.getnframes()) == (8000, 1, 2000) else 1)\" '" +
                            heard.string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0) << "the sound file ALSA wrote is not the event's sound";

  // Yes: the received messages with the new one in front.
  desktop_->Keys(box, "alt+y");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Shot("new_message_shown");
  EXPECT_TRUE(WaitForOtherWindow(main, std::chrono::seconds(1)).empty()) << "the question is still open";
  const std::string after = x11test::ProgramTraceOf(dataRoot());
  EXPECT_NE(after.find("Tab 1 shown"), std::string::npos) << "the received messages were not shown:\n" << after;
}

TEST_F(PhoneEventsX11Test, TheEmergencyModeCallsInTheCallWindowAndItsHangUpKeyEndsTheCall) {
  ASSERT_NO_FATAL_FAILURE(PlugInPhone());
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings").SetString("EmergencyCall", "112");
  StartHeardProgram(dataRoot() / "heard.wav", {"/View", "10", "/RegLine", std::string("HKEY_CURRENT_USER\\") + kLineKey});
  const std::string window = desktop_->WaitForWindow("^Make a voice call$");
  ASSERT_FALSE(window.empty()) << "no call window; the line:\n" << line_.Host();
  ASSERT_TRUE(line_.WaitFor("ATD112;")) << "the emergency number was not dialled:\n" << line_.Host();
  const auto calls = [this] { return phone_->WithState([](nuvtest::PhoneState& s) { return s.calls; }); };
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].number, "112");
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the window follows the call once a second
  Shot("emergency_call_window");
  EXPECT_TRUE(program_.Running()) << "the program waits for the call";

  // The hang-up key, where the window shows it.
  desktop_->Click(window, 184, 263);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!calls().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(calls().empty()) << "the hang-up key did not end the call:\n" << line_.Host();
  // The window that placed the call closes with it, and the emergency mode
  // ends the program.
  const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (program_.Running() && std::chrono::steady_clock::now() < gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(program_.Running()) << "the program did not end after the emergency call\n" << x11test::ProgramTraceOf(dataRoot());
}

}  // namespace
}  // namespace dravinsel
