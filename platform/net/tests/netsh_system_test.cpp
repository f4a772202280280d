// The network tool applied to a real interface: a veth pair in a network
// namespace of its own (made by util-linux's unshare, with its own view of
// /sys, so this machine's interfaces are never touched), and the system's own "ip" tool as the
// judge of what the tool set and put back. The switch to DHCP runs the
// system's dhclient against dnsmasq serving the other end of the pair (peers
// we did not write), with /run, the lease folder and the resolver file
// mounted privately inside the namespace; with no server answering, the
// interface keeps the static configuration it had.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/net/IpHelper.h"
#include "platform/net/tests/NetshTestFiles.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace plat::net {
namespace {

// The dhclient processes that run: one on its way out (stopped by "-x",
// its memory already gone) has an empty command line and is not counted.
const std::string kRunningClients =
    "for p in $(pgrep -x dhclient); do grep -qa . /proc/$p/cmdline && echo $p; done | wc -l";

TEST(NetshSystemTest, TheToolSetsAndPutsBackARealInterfacesAddressAndGateway) {
  nuvtest::TempDir dir("netsh-system");
  const auto write = [&](const char* name, const std::string& text) { return nettest::WriteTestFile(dir.path(), name, text); };
  const std::string set = write("set.txt", nettest::InterfaceIpScript(
      "set address name=\"v0\" source=static addr=10.9.0.20 mask=255.255.255.0\r\n"
      "set address name=\"v0\" gateway=10.9.0.1 gwmetric=0\r\n"));
  const std::string back = write("back.txt", nettest::InterfaceIpScript(
      "set address name=\"v0\" source=static addr=10.9.0.30 mask=255.255.0.0\r\n"
      "set address name=\"v0\" gateway=\"\" gwmetric=0\r\n"));
  const std::string netsh = NETSH_TOOL;
  const std::string look = "echo ==; ip -4 -o addr show dev v0 | awk '{print $4}'; ip route show default";
  const std::string steps =
      "mount -t sysfs sysfs /sys || exit 77; ip link add v0 type veth peer name v1 || exit 77; ip link set v1 up; ip link set v0 up; " +
      netsh + " -f " + set + " >/dev/null; echo rc=$?; " + look + "; " +
      netsh + " -f " + back + " >/dev/null; echo rc=$?; " + look;
  const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/unshare", "-n", "-m", "--propagation", "private", "/bin/sh", "-c", steps}, dir.path());
  if (run.exitCode != 0 && (run.exitCode == 77 || run.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no network namespace here: " << run.err;
  EXPECT_EQ(run.out,
            "rc=0\n==\n10.9.0.20/24\ndefault via 10.9.0.1 dev v0 proto static \n"
            "rc=0\n==\n10.9.0.30/16\n")
      << run.err;
}

TEST(NetshSystemTest, DhcpAndAStaticDnsServerGoThroughTheSystemsClientAndResolverFile) {
  for (const char* program : {"/usr/sbin/dnsmasq", "/usr/sbin/dhclient"})
    if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
  nuvtest::TempDir dir("netsh-dhcp");
  const auto write = [&](const char* name, const std::string& text) { return nettest::WriteTestFile(dir.path(), name, text); };
  const std::string resolv = write("resolv.conf", "search example.test\nnameserver 192.0.2.9\noptions ndots:1\n");
  // A client that gives up soon when nobody answers.
  const std::string clientConf = write("dhclient.conf", "timeout 4;\nretry 60;\n");
  const std::string dns = write("dns.txt", nettest::InterfaceIpScript(
      "set address name=\"v0\" source=static addr=10.9.0.30 mask=255.255.255.0\r\n"
      "set dns name=\"v0\" source=static addr=10.9.0.53 register=PRIMARY\r\n"));
  const std::string dhcp = write("dhcp.txt", nettest::InterfaceIpScript(
      "set address name=\"v0\" source=dhcp\r\nset dns name=\"v0\" source=dhcp register=PRIMARY\r\n"));
  const std::string show = write("show.txt", nettest::InterfaceIpScript("show config\r\n"));
  const std::string back = write("back.txt", nettest::InterfaceIpScript(
      "set address name=\"v0\" source=static addr=10.9.0.40 mask=255.255.255.0\r\n"
      "set address name=\"v0\" gateway=10.9.0.1 gwmetric=0\r\n"));
  const std::string netsh = NETSH_TOOL;
  const std::string look =
      "ip -4 -o addr show dev v0 | awk '{print $4, (/dynamic/ ? \"dynamic\" : \"static\")}'; ip route show default; "
      "echo --; cat /etc/resolv.conf; echo clients=$(" + kRunningClients + "); echo @@";
  const std::string steps =
      "mount -t sysfs sysfs /sys || exit 77; mount -t tmpfs tmpfs /run || exit 77; mkdir -p /var/lib/dhcp; "
      "mount -t tmpfs tmpfs /var/lib/dhcp || exit 77; mount --bind " + resolv + " /etc/resolv.conf || exit 77; "
      "mount --bind " + clientConf + " /etc/dhcp/dhclient.conf || exit 77; "
      "ip link add v0 type veth peer name v1 || exit 77; ip link set lo up; ip link set v1 up; ip link set v0 up; "
      "ip addr add 10.9.0.1/24 dev v1; "
      "/usr/sbin/dnsmasq --keep-in-foreground --conf-file=/dev/null --port=0 --interface=v1 --bind-interfaces "
      "--dhcp-range=10.9.0.100,10.9.0.150,255.255.255.0,1h --dhcp-option=3,10.9.0.1 --dhcp-option=6,10.9.0.54 "
      "--dhcp-leasefile=/run/dnsmasq.leases --pid-file= 2>/dev/null & server=$!; "
      "trap 'kill $server 2>/dev/null; /usr/sbin/dhclient -x v0 2>/dev/null' EXIT; " +
      netsh + " -f " + dns + " >/dev/null; echo rc=$?; " + look + "; " +
      netsh + " -f " + dhcp + " >/dev/null; echo rc=$?; " + look + "; " +
      netsh + " -f " + show + " | tr -d '\\r' | grep -E 'DHCP enabled|DNS' | head -2; echo @@; " +
      netsh + " -f " + back + " >/dev/null; echo rc=$?; " + look + "; " +
      "kill $server; wait $server 2>/dev/null; " +
      "{ " + netsh + " -f " + dhcp + "; echo rc=$?; } | tr -d '\\r'; " + look;
  const nuvtest::OracleRun run = nuvtest::RunOracle(
      {"/usr/bin/unshare", "-n", "-m", "-p", "-f", "--mount-proc", "--propagation", "private", "/bin/sh", "-c", steps},
      dir.path());
  if (run.exitCode != 0 && (run.exitCode == 77 || run.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no network namespace here: " << run.err;
  std::vector<std::string> sections;
  for (std::size_t from = 0, at; (at = run.out.find("@@\n", from)) != std::string::npos; from = at + 3)
    sections.push_back(run.out.substr(from, at - from));
  ASSERT_EQ(sections.size(), 5u) << run.out << run.err;
  struct DhcpStep {
    const char* what;
    std::vector<std::string> shows;     // texts the step's output holds
    std::vector<std::string> showsNot;  // and does not
    const char* leased;                 // a leased address of dnsmasq's range, or none at all
  };
  const std::vector<DhcpStep> kDhcpSteps = {
      {"static address and DNS server",
       {"rc=0\n", "10.9.0.30/24 static\n", "--\nnameserver 10.9.0.53\nsearch example.test\noptions ndots:1\nclients=0\n"},
       {"192.0.2.9", "dynamic"}, nullptr},
      {"switch to DHCP", {"rc=0\n", "default via 10.9.0.1 dev v0", "nameserver 10.9.0.54\n", "clients=1\n"},
       {"10.9.0.30", "static\n"}, "10\\.9\\.0\\.1[0-5][0-9]/24 dynamic\n"},
      {"show config on the lease",
       {"    DHCP enabled:                         Yes\n    DNS servers configured through DHCP:  10.9.0.54\n"}, {}, nullptr},
      {"static again: the client stops",
       {"rc=0\n", "10.9.0.40/24 static\n", "default via 10.9.0.1 dev v0 proto static", "clients=0\n"}, {"dynamic"},
       nullptr},
      {"DHCP with no server answering: the static address and gateway are back",
       {"The configuration could not be changed: no DHCP server gave v0 an address\nrc=5\n", "10.9.0.40/24 static\n",
        "default via 10.9.0.1 dev v0", "clients=0\n"},
       {"169.254.", "dynamic"}, nullptr},
  };
  for (std::size_t i = 0; i < kDhcpSteps.size(); ++i) {
    const DhcpStep& step = kDhcpSteps[i];
    for (const std::string& text : step.shows)
      EXPECT_NE(sections[i].find(text), std::string::npos) << step.what << ": no " << text << " in\n" << sections[i];
    for (const std::string& text : step.showsNot)
      EXPECT_EQ(sections[i].find(text), std::string::npos) << step.what << ": " << text << " in\n" << sections[i];
    if (step.leased != nullptr) {
      EXPECT_TRUE(std::regex_search(sections[i], std::regex(step.leased))) << step.what << ":\n" << sections[i];
    }
  }
}

// The connection manager's own lease on a wireless interface (its renewal
// when no address came, its release at hang-up) in one process, as the
// program runs them: the system's dhclient against dnsmasq on the other end
// of a veth pair, in a namespace of its own. The client's script writes the
// lease's name server into the resolver file and leaves it there when it
// stops; the release puts back the file as it was, unless someone changed
// it during the lease.
TEST(NetshSystemTest, ReleasingOurLeasePutsBackTheResolverFileItChanged) {
  for (const char* program : {"/usr/sbin/dnsmasq", "/usr/sbin/dhclient"})
    if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
  nuvtest::TempDir dir("netsh-lease");
  const auto write = [&](const char* name, const std::string& text) { return nettest::WriteTestFile(dir.path(), name, text); };
  const std::string resolv = write("resolv.conf", "search example.test\nnameserver 192.0.2.9\n");
  const std::string clientConf = write("dhclient.conf", "timeout 4;\nretry 60;\n");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string steps =
      "mount -t sysfs sysfs /sys || exit 77; mount -t tmpfs tmpfs /run || exit 77; mkdir -p /var/lib/dhcp; "
      "mount -t tmpfs tmpfs /var/lib/dhcp || exit 77; mount --bind " + resolv + " /etc/resolv.conf || exit 77; "
      "if [ -e /etc/dhcp/dhclient.conf ]; then mount --bind " + clientConf + " /etc/dhcp/dhclient.conf || exit 77; fi; "
      "ip link add v0 type veth peer name v1 || exit 77; ip link set lo up; ip link set v1 up; ip link set v0 up; "
      "ip addr add 10.9.0.1/24 dev v1; "
      "/usr/sbin/dnsmasq --keep-in-foreground --conf-file=/dev/null --port=0 --interface=v1 --bind-interfaces "
      "--dhcp-range=10.9.0.100,10.9.0.150,255.255.255.0,1h --dhcp-option=3,10.9.0.1 --dhcp-option=6,10.9.0.54 "
      "--dhcp-leasefile=/run/dnsmasq.leases --pid-file= 2>/dev/null & server=$!; "
      "trap 'kill $server 2>/dev/null' EXIT; " + self +
      " --gtest_also_run_disabled_tests --gtest_filter=NetshSystemTest.DISABLED_LeaseInsideItsNamespace";
  const nuvtest::OracleRun run = nuvtest::RunOracle(
      {"/usr/bin/unshare", "-n", "-m", "-p", "-f", "--mount-proc", "--propagation", "private", "/bin/sh", "-c", steps},
      dir.path());
  if (run.exitCode == 77 || (run.exitCode != 0 && run.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no network namespace here: " << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[       OK ] NetshSystemTest.DISABLED_LeaseInsideItsNamespace"), std::string::npos) << run.out;
}

// The half of the test above that runs inside the namespace it makes.
TEST(NetshSystemTest, DISABLED_LeaseInsideItsNamespace) {
  const auto resolver = [] { return nuvtest::ReadWholeFile("/etc/resolv.conf"); };
  const auto overwrite = [](const std::string& text) { std::ofstream("/etc/resolv.conf", std::ios::trunc) << text; };
  const std::string before = resolver();
  struct LeaseCase {
    const char* what;
    const char* changedMeanwhile;  // what someone else writes there during the lease, or none
    std::string after;             // the resolver file once the lease is released
  };
  const std::vector<LeaseCase> kCases = {
      {"the lease's name server goes with it", nullptr, before},
      {"a change made during the lease stays", "nameserver 198.51.100.7\n", "nameserver 198.51.100.7\n"},
  };
  for (const LeaseCase& c : kCases) {
    SCOPED_TRACE(c.what);
    overwrite(before);
    ASSERT_EQ(RunDhcpClient("v0"), iperr::kSuccess);
    EXPECT_NE(resolver().find("nameserver 10.9.0.54"), std::string::npos) << resolver();
    if (c.changedMeanwhile != nullptr) overwrite(c.changedMeanwhile);
    EXPECT_TRUE(StopOwnDhcpClient("v0"));
    EXPECT_EQ(resolver(), c.after);
  }
}

}  // namespace
}  // namespace plat::net
