// The network tool on an interface NetworkManager manages: the switch to
// DHCP and back goes through its connection's IPv4 settings (against
// NetworkManager's D-Bus API as GNOME's own tests serve it, with the
// connection calls the template lacks, tests/tools/networkmanager_ipv4.py),
// never through the kernel's addresses or a DHCP client of the tool's own;
// an interface it does not manage keeps the direct road. The interfaces are
// a veth pair in a network namespace of the test's own, "ip" the judge of
// what the kernel holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/NetworkManagerStandIn.h"
#include "platform/net/tests/NetshTestFiles.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace plat::net {
namespace {

TEST(NetshNetworkManagerTest, TheDhcpSwitchAndItsRestoreGoThroughTheConnectionOfAManagedInterface) {
  nuvtest::TempDir dir("netsh-nm");
  nuvtest::NetworkManagerStandIn nm(dir.path(), NM_IPV4_TEMPLATE);
  if (!nm.ready()) GTEST_SKIP() << nm.why();
  const auto write = [&](const char* name, const std::string& text) { return nettest::WriteTestFile(dir.path(), name, text); };
  // The connection manager's own scripts: the switch, and the restore of
  // the configuration it remembered.
  const std::string dhcp = write("dhcp.txt", nettest::InterfaceIpScript(
      "set address name=\"v0\" source=dhcp\r\nset dns name=\"v0\" source=dhcp register=PRIMARY\r\n"
      "set wins name=\"v0\" source=dhcp\r\n"));
  const std::string restore = write("restore.txt", nettest::InterfaceIpScript(
      "set address name=\"v0\" source=static addr=10.9.0.30 mask=255.255.255.0\r\n"
      "set address name=\"v0\" gateway=10.9.0.1 gwmetric=0\r\n"
      "set dns name=\"v0\" source=static addr=10.9.0.53 register=PRIMARY\r\n"
      "set wins name=\"v0\" source=static addr=none\r\n"));
  const std::string unmanaged = write("unmanaged.txt", nettest::InterfaceIpScript(
      "set address name=\"v1\" source=static addr=10.9.0.2 mask=255.255.255.0\r\n"));
  const std::string unmanagedDhcp = write("unmanaged-dhcp.txt", nettest::InterfaceIpScript(
      "set address name=\"v1\" source=dhcp\r\n"));
  // NetworkManager's command-line client, as it answers for a device it
  // does not manage (exit 10), noting that it was asked.
  const std::string fakeBin = (dir.path() / "bin").string();
  const std::string nmcliAsked = (dir.path() / "nmcli-asked").string();
  std::filesystem::create_directory(fakeBin);
  const std::string nmcli = write("bin/nmcli", "#!/bin/sh\necho \"$*\" >>" + nmcliAsked +
                                                   "\necho 'Error: Device is strictly unmanaged.' >&2\nexit 10\n");
  std::filesystem::permissions(nmcli, std::filesystem::perms::owner_all);
  const std::string show = write("show.txt", nettest::InterfaceIpScript("show config\r\n"));
  const std::string netsh = NETSH_TOOL;
  const std::string busctl = "/usr/bin/busctl --address=" + nm.address() +
                             " call org.freedesktop.NetworkManager /org/freedesktop/NetworkManager "
                             "org.freedesktop.NetworkManager ";
  const auto run = [&](const std::string& file) {
    return "{ " + netsh + " -f " + file + "; echo rc=$?; } | tr -d '\\r'; ";
  };
  // What the kernel holds, and the connection's settings as NetworkManager keeps them.
  const std::string look =
      "ip -4 -o addr show dev v0 | awk '{print $4, (/dynamic/ ? \"dynamic\" : \"static\")}'; ip route show default; "
      "echo nm=$(" + busctl + "TestIpv4); echo @@; ";
  struct Step {
    const char* what;
    std::string commands;
    std::vector<std::string> shows;     // texts the step's output holds
    std::vector<std::string> showsNot;  // and does not
  };
  const std::string kStatic = "10.9.0.30/24 static\ndefault via 10.9.0.1 dev v0";
  const std::vector<Step> kSteps = {
      {"the configuration is NetworkManager's", run(show) + look,
       {"DHCP enabled:                         No", "IP Address:                           10.9.0.30",
        "Statically Configured DNS Servers:    10.9.0.53"},
       {}},
      {"no DHCP server: the connection's static settings are back, and the kernel was never touched", run(dhcp) + look,
       {"The configuration could not be changed: no DHCP server gave v0 an address\nrc=5\n", kStatic,
        "nm=s \"manual 10.9.0.30/24 gw 10.9.0.1 dns 10.9.0.53 unsaved search=example.test mtu=1400\""},
       {"dynamic", "169.254."}},
      {"a DHCP server answers: the connection is on DHCP, in memory only",
       busctl + "TestDhcpServer b true; " + run(dhcp) + look + run(show) + "echo @@; ",
       {"Ok.\nrc=0\n", kStatic, "nm=s \"auto unsaved search=example.test mtu=1400\""}, {"gw 10.9.0.1", "dns 10.9.0.53"}},
      {"show config on the lease", "",
       {"DHCP enabled:                         Yes", "DNS servers configured through DHCP:"}, {}},
      {"the restore at exit: static again through the connection", run(restore) + look,
       {"Ok.\nrc=0\n", kStatic, "nm=s \"manual 10.9.0.30/24 gw 10.9.0.1 dns 10.9.0.53 only unsaved search=example.test mtu=1400\""},
       {"auto"}},
      {"NetworkManager refuses the user: the reason is told and nothing changed",
       busctl + "TestRefuse b true; " + run(dhcp) + look + busctl + "TestRefuse b false; ",
       {"The configuration could not be changed: NetworkManager refused the change of v0: Insufficient privileges\nrc=5\n",
        "nm=s \"manual 10.9.0.30/24"},
       {"auto"}},
      {"an interface NetworkManager does not manage is set directly",
       run(unmanaged) + "ip -4 -o addr show dev v1 | awk '{print $4}'; echo calls=$(" + busctl + "TestCalls); echo @@; ",
       {"Ok.\nrc=0\n", "10.9.0.2/24\n",
        // Every change in memory, never to the user's profile on disk.
        "calls=as 9 \"UpdateUnsaved\" \"ActivateConnection\" \"UpdateUnsaved\" \"ActivateConnection\" \"UpdateUnsaved\" "
        "\"ActivateConnection\" \"UpdateUnsaved\" \"ActivateConnection\" \"UpdateUnsaved\"\n"},
       {"\"Update\""}},
      {"with nmcli installed, an interface NetworkManager does not manage still gets dhclient",
       "(export PATH=" + fakeBin + ":$PATH; " + run(unmanagedDhcp) + "); ip -4 -o addr show dev v1 | awk '{print $4}'; " +
           "echo nmcli=$(cat " + nmcliAsked + " 2>/dev/null); echo @@; ",
       {"no DHCP server gave v1 an address\nrc=5\n", "10.9.0.2/24\n", "nmcli=\n"},
       {"device connect"}},
  };
  // Should the tool take the direct road after all, its DHCP client and
  // resolver file are the namespace's own.
  const std::string resolv = write("resolv.conf", "nameserver 192.0.2.9\n");
  const std::string clientConf = write("dhclient.conf", "timeout 4;\nretry 60;\n");
  std::string steps =
      "mount -t sysfs sysfs /sys || exit 77; mount -t tmpfs tmpfs /run || exit 77; "
      "if [ -d /var/lib/dhcp ]; then mount -t tmpfs tmpfs /var/lib/dhcp || exit 77; fi; "
      "mount --bind " + resolv + " /etc/resolv.conf || exit 77; "
      "if [ -e /etc/dhcp/dhclient.conf ]; then mount --bind " + clientConf + " /etc/dhcp/dhclient.conf || exit 77; fi; "
      "ip link add v0 type veth peer name v1 || exit 77; "
      "ip link set v0 up; ip link set v1 up; ip addr add 10.9.0.30/24 dev v0; ip route add default via 10.9.0.1 dev v0; ";
  for (const Step& step : kSteps) steps += step.commands;
  const nuvtest::OracleRun result = nuvtest::RunOracle(
      {"/usr/bin/unshare", "-n", "-m", "--propagation", "private", "/bin/sh", "-c", steps}, dir.path());
  if (result.exitCode == 77 || (result.exitCode != 0 && result.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no network namespace here: " << result.err;
  std::vector<std::string> sections;
  for (std::size_t from = 0, at; (at = result.out.find("@@\n", from)) != std::string::npos; from = at + 3)
    sections.push_back(result.out.substr(from, at - from));
  ASSERT_EQ(sections.size(), kSteps.size()) << result.out << result.err;
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    const Step& step = kSteps[i];
    for (const std::string& text : step.shows)
      EXPECT_NE(sections[i].find(text), std::string::npos) << step.what << ": no " << text << " in\n" << sections[i];
    for (const std::string& text : step.showsNot)
      EXPECT_EQ(sections[i].find(text), std::string::npos) << step.what << ": " << text << " in\n" << sections[i];
  }
}

}  // namespace
}  // namespace plat::net
