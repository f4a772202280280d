// Dials of phone-book entries through a modem declared on a COM port that
// is the phone simulator behind a real pty: the notifications in order up
// to "connected", the answers that end a dial, a silent modem, a hang-up
// while dialling and one after, the link's counters, and the phone book's
// refusals of names and numbers that would change what is dialled.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pty.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <optional>

#include "platform/clock/Clock.h"
#include "platform/core/DebugOutput.h"
#include "platform/messages/Messages.h"
#include "platform/ras/RasConnections.h"
#include "platform/ras/RasErrors.h"
#include "platform/ras/PppFraming.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/serial/SerialTypes.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/tapi/TapiProvider.h"
#include "testing/DataRootFixture.h"
#include "testing/NetNamespace.h"
#include "testing/OracleProcess.h"
#include "testing/ProgramProcess.h"
#include "testing/TempDir.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/phonesim/PppNetwork.h"
#include "phonemanager/access/tests/ATTestLine.h"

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
    // Every link here has its interface, routes and name servers in a
    // network and a resolver file of the test's own, never the machine's;
    // where they cannot be had, the links get no interface at all.
    std::string why;
    host_ = nuvtest::NetNamespace::Create(&why);
    if (host_) inside_.emplace(*host_);
    resolv_ = std::make_unique<nuvtest::PrivateResolvConf>(kMachineResolvConf);
    ownNetwork_ = host_ && inside_->ok() && resolv_->ok() && ::access("/dev/net/tun", R_OK | W_OK) == 0;
    if (!ownNetwork_) {
      notOwnNetwork_ = host_ ? resolv_->why() : why;
      ASSERT_EQ(RegKey::Create(HKeyLocalMachine, kRasSettings).SetDword("LinkInterface", 0), err::Success);
    }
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
    resolv_.reset();
    inside_.reset();
    host_.reset();
    DataRootFixture::TearDown();
  }

  static constexpr const char* kRasSettings = "Software\\NUV\\Platform\\Ras";
  static constexpr const char* kMachineResolvConf = "# the machine's own\nnameserver 192.0.2.53\noptions timeout:1 attempts:1\n";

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

  // Dials the entry and waits until it is connected with a link interface:
  // the connection and the link's addresses.
  void DialUntilLinked(std::string_view entry, HRASCONN* connection, std::optional<LinkAddresses>* link) {
    *connection = DialRas(entry);
    PumpRasUntilSettled();
    ASSERT_FALSE(events_.empty());
    ASSERT_EQ(events_.back(), (RasEvent{RASCS_Connected, 0})) << ::testing::PrintToString(events_);
    const std::optional<LinkAddresses> addresses = GetLinkAddresses(*connection);
    ASSERT_TRUE(addresses);
    ASSERT_NE(addresses->interfaceName, "");
    *link = addresses;
  }

  // Until the link reports its end, or the bound passes.
  void PumpUntilDisconnected(std::uint32_t boundMs = 10000) {
    const std::uint64_t end = TickCount64() + boundMs;
    while ((events_.empty() || events_.back().state != RASCS_Disconnected) && TickCount64() < end) {
      Message message;
      while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) (void)DispatchMessage(message);
      Sleep(10);
    }
  }

  // The simulator's packet-data entry dialled up to "connected"; the
  // network's end of the call (none, with a failure, when it did not connect).
  std::shared_ptr<nuvtest::PppNetwork> DialToConnected(HRASCONN* connection) {
    EXPECT_EQ(SetEntry("Simulated GPRS", MakeRasEntry("*99***1#"), kEntrySizeXp), 0u);
    *connection = DialRas("Simulated GPRS");
    PumpRasUntilSettled();
    if (events_.empty() || !(events_.back() == RasEvent{RASCS_Connected, 0})) {
      ADD_FAILURE() << "not connected: " << ::testing::PrintToString(events_);
      return nullptr;
    }
    auto network = std::dynamic_pointer_cast<nuvtest::PppNetwork>(phone_->dataCallPeer());
    EXPECT_TRUE(network);
    return network;
  }

  // Hangs the connection up and waits until the next dial can start from
  // the phone's command mode: the line's server has seen the port close
  // (`hangUps` was its count before the dial; what the phone says
  // meanwhile is lost).
  void HangUpForTheNextDial(HRASCONN connection, int hangUps) {
    (void)HangUp(connection);
    WaitGone(connection);
    const std::uint64_t end = TickCount64() + 5000;
    while (pty_->HangUps() == hangUps && TickCount64() < end) Sleep(10);
    phone_->DropDtr();
    phone_->DiscardOutput();
  }

  // The network's side of the next call in a network of its own (the
  // dialling side stays in the test's); null, with a failure, when it cannot
  // be made.
  std::unique_ptr<nuvtest::NetNamespace> NetworkSide(nuvtest::PppNetworkSettings settings = {}) {
    std::string why;
    std::unique_ptr<nuvtest::NetNamespace> net = nuvtest::NetNamespace::Create(&why);
    auto network = std::make_shared<nuvtest::PppNetwork>(settings);
    phone_->SetDataCallPeer(network);
    if (!net || !network->AttachInterfaceIn(*net, &why)) {
      ADD_FAILURE() << why;
      return nullptr;
    }
    return net;
  }

  static void WaitGone(HRASCONN connection, std::uint32_t boundMs = 10000) {
    const std::uint64_t end = TickCount64() + boundMs;
    RASCONNSTATUSA status{};
    status.dwSize = sizeof status;
    while (GetConnectStatus(connection, &status) == 0 && TickCount64() < end) Sleep(10);
  }

  std::unique_ptr<nuvtest::NetNamespace> host_;
  std::optional<nuvtest::NetNamespace::Entered> inside_;
  std::unique_ptr<nuvtest::PrivateResolvConf> resolv_;
  bool ownNetwork_ = false;
  std::string notOwnNetwork_;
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

  // The network gave the link its addresses and the link has its interface
  // (where the test has a network of its own for it); the packets that
  // arrive are counted as they are handed to it.
  const std::optional<LinkAddresses> addresses = GetLinkAddresses(connection);
  ASSERT_TRUE(addresses);
  EXPECT_EQ(addresses->local, 0x0A400002u);
  EXPECT_EQ(addresses->peer, 0x0A400001u);
  EXPECT_EQ(addresses->primaryDns, 0x0A400035u);
  EXPECT_EQ(addresses->interfaceName.rfind("nuvppp", 0) == 0, ownNetwork_) << addresses->interfaceName;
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
    HangUpForTheNextDial(connection, hangUps);
  }
}

// The entry's security options choose what the dial may answer: a network
// asking for PAP from an entry that requires CHAP never gets the password
// in clear; MS-CHAP v2 connects where the network asks for it; an entry
// requiring data encryption, which this link cannot agree on, is refused
// before the line is opened.
TEST_F(RasDialTest, TheEntrysSecurityOptionsChooseTheAuthentication) {
  struct Case {
    const char* name;
    std::uint32_t options;
    std::uint32_t encryption;
    nuvtest::PppNetworkSettings network;
    RasEvent last;
  };
  nuvtest::PppNetworkSettings pap;
  pap.requirePap = true;
  pap.user = "web";
  pap.password = "secret";
  nuvtest::PppNetworkSettings msChap;
  msChap.requireMsChapV2 = true;
  msChap.user = "web";
  msChap.password = "secret";
  const std::uint32_t chapOnly = RASEO_Custom | RASEO_RequireCHAP;
  const std::uint32_t msChapOnly = RASEO_Custom | RASEO_RequireMsCHAP2;
  const Case cases[] = {
      // Refused while LCP agrees on the protocol, before authentication.
      {"PAP asked of an entry that requires CHAP", chapOnly, ET_Optional, pap,
       {RASCS_AllDevicesConnected, raserr::AuthenticationFailure}},
      {"PAP asked of an entry that requires encrypted passwords", RASEO_RequireEncryptedPw, ET_Optional, pap,
       {RASCS_AllDevicesConnected, raserr::AuthenticationFailure}},
      {"PAP asked of an entry that allows it", RASEO_Custom | RASEO_RequirePAP, ET_None, pap, {RASCS_Connected, 0}},
      {"MS-CHAP v2 asked of an entry that requires it", msChapOnly, ET_Optional, msChap, {RASCS_Connected, 0}},
      {"an entry that requires data encryption", msChapOnly | RASEO_RequireDataEncryption, ET_Require, msChap,
       {RASCS_OpenPort, raserr::NoRequiredEncryption}},
  };
  SetDialTimings(DialTimings{.answerMs = 1000, .connectMs = 3000, .hangUpLingerMs = 0, .pppRestartMs = 100});
  std::mutex lock;
  std::vector<std::uint16_t> sent;
  ppp::FrameDecoder decoder;
  phone_->SetTrace([&](char direction, std::string_view bytes) {
    if (direction != 'H') return;
    const std::lock_guard guard(lock);
    decoder.Feed(bytes, [&](std::uint16_t protocol, std::string_view) { sent.push_back(protocol); });
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RASENTRYA entry = MakeRasEntry("*99***1#");
    entry.dwfOptions |= c.options;
    entry.dwEncryptionType = c.encryption;
    ASSERT_EQ(SetEntry("Simulated GPRS", entry, kEntrySizeXp), 0u);
    events_.clear();
    {
      const std::lock_guard guard(lock);
      sent.clear();
    }
    const int hangUps = pty_->HangUps();
    phone_->SetDataCallPeer(std::make_shared<nuvtest::PppNetwork>(c.network));
    HRASCONN connection = nullptr;
    RASDIALPARAMSA params = MakeRasParams("Simulated GPRS");
    PutRasText(params.szUserName, "web");
    ASSERT_EQ(Dial(params, window_, &connection), 0u);
    dialled_.push_back(connection);
    PumpRasUntilSettled();
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back(), c.last) << ::testing::PrintToString(events_);
    {
      const std::lock_guard guard(lock);
      const bool papSent = std::find(sent.begin(), sent.end(), ppp::kProtocolPap) != sent.end();
      EXPECT_EQ(papSent, c.last.state == RASCS_Connected && c.network.requirePap) << "PAP only where the entry allows it";
    }
    if (c.last.state != RASCS_OpenPort) {
      HangUpForTheNextDial(connection, hangUps);
    } else {
      (void)HangUp(connection);
      WaitGone(connection);
    }
  }
  phone_->SetTrace({});
}

// The entry's own address and name servers, when it has them, are the
// link's: a network that gives that address (a fixed-address access point)
// connects with the entry's name servers, one that gives another ends the
// dial; without them the network's are used.
TEST_F(RasDialTest, TheEntrysStaticAddressAndNameServersAreTheLinks) {
  struct Case {
    const char* name;
    std::uint32_t options;
    std::uint32_t networkGives;
    RasEvent last;
    std::uint32_t local, dns1, dns2;
  } const cases[] = {
      {"the network's", 0, 0x0A400002, {RASCS_Connected, 0}, 0x0A400002, 0x0A400035, 0},
      {"the entry's address and name servers", RASEO_SpecificIpAddr | RASEO_SpecificNameServers, 0x0A4000C8,
       {RASCS_Connected, 0}, 0x0A4000C8, 0xC0A80135, 0xC0A80136},
      {"the entry's name servers alone", RASEO_SpecificNameServers, 0x0A400002, {RASCS_Connected, 0}, 0x0A400002,
       0xC0A80135, 0xC0A80136},
      {"an address the network does not give", RASEO_SpecificIpAddr, 0x0A400002,
       {RASCS_Authenticated, raserr::PppNoProtocols}, 0, 0, 0},
  };
  SetDialTimings(DialTimings{.answerMs = 1000, .connectMs = 3000, .hangUpLingerMs = 0, .pppRestartMs = 100});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RASENTRYA entry = MakeRasEntry("*99***1#");
    entry.dwfOptions |= c.options;
    entry.ipaddr = RasIpAddr{10, 64, 0, 200};
    entry.ipaddrDns = RasIpAddr{192, 168, 1, 53};
    entry.ipaddrDnsAlt = RasIpAddr{192, 168, 1, 54};
    ASSERT_EQ(SetEntry("Simulated GPRS", entry, kEntrySizeXp), 0u);
    nuvtest::PppNetworkSettings network;
    network.phoneAddress = c.networkGives;
    phone_->SetDataCallPeer(std::make_shared<nuvtest::PppNetwork>(network));
    events_.clear();
    const int hangUps = pty_->HangUps();
    const HRASCONN connection = DialRas("Simulated GPRS");
    PumpRasUntilSettled();
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back(), c.last) << ::testing::PrintToString(events_);
    if (c.last.state == RASCS_Connected) {
      const std::optional<LinkAddresses> addresses = GetLinkAddresses(connection);
      ASSERT_TRUE(addresses);
      EXPECT_EQ(addresses->local, c.local);
      EXPECT_EQ(addresses->primaryDns, c.dns1);
      EXPECT_EQ(addresses->secondaryDns, c.dns2);
    }
    HangUpForTheNextDial(connection, hangUps);
  }
}

TEST_F(RasDialTest, TheNetworkEndingTheCallEndsTheConnectionWithAnError) {
  HRASCONN connection = nullptr;
  const std::shared_ptr<nuvtest::PppNetwork> network = DialToConnected(&connection);
  ASSERT_TRUE(network);
  network->Terminate();
  PumpUntilDisconnected(5000);
  EXPECT_EQ(events_.back(), (RasEvent{RASCS_Disconnected, raserr::Disconnection}));
  WaitGone(connection);
  RASCONNSTATUSA status{};
  status.dwSize = sizeof status;
  EXPECT_EQ(GetConnectStatus(connection, &status), raserr::InvalidHandle) << "gone without a hang-up";
  EXPECT_FALSE(phone_->InDataMode());
}

// Until the link has received `frames` packets, or the bound passes.
std::uint32_t WaitFramesReceived(HRASCONN connection, std::uint32_t frames) {
  RAS_STATS stats{};
  stats.dwSize = sizeof stats;
  const std::uint64_t end = TickCount64() + 5000;
  do {
    Sleep(10);
    if (GetConnectionStatistics(connection, &stats) != 0) return 0;
  } while (stats.dwFramesRcved < frames && TickCount64() < end);
  return stats.dwFramesRcved;
}

// A port without modem lines (the pty): what the user receives may hold the
// modem's words, and only the modem's own line between frames ends the link.
TEST_F(RasDialTest, TheModemsWordsInsideTheDataKeepTheLinkUpAndItsOwnNoCarrierEndsIt) {
  HRASCONN connection = nullptr;
  const std::shared_ptr<nuvtest::PppNetwork> network = DialToConnected(&connection);
  ASSERT_TRUE(network);
  // A UDP datagram whose text a chat or a web page could hold, line ends
  // and all; sent unescaped, as the link agreed.
  const std::string words = "\r\nNO CARRIER\r\n\r\nOK\r\n\r\nRING\r\nNO CARRIER";
  const std::string datagram = "\x45\x00\x00"s + static_cast<char>(28 + words.size()) +
                               "\x00\x00\x00\x00\x40\x11\x00\x00\x0A\x40\x00\x01\x0A\x40\x00\x02"s +
                               "\x00\x35\x04\x00\x00"s + static_cast<char>(8 + words.size()) + "\x00\x00"s + words;
  ASSERT_TRUE(network->SendPacket(datagram));
  ASSERT_TRUE(network->SendPacket(datagram.substr(0, 20)));
  EXPECT_EQ(WaitFramesReceived(connection, 2), 2u) << "both packets arrived";
  RASCONNSTATUSA status{};
  status.dwSize = sizeof status;
  ASSERT_EQ(GetConnectStatus(connection, &status), 0u);
  EXPECT_EQ(status.rasconnstate, RASCS_Connected) << ::testing::PrintToString(events_);

  // The call drops: the phone, back in command mode, says so on its own line.
  phone_->SendRaw("\r\nNO CARRIER\r\n");
  PumpUntilDisconnected();
  EXPECT_EQ(events_.back(), (RasEvent{RASCS_Disconnected, raserr::Disconnection}));
  WaitGone(connection);
}

TEST_F(RasDialTest, ANetworkThatStopsAnsweringEchoRequestsEndsTheLink) {
  SetDialTimings(DialTimings{.answerMs = 1000, .connectMs = 3000, .echoIntervalMs = 200, .echoFailures = 3});
  HRASCONN connection = nullptr;
  const std::shared_ptr<nuvtest::PppNetwork> network = DialToConnected(&connection);
  ASSERT_TRUE(network);
  // While the network answers, echo after echo keeps the link.
  for (int round = 0; round < 3; ++round) {
    Sleep(250);
    ASSERT_TRUE(network->SendPacket("\x45\x00\x00\x14"s + std::string(16, '\0')));
  }
  EXPECT_EQ(WaitFramesReceived(connection, 3), 3u);
  EXPECT_EQ(events_.back(), (RasEvent{RASCS_Connected, 0})) << "answered echoes keep the link";
  network->StopAnswering();
  PumpUntilDisconnected();
  EXPECT_EQ(events_.back(), (RasEvent{RASCS_Disconnected, raserr::Disconnection}));
  WaitGone(connection);
}

// A port with modem lines: DCD is the call. The modem's words, even between
// frames, do not end the link; DCD going off does.
TEST_F(RasDialTest, OnAPortWithModemLinesDcdGoingOffEndsTheLink) {
  constexpr std::uint32_t kCom = 41;
  attest::PhoneOnCom line(kCom);
  nuvtest::PhoneSim phone;
  line.Attach(phone);
  DeclareRasModem(kCom, "+CGDCONT=1,\"IP\",\"internet\"");
  line.device().SetModemStatus(modem::CtsOn | modem::DsrOn | modem::RlsdOn);
  ASSERT_EQ(SetEntry("Simulated GPRS", MakeRasEntry("*99***1#"), kEntrySizeXp), 0u);
  const HRASCONN connection = DialRas("Simulated GPRS");
  PumpRasUntilSettled();
  ASSERT_FALSE(events_.empty());
  ASSERT_EQ(events_.back(), (RasEvent{RASCS_Connected, 0})) << ::testing::PrintToString(events_);
  phone.SendRaw("\r\nNO CARRIER\r\n");
  auto network = std::dynamic_pointer_cast<nuvtest::PppNetwork>(phone.dataCallPeer());
  ASSERT_TRUE(network);
  ASSERT_TRUE(network->SendPacket("\x45\x00\x00\x14"s + std::string(16, '\0')));
  EXPECT_EQ(WaitFramesReceived(connection, 1), 1u);
  EXPECT_EQ(events_.back(), (RasEvent{RASCS_Connected, 0})) << "DCD still on";

  line.device().SetModemStatus(modem::CtsOn | modem::DsrOn);  // the cable pulled
  PumpUntilDisconnected();
  EXPECT_EQ(events_.back(), (RasEvent{RASCS_Disconnected, raserr::Disconnection}));
  WaitGone(connection);
  line.Detach();
}

// The PPP frames of one direction of a line as a capture file: each frame
// between its flags, escapes and check as they crossed the line (what came
// before the first flag and after the last, the modem's words, left out).
void WriteRawHdlcCapture(const std::filesystem::path& file, const std::string& line) {
  std::ofstream out(file, std::ios::binary);
  const auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  put32(0xA1B2C3D4);
  put16(2);
  put16(4);
  put32(0);
  put32(0);
  put32(65535);
  put32(147);  // the first link type of the user's own
  const std::size_t first = line.find('\x7E');
  const std::size_t last = line.rfind('\x7E');
  if (first == std::string::npos || last == first) return;
  std::size_t at = first;
  while (at < last) {
    const std::size_t next = line.find('\x7E', at + 1);
    if (next - at > 1) {
      const std::string frame = line.substr(at, next - at + 1);
      put32(0);
      put32(0);
      put32(static_cast<std::uint32_t>(frame.size()));
      put32(static_cast<std::uint32_t>(frame.size()));
      out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    }
    at = next;
  }
}

// A whole dial (LCP, PAP, IPCP, IP packets both ways, the terminate) as
// Wireshark's PPP dissectors read it from the line's bytes: every frame
// decoded, with a good frame check and nothing malformed.
TEST_F(RasDialTest, AnIndependentDecoderReadsEveryFrameOfADial) {
  if (::access("/usr/bin/tshark", X_OK) != 0) GTEST_SKIP() << "no tshark here";
  std::mutex lock;
  std::string fromHost, fromPhone;
  phone_->SetTrace([&](char direction, std::string_view bytes) {
    const std::lock_guard guard(lock);
    (direction == 'H' ? fromHost : fromPhone).append(bytes);
  });
  nuvtest::PppNetworkSettings papNetwork;
  papNetwork.requirePap = true;
  phone_->SetDataCallPeer(std::make_shared<nuvtest::PppNetwork>(papNetwork));
  HRASCONN connection = nullptr;
  const std::shared_ptr<nuvtest::PppNetwork> network = DialToConnected(&connection);
  ASSERT_TRUE(network);
  const std::string datagram = "\x45\x00\x00\x1D\x00\x01\x00\x00\x40\x11\x00\x00\x0A\x40\x00\x01\x0A\x40\x00\x02"s +
                               "\x9C\x40\x9C\x41\x00\x09\x00\x00\x7E"s;  // UDP from 40000 to 40001
  ASSERT_TRUE(network->SendPacket(datagram));
  EXPECT_EQ(WaitFramesReceived(connection, 1), 1u);
  ASSERT_EQ(HangUp(connection), 0u);
  WaitGone(connection);
  phone_->SetTrace({});

  const nuvtest::TempDir scratch("ppp-capture");
  struct Direction {
    const char* name;
    std::string bytes;
    std::vector<std::string> protocols;
  };
  std::vector<Direction> directions;
  {
    const std::lock_guard guard(lock);
    directions.push_back({"host", fromHost, {"lcp", "pap", "ipcp"}});
    directions.push_back({"network", fromPhone, {"lcp", "pap", "ipcp", "ip"}});
  }
  for (const Direction& d : directions) {
    SCOPED_TRACE(d.name);
    const std::filesystem::path capture = scratch.path() / (std::string(d.name) + ".pcap");
    WriteRawHdlcCapture(capture, d.bytes);
    const nuvtest::OracleRun run = nuvtest::RunOracle(
        {"/usr/bin/tshark", "-n", "-r", capture.string(), "-o",
         "uat:user_dlts:\"User 0 (DLT=147)\",\"ppp_raw_hdlc\",\"0\",\"\",\"0\",\"\"", "-o", "ppp.fcs_type:16-Bit",
         "-T", "fields", "-e", "frame.protocols", "-e", "_ws.malformed", "-e", "_ws.expert.severity"},
        scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::size_t frames = 0;
    std::string all;
    for (std::size_t from = 0; from < run.out.size();) {
      const std::size_t end = run.out.find('\n', from);
      const std::string line = run.out.substr(from, end == std::string::npos ? std::string::npos : end - from);
      from = end == std::string::npos ? run.out.size() : end + 1;
      if (line.empty()) continue;
      ++frames;
      all += line + "\n";
      const std::size_t tab = line.find('\t');
      const std::string protocols = line.substr(0, tab);
      EXPECT_NE(protocols.find("ppp"), std::string::npos) << line;
      // No malformed frame, no error of the dissectors (a bad check is one).
      const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
      EXPECT_EQ(rest.find_first_not_of('\t'), std::string::npos) << "an error in: " << line;
    }
    EXPECT_GT(frames, 5u) << all;
    for (const std::string& protocol : d.protocols) {
      EXPECT_NE(all.find(":" + protocol), std::string::npos) << protocol << " in\n" << all;
    }
  }
}

TEST_F(RasDialTest, TcpCrossesTheLinkAndItsStatisticsAreTheInterfacesCounters) {
  if (!ownNetwork_) GTEST_SKIP() << notOwnNetwork_;
  const std::unique_ptr<nuvtest::NetNamespace> net = NetworkSide();
  ASSERT_TRUE(net);
  ASSERT_EQ(SetEntry("Simulated GPRS", MakeRasEntry("*99***1#"), kEntrySizeXp), 0u);
  HRASCONN connection = nullptr;
  std::optional<LinkAddresses> addresses;
  ASSERT_NO_FATAL_FAILURE(DialUntilLinked("Simulated GPRS", &connection, &addresses));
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

TEST_F(RasDialTest, ALinkTakesTheDefaultRouteAndNameServersAndGivesThemBackAtHangUp) {
  if (!ownNetwork_) GTEST_SKIP() << notOwnNetwork_;
  if (::access("/usr/sbin/dnsmasq", X_OK) != 0) GTEST_SKIP() << "no dnsmasq here";
  const nuvtest::TempDir scratch("rasroutes");
  // The machine already has its default route and its own name server.
  ASSERT_EQ(nuvtest::RunOracle({"/usr/sbin/ip", "route", "add", "default", "dev", "lo", "metric", "50"}, scratch.path())
                .exitCode,
            0);
  const std::string routesBefore =
      nuvtest::RunOracle({"/usr/sbin/ip", "route", "show", "table", "all"}, scratch.path()).out;
  struct Case {
    const char* name;
    const char* helper;  // the "LinkHelper" setting: "" the one beside the program
    std::uint32_t options;
    std::uint32_t networkGives;
    const char* address;      // the link's own address
    const char* nameServer;   // the one the resolver is given
    const char* answer;       // what it answers for the link's name
  } const cases[] = {
      {"the network's name server, by the helper", "", RASEO_RemoteDefaultGateway, 0x0A400002, "10.64.0.2",
       "10.64.0.53", "10.99.0.7"},
      {"the entry's own address and name server, by the helper",
       "", RASEO_RemoteDefaultGateway | RASEO_SpecificIpAddr | RASEO_SpecificNameServers, 0x0A4000C8, "10.64.0.200",
       "10.64.0.54", "10.99.0.8"},
      {"the network's name server, made here without a helper", "/nonexistent/nuvlinkhelper",
       RASEO_RemoteDefaultGateway, 0x0A400002, "10.64.0.2", "10.64.0.53", "10.99.0.7"},
      {"without the remote gateway", "", 0, 0x0A400002, "10.64.0.2", "10.64.0.53", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RegKey::Create(HKeyLocalMachine, kRasSettings).SetString("LinkHelper", c.helper), err::Success);
    nuvtest::PppNetworkSettings settings;
    settings.phoneAddress = c.networkGives;
    const std::unique_ptr<nuvtest::NetNamespace> net = NetworkSide(settings);
    ASSERT_TRUE(net);
    // Two name servers on the network's side, each its own answer; and an
    // address beyond the link's peer, reached only by the default route.
    const nuvtest::LinkOnlyNameServer networks(*net, "10.64.0.53", "10.99.0.7", scratch.path());
    const nuvtest::LinkOnlyNameServer entrys(*net, "10.64.0.54", "10.99.0.8", scratch.path());
    ASSERT_TRUE(networks.started() && entrys.started());
    net->Run([&] { (void)nuvtest::RunOracle({"/usr/sbin/ip", "address", "add", "10.99.0.1/32", "dev", "lo"}, scratch.path()); });

    RASENTRYA entry = MakeRasEntry("*99***1#");
    entry.dwfOptions = c.options;
    entry.ipaddr = RasIpAddr{10, 64, 0, 200};
    entry.ipaddrDns = RasIpAddr{10, 64, 0, 54};
    ASSERT_EQ(SetEntry("Simulated GPRS", entry, kEntrySizeXp), 0u);
    events_.clear();
    const int hangUps = pty_->HangUps();
    HRASCONN connection = nullptr;
    std::optional<LinkAddresses> link;
    ASSERT_NO_FATAL_FAILURE(DialUntilLinked("Simulated GPRS", &connection, &link));

    const std::string addresses =
        nuvtest::RunOracle({"/usr/sbin/ip", "-4", "address", "show", "dev", link->interfaceName}, scratch.path()).out;
    EXPECT_NE(addresses.find(std::string("inet ") + c.address + " "), std::string::npos) << addresses;
    const std::string routes = nuvtest::RunOracle({"/usr/sbin/ip", "route", "show", "default"}, scratch.path()).out;
    const std::string resolver = nuvtest::PrivateResolvConf::Read();
    EXPECT_EQ(resolver.find(std::string("nameserver ") + c.nameServer), resolver.find("nameserver")) << resolver;
    EXPECT_NE(resolver.find("nameserver 192.0.2.53"), std::string::npos) << "the machine's own stays, after: " << resolver;
    EXPECT_EQ(nuvtest::TransferOverTcp(*net, 0x0A400001, 64 * 1024), "") << "TCP to the link's peer";
    if (c.answer != nullptr) {
      EXPECT_EQ(routes, "default dev " + link->interfaceName + " scope link \n") << "the link alone: " << routes;
      EXPECT_EQ(nuvtest::TransferOverTcp(*net, 0x0A630001, 16 * 1024), "") << "TCP by the default route";
      EXPECT_EQ(nuvtest::ResolveWithin("link-only.test", std::chrono::milliseconds(5000)), c.answer) << "the name only the network serves";
    } else {
      EXPECT_EQ(routes, "default dev lo scope link metric 50 \n") << "the machine's own stays: " << routes;
    }

    HangUpForTheNextDial(connection, hangUps);
    EXPECT_EQ(nuvtest::RunOracle({"/usr/sbin/ip", "route", "show", "table", "all"}, scratch.path()).out, routesBefore)
        << "the routes as before the dial";
    EXPECT_EQ(nuvtest::PrivateResolvConf::Read(), kMachineResolvConf) << "the resolver's file as before, exactly";
  }
}

// A machine whose resolver file the link may not change (no
// systemd-resolved, resolv.conf read-only here): the link still connects,
// and its addresses say why its name servers went nowhere, for the program
// to tell the user. By the helper and made here alike.
TEST_F(RasDialTest, NameServersTheResolverCouldNotTakeAreSaidWithTheLink) {
  if (!ownNetwork_) GTEST_SKIP() << notOwnNetwork_;
  ASSERT_EQ(::mount(nullptr, "/etc/resolv.conf", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  const struct {
    const char* name;
    const char* helper;
  } cases[] = {{"by the helper", ""}, {"made here", "/nonexistent/nuvlinkhelper"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RegKey::Create(HKeyLocalMachine, kRasSettings).SetString("LinkHelper", c.helper), err::Success);
    const std::unique_ptr<nuvtest::NetNamespace> net = NetworkSide();
    ASSERT_TRUE(net);
    RASENTRYA entry = MakeRasEntry("*99***1#");
    entry.dwfOptions = RASEO_RemoteDefaultGateway;
    ASSERT_EQ(SetEntry("Simulated GPRS", entry, kEntrySizeXp), 0u);
    events_.clear();
    const int hangUps = pty_->HangUps();
    HRASCONN connection = nullptr;
    std::optional<LinkAddresses> link;
    ASSERT_NO_FATAL_FAILURE(DialUntilLinked("Simulated GPRS", &connection, &link));
    EXPECT_NE(link->nameServerNote.find("/etc/resolv.conf cannot be written"), std::string::npos)
        << "note: " << link->nameServerNote;
    EXPECT_EQ(nuvtest::PrivateResolvConf::Read(), kMachineResolvConf);
    HangUpForTheNextDial(connection, hangUps);
  }
  ASSERT_EQ(::mount(nullptr, "/etc/resolv.conf", nullptr, MS_REMOUNT | MS_BIND, nullptr), 0) << std::strerror(errno);
  // A resolver that took them leaves no note.
  ASSERT_EQ(RegKey::Create(HKeyLocalMachine, kRasSettings).SetString("LinkHelper", ""), err::Success);
  const std::unique_ptr<nuvtest::NetNamespace> net = NetworkSide();
  ASSERT_TRUE(net);
  events_.clear();  // the last dial's "connected" must not stand for this one's
  const int hangUps = pty_->HangUps();
  HRASCONN connection = nullptr;
  std::optional<LinkAddresses> link;
  ASSERT_NO_FATAL_FAILURE(DialUntilLinked("Simulated GPRS", &connection, &link));
  EXPECT_EQ(link->nameServerNote, "");
  HangUpForTheNextDial(connection, hangUps);
}

// systemd-resolved as python-dbusmock serves it on a private bus that
// DBUS_SYSTEM_BUS_ADDRESS names while it lives: the four link methods the
// dial-up code calls, each call recorded (busctl's text of them).
class ResolvedStandIn {
 public:
  explicit ResolvedStandIn(const std::filesystem::path& scratch) : scratch_(scratch) {
    for (const char* program : {"/usr/bin/dbus-daemon", "/usr/bin/python3", "/usr/bin/busctl"}) {
      if (::access(program, X_OK) != 0) {
        why_ = std::string(program) + " is not installed (scripts/setup.sh installs it)";
        return;
      }
    }
    address_ = "unix:path=" + (scratch_ / "system_bus").string();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    bus_ = nuvtest::StartProgram("/usr/bin/dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address_});
    for (int i = 0; i < 500 && !std::filesystem::exists(scratch_ / "system_bus"); ++i) Sleep(10);
    mock_ = nuvtest::StartProgram("/usr/bin/python3", {"-m", "dbusmock", "--system", kName, kPath, kManager});
    for (int i = 0; i < 500 && !ready_; ++i) {
      ready_ = Busctl({"call", kName, kPath, "org.freedesktop.DBus.Mock", "AddMethod", "sssss", kManager, "SetLinkDNS",
                       "ia(iay)", "", ""});
      if (!ready_) Sleep(20);
    }
    for (const auto& [method, signature] : {std::pair{"SetLinkDomains", "ia(sb)"}, std::pair{"SetLinkDefaultRoute", "ib"},
                                            std::pair{"RevertLink", "i"}}) {
      ready_ = ready_ && Busctl({"call", kName, kPath, "org.freedesktop.DBus.Mock", "AddMethod", "sssss", kManager,
                                 method, signature, "", ""});
    }
    if (!ready_) why_ = "the systemd-resolved stand-in did not come up";
  }
  ~ResolvedStandIn() {
    for (const pid_t pid : {mock_, bus_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      (void)nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(5));
    }
    if (!address_.empty()) ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] const std::string& why() const { return why_; }
  // busctl's text of the calls of `method` so far.
  std::string Calls(const char* method) {
    const nuvtest::OracleRun run = nuvtest::RunOracle(
        {"/usr/bin/busctl", "--address=" + address_, "call", kName, kPath, "org.freedesktop.DBus.Mock", "GetMethodCalls",
         "s", method},
        scratch_);
    return run.out;
  }

 private:
  static constexpr const char* kName = "org.freedesktop.resolve1";
  static constexpr const char* kPath = "/org/freedesktop/resolve1";
  static constexpr const char* kManager = "org.freedesktop.resolve1.Manager";
  bool Busctl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"/usr/bin/busctl", "--address=" + address_});
    return nuvtest::RunOracle(arguments, scratch_).exitCode == 0;
  }
  std::filesystem::path scratch_;
  std::string address_;
  pid_t bus_ = -1, mock_ = -1;
  bool ready_ = false;
  std::string why_;
};

TEST_F(RasDialTest, WhereSystemdResolvedIsTheResolverTheLinksNameServersGoToItAndAreTakenBack) {
  if (!ownNetwork_) GTEST_SKIP() << notOwnNetwork_;
  const nuvtest::TempDir scratch("resolved");
  ResolvedStandIn resolved(scratch.path());
  if (!resolved.ready()) GTEST_SKIP() << resolved.why();
  // The resolver file is resolved's stub, as on a desktop that runs it; the
  // link is made here (the helper talks to the machine's own bus only).
  const nuvtest::PrivateResolvConf stub("nameserver 127.0.0.53\noptions edns0 trust-ad\n");
  ASSERT_TRUE(stub.ok()) << stub.why();
  ASSERT_EQ(RegKey::Create(HKeyLocalMachine, kRasSettings).SetString("LinkHelper", "/nonexistent/nuvlinkhelper"),
            err::Success);
  const std::unique_ptr<nuvtest::NetNamespace> net = NetworkSide();
  ASSERT_TRUE(net);
  ASSERT_EQ(SetEntry("Simulated GPRS", MakeRasEntry("*99***1#"), kEntrySizeXp), 0u);
  const int hangUps = pty_->HangUps();
  HRASCONN connection = nullptr;
  std::optional<LinkAddresses> link;
  ASSERT_NO_FATAL_FAILURE(DialUntilLinked("Simulated GPRS", &connection, &link));
  // "<index>: <name>: ..." as ip prints the interface.
  const std::string shown =
      nuvtest::RunOracle({"/usr/sbin/ip", "-o", "link", "show", "dev", link->interfaceName}, scratch.path()).out;
  const std::string index = shown.substr(0, shown.find(':'));
  ASSERT_FALSE(index.empty()) << shown;
  // SetLinkDNS(index, [(AF_INET, 10.64.0.53)]); the link is resolved's
  // default too, as it is the machine's default route.
  EXPECT_NE(resolved.Calls("SetLinkDNS").find("i " + index + " a(iay) 1 2 4 10 64 0 53"), std::string::npos)
      << resolved.Calls("SetLinkDNS");
  EXPECT_NE(resolved.Calls("SetLinkDomains").find("i " + index + " a(sb) 1 \"~.\" true"), std::string::npos)
      << resolved.Calls("SetLinkDomains");
  EXPECT_NE(resolved.Calls("SetLinkDefaultRoute").find("i " + index + " b true"), std::string::npos)
      << resolved.Calls("SetLinkDefaultRoute");
  EXPECT_EQ(resolved.Calls("RevertLink").find("i " + index), std::string::npos);
  EXPECT_EQ(nuvtest::PrivateResolvConf::Read(), "nameserver 127.0.0.53\noptions edns0 trust-ad\n") << "left to resolved";

  HangUpForTheNextDial(connection, hangUps);
  EXPECT_NE(resolved.Calls("RevertLink").find("i " + index), std::string::npos) << resolved.Calls("RevertLink");
}

TEST_F(RasDialTest, AUserWhoIsNotRootDialsThroughTheInstalledHelperAndGetsTheLink) {
  if (!ownNetwork_) GTEST_SKIP() << notOwnNetwork_;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a copy of the helper its capability and to run as another user";
  if (::access("/usr/sbin/setcap", X_OK) != 0) GTEST_SKIP() << "no setcap here";
  constexpr unsigned kNobody = 65534;
  const nuvtest::TempDir scratch("asuser");
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  // The helper as scripts/setup.sh leaves it, and one that a build linked
  // again after (the capability gone).
  const std::filesystem::path installed = scratch.path() / "nuvlinkhelper";
  const std::filesystem::path relinked = scratch.path() / "nuvlinkhelper-relinked";
  for (const std::filesystem::path& copy : {installed, relinked}) {
    std::filesystem::copy_file(NUV_LINK_HELPER, copy);
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
  }
  // Only the members of the helper's group may run it (the capability
  // takes the machine's default route): setup.sh's group and mode, set
  // before the capability, which a change of owner would take away.
  const group* dip = ::getgrnam("dip");
  if (dip == nullptr) GTEST_SKIP() << "no group dip here";
  ASSERT_EQ(::chown(installed.c_str(), 0, dip->gr_gid), 0);
  ASSERT_EQ(::chmod(installed.c_str(), 0750), 0);
  const nuvtest::OracleRun setcap =
      nuvtest::RunOracle({"/usr/sbin/setcap", "cap_net_admin+ep", installed.string()}, scratch.path());
  ASSERT_EQ(setcap.exitCode, 0) << setcap.err;
  const std::string dipGroup = std::to_string(dip->gr_gid);
  // The user's own data root, and the phone's port and the TUN device open
  // to the user as a desktop leaves them (the device in this test's view of
  // /dev only).
  const std::filesystem::path root = scratch.path() / "root";
  std::filesystem::create_directory(root);
  ASSERT_EQ(::chown(root.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(pty_->slavePath().c_str(), kNobody, kNobody), 0);
  struct stat tun {};
  ASSERT_EQ(::stat("/dev/net/tun", &tun), 0);
  bool tunMounted = false;
  if ((tun.st_mode & 0666) != 0666) {
    const std::filesystem::path node = scratch.path() / "tun";
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, tun.st_rdev), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(node.c_str(), 0666), 0);
    ASSERT_EQ(::mount(node.c_str(), "/dev/net/tun", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    tunMounted = true;
  }
  const std::unique_ptr<nuvtest::NetNamespace> net = NetworkSide();
  ASSERT_TRUE(net);
  ASSERT_EQ(nuvtest::RunOracle({"/usr/sbin/ip", "route", "add", "default", "dev", "lo", "metric", "50"}, scratch.path())
                .exitCode,
            0);
  const std::string routesBefore = nuvtest::RunOracle({"/usr/sbin/ip", "route", "show", "table", "all"}, scratch.path()).out;

  const struct {
    const char* name;
    std::filesystem::path helper;
    const char* group;    // the user's one supplementary group, if any
    const char* dialled;  // how the dial ends
  } cases[] = {
      {"the installed helper, a user of its group", installed, dipGroup.c_str(), "connected nuvppp"},
      {"the installed helper, a user outside its group", installed, nullptr, "error 731"},
      {"a helper without its capability: the text names it", relinked, dipGroup.c_str(), "error 731"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int hangUps = pty_->HangUps();
    const std::filesystem::path& helper = c.helper;
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<std::string> words{RAS_DIAL_AS_USER, std::to_string(kNobody), pty_->slavePath(), helper.string()};
    if (c.group != nullptr) words.emplace_back(c.group);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string rootVariable = "NUV_ROOT=" + root.string();
    char* environment[] = {rootVariable.data(), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, RAS_DIAL_AS_USER, &actions, nullptr, argv.data(), environment), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    FILE* out = ::fdopen(fromChild[0], "r");
    char line[256] = {};
    const std::string dialled = std::fgets(line, sizeof line, out) != nullptr ? line : "";

    EXPECT_EQ(dialled.rfind(c.dialled, 0), 0u) << dialled;
    if (dialled.rfind("connected nuvppp", 0) == 0) {
      const std::string name = dialled.substr(10, dialled.find('\n') - 10);
      EXPECT_EQ(nuvtest::RunOracle({"/usr/sbin/ip", "route", "show", "default"}, scratch.path()).out,
                "default dev " + name + " scope link \n");
      EXPECT_EQ(nuvtest::TransferOverTcp(*net, 0x0A400001, 64 * 1024), "") << "the user's traffic crosses the link";
      (void)!::write(toChild[1], "\n", 1);  // the hang-up
    }
    ::close(toChild[1]);
    const std::string ended = std::fgets(line, sizeof line, out) != nullptr ? line : "";
    EXPECT_EQ(ended, "gone\n");
    std::fclose(out);
    EXPECT_EQ(nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(20)), 0);
    EXPECT_EQ(nuvtest::RunOracle({"/usr/sbin/ip", "route", "show", "table", "all"}, scratch.path()).out, routesBefore);
    EXPECT_EQ(nuvtest::PrivateResolvConf::Read(), kMachineResolvConf)
        << "the helper's one capability does not write the resolver's file";
    const std::uint64_t quiet = TickCount64() + 5000;
    while (pty_->HangUps() == hangUps && TickCount64() < quiet) Sleep(10);
    phone_->DropDtr();
    phone_->DiscardOutput();
  }
  if (tunMounted) (void)::umount2("/dev/net/tun", MNT_DETACH);
  for (const char* named : {"CAP_NET_ADMIN", "group dip"}) {
    EXPECT_NE(ErrorText(raserr::LinkHelperMissing).value_or("").find(named), std::string::npos) << named;
  }
}

// The calling thread's effective capabilities without the ones named
// (CAP_NET_ADMIN: as a desktop user's process has them; CAP_DAC_OVERRIDE:
// files' modes hold for it as for any user), taken back at the scope's end.
class WithoutCapabilities {
 public:
  explicit WithoutCapabilities(std::initializer_list<int> dropped) {
    ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
    __user_cap_data_struct lowered[2];
    std::memcpy(lowered, saved_, sizeof lowered);
    for (const int capability : dropped) lowered[capability / 32].effective &= ~(1u << (capability % 32));
    ok_ = ok_ && ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutCapabilities() {
    if (ok_) (void)::syscall(SYS_capset, &header_, saved_);
  }
  WithoutCapabilities(const WithoutCapabilities&) = delete;
  WithoutCapabilities& operator=(const WithoutCapabilities&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool ok_ = false;
};

// /dev/net/tun closed to everyone (mode 0000) in this test's view of /dev
// until the scope ends, as a machine whose udev rule is missing has it.
class ClosedTunDevice {
 public:
  explicit ClosedTunDevice(const std::filesystem::path& folder) : node_(folder / "tun-closed") {
    struct stat tun {};
    if (::stat("/dev/net/tun", &tun) != 0) return;
    if (::mknod(node_.c_str(), S_IFCHR, tun.st_rdev) != 0 || ::chmod(node_.c_str(), 0) != 0) return;
    mounted_ = ::mount(node_.c_str(), "/dev/net/tun", nullptr, MS_BIND, nullptr) == 0;
  }
  ~ClosedTunDevice() {
    if (mounted_) (void)::umount2("/dev/net/tun", MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove(node_, ec);
  }
  ClosedTunDevice(const ClosedTunDevice&) = delete;
  ClosedTunDevice& operator=(const ClosedTunDevice&) = delete;
  [[nodiscard]] bool ok() const { return mounted_; }

 private:
  std::filesystem::path node_;
  bool mounted_ = false;
};

TEST_F(RasDialTest, ALinkThatCannotCarryTrafficIsNeverConnected) {
  if (!ownNetwork_) GTEST_SKIP() << notOwnNetwork_;
  struct Case {
    const char* name;
    const char* helper;
    bool netAdmin;                 // the dialling thread's own right
    std::uint32_t networkAddress;  // the network's end of the link
    std::uint32_t error;
    const char* cause;             // in the developer's debug output
    bool tunClosed = false;        // /dev/net/tun mode 0000, no right over modes
  } const cases[] = {
      {"no helper and no right to make the interface", "/nonexistent/nuvlinkhelper", false, 0x0A400001,
       raserr::LinkHelperMissing, "no link helper (/nonexistent/nuvlinkhelper"},
      {"the helper refuses a loopback peer", "", true, 0x7F000001, raserr::LinkNotMade,
       "the link helper: refused: the peer address is not a host address"},
      {"the same refused here without a helper", "/nonexistent/nuvlinkhelper", true, 0x7F000001, raserr::LinkNotMade,
       "the peer address is not a host address"},
      {"the helper makes it for a process without the right", "", false, 0x0A400001, 0, ""},
      {"the tunnel device closed to users", "/nonexistent/nuvlinkhelper", true, 0x0A400001, raserr::LinkDeviceClosed,
       "/dev/net/tun is not open to users", true},
  };
  const nuvtest::TempDir scratch("tun");
  static std::mutex debugLock;
  static std::string debugText;
  SetDebugOutputHook(
      [](void*, std::string_view text) {
        const std::lock_guard guard(debugLock);
        debugText += text;
      },
      nullptr);
  SetDialTimings(DialTimings{.answerMs = 1000, .connectMs = 3000, .hangUpLingerMs = 0, .pppRestartMs = 100});
  ASSERT_EQ(SetEntry("Simulated GPRS", MakeRasEntry("*99***1#"), kEntrySizeXp), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RegKey::Create(HKeyLocalMachine, kRasSettings).SetString("LinkHelper", c.helper), err::Success);
    nuvtest::PppNetworkSettings settings;
    settings.networkAddress = c.networkAddress;
    phone_->SetDataCallPeer(std::make_shared<nuvtest::PppNetwork>(settings));
    events_.clear();
    {
      const std::lock_guard guard(debugLock);
      debugText.clear();
    }
    const int hangUps = pty_->HangUps();
    HRASCONN connection = nullptr;
    std::optional<ClosedTunDevice> closedTun;
    if (c.tunClosed) {
      closedTun.emplace(scratch.path());
      ASSERT_TRUE(closedTun->ok()) << "/dev/net/tun cannot be closed here: " << std::strerror(errno);
    }
    {
      // The dial's thread gets the rights of the thread that dials.
      std::optional<WithoutCapabilities> lowered;
      if (!c.netAdmin) lowered.emplace(std::initializer_list<int>{CAP_NET_ADMIN});
      if (c.tunClosed) lowered.emplace(std::initializer_list<int>{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH});
      ASSERT_TRUE(!lowered || lowered->ok());
      connection = DialRas("Simulated GPRS");
    }
    PumpRasUntilSettled();
    ASSERT_FALSE(events_.empty());
    if (c.error == 0) {
      EXPECT_EQ(events_.back(), (RasEvent{RASCS_Connected, 0})) << ::testing::PrintToString(events_);
      const std::optional<LinkAddresses> link = GetLinkAddresses(connection);
      ASSERT_TRUE(link);
      EXPECT_NE(link->interfaceName, "");
    } else {
      EXPECT_EQ(events_.back(), (RasEvent{RASCS_Authenticated, c.error})) << ::testing::PrintToString(events_);
      EXPECT_EQ(std::count_if(events_.begin(), events_.end(), [](const RasEvent& e) { return e.state == RASCS_Connected; }),
                0);
      const std::optional<std::string> text = ErrorText(c.error);
      ASSERT_TRUE(text);
      if (c.error == raserr::LinkHelperMissing) EXPECT_NE(text->find("nuvlinkhelper"), std::string::npos) << *text;
      if (c.error == raserr::LinkDeviceClosed) EXPECT_NE(text->find("chmod 0666 /dev/net/tun"), std::string::npos) << *text;
      {
        const std::lock_guard guard(debugLock);
        EXPECT_NE(debugText.find(c.cause), std::string::npos) << "the cause, for a developer: " << debugText;
      }
      // The call is ended on the phone's own terms (a pty has no DTR to
      // drop): the next dial finds it in command mode, not in a data call
      // that only the network's time-out would end.
      WaitGone(connection);
      EXPECT_FALSE(phone_->InDataMode());
    }
    HangUpForTheNextDial(connection, hangUps);
  }
  SetDebugOutputHook(nullptr, nullptr);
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
  // The texts that say what to do are longer than the usual 256 bytes: the
  // size asked for is told, and the whole text comes with room for it.
  for (const std::uint32_t code : {raserr::LinkHelperMissing, raserr::LinkDeviceClosed}) {
    const std::string whole = ErrorText(code).value_or("");
    EXPECT_GT(whole.size(), 0u);
    std::vector<char> room(whole.size() + 1);
    EXPECT_EQ(GetErrorString(code, room.data(), static_cast<std::uint32_t>(room.size())), 0u);
    EXPECT_EQ(std::string(room.data()), whole);
  }
  EXPECT_NE(ErrorText(raserr::LinkDeviceClosed)->find("/dev/net/tun"), std::string::npos);
  EXPECT_FALSE(ErrorText(5).has_value());
  EXPECT_EQ(GetErrorString(5, text, sizeof text), 87u);
}

}  // namespace
}  // namespace plat::ras
