// The wireless interface's TCP/IP configuration through the program's own
// network tool on a simulated machine: the scripts byte for byte, what they
// change, the interface found in the tool's output, and outside input that
// must never reach a script.
#include <gtest/gtest.h>

#include <cstdlib>

#include "connect/network/wifi/SetTCPIPConfig.h"
#include "connect/network/wifi/tests/WiFiFixture.h"
#include "platform/net/InterfaceConfig.h"

namespace nuvgprs::wifitest {
namespace {

// Each test gives a CSetTCP_IPConfig object the network tool and a machine kept in a state file,
// then checks the script, the returned code or the resulting interfaces. A setting call writes the
// command file and runs the tool on it; the tool changes the state file named by NUV_NETSH_STATE,
// and the fixture's store reads that file back. The object holds an interface name that must be
// set or found before settings can be applied. In these cases 0 is success, 1 is a failure of the
// tool itself, and negative codes are refusals or failed lookups.
constexpr const char* kWifiName = "Connexion wireless 2";

class TcpIpConfigTest : public WiFiLayerTest {
 protected:
  // The variable names the same file that Machine() opens, so the tool and the checks share one
  // state. It must be set before a test runs a script.
  void SetUp() override {
    WiFiLayerTest::SetUp();
    machineFile_ = scratch() / "machine";
    ::setenv("NUV_NETSH_STATE", machineFile_.c_str(), 1);
    const plat::net::InterfaceSettings lan = plat::net::DhcpInterface("Local Area Connection");
    plat::net::InterfaceSettings wifi{.name = kWifiName, .wireless = true, .dhcp = false, .address = 0x0501A8C0,
                                      .mask = 0x00FFFFFF, .gateway = 0x0101A8C0u, .dnsDhcp = false, .dns = 0x0101A8C0};
    std::string reason;
    ASSERT_TRUE(Machine().Store({lan, wifi}, reason));
  }
  void TearDown() override {
    ::unsetenv("NUV_NETSH_STATE");
    WiFiLayerTest::TearDown();
  }
  plat::net::FileInterfaceStore Machine() const { return plat::net::FileInterfaceStore(machineFile_); }
  // Relies on SetUp storing the wireless interface second. After a test stores a shorter list,
  // at(1) throws.
  plat::net::InterfaceSettings Wifi() const { return Machine().List().at(1); }

  std::filesystem::path machineFile_;
};

// The opening shared by the scripts that change settings. Lines end in CR LF, and the comparison
// is exact, so a changed line ending fails it too.
std::string Head(const std::string& name) {
  return "# ----------------------------------\r\n"
         "# Configuration IP de l'interface\r\n"
         "# ----------------------------------\r\n"
         "pushd interface ip\r\n"
         "# Configuration IP de l'interface pour \"" + name + "\"\r\n";
}

TEST_F(TcpIpConfigTest, TheScriptsAreWrittenByteForByte) {
  CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
  ASSERT_TRUE(config.usable());
  config.SetInterfaceName(kWifiName);
  const std::string n = kWifiName;
  // The reset line names a file that belongs to this object, so the expected text has to be built
  // at run time.
  const std::string reset = config.secondLogsFile().string();
  struct ScriptCase {
    bool restore;
    bool dhcp;
    const char* dhcpGateway;
    std::string expected;
  };
  const std::string dhcpLines = "set address name=\"" + n + "\" source=dhcp\r\nset dns name=\"" + n +
                                "\" source=dhcp register=PRIMARY\r\n";
  const std::string tail = "popd\r\n# Fin de la configuration IP de l'interface\r\n";
  const std::string noGateway = Head(n) + dhcpLines + "set wins name=\"" + n + "\" source=dhcp\r\nreset " + reset +
                                "\r\n" + tail;
  // A DHCP script with a gateway has one more address line, between the DNS and WINS lines, and
  // the gateway is quoted there. The static script writes it without quotes.
  auto withGateway = [&](const std::string& g) {
    return Head(n) + dhcpLines + "set address name=\"" + n + "\" gateway=\"" + g + "\" gwmetric=0\r\nset wins name=\"" +
           n + "\" source=dhcp\r\nreset " + reset + "\r\n" + tail;
  };
  const std::string staticScript =
      Head(n) + "set address name=\"" + n + "\" source=static addr=192.168.1.5 mask=255.255.255.0\r\n" +
      "set address name=\"" + n + "\" gateway=192.168.1.1 gwmetric=0\r\n" + "set dns name=\"" + n +
      "\" source=static addr=192.168.1.1 register=PRIMARY\r\n" + "set wins name=\"" + n +
      "\" source=static addr=none\r\n" + "reset " + reset + "\r\n" + tail;
  const ScriptCase cases[] = {
      {false, true, "0.0.0.0", noGateway},
      {false, true, nullptr, noGateway},
      {false, true, "", withGateway("")},
      {false, true, "10.0.0.1", withGateway("10.0.0.1")},
      {true, true, "", noGateway},
      {true, true, "10.0.0.1", withGateway("10.0.0.1")},
      {false, false, nullptr, staticScript},
      {true, false, nullptr, staticScript},
  };
  for (const ScriptCase& c : cases) {
    // The empty substr makes the left side a std::string, so that + joins text, and null is
    // replaced first because it can't be appended.
    SCOPED_TRACE(c.expected.substr(0, 0) + (c.dhcpGateway ? c.dhcpGateway : "(none)"));
    const int r = c.restore ? config.RestoreInterfaceTCPIPConfig(c.dhcp, c.dhcpGateway, "192.168.1.5",
                                                                 "255.255.255.0", "192.168.1.1", "192.168.1.1")
                            : config.SetInterfaceConfig(c.dhcp, c.dhcpGateway, "192.168.1.5", "255.255.255.0",
                                                        "192.168.1.1", "192.168.1.1");
    EXPECT_EQ(r, 0) << nuvtest::ReadWholeFile(config.logsFile());
    // The same object serves all the cases, so an exact match also shows that nothing of the
    // previous script is left in the command file.
    EXPECT_EQ(nuvtest::ReadWholeFile(config.commandFile()), c.expected);
  }
  config.RetrieveNetworkInterface(nullptr);
  // The literal is split after \xE9 because a hex escape takes in every hex digit that follows,
  // and the c of "cup" is one. The second \xE9 is followed by r and needs no split.
  EXPECT_EQ(nuvtest::ReadWholeFile(config.commandFile()),
            "# ----------------------------------\r\n# R\xE9" "cup\xE9ration de la configuration\r\n"
            "# ----------------------------------\r\npushd interface ip\r\nshow config\r\npopd\r\n");
}

TEST_F(TcpIpConfigTest, TheToolAppliesTheSettingsAndPutsThemBack) {
  CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
  // The lookup by address also stores the interface name, which is why the settings below can be
  // applied without SetInterfaceName.
  ASSERT_EQ(config.RetrieveNetworkInterface("192.168.1.5"), 0);
  EXPECT_EQ(config.interfaceName(), kWifiName);
  EXPECT_TRUE(trace().Has("WiFi : Interface found : Connexion wireless 2."));
  ASSERT_EQ(config.SetInterfaceConfig(true, "0.0.0.0", "", "", "", ""), 0);
  EXPECT_TRUE(Wifi().dhcp);
  EXPECT_TRUE(Wifi().dnsDhcp);
  ASSERT_EQ(config.RestoreInterfaceTCPIPConfig(false, nullptr, "192.168.1.5", "255.255.255.0", "192.168.1.1",
                                               "192.168.1.1"),
            0);
  EXPECT_FALSE(Wifi().dhcp);
  EXPECT_EQ(Wifi().address, 0x0501A8C0u);
  EXPECT_EQ(Wifi().gateway, 0x0101A8C0u);
  EXPECT_EQ(Wifi().dns, 0x0101A8C0u);
  std::string all;
  ASSERT_EQ(config.RetrieveAllNetworkInterfaces(all), 0);
  // The list holds the wired interface as well, and a semicolon follows each name, the last one
  // included.
  EXPECT_EQ(all, "Local Area Connection;Connexion wireless 2;");
}

TEST_F(TcpIpConfigTest, AnInterfaceOnlyMatchesTheLowerCaseWord) {
  const plat::net::InterfaceSettings other = plat::net::DhcpInterface("Wireless Network Connection", true);
  std::string reason;
  // This replaces the two interfaces of SetUp. Were "Connexion wireless 2" still there, the lookup
  // would find its lower-case word instead of returning -3.
  ASSERT_TRUE(Machine().Store({other}, reason));
  CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
  EXPECT_EQ(config.RetrieveNetworkInterface(nullptr), -3);
  EXPECT_EQ(config.interfaceName(), "");
  std::string all;
  EXPECT_EQ(config.RetrieveAllNetworkInterfaces(all), -8);
}

TEST_F(TcpIpConfigTest, OutsideInputNeverReachesAScript) {
  CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
  // This has to come before the first SetInterfaceName: a restore with no interface known returns
  // -6, not the -5 of a refused value.
  EXPECT_EQ(config.RestoreInterfaceTCPIPConfig(true, nullptr, "", "", "", ""), -6);
  // A line break would begin a second command, a quote would end the quoted name early, and a
  // semicolon is the separator of the interface list. The empty name is refused with the same
  // code.
  const char* badNames[] = {"wifi\r\nset address name=\"LAN\" source=dhcp", "wi\"fi", "wifi;x", "wi%1!s!fi", ""};
  for (const char* name : badNames) {
    SCOPED_TRACE(name);
    config.SetInterfaceName(name);
    EXPECT_EQ(config.SetInterfaceConfig(true, "0.0.0.0", "", "", "", ""), name[0] == '\0' ? -5 : -5);
    // No script has been accepted on this object yet, so an empty command file shows that the
    // refusal comes before anything is written.
    EXPECT_EQ(nuvtest::ReadWholeFile(config.commandFile()), "");
  }
  config.SetInterfaceName(kWifiName);
  struct AddressCase {
    const char* address;
    const char* gateway;
  };
  // Each row has one bad value beside a good one, so the refusal can have only one cause. The
  // second row does this for the gateway, the others for the address.
  const AddressCase badAddresses[] = {{"10.0.0.1\nset address name=\"LAN\" source=dhcp", "10.0.0.254"},
                                      {"10.0.0.1", "10.0.0.254;reboot"},
                                      {"10.0.0.1 mask=0.0.0.0", "10.0.0.254"},
                                      {"+10.0.0.1", "10.0.0.254"},
                                      {"", "10.0.0.254"}};
  for (const AddressCase& c : badAddresses) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(config.SetInterfaceConfig(false, nullptr, c.address, "255.0.0.0", "10.0.0.53", c.gateway), -5);
    EXPECT_EQ(nuvtest::ReadWholeFile(config.commandFile()), "");
  }
  // The DHCP gateway is checked too, although with DHCP the address fields are empty.
  EXPECT_EQ(config.SetInterfaceConfig(true, "10.0.0.1\"x", "", "", "", ""), -5);
  EXPECT_EQ(nuvtest::ReadWholeFile(config.commandFile()), "");
  EXPECT_FALSE(Wifi().dhcp);  // the machine never changed
}

TEST_F(TcpIpConfigTest, TheToolsFailureIsReportedAndAMissingToolMakesTheObjectUnusable) {
  CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
  // The name is well formed and passes the object's checks, so a script does run and the failure
  // comes from the tool.
  config.SetInterfaceName("Not on this machine");
  EXPECT_EQ(config.SetInterfaceConfig(true, "0.0.0.0", "", "", "", ""), 1);
  EXPECT_TRUE(trace().Has("Error method CSetTCP_IPConfig::SetInterfaceConfig / Function ExecuteNetsh"));

  CSetTCP_IPConfig missing(trace().client(), scratch() / "no-netsh");
  EXPECT_FALSE(missing.usable());
  // A tool that isn't there gives -9 from setting and lookup calls alike, even with a usable name.
  EXPECT_EQ(missing.SetInterface(kWifiName, true, nullptr, "", "", "", ""), -9);
  EXPECT_EQ(missing.RetrieveNetworkInterface(nullptr), -9);
  std::string all;
  EXPECT_EQ(missing.RetrieveAllNetworkInterfaces(all), -9);
  // The temporary files are private and go with the object.
  const std::filesystem::path command = config.commandFile();
  EXPECT_EQ(std::filesystem::status(command).permissions() & std::filesystem::perms::group_read,
            std::filesystem::perms::none);
}

}  // namespace
}  // namespace nuvgprs::wifitest
