// The wireless adapter's hand-over on a simulated adapter and a simulated
// machine behind the network tool: its static settings remembered, the
// switch to DHCP, the restore at exit, and the restore at the next start
// after a run that never reached its exit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "connect/network/wifi/WiFiHandOver.h"
#include "connect/network/wifi/tests/WiFiFixture.h"
#include "platform/net/InterfaceConfig.h"

namespace nuvgprs::wifitest {
namespace {

class WiFiHandOverTest : public WiFiLayerTest {
 protected:
  void SetUp() override {
    WiFiLayerTest::SetUp();
    AddBoard("NETGEAR MA311 PCI Adapter", "\\DEVICE\\{H1}");
    machineFile_ = scratch() / "machine";
    ::setenv("NUV_NETSH_STATE", machineFile_.c_str(), 1);
    SetMachine({plat::net::DhcpInterface("Local Area Connection"), StaticWifi("Connexion wireless 2")});
  }
  void TearDown() override {
    ::unsetenv("NUV_NETSH_STATE");
    WiFiLayerTest::TearDown();
  }
  static plat::net::InterfaceSettings StaticWifi(const std::string& name) {
    return {.name = name, .wireless = true, .dhcp = false, .address = 0x0501A8C0, .mask = 0x00FFFFFF,
            .gateway = 0x0101A8C0u, .dnsDhcp = false, .dns = 0x0101A8C0, .winsDhcp = false};
  }
  void SetMachine(const std::vector<plat::net::InterfaceSettings>& interfaces) {
    std::string reason;
    ASSERT_TRUE(plat::net::FileInterfaceStore(machineFile_).Store(interfaces, reason));
  }
  plat::net::InterfaceSettings Interface(std::size_t i) const {
    return plat::net::FileInterfaceStore(machineFile_).List().at(i);
  }

  std::filesystem::path machineFile_;
};

TEST_F(WiFiHandOverTest, TheStaticSettingsAreRememberedSwitchedToDhcpAndPutBack) {
  CWIFIDetect detect(kKit);
  detect.SetTraceChannel(trace().client());
  CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
  CWiFiHandOver handOver(trace().client(), &detect, &config, {});
  EXPECT_FALSE(handOver.RestoreSavedConfiguration());
  ASSERT_TRUE(handOver.WiFiDetect("", true));
  ASSERT_NE(detect.board(), nullptr);
  EXPECT_TRUE(Interface(1).dhcp);
  EXPECT_TRUE(handOver.saved().saved);
  EXPECT_EQ(handOver.saved().address, "192.168.1.5");
  EXPECT_EQ(handOver.saved().gateway, "192.168.1.1");
  EXPECT_TRUE(CWiFiHandOver::LoadSaved().saved);  // kept in the settings too

  // A second call does nothing more.
  SetMachine({plat::net::DhcpInterface("Local Area Connection"), StaticWifi("Connexion wireless 2")});
  CNDIS_Generic* board = detect.board();
  EXPECT_TRUE(handOver.WiFiDetect("", true));
  EXPECT_EQ(detect.board(), board);
  EXPECT_FALSE(Interface(1).dhcp);

  SetMachine({plat::net::DhcpInterface("Local Area Connection"), plat::net::DhcpInterface("Connexion wireless 2", true)});
  handOver.RestoreNetworkConfiguration();
  EXPECT_EQ(Interface(1), StaticWifi("Connexion wireless 2"));
  EXPECT_FALSE(CWiFiHandOver::LoadSaved().saved);
  handOver.RestoreNetworkConfiguration();  // at most once
  EXPECT_TRUE(trace().Has("WiFi : No network configuration to restore."));
}

TEST_F(WiFiHandOverTest, AfterARunThatNeverReachedItsExitTheNextStartPutsTheSettingsBack) {
  {
    CWIFIDetect detect(kKit);
    CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
    CWiFiHandOver handOver(trace().client(), &detect, &config, {});
    ASSERT_TRUE(handOver.WiFiDetect("", true));
    ASSERT_TRUE(Interface(1).dhcp);
    // The run ends here without RestoreNetworkConfiguration.
  }
  CWIFIDetect detect(kKit);
  CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
  CWiFiHandOver next(trace().client(), &detect, &config, {});
  EXPECT_TRUE(next.RestoreSavedConfiguration());
  EXPECT_EQ(Interface(1), StaticWifi("Connexion wireless 2"));
  EXPECT_FALSE(CWiFiHandOver::LoadSaved().saved);
  EXPECT_FALSE(next.RestoreSavedConfiguration());
}

TEST_F(WiFiHandOverTest, NothingIsRememberedForDhcpOrWithoutAnInterface) {
  struct HandOverCase {
    std::vector<plat::net::InterfaceSettings> machine;
    std::optional<std::string> choice;  // the dialog's answer
    bool remembered;
    int chooserCalls;
  };
  const plat::net::InterfaceSettings dhcpWifi = plat::net::DhcpInterface("Connexion wireless 2", true);
  const HandOverCase cases[] = {
      {{dhcpWifi}, std::nullopt, false, 0},
      {{StaticWifi("Network A"), StaticWifi("Network B")}, std::nullopt, false, 1},
      {{StaticWifi("Network A"), StaticWifi("Network B")}, std::string("Network B"), true, 1},
  };
  for (const HandOverCase& c : cases) {
    SCOPED_TRACE(c.machine[0].name);
    SetMachine(c.machine);
    CWIFIDetect detect(kKit);
    CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
    int calls = 0;
    std::vector<std::string> offered;
    CWiFiHandOver handOver(trace().client(), &detect, &config, [&](const std::vector<std::string>& names) {
      ++calls;
      offered = names;
      return c.choice;
    });
    EXPECT_TRUE(handOver.WiFiDetect("", true));
    EXPECT_EQ(handOver.saved().saved, c.remembered);
    EXPECT_EQ(calls, c.chooserCalls);
    if (calls > 0) {
      EXPECT_EQ(offered, (std::vector<std::string>{"Network A", "Network B"}));
      EXPECT_EQ(Interface(1).dhcp, c.remembered);  // switched only when chosen
      EXPECT_FALSE(Interface(0).dhcp);
    }
    handOver.RestoreNetworkConfiguration();
  }
}

TEST_F(WiFiHandOverTest, WithoutTheKitOrTheOptionThereIsNoHandOver) {
  CWIFIDetect noKit("/nonexistent/W32N55.so");
  CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
  CWiFiHandOver without(trace().client(), &noKit, &config, {});
  EXPECT_FALSE(without.WiFiDetect("", true));
  EXPECT_TRUE(trace().Has("WiFi : The dynamic library isn't found"));
  CWIFIDetect detect(kKit);
  CWiFiHandOver off(trace().client(), &detect, &config, {});
  EXPECT_FALSE(off.WiFiDetect("", false));
  EXPECT_TRUE(trace().Has("WiFi : The WiFi option isn't set."));
  EXPECT_FALSE(Interface(1).dhcp);
}

TEST_F(WiFiHandOverTest, TheWirelessServiceStoppedByTheProgramIsStartedAgainAtExit) {
  wlan_.AddService("WZCSVC", {.state = plat::wlan::service::Running, .pendingQueries = 0, .startFails = false,
                              .stopFails = false});
  CWIFIDetect detect(kKit);
  CWiFiHandOver handOver(trace().client(), &detect, nullptr, {});
  EXPECT_FALSE(handOver.RestartWirelessService());  // nothing stopped
  EXPECT_EQ(detect.StopWZC(), 1);
  ASSERT_EQ(wlan_.Service("WZCSVC")->state, plat::wlan::service::Stopped);
  EXPECT_TRUE(CNDIS_Generic::WZCStoppedByUs());
  EXPECT_TRUE(handOver.RestartWirelessService());
  EXPECT_EQ(wlan_.Service("WZCSVC")->state, plat::wlan::service::Running);
  EXPECT_FALSE(CNDIS_Generic::WZCStoppedByUs());
  EXPECT_FALSE(handOver.RestartWirelessService());
  // A service someone else stopped is left as it is.
  wlan_.AddService("WZCSVC", {.state = plat::wlan::service::Stopped, .pendingQueries = 0, .startFails = false,
                              .stopFails = false});
  EXPECT_FALSE(handOver.RestartWirelessService());
  EXPECT_EQ(wlan_.Service("WZCSVC")->state, plat::wlan::service::Stopped);
}

}  // namespace
}  // namespace nuvgprs::wifitest
