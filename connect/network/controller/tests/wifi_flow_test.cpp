// The wireless LAN connection flow end to end on the simulated adapter kit:
// the scan answered with lists built by an independent script, the real
// network and WEP key dialogs driven through the UI driver, the address
// obtained from a scripted TCP/IP machine, on virtual time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "connect/app/application/AppTexts.h"
#include "connect/network/controller/ControllerTexts.h"
#include "connect/network/controller/GPRSUIWiFi.h"
#include "connect/network/controller/tests/ControllerFixture.h"
#include "connect/network/controller/tests/LaunchRecorder.h"
#include "connect/network/wifi/NDISGeneric.h"
#include "connect/network/wifi/NDISInfos.h"
#include "connect/network/wifi/WIFIDetect.h"
#include "connect/network/wifi/tests/WiFiFixture.h"
#include "connect/network/wifidlg/NDISDlg.h"
#include "connect/network/wifidlg/WEPKeysDlg.h"
#include "platform/net/IpHelper.h"
#include "platform/wlan/Oids.h"
#include "platform/wlan/LinuxWlan.h"
#include "platform/wlan/SimulatedWlan.h"
#include "platform/ui/ReportList.h"
#include "testing/NetworkManagerStandIn.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

namespace oid = plat::wlan::oid;
constexpr const char* kFlowBoard = "\\DEVICE\\{0E1F2A3B-1111-4222-8333-000F66102001}";
constexpr const char* kFlowAdapterId = "{0E1F2A3B-1111-4222-8333-000F66102001}";
constexpr const char* kFlowKey13 = "0123456789abc";

CONNPROFILE FlowWlanProfile(const char* name, const char* ssid, bool isPrivate) {
  CONNPROFILE p{};
  p.dwType = kProfileWlan;
  std::strncpy(p.szName, name, sizeof p.szName - 1);
  std::strncpy(p.szSSID, ssid, sizeof p.szSSID);
  p.wlan.bUserDefined = isPrivate ? 1 : 0;
  p.wlan.bDhcp = 1;
  return p;
}

CONNPROFILE FlowDialUpProfile(const char* name) {
  CONNPROFILE p{};
  p.dwType = kProfileGprs;
  std::strncpy(p.szName, name, sizeof p.szName - 1);
  return p;
}

class WiFiFlowTest : public controllertest::ControllerFixture {
 protected:
  explicit WiFiFlowTest(nuvtest::RegistryKind registry = nuvtest::RegistryKind::Memory) : ControllerFixture(registry) {}
  void SetUp() override {
    ControllerFixture::SetUp();
    ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{
        "WiFiFlowFrame", [this](plat::WindowHandle, plat::MessageId message, plat::WParam w, plat::LParam) {
          if (message == plat::WM_COMMAND) frameCommands_.push_back(static_cast<unsigned>(w));
          return plat::LResult{0};
        }}));
    frame_ = plat::CreateWindow("WiFiFlowFrame");
    wlan_.PutInPlace();
    ReplaceWiFiDeviceList({});
    CNDIS_Generic::ForgetFirstEnumerationTick();
    AddFlowBoard();
    SetScan("mixed");  // HomeNet (open), Office (WEP), Cell (ad hoc)
    plat::SystemVersion::SetCurrent(plat::SystemVersion{true, 5, 0});  // no wireless service pauses
    app().SetWiFiOption(true);
    machine_.AddAdapter({.adapterName = kFlowAdapterId, .description = "NETGEAR", .index = 9,
                         .queriesBeforeAddress = 2, .address = "192.168.1.20", .gateway = "192.168.1.1"});
    detect_.emplace(wifitest::kKit);
    MakeFlow();
  }
  // A new flow (nothing connected) on the test's board, machine and records.
  void MakeFlow() {
    flow_.emplace(Controller(), frame_);
    flow_->SetIpHelper(&machine_);
    CGPRSUIWiFi::Hooks hooks;
    hooks.detectBoard = [this] {
      ++detections_;
      if (detect_->board() != nullptr) return true;
      (void)detect_->Instanciate("", true);  // the first call only follows the enumeration
      return detect_->Instanciate("", true) != nullptr;
    };
    hooks.board = [this]() -> CNDIS_Generic* { return detect_->board(); };
    if (!desktopBrowser_)
      hooks.launchBrowser = [this] {
        ++browsers_;
        return true;
      };
    hooks.clearCommandInProgress = [this] { ++commandClears_; };
    hooks.markConnected = [this](const std::string& name, bool on) { marks_.push_back(name + (on ? "+" : "-")); };
    hooks.status = [this](std::uint32_t id) { statuses_.push_back(id); };
    flow_->SetHooks(std::move(hooks));
  }
  void TearDown() override {
    flow_.reset();
    detect_.reset();
    wlan_.Clear();
    ReplaceWiFiDeviceList({});
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
    plat::DestroyWindow(frame_);
    plat::UnregisterClass("WiFiFlowFrame");
    ControllerFixture::TearDown();
  }

  void AddFlowBoard() {
    plat::wlan::SimulatedAdapter adapter;
    adapter.friendlyName = "NETGEAR MA311 PCI Adapter";
    adapter.ndisName = kFlowBoard;
    wlan_.AddAdapter(adapter);
    const std::string mac = std::string("\x00\x0F\x66\x10\x20\x01", 6) + std::string(2, '\0');
    Answer(oid::GenPhysicalMedium, wifitest::DwordBytes(1));
    Answer(oid::GenVendorDescription, adapter.friendlyName + std::string(1, '\0'));
    Answer(oid::GenVendorDriverVersion, wifitest::DwordBytes(0x00050001));
    Answer(oid::Dot3CurrentAddress, mac);
    Answer(oid::Dot3PermanentAddress, mac);
    Answer(oid::GenSupportedList, wifitest::DwordBytes(oid::GenLinkSpeed) + wifitest::DwordBytes(oid::Dot11Bssid) +
                                      wifitest::DwordBytes(oid::Dot11Ssid));
    Answer(oid::GenHardwareStatus, wifitest::DwordBytes(0));
    Answer(oid::GenMediaConnectStatus, wifitest::DwordBytes(0));  // joins whatever it is told
    Answer(oid::GenLinkSpeed, wifitest::DwordBytes(110000));
    Answer(oid::Dot11Configuration, wifitest::ConfigurationBytes(2437000));
    Answer(oid::Dot11Ssid, wifitest::SsidBytes("", 0));
    Answer(oid::Dot11Rssi, wifitest::DwordBytes(static_cast<std::uint32_t>(-55)));
    Answer(oid::Dot11WepStatus, wifitest::DwordBytes(1));
  }
  void Answer(std::uint32_t oidValue, std::string bytes) {
    wlan_.Answer(kFlowBoard, oidValue, plat::wlan::OidAnswer{.bytes = std::move(bytes)});
  }
  void SetScan(const char* list) { Answer(oid::Dot11BssidList, wifitest::ScriptBssidList(list, scratch_.path())); }

  // Connects the profile at `index`, each window it opens handled by the next script.
  int ConnectWith(int index, const std::vector<std::function<void()>>& windows) {
    return RunDialogs([&] { return flow_->Connect(index); }, windows);
  }
  static std::function<void()> ChooseNetwork(int row) {
    return [row] {
      nuvtest::UiDriver& ui = *current_;
      ui.SelectRow(CNDISDlg::kNetworkList, row);
      ui.Click(plat::ui::IDOK);
    };
  }
  static std::function<void()> RefuseNetworks() {
    return [] { current_->Click(plat::ui::IDCANCEL); };
  }
  static std::function<void()> GiveKey(const char* key, int lengthRow) {
    return [key, lengthRow] {
      nuvtest::UiDriver& ui = *current_;
      ui.SelectRow(CWEPKeysDlg::kLengthList, lengthRow);
      ui.Type(CWEPKeysDlg::kKeyEdits[0], key);
      ui.Click(plat::ui::IDOK);
    };
  }
  static std::function<void()> CancelKeys() {
    return [] { current_->Click(plat::ui::IDCANCEL); };
  }
  std::vector<std::string> WepKeysSent() const {
    std::vector<std::string> keys;
    for (const plat::wlan::RecordedSet& set : wlan_.SetsOf(oid::Dot11AddWep)) keys.push_back(set.bytes);
    return keys;
  }
  plat::wlan::SimulatedWlan& wlan_ = plat::wlan::SimulatedWlan::Instance();
  plat::net::SimulatedIpHelper machine_;
  nuvtest::TempDir scratch_{"wifi-flow"};
  std::optional<CWIFIDetect> detect_;
  std::optional<CGPRSUIWiFi> flow_;
  plat::WindowHandle frame_{};
  std::vector<unsigned> frameCommands_;
  int detections_ = 0;
  int browsers_ = 0;
  bool desktopBrowser_ = false;  // the flow's own browser start, not the count above
  int commandClears_ = 0;
  std::vector<std::string> marks_;
  std::vector<std::uint32_t> statuses_;
  static inline nuvtest::UiDriver* current_ = nullptr;

 public:
  void BindDriver() { current_ = &ui(); }
};

// One connection request: the profiles there, the profile asked, the
// windows the user meets and what comes of it.
struct FlowScenario {
  const char* what;
  std::vector<CONNPROFILE> profiles;
  int request;
  std::vector<std::function<void()>> windows;
  int result;
  const char* connectedName;  // WiFi_ProfileName after, "" none
  int profilesAfter;
  const char* joined;  // the SSID set on the adapter last, "<none>" none
  std::vector<std::string> wepKeys;
  bool told = false;  // a box says why it failed
};

TEST_F(WiFiFlowTest, ConnectionRequestsGoWhereTheProfileTheNetworksAndTheUserTakeThem) {
  BindDriver();
  CONNPROFILE office = FlowWlanProfile("Office", "Office", true);
  office.wlan.bWepEnabled = 1;
  office.wlan.dwWepKeyLength = 13;
  std::strcpy(office.wlan.szWepKey1, kFlowKey13);
  CONNPROFILE shortKey = office;
  std::strcpy(shortKey.wlan.szWepKey1, "01234");  // five characters for a 13-byte key
  CONNPROFILE badIndex = office;
  badIndex.wlan.dwWepKeyIndex = 4;
  CONNPROFILE gone = FlowWlanProfile("Gone", "Elsewhere", true);
  CONNPROFILE goneWithFallback = gone;
  std::strcpy(goneWithFallback.szFallback, "Operator");
  const std::string key13 = std::string(kFlowKey13);
  const FlowScenario scenarios[] = {
      {"private, visible, open", {FlowWlanProfile("Home", "HomeNet", true)}, 0, {}, 1, "Home", 1, "HomeNet", {}},
      {"private, visible, WEP key given", {office}, 0, {}, 1, "Office", 1, "Office", {"key13"}},
      {"private, WEP key shorter than its length", {shortKey}, 0, {}, -2, "", 1, "<none>", {}},
      {"private, transmit key outside 0-3", {badIndex}, 0, {}, -2, "", 1, "<none>", {}},
      {"private, not visible, no fallback", {gone}, 0, {}, -1, "", 1, "<none>", {}, true},
      {"private, not visible, a fallback", {goneWithFallback}, 0, {}, -2, "", 1, "<none>", {}},
      {"public, not visible, a network chosen",
       {FlowWlanProfile("Hotspot", "Airport", false)}, 0, {ChooseNetwork(0)}, 1, "HomeNet", 1, "HomeNet", {}},
      {"public, not visible, the list refused",
       {FlowWlanProfile("Hotspot", "Airport", false)}, 0, {RefuseNetworks()}, -1, "", 1, "<none>", {}},
      {"public, visible, WEP needed and given",
       {FlowWlanProfile("Office", "Office", false)}, 0, {GiveKey(kFlowKey13, 1)}, 1, "Office", 1, "Office", {"key13"}},
      {"public, visible, WEP needed and cancelled",
       {FlowWlanProfile("Office", "Office", false)}, 0, {CancelKeys()}, -1, "", 1, "<none>", {}},
      {"dial-up, a network chosen: a public profile made for it",
       {FlowDialUpProfile("Operator")}, 0, {ChooseNetwork(0)}, 1, "HomeNet", 2, "HomeNet", {}},
      {"dial-up, WEP network chosen and keyed",
       {FlowDialUpProfile("Operator")}, 0, {ChooseNetwork(1), GiveKey("ab1c2", 0)}, 1, "Office", 2, "Office", {"other"}},
      {"dial-up, the list refused: dial-up goes on",
       {FlowDialUpProfile("Operator")}, 0, {RefuseNetworks()}, 0, "", 1, "<none>", {}},
      {"dial-up, WEP dialog cancelled: dial-up goes on",
       {FlowDialUpProfile("Operator")}, 0, {ChooseNetwork(1), CancelKeys()}, 0, "", 1, "<none>", {}},
      {"dial-up, a public profile of another network stays as it is",
       {FlowDialUpProfile("Operator"), FlowWlanProfile("HomeNet", "HomeNet", false)}, 0,
       {ChooseNetwork(1), GiveKey(kFlowKey13, 1)}, 1, "Office", 3, "Office", {"key13"}},
      {"dial-up, the network's own public profile is used",
       {FlowDialUpProfile("Operator"), FlowWlanProfile("Home", "HomeNet", false)}, 0, {ChooseNetwork(0)}, 1, "HomeNet",
       2, "HomeNet", {}},
  };
  for (const FlowScenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    while (app().GetProfileCount() > 0) app().RemoveProfileAt(0);
    for (const CONNPROFILE& p : s.profiles) app().AddProfile(p);
    app().Settings().wifiProfileName.clear();
    const std::size_t setsBefore = wlan_.Sets().size();
    const std::size_t wepBefore = WepKeysSent().size();
    if (flow_->linkUp()) {
      ui().AnswerNextMessageBox(plat::ui::IDOK);
      (void)flow_->WiFiDisconnect(app().Settings().wifiProfileName);
    }
    MakeFlow();
    Answer(oid::Dot11Ssid, wifitest::SsidBytes("", 0));
    (void)wlan_.Sets();
    const std::size_t boxesBefore = BoxTexts().size();
    if (s.told) ui().AnswerNextMessageBox(plat::ui::IDOK);
    const int result = ConnectWith(s.request, s.windows);
    EXPECT_EQ(result, s.result);
    if (s.told) {
      ASSERT_EQ(BoxTexts().size(), boxesBefore + 1);
      EXPECT_EQ(BoxTexts().back(), "WiFi connection failed");
    }
    EXPECT_EQ(app().Settings().wifiProfileName, s.connectedName);
    EXPECT_EQ(flow_->linkUp(), s.result == 1);
    EXPECT_EQ(Controller().GetState(), s.result == 1 ? CGPRSUI::kStateConnected : CGPRSUI::kStateIdle);
    EXPECT_EQ(flow_->timerRunning(), s.result == 1);
    EXPECT_EQ(app().GetProfileCount(), s.profilesAfter);
    std::string joined = "<none>";
    const std::vector<plat::wlan::RecordedSet> sets = wlan_.Sets();
    for (std::size_t i = setsBefore; i < sets.size(); ++i) {
      const plat::wlan::RecordedSet& set = sets[i];
      if (set.oid != oid::Dot11Ssid) continue;
      std::uint32_t length = 0;
      std::memcpy(&length, set.bytes.data(), 4);
      const std::string ssid = set.bytes.substr(4, length);
      if (ssid != "NULL_SSID") joined = ssid;
    }
    EXPECT_EQ(joined, s.joined);
    const std::vector<std::string> keys = WepKeysSent();
    std::vector<std::string> sent;
    for (std::size_t i = wepBefore; i < keys.size(); ++i)
      sent.push_back(keys[i].find(key13) != std::string::npos ? "key13" : "other");
    EXPECT_EQ(sent, s.wepKeys);
    if (s.result == 1) {
      const int at = app().FindProfileIndex(s.connectedName);
      ASSERT_GE(at, 0);
      const CONNPROFILE& p = app().GetProfile(at);
      EXPECT_EQ(p.dwType, kProfileWlan);
      EXPECT_EQ(ProfileSsid(p), s.joined);
      EXPECT_EQ(p.wlan.bIpSettings, 1u);
      EXPECT_STREQ(p.wlan.szIpAddress, "192.168.1.20");
      EXPECT_STREQ(p.wlan.szSubnetMask, "192.168.1.1");  // with DHCP the field holds the gateway
      EXPECT_EQ(app().Settings().wifiProfileId, static_cast<std::uint32_t>(at));
    } else if (s.result == -1) {
      EXPECT_EQ(app().Settings().wifiProfileId, 0xFFFFFFFFu);
    }
    EXPECT_FALSE(Trace().find(kFlowKey13) != std::string::npos) << "a WEP key reached the trace";
  }
}

TEST_F(WiFiFlowTest, ANetworkFoundForADialUpRequestBecomesAReadOnlyPublicDhcpProfile) {
  BindDriver();
  app().AddProfile(FlowDialUpProfile("Operator"));
  ASSERT_EQ(ConnectWith(0, {ChooseNetwork(0)}), 1);
  // While the address is waited for the window says so, not "Searching...".
  EXPECT_EQ(statuses_, (std::vector<std::uint32_t>{62515, 62516, 62518}));
  const int at = app().FindProfileIndex("HomeNet");
  ASSERT_GE(at, 0);
  const CONNPROFILE& p = app().GetProfile(at);
  EXPECT_EQ(p.dwType, kProfileWlan);
  EXPECT_EQ(p.bReadOnly, 1u);
  EXPECT_EQ(p.wlan.bDhcp, 1u);
  EXPECT_EQ(p.wlan.bUserDefined, 0u);
  EXPECT_EQ(p.wlan.bWepEnabled, 0u);
  EXPECT_EQ(p.wlan.dwChannel, 6u);
  EXPECT_STREQ(p.szComment, "These are the comments for this WiFi profile.");
  EXPECT_EQ(browsers_, 1);
  EXPECT_EQ(marks_, (std::vector<std::string>{"HomeNet+"}));
  EXPECT_GE(commandClears_, 1);
  EXPECT_TRUE(Controller().IsWiFiConnected());
}

TEST_F(WiFiFlowTest, AWpaNetworkChosenIsExplainedNotAskedAWepKey) {
  BindDriver();
  SetScan("ex_security");  // Open, Wep, Wpa, Wpa2, Cut
  app().AddProfile(FlowDialUpProfile("Operator"));
  for (const int row : {2, 3}) {
    SCOPED_TRACE(row);
    const std::size_t boxes = BoxTexts().size();
    ui().AnswerNextMessageBox(plat::ui::IDOK);
    EXPECT_NE(ConnectWith(0, {ChooseNetwork(row)}), 1);
    ASSERT_EQ(BoxTexts().size(), boxes + 1);
    EXPECT_EQ(BoxTexts().back(),
              "This WiFi network is protected by WPA. Only open networks and networks protected by WEP can be joined "
              "here: join it with the network settings of your desktop.");
    EXPECT_TRUE(WepKeysSent().empty());
    EXPECT_FALSE(Controller().IsWiFiConnected());
    for (const plat::wlan::RecordedSet& set : wlan_.Sets()) {
      if (set.oid != oid::Dot11Ssid) continue;
      EXPECT_EQ(set.bytes.find("Wpa"), std::string::npos) << "a WPA network was joined";
    }
  }
}

TEST_F(WiFiFlowTest, ANameTakenByAnotherProfileIsNotGivenToTheNetworksProfile) {
  BindDriver();
  app().AddProfile(FlowDialUpProfile("HomeNet"));  // a dial-up profile holds the network's name
  ASSERT_EQ(ConnectWith(0, {ChooseNetwork(0)}), 1);
  ASSERT_EQ(app().GetProfileCount(), 2);
  EXPECT_EQ(app().GetProfile(0).dwType, kProfileGprs);
  EXPECT_STREQ(app().GetProfile(1).szName, "HomeNet 2");
  EXPECT_EQ(ProfileSsid(app().GetProfile(1)), "HomeNet");
}

struct FlowAddressCase {
  const char* what;
  plat::net::SimulatedAdapterIp machine;
  int result;
  bool renewed;
  const char* address;
};

TEST_F(WiFiFlowTest, TheAddressIsWaitedForThenRenewedAndAnAutomaticOrEmptyOneFails) {
  BindDriver();
  const FlowAddressCase cases[] = {
      {"an address after 5 queries",
       {.adapterName = kFlowAdapterId, .index = 9, .queriesBeforeAddress = 5, .address = "10.1.0.7", .gateway = "10.1.0.1"},
       1, false, "10.1.0.7"},
      {"no server: the automatic address fails",
       {.adapterName = kFlowAdapterId, .index = 9, .address = "169.254.3.4", .gateway = "10.1.0.1"}, -2, false, ""},
      {"nothing in 30 s, the renewal fails",
       {.adapterName = kFlowAdapterId, .index = 9, .address = "", .renewSucceeds = false}, -2, true, ""},
      {"nothing in 30 s, the renewal brings one",
       {.adapterName = kFlowAdapterId, .index = 9, .address = "", .gateway = "10.1.0.1", .addressAfterRenew = "10.1.0.9"},
       1, true, "10.1.0.9"},
      {"nothing in 30 s, the renewal succeeds without an address",
       {.adapterName = kFlowAdapterId, .index = 9, .address = ""}, -2, true, ""},
  };
  for (const FlowAddressCase& c : cases) {
    SCOPED_TRACE(c.what);
    while (app().GetProfileCount() > 0) app().RemoveProfileAt(0);
    app().AddProfile(FlowWlanProfile("Home", "HomeNet", true));
    machine_.Clear();
    machine_.AddAdapter(c.machine);
    if (flow_->linkUp()) {
      ui().AnswerNextMessageBox(plat::ui::IDOK);
      (void)flow_->WiFiDisconnect("Home");
    }
    const std::size_t nullsBefore = TraceCount("NULL_SSID");
    const std::uint64_t before = Elapsed();
    EXPECT_EQ(ConnectWith(0, {}), c.result);
    EXPECT_EQ(machine_.Renewals().size(), c.renewed ? 1u : 0u);
    if (c.result == 1) {
      EXPECT_STREQ(app().GetProfile(0).wlan.szIpAddress, c.address);
    } else {
      EXPECT_EQ(app().GetProfile(0).wlan.bIpSettings, 0u);
      EXPECT_TRUE(Trace().find("Function DHCP address not attributed") != std::string::npos ||
                  Trace().find("Function IpRenewAddress") != std::string::npos);
      (void)nullsBefore;
    }
    if (c.renewed) {
      EXPECT_GE(Elapsed() - before, 30000u);
    }
    if (c.result == 1) {
      // The hang-up gives back a lease the flow's own renewal took (its
      // client would go on holding the address, route and name servers of
      // a network left); one the machine had on its own stays.
      ui().AnswerNextMessageBox(plat::ui::IDOK);
      (void)flow_->WiFiDisconnect("Home");
      EXPECT_EQ(machine_.Releases(), c.renewed ? std::vector<std::uint32_t>{9} : std::vector<std::uint32_t>{});
    }
  }
}

TEST_F(WiFiFlowTest, TheSameProfileAgainTakesTheReEstablishedPathAndASecondRequestFindsTheLinkUp) {
  BindDriver();
  app().AddProfile(FlowWlanProfile("Home", "HomeNet", true));
  ASSERT_EQ(ConnectWith(0, {}), 1);
  EXPECT_EQ(ConnectWith(0, {}), 2);  // already up: nothing done
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_EQ(flow_->WiFiDisconnect("Home"), 1);
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
  EXPECT_FALSE(flow_->timerRunning());
  ASSERT_FALSE(BoxTexts().empty());
  EXPECT_EQ(BoxTexts().back(), "You have already initiated WiFi connection Home.");
  EXPECT_EQ(TraceCount("WiFi : Connection is re-established."), 0u);
  ASSERT_EQ(ConnectWith(0, {}), 1);
  EXPECT_EQ(TraceCount("WiFi : Connection is re-established."), 1u);
  EXPECT_EQ(TraceCount("WiFi : Connection is established."), 1u);
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateConnected);
}

// The desktop's settings (XDG folders and PATH) of one test, put back after it.
class ScopedDesktop {
 public:
  ScopedDesktop(const std::filesystem::path& root, const std::string& path) {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH"}) {
      const char* old = std::getenv(name);
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "share").c_str(), 1);
    ::setenv("PATH", path.c_str(), 1);
  }
  ~ScopedDesktop() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// With the user's default for web pages set, or with no browser at all.
class WiFiDesktopBrowserTest : public WiFiFlowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WiFiDesktopBrowserTest, TheDefaultBrowserOpensItsStartPageAndWithoutOneTheNetworkStaysJoined) {
  const bool defaultSet = GetParam();
  const std::filesystem::path root = scratch_.path() / "desktop";
  std::filesystem::create_directories(root / "bin");
  controllertest::LaunchRecorder browser(root / "bin", "webview");
  if (defaultSet) {
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "data" / "applications");
    std::ofstream(root / "config" / "mimeapps.list") << "[Default Applications]\ntext/html=webview.desktop\n";
    std::ofstream(root / "data" / "applications" / "webview.desktop")
        << "[Desktop Entry]\nType=Application\nName=Web view\nExec=webview %u\n";
  }
  // Without a default, PATH holds no browser of any name either.
  ScopedDesktop desktop(root, defaultSet ? (root / "bin").string() + ":/usr/bin:/bin" : (root / "none").string());
  desktopBrowser_ = true;
  MakeFlow();
  BindDriver();
  app().AddProfile(FlowWlanProfile("Home", "HomeNet", true));
  EXPECT_EQ(ConnectWith(0, {}), 1);
  EXPECT_TRUE(Controller().IsWiFiConnected());
  EXPECT_TRUE(flow_->timerRunning());
  if (defaultSet) {
    const std::optional<std::vector<std::string>> arguments = browser.WaitForArguments();
    ASSERT_TRUE(arguments.has_value()) << "the browser was not started";
    EXPECT_TRUE(arguments->empty());  // its own start page
    EXPECT_EQ(TraceCount("ShellExecute"), 0u);
  } else {
    EXPECT_EQ(TraceCount("ShellExecute"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(DefaultOrNone, WiFiDesktopBrowserTest, ::testing::Bool());

// The flow on the machine's own backend as the program chooses it, with
// NetworkManager (its stand-in, testing/NetworkManagerStandIn.h) on the
// bus: HomeNet open, Office WEP with the key "12345", Campus WPA2. The
// address the adapter gets is the simulated machine's.
class WiFiNetworkManagerFlowTest : public WiFiFlowTest {
 protected:
  // The registry in its database files, which the run's files are read from too.
  WiFiNetworkManagerFlowTest() : WiFiFlowTest(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    WiFiFlowTest::SetUp();
    std::filesystem::create_directories(scratch_.path() / "nm");
    nm_.emplace(scratch_.path() / "nm");
    if (!nm_->ready()) GTEST_SKIP() << nm_->why();
    plat::wlan::InstallProvider(nullptr);  // the program's own choice from here on
    const std::string ndis = plat::wlan::NdisNameForAddress("11:22:33:44:55:66");
    machine_.AddAdapter({.adapterName = ndis.substr(ndis.find('{')), .description = "iwlwifi", .index = 3,
                         .queriesBeforeAddress = 1, .address = "10.20.0.7", .gateway = "10.20.0.1"});
    detect_.emplace(wifitest::kKit);
    MakeFlow();
  }
  void TearDown() override {
    flow_.reset();
    detect_.reset();
    nm_.reset();
    plat::wlan::InstallProvider(nullptr);
    WiFiFlowTest::TearDown();
  }
  std::optional<nuvtest::NetworkManagerStandIn> nm_;
};

TEST_F(WiFiNetworkManagerFlowTest, TheNetworksOfTheMachineAreListedJoinedRefusedAndWatched) {
  BindDriver();
  app().AddProfile(FlowDialUpProfile("Operator"));
  const std::filesystem::path shots(NUV_SCREENSHOT_DIR);
  std::filesystem::create_directories(shots);
  // The adapter dialog lists the machine's networks with their security.
  const auto look = [&] {
    auto& list = current_->Active().Item<plat::ui::ReportList>(CNDISDlg::kNetworkList);
    ASSERT_EQ(list.GetItemCount(), 3);
    const char* const rows[3][2] = {{"HomeNet", "No"}, {"Office", "Yes"}, {"Campus", "WPA2"}};
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(list.GetItemText(row, 0), rows[row][0]);
      EXPECT_EQ(list.GetItemText(row, 2), "54 MBPS");
      EXPECT_EQ(list.GetItemText(row, 3), rows[row][1]);
    }
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*current_->Active().widget()->window(),
                                              shots / "wifi-networkmanager-networks.png"));
  };
  // WPA2: explained, nothing joined.
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_NE(ConnectWith(0, {[&] {
                               look();
                               ChooseNetwork(2)();
                             }}),
            1);
  EXPECT_NE(BoxTexts().back().find("protected by WPA"), std::string::npos);
  EXPECT_TRUE(nm_->Joins().empty());

  // Office with a wrong key: NetworkManager refuses it, no link; the user
  // is told, and the paid dial-up the request was for is not started in
  // its place (cancelling the choice of network is the way to it).
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_EQ(ConnectWith(0, {ChooseNetwork(1), GiveKey("54321", 0)}), CGPRSUIWiFi::kChosenNetworkFailed);
  EXPECT_EQ(nm_->Joins(), (std::vector<std::string>{"Office volatile none False"}));
  EXPECT_FALSE(Controller().IsWiFiConnected());
  EXPECT_NE(Trace().find("WiFi : Current WiFi network isn't connected"), std::string::npos);
  ASSERT_FALSE(BoxTexts().empty());
  EXPECT_EQ(BoxTexts().back(),
            "The wireless network \"Office\" could not be joined (its key was refused, or it gave no address), so no "
            "connection was opened. Connect again to choose another network, or cancel the choice of network to dial "
            "up instead.");
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
  EXPECT_EQ(ConnectWith(0, {RefuseNetworks()}), 0);  // refused: the dial-up goes on
  // A wireless profile with that wrong key fails with the connection's own words.
  CONNPROFILE office = FlowWlanProfile("Office", "Office", true);
  office.wlan.bWepEnabled = 1;
  office.wlan.dwWepKeyLength = 5;
  std::strcpy(office.wlan.szWepKey1, "54321");
  app().AddProfile(office);
  statuses_.clear();
  EXPECT_LT(ConnectWith(1, {}), 0);
  EXPECT_EQ(nm_->Joins().size(), 2u);
  EXPECT_EQ(nm_->Joins().back(), "Office volatile none False");
  ASSERT_FALSE(statuses_.empty());
  EXPECT_EQ(statuses_.back(), ctrltext::kWiFiFailed);
  EXPECT_EQ(LoadAppText(ctrltext::kWiFiFailed), "WiFi connection failed");
  EXPECT_FALSE(Controller().IsWiFiConnected());

  // Office with its key: joined, then the link is lost.
  EXPECT_EQ(ConnectWith(0, {ChooseNetwork(1), GiveKey("12345", 0)}), 1);
  const std::vector<std::string> joins = nm_->Joins();
  ASSERT_EQ(joins.size(), 3u);
  EXPECT_EQ(joins.back(), "Office volatile none True");
  EXPECT_TRUE(Controller().IsWiFiConnected());
  WiFiStatistics stats;
  ASSERT_NE(detect_->board(), nullptr);
  EXPECT_EQ(detect_->board()->GetOID_802_11_STATISTICS(plat::wlan::NdisNameForAddress("11:22:33:44:55:66"), stats), 0);
  EXPECT_EQ(stats.received(), 0xFFFFFFFFu);  // 5000000123 bytes, beyond the window's 32 bits
  EXPECT_EQ(stats.transmitted(), 45678u);
  ASSERT_TRUE(nm_->Mock("SetDeviceDisconnected", {"s", nuvtest::NetworkManagerStandIn::kDevice}));
  // The lost link is seen at the next tick, without the adapter's "not
  // ready" waits for a signal it has no more (longer than the timer's
  // period, they let ticks pile up behind the box).
  const std::size_t boxes = BoxTexts().size();
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  const std::size_t notReadyWaits = TraceCount("NDIS_STATUS_ADAPTER_NOT_READY");
  flow_->OnLinkTimer();
  EXPECT_EQ(TraceCount("NDIS_STATUS_ADAPTER_NOT_READY"), notReadyWaits);
  EXPECT_FALSE(flow_->timerRunning());
  EXPECT_EQ(BoxTexts().size(), boxes + 1);
  EXPECT_EQ(BoxTexts().back(), "The WiFi connection was lost.");

  // No key in anything the run wrote: traces, settings, registry, pictures.
  for (const std::filesystem::path& folder : {dataRoot(), shots}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = nuvtest::ReadWholeFile(entry.path());
      EXPECT_EQ(bytes.find("12345"), std::string::npos) << entry.path();
      EXPECT_EQ(bytes.find("54321"), std::string::npos) << entry.path();
      EXPECT_EQ(bytes.find("3132333435"), std::string::npos) << entry.path();
    }
  }
}

TEST_F(WiFiFlowTest, WithoutNetworkManagerTheFailureSaysWhyNoNetworkCame) {
  // The reader of the machine's /sys that answers when NetworkManager is
  // not running: it sees the adapter, it can't scan.
  const std::filesystem::path sys = scratch_.path() / "sys";
  const std::filesystem::path net = sys / "class" / "net" / "wlp2s0";
  std::filesystem::create_directories(net / "wireless");
  std::ofstream(net / "address") << "00:21:6a:01:02:03\n";
  std::ofstream(net / "carrier") << "0\n";
  plat::wlan::InstallProvider(std::make_shared<plat::wlan::LinuxWlan>(sys));
  detect_.emplace(wifitest::kKit);
  MakeFlow();
  app().AddProfile(FlowWlanProfile("Home", "HomeNet", true));
  BindDriver();
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_LT(ConnectWith(0, {}), 0);
  plat::wlan::InstallProvider(nullptr);
  ASSERT_FALSE(statuses_.empty());
  EXPECT_EQ(statuses_.back(), ctrltext::kWiFiWithoutNetworkManager);
  // The status window is gone when the flow ends: the reason stays in a box.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{LoadAppText(ctrltext::kWiFiWithoutNetworkManager)}));
  EXPECT_EQ(LoadAppText(ctrltext::kWiFiWithoutNetworkManager),
            "WiFi connection failed: NetworkManager is not running, so wireless networks can be neither listed nor "
            "joined.");
}

// A machine without any wireless adapter: a wireless profile says so (it
// has nothing to go on with), a dial-up profile goes on with its dial-up
// quietly.
TEST_F(WiFiFlowTest, AWirelessProfileWithoutAnAdapterSaysSo) {
  const std::filesystem::path sys = scratch_.path() / "empty-sys";
  std::filesystem::create_directories(sys / "class" / "net");
  plat::wlan::InstallProvider(std::make_shared<plat::wlan::LinuxWlan>(sys));
  ReplaceWiFiDeviceList({});
  detect_.emplace(wifitest::kKit);
  MakeFlow();
  app().AddProfile(FlowWlanProfile("Home", "HomeNet", true));
  app().AddProfile(FlowDialUpProfile("Operator"));
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_LT(ConnectWith(0, {}), 0);
  EXPECT_EQ(ConnectWith(1, {}), 0);
  plat::wlan::InstallProvider(nullptr);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No wireless LAN adapter was found, so the connection \"Home\" "
                                                  "cannot be opened. Plug the adapter in or switch it on, then "
                                                  "connect again."}))
      << Trace();
}

// The ways a link goes: the medium says so, the adapter no longer gives
// its state, the adapter is gone (unplugged).
enum class LinkLoss { MediumDisconnected, StateNotAnswered, AdapterUnplugged };

class WiFiLinkLossTest : public WiFiFlowTest, public ::testing::WithParamInterface<LinkLoss> {
 protected:
  void Lose() {
    switch (GetParam()) {
      case LinkLoss::MediumDisconnected: Answer(oid::GenMediaConnectStatus, wifitest::DwordBytes(1)); break;
      case LinkLoss::StateNotAnswered:
        wlan_.Answer(kFlowBoard, oid::GenMediaConnectStatus, plat::wlan::StatusAnswer(plat::wlan::ndis::Failure));
        break;
      case LinkLoss::AdapterUnplugged: wlan_.RemoveAdapter(kFlowBoard); break;
    }
  }
};

TEST_P(WiFiLinkLossTest, ATickWithTheLinkLostStopsTheTimerTellsTheUserAndAsksTheFrameToDisconnect) {
  BindDriver();
  app().AddProfile(FlowWlanProfile("Home", "HomeNet", true));
  ASSERT_EQ(ConnectWith(0, {}), 1);
  EXPECT_EQ(statuses_, (std::vector<std::uint32_t>{62515, 62516, 62517, 62518}));
  flow_->OnLinkTimer();  // still connected: nothing
  EXPECT_TRUE(flow_->timerRunning());
  EXPECT_TRUE(BoxTexts().empty());
  // The status poller sees the watched link through the controller.
  Controller().SetWiFiFlow(&*flow_);
  EXPECT_EQ(Services().WiFiSupervisionTimer(), CGPRSUIWiFi::kTimerId);
  Lose();
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  flow_->OnLinkTimer();
  EXPECT_FALSE(flow_->timerRunning());
  EXPECT_EQ(Services().WiFiSupervisionTimer(), 0u);
  Controller().SetWiFiFlow(nullptr);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The WiFi connection was lost."}));
  EXPECT_EQ(TraceCount("WiFi : Stop WiFi timer on connection lost."), 1u);
  (void)plat::ui::PumpWaitingMessages();
  EXPECT_EQ(frameCommands_, (std::vector<unsigned>{CGPRSUIWiFi::kDisconnectCommand}));
  // The disconnection the frame was asked for neither asks nor tells more:
  // one loss, one message.
  Controller().SetWiFiFlow(&*flow_);
  EXPECT_EQ(Controller().CloseConnection(), 1);
  Controller().SetWiFiFlow(nullptr);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The WiFi connection was lost."}));
  EXPECT_FALSE(flow_->linkUp());
  EXPECT_FALSE(Controller().IsWiFiConnected());
}

// A tick that comes while the last one still waits on the adapter (its
// waits run the windows, and so the timer) does nothing: one look at a
// time, and one loss told once.
TEST_F(WiFiFlowTest, ATickDuringTheLastOnesWaitOnTheAdapterDoesNothing) {
  BindDriver();
  app().AddProfile(FlowWlanProfile("Home", "HomeNet", true));
  ASSERT_EQ(ConnectWith(0, {}), 1);
  int nested = 0;
  ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{
      "WiFiTickAgain", [&](plat::WindowHandle, plat::MessageId message, plat::WParam, plat::LParam) {
        if (message == plat::WM_USER) {
          // The link goes while the first tick waits: the second one must
          // not tell it in the middle of the first.
          ++nested;
          Answer(oid::GenMediaConnectStatus, wifitest::DwordBytes(1));
          flow_->OnLinkTimer();
        }
        return plat::LResult{0};
      }}));
  const plat::WindowHandle again = plat::CreateWindow("WiFiTickAgain");
  // The signal's strength not ready once: the tick waits, running the windows.
  wlan_.Answer(kFlowBoard, oid::Dot11Rssi,
               plat::wlan::OidAnswer{.bytes = wifitest::DwordBytes(static_cast<std::uint32_t>(-55)), .notReady = 1});
  ASSERT_TRUE(plat::PostMessage(again, plat::WM_USER, 0, 0));
  flow_->OnLinkTimer();
  EXPECT_EQ(nested, 1);
  EXPECT_TRUE(flow_->timerRunning());
  EXPECT_TRUE(BoxTexts().empty());
  // The next tick of its own sees the loss, once.
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  flow_->OnLinkTimer();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The WiFi connection was lost."}));
  plat::DestroyWindow(again);
  plat::UnregisterClass("WiFiTickAgain");
}

INSTANTIATE_TEST_SUITE_P(Losses, WiFiLinkLossTest,
                         ::testing::Values(LinkLoss::MediumDisconnected, LinkLoss::StateNotAnswered,
                                           LinkLoss::AdapterUnplugged));

TEST_F(WiFiFlowTest, WithoutTheOptionOrDetectionNothingIsScanned) {
  app().AddProfile(FlowDialUpProfile("Operator"));
  app().AddProfile(FlowWlanProfile("Home", "HomeNet", true));
  app().SetWiFiDetect(0);
  EXPECT_EQ(flow_->Connect(0), 0);
  EXPECT_EQ(detections_, 0);
  EXPECT_EQ(statuses_, (std::vector<std::uint32_t>{62515}));
  app().SetWiFiOption(false);
  EXPECT_EQ(flow_->Connect(0), 0);
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_EQ(flow_->Connect(1), -1);  // a wireless profile never goes on with dial-up: told so
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"WiFi connection failed"}));
  EXPECT_EQ(detections_, 0);
  EXPECT_EQ(statuses_.back(), 62519u);
}

}  // namespace
}  // namespace nuvgprs
