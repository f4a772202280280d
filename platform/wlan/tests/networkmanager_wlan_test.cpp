// The NetworkManager backend against NetworkManager's D-Bus API as GNOME's
// own tests serve it (python-dbusmock's NetworkManager template, on a
// private bus of its own): one Wi-Fi device and three networks, open, WEP
// and WPA2 (tests/tools/nm_wifi_template.py).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/wlan/LinuxWlan.h"
#include "platform/wlan/NetworkManagerWlan.h"
#include "platform/wlan/Oids.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

extern char** environ;

namespace plat::wlan {
namespace {

// A process of the test's own, ended (by its id) with the object.
class Peer {
 public:
  // Its output goes to `log`.
  Peer(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    std::vector<char*> words;
    for (const std::string& a : argv) words.push_back(const_cast<char*>(a.c_str()));
    words.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawn(&pid_, words[0], &actions, nullptr, words.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Peer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  [[nodiscard]] bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

std::uint32_t Dword(const std::string& bytes, std::size_t at = 0) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

struct ListedNetwork {
  std::string ssid;
  std::uint32_t privacy = 0;
  std::int32_t rssi = 0;
  std::uint32_t kHz = 0;
  std::string security;  // from the information elements: "open", "wep", "wpa", "wpa2"
};

// The NDIS_WLAN_BSSID_EX list as the adapter layer reads it, by the
// published offsets.
std::vector<ListedNetwork> ReadList(const std::string& list) {
  std::vector<ListedNetwork> networks;
  std::size_t at = 4;
  for (std::uint32_t i = 0; i < Dword(list); ++i) {
    const std::uint32_t length = Dword(list, at);
    ListedNetwork n;
    n.ssid = list.substr(at + 16, Dword(list, at + 12));
    n.privacy = Dword(list, at + 48);
    n.rssi = static_cast<std::int32_t>(Dword(list, at + 52));
    n.kHz = Dword(list, at + 60 + 12);
    const std::uint32_t ieLength = Dword(list, at + 112);
    const std::string ies = list.substr(at + 116, ieLength);
    n.security = n.privacy != 0 ? "wep" : "open";
    for (std::size_t e = 12; e + 2 <= ies.size(); e += 2 + static_cast<unsigned char>(ies[e + 1])) {
      if (static_cast<unsigned char>(ies[e]) == 0x30) n.security = "wpa2";
      if (static_cast<unsigned char>(ies[e]) == 0xDD && ies.compare(e + 2, 4, std::string("\x00\x50\xF2\x01", 4)) == 0 &&
          n.security != "wpa2")
        n.security = "wpa";
    }
    networks.push_back(n);
    at += length;
  }
  return networks;
}

class NetworkManagerWlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"/usr/bin/dbus-daemon", "/usr/bin/python3"})
      if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
    if (nuvtest::RunOracle({"/usr/bin/python3", "-c", "import dbusmock"}, dir_.path()).exitCode != 0)
      GTEST_SKIP() << "python3-dbusmock is not installed (scripts/setup.sh installs it)";
    const std::string address = "unix:path=" + (dir_.path() / "bus").string();
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) saved_ = old;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    bus_.emplace(std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                          "--address=" + address},
                 dir_.path() / "bus.log");
    for (int i = 0; i < 400 && !std::filesystem::exists(dir_.path() / "bus"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mock_.emplace(std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
                                           NM_WIFI_TEMPLATE},
                  dir_.path() / "networkmanager.log");
    backend_.emplace(dir_.path() / "sys");
    for (int i = 0; i < 1000 && !backend_->Available(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(backend_->Available()) << "the NetworkManager stand-in did not come up";
    std::uint32_t error = 0;
    const auto list = backend_->ListAdapters(error);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    adapter_ = list->front();
    handle_ = backend_->OpenAdapter(adapter_.ndisName, error);
    ASSERT_NE(handle_, kInvalidHandle);
  }
  void TearDown() override {
    if (backend_ && handle_ != kInvalidHandle) (void)backend_->CloseAdapter(handle_);
    backend_.reset();
    mock_.reset();
    bus_.reset();
    if (saved_) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_->c_str(), 1);
    else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  std::string Query(std::uint32_t oidValue) {
    std::string buffer(16384, '\0');
    std::uint32_t written = 0, needed = 0;
    const std::uint32_t status = backend_->Request(handle_, RequestKind::Query, oidValue, buffer.data(),
                                                   static_cast<std::uint32_t>(buffer.size()), written, needed);
    if (status != ndis::Success) return {};
    buffer.resize(written);
    return buffer;
  }
  std::uint32_t Set(std::uint32_t oidValue, std::string bytes) {
    std::uint32_t written = 0, needed = 0;
    return backend_->Request(handle_, RequestKind::Set, oidValue, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                             written, needed);
  }
  static std::string DwordBytes(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
  static std::string SsidBytes(const std::string& ssid) {
    std::string record = DwordBytes(static_cast<std::uint32_t>(ssid.size())) + ssid;
    record.resize(36, '\0');
    return record;
  }
  static std::string WepKeyRecord(const std::string& key, std::uint32_t index) {
    return DwordBytes(static_cast<std::uint32_t>(key.size()) + 16) + DwordBytes(index | 0x80000000u) +
           DwordBytes(static_cast<std::uint32_t>(key.size())) + key + std::string(4, '\0');
  }
  // The state NetworkManager gives the device: connected (0) or not (1).
  std::uint32_t ConnectState() { return Dword(Query(oid::GenMediaConnectStatus)); }
  std::vector<std::string> Joins() {
    const nuvtest::OracleRun run = nuvtest::RunOracle(
        {"/usr/bin/busctl", "--address=" + std::string(std::getenv("DBUS_SYSTEM_BUS_ADDRESS")), "call",
         "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
         "TestJoins"},
        dir_.path());
    std::vector<std::string> joins;
    for (std::size_t at = run.out.find('"'); at != std::string::npos; at = run.out.find('"', at + 1)) {
      const std::size_t end = run.out.find('"', at + 1);
      if (end == std::string::npos) break;
      joins.push_back(run.out.substr(at + 1, end - at - 1));
      at = end;
    }
    return joins;
  }

  nuvtest::TempDir dir_{"nm-wlan"};
  std::optional<std::string> saved_;
  std::optional<Peer> bus_;
  std::optional<Peer> mock_;
  std::optional<NetworkManagerWlan> backend_;
  AdapterIdentity adapter_;
  std::intptr_t handle_ = kInvalidHandle;
};

TEST_F(NetworkManagerWlanTest, TheAdapterAndItsNetworksAreListedWithTheirSecurity) {
  EXPECT_EQ(adapter_.friendlyName, "wlan0");
  EXPECT_EQ(adapter_.ndisName, NdisNameForAddress("11:22:33:44:55:66"));
  EXPECT_EQ(Query(oid::GenVendorDescription), std::string("iwlwifi") + '\0');
  EXPECT_EQ(Query(oid::Dot3PermanentAddress), std::string("\x11\x22\x33\x44\x55\x66", 6));
  EXPECT_EQ(Dword(Query(oid::GenLinkSpeed)), 54000u);  // 5400 kbit/s in units of 100 bit/s
  EXPECT_EQ(ConnectState(), 1u);
  EXPECT_EQ(Set(oid::Dot11BssidListScan, DwordBytes(0)), ndis::Success);
  struct Expected {
    const char* ssid;
    std::uint32_t privacy;
    std::int32_t rssi;
    std::uint32_t kHz;
    const char* security;
  };
  const Expected kNetworks[] = {{"HomeNet", 0, -59, 2437000, "open"},
                                {"Office", 1, -70, 2412000, "wep"},
                                {"Campus", 1, -80, 5180000, "wpa2"}};
  const std::vector<ListedNetwork> listed = ReadList(Query(oid::Dot11BssidList));
  ASSERT_EQ(listed.size(), std::size(kNetworks));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(kNetworks[i].ssid);
    EXPECT_EQ(listed[i].ssid, kNetworks[i].ssid);
    EXPECT_EQ(listed[i].privacy, kNetworks[i].privacy);
    EXPECT_EQ(listed[i].rssi, kNetworks[i].rssi);
    EXPECT_EQ(listed[i].kHz, kNetworks[i].kHz);
    EXPECT_EQ(listed[i].security, kNetworks[i].security);
  }
}

TEST_F(NetworkManagerWlanTest, OpenAndWepNetworksAreJoinedInMemoryAndWpaIsRefused) {
  struct JoinCase {
    const char* ssid;
    std::optional<std::string> key;  // the WEP key given first, if any
    std::uint32_t status;            // the SSID set's answer
    std::uint32_t connectState;      // 0 connected
    const char* join;                // what NetworkManager was asked, or none
  };
  const JoinCase kCases[] = {
      {"HomeNet", std::nullopt, ndis::Success, 0, "HomeNet volatile - True"},
      {"Office", std::string("12345"), ndis::Success, 0, "Office volatile none True"},
      {"Office", std::string("54321"), ndis::Success, 1, "Office volatile none False"},
      {"Campus", std::nullopt, ndis::NotSupported, 1, nullptr},
  };
  std::vector<std::string> joins;
  for (const JoinCase& c : kCases) {
    SCOPED_TRACE(c.ssid + std::string(c.key ? " " + *c.key : ""));
    ASSERT_EQ(Set(oid::Dot11Ssid, SsidBytes("NULL_SSID")), ndis::Success);
    EXPECT_EQ(ConnectState(), 1u);
    if (c.key) {
      ASSERT_EQ(Set(oid::Dot11WepStatus, DwordBytes(0)), ndis::Success);
      ASSERT_EQ(Set(oid::Dot11AddWep, WepKeyRecord(*c.key, 0)), ndis::Success);
    }
    EXPECT_EQ(Set(oid::Dot11Ssid, SsidBytes(c.ssid)), c.status);
    EXPECT_EQ(ConnectState(), c.connectState);
    if (c.join != nullptr) joins.emplace_back(c.join);
    EXPECT_EQ(Joins(), joins);
    if (c.connectState == 0) EXPECT_EQ(Query(oid::Dot11Ssid).substr(4, std::strlen(c.ssid)), c.ssid);
  }
}

TEST_F(NetworkManagerWlanTest, ALinkLostIsSeenAndTheVolumesAreTheDevicesByteCounts) {
  ASSERT_EQ(Set(oid::Dot11Ssid, SsidBytes("HomeNet")), ndis::Success);
  ASSERT_EQ(ConnectState(), 0u);
  EXPECT_EQ(Query(oid::Dot3CurrentAddress).size(), 6u);
  EXPECT_EQ(Query(oid::Dot11Bssid), std::string("\x00\x11\x22\x33\x44\x55", 6));
  EXPECT_EQ(static_cast<std::int32_t>(Dword(Query(oid::Dot11Rssi))), -59);
  // NetworkManager drops the link (an access point gone, the adapter out).
  const nuvtest::OracleRun drop = nuvtest::RunOracle(
      {"/usr/bin/busctl", "--address=" + std::string(std::getenv("DBUS_SYSTEM_BUS_ADDRESS")), "call",
       "org.freedesktop.NetworkManager", "/org/freedesktop", "org.freedesktop.DBus.Mock",
       "SetDeviceDisconnected", "s", "/org/freedesktop/NetworkManager/Devices/wlan0"},
      dir_.path());
  ASSERT_EQ(drop.exitCode, 0) << drop.err;
  EXPECT_EQ(ConnectState(), 1u);

  std::uint32_t error = 0;
  const std::intptr_t file = backend_->OpenDeviceFile("\\\\.\\" + adapter_.ndisName.substr(8), error);
  ASSERT_NE(file, kInvalidHandle);
  std::uint64_t bytes = 0;
  std::uint32_t written = 0;
  EXPECT_TRUE(backend_->QueryDeviceFile(file, oid::GenBytesRcv, &bytes, 8, written, error));
  EXPECT_EQ(bytes, 5000000123ULL);
  EXPECT_TRUE(backend_->QueryDeviceFile(file, oid::GenBytesXmit, &bytes, 8, written, error));
  EXPECT_EQ(bytes, 45678u);
  EXPECT_TRUE(backend_->CloseDeviceFile(file));
  std::uint32_t state = 0;
  EXPECT_TRUE(backend_->QueryService("WZCSVC", state, error));
  EXPECT_EQ(state, service::Running);
}

}  // namespace
}  // namespace plat::wlan
