// The NetworkManager backend against NetworkManager's D-Bus API as GNOME's
// own tests serve it (testing/NetworkManagerStandIn.h): one Wi-Fi device
// and three networks, open, WEP and WPA2.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/wlan/LinuxWlan.h"
#include "platform/wlan/NetworkManagerWlan.h"
#include "platform/wlan/Oids.h"
#include "testing/NetworkManagerStandIn.h"
#include "testing/TempDir.h"

namespace plat::wlan {
namespace {

// Copies with memcpy because a field may start at an unaligned offset; at least 4 bytes must
// follow at. The value is read in the machine's own byte order, the same order DwordBytes writes.
std::uint32_t Dword(const std::string& bytes, std::size_t at = 0) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

struct ListedNetwork {
  std::string ssid;
  std::uint32_t privacy = 0;
  // Travels as an unsigned dword and is cast back to signed: -59 arrives as 0xFFFFFFC5.
  std::int32_t rssi = 0;
  std::uint32_t kHz = 0;
  std::string security;  // from the information elements: "open", "wep", "wpa", "wpa2"
};

// The NDIS_WLAN_BSSID_EX list as the adapter layer reads it, by the
// published offsets.
std::vector<ListedNetwork> ReadList(const std::string& list) {
  std::vector<ListedNetwork> networks;
  // The list opens with a 4-byte count, so the first record starts at 4; each record then begins
  // with its own total length, which leads to the next one.
  std::size_t at = 4;
  for (std::uint32_t i = 0; i < Dword(list); ++i) {
    const std::uint32_t length = Dword(list, at);
    ListedNetwork n;
    // The SSID is counted, not terminated: its length is at 12 and its bytes start at 16, in a
    // 32-byte field that ends where privacy begins at 48.
    n.ssid = list.substr(at + 16, Dword(list, at + 12));
    n.privacy = Dword(list, at + 48);
    n.rssi = static_cast<std::int32_t>(Dword(list, at + 52));
    // The radio configuration starts at 60 and the frequency is its fourth dword, so it is read at
    // 72.
    n.kHz = Dword(list, at + 60 + 12);
    const std::uint32_t ieLength = Dword(list, at + 112);
    const std::string ies = list.substr(at + 116, ieLength);
    // The privacy flag alone cannot tell WEP from WPA, so WEP is assumed here until an information
    // element below says otherwise.
    n.security = n.privacy != 0 ? "wep" : "open";
    // The first 12 bytes are fixed fields (timestamp, beacon interval, capabilities), not
    // elements. After them each element is an id byte, a length byte and the data, so one with 20
    // bytes of data moves e by 22. The bound keeps the length byte inside the string.
    for (std::size_t e = 12; e + 2 <= ies.size(); e += 2 + static_cast<unsigned char>(ies[e + 1])) {
      // Element 0x30 is the RSN element, which announces WPA2.
      if (static_cast<unsigned char>(ies[e]) == 0x30) n.security = "wpa2";
      // 0xDD is shared by all vendor elements; only the one beginning 00 50 F2 01 means WPA. The
      // explicit length 4 is needed because the pattern starts with a zero byte. A network
      // announcing both stays "wpa2" in whichever order the elements come.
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
    nm_.emplace(dir_.path());
    if (!nm_->ready()) GTEST_SKIP() << nm_->why();
    backend_.emplace(dir_.path() / "sys");
    ASSERT_TRUE(backend_->Available());
    std::uint32_t error = 0;
    const auto list = backend_->ListAdapters(error);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    adapter_ = list->front();
    handle_ = backend_->OpenAdapter(adapter_.ndisName, error);
    ASSERT_NE(handle_, kInvalidHandle);
  }
  // Goes in reverse of SetUp: the handle is closed through the backend, and the backend is gone
  // before the service it talks to.
  void TearDown() override {
    if (backend_ && handle_ != kInvalidHandle) (void)backend_->CloseAdapter(handle_);
    backend_.reset();
    nm_.reset();
  }

  // Returns exactly the bytes written. Any status but Success becomes an empty string, so a test
  // that cares about the status calls Request itself.
  std::string Query(std::uint32_t oidValue) {
    std::string buffer(16384, '\0');
    std::uint32_t written = 0, needed = 0;
    const std::uint32_t status = backend_->Request(handle_, RequestKind::Query, oidValue, buffer.data(),
                                                   static_cast<std::uint32_t>(buffer.size()), written, needed);
    if (status != ndis::Success) return {};
    buffer.resize(written);
    return buffer;
  }
  // Takes the bytes by value because Request wants a writable buffer even for a set.
  std::uint32_t Set(std::uint32_t oidValue, std::string bytes) {
    std::uint32_t written = 0, needed = 0;
    return backend_->Request(handle_, RequestKind::Set, oidValue, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                             written, needed);
  }
  static std::string DwordBytes(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
  // The SSID record is a 4-byte length and a 32-byte field, 36 in all: "HomeNet" gives 7, its 7
  // letters and 25 zeros.
  static std::string SsidBytes(const std::string& ssid) {
    std::string record = DwordBytes(static_cast<std::uint32_t>(ssid.size())) + ssid;
    record.resize(36, '\0');
    return record;
  }
  // Total length, key index, key length, key, then 4 bytes of padding. For "12345" the total is 5
  // + 16 = 21, which matches the 12 + 5 + 4 bytes built. The top bit of the index marks the key
  // used for sending.
  static std::string WepKeyRecord(const std::string& key, std::uint32_t index) {
    return DwordBytes(static_cast<std::uint32_t>(key.size()) + 16) + DwordBytes(index | 0x80000000u) +
           DwordBytes(static_cast<std::uint32_t>(key.size())) + key + std::string(4, '\0');
  }
  // The state NetworkManager gives the device: connected (0) or not (1).
  std::uint32_t ConnectState() { return Dword(Query(oid::GenMediaConnectStatus)); }
  nuvtest::TempDir dir_{"nm-wlan"};
  std::optional<nuvtest::NetworkManagerStandIn> nm_;
  std::optional<NetworkManagerWlan> backend_;
  AdapterIdentity adapter_;
  std::intptr_t handle_ = kInvalidHandle;
};

TEST_F(NetworkManagerWlanTest, TheAdapterAndItsNetworksAreListedWithTheirSecurity) {
  EXPECT_EQ(adapter_.friendlyName, "wlan0");
  EXPECT_EQ(adapter_.ndisName, NdisNameForAddress("11:22:33:44:55:66"));
  // The description is returned with its terminating zero, which therefore counts in the
  // comparison.
  EXPECT_EQ(Query(oid::GenVendorDescription), std::string("iwlwifi") + '\0');
  EXPECT_EQ(Query(oid::Dot3PermanentAddress), std::string("\x11\x22\x33\x44\x55\x66", 6));
  EXPECT_EQ(Dword(Query(oid::GenLinkSpeed)), 54000u);  // 5400 kbit/s in units of 100 bit/s
  EXPECT_EQ(ConnectState(), 1u);
  // A scan is asked for before the list is read, as a caller would do it.
  EXPECT_EQ(Set(oid::Dot11BssidListScan, DwordBytes(0)), ndis::Success);
  struct Expected {
    const char* ssid;
    std::uint32_t privacy;
    std::int32_t rssi;
    std::uint32_t kHz;
    const char* security;
  };
  // Compared by position, so the order of the list is checked as well. Office and Campus both have
  // privacy 1; the information elements alone separate "wep" from "wpa2".
  const Expected kNetworks[] = {{"HomeNet", 0, -59, 2437000, "open"},
                                {"Office", 1, -70, 2412000, "wep"},
                                {"Campus", 1, -80, 5180000, "wpa2"}};
  const std::vector<ListedNetwork> listed = ReadList(Query(oid::Dot11BssidList));
  // Must be fatal: the loop below indexes kNetworks by the size of the listed vector.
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
  // One attempt to join. A null join means the backend has to refuse by itself, without asking
  // NetworkManager for anything.
  struct JoinCase {
    const char* ssid;
    std::optional<std::string> key;  // the WEP key given first, if any
    std::uint32_t status;            // the SSID set's answer
    std::uint32_t connectState;      // 0 connected
    const char* join;                // what NetworkManager was asked, or none
  };
  // A wrong WEP key still gets Success from the SSID set, since that answers for the request and
  // not for the link; the failure shows in the connect state, 1. Campus is refused outright with
  // NotSupported.
  const JoinCase kCases[] = {
      {"HomeNet", std::nullopt, ndis::Success, 0, "HomeNet volatile - True"},
      {"Office", std::string("12345"), ndis::Success, 0, "Office volatile none True"},
      {"Office", std::string("54321"), ndis::Success, 1, "Office volatile none False"},
      {"Campus", std::nullopt, ndis::NotSupported, 1, nullptr},
  };
  // Grows over the cases and is compared whole each time, so an unexpected extra join fails the
  // test as surely as a missing one.
  std::vector<std::string> joins;
  for (const JoinCase& c : kCases) {
    SCOPED_TRACE(c.ssid + std::string(c.key ? " " + *c.key : ""));
    // Every case starts from no network; otherwise the link left by the case before could pass for
    // this one's.
    ASSERT_EQ(Set(oid::Dot11Ssid, SsidBytes("NULL_SSID")), ndis::Success);
    EXPECT_EQ(ConnectState(), 1u);
    if (c.key) {
      // Status 0 switches WEP on. Mode and key come before the SSID because setting the SSID is
      // what starts the join.
      ASSERT_EQ(Set(oid::Dot11WepStatus, DwordBytes(0)), ndis::Success);
      ASSERT_EQ(Set(oid::Dot11AddWep, WepKeyRecord(*c.key, 0)), ndis::Success);
    }
    EXPECT_EQ(Set(oid::Dot11Ssid, SsidBytes(c.ssid)), c.status);
    EXPECT_EQ(ConnectState(), c.connectState);
    if (c.join != nullptr) joins.emplace_back(c.join);
    EXPECT_EQ(nm_->Joins(), joins);
    // The answer is an SSID record, so the name starts after the 4-byte length.
    if (c.connectState == 0) EXPECT_EQ(Query(oid::Dot11Ssid).substr(4, std::strlen(c.ssid)), c.ssid);
  }
}

// The text of busctl's answer of one string: s "text".
std::string BusctlString(const std::optional<std::string>& answer) {
  // Takes what lies between the first and the last quote: s "/a/b" gives /a/b. No answer, no quote
  // or a single quote gives an empty string, which the callers assert against. Escapes inside the
  // text are left as they are.
  const std::string text = answer.value_or("");
  const std::size_t open = text.find('"');
  const std::size_t close = text.rfind('"');
  return open == std::string::npos || close <= open ? std::string() : text.substr(open + 1, close - open - 1);
}

TEST_F(NetworkManagerWlanTest, LettingGoOfTheNetworkEndsOnlyAConnectionThisProgramJoined) {
  // The desktop's own connection, up before the program asked anything.
  const std::string device = nuvtest::NetworkManagerStandIn::kDevice;
  // Made through the mock and not through the backend, so the backend has no join of its own to
  // end.
  const std::string connection = BusctlString(nm_->Mock("AddWiFiConnection", {"ssss", device, "Home", "HomeNet", ""}));
  ASSERT_FALSE(connection.empty());
  // The "1" before the device is the array's element count, which busctl wants; the final "2" is
  // NetworkManager's state for an activated connection.
  const std::string active =
      BusctlString(nm_->Mock("AddActiveConnection", {"assssu", "1", device, connection,
                                                     "/org/freedesktop/NetworkManager/AccessPoint/HomeNet", "Home", "2"}));
  ASSERT_FALSE(active.empty());
  ASSERT_EQ(ConnectState(), 0u);
  // The program's start and every failure let go of "its" network: the
  // user's stays up.
  EXPECT_EQ(Set(oid::Dot11Ssid, SsidBytes("NULL_SSID")), ndis::Success);
  // Changing the infrastructure mode must leave the user's link alone as well.
  EXPECT_EQ(Set(oid::Dot11InfrastructureMode, DwordBytes(0)), ndis::Success);
  EXPECT_EQ(ConnectState(), 0u);

  // A network the program joined is left when it lets go.
  ASSERT_TRUE(nm_->Mock("SetDeviceDisconnected", {"s", device}));
  // The same SSID as the desktop's connection, so what differs from the first half is who made the
  // join.
  ASSERT_EQ(Set(oid::Dot11Ssid, SsidBytes("HomeNet")), ndis::Success);
  ASSERT_EQ(ConnectState(), 0u);
  EXPECT_EQ(Set(oid::Dot11Ssid, SsidBytes("NULL_SSID")), ndis::Success);
  EXPECT_EQ(ConnectState(), 1u);
}

// The queries about the link the adapter layer waits on while they answer
// "not ready": only a join NetworkManager is still making is worth that
// wait; a refused one, or none, is answered at once.
TEST_F(NetworkManagerWlanTest, TheLinkIsNotReadyOnlyWhileAJoinIsUnderWay) {
  const std::string device = nuvtest::NetworkManagerStandIn::kDevice;
  // Gives the bare status, which Query would hide by turning every failure into an empty string.
  const auto status = [&](std::uint32_t oidValue) {
    std::string buffer(64, '\0');
    std::uint32_t written = 0, needed = 0;
    return backend_->Request(handle_, RequestKind::Query, oidValue, buffer.data(), 64, written, needed);
  };
  struct LinkCase {
    const char* what;
    std::function<void()> make;
    std::uint32_t answer;  // of BSSID, RSSI and configuration alike
  };
  // The cases run in order on one device without a reset: the unfinished join comes last because
  // it leaves the device in the middle of activating.
  const std::vector<LinkCase> kCases = {
      {"nothing joined", [] {}, ndis::MediaDisconnected},
      {"a wrong WEP key refused",
       [&] {
         // A failed ASSERT inside a lambda leaves the lambda only; the loop below still runs its
         // checks.
         ASSERT_EQ(Set(oid::Dot11WepStatus, DwordBytes(0)), ndis::Success);
         ASSERT_EQ(Set(oid::Dot11AddWep, WepKeyRecord("54321", 0)), ndis::Success);
         ASSERT_EQ(Set(oid::Dot11Ssid, SsidBytes("Office")), ndis::Success);
       },
       ndis::MediaDisconnected},
      {"a join still being made",
       [&] {
         const std::string connection =
             BusctlString(nm_->Mock("AddWiFiConnection", {"ssss", device, "Slow", "HomeNet", ""}));
         ASSERT_FALSE(connection.empty());
         // State "1" is an active connection still activating, where "2" would be one that is up.
         ASSERT_FALSE(BusctlString(nm_->Mock("AddActiveConnection", {"assssu", "1", device, connection, "/", "Slow", "1"}))
                          .empty());
         // Device state 50 is NetworkManager's configuring stage, between disconnected and
         // activated.
         ASSERT_TRUE(nm_->Mock("SetProperty", {"sssv", device, "org.freedesktop.NetworkManager.Device", "State", "u", "50"}));
       },
       ndis::AdapterNotReady},
  };
  for (const LinkCase& c : kCases) {
    SCOPED_TRACE(c.what);
    c.make();
    // The connect status is 1 in all three cases, so it cannot tell a join under way from none;
    // the three link queries have to.
    EXPECT_EQ(ConnectState(), 1u);
    for (std::uint32_t o : {oid::Dot11Bssid, oid::Dot11Rssi, oid::Dot11Configuration}) EXPECT_EQ(status(o), c.answer) << o;
  }
}

TEST_F(NetworkManagerWlanTest, ALinkLostIsSeenAndTheVolumesAreTheDevicesByteCounts) {
  ASSERT_EQ(Set(oid::Dot11Ssid, SsidBytes("HomeNet")), ndis::Success);
  ASSERT_EQ(ConnectState(), 0u);
  EXPECT_EQ(Query(oid::Dot3CurrentAddress).size(), 6u);
  EXPECT_EQ(Query(oid::Dot11Bssid), std::string("\x00\x11\x22\x33\x44\x55", 6));
  EXPECT_EQ(static_cast<std::int32_t>(Dword(Query(oid::Dot11Rssi))), -59);
  // NetworkManager drops the link (an access point gone, the adapter out).
  ASSERT_TRUE(nm_->Mock("SetDeviceDisconnected", {"s", nuvtest::NetworkManagerStandIn::kDevice}));
  EXPECT_EQ(ConnectState(), 1u);

  std::uint32_t error = 0;
  // Dropping the 8 characters of "\DEVICE\" leaves "{GUID}", which is put behind "\\.\" to make
  // the device file's path.
  const std::intptr_t file = backend_->OpenDeviceFile("\\\\.\\" + adapter_.ndisName.substr(8), error);
  ASSERT_NE(file, kInvalidHandle);
  // Needs 64 bits: 5000000123 is above 4294967295, and cut to 32 bits it would read 705032827.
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
  EXPECT_FALSE(backend_->HasPausableWirelessService());  // the link's own carrier
}

}  // namespace
}  // namespace plat::wlan
