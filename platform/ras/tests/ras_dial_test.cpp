// Dials of phone-book entries through a modem declared on a COM port that
// is the phone simulator behind a real pty: the notifications in order up
// to "connected", the answers that end a dial, a silent modem, a hang-up
// while dialling and one after, the link's counters, and the phone book's
// refusals of names and numbers that would change what is dialled.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstring>

#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/ras/RasConnections.h"
#include "platform/ras/RasErrors.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/tapi/TapiProvider.h"
#include "testing/DataRootFixture.h"
#include "testing/NetNamespace.h"
#include "testing/OracleProcess.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/phonesim/PppNetwork.h"

namespace plat::ras {
namespace {

using std::string_literals::operator""s;

constexpr const char* kRasModemName = "Mobile 115200";

template <std::size_t N>
void PutRasText(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

RASENTRYA MakeRasEntry(std::string_view number) {
  RASENTRYA entry{};
  entry.dwSize = kEntrySizeXp;
  entry.dwfOptions = RASEO_RemoteDefaultGateway;
  entry.dwfNetProtocols = RASNP_Ip;
  entry.dwFramingProtocol = RASFP_Ppp;
  PutRasText(entry.szLocalPhoneNumber, number);
  PutRasText(entry.szDeviceType, "modem");
  PutRasText(entry.szDeviceName, kRasModemName);
  return entry;
}

RASDIALPARAMSA MakeRasParams(std::string_view name) {
  RASDIALPARAMSA params{};
  params.dwSize = sizeof params;
  PutRasText(params.szEntryName, name);
  PutRasText(params.szPassword, "secret");
  return params;
}

struct RasEvent {
  std::uint32_t state;
  std::uint32_t error;
  friend bool operator==(const RasEvent&, const RasEvent&) = default;
};

std::ostream& operator<<(std::ostream& out, const RasEvent& e) { return out << "(" << e.state << "," << e.error << ")"; }

class RasDialTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    phone_ = std::make_unique<nuvtest::PhoneSim>();
    pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
    ComPortMap map;
    std::uint16_t com = 0;
    ASSERT_EQ(map.AddDevice(pty_->slavePath(), &com), err::Success);
    DeclareRasModem(com, "+CGDCONT=1,\"IP\",\"internet\"");
    // The class outlives this test (registered once per process): its
    // procedure finds the running test's fixture.
    current_ = this;
    ASSERT_TRUE(RegisterClass(WindowClass{"RasDialTestWindow", [](WindowHandle, MessageId message, WParam w, LParam l) -> LResult {
      if (message == DialEventMessage() && current_ != nullptr) {
        current_->events_.push_back({static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(l)});
      }
      return 0;
    }}) || LastError() == 1410);
    window_ = CreateWindow("RasDialTestWindow");
    ASSERT_TRUE(window_);
    SetDialTimings(DialTimings{.answerMs = 1000, .connectMs = 3000, .hangUpLingerMs = 0});
  }
  void TearDown() override {
    for (const HRASCONN c : dialled_) (void)HangUp(c);
    for (const HRASCONN c : dialled_) WaitGone(c);
    DestroyWindow(window_);
    current_ = nullptr;
    pty_.reset();
    phone_.reset();
    SetDialTimings(DialTimings{});
    DataRootFixture::TearDown();
  }

  static void DeclareRasModem(std::uint16_t com, std::string_view userInit) {
    auto modem = RegKey::Create(HKeyLocalMachine, std::string(tapi::TapiProvider::kModemClassKey) + "\\0000");
    (void)modem.SetString("FriendlyName", kRasModemName);
    (void)modem.SetString("AttachedTo", "COM" + std::to_string(com));
    (void)modem.SetString("UserInit", userInit);
  }

  HRASCONN DialRas(std::string_view entry) {
    HRASCONN connection = nullptr;
    const RASDIALPARAMSA params = MakeRasParams(entry);
    EXPECT_EQ(Dial(params, window_, &connection), 0u);
    if (connection != nullptr) dialled_.push_back(connection);
    return connection;
  }

  // Dispatches the notifications until one ends the dial (connected or an
  // error), or the bound passes.
  void PumpRasUntilSettled(std::uint32_t boundMs = 10000) {
    const std::uint64_t end = TickCount64() + boundMs;
    while (TickCount64() < end) {
      Message message;
      while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) (void)DispatchMessage(message);
      if (!events_.empty() && (events_.back().state == RASCS_Connected || events_.back().error != 0)) return;
      Sleep(10);
    }
  }

  static void WaitGone(HRASCONN connection, std::uint32_t boundMs = 10000) {
    const std::uint64_t end = TickCount64() + boundMs;
    RASCONNSTATUSA status{};
    status.dwSize = sizeof status;
    while (GetConnectStatus(connection, &status) == 0 && TickCount64() < end) Sleep(10);
  }

  static inline RasDialTest* current_ = nullptr;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
  WindowHandle window_;
  std::vector<RasEvent> events_;
  std::vector<HRASCONN> dialled_;
};

TEST_F(RasDialTest, ADialReportsEveryStateInOrderUpToConnected) {
  ASSERT_EQ(SetEntry("Simulated GPRS", MakeRasEntry("*99***1#"), kEntrySizeXp), 0u);
  const HRASCONN connection = DialRas("Simulated GPRS");
  ASSERT_NE(connection, nullptr);
  PumpRasUntilSettled();
  const std::vector<RasEvent> expected{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {14, 0}, {8192, 0}};
  EXPECT_EQ(events_, expected);
  EXPECT_EQ(phone_->WithState([](auto& state) { return state.packet.dialled; }),
            std::vector<std::string>{"*99***1#"}) << "the modem's UserInit defined the context first";

  RASCONNSTATUSA status{};
  status.dwSize = sizeof status;
  ASSERT_EQ(GetConnectStatus(connection, &status), 0u);
  EXPECT_EQ(status.rasconnstate, RASCS_Connected);
  EXPECT_STREQ(status.szDeviceName, kRasModemName);

  RASCONNA list[4]{};
  list[0].dwSize = sizeof(RASCONNA);
  std::uint32_t size = sizeof list, count = 0;
  ASSERT_EQ(EnumConnections(list, &size, &count), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(list[0].szEntryName, "Simulated GPRS");
  EXPECT_STREQ(list[0].szDeviceType, "modem");
  EXPECT_EQ(list[0].hrasconn, connection);
  size = 0;
  EXPECT_EQ(EnumConnections(list, &size, &count), raserr::BufferTooSmall);
  EXPECT_EQ(size, sizeof(RASCONNA));

  // The network gave the link its addresses; without an interface of the
  // machine the packets that arrive are counted (and go nowhere).
  const std::optional<LinkAddresses> addresses = GetLinkAddresses(connection);
  ASSERT_TRUE(addresses);
  EXPECT_EQ(addresses->local, 0x0A400002u);
  EXPECT_EQ(addresses->peer, 0x0A400001u);
  EXPECT_EQ(addresses->primaryDns, 0x0A400035u);
  EXPECT_EQ(addresses->interfaceName, "");
  auto network = std::dynamic_pointer_cast<nuvtest::PppNetwork>(phone_->dataCallPeer());
  ASSERT_TRUE(network);
  const std::string packet = "\x45\x00\x00\x1C"s + std::string(24, '\x7E');
  ASSERT_TRUE(network->SendPacket(packet));
  ASSERT_TRUE(network->SendPacket(packet.substr(0, 20)));
  RAS_STATS stats{};
  stats.dwSize = sizeof stats;
  const std::uint64_t end = TickCount64() + 5000;
  do {
    Sleep(10);
    ASSERT_EQ(GetConnectionStatistics(connection, &stats), 0u);
  } while (stats.dwFramesRcved < 2 && TickCount64() < end);
  EXPECT_EQ(stats.dwBytesRcved, packet.size() + 20);
  EXPECT_EQ(stats.dwFramesRcved, 2u);
  EXPECT_EQ(stats.dwBytesXmited, 0u);
  EXPECT_EQ(stats.dwFramesXmited, 0u);
  EXPECT_EQ(stats.dwBps, 115200u);

  ASSERT_EQ(HangUp(connection), 0u);
  WaitGone(connection);
  EXPECT_EQ(GetConnectStatus(connection, &status), raserr::InvalidHandle);
  EXPECT_EQ(HangUp(connection), raserr::InvalidHandle);
  EXPECT_EQ(GetConnectionStatistics(connection, &stats), raserr::InvalidHandle);
}

TEST_F(RasDialTest, PppThatFailsEndsTheDialWithItsError) {
  struct Case {
    const char* name;
    nuvtest::PppNetworkSettings network;
    RasEvent last;
  };
  nuvtest::PppNetworkSettings silent;
  silent.speaksPpp = false;
  nuvtest::PppNetworkSettings refusing;
  refusing.requirePap = true;
  refusing.password = "other";
  nuvtest::PppNetworkSettings accepting;
  accepting.requirePap = true;
  accepting.password = "secret";
  nuvtest::PppNetworkSettings challenging = accepting;
  challenging.requirePap = false;
  challenging.requireChap = true;
  nuvtest::PppNetworkSettings challengingOther = challenging;
  challengingOther.password = "other";
  const Case cases[] = {
      {"a phone that never speaks PPP", silent, {RASCS_AllDevicesConnected, raserr::PppTimeout}},
      {"a password the network refuses", refusing, {RASCS_Authenticate, raserr::AuthenticationFailure}},
      {"the password the network wants", accepting, {RASCS_Connected, 0}},
      {"CHAP with the password the network wants", challenging, {RASCS_Connected, 0}},
      {"CHAP with another password", challengingOther, {RASCS_Authenticate, raserr::AuthenticationFailure}},
  };
  SetDialTimings(DialTimings{.answerMs = 1000, .connectMs = 3000, .hangUpLingerMs = 0, .pppRestartMs = 100});
  ASSERT_EQ(SetEntry("Simulated GPRS", MakeRasEntry("*99***1#"), kEntrySizeXp), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    const int hangUps = pty_->HangUps();
    phone_->SetDataCallPeer(std::make_shared<nuvtest::PppNetwork>(c.network));
    const HRASCONN connection = DialRas("Simulated GPRS");
    PumpRasUntilSettled();
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back(), c.last) << ::testing::PrintToString(events_);
    (void)HangUp(connection);
    WaitGone(connection);
    // The next dial starts from the phone's command mode, once the line's
    // server has seen the port close (what the phone says meanwhile is lost).
    const std::uint64_t end = TickCount64() + 5000;
    while (pty_->HangUps() == hangUps && TickCount64() < end) Sleep(10);
    phone_->DropDtr();
    phone_->DiscardOutput();
  }
}

TEST_F(RasDialTest, TheNetworkEndingTheCallEndsTheConnectionWithAnError) {
  ASSERT_EQ(SetEntry("Simulated GPRS", MakeRasEntry("*99***1#"), kEntrySizeXp), 0u);
  const HRASCONN connection = DialRas("Simulated GPRS");
  PumpRasUntilSettled();
  ASSERT_EQ(events_.back(), (RasEvent{RASCS_Connected, 0}));
  auto network = std::dynamic_pointer_cast<nuvtest::PppNetwork>(phone_->dataCallPeer());
  ASSERT_TRUE(network);
  network->Terminate();
  const std::uint64_t end = TickCount64() + 5000;
  while (events_.back().state != RASCS_Disconnected && TickCount64() < end) {
    Message message;
    while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) (void)DispatchMessage(message);
    Sleep(10);
  }
  EXPECT_EQ(events_.back(), (RasEvent{RASCS_Disconnected, raserr::Disconnection}));
  WaitGone(connection);
  RASCONNSTATUSA status{};
  status.dwSize = sizeof status;
  EXPECT_EQ(GetConnectStatus(connection, &status), raserr::InvalidHandle) << "gone without a hang-up";
  EXPECT_FALSE(phone_->InDataMode());
}

TEST_F(RasDialTest, TcpCrossesTheLinkAndItsStatisticsAreTheInterfacesCounters) {
  if (::access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "no TUN driver here (/dev/net/tun)";
  std::string why;
  // The dialling side and the network's side each in a network of their own.
  const std::unique_ptr<nuvtest::NetNamespace> host = nuvtest::NetNamespace::Create(&why);
  const std::unique_ptr<nuvtest::NetNamespace> net = host ? nuvtest::NetNamespace::Create(&why) : nullptr;
  if (!net) GTEST_SKIP() << why;
  ASSERT_EQ(RegKey::Create(HKeyLocalMachine, "Software\\NUV\\Platform\\Ras").SetDword("LinkInterface", 1), err::Success);

  auto network = std::make_shared<nuvtest::PppNetwork>();
  phone_->SetDataCallPeer(network);
  ASSERT_TRUE(network->AttachInterfaceIn(*net, &why)) << why;

  const nuvtest::NetNamespace::Entered inside(*host);
  ASSERT_TRUE(inside.ok());
  ASSERT_EQ(SetEntry("Simulated GPRS", MakeRasEntry("*99***1#"), kEntrySizeXp), 0u);
  const HRASCONN connection = DialRas("Simulated GPRS");
  PumpRasUntilSettled();
  ASSERT_FALSE(events_.empty());
  ASSERT_EQ(events_.back(), (RasEvent{RASCS_Connected, 0})) << ::testing::PrintToString(events_);
  const std::optional<LinkAddresses> addresses = GetLinkAddresses(connection);
  ASSERT_TRUE(addresses);
  ASSERT_NE(addresses->interfaceName, "");
  EXPECT_EQ(addresses->local, 0x0A400002u);

  constexpr std::size_t kTransfer = 256 * 1024;
  EXPECT_EQ(nuvtest::TransferOverTcp(*net, 0x0A400001, kTransfer), "") << "TCP through the link";
  // The entry uses the remote network's gateway: an address beyond the
  // link's peer goes over it too.
  const nuvtest::TempDir scratch("ipstat");
  net->Run([&] { (void)nuvtest::RunOracle({"/usr/sbin/ip", "address", "add", "10.99.0.1/32", "dev", "lo"}, scratch.path()); });
  const nuvtest::OracleRun routes = nuvtest::RunOracle({"/usr/sbin/ip", "route", "show", "default"}, scratch.path());
  EXPECT_NE(routes.out.find("dev " + addresses->interfaceName), std::string::npos) << routes.out;
  EXPECT_EQ(nuvtest::TransferOverTcp(*net, 0x0A630001, 4096), "") << "TCP by the default route";

  // Once the link is quiet, the statistics are the interface's counters.
  RAS_STATS stats{};
  stats.dwSize = sizeof stats;
  std::optional<nuvtest::InterfaceCounters> counters;
  const std::uint64_t end = TickCount64() + 10000;
  while (TickCount64() < end) {
    ASSERT_EQ(GetConnectionStatistics(connection, &stats), 0u);
    counters = nuvtest::ReadInterfaceCounters(addresses->interfaceName, scratch.path());
    ASSERT_TRUE(counters) << "ip -s link show dev " << addresses->interfaceName;
    if (counters->txBytes == stats.dwBytesXmited && counters->rxBytes == stats.dwBytesRcved &&
        counters->txPackets == stats.dwFramesXmited && counters->rxPackets == stats.dwFramesRcved) {
      break;
    }
    Sleep(100);
  }
  EXPECT_EQ(stats.dwBytesXmited, counters->txBytes);
  EXPECT_EQ(stats.dwFramesXmited, counters->txPackets);
  EXPECT_EQ(stats.dwBytesRcved, counters->rxBytes);
  EXPECT_EQ(stats.dwFramesRcved, counters->rxPackets);
  EXPECT_GT(stats.dwBytesXmited, kTransfer) << "the transfer with its headers";
  EXPECT_GT(stats.dwFramesRcved, 10u) << "the acknowledgements came back";

  // The interface goes with the link.
  ASSERT_EQ(HangUp(connection), 0u);
  WaitGone(connection);
  EXPECT_FALSE(nuvtest::InterfaceExists(addresses->interfaceName, scratch.path()));
  EXPECT_FALSE(phone_->InDataMode()) << "the hang-up terminated PPP and the call";
}

TEST_F(RasDialTest, TheModemsAnswerEndsTheDialWithItsError) {
  ASSERT_EQ(SetEntry("Undefined context", MakeRasEntry("*99***7#"), kEntrySizeXp), 0u);
  const HRASCONN connection = DialRas("Undefined context");
  PumpRasUntilSettled();
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back(), (RasEvent{RASCS_ConnectDevice, raserr::NoCarrier}));
  WaitGone(connection);
  RASCONNSTATUSA status{};
  status.dwSize = sizeof status;
  EXPECT_EQ(GetConnectStatus(connection, &status), raserr::InvalidHandle) << "the failed dial left nothing behind";
}

TEST_F(RasDialTest, ASilentModemTimesOut) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  char path[64] = {};
  ASSERT_EQ(ttyname_r(slave, path, sizeof path), 0);
  close(slave);
  ComPortMap map;
  std::uint16_t com = 0;
  ASSERT_EQ(map.AddDevice(path, &com), err::Success);
  DeclareRasModem(com, "");
  ASSERT_EQ(SetEntry("Silent", MakeRasEntry("*99#"), kEntrySizeXp), 0u);
  const HRASCONN connection = DialRas("Silent");
  PumpRasUntilSettled();
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back(), (RasEvent{RASCS_ConnectDevice, raserr::DeviceNotResponding}));
  WaitGone(connection);
  close(master);
}

TEST_F(RasDialTest, AHangUpWhileDiallingStopsTheDial) {
  // A phone slow to answer, so that the hang-up comes while it is dialled.
  pty_.reset();
  nuvtest::PhoneSettings slow;
  slow.timing.latencyMs = 2000;
  phone_ = std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, slow);
  pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
  ComPortMap map;
  std::uint16_t com = 0;
  ASSERT_EQ(map.AddDevice(pty_->slavePath(), &com), err::Success);
  DeclareRasModem(com, "");
  SetDialTimings(DialTimings{.answerMs = 5000, .connectMs = 5000, .hangUpLingerMs = 300});
  ASSERT_EQ(SetEntry("Simulated GPRS", MakeRasEntry("*99***1#"), kEntrySizeXp), 0u);
  const HRASCONN connection = DialRas("Simulated GPRS");
  ASSERT_EQ(HangUp(connection), 0u);
  RASCONNSTATUSA status{};
  status.dwSize = sizeof status;
  EXPECT_EQ(GetConnectStatus(connection, &status), 0u) << "the line lingers a moment after the hang-up";
  WaitGone(connection);
  EXPECT_EQ(GetConnectStatus(connection, &status), raserr::InvalidHandle);
  Message message;
  while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) (void)DispatchMessage(message);
  EXPECT_TRUE(std::none_of(events_.begin(), events_.end(), [](const RasEvent& e) { return e.state == RASCS_Connected; }))
      << ::testing::PrintToString(events_);
}

TEST_F(RasDialTest, ADialOfAMissingEntryOrDeviceFails) {
  HRASCONN connection = nullptr;
  EXPECT_EQ(Dial(MakeRasParams("Nobody"), window_, &connection), raserr::CannotFindEntry);
  EXPECT_EQ(connection, nullptr);
  RASENTRYA entry = MakeRasEntry("*99#");
  PutRasText(entry.szDeviceName, "Mobile 38400");
  ASSERT_EQ(SetEntry("Other modem", entry, kEntrySizeXp), 0u);
  connection = DialRas("Other modem");
  PumpRasUntilSettled();
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back(), (RasEvent{RASCS_OpenPort, raserr::CannotFindDevice}));
}

TEST_F(RasDialTest, ThePhoneBookRefusesWhatWouldChangeTheDial) {
  struct Case {
    const char* name;
    const char* number;
    std::uint32_t result;
  } const cases[] = {
      {"Good", "*99***1#", 0},
      {"Line\nbreak", "*99#", raserr::InvalidName},
      {"", "*99#", raserr::InvalidName},
      {".hidden", "*99#", raserr::InvalidName},
      {"a/b", "*99#", raserr::InvalidName},
      {"Number with return", "*99#\rATH", raserr::BufferInvalid},
      {"Number with escape", "*99#\x1b", raserr::BufferInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetEntry(c.name, MakeRasEntry(c.number), kEntrySizeXp), c.result);
    if (c.result != 0) {
      EXPECT_FALSE(ReadEntry(c.name).has_value()) << "nothing half-written";
    }
  }
  EXPECT_EQ(ValidateEntryName("good"), raserr::AlreadyExists) << "names compare without case";
  EXPECT_EQ(ValidateEntryName("Free"), 0u);
  EXPECT_EQ(ValidateEntryName("bad|name"), raserr::InvalidName);

  RASENTRYA read{};
  read.dwSize = kEntrySize9x;
  std::uint32_t size = kEntrySize9x;
  ASSERT_EQ(GetEntry("GOOD", read, &size), 0u);
  EXPECT_STREQ(read.szLocalPhoneNumber, "*99***1#");
  EXPECT_EQ(read.dwSize, kEntrySize9x);
  size = 100;
  EXPECT_EQ(GetEntry("Good", read, &size), raserr::BufferTooSmall);
  EXPECT_EQ(size, kEntrySize9x);
  read.dwSize = 1000;
  EXPECT_EQ(GetEntry("Good", read, &size), raserr::InvalidSize);

  // A write over the entry replaces it; a smaller form keeps the rest.
  RASENTRYA update = MakeRasEntry("*99***2#");
  update.dwSize = kEntrySize9x;
  update.dwfOptions2 = 0x1234;  // beyond the 9x form: not written
  ASSERT_EQ(SetEntry("good", update, kEntrySize9x), 0u);
  const std::optional<RASENTRYA> stored = ReadEntry("Good");
  ASSERT_TRUE(stored);
  EXPECT_STREQ(stored->szLocalPhoneNumber, "*99***2#");
  EXPECT_EQ(stored->dwfOptions2, 0u);
  EXPECT_EQ(EntryNames(), std::vector<std::string>{"Good"});

  ASSERT_EQ(RenameEntry("Good", "Office"), 0u);
  EXPECT_FALSE(ReadEntry("Good"));
  EXPECT_TRUE(ReadEntry("office"));
  EXPECT_EQ(DeleteEntry("Office"), 0u);
  EXPECT_EQ(DeleteEntry("Office"), raserr::CannotFindEntry);
}

TEST(RasErrorTexts, EveryDialUpNumberHasAText) {
  char text[256];
  EXPECT_EQ(GetErrorString(678, text, sizeof text), 0u);
  EXPECT_STREQ(text, "There was no answer.");
  EXPECT_EQ(GetErrorString(678, text, 5), raserr::BufferTooSmall);
  for (std::uint32_t code = 600; code <= 799; ++code) EXPECT_TRUE(ErrorText(code).has_value()) << code;
  EXPECT_FALSE(ErrorText(5).has_value());
  EXPECT_EQ(GetErrorString(5, text, sizeof text), 87u);
}

}  // namespace
}  // namespace plat::ras
