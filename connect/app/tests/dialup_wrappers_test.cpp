// The application's dial-up wrappers bound to the platform's dial-up
// provider by name, as the program binds it: the entries the profiles get,
// the modem's user init string across restarts and failed restores, the
// connection lookup, a hang-up the line survives, the statistics of a link
// carrying TCP against its interface's own counters, and the quiet failures
// without a provider.
#include <gtest/gtest.h>
#include <QApplication>
#include <QWidget>

#include <sys/mount.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/clock/Clock.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/Locations.h"
#include "platform/ras/RasConnections.h"
#include "platform/ras/RasErrors.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/tapi/TapiProvider.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/Window.h"
#include "testing/NetNamespace.h"
#include "testing/OracleProcess.h"
#include "testing/SuiteModem.h"
#include "testing/TraceCapture.h"
#include "testing/TrustedDataRoot.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/phonesim/PppNetwork.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

// A top-level window of the program that notes, at WM_USER, whether it
// takes input then.
class WaitWatchWindow : public plat::ui::Window {
 public:
  // The widget is a member and not owned by the window class, so it is attached here and
  // registered by hand. The registration is how the active Qt widget leads back to this object;
  // the destructor withdraws it while the widget still exists.
  WaitWatchWindow() {
    widget_.resize(200, 100);
    Attach(&widget_);
    plat::ui::SetWindowForWidget(&widget_, this);
  }
  ~WaitWatchWindow() override { plat::ui::SetWindowForWidget(&widget_, nullptr); }
  bool Create() { return GetSafeHwnd() != plat::WindowHandle{}; }
  // Stays -1 until WM_USER arrives, so a wait that dispatched no messages at all is told apart
  // from one that left the window enabled.
  int enabledDuringWait = -1;
  plat::LResult WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) override {
    if (message == plat::WM_USER) {
      enabledDuringWait = IsWindowEnabled() ? 1 : 0;
      return 0;
    }
    return Window::WindowProc(message, wParam, lParam);
  }

 private:
  QWidget widget_;
};

// The driver key of the first modem under Windows' device class for modems. The dial-up init
// string of that modem is its value UserInit, which the tests below save, replace and restore.
constexpr const char* kDialUpModemKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000";

// The system version is one value for the whole process. Restoring it in a destructor also covers
// an ASSERT that leaves a test early, which would otherwise carry a foreign version into the tests
// that follow.
class SystemVersionScope {
 public:
  explicit SystemVersionScope(const plat::SystemVersion& version) : saved_(plat::SystemVersion::Current()) {
    plat::SystemVersion::SetCurrent(version);
  }
  ~SystemVersionScope() { plat::SystemVersion::SetCurrent(saved_); }

 private:
  plat::SystemVersion saved_;
};

// Code loads only from folders nobody else can change (not /tmp): the data
// root lies in the build tree, beside the built provider.
class DialUpWrappersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.emplace(fs::path(RASAPI32_PROVIDER).parent_path(), "nuvtest-dialup");
    if (!root_->trusted()) GTEST_FAIL() << "the build folder is not a trusted place for code: " << root_->why();
    // The backend is changed only after the folder has been accepted, and from then on the
    // machine-wide keys these tests write exist in memory alone. TearDown relies on this order.
    savedBackend_ = plat::SelectedRegistryBackend();
    plat::SelectRegistryBackend(plat::RegistryBackend::Memory);
    trace_.emplace(root_->root());
  }
  void TearDown() override {
    // The trace was opened on the data root, so it goes before the root does.
    trace_.reset();
    // After a SetUp that failed on the folder, savedBackend_ was not filled in, so it must not be
    // selected. The trusted check repeats the condition under which SetUp saved it.
    if (root_ && root_->trusted()) plat::SelectRegistryBackend(savedBackend_);
    root_.reset();
  }
  // Puts the built provider under the name the application loads. It has to run before an app
  // object first asks for dial-up, because an app remembers a failed load.
  void ProvideDialUp() { root_->Provide(RASAPI32_PROVIDER, "Rasapi32.so"); }
  // The current line: the phone on COM `port` at `speed`.
  static void StoreComLine(CNUVGPRSApp& app, std::uint32_t port, std::uint32_t speed) {
    app.GetLine().SetTypeAndName(4, "Phone");
    app.GetLine().SetComDevice(port, speed);
  }
  CLogClient* log() const { return trace_->client(); }

  std::optional<nuvtest::TrustedDataRoot> root_;
  plat::RegistryBackend savedBackend_{};
  std::optional<nuvtest::TraceCapture> trace_;
};

TEST_F(DialUpWrappersTest, WithoutTheProviderEveryWrapperFailsQuietly) {
  CNUVGPRSApp app(log());
  // This first question is the load attempt, and it fails because nothing has been provided yet.
  // The provider put in place just below comes too late for this app object.
  EXPECT_FALSE(app.IsRASAvailable());
  ProvideDialUp();
  EXPECT_FALSE(app.IsRASAvailable()) << "no second attempt after a failed load";
  std::uint32_t code = 0;
  EXPECT_FALSE(app.RASEntryExists("Any", &code));
  // Code 120 stands for the missing provider in both wrappers that report one: here through the
  // out parameter, and in GetRASConnectStatus as the status itself.
  EXPECT_EQ(code, 120u);
  // The handle is a made-up value. It can be passed because without a provider there is nobody to
  // look it up.
  EXPECT_EQ(app.GetRASConnectStatus(reinterpret_cast<plat::ras::HRASCONN>(1)), 120u);
  RasEntryBuffer buffer{};
  EXPECT_FALSE(app.GetRASConnection("Any", buffer, nullptr));
  EXPECT_FALSE(app.CreateRASConnection(0, "Any"));
  app.CloseRASConnection(nullptr);
  RasStatisticsBlock block{};
  EXPECT_FALSE(app.RASGetConnectionStatistics(nullptr, block));
}

// The texts that tell what to do (a user outside the link helper's group,
// a closed tunnel device) are longer than the usual buffer: read whole.
TEST_F(DialUpWrappersTest, ADialErrorsTextIsReadWhole) {
  ProvideDialUp();
  CNUVGPRSApp app(log());
  // Code 678 has an ordinary text, while the other two explain what the user can do. Comparing
  // with the provider's own text shows a cut anywhere, not just at the end of a buffer.
  for (const std::uint32_t code : {678u, plat::ras::raserr::LinkHelperMissing, plat::ras::raserr::LinkDeviceClosed}) {
    SCOPED_TRACE(code);
    const std::optional<std::string> text = app.RasErrorText(code);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, plat::ras::ErrorText(code).value_or(""));
  }
  // Makes sure that the case really tests something: a text of more than 255 characters does not
  // fit a 256-byte buffer with its closing zero.
  EXPECT_GT(app.RasErrorText(plat::ras::raserr::LinkHelperMissing)->size(), 255u);
}

TEST_F(DialUpWrappersTest, EachKindGetsItsEntry) {
  ProvideDialUp();
  // The kind chooses the number, "*99***1#" for 0 and "0" for 1. The options depend on the system
  // as well: for kind 1 they are 0x318 on XP and 0x218 on Windows 98, which differ by 0x100 alone.
  // The second option word is expected on XP and is 0 on both older systems.
  struct Case {
    plat::SystemVersion version;
    std::uint32_t kind;
    const char* number;
    std::uint32_t options;
    std::uint32_t options2;
  } const cases[] = {
      {plat::SystemVersion::WindowsXp(), 0, "*99***1#", 0x110, 0xA4},
      {plat::SystemVersion::WindowsXp(), 1, "0", 0x318, 0xA4},
      {plat::SystemVersion{true, 5, 0}, 0, "*99***1#", 0x110, 0},
      {plat::SystemVersion::Windows98(), 1, "0", 0x218, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Set before the app object is made, because the size and the options of its entries follow
    // the version. It is declared first, so it also outlives the app.
    const SystemVersionScope version(c.version);
    CNUVGPRSApp app(log());
    StoreComLine(app, 9, 115200);
    ASSERT_TRUE(app.CreateRASConnection(c.kind, "Office"));
    RasEntryBuffer buffer{};
    std::uint32_t size = 0;
    // Written as "Office" and asked for as "office", then as "OFFICE" below: entry names are
    // matched without regard to case.
    ASSERT_TRUE(app.GetRASConnection("office", buffer, &size));
    EXPECT_EQ(size, app.RasEntrySize());
    EXPECT_STREQ(buffer.entry.szLocalPhoneNumber, c.number);
    EXPECT_STREQ(buffer.entry.szDeviceType, "modem");
    // The name carries the line's speed, so the same phone at another speed gets another device
    // name, as "Mobile 57600" in the next test.
    EXPECT_STREQ(buffer.entry.szDeviceName, "Mobile 115200");
    EXPECT_EQ(buffer.entry.dwfOptions, c.options);
    EXPECT_EQ(buffer.entry.dwfNetProtocols, 4u);
    EXPECT_EQ(buffer.entry.dwFramingProtocol, 1u);
    // Read through the platform directly, so this checks what the phone book holds and not what
    // the app's wrapper makes of it.
    const std::optional<plat::ras::RASENTRYA> stored = plat::ras::ReadEntry("Office");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->dwfOptions2, c.options2);
    std::uint32_t code = 0;
    EXPECT_TRUE(app.RASEntryExists("OFFICE", &code));
    // The result and the code say the same thing twice: 183 goes with a name that is taken, 0 with
    // one that is free.
    EXPECT_EQ(code, 183u);
    EXPECT_FALSE(app.RASEntryExists("Home", &code));
    EXPECT_EQ(code, 0u);
    // The next case creates the same name again and must not find this one's entry and options.
    ASSERT_TRUE(app.DeleteRASConnection("Office"));
  }
}

TEST_F(DialUpWrappersTest, AWriteOverTheEntryKeepsWhatItDoesNotChange) {
  ProvideDialUp();
  CNUVGPRSApp app(log());
  StoreComLine(app, 9, 57600);
  ASSERT_TRUE(app.CreateRASConnection(0, "Office"));
  DialUpEntry entry;
  ASSERT_TRUE(app.DialUpPhoneBook().GetEntry("Office", entry));
  EXPECT_EQ(entry.values.phoneNumber, "*99***1#");
  // The one field that is changed. The write below goes over the whole entry, so whatever the app
  // does not carry across from the stored one would be lost.
  entry.values.dns = {10, 0, 0, 53};
  ASSERT_TRUE(app.DialUpPhoneBook().SetEntry("Office", entry));
  RasEntryBuffer buffer{};
  std::uint32_t size = 0;
  ASSERT_TRUE(app.GetRASConnection("Office", buffer, &size));
  EXPECT_EQ(buffer.entry.ipaddrDns.a, 10);
  EXPECT_EQ(buffer.entry.ipaddrDns.d, 53);
  EXPECT_STREQ(buffer.entry.szDeviceName, "Mobile 57600");
  // The mask covers two bits, 0x80 and 0x20, and comparing with 0xA0 demands both. A plain test
  // for non-zero would accept either one.
  EXPECT_EQ(plat::ras::ReadEntry("Office")->dwfOptions2 & 0xA0u, 0xA0u) << "every write adds Internet and global settings";
  ASSERT_TRUE(app.RenameRASConnection("Office", "Work"));
  EXPECT_FALSE(app.GetRASConnection("Office", buffer, &size));
  // A name the phone book refuses changes nothing.
  EXPECT_FALSE(app.CreateRASConnection(0, "Bad\nname"));
  // Checks two things at once: the rename left no copy under the old name, and the refused name
  // left no half-made entry.
  EXPECT_EQ(plat::ras::EntryNames(), std::vector<std::string>{"Work"});
}

// The three blocks are one story, and the registry carries it from each to the next. Every block
// makes new app objects, so nothing can come from memory: what is still to be restored has to be
// found in the user's settings.
TEST_F(DialUpWrappersTest, TheUserInitStringSurvivesRestartsAndFailedRestores) {
  {
    auto modem = plat::RegKey::Create(plat::HKeyLocalMachine, kDialUpModemKey);
    (void)modem.SetString("UserInit", "&C1&D2");
  }
  {
    CNUVGPRSApp app(log());
    ASSERT_TRUE(app.SaveUserInitString(kDialUpModemKey));
    ASSERT_TRUE(app.SetUserInitString(kDialUpModemKey, "+CGDCONT=1,\"IP\",\"internet\""));
    // The program ends before it restores (a crash): the next dial's save
    // must not put the replacement in place of the user's string.
    CNUVGPRSApp again(log());
    // False means that a string is already waiting to be put back. Saving now would read the
    // replacement from the modem's key and lose "&C1&D2" for good.
    EXPECT_FALSE(again.SaveUserInitString(kDialUpModemKey));
  }
  // A restore whose write fails keeps the saved string for the next start.
  {
    auto root = plat::RegKey::Open(plat::HKeyLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Class", plat::regaccess::AllAccess);
    // With the modem's key gone the restore has nowhere to write. The saved string lives under the
    // current user and is untouched by this.
    ASSERT_EQ(root.DeleteSubTree("{4D36E96D-E325-11CE-BFC1-08002BE10318}"), 0u);
    CNUVGPRSApp app(log());
    // The trace already has lines from the first block, so only those after this index are
    // searched.
    const std::size_t earlier = trace_->Lines().size();
    app.RestoreUserInitString();
    EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings").GetString("UserInitString"),
              "&C1&D2");
    // The failure first, then the restore told as a warning.
    std::string told;
    const std::vector<std::string> lines = trace_->Lines();
    for (std::size_t i = earlier; i < lines.size(); ++i) told += lines[i] + "\n";
    const std::size_t failure = told.find("E2 Error method CNUVGPRSApp::RestoreUserInitString");
    ASSERT_NE(failure, std::string::npos) << told;
    // The search starts at the failure's position, so the warning has to come after it. A warning
    // that came first would not be found.
    EXPECT_NE(told.find("W2 Restoring key", failure), std::string::npos) << told;
    EXPECT_EQ(told.find("T2 Restoring key"), std::string::npos) << told;
  }
  {
    // The modem is back and still has the replacement in its key, as it would after the crash. The
    // restore now has both the saved string and a place to write it.
    auto modem = plat::RegKey::Create(plat::HKeyLocalMachine, kDialUpModemKey);
    (void)modem.SetString("UserInit", "+CGDCONT=1,\"IP\",\"internet\"");
    CNUVGPRSApp app(log());
    // The failed restore has already left a warning in the trace, so the count is compared with
    // this one and not with zero.
    const std::size_t warnings = trace_->Count("W2 Restoring key");
    app.RestoreUserInitString();
    EXPECT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, kDialUpModemKey).GetString("UserInit"), "&C1&D2");
    EXPECT_EQ(trace_->Count("T2 Restoring key"), 1u) << trace_->All();
    EXPECT_EQ(trace_->Count("W2 Restoring key"), warnings);
    EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings").GetString("UserInitString"),
              "");
    // Emptying the saved string is what lets the next save go through. Were it kept after a
    // restore that worked, the user could not change the init string any more without getting the
    // old one back.
    EXPECT_TRUE(app.SaveUserInitString(kDialUpModemKey)) << "nothing pending any more";
  }
}

// Most modems have no init string of their own: the replacement a dial
// wrote must still be taken back, or every later dial by any user sends
// the access point's commands.
TEST_F(DialUpWrappersTest, AModemWithoutAnInitStringOfItsOwnGetsItsEmptyStringBack) {
  const std::string replacement = "+CGDCONT=1,\"IP\",\"internet\"";
  // A missing value, an empty one and one of blanks are three ways for a modem to have no commands
  // of its own. All three have to come back as an empty string.
  struct Case {
    const char* name;
    std::optional<std::string> original;  // nullopt: no value at all
  } const cases[] = {{"no value", std::nullopt}, {"empty", std::string()}, {"blanks", std::string("   ")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto modem = plat::RegKey::Create(plat::HKeyLocalMachine, kDialUpModemKey);
      (void)modem.DeleteValue("UserInit");
      // The value is deleted first in each round, so that the missing case really has none and not
      // the one left by the round before.
      if (c.original) (void)modem.SetString("UserInit", *c.original);
    }
    CNUVGPRSApp app(log());
    ASSERT_TRUE(app.SaveUserInitString(kDialUpModemKey));
    ASSERT_TRUE(app.SetUserInitString(kDialUpModemKey, replacement));
    CNUVGPRSApp again(log());
    // The saved string is empty here, so its text cannot show that a restore is due. That has to
    // be known in some other way, or this save would take the replacement for the user's own
    // string.
    EXPECT_FALSE(again.SaveUserInitString(kDialUpModemKey)) << "the saved string is still to be put back";
    again.RestoreUserInitString();
    // The three blanks come back as an empty string too, so this restore is not a copy to the
    // letter.
    EXPECT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, kDialUpModemKey).GetString("UserInit"), "");
    EXPECT_TRUE(again.SaveUserInitString(kDialUpModemKey)) << "nothing pending after the restore";
    // The save just above made a restore due again. Without this call the next round's first save
    // would be refused.
    again.RestoreUserInitString();
  }
}

TEST_F(DialUpWrappersTest, Windows2000KeepsTheContextDefinitionOfALongInitString) {
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, kDialUpModemKey);
  const SystemVersionScope version(plat::SystemVersion{true, 5, 0});
  // The limit is 40 characters. Forty are written unchanged. The second text has 46, so only the
  // part before the semicolon is kept, 26 characters that define the context. The third has 41 and
  // no such part, so an empty string is written and not a cut one.
  struct Case {
    std::string text;
    std::string written;
  } const cases[] = {
      {std::string(40, 'A'), std::string(40, 'A')},
      {"+CGDCONT=1,\"IP\",\"internet\";+CGQREQ=1,0,0,3,0,0", "+CGDCONT=1,\"IP\",\"internet\""},
      {std::string(41, 'A'), ""},
  };
  CNUVGPRSApp app(log());
  for (const Case& c : cases) {
    ASSERT_TRUE(app.SetUserInitString(kDialUpModemKey, c.text));
    EXPECT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, kDialUpModemKey).GetString("UserInit"), c.written);
  }
}

TEST_F(DialUpWrappersTest, ASuiteModemsConnectionIsFoundAndHungUp) {
  ProvideDialUp();
  // The answer, the connection and the 8 s of the hang-up pass on virtual time, so the durations
  // checked below do not depend on the speed of the machine.
  nuvtest::VirtualTimeScope virtualTime;
  nuvtest::PhoneSim phone;
  nuvtest::PhonePty pty(phone);
  // Registers the pseudo terminal as a modem with this driver key and returns its COM number, with
  // 0 for a failure. The app's line is then stored with the same number, which ties the entry to
  // this modem.
  const std::uint16_t com = nuvtest::DeclareSuiteModem(pty.slavePath(), kDialUpModemKey, "+CGDCONT=1,\"IP\",\"internet\"");
  ASSERT_NE(com, 0u);
  CNUVGPRSApp app(log());
  StoreComLine(app, com, 57600);
  ASSERT_TRUE(app.CreateRASConnection(0, "Simulated GPRS"));
  // Dialled past the application on purpose: IsRASConnected has to recognise the connection by its
  // modem, without having started it.
  const plat::ras::HRASCONN connection = nuvtest::DialConnected("Simulated GPRS");
  ASSERT_NE(connection, nullptr);
  ASSERT_EQ(app.GetRASConnectStatus(connection), plat::ras::RASCS_Connected);

  std::string name;
  plat::ras::HRASCONN found = nullptr;
  EXPECT_TRUE(app.IsRASConnected(&name, &found, nullptr)) << "a connection on a suite modem";
  EXPECT_EQ(name, "Simulated GPRS");
  EXPECT_EQ(found, connection);
  RasStatisticsBlock block{};
  EXPECT_TRUE(app.RASGetConnectionStatistics(connection, block));
  EXPECT_EQ(block.source, 1u);
  EXPECT_EQ(block.stats.dwSize, 60u);
  // The line was stored with 57600, so this figure shows that the speed comes from the modem's
  // port and not from the app's settings.
  EXPECT_EQ(block.stats.dwBps, 115200u) << "the port speed of a modem without a DCB of its own";
  EXPECT_FALSE(app.RASGetConnectionStatistics(nullptr, block));

  // A line that stays up after the hang-up: the wait gives up after 8 s,
  // the window the user was in held still meanwhile.
  plat::ras::SetDialTimings(plat::ras::DialTimings{.answerMs = 3000, .connectMs = 60000, .hangUpLingerMs = 8500});
  // HangUpAndWait works on the current connection. The linger of 8500 ms set just above is longer
  // than the wait of 8 s, so the wait runs out with the line still there.
  app.SetCurrentConnection(connection);
  (void)plat::ui::EnsureQtApplication();
  WaitWatchWindow active;
  ASSERT_TRUE(active.Create());
  active.widget()->show();
  active.widget()->activateWindow();
  // Activation arrives as an event from the window system, so it is waited for, in at most 200
  // rounds. HangUpAndWait gets no window below and uses the active one, so this one has to be
  // active by then.
  for (int i = 0; i < 200 && QApplication::activeWindow() != active.widget(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(QApplication::activeWindow(), active.widget());
  // Posted and not sent, so it stays in the queue until the wait pumps messages. That is how the
  // window's state is sampled in the middle of HangUpAndWait, which returns only afterwards.
  ASSERT_TRUE(active.PostMessage(plat::WM_USER, 0, 0));
  const std::uint64_t before = plat::TickCount64();
  app.HangUpAndWait(nullptr);
  const std::uint64_t waited = plat::TickCount64() - before;
  EXPECT_EQ(active.enabledDuringWait, 0) << "disabled while the line goes";
  EXPECT_TRUE(active.IsWindowEnabled()) << "enabled again after the wait";
  // The app lets go of the connection even though the line has outlasted the wait.
  EXPECT_EQ(app.GetCurrentConnection(), nullptr);
  EXPECT_GE(waited, 8000u);
  // Status 6 is what the wrapper gives once the connection is gone. About 500 ms of the linger are
  // left here; the loop below waits for the rest and stops at 20 s, so that a line that stays
  // cannot hang the test.
  EXPECT_NE(app.GetRASConnectStatus(connection), 6u) << "still there after the wait";
  while (app.GetRASConnectStatus(connection) != 6u && plat::TickCount64() < before + 20000) plat::Sleep(20);
  EXPECT_EQ(app.GetRASConnectStatus(connection), 6u);
  EXPECT_FALSE(app.IsRASConnected(&name, &found, nullptr));
  // The timings apply to the whole process, so the defaults are put back for the tests that
  // follow.
  plat::ras::SetDialTimings(plat::ras::DialTimings{});
}

TEST_F(DialUpWrappersTest, TheStatisticsOfALinkCarryingTcpAreItsInterfacesCounters) {
  if (::access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "no TUN driver here (/dev/net/tun)";
  std::string why;
  // Two networks are needed: one for the program's side of the link, one for the far side behind
  // the phone. The second is tried only if the first could be made, so the reason for skipping is
  // that of the first failure.
  const std::unique_ptr<nuvtest::NetNamespace> host = nuvtest::NetNamespace::Create(&why);
  const std::unique_ptr<nuvtest::NetNamespace> net = host ? nuvtest::NetNamespace::Create(&why) : nullptr;
  if (!net) GTEST_SKIP() << why;
  ProvideDialUp();
  // Turns on a real network interface for the link, without which there would be no counters to
  // compare. It has to be set before the dial.
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Platform\\Ras").SetDword("LinkInterface", 1),
            plat::err::Success);
  nuvtest::PhoneSim phone;
  auto network = std::make_shared<nuvtest::PppNetwork>();
  // The far side is attached to its own network before the test enters the other one. TCP traffic
  // can then cross the link only by way of the simulated phone.
  ASSERT_TRUE(network->AttachInterfaceIn(*net, &why)) << why;
  phone.SetDataCallPeer(network);
  nuvtest::PhonePty pty(phone);
  const std::uint16_t com = nuvtest::DeclareSuiteModem(pty.slavePath(), kDialUpModemKey, "+CGDCONT=1,\"IP\",\"internet\"");
  ASSERT_NE(com, 0u);
  CNUVGPRSApp app(log());
  StoreComLine(app, com, 57600);
  ASSERT_TRUE(app.CreateRASConnection(0, "Simulated GPRS"));

  // The dial (and so the link's interface) in the test's own network, which
  // has a default route of its own, and with a resolver file of its own:
  // the entry uses the remote network's gateway, so the link takes the
  // default route's place until the hang-up gives it back.
  const nuvtest::NetNamespace::Entered inside(*host);
  ASSERT_TRUE(inside.ok());
  const nuvtest::PrivateResolvConf resolver("nameserver 192.0.2.53\n");
  if (!resolver.ok()) GTEST_SKIP() << resolver.why();
  // A resolver file the link may not change: the program learns why its
  // name servers went nowhere, to tell the user.
  ASSERT_EQ(::mount(nullptr, "/etc/resolv.conf", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  // The route through the loopback device leads nowhere useful. It is there so that the link has a
  // default route to replace and the hang-up one to give back.
  ASSERT_EQ(nuvtest::RunOracle({"/usr/sbin/ip", "route", "add", "default", "dev", "lo"}, root_->root()).exitCode, 0);
  const plat::ras::HRASCONN connection = nuvtest::DialConnected("Simulated GPRS");
  ASSERT_NE(connection, nullptr);
  ASSERT_EQ(app.GetRASConnectStatus(connection), plat::ras::RASCS_Connected);
  // The connection came up although the name servers could not be written. That failure is
  // therefore a note beside the connection and not an error of the dial.
  EXPECT_NE(app.RASNameServerNote(connection).find("/etc/resolv.conf cannot be written"), std::string::npos)
      << app.RASNameServerNote(connection);
  EXPECT_EQ(app.RASNameServerNote(nullptr), "");
  const std::optional<plat::ras::LinkAddresses> link = plat::ras::GetLinkAddresses(connection);
  ASSERT_TRUE(link);
  ASSERT_NE(link->interfaceName, "");

  // Returns a text that describes what went wrong, so an empty one means that all 64 KiB came
  // through.
  EXPECT_EQ(nuvtest::TransferOverTcp(*net, 0x0A400001, 64 * 1024), "");
  const nuvtest::OracleRun routes = nuvtest::RunOracle({"/usr/sbin/ip", "route", "show", "default"}, root_->root());
  // The whole output is compared: the loopback route must be absent while the link is up, not
  // merely listed after the link's.
  EXPECT_EQ(routes.out, "default dev " + link->interfaceName + " scope link \n");
  RasStatisticsBlock block{};
  std::optional<nuvtest::InterfaceCounters> counters;
  // The two readings are taken one after the other, and late TCP packets can fall between them.
  // The pair is read again until all four numbers agree, at most 50 times with 100 ms between.
  // This test has no virtual clock, so that is up to five seconds of real waiting.
  for (int attempt = 0; attempt < 50; ++attempt) {
    ASSERT_TRUE(app.RASGetConnectionStatistics(connection, block));
    counters = nuvtest::ReadInterfaceCounters(link->interfaceName, root_->root());
    ASSERT_TRUE(counters);
    if (counters->txBytes == block.stats.dwBytesXmited && counters->rxBytes == block.stats.dwBytesRcved &&
        counters->txPackets == block.stats.dwFramesXmited && counters->rxPackets == block.stats.dwFramesRcved) {
      break;
    }
    plat::Sleep(100);
  }
  // After 50 rounds without a match these lines compare the last pair, so a lasting difference is
  // reported with its numbers and not as a timeout.
  EXPECT_EQ(block.source, 1u);
  EXPECT_EQ(block.stats.dwBytesXmited, counters->txBytes);
  EXPECT_EQ(block.stats.dwBytesRcved, counters->rxBytes);
  EXPECT_EQ(block.stats.dwFramesXmited, counters->txPackets);
  EXPECT_EQ(block.stats.dwFramesRcved, counters->rxPackets);
  // Strictly more than the 64 KiB carried, because the headers of the packets count as well. It
  // also rules out a match of two readings that are both zero.
  EXPECT_GT(block.stats.dwBytesXmited, 64u * 1024u);

  app.SetCurrentConnection(connection);
  app.HangUpAndWait(nullptr);
  EXPECT_EQ(app.GetRASConnectStatus(connection), 6u);
  // The same command as during the link, now with the loopback route alone: the hang-up has both
  // removed the link's route and put the earlier one back.
  EXPECT_EQ(nuvtest::RunOracle({"/usr/sbin/ip", "route", "show", "default"}, root_->root()).out,
            "default dev lo scope link \n");
  EXPECT_EQ(nuvtest::PrivateResolvConf::Read(), "nameserver 192.0.2.53\n");
}

}  // namespace
}  // namespace nuvgprs
