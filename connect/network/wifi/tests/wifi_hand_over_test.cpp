// The wireless adapter's hand-over on a simulated adapter and a simulated
// machine behind the network tool: its static settings remembered, the
// switch to DHCP, the restore at exit, and the restore at the next start
// after a run that never reached its exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "connect/network/wifi/WiFiHandOver.h"
#include "connect/network/wifi/tests/WiFiFixture.h"
#include "platform/net/InterfaceConfig.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace nuvgprs::wifitest {
namespace {

// The tests let a CWiFiHandOver detect the board, remember the interface's static settings and
// switch it to DHCP, then check that the settings come back. A detector supplies the board and a
// CSetTCP_IPConfig object runs the network tool; the remembered settings live both in the
// hand-over object and in stored settings that outlast it. WiFiDetect comes before
// RestoreNetworkConfiguration in a normal run, while RestoreSavedConfiguration serves the start
// after a broken one. Most cases use a machine kept in a file; the last ones run against the
// kernel in a separate network namespace.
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
  // The WINS source is static as well because the restore script sets it so. With another value
  // here, the comparison of the whole interface after a restore would fail.
  static plat::net::InterfaceSettings StaticWifi(const std::string& name) {
    return {.name = name, .wireless = true, .dhcp = false, .address = 0x0501A8C0, .mask = 0x00FFFFFF,
            .gateway = 0x0101A8C0u, .dnsDhcp = false, .dns = 0x0101A8C0, .winsDhcp = false};
  }
  // Replaces the machine's whole list. The ASSERT leaves only this helper when it fails; the
  // calling test goes on.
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
  // The chooser can stay empty because the interface's name contains "wireless" and is found
  // without asking.
  CWiFiHandOver handOver(trace().client(), &detect, &config, {});
  // Nothing has been remembered yet, so there is nothing to put back and the call returns false.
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

  // Back to DHCP, so that the restore has something to change and the comparison after it can't
  // pass by itself.
  SetMachine({plat::net::DhcpInterface("Local Area Connection"), plat::net::DhcpInterface("Connexion wireless 2", true)});
  handOver.RestoreNetworkConfiguration();
  EXPECT_EQ(Interface(1), StaticWifi("Connexion wireless 2"));
  // A successful restore also clears the stored copy, or the next start would apply the settings
  // once more.
  EXPECT_FALSE(CWiFiHandOver::LoadSaved().saved);
  handOver.RestoreNetworkConfiguration();  // at most once
  EXPECT_TRUE(trace().Has("WiFi : No network configuration to restore."));
}

TEST_F(WiFiHandOverTest, AfterARunThatNeverReachedItsExitTheNextStartPutsTheSettingsBack) {
  {
    // The objects of the first run are destroyed at the end of this block, and that alone restores
    // nothing. Only the stored settings and the machine's file reach the second run.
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
  // Works from the stored settings alone, with no WiFiDetect before it in this run.
  EXPECT_TRUE(next.RestoreSavedConfiguration());
  EXPECT_EQ(Interface(1), StaticWifi("Connexion wireless 2"));
  EXPECT_FALSE(CWiFiHandOver::LoadSaved().saved);
  // The first restore cleared the stored settings, so a second finds none.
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
  // The first machine has an interface named "wireless", so the chooser isn't asked, and being on
  // DHCP already it leaves nothing to remember. The other two have no such name and ask once: no
  // answer changes nothing, while "Network B" is remembered and switched.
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
    // The counter and the list are declared before the hand-over because its chooser refers to
    // them.
    int calls = 0;
    std::vector<std::string> offered;
    CWiFiHandOver handOver(trace().client(), &detect, &config, [&](const std::vector<std::string>& names) {
      ++calls;
      offered = names;
      return c.choice;
    });
    // Detection succeeds in each case; whether settings were remembered is a separate result.
    EXPECT_TRUE(handOver.WiFiDetect("", true));
    EXPECT_EQ(handOver.saved().saved, c.remembered);
    EXPECT_EQ(calls, c.chooserCalls);
    // The case without a chooser call has a single interface, so Interface(1) would throw there.
    if (calls > 0) {
      EXPECT_EQ(offered, (std::vector<std::string>{"Network A", "Network B"}));
      EXPECT_EQ(Interface(1).dhcp, c.remembered);  // switched only when chosen
      EXPECT_FALSE(Interface(0).dhcp);
    }
    // Clears what this case stored, since stored settings outlast the object and would reach the
    // next case.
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
  // The kit is available this time, so the option passed as false is what stops the hand-over.
  CWiFiHandOver off(trace().client(), &detect, &config, {});
  EXPECT_FALSE(off.WiFiDetect("", false));
  EXPECT_TRUE(trace().Has("WiFi : The WiFi option isn't set."));
  // Neither refused call touched the interface: it still has its static settings.
  EXPECT_FALSE(Interface(1).dhcp);
}

TEST_F(WiFiHandOverTest, TheWirelessServiceStoppedByTheProgramIsStartedAgainAtExit) {
  wlan_.AddService("WZCSVC", {.state = plat::wlan::service::Running, .pendingQueries = 0, .startFails = false,
                              .stopFails = false});
  CWIFIDetect detect(kKit);
  // No configuration object is given, because restarting the service doesn't need the network
  // tool.
  CWiFiHandOver handOver(trace().client(), &detect, nullptr, {});
  EXPECT_FALSE(handOver.RestartWirelessService());  // nothing stopped
  EXPECT_EQ(detect.StopWZC(), 1);
  ASSERT_EQ(wlan_.Service("WZCSVC")->state, plat::wlan::service::Stopped);
  // The mark is kept per class, not per object. That is how the hand-over knows of a stop made
  // through the detector.
  EXPECT_TRUE(CNDIS_Generic::WZCStoppedByUs());
  EXPECT_TRUE(handOver.RestartWirelessService());
  EXPECT_EQ(wlan_.Service("WZCSVC")->state, plat::wlan::service::Running);
  EXPECT_FALSE(CNDIS_Generic::WZCStoppedByUs());
  // The restart cleared the mark, so a second one finds nothing to do.
  EXPECT_FALSE(handOver.RestartWirelessService());
  // A service someone else stopped is left as it is.
  wlan_.AddService("WZCSVC", {.state = plat::wlan::service::Stopped, .pendingQueries = 0, .startFails = false,
                              .stopFails = false});
  EXPECT_FALSE(handOver.RestartWirelessService());
  EXPECT_EQ(wlan_.Service("WZCSVC")->state, plat::wlan::service::Stopped);
}

// The hand-over on a real interface: the board is the simulated one, the
// interface a veth pair's end "v0" in a network namespace of its own with
// the static address 10.9.0.20/24 and the default route via 10.9.0.1, the
// network tool the suite's own against this machine's kernel, the DHCP
// client the system's dhclient and the server dnsmasq. These cases run only
// inside that namespace, started by the test after them.
class WiFiHandOverOnARealInterface : public WiFiLayerTest {
 protected:
  // Without the state variable the network tool works on the kernel's interfaces instead of a
  // file. It is removed here in case the surrounding environment set it.
  void SetUp() override {
    WiFiLayerTest::SetUp();
    AddBoard("NETGEAR MA311 PCI Adapter", "\\DEVICE\\{H1}");
    ::unsetenv("NUV_NETSH_STATE");
  }
  // "address/prefix static|dynamic" lines and the default routes, as ip shows them.
  std::string Kernel() {
    // The awk part keeps the address with its prefix and turns the kernel's dynamic flag into a
    // word, which tells a leased address from a configured one. The default routes follow as ip
    // prints them.
    const nuvtest::OracleRun addresses = nuvtest::RunOracle({"/bin/sh", "-c",
        "ip -4 -o addr show dev v0 | awk '{print $4, (/dynamic/ ? \"dynamic\" : \"static\")}'; "
        "ip route show default"}, scratch());
    return addresses.out;
  }
  // The name "v0" doesn't contain "wireless", so the hand-over has to ask, and this answers only
  // if v0 is among the names offered.
  static std::optional<std::string> ChooseV0(const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), "v0") != names.end() ? std::optional<std::string>("v0") : std::nullopt;
  }
  // Compared as exact text, including the space that ip leaves at the end of the route line.
  // "proto static" matches the route added by the system test's script.
  static constexpr const char* kStatic = "10.9.0.20/24 static\ndefault via 10.9.0.1 dev v0 proto static \n";
};

// The DISABLED_ prefix keeps this case out of ordinary runs, where there is no v0. The system test
// below starts it by name.
TEST_F(WiFiHandOverOnARealInterface, DISABLED_WithoutAServerTheStaticConfigurationStaysAndIsStillRemembered) {
  ASSERT_EQ(Kernel(), kStatic);
  CWIFIDetect detect(kKit);
  CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
  CWiFiHandOver handOver(trace().client(), &detect, &config, ChooseV0);
  // The hand-over reports success although no server answers. The settings are remembered before
  // the outcome of the switch is known to the test, and the address and route stay in place.
  ASSERT_TRUE(handOver.WiFiDetect("", true));
  EXPECT_EQ(handOver.saved().address, "10.9.0.20");
  EXPECT_EQ(handOver.saved().gateway, "10.9.0.1");
  EXPECT_EQ(Kernel(), kStatic);
  EXPECT_TRUE(CWiFiHandOver::LoadSaved().saved);
  // The restore has to work even though the static configuration never left the interface, and it
  // still clears the stored copy.
  handOver.RestoreNetworkConfiguration();
  EXPECT_EQ(Kernel(), kStatic);
  EXPECT_FALSE(CWiFiHandOver::LoadSaved().saved);
}

TEST_F(WiFiHandOverOnARealInterface, DISABLED_WithAServerTheLeaseReplacesItUntilTheRestoreAtExit) {
  ASSERT_EQ(Kernel(), kStatic);
  CWIFIDetect detect(kKit);
  CSetTCP_IPConfig config(trace().client(), NETSH_TOOL);
  CWiFiHandOver handOver(trace().client(), &detect, &config, ChooseV0);
  ASSERT_TRUE(handOver.WiFiDetect("", true));
  const std::string leased = Kernel();
  // Only the prefix and the word are checked, because the server may give any address of its
  // range.
  EXPECT_NE(leased.find("/24 dynamic\n"), std::string::npos) << leased;
  // The static address must be gone, not merely joined by the leased one.
  EXPECT_EQ(leased.find("10.9.0.20/24"), std::string::npos) << leased;
  EXPECT_TRUE(CWiFiHandOver::LoadSaved().saved);
  handOver.RestoreNetworkConfiguration();
  EXPECT_EQ(Kernel(), kStatic);
  EXPECT_FALSE(CWiFiHandOver::LoadSaved().saved);
}

TEST(WiFiHandOverSystemTest, AStaticConfigurationOutlivesAFailedSwitchAndComesBackAfterALease) {
  // The programs are looked for first, so a machine without them skips the test instead of failing
  // it.
  for (const char* program : {"/usr/sbin/dnsmasq", "/usr/sbin/dhclient", "/usr/bin/unshare"})
    if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
  nuvtest::TempDir dir("handover-system");
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
    return (dir.path() / name).string();
  };
  const std::string resolv = write("resolv.conf", "nameserver 10.9.0.1\n");
  // With a timeout of 4 seconds the DHCP client soon gives up in the case without a server.
  const std::string clientConf = write("dhclient.conf", "timeout 4;\nretry 60;\n");
  // The link leads to the running test program, which the script starts again inside the namespace
  // for one case at a time.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto inner = [&](const char* name) {
    return self + " --gtest_also_run_disabled_tests --gtest_filter=WiFiHandOverOnARealInterface.DISABLED_" + name;
  };
  // The order matters: the first case must run before dnsmasq starts, or it would get a lease.
  // Exit code 77 marks a setup step that isn't possible here. The files mounted over resolv.conf
  // and dhclient.conf stand in for the system's own. The server's range, .100 to .150, excludes
  // the static .20, so a leased address can't be mistaken for it. The trap stops the server and
  // the client however the shell ends.
  const std::string steps =
      "mount -t sysfs sysfs /sys || exit 77; mount -t tmpfs tmpfs /run || exit 77; mkdir -p /var/lib/dhcp; "
      "mount -t tmpfs tmpfs /var/lib/dhcp || exit 77; mount --bind " + resolv + " /etc/resolv.conf || exit 77; "
      "mount --bind " + clientConf + " /etc/dhcp/dhclient.conf || exit 77; "
      "ip link add v0 type veth peer name v1 || exit 77; ip link set lo up; ip link set v1 up; ip link set v0 up; "
      "ip addr add 10.9.0.1/24 dev v1; ip addr add 10.9.0.20/24 dev v0; ip route add default via 10.9.0.1 dev v0 proto static; " +
      inner("WithoutAServerTheStaticConfigurationStaysAndIsStillRemembered") + "; echo without=$?; "
      "/usr/sbin/dnsmasq --keep-in-foreground --conf-file=/dev/null --port=0 --interface=v1 --bind-interfaces "
      "--dhcp-range=10.9.0.100,10.9.0.150,255.255.255.0,1h --dhcp-option=3,10.9.0.1 "
      "--dhcp-leasefile=/run/dnsmasq.leases --pid-file= 2>/dev/null & server=$!; "
      "trap 'kill $server 2>/dev/null; /usr/sbin/dhclient -x v0 2>/dev/null' EXIT; " +
      inner("WithAServerTheLeaseReplacesItUntilTheRestoreAtExit") + "; echo with=$?";
  // Network, mounts and process numbers are separate from the host's. Private propagation keeps
  // the script's mounts from spreading outside, and -f is needed so that the shell starts as the
  // first process of the new process namespace.
  const nuvtest::OracleRun run = nuvtest::RunOracle(
      {"/usr/bin/unshare", "-n", "-m", "-p", "-f", "--mount-proc", "--propagation", "private", "/bin/sh", "-c", steps},
      dir.path());
  // Code 77 or an error from unshare means the namespace couldn't be set up, which is a reason to
  // skip and not a failed hand-over.
  if (run.exitCode != 0 && (run.exitCode == 77 || run.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no network namespace here: " << run.err;
  // The shell ends with an echo, so its exit code doesn't show whether the inner cases passed; the
  // printed codes do. "with=0" isn't part of "without=0", so one line can't satisfy both checks.
  EXPECT_NE(run.out.find("without=0\n"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("with=0\n"), std::string::npos) << run.out << run.err;
}

}  // namespace
}  // namespace nuvgprs::wifitest
